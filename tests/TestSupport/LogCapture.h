#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace TestSupport {

// Records the messages of one log category, from any thread, while it lives. Captures may be
// nested or live side by side; each records what matches its own category. Recorded messages
// still reach the handler that was installed before, unless the capture keeps them quiet.
// QTest::qExec installs a handler of its own when it starts: make captures while the tests run
// (in initTestCase, init or the test itself), not before.
class LogCapture
{
public:
    struct Entry
    {
        QtMsgType type;
        QString text;
    };

    // `category`: a log category's name ("larkspur.preview"); null records every message.
    explicit LogCapture(const char *category);
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // The recorded messages that begin with `prefix` are no longer passed on (all of them when
    // `prefix` is empty). May be called more than once.
    void keepQuiet(const QString &prefix = QString());

    QStringList messages() const;
    QList<Entry> entries() const;
    // How many recorded messages begin with `prefix`.
    int count(const QString &prefix) const;
    void clear();

private:
    friend struct LogCaptures;
    const char *m_category;
    QStringList m_quiet;
    bool m_allQuiet = false;
    QList<Entry> m_entries;
};

} // namespace TestSupport
