#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>

class QPalette;
class QWidget;

// The few looks the assistant's panels share: dimmed text for secondary and tertiary lines, and
// the green check mark of the active state.
namespace PanelStyle {

// The font of explanatory lines: one point below the interface text, above the small text of
// footnotes. It follows the interface font size like the fonts of Schrift.
QFont callout();

// The palette's window text at the opacity of a secondary or a tertiary line.
QColor secondaryText(const QPalette &palette);
QColor tertiaryText(const QPalette &palette);

// Sets the colour `widget` draws its text in.
void setTextColour(QWidget *widget, const QColor &colour);

// A filled green circle with a white check mark, `side` logical pixels square, drawn for the
// device pixel ratio `ratio`.
QPixmap checkmark(int side, qreal ratio);

}
