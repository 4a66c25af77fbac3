/*
 * Finds the CSS colour values in the visible text, paints a small bar under each and replaces a
 * value when its bar is clicked. Painting and hit testing both go through visibleSwatches(), whose
 * cached list is rebuilt only when the text, scroll position or layout differs from the last call,
 * so a click is tested against the same rectangles that paint() uses. The caret route reads the
 * caret's own block instead and does not need it to be on screen. Both routes end in choose(),
 * which checks the text again after the dialog before it writes.
 */
#include "ColourSwatches.h"

#include "EditorView/IndentingTextView.h"
#include "EditorView/SyntaxHighlighter.h"
#include "DesignSystem/Sprache.h"

#include <QColorDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QTextCursor>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

std::optional<QColor> askPlatform(QWidget *parent, const QColor &initial, bool withAlpha)
{
    QColorDialog::ColorDialogOptions options;
    if (withAlpha)
        options |= QColorDialog::ShowAlphaChannel;
    const QColor chosen = QColorDialog::getColor(initial, parent, t(u"Farbe wählen"_s), options);
    // QColorDialog reports a cancelled dialog as an invalid colour, which becomes nullopt here.
    if (!chosen.isValid())
        return std::nullopt;
    return chosen;
}

// The colour values overlapping [from, to) of the view's text, from its last tokenization.
QList<CssColourValue> valuesIn(IndentingTextView *view, qsizetype from, qsizetype to)
{
    SyntaxHighlighter *highlighter = view->highlighter();
    const std::vector<SyntaxHighlighter::PackedSpan> &packed = highlighter->spans();
    const QList<SyntaxContextChange> &changes = highlighter->contextChanges();
    // The values of a line are read from its start, at most this far back.
    const qsizetype spansFrom = std::max<qsizetype>(0, from - 1000);
    // Finds the first span that ends after spansFrom, so a span reaching across that point is
    // kept. With spansFrom 500, a span over 490 to 500 is skipped and one over 495 to 505 is
    // taken. The binary search relies on the spans being in text order.
    auto span = std::lower_bound(packed.begin(), packed.end(), spansFrom,
                                 [](const SyntaxHighlighter::PackedSpan &s, qsizetype p) { return s.end() <= p; });
    QList<SyntaxSpan> spans;
    for (; span != packed.end() && qsizetype(span->location) < to; ++span)
        spans.append({span->location, span->length(), span->token()});
    return CssColours::find(view->text(), from, to, spans, changes, startContext(view->fileLanguage()));
}

QColor qColour(const CssColour &colour)
{
    return QColor(colour.red, colour.green, colour.blue, colour.alpha);
}

} // namespace

ColourSwatches::ColourSwatches(IndentingTextView *view) : QObject(view), m_view(view), m_dialog(askPlatform)
{
    // The mouse events of a scroll area arrive at its viewport, so the filter sits there and not
    // on the view.
    view->viewport()->installEventFilter(this);
}

const QList<ColourSwatches::Swatch> &ColourSwatches::visibleSwatches()
{
    const QTextBlock first = m_view->firstVisibleBlock();
    const QPointF offset = m_view->contentOffset();
    const QSize size = m_view->viewport()->size();
    // Everything that can move a bar is compared here; a new input to the layout must be added
    // both here and to the assignments below. m_wraps starts at -1, which is no wrap mode, so the
    // first call always computes.
    if (m_revision == m_view->textRevision() && m_offset == offset && m_size == size
        && m_firstBlock == first.blockNumber() && m_language == m_view->fileLanguage() && m_font == m_view->font()
        && m_wraps == int(m_view->lineWrapMode()))
        return m_swatches;
    m_revision = m_view->textRevision();
    m_offset = offset;
    m_size = size;
    m_firstBlock = first.blockNumber();
    m_language = m_view->fileLanguage();
    m_font = m_view->font();
    m_wraps = int(m_view->lineWrapMode());
    m_swatches.clear();

    const TextRange range = m_view->visibleRange();
    if (range.length <= 0)
        return m_swatches;
    QTextCursor cursor(m_view->document());
    // Moves a separate cursor, so the user's caret and selection stay where they are.
    const auto caretRect = [&](qsizetype position) {
        cursor.setPosition(int(position));
        return m_view->cursorRect(cursor);
    };
    for (const CssColourValue &value : valuesIn(m_view, range.location, range.end())) {
        const QRect start = caretRect(value.location);
        const QRect end = caretRect(value.location + value.length);
        // A bar under the value, in the row's lowest pixels; a value broken over two rows
        // gets it under its first row.
        const int width =
            end.top() == start.top() ? end.left() - start.left() : std::max(1, size.width() - start.left());
        // A sixth of the row, but at least 3 pixels. For a row with top 100 and height 18 the bar
        // is 3 high and starts at 117 + 1 - 3 = 115, since QRect::bottom() is the last row inside
        // the rectangle.
        const int height = std::max(3, start.height() / 6);
        m_swatches.append({value, QRect(start.left(), start.bottom() + 1 - height, std::max(width, height), height)});
    }
    return m_swatches;
}

void ColourSwatches::paint(QPainter &painter)
{
    const QList<Swatch> &swatches = visibleSwatches();
    if (swatches.isEmpty())
        return;
    const QColor frame = m_view->palette().color(QPalette::Text);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const Swatch &swatch : swatches) {
        if (swatch.value.colour.alpha < 255) {
            // A see-through colour over a check, so that it shows as such.
            painter.fillRect(swatch.rect, Qt::white);
            painter.fillRect(swatch.rect, QBrush(Qt::lightGray, Qt::Dense4Pattern));
        }
        painter.fillRect(swatch.rect, qColour(swatch.value.colour));
        QColor edge = frame;
        edge.setAlphaF(0.35f);
        painter.setPen(edge);
        // drawRect() with a one-pixel pen reaches one pixel past the rectangle's width and height;
        // the adjustment keeps the frame inside the bar.
        painter.drawRect(swatch.rect.adjusted(0, 0, -1, -1));
    }
    painter.restore();
}

std::optional<CssColourValue> ColourSwatches::valueAtCaret()
{
    const QTextCursor caret = m_view->textCursor();
    const QTextBlock block = caret.block();
    // A block's length counts its paragraph separator, hence the -1: a block at 10 with three
    // characters has length 4 and is read from 10 to 13.
    const QList<CssColourValue> values = valuesIn(m_view, block.position(), block.position() + block.length() - 1);
    return CssColours::at(values, caret.position());
}

bool ColourSwatches::choose(const CssColourValue &value)
{
    // sliced() below requires a range inside the text, so the bounds are tested first.
    if (m_view->isReadOnly() || value.location < 0 || value.location + value.length > m_view->text().size())
        return false;
    const QString original = m_view->text().sliced(value.location, value.length);
    // Alpha is offered when the notation already writes it or the colour is not opaque. Otherwise
    // the new colour is written with alpha 255, whatever the dialog returned.
    const bool withAlpha = CssColours::writesAlpha(original) || value.colour.alpha != 255;
    const std::optional<QColor> chosen = m_dialog(m_view, qColour(value.colour), withAlpha);
    if (!chosen || !chosen->isValid())
        return false;
    // The dialog may have let the text change under it: write only over the value it was
    // asked for.
    const QString &text = m_view->text();
    // The length is tested before the slice, because the text may have become shorter while the
    // dialog was open.
    if (value.location + value.length > text.size()
        || QStringView(text).sliced(value.location, value.length) != original)
        return false;
    const QColor rgb = chosen->toRgb();
    const CssColour colour{rgb.red(), rgb.green(), rgb.blue(), withAlpha ? rgb.alpha() : 255};
    const QString written = CssColours::write(original, colour);
    // Picking a colour that gives the same spelling leaves the text untouched and adds no undo
    // step.
    if (written == original)
        return false;
    return m_view->insertTypedText(written, TextRange{value.location, value.length});
}

bool ColourSwatches::chooseAtCaret()
{
    const std::optional<CssColourValue> value = valueAtCaret();
    return value && choose(*value);
}

bool ColourSwatches::eventFilter(QObject *watched, QEvent *event)
{
    // The type first: the view sends its viewport's last events while it is being destroyed.
    if (event->type() == QEvent::MouseButtonPress && watched == m_view->viewport()) {
        const auto *press = static_cast<QMouseEvent *>(event);
        // Presses with another button or with a modifier, such as Shift to extend the selection,
        // go on to the view.
        if (press->button() == Qt::LeftButton && press->modifiers() == Qt::NoModifier) {
            const QPoint at = press->position().toPoint();
            for (const Swatch &swatch : visibleSwatches()) {
                // A thin bar: a little room above and below it to hit.
                if (swatch.rect.adjusted(0, -2, 0, 2).contains(at)) {
                    // A copy, because the list may be rebuilt by a repaint while the dialog is
                    // open, which would leave a reference into it dangling.
                    const CssColourValue value = swatch.value;
                    choose(value);
                    // The press is consumed even when nothing was chosen, so it does not also move
                    // the caret in the view.
                    return true;
                }
            }
        }
    }
    return QObject::eventFilter(watched, event);
}
