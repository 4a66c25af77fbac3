#pragma once

#include <QString>
#include <QStringList>

// The names of the editor's built-in colour schemes, without their colours, so that the settings
// can list and store them without the editor's widgets.
namespace EditorThemeNames {

// The identifiers stored in the settings, in the order of the theme picker:
// "dezent", "klassisch", "kontrast".
const QStringList &ids();

// The German display name of a scheme, also the key of its translation: "Klassisch" for
// "klassisch", "Kontrast" for "kontrast", "Dezent (Standard)" for every other identifier.
QString anzeige(const QString &id);

}
