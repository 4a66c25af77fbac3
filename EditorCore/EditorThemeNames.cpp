/*
 * Lists the scheme identifiers and maps them to display names, matching case exactly.
 */
#include "EditorThemeNames.h"

using namespace Qt::StringLiterals;

namespace EditorThemeNames {

const QStringList &ids()
{
    static const QStringList list{u"dezent"_s, u"klassisch"_s, u"kontrast"_s};
    return list;
}

QString anzeige(const QString &id)
{
    if (id == u"klassisch"_s)
        return u"Klassisch"_s;
    if (id == u"kontrast"_s)
        return u"Kontrast"_s;
    // An identifier listed without a branch above gets this name too.
    return u"Dezent (Standard)"_s;
}

}
