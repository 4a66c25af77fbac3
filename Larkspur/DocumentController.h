#pragma once

#include "ClaudeAssistant/ClaudeAssistantViewModel.h"
#include "Larkspur/DocumentPrompts.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class AppSettings;
class ContentView;
class DocumentPreviewSources;
class QSettings;
struct FileError;

// Owns the lives of the document windows: creates them for new and opened files, saves, saves
// as, reverts and closes them, asking about unsaved changes where the user would lose work.
// One per application; every document window is one ContentView with its own menus.
//
// A file that is already open is not opened twice: its window comes forward (paths compared
// after resolving symbolic links). A file that cannot be read or written is reported with its
// name; the windows and their text stay as they were. Opened and saved files are remembered,
// most recent first, under the settings key "recentFiles".
class DocumentController : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxRecentFiles = 10;
    static constexpr qint64 largeFileBytes = 50 * 1024 * 1024;

    // `settings` (may be null) is handed to every window. `store` keeps the recent files; null
    // means the application's default settings. `prompts` answers the questions; null means
    // message boxes and file dialogs.
    DocumentController(AppSettings *settings, QSettings *store = nullptr,
                       std::unique_ptr<DocumentPrompts> prompts = nullptr, QObject *parent = nullptr);
    ~DocumentController() override;

    // The assistant state shown in every window's assistant column (not owned; may be null, then
    // the column stays empty).
    void setAssistant(ClaudeAssistantViewModel *assistant) { m_assistant = assistant; }

    // The open documents, in the order they were opened.
    QList<ContentView *> documents() const;
    bool hasVisibleWindows() const;

    // A new untitled document with newDocumentText(), its caret at newDocumentCaret(), shown
    // and brought forward.
    ContentView *newDocument();
    // The text of a new window: the template (DocumentTemplate::newHTML) with its empty body
    // line indented as Return would indent it, so that the caret can wait there ready to type.
    // A window that still shows exactly this text is untouched.
    static const QString &newDocumentText();
    // Where a new window's caret goes: the end of that indentation.
    static qsizetype newDocumentCaret();
    // Opens the file in a new window, or brings forward the window that has it open. A name
    // not there yet opens an empty window that the first save creates; a file that cannot be
    // read opens an empty, read-only window that names the reason and offers to try again. A
    // file larger than largeFileBytes is opened only when the user agrees (else null), and is
    // read off the interface thread while a progress dialog shows.
    ContentView *openFile(const QString &path);
    // The size from which openFile() asks first (largeFileBytes unless a test lowers it).
    void setLargeFileBytes(qint64 bytes) { m_largeFileBytes = bytes; }
    void openFiles(const QStringList &paths);
    // The window showing the file at `path`, if one does.
    ContentView *documentForPath(const QString &path) const;

    // The "Öffnen" dialog; opens what the user chose.
    void showOpenDialog(QWidget *parent);
    // Saves to the window's file, or asks for one when it has none. False when not saved.
    bool save(ContentView *window);
    bool saveAs(ContentView *window);
    bool saveTo(ContentView *window, const QString &path);
    // Reads the window's file again, after confirming that the changes are to be thrown away.
    bool revert(ContentView *window);

    // Closes the window, asking first when it has unsaved changes. False when the user kept it.
    bool close(ContentView *window);
    // Closes the window at once, never asking.
    void closeWithoutAsking(ContentView *window);
    // Closes every window, asking for each with unsaved changes; stops at the first the user
    // keeps. True when all are closed.
    bool closeAll();
    // Closes every window as closeAll() does, then ends the application.
    void quit();

    QStringList recentFiles() const;
    void clearRecentFiles();

    DocumentPrompts *prompts() const { return m_prompts.get(); }

Q_SIGNALS:
    void documentOpened(ContentView *window);
    void documentClosed(ContentView *window);
    // A document window became the active window.
    void documentActivated(ContentView *window);
    void recentFilesChanged();

private:
    ContentView *adopt(ContentView *window);
    bool mayClose(ContentView *window);
    void forget(ContentView *window);
    void noteRecentFile(const QString &path);
    void showReadError(ContentView *window, const FileError &error);
    int nextUntitledNumber() const;
    QString suggestedSavePath(ContentView *window) const;
    QWidget *dialogParent() const;

    QPointer<AppSettings> m_settings;
    QPointer<ClaudeAssistantViewModel> m_assistant;
    QSettings *m_store;
    bool m_ownsStore;
    std::unique_ptr<DocumentPrompts> m_prompts;
    qint64 m_largeFileBytes = largeFileBytes;
    QList<ContentView *> m_documents;
    ContentView *m_closingUnasked = nullptr;
    // What the previews read of the other windows.
    DocumentPreviewSources *m_previewSources;
};
