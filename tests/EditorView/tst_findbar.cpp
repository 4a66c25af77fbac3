/*
 * Checks searching and replacing through the find bar of an editor window. A search text, options
 * and a replacement are set on the bar, matches show up as the view's selection, and the bar
 * reports a count and a notice. Commands reach the bar directly, through the model, or as key
 * presses in the search field and the text view. The selection links the steps: a search starts
 * from it, and replacing acts on it only when it is itself a match.
 */
#include "EditorTestSupport.h"

#include "DesignSystem/Sprache.h"
#include "EditorView/FindBar.h"

#include <QCheckBox>
#include <QSignalSpy>

using namespace Qt::StringLiterals;

namespace {

// A window with a pane; the find bar is shown and set to search for `needle`.
struct FindWindow : EditorWindow
{
    // The base class builds the window and its pane first, so bar() is usable in the body. Only
    // the search text is set here; searches work without showing the bar, and tests that need it
    // on screen call showFindBar().
    FindWindow(const QString &text, const QString &needle) : EditorWindow(text) { bar()->setSearchText(needle); }
    FindBar *bar() const { return pane->findBar(); }
};

} // namespace

class TestFindBar : public QObject
{
    Q_OBJECT

    TestSupport::IsolatedHome home;

private Q_SLOTS:
    void initTestCase() { QVERIFY(home.isValid()); }

    void nextAndPreviousWrapAround()
    {
        FindWindow w(u"ab ab ab"_s, u"ab"_s);
        // Matches start at 0, 3 and 6. The caret at 1 is inside the first one, so the next search
        // must pass it over and select the match at 3.
        w.view()->setSelectedRange({1, 0});
        QVERIFY(w.bar()->findNext());
        QCOMPARE(w.view()->selectedRange(), (TextRange{3, 2}));
        w.model->findNext(); // through the model and the view's find support
        QCOMPARE(w.view()->selectedRange(), (TextRange{6, 2}));
        w.model->findNext();
        QCOMPARE(w.view()->selectedRange(), (TextRange{0, 2})); // wrapped to the start
        w.model->findPrevious();
        QCOMPARE(w.view()->selectedRange(), (TextRange{6, 2})); // wrapped to the end
        w.model->findPrevious();
        QCOMPARE(w.view()->selectedRange(), (TextRange{3, 2}));
    }

    void noMatchKeepsTheSelection()
    {
        FindWindow w(u"abc"_s, u"zz"_s);
        w.view()->setSelectedRange({1, 1});
        // A search without a match returns false in both directions, and must not clear or move
        // the selection on the way.
        QVERIFY(!w.bar()->findNext());
        QVERIFY(!w.bar()->findPrevious());
        QCOMPARE(w.view()->selectedRange(), (TextRange{1, 1}));
    }

    void matchCount_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("needle");
        QTest::addColumn<bool>("caseSensitive");
        QTest::addColumn<bool>("regex");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("label");
        // Ignoring case, "div" occurs five times: Div, div, "div", DIV and the closing div. Three
        // of these are lower case. The tag expression finds "<div" and "</div", plus "<Div" when
        // case is ignored.
        const QString text = u"<Div>\n<div class=\"div\">DIV</div>\n"_s;
        QTest::newRow("ignoring case") << text << u"div"_s << false << false << 5 << u"%@ Treffer"_s;
        QTest::newRow("case-sensitive") << text << u"div"_s << true << false << 3 << u"%@ Treffer"_s;
        QTest::newRow("one match") << text << u"DIV"_s << true << false << 1 << u"1 Treffer"_s;
        QTest::newRow("none") << text << u"span"_s << false << false << 0 << u"Keine Treffer"_s;
        QTest::newRow("regex over tags") << text << u"</?[a-z]+"_s << true << false << 0 << u"Keine Treffer"_s;
        QTest::newRow("regex, case-sensitive") << text << u"</?[a-z]+"_s << true << true << 2 << u"%@ Treffer"_s;
        QTest::newRow("regex, ignoring case") << text << u"</?[a-z]+"_s << false << true << 3 << u"%@ Treffer"_s;
        // "^" matches at the start of each line, not just at the start of the text; both lines
        // begin with "<", hence 2.
        QTest::newRow("regex anchors at line starts") << text << u"^<"_s << true << true << 2 << u"%@ Treffer"_s;
        // "x*" matches the empty string everywhere. Such matches have nothing to select or
        // replace, so they count as none.
        QTest::newRow("empty matches never count") << text << u"x*"_s << true << true << 0 << u"Keine Treffer"_s;
        // An invalid expression gives -1, which keeps it apart from a valid search with 0 matches.
        // The same characters as literal text are simply not found.
        QTest::newRow("robustness: invalid expression")
            << text << u"(["_s << true << true << -1 << u"Ungültiger Ausdruck"_s;
        QTest::newRow("literal text is not an expression")
            << text << u"(["_s << true << false << 0 << u"Keine Treffer"_s;
    }

    void matchCount()
    {
        QFETCH(QString, text);
        QFETCH(QString, needle);
        QFETCH(bool, caseSensitive);
        QFETCH(bool, regex);
        QFETCH(int, count);
        QFETCH(QString, label);
        FindWindow w(text, needle);
        // The options change after the search text was set, so the count has to follow them and
        // not just the text.
        w.bar()->setCaseSensitive(caseSensitive);
        w.bar()->setRegularExpression(regex);
        QCOMPARE(w.bar()->matchCount(), count);
        // The label: German texts are the keys; "%@" is filled in.
        QCOMPARE(w.bar()->matchCountText(), t(label, QString::number(count)));
    }

    void countFollowsTheText()
    {
        FindWindow w(u"a a"_s, u"a"_s);
        QVERIFY(w.showActive());
        w.model->showFindBar();
        w.bar()->setSearchText(u"a"_s);
        QCOMPARE(w.bar()->matchCountText(), t(u"%@ Treffer"_s, u"2"_s));
        // Position 3 is the end of "a a", so typing " a" adds a third match.
        w.view()->setSelectedRange({3, 0});
        QTest::keyClicks(w.view(), u" a"_s);
        QTRY_COMPARE(w.bar()->matchCountText(), t(u"%@ Treffer"_s, u"3"_s));
    }

    // The count names the selected match's number; a search that went on from the other end of
    // the text says so until the next search.
    void countAndWrapNotice_data()
    {
        // The six matches start at 0, 3, 6, 9, 12 and 15. From 4, the next one starts at 6 and is
        // number 3; from 16 none follows, so the search wraps to number 1. Backwards from 5, the
        // match ending there is number 2; from 0 it wraps to number 6.
        QTest::addColumn<int>("caret");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("notice");
        QTest::newRow("next in the middle") << 4 << true << 3 << QString();
        QTest::newRow("next after the last match") << 16 << true << 1 << u"Vom Anfang fortgesetzt"_s;
        QTest::newRow("previous in the middle") << 5 << false << 2 << QString();
        QTest::newRow("previous before the first match") << 0 << false << 6 << u"Vom Ende fortgesetzt"_s;
    }

    void countAndWrapNotice()
    {
        QFETCH(int, caret);
        QFETCH(bool, forward);
        QFETCH(int, number);
        QFETCH(QString, notice);
        FindWindow w(u"ab ab ab ab ab ab"_s, u"ab"_s);
        QVERIFY(w.showActive());
        w.model->showFindBar();
        w.view()->setSelectedRange({caret, 0});
        QVERIFY(forward ? w.bar()->findNext() : w.bar()->findPrevious());
        QCOMPARE(w.bar()->matchCountText(), t(u"%@ von %@"_s, QString::number(number), u"6"_s));
        QCOMPARE(w.bar()->noticeText(), notice.isEmpty() ? QString() : t(notice));

        // The next search that does not wrap takes the notice away.
        w.view()->setSelectedRange({4, 0});
        // From 4 the match at 6 is reached without wrapping, so an earlier notice has to go.
        QVERIFY(w.bar()->findNext());
        QCOMPARE(w.bar()->noticeText(), QString());
        // The caret moved off the match: the count is of all again.
        w.view()->setSelectedRange({2, 0});
        // Position 2 has nothing selected, so no match number can be named. The label is polled
        // because it may be updated a little after the caret moves.
        QTRY_COMPARE(w.bar()->matchCountText(), t(u"%@ Treffer"_s, u"6"_s));
    }

    void incrementalSearchSaysWhenItWraps()
    {
        FindWindow w(u"eins zwei eins"_s, QString());
        QVERIFY(w.showActive());
        // Position 12 is inside the second "eins", behind the only "z" at 5, so the very first key
        // already makes the search wrap.
        w.view()->setSelectedRange({12, 0});
        w.model->showFindBar();
        QTest::keyClicks(w.bar()->findField(), u"z"_s);
        QCOMPARE(w.view()->selectedRange(), (TextRange{5, 1}));
        QCOMPARE(w.bar()->noticeText(), t(u"Vom Anfang fortgesetzt"_s));
        QCOMPARE(w.bar()->matchCountText(), t(u"%@ von %@"_s, u"1"_s, u"1"_s));
    }

    void useSelection()
    {
        FindWindow w(u"eins zwei eins"_s, QString());
        w.view()->setSelectedRange({0, 4});
        // Takes the search text from the selection and leaves the selection in place, so the
        // following search goes on from the first "eins" to the one at 10.
        w.model->useSelectionForFind();
        QCOMPARE(w.bar()->searchText(), u"eins"_s);
        QCOMPARE(w.bar()->matchCount(), 2);
        w.model->findNext();
        QCOMPARE(w.view()->selectedRange(), (TextRange{10, 4}));
    }

    void showBarsAndEscape()
    {
        FindWindow w(u"text"_s, QString());
        QVERIFY(w.showActive());
        QVERIFY(w.bar()->isHidden());
        w.model->showFindBar();
        QVERIFY(w.bar()->isVisible());
        QVERIFY(!w.bar()->isReplaceVisible());
        // Polled, since keyboard focus can arrive only after events have been processed.
        QTRY_VERIFY(w.bar()->findField()->hasFocus());
        // Called while the bar is already open: the replace part has to be added to the visible
        // bar.
        w.model->showReplaceBar();
        QVERIFY(w.bar()->isReplaceVisible());
        QTest::keyClick(w.bar()->findField(), Qt::Key_Escape);
        QVERIFY(w.bar()->isHidden());
        QTRY_VERIFY(w.view()->hasFocus());

        // Escape in the text view closes the bar too, and types nothing.
        w.model->showFindBar();
        // The focus leaves the search field while the bar stays open, so the key goes to the text
        // view this time.
        w.view()->setFocus();
        QTRY_VERIFY(w.view()->hasFocus());
        QTest::keyClick(w.view(), Qt::Key_Escape);
        QVERIFY(w.bar()->isHidden());
        QVERIFY(w.view()->hasFocus());
        QCOMPARE(w.model->text(), u"text"_s);
    }

    void typingInTheFieldSearchesIncrementally()
    {
        FindWindow w(u"alpha beta alphabet"_s, QString());
        QVERIFY(w.showActive());
        // The caret at 6 is behind the first "alpha", so typing "alph" finds the one at 11 instead
        // of the one at 0.
        w.view()->setSelectedRange({6, 0});
        w.model->showFindBar();
        QTest::keyClicks(w.bar()->findField(), u"alph"_s);
        QCOMPARE(w.view()->selectedRange(), (TextRange{11, 4}));
        // Further typing extends the match at its place, from four to six characters at 11.
        // Searching on from the end of the match would lose it.
        QTest::keyClicks(w.bar()->findField(), u"ab"_s);
        QCOMPARE(w.view()->selectedRange(), (TextRange{11, 6}));
        QTest::keyClick(w.bar()->findField(), Qt::Key_Return); // next: wraps to the only match
        QCOMPARE(w.view()->selectedRange(), (TextRange{11, 6}));
        QCOMPARE(w.bar()->matchCount(), 1);
        // Two characters go, leaving "alph" with matches at 0 and 11. Shift+Return then goes back
        // to the first and Return on to the second.
        w.bar()->findField()->backspace();
        w.bar()->findField()->backspace();
        QTest::keyClick(w.bar()->findField(), Qt::Key_Return, Qt::ShiftModifier); // previous
        QCOMPARE(w.view()->selectedRange(), (TextRange{0, 4}));
        QTest::keyClick(w.bar()->findField(), Qt::Key_Return);
        QCOMPARE(w.view()->selectedRange(), (TextRange{11, 4}));
    }

    void replace()
    {
        FindWindow w(u"cat cat cat"_s, u"cat"_s);
        w.bar()->setReplacementText(u"dog"_s);
        w.view()->setSelectedRange({0, 0});
        // Selection is no match: replace only selects the next match.
        QVERIFY(!w.bar()->replaceCurrent());
        QCOMPARE(w.view()->selectedRange(), (TextRange{0, 3}));
        QCOMPARE(w.model->text(), u"cat cat cat"_s);
        // Now it is: replaced, and the next match selected.
        QVERIFY(w.bar()->replaceCurrent());
        QCOMPARE(w.model->text(), u"dog cat cat"_s);
        QCOMPARE(w.view()->selectedRange(), (TextRange{4, 3}));
        // A single replacement is an undo step of its own.
        w.view()->undo();
        QCOMPARE(w.model->text(), u"cat cat cat"_s);
    }

    void replaceAll_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("needle");
        QTest::addColumn<bool>("caseSensitive");
        QTest::addColumn<bool>("regex");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("count");
        // The caret ends behind the first replacement, not the last. For "b" replaced by "strong"
        // in "<b><b>" that is 1 + 6 = 7.
        QTest::addColumn<int>("caret"); // after the first replacement, as after typing it
        QTest::newRow("literal, ignoring case")
            << u"A a b A"_s << u"a"_s << false << false << u"x"_s << u"x x b x"_s << 3 << 1;
        QTest::newRow("literal, case-sensitive")
            << u"A a b A"_s << u"a"_s << true << false << u"x"_s << u"A x b A"_s << 1 << 3;
        QTest::newRow("longer replacement shifts nothing wrong")
            << u"<b><b>"_s << u"b"_s << true << false << u"strong"_s << u"<strong><strong>"_s << 2 << 7;
        // Groups can be written as \1 or as $2 in the replacement, even side by side. The first
        // result, "[b=1]", has five characters, hence caret 5.
        QTest::newRow("regex with groups") << u"<b>1</b> <i>2</i>"_s << u"<(\\w)>(\\d)</\\1>"_s << true << true
                                           << u"[\\1=$2]"_s << u"[b=1] [i=2]"_s << 2 << 5;
        // The doubled backslash is C++ escaping: the bar receives a backslash and an "n" and has
        // to turn them into a line break.
        QTest::newRow("regex, line breaks in the replacement")
            << u"a;b;"_s << u";"_s << true << true << u";\\n"_s << u"a;\nb;\n"_s << 2 << 3;
        // The bar receives two backslashes and two dollar signs; each pair stands for one literal
        // character.
        QTest::newRow("regex, literal backslash and dollar")
            << u"x"_s << u"x"_s << true << true << u"\\\\$$"_s << u"\\$"_s << 1 << 2;
        // The caret value is not looked at when nothing is replaced.
        QTest::newRow("nothing to replace") << u"abc"_s << u"z"_s << true << false << u"y"_s << u"abc"_s << 0 << 0;
        QTest::newRow("several on each of several lines") << u"a1 a2\na3\n\na4 a5 a"_s << u"a"_s << true << false
                                                          << u"bb"_s << u"bb1 bb2\nbb3\n\nbb4 bb5 bb"_s << 6 << 2;
        // The matches are "2", break, "a" and directly after it "3", break, "a". The second begins
        // where the first ended, in what was a different line, so positions must stay right while
        // lines are being joined.
        QTest::newRow("regex, matches over line breaks")
            << u"a1 a2\na3\na4"_s << u"\\d\\na"_s << true << true << u"-"_s << u"a1 a--4"_s << 2 << 5;
    }

    void replaceAll()
    {
        QFETCH(QString, text);
        QFETCH(QString, needle);
        QFETCH(bool, caseSensitive);
        QFETCH(bool, regex);
        QFETCH(QString, replacement);
        QFETCH(QString, expected);
        QFETCH(int, count);
        QFETCH(int, caret);
        FindWindow w(text, needle);
        w.bar()->setCaseSensitive(caseSensitive);
        w.bar()->setRegularExpression(regex);
        w.bar()->setReplacementText(replacement);
        // Starts listening after the setup, so that steps from filling the window do not count.
        // However many matches are replaced, one undo step may be added, and a single undo then
        // restores the text.
        QSignalSpy undoLevels(w.view()->document(), &QTextDocument::undoCommandAdded);
        QCOMPARE(w.bar()->replaceAll(), count);
        QCOMPARE(w.model->text(), expected);
        // The notice gives the number replaced, and stays empty when there was nothing to replace.
        QCOMPARE(w.bar()->noticeText(), count > 0 ? t(u"%@ ersetzt"_s, QString::number(count)) : QString());
        if (count > 0) {
            QCOMPARE(w.view()->textCursor().position(), caret);
            QCOMPARE(undoLevels.count(), 1);
            w.view()->undo();
            QCOMPARE(w.model->text(), text);
        }
    }

    void replaceRefusedWhenReadOnly()
    {
        FindWindow w(u"cat"_s, u"cat"_s);
        w.bar()->setReplacementText(u"dog"_s);
        w.view()->setReadOnly(true);
        // The selection is exactly a match, so a writable view would replace it; the read-only
        // state alone has to stop both calls.
        w.view()->setSelectedRange({0, 3});
        QVERIFY(!w.bar()->replaceCurrent());
        QCOMPARE(w.bar()->replaceAll(), 0);
        QCOMPARE(w.model->text(), u"cat"_s);
    }

    void eachWindowHasItsOwnBar()
    {
        // Both windows exist at the same time, so a search text shared between bars would show up
        // as "b" in the first.
        FindWindow first(u"a"_s, u"a"_s);
        FindWindow second(u"a"_s, u"b"_s);
        QVERIFY(first.bar() != second.bar());
        QCOMPARE(first.bar()->searchText(), u"a"_s);
        QCOMPARE(second.bar()->searchText(), u"b"_s);
    }

    void languageChangeKeepsTheFields()
    {
        FindWindow w(u"a"_s, u"gesucht"_s);
        w.bar()->setReplacementText(u"neu"_s);
        w.bar()->setCaseSensitive(true);
        // Sends the signal by hand without choosing another language. The bar has to set its
        // labels again, while what the user typed and ticked must stay.
        Q_EMIT Sprache::sitzung().geaendert();
        QCOMPARE(w.bar()->searchText(), u"gesucht"_s);
        QCOMPARE(w.bar()->replacementText(), u"neu"_s);
        QVERIFY(w.bar()->isCaseSensitive());
        QCOMPARE(w.bar()->findField()->placeholderText(), t(u"Suchen"_s));
        // Relies on the case option being the first check box among the bar's children; a box
        // created before it would break this line.
        QCOMPARE(w.bar()->findChildren<QCheckBox *>().at(0)->text(), t(u"Groß-/Kleinschreibung"_s));
    }
};

QTEST_MAIN(TestFindBar)
#include "tst_findbar.moc"
