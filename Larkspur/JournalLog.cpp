/*
 * Takes over Qt's message output: install() picks the destination and registers handle(), which Qt
 * then calls for each message. With a journal, fields() supplies the entry, sent in one call;
 * stderrLine() supplies the text when there is no journal or the send fails. Both forms name the
 * category through categoryField().
 */
#include "JournalLog.h"

#include <QFileInfo>

#include <systemd/sd-journal.h>

#include <cstdio>
#include <sys/uio.h>
#include <vector>

namespace JournalLog {
namespace {

// Set before handle() is registered and only read there, on whichever thread logs.
bool s_toJournal = false;

void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (s_toJournal) {
        const QList<QByteArray> entry = fields(type, context, message);
        // The vectors point into the byte arrays of entry without copying, so entry must outlive
        // the send.
        std::vector<iovec> parts;
        parts.reserve(std::size_t(entry.size()));
        for (const QByteArray &field : entry)
            parts.push_back(iovec{const_cast<char *>(field.constData()), std::size_t(field.size())});
        // Fields are passed as vectors, so a "%" in a message is never taken for a format.
        if (sd_journal_sendv(parts.data(), int(parts.size())) >= 0)
            return;
    }
    const QByteArray line = stderrLine(type, context, message) + '\n';
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
    // Qt aborts the process after the handler returns from a fatal message, so nothing may wait in
    // a buffer.
    std::fflush(stderr);
}

const char *levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "error";
    case QtFatalMsg:
        return "fatal";
    }
    return "info";
}

} // namespace

int priority(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return 7;
    case QtInfoMsg:
        return 6;
    case QtWarningMsg:
        return 4;
    case QtCriticalMsg:
        return 3;
    case QtFatalMsg:
        return 2;
    }
    return 6;
}

QByteArray categoryField(const char *category)
{
    if (!category || !*category)
        return QByteArrayLiteral("default");
    QByteArray name(category);
    static const QByteArray ours = QByteArrayLiteral("larkspur.");
    // "larkspur.preview" loses nine characters and becomes "preview". A bare "larkspur." stays
    // whole, since cutting it would leave an empty category.
    if (name.startsWith(ours) && name.size() > ours.size())
        name.remove(0, ours.size());
    return name;
}

QList<QByteArray> fields(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QList<QByteArray> result;
    // Four fields are always present, and the source location adds up to three.
    result.reserve(7);
    result.append(QByteArrayLiteral("MESSAGE=") + message.toUtf8());
    result.append(QByteArrayLiteral("PRIORITY=") + QByteArray::number(priority(type)));
    result.append(QByteArrayLiteral("SYSLOG_IDENTIFIER=" LARKSPUR_APP_ID));
    result.append(QByteArrayLiteral("LARKSPUR_CATEGORY=") + categoryField(context.category));
    // Qt leaves the file null when the build records no location; the line number would then mean
    // nothing, so it is left out too.
    if (context.file && *context.file) {
        result.append(QByteArrayLiteral("CODE_FILE=") + QByteArray(context.file));
        result.append(QByteArrayLiteral("CODE_LINE=") + QByteArray::number(context.line));
        if (context.function && *context.function)
            result.append(QByteArrayLiteral("CODE_FUNC=") + QByteArray(context.function));
    }
    return result;
}

// A warning in "larkspur.documents" reads "larkspur[documents] warning: " followed by the message.
QByteArray stderrLine(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    return QByteArrayLiteral("larkspur[") + categoryField(context.category) + "] " + levelName(type) + ": "
        + message.toUtf8();
}

void install()
{
    s_toJournal = QFileInfo::exists(QStringLiteral("/run/systemd/journal/socket"));
    qInstallMessageHandler(handle);
}

} // namespace JournalLog
