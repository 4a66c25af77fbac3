/*
 * Sends Qt's log messages through one shared handler, which offers each message to the living
 * captures and then, unless one of them silences it, to the handler that was there before. The
 * first capture installs that handler and the last one to go restores the old one. A single mutex
 * guards the list of captures and what each has recorded, so threads may log while a test reads.
 */
#include "LogCapture.h"

#include <QMutex>

#include <algorithm>
#include <cstring>

namespace TestSupport {

// The captures alive now, behind one handler that is installed while there is any.
struct LogCaptures
{
    static inline QMutex mutex;
    static inline QList<LogCapture *> active;
    static inline QtMessageHandler previous = nullptr;

    static bool matches(const LogCapture &capture, const QMessageLogContext &context)
    {
        // A message without a category name is taken only by a capture made with null.
        return !capture.m_category || (context.category && std::strcmp(context.category, capture.m_category) == 0);
    }

    static bool quiet(const LogCapture &capture, const QString &message)
    {
        return capture.m_allQuiet
            || std::any_of(capture.m_quiet.cbegin(), capture.m_quiet.cend(),
                           [&](const QString &prefix) { return message.startsWith(prefix); });
    }

    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        QtMessageHandler passOn = nullptr;
        {
            QMutexLocker lock(&mutex);
            // One matching quiet capture silences the message for the handler before, yet every
            // matching capture still records it.
            bool silenced = false;
            for (LogCapture *capture : std::as_const(active)) {
                if (!matches(*capture, context))
                    continue;
                capture->m_entries.append({type, message});
                silenced = silenced || quiet(*capture, message);
            }
            // Copied under the lock so the call below can do without it; the mutex is not
            // recursive, and a handler that logs would otherwise deadlock.
            if (!silenced)
                passOn = previous;
        }
        // Outside the lock: the previous handler may itself log.
        if (passOn)
            passOn(type, context, message);
    }
};

// Only the pointer is kept, so the category string must outlive the capture.
LogCapture::LogCapture(const char *category) : m_category(category)
{
    QMutexLocker lock(&LogCaptures::mutex);
    // Installing again for a second capture would make the handler its own predecessor, and
    // passing a message on would never end.
    if (LogCaptures::active.isEmpty())
        LogCaptures::previous = qInstallMessageHandler(&LogCaptures::handle);
    LogCaptures::active.append(this);
}

LogCapture::~LogCapture()
{
    QMutexLocker lock(&LogCaptures::mutex);
    LogCaptures::active.removeOne(this);
    if (LogCaptures::active.isEmpty())
        qInstallMessageHandler(LogCaptures::previous);
}

void LogCapture::keepQuiet(const QString &prefix)
{
    QMutexLocker lock(&LogCaptures::mutex);
    if (prefix.isEmpty())
        m_allQuiet = true;
    else
        m_quiet.append(prefix);
}

QStringList LogCapture::messages() const
{
    QMutexLocker lock(&LogCaptures::mutex);
    QStringList texts;
    texts.reserve(m_entries.size());
    for (const Entry &entry : m_entries)
        texts.append(entry.text);
    return texts;
}

QList<LogCapture::Entry> LogCapture::entries() const
{
    QMutexLocker lock(&LogCaptures::mutex);
    // A copy, so the caller can go through it while other threads still log.
    return m_entries;
}

int LogCapture::count(const QString &prefix) const
{
    QMutexLocker lock(&LogCaptures::mutex);
    return int(std::count_if(m_entries.cbegin(), m_entries.cend(),
                             [&](const Entry &entry) { return entry.text.startsWith(prefix); }));
}

void LogCapture::clear()
{
    QMutexLocker lock(&LogCaptures::mutex);
    m_entries.clear();
}

} // namespace TestSupport
