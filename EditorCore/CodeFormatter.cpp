#include "CodeFormatter.h"

#include "CodeTokens.h"
#include "HTMLFormatter.h"
#include "HTMLFormatterTree_p.h"
#include "HugePages.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

using CodeTokens::Kind;
using CodeTokens::Token;

namespace {

// How the white space before a token is written. Values of zero and more stand for a line break
// and the next line's indentation: (tabs << 1) | (1 when an empty line comes first).
constexpr qint32 Verbatim = -1;
constexpr qint32 OneSpace = -2;
constexpr qint32 Nothing = -3;

// What formatting decided, before anything is written: the white space before each token, and
// the exact length of the result.
struct Layout
{
    std::vector<Token> tokens;
    std::unique_ptr<qint32[]> gaps; // one for each token, set by the planner
    bool finalLineFeed = false;
    bool verbatimEnd = false; // the white space after the last token stays as it is
    qsizetype length = 0;
};

bool isComment(const Token &t)
{
    return t.kind == Kind::Comment || t.kind == Kind::LineComment;
}

bool isPunctuation(const Token &t, char16_t c)
{
    return t.kind == Kind::Punctuation && t.first == c && t.size() == 1;
}

bool isCloser(const Token &t)
{
    return t.kind == Kind::Punctuation && t.size() == 1 && (t.first == u'}' || t.first == u')' || t.first == u']');
}

class Planner
{
public:
    Planner(QStringView text, SourceLanguage language) : m_text(text), m_css(language == SourceLanguage::Css)
    {
        m_layout.tokens = CodeTokens::tokenize(text, language);
        // Left uninitialised: place() sets every gap, in order.
        m_layout.gaps.reset(new qint32[m_layout.tokens.size()]);
        adviseHugePages(m_layout.gaps.get(), m_layout.tokens.size() * sizeof(qint32));
    }

    Layout run() &&
    {
        const std::vector<Token> &tokens = m_layout.tokens;
        qsizetype end = 0;
        for (std::size_t k = 0; k < tokens.size(); ++k) {
            const Token &t = tokens[k];
            m_layout.gaps[k] = place(k, end);
            end = t.end;
            m_layout.length += t.size();
        }
        if (!tokens.empty() && endsWithCarriageReturn(tokens.back())) {
            m_layout.verbatimEnd = true;
            m_layout.length += m_text.size() - end;
        }
        for (qsizetype i = end; i < m_text.size() && !m_layout.verbatimEnd; ++i) {
            if (m_text[i] == u'\n') {
                m_layout.finalLineFeed = !tokens.empty();
                break;
            }
        }
        m_layout.length += m_layout.finalLineFeed ? 1 : 0;
        return std::move(m_layout);
    }

private:
    struct Open
    {
        qint32 owner; // the indentation of the line that opened it
        char16_t bracket;
        bool broke; // a line break followed the opening {
    };

    // Decides the white space before token k, whose gap starts at `gapStart`, and takes the
    // token's part in the layout into account.
    qint32 place(std::size_t k, qsizetype gapStart)
    {
        const Token &t = m_layout.tokens[k];
        const qsizetype gapSize = t.start - gapStart;
        if (t.inTemplate) {
            m_layout.length += gapSize;
            return Verbatim;
        }
        int lineFeeds = 0;
        for (qsizetype i = gapStart; i < t.start && lineFeeds < 2; ++i)
            lineFeeds += m_text[i] == u'\n';
        const bool comment = isComment(t);

        bool lineBreak = k > 0 && lineFeeds > 0;
        qint32 gap = Verbatim;
        if (k == 0) {
            // A script's first line is a comment when it starts with #!: white space before a
            // #! that is no comment stays, so that it does not become one.
            gap = !m_css && gapSize > 0 && t.first == u'#' && t.end < m_text.size() && m_text[t.end] == u'!' ? Verbatim
                                                                                                             : Nothing;
            lineBreak = gap == Nothing;
            lineFeeds = 0;
        } else if (m_css && isPunctuation(t, u'{') && endsPrelude(m_layout.tokens[k - 1])) {
            lineBreak = false;
            gap = OneSpace;
        } else if (m_spaceNext && lineFeeds == 0 && !isPunctuation(t, u';') && !isPunctuation(t, u'}')) {
            lineBreak = false;
            gap = OneSpace;
        } else if (!lineBreak && m_pending != 0 && !comment) {
            lineBreak = breakAfterPending(t);
        }
        if (!lineBreak && !comment && isPunctuation(t, u'}'))
            lineBreak = m_css || brokeBeforeClosing();
        if (!comment)
            m_pending = 0;
        m_spaceNext = false;
        // A token can end in a carriage return (escaped in a string or a word): a line feed
        // written after it would join it into one line break and change the token.
        if (k > 0 && endsWithCarriageReturn(m_layout.tokens[k - 1])) {
            lineBreak = false;
            gap = Verbatim;
        }

        if (lineBreak) {
            const qint32 indent = lineIndent(t);
            m_indent = indent;
            if (m_afterOpenBrace && !m_stack.empty())
                m_stack.back().broke = true;
            const bool blank = lineFeeds >= 2;
            m_layout.length += k == 0 ? 0 : 1 + (blank ? 1 : 0) + indent;
            gap = k == 0 ? Nothing : qint32((indent << 1) | (blank ? 1 : 0));
        } else if (gap == Verbatim) {
            m_layout.length += gapSize;
        } else if (gap == OneSpace) {
            m_layout.length += 1;
        }
        if (!comment)
            takeEffect(k);
        return gap;
    }

    bool endsWithCarriageReturn(const Token &t) const { return m_text[t.end - 1] == u'\r'; }

    // The indentation of a line that starts with t; a declaration's value that goes on over
    // lines is one level deeper.
    qint32 lineIndent(const Token &t) const
    {
        if (isCloser(t)) {
            if (const Open *open = matching(t.first))
                return open->owner;
        }
        return (m_stack.empty() ? 0 : m_stack.back().owner + 1) + (m_inDeclaration ? 1 : 0);
    }

    // Whether a { after `previous` opens the block of a rule whose prelude `previous` ends, and
    // may follow it on its line: a string left open by its line's end would take it in.
    static bool endsPrelude(const Token &previous)
    {
        if (previous.unterminated)
            return false;
        return !isPunctuation(previous, u'{') && !isPunctuation(previous, u'}') && !isPunctuation(previous, u';');
    }

    // The open bracket that closer c closes: for }, the innermost open brace; for ) and ], the
    // innermost bracket when it is of the same kind. Nothing for a stray closer.
    const Open *matching(char16_t c) const
    {
        const char16_t opener = c == u'}' ? u'{' : c == u')' ? u'(' : u'[';
        if (c != u'}')
            return !m_stack.empty() && m_stack.back().bracket == opener ? &m_stack.back() : nullptr;
        for (auto it = m_stack.rbegin(); it != m_stack.rend(); ++it) {
            if (it->bracket == u'{')
                return &*it;
        }
        return nullptr;
    }

    bool brokeBeforeClosing() const
    {
        const Open *open = matching(u'}');
        return open && open->broke;
    }

    bool breakAfterPending(const Token &t) const
    {
        if (t.kind == Kind::Punctuation && t.size() == 2 && (t.first == u'+' || t.first == u'-'))
            return false; // ++ and -- after a line break would bind to what follows
        if (m_css)
            return true;
        switch (m_pending) {
        case u'{':
            return !isPunctuation(t, u'}');
        case u'}':
            return t.kind == Kind::Word && !continuesAfterBrace(m_text.mid(t.start, t.size()));
        default:
            return true;
        }
    }

    // Words that carry on the statement or expression that a } ends.
    static bool continuesAfterBrace(QStringView word)
    {
        static constexpr std::u16string_view words[] = {u"else",       u"catch", u"finally", u"while", u"in",
                                                        u"instanceof", u"of",    u"as",      u"from"};
        for (const std::u16string_view w : words) {
            if (std::size_t(word.size()) == w.size() && word == QStringView(w.data(), qsizetype(w.size())))
                return true;
        }
        return false;
    }

    bool insideBlock() const { return !m_stack.empty() && m_stack.back().bracket == u'{'; }

    void takeEffect(std::size_t k)
    {
        const Token &t = m_layout.tokens[k];
        if (m_statementStart) {
            m_statementStart = false;
            if (m_css && insideBlock())
                m_declarationColon = declarationColon(k);
        }
        if (t.kind == Kind::Punctuation && (t.first == u'{' || t.first == u'}' || t.first == u';'))
            m_inDeclaration = false;
        m_afterOpenBrace = false;
        if (qsizetype(k) == m_declarationColon) {
            m_spaceNext = true;
            m_inDeclaration = true;
            m_declarationColon = -1;
        }
        if (t.kind != Kind::Punctuation || t.size() != 1)
            return;
        switch (t.first) {
        case u'{':
        case u'(':
        case u'[':
            m_stack.push_back({m_indent, t.first, false});
            if (t.first == u'{') {
                m_pending = u'{';
                m_afterOpenBrace = true;
                m_statementStart = true;
            }
            break;
        case u'}':
            while (!m_stack.empty()) {
                const bool brace = m_stack.back().bracket == u'{';
                m_stack.pop_back();
                if (brace)
                    break;
            }
            m_pending = u'}';
            m_statementStart = true;
            break;
        case u')':
        case u']':
            if (matching(t.first))
                m_stack.pop_back();
            break;
        case u';':
            if (m_stack.empty() || m_stack.back().bracket == u'{') {
                m_pending = u';';
                m_statementStart = true;
            }
            break;
        default:
            break;
        }
    }

    // In a style sheet's block, the colon of the declaration that starts at token k, or -1 when
    // the statement there is a rule (its prelude ends at a {) or has no colon.
    qsizetype declarationColon(std::size_t k) const
    {
        const std::vector<Token> &tokens = m_layout.tokens;
        int depth = 0;
        qsizetype colon = -1;
        for (std::size_t j = k; j < tokens.size(); ++j) {
            const Token &t = tokens[j];
            if (t.kind != Kind::Punctuation)
                continue;
            switch (t.first) {
            case u'{':
                return -1;
            case u'}':
                return colon;
            case u';':
                if (depth == 0)
                    return colon;
                break;
            case u'(':
            case u'[':
                ++depth;
                break;
            case u')':
            case u']':
                depth = std::max(depth - 1, 0);
                break;
            case u':':
                if (depth == 0 && colon < 0)
                    colon = qsizetype(j);
                break;
            default:
                break;
            }
        }
        return colon;
    }

    QStringView m_text;
    bool m_css;
    Layout m_layout;
    std::vector<Open> m_stack;
    qint32 m_indent = 0;           // the indentation of the current line
    char16_t m_pending = 0;        // the {, ; or } after which a line break is due
    bool m_afterOpenBrace = false; // the last token (comments aside) was {
    bool m_statementStart = true;  // the next token (comments aside) starts a statement
    bool m_spaceNext = false;      // one space before the next token
    bool m_inDeclaration = false;  // after a declaration's colon, before its end
    qsizetype m_declarationColon = -1;
};

// Writes a layout: the tokens and the white space that the layout chose between them.
template <typename Out>
bool write(const Layout &layout, QStringView text, Out &out)
{
    // Text that stays as it was (tokens and the white space kept between them) is copied in
    // runs, from `from` to where the next changed white space begins.
    qsizetype from = 0, end = 0;
    for (std::size_t k = 0; k < layout.tokens.size(); ++k) {
        const Token &t = layout.tokens[k];
        const qint32 gap = layout.gaps[k];
        if (gap != Verbatim) {
            out.append(text.data() + from, end - from);
            from = t.start;
            if (gap == OneSpace) {
                out.put(u' ');
            } else if (gap >= 0) {
                out.put(u'\n');
                if (gap & 1)
                    out.put(u'\n');
                if (!out.lineStarts())
                    return false;
                out.tabs(gap >> 1);
            }
        }
        end = t.end;
    }
    out.append(text.data() + from, (layout.verbatimEnd ? text.size() : end) - from);
    if (layout.finalLineFeed)
        out.put(u'\n');
    return true;
}

// Writes into a string of the exact length.
class Filler
{
public:
    explicit Filler(QChar *to) : m_to(to) { }
    void append(const QChar *from, qsizetype n)
    {
        if (n == 0)
            return; // an empty text has no data
        std::memcpy(static_cast<void *>(m_to), from, std::size_t(n) * sizeof(QChar));
        m_to += n;
    }
    void put(char16_t c) { *m_to++ = QChar(c); }
    void tabs(qsizetype n)
    {
        std::fill_n(m_to, n, QChar(u'\t'));
        m_to += n;
    }
    static bool lineStarts() { return true; }

private:
    QChar *m_to;
};

// Writes pieces to a sink, cut where lines start. The buffer is written in place and only grows
// (uninitialised) where a run of text is longer than the room left.
class Pieces
{
public:
    Pieces(qsizetype pieceSize, const std::function<bool(QStringView)> &sink) : m_pieceSize(pieceSize), m_sink(sink)
    {
        m_buffer.resize(pieceSize + 1024);
    }
    void append(const QChar *from, qsizetype n)
    {
        if (n == 0)
            return; // an empty text has no data
        QChar *to = room(n);
        std::memcpy(static_cast<void *>(to), from, std::size_t(n) * sizeof(QChar));
    }
    void put(char16_t c) { *room(1) = QChar(c); }
    void tabs(qsizetype n) { std::fill_n(room(n), n, QChar(u'\t')); }
    bool lineStarts()
    {
        if (m_size < m_pieceSize)
            return true;
        return flush();
    }
    bool flush()
    {
        const bool taken = m_sink(QStringView(m_buffer.constData(), m_size));
        m_size = 0;
        return taken;
    }

private:
    // Room for n more code units, taken.
    QChar *room(qsizetype n)
    {
        if (m_buffer.size() - m_size < n)
            m_buffer.resize(std::max(m_size + n, 2 * m_buffer.size()));
        QChar *to = m_buffer.data() + m_size;
        m_size += n;
        return to;
    }

    qsizetype m_pieceSize;
    const std::function<bool(QStringView)> &m_sink;
    QString m_buffer;
    qsizetype m_size = 0; // the code units of m_buffer written
};

std::optional<Layout> plan(QStringView text, SourceLanguage language)
{
    if (text.size() > CodeTokens::MaxText)
        return std::nullopt;
    Layout layout = Planner(text, language).run();
    const qsizetype limit =
        std::max(HTMLFormatterDetail::MaxGrowth * text.size(), HTMLFormatterDetail::GrowthAllowance);
    if (layout.length > limit)
        return std::nullopt;
    return layout;
}

bool isCode(SourceLanguage language)
{
    return language == SourceLanguage::Css || language == SourceLanguage::JavaScript;
}

} // namespace

namespace CodeFormatter {

std::optional<QString> tryFormat(QStringView text, SourceLanguage language)
{
    if (!isCode(language))
        return HTMLFormatter::tryFormat(text);
    const std::optional<Layout> layout = plan(text, language);
    if (!layout)
        return std::nullopt;
    QString result(layout->length, Qt::Uninitialized);
    adviseHugePages(result.data(), std::size_t(result.size()) * sizeof(QChar));
    Filler filler(result.data());
    write(*layout, text, filler);
    return result;
}

QString format(QStringView text, SourceLanguage language)
{
    std::optional<QString> formatted = tryFormat(text, language);
    return formatted ? *std::move(formatted) : text.toString();
}

std::optional<bool> formatTo(QStringView text, SourceLanguage language, qsizetype pieceSize,
                             const std::function<bool(QStringView)> &sink)
{
    if (!isCode(language))
        return HTMLFormatter::formatTo(text, pieceSize, sink);
    const std::optional<Layout> layout = plan(text, language);
    if (!layout)
        return std::nullopt;
    Pieces pieces(pieceSize, sink);
    if (!write(*layout, text, pieces))
        return false;
    return pieces.flush();
}

}
