#pragma once

#include <QFont>

// The interface font sizes. They follow the setting "schriftgroesse" (default QSettings), which
// every call reads afresh, so a window rebuilt after the setting changed shows the new size.
// The fonts need a QGuiApplication; without one they are the default QFont at the size.
namespace Schrift {

inline constexpr double vorgabe = 14;   // the default size
inline constexpr double kleinstes = 12; // the smallest size the user may choose
inline constexpr double groesstes = 20; // the largest size the user may choose

// The base size g: the stored size when it lies in [kleinstes, groesstes], else vorgabe (a value
// outside is replaced, not clamped; missing or non-numeric reads as 0, so also vorgabe).
double grund();

QFont titel(); // g + 3, semibold
QFont text();  // g, regular
QFont klein(); // g - 2, regular
// g + 6, medium, with digits of equal width. Qt 6.4 cannot switch a proportional font to
// tabular figures, so this is the system's fixed-pitch family, whose digits all share one width.
QFont zahl();
QFont leer(); // g + 20, light

}
