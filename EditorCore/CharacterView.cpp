#include "CharacterView.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <limits>

namespace {

bool isAscii(char16_t c) { return c < 0x80; }

// True when the grapheme rules always break between two adjacent ASCII code units: ASCII holds
// no Extend, SpacingMark, Prepend, ZWJ, regional indicator, Hangul or pictographic characters,
// so only CR LF stays together.
bool asciiBreak(char16_t a, char16_t b) { return !(a == u'\r' && b == u'\n'); }

} // namespace

CharacterView::CharacterView(QStringView text)
    : m_text(text)
{
    const qsizetype n = text.size();
    Q_ASSERT(n < qsizetype(std::numeric_limits<std::uint32_t>::max()));
    m_offsets.clear();
    m_offsets.reserve(std::size_t(n) + 1);
    const char16_t *u = text.utf16();

    qsizetype i = 0;
    while (i < n) {
        if (isAscii(u[i]) && (i + 1 == n || isAscii(u[i + 1]))) {
            m_offsets.push_back(std::uint32_t(i));
            i += (u[i] == u'\r' && i + 1 < n && u[i + 1] == u'\n') ? 2 : 1;
            continue;
        }
        // A stretch with non-ASCII text: hand it to the Unicode segmenter. The stretch starts at
        // i, where a break is certain (start of text, or after a whole ASCII character that the
        // loop above emitted while its successor was ASCII, or at the end of a previous stretch),
        // and ends at the first break between two ASCII units, which is certain too.
        qsizetype end = i + 1;
        while (end < n && !(isAscii(u[end - 1]) && isAscii(u[end]) && asciiBreak(u[end - 1], u[end])))
            ++end;
        // A stretch may end inside the ASCII run on purpose: the unit before `end` is ASCII and
        // the segmenter sees it together with what precedes it.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, reinterpret_cast<const QChar *>(u + i),
                                   end - i);
        qsizetype p = 0;
        while (p < end - i && p >= 0) {
            m_offsets.push_back(std::uint32_t(i + p));
            const qsizetype next = finder.toNextBoundary();
            if (next <= p)
                break;
            p = next;
        }
        i = end;
    }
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

namespace Characters {
qsizetype count(QStringView text) { return CharacterView(text).size(); }
}
