#include "Schrift.h"

#include "Theme.h"

#include <QSettings>

using namespace Qt::StringLiterals;

namespace Schrift {

double grund()
{
    // The settings file keeps numbers as text, so a stored "16" is the number 16; text that is
    // no number reads as 0.
    bool isNumber = false;
    const double stored = QSettings().value(u"schriftgroesse"_s).toDouble(&isNumber);
    const double value = isNumber ? stored : 0;
    return value >= kleinstes && value <= groesstes ? value : vorgabe;
}

QFont titel()
{
    return Theme::Typography::ui(grund() + 3, QFont::DemiBold);
}
QFont text()
{
    return Theme::Typography::ui(grund(), QFont::Normal);
}
QFont klein()
{
    return Theme::Typography::ui(grund() - 2, QFont::Normal);
}

QFont zahl()
{
    QFont font = Theme::Typography::editor(grund() + 6);
    font.setWeight(QFont::Medium);
    return font;
}

QFont leer()
{
    return Theme::Typography::ui(grund() + 20, QFont::Light);
}

}
