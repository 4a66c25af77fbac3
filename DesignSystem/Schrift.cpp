#include "Schrift.h"

#include "Theme.h"

#include <QSettings>

using namespace Qt::StringLiterals;

namespace Schrift {

double grund()
{
    // The settings file keeps numbers as text, so a stored "16" is the number 16; text that is
    // no number reads as 0.
    bool zahlOk = false;
    const double gespeichert = QSettings().value(u"schriftgroesse"_s).toDouble(&zahlOk);
    const double wert = zahlOk ? gespeichert : 0;
    return wert >= kleinstes && wert <= groesstes ? wert : vorgabe;
}

QFont titel() { return Theme::Typography::ui(grund() + 3, QFont::DemiBold); }
QFont text() { return Theme::Typography::ui(grund(), QFont::Normal); }
QFont klein() { return Theme::Typography::ui(grund() - 2, QFont::Normal); }

QFont zahl()
{
    QFont schrift = Theme::Typography::editor(grund() + 6);
    schrift.setWeight(QFont::Medium);
    return schrift;
}

QFont leer() { return Theme::Typography::ui(grund() + 20, QFont::Light); }

}
