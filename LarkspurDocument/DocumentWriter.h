#pragma once

#include "LarkspurDocument/DiskStamp.h"
#include "LarkspurDocument/FileError.h"

#include "EditorCore/TextDecoding.h"

#include <QByteArray>
#include <QString>
#include <QStringEncoder>
#include <QStringView>

#include <functional>
#include <optional>
#include <variant>

// Turns text with line-feed line breaks into the bytes of a saved file, piece by piece: UTF-8
// without byte-order mark, each line feed written as the style says (LF, CR LF or CR). A surrogate pair split
// between two pieces is encoded whole.
class SavedTextEncoder
{
public:
    explicit SavedTextEncoder(LineBreakStyle style = LineBreakStyle::Lf);
    // Appends the bytes of `text` to `out`.
    void encode(QStringView text, QByteArray &out);
    QByteArray encode(QStringView text);

private:
    LineBreakStyle m_style;
    QStringEncoder m_utf8;
};

// What a finished save did.
struct SaveReport
{
    DiskStamp disk;            // the file as it is now on disk
    bool ownershipKept = true; // false: the file now belongs to the saver (owner or group lost)
};

// The one place that writes a document's file, for the editor and the command-line tool.
//
// open() prepares the save, write() takes the text in pieces (line feeds only) and commit()
// puts the complete file in place; until then, and after cancel() or a failure, the file on
// disk is untouched and no temporary file is left.
//
// Atomic (the default): the bytes go to a new file in the target's folder, which replaces the
// target by renaming, so the file is always either the old one or the complete new one. The new
// file has no name while it is written (O_TMPFILE) where the file system allows it, so that a
// save cut short by a kill leaves nothing; it gets a name only for the rename. Where it must be
// named from the start, and for that rename, the name is hidden and recognisable
// (".NAME.larkspur-XXXXXX.tmp") and a claim on it is held in the user's state folder while the
// save runs: removeLeftovers() finds the names whose saver has died and removes them.
//
// A symbolic link stays a link and the file it points to is replaced; a chain of links that
// leads back to itself is an error. An existing file's mode, owner and group are carried over
// where the user may set them (SaveReport says when owner or group could not be). When no file
// can be made in the folder but the file itself is writable, open() fails with NoTemporaryFile:
// the caller may ask the user and save again in place.
//
// In place: the file itself is overwritten, keeping its inode, links and ownership. The text is
// held until commit(), which reserves the space first where the file system allows; a failure
// while writing can still leave the file damaged, which is why it needs the user's consent.
//
// Paths are file names as TextDecoding::fileName() holds them, so any bytes reach their file.
class DocumentWriter
{
public:
    enum class Mode { Atomic, InPlace };

    DocumentWriter(const QString &path, LineBreakStyle lineBreaks, Mode mode = Mode::Atomic);
    ~DocumentWriter(); // an open save that was not committed is cancelled
    DocumentWriter(const DocumentWriter &) = delete;
    DocumentWriter &operator=(const DocumentWriter &) = delete;

    std::optional<FileError> open();
    // False once the save has failed; the reason is error().
    bool write(QStringView text);
    std::variant<SaveReport, FileError> commit();
    void cancel();

    const std::optional<FileError> &error() const { return m_error; }
    // The file that is written: the path, or where its symbolic links lead.
    const QString &target() const { return m_target; }

    // Writes `text` to `path` in one piece.
    static std::variant<SaveReport, FileError> save(const QString &path, QStringView text, LineBreakStyle lineBreaks,
                                                    Mode mode = Mode::Atomic);

    // Removes the temporary files that saves of this program left when they were cut short (by a
    // kill or a crash), with their claims; a save still running keeps its own. Returns how many
    // files were removed. Both programs call it when they start.
    static int removeLeftovers();
    // Where the claims are kept: $XDG_STATE_HOME/Larkspur/saves (~/.local/state/Larkspur/saves);
    // empty without a home, when saves go on without claims.
    static QString claimsFolder();
    // Whether saves may use unnamed temporary files (on unless turned off, for tests of the
    // named way that file systems without O_TMPFILE take).
    static void setUnnamedTemporaryFiles(bool allowed);

private:
    bool flush();
    void fail(int error);
    void discard();
    bool nameTemporary(const std::function<bool(const QByteArray &)> &make);

    QString m_path;
    QString m_target;
    QString m_temporary; // the temporary file's name, once it has one
    bool m_unnamed = false;
    int m_claimFd = -1;
    QByteArray m_claim; // the claim's own file
    Mode m_mode;
    SavedTextEncoder m_encoder;
    QByteArray m_buffer;
    int m_fd = -1;
    bool m_ownershipKept = true;
    std::optional<FileError> m_error;
};
