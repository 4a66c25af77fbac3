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

// Thai marks as bits of a word, from U+0E30 to U+0E6F.
constexpr std::uint64_t thaiBit(char16_t u)
{
    return std::uint64_t(1) << (u - 0x0E30);
}

constexpr bool thaiIn(std::uint64_t set, char16_t u)
{
    return u >= 0x0E30 && u < 0x0E70 && (set & thaiBit(u));
}

// The Thai marks that join the consonant before them: vowels above and below, SARA AM, tone
// marks and the other marks above.
constexpr std::uint64_t thaiMarks = thaiBit(0x0E31) | (std::uint64_t(0xFF) << 3) | (std::uint64_t(0xFF) << 0x17);

// For a Thai mark after a consonant: the marks that the syllable rule joins to it in the same
// character. Any other mark after it starts a character of its own there.
constexpr std::uint64_t thaiStacked(char16_t first)
{
    constexpr std::uint64_t tones = thaiBit(0x0E48) | thaiBit(0x0E49) | thaiBit(0x0E4A) | thaiBit(0x0E4B);
    switch (first) {
    case 0x0E31: // MAI HAN-AKAT
    case 0x0E36: // SARA UE
    case 0x0E39: // SARA UU
        return tones;
    case 0x0E34:                                          // SARA I
    case 0x0E38:                                          // SARA U
        return tones | thaiBit(0x0E4C) | thaiBit(0x0E4D); // THANTHAKHAT, NIKHAHIT
    case 0x0E35:                                          // SARA II
    case 0x0E37:                                          // SARA UEE
        return tones | thaiBit(0x0E47);                   // MAITAIKHU
    case 0x0E48:                                          // the tone marks and THANTHAKHAT
    case 0x0E49:
    case 0x0E4A:
    case 0x0E4B:
    case 0x0E4C:
        return thaiBit(0x0E33); // SARA AM
    default:
        return 0;
    }
}

// A Thai letter that is no mark.
bool isThaiLetter(char16_t u)
{
    return (u >= 0x0E01 && u <= 0x0E30) || u == 0x0E32 || (u >= 0x0E3F && u <= 0x0E46) || (u >= 0x0E4F && u <= 0x0E5B);
}

// The units of the character at units[0] in a stretch of plain Thai (see CharacterBoundaries),
// or 0 when the stretch is not plain there: a Thai consonant with the marks that both of the
// segmenter's rules for Thai (the Unicode one, and the syllable rule of the Thai library where
// that is installed) join to it in every context (one vowel or mark above or below, or such a
// mark followed by one that the syllable rule stacks on it: a tone mark on a vowel, SARA AM after
// a tone mark), any other Thai letter or simple unit but CR on its own; never followed by a mark.
qsizetype plainThaiLength(const char16_t *units, qsizetype size)
{
    const char16_t u = units[0];
    qsizetype length = 0;
    if (u >= 0x0E01 && u <= 0x0E2E && u != 0x0E24 && u != 0x0E26 && size > 1 && thaiIn(thaiMarks, units[1]))
        length = size > 2 && thaiIn(thaiStacked(units[1]), units[2]) ? 3 : 2;
    else if (isThaiLetter(u) || (CharacterView::isSimple(u) && u != u'\r'))
        length = 1;
    return length < size && thaiIn(thaiMarks, units[length]) ? 0 : length;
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

CharacterBoundaries::CharacterBoundaries(const char16_t *units, qsizetype size) : m_units(units), m_size(size)
{
    // A stretch of Thai letters and their marks among simple units is split here: the segmenter
    // would run the Thai library's word breaker over all of it first.
    qsizetype at = 0;
    bool thai = false;
    while (at < size) {
        const qsizetype length = plainThaiLength(units + at, size - at);
        if (length == 0)
            break;
        thai = thai || units[at] >= 0x0E00;
        at += length;
    }
    m_plain = at == size && thai;
    if (!m_plain)
        m_finder.emplace(QTextBoundaryFinder::Grapheme, reinterpret_cast<const QChar *>(units), size);
}

qsizetype CharacterBoundaries::next()
{
    if (m_plain) {
        if (m_at > m_size)
            return -1;
        m_at = m_at == m_size ? m_size + 1 : m_at + plainThaiLength(m_units + m_at, m_size - m_at);
        return m_at > m_size ? -1 : m_at;
    }
    qsizetype p = m_finder->toNextBoundary();
    while (p > 0 && p < m_size && QChar::isLowSurrogate(m_units[p]) && QChar::isHighSurrogate(m_units[p - 1]))
        p = m_finder->toNextBoundary();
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
