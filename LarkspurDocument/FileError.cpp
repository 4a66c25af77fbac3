/*
 * Sorts errno values into the kinds of failure the program tells apart, and words a failure as one
 * line of English. fromErrno() fills in kind, path and the system's own text; message() later
 * joins the three without consulting errno again.
 */
#include "FileError.h"

#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;

FileError FileError::fromErrno(int error, const QString &path, bool writing)
{
    // Kept for any errno without a case below: EIO gives Unwritable when writing and Unreadable
    // when reading.
    Kind kind = writing ? Kind::Unwritable : Kind::Unreadable;
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        // A save creates a missing file, so ENOENT while writing points to the folder.
        kind = writing ? Kind::FolderMissing : Kind::NotFound;
        break;
    case EACCES:
    case EPERM:
        kind = Kind::NoPermission;
        break;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        kind = Kind::DiskFull;
        break;
    case EROFS:
        kind = Kind::ReadOnly;
        break;
    case ELOOP:
        kind = Kind::LinkLoop;
        break;
    case EISDIR:
        kind = Kind::NotRegularFile;
        break;
    default:
        break;
    }
    return FileError{kind, path, QString::fromLocal8Bit(std::strerror(error))};
}

QString FileError::message() const
{
    QString reason;
    switch (kind) {
    case Kind::NotFound:
        reason = u"no such file"_s;
        break;
    case Kind::NotRegularFile:
        reason = u"not a regular file"_s;
        break;
    case Kind::Unreadable:
        reason = u"cannot be read"_s;
        break;
    case Kind::Unwritable:
        reason = u"cannot be written"_s;
        break;
    case Kind::NoPermission:
        reason = u"permission denied"_s;
        break;
    case Kind::DiskFull:
        reason = u"no space left or file too large"_s;
        break;
    case Kind::ReadOnly:
        reason = u"read-only file system"_s;
        break;
    case Kind::LinkLoop:
        reason = u"symbolic links form a loop"_s;
        break;
    case Kind::FolderMissing:
        reason = u"its folder does not exist"_s;
        break;
    case Kind::NoTemporaryFile:
        reason = u"no temporary file can be made in its folder"_s;
        break;
    }
    // Errors built without an errno may have no detail, and then get no parentheses. With one,
    // ENOSPC on /a.html reads "/a.html: no space left or file too large (No space left on
    // device)".
    if (!detail.isEmpty() && detail != reason)
        reason += u" ("_s + detail + u')';
    return path + u": "_s + reason;
}
