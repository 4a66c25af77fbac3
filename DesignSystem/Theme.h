#pragma once

#include <QColor>
#include <QFont>

// The named colours of the interface and two font factories over the system font. The fonts need
// a QGuiApplication; without one they are the default QFont at the requested size.
namespace Theme {

// sRGB, fully opaque; each created once on first use.
const QColor &anthracite();  // #141414
const QColor &silver();      // #8E9092
const QColor &accentGreen(); // #84BD00

namespace Typography {

// The system's fixed-pitch font at `size` points, with its own weight.
QFont editor(double size);
// The system's general font at `size` points and `weight`.
QFont ui(double size, QFont::Weight weight = QFont::Normal);

}

}
