#include "PreviewSiteFile.h"

#include "PreviewCore/PreviewSite.h"

#include <QFileInfo>

#include <atomic>
#include <utility>

#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// A file descriptor, closed when it goes.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) { }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(Descriptor &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) { }
    Descriptor &operator=(Descriptor &&other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// Cleared on the first ENOSYS: the kernel has no openat2, and every open walks instead.
std::atomic<bool> kernelHasOpenat2{true};

// openat2 (glibc has no wrapper for it). -1 with errno ENOSYS where the kernel lacks it.
int openat2(int directory, const QByteArray &path, int flags, quint64 resolve)
{
    open_how how{};
    how.flags = quint64(flags);
    how.resolve = resolve;
    // EAGAIN: a rename elsewhere raced the lookup, and the kernel would rather not guess.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const long fd = ::syscall(SYS_openat2, directory, path.constData(), &how, sizeof how);
        if (fd >= 0 || errno != EAGAIN)
            return int(fd);
    }
    return -1;
}

bool useKernel(PreviewSiteFile::Resolution resolution)
{
    return resolution == PreviewSiteFile::Resolution::Kernel && kernelHasOpenat2.load(std::memory_order_relaxed);
}

// Opens `relative` below `directory` following no symbolic link on the way, not even at its end.
Descriptor openWithoutLinks(int directory, const QByteArray &relative, int flags,
                            PreviewSiteFile::Resolution resolution)
{
    if (useKernel(resolution)) {
        const int fd = openat2(directory, relative, flags, RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS);
        if (fd >= 0 || errno != ENOSYS)
            return Descriptor(fd);
        kernelHasOpenat2 = false;
    }
    const QList<QByteArray> components = relative.split('/');
    Descriptor current;
    int at = directory;
    for (qsizetype i = 0; i < components.size(); ++i) {
        const QByteArray &name = components[i];
        if (name.isEmpty() || name == "." || name == "..")
            return Descriptor();
        const bool last = i + 1 == components.size();
        Descriptor next(::openat(at, name.constData(), (last ? flags : O_PATH | O_DIRECTORY | O_CLOEXEC) | O_NOFOLLOW));
        if (!next.isValid())
            return Descriptor();
        current = std::move(next);
        at = current.get();
    }
    return current;
}

} // namespace

PreviewSiteFile PreviewSiteFile::open(const QString &root, const QString &relativePath, Resolution resolution)
{
    PreviewSiteFile result;
    if (relativePath.isEmpty() || relativePath.contains(QChar(u'\0')) || !root.startsWith(u'/'))
        return result;

    // The root itself is resolved already, so none of its components is a link: anything that
    // became one since does not count as the root.
    const Descriptor top(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    const QByteArray rootBelowTop = QFile::encodeName(root.mid(1));
    const Descriptor rootDescriptor = rootBelowTop.isEmpty()
        ? Descriptor(::dup(top.get()))
        : openWithoutLinks(top.get(), rootBelowTop, O_PATH | O_DIRECTORY | O_CLOEXEC, resolution);
    if (!rootDescriptor.isValid())
        return result;

    // Non-blocking, so that a FIFO that was swapped in is not waited on; no controlling terminal.
    const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    Descriptor fd;
    bool byName = true;
    if (useKernel(resolution)) {
        fd = Descriptor(openat2(rootDescriptor.get(), QFile::encodeName(relativePath), flags, RESOLVE_BENEATH));
        // EXDEV: a link on the way leaves the root, or is absolute (the kernel follows none of those
        // beneath a root, even when it points back inside).
        byName = !fd.isValid() && (errno == EXDEV || errno == ENOSYS);
        if (!fd.isValid() && errno == ENOSYS)
            kernelHasOpenat2 = false;
    }
    if (byName) {
        const QString real = QFileInfo(root + u'/' + relativePath).canonicalFilePath();
        const std::optional<QString> realBelowRoot =
            real.isEmpty() ? std::nullopt : PreviewSite::relativePath(real, root);
        if (!realBelowRoot)
            return result;
        fd = openWithoutLinks(rootDescriptor.get(), QFile::encodeName(*realBelowRoot), flags, resolution);
    }
    if (!fd.isValid())
        return result;

    struct stat status
    { };
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return result;
    result.size = qint64(status.st_size);
    if (result.size > sizeLimit) {
        result.outcome = Outcome::TooLarge;
        return result;
    }
    auto file = std::make_unique<QFile>();
    if (!file->open(fd.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return result;
    fd.release();
    result.file = std::move(file);
    result.outcome = Outcome::Opened;
    return result;
}
