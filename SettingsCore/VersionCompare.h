#pragma once

#include <QList>
#include <QStringView>

// Comparison of dotted version texts such as "1.4.2", as the update check needs it. QtCore only,
// so that the command-line tool uses the same comparison. Both operations are total: any text,
// of any length, gives an answer in one pass.
namespace VersionCompare {

// The numbers of a version text. The text is split at every "." (an empty piece is dropped, so
// "1..2" gives 1, 2 and the empty text gives nothing); each piece gives the number that its
// longest leading run of numeric characters reads as: "3rc1" gives 3, "0-beta" and "x2" give 0.
// A run that is not plain ASCII digits (a non-ASCII numeral, a digit carrying a combining mark)
// or does not fit into 64 bits gives 0. Characters are user-perceived characters, and a
// character is numeric when its first code point has a Unicode numeric type.
QList<qint64> parts(QStringView version);

// Whether `a` names a newer version than `b`: their parts compared position by position, a
// missing position counting as 0, decided at the first position that differs; false when none
// differs ("1.2.0" is not newer than "1.2", nor the empty text than the empty text).
bool isNewer(QStringView a, QStringView b);

}
