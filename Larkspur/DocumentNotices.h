#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class ContentView;
class DocumentController;
class NoticeBar;
struct FileError;

// The bars a document window shows about its file: how it was read (mixed line breaks, an
// encoding other than UTF-8, damaged UTF-8 with "Als Windows-1252 öffnen"), what other programs
// did to it (changed while edited, with "Neu laden" and "Behalten"; removed or moved away), and
// what a save could not keep (owner and group), and that its unsaved changes cannot be backed up.
// A bar about the disk goes when the document is saved or read again; one about how the file was
// read goes when it is saved as UTF-8; the one about backups when a backup is written again or
// the document has no unsaved changes left.
// One per window, a child of it.
class DocumentNotices : public QObject
{
    Q_OBJECT
public:
    DocumentNotices(ContentView *window, DocumentController *controller);
    static DocumentNotices *of(const ContentView *window);

    // The bars for how the file was read, once: after opening it and after "open as".
    void showHowTheFileWasRead();
    // The last save could not give the new file the old one's owner or group.
    void ownershipNotKept();
    // A backup of the window's unsaved changes could not be written below `folder`: one bar says
    // so with the reason (the latest), until backupSettled().
    void backupFailed(const QString &folder, const FileError &error);
    // A backup was written, or the document has no unsaved changes to back up.
    void backupSettled();

    // The bars shown now, top to bottom.
    QList<NoticeBar *> bars() const;

private:
    void changedOnDisk();
    void removedFromDisk();
    void openAsWindows1252();
    NoticeBar *show(NoticeBar *bar, bool goesWithSave);
    void replaceDiskBar(NoticeBar *bar);

    ContentView *m_window;
    DocumentController *m_controller;
    QPointer<NoticeBar> m_diskBar;
    QPointer<NoticeBar> m_backupBar;
    QList<QPointer<NoticeBar>> m_bars;
};
