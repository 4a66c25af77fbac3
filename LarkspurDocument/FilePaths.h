#pragma once

#include <QString>

// Paths as the program holds them (TextDecoding::fileName: any bytes, raw ones as units of their
// own), resolved against the file system by their bytes, never through Qt's file functions,
// which would turn a raw byte into U+FFFD and reach another file.
namespace FilePaths {

// The current folder.
QString currentFolder();
// `path` made absolute against the current folder, not cleaned (".." after a link to a folder
// means the link target's parent).
QString absolute(const QString &path);
// `path` made absolute and cleaned of ".", ".." and doubled slashes.
QString cleanAbsolute(const QString &path);
// Where `path` leads with every symbolic link resolved; empty when it does not exist.
QString canonical(const QString &path);
// Whether anything is at `path` (a dangling link counts).
bool exists(const QString &path);

// A path that came through Qt's own decoding of file names (a file dialog, a dropped URL, the
// settings), in which each byte that is not UTF-8 became U+FFFD: the real file it names. Each
// part of the path that does not exist is looked up among its folder's entries by that same
// decoding; when exactly one entry matches, its own bytes are taken. A path that exists, or that
// names no file or more than one, comes back as it is.
QString recover(const QString &path);

} // namespace FilePaths
