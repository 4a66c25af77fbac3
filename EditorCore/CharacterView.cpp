#include "CharacterView.h"

#include <algorithm>
#include <limits>

namespace {

bool simpleBreak(char16_t a, char16_t b)
{
    return !(a == u'\r' && b == u'\n');
}

} // namespace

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
        if (CharacterView::isSimple(u[i]) && (i + 1 == n || CharacterView::isSimple(u[i + 1]))) {
            emit(i);
            i += (u[i] == u'\r' && i + 1 < n && u[i + 1] == u'\n') ? 2 : 1;
            continue;
        }
        // A stretch with other text: hand it to the Unicode segmenter. The stretch starts at i,
        // where a break is certain (start of text, after a simple character that the loop above
        // emitted while its successor was simple too, or at the end of a previous stretch), and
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
