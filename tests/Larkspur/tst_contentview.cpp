// The document window: panes, the debounced preview copy, the edit-return path from the preview,
// the document's modified state, and the settings it follows.
#include "ShellTestSupport.h"

#include "DesignSystem/Sprache.h"
#include "EditorCore/CharacterView.h"
#include "EditorCore/DocumentTemplate.h"
#include "EditorView/CodeEditorView.h"
#include "EditorView/EditorViewModel.h"
#include "EditorView/IndentingTextView.h"
#include "EditorCore/HTMLFormatter.h"
#include "EditorView/StatusLine.h"
#include "Larkspur/NoticeBar.h"
#include "Larkspur/LarkspurApp.h"
#include <QTextBlock>
#include "Larkspur/PreviewPlaceholder.h"
#include "Settings/AppSettings.h"

#include <QAction>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QScrollBar>
#include <QScopeGuard>
#include <QSplitter>
#include <QStatusBar>
#include <QTextCursor>

using namespace Qt::StringLiterals;

// Tests here have no shared members: each builds its own window, mostly through window() without a
// controller, and acts on it by setting text, sending keys, triggering actions or emitting the
// signals of the preview pane. Comparisons without a wait check what happens at once; QTRY macros
// and signal spies cover what comes with the event loop or after the debounce.
class ContentViewTest : public QObject
{
    Q_OBJECT

    static std::unique_ptr<ContentView> window(const QString &text, const QString &path = {},
                                               AppSettings *settings = nullptr)
    {
        // The caller owns the window, which goes away at the end of the test. It is shown here
        // because the tests that type or measure widths need a visible window. With the default
        // null `settings` the window has no AppSettings to follow; only followsTheEditorSettings
        // passes one.
        auto view = std::make_unique<ContentView>(HTMLDocument{text}, path, settings);
        view->show();
        return view;
    }

private Q_SLOTS:
    void layoutAndInitialState()
    {
        // Nothing is waited for before the comparisons: the first preview text is there as soon as
        // the window is built and does not pass through the debounce that later edits go through.
        auto view = window(u"<p>a</p>\n"_s);
        QCOMPARE(view->editorViewModel()->text(), u"<p>a</p>\n"_s);
        QCOMPARE(view->previewHTML(), u"<p>a</p>\n"_s);
        QVERIFY(view->isPreviewVisible());
        QVERIFY(!view->isAssistantVisible());
        QSplitter *splitter = view->splitter();
        QCOMPARE(splitter->count(), 2);
        // The order is fixed: editor 0, preview 1, assistant 2. hiddenPaneComesBackAtItsWidth
        // reads and sets the splitter's sizes by these indexes.
        QCOMPARE(splitter->widget(0), view->codeEditor());
        QCOMPARE(splitter->widget(1), view->previewPane());
        QCOMPARE(view->codeEditor()->minimumWidth(), 320);
        QCOMPARE(view->previewPane()->minimumWidth(), 320);
        QCOMPARE(view->previewPane()->html(), u"<p>a</p>\n"_s);

        // Showing the assistant adds a third widget to the splitter, where the count was 2 before;
        // a hidden assistant is not merely a pane of width 0.
        view->setAssistantVisible(true);
        QCOMPARE(splitter->count(), 3);
        QCOMPARE(splitter->widget(2), view->assistantPane());
        QCOMPARE(view->assistantPane()->minimumWidth(), 240);
        QCOMPARE(view->assistantPane()->maximumWidth(), 340);

        // Toolbar: reformat, assistant, preview, each with its tooltip.
        QCOMPARE(view->reformatAction()->toolTip(), u"Syntax formatieren"_s);
        QCOMPARE(view->assistantAction()->toolTip(), u"Claude-Assistent ein-/ausblenden"_s);
        QCOMPARE(view->previewAction()->toolTip(), u"Vorschau ein-/ausblenden"_s);
        QVERIFY(!view->reformatAction()->icon().isNull());
        QVERIFY(!view->assistantAction()->icon().isNull());
        QVERIFY(!view->previewAction()->icon().isNull());
        // The assistant was switched on through setAssistantVisible(), not through its action, so
        // the check marks have to follow the window's state whichever way it changed.
        QVERIFY(view->previewAction()->isChecked());
        QVERIFY(view->assistantAction()->isChecked());
    }

    // A new document waits on its body's empty line, indented as Return would indent it: keys
    // typed at once land there. Until then the window is unmodified, untouched and has nothing to
    // undo; the indentation is where it starts, not an edit.
    void newDocumentWaitsOnTheIndentedBodyLine()
    {
        // RecordingPrompts takes the place of the dialogs, so nothing here can block on a modal
        // box.
        DocumentController documents(nullptr, nullptr, std::make_unique<RecordingPrompts>());
        ContentView *window = documents.newDocument();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        IndentingTextView *editor = window->textView();
        // The template's body holds an empty line; the new document is that text with two tabs put
        // on it, and otherwise the same character for character.
        QCOMPARE(DocumentController::newDocumentText(),
                 QString(DocumentTemplate::newHTML()).replace(u"<body>\n\n"_s, u"<body>\n\t\t\n"_s));
        QCOMPARE(editor->selectedRange(), (TextRange{DocumentController::newDocumentCaret(), 0}));
        // Columns count from 1 and a tab is one character, so the caret behind two tabs stands in
        // column 3.
        QCOMPARE(window->codeEditor()->statusLine()->positionText(), u"Zeile 8, Spalte 3"_s);
        QCOMPARE(editor->verticalScrollBar()->value(), 0);
        QVERIFY(!window->isWindowModified());
        QVERIFY(AppDelegate::isUntouched(window));
        // An undo step here would let the first undo take the indentation away and leave the caret
        // on a bare line.
        QVERIFY(!editor->document()->isUndoAvailable());

        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        // The test never calls setFocus(): the window has to hand the keyboard to the editor by
        // itself once it is active.
        QTRY_VERIFY(editor->hasFocus());
        QTest::keyClicks(editor, u"<p>"_s);
        QTest::keyClick(editor, Qt::Key_Return);
        // Return after "<p>" does three things: it opens a line one tab deeper (three tabs),
        // supplies the missing "</p>", and puts that on a line of its own at the two tabs of its
        // opening tag.
        const QString typed =
            QString(DocumentTemplate::newHTML()).replace(u"<body>\n\n"_s, u"<body>\n\t\t<p>\n\t\t\t\n\t\t</p>\n"_s);
        QCOMPARE(window->editorViewModel()->text(), typed);
        QVERIFY(window->isWindowModified());
        QVERIFY(!AppDelegate::isUntouched(window));
        // How many undo steps the typing makes is left open, so the loop runs until none remain.
        // The end point must be the indented text, not the bare template, and the window must
        // count as unmodified again.
        while (editor->document()->isUndoAvailable())
            editor->undo();
        QCOMPARE(window->editorViewModel()->text(), DocumentController::newDocumentText());
        QVERIFY(!window->isWindowModified());
        documents.closeWithoutAsking(window);
    }

    // A file given at launch opens at its top: line 1 fully in view, the caret before it, also
    // once the window manager has sized the window anew.
    void fileFromTheCommandLineShowsLineOne_data()
    {
        // The long first line is 5 + 80 * 5 + 3 = 408 characters. With wrapping on it fills
        // several rows, which must all be in view; with wrapping off it is one row that runs out
        // to the right.
        QTest::addColumn<QString>("firstLine");
        QTest::addColumn<bool>("wraps");
        QTest::newRow("long page") << u"<!DOCTYPE html>"_s << true;
        QTest::newRow("first line wraps onto several rows")
            << (u"<!-- "_s + u"word "_s.repeated(80) + u"-->"_s) << true;
        QTest::newRow("wrapping off") << (u"<!-- "_s + u"word "_s.repeated(80) + u"-->"_s) << false;
    }
    void fileFromTheCommandLineShowsLineOne()
    {
        QFETCH(QString, firstLine);
        QFETCH(bool, wraps);
        QTemporaryDir dir;
        QString text = firstLine + u"\n"_s;
        // With 301 lines the text is far taller than the largest window used below, so the scroll
        // bar has somewhere to go and a value of 0 means something.
        for (int i = 1; i <= 300; ++i)
            text += u"<p>line %1</p>\n"_s.arg(i);
        const QString page = dir.filePath(u"long.html"_s);
        QVERIFY(writeFile(page, text.toUtf8()));
        // Written to the application's default store before the app is built. The guard removes
        // the key however the test ends, since a failing QVERIFY returns early and the value would
        // otherwise reach the next row and the tests after it.
        QSettings().setValue(u"wrapLongLines"_s, wraps);
        const auto restore = qScopeGuard([] { QSettings().remove(u"wrapLongLines"_s); });

        FakeClock clock;
        // The fake clock lets the test pass over the launch delays by advancing time instead of
        // waiting for it.
        auto app = std::make_unique<LarkspurApp>(clock.timing(), nullptr, std::make_unique<RecordingPrompts>());
        app->finishLaunching({page});
        QCOMPARE(app->documents()->documents().size(), 1);
        ContentView *window = app->documents()->documents().constFirst();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        IndentingTextView *editor = window->textView();
        auto lineOneShows = [editor] {
            const QRectF first =
                editor->blockBoundingGeometry(editor->document()->firstBlock()).translated(editor->contentOffset());
            return editor->verticalScrollBar()->value() == 0 && first.top() >= 0
                && first.bottom() <= editor->viewport()->height();
        };
        QTRY_VERIFY(lineOneShows());
        QCOMPARE(editor->textCursor().position(), 0);
        // Through the launch offer's looks at the windows, and sized anew.
        clock.advance(4000);
        // The untitled or offer window that an empty launch might bring must not join a file that
        // was given: there is still one document.
        QCOMPARE(app->documents()->documents().size(), 1);
        QVERIFY(lineOneShows());
        window->resize(900, 420);
        QTRY_COMPARE(window->size(), QSize(900, 420));
        QVERIFY(lineOneShows());
        window->resize(1300, 900);
        QTRY_COMPARE(window->size(), QSize(1300, 900));
        QVERIFY(lineOneShows());
    }

    // "[*]" is Qt's placeholder: Qt draws the unsaved mark there while windowModified is set.
    // windowTitle() returns the placeholder itself in both states, so the title and the modified
    // flag are checked separately.
    void titleShowsNameAndUnsavedMarker()
    {
        auto untitled = window(DocumentTemplate::newHTML());
        QCOMPARE(untitled->windowTitle(), u"Unbenannt[*]"_s);
        untitled->setUntitledNumber(3);
        QCOMPARE(untitled->windowTitle(), u"Unbenannt 3[*]"_s);

        // The modified state comes from comparing texts, not from remembering that an edit took
        // place: "x" to "xy" sets it, and setting "x" again clears it without a save.
        auto saved = window(u"x"_s, u"/tmp/seite.html"_s);
        QCOMPARE(saved->windowTitle(), u"seite.html[*]"_s);
        QVERIFY(!saved->isWindowModified());
        saved->editorViewModel()->setText(u"xy"_s);
        QVERIFY(saved->isWindowModified());
        // Back to the text of the file: nothing left to save.
        saved->editorViewModel()->setText(u"x"_s);
        QVERIFY(!saved->isWindowModified());
    }

    void tenQuickEditsUpdateThePreviewOnceWithTheFullText()
    {
        auto view = window(u""_s);
        view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        // The spy is attached before the first key, so an update sent too early, after one letter
        // say, would be counted as well.
        QSignalSpy updates(view.get(), &ContentView::previewHTMLChanged);
        QTest::keyClicks(view->textView(), u"abcdefghij"_s);
        QCOMPARE(view->document()->text(), u"abcdefghij"_s); // the document follows at once
        // Directly after the tenth key the document already has all ten letters while the preview
        // copy is still empty. This gap is what the debounce makes, and code that needs the
        // current text has to read the document, not previewHTML().
        QVERIFY(view->isPreviewUpdatePending());
        QCOMPARE(view->previewHTML(), u""_s);
        // The wait ends with the first update. That one signal already carries the full text, the
        // pane shows it, and nothing is left pending.
        QVERIFY(updates.wait(2000));
        QCOMPARE(updates.count(), 1);
        QCOMPARE(updates.constFirst().constFirst().toString(), u"abcdefghij"_s);
        QCOMPARE(view->previewPane()->html(), u"abcdefghij"_s);
        QVERIFY(!view->isPreviewUpdatePending());
    }

    void editFromThePreviewGoesInAtOnceAndCancelsTheDebounce()
    {
        auto view = window(u"<p>alt</p>"_s);
        view->editorViewModel()->setText(u"<p>getippt</p>"_s); // typing, still debounced
        QVERIFY(view->isPreviewUpdatePending());
        QSignalSpy updates(view.get(), &ContentView::previewHTMLChanged);

        // Twelve characters: 3 for the opening tag, 5 for "neu ü", 4 for the closing tag. Both log
        // lines must give this number.
        const QString merged = u"<p>neu ü</p>"_s;
        const QString count = QString::number(Characters::count(merged));
        // ignoreMessage() does more than silence: the test fails if an announced message does not
        // come. So these two lines also check that the edit was logged on its way in and again
        // once the editor has it.
        QTest::ignoreMessage(QtInfoMsg, qPrintable(u"editor receives "_s + count + u" chars from the preview"_s));
        QTest::ignoreMessage(QtInfoMsg, qPrintable(u"editor text is now "_s + count + u" chars"_s));
        // Emitting the pane's own signal plays an edit made in the page. The comparisons below
        // follow without a wait, so preview copy, view model, text view and document are all
        // brought up to date inside this call.
        Q_EMIT view->previewPane()->htmlChanged(merged);

        QCOMPARE(view->previewHTML(), merged);
        QCOMPARE(view->editorViewModel()->text(), merged);
        QCOMPARE(view->textView()->text(), merged);
        QCOMPARE(view->document()->text(), merged);
        QCOMPARE(updates.count(), 1);
        // The typed text never reaches the preview; the echo of the merged text may follow.
        updates.wait(700);
        // Had the typed text's debounce not been cancelled, "<p>getippt</p>" would turn up among
        // these updates and put the older text over the merged one.
        for (const QList<QVariant> &update : std::as_const(updates))
            QCOMPARE(update.constFirst().toString(), merged);
        QCOMPARE(view->previewHTML(), merged);
    }

    // The page is told which element holds the caret when the caret moves, and after the pause
    // when the text changes; a click in the page puts the caret in the element's source.
    void caretAndPageClicksMeetInTheSource()
    {
        // Elements are named by tag and ordinal, counted from 0 for each tag name: the "Eins"
        // paragraph is p 0, the "Zwei" paragraph p 1, and the bold word b 0.
        const QString text = u"<body>\n<p>Eins &amp; zwei</p>\n<p>Zwei <b>fett</b> Ende</p>\n</body>\n"_s;
        auto view = window(text);
        view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        // The placeholder pane records what it is told about the caret. The cast is unchecked, so
        // this test relies on the window having built a PreviewPlaceholder.
        auto *page = static_cast<PreviewPlaceholder *>(view->previewPane());
        IndentingTextView *editor = view->textView();
        // Returns an optional because caretElement() does, with nullopt for a caret in no outlined
        // element; the click signals below take the value out again with `*`.
        const auto place = [](const char16_t *name, qsizetype ordinal) {
            return std::optional<MarkupElementPlace>(MarkupElementPlace{QString::fromUtf16(name), ordinal});
        };

        QTextCursor cursor = editor->textCursor();
        // Between "f" and "ett", so that the step to the right further down still ends inside the
        // bold word.
        cursor.setPosition(int(text.indexOf(u"fett"_s)) + 1);
        editor->setTextCursor(cursor);
        QTRY_COMPARE(page->caretElement(), place(u"b", 0));
        QVERIFY(page->revealsCaretElement());
        // The count shows what the value cannot: after Right and End together it has risen by one,
        // so the move within the element sent nothing.
        const int told = page->caretElementsTold();
        QTest::keyClick(editor, Qt::Key_Right); // still in the same element: nothing new to tell
        QTest::keyClick(editor, Qt::Key_End);   // after "</p>": in no element the page outlines
        QTRY_COMPARE(page->caretElementsTold(), told + 1);
        QCOMPARE(page->caretElement(), std::nullopt);

        // Typing: the page hears of it with the text, after the pause.
        QTest::keyClick(editor, Qt::Key_Up);
        QTest::keyClick(editor, Qt::Key_Home);
        QTRY_COMPARE(page->caretElement(), place(u"p", 0));
        const int beforeTyping = page->caretElementsTold();
        QTest::keyClicks(editor, u"x"_s); // just before "<p>"
        QVERIFY(view->isPreviewUpdatePending());
        // Twenty milliseconds let a message that was sent at once arrive; the count must not have
        // moved. It rises by one only with the debounced text.
        QTest::qWait(20);
        QCOMPARE(page->caretElementsTold(), beforeTyping);
        QTRY_COMPARE(page->caretElementsTold(), beforeTyping + 1);
        QCOMPARE(page->caretElement(), place(u"p", 0));
        // A caret the user moved is revealed in the page, a caret that moved through typing is
        // not, so the page does not jump while text goes in.
        QVERIFY(!page->revealsCaretElement());

        // A click in the page: the caret goes to the clicked character, the keyboard stays.
        const QString typed = editor->toPlainText();
        // The page gets the focus first so that hasFocus() below can show that the click moved the
        // caret without taking the keyboard away.
        page->setFocusPolicy(Qt::StrongFocus);
        page->setFocus();
        // The signal carries the element, the run of text clicked and the offset in it. " Ende" is
        // found in the source of p 1, and offset 2 puts the caret between "E" and "n".
        Q_EMIT page->elementClicked(*place(u"p", 1), u" Ende"_s, 2);
        QCOMPARE(editor->textCursor().position(), typed.indexOf(u" Ende"_s) + 2);
        QVERIFY(page->hasFocus());
        // Text the source writes otherwise (a reference): the start of the element's content.
        Q_EMIT page->elementClicked(*place(u"p", 0), u"Eins & zwei"_s, 3);
        QCOMPARE(editor->textCursor().position(), typed.indexOf(u"Eins"_s));
        // An element the source does not have: the caret stays.
        Q_EMIT page->elementClicked(*place(u"p", 7), QString(), -1);
        QCOMPARE(editor->textCursor().position(), typed.indexOf(u"Eins"_s));
        QCOMPARE(editor->toPlainText(), typed);
    }

    // The editor and the document know only line feeds; a CR LF file gets its line breaks back
    // when it is written, every one of them.
    void typingIntoACrLfFileSavesCrLfThroughout()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath(u"dos.html"_s);
        // Built from bytes rather than through window(), which starts from a string: it is
        // fromBytes() that sees the CR LF and keeps it for saving. The file itself does not exist
        // until save() writes it.
        auto view = std::make_unique<ContentView>(HTMLDocument::fromBytes("<p>a</p>\r\n<p>b</p>\r\n"), file, nullptr);
        view->show();
        QTextCursor cursor = view->textView()->textCursor();
        cursor.movePosition(QTextCursor::End);
        view->textView()->setTextCursor(cursor);
        // The caret stands on the empty line after the last break, so Return adds a second break
        // and "c" follows it: "\n\nc" in the document.
        QTest::keyClick(view->textView(), Qt::Key_Return);
        QTest::keyClicks(view->textView(), u"c"_s);
        QCOMPARE(view->document()->text(), u"<p>a</p>\n<p>b</p>\n\nc"_s);
        QVERIFY(view->isModified());
        // save() returns a variant, in which SaveReport is the outcome of a write that worked.
        QVERIFY(std::holds_alternative<SaveReport>(view->document()->save()));
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The typed break is written as CR LF like the two that were read, and no break is added
        // behind the final "c".
        QCOMPARE(saved.readAll(), "<p>a</p>\r\n<p>b</p>\r\n\r\nc"_ba);
        QVERIFY(!view->isModified());
    }

    // A replacement from elsewhere touches only the range that differs, so the caret stays on
    // its line and an undo puts it back at the change, not at the end of the file.
    void replacementsKeepTheCaretAndUndoReturnsToTheChange_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Syntax formatieren") << u"reformat"_s;
        QTest::newRow("an edit in the page") << u"page"_s;
    }

    void replacementsKeepTheCaretAndUndoReturnsToTheChange()
    {
        QFETCH(QString, how);
        QString source = u"<div>\n<p>eins</p>\n<p>zwei</p>\n</div>\n"_s;
        // The fifty lines make the end of the file a place well apart from the change: the text is
        // 637 characters long and the first "</div>" starts at 30. A caret thrown to the end
        // cannot pass for one near the edit.
        for (int i = 0; i < 50; ++i)
            source += u"<p>rest</p>\n"_s;
        auto view = window(source);
        IndentingTextView *text = view->textView();
        QTextCursor caret = text->textCursor();
        caret.setPosition(int(source.indexOf(u"zwei"_s)) + 2); // line 3, in "zwei"
        text->setTextCursor(caret);

        if (how == u"reformat") {
            view->reformatAction()->trigger();
        } else {
            // One call covers one message and the edit logs two, hence the same line twice.
            QTest::ignoreMessage(QtInfoMsg, QRegularExpression(u"editor (receives|text is now)"_s));
            QTest::ignoreMessage(QtInfoMsg, QRegularExpression(u"editor (receives|text is now)"_s));
            view->onHTMLChange(QString(source).replace(u"eins"_s, u"EINS"_s));
        }
        QVERIFY(view->editorViewModel()->text() != source);
        QCOMPARE(text->textCursor().blockNumber(), 2);
        // "EINS" is as long as "eins", so the caret's offset does not even shift. Reformatting may
        // change the indentation on the caret's own line, so for that row the line number alone is
        // checked.
        if (how == u"page") // the change lies before the caret, which stays in its word
            QCOMPARE(text->text().mid(text->textCursor().position() - 2, 4), u"zwei"_s);

        text->undo();
        QCOMPARE(text->text(), source);
        // Undo must leave the caret before position 30, where the first "</div>" begins, which
        // holds for both kinds of replacement.
        QVERIFY2(text->textCursor().position() < int(source.indexOf(u"</div>"_s)),
                 qPrintable(QString::number(text->textCursor().position())));
    }

    void equalTextIsNotWrittenToTheDocument()
    {
        // Formatted beforehand, so that reformatting has nothing to change; the test thereby
        // relies on format() leaving its own output as it is.
        const QString formatted = HTMLFormatter::format(u"<div>\n<p>a</p>\n</div>\n"_s);
        auto view = window(formatted, u"/tmp/x.html"_s);
        QSignalSpy writes(view.get(), &ContentView::documentChanged);
        view->editorViewModel()->reformatIndentation(); // assigns the same text
        view->editorViewModel()->setText(formatted);
        QCOMPARE(writes.count(), 0);
        QVERIFY(!view->isWindowModified());
        QVERIFY(!view->isPreviewUpdatePending());

        // One differing character gives one write, which shows that the spy does hear the signal
        // whose absence was checked above.
        view->editorViewModel()->setText(formatted + u"x"_s);
        QCOMPARE(writes.count(), 1);
    }

    void untitledDocumentGivesThePreviewNoLocation()
    {
        auto view = window(DocumentTemplate::newHTML());
        QCOMPARE(view->previewPane()->documentPath(), QString());
        QTemporaryDir folder;
        const QString file = folder.filePath(u"gesichert.html"_s);
        // Saved through the document itself, with no controller involved: pane path, title and
        // language follow from the window listening to its document.
        QVERIFY(std::holds_alternative<SaveReport>(view->document()->saveAs(file)));
        QCOMPARE(view->previewPane()->documentPath(), file);
        QCOMPARE(view->windowTitle(), u"gesichert.html[*]"_s);
        // Saved under another kind of name, the editor reads it as that language.
        QCOMPARE(view->textView()->fileLanguage(), SourceLanguage::Html);
        QVERIFY(std::holds_alternative<SaveReport>(view->document()->saveAs(folder.filePath(u"stil.css"_s))));
        QCOMPARE(view->textView()->fileLanguage(), SourceLanguage::Css);
    }

    void hidingAndShowingThePreviewBuildsANewPaneFromPreviewHTML()
    {
        auto view = window(u"eins"_s, u"/tmp/a.html"_s);
        // The pointer is null right after hiding, with no event loop in between, so the pane is
        // destroyed at once. Pointers to a pane must not be kept across setPreviewVisible(false).
        QPointer<PreviewColumn> first = view->previewPane();
        view->setPreviewVisible(false);
        QVERIFY(first.isNull());
        QCOMPARE(view->splitter()->count(), 1);
        QVERIFY(!view->previewAction()->isChecked());

        // With no pane to receive it, the new text is kept by the window; the pane built next
        // takes its text and path from there.
        view->onHTMLChange(u"zwei"_s); // the text moves on while the pane is hidden
        view->setPreviewVisible(true);
        QVERIFY(view->previewPane());
        QCOMPARE(view->previewPane()->html(), u"zwei"_s);
        QCOMPARE(view->previewPane()->documentPath(), u"/tmp/a.html"_s);
        QCOMPARE(view->editorViewModel()->text(), u"zwei"_s);
        QCOMPARE(view->splitter()->widget(1), view->previewPane());
    }

    // A pane the user narrowed comes back at that width, with the assistant shown beside it too.
    void hiddenPaneComesBackAtItsWidth()
    {
        auto view = window(u"eins"_s);
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        view->setAssistantVisible(true);
        QSplitter *splitter = view->splitter();
        // The sizes set next add up to the same total, so the splitter can apply them as they are:
        // 400 is above the preview's minimum of 320, and 300 lies within the assistant's 240 to
        // 340.
        const int total = splitter->sizes().at(0) + splitter->sizes().at(1) + splitter->sizes().at(2);
        splitter->setSizes({total - 400 - 300, 400, 300});
        QTRY_COMPARE(view->previewPane()->width(), 400);
        // Measured instead of assuming 300, so that the later comparisons hold against what the
        // splitter really gave.
        const int assistant = view->assistantPane()->width();

        // The preview pane is destroyed when hidden, so its width has to be remembered outside it.
        // Bringing it back must also not take room from the assistant.
        view->setPreviewVisible(false);
        view->setPreviewVisible(true);
        QTRY_COMPARE(view->previewPane()->width(), 400);
        QCOMPARE(view->assistantPane()->width(), assistant);

        view->setAssistantVisible(false);
        view->setAssistantVisible(true);
        QTRY_COMPARE(view->assistantPane()->width(), assistant);
        QCOMPARE(view->previewPane()->width(), 400);
    }

    void toolbarReformatsAndToggles()
    {
        const QString messy = u"<div>\n<p>a</p>\n</div>\n"_s;
        auto view = window(messy);
        // Actions are triggered as a click would do it. The preview starts visible and the
        // assistant hidden, so one trigger each turns the first off and the second on.
        view->reformatAction()->trigger();
        QCOMPARE(view->editorViewModel()->text(), HTMLFormatter::format(messy));
        view->previewAction()->trigger();
        QVERIFY(!view->isPreviewVisible());
        view->assistantAction()->trigger();
        QVERIFY(view->isAssistantVisible());
    }

    void reformatRefusedSaysWhyInTheWindow()
    {
        // 24000 open lists would be some 290 million tabs deep in total: the text stays.
        const QString deep = u"<ul>\n"_s.repeated(24000);
        // One tab for each open list gives 0 + 1 + ... + 23999 = 24000 * 23999 / 2 = 287,988,000
        // tabs. The refusal leaves text and modified state alone and is reported in the status
        // bar.
        auto view = window(deep);
        view->reformatAction()->trigger();
        QCOMPARE(view->editorViewModel()->text(), deep);
        QCOMPARE(view->statusBar()->currentMessage(),
                 t(u"Die Seite ist so tief verschachtelt, dass sie formatiert nicht in den Speicher passt. "
                   u"Der Text bleibt unverändert."_s));
        QVERIFY(!view->isModified());
    }

    void pageOfVeryLongLinesOffersFormatting()
    {
        // Thirty-two characters, 2000 times, without a break: one line of 64,000 characters.
        const QString minified = u"<div class=\"a\"><p>Text</p></div>"_s.repeated(2000);
        auto view = window(minified);
        NoticeBar *notice = view->longLineNotice();
        QVERIFY(notice);
        QCOMPARE(notice->message(),
                 t(u"Diese Seite besteht aus sehr langen Zeilen. Sie werden nicht eingefärbt, und das Bearbeiten "
                   u"kann stocken."_s));
        QPushButton *format = notice->findChild<QPushButton *>();
        QCOMPARE(format->text(), t(u"Syntax formatieren"_s));
        // The click does the same formatting as the toolbar action. The notice goes away
        // afterwards, so `notice` and `format` are not touched again.
        format->click();
        QCOMPARE(view->editorViewModel()->text(), HTMLFormatter::format(minified));
        QTRY_VERIFY(!view->longLineNotice());
    }

    void followsTheEditorSettings()
    {
        QTemporaryDir folder;
        // An ini file in the temporary folder keeps the user's own settings out of the test. Store
        // and settings are declared before the window and so outlive it, as the window holds on to
        // them.
        QSettings store(folder.filePath(u"settings.ini"_s), QSettings::IniFormat);
        AppSettings settings(&store);
        auto view = window(u"x"_s, {}, &settings);
        QCOMPARE(view->codeEditor()->themeID(), settings.editorThemeID());
        // Nothing is called on the window after this: changes in AppSettings reach the open editor
        // on their own.
        settings.setEditorThemeID(u"kontrast"_s);
        settings.setEditorFontSize(18);
        QCOMPARE(view->codeEditor()->themeID(), u"kontrast"_s);
        QCOMPARE(view->codeEditor()->fontSize(), 18.0);
        QVERIFY(view->textView()->completesCloseTags());
        settings.setCompleteCloseTags(false);
        QVERIFY(!view->textView()->completesCloseTags());
        QVERIFY(view->textView()->closesTagsOnGreater());
        settings.setCloseTagsOnGreater(false);
        QVERIFY(!view->textView()->closesTagsOnGreater());
    }

    void statusLineShowsHowTheFileWasRead()
    {
        // A CR LF stylesheet in Windows-1252, read from disk as the editor opens it.
        QTemporaryDir folder;
        const QString path = folder.filePath(u"alt.css"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The literal is split because a hex escape takes all hex digits that follow, and the "e"
        // of the word is one. The bytes FC and DF are not valid UTF-8 here, and the file is read
        // as Windows-1252.
        file.write("/* Gr\xfc\xdf"
                   "e */\r\na {\r\n\tcolor: red;\r\n}\r\n");
        file.close();
        auto read = HTMLDocument::read(path);
        QVERIFY(std::holds_alternative<HTMLDocument>(read));
        auto view = std::make_unique<ContentView>(std::get<HTMLDocument>(read), path, nullptr);
        view->show();
        StatusLine *status = view->codeEditor()->statusLine();
        QCOMPARE(status->lineBreaksText(), u"CR LF"_s);
        QCOMPARE(status->encodingText(), u"Windows-1252"_s);
        QCOMPARE(status->languageText(), u"CSS"_s);
        // Line and column count characters of the decoded text: "ü" and "ß" are one each.
        IndentingTextView *text = view->textView();
        text->setSelectedRange({0, 0});
        QTest::keyClick(text, Qt::Key_End);
        // The first line has 11 characters, so its end is column 12. Counted in UTF-8 bytes it
        // would be 13 long.
        QCOMPARE(status->positionText(), u"Zeile 1, Spalte 12"_s);
        QTest::keyClick(text, Qt::Key_Down);
        // The second line, "a {", has no column 12; the caret stops at its end, behind three
        // characters.
        QCOMPARE(status->positionText(), u"Zeile 2, Spalte 4"_s);

        // An HTML page in UTF-8 with LF.
        auto page = window(u"<p>\n"_s, u"/tmp/seite.html"_s);
        QCOMPARE(page->codeEditor()->statusLine()->lineBreaksText(), u"LF"_s);
        QCOMPARE(page->codeEditor()->statusLine()->encodingText(), u"UTF-8"_s);
        QCOMPARE(page->codeEditor()->statusLine()->languageText(), u"HTML"_s);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included below
// it.
LARKSPUR_SHELL_TEST_MAIN(ContentViewTest)
#include "tst_contentview.moc"
