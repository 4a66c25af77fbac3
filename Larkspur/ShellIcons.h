#pragma once

#include <QIcon>

// The toolbar's symbols: the desktop's icon theme where it has one, else simple drawings of our
// own in the palette's text colour.
namespace ShellIcons {
QIcon reformat();    // lines with an arrow pointing right: re-indent
QIcon assistant();   // sparkles
QIcon previewPane(); // a window with a pane on its right side
}
