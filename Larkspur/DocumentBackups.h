#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class BackupStore;
class ContentView;
class DocumentController;
struct RecoveredBackup;

// Keeps a backup of every document window with unsaved changes (files and untitled windows
// alike) in a BackupStore, and at start opens the backups that an earlier run left behind.
//
// A window's backup follows its text while it is modified; it goes when the window is saved,
// reverted, or closed by the user without saving. A window destroyed without the user's choice
// (the program ending with windows open) keeps its backup for the next start. While a window's
// backup cannot be written, a bar in it says so (DocumentNotices).
class DocumentBackups : public QObject
{
    Q_OBJECT
public:
    // Follows every window `documents` opens from now on; takes `store` over.
    DocumentBackups(DocumentController *documents, BackupStore *store, QObject *parent = nullptr);

    BackupStore *store() const { return m_store; }

    // Opens a window for every backup left by an instance that is no longer running: a file's
    // window with the recovered text, modified, and a bar saying so that offers "Verwerfen" (back
    // to the file on disk) and tells when the file changed on disk since; an untitled backup as
    // an untitled window. A file that is already open, or cannot be read, gets its recovered text
    // in an untitled window. Returns the windows, in the order the backups were written.
    QList<ContentView *> recover();

private:
    void follow(ContentView *window);
    void backUp(ContentView *window);
    void discard(ContentView *window);
    ContentView *windowFor(const QString &key) const;
    ContentView *open(const RecoveredBackup &backup);

    DocumentController *m_documents;
    BackupStore *m_store;
    QHash<ContentView *, QString> m_keys;
    int m_lastKey = 0;
};
