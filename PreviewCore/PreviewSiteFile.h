#pragma once

#include <QFile>
#include <QString>

#include <memory>

// A file of a preview site, opened for serving beneath a descriptor of the site's root, so that
// no folder or file swapped for a symbolic link between a check and the open can lead outside
// the root: the path is resolved by the kernel with openat2 and RESOLVE_BENEATH, which keeps
// links that stay inside the site working. A link the kernel refuses to follow beneath the root
// (an absolute one) is followed by name, and its target is opened only when it lies below the
// root, again beneath the root's descriptor and now following no link at all, so a swap in
// between fails instead of leading out. Where the kernel lacks openat2, every open walks the
// path one component at a time with openat and O_NOFOLLOW.
//
// Only a regular file is opened; a folder, a FIFO (never waited on) or a device is missing, and
// a file larger than `sizeLimit` is too large. Thread-safe; touches nothing but the file system.
class PreviewSiteFile
{
public:
    // The largest file the preview serves: 256 MiB.
    static constexpr qint64 sizeLimit = qint64(256) * 1024 * 1024;

    // How a path below the root is resolved.
    enum class Resolution {
        Kernel, // openat2 with RESOLVE_BENEATH where the kernel has it, else Walk
        Walk,   // one component at a time with openat and O_NOFOLLOW (Kernel's fallback)
    };

    enum class Outcome {
        Opened,
        Missing,  // nothing servable there: no such file, outside the root, not a regular file
        TooLarge, // a regular file over sizeLimit
    };

    // Opens `relativePath` ("css/site.css": components separated by "/", no "." or "..", as
    // PreviewSite::relativePath gives them) below the folder `root` (absolute, resolved).
    static PreviewSiteFile open(const QString &root, const QString &relativePath,
                                Resolution resolution = Resolution::Kernel);

    Outcome outcome = Outcome::Missing;
    // The file's size when it was opened (also for TooLarge); 0 when missing.
    qint64 size = 0;
    // The opened file, read-only at its start; set only for Opened.
    std::unique_ptr<QFile> file;
};
