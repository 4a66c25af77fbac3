#include "HTMLFormatter.h"

#include "HTMLFormatterParser.h"
#include "HTMLFormatterRenderer.h"

using namespace HTMLFormatterDetail;

namespace {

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
