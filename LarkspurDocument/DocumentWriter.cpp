#include "DocumentWriter.h"

#include "LarkspurDocument/FilePaths.h"

#include <QDir>
#include <QRandomGenerator>

#include <atomic>
#include <functional>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Bytes gathered before they go to the file.
constexpr qsizetype WriteChunk = 256 * 1024;
// As many links as the kernel follows before it gives up with ELOOP.
constexpr int MaxLinkHops = 40;
// What marks a temporary file of a save in its name, between the page's name and the random part.
constexpr QLatin1StringView TemporaryMark = ".larkspur-"_L1;
constexpr QLatin1StringView TemporarySuffix = ".tmp"_L1;
// A claim without its name in it (its saver died between making and filling it) is removed after
// this long.
constexpr qint64 EmptyClaimSeconds = 600;

std::atomic<bool> s_unnamedAllowed{true};

QByteArray native(const QString &path)
{
    return TextDecoding::fileNameBytes(path);
}

QString randomPart()
{
    return QString::number(QRandomGenerator::global()->generate64() & 0xFFFFFFFFFFull, 36);
}

// Whether `path` has the name a save gives its temporary file.
bool isTemporaryName(const QString &path)
{
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    return name.startsWith(u'.') && name.endsWith(TemporarySuffix) && name.indexOf(TemporaryMark) > 0;
}

bool makeFolders(const QByteArray &folder)
{
    struct stat info
    { };
    if (stat(folder.constData(), &info) == 0)
        return S_ISDIR(info.st_mode);
    const qsizetype slash = folder.lastIndexOf('/');
    if (slash > 0 && !makeFolders(folder.left(slash)))
        return false;
    return mkdir(folder.constData(), 0700) == 0 || errno == EEXIST;
}

QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? u"/"_s : path.left(slash);
}

// Where the chain of symbolic links that starts at `path` ends: `path` itself when it is no
// link, a file that does not exist yet when the last link dangles.
std::variant<QString, FileError> resolveLinks(const QString &path)
{
    QString current = FilePaths::absolute(path);
    for (int hop = 0; hop <= MaxLinkHops; ++hop) {
        struct stat info
        { };
        if (lstat(native(current).constData(), &info) != 0) {
            if (errno == ENOENT)
                return current;
            return FileError::fromErrno(errno, path, true);
        }
        if (!S_ISLNK(info.st_mode))
            return current;
        QByteArray target(qMax<qsizetype>(info.st_size, 255) + 1, Qt::Uninitialized);
        ssize_t length = 0;
        while ((length = readlink(native(current).constData(), target.data(), size_t(target.size())))
               == ssize_t(target.size()))
            target.resize(target.size() * 2);
        if (length < 0)
            return FileError::fromErrno(errno, path, true);
        target.truncate(length);
        const QString next = TextDecoding::fileName(target);
        current = QDir::isAbsolutePath(next) ? next : folderOf(current) + u'/' + next;
    }
    return FileError{FileError::Kind::LinkLoop, path, {}};
}

bool writeAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// A claim on a temporary name: a file in the claims folder that holds the name and stays locked
// while its save runs, so that removeLeftovers() can tell a dead saver's file from a live one's.
// Nothing when no claim can be made; the save goes on without one.
int makeClaim(const QString &temporary, QByteArray *claim)
{
    const QByteArray folder = native(DocumentWriter::claimsFolder());
    if (folder.isEmpty() || !makeFolders(folder))
        return -1;
    for (int attempt = 0; attempt < 10; ++attempt) {
        const QByteArray name = folder + '/' + QByteArray::number(getpid()) + '-' + randomPart().toLatin1() + ".claim";
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return -1;
        const QByteArray content = native(temporary) + '\n';
        if (flock(fd, LOCK_EX) != 0 || ::write(fd, content.constData(), size_t(content.size())) != content.size()) {
            unlink(name.constData());
            ::close(fd);
            return -1;
        }
        *claim = name;
        return fd;
    }
    return -1;
}

void dropClaim(int &fd, QByteArray &claim)
{
    if (fd < 0)
        return;
    unlink(claim.constData());
    ::close(fd);
    fd = -1;
    claim.clear();
}

void syncFolder(const QString &folder)
{
    // The rename is durable only once the folder is written; a failure here changes nothing
    // the user could act on.
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        ::close(fd);
    }
}

} // namespace

// --- SavedTextEncoder ---

SavedTextEncoder::SavedTextEncoder(LineBreakStyle style)
    : m_style(style), m_utf8(QStringConverter::Utf8, QStringConverter::Flag::Default)
{ }

void SavedTextEncoder::encode(QStringView text, QByteArray &out)
{
    // Encoded straight into `out`, which grows once by the most the text can take: a unit makes
    // at most three bytes, and a line feed at most two.
    const qsizetype before = out.size();
    out.resize(before + m_utf8.requiredSpace(text.size()));
    char *const start = out.data();
    char *end = start + before;
    if (m_style == LineBreakStyle::Lf) {
        end = m_utf8.appendToBuffer(end, text);
    } else {
        for (qsizetype from = 0; from < text.size();) {
            const qsizetype lf = text.indexOf(u'\n', from);
            const qsizetype to = lf < 0 ? text.size() : lf;
            end = m_utf8.appendToBuffer(end, text.sliced(from, to - from));
            if (lf < 0)
                break;
            *end++ = '\r';
            if (m_style == LineBreakStyle::CrLf)
                *end++ = '\n';
            from = lf + 1;
        }
    }
    out.truncate(end - start);
}

QByteArray SavedTextEncoder::encode(QStringView text)
{
    QByteArray out;
    encode(text, out);
    return out;
}

// --- DocumentWriter ---

DocumentWriter::DocumentWriter(const QString &path, LineBreakStyle lineBreaks, Mode mode)
    : m_path(path), m_mode(mode), m_encoder(lineBreaks)
{ }

DocumentWriter::~DocumentWriter()
{
    discard();
}

std::optional<FileError> DocumentWriter::open()
{
    auto resolved = resolveLinks(m_path);
    if (auto *error = std::get_if<FileError>(&resolved))
        return m_error = *error;
    m_target = std::get<QString>(std::move(resolved));

    struct stat existing
    { };
    const bool exists = stat(native(m_target).constData(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode))
        return m_error = FileError{FileError::Kind::NotRegularFile, m_path, {}};

    if (m_mode == Mode::InPlace) {
        m_fd = ::open(native(m_target).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        if (m_fd < 0)
            return m_error = FileError::fromErrno(errno, m_path, true);
        return std::nullopt;
    }

    // Beside the target, so that the rename stays within one file system.
    const QString folder = folderOf(m_target);
    if (s_unnamedAllowed.load(std::memory_order_relaxed) && access("/proc/self/fd", X_OK) == 0) {
        // 0666 less the umask for a new file; an existing file's own mode follows below.
        m_fd = ::open(native(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        m_unnamed = m_fd >= 0;
    }
    // A file system without unnamed files: the name is claimed before the file is made.
    const auto create = [this](const QByteArray &name) {
        m_fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        return m_fd >= 0;
    };
    if (m_fd < 0 && !nameTemporary(create)) {
        const int error = errno;
        if (exists && (error == EACCES || error == EPERM) && access(native(m_target).constData(), W_OK) == 0)
            return m_error = FileError{FileError::Kind::NoTemporaryFile, m_path, {}};
        return m_error = FileError::fromErrno(error, m_path, true);
    }

    if (exists) {
        // Owner before mode: changing the owner clears the set-user-ID bits.
        if (existing.st_uid != geteuid() || existing.st_gid != getegid()) {
            if (fchown(m_fd, existing.st_uid, existing.st_gid) != 0) {
                // Not the owner's to give away; the group may still be one of the saver's own.
                const bool groupKept = existing.st_gid == getegid() || fchown(m_fd, uid_t(-1), existing.st_gid) == 0;
                m_ownershipKept = existing.st_uid == geteuid() && groupKept;
            }
        }
        if (fchmod(m_fd, existing.st_mode & 07777) != 0) {
            fail(errno);
            return m_error;
        }
    }
    return std::nullopt;
}

// Finds a free hidden name beside the target, claims it, and has `make` put the file there:
// false, with errno set, when it could not (a name taken already is tried again with another).
bool DocumentWriter::nameTemporary(const std::function<bool(const QByteArray &)> &make)
{
    const QString folder = folderOf(m_target);
    const QString base = folder + u"/."_s + m_target.mid(folder.size() + 1) + TemporaryMark;
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_temporary = base + randomPart() + TemporarySuffix;
        m_claimFd = makeClaim(m_temporary, &m_claim);
        if (make(native(m_temporary)))
            return true;
        const int error = errno;
        dropClaim(m_claimFd, m_claim);
        m_temporary.clear();
        errno = error;
        if (error != EEXIST)
            return false;
    }
    return false;
}

bool DocumentWriter::write(QStringView text)
{
    if (m_error || m_fd < 0)
        return false;
    m_encoder.encode(text, m_buffer);
    if (m_mode == Mode::Atomic && m_buffer.size() >= WriteChunk)
        return flush();
    return true;
}

bool DocumentWriter::flush()
{
    if (!writeAll(m_fd, m_buffer.constData(), m_buffer.size())) {
        fail(errno);
        return false;
    }
    m_buffer.truncate(0); // keeps the buffer for the next chunk
    return true;
}

void DocumentWriter::fail(int error)
{
    if (!m_error)
        m_error = FileError::fromErrno(error, m_path, true);
    discard();
}

void DocumentWriter::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.isEmpty()) {
        unlink(native(m_temporary).constData());
        m_temporary.clear();
    }
    dropClaim(m_claimFd, m_claim);
    m_buffer.clear();
}

void DocumentWriter::cancel()
{
    discard();
}

std::variant<SaveReport, FileError> DocumentWriter::commit()
{
    if (m_error)
        return *m_error;
    if (m_fd < 0)
        return FileError{FileError::Kind::Unwritable, m_path, u"the save was not opened"_s};

    if (m_mode == Mode::InPlace) {
        const off_t size = off_t(m_buffer.size());
        // Space first: a full disk is found before the first old byte is overwritten.
        const int reserved = size > 0 ? posix_fallocate(m_fd, 0, size) : 0;
        if (reserved != 0 && reserved != EOPNOTSUPP && reserved != EINVAL) {
            fail(reserved);
            return *m_error;
        }
        if (!flush() || ftruncate(m_fd, size) != 0 || fsync(m_fd) != 0) {
            fail(errno);
            return *m_error;
        }
    } else if (!flush() || fsync(m_fd) != 0) {
        fail(errno);
        return *m_error;
    }

    if (m_unnamed) {
        // Named and renamed while the descriptor is still open, so that the name exists only for
        // that moment (claimed, for a kill that falls into it).
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
        const auto link = [&self](const QByteArray &name) {
            return linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0;
        };
        if (!nameTemporary(link) || rename(native(m_temporary).constData(), native(m_target).constData()) != 0) {
            fail(errno);
            return *m_error;
        }
        m_temporary.clear();
        dropClaim(m_claimFd, m_claim);
        // The bytes were synced above: a close can no longer change what is on disk.
        ::close(m_fd);
        m_fd = -1;
        syncFolder(folderOf(m_target));
        return SaveReport{DiskStamp::of(m_target), m_ownershipKept};
    }

    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        fail(errno);
        return *m_error;
    }
    if (m_mode == Mode::Atomic) {
        if (rename(native(m_temporary).constData(), native(m_target).constData()) != 0) {
            fail(errno);
            return *m_error;
        }
        m_temporary.clear();
        dropClaim(m_claimFd, m_claim);
        syncFolder(folderOf(m_target));
    }
    return SaveReport{DiskStamp::of(m_target), m_ownershipKept};
}

std::variant<SaveReport, FileError> DocumentWriter::save(const QString &path, QStringView text,
                                                         LineBreakStyle lineBreaks, Mode mode)
{
    DocumentWriter writer(path, lineBreaks, mode);
    if (auto error = writer.open())
        return *error;
    if (!writer.write(text))
        return *writer.error();
    return writer.commit();
}

QString DocumentWriter::claimsFolder()
{
    // The XDG base directory rules: a relative path in the variable is ignored.
    QString state = TextDecoding::fileName(qgetenv("XDG_STATE_HOME"));
    if (state.isEmpty() || !QDir::isAbsolutePath(state)) {
        const QString home = TextDecoding::fileName(qgetenv("HOME"));
        if (!QDir::isAbsolutePath(home))
            return {};
        state = home + u"/.local/state"_s;
    }
    return state + u"/Larkspur/saves"_s;
}

void DocumentWriter::setUnnamedTemporaryFiles(bool allowed)
{
    s_unnamedAllowed.store(allowed, std::memory_order_relaxed);
}

int DocumentWriter::removeLeftovers()
{
    const QByteArray folder = native(claimsFolder());
    DIR *dir = folder.isEmpty() ? nullptr : opendir(folder.constData());
    if (!dir)
        return 0;
    int removed = 0;
    while (const dirent *entry = readdir(dir)) {
        const QByteArrayView name(entry->d_name);
        if (!name.endsWith(".claim"))
            continue;
        const QByteArray claim = folder + '/' + name.toByteArray();
        const int fd = ::open(claim.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        // A live save holds its claim locked.
        struct stat info
        { };
        if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
            continue;
        }
        QByteArray content(qMin<qsizetype>(info.st_size, 64 * 1024), Qt::Uninitialized);
        const ssize_t got = ::read(fd, content.data(), size_t(content.size()));
        content.truncate(got < 0 ? 0 : got);
        if (content.endsWith('\n')) {
            content.chop(1);
            const QString temporary = TextDecoding::fileName(content);
            struct stat file
            { };
            // Only a file of the name a save gives, never anything a damaged claim might name.
            if (QDir::isAbsolutePath(temporary) && isTemporaryName(temporary) && lstat(content.constData(), &file) == 0
                && S_ISREG(file.st_mode) && unlink(content.constData()) == 0)
                ++removed;
            unlink(claim.constData());
        } else if (qint64(time(nullptr)) - qint64(info.st_mtim.tv_sec) > EmptyClaimSeconds) {
            unlink(claim.constData());
        }
        ::close(fd);
    }
    closedir(dir);
    return removed;
}
