/*
 * Drives the code editor view in a real window with simulated keys and checks that the view's
 * text, the model's text and the drawn colours stay in step. A test builds an EditorWindow around
 * a start text, shows it, then acts on one side and compares the other: user edits must flow into
 * the model, while a text set on the model must reach the view as one undoable replacement.
 * Colours are compared through firstColourMismatch(), where -1 means no difference. Later tests
 * replace or delete the view and check what the model carries over.
 */
#include "EditorTestSupport.h"

#include "EditorView/SyntaxHighlighter.h"
#include "EditorCore/IndentationEngine.h"

#include <QFontDatabase>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextCursor>

using namespace Qt::StringLiterals;

namespace {

// QString::arg() fills both %1 markers with the same number, so row 7 reads "row 7" and "Text 7".
// A row with a one-digit number is 56 characters plus its line break, which is what the fixed
// offsets in the tests rely on: 100, for example, lies in the second row. The text ends in a line
// break, so the document has one more, empty block.
QString longPage(int lines)
{
    QString text;
    for (int i = 0; i < lines; ++i)
        text += u"<div class=\"row\"><!-- row %1 --><span>Text %1</span></div>\n"_s.arg(i);
    return text;
}

// The anchor must be set first and the position moved with KeepAnchor, as a plain setPosition()
// moves both. Unlike a TextRange of start and length, this can make a backward selection: anchor
// 25 and position 16 leave the caret at the front.
void select(IndentingTextView *view, qint64 anchor, qint64 position)
{
    QTextCursor cursor(view->document());
    cursor.setPosition(int(anchor));
    cursor.setPosition(int(position), QTextCursor::KeepAnchor);
    view->setTextCursor(cursor);
}

} // namespace

// Qt Test runs the private slots as tests, and a slot with a matching _data slot once per row of
// that table. Each test builds its own window, so no text, undo history or selection passes from
// one to the next.
class TestCodeEditorView : public QObject
{
    Q_OBJECT

    TestSupport::IsolatedHome home;

private Q_SLOTS:
    // Qt Test calls this before the other slots and runs none of them if it fails, so no editor is
    // built without a valid home.
    void initTestCase() { QVERIFY(home.isValid()); }

    void configuration()
    {
        EditorWindow w(u"<p>\ta</p>"_s);
        QVERIFY(w.showActive());
        IndentingTextView *view = w.view();
        QFont expected = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        expected.setPointSizeF(13);
        QCOMPARE(view->font().family(), expected.family());
        QCOMPARE(view->font().pointSizeF(), 13.0);
        QVERIFY(view->isUndoRedoEnabled());
        QCOMPARE(view->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(view->document()->documentMargin(), 8.0);
        // The stop distance is in pixels and must be worked out from the font in use. The same sum
        // is checked again after a change of font size, where a stale value would leave tabs too
        // narrow.
        QCOMPARE(view->tabStopDistance(), QFontMetricsF(view->font()).horizontalAdvance(u' ') * 4);
        QCOMPARE(view->text(), u"<p>\ta</p>"_s);
        QCOMPARE(w.model->textView(), view);
        QVERIFY(w.model->hasHadTextView);
        // A first build restores nothing: the caret sits where a freshly filled view puts it.
        QCOMPARE(view->selectedRange(), (TextRange{0, 0}));
    }

    // Types a start tag one key at a time and compares model and colours after each key, so
    // half-written states such as an open quote are covered as well as the finished tag.
    void typingFlowsIntoTheModelColoured()
    {
        EditorWindow w(u"<body>\n</body>"_s, u"klassisch"_s);
        QVERIFY(w.showActive());
        IndentingTextView *view = w.view();
        view->setFocus();
        // Offset 6 is right behind "<body>", ahead of the line break.
        view->setSelectedRange({6, 0});
        // Both spies are made after the window is up, so they count what the typing causes and not
        // the first filling of the view.
        QSignalSpy modelChanges(w.model.get(), &EditorViewModel::textChanged);
        QSignalSpy undoLevels(view->document(), &QTextDocument::undoCommandAdded);

        const QString typed = u"<a href=\"x\">"_s;
        for (QChar c : typed) {
            QTest::keyClicks(view, QString(c));
            QCOMPARE(w.model->text(), view->text());
            QCOMPARE(firstColourMismatch(view, EditorTheme::klassisch()), -1);
        }
        // The '>' of the start tag added its end tag after the caret, in the same change.
        QCOMPARE(w.model->text(), u"<body><a href=\"x\"></a>\n</body>"_s);
        // Twelve keys give twelve model changes. The end tag added by the last key must be part of
        // that key's change, or the count would be 13.
        QCOMPARE(modelChanges.count(), typed.size());
        // The caret ends at 6 + 12 = 18, between the start tag and the end tag that was added
        // behind it.
        QCOMPARE(w.model->persistedSelection, (TextRange{6 + typed.size(), 0}));
        QVERIFY(w.model->hadFocus);
        // The refresh that follows each change of the model replaced nothing: a replacement
        // would have added an undo level of its own per keystroke.
        QVERIFY(undoLevels.count() <= typed.size());
    }

    void returnIndents_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("position");

        // Offset 14 is the end of "<body>", before its line break. Offset 16 lies between the two
        // tabs of the div row and 25 before the last letter of "text", so that selection starts
        // inside the indentation and ends inside the content.
        const QString page = u"<html>\n\t<body>\n\t\t<div>text</div>\n<script>\nif (a) {\n"_s;
        QTest::newRow("caret at the end of a nested page") << page << int(page.size()) << int(page.size());
        QTest::newRow("caret inside an open element") << page << 14 << 14;
        QTest::newRow("caret at the very start: nothing open") << page << 0 << 0;
        QTest::newRow("selection: indentation from the text before its start") << page << 16 << 25;
        QTest::newRow("backward selection: same as forward") << page << 25 << 16;
        QTest::newRow("empty text") << QString() << 0 << 0;
    }

    // Return must replace the selection with a line break plus the indentation that
    // IndentationEngine works out from the text before the selection. The expected text is built
    // from the same engine, so this checks how the view uses it and not the engine's own rules.
    void returnIndents()
    {
        QFETCH(QString, text);
        QFETCH(int, anchor);
        QFETCH(int, position);
        EditorWindow w(text);
        QVERIFY(w.showActive());
        IndentingTextView *view = w.view();
        select(view, anchor, position);
        // Anchor and position may come in either order. For the rows 16, 25 and 25, 16 both give
        // start 16 and end 25, so "t</div>" follows the new indentation.
        const int start = std::min(anchor, position);
        const int end = std::max(anchor, position);
        const QString indentation = IndentationEngine::indentForNewLine(QStringView(text).left(start));
        // Taken before the key press, this is the mark the undo loop below goes back to. Counting
        // steps keeps the test independent of how many Return produced.
        const int undoBefore = view->document()->availableUndoSteps();

        QTest::keyClick(view, Qt::Key_Return);

        const QString expected = text.left(start) + u'\n' + indentation + text.mid(end);
        QCOMPARE(view->text(), expected);
        QCOMPARE(w.model->text(), expected);
        QCOMPARE(view->selectedRange(), (TextRange{start + 1 + indentation.size(), 0}));
        QCOMPARE(firstColourMismatch(view, EditorTheme::dezent()), -1);
        // Undo takes back what Return did (as typed input it may merge into one step).
        while (view->document()->availableUndoSteps() > undoBefore)
            view->undo();
        QCOMPARE(view->text(), text);
        QCOMPARE(w.model->text(), text);
    }

    // By default a QPlainTextEdit answers Shift+Return with a line separator, U+2028, which would
    // end up in the page as a stray character. The expected text shows a real line break with the
    // same indentation as plain Return.
    void shiftReturnIsALineBreakToo()
    {
        EditorWindow w(u"<ul>"_s);
        QVERIFY(w.showActive());
        w.view()->setSelectedRange({4, 0});
        QTest::keyClick(w.view(), Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(w.model->text(), u"<ul>\n"_s + IndentationEngine::indentForNewLine(u"<ul>"));
    }

    // The view handles Return itself, so it has to respect read-only mode on that path too. Both
    // texts are compared, since a change in just one of them would also be wrong.
    void readOnlyReturnInsertsNothing()
    {
        EditorWindow w(u"<ul>"_s);
        QVERIFY(w.showActive());
        w.view()->setReadOnly(true);
        w.view()->setSelectedRange({4, 0});
        QTest::keyClick(w.view(), Qt::Key_Return);
        QCOMPARE(w.model->text(), u"<ul>"_s);
        QCOMPARE(w.view()->text(), u"<ul>"_s);
    }

    // A text set on the model goes into the view's undo history, so the user can take it back. It
    // must be one step, or a single undo would show a half-replaced page.
    void modelReplacementIsOneUndoStep()
    {
        EditorWindow w(u"<p>alt</p>"_s);
        QVERIFY(w.showActive());
        IndentingTextView *view = w.view();
        // The caret of a fresh view is at 0, so the text becomes "x<p>alt</p>". This user edit
        // gives the later undo a state to return to that differs from the start text.
        QTest::keyClicks(view, u"x"_s);
        const QString before = view->text();
        QSignalSpy undoLevels(view->document(), &QTextDocument::undoCommandAdded);

        w.model->setText(u"<p>neu\nzweite Zeile</p>"_s);
        QCOMPARE(view->text(), u"<p>neu\nzweite Zeile</p>"_s);
        QCOMPARE(undoLevels.count(), 1);
        QCOMPARE(firstColourMismatch(view, EditorTheme::dezent()), -1);

        view->undo();
        QCOMPARE(view->text(), before);
        QCOMPARE(w.model->text(), before); // the undo is a user edit: it flows back
        QCOMPARE(firstColourMismatch(view, EditorTheme::dezent()), -1);

        // Undo puts the caret at the stretch the replacement changed, not at the start of the text.
        view->moveCursor(QTextCursor::End);
        // The old and new text differ just in "alt", at offsets 4 to 6 of "x<p>alt</p>". After the
        // undo the caret must therefore lie between 4 and 7, although it stood at the end before
        // the replacement.
        w.model->setText(u"x<p>ALT</p>"_s);
        view->undo();
        QCOMPARE(view->text(), before);
        QVERIFY2(view->textCursor().position() >= 4 && view->textCursor().position() <= 7,
                 qPrintable(QString::number(view->textCursor().position())));
    }

    void selectionClampedOnReplacement_data()
    {
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("newLength");
        QTest::addColumn<int>("expectedAnchor");
        QTest::addColumn<int>("expectedPosition");
        QTest::newRow("caret beyond the new end goes to the end") << 500 << 500 << 300 << 300 << 300;
        QTest::newRow("selection over the new end is cut there") << 250 << 400 << 300 << 250 << 300;
        QTest::newRow("selection inside the new text stays") << 10 << 20 << 300 << 10 << 20;
        QTest::newRow("backward selection keeps its direction") << 400 << 250 << 300 << 300 << 250;
        QTest::newRow("empty new text") << 250 << 400 << 0 << 0 << 0;
    }

    // Anchor and position are cut to the new length separately, which keeps the direction: 400 and
    // 250 in a text of 300 become 300 and 250. The old text is all "a" and the new one all "b", so
    // they share no stretch that could carry the selection along.
    void selectionClampedOnReplacement()
    {
        QFETCH(int, anchor);
        QFETCH(int, position);
        QFETCH(int, newLength);
        QFETCH(int, expectedAnchor);
        QFETCH(int, expectedPosition);
        EditorWindow w(QString(600, u'a'));
        QVERIFY(w.showActive());
        select(w.view(), anchor, position);
        w.model->setText(QString(newLength, u'b'));
        QCOMPARE(w.view()->text().size(), newLength);
        QCOMPARE(w.view()->textCursor().anchor(), expectedAnchor);
        QCOMPARE(w.view()->textCursor().position(), expectedPosition);
    }

    // The caret stays in the second row while the view is scrolled far below it. A replacement
    // that brought the caret into view would jump back to the top.
    void scrollKeptOnReplacement()
    {
        EditorWindow w(longPage(400));
        QVERIFY(w.showActive());
        IndentingTextView *view = w.view();
        view->setSelectedRange({100, 0});
        view->verticalScrollBar()->setValue(150);
        // The bar's value is read back because setValue() limits it to the bar's range. The check
        // for more than 0 makes sure that the page really scrolls, as the comparison below would
        // otherwise prove nothing.
        const int value = view->verticalScrollBar()->value();
        QVERIFY(value > 0);
        // "Text" and "Satz" are equally long, so rows and offsets stay the same and the scroll
        // value can be compared exactly.
        w.model->setText(longPage(400).replace(u"Text"_s, u"Satz"_s));
        QCOMPARE(view->verticalScrollBar()->value(), value);
        QCOMPARE(view->selectedRange(), (TextRange{100, 0}));
        QCOMPARE(firstColourMismatch(view, EditorTheme::dezent()), -1);
    }

    void focusKeptOrNotTaken_data()
    {
        QTest::addColumn<bool>("focused");
        QTest::newRow("focused view stays focused") << true;
        QTest::newRow("unfocused view is not given the focus") << false;
    }

    void focusKeptOrNotTaken()
    {
        QFETCH(bool, focused);
        EditorWindow w(u"<p>a</p>"_s);
        QVERIFY(w.showActive());
        if (focused)
            w.view()->setFocus();
        else
            w.other->setFocus();
        // Focus may arrive with a later event, hence the waiting comparison before the text is
        // replaced. After the replacement the state is compared at once.
        QTRY_COMPARE(w.view()->hasFocus(), focused);
        w.model->setText(u"<p>b</p>"_s);
        QCOMPARE(w.view()->text(), u"<p>b</p>"_s);
        QCOMPARE(w.view()->hasFocus(), focused);
        QCOMPARE(w.other->hasFocus(), !focused);
    }

    // Read-only mode blocks a new text but not a new theme. When both are pending, the refresh
    // must stop at the text: colouring the old text then would show a state that belongs to
    // neither.
    void readOnlyRefusesReplacementAndColouring()
    {
        EditorWindow w(u"<p>a</p>"_s);
        QVERIFY(w.showActive());
        IndentingTextView *view = w.view();
        view->setReadOnly(true);
        // Taken under "dezent". The theme is set back to it further down, so this is also the
        // colour expected after the refused refresh.
        const QColor before = drawnColour(view, 1);
        const qint64 recoloured = view->highlighter()->recolouredBlockCount();
        w.pane->setThemeID(u"kontrast"_s); // refresh: same text, new theme: recoloured
        QVERIFY(view->highlighter()->recolouredBlockCount() > recoloured);
        w.pane->setThemeID(u"dezent"_s);
        const qint64 afterTheme = view->highlighter()->recolouredBlockCount();

        // A pending theme change and a new text at once: refused, so nothing is coloured.
        w.model->blockSignals(true);
        w.model->setText(u"<b>neu</b>"_s);
        w.model->blockSignals(false);
        w.pane->setThemeID(u"klassisch"_s);
        QCOMPARE(view->text(), u"<p>a</p>"_s);
        QCOMPARE(view->highlighter()->recolouredBlockCount(), afterTheme);
        QCOMPARE(drawnColour(view, 1), before);
        QCOMPARE(view->document()->availableUndoSteps(), 0);
    }

    // A new theme or font size must leave no trace in the text: no change signal, no undo step,
    // and selection, scrolling and focus as before.
    void themeChangeRecoloursOnly()
    {
        EditorWindow w(longPage(200));
        QVERIFY(w.showActive());
        IndentingTextView *view = w.view();
        view->setFocus();
        select(view, 40, 90);
        view->verticalScrollBar()->setValue(20);
        const int scroll = view->verticalScrollBar()->value();
        QSignalSpy modelChanges(w.model.get(), &EditorViewModel::textChanged);
        // QPlainTextEdit also sends this signal when formatting is applied to the document, so a
        // count of 0 shows that the colours are not written in as an edit.
        QSignalSpy viewChanges(view, &QPlainTextEdit::textChanged);

        // "dezent" comes last on purpose, as the comparisons after the loop expect its colours.
        for (const QString &id : {u"klassisch"_s, u"kontrast"_s, u"dezent"_s}) {
            w.pane->setThemeID(id);
            QCOMPARE(firstColourMismatch(view, EditorTheme::theme(id)), -1);
        }
        w.pane->setFontSize(17);
        QCOMPARE(view->font().pointSizeF(), 17.0);
        QCOMPARE(view->tabStopDistance(), QFontMetricsF(view->font()).horizontalAdvance(u' ') * 4);
        QCOMPARE(firstColourMismatch(view, EditorTheme::dezent()), -1);

        QCOMPARE(modelChanges.count(), 0);
        QCOMPARE(viewChanges.count(), 0);
        QCOMPARE(view->textCursor().anchor(), 40);
        QCOMPARE(view->textCursor().position(), 90);
        QCOMPARE(view->verticalScrollBar()->value(), scroll);
        QCOMPARE(view->document()->availableUndoSteps(), 0);
        QVERIFY(view->hasFocus());
    }

    // Edits that change the meaning of text far below them are the hard case for colouring just
    // what changed. After each key the result must equal a colouring from scratch.
    void coloursMatchAFullColouringAfterEdits()
    {
        EditorWindow w(longPage(60) + u"<script>\nvar a = 1;\n</script>\n"_s, u"kontrast"_s);
        QVERIFY(w.showActive());
        IndentingTextView *view = w.view();
        const EditorTheme &theme = EditorTheme::kontrast();
        QCOMPARE(firstColourMismatch(view, theme), -1);

        struct Step
        {
            qint64 at;
            QString keys; // typed; "\b" is a backspace
        };
        const QList<Step> steps{
            {0, u"<!--"_s},     // opens a comment over everything below
            {0, u"\b\b\b\b"_s}, // and closes it again
            {20, u"\"x"_s},     // an unbalanced quote inside an attribute
            {21, u"\b"_s},
            {0, u"<script>"_s}, // the whole page becomes script
            {8, u"\b\b\b\b\b\b\b\b"_s},
        };
        for (const Step &step : steps) {
            // The caret is set once per step and then moves with the keys, so offsets refer to the
            // text as the earlier steps left it.
            view->setSelectedRange({step.at, 0});
            for (QChar c : step.keys) {
                if (c == u'\b')
                    QTest::keyClick(view, Qt::Key_Backspace);
                else
                    QTest::keyClicks(view, QString(c));
                QCOMPARE(w.model->text(), view->text());
                QCOMPARE(firstColourMismatch(view, theme), -1);
            }
        }
        // Blocks that come into view by scrolling are brought up to date as well.
        view->setSelectedRange({0, 0});
        QTest::keyClicks(view, u"<!--"_s);
        // Both values are read before the loop starts, so scrolling to the first does not shift
        // the second.
        for (int value : {view->verticalScrollBar()->maximum() / 2, view->verticalScrollBar()->maximum()}) {
            view->verticalScrollBar()->setValue(value);
            QCOMPARE(firstColourMismatch(view, theme), -1);
        }
        // Brings the blocks off screen up to date too, so that the loop below can compare the
        // whole text. Line breaks are left out, as they have no drawn character whose colour could
        // be read.
        view->highlighter()->colourAllBlocks();
        const QList<QColor> expected = fullColouring(view, theme);
        const QString text = view->text();
        for (qsizetype p = 0; p < text.size(); ++p) {
            if (text[p] != u'\n')
                QCOMPARE(drawnColour(view, p), expected[p]);
        }
    }

    void onlyChangedBlocksOnScreenAreRecoloured()
    {
        EditorWindow w(longPage(2000));
        QVERIFY(w.showActive());
        IndentingTextView *view = w.view();
        // Offset 10 in the first row lies between "class" and its equals sign. The key turns it
        // into "classx", which leaves the meaning of the rows below unchanged, so there is no
        // reason to colour them again.
        view->setSelectedRange({10, 0});
        const qint64 before = view->highlighter()->recolouredBlockCount();
        QTest::keyClicks(view, u"x"_s);
        // One keystroke in a tag name: that block only, not the 2000 lines.
        QVERIFY(view->highlighter()->recolouredBlockCount() - before <= 2);
        QCOMPARE(firstColourMismatch(view, EditorTheme::dezent()), -1);
    }

    // A style sheet or script file is coloured in its own language, not as HTML text.
    void fileLanguageSetsTheColouring()
    {
        EditorWindow w(u"/* note */\np { color: red; }\n"_s);
        QVERIFY(w.showActive());
        IndentingTextView *view = w.view();
        const QColor plain = view->palette().color(QPalette::Text);
        const QColor comment = EditorTheme::dezent().color(SyntaxToken::Comment, view->palette());
        // Offset 3 is the "n" of "note", and 14 lies inside the braces of the rule. One is checked
        // for its colour, the other for the language.
        QCOMPARE(view->highlighter()->colorAt(3), plain); // read as HTML: text
        QCOMPARE(view->highlighter()->languageAt(14), SourceLanguage::Html);

        view->setFileLanguage(SourceLanguage::Css);
        QCOMPARE(view->highlighter()->colorAt(3), comment);
        QCOMPARE(view->highlighter()->languageAt(14), SourceLanguage::Css);
        QTest::keyClicks(view, u"a"_s); // edits keep the file's language
        QCOMPARE(firstColourMismatch(view, EditorTheme::dezent()), -1);
        // The "a" typed at offset 0 moved the comment by one, so its "n" is now at 4.
        QCOMPARE(view->highlighter()->colorAt(4), comment);

        view->setFileLanguage(SourceLanguage::Html);
        QCOMPARE(view->highlighter()->colorAt(4), plain);
    }

    void veryLongLinesStayUncoloured()
    {
        // A minified page: one line longer than the bound, then a short line.
        QString longLine;
        // Each piece is 22 characters, so the line ends up at most 22 over the bound. That tests
        // the limit closely and not with some huge text.
        while (longLine.size() <= SyntaxHighlighter::longLineLength)
            longLine += u"<div class=\"x\">y</div>"_s;
        EditorWindow w(longLine + u"\n<p>kurz</p>"_s);
        QVERIFY(w.showActive());
        IndentingTextView *view = w.view();
        // Connected after the window is shown, so the first report of a long line is not counted.
        // The single signal expected below is the one sent when the long line is gone.
        QSignalSpy shown(view->highlighter(), &SyntaxHighlighter::uncolouredLinesShownChanged);
        const QColor plain = view->palette().color(QPalette::Text);
        const QColor tag = EditorTheme::dezent().color(SyntaxToken::Tag, view->palette());
        QCOMPARE(drawnColour(view, 0), plain);
        QVERIFY(view->highlighter()->showsUncolouredLines());
        // The short line below it (off screen: coloured when asked for).
        QCOMPARE(view->highlighter()->colorAt(longLine.size() + 1), tag);

        // Typing in the long line keeps it plain; formatted into short lines, it is coloured.
        view->setSelectedRange({3, 0});
        QTest::keyClicks(view, u"a"_s);
        QCOMPARE(drawnColour(view, 0), plain);
        w.model->reformatIndentation();
        QVERIFY(!view->highlighter()->showsUncolouredLines());
        QCOMPARE(shown.count(), 1);
        QCOMPARE(firstColourMismatch(view, EditorTheme::dezent()), -1);
    }

    void lineBreaksAndSpecialCharacters()
    {
        // The view keeps every line break as "\n"; everything else stays as it is, no-break
        // spaces and line separators included.
        EditorWindow w(u"a\u00A0b\u2028c"_s);
        QVERIFY(w.showActive());
        QCOMPARE(w.view()->text(), u"a\u00A0b\u2028c"_s);
        // "\r\n" counts as one break, while a lone "\r" and U+2029 count as one each: four lines,
        // not five.
        w.model->setText(u"x\r\ny\rz\u2029w"_s);
        QCOMPARE(w.view()->text(), u"x\ny\nz\nw"_s);
        QCOMPARE(IndentingTextView::normalizedLineBreaks(u"x\r\ny\rz\u2029w"_s), w.view()->text());
        // The model keeps its own text until the user edits; a refresh does not replace again.
        const int steps = w.view()->document()->availableUndoSteps();
        w.pane->setThemeID(u"kontrast"_s);
        QCOMPARE(w.view()->document()->availableUndoSteps(), steps);
        QCOMPARE(w.model->text(), u"x\r\ny\rz\u2029w"_s);
    }

    void textCacheFollowsEveryKindOfEdit()
    {
        // The view keeps its text by splicing in each reported change; after every kind of
        // edit it must equal the document read afresh.
        EditorWindow w(u"<ul>\n\t<li>eins</li>\n</ul>\n"_s);
        QVERIFY(w.showActive());
        IndentingTextView *view = w.view();
        // extractText() reads the document afresh, so the first half checks the cached text and
        // the second half that the edit reached the model.
        const auto same = [&] { return view->text() == view->extractText() && w.model->text() == view->text(); };
        view->setSelectedRange({9, 0});
        QTest::keyClicks(view, u"x\u00A0y"_s);
        QVERIFY2(same(), "typing");
        QTest::keyClick(view, Qt::Key_Backspace);
        QTest::keyClick(view, Qt::Key_Delete);
        QVERIFY2(same(), "deleting");
        select(view, 4, 12);
        QTest::keyClick(view, Qt::Key_Return);
        QVERIFY2(same(), "Return over a selection");
        view->selectAll();
        QTest::keyClick(view, Qt::Key_X, Qt::ControlModifier); // cut everything
        QVERIFY2(same(), "cut all");
        view->undo();
        QVERIFY2(same(), "undo");
        view->redo();
        QVERIFY2(same(), "redo");
        // The redo before this emptied the page again, so this undo brings the text back for the
        // steps that follow.
        view->undo();
        view->setSelectedRange({view->text().size(), 0});
        view->insertPlainText(u"a\r\nb\rc\u2029d\u2028e"_s);
        QVERIFY2(same(), "pasting line breaks of every kind");
        // One range trades a character for two and the other just removes two, so the splices
        // change the length in different directions within one call.
        view->insertTypedTexts({{TextRange{0, 1}, u"<<"_s}, {TextRange{5, 2}, QString()}});
        QVERIFY2(same(), "several ranges at once");
        w.model->setText(u"neu\n"_s);
        QVERIFY2(same(), "replacement from the model");
        view->undo();
        QVERIFY2(same(), "undo of the replacement");
        view->setPlainText(u"ganz\nneu"_s);
        // Here just the view is compared with its own document; the model is left out until it
        // sets a text again.
        QCOMPARE(view->text(), view->extractText());
        w.model->setText(QString());
        QVERIFY2(same(), "emptied from the model");
    }

    void textCacheFollowsRandomEdits()
    {
        // Edits at random places (line ends, the document's end, across lines), with undo and
        // redo in between: the cached text never drifts from the document.
        EditorWindow w(u"<p>\n\ta\n</p>\n"_s);
        QVERIFY(w.showActive());
        IndentingTextView *view = w.view();
        // The fixed seed gives the same edits on each run, so the step number printed on failure
        // leads back to the same edit.
        QRandomGenerator random(20261218);
        const QStringList pieces{u"x"_s, u"\n"_s, u"<b>"_s, u"\t\n\t"_s, u"\r\n"_s, QString(), u"\u00A0"_s};
        for (int step = 0; step < 300; ++step) {
            const int length = int(view->text().size());
            // Values 0 to 2 are undo, redo and Return; the other seven of ten are insertions, so
            // the text keeps changing.
            const int action = int(random.bounded(10));
            if (action == 0) {
                view->undo();
            } else if (action == 1) {
                view->redo();
            } else if (action == 2) {
                view->setSelectedRange({random.bounded(length + 1), 0});
                QTest::keyClick(view, Qt::Key_Return);
            } else {
                const int from = int(random.bounded(length + 1));
                // bounded() excludes its upper limit, so up to three characters are replaced, cut
                // at the end of the text: in the 12 characters at the start, 11 + 3 becomes 12.
                // With the empty piece this is a plain deletion.
                const int to = std::min(length, from + int(random.bounded(4)));
                view->insertTypedText(pieces[random.bounded(int(pieces.size()))], {from, to - from});
            }
            QVERIFY2(view->text() == view->extractText(), qPrintable(QString::number(step)));
            QCOMPARE(w.model->text(), view->text());
        }
        QCOMPARE(firstColourMismatch(view, EditorTheme::dezent()), -1);
    }

    // The view is thrown away and built anew, and the model is what carries its state across. The
    // test asks w.view() each time, because a pointer kept from before would belong to the old
    // view.
    void rebuildRestoresState()
    {
        EditorWindow w(longPage(300));
        QVERIFY(w.showActive());
        w.view()->setFocus();
        select(w.view(), 120, 135);
        w.view()->verticalScrollBar()->setValue(80);
        const int scroll = w.view()->verticalScrollBar()->value();
        QVERIFY(scroll > 0);
        QVERIFY(w.model->hadFocus);
        // A QPlainTextEdit scrolls by lines, so the stored y is a line count and not a pixel
        // offset.
        QCOMPARE(w.model->persistedScrollOrigin->y(), scroll);

        w.rebuild();
        // The selection at once; scroll position and focus once the new view is in place.
        QCOMPARE(w.view()->selectedRange(), (TextRange{120, 15}));
        QTRY_COMPARE(w.view()->verticalScrollBar()->value(), scroll);
        QTRY_VERIFY(w.view()->hasFocus());
        QCOMPARE(w.model->textView(), w.view());
        QCOMPARE(firstColourMismatch(w.view(), EditorTheme::dezent()), -1);
    }

    void rebuildClampsSelection()
    {
        EditorWindow w(u"<p>kurz</p>"_s);
        QVERIFY(w.showActive());
        // The stored range may be older than the text. "<p>kurz</p>" has 11 characters, so both
        // ends of 50 to 60 are cut to 11 and an empty selection at the end remains.
        w.model->persistedSelection = TextRange{50, 10};
        w.rebuild();
        QCOMPARE(w.view()->selectedRange(), (TextRange{11, 0}));
    }

    void rebuildInInactiveWindowDoesNotTakeFocus()
    {
        EditorWindow w(longPage(100));
        w.model->persistedSelection = TextRange{5, 3};
        w.model->persistedScrollOrigin = QPoint(0, 30);
        // Claims the old view had the focus, so the rebuild has a reason to ask for it and must
        // hold back because another window is active.
        w.model->hadFocus = true;
        w.window.show(); // shown, never activated
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        QWidget active;
        active.show();
        active.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&active));
        w.rebuild();
        QCOMPARE(w.view()->selectedRange(), (TextRange{5, 3}));
        QTRY_COMPARE(w.view()->verticalScrollBar()->value(), 30);
        // Gives a delayed request for focus time to run; without the wait the checks below could
        // pass too early.
        QTest::qWait(20);
        QVERIFY(!w.view()->hasFocus());
        // In an inactive window hasFocus() is false in any case. focusWidget() also shows whether
        // the view was marked to receive the focus once the window is activated.
        QVERIFY(w.window.focusWidget() != w.view());
    }

    void paneWithoutModelViewGone()
    {
        // The model links the view weakly: it lets go when the pane goes.
        EditorWindow w(u"a"_s);
        QVERIFY(w.showActive());
        delete w.pane;
        // Leaves no pointer to the deleted pane in the window object. From here on w.view() must
        // not be used.
        w.pane = nullptr;
        QCOMPARE(w.model->textView(), nullptr);
        // Without a view the insertion works on the model's own text, and "b" goes behind "a".
        w.model->insertAtCursor(u"b"_s);
        QCOMPARE(w.model->text(), u"ab"_s);
    }
};

QTEST_MAIN(TestCodeEditorView)
#include "tst_codeeditorview.moc"
