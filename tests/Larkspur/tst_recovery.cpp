// Crash recovery end to end: the program in child processes with folders of their own, killed
// with SIGKILL after typing, started again; what it shows then is read back over its standard
// output. The real binary takes part too, so that its own start-up recovers and keeps backups.
#include "ShellTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString Recovered = u"Ungesicherte Änderungen aus der letzten Sitzung wurden wiederhergestellt."_s;

// One user's folders: home, settings, data, state and a private runtime folder.
struct Session
{
    QTemporaryDir folder;

    QString path(const QString &name) const { return folder.filePath(name); }
    QString backups() const { return path(u"state/Larkspur/backups"_s); }

    QProcessEnvironment environment(const QString &runtime = u"runtime"_s) const
    {
        QDir(folder.path()).mkpath(runtime);
        QFile::setPermissions(path(runtime), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"HOME"_s, folder.path());
        environment.insert(u"XDG_CONFIG_HOME"_s, path(u"config"_s));
        environment.insert(u"XDG_DATA_HOME"_s, path(u"data"_s));
        environment.insert(u"XDG_STATE_HOME"_s, path(u"state"_s));
        environment.insert(u"XDG_RUNTIME_DIR"_s, path(runtime));
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        return environment;
    }

    // Every backup file below the root, whoever holds it.
    QStringList backupFiles() const
    {
        QStringList files;
        for (const QString &instance : QDir(backups()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
            for (const QString &name : QDir(backups() + u'/' + instance).entryList({u"*.backup"_s}, QDir::Files))
                files.append(instance + u'/' + name);
        }
        return files;
    }
};

// The program, driven line by line.
class Driver
{
public:
    Driver(const Session &session, const QStringList &files, const QString &runtime = u"runtime"_s)
    {
        m_process.setProcessEnvironment(session.environment(runtime));
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(LARKSPUR_RECOVERY_DRIVER), files);
    }
    ~Driver()
    {
        if (m_process.state() != QProcess::NotRunning)
            kill();
    }

    bool ready() { return m_process.waitForStarted(15000) && reply() == "ready"; }

    QByteArray ask(const QByteArray &command)
    {
        m_process.write(command + '\n');
        return reply();
    }
    QJsonArray windows() { return QJsonDocument::fromJson(ask("dump")).array(); }

    // As a crash or a power cut would end it: no chance to clean up.
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished(15000);
    }

private:
    QByteArray reply()
    {
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(15000))
                return "<no answer>";
        }
        return m_process.readLine().chopped(1);
    }

    QProcess m_process;
};

qsizetype indexFor(const QJsonArray &windows, const QString &path)
{
    for (qsizetype i = 0; i < windows.size(); ++i) {
        if (windows[i][u"path"_s].toString() == path)
            return i;
    }
    return -1;
}

QJsonObject windowFor(const QJsonArray &windows, const QString &path)
{
    return windows[indexFor(windows, path)].toObject();
}

// A command for the window that has `path`.
QByteArray forWindow(const char *command, const QJsonArray &windows, const QString &path)
{
    return QByteArray(command) + ' ' + QByteArray::number(indexFor(windows, path));
}

QStringList noticesOf(const QJsonObject &window)
{
    QStringList notices;
    for (const QJsonValue &notice : window[u"notices"_s].toArray())
        notices.append(notice.toString());
    return notices;
}

} // namespace

class RecoveryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void killedEditorLosesNothing()
    {
        Session session;
        const QString kept = session.path(u"bleibt.html"_s);
        const QString changed = session.path(u"geaendert.html"_s);
        const QString removed = session.path(u"weg.html"_s);
        writeFile(kept, "<p>Hallo</p>\n");
        writeFile(changed, "<p>Alt</p>\n");
        writeFile(removed, "<p>Bald weg</p>\n");
        {
            Driver first(session, {kept, changed, removed});
            QVERIFY(first.ready());
            QCOMPARE(first.ask("type 0 Welt "), "typed");
            QCOMPARE(first.ask("type 1 Neu "), "typed");
            QCOMPARE(first.ask("type 2 Noch "), "typed");
            QCOMPARE(first.ask("new Entwurf"), "opened");
            // About a second after the last keystroke, all four are backed up.
            QTRY_COMPARE_WITH_TIMEOUT(session.backupFiles().size(), 4, 15000);
            first.kill();
        }
        QCOMPARE(readFile(kept), "<p>Hallo</p>\n");
        writeFile(changed, "<p>Von einem anderen Programm</p>\n");
        QVERIFY(QFile::remove(removed));

        {
            // The program itself recovers them and keeps them, in a folder of its own, for as
            // long as it runs; killed in turn, it leaves them for the next start.
            const QString oldFolder = session.backupFiles().first().section(u'/', 0, 0);
            // Taken over one by one: until the last has moved, a listing may catch some in each
            // folder, or one in both or in neither.
            const auto allMoved = [&] {
                const QStringList files = session.backupFiles();
                return files.size() == 4 && std::none_of(files.cbegin(), files.cend(), [&](const QString &file) {
                           return file.section(u'/', 0, 0) == oldFolder;
                       });
            };
            QProcess editor;
            editor.setProcessEnvironment(session.environment());
            editor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            editor.start(QStringLiteral(LARKSPUR_BINARY));
            QVERIFY(editor.waitForStarted());
            QTRY_VERIFY_WITH_TIMEOUT(allMoved(), 15000);
            editor.kill();
            editor.waitForFinished();
        }

        Driver second(session, {});
        QVERIFY(second.ready());
        QJsonArray windows = second.windows();
        QCOMPARE(windows.size(), 4);
        const QJsonObject file = windowFor(windows, kept);
        QCOMPARE(file[u"text"_s].toString(), u"Welt <p>Hallo</p>\n"_s);
        QVERIFY(file[u"modified"_s].toBool());
        QCOMPARE(noticesOf(file), QStringList{Recovered});
        const QJsonObject outdated = windowFor(windows, changed);
        QCOMPARE(outdated[u"text"_s].toString(), u"Neu <p>Alt</p>\n"_s);
        QVERIFY(noticesOf(outdated).value(0).contains(u"seitdem außerhalb von Larkspur geändert"_s));
        const QJsonObject gone = windowFor(windows, removed);
        QCOMPARE(gone[u"text"_s].toString(), u"Noch <p>Bald weg</p>\n"_s);
        QVERIFY(gone[u"modified"_s].toBool());
        QVERIFY(noticesOf(gone).value(0).contains(u"Die Datei gibt es nicht mehr"_s));
        const QJsonObject untitled = windowFor(windows, QString());
        // Typed where a new window's caret waits: on the body's empty line, after its indentation.
        QCOMPARE(untitled[u"text"_s].toString(),
                 QString(DocumentController::newDocumentText())
                     .insert(DocumentController::newDocumentCaret(), u"Entwurf"_s));
        QVERIFY(untitled[u"modified"_s].toBool());

        // "Verwerfen" goes back to the file; saving and closing without saving end the others'
        // backups too: nothing is left to offer.
        QCOMPARE(second.ask(forWindow("press", windows, kept)), "pressed");
        QCOMPARE(second.ask(forWindow("save", windows, changed)), "saved");
        QCOMPARE(second.ask(forWindow("save", windows, removed)), "saved");
        QCOMPARE(readFile(removed), "Noch <p>Bald weg</p>\n");
        QCOMPARE(second.ask(forWindow("close", windows, QString())), "closed"); // last: it moves the others
        windows = second.windows();
        QCOMPARE(windowFor(windows, kept)[u"text"_s].toString(), u"<p>Hallo</p>\n"_s);
        QVERIFY(!windowFor(windows, kept)[u"modified"_s].toBool());
        QVERIFY(noticesOf(windowFor(windows, kept)).isEmpty());
        QCOMPARE(readFile(changed), "Neu <p>Alt</p>\n");
        QTRY_COMPARE_WITH_TIMEOUT(session.backupFiles(), QStringList(), 15000);
    }

    void runningInstanceKeepsItsBackups()
    {
        Session session;
        const QString page = session.path(u"seite.html"_s);
        writeFile(page, "<p>x</p>\n");
        Driver running(session, {page});
        QVERIFY(running.ready());
        QCOMPARE(running.ask("type 0 eins "), "typed");
        QTRY_COMPARE_WITH_TIMEOUT(session.backupFiles().size(), 1, 15000);

        // A second instance (its own socket, so it does not hand over) takes none of them.
        {
            Driver second(session, {}, u"runtime-2"_s);
            QVERIFY(second.ready());
            QCOMPARE(second.windows().size(), 0);
        }
        QCOMPARE(session.backupFiles().size(), 1);

        // A foreign file among the backups is skipped; the crashed instance's text still comes back.
        QVERIFY(QDir().mkpath(session.backups() + u"/fremd"_s));
        writeFile(session.backups() + u"/fremd/1.backup"_s, "kein Backup");
        running.kill();
        Driver next(session, {}, u"runtime-3"_s);
        QVERIFY(next.ready());
        const QJsonArray windows = next.windows();
        QCOMPARE(windows.size(), 1);
        QCOMPARE(windows[0][u"text"_s].toString(), u"eins <p>x</p>\n"_s);
    }
};

LARKSPUR_SHELL_TEST_MAIN(RecoveryTest)
#include "tst_recovery.moc"
