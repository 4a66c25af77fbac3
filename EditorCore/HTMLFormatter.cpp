#include "HTMLFormatter.h"

#include "HTMLFormatterParser_p.h"
#include "HTMLFormatterRenderer_p.h"
#include "MarkupText_p.h"

#include <bit>
#include <optional>

using namespace HTMLFormatterDetail;

namespace {

// ---------------------------------------------------------------------------------------------
// Entry

// Room for units of a trivial type that is kept from call to call (see RawMemory).
template <typename T>
struct Buffer
{
    RawMemory memory;
    std::size_t capacity = 0;

    T *data() const { return static_cast<T *>(memory.get()); }
    // Room for n, whatever it held lost.
    T *reserve(std::size_t n)
    {
        if (capacity < n) {
            memory = RawMemory();
            memory = RawMemory(n * sizeof(T));
            capacity = n;
        }
        return data();
    }
    void release()
    {
        memory = RawMemory();
        capacity = 0;
    }
};

// Memory that one formatting needs and the next one reuses, per thread: a large page would
// otherwise fault in fresh pages for all of it on every call.
struct Scratch
{
    Buffer<std::uint8_t> bytes; // the compact copy of the text in bytes,
    Buffer<char16_t> units;     // or in UTF-16 units; unitCount of them in use
    qsizetype unitCount = 0;
    std::vector<Cluster> clusters;      // the characters that the copy keeps aside, in order
    std::vector<char16_t> clusterUnits; // their code units, one after the other
    std::vector<Cluster> stretchClusters;
    std::vector<char16_t> staging;   // a stretch of decoded text on its way into the copy
    std::vector<char16_t> compacted; // a stretch in its compact form
    Tree tree;
};

Scratch &scratch()
{
    thread_local Scratch s;
    return s;
}

enum class Layout {
    Units,        // every character of the text is one code unit: the text serves as it is
    Compact,      // the compact copy in units serves
    CompactBytes, // the compact copy in bytes serves
    Characters,   // only a CharacterView can read it
};

// Stretches of this many units are checked at once for anything that needs a closer look.
constexpr qsizetype Block = 64;

// A word of four units with a top bit set in each lane where the unit equals that lane of `value`
// (the borrow of subtracting one from a zero lane reaches its top bit; exact for "any").
inline std::uint64_t equalLanes(std::uint64_t word, std::uint64_t value)
{
    constexpr std::uint64_t ones = 0x0001000100010001u;
    constexpr std::uint64_t tops = 0x8000800080008000u;
    const std::uint64_t x = word ^ value;
    return (x - ones) & ~x & tops;
}

// Whether every unit of [u, u + Block) is simple (see CharacterView::isSimple) and none is a CR.
// Four units at a time: below U+0300 when no bit above the ninth is set and not both the ninth
// and the tenth, minus (c) and (R); a block with other units (typographic punctuation, say) gets
// the exact test.
bool blockIsPlain(const char16_t *u)
{
    const auto word = [u](qsizetype i) {
        std::uint64_t w;
        std::memcpy(&w, u + i, sizeof w);
        return w;
    };
    std::uint64_t aboveAscii = 0;
    std::uint64_t cr = 0;
    for (qsizetype i = 0; i < Block; i += 4) {
        aboveAscii |= word(i) & MarkupText::nonAsciiBits;
        cr |= equalLanes(word(i), 0x000D000D000D000Du);
    }
    if (cr)
        return false;
    if (aboveAscii == 0)
        return true;
    std::uint64_t beyondLatin = 0;
    for (qsizetype i = 0; i < Block; i += 4) {
        const std::uint64_t w = word(i);
        beyondLatin |= (w & 0xFC00FC00FC00FC00u) | (w & (w << 1) & 0x0200020002000200u)
            | equalLanes(w, 0x00A900A900A900A9u) | equalLanes(w, 0x00AE00AE00AE00AEu);
    }
    return beyondLatin == 0 || std::all_of(u, u + Block, CharacterView::isSimple);
}

// Appends the character of the `length` units at u, more than one, to the copy c that holds
// `size` units: a marker in the copy, the units in the side table.
void addCluster(const char16_t *u, qsizetype length, char16_t *c, qsizetype &size, Scratch &out)
{
    out.clusters.push_back({std::uint32_t(size), std::uint32_t(out.clusterUnits.size()), std::uint32_t(length)});
    out.clusterUnits.insert(out.clusterUnits.end(), u, u + length);
    c[size++] = ClusterUnit;
}

// Appends the compact form of the units [u, u + n), at the ends of which a boundary of
// characters is certain, to the copy c that holds `size` units, the clusters to the side table.
// Returns the new size, or -1 when the text holds one of the marker units itself, so that the
// copy could not tell it from a marker.
//
// Only where a unit that is not simple appears does the Unicode segmenter run, on the stretch around it:
// between two simple units there is always a boundary, except inside CR LF (see
// CharacterView::assign, which splits the same way).
qsizetype appendCompact(const char16_t *u, qsizetype n, char16_t *c, qsizetype size, Scratch &out)
{
    // Blocks are looked at again only past the one that last failed the test: text with a unit
    // that needs a look now and then would otherwise be tested anew at every unit after one.
    qsizetype nextBlock = 0;
    qsizetype i = 0;
    while (i < n) {
        // Here a boundary is certain. A plain block followed by a simple unit holds single characters.
        if (i >= nextBlock && i + Block < n) {
            if (blockIsPlain(u + i) && CharacterView::isSimple(u[i + Block])) {
                std::memcpy(c + size, u + i, Block * sizeof(char16_t));
                size += Block;
                i += Block;
                continue;
            }
            nextBlock = i + Block;
        }
        if (const qsizetype known = CharacterView::knownLength(u + i, n - i)) {
            if (known == 1) {
                c[size++] = u[i++];
            } else {
                c[size++] = CrLfUnit;
                i += 2;
            }
            continue;
        }
        qsizetype end = i + 1;
        while (end < n
               && !(CharacterView::isSimple(u[end - 1]) && CharacterView::isSimple(u[end])
                    && !(u[end - 1] == u'\r' && u[end] == u'\n')))
            ++end;
        CharacterBoundaries boundaries(u + i, end - i);
        for (qsizetype from = i; from < end;) {
            const qsizetype p = boundaries.next();
            const qsizetype to = p > 0 && i + p < end ? i + p : end;
            if (to - from == 1) {
                if (u[from] == CrLfUnit || u[from] == ClusterUnit)
                    return -1;
                c[size++] = u[from];
            } else if (to - from == 2 && u[from] == u'\r' && u[from + 1] == u'\n') {
                c[size++] = CrLfUnit;
            } else {
                addCluster(u + from, to - from, c, size, out);
            }
            from = to;
        }
        i = end;
    }
    return size;
}

// Builds the compact copy of a text from stretches of its units, at both ends of each of which a
// boundary of characters is certain: a copy of bytes, until so many characters need the side
// table that a copy of units takes less memory.
class CopyBuilder
{
public:
    // For a text of at most maxUnits code units.
    CopyBuilder(Scratch &s, qsizetype maxUnits) : m_s(s), m_max(std::size_t(maxUnits))
    {
        s.clusters.clear();
        s.clusterUnits.clear();
        m_bytes = s.bytes.reserve(m_max + CopySlack);
    }

    // Appends the stretch [u, u + n), of which the units before firstComplex are simple and no
    // CR. False when the text holds one of the marker units itself, so that the copy could not
    // tell it from a marker.
    bool append(const char16_t *u, qsizetype n, qsizetype firstComplex)
    {
        const std::size_t before = m_s.clusters.size();
        if (firstComplex < n) {
            // The units before the first that needs a look stay; the one just before it may
            // join it in one character.
            const qsizetype kept = std::max<qsizetype>(firstComplex - 1, 0);
            if (m_s.compacted.size() < std::size_t(n))
                m_s.compacted.resize(std::size_t(n));
            char16_t *to = m_wide ? m_units + m_size : m_s.compacted.data();
            std::memcpy(to, u, std::size_t(kept) * sizeof(char16_t));
            n = appendCompact(u + kept, n - kept, to, kept, m_s);
            if (n < 0)
                return false;
            for (std::size_t i = before; i < m_s.clusters.size(); ++i)
                m_s.clusters[i].at += std::uint32_t(m_size);
            u = to;
        } else if (m_wide) {
            std::memcpy(m_units + m_size, u, std::size_t(n) * sizeof(char16_t));
        }
        if (!m_wide)
            narrow(u, n, before);
        appended(n);
        return true;
    }

    // Where the next character goes when the copy is of bytes (see decodeSimple), else null.
    std::uint8_t *bytesAt() const { return m_wide ? nullptr : m_bytes + m_size; }
    qsizetype size() const { return m_size; }
    // n characters were written at bytesAt().
    void appended(qsizetype n)
    {
        m_size += n;
        if (!m_wide && m_s.clusters.size() > 4096 && m_s.clusters.size() * 16 > std::size_t(m_size))
            widen();
    }

    Layout finish()
    {
        m_s.unitCount = m_size;
        return m_wide ? Layout::Compact : Layout::CompactBytes;
    }

private:
    // The compact units [u, u + n) into bytes; the clusters from `before` on are theirs.
    void narrow(const char16_t *u, qsizetype n, std::size_t before)
    {
        std::vector<Cluster> &clusters = m_s.clusters;
        m_s.stretchClusters.assign(clusters.begin() + std::ptrdiff_t(before), clusters.end());
        clusters.resize(before);
        std::size_t next = 0;
        std::uint8_t *b = m_bytes + m_size;
        for (qsizetype i = 0; i < n;) {
            // A block whose units are all bytes and no marker goes at once, any other unit by unit.
            const qsizetype blockEnd = std::min(i + Block, n);
            char16_t highest = 0;
            for (qsizetype k = i; k < blockEnd; ++k)
                highest = std::max(highest, u[k]);
            if (highest < ClusterByte) {
                for (qsizetype k = i; k < blockEnd; ++k)
                    b[k] = std::uint8_t(u[k]);
                i = blockEnd;
                continue;
            }
            for (; i < blockEnd; ++i) {
                const char16_t c = u[i];
                if (c < ClusterByte) {
                    b[i] = std::uint8_t(c);
                } else if (c == CrLfUnit) {
                    b[i] = CrLfByte;
                } else {
                    if (c == ClusterUnit) {
                        clusters.push_back(m_s.stretchClusters[next++]);
                    } else {
                        clusters.push_back({std::uint32_t(m_size + i), std::uint32_t(m_s.clusterUnits.size()), 1});
                        m_s.clusterUnits.push_back(c);
                    }
                    b[i] = ClusterByte;
                }
            }
        }
    }

    // From bytes to units: the characters of one unit leave the side table.
    void widen()
    {
        m_units = m_s.units.reserve(m_max);
        std::vector<Cluster> &clusters = m_s.clusters;
        std::size_t next = 0;
        std::size_t kept = 0;
        for (qsizetype i = 0; i < m_size; ++i) {
            const std::uint8_t b = m_bytes[i];
            if (b < ClusterByte) {
                m_units[i] = b;
            } else if (b == CrLfByte) {
                m_units[i] = CrLfUnit;
            } else {
                const Cluster c = clusters[next++];
                if (c.length == 1) {
                    m_units[i] = m_s.clusterUnits[c.from];
                } else {
                    clusters[kept++] = c;
                    m_units[i] = ClusterUnit;
                }
            }
        }
        clusters.resize(kept);
        m_s.bytes.release();
        m_bytes = nullptr;
        m_wide = true;
    }

    Scratch &m_s;
    std::size_t m_max;
    std::uint8_t *m_bytes = nullptr;
    char16_t *m_units = nullptr;
    bool m_wide = false;
    qsizetype m_size = 0;
};

// The text is compacted a stretch of about this many units at a time (or decoded from about
// this many bytes), while the stretch is in the cache.
constexpr qsizetype Stretch = qsizetype(1) << 12;

// The index of the first unit of [u, u + n) that is not simple or is a CR, or n.
qsizetype firstComplexUnit(const char16_t *u, qsizetype n)
{
    qsizetype i = 0;
    while (i + Block <= n && blockIsPlain(u + i))
        i += Block;
    while (i < n && CharacterView::isSimple(u[i]) && u[i] != u'\r')
        ++i;
    return i;
}

// How the text is to be read; with a compact layout, out holds the copy.
Layout compact(QStringView text, Scratch &out)
{
    const char16_t *u = text.utf16();
    const qsizetype n = text.size();
    const qsizetype plain = firstComplexUnit(u, n);
    if (plain == n)
        return Layout::Units;
    CopyBuilder copy(out, n);
    for (qsizetype at = 0; at < n;) {
        // Cut between two simple units that are not CR LF: a boundary is certain there.
        qsizetype cut = std::min(at + Stretch, n);
        while (cut < n
               && !(CharacterView::isSimple(u[cut - 1]) && CharacterView::isSimple(u[cut]) && u[cut - 1] != u'\r'))
            ++cut;
        const qsizetype first = at < plain ? std::min(plain, cut) - at : firstComplexUnit(u + at, cut - at);
        if (!copy.append(u + at, cut - at, first))
            return Layout::Characters;
        at = cut;
    }
    return copy.finish();
}

// The line breaks met while decoding.
struct BreakCount
{
    qsizetype crLf = 0;
    qsizetype loneCr = 0;
};

// Reads the ASCII at p into out, when there is any: eight bytes at once up to the first CR or
// byte that is not ASCII, else one byte, each CR LF pair and each lone CR made one line feed and
// counted. False, with nothing read, at a byte that is not ASCII.
template <typename Unit>
bool readAscii(const unsigned char *&p, const unsigned char *end, Unit *&out, BreakCount &breaks)
{
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t tops = 0x8080808080808080u;
    const unsigned char *const start = p;
    for (int plain = 8; plain == 8 && end - p >= 8;) {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        const std::uint64_t cr = w ^ (ones * '\r');
        // The lowest lane flagged is the first CR or byte from 0x80 on (the borrow of the CR
        // test only ever flags lanes above a true one).
        const std::uint64_t stops = (w | ((cr - ones) & ~cr)) & tops;
        plain = stops ? std::countr_zero(stops) / 8 : 8;
        // All eight lanes, from the word (the lanes from `plain` on are written again).
        if constexpr (sizeof(Unit) == 1) {
            std::memcpy(out, &w, sizeof w);
        } else {
            for (int k = 0; k < 8; ++k)
                out[k] = Unit((w >> (8 * k)) & 0xFF);
        }
        p += plain;
        out += plain;
    }
    if (p != start)
        return true;
    if (*p >= 0x80)
        return false;
    if (*p == '\r') {
        if (p + 1 < end && p[1] == '\n') {
            ++breaks.crLf;
            ++p;
        } else {
            ++breaks.loneCr;
        }
        *out++ = Unit('\n');
    } else {
        *out++ = *p;
    }
    ++p;
    return true;
}

// Decodes the UTF-8 of [p, end) into UTF-16 at out, each CR LF pair and each lone CR made one
// line feed and counted. Returns the units written, or -1 at a byte that belongs to no
// well-formed sequence; `firstComplex` gets the index of the first unit written that is not
// simple (see CharacterView::isSimple), or the count when there is none.
qsizetype decodeStretch(const unsigned char *p, const unsigned char *end, char16_t *out, BreakCount &breaks,
                        qsizetype &firstComplex)
{
    char16_t *const start = out;
    const char16_t *complex = nullptr;
    while (p < end) {
        if (readAscii(p, end, out, breaks))
            continue;
        const unsigned char b = *p;
        // Two bytes, the most common sequence (Latin letters), read without the general test.
        if (b >= 0xC2 && b <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
            const auto c = char16_t(((b & 0x1F) << 6) | (p[1] & 0x3F));
            if (!complex && !CharacterView::isSimple(c))
                complex = out;
            *out++ = c;
            p += 2;
            continue;
        }
        const int length = MarkupText::utf8SequenceLength(p, end);
        if (length == 0)
            return -1;
        if (!complex)
            complex = out;
        if (length == 4) {
            const char32_t c = (char32_t(b & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6)
                | char32_t(p[3] & 0x3F);
            *out++ = QChar::highSurrogate(c);
            *out++ = QChar::lowSurrogate(c);
        } else {
            const auto c = char16_t(((b & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
            if (complex == out && CharacterView::isSimple(c))
                complex = nullptr;
            *out++ = c;
        }
        p += length;
    }
    firstComplex = (complex ? complex : out) - start;
    return out - start;
}

// How far decodeSimple came.
struct SimpleRun
{
    qsizetype written;         // characters, or -1 at a byte that belongs to no well-formed sequence
    const unsigned char *stop; // where the bytes are to be read otherwise, or the end
};

// Decodes the UTF-8 of [p, end) straight into a copy of bytes at out, whose first character is
// character `at` of the copy, as long as every character is simple (see CharacterView::isSimple):
// each CR LF pair and each lone CR made one line feed and counted, characters from U+00FE on
// put in the side table. At a character that is not simple it stops before the character that
// precedes it, which may join it, unless a line feed precedes it: there a boundary is certain.
SimpleRun decodeSimple(const unsigned char *p, const unsigned char *end, std::uint8_t *out, std::uint32_t at,
                       BreakCount &breaks, Scratch &s)
{
    std::uint8_t *const start = out;
    // The character before: where it starts (unless it is a line feed), and whether it took a
    // place in the side table.
    const unsigned char *previous = p;
    bool previousInTable = false;
    while (p < end) {
        if (readAscii(p, end, out, breaks)) {
            previous = p - 1;
            previousInTable = false;
            continue;
        }
        const unsigned char b = *p;
        const int length = MarkupText::utf8SequenceLength(p, end);
        if (length == 0)
            return {-1, p};
        const auto c = length == 2 ? char16_t(((b & 0x1F) << 6) | (p[1] & 0x3F))
            : length == 3          ? char16_t(((b & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F))
                                   : char16_t(0);
        if (length == 4 || !CharacterView::isSimple(c)) {
            if (out > start && out[-1] != '\n') {
                --out;
                if (previousInTable) {
                    s.clusters.pop_back();
                    s.clusterUnits.pop_back();
                }
                return {out - start, previous};
            }
            return {out - start, p};
        }
        previous = p;
        previousInTable = c >= ClusterByte;
        if (c < ClusterByte) {
            *out = std::uint8_t(c);
        } else {
            s.clusters.push_back({at + std::uint32_t(out - start), std::uint32_t(s.clusterUnits.size()), 1});
            s.clusterUnits.push_back(c);
            *out = ClusterByte;
        }
        ++out;
        p += length;
    }
    return {out - start, end};
}

// What decodeCompact read.
struct Utf8Text
{
    Layout layout;
    qsizetype textUnits;  // the code units of the text in UTF-16
    LineBreakStyle style; // both not known for Characters
};

// The strict UTF-8 of `bytes` (see HTMLFormatter::formatUtf8To) into out's compact copy; nothing
// when the bytes are not UTF-8. With Layout::Characters the copy is of no use.
std::optional<Utf8Text> decodeCompact(QByteArrayView bytes, Scratch &out)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *const end = p + bytes.size();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        p += 3;
    // No byte gives more than one unit.
    CopyBuilder copy(out, end - p);
    Utf8Text text{Layout::Units, 0, LineBreakStyle::Lf};
    BreakCount breaks;
    while (p < end) {
        // Cut between two ASCII bytes, the first not a CR: there a character ends and no line
        // break spans the cut.
        const unsigned char *cut = end - p > Stretch ? p + Stretch : end;
        while (cut < end && !(cut[-1] < 0x80 && cut[0] < 0x80 && cut[-1] != '\r'))
            ++cut;
        // Most of the text goes straight into a copy of bytes; from a character that is not
        // simple on to the next cut, through the segmenter.
        if (std::uint8_t *b = copy.bytesAt()) {
            const SimpleRun run = decodeSimple(p, cut, b, std::uint32_t(copy.size()), breaks, out);
            if (run.written < 0)
                return std::nullopt;
            text.textUnits += run.written;
            copy.appended(run.written);
            p = run.stop;
            if (p == cut)
                continue;
            cut = p + 1;
            while (cut < end && !(cut[-1] < 0x80 && cut[0] < 0x80 && cut[-1] != '\r'))
                ++cut;
        }
        if (out.staging.size() < std::size_t(cut - p))
            out.staging.resize(std::size_t(cut - p));
        qsizetype firstComplex = 0;
        const qsizetype n = decodeStretch(p, cut, out.staging.data(), breaks, firstComplex);
        if (n < 0)
            return std::nullopt;
        text.textUnits += n;
        if (!copy.append(out.staging.data(), n, firstComplex)) {
            if (!TextDecoding::isUtf8(QByteArrayView(cut, end)))
                return std::nullopt;
            text.layout = Layout::Characters;
            break;
        }
        p = cut;
    }
    if (text.layout != Layout::Characters)
        text.layout = copy.finish();
    if (breaks.crLf > 0 || breaks.loneCr > 0) {
        // As TextDecoding::splitLineBreaks judges.
        const qsizetype loneLf = std::count(bytes.begin(), bytes.end(), '\n') - breaks.crLf;
        text.style = TextDecoding::majorityStyle(loneLf, breaks.crLf, breaks.loneCr);
    }
    return text;
}

// The formatted text into out; false, with nothing written, when it would be longer than the
// bound (see MaxGrowth).
template <typename C, typename Out>
bool formatWith(const C &chars, qsizetype textUnits, Out &out)
{
    Tree &tree = scratch().tree;
    Parser<C>(chars, tree).run();
    const qsizetype limit = std::max(MaxGrowth * textUnits, GrowthAllowance);
    LengthCounter length;
    Renderer<C, LengthCounter> measure(chars, tree, length);
    // First the bound that the parse counted, then the renderer's without reading the text's line
    // feeds (each character could end a line), then with them: only a deep tree needs the closer
    // bounds.
    if (textUnits + 1 + tree.lengthBound > limit && measure.lengthBound(textUnits, false) > limit
        && measure.lengthBound(textUnits, true) > limit) {
        // Code with many braces over many lines can make the bound far longer than the output:
        // then the exact length decides.
        measure.run();
        if (length.size() + 1 > limit)
            return false;
    }
    Renderer<C, Out>(chars, tree, out).run();
    if (out.size() > 0 && chars.size() > 0 && chars.unit(chars.size() - 1) == u'\n')
        out.append(u'\n');
    out.finish();
    return true;
}

// formatWith for the way of reading that `layout` tells: the text's units, as `units` (of
// textUnits) hold them; the compact copy in the scratch memory; or the text by characters.
template <typename Out>
bool formatAs(Layout layout, const char16_t *units, qsizetype textUnits, QStringView text, Out &out)
{
    const Scratch &s = scratch();
    switch (layout) {
    case Layout::Units:
        return formatWith(Chars<UnitAccess<char16_t, false>>(units, Pos(textUnits)), textUnits, out);
    case Layout::Compact:
        return formatWith(
            Chars<UnitAccess<char16_t, true>>(s.units.data(), Pos(s.unitCount), s.clusterUnits.data(), s.clusters),
            textUnits, out);
    case Layout::CompactBytes:
        return formatWith(
            Chars<UnitAccess<std::uint8_t, true>>(s.bytes.data(), Pos(s.unitCount), s.clusterUnits.data(), s.clusters),
            textUnits, out);
    case Layout::Characters:
        break;
    }
    const CharacterView view(text);
    return formatWith(Chars<ClusterAccess>(view), text.size(), out);
}

bool formatText(QStringView text, Output &out)
{
    return formatAs(compact(text, scratch()), text.utf16(), text.size(), text, out);
}

qsizetype outputCapacity(qsizetype textUnits)
{
    return textUnits + textUnits / 8 + 16;
}

} // namespace

namespace HTMLFormatter {

std::optional<QString> tryFormat(QStringView text)
{
    Output out(outputCapacity(text.size()));
    if (!formatText(text, out))
        return std::nullopt;
    return out.take();
}

QString format(QStringView text)
{
    std::optional<QString> formatted = tryFormat(text);
    return formatted ? *std::move(formatted) : text.toString();
}

std::optional<bool> formatTo(QStringView text, qsizetype pieceSize, const std::function<bool(QStringView)> &sink)
{
    Output out(std::min(outputCapacity(text.size()), pieceSize + pieceSize / 4), &sink, pieceSize);
    if (!formatText(text, out))
        return std::nullopt;
    return !out.stopped();
}

Utf8Outcome formatUtf8To(QByteArrayView utf8, qsizetype pieceSize, const std::function<void(LineBreakStyle)> &decoded,
                         const std::function<bool(QByteArrayView)> &sink)
{
    Scratch &s = scratch();
    const std::optional<Utf8Text> read = decodeCompact(utf8, s);
    if (!read)
        return Utf8Outcome::NotUtf8;
    // Only a text with marker units of its own needs it whole, for its CharacterView.
    const bool characters = read->layout == Layout::Characters;
    const LineBreaks lines = characters ? TextDecoding::splitLineBreaks(TextDecoding::string(utf8)) : LineBreaks();
    const QString &text = lines.text;
    const qsizetype textUnits = characters ? text.size() : read->textUnits;
    const LineBreakStyle style = characters ? lines.style : read->style;
    decoded(style);
    Utf8Output out(std::min(outputCapacity(textUnits), pieceSize + pieceSize / 4), style, sink, pieceSize);
    const bool fits = formatAs(read->layout, nullptr, textUnits, text, out);
    if (!fits)
        return Utf8Outcome::TooLong;
    return out.stopped() ? Utf8Outcome::Stopped : Utf8Outcome::Done;
}

} // namespace HTMLFormatter

QString HTMLFormatterDetail::formatByCharacterView(QStringView text)
{
    const CharacterView view(text);
    Output out(outputCapacity(text.size()));
    return formatWith(Chars<ClusterAccess>(view), text.size(), out) ? out.take() : text.toString();
}
