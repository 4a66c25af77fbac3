#pragma once

#include <QString>
#include <QtGlobal>

// What a file on disk was at one moment: enough to tell that another program has written,
// replaced or removed it since. Symbolic links are followed. One stat() call.
struct DiskStamp
{
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0; // status change: a write of the same size in the same tick shows here

    static DiskStamp of(const QString &path);
    static DiskStamp ofDescriptor(int fd);

    friend bool operator==(const DiskStamp &, const DiskStamp &) = default;
};
