#include "CharacterView.h"

#include <algorithm>
#include <array>
#include <limits>

namespace {

struct UnitRange
{
    char16_t first;
    char16_t last;
};

// The simple units from U+0300 on (see CharacterView::isSimple). Every one is of grapheme break
// class Other and outside the scripts whose clusters Qt tailors by syllables (Thai among them:
// there the split of a stretch depends on the script before it, so a cut next to a Thai letter
// could move a boundary). Left out on purpose: combining marks of every script (U+0483 to U+0489,
// U+302A to U+302F, U+3099 and U+309A, U+FF9E and U+FF9F), the pictographic U+3030 and U+303D,
// Hangul, unassigned units.
constexpr std::array<UnitRange, 17> simpleRanges{{
    {0x0370, 0x0377},
    {0x037A, 0x037F},
    {0x0384, 0x038A},
    {0x038C, 0x038C},
    {0x038E, 0x03A1},
    {0x03A3, 0x0482},
    {0x048A, 0x052F}, // Greek and Cyrillic letters
    {0x2010, 0x2027},
    {0x2030, 0x203B},
    {0x20AC, 0x20AC}, // punctuation, euro
    {0x3000, 0x3029},
    {0x3031, 0x303C}, // CJK spaces, marks and brackets
    {0x3041, 0x3096},
    {0x309B, 0x30FF}, // kana
    {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF}, // CJK ideographs
    {0xFF01, 0xFF9D}, // full-width forms and half-width katakana
}};

constexpr std::array<std::uint64_t, 1024> simpleTable()
{
    std::array<std::uint64_t, 1024> bits{};
    for (const UnitRange r : simpleRanges) {
        for (unsigned u = r.first; u <= r.last; ++u)
            bits[u >> 6] |= std::uint64_t(1) << (u & 63);
    }
    return bits;
}

bool simpleBreak(char16_t a, char16_t b)
{
    return !(a == u'\r' && b == u'\n');
}

} // namespace

const std::array<std::uint64_t, 1024> CharacterView::simpleUnits = simpleTable();

CharacterView::CharacterView(QStringView text)
{
    assign(text);
}

namespace {

// Calls `emit` with the UTF-16 offset at which each character of `text` starts, in order.
template <typename Emit>
void forEachCharacterStart(QStringView text, Emit emit)
{
    const qsizetype n = text.size();
    const char16_t *u = text.utf16();
    qsizetype i = 0;
    while (i < n) {
        if (const qsizetype known = CharacterView::knownLength(u + i, n - i)) {
            emit(i);
            i += known;
            continue;
        }
        // A stretch with other text: hand it to the Unicode segmenter. The stretch starts at i,
        // where a break is certain (start of text, after a character that the loop above knew
        // while a simple unit followed it, or at the end of a previous stretch), and
        // ends at the first break between two simple units, which is certain too.
        qsizetype end = i + 1;
        while (end < n
               && !(CharacterView::isSimple(u[end - 1]) && CharacterView::isSimple(u[end])
                    && simpleBreak(u[end - 1], u[end])))
            ++end;
        CharacterBoundaries boundaries(u + i, end - i);
        emit(i);
        for (qsizetype p = boundaries.next(); p > 0 && p < end - i; p = boundaries.next())
            emit(i + p);
        i = end;
    }
}

} // namespace

void CharacterView::assign(QStringView text)
{
    m_text = text;
    const qsizetype n = text.size();
    Q_ASSERT(n < qsizetype(std::numeric_limits<std::uint32_t>::max()));
    m_offsets.clear();
    m_offsets.reserve(std::size_t(n) + 1);
    forEachCharacterStart(text, [this](qsizetype offset) { m_offsets.push_back(std::uint32_t(offset)); });
    m_offsets.push_back(std::uint32_t(n));
}

char32_t CharacterView::codePoint(qsizetype k) const
{
    const qsizetype o = offset(k);
    const QChar c = m_text[o];
    if (c.isHighSurrogate() && o + 1 < offset(k + 1) && m_text[o + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(c, m_text[o + 1]);
    return c.unicode();
}

qsizetype CharacterView::indexAt(qsizetype utf16) const
{
    const auto it = std::upper_bound(m_offsets.begin(), m_offsets.end(), std::uint32_t(std::max<qsizetype>(utf16, 0)));
    return std::min<qsizetype>(qsizetype(it - m_offsets.begin()) - 1, size());
}

CharacterBoundaries::CharacterBoundaries(const char16_t *units, qsizetype size)
    : m_units(units), m_size(size),
      m_finder(QTextBoundaryFinder::Grapheme, reinterpret_cast<const QChar *>(units), size)
{ }

qsizetype CharacterBoundaries::next()
{
    qsizetype p = m_finder.toNextBoundary();
    while (p > 0 && p < m_size && QChar::isLowSurrogate(m_units[p]) && QChar::isHighSurrogate(m_units[p - 1]))
        p = m_finder.toNextBoundary();
    return p;
}

namespace Characters {
qsizetype count(QStringView text)
{
    qsizetype n = 0;
    forEachCharacterStart(text, [&n](qsizetype) { ++n; });
    return n;
}
}
