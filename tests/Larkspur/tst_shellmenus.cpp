// The menu commands of a document window: the fragment table, the enabled states, shortcuts that
// reach only their own window, and re-labelling in place when the language changes.
#include "ShellTestSupport.h"

#include "Larkspur/AuxiliaryWindows.h"
#include "Larkspur/DocumentMenus.h"
#include "Larkspur/EditorMenus.h"

#include "DesignSystem/Sprache.h"
#include "EditorView/CodeEditorView.h"
#include "EditorView/ColourSwatches.h"
#include "EditorView/EditorViewModel.h"
#include "EditorView/FindBar.h"
#include "EditorView/IndentingTextView.h"
#include "EditorView/LineNumberGutter.h"
#include "EditorCore/HTMLFormatter.h"
#include "Settings/AppSettings.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextDocument>

using namespace Qt::StringLiterals;

// Qt Test runs the private slots as tests, with init() and cleanup() around each test function and
// each data row, so a test starts with a controller of its own and no windows from the one before.
// Most tests open windows with openWindow(), reach the menu objects through
// DocumentMenus::of(window), and trigger an action or send a key. The chosen language outlives the
// controller, so a test that changes it has to set it back itself.
class ShellMenusTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<DocumentController> m_documents;

    // The text goes in through the view model, not by typing, so tests that need typed input send
    // key events afterwards. The tests use the returned pointer only while m_documents still holds
    // the controller that opened the window.
    ContentView *openWindow(const QString &text)
    {
        ContentView *window = m_documents->newDocument();
        window->editorViewModel()->setText(text);
        return window;
    }

    // Compares the raw action text, so a "&" mark counts: "PHP ausführen" would not match an item
    // called "&PHP ausführen". The first match wins, and null means no such item, which callers
    // check before using the result. The tests expect most titles to be unmarked while the menu
    // has not been shown, and marked once it has popped up.
    static QAction *actionTitled(QMenu *menu, const QString &title)
    {
        for (QAction *action : menu->actions()) {
            if (action->text() == title)
                return action;
        }
        return nullptr;
    }

    // The letters `text` marks, read as a menu reads it ("&&" is an "&"), and the text as shown.
    static QList<QChar> markedLetters(const QString &text, QString *shown = nullptr)
    {
        QList<QChar> marked;
        QString plain;
        for (qsizetype i = 0; i < text.size(); ++i) {
            // A "&" with a character after it is never shown itself: the index steps past it and
            // the next character is appended. "&a&&b" thus gives the mark "a" and the shown text
            // "a&b". A lone "&" at the very end has nothing to mark and stays in the text.
            if (text[i] == u'&' && i + 1 < text.size()) {
                if (text[i + 1] != u'&')
                    marked.append(text[i + 1]);
                ++i;
            }
            plain.append(text[i]);
        }
        if (shown)
            *shown = plain;
        return marked;
    }

    // Shortcuts and keyboard focus depend on which window is active, so tests that send keys call
    // this first and wait for the window system to follow. QVERIFY returns from this helper only;
    // a failure is recorded, but the calling test runs on.
    static void activate(QWidget *window)
    {
        window->activateWindow();
        window->raise();
        QVERIFY(QTest::qWaitForWindowActive(window));
    }

private Q_SLOTS:
    void init()
    {
        // Both pointers are null here, so these tests run without an AppSettings object. Tests
        // about stored preferences replace this controller with one that has settings.
        m_documents = std::make_unique<DocumentController>(nullptr, nullptr, std::make_unique<RecordingPrompts>());
    }
    // Also runs after a failed test. Resetting again after a test has already emptied the pointer
    // does nothing.
    void cleanup() { m_documents.reset(); }

    // caretOffset counts characters from the start of the fragment, with a line break or a tab
    // counting as one. For the list, "<ul>" is 4, the line break and tab make 6, and "<li>" makes
    // 10, which lies inside the first item.
    void insertFragments_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("fragment");
        QTest::addColumn<int>("caretOffset");

        QTest::newRow("Link: caret between the href quotes") << u"Link"_s << u"<a href=\"\"></a>"_s << 9;
        QTest::newRow("Bild: caret between the src quotes") << u"Bild"_s << u"<img src=\"\" alt=\"\">"_s << 10;
        QTest::newRow("Div-Container: caret after the middle line's tab")
            << u"Div-Container"_s << u"<div>\n\t\n</div>"_s << 7;
        QTest::newRow("Span: caret between the tags") << u"Span"_s << u"<span></span>"_s << 6;
        QTest::newRow("Liste: caret inside the first item, own tabs only")
            << u"Liste"_s << u"<ul>\n\t<li></li>\n\t<li></li>\n\t<li></li>\n</ul>"_s << 10;
        QTest::newRow("Tabelle: caret inside the first header cell")
            << u"Tabelle"_s
            << u"<table>\n\t<tr>\n\t\t<th></th>\n\t\t<th></th>\n\t</tr>\n\t<tr>\n\t\t<td></td>\n\t\t<td></td>\n\t</tr>\n</table>"_s
            << 20;
        QTest::newRow("Kommentar: replaces the selected word, caret between the spaces")
            << u"Kommentar"_s << u"<!--  -->"_s << 5;
        QTest::newRow("Zeilenumbruch: caret after the tag") << u"Zeilenumbruch"_s << u"<br>"_s << 4;
        QTest::newRow("Trennlinie: caret after the tag") << u"Trennlinie"_s << u"<hr>"_s << 4;
    }

    void insertFragments()
    {
        QFETCH(QString, title);
        QFETCH(QString, fragment);
        QFETCH(int, caretOffset);

        // An indented line with a selected word: the fragment replaces the word and is not
        // adapted to the line's indentation.
        const QString before = u"<body>\n\t\t"_s;
        const QString after = u" rest\n</body>\n"_s;
        ContentView *window = openWindow(before + u"WORD"_s + after);
        IndentingTextView *view = window->textView();
        // The range is a start and a length: before is 9 characters long ("<body>", a line break,
        // two tabs), so {9, 4} covers exactly "WORD". With the Link fragment the caret must end at
        // 9 + 9 = 18.
        view->setSelectedRange({before.size(), 4});

        DocumentMenus *menus = DocumentMenus::of(window);
        QVERIFY(menus);
        QAction *item = actionTitled(menus->insertMenu(), title);
        QVERIFY2(item, qPrintable(title));
        // Checked before triggering, so that a disabled item shows up as such and not as an
        // unexplained difference in the text below.
        QVERIFY(item->isEnabled());
        item->trigger();

        // Comparing the whole text shows both that the word is gone and that the fragment's later
        // lines did not pick up the two tabs of the line they were inserted into.
        QCOMPARE(window->editorViewModel()->text(), before + fragment + after);
        QCOMPARE(view->selectedRange(), (TextRange{before.size() + caretOffset, 0}));
        // This test does not activate the window, and a widget has keyboard focus only in the
        // active window, so focus is required only when the window happens to be active.
        QVERIFY(view->hasFocus() || !window->isActiveWindow());
    }

    // Separators are written as "|", so one list comparison covers the order and the grouping:
    // four, two and three items. The titles are compared without marks, which holds because the
    // menu has not been shown here.
    void insertMenuOrderAndGroups()
    {
        ContentView *window = openWindow(u""_s);
        QStringList titles;
        for (QAction *action : DocumentMenus::of(window)->insertMenu()->actions())
            titles.append(action->isSeparator() ? u"|"_s : action->text());
        QCOMPARE(titles,
                 (QStringList{u"Link"_s, u"Bild"_s, u"Div-Container"_s, u"Span"_s, u"|"_s, u"Liste"_s, u"Tabelle"_s,
                              u"|"_s, u"Kommentar"_s, u"Zeilenumbruch"_s, u"Trennlinie"_s}));
        QCOMPARE(DocumentMenus::of(window)->insertMenu()->title(), u"&Einfügen"_s);
        QCOMPARE(DocumentMenus::of(window)->insertCommands()->actions().constFirst()->shortcut(),
                 QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    }

    // The expected list fixes the order of actions() as well as the words. Where an item has
    // several keys, shortcuts().constFirst() is the one checked for the table's key, since Qt
    // treats the first shortcut as the primary one.
    void editMenuTitlesAndKeys()
    {
        ContentView *window = openWindow(u""_s);
        EditMenuCommands *edit = DocumentMenus::of(window)->editCommands();
        const QList<QAction *> actions = edit->actions();
        QStringList titles;
        for (QAction *action : actions)
            titles.append(action->text());
        QCOMPARE(titles,
                 (QStringList{u"Suchen …"_s, u"Suchen und Ersetzen …"_s, u"Weitersuchen"_s, u"Rückwärts suchen"_s,
                              u"Auswahl suchen"_s, u"Syntax formatieren"_s, u"Kommentar ein/aus"_s,
                              u"Mit Abkürzung umschließen"_s, u"Gehe zu Zeile …"_s, u"Zum Gegenstück springen"_s}));
        // The table's key comes first; the platform's standard bindings follow.
        QCOMPARE(edit->find()->shortcuts().constFirst(), QKeySequence(Qt::CTRL | Qt::Key_F));
        // keyBindings() depends on the platform and may be empty; the loop then checks nothing,
        // and only the table's key below is required.
        for (const QKeySequence &key : QKeySequence::keyBindings(QKeySequence::Replace))
            QVERIFY(edit->findAndReplace()->shortcuts().contains(key));
        QCOMPARE(edit->findAndReplace()->shortcuts().constFirst(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F));
        QCOMPARE(edit->findNext()->shortcuts().constFirst(), QKeySequence(Qt::CTRL | Qt::Key_G));
        for (const QKeySequence &key : QKeySequence::keyBindings(QKeySequence::FindPrevious))
            QVERIFY(edit->findPrevious()->shortcuts().contains(key));
        QCOMPARE(edit->findPrevious()->shortcuts().constFirst(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G));
        QCOMPARE(edit->useSelectionForFind()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
        QCOMPARE(edit->reformat()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_I));
        QCOMPARE(edit->toggleComment()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Slash));
        QCOMPARE(edit->goToLine()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
        QCOMPARE(edit->jumpToMatchingPair()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_M));
        ViewMenuCommands *view = DocumentMenus::of(window)->viewCommands();
        QCOMPARE(view->zoomIn()->shortcuts().constFirst(), QKeySequence(Qt::CTRL | Qt::Key_Plus));
        QCOMPARE(view->zoomOut()->shortcuts().constFirst(), QKeySequence(Qt::CTRL | Qt::Key_Minus));
        QCOMPARE(view->zoomReset()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_0));
        // No key is bound twice in one window: an ambiguous shortcut would fire nothing.
        QList<QKeySequence> seen;
        // findChildren() is recursive, so submenus below the menu bar are included. An action
        // placed in two of these menus would fail here too, because its key would be met twice.
        for (QMenu *menu : window->menuBar()->findChildren<QMenu *>()) {
            for (QAction *action : menu->actions()) {
                for (const QKeySequence &key : action->shortcuts()) {
                    QVERIFY2(!seen.contains(key), qPrintable(key.toString()));
                    seen.append(key);
                }
            }
        }
    }

    // Each row gives plain titles in menu order and the same titles with their marks. The order
    // matters, because an earlier title has the first claim on a letter and gives it up only when
    // a later one would otherwise get none.
    void mnemonics_data()
    {
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("marked");
        // "Datei" takes D, so "Darstellung" falls back to its next letter, a, which no other title
        // in the row uses.
        QTest::newRow("German menu bar: Darstellung gives way to Datei")
            << QStringList{u"Datei"_s, u"Bearbeiten"_s, u"Darstellung"_s, u"Einfügen"_s, u"Hilfe"_s}
            << QStringList{u"&Datei"_s, u"&Bearbeiten"_s, u"D&arstellung"_s, u"&Einfügen"_s, u"&Hilfe"_s};
        QTest::newRow("English menu bar") << QStringList{u"File"_s, u"Edit"_s, u"View"_s, u"Insert"_s, u"Help"_s}
                                          << QStringList{u"&File"_s, u"&Edit"_s, u"&View"_s, u"&Insert"_s, u"&Help"_s};
        // Z is taken by "Zoom". The g that starts the second word is preferred to the u right
        // after the Z, although the u comes earlier in the title.
        QTest::newRow("a later word's start before a letter inside the first")
            << QStringList{u"Zoom"_s, u"Zuletzt geöffnet"_s} << QStringList{u"&Zoom"_s, u"Zuletzt &geöffnet"_s};
        // Once "abc" holds a, the A of "ABC" counts as taken, so B is marked. The mark goes in
        // front of the letter as written and leaves its case alone.
        QTest::newRow("letters unique regardless of case")
            << QStringList{u"abc"_s, u"ABC"_s} << QStringList{u"&abc"_s, u"A&BC"_s};
        QTest::newRow("an ampersand of the title stays one")
            << QStringList{u"Schreiben & Einrücken"_s} << QStringList{u"&Schreiben && Einrücken"_s};
        // "ab" would take a, but then "a" has no letter left. "ab" can use b instead, so it moves
        // and both titles end up marked.
        QTest::newRow("a title without a free letter makes an earlier one move")
            << QStringList{u"ab"_s, u"a"_s} << QStringList{u"a&b"_s, u"&a"_s};
        // "ab" holds a and "bc" holds b when "a" asks for its only letter. "bc" moves to c, which
        // frees b for "ab", which frees a. Moving a single title would not be enough here.
        QTest::newRow("moves along a chain of earlier titles")
            << QStringList{u"ab"_s, u"bc"_s, u"a"_s} << QStringList{u"a&b"_s, u"b&c"_s, u"&a"_s};
        // Three titles share the two letters a and b, so no rearrangement can serve them all. The
        // last one stays unmarked; its "+" is not used as a substitute.
        QTest::newRow("no free letter: no mnemonic")
            << QStringList{u"ab"_s, u"ba"_s, u"a+b"_s} << QStringList{u"&ab"_s, u"&ba"_s, u"a+b"_s};
    }
    void mnemonics()
    {
        QFETCH(QStringList, titles);
        QFETCH(QStringList, marked);
        QCOMPARE(withMnemonics(titles), marked);
    }
    void mnemonicsLeaveLettersHeldElsewhere()
    {
        // The second argument names letters already in use outside the list, and case does not
        // matter: with E held, neither the capital E nor a small e may be marked. "Einsetzen"
        // therefore gets i and "Ende" gets n.
        QCOMPARE(withMnemonics({u"Einsetzen"_s, u"Ende"_s}, {u'E'}), (QStringList{u"E&insetzen"_s, u"E&nde"_s}));
        // A held letter is not taken back by moving others.
        QCOMPARE(withMnemonics({u"e"_s, u"f"_s}, {u'E'}), (QStringList{u"e"_s, u"&f"_s}));
    }

    // Every item of every menu of the window has a letter of its own within its menu, in each
    // language, and shown with its menu, the letter chooses the item.
    void everyMenuItemHasAMnemonic_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("German") << QString();
        QTest::newRow("English") << u"en"_s;
    }
    void everyMenuItemHasAMnemonic()
    {
        QFETCH(QString, language);
        // The guard also runs when a QVERIFY leaves the function early. Without it a failure in
        // the English row would leave English switched on for the tests that follow.
        auto restore = qScopeGuard([] { Sprache::setGewaehlteKennung(QString()); });
        AuxiliaryWindows windows(nullptr);
        QTemporaryDir dir;
        // The file name contains "&" on purpose: in a menu text a single one would be read as a
        // mark, so the recent files entry has to double it.
        const QString recent = dir.filePath(u"a&b.html"_s);
        QVERIFY(writeFile(recent, "<p>x</p>\n"));
        QVERIFY(m_documents->openFile(recent));
        ContentView *window = openWindow(u"abc"_s);
        DocumentMenus *menus = DocumentMenus::of(window);
        menus->addApplicationCommands(&windows);
        // The language is set after the window and its application commands exist, so this also
        // covers the re-labelling of finished menus.
        Sprache::setGewaehlteKennung(language);
        activate(window);

        for (QMenu *menu : {menus->fileMenu(), menus->recentMenu(), menus->editMenu(), menus->viewMenu(),
                            menus->insertMenu(), menus->helpMenu()}) {
            // popup() returns at once, unlike exec(), so the test can read the items while the
            // menu is open. The menu has to be open because the marks are expected on a shown
            // menu.
            menu->popup(window->mapToGlobal(QPoint(20, 20)));
            QTRY_VERIFY(menu->isVisible());
            // Collects the letters used so far in this one menu. It starts empty for each menu,
            // since two different menus may use the same letter.
            QString letters;
            for (QAction *action : menu->actions()) {
                if (action->isSeparator())
                    continue;
                const QString text = action->text();
                const QList<QChar> marked = markedLetters(text);
                QVERIFY2(marked.size() == 1 && marked[0].isLetter(), qPrintable(text));
                // Case is folded because a pressed key chooses an item whatever the case of the
                // marked letter, so "N" and "n" would clash.
                const QChar letter = marked[0].toCaseFolded();
                QVERIFY2(!letters.contains(letter), qPrintable(menu->title() + u": "_s + text));
                letters.append(letter);
            }
            menu->close();
            // Waits until the menu is really gone before the next one pops up, and before the key
            // presses below, which an open popup would take.
            QTRY_VERIFY(!menu->isVisible());
        }
        // A file name's own "&" is shown as one.
        QVERIFY(menus->recentMenu()->actions().constFirst()->text().startsWith(u"&a&&b.html"_s));

        // Alt and the menu's letter, then the item's letter: "Neu" / "New" opens a window.
        window->textView()->setFocus();
        QTRY_VERIFY(window->textView()->hasFocus());
        // The key goes to the text view, not to the menu bar, so the editor has to let it through.
        // The letter follows the language: D for "Datei", F for "File".
        QTest::keyClick(window->textView(), language.isEmpty() ? Qt::Key_D : Qt::Key_F, Qt::AltModifier);
        QTRY_COMPARE(QApplication::activePopupWidget(), menus->fileMenu());
        // Only the difference counts, since the file opened above and the new window may already
        // be in the list.
        const qsizetype before = m_documents->documents().size();
        QTest::keyClick(menus->fileMenu(), Qt::Key_N);
        QTRY_COMPARE(m_documents->documents().size(), before + 1);
    }

    // Alt with a letter opens its menu and types nothing, with or without a menu for it; F10
    // opens the menu bar.
    void altKeysOpenMenusAndNeverType()
    {
        ContentView *window = openWindow(u"abc"_s);
        IndentingTextView *view = window->textView();
        DocumentMenus *menus = DocumentMenus::of(window);
        activate(window);
        view->setFocus();
        QTRY_VERIFY(view->hasFocus());

        QTest::keyClick(view, Qt::Key_D, Qt::AltModifier);
        QTRY_COMPARE(QApplication::activePopupWidget(), menus->fileMenu());
        menus->fileMenu()->close();
        QTRY_VERIFY(!QApplication::activePopupWidget());
        // Focus is put back by hand and waited for, so that the next keys reach the editor and not
        // the menu bar.
        view->setFocus();
        QTRY_VERIFY(view->hasFocus());
        // No German menu title has X as its letter, and the next line tries a digit with Shift
        // held. Neither may leave a character in the text, which must still be "abc".
        QTest::keyClick(view, Qt::Key_X, Qt::AltModifier);
        QTest::keyClick(view, Qt::Key_7, Qt::AltModifier | Qt::ShiftModifier);
        QCOMPARE(window->editorViewModel()->text(), u"abc"_s);

        QTest::keyClick(view, Qt::Key_F10);
        QTRY_COMPARE(QApplication::activePopupWidget(), menus->fileMenu());
        menus->fileMenu()->close();
        QTRY_VERIFY(!QApplication::activePopupWidget());

        // English titles have their own letters.
        Sprache::setGewaehlteKennung(u"en"_s);
        // The title is read first and compared only after the language is back, so a failed
        // comparison cannot leave English switched on.
        const QString english = menus->viewMenu()->title();
        Sprache::setGewaehlteKennung(QString());
        QCOMPARE(english, u"&View"_s);
    }

    // The editor's context menu holds the menu bar's own items, so it speaks their words.
    void contextMenuHoldsTheProgramsCommands()
    {
        ContentView *window = openWindow(u"<p>eins</p>"_s);
        IndentingTextView *view = window->textView();
        activate(window);
        // In "<p>eins</p>" the tag takes positions 0 to 2, so {3, 4} selects "eins". With "zwei"
        // on the clipboard, pasting must give "<p>zwei</p>".
        view->setSelectedRange({3, 4});
        QGuiApplication::clipboard()->setText(u"zwei"_s);

        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                                view->viewport()->mapToGlobal(QPoint(10, 10)));
        // The test relies on the menu opening without blocking: with exec() this call would not
        // return until the menu was closed, and the popup could not be inspected.
        QApplication::sendEvent(view->viewport(), &event);
        QMenu *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QStringList titles;
        QList<QChar> letters;
        for (QAction *action : menu->actions()) {
            QString shown;
            const QList<QChar> marked = markedLetters(action->text(), &shown);
            // Titles are compared as shown, without marks, because which letter an item gets
            // depends on the others in the menu. The letters are only required to differ.
            titles.append(action->isSeparator() ? u"|"_s : shown);
            // A letter of its own for each item; "Einfügen" keeps the one of the menu bar.
            QVERIFY2(action->isSeparator() || (marked.size() == 1 && !letters.contains(marked[0].toCaseFolded())),
                     qPrintable(action->text()));
            if (!action->isSeparator())
                letters.append(marked[0].toCaseFolded());
        }
        QCOMPARE(titles,
                 (QStringList{u"Rückgängig"_s, u"Wiederholen"_s, u"|"_s, u"Ausschneiden"_s, u"Kopieren"_s,
                              u"Einsetzen"_s, u"Alles auswählen"_s, u"|"_s, u"Syntax formatieren"_s,
                              u"Kommentar ein/aus"_s, u"|"_s, u"Einfügen"_s}));
        // The Insert entry is the menu bar's own submenu, so its mark must stay E in both places.
        // "Einsetzen" in the same context menu therefore has to use another letter.
        QCOMPARE(menu->actions().constLast()->text(), u"&Einfügen"_s);
        QCOMPARE(DocumentMenus::of(window)->insertMenu()->title(), u"&Einfügen"_s);
        QCOMPARE(menu->actions().constLast()->menu(), DocumentMenus::of(window)->insertMenu());
        // Enabled as for this editor: nothing to redo, a selection to cut.
        QVERIFY(!menu->actions().at(1)->isEnabled());
        // Positions count separators: 1 is Redo, 3 is Cut and 5 is Paste in the list compared
        // above.
        QVERIFY(menu->actions().at(3)->isEnabled());

        // Chosen, an item acts on this editor.
        QAction *paste = menu->actions().at(5);
        // The pointer is fetched before closing and triggered after it, so the action has to
        // outlive the visible menu.
        menu->close();
        paste->trigger();
        QCOMPARE(window->editorViewModel()->text(), u"<p>zwei</p>"_s);
        // Closed, the items' keys work again whatever the menu showed.
        QVERIFY(DocumentMenus::of(window)->editMenu()->actions().at(1)->isEnabled());
    }

    // With the caret on a colour value, the menu offers to choose its colour, and choosing
    // writes it in the value's notation.
    void contextMenuChoosesTheColourAtTheCaret()
    {
        ContentView *window = openWindow(u"<style>a { color: #fff }</style>"_s);
        IndentingTextView *view = window->textView();
        activate(window);
        int asked = 0;
        // Replaces the real colour dialog, which would wait for a user. It counts its calls and
        // answers black straight away.
        view->colourSwatches()->setColourDialog([&asked](QWidget *, const QColor &, bool) {
            ++asked;
            return std::optional<QColor>(QColor(0, 0, 0));
        });
        // The "#" is at position 18, so 19 puts the caret inside the value, between "#" and the
        // first f.
        view->setSelectedRange({19, 0});

        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                                view->viewport()->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(view->viewport(), &event);
        QMenu *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        // Looked up by object name, so neither the language nor the marked letter matters. The
        // action belongs to the menu and is triggered after close(), which means closing must not
        // delete the menu at once.
        QAction *choose = menu->findChild<QAction *>(u"chooseColour"_s);
        QVERIFY(choose);
        QString shown;
        markedLetters(choose->text(), &shown);
        QCOMPARE(shown, u"Farbe wählen …"_s);
        menu->close();
        choose->trigger();
        QCOMPARE(asked, 1);
        // The value had three digits, so black is written as #000 and not as #000000.
        QCOMPARE(window->editorViewModel()->text(), u"<style>a { color: #000 }</style>"_s);
    }

    void commentToggleWrapsWhereCommentItemReplaces()
    {
        ContentView *window = openWindow(u"a word b"_s);
        // {2, 4} selects "word". The toggle keeps it and puts the comment marks around it, whereas
        // the Insert menu's comment item puts an empty comment in its place.
        window->textView()->setSelectedRange({2, 4});
        DocumentMenus::of(window)->editCommands()->toggleComment()->trigger();
        QCOMPARE(window->editorViewModel()->text(), u"a <!-- word --> b"_s);
    }

    void everyItemDisabledWithoutDocumentWindow()
    {
        // What the menus see while no document window is in front.
        const FocusedValuesSource none = [] { return FocusedValues{}; };
        EditMenuCommands edit(none);
        ViewMenuCommands view(none);
        InsertMenuCommands insert(none);
        QList<QAction *> all = edit.actions();
        all << view.togglePreview() << view.previewFollowsScroll() << view.toggleAssistant() << view.lineNumbers()
            << view.wrapLongLines() << view.zoomIn() << view.zoomOut() << view.zoomReset() << insert.actions();
        // Ten edit, eight view and nine insert items. The view items are listed by hand, and the
        // sum makes sure that the loop below does not pass on a list that is empty or too short.
        // Adding an edit or insert item means changing the number here.
        QCOMPARE(all.size(), 10 + 8 + 9);
        for (QAction *action : all)
            QVERIFY2(!action->isEnabled(), qPrintable(action->text()));
    }

    void itemChosenAfterItsWindowIsGoneDoesNothing()
    {
        // The value is looked up when the item is chosen, not when the menu was built.
        auto model = std::make_unique<EditorViewModel>(u"x"_s);
        QPointer<EditorViewModel> editor(model.get());
        // The lambda holds a QPointer, which turns null when the model is destroyed. Each call
        // therefore reports the model as it is now, and a raw pointer captured here would dangle
        // after model.reset().
        const FocusedValuesSource focused = [editor] {
            FocusedValues values;
            values.editor = editor;
            return values;
        };
        InsertMenuCommands insert(focused);
        EditMenuCommands edit(focused);
        QVERIFY(insert.actions().constFirst()->isEnabled());
        insert.actions().constFirst()->trigger();
        QCOMPARE(model->text(), u"x<a href=\"\"></a>"_s); // no text view: appended
        model.reset();
        // Nothing has been refreshed since the model went away, so the items may still look
        // enabled. They must cope with a missing editor when triggered; only the refresh() below
        // is expected to disable them.
        insert.actions().constFirst()->trigger();
        edit.reformat()->trigger();
        edit.refresh();
        QVERIFY(!edit.reformat()->isEnabled());
    }

    void reloadPreviewReloadsTheWindowsOwnPreviewFromTheTextAsItIs()
    {
        ContentView *first = openWindow(u"<p>eins</p>"_s);
        ContentView *second = openWindow(u"<p>zwei</p>"_s);
        DocumentMenus *menus = DocumentMenus::of(second);
        QAction *item = actionTitled(menus->viewMenu(), u"Vorschau neu laden"_s);
        QVERIFY(item);
        QCOMPARE(item, menus->reloadPreviewAction());
        QCOMPARE(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
        // Beside the pane toggles.
        const QList<QAction *> items = menus->viewMenu()->actions();
        QCOMPARE(items.indexOf(item), items.indexOf(menus->viewCommands()->toggleAssistant()) + 1);

        // Typed just now, before the preview's pause is over: the page reloads with it.
        activate(second);
        // Real key presses are used because typing is what starts the delayed preview update. The
        // check on the next line needs that update to be still waiting, so nothing slow should
        // come between.
        QTest::keyClicks(second->textView(), u"x"_s);
        QVERIFY(second->isPreviewUpdatePending());
        QTest::keyClick(second->textView(), Qt::Key_R, Qt::ControlModifier);
        // The cast is unchecked: it holds only as long as the preview panes in this test program
        // are PreviewPlaceholder objects.
        auto *page = static_cast<PreviewPlaceholder *>(second->previewPane());
        // Exactly one reload, carrying the text with the typed x. The pending update must be used
        // up by it, or the page would be updated a second time after the pause.
        QCOMPARE(page->reloads(), 1);
        QCOMPARE(page->html(), second->editorViewModel()->text());
        QVERIFY(!second->isPreviewUpdatePending());
        QCOMPARE(static_cast<PreviewPlaceholder *>(first->previewPane())->reloads(), 0);

        // Nothing to reload without a preview.
        second->setPreviewVisible(false);
        // The item has to follow the visibility of the preview at once; the menu is not opened in
        // between.
        QVERIFY(!item->isEnabled());
        second->setPreviewVisible(true);
        QVERIFY(item->isEnabled());
    }

    void runPhpFollowsThePreviewsPhpPage()
    {
        ContentView *window = openWindow(u"<p><?= 1 ?></p>"_s);
        DocumentMenus *menus = DocumentMenus::of(window);
        QAction *item = actionTitled(menus->viewMenu(), u"&PHP ausführen"_s); // Alt+P in the menu
        QVERIFY(item);
        QCOMPARE(item, menus->runPhpAction());
        QVERIFY(item->isCheckable());
        // Below "Vorschau neu laden".
        const QList<QAction *> items = menus->viewMenu()->actions();
        QCOMPARE(items.indexOf(item), items.indexOf(menus->reloadPreviewAction()) + 1);
        // A preview that runs no PHP page has nothing to switch.
        Q_EMIT menus->viewMenu()->aboutToShow();
        // The state is read after aboutToShow, which is emitted by hand so that whatever the menu
        // brings up to date on opening has run without a popup on screen.
        QVERIFY(!item->isEnabled());
        QVERIFY(!item->isChecked());
    }

    void reformatKeyActsOnlyOnItsOwnWindow()
    {
        const QString messy = u"<ul>\n<li>a</li>\n</ul>\n"_s;
        const QString formatted = HTMLFormatter::format(messy);
        // Makes sure the sample really changes when formatted. Otherwise the comparison for the
        // second window would hold even if the key did nothing.
        QVERIFY(formatted != messy);
        ContentView *first = openWindow(messy);
        ContentView *second = openWindow(messy);
        activate(second);
        QTest::keyClick(second->textView(), Qt::Key_I, Qt::ControlModifier);
        QCOMPARE(second->editorViewModel()->text(), formatted);
        // Both windows hold the same text, so a shortcut that reached the wrong window, or both,
        // shows up here. The second half repeats it the other way round.
        QCOMPARE(first->editorViewModel()->text(), messy);

        activate(first);
        QTest::keyClick(first->textView(), Qt::Key_I, Qt::ControlModifier);
        QCOMPARE(first->editorViewModel()->text(), formatted);
    }

    void findKeysReachTheFindBarOfTheirOwnWindow()
    {
        ContentView *first = openWindow(u"eins zwei eins"_s);
        ContentView *second = openWindow(u"drei"_s);
        activate(second);
        QTest::keyClick(second->textView(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(second->codeEditor()->findBar()->isVisible());
        QVERIFY(!second->codeEditor()->findBar()->isReplaceVisible());
        QVERIFY(!first->codeEditor()->findBar()->isVisible());
        // The platform's own binding for Replace works beside the table's key.
        const QKeySequence replace = QKeySequence::keyBindings(QKeySequence::Replace).value(0);
        if (!replace.isEmpty()) {
            QTest::keySequence(second, replace);
            QVERIFY(second->codeEditor()->findBar()->isReplaceVisible());
        }
    }

    void previewKeyTogglesOnlyItsOwnWindow()
    {
        ContentView *first = openWindow(u"a"_s);
        ContentView *second = openWindow(u"b"_s);
        activate(second);
        QTest::keyClick(second->textView(), Qt::Key_P, Qt::ControlModifier | Qt::AltModifier);
        QVERIFY(!second->isPreviewVisible());
        // Hiding the preview removes the pane, it does not merely hide it, so a pointer from
        // previewPane() must not be kept across a toggle.
        QVERIFY(!second->previewPane());
        QVERIFY(first->isPreviewVisible());
        QTest::keyClick(second->textView(), Qt::Key_P, Qt::ControlModifier | Qt::AltModifier);
        QVERIFY(second->isPreviewVisible());
        QVERIFY(second->previewPane());
        QVERIFY(first->isPreviewVisible());

        QTest::keyClick(second->textView(), Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
        QVERIFY(second->isAssistantVisible());
        QVERIFY(!first->isAssistantVisible());
        // The assistant was switched by key, and the window's own action must show the same state.
        QVERIFY(second->assistantAction()->isChecked());
    }

    // Each step goes to the next whole size, not by a fixed 1: from 13.4, larger gives 14 and not
    // 14.4, smaller gives 13 and not 12.4. Sizes stay between 10 and 24, and the default is 13.
    void zoomKeysChangeTheStoredFontSize_data()
    {
        QTest::addColumn<double>("before");
        QTest::addColumn<int>("key");
        QTest::addColumn<double>("after");
        QTest::newRow("larger") << 13.0 << int(Qt::Key_Plus) << 14.0;
        QTest::newRow("larger from a slider size") << 13.4 << int(Qt::Key_Plus) << 14.0;
        QTest::newRow("larger on the = key") << 13.0 << int(Qt::Key_Equal) << 14.0;
        QTest::newRow("not beyond 24") << 24.0 << int(Qt::Key_Plus) << 24.0;
        QTest::newRow("smaller") << 13.0 << int(Qt::Key_Minus) << 12.0;
        QTest::newRow("smaller from a slider size") << 13.4 << int(Qt::Key_Minus) << 13.0;
        QTest::newRow("not below 10") << 10.0 << int(Qt::Key_Minus) << 10.0;
        QTest::newRow("back to the default") << 21.5 << int(Qt::Key_0) << 13.0;
    }

    void zoomKeysChangeTheStoredFontSize()
    {
        QFETCH(double, before);
        QFETCH(int, key);
        QFETCH(double, after);
        QTemporaryDir folder;
        // A settings file in a temporary folder keeps the test away from the user's real
        // preferences and gives each row a fresh store.
        QSettings store(folder.filePath(u"settings.ini"_s), QSettings::IniFormat);
        AppSettings settings(&store);
        settings.setEditorFontSize(before);
        m_documents = std::make_unique<DocumentController>(&settings, nullptr, std::make_unique<RecordingPrompts>());
        ContentView *window = openWindow(u"<p>a</p>"_s);
        activate(window);
        QTest::keyClick(window->textView(), Qt::Key(key), Qt::ControlModifier);
        // The new size has to arrive in four places: the settings object, the stored value, the
        // code editor and the font of the text view. The text must stay as it was, since keys such
        // as "=" and "0" could otherwise be typed.
        QCOMPARE(settings.editorFontSize(), after);
        QCOMPARE(store.value(u"editorFontSize"_s).toDouble(), after);
        QCOMPARE(window->codeEditor()->fontSize(), after);
        QCOMPARE(window->textView()->font().pointSizeF(), after);
        QCOMPARE(window->editorViewModel()->text(), u"<p>a</p>"_s);
        // The controller was given a pointer to the local settings object, and m_documents
        // outlives this function. It is emptied here, before settings and store are destroyed.
        m_documents.reset();
    }

    void lineNumbersWrappingAndScrollingAlongAreStoredViewItems()
    {
        QTemporaryDir folder;
        QSettings store(folder.filePath(u"settings.ini"_s), QSettings::IniFormat);
        AppSettings settings(&store);
        m_documents = std::make_unique<DocumentController>(&settings, nullptr, std::make_unique<RecordingPrompts>());
        ContentView *window = openWindow(u"a"_s);
        ViewMenuCommands *view = DocumentMenus::of(window)->viewCommands();
        QMenu *menu = DocumentMenus::of(window)->viewMenu();
        QVERIFY(actionTitled(menu, u"Zeilennummern"_s));
        QVERIFY(actionTitled(menu, u"Lange Zeilen umbrechen"_s));
        view->refresh();
        QVERIFY(view->lineNumbers()->isChecked());
        QVERIFY(view->wrapLongLines()->isChecked());
        // isVisibleTo() asks whether the gutter would be visible if the window were, so the check
        // does not depend on the window being on screen.
        QVERIFY(window->codeEditor()->gutter()->isVisibleTo(window));
        QCOMPARE(window->textView()->lineWrapMode(), QPlainTextEdit::WidgetWidth);

        view->lineNumbers()->trigger();
        view->wrapLongLines()->trigger();
        QVERIFY(!settings.showLineNumbers());
        QVERIFY(!settings.wrapLongLines());
        QVERIFY(!window->codeEditor()->gutter()->isVisibleTo(window));
        QCOMPARE(window->textView()->lineWrapMode(), QPlainTextEdit::NoWrap);
        // Stored, and read so by the next start.
        AppSettings next(&store);
        QVERIFY(!next.showLineNumbers());
        QVERIFY(!next.wrapLongLines());
        // A new window starts as the preferences say.
        ContentView *second = openWindow(u"b"_s);
        QVERIFY(!second->codeEditor()->gutter()->isVisibleTo(second));
        QCOMPARE(second->textView()->lineWrapMode(), QPlainTextEdit::NoWrap);

        // Scrolling along, on by default (what it does is tested with a real page).
        QAction *follow = actionTitled(menu, u"Vorschau folgt dem Bildlauf"_s);
        QCOMPARE(follow, view->previewFollowsScroll());
        QVERIFY(follow->isCheckable());
        QVERIFY(follow->isChecked());
        follow->trigger();
        QVERIFY(!settings.previewFollowsScroll());
        QVERIFY(!AppSettings(&store).previewFollowsScroll());
        view->refresh();
        QVERIFY(!follow->isChecked());
        // As in the zoom test, the controller must go before the local settings it points to.
        m_documents.reset();
    }

    void languageChangeRelabelsInPlace()
    {
        ContentView *window = openWindow(u"<p>eins</p>\n"_s);
        IndentingTextView *view = window->textView();
        activate(window);
        // Typed with key events so that the editor has something to undo; the last check needs
        // that history to survive the language change.
        QTest::keyClicks(view, u"zwei"_s);
        view->setSelectedRange({1, 1});
        const QString text = window->editorViewModel()->text();
        DocumentMenus *menus = DocumentMenus::of(window);
        const QString germanFind = menus->editCommands()->find()->text();
        const QString germanTip = window->previewAction()->toolTip();

        Sprache::setGewaehlteKennung(u"en"_s);
        // The English texts are collected first and compared after switching back, so a failed
        // check cannot leave the wrong language for later tests.
        const QString englishFind = menus->editCommands()->find()->text();
        const QString englishTip = window->previewAction()->toolTip();
        Sprache::setGewaehlteKennung(QString());

        QVERIFY2(englishFind != germanFind, qPrintable(englishFind));
        QVERIFY2(englishTip != germanTip, qPrintable(englishTip));
        QCOMPARE(menus->editCommands()->find()->text(), germanFind);
        // The same editor, with its text, selection, focus and undo history.
        QCOMPARE(window->textView(), view);
        QCOMPARE(window->editorViewModel()->text(), text);
        QCOMPARE(view->selectedRange(), (TextRange{1, 1}));
        QVERIFY(view->hasFocus());
        QVERIFY(view->document()->isUndoAvailable());
    }
};

// The Q_OBJECT class is defined in a .cpp file, so the moc output has to be included by hand at
// the end, after the class. Without it the meta-object through which Qt Test finds the slots would
// be missing.
LARKSPUR_SHELL_TEST_MAIN(ShellMenusTest)
#include "tst_shellmenus.moc"
