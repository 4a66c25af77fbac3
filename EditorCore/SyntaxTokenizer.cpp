#include "SyntaxTokenizer.h"

#include "MarkupText_p.h"

#include <algorithm>
#include <array>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>

const char *syntaxTokenName(SyntaxToken token)
{
    switch (token) {
    case SyntaxToken::Tag:
        return "tag";
    case SyntaxToken::Attribute:
        return "attribute";
    case SyntaxToken::String:
        return "string";
    case SyntaxToken::Comment:
        return "comment";
    case SyntaxToken::Keyword:
        return "keyword";
    case SyntaxToken::Number:
        return "number";
    }
    return "tag";
}

namespace {

// Character classes. Only ASCII code units belong to any class; everything from U+0080 up
// (including both halves of a surrogate pair) is in none.
enum CharClass : std::uint16_t {
    Letter = 1 << 0,
    Digit = 1 << 1,
    HexDigit = 1 << 2,
    TagNameChar = 1 << 3,    // letter, digit, - : _
    IdentifierChar = 1 << 4, // letter, digit, _ (JavaScript and PHP)
    CssWordChar = 1 << 5,    // letter, digit, - _
    CssNumberChar = 1 << 6,  // digit . _ letter % (a CSS number with its unit)
    // The units that can start a rule in script, PHP and style; runs of anything else are
    // skipped in one tight loop.
    ScriptStart = 1 << 7,
    PhpStart = 1 << 8,
    StyleStart = 1 << 9,
};

constexpr std::array<std::uint16_t, 128> makeClassTable()
{
    std::array<std::uint16_t, 128> table{};
    for (int c = 0; c < 128; ++c) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool digit = c >= '0' && c <= '9';
        const bool quote = c == '\'' || c == '"';
        std::uint16_t bits = 0;
        if (letter)
            bits |= Letter;
        if (digit)
            bits |= Digit;
        if (digit || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))
            bits |= HexDigit;
        if (letter || digit || c == '-' || c == ':' || c == '_')
            bits |= TagNameChar;
        if (letter || digit || c == '_')
            bits |= IdentifierChar;
        if (letter || digit || c == '-' || c == '_')
            bits |= CssWordChar;
        if (letter || digit || c == '.' || c == '_' || c == '%')
            bits |= CssNumberChar;
        if (letter || digit || c == '_' || quote || c == '`' || c == '<' || c == '/')
            bits |= ScriptStart;
        if (letter || digit || c == '_' || quote || c == '`' || c == '?' || c == '/' || c == '#' || c == '$')
            bits |= PhpStart;
        if (letter || digit || c == '-' || quote || c == '#' || c == '<' || c == '/')
            bits |= StyleStart;
        table[std::size_t(c)] = bits;
    }
    return table;
}

constexpr std::array<std::uint16_t, 128> charClasses = makeClassTable();

inline bool isIn(char16_t c, std::uint16_t classes)
{
    return c < 128 && (charClasses[c] & classes) != 0;
}

// A keyword set looked up without building a string per word: the word is packed into two
// 64-bit integers (one byte per character, at most 16 characters, zero padded) and looked up
// in a small open-addressing table. Words the scanner hands in consist of identifier
// characters only (letters, digits, '_'); on those, setting bit 5 folds A-Z to a-z and maps
// no two other characters together, and no character becomes zero.
class KeywordSet
{
public:
    KeywordSet(std::initializer_list<std::string_view> words)
    {
        for (std::string_view word : words) {
            const Packed key = pack(word.data(), word.size());
            std::size_t slot = key.hash();
            while (!m_slots[slot].isEmpty())
                slot = (slot + 1) % SlotCount;
            m_slots[slot] = key;
            if (word.size() > m_longest)
                m_longest = word.size();
        }
    }

    // The identifier [word, word + length); ASCII case is ignored.
    bool contains(const char16_t *word, qsizetype length) const
    {
        if (std::size_t(length) > m_longest)
            return false;
        const Packed key = pack(word, std::size_t(length));
        for (std::size_t slot = key.hash();; slot = (slot + 1) % SlotCount) {
            const Packed &candidate = m_slots[slot];
            if (candidate.isEmpty())
                return false;
            if (candidate.low == key.low && candidate.high == key.high)
                return true;
        }
    }

private:
    struct Packed
    {
        std::uint64_t low = 0;
        std::uint64_t high = 0;

        bool isEmpty() const { return low == 0; }
        std::size_t hash() const
        {
            const std::uint64_t mixed = low * 0x9E3779B97F4A7C15ull ^ high * 0xC2B2AE3D27D4EB4Full;
            return std::size_t(mixed >> (64 - SlotBits));
        }
    };

    template <typename Char>
    static Packed pack(const Char *word, std::size_t length)
    {
        Packed key;
        const std::size_t lowCount = length < 8 ? length : 8;
        for (std::size_t k = 0; k < lowCount; ++k)
            key.low |= std::uint64_t((unsigned(word[k]) | 0x20) & 0xFF) << (8 * k);
        for (std::size_t k = 8; k < length && k < 16; ++k)
            key.high |= std::uint64_t((unsigned(word[k]) | 0x20) & 0xFF) << (8 * (k - 8));
        return key;
    }

    // Room for about three times the entries of the larger set, so probe runs stay short.
    static constexpr int SlotBits = 7;
    static constexpr std::size_t SlotCount = std::size_t(1) << SlotBits;

    std::array<Packed, SlotCount> m_slots{};
    std::size_t m_longest = 0;
};

const KeywordSet &jsKeywords()
{
    static const KeywordSet set{"var",        "let",   "const",  "function", "return",  "if",        "else",
                                "for",        "while", "do",     "switch",   "case",    "default",   "break",
                                "continue",   "new",   "class",  "extends",  "import",  "export",    "from",
                                "async",      "await", "try",    "catch",    "finally", "throw",     "typeof",
                                "instanceof", "this",  "true",   "false",    "null",    "undefined", "in",
                                "of",         "yield", "static", "get",      "set",     "delete",    "void"};
    return set;
}

const KeywordSet &phpKeywords()
{
    static const KeywordSet set{
        "echo",      "print",        "if",       "else",         "elseif",     "foreach",   "for",
        "while",     "do",           "function", "return",       "class",      "public",    "private",
        "protected", "static",       "new",      "extends",      "implements", "namespace", "use",
        "require",   "require_once", "include",  "include_once", "true",       "false",     "null",
        "array",     "isset",        "empty",    "unset",        "die",        "exit",      "switch",
        "case",      "default",      "break",    "continue",     "try",        "catch",     "finally",
        "throw",     "global",       "const",    "as",           "and",        "or",        "not"};
    return set;
}

using Context = SyntaxContext;

constexpr qsizetype SpanChunk = 256;

// One run over one text. Contexts nest at most one deep: script, style and PHP are only
// entered from HTML and always return to it, so the context stack is the current context
// with HTML beneath it. Without RecordSpans the run only follows the contexts (what is
// asked of it when the caret's surroundings matter, not the colours).
template <bool RecordSpans>
class Scanner
{
public:
    Scanner(QStringView text, Context start, QList<SyntaxContextChange> *changes = nullptr)
        : m_text(text), m_chars(text.utf16()), m_count(text.size()), m_jsKeywords(jsKeywords()),
          m_phpKeywords(phpKeywords()), m_context(start), m_changes(changes)
    {
        // Typical pages give about one span per eight code units. Denser markup makes the list
        // grow by reallocation (spans are relocatable, so that is cheap); reserving generously
        // instead is not free, as a block of tens of megabytes comes from fresh pages of the
        // system on every call.
        if constexpr (RecordSpans)
            m_spans.reserve(m_count / 8 + SpanChunk);
    }

    // A run that starts at `from`, where a '<' stands that the HTML rules read, and ends at the
    // first such '<' at or after `stopFrom` that `canStop` accepts (see tokenizeFrom).
    Scanner(QStringView text, QList<SyntaxContextChange> *changes, qsizetype from, qsizetype stopFrom,
            const std::function<bool(qsizetype)> *canStop)
        : m_text(text), m_chars(text.utf16()), m_count(text.size()), m_jsKeywords(jsKeywords()),
          m_phpKeywords(phpKeywords()), m_context(Context::Html), m_changes(changes), m_from(from),
          m_stopFrom(stopFrom), m_canStop(canStop)
    {
        m_stop = m_count;
    }

    // Where a run with a stop condition stopped (the text's end when it did not).
    qsizetype stop() const { return m_stop; }

    // How the run ended; valid after run().
    SyntaxEnd end() const { return {m_context, m_open}; }

    QList<SyntaxSpan> run()
    {
        qsizetype i = m_from;
        while (i < m_count) {
            switch (m_context) {
            case Context::Html:
                i = html(i);
                break;
            case Context::Script:
                i = script(i);
                break;
            case Context::Style:
                i = style(i);
                break;
            case Context::Php:
                i = php(i);
                break;
            }
        }
        m_spans.resize(m_written);
        return std::move(m_spans);
    }

private:
    // Switches to `context`, which the text is read in from `at` on.
    void enter(Context context, qsizetype at)
    {
        m_context = context;
        if (m_changes)
            m_changes->append(SyntaxContextChange{at, context});
    }

    // True when the literal (lowercase ASCII) stands at `at`, ignoring ASCII case.
    bool matches(qsizetype at, std::u16string_view literal) const
    {
        if (at < 0 || qsizetype(literal.size()) > m_count - at)
            return false;
        for (std::size_t k = 0; k < literal.size(); ++k) {
            if (MarkupText::asciiLower(m_chars[at + qsizetype(k)]) != literal[k])
                return false;
        }
        return true;
    }

    // The first position >= from holding the code unit c, or -1. Most targets (the next '<' in
    // markup, a closing quote) are a few units away, where a plain loop beats the call into the
    // library's vectorised search; longer runs (text, comments) go to the library.
    qsizetype indexOf(char16_t c, qsizetype from) const
    {
        const qsizetype nearEnd = from + 16 < m_count ? from + 16 : m_count;
        for (qsizetype p = from; p < nearEnd; ++p) {
            if (m_chars[p] == c)
                return p;
        }
        return nearEnd < m_count ? m_text.indexOf(QChar(c), nearEnd) : -1;
    }

    // The first position >= from where the literal matches, or -1. Each search is consumed by
    // its caller up to the result, so searching never makes the run more than linear.
    qsizetype find(qsizetype from, std::u16string_view literal) const
    {
        if (literal.empty())
            return -1;
        qsizetype p = from < 0 ? 0 : from;
        if (isIn(literal[0], Letter)) {
            for (; p < m_count; ++p) {
                if (matches(p, literal))
                    return p;
            }
            return -1;
        }
        while (p < m_count) {
            p = indexOf(literal[0], p);
            if (p < 0)
                return -1;
            if (matches(p, literal))
                return p;
            ++p;
        }
        return -1;
    }

    // The end of a construct that closes with `terminator` (searched from `from`): just after
    // the terminator, or the end of the text when there is none.
    qsizetype endAfter(qsizetype from, std::u16string_view terminator, SyntaxToken token)
    {
        const qsizetype p = find(from, terminator);
        if (p < 0) {
            m_open = token;
            return m_count;
        }
        return p + qsizetype(terminator.size());
    }

    // Spans are written through a pointer into a chunk of the list that has been sized ahead;
    // appending one at a time costs an out-of-line call per span, which dominated the run time.
    void span(qsizetype location, qsizetype length, SyntaxToken token)
    {
        if constexpr (!RecordSpans)
            return;
        if (length <= 0)
            return;
        if (m_written == m_spans.size()) {
            m_spans.resize(m_written + SpanChunk);
            m_out = m_spans.data();
        }
        m_out[m_written++] = SyntaxSpan{location, length, token};
    }

    void spanTo(qsizetype location, qsizetype end, SyntaxToken token) { span(location, end - location, token); }

    // The end of a string without escapes whose body starts at `from`: after the next `quote`,
    // or the end of the text.
    qsizetype closingQuote(char16_t quote, qsizetype from)
    {
        const qsizetype close = indexOf(quote, from);
        if (close < 0) {
            m_open = SyntaxToken::String;
            return m_count;
        }
        return close + 1;
    }

    qsizetype html(qsizetype i)
    {
        while (i < m_count) {
            // Plain text gets no span: jump to the next '<'.
            const qsizetype lt = indexOf(u'<', i);
            if (lt < 0)
                return m_count;
            i = lt;
            if (m_canStop && i >= m_stopFrom && (*m_canStop)(i)) {
                m_stop = i;
                return m_count;
            }
            if (matches(i, u"<!--")) {
                const qsizetype end = endAfter(i + 4, u"-->", SyntaxToken::Comment);
                spanTo(i, end, SyntaxToken::Comment);
                i = end;
                continue;
            }
            if (i + 1 < m_count && m_chars[i + 1] == u'?') {
                const qsizetype marker = matches(i, u"<?php") ? 5 : matches(i, u"<?=") ? 3 : 0;
                if (marker > 0) {
                    span(i, marker, SyntaxToken::Keyword);
                    enter(Context::Php, i + marker);
                    return i + marker;
                }
            }
            if (i + 1 < m_count) {
                const char16_t next = m_chars[i + 1];
                if (isIn(next, Letter) || next == u'/' || next == u'!') {
                    i = scanTag(i);
                    if (m_context != Context::Html)
                        return i;
                    continue;
                }
            }
            ++i;
        }
        return i;
    }

    // `<` at start, followed by a letter, '/' or '!'.
    qsizetype scanTag(qsizetype start)
    {
        qsizetype n = start + 1;
        if (m_chars[n] == u'!') {
            const qsizetype end = endAfter(n, u">", SyntaxToken::Tag);
            spanTo(start, end, SyntaxToken::Tag);
            return end;
        }
        const bool closing = m_chars[n] == u'/';
        if (closing)
            ++n;
        qsizetype nameEnd = n;
        while (nameEnd < m_count && isIn(m_chars[nameEnd], TagNameChar))
            ++nameEnd;
        spanTo(start, nameEnd, SyntaxToken::Tag);

        qsizetype k = nameEnd;
        bool ended = false;
        while (k < m_count) {
            const char16_t c = m_chars[k];
            if (c == u'>') {
                span(k, 1, SyntaxToken::Tag);
                ++k;
                ended = true;
                break;
            }
            if (c == u'/' && k + 1 < m_count && m_chars[k + 1] == u'>') {
                // Self-closing: no context is entered, so <script/> opens no script.
                span(k, 2, SyntaxToken::Tag);
                return k + 2;
            }
            if (c == u'"' || c == u'\'') {
                // Attribute values know no escapes.
                const qsizetype end = closingQuote(c, k + 1);
                spanTo(k, end, SyntaxToken::String);
                k = end;
                continue;
            }
            if (isIn(c, Letter)) {
                qsizetype e = k + 1;
                while (e < m_count && isIn(m_chars[e], TagNameChar))
                    ++e;
                spanTo(k, e, SyntaxToken::Attribute);
                k = e;
                continue;
            }
            ++k;
        }
        if (!ended && !m_open)
            m_open = SyntaxToken::Tag; // the tag runs to the end without its '>'

        if (!closing) {
            const qsizetype nameLength = nameEnd - n;
            if (nameLength == 6 && matches(n, u"script"))
                enter(Context::Script, k);
            else if (nameLength == 5 && matches(n, u"style"))
                enter(Context::Style, k);
        }
        return k;
    }

    // A string in script or PHP, opened by the quote at i; a backslash escapes the next unit.
    qsizetype scanEscapedString(qsizetype i)
    {
        const char16_t quote = m_chars[i];
        qsizetype j = i + 1;
        qsizetype end = m_count;
        m_open = SyntaxToken::String;
        while (j < m_count) {
            const char16_t c = m_chars[j];
            if (c == quote) {
                end = j + 1;
                m_open.reset();
                break;
            }
            j += c == u'\\' ? 2 : 1;
        }
        spanTo(i, end, SyntaxToken::String);
        return end;
    }

    // Comments shared by script and PHP; i is at a '/'. Returns i unchanged when none starts here.
    qsizetype scanSlashComment(qsizetype i)
    {
        if (i + 1 >= m_count)
            return i;
        if (m_chars[i + 1] == u'*') {
            const qsizetype end = endAfter(i + 2, u"*/", SyntaxToken::Comment);
            spanTo(i, end, SyntaxToken::Comment);
            return end;
        }
        if (m_chars[i + 1] == u'/')
            return scanLineComment(i);
        return i;
    }

    // A line comment runs up to, not including, the next line feed.
    qsizetype scanLineComment(qsizetype i)
    {
        const qsizetype lf = indexOf(u'\n', i);
        if (lf < 0)
            m_open = SyntaxToken::Comment;
        const qsizetype end = lf < 0 ? m_count : lf;
        spanTo(i, end, SyntaxToken::Comment);
        return end;
    }

    qsizetype scanNumber(qsizetype i)
    {
        qsizetype j = i + 1;
        while (j < m_count && (isIn(m_chars[j], Digit) || m_chars[j] == u'.' || m_chars[j] == u'_'))
            ++j;
        spanTo(i, j, SyntaxToken::Number);
        return j;
    }

    qsizetype scanWord(qsizetype i, const KeywordSet &keywords)
    {
        qsizetype j = i + 1;
        while (j < m_count && isIn(m_chars[j], IdentifierChar))
            ++j;
        if (keywords.contains(m_chars + i, j - i))
            spanTo(i, j, SyntaxToken::Keyword);
        return j;
    }

    qsizetype script(qsizetype i)
    {
        while (i < m_count) {
            if (!isIn(m_chars[i], ScriptStart)) {
                ++i;
                continue;
            }
            const char16_t c = m_chars[i];
            switch (c) {
            case u'<':
                if (matches(i, u"</script")) {
                    // The HTML rules read the closing tag.
                    enter(Context::Html, i + 8);
                    return i;
                }
                ++i;
                continue;
            case u'/': {
                const qsizetype end = scanSlashComment(i);
                i = end > i ? end : i + 1;
                continue;
            }
            case u'\'':
            case u'"':
            case u'`':
                i = scanEscapedString(i);
                continue;
            default:
                break;
            }
            if (isIn(c, Digit))
                i = scanNumber(i);
            else if (isIn(c, Letter) || c == u'_')
                i = scanWord(i, m_jsKeywords);
            else
                ++i;
        }
        return i;
    }

    qsizetype php(qsizetype i)
    {
        while (i < m_count) {
            if (!isIn(m_chars[i], PhpStart)) {
                ++i;
                continue;
            }
            const char16_t c = m_chars[i];
            switch (c) {
            case u'?':
                if (i + 1 < m_count && m_chars[i + 1] == u'>') {
                    span(i, 2, SyntaxToken::Keyword);
                    enter(Context::Html, i + 2);
                    return i + 2;
                }
                ++i;
                continue;
            case u'/': {
                const qsizetype end = scanSlashComment(i);
                i = end > i ? end : i + 1;
                continue;
            }
            case u'#':
                i = scanLineComment(i);
                continue;
            case u'\'':
            case u'"':
            case u'`':
                i = scanEscapedString(i);
                continue;
            case u'$': {
                qsizetype j = i + 1;
                while (j < m_count && isIn(m_chars[j], IdentifierChar))
                    ++j;
                if (j - i >= 2)
                    spanTo(i, j, SyntaxToken::Attribute);
                i = j;
                continue;
            }
            default:
                break;
            }
            if (isIn(c, Digit))
                i = scanNumber(i);
            else if (isIn(c, Letter) || c == u'_')
                i = scanWord(i, m_phpKeywords);
            else
                ++i;
        }
        return i;
    }

    qsizetype style(qsizetype i)
    {
        while (i < m_count) {
            if (!isIn(m_chars[i], StyleStart)) {
                ++i;
                continue;
            }
            if (m_chars[i] == u'<' && matches(i, u"</style")) {
                enter(Context::Html, i + 7);
                return i;
            }
            i = scanStyle(i);
        }
        return i;
    }

    qsizetype scanStyle(qsizetype i)
    {
        const char16_t c = m_chars[i];
        if (c == u'/' && i + 1 < m_count && m_chars[i + 1] == u'*') {
            const qsizetype end = endAfter(i + 2, u"*/", SyntaxToken::Comment);
            spanTo(i, end, SyntaxToken::Comment);
            return end;
        }
        if (c == u'"' || c == u'\'') {
            // CSS strings here know no escapes.
            const qsizetype end = closingQuote(c, i + 1);
            spanTo(i, end, SyntaxToken::String);
            return end;
        }
        if (c == u'#') {
            qsizetype j = i + 1;
            while (j < m_count && isIn(m_chars[j], HexDigit))
                ++j;
            if (j - i >= 4)
                spanTo(i, j, SyntaxToken::Number);
            return j;
        }
        if (isIn(c, Digit)) {
            qsizetype j = i + 1;
            while (j < m_count && isIn(m_chars[j], CssNumberChar))
                ++j;
            spanTo(i, j, SyntaxToken::Number);
            return j;
        }
        if (!isIn(c, Letter) && c != u'-')
            return i + 1;

        qsizetype j = i + 1;
        while (j < m_count && isIn(m_chars[j], CssWordChar))
            ++j;
        if (j >= m_count)
            return m_count;
        // A word directly followed by a colon (spaces and tabs between) is a property name,
        // or a selector before a pseudo-class. Line breaks end the look-ahead.
        qsizetype k = j;
        while (k < m_count && (m_chars[k] == u' ' || m_chars[k] == u'\t'))
            ++k;
        if (k < m_count && m_chars[k] == u':')
            spanTo(i, j, SyntaxToken::Attribute);
        return j;
    }

    QStringView m_text;
    const char16_t *m_chars;
    qsizetype m_count;
    const KeywordSet &m_jsKeywords;
    const KeywordSet &m_phpKeywords;
    Context m_context = Context::Html;
    QList<SyntaxContextChange> *m_changes; // where to record context changes, if anywhere
    qsizetype m_from = 0;
    qsizetype m_stopFrom = 0;
    const std::function<bool(qsizetype)> *m_canStop = nullptr;
    qsizetype m_stop = 0;
    std::optional<SyntaxToken> m_open; // the construct that ran to the end unterminated
    QList<SyntaxSpan> m_spans;
    SyntaxSpan *m_out = nullptr; // m_spans.data(), valid while the list keeps its size
    qsizetype m_written = 0;     // spans written; the list's size runs ahead by up to a chunk
};

} // namespace

namespace SyntaxTokenizer {

QList<SyntaxSpan> tokenize(QStringView text)
{
    return Scanner<true>(text, SyntaxContext::Html).run();
}

QList<SyntaxSpan> tokenize(QStringView text, SyntaxContext start, SyntaxEnd *end)
{
    Scanner<true> scanner(text, start);
    QList<SyntaxSpan> spans = scanner.run();
    if (end)
        *end = scanner.end();
    return spans;
}

QList<SyntaxSpan> tokenize(QStringView text, SyntaxContext start, SyntaxEnd *end, QList<SyntaxContextChange> *changes)
{
    if (changes)
        changes->clear();
    Scanner<true> scanner(text, start, changes);
    QList<SyntaxSpan> spans = scanner.run();
    if (end)
        *end = scanner.end();
    return spans;
}

PartialTokenization tokenizeFrom(QStringView text, qsizetype from, qsizetype stopFrom,
                                 const std::function<bool(qsizetype)> &canStop)
{
    PartialTokenization result;
    Scanner<true> scanner(text, &result.changes, std::clamp<qsizetype>(from, 0, text.size()), stopFrom, &canStop);
    result.spans = scanner.run();
    result.stop = scanner.stop();
    return result;
}

SyntaxEnd scanEnd(QStringView text, SyntaxContext start)
{
    Scanner<false> scanner(text, start);
    scanner.run();
    return scanner.end();
}

} // namespace SyntaxTokenizer
