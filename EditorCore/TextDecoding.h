#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace TextDecoding {
// The text of a file's bytes: a UTF-8 or UTF-16 byte-order mark is honoured, otherwise the bytes
// are tried strictly as UTF-8, Windows-1252, ISO 8859-1 and Mac OS Roman, and as a last resort
// decoded as UTF-8 with every ill-formed sequence replaced by U+FFFD. Never fails.
QString string(QByteArrayView bytes);

// The bytes a saved document holds: UTF-8 without byte-order mark, line endings as they stand.
QByteArray bytes(QStringView text);
}
