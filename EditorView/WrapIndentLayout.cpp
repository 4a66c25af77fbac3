#include "WrapIndentLayout.h"

#include "EditorView/LargeTextMemory.h"
#include "EditorView/SyntaxHighlighter.h"

#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {

bool isLongLine(const QTextBlock &block)
{
    return block.length() > SyntaxHighlighter::longLineLength;
}

// A long line keeps what Qt worked out for it (its glyphs and break opportunities) until its text
// changes. Without that, placing and drawing the caret after a keystroke each read the whole
// line again, as many times over as the layout itself. The memory its layout takes is kept for
// the next one too.
void keepLongLineAnalysis(const QTextBlock &block)
{
    if (!block.isValid())
        return;
    const bool isLong = isLongLine(block);
    block.layout()->setCacheEnabled(isLong);
    if (isLong)
        LargeTextMemory::keepRoomForLine(block.length());
}

// Qt keeps the positions within a row in 26.6 fixed point, which ends at 2^25 pixels: in a
// wider row the caret, clicks and glyphs land at wrong places. Bounds the line's width from
// above: a tab is at most a tab stop wide, any other character at most four times the font's
// widest glyph (a glyph from a fallback font can be wider than the font's own).
bool tooWideForOneRow(const QTextDocument *doc, const QTextBlock &block)
{
    constexpr qreal rowLimit = qreal(1 << 25);
    const qreal widest =
        std::max(doc->defaultTextOption().tabStopDistance(), 4 * QFontMetricsF(doc->defaultFont()).maxWidth());
    return block.length() * widest > rowLimit;
}

// Wrapping at word boundaries, Qt reads a run of characters that has no break opportunity to its
// end again for every row it fills from it: a run of r characters costs about r * r / 2 row
// lengths, and a line of hexadecimal digits or of one endless word takes seconds. A line whose
// runs of letters and digits add up to more than 128 times its length that way is wrapped
// anywhere instead.
bool hasLongUnbreakableRuns(QStringView text)
{
    static constexpr std::array<bool, 128> asciiJoins = [] {
        std::array<bool, 128> t{};
        for (char16_t u = 0; u < 128; ++u)
            t[u] = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
        return t;
    }();
    std::uint64_t weight = 0;
    std::uint64_t run = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80 ? asciiJoins[u] : c.isLetterOrNumber()) {
            ++run;
        } else {
            weight += run * run;
            run = 0;
        }
    }
    weight += run * run;
    return weight > 128 * std::uint64_t(text.size());
}

// The number of tabs and spaces that start the line, read character by character: a long line
// is not copied for them.
int leadingBlanks(const QTextDocument *doc, const QTextBlock &block)
{
    const int length = block.length() - 1;
    int leading = 0;
    for (QChar c; leading < length && ((c = doc->characterAt(block.position() + leading)) == u'\t' || c == u' ');)
        ++leading;
    return leading;
}

// How far in the continuation rows start: where the first row's `leading` blank characters end,
// at most half the width.
qreal continuationIndent(const QTextLine &first, qreal left, qreal available, int leading)
{
    return leading > 0 && leading < first.textLength() ? std::min(first.cursorToX(leading) - left, available / 2) : 0.0;
}

// Lays out the rows of `layout` from the top, at `left` and `available` wide, the rows after the
// first at their continuation indent.
void layOutRows(QTextLayout *layout, qreal left, qreal available, int leading)
{
    layout->beginLayout();
    qreal height = 0;
    qreal indent = 0;
    for (int row = 0;; ++row) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLeadingIncluded(true);
        const qreal x = row == 0 ? 0 : indent;
        line.setLineWidth(available - x);
        line.setPosition(QPointF(left + x, height));
        height += line.height();
        if (line.leading() < 0)
            height += std::ceil(line.leading());
        if (row == 0)
            indent = continuationIndent(line, left, available, leading);
    }
    layout->endLayout();
}

} // namespace

WrapIndentLayout::WrapIndentLayout(QTextDocument *document, QWidget *viewport)
    : QPlainTextDocumentLayout(document), m_viewport(viewport)
{ }

WrapIndentLayout::~WrapIndentLayout() = default;

QRectF WrapIndentLayout::blockBoundingRect(const QTextBlock &block) const
{
    keepLongLineAnalysis(block);
    // The plain layout lays the block out on first use, unless it is one laid out here; the
    // continuation rows follow.
    const bool firstUse = block.isValid() && block.layout()->lineCount() == 0;
    const QSizeF size = firstUse ? documentSize() : QSizeF();
    if (firstUse && laysOutItself(block)) {
        if (layOutLongLine(block))
            tellSize();
    } else {
        if (firstUse)
            QPlainTextDocumentLayout::blockBoundingRect(block);
        if (indentContinuations(block))
            announceSize();
    }
    // The pane holds back what the layout tells while it sets its scroll bars, and the blocks
    // that scroll into view then are laid out (and coloured) at once: a size that changed on the
    // way is told again once that is over, or the bars would stop short of it.
    if (firstUse && documentSize() != size)
        announceSize();
    return QPlainTextDocumentLayout::blockBoundingRect(block);
}

void WrapIndentLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    QTextDocument *doc = document();
    const QTextBlock first = doc->findBlock(from);
    const QTextBlock last = doc->findBlock(from + charsAdded);
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        keepLongLineAnalysis(block);
        if (block == last)
            break;
    }
    // An edit inside one long line laid out here: what the plain layout does for an edit inside
    // one line, with this layout's pass in place of its own.
    const int blockCount = std::exchange(m_blockCount, doc->blockCount());
    if (blockCount == doc->blockCount() && first == doc->findBlock(std::max(0, from + charsRemoved + charsAdded - 1))
        && laysOutItself(first)) {
        const qreal height =
            first.layout()->lineCount() > 0 ? QPlainTextDocumentLayout::blockBoundingRect(first).height() : -1;
        const int lines = doc->lineCount();
        layOutLongLine(first);
        if (doc->lineCount() != lines)
            Q_EMIT documentSizeChanged(documentSize());
        if (QPlainTextDocumentLayout::blockBoundingRect(first).height() == height)
            Q_EMIT updateBlock(first);
        else
            Q_EMIT update(QRectF(0., -doc->documentMargin(), 1000000000., 1000000000.));
        return;
    }
    QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
    bool changed = false;
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        if (block.layout() && block.layout()->lineCount() > 0)
            changed |= indentContinuations(block);
        if (block == last)
            break;
    }
    if (changed)
        announceSize();
}

bool WrapIndentLayout::laysOutItself(const QTextBlock &block) const
{
    if (!block.isValid() || !block.isVisible() || !isLongLine(block))
        return false;
    const QTextDocument *doc = document();
    return doc->defaultTextOption().wrapMode() != QTextOption::NoWrap || tooWideForOneRow(doc, block);
}

bool WrapIndentLayout::layOutLongLine(const QTextBlock &block) const
{
    const QTextDocument *doc = document();
    QTextOption option = doc->defaultTextOption();
    if (hasLongUnbreakableRuns(block.text()))
        option.setWrapMode(QTextOption::WrapAnywhere);
    else if (option.wrapMode() == QTextOption::NoWrap)
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QTextLayout *layout = block.layout();
    layout->setTextOption(option);

    const qreal margin = doc->documentMargin();
    // The rows of the plain layout are as wide as the viewport; without one, as a common pane.
    const qreal width = m_viewport && m_viewport->width() > 0 ? m_viewport->width() : 1000;
    layOutRows(layout, margin, width - 2 * margin, leadingBlanks(doc, block));
    const int before = block.lineCount();
    const_cast<QTextBlock &>(block).setLineCount(layout->lineCount());
    return layout->lineCount() != before;
}

bool WrapIndentLayout::indentContinuations(const QTextBlock &block) const
{
    QTextLayout *layout = block.layout();
    if (!layout || layout->lineCount() < 2 || !block.isVisible())
        return false;
    const int leading = leadingBlanks(document(), block);
    const QTextLine first = layout->lineAt(0);
    const qreal available = first.width();
    const qreal left = first.x();
    const qreal indent = continuationIndent(first, left, available, leading);
    if (std::abs(layout->lineAt(1).x() - (left + indent)) < 0.5)
        return false;
    const int before = layout->lineCount();
    layOutRows(layout, left, available, leading);
    const_cast<QTextBlock &>(block).setLineCount(layout->lineCount());
    return layout->lineCount() != before;
}

void WrapIndentLayout::tellSize() const
{
    // At once, as the plain layout tells it when it lays out a line on first use: the pane
    // scrolls by rows and needs their number before it scrolls to the caret. A change found
    // while the pane follows is told once it is done.
    if (m_tellingSize) {
        announceSize();
        return;
    }
    m_tellingSize = true;
    auto *self = const_cast<WrapIndentLayout *>(this);
    Q_EMIT self->documentSizeChanged(documentSize());
    m_tellingSize = false;
}

void WrapIndentLayout::announceSize() const
{
    // Told once the current pass (a paint, typically) is over, so that the scroll bars follow.
    if (m_sizeAnnouncementPending)
        return;
    m_sizeAnnouncementPending = true;
    auto *self = const_cast<WrapIndentLayout *>(this);
    QMetaObject::invokeMethod(
        self,
        [self] {
            // Cleared before the signal, so that a change made by a receiver can queue the next
            // announcement.
            self->m_sizeAnnouncementPending = false;
            Q_EMIT self->documentSizeChanged(self->documentSize());
        },
        Qt::QueuedConnection);
}
