#include "HTMLFormatter.h"

#include "HTMLFormatterParser_p.h"
#include "HTMLFormatterRenderer_p.h"
#include "MarkupText_p.h"

#include <QTextBoundaryFinder>

using namespace HTMLFormatterDetail;

namespace {

// ---------------------------------------------------------------------------------------------
// Entry

// Memory that one formatting needs and the next one reuses, per thread: a large page would
// otherwise fault in fresh pages for all of it on every call.
struct Scratch
{
    std::vector<char16_t> units;   // the compact copy of the text
    std::vector<Cluster> clusters; // the characters that became ClusterUnit, in order
    Tree tree;
};

Scratch &scratch()
{
    thread_local Scratch s;
    return s;
}

enum class Layout {
    Units,      // every character of the text is one code unit: the text serves as it is
    Compact,    // the compact copy serves
    Characters, // only a CharacterView can read it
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

// Characters when the text holds one of the marker units itself, so that the compact copy could
// not tell it from a marker.
//
// Only where a unit that is not simple appears does the Unicode segmenter run, on the stretch
// around it: between two simple units there is always a boundary, except inside CR LF (see
// CharacterView::assign, which splits the same way).
Layout compact(QStringView text, Scratch &out)
{
    const char16_t *u = text.utf16();
    const qsizetype n = text.size();
    qsizetype plain = 0;
    while (plain + Block <= n && blockIsPlain(u + plain))
        plain += Block;
    while (plain < n && CharacterView::isSimple(u[plain]) && u[plain] != u'\r')
        ++plain;
    if (plain == n)
        return Layout::Units;
    // The unit before the first one that needs a look may join it in one character.
    qsizetype i = std::max<qsizetype>(plain - 1, 0);

    out.clusters.clear();
    if (out.units.size() < std::size_t(n))
        out.units.resize(std::size_t(n));
    char16_t *c = out.units.data();
    std::memcpy(c, u, std::size_t(i) * sizeof(char16_t));
    qsizetype size = i;
    while (i < n) {
        // Here a boundary is certain. A plain block followed by a simple unit holds single characters.
        if (i + Block < n && blockIsPlain(u + i) && CharacterView::isSimple(u[i + Block])) {
            std::memcpy(c + size, u + i, Block * sizeof(char16_t));
            size += Block;
            i += Block;
            continue;
        }
        if (CharacterView::isSimple(u[i]) && (i + 1 == n || CharacterView::isSimple(u[i + 1]))) {
            if (u[i] == u'\r' && i + 1 < n && u[i + 1] == u'\n') {
                c[size++] = CrLfUnit;
                i += 2;
            } else {
                c[size++] = u[i++];
            }
            continue;
        }
        qsizetype end = i + 1;
        while (end < n
               && !(CharacterView::isSimple(u[end - 1]) && CharacterView::isSimple(u[end])
                    && !(u[end - 1] == u'\r' && u[end] == u'\n')))
            ++end;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, reinterpret_cast<const QChar *>(u + i), end - i);
        for (qsizetype from = i; from < end;) {
            const qsizetype p = finder.toNextBoundary();
            const qsizetype to = p > 0 && i + p < end ? i + p : end;
            if (to - from == 1) {
                if (u[from] == CrLfUnit || u[from] == ClusterUnit)
                    return Layout::Characters;
                c[size++] = u[from];
            } else if (to - from == 2 && u[from] == u'\r' && u[from + 1] == u'\n') {
                c[size++] = CrLfUnit;
            } else {
                out.clusters.push_back({std::uint32_t(size), std::uint32_t(from), std::uint32_t(to - from)});
                c[size++] = ClusterUnit;
            }
            from = to;
        }
        i = end;
    }
    out.units.resize(std::size_t(size));
    return Layout::Compact;
}

// The formatted text into out; false, with nothing written, when it would be longer than the
// bound (see MaxGrowth).
template <typename C>
bool formatWith(const C &chars, QStringView text, Output &out)
{
    Tree &tree = scratch().tree;
    Parser<C>(chars, tree).run();
    const qsizetype limit = std::max(MaxGrowth * text.size(), GrowthAllowance);
    LengthCounter length;
    Renderer<C, LengthCounter> measure(chars, tree, length);
    // First without reading the text's line feeds: each character could end a line. Only a deep
    // tree needs the closer bound.
    if (measure.lengthBound(text.size(), false) > limit && measure.lengthBound(text.size(), true) > limit) {
        // Code with many braces over many lines can make the bound far longer than the output:
        // then the exact length decides.
        measure.run();
        if (length.size() + 1 > limit)
            return false;
    }
    Renderer<C, Output>(chars, tree, out).run();
    if (out.size() > 0 && chars.size() > 0 && chars.unit(chars.size() - 1) == u'\n')
        out.append(u'\n');
    out.finish();
    return true;
}

// formatWith for the way of reading that suits the text.
bool formatText(QStringView text, Output &out)
{
    Scratch &s = scratch();
    switch (compact(text, s)) {
    case Layout::Units:
        return formatWith(Chars<UnitAccess<false>>(text.utf16(), Pos(text.size())), text, out);
    case Layout::Compact:
        return formatWith(Chars<UnitAccess<true>>(s.units.data(), Pos(s.units.size()), text.utf16(), s.clusters), text,
                          out);
    case Layout::Characters:
        break;
    }
    const CharacterView view(text);
    return formatWith(Chars<ClusterAccess>(view), text, out);
}

qsizetype outputCapacity(QStringView text)
{
    return text.size() + text.size() / 8 + 16;
}

} // namespace

namespace HTMLFormatter {

std::optional<QString> tryFormat(QStringView text)
{
    Output out(outputCapacity(text));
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
    Output out(std::min(outputCapacity(text), pieceSize + pieceSize / 4), &sink, pieceSize);
    if (!formatText(text, out))
        return std::nullopt;
    return !out.stopped();
}

} // namespace HTMLFormatter

QString HTMLFormatterDetail::formatByCharacterView(QStringView text)
{
    const CharacterView view(text);
    Output out(outputCapacity(text));
    return formatWith(Chars<ClusterAccess>(view), text, out) ? out.take() : text.toString();
}
