#pragma once

#include "LarkspurDocument/DiskStamp.h"
#include "LarkspurDocument/DocumentWriter.h"
#include "LarkspurDocument/FileError.h"

#include "EditorCore/TextDecoding.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>
#include <variant>

// A kind of file the editor opens or saves: a name filter for file dialogs and the MIME type the
// desktop knows it by.
struct ContentType
{
    QString id;           // short, stable identifier ("html", "css", ...)
    QString mimeType;     // the freedesktop MIME type
    QStringList suffixes; // file-name extensions without the dot, most usual first; empty: any
};

// The contents of one text file as read from disk: an HTML page, stylesheet, script, PHP page or
// plain text. The text has line feeds only; the file's line-break style and encoding are kept
// beside it. Files are always written as UTF-8 without byte-order mark, in that style.
class HTMLDocument
{
public:
    HTMLDocument() = default;
    // A document of `text` (line feeds only), not read from any file.
    explicit HTMLDocument(QString lineFeedText) : text(std::move(lineFeedText)) { }

    QString text;
    LineBreakStyle lineBreaks = LineBreakStyle::Lf;
    bool mixedLineBreaks = false; // the file ended its lines in more than one way
    TextEncoding encoding = TextEncoding::Utf8;
    qsizetype invalidBytes = 0; // read as UTF-8 with this many damaged bytes replaced
    DiskStamp disk;             // the file as it was when read

    // A new, untitled document holds the template.
    static HTMLDocument untitled();

    // The document that `bytes` hold, decoded by the chain of TextDecoding or, when given, in
    // `encoding`.
    static HTMLDocument fromBytes(QByteArrayView bytes, std::optional<TextEncoding> encoding = {});

    // Opens a regular file for reading, without waiting: a pipe is refused at once instead of
    // waiting for a writer, and so is anything else that is no regular file. Its descriptor
    // (the caller closes it) and size; or the reason.
    struct OpenFile
    {
        int descriptor = -1;
        qint64 size = 0;
    };
    static std::variant<OpenFile, FileError> openRegularFile(const QString &path);

    // Reads and decodes a regular file. Anything else (missing, a folder, a device, a pipe, no
    // permission) fails with the reason and no document. `bytesRead`, when given, counts the
    // bytes read so far (for a progress display on another thread).
    static std::variant<HTMLDocument, FileError> read(const QString &path, std::optional<TextEncoding> encoding = {},
                                                      std::atomic<qint64> *bytesRead = nullptr);

    // Writes the text through DocumentWriter (atomic unless told otherwise). On failure the old
    // file is left as it was.
    std::variant<SaveReport, FileError> write(const QString &path,
                                              DocumentWriter::Mode mode = DocumentWriter::Mode::Atomic) const;

    // The kinds of file that can be opened, in the order the open dialog offers them.
    static const QList<ContentType> &readableContentTypes();
    // The kinds of file that can be saved as; source code and generic text are only readable.
    static const QList<ContentType> &writableContentTypes();
};
