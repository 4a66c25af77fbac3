/*
 * Holds a document's text beside the text and disk stamp it was last read or saved with, and
 * derives the modified flag from them. Watcher signals start a short timer, whose timeout runs
 * lookAtDisk(); that compares a fresh stamp with the stored ones and reloads or announces the
 * change. Reading and saving both set a new baseline, and updateModified() has to follow wherever
 * the texts or m_diverged change.
 */
#include "Document.h"

#include <QFileSystemWatcher>
#include <QTimer>

namespace {

QString folderOf(const QString &path)
{
    // "/home/a.html" gives "/home"; "/a.html", with its slash at 0, gives "/".
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

} // namespace

Document::Document(QObject *parent) : Document(HTMLDocument::untitled(), QString(), parent)
{ }

Document::Document(HTMLDocument contents, const QString &path, QObject *parent)
    : QObject(parent), m_path(path), m_diskCheck(new QTimer(this))
{
    // Each start() restarts the wait, so a burst of watcher signals ends in one look once they
    // pause.
    m_diskCheck->setSingleShot(true);
    m_diskCheck->setInterval(DiskCheckDelayMs);
    connect(m_diskCheck, &QTimer::timeout, this, &Document::lookAtDisk);
    take(std::move(contents));
    watch();
}

Document::~Document() = default;

// Makes the contents the new baseline without emitting anything. reload() calls updateModified()
// afterwards; the constructor needn't, since m_modified starts false and both texts are equal
// here.
void Document::take(HTMLDocument contents)
{
    m_text = std::move(contents.text);
    m_savedText = m_text;
    m_lineBreaks = contents.lineBreaks;
    m_mixedLineBreaks = contents.mixedLineBreaks;
    m_encoding = contents.encoding;
    m_invalidBytes = contents.invalidBytes;
    m_disk = contents.disk;
    m_seenOnDisk = m_disk;
    m_diverged = false;
}

void Document::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateModified();
    Q_EMIT textChanged();
}

// Signals only when the flag flips. Typing a letter and deleting it again returns to unmodified,
// unless m_diverged holds the flag up.
void Document::updateModified()
{
    const bool modified = m_diverged || m_text != m_savedText;
    if (modified == m_modified)
        return;
    m_modified = modified;
    Q_EMIT modificationChanged(modified);
}

Document::DiskState Document::checkDisk() const
{
    if (m_path.isEmpty())
        return DiskState::Unchanged;
    const DiskStamp now = DiskStamp::of(m_path);
    if (now == m_disk)
        return DiskState::Unchanged;
    return now.exists ? DiskState::Changed : DiskState::Missing;
}

std::variant<SaveReport, FileError> Document::save(DocumentWriter::Mode mode)
{
    return saveAs(m_path, mode);
}

std::variant<SaveReport, FileError> Document::saveAs(const QString &path, DocumentWriter::Mode mode)
{
    if (m_readError && path == m_path)
        return *m_readError;
    auto result = DocumentWriter::save(path, m_text, m_lineBreaks, mode);
    const auto *report = std::get_if<SaveReport>(&result);
    if (!report)
        return result;

    // Worked out before the fields below are overwritten, as they would then always look
    // unchanged.
    const bool formatChanged = m_encoding != TextEncoding::Utf8 || m_invalidBytes != 0 || m_mixedLineBreaks;
    m_encoding = TextEncoding::Utf8;
    m_invalidBytes = 0;
    m_mixedLineBreaks = false;
    // The watcher also reports this write; with the written file's stamp as baseline, lookAtDisk()
    // finds no difference and stays quiet.
    m_disk = report->disk;
    m_seenOnDisk = m_disk;
    m_savedText = m_text;
    m_diverged = false;
    if (path != m_path) {
        m_path = path;
        watch();
        Q_EMIT pathChanged(m_path);
    }
    updateModified();
    if (formatChanged)
        Q_EMIT fileFormatChanged();
    Q_EMIT saved();
    return result;
}

std::optional<FileError> Document::reload(std::optional<TextEncoding> encoding)
{
    if (m_path.isEmpty())
        return FileError{FileError::Kind::NotFound, m_path, {}};
    auto read = HTMLDocument::read(m_path, encoding);
    if (const auto *error = std::get_if<FileError>(&read))
        return *error;
    // Compared before take() replaces m_text. A reload that yields the same text still emits
    // reverted(), but not textChanged().
    const bool textChanges = std::get<HTMLDocument>(read).text != m_text;
    take(std::get<HTMLDocument>(std::move(read)));
    m_readError.reset();
    watch();
    updateModified();
    Q_EMIT fileFormatChanged();
    if (textChanges)
        Q_EMIT textChanged();
    Q_EMIT reverted();
    return std::nullopt;
}

void Document::setReadError(const FileError &error)
{
    m_readError = error;
    // What is there now is what could not be read: a later change is worth another try.
    m_disk = DiskStamp::of(m_path);
    m_seenOnDisk = m_disk;
}

void Document::keepOwnText()
{
    m_disk = DiskStamp::of(m_path);
    m_seenOnDisk = m_disk;
    // Without this, undoing back to m_savedText would show the document as unmodified although the
    // file now holds something else.
    m_diverged = true;
    updateModified();
}

void Document::lookAtDisk()
{
    if (m_path.isEmpty())
        return;
    watch();
    const DiskStamp now = DiskStamp::of(m_path);
    // m_disk filters out the document's own saves, m_seenOnDisk an outside change already handled,
    // so repeated looks report it once.
    if (now == m_disk || now == m_seenOnDisk)
        return;
    m_seenOnDisk = now;
    if (!now.exists) {
        m_diverged = true;
        updateModified();
        Q_EMIT removedFromDisk();
        return;
    }
    // reload() returns an error or nothing, so !reload() means success. If an unmodified document
    // can't be read again, it keeps its text and falls through to the announcement below.
    if (!m_modified && !reload())
        Q_EMIT reloadedFromDisk();
    else if (!m_readError) // still unreadable: its window says so already
        Q_EMIT changedOnDisk();
}

void Document::close()
{
    m_diskCheck->stop();
    Q_EMIT closed();
}

void Document::watch()
{
    if (m_path.isEmpty())
        return;
    if (!m_watcher) {
        m_watcher = new QFileSystemWatcher(this);
        // The overload without parameters is chosen, so the signal's path is dropped and not taken
        // as an interval.
        connect(m_watcher, &QFileSystemWatcher::fileChanged, m_diskCheck, qOverload<>(&QTimer::start));
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_diskCheck, qOverload<>(&QTimer::start));
    }
    // A file replaced by renaming drops out of the watch list, and one being created is seen
    // through its folder; both are taken up again here after every look.
    const QStringList wanted{m_path, folderOf(m_path)};
    // Whatever is watched but no longer wanted, such as the old file and folder after saving under
    // another path.
    QStringList stale = m_watcher->files() + m_watcher->directories();
    for (const QString &path : wanted)
        stale.removeAll(path);
    if (!stale.isEmpty())
        m_watcher->removePaths(stale);
    for (const QString &path : wanted) {
        // Qt's watcher would watch another name for one with bytes that are not UTF-8; such a file
        // is seen through its folder and whenever the window becomes active.
        if (!m_watcher->files().contains(path) && !m_watcher->directories().contains(path)
            && !TextDecoding::hasRawBytes(path) && DiskStamp::of(path).exists)
            m_watcher->addPath(path);
    }
}
