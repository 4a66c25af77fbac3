/*
 * Creates, saves and closes document windows and keeps m_documents, the list of the open ones. New
 * and opened windows go through adopt(), which wires menus, notices, the close question and the
 * preview sources before it announces them. A close comes back through the handler set there:
 * mayClose() may ask and save, and forget() then takes the window off the list and emits
 * documentClosed. Opening and saving both end in noteRecentFile(), which feeds the recent menu and
 * the folders the dialogs start in. Paths go through FilePaths first, so that one file is
 * recognised under several names.
 */
#include "DocumentController.h"

#include "Larkspur/ContentView.h"
#include "Larkspur/DocumentMenus.h"
#include "Larkspur/DocumentPreviewSources.h"
#include "Larkspur/DocumentNotices.h"
#include "Larkspur/DocumentPrompts.h"
#include "LarkspurDocument/FilePaths.h"
#include "LarkspurDocument/HTMLDocument.h"
#include "Larkspur/NoticeBar.h"

#include "EditorCore/TextDecoding.h"
#include "DesignSystem/Sprache.h"
#include "EditorCore/DocumentTemplate.h"
#include "EditorCore/IndentationEngine.h"
#include "EditorView/IndentingTextView.h"
#include "EditorView/LargeTextMemory.h"
#include "Settings/AppSettings.h"
#include "LarkspurDocument/DocumentsLog.h"

#include <QApplication>
#include <QFutureWatcher>
#include <QProgressDialog>
#include <QTimer>
#include <QtConcurrentRun>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

const QString RecentFilesKey = u"recentFiles"_s;

// The path by which two names of one file compare equal: symbolic links resolved where the file
// exists, else the cleaned absolute path.
QString identityOf(const QString &path)
{
    // canonical() gives an empty string for a path it cannot resolve, such as a new file that was
    // never saved, and the cleaned path then stands in, so two windows on the same missing file
    // still match.
    const QString canonical = FilePaths::canonical(path);
    return canonical.isEmpty() ? FilePaths::cleanAbsolute(path) : canonical;
}

void bringForward(QWidget *window)
{
    // show() keeps a window's state, so a minimized window would stay in the task bar without
    // showNormal() first.
    if (window->isMinimized())
        window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

// A null `store` or `prompts` is replaced by a default made here. m_ownsStore records whether the
// QSettings was made here, since the destructor may delete only that one. m_previewSources
// receives *this while the object is being built; it is declared last, so the other members are
// already initialised by then.
DocumentController::DocumentController(AppSettings *settings, QSettings *store,
                                       std::unique_ptr<DocumentPrompts> prompts, QObject *parent)
    : QObject(parent), m_settings(settings), m_store(store ? store : new QSettings), m_ownsStore(!store),
      m_prompts(prompts ? std::move(prompts) : std::make_unique<DocumentPrompts>()),
      m_previewSources(new DocumentPreviewSources(*this, this))
{ }

DocumentController::~DocumentController()
{
    // Windows still open at shutdown go without asking.
    const QList<ContentView *> windows = m_documents;
    // The list is emptied and each window disconnected before its deletion, so forget() does not
    // run for it. No documentClosed goes out at shutdown, and listeners can tell these windows
    // from ones the user closed.
    m_documents.clear();
    for (ContentView *window : windows) {
        disconnect(window, nullptr, this, nullptr);
        delete window;
    }
    if (m_ownsStore)
        delete m_store;
}

QList<ContentView *> DocumentController::documents() const
{
    return m_documents;
}

bool DocumentController::hasVisibleWindows() const
{
    return std::any_of(m_documents.cbegin(), m_documents.cend(), [](ContentView *w) { return w->isVisible(); });
}

// Every window the controller creates passes through here once. It joins m_documents before
// documentOpened is emitted, so a listener that asks documents() already finds it, and its menus
// and notices exist by then too.
ContentView *DocumentController::adopt(ContentView *window)
{
    m_documents.append(window);
    new DocumentMenus(window, this);
    (new DocumentNotices(window, this))->showHowTheFileWasRead();
    // The answer of mayClose() decides whether the window closes, whether the request came from
    // the menu, the title bar or closeAll().
    window->setCloseHandler([this](ContentView *closing) { return mayClose(closing); });
    // Catches windows that are destroyed without passing mayClose(). After a normal close the
    // window is already off the list, and forget() returns at once.
    connect(window, &ContentView::destroying, this, &DocumentController::forget);
    connect(window, &ContentView::activated, this, [this, window] {
        // Coming back from another program is when its changes show.
        window->document()->lookAtDisk();
        Q_EMIT documentActivated(window);
    });
    connect(window, &ContentView::filesDropped, this, &DocumentController::openFiles);
    connect(window, &ContentView::sourceRequested, this, [this](const QString &path, int line) {
        // An open file's window comes forward as it is; any other opens as from the open dialog.
        if (ContentView *opened = openFile(path); opened && line > 0)
            opened->showSourceLine(line);
    });
    m_previewSources->follow(window);
    Q_EMIT documentOpened(window);
    bringForward(window);
    return window;
}

namespace {

// The template's empty body line: where it starts, and the indentation it gets.
struct BlankBodyLine
{
    qsizetype start = 0;
    QString indentation;
};

// Computed once, at the first call, from the template text, and shared by the text and the caret
// so that the two cannot disagree.
const BlankBodyLine &blankBodyLine()
{
    static const BlankBodyLine line = [] {
        const QString &text = DocumentTemplate::newHTML();
        // Two line breaks in a row enclose an empty line. In "<body>\n\n</body>" they are found at
        // 6, so the empty line starts at 7, and its indentation is worked out from the text before
        // it, "<body>".
        const qsizetype empty = text.indexOf(u"\n\n"_s);
        // A template without an empty line gives start 0 and no indentation: the text is then used
        // unchanged and the caret goes to its beginning.
        if (empty < 0)
            return BlankBodyLine{};
        return BlankBodyLine{empty + 1, IndentationEngine::indentForNewLine(QStringView(text).left(empty))};
    }();
    return line;
}

} // namespace

const QString &DocumentController::newDocumentText()
{
    static const QString text =
        QString(DocumentTemplate::newHTML()).insert(blankBodyLine().start, blankBodyLine().indentation);
    return text;
}

qsizetype DocumentController::newDocumentCaret()
{
    // With an empty line starting at 100 and four spaces of indentation, the caret lands at 104,
    // right behind the inserted spaces.
    return blankBodyLine().start + blankBodyLine().indentation.size();
}

ContentView *DocumentController::newDocument()
{
    // The indentation is the window's starting text, not an edit: the window is unmodified and
    // its first undo step is the user's.
    auto *window = new ContentView(new Document(HTMLDocument(newDocumentText()), QString()), m_settings, m_assistant);
    // The number is taken before adopt() puts the window on the list; otherwise the window's own
    // entry would be among those searched.
    window->setUntitledNumber(nextUntitledNumber());
    if (IndentingTextView *view = window->textView())
        view->setSelectedRange({newDocumentCaret(), 0});
    return adopt(window);
}

// Numbers of closed windows are used again: with untitled windows 1 and 3 open, the next is 2.
// Windows with a file do not count, so an untitled window frees its number once it is saved.
int DocumentController::nextUntitledNumber() const
{
    // The lowest number no open untitled window has.
    QList<int> taken;
    for (ContentView *window : m_documents) {
        if (window->filePath().isEmpty())
            taken.append(window->untitledNumber());
    }
    int number = 1;
    while (taken.contains(number))
        ++number;
    return number;
}

// Both sides are resolved at the time of the call, so a link that was changed in the meantime is
// followed to its present target. Untitled windows have an empty path and are skipped.
ContentView *DocumentController::documentForPath(const QString &path) const
{
    const QString wanted = identityOf(path);
    for (ContentView *window : m_documents) {
        if (!window->filePath().isEmpty() && identityOf(window->filePath()) == wanted)
            return window;
    }
    return nullptr;
}

namespace {

using ReadResult = std::variant<HTMLDocument, FileError>;

// Reads a large file on another thread while a dialog shows how far the read has come; the
// interface stays responsive. Nothing when the user cancels (the read then finishes unseen).
std::optional<ReadResult> readWithProgress(const QString &path, qint64 size)
{
    // The counter is shared with the reading thread, which may outlive this function after a
    // cancel. The lambda's copy of the pointer keeps it alive until the read ends.
    auto bytesRead = std::make_shared<std::atomic<qint64>>(0);
    const QFuture<ReadResult> future =
        QtConcurrent::run([path, bytesRead] { return HTMLDocument::read(path, {}, bytesRead.get()); });
    constexpr int steps = 1000;
    QProgressDialog dialog(t(u"„%@“ wird gelesen …"_s, TextDecoding::readableFileName(QFileInfo(path).fileName())),
                           t(u"Abbrechen"_s), 0, steps, QApplication::activeWindow());
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setMinimumDuration(0);
    QEventLoop loop;
    // The signals are connected before setFuture(), so the end of a very short read is not missed
    // and the loop is sure to quit.
    QFutureWatcher<ReadResult> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    QObject::connect(&dialog, &QProgressDialog::canceled, &loop, &QEventLoop::quit);
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &dialog, [&] {
        // Thousandths of the file: 50 MB read of 200 MB gives 1000 * 50 / 200 = 250. The value
        // stops at 999 because QProgressDialog resets and hides itself at its maximum, and the
        // divisor is at least 1 so that a size of 0 cannot divide by zero.
        dialog.setValue(int(std::min<qint64>(steps - 1, steps * bytesRead->load() / std::max<qint64>(size, 1))));
    });
    tick.start(50);
    watcher.setFuture(future);
    loop.exec();
    // The state of the read decides, not which signal ended the loop: a cancel that arrives when
    // the read is already finished still yields the document.
    if (!future.isFinished())
        return std::nullopt;
    return future.result();
}

} // namespace

// Returns null only when the user declines a large file or cancels its reading. A missing or
// unreadable file still gets a window, so callers must not take a window as proof that the file
// was read.
ContentView *DocumentController::openFile(const QString &path)
{
    // File names are bytes: one that is not UTF-8 arrives exact from the command line and the
    // running instance, but with U+FFFD for its stray bytes from the file dialog and the recent
    // files, and is looked up then.
    const QString absolute = FilePaths::recover(FilePaths::cleanAbsolute(path));
    if (ContentView *existing = documentForPath(absolute)) {
        bringForward(existing);
        return existing;
    }
    const qint64 size = DiskStamp::of(absolute).size;
    ReadResult read;
    // A file of exactly the limit is still read directly on the interface thread; asking starts
    // one byte above it.
    if (size > m_largeFileBytes) {
        if (!m_prompts->confirmOpenLarge(QApplication::activeWindow(), absolute, size))
            return nullptr;
        std::optional<ReadResult> done = readWithProgress(absolute, size);
        if (!done)
            return nullptr;
        read = std::move(*done);
    } else {
        read = HTMLDocument::read(absolute);
    }
    // A name that is not there yet opens empty, as a new file the first save creates.
    if (const FileError *error = std::get_if<FileError>(&read); error && error->kind == FileError::Kind::NotFound)
        read = HTMLDocument();
    if (const FileError *error = std::get_if<FileError>(&read)) {
        // The reason shows in the window the file would have opened in, which stays empty and
        // read-only and never writes over the file it could not read.
        qCWarning(lcDocuments, "cannot open %s", qUtf8Printable(error->message()));
        // The document keeps the path although nothing was read, so that "Erneut versuchen" can
        // reload it and a second openFile() finds this window. The path does not enter the recent
        // files here.
        auto *document = new Document(HTMLDocument(), absolute);
        document->setReadError(*error);
        auto *window = new ContentView(document, m_settings, m_assistant);
        adopt(window);
        showReadError(window, *error);
        return window;
    }
    auto *window =
        new ContentView(new Document(std::get<HTMLDocument>(std::move(read)), absolute), m_settings, m_assistant);
    adopt(window);
    noteRecentFile(absolute);
    return window;
}

void DocumentController::openFiles(const QStringList &paths)
{
    for (const QString &path : paths)
        openFile(path);
}

void DocumentController::showOpenDialog(QWidget *parent)
{
    QString folder;
    const QStringList recent = recentFiles();
    if (!recent.isEmpty())
        folder = QFileInfo(recent.constFirst()).absolutePath();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    openFiles(m_prompts->chooseFilesToOpen(parent, folder));
}

// The result matters beyond the menu: mayClose() passes it on, so a save that fails or is
// cancelled keeps the window open.
bool DocumentController::save(ContentView *window)
{
    if (window->filePath().isEmpty())
        return saveAs(window);
    return saveTo(window, window->filePath());
}

QString DocumentController::suggestedSavePath(ContentView *window) const
{
    if (!window->filePath().isEmpty())
        return window->filePath();
    QString folder;
    const QStringList recent = recentFiles();
    if (!recent.isEmpty())
        folder = QFileInfo(recent.constFirst()).absolutePath();
    // The folder of the latest file may have been removed or unmounted since; the dialog then
    // starts in the documents folder.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return folder + u'/' + window->displayName() + u".html"_s;
}

bool DocumentController::saveAs(ContentView *window)
{
    const QString path = m_prompts->chooseSavePath(window, suggestedSavePath(window));
    if (path.isEmpty())
        return false;
    return saveTo(window, path);
}

// Returns true only when the text was written. The steps run in order: ask about a foreign change,
// write, fall back to writing in place if the user agrees, report, then note the file as recent.
bool DocumentController::saveTo(ContentView *window, const QString &path)
{
    // The window's own path is exact; one from the dialog may need looking up (see openFile).
    const QString absolute = path == window->filePath() ? path : FilePaths::recover(FilePaths::cleanAbsolute(path));
    Document *document = window->document();
    // Someone else's change since the file was read or saved is overwritten only when the user
    // says so.
    if (absolute == document->path() && document->checkDisk() == Document::DiskState::Changed) {
        switch (m_prompts->askToOverwriteChanged(window)) {
        case DocumentPrompts::ChangedChoice::Overwrite:
            break;
        case DocumentPrompts::ChangedChoice::Reload:
            if (const auto error = document->reload())
                m_prompts->showError(window,
                                     t(u"Die Datei „%@“ konnte nicht geöffnet werden."_s, window->displayName()),
                                     reasonFor(*error));
            // Even a successful reload returns false, because nothing was saved. When the save
            // came from closing the window, it therefore stays open and shows the reloaded text.
            return false;
        case DocumentPrompts::ChangedChoice::Cancel:
            return false;
        }
    }
    auto written = document->saveAs(absolute);
    if (const FileError *error = std::get_if<FileError>(&written);
        error && error->kind == FileError::Kind::NoTemporaryFile) {
        if (!m_prompts->confirmSaveInPlace(window))
            return false;
        // `written` now holds the outcome of the second attempt, so the error check below covers
        // both ways of writing.
        written = document->saveAs(absolute, DocumentWriter::Mode::InPlace);
    }
    if (const FileError *error = std::get_if<FileError>(&written)) {
        qCWarning(lcDocuments, "cannot save %s", qUtf8Printable(error->message()));
        m_prompts->showError(window,
                             t(u"Die Datei „%@“ konnte nicht gespeichert werden."_s,
                               TextDecoding::readableFileName(QFileInfo(absolute).fileName())),
                             reasonFor(*error));
        return false;
    }
    // The error case has returned above, so the variant holds a SaveReport here. A lost owner or
    // group does not make the save fail; it is logged and shown in the window.
    if (!std::get<SaveReport>(written).ownershipKept) {
        qCWarning(lcDocuments, "saved %s without its owner or group", qUtf8Printable(absolute));
        if (DocumentNotices *notices = DocumentNotices::of(window))
            notices->ownershipNotKept();
    }
    noteRecentFile(absolute);
    return true;
}

void DocumentController::showReadError(ContentView *window, const FileError &error)
{
    const QString name = window->displayName();
    auto *bar = new NoticeBar(
        [name, error] { return t(u"Die Datei „%@“ konnte nicht geöffnet werden."_s, name) + u' ' + reasonFor(error); });
    bar->setObjectName(u"readError"_s);
    // The bar's button may be pressed much later, so the window is held by a QPointer. The handler
    // returns true only if the window still exists and reload() gave no error.
    QPointer<ContentView> target(window);
    bar->addButton([] { return t(u"Erneut versuchen"_s); },
                   [target] { return target && !target->document()->reload(); });
    window->showNotice(bar);
}

bool DocumentController::revert(ContentView *window)
{
    if (window->filePath().isEmpty() || !window->isModified())
        return false;
    if (!m_prompts->confirmRevert(window))
        return false;
    if (const auto error = window->document()->reload()) {
        qCWarning(lcDocuments, "cannot revert %s", qUtf8Printable(error->message()));
        m_prompts->showError(window, t(u"Die Datei „%@“ konnte nicht geöffnet werden."_s, window->displayName()),
                             reasonFor(*error));
        return false;
    }
    return true;
}

// Runs for each close request. An unmodified window, or the one closeWithoutAsking() has marked,
// skips the question but still has its document closed and is forgotten.
bool DocumentController::mayClose(ContentView *window)
{
    bool allowed = true;
    if (window != m_closingUnasked && window->isModified()) {
        switch (m_prompts->askToSave(window)) {
        case DocumentPrompts::SaveChoice::Save:
            allowed = save(window);
            break;
        case DocumentPrompts::SaveChoice::Discard:
            allowed = true;
            break;
        case DocumentPrompts::SaveChoice::Cancel:
            allowed = false;
            break;
        }
    }
    if (allowed) {
        // The document is closed before forget() emits documentClosed, so listeners meet a
        // document that has already ended.
        window->document()->close();
        forget(window);
    }
    return allowed;
}

// Can be called twice for one window, from mayClose() and again from `destroying`. The index check
// makes the second call do nothing, so documentClosed is emitted once.
void DocumentController::forget(ContentView *window)
{
    const qsizetype index = m_documents.indexOf(window);
    if (index < 0)
        return;
    m_documents.removeAt(index);
    Q_EMIT documentClosed(window);
    // Once the window is gone, so is its text: what the heap kept of it goes back to the system.
    QTimer::singleShot(0, this, [] { LargeTextMemory::returnFreeMemory(); });
}

bool DocumentController::close(ContentView *window)
{
    return window->close();
}

void DocumentController::closeWithoutAsking(ContentView *window)
{
    // The mark is held only while close() runs, because mayClose() compares against it; left set,
    // it would silence the question for a later close of the same window.
    m_closingUnasked = window;
    window->close();
    m_closingUnasked = nullptr;
}

bool DocumentController::closeAll()
{
    // Works on a copy, since each close removes its window from m_documents. The contains() check
    // compares pointers without following them, so a window that went in the meantime is skipped.
    const QList<ContentView *> windows = m_documents;
    for (ContentView *window : windows) {
        // With three windows of which the user keeps the second, the first is closed and the third
        // is not asked about.
        if (m_documents.contains(window) && !window->close())
            return false;
    }
    return true;
}

void DocumentController::quit()
{
    if (closeAll())
        QCoreApplication::quit();
}

QStringList DocumentController::recentFiles() const
{
    return m_store->value(RecentFilesKey).toStringList();
}

void DocumentController::clearRecentFiles()
{
    m_store->remove(RecentFilesKey);
    Q_EMIT recentFilesChanged();
}

void DocumentController::noteRecentFile(const QString &path)
{
    QStringList recent = recentFiles();
    // Removing before prepending moves a known file to the front instead of listing it twice: a,
    // b, c becomes c, a, b when c is noted. The comparison is by exact string, so callers pass the
    // cleaned absolute path.
    recent.removeAll(path);
    recent.prepend(path);
    while (recent.size() > MaxRecentFiles)
        recent.removeLast();
    m_store->setValue(RecentFilesKey, recent);
    Q_EMIT recentFilesChanged();
}

QWidget *DocumentController::dialogParent() const
{
    if (auto *active = qobject_cast<ContentView *>(QApplication::activeWindow()))
        return active;
    // With another kind of window active, or none, the most recently opened document serves; null
    // when no document is open.
    return m_documents.isEmpty() ? nullptr : m_documents.constLast();
}
