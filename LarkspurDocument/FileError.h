#pragma once

#include <QString>

// Why a file could not be opened or saved.
struct FileError
{
    enum class Kind {
        NotFound,        // nothing at the path
        NotRegularFile,  // a folder, device, pipe or socket
        Unreadable,      // reading failed for another reason
        Unwritable,      // writing failed for another reason
        NoPermission,    // the file or its folder may not be read or written by this user
        DiskFull,        // no space left, quota or file size limit reached
        ReadOnly,        // the file system is mounted read-only
        LinkLoop,        // symbolic links that lead back to themselves
        FolderMissing,   // the folder to save in does not exist
        NoTemporaryFile, // the file may be written, but no new file can be made in its folder
    };
    Kind kind = Kind::Unreadable;
    QString path;
    QString detail; // the operating system's reason, where it gave one

    // The error of a failed system call, by its errno; `writing` tells unreadable from unwritable.
    static FileError fromErrno(int error, const QString &path, bool writing);

    // One sentence naming the file and the reason, for a log line or stderr (English).
    QString message() const;
};
