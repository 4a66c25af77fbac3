/*
 * Both factories feed one conversion, so a stamp taken by path and one taken from an open
 * descriptor are equal for the same untouched file.
 */
#include "DiskStamp.h"

#include "EditorCore/TextDecoding.h"

#include <sys/stat.h>

namespace {

DiskStamp fromStat(const struct stat &info)
{
    DiskStamp stamp;
    stamp.exists = true;
    stamp.device = quint64(info.st_dev);
    stamp.inode = quint64(info.st_ino);
    stamp.size = qint64(info.st_size);
    // Seconds and nanoseconds become a single count: 2 s and 5 ns give 2000000005.
    stamp.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    stamp.changedNs = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return stamp;
}

} // namespace

DiskStamp DiskStamp::of(const QString &path)
{
    struct stat info
    { };
    // Any failure, a folder that may not be searched as much as a missing file, ends as a stamp
    // with exists false.
    if (path.isEmpty() || stat(TextDecoding::fileNameBytes(path).constData(), &info) != 0)
        return {};
    return fromStat(info);
}

DiskStamp DiskStamp::ofDescriptor(int fd)
{
    struct stat info
    { };
    if (fstat(fd, &info) != 0)
        return {};
    return fromStat(info);
}
