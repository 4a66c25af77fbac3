#include "CodeTokens.h"

#include "HugePages.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <string_view>

namespace CodeTokens {

// A large text has millions of tokens: each in 12 bytes.
static_assert(sizeof(Token) == 12);

namespace {

// What each ASCII code unit is to the readers, as bits, so that the common runs (identifiers,
// white space) are read by one table look-up per unit.
enum AsciiClass : std::uint8_t {
    ScriptWord = 1,    // letters, digits, _ and $: what a script's identifiers and numbers are made of
    ScriptSpace = 2,   // white space between a script's tokens
    CssSpace = 4,      // white space between a style sheet's tokens
    CssWordEnd = 8,    // white space, punctuation, quotes and / end a style sheet's word (see wordEnd)
    ScriptLetter = 16, // a script's word units that start a word, not a number: all but digits
};

constexpr auto asciiClass = [] {
    std::array<std::uint8_t, 128> table{};
    for (int c = 0; c < 128; ++c) {
        std::uint8_t bits = 0;
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
        if (letter || (c >= '0' && c <= '9'))
            bits |= ScriptWord;
        if (letter)
            bits |= ScriptLetter;
        if (c == ' ' || c == '\t' || c == 0x0B || c == 0x0C || c == '\n' || c == '\r')
            bits |= ScriptSpace;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0x0C)
            bits |= CssSpace | CssWordEnd;
        if (c == '{' || c == '}' || c == ';' || c == ':' || c == '(' || c == ')' || c == '[' || c == ']' || c == ','
            || c == '"' || c == '\'' || c == '/')
            bits |= CssWordEnd;
        table[std::size_t(c)] = bits;
    }
    return table;
}();

bool isAscii(char16_t c, AsciiClass bits)
{
    return c < 0x80 && (asciiClass[c] & bits) != 0;
}

bool isLineEnd(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029;
}

bool isScriptSpace(char16_t c)
{
    if (c < 0x80)
        return (asciiClass[c] & ScriptSpace) != 0;
    return c == 0xA0 || c == 0xFEFF || c == 0x2028 || c == 0x2029 || QChar::category(c) == QChar::Separator_Space;
}

bool isCssSpace(char16_t c)
{
    return isAscii(c, CssSpace);
}

bool isAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Those, and every code unit above ASCII that is no white space.
bool isScriptWordUnit(char16_t c)
{
    if (c < 0x80)
        return (asciiClass[c] & ScriptWord) != 0;
    return !isScriptSpace(c);
}

class Reader
{
public:
    Reader(QStringView text, std::vector<Token> &tokens) : m_s(text.utf16()), m_n(text.size()), m_tokens(tokens) { }

protected:
    void add(qsizetype start, qsizetype end, Kind kind, bool inTemplate = false)
    {
        m_tokens.push_back({qint32(start), qint32(end), kind, inTemplate, false, m_s[start]});
    }
    void addString(qsizetype start, qsizetype end, bool inTemplate = false)
    {
        add(start, end, Kind::String, inTemplate);
        m_tokens.back().unterminated = end - start < 2 || m_s[end - 1] != m_s[start] || escaped(end - 1);
    }
    // Whether the code unit at i follows an odd run of backslashes.
    bool escaped(qsizetype i) const
    {
        qsizetype k = i;
        while (k > 0 && m_s[k - 1] == u'\\')
            --k;
        return (i - k) % 2 == 1;
    }
    bool at(qsizetype i, char16_t c) const { return i < m_n && m_s[i] == c; }
    // The end of a quoted string that starts at i: after its closing quote, or before the line
    // break or end of text that leaves it open. A backslash takes the next code unit with it.
    qsizetype stringEnd(qsizetype i) const
    {
        const char16_t quote = m_s[i++];
        while (i < m_n) {
            const char16_t c = m_s[i];
            if (c == quote)
                return i + 1;
            if (c == u'\n' || c == u'\r')
                return i;
            if (c == u'\\' && i + 1 < m_n) {
                // An escaped CR LF pair continues the string as one line break.
                i += at(i + 1, u'\r') && at(i + 2, u'\n') ? 3 : 2;
                continue;
            }
            ++i;
        }
        return i;
    }
    qsizetype blockCommentEnd(qsizetype i) const
    {
        for (i += 2; i + 1 < m_n; ++i) {
            if (m_s[i] == u'*' && m_s[i + 1] == u'/')
                return i + 2;
        }
        return m_n;
    }

    const char16_t *m_s;
    qsizetype m_n;
    std::vector<Token> &m_tokens;
};

class CssReader : public Reader
{
public:
    using Reader::Reader;

    void run()
    {
        qsizetype i = 0;
        while (i < m_n) {
            const char16_t c = m_s[i];
            if (isCssSpace(c)) {
                ++i;
                while (i < m_n && isCssSpace(m_s[i]))
                    ++i;
                continue;
            }
            const qsizetype start = i;
            if (c == u'/' && at(i + 1, u'*')) {
                i = blockCommentEnd(i);
                add(start, i, Kind::Comment);
            } else if (c == u'"' || c == u'\'') {
                i = stringEnd(i);
                addString(start, i);
            } else if (isPunctuation(c)) {
                add(start, ++i, Kind::Punctuation);
            } else {
                i = wordEnd(i);
                if (isUrlStart(start, i)) {
                    i = urlEnd(i + 1);
                    add(start, i, Kind::Url);
                } else {
                    add(start, i, Kind::Word);
                }
            }
        }
    }

private:
    static bool isPunctuation(char16_t c)
    {
        return c == u'{' || c == u'}' || c == u';' || c == u':' || c == u'(' || c == u')' || c == u'[' || c == u']'
            || c == u',';
    }
    qsizetype wordEnd(qsizetype i) const
    {
        while (i < m_n) {
            const char16_t c = m_s[i];
            if (c < 0x80 && c != u'\\' && (asciiClass[c] & CssWordEnd) == 0) {
                ++i; // the common case: a unit that neither ends the word nor escapes
                continue;
            }
            if (isCssSpace(c) || isPunctuation(c) || c == u'"' || c == u'\'' || (c == u'/' && at(i + 1, u'*')))
                break;
            // An escape takes the next code unit, even a quote, brace or space, into the word.
            i += c == u'\\' && i + 1 < m_n ? 2 : 1;
        }
        return i;
    }
    // "url" directly followed by "(" and an address that is not quoted.
    bool isUrlStart(qsizetype start, qsizetype end) const
    {
        if (end - start != 3 || !at(end, u'(') || (m_s[start] | 0x20) != u'u' || (m_s[start + 1] | 0x20) != u'r'
            || (m_s[start + 2] | 0x20) != u'l')
            return false;
        qsizetype i = end + 1;
        while (i < m_n && isCssSpace(m_s[i]))
            ++i;
        return i < m_n && m_s[i] != u'"' && m_s[i] != u'\'';
    }
    qsizetype urlEnd(qsizetype i) const
    {
        while (i < m_n && m_s[i] != u')')
            i += m_s[i] == u'\\' && i + 1 < m_n ? 2 : 1;
        return i < m_n ? i + 1 : m_n;
    }
};

class ScriptReader : public Reader
{
public:
    using Reader::Reader;

    void run()
    {
        qsizetype i = 0;
        if (at(0, u'#') && at(1, u'!')) {
            i = lineEnd(0);
            add(0, i, Kind::LineComment);
        }
        while (i < m_n) {
            const char16_t c = m_s[i];
            if (isScriptSpace(c)) {
                if (isLineEnd(c))
                    m_lineStart = true;
                ++i;
                continue;
            }
            i = token(i);
        }
    }

private:
    // What an open bracket on the reader's stack is.
    enum Bracket : std::uint8_t {
        Paren,          // (
        ConditionParen, // ( of if, while, for or with: a slash after its ) starts a regex
        Square,         // [
        Brace,          // {
        Substitution,   // ${ of a template literal
    };

    qsizetype lineEnd(qsizetype i) const
    {
        while (i < m_n && !isLineEnd(m_s[i]))
            ++i;
        return i;
    }

    // Reads the token at i and returns its end.
    qsizetype token(qsizetype i)
    {
        const qsizetype start = i;
        const char16_t c = m_s[i];
        const bool inTemplate = m_substitutions > 0;
        bool lineStart = false;
        Kind kind = Kind::Punctuation;
        bool regexMayFollow = true;
        bool condition = false;
        if (isAscii(c, ScriptLetter) || c == u'\\' || c == u'#' || (c >= 0x80 && isScriptWordUnit(c))) {
            // The most common token first: no other case takes what starts a word (digits start
            // numbers).
            i = wordEnd(i + 1);
            kind = Kind::Word;
            const QStringView word(m_s + start, i - start);
            regexMayFollow = isKeywordBeforeExpression(word);
            condition = isConditionKeyword(word);
        } else if (c == u'/' && at(i + 1, u'/')) {
            i = lineEnd(i);
            kind = Kind::LineComment;
        } else if (c == u'/' && at(i + 1, u'*')) {
            i = blockCommentEnd(i);
            kind = Kind::Comment;
            for (qsizetype k = start; k < i && !lineStart; ++k)
                lineStart = isLineEnd(m_s[k]);
            lineStart = lineStart || m_lineStart;
        } else if (c == u'<' && at(i + 1, u'!') && at(i + 2, u'-') && at(i + 3, u'-')) {
            i = lineEnd(i);
            kind = Kind::LineComment;
        } else if (c == u'-' && m_lineStart && at(i + 1, u'-') && at(i + 2, u'>')) {
            i = lineEnd(i);
            kind = Kind::LineComment;
        } else if (c == u'"' || c == u'\'') {
            i = stringEnd(i);
            kind = Kind::String;
            regexMayFollow = false;
        } else if (c == u'`') {
            i = templateEnd(i + 1);
            kind = Kind::Template;
            regexMayFollow = opensSubstitution(start, i);
        } else if (c == u'}' && !m_brackets.empty() && m_brackets.back() == Substitution) {
            m_brackets.pop_back();
            --m_substitutions;
            i = templateEnd(i + 1);
            kind = Kind::Template;
            regexMayFollow = opensSubstitution(start, i);
        } else if (c == u'/' && m_regexMayFollow && regexEnd(i) > i) {
            i = regexEnd(i);
            kind = Kind::Regex;
            regexMayFollow = false;
        } else if (isAsciiDigit(c) || (c == u'.' && i + 1 < m_n && isAsciiDigit(m_s[i + 1]))) {
            i = numberEnd(i);
            kind = Kind::Word;
            regexMayFollow = false;
        } else {
            i = punctuation(i, regexMayFollow);
        }
        if (kind == Kind::String) {
            m_lineStart = false;
            m_regexMayFollow = false;
            m_afterCondition = false;
            addString(start, i, inTemplate);
            return i;
        }
        if (kind == Kind::Comment || kind == Kind::LineComment) {
            m_lineStart = lineStart;
        } else {
            m_lineStart = false;
            m_regexMayFollow = regexMayFollow;
            m_afterCondition = condition;
        }
        add(start, i, kind, inTemplate);
        return i;
    }

    qsizetype punctuation(qsizetype i, bool &regexMayFollow)
    {
        const char16_t c = m_s[i];
        switch (c) {
        case u'(':
            m_brackets.push_back(m_afterCondition ? ConditionParen : Paren);
            return i + 1;
        case u'[':
            m_brackets.push_back(Square);
            return i + 1;
        case u'{':
            m_brackets.push_back(Brace);
            return i + 1;
        case u')':
            regexMayFollow = !m_brackets.empty() && m_brackets.back() == ConditionParen;
            pop(Paren);
            return i + 1;
        case u']':
            regexMayFollow = false;
            pop(Square);
            return i + 1;
        case u'}':
            // Most often a block's end, after which a statement (maybe a regex) begins.
            pop(Brace);
            return i + 1;
        case u'+':
        case u'-':
            if (at(i + 1, c)) {
                regexMayFollow = false;
                return i + 2;
            }
            return i + 1;
        case u'=':
            return at(i + 1, u'>') ? i + 2 : i + 1;
        case u'?':
            return at(i + 1, u'.') && !(i + 2 < m_n && isAsciiDigit(m_s[i + 2])) ? i + 2 : i + 1;
        default:
            return i + 1;
        }
    }

    // Pops the innermost bracket when it is of the closing bracket's kind; a stray closer (or
    // one that meets a template's substitution) leaves the stack as it is.
    void pop(Bracket kind)
    {
        if (m_brackets.empty())
            return;
        const Bracket top = m_brackets.back();
        const bool matches = kind == Paren ? top == Paren || top == ConditionParen : top == kind;
        if (matches)
            m_brackets.pop_back();
    }

    // Whether the template text [start, end) ends with the ${ of a substitution, where an
    // expression begins.
    bool opensSubstitution(qsizetype start, qsizetype end) const
    {
        return end - start >= 3 && m_s[end - 1] == u'{' && m_s[end - 2] == u'$';
    }

    // The end of a template literal's text from i: after the closing ` or after ${ (which opens
    // a substitution), or the end of the text.
    qsizetype templateEnd(qsizetype i)
    {
        while (i < m_n) {
            const char16_t c = m_s[i];
            if (c == u'`')
                return i + 1;
            if (c == u'\\') {
                i += 2;
                continue;
            }
            if (c == u'$' && at(i + 1, u'{')) {
                m_brackets.push_back(Substitution);
                ++m_substitutions;
                return i + 2;
            }
            ++i;
        }
        return m_n;
    }

    // The end of the regular expression literal at i, or i when none ends on this line.
    qsizetype regexEnd(qsizetype i) const
    {
        bool inClass = false;
        for (qsizetype k = i + 1; k < m_n; ++k) {
            const char16_t c = m_s[k];
            if (isLineEnd(c))
                return i;
            if (c == u'\\') {
                if (k + 1 < m_n && isLineEnd(m_s[k + 1]))
                    return i;
                ++k;
            } else if (c == u'[') {
                inClass = true;
            } else if (c == u']') {
                inClass = false;
            } else if (c == u'/' && !inClass) {
                return wordEnd(k + 1);
            }
        }
        return i;
    }

    qsizetype wordEnd(qsizetype i) const
    {
        while (i < m_n) {
            const char16_t c = m_s[i];
            if (isAscii(c, ScriptWord))
                ++i;
            else if (c == u'\\' && i + 1 < m_n && !isLineEnd(m_s[i + 1]))
                i += 2;
            else if (isScriptWordUnit(c))
                ++i;
            else
                break;
        }
        return i;
    }

    // Digits, letters, _ and dots, and the sign of a decimal exponent.
    qsizetype numberEnd(qsizetype i) const
    {
        const bool decimal =
            !(m_s[i] == u'0' && i + 1 < m_n && (m_s[i + 1] | 0x20) >= u'a' && (m_s[i + 1] | 0x20) <= u'z');
        while (i < m_n) {
            const char16_t c = m_s[i];
            if (isScriptWordUnit(c) || c == u'.') {
                ++i;
                if (decimal && (c | 0x20) == u'e' && i < m_n && (m_s[i] == u'+' || m_s[i] == u'-'))
                    ++i;
            } else {
                break;
            }
        }
        return i;
    }

    static bool is(QStringView word, std::u16string_view keyword)
    {
        return std::size_t(word.size()) == keyword.size() && std::equal(keyword.begin(), keyword.end(), word.utf16());
    }

    // The keywords are told apart by their length and first letter first, so that most words
    // are compared with one keyword at most.
    static bool isConditionKeyword(QStringView word)
    {
        switch (word.size()) {
        case 2:
            return is(word, u"if");
        case 3:
            return is(word, u"for");
        case 4:
            return is(word, u"with");
        case 5:
            return is(word, u"while");
        default:
            return false;
        }
    }

    static bool isKeywordBeforeExpression(QStringView word)
    {
        if (word.size() < 2 || word.size() > 10)
            return false;
        switch (word[0].unicode()) {
        case u'a':
            return is(word, u"await");
        case u'c':
            return is(word, u"case");
        case u'd':
            return is(word, u"do") || is(word, u"delete");
        case u'e':
            return is(word, u"else") || is(word, u"extends");
        case u'i':
            return is(word, u"in") || is(word, u"instanceof");
        case u'n':
            return is(word, u"new");
        case u'o':
            return is(word, u"of");
        case u'r':
            return is(word, u"return");
        case u't':
            return is(word, u"typeof") || is(word, u"throw");
        case u'v':
            return is(word, u"void");
        case u'y':
            return is(word, u"yield");
        default:
            return false;
        }
    }

    std::vector<Bracket> m_brackets;
    qsizetype m_substitutions = 0;
    bool m_lineStart = true; // only white space and comments since the last line break
    bool m_regexMayFollow = true;
    bool m_afterCondition = false;
};

} // namespace

bool isSpace(char16_t c, SourceLanguage language)
{
    return language == SourceLanguage::Css ? isCssSpace(c) : isScriptSpace(c);
}

std::vector<Token> tokenize(QStringView text, SourceLanguage language)
{
    std::vector<Token> tokens;
    if (text.size() > MaxText)
        return tokens;
    // Style sheets and scripts come to about one token in five to six code units: one reserve
    // holds them, and its pages fault in as huge pages where it is large.
    tokens.reserve(std::size_t(text.size() / 4 + 16));
    adviseHugePages(tokens.data(), tokens.capacity() * sizeof(Token));
    if (language == SourceLanguage::Css)
        CssReader(text, tokens).run();
    else
        ScriptReader(text, tokens).run();
    return tokens;
}

bool sameTokens(QStringView a, QStringView b, SourceLanguage language)
{
    const std::vector<Token> ta = tokenize(a, language);
    const std::vector<Token> tb = tokenize(b, language);
    return std::equal(ta.begin(), ta.end(), tb.begin(), tb.end(), [a, b](const Token &x, const Token &y) {
        return a.sliced(x.start, x.size()) == b.sliced(y.start, y.size());
    });
}

}
