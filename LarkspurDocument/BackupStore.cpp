#include "BackupStore.h"

#include "LarkspurDocument/DocumentsLog.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <limits>
#include <optional>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A backup file: the magic bytes, then in QDataStream form (little-endian, so that the text's
// UTF-16 is written as it lies in memory, every code unit kept, lone surrogates too) the format
// version, file path, untitled number, digest of the saved text, time written and the text; then
// a BLAKE2b digest of everything before it, so that a torn or damaged file is recognised (BLAKE2b
// rather than SHA-256: it is several times faster, and the digest guards against damage, not an
// adversary, who could as well rewrite the file).
constexpr char Magic[] = "LKBACKUP";
constexpr qsizetype MagicSize = sizeof Magic - 1;
constexpr quint32 FormatVersion = 1;
constexpr auto Digest = QCryptographicHash::Blake2b_256;
constexpr qsizetype DigestSize = 32;
// Larger than any text the editor can hold; a bigger file is not read.
constexpr qint64 MaximumBackupBytes = qint64(4) << 30;

constexpr int WriterNiceness = 10;

const QString Suffix = u".backup"_s;
const QString LockName = u"lock"_s;
const QString FreshPrefix = u".new-"_s;

QByteArray digestOf(const QString &text)
{
    return QCryptographicHash::hash(
        QByteArrayView(reinterpret_cast<const char *>(text.utf16()), text.size() * qsizetype(sizeof(char16_t))),
        Digest);
}

QByteArray encode(const BackupRecord &record, qint64 writtenAtMs)
{
    QByteArray bytes;
    bytes.reserve(record.text.size() * 2 + record.filePath.size() * 2 + 128);
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_4);
        out.setByteOrder(QDataStream::LittleEndian);
        out.writeRawData(Magic, int(MagicSize));
        out << FormatVersion << record.filePath << qint32(record.untitledNumber) << digestOf(record.savedText)
            << writtenAtMs << record.text;
    }
    bytes += QCryptographicHash::hash(bytes, Digest);
    return bytes;
}

// The backup in `bytes`, or nothing with the reason in `why`.
std::optional<RecoveredBackup> decode(const QByteArray &bytes, QString *why)
{
    if (!bytes.startsWith(QByteArrayView(Magic, MagicSize))) {
        *why = u"not a backup of this program"_s;
        return std::nullopt;
    }
    if (bytes.size() < MagicSize + DigestSize) {
        *why = u"incomplete"_s;
        return std::nullopt;
    }
    const QByteArray payload = bytes.first(bytes.size() - DigestSize);
    if (QCryptographicHash::hash(payload, Digest) != bytes.last(DigestSize)) {
        *why = u"damaged or incomplete (checksum does not match)"_s;
        return std::nullopt;
    }
    QDataStream in(payload);
    in.setVersion(QDataStream::Qt_6_4);
    in.setByteOrder(QDataStream::LittleEndian);
    in.skipRawData(int(MagicSize));
    quint32 version = 0;
    in >> version;
    if (version != FormatVersion) {
        *why = u"written in an unknown format %1"_s.arg(version);
        return std::nullopt;
    }
    RecoveredBackup backup;
    qint32 number = 0;
    qint64 writtenAtMs = 0;
    in >> backup.filePath >> number >> backup.savedDigest >> writtenAtMs >> backup.text;
    if (in.status() != QDataStream::Ok || !in.atEnd() || backup.savedDigest.size() != DigestSize || number < 0
        || (!backup.filePath.isEmpty() && !QDir::isAbsolutePath(backup.filePath))) {
        *why = u"damaged (malformed content)"_s;
        return std::nullopt;
    }
    backup.untitledNumber = number;
    backup.writtenAt = QDateTime::fromMSecsSinceEpoch(writtenAtMs);
    return backup;
}

bool isValidKey(const QString &key)
{
    return !key.isEmpty() && key.size() <= 64 && std::all_of(key.cbegin(), key.cend(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-'
            || c == u'_';
    });
}

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

QString lastError()
{
    return qt_error_string(errno);
}

void syncFolder(const QString &folder)
{
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Replaces `folder`/`name` with `bytes`: a temporary file of mode 0600 beside it, synced, then
// renamed over it, so that the backup on disk is always a whole one, the old or the new. On
// failure, `error` is the errno.
bool writeAtomically(const QString &folder, const QString &name, const QByteArray &bytes, int *error)
{
    QByteArray temporary = native(folder + u"/."_s + name + u".XXXXXX"_s);
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    bool ok = true;
    while (ok && left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok) {
            data += n;
            left -= n;
        }
    }
    ok = ok && ::fsync(fd) == 0;
    if (!ok)
        *error = errno;
    if (::close(fd) != 0 && ok) {
        *error = errno;
        ok = false;
    }
    if (ok && ::rename(temporary.constData(), native(folder + u'/' + name).constData()) != 0) {
        *error = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(temporary.constData());
        return false;
    }
    syncFolder(folder);
    return true;
}

std::optional<QByteArray> readWhole(const QString &path, QString *why)
{
    const int fd = ::open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *why = lastError();
        return std::nullopt;
    }
    struct stat info
    { };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        *why = u"not a regular file of this user"_s;
        return std::nullopt;
    }
    if (info.st_size > MaximumBackupBytes) {
        ::close(fd);
        *why = u"too large"_s;
        return std::nullopt;
    }
    QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fd);
    bytes.truncate(done);
    return bytes;
}

// Makes `path` a folder that only this user can enter: missing components are created with
// mode 0700; the folder itself must be this user's own and not a symbolic link (else, as the
// system would put it: not a folder, or no permission).
bool makePrivateFolder(const QString &path, FileError *error)
{
    const QString parent = QFileInfo(path).path();
    if (parent != path && !QFileInfo(parent).isDir() && !makePrivateFolder(parent, error))
        return false;
    if (::mkdir(native(path).constData(), 0700) != 0 && errno != EEXIST) {
        *error = FileError::fromErrno(errno, path, true);
        return false;
    }
    struct stat info
    { };
    if (::lstat(native(path).constData(), &info) != 0) {
        *error = FileError::fromErrno(errno, path, true);
        return false;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        *error = FileError::fromErrno(S_ISDIR(info.st_mode) ? EACCES : ENOTDIR, path, true);
        return false;
    }
    if ((info.st_mode & 07777) != 0700 && ::chmod(native(path).constData(), 0700) != 0) {
        *error = FileError::fromErrno(errno, path, true);
        return false;
    }
    return true;
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A job for the writer, and whether it is still the newest for its document: a newer one makes
// it moot. Checked without a lock, so that the interface thread never waits for the writer.
struct Ticket
{
    std::shared_ptr<std::atomic<quint64>> latest;
    quint64 generation = 0;

    bool isCurrent() const { return latest->load() == generation; }
};

Ticket nextTicket(QHash<QString, std::shared_ptr<std::atomic<quint64>>> &generations, const QString &key)
{
    std::shared_ptr<std::atomic<quint64>> &latest = generations[key];
    if (!latest)
        latest = std::make_shared<std::atomic<quint64>>(0);
    return Ticket{latest, ++*latest};
}

} // namespace

bool RecoveredBackup::isBasedOn(const QString &savedText) const
{
    return digestOf(savedText) == savedDigest;
}

// The worker's side: runs on the store's thread, one job after another in the order handed out,
// skipping a job for a document that has a newer one queued.
class BackupWriter : public QObject
{
public:
    BackupWriter(BackupStore *store, const QString &folder) : m_store(store), m_folder(folder) { }

    void write(const QString &key, const BackupRecord &record, const Ticket &ticket)
    {
        if (!ticket.isCurrent())
            return;
        int error = 0;
        if (writeAtomically(m_folder, key + Suffix, encode(record, QDateTime::currentMSecsSinceEpoch()), &error)) {
            notify([key](BackupStore *store) { store->wasWritten(key); });
        } else {
            notify([key, record, ticket, failure = FileError::fromErrno(error, m_folder, true)](BackupStore *store) {
                store->writeFailed(key, record, failure, ticket.isCurrent());
            });
        }
    }

    void remove(const QString &key, const Ticket &ticket)
    {
        if (!ticket.isCurrent())
            return;
        if (::unlink(native(m_folder + u'/' + key + Suffix).constData()) == 0)
            syncFolder(m_folder);
        else if (errno != ENOENT)
            qCWarning(lcDocuments, "cannot remove a backup: %s", qUtf8Printable(lastError()));
        notify([key](BackupStore *store) { Q_EMIT store->removed(key); });
    }

private:
    // Runs `announce` on the store's thread, unless the store is gone by then.
    template <typename Announce>
    void notify(Announce announce)
    {
        BackupStore *store = m_store;
        QMetaObject::invokeMethod(
            store, [store, announce] { announce(store); }, Qt::QueuedConnection);
    }

    BackupStore *m_store;
    const QString m_folder;
};

BackupStore::BackupStore(const QString &root, QObject *parent)
    : QObject(parent), m_root(QDir::cleanPath(root)), m_timer(new QTimer(this))
{
    m_clock.start();
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &BackupStore::submitDue);
    FileError error;
    ensureFolder(&error);
}

bool BackupStore::ensureFolder(FileError *error)
{
    if (isActive())
        return true;
    if (!createOwnFolder(error)) {
        // Logged once per reason: the store tries again whenever a backup is due.
        const QString problem = error->message();
        if (problem != m_folderProblem)
            qCWarning(lcDocuments, "no backups of unsaved documents: %s", qUtf8Printable(problem));
        m_folderProblem = problem;
        return false;
    }
    if (!m_folderProblem.isEmpty())
        qCInfo(lcDocuments, "backups of unsaved documents are kept again, in %s", qUtf8Printable(m_folder));
    m_folderProblem.clear();
    m_thread = new QThread(this);
    m_thread->setObjectName(u"backups"_s);
    m_writer = new BackupWriter(this, m_folder);
    m_writer->moveToThread(m_thread);
    m_thread->start();
    // The writer gives way to typing: at its normal weight, waking it to write a large text could
    // take the interface thread's core for milliseconds on a busy machine. (Thread priorities of
    // the default scheduler are niceness values, per thread on Linux.)
    QMetaObject::invokeMethod(
        m_writer, [] { ::setpriority(PRIO_PROCESS, ::gettid(), WriterNiceness); }, Qt::QueuedConnection);
    return true;
}

BackupStore::~BackupStore()
{
    if (m_thread) {
        flush();
        waitForWorker();
        m_thread->quit();
        m_thread->wait();
        delete m_writer;
    }
    releaseClaimed();
    removeOwnFolderIfEmpty();
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

QString BackupStore::defaultRoot()
{
    // The XDG base directory rules: a relative path in the variable is ignored.
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + u"/.local/state"_s;
    return state + u"/Larkspur/backups"_s;
}

bool BackupStore::createOwnFolder(FileError *error)
{
    if (!makePrivateFolder(m_root, error))
        return false;
    // Made under a name that recovery leaves alone until the lock is held, then given its name.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString id = QString::number(QRandomGenerator::system()->generate64(), 16);
        const QString fresh = m_root + u'/' + FreshPrefix + id;
        const QString folder = m_root + u'/' + id;
        if (::mkdir(native(fresh).constData(), 0700) != 0) {
            *error = FileError::fromErrno(errno, m_root, true);
            continue;
        }
        const QByteArray lock = native(fresh + u'/' + LockName);
        const int fd = ::open(lock.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0
            || ::rename(native(fresh).constData(), native(folder).constData()) != 0) {
            // Another instance cleaning up took it meanwhile; it removes what is left.
            *error = FileError::fromErrno(errno, m_root, true);
            if (fd >= 0)
                ::close(fd);
            continue;
        }
        m_folder = folder;
        m_lockFd = fd;
        return true;
    }
    return false;
}

void BackupStore::noteChanged(const QString &key, const BackupRecord &record)
{
    if (!isValidKey(key))
        return;
    const qint64 now = m_clock.elapsed();
    auto it = m_pending.find(key);
    if (it == m_pending.end())
        it = m_pending.insert(key, Pending{record, now, 0});
    else
        it->record = record;
    // A document typed into without a pause is still backed up every maximum delay.
    it->dueAt = std::min(now + m_delayMs, it->firstChangeAt + m_maximumDelayMs);
    reschedule();
}

void BackupStore::reschedule()
{
    if (m_pending.isEmpty()) {
        m_timer->stop();
        return;
    }
    qint64 earliest = std::numeric_limits<qint64>::max();
    for (const Pending &pending : std::as_const(m_pending))
        earliest = std::min(earliest, pending.dueAt);
    m_timer->start(int(std::max<qint64>(0, earliest - m_clock.elapsed())));
}

void BackupStore::submitDue()
{
    const qint64 now = m_clock.elapsed();
    QStringList due;
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        if (it->dueAt <= now)
            due.append(it.key());
    }
    for (const QString &key : std::as_const(due))
        submit(key);
    reschedule();
}

void BackupStore::submit(const QString &key)
{
    FileError error;
    if (!ensureFolder(&error)) {
        writeFailed(key, m_pending.take(key).record, error, true);
        return;
    }
    const Pending pending = m_pending.take(key);
    BackupWriter *writer = m_writer;
    QMetaObject::invokeMethod(
        writer,
        [writer, key, record = pending.record, ticket = nextTicket(m_generations, key)] {
            writer->write(key, record, ticket);
        },
        Qt::QueuedConnection);
}

void BackupStore::writeFailed(const QString &key, const BackupRecord &record, const FileError &error, bool current)
{
    // Overtaken by a newer text, whose write says how it went, or by the discard: nothing to tell.
    if (!current)
        return;
    // (Without a folder of its own the store has said why already.)
    if (isActive() && !m_failing.contains(key)) {
        const QString document = record.filePath.isEmpty() ? u"an untitled document"_s : record.filePath;
        qCWarning(lcDocuments, "cannot write the backup of %s: %s", qUtf8Printable(document),
                  qUtf8Printable(error.message()));
        m_failing.insert(key, document);
    }
    // The text waits for the next try, unless a newer one waits already.
    if (!m_pending.contains(key)) {
        const qint64 now = m_clock.elapsed();
        m_pending.insert(key, Pending{record, now, now + m_retryDelayMs});
        reschedule();
    }
    Q_EMIT failed(key, error);
}

void BackupStore::wasWritten(const QString &key)
{
    if (m_failing.contains(key))
        qCInfo(lcDocuments, "the backup of %s is written again", qUtf8Printable(m_failing.take(key)));
    Q_EMIT written(key);
}

void BackupStore::discard(const QString &key)
{
    if (!isValidKey(key))
        return;
    if (m_pending.remove(key))
        reschedule();
    if (!isActive())
        return;
    BackupWriter *writer = m_writer;
    QMetaObject::invokeMethod(
        writer, [writer, key, ticket = nextTicket(m_generations, key)] { writer->remove(key, ticket); },
        Qt::QueuedConnection);
}

void BackupStore::flush()
{
    const QStringList keys = m_pending.keys();
    for (const QString &key : keys)
        submit(key);
    reschedule();
}

void BackupStore::waitForWorker()
{
    if (m_writer)
        QMetaObject::invokeMethod(
            m_writer, [] {}, Qt::BlockingQueuedConnection);
}

QList<RecoveredBackup> BackupStore::recoverable()
{
    QList<RecoveredBackup> backups;
    if (!isActive())
        return backups;
    for (const QString &name : entriesOf(m_root)) {
        const QString folder = m_root + u'/' + name;
        const bool known = folder == m_folder
            || std::any_of(m_claimed.cbegin(), m_claimed.cend(), [&](const Claimed &c) { return c.folder == folder; });
        Claimed claimed;
        if (known || !claim(folder, &claimed))
            continue;
        m_claimed.append(claimed);
        readClaimed(folder, &backups);
    }
    std::stable_sort(backups.begin(), backups.end(),
                     [](const RecoveredBackup &a, const RecoveredBackup &b) { return a.writtenAt < b.writtenAt; });
    return backups;
}

bool BackupStore::claim(const QString &folder, Claimed *claimed)
{
    struct stat info
    { };
    if (::lstat(native(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        qCWarning(lcDocuments, "skipped %s among the backups: not a folder of this user", qUtf8Printable(folder));
        return false;
    }
    const QByteArray lock = native(folder + u'/' + LockName);
    const int fd = ::open(lock.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        qCWarning(lcDocuments, "skipped the backups in %s: %s", qUtf8Printable(folder), qUtf8Printable(lastError()));
        return false;
    }
    // Held: the instance that owns the folder is running, or another one is recovering it.
    struct stat held
    { };
    struct stat named
    { };
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &held) != 0 || ::lstat(lock.constData(), &named) != 0
        || held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
        // (The last test: the lock was removed by the one that recovered the folder before us.)
        ::close(fd);
        return false;
    }
    *claimed = Claimed{folder, fd};
    return true;
}

void BackupStore::readClaimed(const QString &folder, QList<RecoveredBackup> *backups)
{
    for (const QString &name : entriesOf(folder)) {
        const QString path = folder + u'/' + name;
        if (name == LockName)
            continue;
        if (name.startsWith(u'.')) {
            // A write that was cut off; the whole backup before it, if any, is under its own name.
            ::unlink(native(path).constData());
            continue;
        }
        QString why = u"not a backup of this program"_s;
        std::optional<QByteArray> bytes;
        std::optional<RecoveredBackup> backup;
        if (name.endsWith(Suffix) && (bytes = readWhole(path, &why)) && (backup = decode(*bytes, &why))) {
            backup->source = path;
            backups->append(std::move(*backup));
            continue;
        }
        qCWarning(lcDocuments, "skipped backup %s: %s", qUtf8Printable(path), qUtf8Printable(why));
    }
}

bool BackupStore::adopt(const RecoveredBackup &backup, const QString &key)
{
    if (!isActive() || !isValidKey(key))
        return false;
    if (::rename(native(backup.source).constData(), native(m_folder + u'/' + key + Suffix).constData()) != 0) {
        qCWarning(lcDocuments, "cannot take over the backup %s: %s", qUtf8Printable(backup.source),
                  qUtf8Printable(lastError()));
        return false;
    }
    syncFolder(m_folder);
    return true;
}

void BackupStore::releaseClaimed()
{
    for (const Claimed &claimed : std::as_const(m_claimed)) {
        // Removed while still locked, so that nobody claims a folder that is going away.
        if (entriesOf(claimed.folder) == QStringList{LockName}) {
            ::unlink(native(claimed.folder + u'/' + LockName).constData());
            ::rmdir(native(claimed.folder).constData());
        }
        ::close(claimed.lockFd);
    }
    m_claimed.clear();
}

void BackupStore::removeOwnFolderIfEmpty()
{
    if (m_folder.isEmpty() || entriesOf(m_folder) != QStringList{LockName})
        return;
    ::unlink(native(m_folder + u'/' + LockName).constData());
    ::rmdir(native(m_folder).constData());
}
