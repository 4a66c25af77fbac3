// Crash recovery end to end: the program in child processes with folders of their own, killed
// with SIGKILL after typing, started again; what it shows then is read back over its standard
// output. The real binary takes part too, so that its own start-up recovers and keeps backups.
#include "RecoverySession.h"
#include "ShellTestSupport.h"

#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString Recovered = u"Ungesicherte Änderungen aus der letzten Sitzung wurden wiederhergestellt."_s;
const QString NoRecovery = u"Wiederherstellung nicht möglich: "_s;

// Root passes every permission check: run as root, the program gives up the rights to do so
// (before it starts, for good), so that a folder's mode stops it as it stops a user.
bool giveUpRootsRights()
{
    return ::geteuid() != 0
        || (::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) == 0
            && ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) == 0);
}

// Whether giveUpRootsRights() works here (a container may not allow it), tried in a child.
bool canGiveUpRootsRights()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(giveUpRootsRights() ? 0 : 1);
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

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

// The bars of the first window that say its changes cannot be backed up.
QStringList noRecoveryNotices(RecoveryDriver &driver)
{
    return noticesOf(driver.windows()[0].toObject()).filter(QRegularExpression(u"^"_s + NoRecovery));
}

} // namespace

class RecoveryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void killedEditorLosesNothing()
    {
        RecoverySession session;
        const QString kept = session.path(u"bleibt.html"_s);
        const QString changed = session.path(u"geaendert.html"_s);
        const QString removed = session.path(u"weg.html"_s);
        writeFile(kept, "<p>Hallo</p>\n");
        writeFile(changed, "<p>Alt</p>\n");
        writeFile(removed, "<p>Bald weg</p>\n");
        {
            RecoveryDriver first(session, {kept, changed, removed});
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

        RecoveryDriver second(session, {});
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
        RecoverySession session;
        const QString page = session.path(u"seite.html"_s);
        writeFile(page, "<p>x</p>\n");
        RecoveryDriver running(session, {page});
        QVERIFY(running.ready());
        QCOMPARE(running.ask("type 0 eins "), "typed");
        QTRY_COMPARE_WITH_TIMEOUT(session.backupFiles().size(), 1, 15000);

        // A second instance (its own socket, so it does not hand over) takes none of them.
        {
            RecoveryDriver second(session, {}, u"runtime-2"_s);
            QVERIFY(second.ready());
            QCOMPARE(second.windows().size(), 0);
        }
        QCOMPARE(session.backupFiles().size(), 1);

        // A foreign file among the backups is skipped; the crashed instance's text still comes back.
        QVERIFY(QDir().mkpath(session.backups() + u"/fremd"_s));
        writeFile(session.backups() + u"/fremd/1.backup"_s, "kein Backup");
        running.kill();
        RecoveryDriver next(session, {}, u"runtime-3"_s);
        QVERIFY(next.ready());
        const QJsonArray windows = next.windows();
        QCOMPARE(windows.size(), 1);
        QCOMPARE(windows[0][u"text"_s].toString(), u"eins <p>x</p>\n"_s);
    }

    void backupThatCannotBeWrittenShowsOneBarUntilItIs()
    {
        if (!canGiveUpRootsRights())
            QSKIP("root cannot give up its rights here, and a folder's mode does not stop root");
        RecoverySession session;
        const QString page = session.path(u"seite.html"_s);
        writeFile(page, "<p>x</p>\n");
        const auto asUser = [] {
            if (!giveUpRootsRights())
                ::_exit(120);
        };
        RecoveryDriver running(session, {page}, u"runtime"_s, asUser);
        QVERIFY(running.ready());
        QCOMPARE(running.ask("type 0 eins "), "typed");
        QTRY_COMPARE_WITH_TIMEOUT(session.backupFiles().size(), 1, 15000);
        QVERIFY(noRecoveryNotices(running).isEmpty());

        // The instance's folder stops taking files: the window says so, with where and why.
        const QString folder = session.instanceFolders().value(0);
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        QCOMPARE(running.ask("type 0 zwei "), "typed");
        QTRY_COMPARE_WITH_TIMEOUT(noRecoveryNotices(running).size(), 1, 15000);
        const QString notice = noRecoveryNotices(running).value(0);
        QVERIFY2(notice.contains(session.backups()) && notice.contains(u"Berechtigung"_s), qPrintable(notice));

        // Every further failure keeps to the one bar.
        for (const char *more : {"type 0 drei ", "type 0 vier "}) {
            const int failures = running.ask("failures").toInt();
            QCOMPARE(running.ask(more), "typed");
            QTRY_VERIFY_WITH_TIMEOUT(running.ask("failures").toInt() > failures, 15000);
            QCOMPARE(noRecoveryNotices(running).size(), 1);
        }

        // Writable again: the waiting text is written without another keystroke, and the bar goes.
        QVERIFY(
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        QTRY_VERIFY_WITH_TIMEOUT(noRecoveryNotices(running).isEmpty(), 30000);
        running.kill();
        RecoveryDriver next(session, {}, u"runtime-2"_s, asUser);
        QVERIFY(next.ready());
        const QJsonArray windows = next.windows();
        QCOMPARE(windows.size(), 1);
        QCOMPARE(windows[0][u"text"_s].toString(), u"eins zwei drei vier <p>x</p>\n"_s);

        // Saved, the window has nothing left to lose: the bar goes with the unsaved changes.
        QCOMPARE(session.instanceFolders().size(), 1);
        QVERIFY(
            QFile::setPermissions(session.instanceFolders().value(0), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        QCOMPARE(next.ask("type 0 fuenf "), "typed");
        QTRY_COMPARE_WITH_TIMEOUT(noRecoveryNotices(next).size(), 1, 15000);
        QCOMPARE(next.ask("save 0"), "saved");
        QTRY_VERIFY_WITH_TIMEOUT(noRecoveryNotices(next).isEmpty(), 15000);
        QCOMPARE(readFile(page), "fuenf eins zwei drei vier <p>x</p>\n"); // the caret starts at the top again
    }
};

LARKSPUR_SHELL_TEST_MAIN(RecoveryTest)
#include "tst_recovery.moc"
