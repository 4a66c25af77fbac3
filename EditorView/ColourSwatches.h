#pragma once

#include "EditorCore/CssColours.h"
#include "EditorCore/SourceLanguage.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QObject>
#include <QRect>

#include <functional>
#include <optional>

class IndentingTextView;
class QPainter;

// The colour values of the CSS on screen, each with a small swatch of its colour painted as a
// bar under the value, where it hides no text. A click on a swatch, or chooseAtCaret(), asks
// for a new colour and writes it over the value in the value's own notation, as one undo step.
//
// Only the rows on screen are read, from the highlighter's last tokenization: painting costs
// the values on screen, whatever the length of the text.
class ColourSwatches : public QObject
{
    Q_OBJECT
public:
    // Asks the user for a colour, starting from `initial` (with its alpha when `withAlpha`);
    // nothing when the user cancels.
    using ColourDialog = std::function<std::optional<QColor>(QWidget *parent, const QColor &initial, bool withAlpha)>;

    struct Swatch
    {
        CssColourValue value;
        QRect rect; // in the viewport
    };

    // Watches the mouse on the view's viewport; the view calls paint() after its text.
    explicit ColourSwatches(IndentingTextView *view);

    // The values on screen, with their swatches, for the current text and scroll position.
    const QList<Swatch> &visibleSwatches();
    // Paints the swatches on screen into the viewport.
    void paint(QPainter &painter);

    // The colour value that holds the caret (its start and its end included), if any.
    std::optional<CssColourValue> valueAtCaret();
    // Asks for a colour for `value` (a value of the current text) and writes the answer over
    // it. False when the user cancelled, the view is read-only or the value's text changed
    // meanwhile: then nothing changes.
    bool choose(const CssColourValue &value);
    // The same for the value at the caret; false when there is none.
    bool chooseAtCaret();

    // Replaces the platform's colour dialog (tests).
    void setColourDialog(ColourDialog dialog) { m_dialog = std::move(dialog); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    IndentingTextView *m_view;
    ColourDialog m_dialog;
    QList<Swatch> m_swatches;
    // What m_swatches were found for: the text, the scroll position and the layout.
    quint64 m_revision = 0;
    QPointF m_offset{-1, -1};
    QSize m_size;
    int m_firstBlock = -1;
    SourceLanguage m_language = SourceLanguage::Html;
    QFont m_font;
    int m_wraps = -1;
};
