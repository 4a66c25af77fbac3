#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include "LarkspurDocument/FileError.h"

#include <atomic>
#include <memory>

class QThread;
class QTimer;
class BackupWriter;

// What a backup keeps of one document with unsaved changes.
struct BackupRecord
{
    QString filePath;       // absolute; empty for an untitled document
    int untitledNumber = 0; // the untitled document's number; 0 for a file
    QString text;           // the unsaved text, exactly as the editor holds it
    // What the file held when it was last read or saved. Only a digest of it is kept, so that a
    // later start can tell whether the file changed on disk since.
    QString savedText;
};

// A backup that an instance which has ended left behind, claimed by this one.
struct RecoveredBackup
{
    QString filePath;
    int untitledNumber = 0;
    QString text;
    QDateTime writtenAt;
    QByteArray savedDigest;
    QString source; // the backup file

    // Whether the text was based on `savedText`, the file as it is read now. False when the file
    // changed on disk after the backup's document last read or saved it.
    bool isBasedOn(const QString &savedText) const;
};

// Backups of unsaved documents, so that a crash, a kill or a power cut loses nothing typed.
//
// Below the root (a folder of the program's own, mode 0700) every running instance keeps its
// backups in a folder of its own, one file per document (mode 0600), and holds a lock on that
// folder for as long as the process lives. The kernel drops the lock when the process ends,
// however it ends, so the backups of an instance that crashed become free to recover, and no
// instance ever takes those of one that still runs.
//
// noteChanged() only remembers the text (a shared copy, no work); delay() ms after the last
// change of a document, and at the latest maximumDelay() ms after its first change since its last
// backup was handed out, whether or not the typing pauses, the text goes to a worker thread,
// which encodes it and replaces the backup atomically (a temporary file, synced, renamed). The
// default maximum leaves half a second of the two that a crash may cost for that write.
// discard() removes a backup after whatever was handed out before it. Every file is checked when
// read back: a damaged, truncated or foreign file is skipped with a log line, never trusted.
//
// A backup that cannot be written (or an own folder that cannot be made, at start or later) is
// announced with failed() and tried again retryDelay() ms later, or sooner when the document
// changes; the log says so once, until a backup of that document is written again.
//
// Keys name documents within this instance; they are file names of letters, digits, '-' and
// '_'. Main thread only, apart from the worker inside.
class BackupStore : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultDelayMs = 1000;
    static constexpr int DefaultMaximumDelayMs = 1500;
    static constexpr int DefaultRetryDelayMs = 5000;

    // `root` is created where missing. When it cannot be made private to the user, or no folder
    // of this instance can be made and locked, the store stays inactive (logged) and keeps
    // nothing but the pending texts, until making its folder succeeds when a backup is due.
    explicit BackupStore(const QString &root = defaultRoot(), QObject *parent = nullptr);
    // Hands out what is pending and waits for the worker. Backups of documents that were never
    // discarded stay for the next start.
    ~BackupStore() override;

    // $XDG_STATE_HOME/Larkspur/backups, with ~/.local/state for an unset or relative variable.
    static QString defaultRoot();

    bool isActive() const { return m_lockFd >= 0; }
    QString root() const { return m_root; }
    // This instance's folder; empty when inactive.
    QString folder() const { return m_folder; }

    // The pause after the last change, the longest wait after the first, and the wait before a
    // failed backup is tried again, in milliseconds.
    int delay() const { return m_delayMs; }
    void setDelay(int ms) { m_delayMs = ms; }
    int maximumDelay() const { return m_maximumDelayMs; }
    void setMaximumDelay(int ms) { m_maximumDelayMs = ms; }
    int retryDelay() const { return m_retryDelayMs; }
    void setRetryDelay(int ms) { m_retryDelayMs = ms; }

    // The document `key` holds unsaved text. Cheap: the texts are shared, not copied.
    void noteChanged(const QString &key, const BackupRecord &record);
    // The document's changes were saved, reverted or thrown away by the user: its backup goes.
    void discard(const QString &key);
    // Hands every pending backup to the worker now (those that fail go on waiting).
    void flush();
    // Blocks until the worker has done everything handed to it.
    void waitForWorker();

    // Claims the folders of instances that are no longer running and returns their readable
    // backups, oldest first. The claimed folders stay locked by this instance until
    // releaseClaimed(), so that no other instance starting now takes them too.
    QList<RecoveredBackup> recoverable();
    // The recovered backup now belongs to document `key` of this instance: its file moves into
    // this instance's folder, so that it survives a crash of this run too.
    bool adopt(const RecoveredBackup &backup, const QString &key);
    // Lets go of the claimed folders; those left empty are removed. A backup that was not
    // adopted is offered again at the next start.
    void releaseClaimed();

Q_SIGNALS:
    // A backup of `key` was written, or removed; or writing it failed, with the reason (its path
    // is the folder that could not be written). A failed write that a newer text or a discard
    // has overtaken is not announced.
    void written(const QString &key);
    void removed(const QString &key);
    void failed(const QString &key, const FileError &error);

private:
    friend class BackupWriter;

    struct Pending
    {
        BackupRecord record;
        qint64 firstChangeAt = 0; // on m_clock
        qint64 dueAt = 0;
    };
    struct Claimed
    {
        QString folder;
        int lockFd = -1;
    };

    bool ensureFolder(FileError *error);
    bool createOwnFolder(FileError *error);
    void reschedule();
    void submitDue();
    void submit(const QString &key);
    // `current`: no newer backup or discard of `key` was handed out since.
    void writeFailed(const QString &key, const BackupRecord &record, const FileError &error, bool current);
    void wasWritten(const QString &key);
    bool claim(const QString &folder, Claimed *claimed);
    void readClaimed(const QString &folder, QList<RecoveredBackup> *backups);
    void removeOwnFolderIfEmpty();

    QString m_root;
    QString m_folder;
    int m_lockFd = -1;
    int m_delayMs = DefaultDelayMs;
    int m_maximumDelayMs = DefaultMaximumDelayMs;
    int m_retryDelayMs = DefaultRetryDelayMs;
    QHash<QString, Pending> m_pending;
    QHash<QString, QString> m_failing; // keys whose last backup failed (logged once), to their documents
    QString m_folderProblem;           // why the own folder could not be made, as last logged
    // Per document, the newest job handed to the writer; shared with the jobs.
    QHash<QString, std::shared_ptr<std::atomic<quint64>>> m_generations;
    QElapsedTimer m_clock;
    QTimer *m_timer = nullptr;
    QList<Claimed> m_claimed;
    QThread *m_thread = nullptr;
    BackupWriter *m_writer = nullptr;
};
