/*
 * Builds the menu bar and the editor's context menu of one document window and keeps their texts
 * and enabled states current. File items call the DocumentController, edit items act on the field
 * that has the focus, and the view and insert items come from command objects fed with the
 * window's focused values. States are mostly refreshed as a menu opens. The context menu shows the
 * same actions as the menu bar, so one refresh serves both. Actions are created without text;
 * retranslate() fills them in, at first and after each change of language.
 */
#include "DocumentMenus.h"

#include "Larkspur/AuxiliaryWindows.h"
#include "Larkspur/ContentView.h"
#include "Larkspur/Donation.h"
#include "Larkspur/DocumentController.h"
#include "Larkspur/EditorMenus.h"

#include "DesignSystem/Sprache.h"
#include "EditorView/ColourSwatches.h"
#include "EditorView/IndentingTextView.h"
#include "Preview/PreviewPane.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

using namespace Qt::StringLiterals;

namespace {

// The editing widget the standard Edit items act on: the focused field of the window (the find
// bar's fields among them), else the window's text view.
QWidget *editTarget(ContentView *window)
{
    // The window remembers its focus widget while a menu is open, so the items still find the
    // field the user came from.
    QWidget *focus = window->focusWidget();
    if (qobject_cast<QLineEdit *>(focus) || qobject_cast<QPlainTextEdit *>(focus))
        return focus;
    return window->textView();
}

QString shortenedFolder(const QString &path)
{
    const QString folder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
    const QString home = QDir::homePath();
    if (folder == home)
        return u"~"_s;
    if (folder.startsWith(home + u'/'))
        return u"~"_s + folder.mid(home.size());
    return folder;
}

} // namespace

// The object is a child of its window and goes with it. The order of the steps counts: the menus
// must exist before they are filled, addRunPhp() places its item after the one from
// addReloadPreview(), and retranslate() needs every action to be there.
DocumentMenus::DocumentMenus(ContentView *window, DocumentController *documents)
    : QObject(window), m_window(window), m_documents(documents)
{
    setObjectName(u"documentMenus"_s);
    // The source is handed to three command objects and called later, so it holds the window
    // weakly and answers with empty values once the window is gone.
    const QPointer<ContentView> target(window);
    const FocusedValuesSource focused = [target] { return target ? target->focusedValues() : FocusedValues{}; };
    m_edit = new EditMenuCommands(focused, this);
    m_view = new ViewMenuCommands(focused, this);
    m_insert = new InsertMenuCommands(focused, this);

    QMenuBar *bar = window->menuBar();
    m_fileMenu = bar->addMenu(QString());
    m_editMenu = bar->addMenu(QString());
    m_viewMenu = bar->addMenu(QString());
    m_insertMenu = bar->addMenu(QString());

    buildFileMenu();
    buildEditMenu();

    m_view->addTo(m_viewMenu);
    addReloadPreview();
    addRunPhp();
    m_viewMenu->addSeparator();
    m_viewMenu->addAction(window->toolBar()->toggleViewAction());

    m_insert->addTo(m_insertMenu);
    installContextMenu();

    // F10 opens the menu bar at its first menu, as on other Linux desktop programs.
    auto *openMenuBar = new QAction(window);
    openMenuBar->setShortcut(QKeySequence(Qt::Key_F10));
    connect(openMenuBar, &QAction::triggered, this, [this] {
        if (m_window)
            m_window->menuBar()->setActiveAction(m_fileMenu->menuAction());
    });
    // Adding the action to the window makes its key work there although no menu lists it.
    window->addAction(openMenuBar);

    retranslate();
    connect(&Sprache::sitzung(), &Sprache::geaendert, this, &DocumentMenus::retranslate);
    // After the menus' own preparations, so that the texts they set are the ones marked.
    for (QMenu *menu : {m_fileMenu, m_recentMenu, m_editMenu, m_viewMenu, m_insertMenu})
        keepMnemonics(menu);
}

// Finds the object by the name set in the constructor, among the window's direct children. Null
// for a null window or one without these menus.
DocumentMenus *DocumentMenus::of(const ContentView *window)
{
    return window ? window->findChild<DocumentMenus *>(u"documentMenus"_s, Qt::FindDirectChildrenOnly) : nullptr;
}

void DocumentMenus::buildFileMenu()
{
    auto act = [this](const QKeySequence &key, QKeySequence::StandardKey standard, auto slot) {
        QAction *action = m_fileMenu->addAction(QString());
        setShortcuts(action, key, standard);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    m_new = act(QKeySequence(Qt::CTRL | Qt::Key_N), QKeySequence::New, [this] {
        if (m_documents)
            m_documents->newDocument();
    });
    m_open = act(QKeySequence(Qt::CTRL | Qt::Key_O), QKeySequence::Open, [this] {
        if (m_documents)
            m_documents->showOpenDialog(m_window);
    });
    m_recentMenu = m_fileMenu->addMenu(QString());
    // Owned by this object and not by the menu: QMenu::clear() deletes the actions a menu owns,
    // and this one has to survive every refill of the recent list.
    m_clearRecent = new QAction(this);
    connect(m_clearRecent, &QAction::triggered, this, [this] {
        if (m_documents)
            m_documents->clearRecentFiles();
    });
    m_fileMenu->addSeparator();
    m_save = act(QKeySequence(Qt::CTRL | Qt::Key_S), QKeySequence::Save, [this] {
        if (m_documents && m_window)
            m_documents->save(m_window);
    });
    m_saveAs = act(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), QKeySequence::SaveAs, [this] {
        if (m_documents && m_window)
            m_documents->saveAs(m_window);
    });
    m_revert = act(QKeySequence(), QKeySequence::UnknownKey, [this] {
        if (m_documents && m_window)
            m_documents->revert(m_window);
    });
    m_fileMenu->addSeparator();
    m_close = act(QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence::Close, [this] {
        // Goes through the window's own close, so the controller's mayClose() asks about unsaved
        // changes just as for the title bar.
        if (m_window)
            m_window->close();
    });
    m_quit = act(QKeySequence(Qt::CTRL | Qt::Key_Q), QKeySequence::Quit, [this] {
        if (m_documents)
            m_documents->quit();
    });
    m_quit->setMenuRole(QAction::QuitRole);

    // The modification and path signals cover changes in this window. The refresh on opening also
    // catches a recent list that was changed in the shared settings without a signal.
    connect(m_fileMenu, &QMenu::aboutToShow, this, [this] {
        refreshFileItems();
        fillRecentMenu();
    });
    connect(m_window, &ContentView::modificationChanged, this, &DocumentMenus::refreshFileItems);
    connect(m_window, &ContentView::filePathChanged, this, &DocumentMenus::refreshFileItems);
    // The list is common to all windows, so a file opened or saved in one of them updates the
    // menus of the others.
    if (m_documents)
        connect(m_documents, &DocumentController::recentFilesChanged, this, &DocumentMenus::fillRecentMenu);
    refreshFileItems();
    fillRecentMenu();
}

void DocumentMenus::refreshFileItems()
{
    // The same condition that DocumentController::revert() checks before it asks: the window has a
    // file and unsaved changes.
    if (m_window)
        m_revert->setEnabled(!m_window->filePath().isEmpty() && m_window->isModified());
}

// Rebuilds the list from nothing on each call. The items made here belong to the menu and are
// deleted by the next clear().
void DocumentMenus::fillRecentMenu()
{
    m_recentMenu->clear();
    const QStringList recent = m_documents ? m_documents->recentFiles() : QStringList();
    for (const QString &path : recent) {
        QAction *item = m_recentMenu->addAction(QFileInfo(path).fileName() + u" — "_s + shortenedFolder(path));
        item->setToolTip(path);
        // The path is captured as a value, since the list it comes from ends with this function.
        connect(item, &QAction::triggered, this, [this, path] {
            if (m_documents)
                m_documents->openFile(path);
        });
    }
    if (!recent.isEmpty())
        m_recentMenu->addSeparator();
    m_recentMenu->addAction(m_clearRecent);
    // An empty list disables the whole submenu, and with it "Liste leeren", which is added in
    // either case.
    m_recentMenu->setEnabled(!recent.isEmpty());
}

void DocumentMenus::buildEditMenu()
{
    // The slot is called by its name because QLineEdit and QPlainTextEdit share no base class that
    // declares it, yet both have slots with these six names. The target is looked up when the item
    // is triggered, not when the menu is built. The name is kept as a bare pointer, so it must be
    // a string literal.
    auto act = [this](QKeySequence::StandardKey standard, const char *slot) {
        QAction *action = m_editMenu->addAction(QString());
        setShortcuts(action, QKeySequence(), standard);
        connect(action, &QAction::triggered, this, [this, slot] {
            if (m_window) {
                if (QWidget *target = editTarget(m_window))
                    QMetaObject::invokeMethod(target, slot);
            }
        });
        return action;
    };
    m_undo = act(QKeySequence::Undo, "undo");
    m_redo = act(QKeySequence::Redo, "redo");
    m_editMenu->addSeparator();
    m_cut = act(QKeySequence::Cut, "cut");
    m_copy = act(QKeySequence::Copy, "copy");
    m_paste = act(QKeySequence::Paste, "paste");
    m_selectAll = act(QKeySequence::SelectAll, "selectAll");
    m_editMenu->addSeparator();
    m_edit->addTo(m_editMenu);

    connect(m_editMenu, &QMenu::aboutToShow, this, &DocumentMenus::refreshEditItems);
    // Outside the open menu the keys always reach the focused field.
    connect(m_editMenu, &QMenu::aboutToHide, this, &DocumentMenus::enableEditKeys);
}

// Reads the states from the field the items would act on. Without a target all flags stay false
// and every item is disabled. Copying needs only a selection, while cutting also needs a field
// that can be written to.
void DocumentMenus::refreshEditItems()
{
    if (!m_window)
        return;
    QWidget *target = editTarget(m_window);
    bool undo = false, redo = false, selection = false, writable = false;
    if (auto *field = qobject_cast<QLineEdit *>(target)) {
        undo = field->isUndoAvailable();
        redo = field->isRedoAvailable();
        selection = field->hasSelectedText();
        writable = !field->isReadOnly();
    } else if (auto *text = qobject_cast<QPlainTextEdit *>(target)) {
        undo = text->document()->isUndoAvailable();
        redo = text->document()->isRedoAvailable();
        selection = text->textCursor().hasSelection();
        writable = !text->isReadOnly();
    }
    m_undo->setEnabled(undo);
    m_redo->setEnabled(redo);
    m_cut->setEnabled(selection && writable);
    m_copy->setEnabled(selection);
    m_paste->setEnabled(writable);
    m_selectAll->setEnabled(target != nullptr);
}

// A disabled action ignores its shortcut. If Copy stayed disabled from a menu opened without a
// selection, Ctrl+C would do nothing after the user selects text, so all six are enabled again
// when the menu hides. The fields themselves ignore a command that does not apply.
void DocumentMenus::enableEditKeys()
{
    for (QAction *action : {m_undo, m_redo, m_cut, m_copy, m_paste, m_selectAll})
        action->setEnabled(true);
}

void DocumentMenus::addReloadPreview()
{
    // Beside the pane toggles; Ctrl+R anywhere in the window (F5 too while the preview has the
    // keyboard, which the preview itself takes).
    m_reloadPreview = new QAction(this);
    setShortcuts(m_reloadPreview, QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(m_reloadPreview, &QAction::triggered, this, [this] {
        if (m_window)
            m_window->reloadPreview();
    });
    const QList<QAction *> items = m_viewMenu->actions();
    // insertAction() puts the item before the given one, hence the + 1: with the assistant toggle
    // at index 2, the item goes before index 3. If the toggle is last, value() gives null, and
    // insertAction() then appends.
    m_viewMenu->insertAction(items.value(items.indexOf(m_view->toggleAssistant()) + 1), m_reloadPreview);
    // With the preview hidden the item is disabled, and Ctrl+R with it.
    const auto refresh = [this] {
        if (m_window)
            m_reloadPreview->setEnabled(m_window->isPreviewVisible());
    };
    connect(m_window, &ContentView::previewVisibleChanged, this, refresh);
    refresh();
}

void DocumentMenus::addRunPhp()
{
    m_runPhp = new QAction(this);
    m_runPhp->setCheckable(true);
    // Connected to `triggered` and not to `toggled`: refreshRunPhp() sets the check mark itself,
    // which emits `toggled`, and would otherwise pass for a choice of the user.
    connect(m_runPhp, &QAction::triggered, this, [this](bool checked) {
        if (auto *pane = m_window ? qobject_cast<PreviewPane *>(m_window->previewPane()) : nullptr)
            pane->setPhpAllowed(checked);
        // The click has already flipped the check mark. Reading the state back shows what the pane
        // really holds, and clears the mark if there is no pane.
        refreshRunPhp();
    });
    const QList<QAction *> items = m_viewMenu->actions();
    m_viewMenu->insertAction(items.value(items.indexOf(m_reloadPreview) + 1), m_runPhp);
    // The preview column may come later than the menus: its state is read as the menu opens.
    connect(m_viewMenu, &QMenu::aboutToShow, this, &DocumentMenus::refreshRunPhp);
    refreshRunPhp();
}

// Without a preview pane the state counts as NotPhp, which leaves the item disabled and unchecked.
// The mark stands for Allowed alone; in Asking and Declined the item is enabled but unchecked, so
// the user can still allow it.
void DocumentMenus::refreshRunPhp()
{
    using State = PreviewPane::PhpState;
    auto *pane = m_window ? qobject_cast<PreviewPane *>(m_window->previewPane()) : nullptr;
    const State state = pane ? pane->phpState() : State::NotPhp;
    m_runPhp->setEnabled(state == State::Asking || state == State::Allowed || state == State::Declined);
    m_runPhp->setChecked(state == State::Allowed);
}

void DocumentMenus::installContextMenu()
{
    IndentingTextView *view = m_window->textView();
    if (!view)
        return;
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint &pos) {
        // The text view's own menu would speak Qt's words and lack the program's commands: the
        // menu bar's items instead, with their texts, keys and enabled states.
        view->setFocus(Qt::PopupFocusReason);
        auto *menu = new QMenu(view);
        menu->setObjectName(u"editorContextMenu"_s);
        // popup() returns at once, so the menu has to outlive this handler and deletes itself when
        // it closes. The shared actions and the insert submenu are not owned by it and remain for
        // the menu bar.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addActions({m_undo, m_redo});
        menu->addSeparator();
        menu->addActions({m_cut, m_copy, m_paste, m_selectAll});
        menu->addSeparator();
        menu->addActions({m_edit->reformat(), m_edit->toggleComment()});
        // Only over a colour value: the caret's, as the other items act at the caret too.
        if (ColourSwatches *swatches = view->colourSwatches(); swatches->valueAtCaret()) {
            QAction *choose = menu->addAction(t(u"Farbe wählen …"_s));
            choose->setObjectName(u"chooseColour"_s);
            connect(choose, &QAction::triggered, swatches, [swatches] { swatches->chooseAtCaret(); });
        }
        menu->addSeparator();
        menu->addMenu(m_insertMenu);
        keepMnemonics(menu);
        // These refreshes are called by hand because the menu bar's own menus, whose opening
        // normally triggers them, are not shown here.
        m_edit->refresh();
        m_insert->refresh();
        refreshEditItems();
        // As with the Edit menu, the states set for this menu must not outlast it, or the
        // shortcuts would stay disabled.
        connect(menu, &QMenu::aboutToHide, this, &DocumentMenus::enableEditKeys);
        menu->popup(view->viewport()->mapToGlobal(pos));
    });
}

// Adds the settings item and the Help menu. An existing m_helpMenu shows that this has already
// run, so a second call does not add the items again.
void DocumentMenus::addApplicationCommands(AuxiliaryWindows *windows)
{
    if (!windows || m_helpMenu || !m_window)
        return;
    m_editMenu->addSeparator();
    m_editMenu->addAction(windows->settingsMenuCommand());

    m_helpMenu = m_window->menuBar()->addMenu(QString());
    m_helpMenu->addAction(windows->helpMenuCommand());
    m_helpMenu->addAction(windows->updateMenuCommand());
    m_helpMenu->addSeparator();
    windows->supportCommands()->addTo(m_helpMenu);
    // Where the desktop has no application menu, About closes the Help menu.
    m_helpMenu->addSeparator();
    m_helpMenu->addAction(windows->aboutMenuCommand());
    keepMnemonics(m_helpMenu);
    // The Help menu was created without a title. Running the whole translation again gives it one
    // and works out the letters of all the titles together.
    retranslate();
}

void DocumentMenus::retranslate()
{
    // Each menu opens with Alt and a letter of its title, in every language.
    QList<QMenu *> menus{m_fileMenu, m_editMenu, m_viewMenu, m_insertMenu};
    QStringList titles{t(u"Datei"_s), t(u"Bearbeiten"_s), t(u"Darstellung"_s), t(u"Einfügen"_s)};
    if (m_helpMenu) {
        menus.append(m_helpMenu);
        titles.append(t(u"Hilfe"_s));
    }
    // Both lists must keep the same order and length, as the loop pairs them by index. Help is
    // added before this call, so its letter is chosen along with the others.
    titles = withMnemonics(titles);
    for (qsizetype i = 0; i < menus.size(); ++i)
        menus[i]->setTitle(titles[i]);

    m_new->setText(t(u"Neu"_s));
    m_open->setText(t(u"Öffnen …"_s));
    m_recentMenu->setTitle(t(u"Zuletzt geöffnet"_s));
    m_clearRecent->setText(t(u"Liste leeren"_s));
    m_save->setText(t(u"Speichern"_s));
    m_saveAs->setText(t(u"Speichern unter …"_s));
    m_revert->setText(t(u"Zur gespeicherten Fassung zurückkehren"_s));
    m_close->setText(t(u"Schließen"_s));
    m_quit->setText(t(u"Beenden"_s));

    m_undo->setText(t(u"Rückgängig"_s));
    m_redo->setText(t(u"Wiederholen"_s));
    m_cut->setText(t(u"Ausschneiden"_s));
    m_copy->setText(t(u"Kopieren"_s));
    m_paste->setText(t(u"Einsetzen"_s));
    m_selectAll->setText(t(u"Alles auswählen"_s));
    m_reloadPreview->setText(t(u"Vorschau neu laden"_s));
    // Its mnemonic is the P of PHP, which every language keeps in the text.
    QString runPhp = t(u"PHP ausführen"_s);
    // "PHP ausführen" becomes "&PHP ausführen"; a text with PHP at position 4 gets the mark there.
    // If PHP is not found, indexOf() gives -1 and qMax() moves the mark to the start of the text.
    runPhp.insert(qMax(runPhp.indexOf(u"PHP"_s), 0), u'&');
    m_runPhp->setText(runPhp);
}
