/*
 * Keeps a copy of unsaved text in a BackupStore while a document is modified, and brings such
 * copies back as windows in a later session. Each followed window gets a key, and the map from
 * window to key links the document's signals to the store's entries. Edits flow through backUp()
 * into the store; closing the window or becoming unmodified flows through discard() and removes
 * the entry. recover() relies on the same wiring, since a window needs its key from follow()
 * before its old backup can be adopted.
 */
#include "DocumentBackups.h"

#include "LarkspurDocument/BackupStore.h"
#include "Larkspur/ContentView.h"
#include "LarkspurDocument/Document.h"
#include "Larkspur/DocumentController.h"
#include "Larkspur/DocumentNotices.h"
#include "LarkspurDocument/DocumentsLog.h"
#include "LarkspurDocument/FilePaths.h"
#include "Larkspur/NoticeBar.h"

#include "DesignSystem/Sprache.h"
#include "EditorView/EditorViewModel.h"

#include <QFileInfo>
#include <QPointer>

using namespace Qt::StringLiterals;

DocumentBackups::DocumentBackups(DocumentController *documents, BackupStore *store, QObject *parent)
    : QObject(parent), m_documents(documents), m_store(store)
{
    // The store becomes a child of this object and is deleted with it.
    m_store->setParent(this);
    connect(documents, &DocumentController::documentOpened, this, &DocumentBackups::follow);
    // Closed by the user, saved or not: nothing of it is left to recover.
    connect(documents, &DocumentController::documentClosed, this, &DocumentBackups::discard);
    connect(m_store, &BackupStore::failed, this, [this](const QString &key, const FileError &error) {
        if (DocumentNotices *notices = DocumentNotices::of(windowFor(key)))
            notices->backupFailed(m_store->root(), error);
    });
    connect(m_store, &BackupStore::written, this, [this](const QString &key) {
        if (DocumentNotices *notices = DocumentNotices::of(windowFor(key)))
            notices->backupSettled();
    });
}

ContentView *DocumentBackups::windowFor(const QString &key) const
{
    // A reverse lookup by value, which gives null once the window of a key is gone.
    return m_keys.key(key, nullptr);
}

void DocumentBackups::follow(ContentView *window)
{
    // The counter is raised before use, so keys run "1", "2", "3" and are not reused after a
    // window closes.
    m_keys.insert(window, QString::number(++m_lastKey));
    // The document's own signals: a save, a revert or a reload makes it unmodified.
    const Document *document = window->document();
    connect(document, &Document::textChanged, this, [this, window] { backUp(window); });
    connect(document, &Document::pathChanged, this, [this, window] { backUp(window); });
    connect(document, &Document::modificationChanged, this, [this, window](bool modified) {
        if (modified)
            backUp(window);
        else
            discard(window);
    });
    // By the time this runs the ContentView part is already destroyed, so the pointer serves only
    // as a map key and must not be dereferenced.
    connect(window, &QObject::destroyed, this, [this, window] { m_keys.remove(window); });
}

void DocumentBackups::backUp(ContentView *window)
{
    const Document *document = window->document();
    if (!document->isModified() || !m_keys.contains(window))
        return;
    // A document with a path is recorded with number 0; an untitled one keeps its own number. The
    // saved text goes along so that recovery can tell whether the file has changed since.
    m_store->noteChanged(m_keys.value(window),
                         BackupRecord{document->path(), document->isUntitled() ? document->untitledNumber() : 0,
                                      document->text(), document->savedText()});
}

void DocumentBackups::discard(ContentView *window)
{
    if (!m_keys.contains(window))
        return;
    // The key stays in the map, so the next edit of a window that remains open is backed up under
    // the same key.
    m_store->discard(m_keys.value(window));
    // Nothing unsaved is left that a backup would have to keep.
    if (DocumentNotices *notices = DocumentNotices::of(window))
        notices->backupSettled();
}

QList<ContentView *> DocumentBackups::recover()
{
    QList<ContentView *> windows;
    const QList<RecoveredBackup> backups = m_store->recoverable();
    for (const RecoveredBackup &backup : backups) {
        ContentView *window = open(backup);
        // Its file moves into this run's folder at once, so that a crash now loses nothing either.
        m_store->adopt(backup, m_keys.value(window));
        windows.append(window);
    }
    // Comes after the loop, when each backup has been adopted under its new key.
    m_store->releaseClaimed();
    if (!backups.isEmpty())
        qCInfo(lcDocuments, "recovered %ld document(s) with unsaved changes", long(backups.size()));
    return windows;
}

ContentView *DocumentBackups::open(const RecoveredBackup &backup)
{
    enum class Base { Untitled, File, ChangedFile, MissingFile, OtherCopy };
    const QString &path = backup.filePath;
    ContentView *window = nullptr;
    // OtherCopy stands unless the file can be opened below. With two backups of a.html, the first
    // opens the file; the second finds it already open and goes into a new document whose notice
    // names a.html.
    Base base = path.isEmpty() ? Base::Untitled : Base::OtherCopy;
    if (!path.isEmpty() && !m_documents->documentForPath(path)) {
        if (!FilePaths::exists(path)) {
            // A window for the path, which the first save creates.
            window = m_documents->openFile(path);
            base = Base::MissingFile;
        } else if ((window = m_documents->openFile(path))) {
            // savedText() is the file as just read, so a mismatch with the backup's base means the
            // file was changed in between.
            base = backup.isBasedOn(window->savedText()) ? Base::File : Base::ChangedFile;
        }
    }
    if (!window)
        window = m_documents->newDocument();
    // One undoable step: undo shows what the file holds.
    window->editorViewModel()->setText(backup.text);
    if (!window->isModified())
        return window; // the file holds that text already: nothing was recovered

    const QString name = QFileInfo(path).fileName();
    // Captures by value, because the bar calls this after open() has returned.
    auto *bar = new NoticeBar([base, name] {
        switch (base) {
        case Base::Untitled:
        case Base::File:
            break;
        case Base::ChangedFile:
            return t(u"Ungesicherte Änderungen aus der letzten Sitzung wurden wiederhergestellt. Die Datei wurde "
                     u"seitdem außerhalb von Larkspur geändert."_s);
        case Base::MissingFile:
            return t(u"Ungesicherte Änderungen aus der letzten Sitzung wurden wiederhergestellt. Die Datei gibt es "
                     u"nicht mehr; beim Speichern wird sie neu angelegt."_s);
        case Base::OtherCopy:
            return t(u"Ungesicherte Änderungen an „%@“ aus der letzten Sitzung wurden wiederhergestellt."_s, name);
        }
        return t(u"Ungesicherte Änderungen aus der letzten Sitzung wurden wiederhergestellt."_s);
    });
    // Only these two cases have a file on disk to go back to.
    if (base == Base::File || base == Base::ChangedFile) {
        QPointer<ContentView> target(window);
        bar->addButton([] { return t(u"Verwerfen"_s); },
                       [this, target] { return target && m_documents->revert(target); });
    }
    // Saved or reverted, the window holds nothing recovered any more.
    QPointer<NoticeBar> shown(bar);
    // Reverting from the bar's own button can emit this signal while the button's handler is still
    // running, hence deleteLater() and not an immediate delete. With the bar as context, the
    // connection ends with it.
    connect(window, &ContentView::modificationChanged, bar, [shown](bool modified) {
        if (!modified && shown)
            shown->deleteLater();
    });
    window->showNotice(bar);
    return window;
}
