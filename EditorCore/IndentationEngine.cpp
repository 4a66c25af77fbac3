#include "IndentationEngine.h"

#include "CharacterView.h"
#include "HTMLFormatter.h"
#include "MarkupElements.h"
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
// follows the open elements and brackets. An element is one level deeper than what holds it; the
// brackets opened on one line are together one level deeper than that line (and never shallower
// than the element they are in), so that "$(function () {" opens one level, not three.
//
// Lines are cut at line feed code units; a line feed always stands alone as a character or ends
// a CR LF pair, so a line's characters are the same whether the line is split on its own or as
// part of the whole text. A line of ASCII code units is read unit by unit (its characters are
// its units); only a line with other units is split into characters, so the common case
// allocates nothing.

namespace {

using MarkupText::asciiLower;
using MarkupText::isAscii;

// What the text at a position is read as. Template is the text of a template literal,
// TemplateCode the code of a "${…}" in it.
enum class Context : std::uint8_t { Html, Script, Style, PhpBlock, Template, TemplateCode };

// One open level: an element, or an open bracket in code. The levels open at a position form a
// chain from the innermost to the root (node 0); the chains of all positions share their nodes,
// so that a kept state is one index however deep it is.
enum class LevelKind : std::uint8_t { Root, Element, Bracket, TemplateExpression };

struct Level
{
    std::uint32_t parent = 0;
    LevelKind kind = LevelKind::Root;
    bool closable = false;  // an element that a start tag may close by implying its end tag
    std::uint64_t name = 0; // an element's name, packed (below)
    qsizetype depth = 0;    // the indentation of the lines inside it
    qsizetype floor = 0;    // the depth of the innermost element it is in (its own, for an element)
};

struct ScanState
{
    std::uint32_t top = 0;   // the innermost open level
    qsizetype depth = 0;     // its depth
    qsizetype lineLevel = 0; // the indentation of the line being read (see LineScanner::scan)
    qsizetype brackets = 0;  // open brackets among the levels
    qsizetype closable = 0;  // closable elements among the levels
    std::vector<Context> contexts{Context::Html};
    bool inComment = false;   // inside a /* */ comment of code that began on an earlier line
    bool regexAllowed = true; // a '/' here would start a regular expression (JavaScript)
    bool hasDoctype = false;

    Context current() const { return contexts.empty() ? Context::Html : contexts.back(); }
    void pop()
    {
        if (contexts.size() > 1)
            contexts.pop_back();
    }
};

// What a start tag does to the contexts: only the name's membership in these sets matters.
enum class TagKind { Other, Void, Script, Style };

struct ParsedTag
{
    bool found = false;
    bool isClosing = false;
    bool isSelfClosing = false;
    TagKind kind = TagKind::Other;
    std::uint64_t name = 0;
    std::u16string_view fullName; // the lowercase name, when a rule must read it
};

// A lowercase ASCII name of up to eight characters packed into one number, a byte per character.
// Any other name is a hash of it with the top bit set, which no packed name has.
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

constexpr std::uint64_t longNameFlag = std::uint64_t(1) << 63;

bool isPackable(std::u16string_view name)
{
    return name.size() <= 8 && std::all_of(name.begin(), name.end(), [](char16_t u) { return u < 0x80; });
}

std::uint64_t keyOf(std::u16string_view name)
{
    if (isPackable(name))
        return packName(name);
    std::uint64_t hash = 0xcbf29ce484222325u; // FNV-1a
    for (const char16_t u : name)
        hash = (hash ^ u) * 0x100000001b3u;
    return hash | longNameFlag;
}

// The name a packed key stands for, in `buffer`; empty for a hashed one.
std::u16string_view unpackName(std::uint64_t key, std::array<char16_t, 8> &buffer)
{
    if (key & longNameFlag)
        return {};
    std::size_t length = 0;
    for (; length < 8 && (key >> (8 * length)) & 0xFF; ++length)
        buffer[length] = char16_t((key >> (8 * length)) & 0xFF);
    return {buffer.data(), length};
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
    if (!isPackable(name))
        return TagKind::Other;
    return kindOfPacked(packName(name));
}

// The words after which a '/' starts a regular expression, not a division.
bool isRegexKeyword(std::u16string_view word)
{
    static constexpr std::u16string_view words[] = {u"return", u"typeof", u"instanceof", u"in",    u"of",
                                                    u"new",    u"delete", u"void",       u"throw", u"case",
                                                    u"do",     u"else",   u"yield",      u"await"};
    return std::find(std::begin(words), std::end(words), word) != std::end(words);
}

bool isIdentifierUnit(char16_t u)
{
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_' || u == u'$'
        || u >= 0x80;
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

bool isCode(Context context)
{
    return context != Context::Html && context != Context::Template;
}

bool isClosingBracket(char16_t c)
{
    return c == u'}' || c == u')' || c == u']';
}

// The open levels of every state of one scan, shared (see Level). A level's parent comes before
// it, so the levels after the first `kept` ones (those that kept states may refer to) are the
// innermost ones of the current state, in order: a level closed there is dropped, and the
// levels take room for the depth, not for every level ever opened.
struct Levels
{
    std::vector<Level> nodes = std::vector<Level>(1);
    std::size_t kept = 1;
};

template <typename Line>
class LineScanner
{
public:
    LineScanner(const Line &line, ScanState &state, Levels &levels, std::u16string &nameBuffer)
        : m_line(line), m_state(state), m_levels(levels), m_name(nameBuffer), m_n(line.size())
    { }

    // Reads the line. Its level is the depth at its start, or, when a closing bracket is the
    // first thing in it and closes a bracket of the code, the level of the line that opened that
    // bracket.
    void scan()
    {
        m_state.lineLevel = m_state.depth;
        if (!m_state.inComment && isCode(m_state.current())) {
            qsizetype k = 0;
            while (k < m_n && (m_line.unit(k) == u' ' || m_line.unit(k) == u'\t'))
                ++k;
            if (k < m_n && isClosingBracket(m_line.unit(k)))
                m_leadingCloser = k;
        }
        qsizetype i = 0;
        if (m_state.inComment)
            i = endComment(0);
        while (i < m_n) {
            switch (m_state.current()) {
            case Context::Html:
                i = scanHtml(i);
                break;
            case Context::Template:
                i = scanTemplate(i);
                break;
            case Context::Script:
            case Context::Style:
            case Context::PhpBlock:
            case Context::TemplateCode:
                i = scanCode(i);
                break;
            }
        }
    }

    // Whether the line starts with a closing bracket that closed a bracket of the code.
    bool closedAtStart() const { return m_closedAtStart; }

private:
    // Each scanX reads from i in its context up to where the context may change, and returns
    // where to go on.
    qsizetype scanHtml(qsizetype i)
    {
        while (i < m_n && m_line.unit(i) != u'<')
            ++i;
        if (i >= m_n)
            return m_n;
        const char16_t next = i + 1 < m_n ? m_line.unit(i + 1) : char16_t(0);
        if (next == u'!' && matches(i, u"<!--"))
            return findSubstring(i, u"-->");
        if (next == u'!' && m_state.depth == 0 && matches(i, u"<!doctype"))
            m_state.hasDoctype = true;
        if (next == u'?' && (matches(i, u"<?php") || matches(i, u"<?="))) {
            m_state.contexts.push_back(Context::PhpBlock);
            return i + (m_line.unit(i + 2) == u'=' ? 3 : 5);
        }
        const ParsedTag tag = consumeTag(i);
        if (tag.found)
            applyTag(tag);
        return i;
    }

    qsizetype scanTemplate(qsizetype i)
    {
        while (i < m_n) {
            const char16_t c = m_line.unit(i);
            if (c == u'<' && elementEnd(i, i + 1) == i) {
                endElement(i);
                return i;
            } else if (c == u'\\') {
                i += 2;
            } else if (c == u'`') {
                m_state.pop();
                m_state.regexAllowed = false;
                return i + 1;
            } else if (c == u'$' && i + 1 < m_n && m_line.unit(i + 1) == u'{') {
                push(LevelKind::TemplateExpression);
                m_state.contexts.push_back(Context::TemplateCode);
                m_state.regexAllowed = true;
                return i + 2;
            } else {
                ++i;
            }
        }
        return m_n;
    }

    qsizetype scanCode(qsizetype i)
    {
        const Context context = m_state.current();
        const bool javaScript = context == Context::Script || context == Context::TemplateCode;
        while (i < m_n) {
            const char16_t c = m_line.unit(i);
            const char16_t next = i + 1 < m_n ? m_line.unit(i + 1) : char16_t(0);
            if (c == u' ' || c == u'\t') {
                ++i;
            } else if (isIdentifierUnit(c)) {
                i = skipWord(i);
            } else if (context == Context::PhpBlock && c == u'?' && next == u'>') {
                m_state.pop();
                return i + 2;
            } else if (c == u'/' && next == u'*') {
                i = endComment(i + 1);
            } else if ((c == u'/' && next == u'/' && context != Context::Style)
                       || (c == u'#' && context == Context::PhpBlock)) {
                // A PHP line comment ends at "?>" as well.
                const qsizetype end = context == Context::PhpBlock ? find(i, u"?>") : -1;
                return end < 0 ? m_n : end;
            } else if (c == u'"' || c == u'\'') {
                i = skipString(i + 1, c);
                m_state.regexAllowed = false;
            } else if (c == u'`' && javaScript) {
                m_state.contexts.push_back(Context::Template);
                return i + 1;
            } else if (c == u'{' || c == u'(' || c == u'[') {
                push(LevelKind::Bracket);
                m_state.regexAllowed = true;
                ++i;
            } else if (c == u'}' || c == u')' || c == u']') {
                m_state.regexAllowed = c == u'}';
                const bool leading = i == m_leadingCloser;
                ++i;
                if (closeBracket(c, leading))
                    return i; // back in a template literal
            } else if (c == u'/' && javaScript && m_state.regexAllowed) {
                i = skipRegex(i + 1);
                m_state.regexAllowed = false;
            } else if (c == u'<' && elementEnd(i, i + 1) == i) {
                endElement(i);
                return i;
            } else {
                m_state.regexAllowed = true;
                ++i;
            }
        }
        return m_n;
    }

    // The end tag at i of the style or script element the text is in: it ends every template
    // literal and "${…}" inside, and the element. Moves i past it.
    void endElement(qsizetype &i)
    {
        m_state.contexts.resize(elementContext());
        const ParsedTag tag = consumeTag(i);
        if (tag.found)
            closeElement(tag.name);
    }

    // Past the "*/" at or after i, or the end of the line with the comment still open. The end
    // tag of the style or script element that holds the comment ends it first, as it ends the
    // element in a browser.
    qsizetype endComment(qsizetype i)
    {
        const qsizetype end = find(i, u"*/");
        const qsizetype tag = elementEnd(i, end < 0 ? m_n : end);
        if (tag >= 0) {
            m_state.inComment = false;
            return tag;
        }
        m_state.inComment = end < 0;
        return end < 0 ? m_n : end + 2;
    }

    // The innermost style or script context entered by an element (not the file's own
    // language): its place in the contexts, or 0.
    std::size_t elementContext() const
    {
        for (std::size_t k = m_state.contexts.size(); k-- > 1;) {
            const Context c = m_state.contexts[k];
            if (c == Context::Script || c == Context::Style)
                return k;
        }
        return 0;
    }

    // Where the end tag of the style or script element that the text is in stands in [from,
    // to), or -1.
    qsizetype elementEnd(qsizetype from, qsizetype to) const
    {
        const std::size_t at = elementContext();
        if (at == 0)
            return -1;
        const std::u16string_view tag = m_state.contexts[at] == Context::Script ? u"</script" : u"</style";
        for (qsizetype k = from; k < to; ++k) {
            if (m_line.unit(k) == u'<' && matches(k, tag))
                return k;
        }
        return -1;
    }

    // Past a word (a name, a keyword or a number) at i.
    qsizetype skipWord(qsizetype i)
    {
        const qsizetype start = i;
        while (i < m_n && isIdentifierUnit(m_line.unit(i)))
            ++i;
        m_name.clear();
        for (qsizetype k = start; k < i && k - start <= 10; ++k)
            m_name.push_back(m_line.unit(k));
        m_state.regexAllowed = isRegexKeyword(m_name);
        return i;
    }

    // Past the end of a string whose text starts at i; a string ends with its line.
    qsizetype skipString(qsizetype i, char16_t quote) const
    {
        while (i < m_n) {
            const char16_t u = m_line.unit(i);
            if (u == u'\\')
                i += 2;
            else if (u == quote)
                return i + 1;
            else
                ++i;
        }
        return m_n;
    }

    // Past the end of a regular expression whose text starts at i (a '/' in a class [...] does
    // not end it); the flags after it are read as a word.
    qsizetype skipRegex(qsizetype i) const
    {
        bool inClass = false;
        while (i < m_n) {
            const char16_t u = m_line.unit(i);
            if (u == u'\\')
                i += 2;
            else if (u == u'[')
                inClass = true, ++i;
            else if (u == u']')
                inClass = false, ++i;
            else if (u == u'/' && !inClass)
                return i + 1;
            else
                ++i;
        }
        return m_n;
    }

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
        const qsizetype at = find(from, target);
        return at < 0 ? m_n : at + qsizetype(target.size());
    }

    // Where target (no letters in it) first occurs at or after from, or -1.
    qsizetype find(qsizetype from, std::u16string_view target) const
    {
        const qsizetype len = qsizetype(target.size());
        for (qsizetype k = from; k + len <= m_n; ++k) {
            if (matches(k, target))
                return k;
        }
        return -1;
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
        if (ascii && length <= 8) {
            tag.kind = kindOfPacked(key);
            tag.name = key;
        } else {
            tag.fullName = collectName(nameStart);
            tag.kind = kindOf(tag.fullName);
            tag.name = keyOf(tag.fullName);
        }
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
            closeElement(tag.name);
            return;
        }
        if (m_state.closable > 0)
            closeImplied(tag);
        if (tag.isSelfClosing || tag.kind == TagKind::Void)
            return;
        std::array<char16_t, 8> buffer;
        const std::u16string_view name = tag.fullName.empty() ? unpackName(tag.name, buffer) : tag.fullName;
        push(LevelKind::Element, tag.name, hasImpliedEndTag(name));
        if (tag.kind == TagKind::Script)
            m_state.contexts.push_back(Context::Script);
        else if (tag.kind == TagKind::Style)
            m_state.contexts.push_back(Context::Style);
    }

    void push(LevelKind kind, std::uint64_t name = 0, bool closable = false)
    {
        const Level &parent = m_levels.nodes[m_state.top];
        const bool element = kind == LevelKind::Element;
        const qsizetype depth = element ? parent.depth + 1 : std::max(m_state.lineLevel, parent.floor) + 1;
        m_levels.nodes.push_back(Level{m_state.top, kind, closable, name, depth, element ? depth : parent.floor});
        m_state.top = std::uint32_t(m_levels.nodes.size() - 1);
        m_state.depth = depth;
        if (kind != LevelKind::Element)
            ++m_state.brackets;
        if (closable)
            ++m_state.closable;
    }

    void pop()
    {
        const std::uint32_t closed = m_state.top;
        const Level &level = m_levels.nodes[closed];
        m_state.depth = m_levels.nodes[level.parent].depth;
        if (level.kind != LevelKind::Element)
            --m_state.brackets;
        if (level.closable)
            --m_state.closable;
        m_state.top = level.parent;
        if (closed >= m_levels.kept && closed + 1 == m_levels.nodes.size())
            m_levels.nodes.pop_back();
    }

    // Closes the levels from the innermost one down to `index`.
    void popThrough(std::uint32_t index)
    {
        const std::uint32_t parent = m_levels.nodes[index].parent;
        while (m_state.top != parent)
            pop();
    }

    // An end tag closes the innermost open element of its name and all inside it; one without
    // an open element of its name is ignored, as the parser ignores it.
    void closeElement(std::uint64_t name)
    {
        for (std::uint32_t at = m_state.top; at != 0; at = m_levels.nodes[at].parent) {
            const Level &level = m_levels.nodes[at];
            if (level.kind == LevelKind::Element && level.name == name)
                return popThrough(at);
        }
    }

    // The end tags that the start tag implies, applied to the open elements.
    void closeImplied(const ParsedTag &tag)
    {
        std::array<char16_t, 8> buffer;
        const std::u16string_view tagName = tag.fullName.empty() ? unpackName(tag.name, buffer) : tag.fullName;
        for (const ImpliedEndTag &rule : impliedEndTagsBefore(tagName, m_state.hasDoctype)) {
            for (std::uint32_t at = m_state.top; at != 0; at = m_levels.nodes[at].parent) {
                const Level &level = m_levels.nodes[at];
                if (level.kind != LevelKind::Element)
                    continue;
                std::array<char16_t, 8> open;
                const std::u16string_view name = unpackName(level.name, open);
                if (rule.isClosed(name)) {
                    popThrough(at);
                    break;
                }
                if (rule.currentOnly || rule.isBoundary(name))
                    break;
            }
        }
    }

    // A closing bracket closes the innermost open bracket. Inside a script or style element
    // that is one opened in it; in PHP, whose blocks interleave with markup, it may be one
    // opened before elements that are still open, which stay open. Returns whether it closed
    // the code of a "${…}", back into its template literal. A closer that begins its line
    // (`leading`) gives the line the level of the line that opened the bracket it closes.
    bool closeBracket(char16_t closer, bool leading)
    {
        if (m_state.brackets == 0)
            return false;
        const bool crossesElements = m_state.current() == Context::PhpBlock;
        std::uint32_t at = m_state.top;
        for (; at != 0; at = m_levels.nodes[at].parent) {
            const Level &level = m_levels.nodes[at];
            if (level.kind == LevelKind::Bracket)
                break;
            if (level.kind == LevelKind::TemplateExpression) {
                if (closer != u'}')
                    return false;
                break;
            }
            if (!crossesElements)
                return false;
        }
        if (at == 0)
            return false;
        // The elements inside the bracket, innermost first, to be opened again.
        std::vector<Level> inside;
        for (std::uint32_t k = m_state.top; k != at; k = m_levels.nodes[k].parent)
            inside.push_back(m_levels.nodes[k]);
        const bool endsExpression = m_levels.nodes[at].kind == LevelKind::TemplateExpression;
        if (leading) {
            m_state.lineLevel = m_levels.nodes[at].depth - 1;
            m_closedAtStart = true;
        }
        popThrough(at);
        for (auto it = inside.rbegin(); it != inside.rend(); ++it)
            push(it->kind, it->name, it->closable);
        if (endsExpression)
            m_state.pop();
        return endsExpression;
    }

    const Line &m_line;
    ScanState &m_state;
    Levels &m_levels;
    std::u16string &m_name;
    const qsizetype m_n;
    qsizetype m_leadingCloser = -1; // where the closing bracket that begins a line of code stands
    bool m_closedAtStart = false;
};

// Reads the lines of text from `start` (a line start) on into state. Before each later line that
// starts at least `spacing` units after the last call, atLineStart(offset) is called.
template <typename AtLineStart>
void scanLines(QStringView text, qsizetype start, ScanState &state, Levels &levels, qsizetype spacing,
               AtLineStart atLineStart)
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
            LineScanner(line, state, levels, name).scan();
        } else {
            const CharacterLine line(lineView, text.mid(start, last - start));
            LineScanner(line, state, levels, name).scan();
        }
        start = end + 1;
    }
}

ScanState startState(SourceLanguage file)
{
    ScanState state;
    if (file == SourceLanguage::Css)
        state.contexts = {Context::Style};
    else if (file == SourceLanguage::JavaScript)
        state.contexts = {Context::Script};
    return state;
}

// Whether a line that starts in this state is code, where closing brackets at its start close
// levels, or text that a re-indentation must keep as it is (a comment or template literal that
// began earlier).
bool continuesText(const ScanState &state)
{
    return state.inComment || state.current() == Context::Template;
}

} // namespace

namespace IndentationEngine {

QString indentForNewLine(QStringView precedingText, SourceLanguage file)
{
    ScanState state = startState(file);
    Levels levels;
    scanLines(precedingText, 0, state, levels, std::numeric_limits<qsizetype>::max(), [](qsizetype) {});
    return QString(state.depth, indentUnit);
}

std::optional<QString> indentForClosingLine(QStringView precedingText, QChar closer, SourceLanguage file)
{
    ScanState state = startState(file);
    Levels levels;
    scanLines(precedingText, 0, state, levels, std::numeric_limits<qsizetype>::max(), [](qsizetype) {});
    // The blanks before the caret change nothing; the closer is read as a line of its own.
    const char16_t unit = closer.unicode();
    const AsciiLine line(&unit, 1);
    std::u16string name;
    LineScanner scanner(line, state, levels, name);
    scanner.scan();
    if (!scanner.closedAtStart())
        return std::nullopt;
    return QString(state.lineLevel, indentUnit);
}

struct LineStates::Kept
{
    struct State
    {
        qsizetype offset = 0;   // a line start: the state after reading the text before it
        std::size_t levels = 0; // how many levels there were when it was kept
        ScanState scan;
    };
    std::vector<State> states;
    Levels levels;

    void dropUnusedLevels()
    {
        // A kept state refers only to levels made before it was kept.
        levels.nodes.resize(states.empty() ? 1 : states.back().levels);
        levels.kept = levels.nodes.size();
    }
};

LineStates::LineStates() : m_kept(std::make_unique<Kept>())
{ }

LineStates::~LineStates() = default;

void LineStates::setFileLanguage(SourceLanguage file)
{
    if (file == m_file)
        return;
    m_file = file;
    m_kept->states.clear();
    m_kept->dropUnusedLevels();
}

QString LineStates::indentForNewLine(QStringView precedingText)
{
    // A state is kept every this many code units: Return then reads at most about as much.
    constexpr qsizetype Spacing = 4096;
    std::vector<Kept::State> &states = m_kept->states;
    const auto usable = std::upper_bound(states.begin(), states.end(), precedingText.size(),
                                         [](qsizetype size, const Kept::State &s) { return size < s.offset; });
    ScanState state = startState(m_file);
    qsizetype start = 0;
    if (usable != states.begin()) {
        const Kept::State &kept = *(usable - 1);
        start = kept.offset;
        state = kept.scan;
    }
    // States past the end of this text are kept: a later, longer text may reach them again.
    const bool atEnd = usable == states.end();
    Levels &levels = m_kept->levels;
    scanLines(precedingText, start, state, levels, Spacing, [&](qsizetype offset) {
        if (!atEnd)
            return;
        states.push_back(Kept::State{offset, levels.nodes.size(), state});
        levels.kept = levels.nodes.size();
    });
    m_kept->dropUnusedLevels();
    return QString(state.depth, indentUnit);
}

void LineStates::textChanged(qsizetype position)
{
    std::vector<Kept::State> &states = m_kept->states;
    const auto firstInvalid = std::upper_bound(states.begin(), states.end(), position,
                                               [](qsizetype p, const Kept::State &s) { return p < s.offset; });
    states.erase(firstInvalid, states.end());
    m_kept->dropUnusedLevels();
}

QString reindent(QStringView text, SourceLanguage file)
{
    QString result;
    result.reserve(text.size());
    ScanState state = startState(file);
    Levels levels;
    // The line being read and whether it is kept as it is; its level is known once it is read.
    qsizetype lineStart = 0;
    bool keep = false;
    const auto addLine = [&](qsizetype end) {
        const QStringView line = text.sliced(lineStart, end - lineStart);
        qsizetype body = 0;
        while (body < line.size() && (line[body] == u' ' || line[body] == u'\t'))
            ++body;
        if (keep || line.sliced(body).startsWith(u"</")) {
            result.append(line); // text, or the end tag of a style or script element: HTML
        } else if (body == line.size() || line[body] == u'\r') {
            result.append(line.sliced(body)); // a blank line keeps no indentation
        } else {
            result.append(QString(state.lineLevel, indentUnit));
            result.append(line.sliced(body));
        }
    };
    scanLines(text, 0, state, levels, 0, [&](qsizetype offset) {
        if (offset > 0) {
            addLine(offset - 1);
            result.append(u'\n');
        }
        lineStart = offset;
        keep = continuesText(state) || !isCode(state.current());
    });
    addLine(text.size());
    return result;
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
