#pragma once

#include <QPixmap>

// The look of the assistant's panels beyond TextStyle: the green check mark of the active state.
namespace PanelStyle {

// A filled green circle with a white check mark, `side` logical pixels square, drawn for the
// device pixel ratio `ratio`.
QPixmap checkmark(int side, qreal ratio);

}
