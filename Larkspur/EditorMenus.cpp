/*
 * Builds the Edit, View and Insert menu commands as shared actions and gives menu items their keys
 * and mnemonic letters. Each command group holds a function that reports the front window's
 * editor, pane flags and settings. An action calls it anew when triggered, so no window is
 * remembered between uses. Constructors create the actions first and then call retranslate() and
 * refresh(), which touch all of them. Later, a language change runs retranslate(), and showing a
 * menu passed to addTo() runs refresh(). Command groups set plain titles only; keepMnemonics()
 * adds the letters when a menu opens and recognises a title that was set anew.
 */
#include "EditorMenus.h"

#include "DesignSystem/Sprache.h"
#include "EditorView/EditorViewModel.h"
#include "Settings/AppSettings.h"

#include <QAction>
#include <QActionGroup>
#include <QHash>
#include <QMenu>
#include <QSet>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

// Replaces whatever shortcuts the action had. An empty key with no standard key therefore leaves
// it with none, which is what most Insert items get.
void setShortcuts(QAction *action, const QKeySequence &key, QKeySequence::StandardKey standard)
{
    // Order matters: Qt treats the first shortcut as the primary one and shows it in the menu, so
    // the table's key goes in before the platform's bindings.
    QList<QKeySequence> keys;
    if (!key.isEmpty())
        keys.append(key);
    if (standard != QKeySequence::UnknownKey) {
        for (const QKeySequence &binding : QKeySequence::keyBindings(standard)) {
            if (!keys.contains(binding))
                keys.append(binding);
        }
    }
    action->setShortcuts(keys);
}

namespace {

// The letters of `title` a mnemonic may take, as positions: the starts of words first, then the
// others, each in reading order.
QList<qsizetype> mnemonicCandidates(const QString &title)
{
    // A letter starts a word when no letter or digit precedes it, so a hyphen or slash opens a new
    // word too. "Suchen und Ersetzen …" has the starts 0, 7 and 11; in "Div-Container" they are 0
    // and 4.
    QList<qsizetype> starts, inner;
    for (qsizetype i = 0; i < title.size(); ++i) {
        if (title[i].isLetter())
            (i == 0 || !title[i - 1].isLetterOrNumber() ? starts : inner).append(i);
    }
    return starts + inner;
}

} // namespace

// Works in two passes and then writes the markers. The first pass gives "Suchen …" the S, "Suchen
// und Ersetzen …" the U because S is gone, and "Syntax formatieren" the F. The second pass runs
// only for titles that got nothing. The result has the same length and order as `titles`, which
// markMnemonics() relies on when it pairs them with its items by index.
QStringList withMnemonics(const QStringList &titles, const QList<QChar> &taken)
{
    QList<QList<qsizetype>> candidates;
    for (const QString &title : titles)
        candidates.append(mnemonicCandidates(title));
    // The position of each title's chosen letter; -1 means none, and such a title comes out
    // without a marker.
    QList<qsizetype> at(titles.size(), -1);
    QHash<QChar, qsizetype> owner;      // a letter (case-folded) and the title that has it
    constexpr qsizetype elsewhere = -2; // the owner of a letter taken before: it never moves
    // Registered before the first pass, so both passes find these letters occupied.
    for (const QChar letter : taken)
        owner.insert(letter.toCaseFolded(), elsewhere);
    // Case-folded here and for `taken`, since a mnemonic ignores case: "S" and "s" are one letter
    // and must not go to two titles.
    auto letterOf = [&](qsizetype title, qsizetype i) { return titles[title][i].toCaseFolded(); };

    // First come, first served, in order...
    for (qsizetype t = 0; t < titles.size(); ++t) {
        for (qsizetype i : std::as_const(candidates[t])) {
            if (!owner.contains(letterOf(t, i))) {
                at[t] = i;
                owner.insert(letterOf(t, i), t);
                break;
            }
        }
    }
    // ...then a title left without a letter takes one from an earlier title that can move on
    // to another letter (a chain of such moves, as in a bipartite matching).
    std::function<bool(qsizetype, QSet<qsizetype> &)> place = [&](qsizetype t, QSet<qsizetype> &visited) {
        // Tries each letter of title t, moving its present holder elsewhere if need be. For "AB"
        // and "A", the first pass gives A to "AB" and leaves "A" with none. Here "A" finds A held
        // by title 0, the nested call moves title 0 to the free B, and A changes hands: "A&B" and
        // "&A".
        for (qsizetype i : std::as_const(candidates[t])) {
            const QChar letter = letterOf(t, i);
            // -1 stands for a free letter, which is taken at once without any move.
            const qsizetype holder = owner.value(letter, -1);
            // Skips t's own letter, which would be no move, letters that can't be given up, and
            // holders already asked during this search. Without the last test two titles could ask
            // each other for their letters forever.
            if (holder == t || holder == elsewhere || visited.contains(holder))
                continue;
            if (holder >= 0) {
                visited.insert(holder);
                if (!place(holder, visited))
                    continue;
            }
            // Reached only when the letter is free or its holder has already moved and recorded
            // its new letter. Overwriting the owner therefore leaves no title without its letter;
            // a failed search changes nothing.
            at[t] = i;
            owner.insert(letter, t);
            return true;
        }
        return false;
    };
    for (qsizetype t = 0; t < titles.size(); ++t) {
        if (at[t] < 0) {
            // A fresh set for each title, holding the title itself, so that a chain can't come
            // back to the one it is meant to serve.
            QSet<qsizetype> visited{t};
            place(t, visited);
        }
    }

    QStringList marked;
    marked.reserve(titles.size());
    for (qsizetype t = 0; t < titles.size(); ++t) {
        const QString &title = titles[t];
        QString escaped;
        // The marker goes before the chosen letter, while an "&" of the title is doubled. "A&B"
        // with B chosen becomes "A&&&B": the pair shows as one "&", the third marks B. The two
        // cases never meet at one position, as only letters are candidates.
        for (qsizetype i = 0; i < title.size(); ++i) {
            if (i == at[t])
                escaped.append(u'&');
            escaped.append(title[i]);
            if (title[i] == u'&')
                escaped.append(u'&');
        }
        marked.append(escaped);
    }
    return marked;
}

namespace {

// Where keepMnemonics keeps, on each action, the text it was given and the text it made of it.
constexpr char plainTextProperty[] = "larkspurPlainText";
// While an action's text still equals this value, the stored plain text is current. A setText()
// with anything else breaks the match, and the new text counts as plain.
constexpr char markedTextProperty[] = "larkspurMarkedText";

// The character `text` marks as its mnemonic in the menus' notation ("&&" is an "&"), or none.
QChar mnemonicOf(const QString &text)
{
    // Stops one short of the end, so a single trailing "&" marks nothing and the look at the next
    // character stays in range.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == u'&') {
            if (text[i + 1] != u'&')
                return text[i + 1];
            // Steps over the second half of a pair. In "A&&&B" this makes the third "&" the next
            // one examined, and B is returned.
            ++i;
        }
    }
    return {};
}

// Marks the items of `menu` once; see keepMnemonics.
void markMnemonics(QMenu *menu)
{
    // `items` and `plain` grow together and stay parallel; separators and submenus that keep their
    // own letter are in neither.
    QList<QAction *> items;
    QStringList plain;
    QList<QChar> taken;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator())
            continue;
        // A text still as marked here was set by no one since: its plain form is the one kept.
        // Any other text is as its owner set it, with no mnemonic of ours in it, but for the
        // title of a menu that has its letter already (one of the menu bar's, shown here too):
        // that one stays as it is, and its letter is taken.
        const QString text = action->text();
        // An action never marked has no such property, which reads as an empty string. The test
        // for an empty text keeps that from matching an item without a title.
        const bool marked = action->property(markedTextProperty).toString() == text && !text.isEmpty();
        if (!marked && action->menu() && !mnemonicOf(text).isNull()) {
            taken.append(mnemonicOf(text));
            continue;
        }
        items.append(action);
        plain.append(marked ? action->property(plainTextProperty).toString() : text);
    }
    // Always computed from the plain texts, never from marked ones, so repeated showing doesn't
    // pile up "&" signs. An action shared by several menus is marked afresh for the one about to
    // open, since its letter may be taken there.
    const QStringList titles = withMnemonics(plain, taken);
    for (qsizetype i = 0; i < items.size(); ++i) {
        items[i]->setProperty(plainTextProperty, plain[i]);
        items[i]->setProperty(markedTextProperty, titles[i]);
        if (items[i]->text() != titles[i])
            items[i]->setText(titles[i]);
    }
}

} // namespace

// Marks nothing yet: until the menu first shows, its items keep the texts they have. The menu is
// also the connection's context, so the lambda ends with it.
void keepMnemonics(QMenu *menu)
{
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] { markMnemonics(menu); });
}

namespace {

// The group serves only as a common enable switch. Its default policy would also make checkable
// members exclude one another, hence None.
QActionGroup *newGroup(QObject *parent)
{
    auto *group = new QActionGroup(parent);
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    return group;
}

// The receiver is the connection's context: once it is destroyed the callback is no longer called,
// so callers may capture `this`.
void connectLanguage(QObject *receiver, std::function<void()> retranslate)
{
    QObject::connect(&Sprache::sitzung(), &Sprache::geaendert, receiver, std::move(retranslate));
}

} // namespace

// --- Edit ---

EditMenuCommands::EditMenuCommands(FocusedValuesSource focused, QObject *parent)
    : QObject(parent), m_focused(std::move(focused)), m_findGroup(newGroup(this))
{
    m_find = add(&EditorViewModel::showFindBar);
    m_replace = add(&EditorViewModel::showReplaceBar);
    m_findNext = add(&EditorViewModel::findNext);
    m_findPrevious = add(&EditorViewModel::findPrevious);
    m_useSelection = add(&EditorViewModel::useSelectionForFind);
    for (QAction *action : {m_find, m_replace, m_findNext, m_findPrevious, m_useSelection})
        m_findGroup->addAction(action);
    m_reformat = add(&EditorViewModel::reformatIndentation);
    m_toggleComment = add(&EditorViewModel::toggleComment);
    m_wrapWithAbbreviation = add(&EditorViewModel::wrapWithAbbreviation);
    m_goToLine = add(&EditorViewModel::goToLine);
    m_jumpToPair = new QAction(this);
    connect(m_jumpToPair, &QAction::triggered, this, [this] {
        if (EditorViewModel *editor = m_focused().editor)
            editor->jumpToMatchingPair();
    });

    setShortcuts(m_find, QKeySequence(Qt::CTRL | Qt::Key_F), QKeySequence::Find);
    setShortcuts(m_replace, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F), QKeySequence::Replace);
    setShortcuts(m_findNext, QKeySequence(Qt::CTRL | Qt::Key_G), QKeySequence::FindNext);
    setShortcuts(m_findPrevious, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G), QKeySequence::FindPrevious);
    setShortcuts(m_useSelection, QKeySequence(Qt::CTRL | Qt::Key_E));
    setShortcuts(m_reformat, QKeySequence(Qt::CTRL | Qt::Key_I));
    setShortcuts(m_toggleComment, QKeySequence(Qt::CTRL | Qt::Key_Slash));
    setShortcuts(m_goToLine, QKeySequence(Qt::CTRL | Qt::Key_L));
    setShortcuts(m_jumpToPair, QKeySequence(Qt::CTRL | Qt::Key_M));

    retranslate();
    refresh();
    connectLanguage(this, [this] { retranslate(); });
}

// The editor is looked up when the action fires, not when it is created. The null check is needed
// although refresh() disables the items, because a shortcut can fire after the editor has gone and
// before the next refresh.
QAction *EditMenuCommands::add(void (EditorViewModel::*command)())
{
    auto *action = new QAction(this);
    connect(action, &QAction::triggered, this, [this, command] {
        if (EditorViewModel *editor = m_focused().editor)
            (editor->*command)();
    });
    return action;
}

QList<QAction *> EditMenuCommands::actions() const
{
    return {m_find,         m_replace,   m_findNext,      m_findPrevious,
            m_useSelection, m_reformat,  m_toggleComment, m_wrapWithAbbreviation,
            m_goToLine,     m_jumpToPair};
}

// May be called for several menus: the actions are shared, and each menu refreshes them before it
// shows.
void EditMenuCommands::addTo(QMenu *menu)
{
    menu->addActions({m_find, m_replace, m_findNext, m_findPrevious, m_useSelection});
    menu->addSeparator();
    menu->addActions({m_reformat, m_toggleComment, m_wrapWithAbbreviation});
    menu->addSeparator();
    menu->addActions({m_goToLine, m_jumpToPair});
    connect(menu, &QMenu::aboutToShow, this, &EditMenuCommands::refresh);
}

// Sets plain titles, which drops any mnemonic marked before; a menu under keepMnemonics() marks
// them again on its next showing.
void EditMenuCommands::retranslate()
{
    m_find->setText(t(u"Suchen …"_s));
    m_replace->setText(t(u"Suchen und Ersetzen …"_s));
    m_findNext->setText(t(u"Weitersuchen"_s));
    m_findPrevious->setText(t(u"Rückwärts suchen"_s));
    m_useSelection->setText(t(u"Auswahl suchen"_s));
    m_reformat->setText(t(u"Syntax formatieren"_s));
    m_toggleComment->setText(t(u"Kommentar ein/aus"_s));
    m_wrapWithAbbreviation->setText(t(u"Mit Abkürzung umschließen"_s));
    m_goToLine->setText(t(u"Gehe zu Zeile …"_s));
    m_jumpToPair->setText(t(u"Zum Gegenstück springen"_s));
}

void EditMenuCommands::refresh()
{
    const bool present = !m_focused().editor.isNull();
    m_findGroup->setEnabled(present);
    m_reformat->setEnabled(present);
    m_toggleComment->setEnabled(present);
    m_wrapWithAbbreviation->setEnabled(present);
    m_goToLine->setEnabled(present);
    m_jumpToPair->setEnabled(present);
}

// --- View ---

ViewMenuCommands::ViewMenuCommands(FocusedValuesSource focused, QObject *parent)
    : QObject(parent), m_focused(std::move(focused)), m_togglePreview(new QAction(this)),
      m_toggleAssistant(new QAction(this)), m_followScroll(new QAction(this)), m_lineNumbers(new QAction(this)),
      m_wrap(new QAction(this)), m_zoomIn(new QAction(this)), m_zoomOut(new QAction(this)),
      m_zoomReset(new QAction(this))
{
    connect(m_togglePreview, &QAction::triggered, this, [this] {
        // Both functions must be present, as a toggle reads the flag and writes back its opposite.
        // The flag stays with the window; the action holds no state of its own.
        const BoolBinding binding = m_focused().previewVisible;
        if (binding.isPresent())
            binding.set(!binding.get());
    });
    connect(m_toggleAssistant, &QAction::triggered, this, [this] {
        const BoolBinding binding = m_focused().assistantVisible;
        if (binding.isPresent())
            binding.set(!binding.get());
    });
    setShortcuts(m_togglePreview, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P));
    setShortcuts(m_toggleAssistant, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C));

    m_followScroll->setCheckable(true);
    m_lineNumbers->setCheckable(true);
    m_wrap->setCheckable(true);
    // Qt has already flipped the check mark when triggered() arrives, so `on` is the new value and
    // is stored as it stands.
    connect(m_followScroll, &QAction::triggered, this, [this](bool on) {
        if (AppSettings *settings = m_focused().settings)
            settings->setPreviewFollowsScroll(on);
    });
    connect(m_lineNumbers, &QAction::triggered, this, [this](bool on) {
        if (AppSettings *settings = m_focused().settings)
            settings->setShowLineNumbers(on);
    });
    connect(m_wrap, &QAction::triggered, this, [this](bool on) {
        if (AppSettings *settings = m_focused().settings)
            settings->setWrapLongLines(on);
    });
    connect(m_zoomIn, &QAction::triggered, this, [this] { changeFontSize(1); });
    connect(m_zoomOut, &QAction::triggered, this, [this] { changeFontSize(-1); });
    connect(m_zoomReset, &QAction::triggered, this, [this] { changeFontSize(0); });
    // Ctrl+= too: on keyboards where "+" is a shifted "=", that is the key pressed.
    setShortcuts(m_zoomIn, QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence::ZoomIn);
    // Appended last, so Ctrl++ stays the key shown in the menu, and only if the platform's
    // bindings don't include it already.
    if (!m_zoomIn->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Equal)))
        m_zoomIn->setShortcuts(m_zoomIn->shortcuts() << QKeySequence(Qt::CTRL | Qt::Key_Equal));
    setShortcuts(m_zoomOut, QKeySequence(Qt::CTRL | Qt::Key_Minus), QKeySequence::ZoomOut);
    setShortcuts(m_zoomReset, QKeySequence(Qt::CTRL | Qt::Key_0));
    retranslate();
    refresh();
    connectLanguage(this, [this] { retranslate(); });
}

// A positive or negative `steps` changes the size by that many points; 0 goes back to the default.
void ViewMenuCommands::changeFontSize(int steps)
{
    AppSettings *settings = m_focused().settings;
    if (!settings)
        return;
    double size = defaultFontSize;
    if (steps != 0) {
        // Whole points, so that a size set with the slider (13.4) steps to 14 or 13.
        const double current = std::isfinite(settings->editorFontSize()) ? settings->editorFontSize() : defaultFontSize;
        // Rounds against the direction of the step, so a fractional size moves to the nearest
        // whole point on that side. A whole 13 goes to 14 or 12.
        size = steps > 0 ? std::floor(current) + steps : std::ceil(current) + steps;
        // At 24, a step up gives 25, is held at 24 and, being equal to the stored size, isn't
        // written.
        size = std::clamp(size, smallestFontSize, largestFontSize);
    }
    // A stored size that is not a number differs from everything, so it is replaced here by any of
    // the three items.
    if (size != settings->editorFontSize())
        settings->setEditorFontSize(size);
}

void ViewMenuCommands::addTo(QMenu *menu)
{
    menu->addActions({m_togglePreview, m_followScroll, m_toggleAssistant});
    menu->addSeparator();
    menu->addActions({m_lineNumbers, m_wrap});
    menu->addSeparator();
    menu->addActions({m_zoomIn, m_zoomOut, m_zoomReset});
    connect(menu, &QMenu::aboutToShow, this, &ViewMenuCommands::refresh);
}

void ViewMenuCommands::retranslate()
{
    m_togglePreview->setText(t(u"Vorschau ein-/ausblenden"_s));
    m_toggleAssistant->setText(t(u"Claude-Assistent ein-/ausblenden"_s));
    m_followScroll->setText(t(u"Vorschau folgt dem Bildlauf"_s));
    m_lineNumbers->setText(t(u"Zeilennummern"_s));
    m_wrap->setText(t(u"Lange Zeilen umbrechen"_s));
    m_zoomIn->setText(t(u"Schrift vergrößern"_s));
    m_zoomOut->setText(t(u"Schrift verkleinern"_s));
    m_zoomReset->setText(t(u"Originalgröße"_s));
}

void ViewMenuCommands::refresh()
{
    // One lookup for the whole method, so all items reflect the same window.
    const FocusedValues focused = m_focused();
    m_togglePreview->setEnabled(focused.previewVisible.isPresent());
    m_toggleAssistant->setEnabled(focused.assistantVisible.isPresent());
    const AppSettings *settings = focused.settings;
    for (QAction *action : {m_followScroll, m_lineNumbers, m_wrap, m_zoomIn, m_zoomOut, m_zoomReset})
        action->setEnabled(settings != nullptr);
    // setChecked() emits toggled() but not triggered(), so showing the stored values doesn't write
    // them back. Without settings the marks are cleared.
    m_followScroll->setChecked(settings && settings->previewFollowsScroll());
    m_lineNumbers->setChecked(settings && settings->showLineNumbers());
    m_wrap->setChecked(settings && settings->wrapLongLines());
}

// --- Insert ---

const QList<InsertMenuCommands::Fragment> &InsertMenuCommands::fragments()
{
    // Built on the first call and kept, so references to it stay valid. Titles are stored
    // untranslated. Offsets count "\n" and "\t" as one unit each and must be recounted when a text
    // changes: 9 lies between the quotes of href, and 20 in the table follows the first <th>, as
    // 7+1+1+4+1+2+4.
    static const QList<Fragment> table{
        // Ctrl+Shift+L: Ctrl+Alt+L locks the screen on most Linux desktops.
        {u"Link"_s, u"<a href=\"\"></a>"_s, 9, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L), 0},
        {u"Bild"_s, u"<img src=\"\" alt=\"\">"_s, 10, {}, 0},
        {u"Div-Container"_s, u"<div>\n\t\n</div>"_s, 7, {}, 0},
        {u"Span"_s, u"<span></span>"_s, 6, {}, 0},
        {u"Liste"_s, u"<ul>\n\t<li></li>\n\t<li></li>\n\t<li></li>\n</ul>"_s, 10, {}, 1},
        {u"Tabelle"_s,
         u"<table>\n\t<tr>\n\t\t<th></th>\n\t\t<th></th>\n\t</tr>\n\t<tr>\n\t\t<td></td>\n\t\t<td></td>\n\t</tr>\n</table>"_s,
         20,
         {},
         1},
        {u"Kommentar"_s, u"<!--  -->"_s, 5, {}, 2},
        {u"Zeilenumbruch"_s, u"<br>"_s, 4, {}, 2},
        {u"Trennlinie"_s, u"<hr>"_s, 4, {}, 2},
    };
    return table;
}

InsertMenuCommands::InsertMenuCommands(FocusedValuesSource focused, QObject *parent)
    : QObject(parent), m_focused(std::move(focused))
{
    for (const Fragment &fragment : fragments()) {
        // Creates groups up to the number needed, so a group's index in m_groups is the fragment's
        // group number.
        while (m_groups.size() <= fragment.group)
            m_groups.append(newGroup(this));
        auto *action = new QAction(this);
        setShortcuts(action, fragment.key);
        // Text and offset are captured as copies, the editor is looked up at the time of use.
        connect(action, &QAction::triggered, this, [this, text = fragment.text, offset = fragment.caretOffset] {
            if (EditorViewModel *editor = m_focused().editor)
                editor->insertAtCursor(text, offset);
        });
        m_groups[fragment.group]->addAction(action);
        // One action per fragment in table order; retranslate() finds each title by this shared
        // index.
        m_actions.append(action);
    }
    retranslate();
    refresh();
    connectLanguage(this, [this] { retranslate(); });
}

void InsertMenuCommands::addTo(QMenu *menu)
{
    // Items appear group by group, and within a group in table order.
    for (qsizetype g = 0; g < m_groups.size(); ++g) {
        if (g > 0)
            menu->addSeparator();
        menu->addActions(m_groups[g]->actions());
    }
    connect(menu, &QMenu::aboutToShow, this, &InsertMenuCommands::refresh);
}

void InsertMenuCommands::retranslate()
{
    const QList<Fragment> &table = fragments();
    for (qsizetype i = 0; i < m_actions.size(); ++i)
        m_actions[i]->setText(t(table[i].title));
}

void InsertMenuCommands::refresh()
{
    const bool present = !m_focused().editor.isNull();
    for (QActionGroup *group : std::as_const(m_groups))
        group->setEnabled(present);
}
