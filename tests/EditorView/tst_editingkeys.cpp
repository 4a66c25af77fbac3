// The typing aids and line commands of the code editor, driven by key events and menu commands
// on a real pane: close tags and braces, Tab and Shift+Tab over lines, the comment toggle.

#include "EditorTestSupport.h"
#include "EditorView/SyntaxHighlighter.h"

#include <QAction>
#include <QGuiApplication>
#include <QImage>
#include <QScopeGuard>
#include <QStyleHints>
#include <QScrollBar>
#include <QTextCursor>

using namespace Qt::StringLiterals;

namespace {

// A caret that does not blink (until the guard returned goes), so that pictures of a pane can be
// compared.
auto steadyCaret()
{
    // The style hints belong to the application, so the changed flash time would reach every pane
    // of the later tests too. The guard puts the former value back; a caller has to keep it in a
    // named variable, because a discarded return value would restore the blinking at once.
    QStyleHints *hints = QGuiApplication::styleHints();
    const int flashTime = hints->cursorFlashTime();
    hints->setCursorFlashTime(0);
    return qScopeGuard([hints, flashTime] { hints->setCursorFlashTime(flashTime); });
}

} // namespace

// Lets Qt::Key be the type of a test data column; surrogatePairsStayWhole and tabKeys add one with
// addColumn and read it with QFETCH.
Q_DECLARE_METATYPE(Qt::Key)

class TestEditingKeys : public QObject
{
    Q_OBJECT

    TestSupport::IsolatedHome home;

private Q_SLOTS:
    // Qt Test runs this once before the test functions and skips them all if the check fails, so
    // no pane is built without a valid home. The member lives as long as the test object and
    // therefore covers each row.
    void initTestCase() { QVERIFY(home.isValid()); }

    // In the rows '|' marks the caret and, where there is a selection, '^' its anchor. unmark()
    // takes the marks out before the text goes into a pane, and marked() writes them back for the
    // comparison, so each expected string checks the text and the caret together.
    void typingAids_data()
    {
        QTest::addColumn<SourceLanguage>("file");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("after");

        const auto html = SourceLanguage::Html;
        // Close tags.
        QTest::newRow("innermost element, line outdented to its opening line")
            << html << u"<div>\n\t<p>\n\t\t<b>x</b>\n\t\t|"_s << u"</"_s << u"<div>\n\t<p>\n\t\t<b>x</b>\n\t</p>|"_s;
        // The paragraph is opened and closed again before the caret, so only the div is still
        // open. The line loses its tab to stand under the opening line of the div, not under the
        // paragraph above it.
        QTest::newRow("an element closed inside does not count")
            << html << u"<div>\n\t<p>x</p>\n\t|"_s << u"</"_s << u"<div>\n\t<p>x</p>\n</div>|"_s;
        QTest::newRow("void and self-closed elements open nothing")
            << html << u"<p>\n\t<br>\n\t<img src=\"a.png\">\n\t<span/>\n\t|"_s << u"</"_s
            << u"<p>\n\t<br>\n\t<img src=\"a.png\">\n\t<span/>\n</p>|"_s;
        QTest::newRow("tags in a comment are skipped") << html << u"<section>\n\t<!-- <div> -->\n\t|"_s << u"</"_s
                                                       << u"<section>\n\t<!-- <div> -->\n</section>|"_s;
        QTest::newRow("inside a comment: typed as it is")
            << html << u"<div><!-- a |"_s << u"</"_s << u"<div><!-- a </|"_s;
        QTest::newRow("in a script the script element closes")
            << html << u"<body>\n\t<script>\n\t\tif (a < b) f();\n\t\t|"_s << u"</"_s
            << u"<body>\n\t<script>\n\t\tif (a < b) f();\n\t</script>|"_s;
        // Inside the string literal '</' is part of the script's text, so neither the script
        // element nor the '<b>' in the string may be closed.
        QTest::newRow("inside a script string: typed as it is")
            << html << u"<script>\n\tvar s = '<b>|"_s << u"</"_s << u"<script>\n\tvar s = '<b></|"_s;
        QTest::newRow("inside a PHP block: typed as it is")
            << SourceLanguage::Php << u"<div>\n<?php\n\t|"_s << u"</"_s << u"<div>\n<?php\n\t</|"_s;
        QTest::newRow("text before it on the line: completed, not moved")
            << html << u"<div>\n\t<p>Text |"_s << u"</"_s << u"<div>\n\t<p>Text </p>|"_s;
        QTest::newRow("the name as written, indentation of spaces")
            << html << u"  <DIV>\n      |"_s << u"</"_s << u"  <DIV>\n  </DIV>|"_s;
        // The two list items have no end tags of their own. The list's end tag ends both of them,
        // so the innermost element open at the caret is the div; a plain stack of start and end
        // tags would offer '</li>' here.
        QTest::newRow("a browser's implicit closing: list items end with their list")
            << html << u"<div>\n\t<ul>\n\t\t<li>a\n\t\t<li>b\n\t</ul>\n\t|"_s << u"</"_s
            << u"<div>\n\t<ul>\n\t\t<li>a\n\t\t<li>b\n\t</ul>\n</div>|"_s;
        QTest::newRow("nothing open: typed as it is") << html << u"<p>a</p>\n|"_s << u"</"_s << u"<p>a</p>\n</|"_s;
        // The name already stands behind the caret. Completing it as well would give '</p>p>', so
        // the only help expected is the indentation going from two tabs to the one of the opening
        // line.
        QTest::newRow("before a name: only the line moves")
            << html << u"<div>\n\t<p>\n\t\t|p>"_s << u"</"_s << u"<div>\n\t<p>\n\t</|p>"_s;
        QTest::newRow("style sheet file: no elements") << SourceLanguage::Css << u"a::after { content: '<b>' }\n|"_s
                                                       << u"</"_s << u"a::after { content: '<b>' }\n</|"_s;

        // Braces.
        QTest::newRow("brace in a style block") << html << u"<style>\n\ta {\n\t\tcolor: red;\n\t\t|"_s << u"}"_s
                                                << u"<style>\n\ta {\n\t\tcolor: red;\n\t}|"_s;
        QTest::newRow("brace in a script block") << html << u"<script>\n\tif (a) {\n\t\tf();\n\t\t|"_s << u"}"_s
                                                 << u"<script>\n\tif (a) {\n\t\tf();\n\t}|"_s;
        QTest::newRow("brace in a PHP block") << SourceLanguage::Php << u"<?php\nif ($a) {\n\techo 1;\n\t|"_s << u"}"_s
                                              << u"<?php\nif ($a) {\n\techo 1;\n}|"_s;
        // A closing brace takes one level off the line instead of aligning it with the rule: six
        // spaces less a level of four leaves two, although the rule itself starts at column 0.
        QTest::newRow("brace in a style sheet indented with spaces")
            << SourceLanguage::Css << u"a {\n      color: red;\n      |"_s << u"}"_s
            << u"a {\n      color: red;\n  }|"_s;
        QTest::newRow("brace in a script file")
            << SourceLanguage::JavaScript << u"function f() {\n\t|"_s << u"}"_s << u"function f() {\n}|"_s;
        QTest::newRow("brace in HTML text: typed as it is") << html << u"<p>\n\t|"_s << u"}"_s << u"<p>\n\t}|"_s;
        QTest::newRow("brace after code on the line: typed as it is")
            << html << u"<script>\n\tif (a) { f(); |"_s << u"}"_s << u"<script>\n\tif (a) { f(); }|"_s;
        QTest::newRow("brace inside a block comment: typed as it is")
            << html << u"<script>\n/*\n\t|"_s << u"}"_s << u"<script>\n/*\n\t}|"_s;
    }

    // Types the keys of a row into a pane and checks text, caret, model and undo. The window is
    // not shown here, since the key events are sent straight to the view and no shortcut or focus
    // is involved.
    void typingAids()
    {
        QFETCH(SourceLanguage, file);
        QFETCH(QString, before);
        QFETCH(QString, keys);
        QFETCH(QString, after);
        const Marked start = unmark(before);
        EditorWindow w(start.text);
        // The language has to be set before the first key, because it decides which aids apply:
        // the same '</' is completed in an HTML file and left alone in a style sheet.
        w.model->setFileLanguage(file);
        select(w.view(), start);

        QTest::keyClicks(w.view(), keys);

        QCOMPARE(marked(w.view()), after);
        QCOMPARE(w.model->text(), w.view()->text());
        // What the pane would hold without any help. insert() changes the string it is called on,
        // hence the copy of the start text. Rows named 'typed as it is' end up equal to this and
        // skip the undo check, as there is no help to take back.
        const QString typedPlainly = QString(start.text).insert(start.position, keys);
        if (w.view()->text() != typedPlainly) {
            // The last key's help is one undo step with it: undone, what was typed before it is left.
            w.view()->undo();
            // Undo removes the last key together with its help and keeps the keys before it. With
            // '</' typed at position 15 of '<div>\n\t<p>Text ' the '<' is left and the caret
            // stands at 15 + 2 - 1 = 16. For a single '}' the chopped keys are empty, so the start
            // text comes back.
            QCOMPARE(w.view()->text(), QString(start.text).insert(start.position, keys.chopped(1)));
            // The caret goes back to where the last key was typed, not to the start of the text.
            QCOMPARE(w.view()->textCursor().position(), start.position + keys.size() - 1);
        }
    }

    // Return and the closing brackets in code, typed in a real pane: '\n' in `keys` is the
    // Return key, '⌃' Ctrl+I (re-indent, as the menu's shortcut does).
    void codeKeys_data()
    {
        QTest::addColumn<SourceLanguage>("file");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("after");

        const auto css = SourceLanguage::Css;
        const auto js = SourceLanguage::JavaScript;
        QTest::newRow("css: Return after a rule's brace indents") << css << u"body {|"_s << u"\n"_s << u"body {\n\t|"_s;
        QTest::newRow("css: Return between braces opens a line, the brace below")
            << css << u"body {|}"_s << u"\n"_s << u"body {\n\t|\n}"_s;
        // Several rules in a row: Return after the brace goes one level deeper, to two tabs, the
        // second Return keeps that depth, and the '}' typed first on its line takes one level off
        // again.
        QTest::newRow("css: a rule typed out") << css << u"@media print {\n\ta {|"_s << u"\ncolor: red;\n}"_s
                                               << u"@media print {\n\ta {\n\t\tcolor: red;\n\t}|"_s;
        QTest::newRow("js: Return after a function's brace indents")
            << js << u"function klick() {|"_s << u"\n"_s << u"function klick() {\n\t|"_s;
        // The blanks between the caret and the brace are dropped, so that the brace starts its new
        // line at its own indentation and not two columns further in.
        QTest::newRow("js: Return between braces, with blanks before the brace")
            << js << u"function klick() {|  }"_s << u"\n"_s << u"function klick() {\n\t|\n}"_s;
        QTest::newRow("js: Return between parentheses") << js << u"rufe(|)"_s << u"\n"_s << u"rufe(\n\t|\n)"_s;
        // The caret follows a comma here, not the opening parenthesis as in the row before, so no
        // extra line is opened for typing. The parenthesis itself moves to the new line, back at
        // the level of the call, with the caret in front of it.
        QTest::newRow("js: Return before a closing parenthesis puts it back a level")
            << js << u"rufe(eins,|)"_s << u"\n"_s << u"rufe(eins,\n|)"_s;
        QTest::newRow("js: ) first on a line goes back a level")
            << js << u"rufe(eins,\n\tzwei\n\t|"_s << u")"_s << u"rufe(eins,\n\tzwei\n)|"_s;
        QTest::newRow("js: ] first on a line goes back a level")
            << js << u"const a = [\n\t1,\n\t|"_s << u"]"_s << u"const a = [\n\t1,\n]|"_s;
        QTest::newRow("js: } after Return in a block")
            << js << u"if (a) {\n\tf();|"_s << u"\n}"_s << u"if (a) {\n\tf();\n}|"_s;
        QTest::newRow("js: a brace in a string opens nothing")
            << js << u"const s = '{';|"_s << u"\n"_s << u"const s = '{';\n|"_s;
        QTest::newRow("js: ) inside a string: typed as it is")
            << js << u"const s = '\n\t|"_s << u")"_s << u"const s = '\n\t)|"_s;
        // New lines get their depth from the structure around them, not from the line above. The
        // script element counts one level and the brace another, so the caret's line has two tabs
        // and the closing brace one, while the line with the 'if' stays at column 0 where it was
        // written.
        QTest::newRow("page script: Return between braces")
            << SourceLanguage::Html << u"<script>\nif (a) {|}\n</script>"_s << u"\n"_s
            << u"<script>\nif (a) {\n\t\t|\n\t}\n</script>"_s;
        // The same counting with the surrounding div as the outer level: two tabs for the line in
        // the block and one for its brace, though the line that opens the PHP block has no
        // indentation.
        QTest::newRow("php block: Return between braces") << SourceLanguage::Php << u"<div>\n<?php if ($a) {|} ?>"_s
                                                          << u"\n"_s << u"<div>\n<?php if ($a) {\n\t\t|\n\t} ?>"_s;
        // The parenthesis and the brace opened on one line count as a single level together, so
        // the body gets one tab and not two. Closing both must lead back to that line's column,
        // and the ')' and ';' that follow the brace may not move the line a second time.
        QTest::newRow("js: }); typed first on a line goes back to the line that opened it")
            << js << u"$(function () {|"_s << u"\nbody();\n});"_s << u"$(function () {\n\tbody();\n});|"_s;
        // The target is the line that opened the brackets. Taking just one level off the two tabs
        // would leave the line at one tab, beside the body instead of under the opening line.
        QTest::newRow("js: }); on a line indented too deep")
            << js << u"$(function () {\n\t\tbody();\n\t\t|"_s << u"});"_s << u"$(function () {\n\t\tbody();\n});|"_s;
        // The middle line closes one literal and opens the next. It therefore goes back to column
        // 0 itself, yet the line after it is one level deeper again.
        QTest::newRow("js: }, { between two object literals")
            << js << u"foo({\n\ta: 1|"_s << u"\n}, {\nb: 2\n});"_s << u"foo({\n\ta: 1\n}, {\n\tb: 2\n});|"_s;
        QTest::newRow("js: Return between a callback's braces")
            << js << u"items.forEach((x) => {|});"_s << u"\n"_s << u"items.forEach((x) => {\n\t|\n});"_s;
        QTest::newRow("page script: }); in a script element")
            << SourceLanguage::Html << u"<script>\n\t$(function () {\n\t\tf();\n\t\t|\n</script>"_s << u"});"_s
            << u"<script>\n\t$(function () {\n\t\tf();\n\t});|\n</script>"_s;
        // The old mixture of spaces and missing indentation is replaced by tabs counted from the
        // open brackets. The url line stands in the outer function, the click handler and the ajax
        // call, which makes three tabs. The line with 'done' closes the call before it opens a new
        // function, so it has two, and its body three again.
        QTest::newRow("js: Ctrl+I over a jQuery-style file")
            << js
            << u"|$(function () {\n$('a').on('click', function (e) {\n    e.preventDefault();\n$.ajax({\n"
               u"url: '/x',\n        data: [1, 2]\n}).done(function () {\nshow();\n});\n});\n});\n"_s
            << u"⌃"_s
            << u"|$(function () {\n\t$('a').on('click', function (e) {\n\t\te.preventDefault();\n\t\t$.ajax({\n"
               u"\t\t\turl: '/x',\n\t\t\tdata: [1, 2]\n\t\t}).done(function () {\n\t\t\tshow();\n\t\t});\n"
               u"\t});\n});\n"_s;
        QTest::newRow("HTML text: a brace after the caret stays where it is")
            << SourceLanguage::Html << u"<p>{|}"_s << u"\n"_s << u"<p>{\n\t|}"_s;
    }

    void codeKeys()
    {
        QFETCH(SourceLanguage, file);
        QFETCH(QString, before);
        QFETCH(QString, keys);
        QFETCH(QString, after);
        const Marked start = unmark(before);
        EditorWindow w(start.text);
        // Declared after the window, so it is destroyed first and leaves its parent's list of
        // children. In the other order the window would delete an object that lives on the stack.
        QAction reindent(&w.window);
        reindent.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
        w.window.addAction(&reindent);
        connect(&reindent, &QAction::triggered, w.model.get(), &EditorViewModel::reformatIndentation);
        QVERIFY(w.showActive());
        w.model->setFileLanguage(file);
        select(w.view(), start);

        for (const QChar key : keys) {
            if (key == u'\n')
                QTest::keyClick(w.view(), Qt::Key_Return);
            else if (key == u'⌃')
                QTest::keyClick(w.view(), Qt::Key_I, Qt::ControlModifier);
            else
                QTest::keyClicks(w.view(), QString(key));
        }

        QCOMPARE(marked(w.view()), after);
        QCOMPARE(w.model->text(), w.view()->text());
        QCOMPARE(firstColourMismatch(w.view(), EditorTheme::dezent()), -1);
        // Takes back everything the row did, however many steps the keys made, so that an aid
        // which changes the text past the undo stack shows up as a difference from the start text.
        while (w.view()->document()->isUndoAvailable())
            w.view()->undo();
        QCOMPARE(w.view()->text(), start.text);
    }

    // Qt's own caret stops split the emoji after Myanmar text (its syllable rules work on code
    // units); the keys here never leave half of a pair.
    void surrogatePairsStayWhole_data()
    {
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("overwrite");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");

        // The Myanmar text is three code units long, so the emoji after it takes up positions 3
        // and 4. Right from 3 has to land on 5; a stop at 4 would stand between the halves of the
        // pair, and Delete would leave one half behind.
        const QString my = u"\u1019\u102C "_s; // Myanmar: "ma" with its vowel sign, and a space
        const QString smile = u"\U0001F600"_s;
        const QString note = u"\U0001F3B5"_s;
        QTest::newRow("Right steps over the pair")
            << Qt::Key_Right << Qt::KeyboardModifiers() << false << my + u"|"_s + smile << my + smile + u"|"_s;
        QTest::newRow("Left steps back over it")
            << Qt::Key_Left << Qt::KeyboardModifiers() << false << my + smile + u"| "_s << my + u"|"_s + smile + u" "_s;
        QTest::newRow("Shift+Right selects all of it") << Qt::Key_Right << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                                       << false << my + u"|"_s + smile << my + u"^"_s + smile + u"|"_s;
        QTest::newRow("Delete takes the whole pair") << Qt::Key_Delete << Qt::KeyboardModifiers() << false
                                                     << my + u"|"_s + smile + u" "_s + note << my + u"| "_s + note;
        QTest::newRow("Delete further on") << Qt::Key_Delete << Qt::KeyboardModifiers() << false
                                           << my + smile + u" |"_s + note + u"x"_s << my + smile + u" |x"_s;
        QTest::newRow("overwriting takes the whole pair")
            << Qt::Key_A << Qt::KeyboardModifiers() << true << my + u"|"_s + smile + u"x"_s << my + u"a|x"_s;
        // Without Myanmar text in front Qt's own caret stops are right, so this row shows that the
        // special handling leaves the ordinary case as it is.
        QTest::newRow("Delete elsewhere as usual")
            << Qt::Key_Delete << Qt::KeyboardModifiers() << false << u"a|\U0001F600b"_s << u"a|b"_s;
    }

    void surrogatePairsStayWhole()
    {
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, overwrite);
        QFETCH(QString, before);
        QFETCH(QString, after);
        const Marked start = unmark(before);
        EditorWindow w(start.text);
        // In overwrite mode a typed letter replaces the character after the caret. For an emoji
        // that means both code units, or the 'a' would be followed by the second half of the pair.
        w.view()->setOverwriteMode(overwrite);
        select(w.view(), start);

        QTest::keyClick(w.view(), key, modifiers);

        QCOMPARE(marked(w.view()), after);
        QCOMPARE(w.model->text(), w.view()->text());
        // The rows that only move or select leave the text alone and have no edit to take back.
        // For the others a single undo must bring back the whole pair.
        if (start.text != w.view()->text()) {
            w.view()->undo();
            QCOMPARE(w.view()->text(), start.text);
        }
    }

    void closeTagCompletionTurnedOff()
    {
        EditorWindow w(u"<div>\n\t<p>\n\t\t"_s);
        // Only the completion of the name is switched off. The tag is typed in full below, and the
        // expected text has it once, at one tab instead of the two the line began with.
        w.view()->setCompletesCloseTags(false);
        w.view()->moveCursor(QTextCursor::End);
        QTest::keyClicks(w.view(), u"</p>"_s);
        // The line still moves to the element's opening line; the name is the user's to type.
        QCOMPARE(w.view()->text(), u"<div>\n\t<p>\n\t</p>"_s);
    }

    // Keys that repeat the completed rest of a close tag move over it. In the keys, '«' is Ctrl+Z,
    // '←' and '→' the arrow keys, '⇧' a press of Shift alone, '↵' Return, '·' a click at the caret.
    void typeOver_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("after");

        // The completion already puts the caret behind its '>', so the keys 'a' and '>' that
        // follow change nothing. Without type-over the text would end in '</a>a>'.
        QTest::newRow("close tag typed in full: one close tag") << u"<a>|"_s << u"x</a>"_s << u"<a>x</a>|"_s;
        QTest::newRow("nested, typed on by habit")
            << u"<nav><a>|"_s << u"uns</a></nav>"_s << u"<nav><a>uns</a></nav>|"_s;
        // Here '</' both completes the name and moves the line from two tabs to one. The keys
        // 'li>' must still match after that move, and Return then carries on with the single tab.
        QTest::newRow("on its own line after the completion moved it")
            << u"<ul>\n\t<li>a\n\t\t|"_s << u"</li>↵"_s << u"<ul>\n\t<li>a\n\t</li>\n\t|"_s;
        QTest::newRow("Shift on the way to '>' keeps it") << u"<a>x|"_s << u"</a⇧>"_s << u"<a>x</a>|"_s;
        QTest::newRow("a key that differs ends it and is typed") << u"<a>x|"_s << u"</ab>"_s << u"<a>x</a>b>|"_s;
        QTest::newRow("over the last character it ends") << u"<a>x|"_s << u"</a>>"_s << u"<a>x</a>>|"_s;
        QTest::newRow("a caret moved away and back ends it") << u"<a>x|"_s << u"</←→a>"_s << u"<a>x</a>a>|"_s;
        // The click hits the very spot where the caret stands, so the caret does not move. It ends
        // type-over all the same, and both keys are typed.
        QTest::newRow("a click ends it") << u"<a>x|"_s << u"</·a>"_s << u"<a>x</a>a>|"_s;
        QTest::newRow("after an undo the keys are typed") << u"<a>x|"_s << u"</«/a>"_s << u"<a>x</a>|"_s;
        // The undo takes the completion back and leaves '<a>x<'. The next '/' completes it afresh
        // to '</a>', after which 'a' would be the key to repeat; '>' differs from it and is typed,
        // giving '</a>>'. In the row before, 'a' and '>' do match and are swallowed.
        QTest::newRow("undo in the middle: the rest is typed") << u"<a>x|"_s << u"</a«/>"_s << u"<a>x</a>>|"_s;
    }

    void typeOver()
    {
        QFETCH(QString, before);
        QFETCH(QString, keys);
        QFETCH(QString, after);
        const Marked start = unmark(before);
        EditorWindow w(start.text);
        QVERIFY(w.showActive());
        w.view()->setFocus();
        select(w.view(), start);

        for (const QChar key : keys) {
            if (key == u'«') {
                QTest::keyClick(w.view(), Qt::Key_Z, Qt::ControlModifier);
            } else if (key == u'←') {
                QTest::keyClick(w.view(), Qt::Key_Left);
            } else if (key == u'→') {
                QTest::keyClick(w.view(), Qt::Key_Right);
            } else if (key == u'↵') {
                QTest::keyClick(w.view(), Qt::Key_Return);
            } else if (key == u'⇧') {
                // A press without a release or any text, as it happens on the way to a shifted
                // character. It must not count as a key that differs from the expected one.
                QTest::keyPress(w.view(), Qt::Key_Shift);
            } else if (key == u'·') {
                // cursorRect() is given in viewport coordinates, and the viewport is the widget
                // that receives the mouse events of a scroll area, so the click goes there and not
                // to the view.
                const QPoint caret = w.view()->cursorRect().center();
                QTest::mouseClick(w.view()->viewport(), Qt::LeftButton, {}, caret);
            } else {
                QTest::keyClicks(w.view(), QString(key));
            }
        }

        QCOMPARE(marked(w.view()), after);
        QCOMPARE(w.model->text(), w.view()->text());
        // Each row ends with the tag typed over to its last character, or with something that
        // breaks it off, so no row may leave the pane still waiting for repeated keys.
        QVERIFY(!w.view()->isTypingOver());
    }

    // Keys moved over leave no undo step of their own: one undo takes the completed close tag
    // back with its '/', as without type-over, and leaves nothing of what was typed over.
    void undoAfterTypeOver()
    {
        EditorWindow w(u"<p>"_s);
        w.view()->moveCursor(QTextCursor::End);
        QTest::keyClicks(w.view(), u"x</"_s);
        const QString completed = w.view()->text();
        QVERIFY(w.view()->isTypingOver());
        // These two keys repeat the rest of the completed tag, so the text has to stay exactly
        // what it was after '</'.
        QTest::keyClicks(w.view(), u"p>"_s);
        QCOMPARE(w.view()->text(), completed);
        QCOMPARE(w.view()->document()->availableUndoSteps() > 0, true);

        w.view()->undo();
        QCOMPARE(w.view()->text(), u"<p>x<"_s);
        // Redo brings back the tag but not the waiting for its repetition. The caret stands at 8,
        // the length of '<p>x</p>', and 'p>' typed there is added as ordinary text.
        w.view()->redo();
        QCOMPARE(w.view()->text(), u"<p>x</p>"_s);
        QCOMPARE(w.view()->textCursor().position(), 8);
        QVERIFY(!w.view()->isTypingOver());
        QTest::keyClicks(w.view(), u"p>"_s);
        QCOMPARE(w.view()->text(), u"<p>x</p>p>"_s);
    }

    // Automatic text after the caret, as a completion of a pair would leave it: the keys step over
    // it; the first other key ends that and is typed where the caret stands.
    void typeOverTextAhead()
    {
        EditorWindow w(u"f()"_s);
        // The caret is placed between the parentheses before the ')' at position 2 is marked,
        // because moving the caret is one of the things that end type-over. The key ')' then steps
        // from 2 to 3, and ';' no longer matches anything and is typed.
        w.view()->setSelectedRange({2, 0});
        w.view()->markAutomaticText({2, 1});
        QVERIFY(w.view()->isTypingOver());
        QTest::keyClicks(w.view(), u");"_s);
        QCOMPARE(marked(w.view()), u"f();|"_s);

        w.view()->setSelectedRange({2, 0});
        w.view()->markAutomaticText({2, 1});
        // The 'x' is not the marked character, so it ends type-over and is inserted. The ')' after
        // it is now typed too, although the same character stands right behind the caret.
        QTest::keyClicks(w.view(), u"x)"_s);
        QCOMPARE(marked(w.view()), u"f(x)|);"_s);
    }

    void tabKeys_data()
    {
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");

        QTest::newRow("Tab: whole lines") << Qt::Key_Tab << u"^a\nb|"_s << u"^\ta\n\tb|"_s;
        // A selection that ends at column 0 holds nothing of that last line, as when whole lines
        // are selected downwards, so the line with the 'c' is not indented.
        QTest::newRow("Tab: a line the selection ends on at column 0 stays")
            << Qt::Key_Tab << u"^a\nb\n|c"_s << u"^\ta\n\tb\n|c"_s;
        QTest::newRow("Tab: selection inside lines moves with its text")
            << Qt::Key_Tab << u"a^a\nb|b"_s << u"\ta^a\n\tb|b"_s;
        QTest::newRow("Tab: backward selection") << Qt::Key_Tab << u"|a\nb^"_s << u"|\ta\n\tb^"_s;
        QTest::newRow("Tab: empty lines stay empty") << Qt::Key_Tab << u"^a\n\nb|"_s << u"^\ta\n\n\tb|"_s;
        QTest::newRow("Tab: within one line a tab replaces the selection") << Qt::Key_Tab << u"a^bc|d"_s << u"a\t|d"_s;
        // One level is a tab or at most four spaces: the first line loses its tab, six spaces
        // become two, and the two spaces of the last line go completely.
        QTest::newRow("Shift+Tab: a tab or up to four spaces per line")
            << Qt::Key_Backtab << u"^\ta\n      b\n  c|"_s << u"^a\n  b\nc|"_s;
        QTest::newRow("Shift+Tab: one level only, lines without indentation stay")
            << Qt::Key_Backtab << u"^\t\ta\nb\n\tc|"_s << u"^\ta\nb\nc|"_s;
        QTest::newRow("Shift+Tab: the caret's line without a selection")
            << Qt::Key_Backtab << u"x\n\t\tx|y"_s << u"x\n\tx|y"_s;
        // The caret stands at column 1, behind the tab that is removed, and moves to column 0 with
        // it; it may not end up behind the tab that remains.
        QTest::newRow("Shift+Tab: caret inside the removed indentation") << Qt::Key_Backtab << u"\t|\tx"_s << u"|\tx"_s;
        QTest::newRow("Shift+Tab: nothing to outdent") << Qt::Key_Backtab << u"a|b"_s << u"a|b"_s;
    }

    void tabKeys()
    {
        QFETCH(Qt::Key, key);
        QFETCH(QString, before);
        QFETCH(QString, after);
        const Marked start = unmark(before);
        EditorWindow w(start.text);
        QVERIFY(w.showActive());
        // Tab usually moves the focus to another widget. The view has to own it before the key, so
        // that the check after the key proves that Tab was used for editing.
        w.view()->setFocus();
        QVERIFY(w.view()->hasFocus());
        select(w.view(), start);

        // Qt reports Shift+Tab as a key of its own, Key_Backtab, with the Shift modifier still
        // set; the simulated event has the same form.
        QTest::keyClick(w.view(), key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);

        QCOMPARE(marked(w.view()), after);
        QVERIFY(w.view()->hasFocus());
        QCOMPARE(w.model->text(), w.view()->text());
        if (start.text != w.view()->text()) {
            w.view()->undo();
            QCOMPARE(w.view()->text(), start.text);
        }
    }

    void tabTwiceIsTwoUndoSteps()
    {
        EditorWindow w(u"a\nb"_s);
        // Selects all three characters, both lines with the break between them. The selection
        // outlives the first Tab, so the second one indents the same lines again instead of
        // replacing them.
        w.view()->setSelectedRange({0, 3});
        QTest::keyClick(w.view(), Qt::Key_Tab);
        QTest::keyClick(w.view(), Qt::Key_Tab);
        QCOMPARE(w.view()->text(), u"\t\ta\n\t\tb"_s);
        w.view()->undo();
        QCOMPARE(w.view()->text(), u"\ta\n\tb"_s);
    }

    void longLinesEditAsShortOnes_data()
    {
        QTest::addColumn<QString>("filler");
        QTest::newRow("short line") << u"x"_s;
        QString filler;
        // The page uses the filler twice in its first line, so each copy only has to exceed half
        // the bound for the line to be longer than longLineLength.
        while (filler.size() <= SyntaxHighlighter::longLineLength / 2)
            filler += u"lang "_s;
        QTest::newRow("line over the bound") << filler;
    }

    void longLinesEditAsShortOnes()
    {
        // The same keys give the same text in a line too long to be coloured as in a short one,
        // and the pane then draws what it draws for that text opened afresh.
        QFETCH(QString, filler);
        const auto restore = steadyCaret();
        // The second line is there so that the Down key has a row to go to even with the short
        // filler, where the first line may fill only one row.
        const auto page = [&](const QString &middle) {
            return u"<p title=\"%1\">%2</p><p>%1</p>\n<p>zwei</p>"_s.arg(filler, middle);
        };
        const Marked start = unmark(page(u"ab|cd"_s));
        EditorWindow w(start.text);
        QVERIFY(w.showActive());
        IndentingTextView *view = w.view();
        select(view, start);
        // Step by step: 'ab|cd' becomes 'abxy|cd', Backspace gives 'abx|cd', two steps left
        // 'a|bxcd', Delete 'a|xcd', one step right 'ax|cd', and the hyphen 'ax-|cd'. The keys mix
        // inserting, deleting and moving so that each one starts from a line just changed by
        // another.
        QTest::keyClicks(view, u"xy"_s);
        QTest::keyClick(view, Qt::Key_Backspace);
        QTest::keyClick(view, Qt::Key_Left);
        QTest::keyClick(view, Qt::Key_Left);
        QTest::keyClick(view, Qt::Key_Delete);
        QTest::keyClick(view, Qt::Key_Right);
        QTest::keyClicks(view, u"-"_s);
        QCOMPARE(marked(view), page(u"ax-|cd"_s));
        QCOMPARE(w.model->text(), view->text());

        // The caret goes down a row and back up to where it was.
        const int caret = view->textCursor().position();
        QTest::keyClick(view, Qt::Key_Down);
        QVERIFY(view->textCursor().position() > caret);
        QTest::keyClick(view, Qt::Key_Up);
        QCOMPARE(view->textCursor().position(), caret);

        // Drawn as the same text and caret opened in a new pane.
        const int scroll = view->verticalScrollBar()->value();
        // The picture has to be taken before the second window is shown, because that one becomes
        // active and takes the focus, which can change how this pane draws its caret.
        const QImage edited = view->viewport()->grab().toImage();
        {
            EditorWindow fresh(view->text());
            QVERIFY(fresh.showActive());
            fresh.view()->setSelectedRange({caret, 0});
            fresh.view()->setFocus();
            fresh.view()->verticalScrollBar()->setValue(scroll);
            QCOMPARE(fresh.view()->viewport()->grab().toImage(), edited);
        }

        // Only the hyphen goes: the caret was moved between the edits, so it is an undo step
        // separate from the letters typed earlier.
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(marked(view), page(u"ax|cd"_s));
        while (view->document()->isUndoAvailable())
            view->undo();
        QCOMPARE(view->text(), start.text);
        QCOMPARE(w.model->text(), start.text);
    }

    void longLineFollowsTheFontSize()
    {
        // The glyphs a long line keeps between keystrokes go with the font they were made in:
        // its rows and caret stand where a pane opened in the new size puts them.
        QString line;
        while (line.size() <= SyntaxHighlighter::longLineLength)
            line += u"<b>fett</b> "_s;
        EditorWindow w(line);
        QVERIFY(w.showActive());
        w.view()->setSelectedRange({4, 0});
        // The key comes before the change of size on purpose: it makes the pane lay out the long
        // line as an edited one, so that there is something kept from the old font that could
        // wrongly survive setFontSize().
        QTest::keyClicks(w.view(), u"x"_s);
        w.pane->setFontSize(20);
        EditorWindow fresh(w.view()->text());
        fresh.rebuild(u"dezent"_s, 20);
        QVERIFY(fresh.showActive());
        const QTextLayout *resized = w.view()->document()->firstBlock().layout();
        const QTextLayout *opened = fresh.view()->document()->firstBlock().layout();
        QCOMPARE(resized->lineCount(), opened->lineCount());
        // Position 5 is right behind the typed 'x'. The other two lie far down the wrapped line,
        // which must be longer than 10000 characters for them to exist. The row is compared by its
        // number in the layout and the place within the row by the caret's x.
        for (const int caret : {5, 5000, 10000}) {
            w.view()->setSelectedRange({caret, 0});
            fresh.view()->setSelectedRange({caret, 0});
            QCOMPARE(w.view()->cursorRect().x(), fresh.view()->cursorRect().x());
            QCOMPARE(resized->lineForTextPosition(caret).lineNumber(), opened->lineForTextPosition(caret).lineNumber());
        }
    }

    void toggleComment_data()
    {
        QTest::addColumn<SourceLanguage>("file");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("roundTrip"); // the command again gives `before` back

        const auto html = SourceLanguage::Html;
        QTest::newRow("HTML: a word") << html << u"<p>^a|</p>"_s << u"<p>^<!-- a -->|</p>"_s << true;
        // The markers go behind the first line's tab and before the last line break, so the
        // indentation and the line structure stay outside the comment. The line with the 'x' is
        // only touched by the end of the selection and is left out.
        QTest::newRow("HTML: whole lines, the markers inside the lines")
            << html << u"^\t<p>a</p>\n\t<p>b</p>\n|x"_s << u"^\t<!-- <p>a</p>\n\t<p>b</p> -->\n|x"_s << true;
        QTest::newRow("HTML: uncomment keeps the white space around it")
            << html << u"x^ <!-- a -->\n|y"_s << u"x^ a\n|y"_s << true;
        // Comments are written with a space inside each marker, so toggling this again would give
        // '<!-- a -->' and not the text it began with; hence no round trip.
        QTest::newRow("HTML: uncomment without spaces inside") << html << u"^<!--a-->|"_s << u"^a|"_s << false;
        QTest::newRow("HTML: tabs inside stay") << html << u"^<!--\ta\t-->|"_s << u"^\ta\t|"_s << false;
        // The opening marker has four characters and the closing one three, but they share two
        // hyphens in this text of five. Removing both by length would cut seven characters; the
        // expected result is simply an empty text.
        QTest::newRow("HTML: overlapping markers") << html << u"^<!-->|"_s << u"|"_s << false;
        // The three spaces are kept as content and each marker adds one more, which makes five
        // between them. The second command takes off just the added ones.
        QTest::newRow("HTML: only white space is wrapped as it is")
            << html << u"^   |"_s << u"^<!--     -->|"_s << true;
        QTest::newRow("HTML: bare caret, caret between the spaces") << html << u"a|b"_s << u"a<!-- | -->b"_s << false;
        QTest::newRow("style block") << html << u"<style>\n^\ta { color: red; }\n|</style>"_s
                                     << u"<style>\n^\t/* a { color: red; } */\n|</style>"_s << true;
        QTest::newRow("style sheet file")
            << SourceLanguage::Css << u"^a { color: red; }|"_s << u"^/* a { color: red; } */|"_s << true;
        QTest::newRow("script block: each line") << html << u"<script>\n^\tf();\n\n\tg();\n|</script>"_s
                                                 << u"<script>\n^\t// f();\n\n\t// g();\n|</script>"_s << true;
        // One line without a comment is enough to make the command add markers, and then each line
        // gets one, including the line that has one already. That is why the second command can
        // restore the exact text.
        QTest::newRow("script block: lines not all commented get one more")
            << html << u"<script>\n^// a\nb|\n</script>"_s << u"<script>\n^// // a\n// b|\n</script>"_s << true;
        QTest::newRow("script file, bare caret: its line")
            << SourceLanguage::JavaScript << u"let |a;"_s << u"// let |a;"_s << true;
        QTest::newRow("PHP block") << SourceLanguage::Php << u"<?php\n^echo 1;\n|?>"_s << u"<?php\n^// echo 1;\n|?>"_s
                                   << true;
        // The script shares its line with its tags, so a marker for the whole line would land
        // outside the script. The selection is enclosed in a block comment instead.
        QTest::newRow("script in one line: a block comment")
            << html << u"<script>^f()|</script>"_s << u"<script>^/* f() */|</script>"_s << true;
    }

    void toggleComment()
    {
        QFETCH(SourceLanguage, file);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(bool, roundTrip);
        const Marked start = unmark(before);
        EditorWindow w(start.text);
        w.model->setFileLanguage(file);
        select(w.view(), start);

        w.model->toggleComment();
        QCOMPARE(marked(w.view()), after);
        QCOMPARE(w.model->text(), w.view()->text());
        // With a round trip there are two commands to take back: the undo in this branch removes
        // the second, and the one below the first. The comparison with the row's marked text also
        // checks that the selection returns to where it was.
        if (roundTrip) {
            w.model->toggleComment();
            QCOMPARE(marked(w.view()), before);
            w.view()->undo();
        }
        // One undo step for each command.
        w.view()->undo();
        QCOMPARE(w.view()->text(), start.text);
    }
};

// Supplies main() with an application object and runs the private slots as tests. The moc file is
// included after it because the class with Q_OBJECT is defined in this source file and has no
// header of its own.
QTEST_MAIN(TestEditingKeys)
#include "tst_editingkeys.moc"
