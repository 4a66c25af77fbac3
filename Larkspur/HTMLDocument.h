#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <variant>

// A kind of file the editor opens or saves: a name filter for file dialogs and the MIME type the
// desktop knows it by.
struct ContentType
{
    QString id;               // short, stable identifier ("html", "css", ...)
    QString mimeType;         // the freedesktop MIME type
    QStringList suffixes;     // file-name extensions without the dot, most usual first; empty: any
};

// Why a file could not be opened or saved.
struct FileError
{
    enum class Kind { NotFound, NotRegularFile, Unreadable, Unwritable };
    Kind kind = Kind::Unreadable;
    QString path;
    QString detail;           // the operating system's reason, where it gave one

    // One sentence naming the file and the reason, for a message or stderr.
    QString message() const;
};

// One text file on disk: an HTML page, stylesheet, script, PHP page or plain text. Only the text
// is kept: files are decoded when read and always written as UTF-8 without byte-order mark, with
// the line endings the text has.
class HTMLDocument
{
public:
    QString text;

    // A new, untitled document holds the template.
    static HTMLDocument untitled();

    // Reads and decodes a regular file. Anything else (missing, a folder, a device, a pipe, no
    // permission) fails with the reason and no document.
    static std::variant<HTMLDocument, FileError> read(const QString &path);

    // Writes the text atomically: the file on disk is either the old one or the complete new
    // one, never a mixture. On failure the old file is left as it was.
    std::variant<std::monostate, FileError> write(const QString &path) const;

    // The kinds of file that can be opened, in the order the open dialog offers them.
    static const QList<ContentType> &readableContentTypes();
    // The kinds of file that can be saved as; source code and generic text are only readable.
    static const QList<ContentType> &writableContentTypes();
};
