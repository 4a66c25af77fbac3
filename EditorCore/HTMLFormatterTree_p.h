#pragma once

// Internals of the HTML formatter, shared by its parser and renderer; only HTMLFormatter.cpp
// includes this.

#include "CharacterView.h"
#include "HugePages.h"
#include "MarkupText_p.h"
#include "TextDecoding.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

// The formatter reads the text as user-perceived characters, builds a light tree of nodes in one
// flat store and renders it back with one tab per level. Every node keeps only character ranges
// of the source; the output is written into one QString.
//
// How characters are read depends on the text (see compact in HTMLFormatter.cpp): when every
// character is one code unit, the passes index the text's code units directly; otherwise they
// index a compact copy in which each character of several units (a CR LF pair, a surrogate pair,
// a letter with combining marks, an emoji sequence) is one unit, with a side table for the rare
// ones that are not CR LF. Only a text that holds the copy's marker units itself is read through
// a CharacterView. The parser and the renderer are templates over that access, so no path pays
// for an offset per character.
//
// Both passes are iterative: parsing keeps its own stack of open elements, rendering keeps a
// stack of frames, so nesting depth costs heap, never call stack. Every forward search that could
// be repeated from many positions remembers what it learned, which keeps the whole run linear.

namespace HTMLFormatterDetail {

using Pos = std::uint32_t; // character index or node index
constexpr Pos None = std::numeric_limits<Pos>::max();

// The longest output that is written: this many times the input, or GrowthAllowance code units
// when that is more. Only absurd nesting gets beyond it, where every line carries thousands of
// tabs; such a text is not formatted at all.
constexpr qsizetype MaxGrowth = 64;
constexpr qsizetype GrowthAllowance = qsizetype(1) << 28;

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

inline std::uint8_t flagsOf(std::u16string_view name)
{
    static const std::unordered_map<std::u16string_view, std::uint8_t> table = [] {
        std::unordered_map<std::u16string_view, std::uint8_t> t;
        const auto add = [&t](std::initializer_list<std::u16string_view> names, std::uint8_t flag) {
            for (const auto n : names)
                t[n] |= flag;
        };
        add({u"a",    u"abbr", u"acronym", u"b",   u"bdi",  u"bdo",   u"big",    u"br",       u"cite",
             u"code", u"data", u"del",     u"dfn", u"em",   u"font",  u"i",      u"img",      u"input",
             u"ins",  u"kbd",  u"label",   u"map", u"mark", u"meter", u"output", u"progress", u"q",
             u"rp",   u"rt",   u"ruby",    u"s",   u"samp", u"small", u"span",   u"strong",   u"sub",
             u"sup",  u"time", u"tt",      u"u",   u"var",  u"wbr"},
            Inline);
        add({u"html",     u"head",       u"body",    u"div",    u"section",  u"article",  u"header",
             u"footer",   u"nav",        u"main",    u"aside",  u"form",     u"fieldset", u"table",
             u"thead",    u"tbody",      u"tfoot",   u"tr",     u"ul",       u"ol",       u"dl",
             u"figure",   u"blockquote", u"details", u"select", u"optgroup", u"colgroup", u"template",
             u"noscript", u"address",    u"hgroup",  u"menu",   u"dialog",   u"picture"},
            AlwaysBlock);
        for (const auto n : MarkupText::voidElements)
            t[n] |= Void;
        add({rawTextNames[0], rawTextNames[1], rawTextNames[2], rawTextNames[3]}, RawText);
        add({u"pre", u"textarea"}, LiteralWhitespace);
        return t;
    }();
    const auto it = table.find(name);
    return it == table.end() ? 0 : it->second;
}

struct NameInfo
{
    std::uint8_t flags = 0;
    std::uint8_t rawSlot = 0; // index into rawTextNames when flags has RawText
};

// ---------------------------------------------------------------------------------------------
// Characters

// The no-break spaces are typed on purpose (between a number and its unit, say): they are
// ordinary characters here, never white space.
inline bool isNoBreakSpace(char32_t c)
{
    return c == 0x00A0 || c == 0x2007 || c == 0x202F;
}

using MarkupText::asciiLower;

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

// Each unit below 256 at its own index: the text of a byte of a copy of bytes.
constexpr std::array<char16_t, 256> latin1Units = [] {
    std::array<char16_t, 256> t{};
    for (std::size_t i = 0; i < t.size(); ++i)
        t[i] = char16_t(i);
    return t;
}();

// In the compact copy of a text (see UnitAccess), each CR LF pair is the one unit CrLfUnit and
// every other character of several code units the one unit ClusterUnit, its units kept in a side
// table. CrLfUnit is the unit CharacterView reports for a character of several units.
constexpr char16_t CrLfUnit = CharacterView::Composite;
constexpr char16_t ClusterUnit = 0xFFFE;

// A compact copy can also be of bytes: then each character below U+00FE is its one byte, a CR LF
// pair the byte CrLfByte and every other character, U+00FE and U+00FF included, the byte
// ClusterByte with its units in the side table. Most pages take half the memory that way.
constexpr std::uint8_t CrLfByte = 0xFF;
constexpr std::uint8_t ClusterByte = 0xFE;
// A copy of bytes has this many bytes of room after its last, so that a word of eight can be read
// from any of its bytes on.
constexpr std::size_t CopySlack = 8;

// A character of the compact copy that stands for several code units of the text, or, in a copy
// of bytes, for a unit that is no byte.
struct Cluster
{
    std::uint32_t at;     // its index in the compact copy
    std::uint32_t from;   // its first code unit in the side table's units
    std::uint32_t length; // its code units
};

// ---------------------------------------------------------------------------------------------
// Output and character access

// Memory that is never initialised, so that pages beyond what is written are never touched. A
// block of a huge page or more starts on a huge page and asks for huge pages, so that all of it
// can be, not only the whole ones inside it.
class RawMemory
{
public:
    RawMemory() = default;
    explicit RawMemory(std::size_t bytes) : m_aligned(bytes >= HugePageBytes)
    {
        m_data = m_aligned ? ::operator new(bytes, std::align_val_t(HugePageBytes)) : ::operator new(bytes);
        if (m_aligned)
            adviseHugePages(m_data, bytes);
    }
    RawMemory(RawMemory &&other) noexcept
        : m_data(std::exchange(other.m_data, nullptr)), m_aligned(std::exchange(other.m_aligned, false))
    { }
    RawMemory &operator=(RawMemory &&other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_aligned, other.m_aligned);
        return *this;
    }
    ~RawMemory()
    {
        if (m_aligned)
            ::operator delete(m_data, std::align_val_t(HugePageBytes));
        else
            ::operator delete(m_data);
    }

    void *get() const { return m_data; }

private:
    void *m_data = nullptr;
    bool m_aligned = false;
};

// The buffer that an output is written into through a pointer, in UTF-16 units or in bytes:
// rendering appends many short pieces, for which the string's own append would check more than
// it copies.
//
// With a sink, the output is handed over in pieces instead: at the start of a line, once the
// buffer holds `piece` units, they go to the sink and the buffer is used again. The renderer only
// ever takes back characters of the line it is writing (see truncate), so what lies before a
// line start is final. Sizes and positions count from the start of the whole output.
template <typename Unit>
class OutputBuffer
{
public:
    static constexpr bool Utf16 = std::is_same_v<Unit, char16_t>;
    using Text = std::conditional_t<Utf16, QString, QByteArray>;
    using Sink = std::function<bool(std::conditional_t<Utf16, QStringView, QByteArrayView>)>;

    qsizetype size() const { return m_delivered + m_size; }
    // Only within the buffer: never before the start of the line being written.
    void truncate(qsizetype size) { m_size = size - m_delivered; }

    // A line is about to start.
    void lineStart()
    {
        if (m_sink && m_size >= m_piece)
            deliver();
    }
    // The output is complete.
    void finish()
    {
        if (m_sink)
            deliver();
    }
    // The sink asked to stop: whatever follows is dropped.
    bool stopped() const { return m_stopped; }

protected:
    OutputBuffer(qsizetype capacity, const Sink *sink, qsizetype piece) : m_sink(sink), m_piece(piece)
    {
        grow(std::max<qsizetype>(capacity, 16));
    }

    void reserveMore(qsizetype count)
    {
        if (m_size + count > m_capacity)
            grow(std::max(m_size + count, m_capacity + m_capacity / 4));
    }

    Text m_text;
    Unit *m_data = nullptr;
    qsizetype m_size = 0; // in the buffer

private:
    void deliver()
    {
        if (!m_stopped && m_size > 0)
            m_stopped = !(*m_sink)({m_data, m_size});
        m_delivered += m_size;
        m_size = 0;
    }

    void grow(qsizetype capacity)
    {
        m_text.resize(capacity);
        m_capacity = capacity;
        m_data = reinterpret_cast<Unit *>(m_text.data());
        adviseHugePages(m_data, std::size_t(capacity) * sizeof(Unit));
    }

    qsizetype m_capacity = 0;
    const Sink *m_sink;
    qsizetype m_piece;
    qsizetype m_delivered = 0;
    bool m_stopped = false;
};

// The output text in UTF-16: one QString, or pieces of it for a sink.
class Output : public OutputBuffer<char16_t>
{
public:
    explicit Output(qsizetype capacity, const Sink *sink = nullptr, qsizetype piece = 0)
        : OutputBuffer(capacity, sink, piece)
    { }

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
    // The bytes of a compact copy of bytes up to the first marker, each the unit of that value;
    // returns how many were taken.
    qsizetype appendPlain(const std::uint8_t *bytes, qsizetype count)
    {
        const qsizetype run = plainRun(bytes, count);
        reserveMore(run);
        char16_t *to = m_data + m_size;
        for (qsizetype i = 0; i < run; ++i)
            to[i] = bytes[i];
        m_size += run;
        return run;
    }
    // How many units from u on are no marker (CrLfUnit, ClusterUnit; in bytes CrLfByte,
    // ClusterByte), looked at 16 at a time.
    template <typename Unit>
    static qsizetype plainRun(const Unit *u, qsizetype count)
    {
        static_assert(CrLfUnit == 0xFFFF && ClusterUnit == 0xFFFE && CrLfByte == 0xFF && ClusterByte == 0xFE);
        constexpr Unit firstMarker = Unit(~Unit(0)) - 1;
        qsizetype i = 0;
        if constexpr (sizeof(Unit) == 1) {
            // Eight bytes at a time: a lane of ~word & 0xFE is zero where a byte is a marker, and
            // the lowest lane that the borrow test flags is the first zero lane.
            constexpr std::uint64_t ones = 0x0101010101010101u;
            for (; i + 8 <= count; i += 8) {
                std::uint64_t word;
                std::memcpy(&word, u + i, sizeof word);
                const std::uint64_t x = ~word & (ones * 0xFE);
                const std::uint64_t zero = (x - ones) & ~x & (ones * 0x80);
                if (zero)
                    return i + qsizetype(std::countr_zero(zero) / 8);
            }
        }
        for (; i + 16 <= count; i += 16) {
            bool marker = false;
            for (qsizetype k = 0; k < 16; ++k)
                marker |= u[i + k] >= firstMarker;
            if (marker)
                break;
        }
        while (i < count && u[i] < firstMarker)
            ++i;
        return i;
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
};

// As Output, for a sink of bytes: the text goes out as UTF-8 with every line feed written as
// `style` has it, the way a file is saved, so the result is never held in UTF-16. Sizes and
// positions count bytes. A surrogate pair is one character, so it always comes in one append; an
// unpaired surrogate, which no decoded text holds, becomes U+FFFD.
class Utf8Output : public OutputBuffer<char>
{
public:
    Utf8Output(qsizetype capacity, LineBreakStyle style, const Sink &sink, qsizetype piece)
        : OutputBuffer(capacity, &sink, piece), m_style(style)
    { }

    void append(char16_t u)
    {
        if (u < 0x80 && u != u'\n') {
            reserveMore(1);
            m_data[m_size++] = char(u);
        } else {
            append(QStringView(&u, 1));
        }
    }
    void append(QStringView s)
    {
        reserveMore(3 * s.size()); // a unit makes at most three bytes, a line feed at most two
        const char16_t *u = s.utf16();
        char *to = m_data + m_size;
        for (qsizetype i = 0; i < s.size();) {
            char32_t c = u[i++];
            if (c < 0x80) {
                if (c == u'\n' && m_style != LineBreakStyle::Lf) {
                    *to++ = '\r';
                    if (m_style == LineBreakStyle::Cr)
                        continue;
                }
                *to++ = char(c);
                continue;
            }
            if (QChar::isSurrogate(c)) {
                if (QChar::isHighSurrogate(c) && i < s.size() && QChar::isLowSurrogate(u[i]))
                    c = QChar::surrogateToUcs4(char16_t(c), u[i++]);
                else
                    c = QChar::ReplacementCharacter;
            }
            to = TextDecoding::putUtf8(to, c);
        }
        m_size = to - m_data;
    }
    // As Output::appendPlain, reading and writing in one pass: eight bytes at a time up to the
    // first that is no ASCII (or is a line feed, where it becomes CR LF or CR), that one on its own,
    // and on from the byte after it. The bytes are a compact copy, which has CopySlack bytes of
    // room: the last word may reach past count, and what lies past it is written but not kept.
    qsizetype appendPlain(const std::uint8_t *bytes, qsizetype count)
    {
        static_assert(ClusterByte == 0xFE && CrLfByte == 0xFF && CopySlack >= 8);
        reserveMore(2 * count + 8);
        char *to = m_data + m_size;
        constexpr std::uint64_t ones = 0x0101010101010101u;
        qsizetype i = 0;
        while (i < count) {
            std::uint64_t word;
            std::memcpy(&word, bytes + i, sizeof word);
            const std::uint64_t lf = word ^ (ones * '\n');
            // The lowest lane flagged is the first byte to look at (the borrow of the line feed
            // test only flags lanes above a true one).
            const std::uint64_t stops =
                (word | (m_style != LineBreakStyle::Lf ? (lf - ones) & ~lf : 0)) & (ones * 0x80);
            const qsizetype plain = std::min<qsizetype>(stops ? std::countr_zero(stops) / 8 : 8, count - i);
            std::memcpy(to, &word, sizeof word);
            to += plain;
            i += plain;
            if (plain == 8 || i == count)
                continue;
            const std::uint8_t b = bytes[i];
            if (b == '\n') {
                *to++ = '\r';
                if (m_style == LineBreakStyle::CrLf)
                    *to++ = '\n';
            } else if (b < ClusterByte) {
                *to++ = char(0xC0 | (b >> 6));
                *to++ = char(0x80 | (b & 0x3F));
            } else {
                break;
            }
            ++i;
        }
        m_size = to - m_data;
        return i;
    }
    void fill(char16_t u, qsizetype count)
    {
        if (u < 0x80 && u != u'\n') {
            reserveMore(count);
            std::memset(m_data + m_size, u, std::size_t(count));
            m_size += count;
        } else {
            for (qsizetype i = 0; i < count; ++i)
                append(u);
        }
    }

private:
    LineBreakStyle m_style;
};

// Stands in for an Output to learn the output's length without writing it.
class LengthCounter
{
public:
    qsizetype size() const { return m_size; }
    void truncate(qsizetype size) { m_size = size; }
    void lineStart() { }
    bool stopped() const { return false; }
    void append(QStringView s) { m_size += s.size(); }
    qsizetype appendPlain(const std::uint8_t *bytes, qsizetype count)
    {
        const qsizetype run = Output::plainRun(bytes, count);
        m_size += run;
        return run;
    }
    void append(char16_t) { ++m_size; }
    void fill(char16_t, qsizetype count) { m_size += count; }

private:
    qsizetype m_size = 0;
};

// Characters that are one code unit each: character k is unit k. Either the text itself, when
// no character of it spans several units (most pages), or, with Compact, a compact copy of the
// text in which each character of several units is one unit (CrLfUnit or ClusterUnit), in UTF-16
// units or in bytes (see CrLfByte). Reading them needs no offset table; only the rare clusters are
// looked up in the side table, which keeps their units (so the text itself is not needed).
template <typename Unit, bool Compact>
class UnitAccess
{
    static constexpr bool Bytes = std::is_same_v<Unit, std::uint8_t>;
    static_assert(Compact || !Bytes);

public:
    UnitAccess(const Unit *units, Pos size) : m_units(units), m_size(size) { }
    UnitAccess(const Unit *units, Pos size, const char16_t *clusterUnits, const std::vector<Cluster> &clusters)
        : m_units(units), m_size(size), m_text(clusterUnits), m_clusters(clusters.data()),
          m_clusterCount(clusters.size())
    { }
    Pos size() const { return m_size; }
    // The compact copy's bytes (only for a copy in bytes).
    const std::uint8_t *bytes() const requires Bytes { return m_units; }
    // A marker byte reads as its marker unit.
    char16_t unit(Pos k) const
    {
        if constexpr (Bytes)
            return m_units[k] >= ClusterByte ? char16_t(0xFF00 | m_units[k]) : char16_t(m_units[k]);
        else
            return m_units[k];
    }
    char32_t codePoint(Pos k) const
    {
        const char16_t u = unit(k);
        if (!Compact || u < MarkerMin)
            return u;
        if (u == CrLfUnit)
            return u'\r';
        const Cluster &c = cluster(k);
        const char16_t *t = m_text + c.from;
        return c.length > 1 && QChar::isHighSurrogate(t[0]) && QChar::isLowSurrogate(t[1])
            ? QChar::surrogateToUcs4(t[0], t[1])
            : char32_t(t[0]);
    }
    bool holdsLineFeed(Pos k) const { return unit(k) == u'\n' || (Compact && unit(k) == CrLfUnit); }
    // The units of character k as they are in the text.
    QStringView at(Pos k) const
    {
        if (Compact && unit(k) == ClusterUnit) {
            const Cluster &c = cluster(k);
            return QStringView(m_text + c.from, c.length);
        }
        if constexpr (Bytes)
            return QStringView(&latin1Units[m_units[k]], 1);
        else
            return QStringView(m_units + k, 1);
    }
    // The characters [from, to) as they are in the text.
    QString text(Pos from, Pos to) const
    {
        Output out(to - from);
        appendTo(out, from, to);
        return out.take();
    }
    template <typename Out>
    void appendTo(Out &out, Pos from, Pos to) const
    {
        if constexpr (!Compact) {
            out.append(QStringView(m_units + from, to - from));
        } else {
            // The stretches between marker units are copied whole.
            const Cluster *next = nullptr;
            for (Pos k = from; k < to; ++k) {
                if constexpr (Bytes) {
                    k += Pos(out.appendPlain(m_units + k, to - k));
                } else {
                    const Pos run = Pos(Output::plainRun(m_units + k, to - k));
                    out.append(QStringView(m_units + k, run));
                    k += run;
                }
                if (k == to)
                    break;
                if (unit(k) == CrLfUnit) {
                    out.append(u"\r\n");
                } else {
                    next = next ? next + 1 : firstClusterFrom(k);
                    out.append(QStringView(m_text + next->from, next->length));
                }
            }
        }
    }
    // The first character at or after k that is the single unit u (ASCII in bytes), or size().
    Pos findUnit(Pos k, char16_t u) const
    {
        if constexpr (Bytes) {
            const void *at = std::memchr(m_units + k, u, m_size - k);
            return at ? Pos(static_cast<const Unit *>(at) - m_units) : m_size;
        } else {
            const qsizetype at = QStringView(m_units + k, m_size - k).indexOf(QChar(u));
            return at < 0 ? m_size : k + Pos(at);
        }
    }
    // How many of the characters [from, to) are the single unit u (ASCII or CrLfUnit).
    qsizetype count(Pos from, Pos to, char16_t u) const { return std::count(m_units + from, m_units + to, Unit(u)); }
    // How many of the characters [from, to) are a line feed, or, withPairs, hold one.
    qsizetype lineFeeds(Pos from, Pos to, bool withPairs) const
    {
        return count(from, to, u'\n') + (Compact && withPairs ? count(from, to, CrLfUnit) : 0);
    }

private:
    static constexpr char16_t MarkerMin = std::min(CrLfUnit, ClusterUnit);

    // The first cluster at or after compact index k. The passes read forward, and a pass that
    // looks ahead comes back soon after, so the answer is most often the cluster asked for
    // last or one near it: the search widens from there, in steps that double.
    const Cluster *firstClusterFrom(Pos k) const
    {
        const auto before = [this, k](std::size_t i) { return m_clusters[i].at < k; };
        const std::size_t n = m_clusterCount;
        const std::size_t h = m_hint;
        // The answer lies in [low, high].
        std::size_t low = 0;
        std::size_t high = 0;
        std::size_t step = 1;
        if (h < n && before(h)) {
            while (h + step < n && before(h + step))
                step *= 2;
            low = h + step / 2 + 1;
            high = std::min(h + step, n);
        } else {
            while (step <= h && !before(h - step))
                step *= 2;
            low = step <= h ? h - step + 1 : 0;
            high = h - step / 2;
        }
        const Cluster *found = std::lower_bound(m_clusters + low, m_clusters + high, k,
                                                [](const Cluster &c, Pos at) { return c.at < at; });
        m_hint = std::size_t(found - m_clusters);
        return found;
    }
    const Cluster &cluster(Pos k) const { return *firstClusterFrom(k); }

    const Unit *m_units;
    Pos m_size;
    const char16_t *m_text = nullptr; // the units of the clusters
    const Cluster *m_clusters = nullptr;
    std::size_t m_clusterCount = 0;
    mutable std::size_t m_hint = 0;
};

// Characters of any text, through its CharacterView.
class ClusterAccess
{
public:
    explicit ClusterAccess(const CharacterView &view)
        : m_view(view), m_units(view.text().utf16()), m_size(Pos(view.size()))
    { }
    Pos size() const { return m_size; }
    char16_t unit(Pos k) const { return m_view.unit(k); }
    char32_t codePoint(Pos k) const
    {
        const char16_t u = unit(k);
        return u != CharacterView::Composite ? char32_t(u) : m_view.codePoint(k);
    }
    QStringView at(Pos k) const { return m_view.at(k); }
    QString text(Pos from, Pos to) const { return m_view.mid(from, to).toString(); }
    template <typename Out>
    void appendTo(Out &out, Pos from, Pos to) const
    {
        out.append(m_view.mid(from, to));
    }
    // A line feed is always the last unit of its character (alone, or after a CR).
    bool holdsLineFeed(Pos k) const { return m_units[offset(k + 1) - 1] == u'\n'; }
    qsizetype count(Pos from, Pos to, char16_t u) const
    {
        qsizetype found = 0;
        for (Pos k = from; k < to; ++k)
            found += unit(k) == u;
        return found;
    }
    qsizetype lineFeeds(Pos from, Pos to, bool withPairs) const
    {
        qsizetype found = 0;
        for (Pos k = from; k < to; ++k)
            found += withPairs ? holdsLineFeed(k) : unit(k) == u'\n';
        return found;
    }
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

// The bytes of a compact copy in bytes that may read as white: tab to CR, space, U+0085 and the
// marker bytes (a CR LF pair, or a character kept aside that may be a space).
constexpr std::array<bool, 256> mayBeWhiteByte = [] {
    std::array<bool, 256> t{};
    for (const std::uint8_t b : {std::uint8_t('\t'), std::uint8_t('\n'), std::uint8_t('\v'), std::uint8_t('\f'),
                                 std::uint8_t('\r'), std::uint8_t(' '), std::uint8_t(0x85), ClusterByte, CrLfByte})
        t[b] = true;
    return t;
}();
// Chars::nextWhite finds them eight at a time as the bytes below '!' and from 0x80 on.
static_assert([] {
    for (int b = '!'; b < 0x80; ++b) {
        if (mayBeWhiteByte[std::size_t(b)])
            return false;
    }
    return true;
}());

template <typename Access>
class Chars : public Access
{
public:
    using Access::Access;
    using Access::at;
    using Access::codePoint;
    using Access::unit;

    // Unicode White_Space (which is also the set trimmed as "white space and line breaks").
    // Below U+0100 that is tab to CR, space, U+0085 and the no-break space.
    Q_ALWAYS_INLINE bool isWhite(Pos k) const
    {
        const char16_t u = unit(k);
        if (u < 0x100)
            return u == u' ' || (u >= u'\t' && u <= u'\r') || u == 0x85;
        return isWhiteBeyondLatin1(k);
    }
    // The first character of [k, to) that holds a line feed (see holdsLineFeed), or to. In a copy
    // in bytes, eight at a time: a lane of the word is zero where a byte is a line feed, of its
    // complement where it is CrLfByte, and the borrow test flags a word with a zero lane.
    Pos nextLineFeed(Pos k, Pos to) const
    {
        if constexpr (requires(const Access &a) { a.bytes(); }) {
            static_assert(CrLfByte == 0xFF);
            constexpr std::uint64_t ones = 0x0101010101010101u;
            const auto hasZeroLane = [](std::uint64_t x) { return (x - ones) & ~x & (ones * 0x80); };
            const std::uint8_t *b = this->bytes();
            for (; k + 8 <= to; k += 8) {
                std::uint64_t word;
                std::memcpy(&word, b + k, sizeof word);
                if (hasZeroLane(word ^ (ones * '\n')) | hasZeroLane(~word))
                    break;
            }
            while (k < to && b[k] != '\n' && b[k] != CrLfByte)
                ++k;
            return k;
        } else {
            while (k < to && !this->holdsLineFeed(k))
                ++k;
            return k;
        }
    }
    // The first character of [k, to) that is white (see isWhite), or to. In a copy in bytes, a
    // table tells the bytes that cannot be white from the few that need a look.
    Pos nextWhite(Pos k, Pos to) const
    {
        if constexpr (requires(const Access &a) { a.bytes(); }) {
            constexpr std::uint64_t ones = 0x0101010101010101u;
            const std::uint8_t *b = this->bytes();
            while (k < to) {
                // Eight bytes at a time up to the first that may be white: one below '!' or
                // from 0x80 on (the borrow of the first test only flags lanes above a true one).
                // The copy's room after its last byte makes the last word readable.
                std::uint64_t word;
                std::memcpy(&word, b + k, sizeof word);
                const std::uint64_t flagged = (((word - ones * '!') & ~word) | word) & (ones * 0x80);
                if (!flagged) {
                    k += 8;
                    continue;
                }
                k += Pos(std::countr_zero(flagged) / 8);
                if (k >= to)
                    break;
                if (mayBeWhiteByte[b[k]] && isWhite(k))
                    return k;
                ++k;
            }
            return to;
        } else {
            while (k < to && !isWhite(k))
                ++k;
            return k;
        }
    }

    // The first character of [k, to) that is one of the ASCII units marked in `marks`, or to.
    Pos nextMarked(Pos k, Pos to, const std::array<bool, 128> &marks) const
    {
        if constexpr (requires(const Access &a) { a.bytes(); }) {
            const std::uint8_t *b = this->bytes();
            while (k < to && !(b[k] < 0x80 && marks[b[k]]))
                ++k;
        } else {
            while (k < to && !(unit(k) < 0x80 && marks[unit(k)]))
                ++k;
        }
        return k;
    }

    // Tab and the space separators: what trimming of a line removes. Below U+0100 the space
    // separators are space and the no-break space.
    Q_ALWAYS_INLINE bool isHorizontal(Pos k) const
    {
        const char16_t u = unit(k);
        if (u < 0x100)
            return u == u' ' || u == u'\t';
        return isHorizontalBeyondLatin1(k);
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

    Q_NEVER_INLINE bool isWhiteBeyondLatin1(Pos k) const
    {
        const char32_t c = codePoint(k);
        return QChar::isSpace(c) && !isNoBreakSpace(c);
    }
    Q_NEVER_INLINE bool isHorizontalBeyondLatin1(Pos k) const
    {
        const char32_t c = codePoint(k);
        return QChar::category(c) == QChar::Separator_Space && !isNoBreakSpace(c);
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
struct Node
{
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

// Whether the node n goes on a line together with its neighbours (text, one-line PHP, inline
// elements) where its parent's children are laid out line by line, rather than on lines of its
// own.
inline bool joinsRun(const Node &n, const std::vector<NameInfo> &names)
{
    return n.kind == Kind::Text || (n.kind == Kind::Php && !n.multiline)
        || (n.kind == Kind::Element && (names[n.name].flags & Inline));
}

// The nodes in blocks of fixed size: growing never copies them, and at most one block is unused.
// A large tree takes its blocks from chunks of huge pages (see adviseHugePages); a small one
// never reaches them.
class NodeStore
{
public:
    Pos size() const { return m_size; }
    Node &operator[](Pos i) { return m_blocks[i >> BlockBits][i & BlockMask]; }
    const Node &operator[](Pos i) const { return m_blocks[i >> BlockBits][i & BlockMask]; }
    Node &back() { return (*this)[m_size - 1]; }

    // Forgets the nodes but keeps their memory for the next tree.
    void clear() { m_size = 0; }

    Pos push_back(const Node &node)
    {
        if ((m_size & BlockMask) == 0 && m_blocks.size() <= (m_size >> BlockBits))
            addBlock();
        (*this)[m_size] = node;
        return m_size++;
    }

private:
    static constexpr Pos BlockBits = 12;
    static constexpr Pos BlockSize = Pos(1) << BlockBits;
    static constexpr Pos BlockMask = BlockSize - 1;
    static constexpr std::size_t SmallBlocks = 8; // the first blocks, in pages of the usual size
    static constexpr std::size_t ChunkBlocks = HugePageBytes / (BlockSize * sizeof(Node)); // one huge page

    // Memory for nodes, never written before a node is stored in it, so that pages no node
    // reaches are never touched (a Node needs no construction: it is an aggregate).
    Node *allocate(std::size_t count)
    {
        m_chunks.emplace_back(count * sizeof(Node));
        return static_cast<Node *>(m_chunks.back().get());
    }

    void addBlock()
    {
        if (m_blocks.size() < SmallBlocks) {
            m_blocks.push_back(allocate(BlockSize));
            return;
        }
        Node *const chunk = (m_blocks.size() - SmallBlocks) % ChunkBlocks == 0 ? allocate(BlockSize * ChunkBlocks)
                                                                               : m_blocks.back() + BlockSize;
        m_blocks.push_back(chunk);
    }

    std::vector<RawMemory> m_chunks;
    std::vector<Node *> m_blocks;
    Pos m_size = 0;
};

// The lines that the node n at `depth` can make in the output, each told to lines(count, depth)
// with the depth it is indented to: a text makes textLines of them; code (a multi-line PHP
// block, a script's or style's content unless its whitespace is literal) one per line feed, one
// level deeper per brace; everything else one or two. The children of an element are the
// caller's to count.
template <typename C, typename Lines>
void countNodeLines(const C &chars, const Node &n, qsizetype depth, bool literalWhitespace, qsizetype textLines,
                    Lines &&lines)
{
    const auto code = [&](Pos from, Pos to, qsizetype d) {
        lines(chars.lineFeeds(from, to, true) + 1, d + chars.count(from, to, u'{'));
    };
    switch (n.kind) {
    case Kind::Text:
        lines(textLines, depth);
        break;
    case Kind::Comment:
    case Kind::Doctype:
        lines(1, depth);
        break;
    case Kind::Php:
        if (n.multiline)
            code(n.from, n.to, depth);
        else
            lines(1, depth);
        break;
    case Kind::Raw:
        lines(2, depth);
        if (!literalWhitespace)
            code(n.to, n.closeFrom, depth + 1);
        break;
    case Kind::Element:
        lines(2, depth);
        break;
    }
}

struct Tree
{
    NodeStore nodes; // nodes[0] is the root element
    std::vector<NameInfo> names;
    // What the nodes' lines add to the length of the output at most (see Parser::countLines).
    qsizetype lengthBound = 0;

    void clear()
    {
        nodes.clear();
        names.clear();
        lengthBound = 0;
    }
};

// An ASCII name of up to 16 characters as two numbers, a byte per character: the common names
// are interned through this key without building a string.
struct PackedName
{
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    bool operator==(const PackedName &) const = default;

    void put(qsizetype index, char16_t u) { (index < 8 ? low : high) |= std::uint64_t(u) << (8 * (index % 8)); }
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

} // namespace HTMLFormatterDetail
