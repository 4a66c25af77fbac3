#pragma once

#include <QString>

// The content type of a file the preview serves, from its name alone.
namespace PreviewMIMEType {

// The MIME type of the file at `path` (an absolute path or a bare file name), never empty:
// the lowercased extension (the text after the last "." of the last component) looked up in the
// preview's own table of 33 web types ("css" gives "text/css", "php" gives "text/html"), else
// the shared MIME database's type for that extension, else "application/octet-stream". Only
// the last extension counts ("archive.tar.gz" looks up "gz"). Thread-safe; the table is built
// once on first use.
QString forFile(const QString &path);

}
