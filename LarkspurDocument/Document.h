#pragma once

#include "LarkspurDocument/DiskStamp.h"
#include "LarkspurDocument/DocumentWriter.h"
#include "LarkspurDocument/HTMLDocument.h"

#include <QObject>
#include <QString>

#include <optional>
#include <variant>

class QFileSystemWatcher;
class QTimer;

// One open document: its file, its text and what it knows about the file on disk. The document
// window is a view of it; the document controller keeps the list and asks the questions.
//
// The text always has line feeds only. The file's line-break style and the encoding it was
// read in are kept beside it and applied when it is saved (always as UTF-8). The document is
// modified while its text differs from the text last read or saved, and after its file was
// removed or changed on disk while the user kept the own text.
//
// A document with a file watches it: when another program writes, replaces or removes it, the
// document looks at the disk about a tenth of a second later (lookAtDisk()). An unmodified
// document then reads the file again; a modified one keeps its text and says so. Its own saves
// never count as outside changes. Main thread only.
class Document : public QObject
{
    Q_OBJECT
public:
    // How the file on disk compares with what was last read or written.
    enum class DiskState {
        Unchanged, // also for an untitled document, and for a new file still to be created
        Changed,   // written or replaced by someone else
        Missing,   // removed or moved away
    };

    static constexpr int DiskCheckDelayMs = 100;

    // An untitled document with the new-document template.
    explicit Document(QObject *parent = nullptr);
    // A document with `contents` as read from `path`. An empty path makes it untitled; a
    // path where no file exists yet makes a new file, created on the first save.
    Document(HTMLDocument contents, const QString &path, QObject *parent = nullptr);
    ~Document() override;

    // Empty for a document that was never saved.
    const QString &path() const { return m_path; }
    bool isUntitled() const { return m_path.isEmpty(); }
    int untitledNumber() const { return m_untitledNumber; }
    void setUntitledNumber(int number) { m_untitledNumber = number; }

    const QString &text() const { return m_text; }
    // `text` must have line feeds only. Emits textChanged() only for a different text.
    void setText(const QString &text);
    const QString &savedText() const { return m_savedText; }
    bool isModified() const { return m_modified; }

    LineBreakStyle lineBreaks() const { return m_lineBreaks; }
    // The file had more than one kind of line break; it is saved in lineBreaks().
    bool hadMixedLineBreaks() const { return m_mixedLineBreaks; }
    // The encoding the file was read in; UTF-8 once saved.
    TextEncoding encoding() const { return m_encoding; }
    // Bytes of a damaged UTF-8 file that were replaced by U+FFFD when it was read.
    qsizetype invalidBytes() const { return m_invalidBytes; }

    // Why the file could not be read, for a document that holds nothing of it: such a document
    // never writes over its own file (save() fails with this error) until reload() succeeds.
    const std::optional<FileError> &readError() const { return m_readError; }
    void setReadError(const FileError &error);

    // The file as it was when last read or written.
    const DiskStamp &diskStamp() const { return m_disk; }
    // One stat() of the file, compared with diskStamp().
    DiskState checkDisk() const;

    // Writes the text to path() (which must not be empty) or to `path`, which the document then
    // has. On success the document is unmodified, UTF-8, and knows the file as written; on
    // failure nothing about it changes.
    std::variant<SaveReport, FileError> save(DocumentWriter::Mode mode = DocumentWriter::Mode::Atomic);
    std::variant<SaveReport, FileError> saveAs(const QString &path,
                                               DocumentWriter::Mode mode = DocumentWriter::Mode::Atomic);
    // Reads the file again (in `encoding` when given) and takes its text, unmodified. On failure
    // the text stays.
    std::optional<FileError> reload(std::optional<TextEncoding> encoding = {});
    // After a change on disk the user keeps the own text: it stays modified, and a save no
    // longer counts that change as unseen.
    void keepOwnText();

    // Compares the disk with what was last read or written and acts on a difference (see the
    // class comment). Called by the watcher, and by the window when it becomes active.
    void lookAtDisk();

    // The user closed the document (saved or not). Emits closed().
    void close();

Q_SIGNALS:
    // text() changed, by an edit or because the file was read again.
    void textChanged();
    void modificationChanged(bool modified);
    void pathChanged(const QString &path);
    // encoding(), lineBreaks(), hadMixedLineBreaks() or invalidBytes() changed.
    void fileFormatChanged();
    void saved();
    // The text was replaced by the file's: a revert, a reload or an "open as".
    void reverted();
    void closed();
    // Another program changed the file; an unmodified document has read it again already.
    void reloadedFromDisk();
    // Another program changed the file while the document was modified; its text stays.
    void changedOnDisk();
    // The file was removed or moved away; the text stays and is now modified.
    void removedFromDisk();

private:
    void take(HTMLDocument contents);
    void updateModified();
    void watch();

    QString m_path;
    int m_untitledNumber = 1;
    QString m_text;
    QString m_savedText;
    bool m_modified = false;
    bool m_diverged = false; // the file on disk is not what the saved text came from
    LineBreakStyle m_lineBreaks = LineBreakStyle::Lf;
    bool m_mixedLineBreaks = false;
    TextEncoding m_encoding = TextEncoding::Utf8;
    qsizetype m_invalidBytes = 0;
    std::optional<FileError> m_readError;
    DiskStamp m_disk;
    DiskStamp m_seenOnDisk; // the outside change the user was last told about
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer *m_diskCheck;
};
