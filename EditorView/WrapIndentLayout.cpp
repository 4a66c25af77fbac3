#include "WrapIndentLayout.h"

#include "EditorView/LargeTextMemory.h"
#include "EditorView/SyntaxHighlighter.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>

namespace {

// A long line keeps what Qt worked out for it (its glyphs and break opportunities) until its text
// changes. Without that, placing and drawing the caret after a keystroke each read the whole
// line again, as many times over as the layout itself. The memory its layout takes is kept for
// the next one too.
void keepLongLineAnalysis(const QTextBlock &block)
{
    if (!block.isValid())
        return;
    const bool isLong = block.length() > SyntaxHighlighter::longLineLength;
    block.layout()->setCacheEnabled(isLong);
    if (isLong)
        LargeTextMemory::keepRoomForLine(block.length());
}

} // namespace

WrapIndentLayout::WrapIndentLayout(QTextDocument *document) : QPlainTextDocumentLayout(document)
{ }

WrapIndentLayout::~WrapIndentLayout() = default;

QRectF WrapIndentLayout::blockBoundingRect(const QTextBlock &block) const
{
    // The plain layout lays the block out on first use; the continuation rows follow here.
    keepLongLineAnalysis(block);
    QPlainTextDocumentLayout::blockBoundingRect(block);
    if (indentContinuations(block))
        announceSize();
    return QPlainTextDocumentLayout::blockBoundingRect(block);
}

void WrapIndentLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    const QTextBlock first = document()->findBlock(from);
    const QTextBlock last = document()->findBlock(from + charsAdded);
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        keepLongLineAnalysis(block);
        if (block == last)
            break;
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

bool WrapIndentLayout::indentContinuations(const QTextBlock &block) const
{
    QTextLayout *layout = block.layout();
    if (!layout || layout->lineCount() < 2 || !block.isVisible())
        return false;
    // The leading white space, read character by character: a long line is not copied for it.
    const QTextDocument *doc = document();
    const int length = block.length() - 1;
    int leading = 0;
    for (QChar c; leading < length && ((c = doc->characterAt(block.position() + leading)) == u'\t' || c == u' ');)
        ++leading;
    const QTextLine first = layout->lineAt(0);
    const qreal available = first.width();
    const qreal left = first.x();
    const qreal indent =
        leading > 0 && leading < first.textLength() ? std::min(first.cursorToX(leading) - left, available / 2) : 0.0;
    if (std::abs(layout->lineAt(1).x() - (left + indent)) < 0.5)
        return false;
    const int before = layout->lineCount();
    layout->beginLayout();
    qreal height = 0;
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
    }
    layout->endLayout();
    const_cast<QTextBlock &>(block).setLineCount(layout->lineCount());
    return layout->lineCount() != before;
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
            self->m_sizeAnnouncementPending = false;
            Q_EMIT self->documentSizeChanged(self->documentSize());
        },
        Qt::QueuedConnection);
}
