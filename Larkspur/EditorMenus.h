#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class AppSettings;
class EditorViewModel;
class QAction;
class QActionGroup;
class QMenu;

// A two-way link to one boolean flag of a window: read it, write it.
struct BoolBinding
{
    std::function<bool()> get;
    std::function<void(bool)> set;

    bool isPresent() const { return bool(get) && bool(set); }
};

// What the menu commands reach of the window in front: its editor and its two pane flags. A
// value that is absent (no document window, or another kind of window in front) disables the
// items that need it, and choosing such an item does nothing.
struct FocusedValues
{
    QPointer<EditorViewModel> editor;
    BoolBinding previewVisible;
    BoolBinding assistantVisible;
    // The application's preferences, for the items that change them.
    QPointer<AppSettings> settings;
};

// Looked up each time an item is chosen or the menus are refreshed.
using FocusedValuesSource = std::function<FocusedValues()>;

// Each group below creates its actions once, labels them with the current language
// (retranslate()) and enables them from the focused values (refresh()). Both also happen by
// themselves: on a change of language and whenever a menu holding the items is about to show.

// The Edit menu's find items, a separator, then reformat, the comment toggle and the wrapping in
// an abbreviation.
class EditMenuCommands : public QObject
{
    Q_OBJECT
public:
    explicit EditMenuCommands(FocusedValuesSource focused, QObject *parent = nullptr);

    void addTo(QMenu *menu);
    void retranslate();
    void refresh();

    QAction *find() const { return m_find; }
    QAction *findAndReplace() const { return m_replace; }
    QAction *findNext() const { return m_findNext; }
    QAction *findPrevious() const { return m_findPrevious; }
    QAction *useSelectionForFind() const { return m_useSelection; }
    QAction *reformat() const { return m_reformat; }
    QAction *toggleComment() const { return m_toggleComment; }
    QAction *wrapWithAbbreviation() const { return m_wrapWithAbbreviation; }
    QAction *goToLine() const { return m_goToLine; }
    QAction *jumpToMatchingPair() const { return m_jumpToPair; }
    QList<QAction *> actions() const;

private:
    QAction *add(void (EditorViewModel::*command)());

    FocusedValuesSource m_focused;
    QActionGroup *m_findGroup;
    QAction *m_find, *m_replace, *m_findNext, *m_findPrevious, *m_useSelection;
    QAction *m_reformat, *m_toggleComment, *m_wrapWithAbbreviation;
    QAction *m_goToLine, *m_jumpToPair;
};

// The View menu's two pane toggles, then the line numbers and soft wrapping (both stored
// preferences, checked as they are), then the editor font size: larger, smaller, default.
class ViewMenuCommands : public QObject
{
    Q_OBJECT
public:
    explicit ViewMenuCommands(FocusedValuesSource focused, QObject *parent = nullptr);

    void addTo(QMenu *menu);
    void retranslate();
    void refresh();

    QAction *togglePreview() const { return m_togglePreview; }
    QAction *toggleAssistant() const { return m_toggleAssistant; }
    QAction *lineNumbers() const { return m_lineNumbers; }
    QAction *wrapLongLines() const { return m_wrap; }
    QAction *previewFollowsScroll() const { return m_followScroll; }
    QAction *zoomIn() const { return m_zoomIn; }
    QAction *zoomOut() const { return m_zoomOut; }
    QAction *zoomReset() const { return m_zoomReset; }

    // The editor font sizes the zoom items step between, and the one Ctrl+0 goes back to.
    static constexpr double smallestFontSize = 10;
    static constexpr double largestFontSize = 24;
    static constexpr double defaultFontSize = 13;

private:
    void changeFontSize(int steps);

    FocusedValuesSource m_focused;
    QAction *m_togglePreview, *m_toggleAssistant;
    QAction *m_followScroll, *m_lineNumbers, *m_wrap, *m_zoomIn, *m_zoomOut, *m_zoomReset;
};

// The "Einfügen" menu: ready-made HTML fragments inserted at the caret, in three groups.
class InsertMenuCommands : public QObject
{
    Q_OBJECT
public:
    struct Fragment
    {
        QString title;      // German catalog text
        QString text;       // inserted as it stands: "\n" line breaks, one tab per level
        qint64 caretOffset; // UTF-16 code units after the fragment's start
        QKeySequence key;
        int group; // 0, 1 or 2; separators between groups
    };
    static const QList<Fragment> &fragments();

    explicit InsertMenuCommands(FocusedValuesSource focused, QObject *parent = nullptr);

    void addTo(QMenu *menu);
    void retranslate();
    void refresh();

    // In the order of fragments().
    QList<QAction *> actions() const { return m_actions; }

private:
    FocusedValuesSource m_focused;
    QList<QActionGroup *> m_groups;
    QList<QAction *> m_actions;
};

// `titles` with a mnemonic each (an "&" before one letter), letters unique among them: in order,
// the first free letter at the start of a word, else the first free letter anywhere. A title
// left with no free letter takes one from earlier titles that can move to other letters of their
// own; only when no such moves exist does it get none. An "&" already in a title stands for
// itself. The letters of `taken` (held by something else) are not given.
QStringList withMnemonics(const QStringList &titles, const QList<QChar> &taken = {});

// Gives every item of `menu` a mnemonic, letters unique within the menu (withMnemonics over the
// items' texts in menu order, a submenu by its title), each time the menu is about to show: an
// item added later or a text set anew (another language) has one when the user sees it. The
// owners of the items go on setting plain texts; a text's own "&" stays a literal "&". A submenu
// whose title has a letter already (a menu of the menu bar, shown here as well) keeps it, and no
// other item gets that letter.
void keepMnemonics(QMenu *menu);

// Gives `action` the key of the table and, where Qt knows the same action by a standard key,
// the platform's bindings for it too (the table's key first, no duplicates).
void setShortcuts(QAction *action, const QKeySequence &key,
                  QKeySequence::StandardKey standard = QKeySequence::UnknownKey);
