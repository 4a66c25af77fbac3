#pragma once

#include <QObject>
#include <QPointer>

class AuxiliaryWindows;
class ContentView;
class DocumentController;
class EditMenuCommands;
class InsertMenuCommands;
class QAction;
class QMenu;
class ViewMenuCommands;

// The menu bar of one document window: "Datei" (new, open, recent files, save, save as, revert,
// close, quit), "Bearbeiten" (undo to select all, then the editing commands), "Darstellung" (the
// pane toggles and "Vorschau neu laden", then the toolbar) and "Einfügen". Every item acts on its
// own window. Owned by the window; labels follow the interface language.
//
// Every menu opens with Alt and a letter of its title, F10 opens the first; within an open menu
// every item has a letter of its own (keepMnemonics). The editor's context
// menu holds the Edit menu's items (undo to select all, reformat, the comment toggle) and the
// "Einfügen" menu, with letters of their own there.
//
// The application adds its shared commands with addApplicationCommands(): "Einstellungen …" at
// the end of "Bearbeiten", and the menu "Hilfe" (help, updates, the support items, About).
class DocumentMenus : public QObject
{
    Q_OBJECT
public:
    DocumentMenus(ContentView *window, DocumentController *documents);

    EditMenuCommands *editCommands() const { return m_edit; }
    ViewMenuCommands *viewCommands() const { return m_view; }
    InsertMenuCommands *insertCommands() const { return m_insert; }

    QMenu *fileMenu() const { return m_fileMenu; }
    QMenu *editMenu() const { return m_editMenu; }
    QMenu *viewMenu() const { return m_viewMenu; }
    QMenu *insertMenu() const { return m_insertMenu; }
    QMenu *recentMenu() const { return m_recentMenu; }
    // Null until addApplicationCommands().
    QMenu *helpMenu() const { return m_helpMenu; }

    QAction *newAction() const { return m_new; }
    QAction *openAction() const { return m_open; }
    QAction *saveAction() const { return m_save; }
    QAction *saveAsAction() const { return m_saveAs; }
    QAction *revertAction() const { return m_revert; }
    QAction *closeAction() const { return m_close; }
    QAction *quitAction() const { return m_quit; }
    QAction *reloadPreviewAction() const { return m_reloadPreview; }
    // "PHP ausführen": checked while the PHP of the preview's site runs; enabled for a PHP page
    // of a site while php-cgi is there. Switches the site's choice.
    QAction *runPhpAction() const { return m_runPhp; }

    // The menus of `window`, or null.
    static DocumentMenus *of(const ContentView *window);

    // Adds the application-wide commands of `windows` (shared, not owned). Once per window; a
    // second call does nothing.
    void addApplicationCommands(AuxiliaryWindows *windows);

    void retranslate();

private:
    void buildFileMenu();
    void buildEditMenu();
    void fillRecentMenu();
    void refreshFileItems();
    void refreshEditItems();
    void enableEditKeys();
    void addReloadPreview();
    void addRunPhp();
    void refreshRunPhp();
    void installContextMenu();

    QPointer<ContentView> m_window;
    QPointer<DocumentController> m_documents;
    EditMenuCommands *m_edit;
    ViewMenuCommands *m_view;
    InsertMenuCommands *m_insert;

    QMenu *m_fileMenu, *m_editMenu, *m_viewMenu, *m_insertMenu, *m_recentMenu;
    QMenu *m_helpMenu = nullptr;
    QAction *m_new, *m_open, *m_save, *m_saveAs, *m_revert, *m_close, *m_quit, *m_clearRecent;
    QAction *m_undo, *m_redo, *m_cut, *m_copy, *m_paste, *m_selectAll;
    QAction *m_reloadPreview = nullptr;
    QAction *m_runPhp = nullptr;
};
