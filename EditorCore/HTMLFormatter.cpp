#include "HTMLFormatter.h"

#include "HTMLFormatterParser.h"
#include "HTMLFormatterRenderer.h"

#include <QTextBoundaryFinder>

using namespace HTMLFormatterDetail;

namespace {

// ---------------------------------------------------------------------------------------------
// Entry

// The text with one code unit per character, for the passes to index directly.
struct CompactText {
    QString units;                 // null when the text itself is that
    std::vector<Cluster> clusters; // the characters that became ClusterUnit, in order
};

// Stretches of this many units are checked at once for anything that needs a closer look.
constexpr qsizetype Block = 64;

// Whether every unit of [u, u + Block) is simple (see CharacterView::isSimple) and none is a CR.
// The common case is ASCII, which one OR over the block tells without a branch per unit.
bool blockIsPlain(const char16_t *u)
{
    char16_t seen = 0;
    bool cr = false;
    for (qsizetype i = 0; i < Block; ++i) {
        seen |= u[i];
        cr |= u[i] == u'\r';
    }
    if (cr)
        return false;
    return seen < 0x80 || std::all_of(u, u + Block, CharacterView::isSimple);
}

// False when the text holds one of the marker units itself, so that the compact copy could not
// tell it from a marker; the text is then read through a CharacterView.
//
// Only where a unit that is not simple appears does the Unicode segmenter run, on the stretch
// around it: between two simple units there is always a boundary, except inside CR LF (see
// CharacterView::assign, which splits the same way).
bool compact(QStringView text, CompactText &out)
{
    const char16_t *u = text.utf16();
    const qsizetype n = text.size();
    qsizetype plain = 0;
    while (plain + Block <= n && blockIsPlain(u + plain))
        plain += Block;
    while (plain < n && CharacterView::isSimple(u[plain]) && u[plain] != u'\r')
        ++plain;
    if (plain == n)
        return true; // every unit is a character of its own
    // The unit before the first one that needs a look may join it in one character.
    qsizetype i = std::max<qsizetype>(plain - 1, 0);

    out.units = QString(n, Qt::Uninitialized);
    char16_t *c = reinterpret_cast<char16_t *>(out.units.data());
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
        while (end < n && !(CharacterView::isSimple(u[end - 1]) && CharacterView::isSimple(u[end])
                            && !(u[end - 1] == u'\r' && u[end] == u'\n')))
            ++end;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, reinterpret_cast<const QChar *>(u + i), end - i);
        for (qsizetype from = i; from < end;) {
            const qsizetype p = finder.toNextBoundary();
            const qsizetype to = p > 0 && i + p < end ? i + p : end;
            if (to - from == 1) {
                if (u[from] == CrLfUnit || u[from] == ClusterUnit)
                    return false;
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
    out.units.truncate(size);
    return true;
}

// Nothing when the output would be longer than the bound (see MaxGrowth).
template<typename C>
std::optional<QString> formatWith(const C &chars, QStringView text)
{
    const Tree tree = Parser<C>(chars).run();
    const qsizetype limit = std::max(MaxGrowth * text.size(), GrowthAllowance);
    LengthCounter length;
    Renderer<C, LengthCounter> measure(chars, tree, length);
    if (measure.lengthBound(text.size()) > limit) {
        // Code with many braces over many lines can make the bound far longer than the output:
        // then the exact length decides.
        measure.run();
        if (length.size() + 1 > limit)
            return std::nullopt;
    }
    Output out(text.size() + text.size() / 8 + 16);
    Renderer<C, Output>(chars, tree, out).run();
    if (out.size() > 0 && chars.size() > 0 && chars.unit(chars.size() - 1) == u'\n')
        out.append(u'\n');
    return out.take();
}

} // namespace

namespace HTMLFormatter {

std::optional<QString> tryFormat(QStringView text)
{
    CompactText compactText;
    if (!compact(text, compactText)) {
        const CharacterView view(text);
        return formatWith(Chars<ClusterAccess>(view), text);
    }
    if (compactText.units.isNull())
        return formatWith(Chars<UnitAccess<false>>(text.utf16(), Pos(text.size())), text);
    const QStringView units = compactText.units;
    return formatWith(Chars<UnitAccess<true>>(units.utf16(), Pos(units.size()), text.utf16(), compactText.clusters),
                      text);
}

QString format(QStringView text)
{
    std::optional<QString> formatted = tryFormat(text);
    return formatted ? *std::move(formatted) : text.toString();
}

} // namespace HTMLFormatter

QString HTMLFormatterDetail::formatByCharacterView(QStringView text)
{
    const CharacterView view(text);
    return formatWith(Chars<ClusterAccess>(view), text).value_or(text.toString());
}
