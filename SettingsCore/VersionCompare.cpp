#include "VersionCompare.h"

#include "EditorCore/CharacterView.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <limits>

namespace {

struct Range
{
    char32_t first;
    char32_t last;
};

// Code points whose Unicode numeric type is set although their general category is no number
// category (the CJK ideographic numerals), and the numerals of Unicode 15 that Qt's character
// tables do not know yet. Sorted; from the Unicode Character Database.
constexpr std::array<Range, 75> numericBeyondCategories{{
    {0x3405, 0x3405},   {0x3483, 0x3483},   {0x382A, 0x382A},   {0x3B4D, 0x3B4D},   {0x4E00, 0x4E00},
    {0x4E03, 0x4E03},   {0x4E07, 0x4E07},   {0x4E09, 0x4E09},   {0x4E5D, 0x4E5D},   {0x4E8C, 0x4E8C},
    {0x4E94, 0x4E94},   {0x4E96, 0x4E96},   {0x4EBF, 0x4EC0},   {0x4EDF, 0x4EDF},   {0x4EE8, 0x4EE8},
    {0x4F0D, 0x4F0D},   {0x4F70, 0x4F70},   {0x5104, 0x5104},   {0x5146, 0x5146},   {0x5169, 0x5169},
    {0x516B, 0x516B},   {0x516D, 0x516D},   {0x5341, 0x5341},   {0x5343, 0x5345},   {0x534C, 0x534C},
    {0x53C1, 0x53C4},   {0x56DB, 0x56DB},   {0x58F1, 0x58F1},   {0x58F9, 0x58F9},   {0x5E7A, 0x5E7A},
    {0x5EFE, 0x5EFF},   {0x5F0C, 0x5F0E},   {0x5F10, 0x5F10},   {0x62FE, 0x62FE},   {0x634C, 0x634C},
    {0x67D2, 0x67D2},   {0x6F06, 0x6F06},   {0x7396, 0x7396},   {0x767E, 0x767E},   {0x8086, 0x8086},
    {0x842C, 0x842C},   {0x8CAE, 0x8CAE},   {0x8CB3, 0x8CB3},   {0x8D30, 0x8D30},   {0x9621, 0x9621},
    {0x9646, 0x9646},   {0x964C, 0x964C},   {0x9678, 0x9678},   {0x96F6, 0x96F6},   {0xF96B, 0xF96B},
    {0xF973, 0xF973},   {0xF978, 0xF978},   {0xF9B2, 0xF9B2},   {0xF9D1, 0xF9D1},   {0xF9D3, 0xF9D3},
    {0xF9FD, 0xF9FD},   {0x11F50, 0x11F59}, {0x1D2C0, 0x1D2D3}, {0x1E4F0, 0x1E4F9}, {0x20001, 0x20001},
    {0x20064, 0x20064}, {0x200E2, 0x200E2}, {0x20121, 0x20121}, {0x2092A, 0x2092A}, {0x20983, 0x20983},
    {0x2098C, 0x2098C}, {0x2099C, 0x2099C}, {0x20AEA, 0x20AEA}, {0x20AFD, 0x20AFD}, {0x20B19, 0x20B19},
    {0x22390, 0x22390}, {0x22998, 0x22998}, {0x23B1B, 0x23B1B}, {0x2626D, 0x2626D}, {0x2F890, 0x2F890},
}};

bool isNumeric(char32_t c)
{
    if (c < 0x80)
        return c >= U'0' && c <= U'9';
    if (QChar::isNumber(c))
        return true;
    const auto it = std::upper_bound(numericBeyondCategories.cbegin(), numericBeyondCategories.cend(), c,
                                     [](char32_t value, const Range &r) { return value < r.first; });
    return it != numericBeyondCategories.cbegin() && c <= std::prev(it)->last;
}

// The run as a decimal number: ASCII digits only, within 64 bits; anything else is 0.
qint64 readDecimal(QStringView run)
{
    constexpr qint64 largest = std::numeric_limits<qint64>::max();
    qint64 value = 0;
    for (const QChar c : run) {
        const char16_t u = c.unicode();
        if (u < u'0' || u > u'9')
            return 0;
        const int digit = u - u'0';
        if (value > (largest - digit) / 10)
            return 0;
        value = value * 10 + digit;
    }
    return value;
}

}

namespace VersionCompare {

QList<qint64> parts(QStringView version)
{
    const CharacterView characters(version);
    const qsizetype n = characters.size();
    QList<qint64> result;
    qsizetype k = 0;
    while (k < n) {
        if (characters.is(k, u'.')) {
            ++k;
            continue;
        }
        // One piece: from k to the next "." character. Its leading numeric run is read; the
        // rest of the piece is skipped.
        const qsizetype start = k;
        while (k < n && !characters.is(k, u'.') && isNumeric(characters.codePoint(k)))
            ++k;
        result.append(readDecimal(characters.mid(start, k)));
        while (k < n && !characters.is(k, u'.'))
            ++k;
    }
    return result;
}

bool isNewer(QStringView a, QStringView b)
{
    const QList<qint64> left = parts(a);
    const QList<qint64> right = parts(b);
    const qsizetype n = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < n; ++i) {
        const qint64 x = i < left.size() ? left.at(i) : 0;
        const qint64 y = i < right.size() ? right.at(i) : 0;
        if (x != y)
            return x > y;
    }
    return false;
}

}
