#include "IndentationEngine.h"

#include "CharacterView.h"
#include "HTMLFormatter.h"
#include "MarkupText_p.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

// The engine reads the text before the caret line by line, as user-perceived characters, and
// counts open elements and open braces. Lines are cut at line feed code units; a line feed always
// stands alone as a character or ends a CR LF pair, so a line's characters are the same whether
// the line is split on its own or as part of the whole text. A line of ASCII code units is read
// unit by unit (its characters are its units); only a line with other units is split into
// characters, so the common case allocates nothing.

namespace {

using MarkupText::asciiLower;
using MarkupText::isAscii;

enum class Context { Html, Script, Style, PhpBlock };

struct ScanState
{
    qsizetype depth = 0;
    std::vector<Context> contexts{Context::Html};

    Context current() const { return contexts.empty() ? Context::Html : contexts.back(); }
    void pop()
    {
        if (!contexts.empty())
            contexts.pop_back();
    }
    void decrement() { depth = std::max<qsizetype>(depth - 1, 0); }
};

// What a start tag does to the contexts: only the name's membership in these sets matters.
enum class TagKind { Other, Void, Script, Style };

struct ParsedTag
{
    bool found = false;
    bool isClosing = false;
    bool isSelfClosing = false;
    TagKind kind = TagKind::Other;
};

// A lowercase ASCII name of up to eight characters packed into one number, a byte per character.
constexpr std::uint64_t packName(std::u16string_view name)
{
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < name.size(); ++i)
        key |= std::uint64_t(name[i]) << (8 * i);
    return key;
}

consteval std::uint64_t packed(std::u16string_view name)
{
    return packName(name);
}

// The void elements, packed, in a table that one multiplication indexes: a name is void when
// its slot holds it. The multiplier is the first of a fixed sequence that gives every void
// element a slot of its own.
struct VoidTable
{
    static constexpr std::uint64_t empty = ~std::uint64_t(0); // no packed ASCII name
    std::uint64_t multiplier = 0;
    std::array<std::uint64_t, 32> slots{};

    static constexpr std::size_t slot(std::uint64_t key, std::uint64_t factor)
    {
        return std::size_t((key * factor) >> 59);
    }
    constexpr bool holds(std::uint64_t key) const { return slots[slot(key, multiplier)] == key; }
};

constexpr VoidTable voidTable = [] {
    for (std::uint64_t multiplier = 0x9E3779B97F4A7C15u;;
         multiplier = multiplier * 6364136223846793005u + 1442695040888963407u) {
        VoidTable table{multiplier, {}};
        table.slots.fill(VoidTable::empty);
        bool clash = false;
        for (const std::u16string_view name : MarkupText::voidElements) {
            std::uint64_t &slot = table.slots[VoidTable::slot(packName(name), multiplier)];
            clash = clash || slot != VoidTable::empty;
            slot = packName(name);
        }
        if (!clash)
            return table;
    }
}();

TagKind kindOfPacked(std::uint64_t key)
{
    if (key == packed(u"script"))
        return TagKind::Script;
    if (key == packed(u"style"))
        return TagKind::Style;
    return voidTable.holds(key) ? TagKind::Void : TagKind::Other;
}

// The kind of a lowercased name of any length and script.
TagKind kindOf(std::u16string_view name)
{
    if (name.size() > 8 || std::any_of(name.begin(), name.end(), [](char16_t u) { return u >= 0x80; }))
        return TagKind::Other;
    return kindOfPacked(packName(name));
}

// A line in which every code unit is a character of its own (ASCII or other simple units).
class AsciiLine
{
public:
    AsciiLine(const char16_t *units, qsizetype size) : m_units(units), m_size(size) { }
    qsizetype size() const { return m_size; }
    char16_t unit(qsizetype i) const { return m_units[i]; }
    char32_t codePoint(qsizetype i) const { return m_units[i]; }
    void appendTo(std::u16string &s, qsizetype i) const { s.push_back(m_units[i]); }

private:
    const char16_t *m_units;
    qsizetype m_size;
};

// Any other line, split into characters.
class CharacterLine
{
public:
    // Splits `text` into `view`, whose memory is reused from line to line.
    CharacterLine(CharacterView &view, QStringView text) : m_view(view) { m_view.assign(text); }
    qsizetype size() const { return m_view.size(); }
    char16_t unit(qsizetype i) const { return m_view.unit(i); }
    char32_t codePoint(qsizetype i) const { return m_view.codePoint(i); }
    void appendTo(std::u16string &s, qsizetype i) const
    {
        const QStringView ch = m_view.at(i);
        s.append(ch.utf16(), std::size_t(ch.size()));
    }

private:
    CharacterView &m_view;
};

bool isNameCodePoint(char32_t c)
{
    return QChar::isLetter(c) || QChar::isNumber(c);
}

template <typename Line>
class LineScanner
{
public:
    LineScanner(const Line &line, ScanState &state, std::u16string &nameBuffer)
        : m_line(line), m_state(state), m_name(nameBuffer), m_n(line.size())
    { }

    void scan()
    {
        bool inSingleQuote = false;
        bool inDoubleQuote = false;
        Context context = m_state.current();
        qsizetype i = 0;
        while (i < m_n) {
            if (inSingleQuote || inDoubleQuote) {
                const char16_t quote = inSingleQuote ? u'\'' : u'"';
                while (i < m_n && m_line.unit(i) != quote && m_line.unit(i) != u'\\')
                    ++i;
                if (i >= m_n)
                    break;
                if (m_line.unit(i) == u'\\') {
                    i += 2;
                    continue;
                }
                inSingleQuote = inDoubleQuote = false;
                ++i;
                continue;
            }
            if (context == Context::Html) {
                while (i < m_n && m_line.unit(i) != u'<')
                    ++i;
                if (i >= m_n)
                    break;
                const char16_t next = i + 1 < m_n ? m_line.unit(i + 1) : char16_t(0);
                if (next == u'!' && matches(i, u"<!--")) {
                    i = findSubstring(i, u"-->");
                } else if (next == u'?' && (matches(i, u"<?php") || matches(i, u"<?="))) {
                    i += m_line.unit(i + 2) == u'=' ? 3 : 5;
                    m_state.contexts.push_back(Context::PhpBlock);
                } else {
                    const ParsedTag tag = consumeTag(i);
                    if (tag.found)
                        applyTag(tag);
                }
                context = m_state.current();
                continue;
            }
            const char16_t c = m_line.unit(i);
            const char16_t next = i + 1 < m_n ? m_line.unit(i + 1) : char16_t(0);
            if (context == Context::PhpBlock && c == u'?' && next == u'>') {
                m_state.pop();
                i += 2;
            } else if (c == u'/' && next == u'*') {
                i = findSubstring(i, u"*/");
            } else if (c == u'/' && next == u'/' && context != Context::Style) {
                i = m_n;
            } else if (c == u'#' && context == Context::PhpBlock) {
                i = m_n;
            } else if (c == u'"') {
                inDoubleQuote = true;
                ++i;
            } else if (c == u'\'') {
                inSingleQuote = true;
                ++i;
            } else if (c == u'{') {
                ++m_state.depth;
                ++i;
            } else if (c == u'}') {
                m_state.decrement();
                ++i;
            } else if (c == u'<'
                       && ((context == Context::Script && matches(i, u"</script"))
                           || (context == Context::Style && matches(i, u"</style")))) {
                const ParsedTag tag = consumeTag(i);
                if (tag.found)
                    applyTag(tag);
                m_state.pop();
            } else {
                ++i;
            }
            context = m_state.current();
        }
    }

private:
    // The characters from i on equal s (lowercase ASCII), case-insensitively.
    bool matches(qsizetype i, std::u16string_view s) const
    {
        if (m_n - i < qsizetype(s.size()))
            return false;
        for (std::size_t j = 0; j < s.size(); ++j) {
            if (!equalsLower(i + qsizetype(j), s[j]))
                return false;
        }
        return true;
    }

    bool equalsLower(qsizetype i, char16_t t) const
    {
        const char16_t u = m_line.unit(i);
        if (u < 0x80)
            return asciiLower(u) == t;
        std::u16string ch;
        m_line.appendTo(ch, i);
        const QString lower = QStringView(ch.data(), qsizetype(ch.size())).toString().toLower();
        return lower.size() == 1 && lower.front() == QChar(t);
    }

    // The position right after the first occurrence of target (no letters in it) at or after
    // from; the end of the line when there is none, which ends the reading of the line.
    qsizetype findSubstring(qsizetype from, std::u16string_view target) const
    {
        const qsizetype len = qsizetype(target.size());
        for (qsizetype k = from; k + len <= m_n; ++k) {
            if (matches(k, target))
                return k + len;
        }
        return m_n;
    }

    // The tag starting at i (a '<'); moves i past it.
    ParsedTag consumeTag(qsizetype &i)
    {
        ParsedTag tag;
        qsizetype j = i + 1;
        if (j < m_n && m_line.unit(j) == u'/') {
            tag.isClosing = true;
            j = i + 2;
        }
        if (j >= m_n) {
            i = j;
            return {};
        }
        // The name, up to the first character outside quotes that cannot be part of it. An ASCII
        // name is packed as it is read; any other is collected again once the tag is complete.
        const qsizetype nameStart = j;
        std::uint64_t key = 0;
        qsizetype length = 0;
        bool ascii = true;
        char16_t quote = 0;
        for (; j < m_n; ++j) {
            const char16_t u = m_line.unit(j);
            if (quote) {
                if (u == quote)
                    quote = 0;
                continue;
            }
            if (u == u'"' || u == u'\'') {
                quote = u;
                continue;
            }
            if (!isNameCharacter(j))
                break;
            if (u >= 0x80)
                ascii = false;
            else if (length < 8)
                key |= std::uint64_t(asciiLower(u)) << (8 * length);
            ++length;
        }
        // The rest of the tag, up to the first '>' outside quotes.
        for (; j < m_n; ++j) {
            if (quote) {
                while (j < m_n && m_line.unit(j) != quote)
                    ++j;
                quote = 0;
                continue;
            }
            const char16_t u = m_line.unit(j);
            if (u == u'>')
                break;
            if (u == u'"' || u == u'\'')
                quote = u;
        }
        if (j >= m_n) {
            i = m_n;
            return {};
        }
        i = j + 1;
        if (length == 0)
            return {};
        tag.found = true;
        tag.isSelfClosing = m_line.unit(j - 1) == u'/';
        if (ascii)
            tag.kind = length <= 8 ? kindOfPacked(key) : TagKind::Other;
        else
            tag.kind = kindOf(collectName(nameStart));
        return tag;
    }

    // Whether the character at j (outside quotes) may stand in a tag name: a letter or a number,
    // '-' or ':'.
    bool isNameCharacter(qsizetype j) const
    {
        const char16_t u = m_line.unit(j);
        if (u >= 0x80)
            return isNameCodePoint(m_line.codePoint(j));
        const char16_t l = asciiLower(u);
        return (l >= u'a' && l <= u'z') || (u >= u'0' && u <= u'9') || u == u'-' || u == u':';
    }

    // The lowercased name of a tag whose name starts at j, in full.
    std::u16string_view collectName(qsizetype j)
    {
        m_name.clear();
        char16_t quote = 0;
        for (; j < m_n; ++j) {
            const char16_t u = m_line.unit(j);
            if (quote) {
                if (u == quote)
                    quote = 0;
                continue;
            }
            if (u == u'"' || u == u'\'') {
                quote = u;
                continue;
            }
            if (!isNameCharacter(j))
                break;
            if (u < 0x80)
                m_name.push_back(asciiLower(u));
            else
                m_line.appendTo(m_name, j);
        }
        const QString lower = QStringView(m_name.data(), qsizetype(m_name.size())).toString().toLower();
        m_name.assign(QStringView(lower).utf16(), std::size_t(lower.size()));
        return m_name;
    }

    void applyTag(const ParsedTag &tag)
    {
        if (tag.isClosing) {
            m_state.decrement();
            return;
        }
        if (tag.isSelfClosing || tag.kind == TagKind::Void)
            return;
        ++m_state.depth;
        if (tag.kind == TagKind::Script)
            m_state.contexts.push_back(Context::Script);
        else if (tag.kind == TagKind::Style)
            m_state.contexts.push_back(Context::Style);
    }

    const Line &m_line;
    ScanState &m_state;
    std::u16string &m_name;
    const qsizetype m_n;
};

// Reads the lines of text from `start` (a line start) on into state. Before each later line that
// starts at least `spacing` units after the last call, atLineStart(offset) is called.
template <typename AtLineStart>
void scanLines(QStringView text, qsizetype start, ScanState &state, qsizetype spacing, AtLineStart atLineStart)
{
    std::u16string name;
    CharacterView lineView;
    const char16_t *units = text.utf16();
    const qsizetype n = text.size();
    qsizetype lastCall = start;
    while (start <= n) {
        if (start - lastCall >= spacing) {
            atLineStart(start);
            lastCall = start;
        }
        qsizetype end = QStringView(units + start, n - start).indexOf(u'\n');
        end = end < 0 ? n : start + end;
        // The CR of a CR LF pair ends the line; no rule reads a carriage return, so it is left out.
        const qsizetype last = end < n && end > start && units[end - 1] == u'\r' ? end - 1 : end;
        if (isAscii(units + start, last - start) || std::all_of(units + start, units + last, CharacterView::isSimple)) {
            const AsciiLine line(units + start, last - start);
            LineScanner(line, state, name).scan();
        } else {
            const CharacterLine line(lineView, text.mid(start, last - start));
            LineScanner(line, state, name).scan();
        }
        start = end + 1;
    }
}

} // namespace

namespace IndentationEngine {

QString indentForNewLine(QStringView precedingText)
{
    ScanState state;
    scanLines(precedingText, 0, state, std::numeric_limits<qsizetype>::max(), [](qsizetype) {});
    return QString(state.depth, indentUnit);
}

QString LineStates::indentForNewLine(QStringView precedingText)
{
    // A state is kept every this many code units: Return then reads at most about as much.
    constexpr qsizetype Spacing = 4096;
    const auto usable = std::upper_bound(m_states.begin(), m_states.end(), precedingText.size(),
                                         [](qsizetype size, const State &s) { return size < s.offset; });
    ScanState state;
    qsizetype start = 0;
    if (usable != m_states.begin()) {
        const State &kept = *(usable - 1);
        start = kept.offset;
        state.depth = kept.depth;
        state.contexts.clear();
        for (const std::uint8_t c : kept.contexts)
            state.contexts.push_back(Context(c));
    }
    // States past the end of this text are kept: a later, longer text may reach them again.
    const bool atEnd = usable == m_states.end();
    scanLines(precedingText, start, state, Spacing, [&](qsizetype offset) {
        if (!atEnd)
            return;
        State kept{offset, state.depth, {}};
        for (const Context c : state.contexts)
            kept.contexts.push_back(std::uint8_t(c));
        m_states.push_back(std::move(kept));
    });
    return QString(state.depth, indentUnit);
}

void LineStates::textChanged(qsizetype position)
{
    const auto firstInvalid = std::upper_bound(m_states.begin(), m_states.end(), position,
                                               [](qsizetype p, const State &s) { return p < s.offset; });
    m_states.erase(firstInvalid, m_states.end());
}

bool isVoidElement(QStringView name)
{
    return kindOf(name.toString().toLower().toStdU16String()) == TagKind::Void;
}

QString reformat(QStringView text)
{
    return HTMLFormatter::format(text);
}

} // namespace IndentationEngine
