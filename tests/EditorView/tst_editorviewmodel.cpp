/*
 * Checks the editor's view model both alone and attached to a text view in a window. With a view,
 * commands act through it: they use its selection, move its caret and focus, respect its read-only
 * state and leave undoable steps. Without a view, inserting and reformatting work on the model's
 * text directly, while comment and find commands do nothing. Reformatting depends on the file
 * language, which is set on the model before the call.
 */
#include "EditorTestSupport.h"

#include "EditorView/FindBar.h"
#include "EditorCore/HTMLFormatter.h"

#include <QSignalSpy>
#include <QTextCursor>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(FindAction)

class TestEditorViewModel : public QObject
{
    Q_OBJECT

    TestSupport::IsolatedHome home;

private Q_SLOTS:
    void initTestCase() { QVERIFY(home.isValid()); }

    void setTextAnnouncesOnlyChanges()
    {
        EditorViewModel model(u"a"_s);
        QSignalSpy spy(&model, &EditorViewModel::textChanged);
        // Setting the text the model already holds must stay silent; only the change to "b" is
        // announced, with the new text as the signal's argument.
        model.setText(u"a"_s);
        QCOMPARE(spy.count(), 0);
        model.setText(u"b"_s);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), u"b"_s);
        // No view has ever been attached, so the state remembered on a view's behalf is still
        // unset after a text change.
        QVERIFY(!model.hasHadTextView);
        QVERIFY(!model.persistedSelection);
        QVERIFY(!model.persistedScrollOrigin);
        QVERIFY(!model.hadFocus);
    }

    void toggleCommentWithoutViewDoesNothing()
    {
        // The text is a complete comment that could be toggled off, so silence here comes from the
        // lack of a view and not from a lack of work.
        EditorViewModel model(u"<!-- a -->"_s);
        QSignalSpy spy(&model, &EditorViewModel::textChanged);
        model.toggleComment();
        QCOMPARE(spy.count(), 0);
    }

    void toggleCommentRefusedWhenReadOnly()
    {
        EditorWindow w(u"a"_s);
        w.view()->setReadOnly(true);
        w.view()->setSelectedRange({0, 1});
        w.model->toggleComment();
        QCOMPARE(w.model->text(), u"a"_s);
    }

    void insertAtCursor_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("fragment");
        // Offsets count from the start of the fragment, not of the text. With "<b></b>" inserted
        // at 4 and offset 3, the caret lands at 4 + 3 = 7, between the two tags. Without an offset
        // it goes behind the fragment: 4 + 4 = 8 for "<br>".
        QTest::addColumn<int>("offset"); // -1: none
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("caret");
        QTest::newRow("over a selected word, no offset: caret after the fragment")
            << 4 << 8 << u"<br>"_s << -1 << u"ein <br> Satz"_s << 8;
        QTest::newRow("offset 0: caret at the fragment's start")
            << 4 << 4 << u"<b></b>"_s << 0 << u"ein <b></b>Wort Satz"_s << 4;
        QTest::newRow("offset inside the fragment") << 4 << 4 << u"<b></b>"_s << 3 << u"ein <b></b>Wort Satz"_s << 7;
        QTest::newRow("offset counts from the fragment's start, over a selection")
            << 0 << 3 << u"<a href=\"\"></a>"_s << 9 << u"<a href=\"\"></a> Wort Satz"_s << 9;
    }

    void insertAtCursor()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, fragment);
        QFETCH(int, offset);
        QFETCH(QString, expected);
        QFETCH(int, caret);
        EditorWindow w(u"ein Wort Satz"_s);
        QVERIFY(w.showActive());
        // The focus starts on the other widget, so the last check proves that inserting brings it
        // back to the view.
        w.other->setFocus();
        // The columns hold start and end, whereas the range takes start and length: 4 and 8 become
        // {4, 4}.
        w.view()->setSelectedRange({from, to - from});
        // A negative offset stands for the call without that argument, which is a case of its own.
        if (offset < 0)
            w.model->insertAtCursor(fragment);
        else
            w.model->insertAtCursor(fragment, offset);
        QCOMPARE(w.model->text(), expected);
        QCOMPARE(w.view()->selectedRange(), (TextRange{caret, 0}));
        QTRY_VERIFY(w.view()->hasFocus());
    }

    void insertAtCursorWithoutViewAppends()
    {
        EditorViewModel model(u"abc"_s);
        // Without a view there is no caret to insert at or to place: the fragment goes to the end,
        // and the offset leaves no remembered selection behind.
        model.insertAtCursor(u"x"_s, 3);
        QCOMPARE(model.text(), u"abcx"_s);
        QVERIFY(!model.persistedSelection);
    }

    void findCommandsReachTheFindSupport_data()
    {
        // "command" picks the case of the switch below, "code" is the integer value of the action
        // the view must then announce, and "focuses" tells whether the view must already hold the
        // focus at that moment.
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("focuses");
        QTest::newRow("show find bar") << 0 << 1 << true;
        QTest::newRow("find next") << 1 << 2 << false;
        QTest::newRow("find previous") << 2 << 3 << false;
        QTest::newRow("use selection") << 3 << 7 << false;
        QTest::newRow("show replace bar") << 4 << 12 << true;
    }

    void findCommandsReachTheFindSupport()
    {
        QFETCH(int, command);
        QFETCH(int, code);
        QFETCH(bool, focuses);
        EditorWindow w(u"a b a"_s);
        QVERIFY(w.showActive());
        w.other->setFocus();
        QTRY_VERIFY(w.other->hasFocus());
        // Only this probe answers the view's find actions here.
        QObject::disconnect(w.view(), nullptr, w.pane->findBar(), nullptr);
        bool viewFocusedWhenAsked = false;
        QList<int> codes;
        connect(w.view(), &IndentingTextView::findActionRequested, this, [&](FindAction action) {
            codes.append(int(action));
            // Recorded inside the signal handler, because a check after the command could not tell
            // whether the focus moved before or after the request. The window's own focus widget
            // is asked, which does not depend on the window being active.
            viewFocusedWhenAsked = w.window.focusWidget() == w.view();
        });
        switch (command) {
        case 0:
            w.model->showFindBar();
            break;
        case 1:
            w.model->findNext();
            break;
        case 2:
            w.model->findPrevious();
            break;
        case 3:
            w.model->useSelectionForFind();
            break;
        case 4:
            w.model->showReplaceBar();
            break;
        }
        // Comparing whole lists also catches a command that asks twice or not at all.
        QCOMPARE(codes, QList<int>{code});
        QCOMPARE(viewFocusedWhenAsked, focuses);
    }

    void findCommandsWithoutViewDoNothing()
    {
        EditorViewModel model(u"a"_s);
        model.showFindBar();
        model.showReplaceBar();
        model.findNext();
        model.findPrevious();
        model.useSelectionForFind();
        QCOMPARE(model.text(), u"a"_s);
    }

    void reformatIndentation()
    {
        const QString messy = u"<ul>\n<li>a</li>\n      <li>b</li>\n</ul>\n"_s;
        EditorWindow w(messy);
        w.model->reformatIndentation();
        // The expectation comes from the formatter itself, so this test covers the way through
        // model and view and does not break when formatting rules change.
        const QString formatted = HTMLFormatter::format(messy);
        QCOMPARE(w.model->text(), formatted);
        QCOMPARE(w.view()->text(), formatted);
        // Undo is checked only if reformatting changed something, as otherwise there is no step to
        // take back.
        if (formatted != messy) {
            w.view()->undo(); // one undoable step
            QCOMPARE(w.view()->text(), messy);
        }
    }

    // A style sheet or script is re-indented by the code rules, in one undoable step.
    void reformatCodeFile_data()
    {
        QTest::addColumn<SourceLanguage>("file");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("style sheet") << SourceLanguage::Css << u"body {\ncolor: red;\n  }\n"_s
                                     << u"body {\n\tcolor: red;\n}\n"_s;
        // The line break and the two spaces inside the backticks belong to the string's value, so
        // they must survive while the code around them is indented with tabs.
        QTest::newRow("script") << SourceLanguage::JavaScript
                                << u"function klick() {\nif (a) {\nrufe('<p>', `\n  x`);\n}\n}"_s
                                << u"function klick() {\n\tif (a) {\n\t\trufe('<p>', `\n  x`);\n\t}\n}"_s;
    }

    void reformatCodeFile()
    {
        QFETCH(SourceLanguage, file);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        EditorWindow w(text);
        w.model->setFileLanguage(file);
        w.model->reformatIndentation();
        QCOMPARE(w.model->text(), expected);
        QCOMPARE(w.view()->text(), expected);
        w.view()->undo();
        QCOMPARE(w.view()->text(), text);
    }

    void reformatAlreadyFormattedLeavesTheViewAlone()
    {
        const QString formatted = HTMLFormatter::format(u"<ul>\n<li>a</li>\n</ul>"_s);
        EditorWindow w(formatted);
        // The test needs a text that the formatter leaves as it is; if a second pass would still
        // change it, the checks below would say nothing about the model.
        if (HTMLFormatter::format(formatted) != formatted)
            QSKIP("the formatter is not idempotent on this text");
        QSignalSpy viewChanges(w.view(), &QPlainTextEdit::textChanged);
        w.model->reformatIndentation();
        QCOMPARE(viewChanges.count(), 0);
        // Not even an empty undo step may appear; otherwise the user's next undo would seem to do
        // nothing.
        QCOMPARE(w.view()->document()->availableUndoSteps(), 0);
    }

    void reformatWithoutView()
    {
        EditorViewModel model(u"<ul><li>a</li></ul>"_s);
        model.reformatIndentation();
        QCOMPARE(model.text(), HTMLFormatter::format(u"<ul><li>a</li></ul>"));
    }

    // The file's language picks the formatter; the same text is a page elsewhere.
    void reformatByFileLanguage_data()
    {
        QTest::addColumn<SourceLanguage>("language");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Rules and statements are split onto lines of their own, but no semicolon is added after
        // the last one: "d:e" becomes "d: e" and "c()" stays as it is.
        QTest::newRow("style sheet") << SourceLanguage::Css << u"a{b:c;d:e}\n"_s << u"a {\n\tb: c;\n\td: e\n}\n"_s;
        QTest::newRow("script") << SourceLanguage::JavaScript << u"if(a){b();c()}\n"_s
                                << u"if(a){\n\tb();\n\tc()\n}\n"_s;
        QTest::newRow("page: braces in text are text")
            << SourceLanguage::Html << u"a{b:c;d:e}\n"_s << u"a{b:c;d:e}\n"_s;
    }

    void reformatByFileLanguage()
    {
        QFETCH(SourceLanguage, language);
        QFETCH(QString, text);
        EditorWindow w(text);
        w.model->setFileLanguage(language);
        w.model->reformatIndentation();
        // QTEST compares with the named column of the current row, which is why "expected" is not
        // fetched above.
        QTEST(w.view()->text(), "expected");
        w.view()->undo();
        // In the page row the expected text equals the original, so undo must leave it alone too.
        QCOMPARE(w.view()->text(), text);
    }
};

QTEST_MAIN(TestEditorViewModel)
#include "tst_editorviewmodel.moc"
