#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

// The application's message handler: every Qt log message goes to the systemd journal when the
// journal's socket exists, else to standard error.
//
// A journal entry carries MESSAGE, PRIORITY (syslog levels: debug 7, info 6, warning 4,
// critical 3, fatal 2), SYSLOG_IDENTIFIER (the application id) and LARKSPUR_CATEGORY, the
// logging category without the "larkspur." prefix ("documents", "preview", "update"), plus
// the source location when the build records one.
namespace JournalLog {

// Installs the handler. Decides once, by looking for the journal's socket, where messages go.
void install();

// The journal fields of one message, each "NAME=value" in UTF-8, in the order sent.
QList<QByteArray> fields(QtMsgType type, const QMessageLogContext &context, const QString &message);

// The line written to standard error when there is no journal (without the line feed).
QByteArray stderrLine(QtMsgType type, const QMessageLogContext &context, const QString &message);

// The syslog priority of a Qt message type.
int priority(QtMsgType type);

// The category as the journal field shows it: "larkspur.documents" gives "documents"; other
// categories stand as they are, and a message without one is "default".
QByteArray categoryField(const char *category);

} // namespace JournalLog
