/*
 * Paints the line numbers in a strip over the left margin of the text view and keeps that strip in
 * step with the view. Changes of the block count or font lead to updateWidth(), which reserves the
 * margin and then places the strip. Update requests from the view scroll or repaint it, and a
 * caret move to another line repaints it. Painting takes its row positions from the view's own
 * block geometry, so the numbers stay beside their lines.
 */
#include "LineNumberGutter.h"

#include "EditorView/IndentingTextView.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTextBlock>

namespace {

constexpr int padding = 6;

// Divides by ten until one digit is left: 9 gives 1, 10 gives 2, 1234 gives 4.
int digits(int number)
{
    int n = 1;
    for (; number >= 10; number /= 10)
        ++n;
    return n;
}

} // namespace

LineNumberGutter::LineNumberGutter(IndentingTextView *view) : QWidget(view), m_view(view)
{
    setObjectName(QStringLiteral("lineNumberGutter"));
    // Qt does not clear the background for such a widget, so paintEvent() has to fill the whole
    // exposed area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(view, &QPlainTextEdit::blockCountChanged, this, &LineNumberGutter::updateWidth);
    connect(view, &QPlainTextEdit::updateRequest, this, &LineNumberGutter::followUpdate);
    connect(view, &QPlainTextEdit::cursorPositionChanged, this, &LineNumberGutter::caretMoved);
    view->installEventFilter(this);
    updateWidth();
}

LineNumberGutter::~LineNumberGutter() = default;

void LineNumberGutter::setColours(const QColor &background, const QColor &number, const QColor &currentNumber)
{
    m_background = background;
    m_number = number;
    m_currentNumber = currentNumber;
    update();
}

void LineNumberGutter::setShown(bool shown)
{
    // The visibility is set first because updateWidth() reads it to choose between no room and the
    // needed room.
    setVisible(shown);
    updateWidth();
}

int LineNumberGutter::neededWidth() const
{
    // Room for two digits at least, so that short pages do not shift when they grow.
    const int count = std::max(2, digits(m_view->blockCount()));
    // With digits 9 pixels wide, 1500 lines need 2 * 6 + 4 * 9 = 48 pixels.
    return 2 * padding + count * m_view->fontMetrics().horizontalAdvance(QLatin1Char('9'));
}

void LineNumberGutter::updateWidth()
{
    // isHidden() and not !isVisible(): a gutter whose window is not on screen yet still counts as
    // shown and gets its margin.
    const int width = isHidden() ? 0 : neededWidth();
    if (width != m_width) {
        m_width = width;
        m_view->setLeftMargin(width);
    }
    place();
}

void LineNumberGutter::place()
{
    const QRect contents = m_view->contentsRect();
    setGeometry(contents.left(), contents.top(), m_width, contents.height());
}

void LineNumberGutter::followUpdate(const QRect &rect, int dy)
{
    if (isHidden())
        return;
    // A non-zero dy means the text scrolled, so the painted numbers move along and only the
    // uncovered part is painted again. Otherwise the rows of the rectangle are repainted over the
    // gutter's own width, as its x and width belong to the text.
    if (dy != 0)
        scroll(0, dy);
    else
        update(0, rect.y(), width(), rect.height());
}

void LineNumberGutter::caretMoved()
{
    const int block = m_view->textCursor().blockNumber();
    if (block == m_caretBlock)
        return;
    m_caretBlock = block;
    // The old and the new caret line change their weight.
    update();
}

bool LineNumberGutter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view) {
        if (event->type() == QEvent::Resize)
            place();
        else if (event->type() == QEvent::FontChange)
            updateWidth();
    }
    // The base class answers false, so the view still handles its resize or font change itself.
    return QWidget::eventFilter(watched, event);
}

void LineNumberGutter::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateWidth();
}

void LineNumberGutter::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect area = event->rect();
    painter.fillRect(area, m_background);
    QFont plain = m_view->font();
    QFont strong = plain;
    strong.setBold(true);
    const int caretBlock = m_view->textCursor().blockNumber();
    const int lineHeight = m_view->fontMetrics().height();
    const QPointF offset = m_view->contentOffset();
    const int right = width() - padding;
    // Starts at the first block on screen and stops below the exposed area, so the cost does not
    // grow with the length of the document.
    for (QTextBlock block = m_view->firstVisibleBlock(); block.isValid(); block = block.next()) {
        if (!block.isVisible())
            continue;
        const QRectF bounds = m_view->blockBoundingGeometry(block).translated(offset);
        if (bounds.top() > area.bottom())
            break;
        if (bounds.bottom() < area.top())
            continue;
        // The first row of the block: its first line's position, or the block's top.
        qreal top = bounds.top();
        if (const QTextLayout *layout = block.layout(); layout && layout->lineCount() > 0)
            top += layout->lineAt(0).y();
        const bool current = block.blockNumber() == caretBlock;
        painter.setFont(current ? strong : plain);
        painter.setPen(current ? m_currentNumber : m_number);
        painter.drawText(QRectF(0, top, right, lineHeight), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(block.blockNumber() + 1));
    }
}
