/*
 * Supplies fixed colours, each built once and returned by reference, and builds a fresh font on
 * every call from the system's fixed-pitch or general font.
 */
#include "Theme.h"

#include <QFontDatabase>
#include <QGuiApplication>

namespace {

QFont systemSchrift(QFontDatabase::SystemFont art, double size)
{
    // QFontDatabase needs the platform integration of a QGuiApplication.
    QFont schrift = qGuiApp ? QFontDatabase::systemFont(art) : QFont();
    // Qt rejects point sizes of zero or less, so such a size leaves the font at its own size.
    if (size > 0)
        schrift.setPointSizeF(size);
    return schrift;
}

}

namespace Theme {

const QColor &anthracite()
{
    static const QColor farbe = QColor::fromRgb(20, 20, 20);
    return farbe;
}

const QColor &silver()
{
    static const QColor farbe = QColor::fromRgb(142, 144, 146);
    return farbe;
}

const QColor &accentGreen()
{
    static const QColor farbe = QColor::fromRgb(132, 189, 0);
    return farbe;
}

namespace Typography {

QFont editor(double size)
{
    return systemSchrift(QFontDatabase::FixedFont, size);
}

QFont ui(double size, QFont::Weight weight)
{
    QFont schrift = systemSchrift(QFontDatabase::GeneralFont, size);
    schrift.setWeight(weight);
    return schrift;
}

}

}
