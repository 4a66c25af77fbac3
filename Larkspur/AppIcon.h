#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

// The program's icon, drawn from its one picture: the SVG that the desktop entry installs,
// compiled in as a resource. Qt reads SVG only through a module this program does not need
// otherwise, so this draws the part of SVG that picture uses: <rect> (with rx), <path> with
// absolute M, L and C commands, <ellipse>, <g> handing down its fill, a vertical
// <linearGradient> with its stops, the attributes fill, stroke, stroke-width, stroke-linecap and
// stroke-linejoin, and transform="rotate(angle cx cy)". Anything else in the file is left out.
namespace AppIcon {

// The resource holding the picture.
inline constexpr QStringView resource = u":/icons/larkspur.svg";

// `svg` drawn `size` pixels square; a null image when it cannot be read.
QImage render(const QByteArray &svg, int size);

// The resource's picture at the sizes the desktop asks for; null when it cannot be read.
QIcon icon();

}
