#include "HTMLFormatter.h"

#include "CharacterView.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The formatter reads the text as user-perceived characters, builds a light tree of nodes in one
// flat store and renders it back with one tab per level. Every node keeps only character ranges
// of the source; the output is written into one QString.
//
// How characters are read depends on the text (see layoutOf): when every character is one code
// unit, or every one but the CR LF pairs, the passes index code units directly (the CR LF pairs
// squeezed into one unit each); only other texts are read through a CharacterView. The parser and
// the renderer are templates over that access, so the fast cases pay for no offset table.
//
// Both passes are iterative: parsing keeps its own stack of open elements, rendering keeps a
// stack of frames, so nesting depth costs heap, never call stack. Every forward search that could
// be repeated from many positions remembers what it learned, which keeps the whole run linear.

namespace {

using Pos = std::uint32_t; // character index or node index
constexpr Pos None = std::numeric_limits<Pos>::max();

// An output that grows beyond this many times the input (plus a fixed allowance) comes only from
// absurd nesting, where every line carries thousands of tabs; the text is then left as it is
// instead of filling memory.
constexpr qsizetype MaxGrowth = 16;
constexpr qsizetype GrowthAllowance = qsizetype(1) << 22;

// ---------------------------------------------------------------------------------------------
// Element names

enum NameFlag : std::uint8_t {
    Inline = 1,
    AlwaysBlock = 2,
    Void = 4,
    RawText = 8,
    LiteralWhitespace = 16,
};

// The raw-text elements in a fixed order; their close-tag searches are remembered per slot.
constexpr std::array<std::u16string_view, 4> rawTextNames = {u"script", u"style", u"pre", u"textarea"};

std::uint8_t flagsOf(std::u16string_view name)
{
    static const std::unordered_map<std::u16string_view, std::uint8_t> table = [] {
        std::unordered_map<std::u16string_view, std::uint8_t> t;
        const auto add = [&t](std::initializer_list<std::u16string_view> names, std::uint8_t flag) {
            for (const auto n : names)
                t[n] |= flag;
        };
        add({u"a", u"abbr", u"acronym", u"b", u"bdi", u"bdo", u"big", u"br", u"cite", u"code", u"data",
             u"del", u"dfn", u"em", u"font", u"i", u"img", u"input", u"ins", u"kbd", u"label", u"map",
             u"mark", u"meter", u"output", u"progress", u"q", u"rp", u"rt", u"ruby", u"s", u"samp",
             u"small", u"span", u"strong", u"sub", u"sup", u"time", u"tt", u"u", u"var", u"wbr"},
            Inline);
        add({u"html", u"head", u"body", u"div", u"section", u"article", u"header", u"footer", u"nav",
             u"main", u"aside", u"form", u"fieldset", u"table", u"thead", u"tbody", u"tfoot", u"tr",
             u"ul", u"ol", u"dl", u"figure", u"blockquote", u"details", u"select", u"optgroup",
             u"colgroup", u"template", u"noscript", u"address", u"hgroup", u"menu", u"dialog",
             u"picture"},
            AlwaysBlock);
        add({u"area", u"base", u"br", u"col", u"embed", u"hr", u"img", u"input", u"link", u"meta",
             u"param", u"source", u"track", u"wbr"},
            Void);
        add({rawTextNames[0], rawTextNames[1], rawTextNames[2], rawTextNames[3]}, RawText);
        add({u"pre", u"textarea"}, LiteralWhitespace);
        return t;
    }();
    const auto it = table.find(name);
    return it == table.end() ? 0 : it->second;
}

struct NameInfo {
    std::uint8_t flags = 0;
    std::uint8_t rawSlot = 0; // index into rawTextNames when flags has RawText
};

// ---------------------------------------------------------------------------------------------
// Characters

// The no-break spaces are typed on purpose (between a number and its unit, say): they are
// ordinary characters here, never white space.
bool isNoBreakSpace(char32_t c) { return c == 0x00A0 || c == 0x2007 || c == 0x202F; }

char16_t asciiLower(char16_t u) { return u >= u'A' && u <= u'Z' ? char16_t(u | 0x20) : u; }

// For each ASCII unit: its lowercase form when it may stand in a tag name, else 0.
constexpr std::array<char16_t, 128> asciiNameChars = [] {
    std::array<char16_t, 128> t{};
    for (char16_t u = 0; u < 128; ++u) {
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'-' || u == u':' || u == u'_' || u == u'.')
            t[u] = u;
        else if (u >= u'A' && u <= u'Z')
            t[u] = u | 0x20;
    }
    return t;
}();

// In the compact copy of a text whose only multi-unit characters are CR LF pairs, each pair is
// this one unit. It is the unit CharacterView reports for a character of several units.
constexpr char16_t CrLfUnit = CharacterView::Composite;

// ---------------------------------------------------------------------------------------------
// Output and character access

// The output text, written through a pointer into one growing QString: rendering appends many
// short pieces, for which QString::append's checks would cost more than the copying.
class Output
{
public:
    explicit Output(qsizetype capacity) { grow(std::max<qsizetype>(capacity, 16)); }

    qsizetype size() const { return m_size; }
    void truncate(qsizetype size) { m_size = size; }

    void append(QStringView s)
    {
        reserveMore(s.size());
        std::memcpy(m_data + m_size, s.utf16(), std::size_t(s.size()) * sizeof(char16_t));
        m_size += s.size();
    }
    void append(char16_t u)
    {
        reserveMore(1);
        m_data[m_size++] = u;
    }
    // Units of a text in which each CR LF pair is the one unit CrLfUnit.
    void appendExpandingPairs(const char16_t *units, qsizetype count)
    {
        reserveMore(2 * count);
        for (qsizetype i = 0; i < count; ++i) {
            if (units[i] == CrLfUnit) {
                m_data[m_size++] = u'\r';
                m_data[m_size++] = u'\n';
            } else {
                m_data[m_size++] = units[i];
            }
        }
    }
    void fill(char16_t u, qsizetype count)
    {
        reserveMore(count);
        std::fill_n(m_data + m_size, count, u);
        m_size += count;
    }

    QString take()
    {
        m_text.truncate(m_size);
        return std::move(m_text);
    }

private:
    void reserveMore(qsizetype count)
    {
        if (m_size + count > m_capacity)
            grow(std::max(m_size + count, m_capacity + m_capacity / 4));
    }
    void grow(qsizetype capacity)
    {
        m_text.resize(capacity);
        m_capacity = capacity;
        m_data = reinterpret_cast<char16_t *>(m_text.data());
    }

    QString m_text;
    char16_t *m_data = nullptr;
    qsizetype m_size = 0;
    qsizetype m_capacity = 0;
};

// Characters that are one code unit each: character k is unit k. Either the text itself, when
// no character of it spans several units (most pages), or, with Pairs, a compact copy of a text
// whose only such characters are CR LF pairs, each pair there being CrLfUnit. Reading them needs
// no offset table.
template<bool Pairs>
class UnitAccess
{
public:
    UnitAccess(const char16_t *units, Pos size) : m_units(units), m_size(size) {}
    Pos size() const { return m_size; }
    char16_t unit(Pos k) const { return m_units[k]; }
    char32_t codePoint(Pos k) const
    {
        const char16_t u = m_units[k];
        return Pairs && u == CrLfUnit ? char32_t(u'\r') : char32_t(u);
    }
    bool holdsLineFeed(Pos k) const { return m_units[k] == u'\n' || (Pairs && m_units[k] == CrLfUnit); }
    // The units of character k, and of the characters [from, to) that hold no CR LF pair.
    QStringView at(Pos k) const { return QStringView(m_units + k, 1); }
    QStringView view(Pos from, Pos to) const { return QStringView(m_units + from, to - from); }
    // The characters [from, to) as they are in the text.
    void appendTo(Output &out, Pos from, Pos to) const
    {
        if constexpr (Pairs)
            out.appendExpandingPairs(m_units + from, to - from);
        else
            out.append(QStringView(m_units + from, to - from));
    }
    // The first character at or after k that is the single unit u, or size().
    Pos findUnit(Pos k, char16_t u) const
    {
        const qsizetype at = QStringView(m_units + k, m_size - k).indexOf(QChar(u));
        return at < 0 ? m_size : k + Pos(at);
    }

private:
    const char16_t *m_units;
    Pos m_size;
};

// Characters of any text, through its CharacterView.
class ClusterAccess
{
public:
    explicit ClusterAccess(const CharacterView &view)
        : m_view(view), m_units(view.text().utf16()), m_size(Pos(view.size()))
    {
    }
    Pos size() const { return m_size; }
    char16_t unit(Pos k) const { return m_view.unit(k); }
    char32_t codePoint(Pos k) const
    {
        const char16_t u = unit(k);
        return u != CharacterView::Composite ? char32_t(u) : m_view.codePoint(k);
    }
    QStringView at(Pos k) const { return m_view.at(k); }
    QStringView view(Pos from, Pos to) const { return m_view.mid(from, to); }
    void appendTo(Output &out, Pos from, Pos to) const { out.append(m_view.mid(from, to)); }
    // A line feed is always the last unit of its character (alone, or after a CR).
    bool holdsLineFeed(Pos k) const { return m_units[offset(k + 1) - 1] == u'\n'; }
    Pos findUnit(Pos k, char16_t u) const
    {
        // Look for the code unit, then for the character that starts there: the character index
        // lies between k and k plus the units skipped, since every character has one unit or more.
        const qsizetype total = offset(m_size);
        for (qsizetype from = offset(std::min(k, m_size)); from < total;) {
            const qsizetype at = QStringView(m_units + from, total - from).indexOf(QChar(u));
            if (at < 0)
                break;
            const qsizetype p = from + at;
            Pos low = k;
            Pos high = std::min<Pos>(m_size, k + Pos(p - offset(k)));
            while (low < high) { // the first character that ends after p
                const Pos mid = low + (high - low) / 2;
                if (offset(mid + 1) <= p)
                    low = mid + 1;
                else
                    high = mid;
            }
            if (offset(low) == p && offset(low + 1) == p + 1)
                return low;
            k = low + 1; // the unit is part of a longer character
            from = offset(k);
        }
        return m_size;
    }

private:
    qsizetype offset(Pos k) const { return m_view.offset(k); }

    const CharacterView &m_view;
    const char16_t *m_units;
    Pos m_size;
};

template<typename Access>
class Chars : public Access
{
public:
    using Access::Access;
    using Access::at;
    using Access::codePoint;
    using Access::unit;

    // Unicode White_Space (which is also the set trimmed as "white space and line breaks").
    bool isWhite(Pos k) const
    {
        const char16_t u = unit(k);
        if (u < 0x80)
            return u == u' ' || (u >= u'\t' && u <= u'\r');
        const char32_t c = codePoint(k);
        return QChar::isSpace(c) && !isNoBreakSpace(c);
    }

    // Tab and the space separators: what trimming of a line removes.
    bool isHorizontal(Pos k) const
    {
        const char16_t u = unit(k);
        if (u < 0x80)
            return u == u' ' || u == u'\t';
        const char32_t c = codePoint(k);
        return QChar::category(c) == QChar::Separator_Space && !isNoBreakSpace(c);
    }

    bool isLetter(Pos k) const
    {
        const char16_t u = unit(k);
        if (u < 0x80)
            return (u | 0x20) >= u'a' && (u | 0x20) <= u'z';
        return QChar::isLetter(codePoint(k));
    }

    // Character k, lowercased, equals the lowercase ASCII character t.
    bool equalsLower(Pos k, char16_t t) const
    {
        const char16_t u = unit(k);
        if (u < 0x80)
            return asciiLower(u) == t;
        const QString lower = at(k).toString().toLower();
        return lower.size() == 1 && lower.front() == QChar(t);
    }

    // The characters from k on equal s (lowercase ASCII), case-insensitively.
    bool matches(Pos k, std::u16string_view s) const
    {
        if (qsizetype(this->size()) - qsizetype(k) < qsizetype(s.size()))
            return false;
        for (std::size_t j = 0; j < s.size(); ++j) {
            if (!equalsLower(k + Pos(j), s[j]))
                return false;
        }
        return true;
    }
};

// ---------------------------------------------------------------------------------------------
// The tree

enum class Kind : std::uint8_t { Text, Comment, Doctype, Php, Raw, Element };

// Text, Comment, Doctype, Php: the node is [from, to).
// Raw: start tag [from, to), content [to, closeFrom), end tag [closeFrom, closeTo).
// Element: start tag [from, to), end tag [closeFrom, closeTo) when closed, children linked
// through firstChild and nextSibling.
struct Node {
    Pos from = 0;
    Pos to = 0;
    Pos closeFrom = 0;
    Pos closeTo = 0;
    Pos firstChild = None;
    Pos nextSibling = None;
    Pos name = 0;
    Kind kind = Kind::Text;
    bool closed = false;
    bool multiline = false; // Php: holds a line feed code unit
};

// The nodes in blocks of fixed size: growing never copies them, and at most one block is unused.
class NodeStore
{
public:
    Pos size() const { return m_size; }
    Node &operator[](Pos i) { return m_blocks[i >> BlockBits][i & BlockMask]; }
    const Node &operator[](Pos i) const { return m_blocks[i >> BlockBits][i & BlockMask]; }
    Node &back() { return (*this)[m_size - 1]; }

    Pos push_back(const Node &node)
    {
        if ((m_size & BlockMask) == 0)
            m_blocks.push_back(std::make_unique<Node[]>(BlockSize));
        (*this)[m_size] = node;
        return m_size++;
    }

private:
    static constexpr Pos BlockBits = 12;
    static constexpr Pos BlockSize = Pos(1) << BlockBits;
    static constexpr Pos BlockMask = BlockSize - 1;
    std::vector<std::unique_ptr<Node[]>> m_blocks;
    Pos m_size = 0;
};

struct Tree {
    NodeStore nodes; // nodes[0] is the root element
    std::vector<NameInfo> names;
};

// An ASCII name of up to 16 characters as two numbers, a byte per character: the common names
// are interned through this key without building a string.
struct PackedName {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    bool operator==(const PackedName &) const = default;

    void put(qsizetype index, char16_t u)
    {
        (index < 8 ? low : high) |= std::uint64_t(u) << (8 * (index % 8));
    }
    std::size_t hash() const
    {
        return std::size_t((low * 0x9E3779B97F4A7C15u) ^ (high * 0xC2B2AE3D27D4EB4Fu) ^ (low >> 29));
    }
    std::u16string text() const
    {
        std::u16string t;
        for (int i = 0; i < 16; ++i) {
            const auto u = char16_t(((i < 8 ? low : high) >> (8 * (i % 8))) & 0xFF);
            if (u == 0)
                break;
            t.push_back(u);
        }
        return t;
    }
};

template<typename C>
class Parser
{
public:
    explicit Parser(const C &chars)
        : m_c(chars), m_n(chars.size()), m_noGreaterFrom(chars.size())
    {
    }

    Tree run()
    {
        m_tree.nodes.push_back(Node{.kind = Kind::Element});
        m_tree.names.push_back({});
        m_topOpen.push_back(None);
        m_stack.push_back({0, None, None});
        m_packedIds.assign(256, {});

        Pos k = 0;
        while (k < m_n) {
            k = m_c.findUnit(k, u'<');
            if (k >= m_n)
                break;
            const char16_t next = k + 1 < m_n ? m_c.unit(k + 1) : char16_t(0);
            if (next == u'!') {
                Pos end;
                Kind kind;
                if (k + 3 < m_n && m_c.unit(k + 2) == u'-' && m_c.unit(k + 3) == u'-') {
                    const Pos f = find(u"-->", k + 4);
                    end = f == None ? m_n : f + 3;
                    kind = Kind::Comment;
                } else {
                    const Pos g = findGreater(k);
                    end = g == None ? m_n : g + 1;
                    kind = Kind::Doctype;
                }
                appendLeaf(kind, k, end);
                k = end;
            } else if (next == u'?') {
                const Pos f = find(u"?>", k + 2);
                const Pos end = f == None ? m_n : f + 2;
                appendLeaf(Kind::Php, k, end);
                bool multiline = false;
                for (Pos j = k; j < end && !multiline; ++j)
                    multiline = m_c.holdsLineFeed(j);
                m_tree.nodes.back().multiline = multiline;
                k = end;
            } else if (next == u'/') {
                k = endTag(k);
            } else if (next != 0 && (next == u'_' || m_c.isLetter(k + 1))) {
                k = startTag(k);
            } else {
                ++k;
            }
        }
        flushText(m_n);
        while (m_stack.size() > 1)
            popOpen();
        return std::move(m_tree);
    }

private:
    struct Open {
        Pos node;
        Pos lastChild;
        Pos previousSameName; // stack index of the next lower open element of this name
    };
    struct CloseTagMemo {
        Pos from = None; // the search that was made
        Pos found = None;
    };
    struct PackedSlot {
        PackedName key;
        Pos id = None;
    };

    void addChild(Pos child)
    {
        Open &top = m_stack.back();
        if (top.lastChild == None)
            m_tree.nodes[top.node].firstChild = child;
        else
            m_tree.nodes[top.lastChild].nextSibling = child;
        top.lastChild = child;
    }

    Pos newNode(Kind kind, Pos from, Pos to)
    {
        return m_tree.nodes.push_back(Node{.from = from, .to = to, .kind = kind});
    }

    // The text buffer is always the characters [m_textFrom, upTo).
    void flushText(Pos upTo)
    {
        if (m_textFrom < upTo)
            addChild(newNode(Kind::Text, m_textFrom, upTo));
    }

    void appendLeaf(Kind kind, Pos from, Pos to)
    {
        flushText(from);
        addChild(newNode(kind, from, to));
        m_textFrom = to;
    }

    void popOpen()
    {
        const Open top = m_stack.back();
        m_topOpen[m_tree.nodes[top.node].name] = top.previousSameName;
        m_stack.pop_back();
    }

    // The name at k (letters, numbers, '-', ':', '_', '.'), lowercased: into m_packed when it is
    // short and ASCII, which the return value tells, else into m_key.
    bool readName(Pos k)
    {
        m_packed = {};
        qsizetype length = 0;
        bool ascii = true;
        const Pos from = k;
        for (; k < m_n; ++k) {
            const char16_t u = m_c.unit(k);
            if (u < 0x80) {
                const char16_t l = asciiNameChars[u];
                if (l == 0)
                    break;
                if (length < 16)
                    m_packed.put(length, l);
            } else {
                const char32_t c = m_c.codePoint(k);
                if (!(QChar::isLetter(c) || QChar::isNumber(c)))
                    break;
                ascii = false;
            }
            ++length;
        }
        if (ascii && length <= 16)
            return true;
        const QString lower = m_c.view(from, k).toString().toLower();
        m_key.assign(QStringView(lower).utf16(), std::size_t(lower.size()));
        return false;
    }

    PackedSlot &packedSlot(const PackedName &key)
    {
        const std::size_t mask = m_packedIds.size() - 1;
        for (std::size_t h = key.hash() & mask;; h = (h + 1) & mask) {
            PackedSlot &slot = m_packedIds[h];
            if (slot.id == None || slot.key == key)
                return slot;
        }
    }

    // The id of the name just read, or None when it is new and insert is false.
    Pos lookUp(bool packed, bool insert)
    {
        if (packed) {
            PackedSlot &slot = packedSlot(m_packed);
            if (slot.id != None || !insert)
                return slot.id;
            slot.key = m_packed;
            slot.id = addName(m_packed.text());
            if (++m_packedCount * 2 > m_packedIds.size())
                growPacked();
            return Pos(m_tree.names.size() - 1);
        }
        const auto it = m_ids.find(m_key);
        if (it != m_ids.end())
            return it->second;
        if (!insert)
            return None;
        const Pos id = addName(m_key);
        m_ids.emplace(m_key, id);
        return id;
    }

    void growPacked()
    {
        std::vector<PackedSlot> old(m_packedIds.size() * 2);
        old.swap(m_packedIds);
        for (const PackedSlot &slot : old) {
            if (slot.id != None)
                packedSlot(slot.key) = slot;
        }
    }

    Pos addName(std::u16string_view name)
    {
        NameInfo info{flagsOf(name), 0};
        for (std::size_t s = 0; s < rawTextNames.size(); ++s) {
            if (rawTextNames[s] == name)
                info.rawSlot = std::uint8_t(s);
        }
        m_tree.names.push_back(info);
        m_topOpen.push_back(None);
        return Pos(m_tree.names.size() - 1);
    }

    // `</` at k. Returns where to go on.
    Pos endTag(Pos k)
    {
        const Pos g = findGreater(k);
        if (g == None)
            return k + 1; // the '<' is text
        const Pos id = lookUp(readName(k + 2), false);
        const Pos match = id == None ? None : m_topOpen[id];
        flushText(k);
        if (match == None) {
            addChild(newNode(Kind::Text, k, g + 1));
        } else {
            while (m_stack.size() - 1 > match)
                popOpen();
            Node &element = m_tree.nodes[m_stack.back().node];
            element.closed = true;
            element.closeFrom = k;
            element.closeTo = g + 1;
            popOpen();
        }
        m_textFrom = g + 1;
        return g + 1;
    }

    // `<` and a letter or '_' at k. Returns where to go on.
    Pos startTag(Pos k)
    {
        const Pos gt = scanOpenTag(k);
        if (gt == None)
            return k + 1;
        const bool selfClosing = m_c.unit(gt - 1) == u'/';
        const Pos id = lookUp(readName(k + 1), true);
        const NameInfo info = m_tree.names[id];

        if ((info.flags & RawText) && !selfClosing) {
            const Pos close = findCloseTag(gt + 1, info.rawSlot);
            const Pos closeGt = close == None ? None : findGreater(close);
            if (closeGt != None) {
                flushText(k);
                const Pos node = newNode(Kind::Raw, k, gt + 1);
                Node &raw = m_tree.nodes[node];
                raw.name = id;
                raw.closeFrom = close;
                raw.closeTo = closeGt + 1;
                raw.closed = true;
                addChild(node);
                m_textFrom = closeGt + 1;
                return closeGt + 1;
            }
        }

        flushText(k);
        const Pos node = newNode(Kind::Element, k, gt + 1);
        m_tree.nodes[node].name = id;
        addChild(node);
        if (!selfClosing && !(info.flags & Void)) {
            m_stack.push_back({node, None, m_topOpen[id]});
            m_topOpen[id] = Pos(m_stack.size() - 1);
        }
        m_textFrom = gt + 1;
        return gt + 1;
    }

    // The first occurrence of s (no letters in it) at or after from.
    Pos find(std::u16string_view s, Pos from) const
    {
        const Pos len = Pos(s.size());
        if (from > m_n || m_n - from < len)
            return None;
        for (Pos k = from; k + len <= m_n; ++k) {
            if (m_c.unit(k) == s[0] && m_c.matches(k, s))
                return k;
        }
        return None;
    }

    // The first '>' at or after from. A failed search tells that no '>' follows from there on,
    // so a later search from there answers at once.
    Pos findGreater(Pos from)
    {
        for (Pos k = from; k < m_noGreaterFrom; ++k) {
            if (m_c.unit(k) == u'>')
                return k;
        }
        m_noGreaterFrom = std::min(m_noGreaterFrom, from);
        return None;
    }

    // The '>' that ends the start tag at k, outside quotes, or None.
    //
    // A walk that reaches the end of the text unanswered marks every (position, quote state) it
    // passed: a later walk that arrives at a marked pair would retrace it and fail the same way.
    // Each pair is marked at most once, so failed walks cost linear time together.
    Pos scanOpenTag(Pos k)
    {
        enum : std::uint8_t { Outside = 1, InDouble = 2, InSingle = 4 };
        const auto step = [](std::uint8_t state, char16_t u) -> std::uint8_t {
            if (state == Outside)
                return u == u'"' ? InDouble : u == u'\'' ? InSingle : Outside;
            if (state == InDouble)
                return u == u'"' ? Outside : InDouble;
            return u == u'\'' ? Outside : InSingle;
        };
        if (m_failed.empty()) {
            // The common case, no walk has failed yet: nothing to look up on the way.
            char16_t quote = 0;
            for (Pos j = k + 1; j < m_n; ++j) {
                const char16_t u = m_c.unit(j);
                if (quote) {
                    if (u == quote)
                        quote = 0;
                } else if (u == u'>') {
                    return j;
                } else if (u == u'"' || u == u'\'') {
                    quote = u;
                }
            }
        } else {
            std::uint8_t state = Outside;
            for (Pos j = k + 1; j < m_n && !(m_failed[j] & state); ++j) {
                const char16_t u = m_c.unit(j);
                if (state == Outside && u == u'>')
                    return j;
                state = step(state, u);
            }
        }
        if (m_failed.empty())
            m_failed.assign(m_n, 0);
        std::uint8_t state = Outside;
        for (Pos j = k + 1; j < m_n && !(m_failed[j] & state); ++j) {
            m_failed[j] |= state;
            state = step(state, m_c.unit(j));
        }
        return None;
    }

    // The start of the first `</name` at or after from that is followed by '>', white space, '/'
    // or the end. Parsing only moves forward, so the last answer per name serves every later
    // search that starts before it.
    Pos findCloseTag(Pos from, std::uint8_t slot)
    {
        CloseTagMemo &memo = m_closeMemo[slot];
        if (memo.from != None && from >= memo.from && (memo.found == None || from <= memo.found))
            return memo.found;
        const std::u16string_view name = rawTextNames[slot];
        const Pos len = Pos(name.size()) + 2;
        Pos found = None;
        for (Pos k = from; k + len <= m_n; ++k) {
            if (m_c.unit(k) != u'<' || m_c.unit(k + 1) != u'/' || !m_c.matches(k + 2, name))
                continue;
            const Pos after = k + len;
            if (after == m_n || m_c.unit(after) == u'>' || m_c.unit(after) == u'/' || m_c.isWhite(after)) {
                found = k;
                break;
            }
        }
        memo = {from, found};
        return found;
    }

    const C &m_c;
    const Pos m_n;
    Tree m_tree;
    std::vector<Open> m_stack;
    std::vector<Pos> m_topOpen; // per name: stack index of the topmost open element, or None
    std::vector<PackedSlot> m_packedIds;
    std::size_t m_packedCount = 0;
    std::unordered_map<std::u16string, Pos> m_ids; // names that do not pack
    PackedName m_packed;
    std::u16string m_key;
    Pos m_textFrom = 0;
    Pos m_noGreaterFrom;
    std::vector<std::uint8_t> m_failed;
    std::array<CloseTagMemo, rawTextNames.size()> m_closeMemo{};
};

// ---------------------------------------------------------------------------------------------
// Rendering

template<typename C>
class Renderer
{
public:
    Renderer(const C &chars, const Tree &tree, Output &out, qsizetype limit)
        : m_c(chars), m_nodes(tree.nodes), m_names(tree.names), m_out(out), m_limit(limit)
    {
    }

    // False when the output outgrew the limit.
    bool run()
    {
        render(m_nodes[0].firstChild, 0);
        return !m_overflow;
    }

private:
    // A line under construction from inline content: its leading and trailing trimmable
    // characters are dropped. A lazy piece opens its output line only at its first kept
    // character, so a piece that trims to nothing leaves no line.
    struct Piece {
        qsizetype depth = 0;
        bool horizontalOnly = true; // trims horizontal white space, else all white space
        bool lazy = true;
        bool started = false;
        qsizetype keptEnd = 0; // output length up to the last kept character
    };

    struct Frame {
        Pos next;      // the next child to render
        Pos runFirst;  // the pending run of inline nodes
        Pos runLast;
        Pos element;   // whose end tag closes the frame, or None
        qsizetype depth;
    };

    struct InlineFrame {
        Pos element;
        Pos next;
    };

    const Node &node(Pos x) const { return m_nodes[x]; }
    std::uint8_t flags(Pos x) const { return m_names[node(x).name].flags; }

    bool joinsRun(Pos x) const
    {
        const Node &n = node(x);
        return n.kind == Kind::Text || (n.kind == Kind::Php && !n.multiline)
            || (n.kind == Kind::Element && (flags(x) & Inline));
    }

    bool shouldCascade(Pos x) const
    {
        if (flags(x) & AlwaysBlock)
            return true;
        for (Pos c = node(x).firstChild; c != None; c = node(c).nextSibling) {
            switch (node(c).kind) {
            case Kind::Comment:
            case Kind::Doctype:
            case Kind::Raw:
                return true;
            case Kind::Php:
                if (node(c).multiline)
                    return true;
                break;
            case Kind::Element:
                if (!(flags(c) & Inline))
                    return true;
                break;
            case Kind::Text:
                break;
            }
        }
        return false;
    }

    // Output lines are joined with line feeds. Empty lines are held back until a non-empty line
    // follows, which drops the empty lines at the end of the output.
    void openLine(qsizetype depth)
    {
        if (m_out.size() + depth > m_limit) {
            m_overflow = true;
            return;
        }
        for (; m_pendingEmpty > 0; --m_pendingEmpty) {
            m_out.append(u'\n');
            ++m_lines;
        }
        if (m_lines > 0)
            m_out.append(u'\n');
        ++m_lines;
        m_out.fill(u'\t', depth);
    }

    void append(Pos from, Pos to) { m_c.appendTo(m_out, from, to); }

    bool trims(const Piece &p, Pos k) const { return p.horizontalOnly ? m_c.isHorizontal(k) : m_c.isWhite(k); }

    void start(Piece &p)
    {
        p.started = true;
        if (p.lazy)
            openLine(p.depth);
    }

    void endPiece(Piece &p)
    {
        if (p.started)
            m_out.truncate(p.keptEnd);
        p.started = false;
    }

    // Characters none of which is white space.
    void putPlain(Piece &p, Pos from, Pos to)
    {
        if (!p.started)
            start(p);
        append(from, to);
        p.keptEnd = m_out.size();
    }

    void putSpace(Piece &p)
    {
        if (p.started)
            m_out.append(u' ');
    }

    void putVerbatim(Piece &p, Pos from, Pos to)
    {
        if (!p.started) {
            while (from < to && trims(p, from))
                ++from;
            if (from == to)
                return;
            start(p);
        }
        Pos kept = to;
        while (kept > from && trims(p, kept - 1))
            --kept;
        append(from, kept);
        if (kept > from)
            p.keptEnd = m_out.size();
        append(kept, to);
    }

    // Text with every run of white space shrunk to one space; with keepLineFeeds, a line feed
    // instead ends the piece and starts the next.
    void putText(Piece &p, Pos from, Pos to, bool keepLineFeeds)
    {
        Pos k = from;
        while (k < to) {
            const Pos plain = k;
            while (k < to && !m_c.isWhite(k))
                ++k;
            if (k > plain)
                putPlain(p, plain, k);
            if (k == to)
                break;
            if (keepLineFeeds && m_c.unit(k) == u'\n') {
                endPiece(p);
                ++k;
                continue;
            }
            while (k < to && m_c.isWhite(k) && !(keepLineFeeds && m_c.unit(k) == u'\n'))
                ++k;
            putSpace(p);
        }
    }

    // A node on one line, whatever its kind; elements nest without recursion.
    void putInline(Piece &p, Pos x)
    {
        const Node &n = node(x);
        if (n.kind != Kind::Element) {
            putLeafInline(p, x);
            return;
        }
        m_inline.clear();
        putVerbatim(p, n.from, n.to);
        m_inline.push_back({x, n.firstChild});
        while (!m_inline.empty()) {
            InlineFrame &top = m_inline.back();
            if (top.next == None) {
                const Node &e = node(top.element);
                if (e.closed)
                    putVerbatim(p, e.closeFrom, e.closeTo);
                m_inline.pop_back();
                continue;
            }
            const Pos c = top.next;
            top.next = node(c).nextSibling;
            const Node &child = node(c);
            if (child.kind == Kind::Element) {
                putVerbatim(p, child.from, child.to);
                m_inline.push_back({c, child.firstChild});
            } else {
                putLeafInline(p, c);
            }
        }
    }

    void putLeafInline(Piece &p, Pos x)
    {
        const Node &n = node(x);
        switch (n.kind) {
        case Kind::Text:
            putText(p, n.from, n.to, false);
            break;
        case Kind::Raw:
            putVerbatim(p, n.from, n.closeTo);
            break;
        case Kind::Comment:
        case Kind::Doctype:
        case Kind::Php:
        case Kind::Element:
            putVerbatim(p, n.from, n.to);
            break;
        }
    }

    void flushRun(Frame &f)
    {
        if (f.runFirst == None)
            return;
        const Pos first = f.runFirst;
        const Pos last = f.runLast;
        f.runFirst = f.runLast = None;

        bool blank = true;
        qsizetype lineFeeds = 0;
        for (Pos x = first; blank; x = node(x).nextSibling) {
            const Node &n = node(x);
            if (n.kind != Kind::Text) {
                blank = false;
                break;
            }
            for (Pos k = n.from; k < n.to; ++k) {
                if (!m_c.isWhite(k)) {
                    blank = false;
                    break;
                }
                lineFeeds += m_c.unit(k) == u'\n';
            }
            if (x == last)
                break;
        }
        if (blank) {
            if (lineFeeds >= 2 && m_lines > 0 && m_pendingEmpty == 0)
                m_pendingEmpty = 1;
            return;
        }

        Piece p;
        p.depth = f.depth;
        for (Pos x = first;; x = node(x).nextSibling) {
            const Node &n = node(x);
            if (n.kind == Kind::Text)
                putText(p, n.from, n.to, true);
            else
                putInline(p, x);
            if (x == last)
                break;
        }
        endPiece(p);
    }

    bool isBlank(Pos from, Pos to) const
    {
        for (Pos k = from; k < to; ++k) {
            if (!m_c.isWhite(k))
                return false;
        }
        return true;
    }

    // Code re-indented by its braces, one tab per level below baseDepth. The code is split at
    // line feed code units, so the CR of a CR LF pair stays at the end of its line.
    void reindentCode(Pos from, Pos to, qsizetype baseDepth)
    {
        qsizetype level = 0;
        bool wroteLine = false;
        qsizetype heldEmpty = 0;
        for (Pos s = from; !m_overflow;) {
            Pos e = s;
            while (e < to && !m_c.holdsLineFeed(e))
                ++e;
            const bool carriageReturn = e < to && m_c.unit(e) != u'\n';

            Pos ts = s;
            while (ts < e && m_c.isHorizontal(ts))
                ++ts;
            Pos te = e;
            if (!carriageReturn) {
                while (te > ts && m_c.isHorizontal(te - 1))
                    --te;
            }
            if (ts == te && !carriageReturn) {
                if (wroteLine)
                    ++heldEmpty;
            } else {
                const char16_t first = ts < te ? m_c.unit(ts) : char16_t(0);
                const qsizetype dedent = (first == u'}' || first == u')' || first == u']') ? -1 : 0;
                m_pendingEmpty += heldEmpty;
                heldEmpty = 0;
                wroteLine = true;
                openLine(baseDepth + std::max<qsizetype>(level + dedent, 0));
                append(ts, te);
                if (carriageReturn)
                    m_out.append(u'\r');
                level = std::max<qsizetype>(level + braceDelta(ts, te), 0);
            }
            if (e >= to)
                break;
            s = e + 1;
        }
    }

    qsizetype braceDelta(Pos from, Pos to) const
    {
        qsizetype delta = 0;
        char16_t quote = 0;
        for (Pos k = from; k < to; ++k) {
            const char16_t u = m_c.unit(k);
            if (quote) {
                if (u == u'\\')
                    ++k;
                else if (u == quote)
                    quote = 0;
            } else if (u == u'"' || u == u'\'' || u == u'`') {
                quote = u;
            } else if (u == u'/' && k + 1 < to && m_c.unit(k + 1) == u'/') {
                break;
            } else if (u == u'{') {
                ++delta;
            } else if (u == u'}') {
                --delta;
            }
        }
        return delta;
    }

    // Renders a block node; an element whose children follow on their own lines pushes a frame.
    void renderBlock(Pos x, qsizetype depth)
    {
        const Node &n = node(x);
        switch (n.kind) {
        case Kind::Comment:
        case Kind::Doctype:
            openLine(depth);
            append(n.from, n.to);
            break;
        case Kind::Php:
            reindentCode(n.from, n.to, depth);
            break;
        case Kind::Raw:
            openLine(depth);
            if (flags(x) & LiteralWhitespace) {
                append(n.from, n.closeTo);
            } else if (isBlank(n.to, n.closeFrom)) {
                append(n.from, n.to);
                append(n.closeFrom, n.closeTo);
            } else {
                append(n.from, n.to);
                reindentCode(n.to, n.closeFrom, depth + 1);
                openLine(depth);
                append(n.closeFrom, n.closeTo);
            }
            break;
        case Kind::Element:
            openLine(depth);
            append(n.from, n.to);
            if (!n.closed) {
                if (n.firstChild != None)
                    m_frames.push_back({n.firstChild, None, None, None, depth + 1});
            } else if (shouldCascade(x)) {
                m_frames.push_back({n.firstChild, None, None, x, depth + 1});
            } else {
                Piece p;
                p.horizontalOnly = false;
                p.lazy = false;
                p.keptEnd = m_out.size();
                for (Pos c = n.firstChild; c != None; c = node(c).nextSibling)
                    putInline(p, c);
                endPiece(p);
                append(n.closeFrom, n.closeTo);
            }
            break;
        case Kind::Text: // text always joins a run
            break;
        }
    }

    void render(Pos first, qsizetype depth)
    {
        m_frames.push_back({first, None, None, None, depth});
        while (!m_frames.empty() && !m_overflow) {
            Frame &f = m_frames.back();
            if (f.next == None) {
                flushRun(f);
                const Pos element = f.element;
                const qsizetype elementDepth = f.depth - 1;
                m_frames.pop_back();
                if (element != None) {
                    openLine(elementDepth);
                    append(node(element).closeFrom, node(element).closeTo);
                }
                continue;
            }
            const Pos x = f.next;
            f.next = node(x).nextSibling;
            if (joinsRun(x)) {
                if (f.runFirst == None)
                    f.runFirst = x;
                f.runLast = x;
                continue;
            }
            flushRun(f);
            renderBlock(x, f.depth); // may push a frame: f is not used after this
        }
    }

    const C &m_c;
    const NodeStore &m_nodes;
    const std::vector<NameInfo> &m_names;
    Output &m_out;
    const qsizetype m_limit;
    qsizetype m_lines = 0;
    qsizetype m_pendingEmpty = 0;
    bool m_overflow = false;
    std::vector<Frame> m_frames;
    std::vector<InlineFrame> m_inline;
};

// ---------------------------------------------------------------------------------------------
// Entry

bool isAscii(QStringView s)
{
    // Four units at a time: a unit is ASCII when none of its bits above the seventh is set.
    const char16_t *u = s.utf16();
    const qsizetype n = s.size();
    std::uint64_t seen = 0;
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        std::uint64_t word;
        std::memcpy(&word, u + i, sizeof word);
        seen |= word;
    }
    for (; i < n; ++i)
        seen |= u[i];
    return (seen & 0xFF80FF80FF80FF80u) == 0;
}

enum class Layout {
    Units,        // every character is one code unit
    UnitsAndCrLf, // so is every character but the CR LF pairs
    Clusters,     // other characters span several units
};

// Without a CR LF pair, a line feed is a character of its own with a boundary on either side, so
// each line can be split into characters on its own, and only a line with non-ASCII units needs
// splitting at all.
Layout layoutOf(QStringView text)
{
    bool pairs = false;
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype end = text.indexOf(u'\n', start);
        qsizetype bodyEnd = end;
        if (end < 0) {
            end = bodyEnd = text.size();
        } else if (end > start && text[end - 1] == u'\r') {
            pairs = true;
            --bodyEnd;
        }
        const QStringView body = text.sliced(start, bodyEnd - start);
        if (!isAscii(body) && CharacterView(body).size() != body.size())
            return Layout::Clusters;
        start = end + 1;
    }
    if (pairs && text.contains(QChar(CrLfUnit)))
        return Layout::Clusters; // the compact copy could not tell that unit from a pair
    return pairs ? Layout::UnitsAndCrLf : Layout::Units;
}

// The text with each CR LF pair as the one unit CrLfUnit.
QString compactPairs(QStringView text)
{
    QString compact(text.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(compact.data());
    const char16_t *u = text.utf16();
    const qsizetype n = text.size();
    qsizetype size = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (u[i] == u'\r' && i + 1 < n && u[i + 1] == u'\n') {
            out[size++] = CrLfUnit;
            ++i;
        } else {
            out[size++] = u[i];
        }
    }
    compact.truncate(size);
    return compact;
}

template<typename C>
QString formatWith(const C &chars, QStringView text)
{
    Output out(text.size() + text.size() / 8 + 16);
    {
        const Tree tree = Parser<C>(chars).run();
        const qsizetype limit = MaxGrowth * text.size() + GrowthAllowance;
        if (!Renderer<C>(chars, tree, out, limit).run())
            return text.toString();
    }
    if (out.size() > 0 && chars.size() > 0 && chars.unit(chars.size() - 1) == u'\n')
        out.append(u'\n');
    return out.take();
}

} // namespace

namespace HTMLFormatter {

QString format(QStringView text)
{
    switch (layoutOf(text)) {
    case Layout::Units:
        return formatWith(Chars<UnitAccess<false>>(text.utf16(), Pos(text.size())), text);
    case Layout::UnitsAndCrLf: {
        const QString compact = compactPairs(text);
        return formatWith(Chars<UnitAccess<true>>(QStringView(compact).utf16(), Pos(compact.size())), text);
    }
    case Layout::Clusters:
        break;
    }
    const CharacterView view(text);
    return formatWith(Chars<ClusterAccess>(view), text);
}

} // namespace HTMLFormatter
