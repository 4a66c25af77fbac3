#include "DocumentWriter.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Bytes gathered before they go to the file.
constexpr qsizetype WriteChunk = 256 * 1024;
// As many links as the kernel follows before it gives up with ELOOP.
constexpr int MaxLinkHops = 40;

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

QString absolute(const QString &path)
{
    // Not cleaned: ".." after a symbolic link to a folder means the link target's parent.
    return QDir::isAbsolutePath(path) ? path : QDir::currentPath() + u'/' + path;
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
    QString current = absolute(path);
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
        const QString next = QFile::decodeName(target);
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

    // A hidden name beside the target, so that the rename stays within one file system.
    const QString folder = folderOf(m_target);
    const QString base = folder + u"/."_s + m_target.mid(folder.size() + 1) + u'.';
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        m_temporary = base + QString::number(QRandomGenerator::global()->generate(), 36) + u"~"_s;
        // 0666 less the umask for a new file; an existing file's own mode follows below.
        m_fd = ::open(native(m_temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd < 0 && errno != EEXIST)
            break;
    }
    if (m_fd < 0) {
        const int error = errno;
        m_temporary.clear();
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
