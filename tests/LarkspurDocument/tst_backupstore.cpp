// Backups of unsaved documents on a real file system: written after a pause and while typing
// goes on, exact when read back, private to the user, removed when discarded, never taken from an
// instance that still runs, and checked when read, so that a damaged or foreign file is skipped and
// logged; one that cannot be written is reported, and tried again until it is.
#include "LarkspurDocument/BackupStore.h"

#include "TestSupport/LogCapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

mode_t modeOf(const QString &path)
{
    struct stat info
    { };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool putBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

BackupRecord fileRecord(const QString &text)
{
    return BackupRecord{u"/home/nutzer/seite.html"_s, 0, text, u"<p>gespeichert</p>\n"_s};
}

// Writes one backup as an instance would that then ends without discarding it; returns its file.
QString leaveBackup(const QString &root, const QString &key, const BackupRecord &record)
{
    BackupStore store(root);
    store.setDelay(0);
    QSignalSpy written(&store, &BackupStore::written);
    store.noteChanged(key, record);
    if (!written.wait(5000))
        return {};
    return store.folder() + u'/' + key + u".backup"_s;
}

} // namespace

class BackupStoreTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString root() const { return m_dir->filePath(u"state/Larkspur/backups"_s); }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void backupIsPrivateExactAndSurvivesTheNextRunToo()
    {
        // A root that exists with looser rights is made private.
        QVERIFY(QDir().mkpath(root()));
        QVERIFY(QFile::setPermissions(root(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                          | QFileDevice::ReadOther | QFileDevice::ExeOther));
        // Every code unit counts: CR LF, a NUL, a character outside the BMP, a lone surrogate.
        const QString text = u"<p>Grüße\r\n\0zwei 😀 "_s + QChar(0xD800) + u"</p>"_s;
        BackupRecord record = fileRecord(text);
        QString ownFolder;
        {
            BackupStore store(root());
            QVERIFY(store.isActive());
            store.setDelay(30);
            QSignalSpy written(&store, &BackupStore::written);
            // A burst of changes is written once, with the last text.
            store.noteChanged(u"3"_s, fileRecord(u"erst"_s));
            store.noteChanged(u"3"_s, fileRecord(u"dann"_s));
            store.noteChanged(u"3"_s, record);
            QVERIFY(written.wait(5000));
            store.waitForWorker();
            QCoreApplication::processEvents();
            QCOMPARE(written.size(), 1);
            ownFolder = store.folder();
            QCOMPARE(modeOf(root()), mode_t(0700));
            QCOMPARE(modeOf(ownFolder), mode_t(0700));
            QCOMPARE(modeOf(ownFolder + u"/3.backup"_s), mode_t(0600));
            // No temporary file is left beside it.
            QCOMPARE(QDir(ownFolder).entryList(QDir::Files | QDir::Hidden), (QStringList{u"3.backup"_s, u"lock"_s}));
        }
        // The instance ended without discarding: the next one finds the backup.
        auto next = std::make_unique<BackupStore>(root());
        QList<RecoveredBackup> found = next->recoverable();
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].text, text);
        QCOMPARE(found[0].filePath, record.filePath);
        QVERIFY(found[0].isBasedOn(record.savedText));
        QVERIFY(!found[0].isBasedOn(u"<p>anders gespeichert</p>\n"_s));
        QVERIFY(next->adopt(found[0], u"1"_s));
        next->releaseClaimed();
        QVERIFY(!QFileInfo::exists(ownFolder));
        QVERIFY(QFileInfo::exists(next->folder() + u"/1.backup"_s));

        // Adopted, it belongs to this run: should this one crash too, the backup is offered again.
        BackupStore third(root());
        QVERIFY(third.recoverable().isEmpty());
        third.releaseClaimed();
        next.reset();
        found = third.recoverable();
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].text, text);
    }

    void discardedBackupsAreGoneWhateverTheTiming()
    {
        BackupStore store(root());
        store.setDelay(0);
        QSignalSpy written(&store, &BackupStore::written);
        QSignalSpy removed(&store, &BackupStore::removed);
        const QString file = store.folder() + u"/a.backup"_s;

        // Written, then discarded.
        store.noteChanged(u"a"_s, fileRecord(u"eins"_s));
        QVERIFY(written.wait(5000));
        QVERIFY(QFileInfo::exists(file));
        store.discard(u"a"_s);
        QVERIFY(removed.wait(5000));
        QVERIFY(!QFileInfo::exists(file));

        // Discarded while the write was still queued: the removal comes after it.
        store.noteChanged(u"a"_s, fileRecord(u"zwei"_s));
        store.flush();
        store.discard(u"a"_s);
        store.waitForWorker();
        QVERIFY(!QFileInfo::exists(file));
        QCoreApplication::processEvents();

        // Discarded before the pause was over: nothing is ever written.
        store.setDelay(60000);
        written.clear();
        store.noteChanged(u"a"_s, fileRecord(u"drei"_s));
        store.discard(u"a"_s);
        store.flush();
        store.waitForWorker();
        QCoreApplication::processEvents();
        QCOMPARE(written.size(), 0);
        QVERIFY(!QFileInfo::exists(file));
    }

    void runningInstancesKeepTheirBackups()
    {
        BackupStore running(root());
        running.setDelay(0);
        QSignalSpy written(&running, &BackupStore::written);
        running.noteChanged(u"1"_s, fileRecord(u"läuft noch"_s));
        QVERIFY(written.wait(5000));

        BackupStore second(root());
        QVERIFY(second.isActive());
        QVERIFY(second.recoverable().isEmpty());
        QVERIFY(QFileInfo::exists(running.folder() + u"/1.backup"_s));

        // Once it has ended, one instance claims the backup; another starting meanwhile gets
        // nothing until the first lets go without taking it.
        const QString left = leaveBackup(root(), u"2"_s, fileRecord(u"beendet"_s));
        QVERIFY(!left.isEmpty());
        BackupStore third(root());
        QCOMPARE(second.recoverable().size(), 1);
        QVERIFY(third.recoverable().isEmpty());
        second.releaseClaimed();
        const QList<RecoveredBackup> found = third.recoverable();
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].text, u"beendet"_s);
    }

    void backupsAreWrittenWhileTypingGoesOn_data()
    {
        QTest::addColumn<int>("maximumDelay");
        QTest::addColumn<int>("backups");
        QTest::newRow("the default longest wait") << BackupStore::DefaultMaximumDelayMs << 2;
        QTest::newRow("a short longest wait, again and again") << 50 << 5;
    }
    void backupsAreWrittenWhileTypingGoesOn()
    {
        // A change every 10 ms, and a pause that never comes: each backup is due by the longest
        // wait after the first change since the one before, so backups keep being written while
        // the typing goes on.
        QFETCH(int, maximumDelay);
        QFETCH(int, backups);
        BackupStore store(root());
        store.setDelay(60000);
        store.setMaximumDelay(maximumDelay);
        QSignalSpy written(&store, &BackupStore::written);
        QString text;
        QTimer typist;
        typist.setInterval(10);
        connect(&typist, &QTimer::timeout, &store, [&] {
            text += u'x';
            store.noteChanged(u"1"_s, fileRecord(text));
        });
        typist.start();
        QTRY_VERIFY_WITH_TIMEOUT(written.size() >= backups, 15000);
    }

    void backupThatCannotBeWrittenIsReportedAndTriedAgain_data()
    {
        QTest::addColumn<bool>("atStart");
        QTest::newRow("own folder replaced by a file while running") << false;
        QTest::newRow("no folder can be made at start") << true;
    }
    void backupThatCannotBeWrittenIsReportedAndTriedAgain()
    {
        // A real obstacle, which root meets too: a regular file where a folder should be.
        QFETCH(bool, atStart);
        TestSupport::LogCapture log("larkspur.documents");
        log.keepQuiet();
        const QString blocker = atStart ? m_dir->filePath(u"state/Larkspur"_s) : QString();
        if (atStart) {
            QVERIFY(QDir().mkpath(m_dir->filePath(u"state"_s)));
            QVERIFY(putBytes(blocker, "kein Ordner"));
        }
        BackupStore store(root());
        QCOMPARE(store.isActive(), !atStart);
        store.setDelay(0);
        store.setRetryDelay(100);
        QSignalSpy written(&store, &BackupStore::written);
        QSignalSpy failed(&store, &BackupStore::failed);
        const QString away = m_dir->filePath(u"weg"_s);
        const QString ownFolder = store.folder();
        if (!atStart) {
            QVERIFY(QDir().rename(ownFolder, away));
            QVERIFY(putBytes(ownFolder, "kein Ordner"));
        }

        store.noteChanged(u"1"_s, fileRecord(u"eins"_s));
        QVERIFY(failed.wait(5000));
        const auto error = failed.takeFirst().at(1).value<FileError>();
        QCOMPARE(int(error.kind), int(FileError::Kind::FolderMissing));
        // Every later try says so again; the log says it once.
        store.noteChanged(u"1"_s, fileRecord(u"zwei"_s));
        QVERIFY(failed.wait(5000));
        QCOMPARE(written.size(), 0);
        const QString logged = atStart ? u"no backups of unsaved documents"_s : u"cannot write the backup"_s;
        QCOMPARE(log.count(logged), 1);

        // Once the folder is usable, the text still waiting is written without a further change.
        QVERIFY(QFile::remove(atStart ? blocker : ownFolder));
        if (!atStart)
            QVERIFY(QDir().rename(away, ownFolder));
        QTRY_COMPARE_WITH_TIMEOUT(written.size(), 1, 15000);
        QVERIFY(store.isActive());
        store.waitForWorker();
        QVERIFY(bytesOf(store.folder() + u"/1.backup"_s).contains("z\0w\0e\0i\0"));
        QVERIFY(store.folder().startsWith(root()));
    }

    void unreadableBackupsAreSkippedAndLogged_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("cut short") << u"truncate"_s;
        QTest::newRow("one byte changed") << u"flip"_s;
        QTest::newRow("empty") << u"empty"_s;
        QTest::newRow("foreign content") << u"foreign"_s;
        QTest::newRow("not a backup file name") << u"rename"_s;
        QTest::newRow("symbolic link to a backup") << u"symlink"_s;
        QTest::newRow("a folder by a backup's name") << u"folder"_s;
    }
    void unreadableBackupsAreSkippedAndLogged()
    {
        QFETCH(QString, damage);
        const QString good = leaveBackup(root(), u"gut"_s, fileRecord(u"bleibt lesbar"_s));
        const QString bad = leaveBackup(root(), u"schlecht"_s, fileRecord(u"wird beschädigt"_s));
        QVERIFY(!good.isEmpty() && !bad.isEmpty());
        QByteArray bytes = bytesOf(bad);
        const QString elsewhere = m_dir->filePath(u"anderswo.backup"_s);
        if (damage == u"truncate") {
            bytes.chop(40);
            QVERIFY(putBytes(bad, bytes));
        } else if (damage == u"flip") {
            bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x20);
            QVERIFY(putBytes(bad, bytes));
        } else if (damage == u"empty") {
            QVERIFY(putBytes(bad, {}));
        } else if (damage == u"foreign") {
            QVERIFY(putBytes(bad, "<html>nicht von uns</html>"));
        } else if (damage == u"rename") {
            QVERIFY(QFile::rename(bad, bad + u".alt"_s));
        } else if (damage == u"symlink") {
            QVERIFY(QFile::rename(bad, elsewhere));
            QVERIFY(QFile::link(elsewhere, bad));
        } else if (damage == u"folder") {
            QVERIFY(QFile::remove(bad));
            QVERIFY(QDir().mkdir(bad));
        }
        // Also left over: the temporary file of a write that was cut off, removed silently.
        QVERIFY(putBytes(QFileInfo(good).path() + u"/.gut.backup.Ab12Cd"_s, "LKBACK"));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^skipped backup .*schlecht"_s));
        BackupStore store(root());
        const QList<RecoveredBackup> found = store.recoverable();
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].text, u"bleibt lesbar"_s);
        QVERIFY(!QFileInfo::exists(QFileInfo(good).path() + u"/.gut.backup.Ab12Cd"_s));
        // What could not be read is left where it was, for the next start or a look by hand.
        store.releaseClaimed();
        QVERIFY(QFileInfo(bad).exists() || QFileInfo(bad + u".alt"_s).exists());
    }

    void unsafeRootKeepsNothing()
    {
        // A root that is a symbolic link could lead anywhere: no backups rather than unsafe ones.
        QVERIFY(QDir().mkpath(m_dir->filePath(u"ziel"_s)));
        QVERIFY(QFile::link(m_dir->filePath(u"ziel"_s), m_dir->filePath(u"verweis"_s)));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^no backups of unsaved documents"_s));
        BackupStore store(m_dir->filePath(u"verweis"_s));
        QVERIFY(!store.isActive());
        store.noteChanged(u"1"_s, fileRecord(u"x"_s));
        store.flush();
        QVERIFY(store.recoverable().isEmpty());
        QVERIFY(QDir(m_dir->filePath(u"ziel"_s)).isEmpty());
    }
};

QTEST_GUILESS_MAIN(BackupStoreTest)
#include "tst_backupstore.moc"
