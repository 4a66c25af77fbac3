// Finding one's way in the code editor: the bracket and tag pair at the caret, the jump to the
// partner, go to line, the status line, the line-number gutter and the find matches on screen.
// Real panes, offscreen, driven by key events.
#include "EditorTestSupport.h"
#include "DesignSystem/Sprache.h"

#include "EditorView/EditorDecorations.h"
#include "EditorView/FindBar.h"
#include "EditorView/GoToLineBar.h"
#include "EditorView/LineNumberGutter.h"
#include "EditorView/StatusLine.h"
#include "EditorView/SyntaxHighlighter.h"

#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QScopeGuard>
#include <QScrollBar>

using namespace Qt::StringLiterals;

// Lets a QVariant hold a TextRange. The macro specialises a template of Qt's, so it has to stand
// at global scope, ahead of the anonymous namespace.
Q_DECLARE_METATYPE(TextRange)

namespace {

// `marked` with its "|" removed, and where the "|" stood.
std::pair<QString, qsizetype> caretIn(const QString &marked)
{
    // Expects a mark in the text: "f|(a(b)c)" gives "f(a(b)c)" and 1. Just the first "|" is taken
    // out, and since the text before it is unchanged, its index is also the caret's position in
    // the result.
    const qsizetype caret = marked.indexOf(u'|');
    QString text = marked;
    text.remove(caret, 1);
    return {text, caret};
}

using Pair = std::optional<std::pair<TextRange, TextRange>>;

} // namespace

class TestEditorNavigation : public QObject
{
    Q_OBJECT

    TestSupport::IsolatedHome home;

private Q_SLOTS:
    // Runs before the other tests. If it fails, Qt Test runs none of them, so no pane is opened
    // without a valid isolated home.
    void initTestCase() { QVERIFY(home.isValid()); }

    void pairAtCaret_data()
    {
        QTest::addColumn<QString>("marked");  // the text, "|" where the caret stands
        // All positions count in the text without its "|". Rows with -1 fill the two columns after
        // it with zeros, which the test doesn't read.
        QTest::addColumn<qsizetype>("here");  // start of the highlighted bracket or name, -1: none
        QTest::addColumn<qsizetype>("there"); // start of its partner
        QTest::addColumn<qsizetype>("length");

        // The LL suffix matters: QTest compares the type of each value with its column's at run
        // time, and a plain 1 would be an int. Here "f(a(b)c)" has its outer brackets at 1 and 7;
        // the inner pair at 3 and 5 must be stepped over.
        QTest::newRow("bracket after the caret") << u"f|(a(b)c)"_s << 1LL << 7LL << 1LL;
        QTest::newRow("bracket before the caret") << u"f(a(b)c)|"_s << 7LL << 1LL << 1LL;
        // At 3 the caret stands between ")" at 2 and "[" at 3. The bracket after it is taken, so
        // the partner is "]" at 5 and not "(" at 0.
        QTest::newRow("after wins over before") << u"(a)|[b]"_s << 3LL << 5LL << 1LL;
        QTest::newRow("inner pair") << u"{ a[|1] }"_s << 3LL << 5LL << 1LL;
        QTest::newRow("brackets in strings are skipped")
            << u"<script>f|(\")\", ')', `(`) // )\n</script>"_s << 9LL << 23LL << 1LL;
        QTest::newRow("brackets in a comment pair inside it")
            << u"<script>/* (|a) */ )</script>"_s << 11LL << 13LL << 1LL;
        QTest::newRow("unmatched bracket") << u"|(a"_s << -1LL << 0LL << 0LL;
        // For tags the range covers the name without "<" or "</". The inner <div> uses up the
        // first </div>, so the partner is the name at 26, behind the "</" at 24.
        QTest::newRow("open tag to close tag, nested") << u"<d|iv><div></div><p>x</p></div>"_s << 1LL << 26LL << 3LL;
        QTest::newRow("close tag to open tag, nested") << u"<div><div></div></d|iv>"_s << 18LL << 1LL << 3LL;
        QTest::newRow("caret on the slash of a close tag") << u"<b>x</|b>"_s << 6LL << 1LL << 1LL;
        QTest::newRow("names match whatever their case") << u"<DIV>a</d|iv>"_s << 8LL << 1LL << 3LL;
        // <div/> opens nothing that would need closing. Were it counted as an open tag, it would
        // claim the one </div>, and the outer name at 1 would have no partner at 13.
        QTest::newRow("self-closing inner tag of the same name") << u"<|div><div/></div>"_s << 1LL << 13LL << 3LL;
        QTest::newRow("void element has no partner") << u"<b|r>"_s << -1LL << 0LL << 0LL;
        QTest::newRow("self-closing tag has no partner") << u"<sp|an/></span>"_s << -1LL << 0LL << 0LL;
        // The </ul> inside the comment has its name at 11; the expected partner is the one after
        // the comment, at 20.
        QTest::newRow("close tags in comments do not count") << u"<u|l><!-- </ul> --></ul>"_s << 1LL << 20LL << 2LL;
        QTest::newRow("caret in text has no partner") << u"<p>a|b</p>"_s << -1LL << 0LL << 0LL;
    }

    void pairAtCaret()
    {
        QFETCH(QString, marked);
        QFETCH(qsizetype, here);
        QFETCH(qsizetype, there);
        QFETCH(qsizetype, length);
        const auto [text, caret] = caretIn(marked);
        EditorWindow w(text);
        QVERIFY(w.showActive());
        w.view()->setSelectedRange({caret, 0});
        const Pair pair = w.pane->decorations()->pair();
        // Taken by reference, as the layer is what the view draws from the pair. Both are checked,
        // so a computed pair that isn't shown, or a stale highlight without a pair, fails the
        // test.
        const auto &layer = w.pane->decorations()->layer(EditorDecorations::Layer::Pair);
        if (here < 0) {
            QVERIFY(!pair);
            QVERIFY(layer.isEmpty());
            return;
        }
        QVERIFY(pair);
        QCOMPARE(pair->first, (TextRange{here, length}));
        QCOMPARE(pair->second, (TextRange{there, length}));
        QCOMPARE(layer.size(), 2);
        // The first entry belongs to the bracket or name at the caret, the second to its partner.
        // QTextCursor counts in int, hence the cast.
        QCOMPARE(layer[1].cursor.selectionStart(), int(there));
    }

    void pairFollowsTypingAndJumpGoesBothWays()
    {
        EditorWindow w(u"<ul>\n\t<li>a</li>\n</ul>"_s);
        QVERIFY(w.showActive());
        IndentingTextView *view = w.view();
        // The new line goes below the list, outside all tags, so that the brackets typed there are
        // the nearest candidates for the caret.
        view->setSelectedRange({view->text().size(), 0});
        QTest::keyClick(view, Qt::Key_Return);
        QTest::keyClicks(view, u"f(x"_s);
        // "(" has no partner yet, and the caret stands behind the x anyway. The next key both
        // closes the bracket and leaves the caret right after it.
        QVERIFY(!w.pane->decorations()->pair());
        QTest::keyClick(view, Qt::Key_ParenRight);
        const qsizetype open = view->text().lastIndexOf(u'(');
        // `second` is the partner of what the caret touches. The caret is behind ")", so the
        // partner is the "(" that was typed earlier.
        QCOMPARE(w.pane->decorations()->pair()->second, (TextRange{open, 1}));

        // From after ")" to after "(", and back.
        QVERIFY(w.model->jumpToMatchingPair());
        // A jump keeps the side of the bracket: from behind ")" it lands behind "(", at open + 1.
        // There "(" is the bracket before the caret, which is why the same call leads back.
        QCOMPARE(view->selectedRange(), (TextRange{open + 1, 0}));
        QVERIFY(w.model->jumpToMatchingPair());
        QCOMPARE(view->selectedRange(), (TextRange{view->text().size(), 0}));

        // From inside "<ul" to the same place in "</ul", and back.
        view->setSelectedRange({2, 0});
        QVERIFY(w.model->jumpToMatchingPair());
        const qsizetype close = view->text().indexOf(u"</ul"_s);
        // The caret at 2 is one character into the name "ul", which starts at 1. In the close tag
        // the name starts at close + 2, so one character into it is close + 3.
        QCOMPARE(view->selectedRange(), (TextRange{close + 3, 0}));
        QVERIFY(w.model->jumpToMatchingPair());
        QCOMPARE(view->selectedRange(), (TextRange{2, 0}));

        // Nothing to jump to: the caret stays.
        view->setSelectedRange({5, 0});
        // Position 5 lies between the line break at 4 and the tab, touching neither a bracket nor
        // a tag name. The return value tells the caller that nothing happened.
        QVERIFY(!w.model->jumpToMatchingPair());
        QCOMPARE(view->selectedRange(), (TextRange{5, 0}));
        // A selection is no caret: no pair, no jump.
        view->setSelectedRange({1, 1});
        // The selected character is the "u" of "<ul", where an empty selection would have found
        // the pair of tags.
        QVERIFY(!w.pane->decorations()->pair());
        QVERIFY(!w.model->jumpToMatchingPair());
    }

    void goToLine_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<qsizetype>("caret"); // -1: no move, a message instead

        // Lines: "eins", "\tzwéi" (é as e and a combining accent), "drei".
        QTest::newRow("line") << u"2"_s << 5LL;
        QTest::newRow("line and column") << u"2:3"_s << 7LL;
        // The tab counts as column 1, z as 2, w as 3 and é as 4, though é takes two code units, at
        // 8 and 9. Column 5 is therefore the i at 10; counting code units would give 9, in the
        // middle of é.
        QTest::newRow("column counts characters") << u"2:5"_s << 10LL;
        // Too large a column is cut back to the end of its line, here 11, just before the line
        // break. Too large a line number is refused instead, as the row with "4" shows.
        QTest::newRow("column past the end") << u"2:99"_s << 11LL;
        QTest::newRow("spaces around") << u" 3 : 1 "_s << 12LL;
        QTest::newRow("last line") << u"3"_s << 12LL;
        QTest::newRow("line 0") << u"0"_s << -1LL;
        QTest::newRow("past the last line") << u"4"_s << -1LL;
        // Twenty digits don't fit into a 64-bit integer. The input must end in a message and not
        // in a line that an overflowed number happens to name.
        QTest::newRow("huge number") << u"99999999999999999999"_s << -1LL;
        QTest::newRow("negative") << u"-2"_s << -1LL;
        QTest::newRow("words") << u"zwei"_s << -1LL;
        QTest::newRow("empty column") << u"2:"_s << -1LL;
    }

    void goToLine()
    {
        QFETCH(QString, input);
        QFETCH(qsizetype, caret);
        EditorWindow w(u"eins\n\tzwe\u0301i\ndrei"_s);
        QVERIFY(w.showActive());
        IndentingTextView *view = w.view();
        // Starts from a selection rather than a bare caret, so that Escape has to bring back both
        // the position and the length.
        view->setSelectedRange({1, 2});
        w.model->goToLine();
        GoToLineBar *bar = w.pane->goToLineBar();
        QVERIFY(bar->isVisible());
        QVERIFY(bar->field()->hasFocus());
        QTest::keyClicks(bar->field(), input);
        QTest::keyClick(bar->field(), Qt::Key_Return);
        if (caret < 0) {
            // Return keeps the bar open with its message; Escape leaves the caret where it was.
            QVERIFY(!bar->message().isEmpty());
            QVERIFY(bar->isVisible());
            QTest::keyClick(bar->field(), Qt::Key_Escape);
            QCOMPARE(view->selectedRange(), (TextRange{1, 2}));
        } else {
            QVERIFY(bar->message().isEmpty());
            QVERIFY(!bar->isVisible());
            QCOMPARE(view->selectedRange(), (TextRange{caret, 0}));
        }
        QVERIFY(view->hasFocus());
        // The digits and Return were meant for the bar's field; none of them may have reached the
        // text.
        QCOMPARE(w.model->text(), u"eins\n\tzwe\u0301i\ndrei"_s);
    }

    // The placeholder is drawn whole: typed into the field, its text does not scroll it.
    void goToLinePlaceholderFits_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<double>("fontSize");
        QTest::newRow("German") << u"de"_s << 0.0;
        QTest::newRow("English") << u"en"_s << 0.0;
        QTest::newRow("German, larger font") << u"de"_s << 18.0;
    }

    void goToLinePlaceholderFits()
    {
        QFETCH(QString, language);
        QFETCH(double, fontSize);
        Sprache::setGewaehlteKennung(language);
        const auto back = qScopeGuard([] { Sprache::setGewaehlteKennung(u"de"_s); });
        EditorWindow w(u"eins\nzwei"_s);
        if (fontSize > 0)
            w.window.setFont([&] {
                QFont font = w.window.font();
                font.setPointSizeF(fontSize);
                return font;
            }());
        QVERIFY(w.showActive());
        w.model->goToLine();
        QLineEdit *field = w.pane->goToLineBar()->field();
        QTRY_VERIFY(field->isVisible());
        const QString placeholder = field->placeholderText();
        QCOMPARE(placeholder, t(u"Zeile oder Zeile:Spalte"_s));
        const auto caret = [field] { return field->inputMethodQuery(Qt::ImCursorRectangle).toRect(); };
        field->setText(placeholder);
        field->setCursorPosition(0);
        const int start = caret().center().x();
        field->end(false);
        const int end = caret().center().x();
        QCOMPARE(end - start, field->fontMetrics().horizontalAdvance(placeholder));
        // The field keeps as much room after the text as before it.
        QVERIFY2(end <= field->width() - start, qPrintable(u"%1 > %2 - %3"_s.arg(end).arg(field->width()).arg(start)));
        field->clear();
        QTest::keyClick(field, Qt::Key_Escape);
    }

    void goToLineEscapeReturnsToWhereTheCaretWas()
    {
        QString text;
        for (int i = 1; i <= 400; ++i)
            text += u"Zeile %1\n"_s.arg(i);
        EditorWindow w(text);
        QVERIFY(w.showActive());
        IndentingTextView *view = w.view();
        view->setSelectedRange({30, 5});
        const int scroll = view->verticalScrollBar()->value();
        w.model->goToLine();
        QTest::keyClicks(w.pane->goToLineBar()->field(), u"350"_s);
        // The caret follows while typing.
        QCOMPARE(view->textCursor().blockNumber(), 349);
        QVERIFY(view->verticalScrollBar()->value() != scroll);
        QTest::keyClick(w.pane->goToLineBar()->field(), Qt::Key_Escape);
        QCOMPARE(view->selectedRange(), (TextRange{30, 5}));
        QCOMPARE(view->verticalScrollBar()->value(), scroll);
        QVERIFY(!w.pane->goToLineBar()->isVisible());
        QVERIFY(view->hasFocus());
    }

    void statusLineFollowsTheCaret()
    {
        const QString page =
            u"<p>\n\tgrüße 😀</p>\n<style>\na { }\n</style><script>\nf();\n</script>\n<?php echo 1; ?>"_s;
        EditorWindow w(page);
        QVERIFY(w.showActive());
        IndentingTextView *view = w.view();
        StatusLine *status = w.pane->statusLine();
        QCOMPARE(status->positionText(), u"Zeile 1, Spalte 1"_s);
        QCOMPARE(status->languageText(), u"HTML"_s);

        // Line 2 after "\tgrüße 😀": the tab and the emoji are one character each.
        view->setSelectedRange({4, 0});
        QTest::keyClick(view, Qt::Key_End);
        // Twelve characters precede the caret: the tab, "grüße", the space, the emoji and "</p>".
        // That makes column 13; by UTF-16 units, of which the emoji has two, it would be 14.
        QCOMPARE(status->positionText(), u"Zeile 2, Spalte 13"_s);
        QTest::keyClick(view, Qt::Key_Left, Qt::ShiftModifier);
        QTest::keyClick(view, Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(status->selectionText(), u"2 ausgewählt"_s);
        // With a selection the position is that of its moving end. Shift and Left twice went back
        // over ">" and "p", from column 13 to 11.
        QCOMPARE(status->positionText(), u"Zeile 2, Spalte 11"_s);
        // Right without Shift drops the selection, and the field for it goes empty rather than
        // showing a zero.
        QTest::keyClick(view, Qt::Key_Right);
        QCOMPARE(status->selectionText(), QString());

        // Puts the caret `offset` characters into the first occurrence of `needle` and reads the
        // status line straight away, so the language must be up to date without a turn of the
        // event loop. The needle has to occur in the text.
        const auto languageAt = [&](const QString &needle, qsizetype offset) {
            view->setSelectedRange({view->text().indexOf(needle) + offset, 0});
            return status->languageText();
        };
        QCOMPARE(languageAt(u"a { }"_s, 2), u"CSS"_s);
        QCOMPARE(languageAt(u"</style>"_s, 0), u"CSS"_s); // at the end of the block
        // "</style>" has eight characters, so offset 8 is just behind its ">", where the page's
        // own language applies again.
        QCOMPARE(languageAt(u"</style>"_s, 8), u"HTML"_s);
        QCOMPARE(languageAt(u"f();"_s, 1), u"JavaScript"_s);
        QCOMPARE(languageAt(u"echo"_s, 0), u"PHP"_s);
        QCOMPARE(languageAt(u"<p>"_s, 1), u"HTML"_s);

        // A stylesheet is CSS throughout.
        view->setFileLanguage(SourceLanguage::Css);
        // The text is still the HTML page, and "echo" read as PHP a moment ago. The language set
        // for the file overrides what the tags around the caret say.
        QCOMPARE(languageAt(u"echo"_s, 0), u"CSS"_s);
    }

    void statusLineFileFields()
    {
        StatusLine status;
        // The fields have values before anyone sets them: LF for the line breaks, nothing for the
        // encoding.
        QCOMPARE(status.lineBreaksText(), u"LF"_s);
        QCOMPARE(status.encodingText(), QString());
        status.setLineBreaks(LineBreakStyle::CrLf);
        status.setEncoding(u"Windows-1252"_s);
        QCOMPARE(status.lineBreaksText(), u"CR LF"_s);
        QCOMPARE(status.encodingText(), u"Windows-1252"_s);
    }

    void gutterMakesRoomForItsNumbers()
    {
        EditorWindow w(u"a\nb"_s);
        QVERIFY(w.showActive());
        IndentingTextView *view = w.view();
        LineNumberGutter *gutter = w.pane->gutter();
        QVERIFY(gutter->isVisible());
        const int two = gutter->width();
        QVERIFY(two > 0);
        // The gutter takes its room from the left edge of the view, so the text area must start
        // exactly where the gutter ends. The same sum is checked again after each change of width.
        QCOMPARE(view->viewport()->x(), view->contentsRect().left() + two);

        // A thousand lines need four digits.
        view->setSelectedRange({view->text().size(), 0});
        for (int i = 0; i < 10; ++i)
            QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(gutter->width(), two);
        w.model->setText(QString(1200, u'\n'));
        QVERIFY(gutter->width() > two);
        QCOMPARE(view->viewport()->x(), view->contentsRect().left() + gutter->width());

        w.pane->setLineNumbersShown(false);
        QVERIFY(!gutter->isVisible());
        QCOMPARE(view->viewport()->x(), view->contentsRect().left());
        w.pane->setLineNumbersShown(true);
        QVERIFY(gutter->isVisible());
        QCOMPARE(view->viewport()->x(), view->contentsRect().left() + gutter->width());
    }

    void currentLineFollowsTheCaret()
    {
        EditorWindow w(u"eins\nzwei\ndrei"_s);
        QVERIFY(w.showActive());
        // Holding the reference is enough: the same list is read again after the key press, with
        // no second call to layer().
        const auto &layer = w.pane->decorations()->layer(EditorDecorations::Layer::CurrentLine);
        QCOMPARE(layer.size(), 1);
        // Makes the background run across the whole width of the view and not just behind the
        // characters.
        QVERIFY(layer[0].format.boolProperty(QTextFormat::FullWidthSelection));
        QTest::keyClick(w.view(), Qt::Key_Down);
        QCOMPARE(layer[0].cursor.blockNumber(), 1);
        // Under everything else: the first of the view's extra selections.
        QCOMPARE(w.view()->extraSelections().constFirst().cursor.blockNumber(), 1);
    }

    void wrappedLinesKeepTheirIndentation()
    {
        // Sixty repeats are 300 characters behind two tabs, far more than a window 420 pixels wide
        // can show in one row.
        const QString line = u"\t\t<p>"_s + QString(u"lang "_s).repeated(60) + u"</p>"_s;
        EditorWindow w(u"<div>\n"_s + line + u"\n</div>"_s);
        w.window.resize(420, 400);
        QVERIFY(w.showActive());
        IndentingTextView *view = w.view();
        // Fetches the layout of the second block anew at each call, since typing and a change of
        // wrapping lay it out again.
        const auto rows = [view] { return view->document()->findBlockByNumber(1).layout(); };
        // Drawn once, the wrapped line's rows after the first start where its text does.
        view->viewport()->repaint();
        QVERIFY(rows()->lineCount() > 2);
        const qreal textStart = rows()->lineAt(0).cursorToX(2);
        // Without this the comparison below could pass trivially, with an indentation of no width.
        QVERIFY(textStart > rows()->lineAt(0).x());
        for (int row = 1; row < rows()->lineCount(); ++row)
            QCOMPARE(rows()->lineAt(row).x(), textStart);
        // Typing into the line keeps it so, and the caret goes where the keys say.
        view->setSelectedRange({6 + 5, 0});
        QTest::keyClicks(view, u"neu "_s);
        view->viewport()->repaint();
        QCOMPARE(rows()->lineAt(rows()->lineCount() - 1).x(), textStart);
        QTest::keyClick(view, Qt::Key_Down);
        // Down moves by rows on screen: the caret leaves row 0 for row 1 but stays in block 1, the
        // same line of text.
        QCOMPARE(view->textCursor().block().blockNumber(), 1);
        QCOMPARE(rows()->lineForTextPosition(view->textCursor().positionInBlock()).lineNumber(), 1);
        // The indentation of the wrapped rows exists in the layout alone. mid(5) leaves out
        // "\t\t<p>", which stands before the typed word; no tabs or breaks may have been added.
        QCOMPARE(w.model->text(), u"<div>\n\t\t<p>neu "_s + line.mid(5) + u"\n</div>"_s);
        // Without wrapping, one row.
        w.pane->setWrapsLongLines(false);
        view->viewport()->repaint();
        QCOMPARE(rows()->lineCount(), 1);
    }

    // A long line wraps between words, as every line does, unless runs of letters and digits
    // without a break make up most of it: then its rows break anywhere, the words after such a
    // run too. Qt breaks a run longer than a row anywhere in both cases, so only the rows after
    // `from` are looked at.
    void longLinesWrapBetweenWordsUnlessRunsWithoutBreakFillThem_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<qsizetype>("from");
        QTest::addColumn<bool>("anywhere");
        QString words;
        while (words.size() <= SyntaxHighlighter::longLineLength)
            words += u"<p class=\"karte\">Ein Absatz mit Verweis</p> "_s;
        QString hex = u"<script>d=\""_s;
        for (quint32 x = 1; hex.size() <= 2 * SyntaxHighlighter::longLineLength; x = x * 1664525u + 1013904223u)
            hex += QString::number(x, 16).rightJustified(8, u'0');
        hex += u"\"</script>"_s;
        QTest::newRow("minified markup") << words << qsizetype(0) << false;
        QTest::newRow("markup around a short run") << words + hex.left(60) + u' ' + words << qsizetype(0) << false;
        QTest::newRow("markup after hexadecimal data") << hex + words << hex.size() << true;
    }

    void longLinesWrapBetweenWordsUnlessRunsWithoutBreakFillThem()
    {
        QFETCH(QString, line);
        QFETCH(qsizetype, from);
        QFETCH(bool, anywhere);
        EditorWindow w(line);
        QVERIFY(w.showActive());
        const QTextBlock block = w.view()->document()->firstBlock();
        w.view()->document()->documentLayout()->blockBoundingRect(block);
        const QTextLayout *rows = block.layout();
        int looked = 0;
        int withinWords = 0; // rows that end between two letters or digits
        for (int row = 0; row + 1 < rows->lineCount(); ++row) {
            const QTextLine r = rows->lineAt(row);
            const int end = r.textStart() + r.textLength();
            if (r.textStart() < from)
                continue;
            ++looked;
            withinWords += line[end - 1].isLetterOrNumber() && line[end].isLetterOrNumber();
        }
        QVERIFY(looked > 10);
        if (anywhere)
            QVERIFY(withinWords > 0);
        else
            QCOMPARE(withinWords, 0);
    }

    // Edits of every kind at random places in a page with long and wrapped lines, with wrapping
    // switched and the pane resized now and then: every laid-out line keeps its number of rows
    // right, and the caret stays on screen. A row count or a width that the pane's scroll bars
    // miss leaves them short of the caret.
    void randomEditsKeepRowCountsAndTheCaretInView()
    {
        QString longLine;
        while (longLine.size() < 30000)
            longLine += u"<p class=\"k\">Absatz mit Verweis</p>"_s;
        QString hex;
        for (quint32 x = 1; hex.size() < 20000; x = x * 1664525u + 1013904223u)
            hex += QString::number(x, 16);
        EditorWindow w(u"<div>\n\t"_s + longLine + u"\n</div>\n"_s + hex + u"\nend"_s);
        QVERIFY(w.showActive());
        IndentingTextView *view = w.view();
        quint32 seed = 2;
        const auto next = [&seed](quint32 n) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) % n;
        };
        for (int step = 0; step < 400; ++step) {
            const qsizetype at = next(quint32(view->text().size() + 1));
            view->setSelectedRange({at, 0});
            switch (next(9)) {
            case 0:
                QTest::keyClicks(view, u"ab"_s);
                break;
            case 1:
                QTest::keyClick(view, Qt::Key_Return);
                break;
            case 2:
                QTest::keyClick(view, Qt::Key_Backspace);
                break;
            case 3:
                QTest::keyClick(view, Qt::Key_Delete);
                break;
            case 4:
                view->insertPlainText(QString(12000, u'x'));
                break;
            case 5:
                view->setSelectedRange({std::max<qsizetype>(0, at - 5000), std::min<qsizetype>(5000, at)});
                QTest::keyClick(view, Qt::Key_Delete);
                break;
            case 6:
                QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
                break;
            case 7:
                w.pane->setWrapsLongLines(!w.pane->wrapsLongLines());
                break;
            case 8:
                w.window.resize(400 + int(next(600)), 500);
                break;
            }
            QApplication::processEvents();
            view->ensureCursorVisible();
            view->viewport()->repaint();
            QCOMPARE(w.model->text(), view->text());
            for (QTextBlock b = view->document()->firstBlock(); b.isValid(); b = b.next()) {
                if (b.layout()->lineCount() > 0)
                    QVERIFY2(b.lineCount() == b.layout()->lineCount(),
                             qPrintable(u"step %1, line %2"_s.arg(step).arg(b.blockNumber() + 1)));
            }
            const QRect caret = view->cursorRect();
            QVERIFY2(view->viewport()->rect().intersects(caret),
                     qPrintable(u"step %1: caret at %2, %3"_s.arg(step).arg(caret.x()).arg(caret.y())));
        }
    }

    // Qt keeps a line's positions in 32-bit fixed point, which ends at about 33 million pixels: a
    // line wider than that cannot be shown unwrapped (its caret, clicks and glyphs would land at
    // wrong places). Such a line is wrapped at the pane's width even with wrapping off; every
    // other line keeps one row. The line is one run of letters without a break, which Qt's
    // wrapping at word boundaries would read again for every row (minutes for this one): it is
    // wrapped anywhere, at once.
    void aLineTooWideToShowUnwrappedIsWrappedAnyway()
    {
        const QString shortLine = u"<p>"_s + QString(200, u'k') + u"</p>"_s;
        const QString longLine = u"\t\t<p>"_s + QString(1'500'000, u'x') + u"</p>"_s;
        EditorWindow w(shortLine + u'\n' + longLine);
        w.rebuild(u"dezent"_s, 48); // about 29 pixels a character: 43 million for the line
        w.pane->setWrapsLongLines(false);
        QVERIFY(w.showActive());
        IndentingTextView *view = w.view();
        // A line's rows, laid out as for drawing.
        const auto rows = [view](int line) {
            const QTextBlock block = view->document()->findBlockByNumber(line);
            view->document()->documentLayout()->blockBoundingRect(block);
            return block.layout();
        };

        const qsizetype caret = shortLine.size() + 1 + 1'000'000;
        view->setSelectedRange({caret, 0});
        view->ensureCursorVisible();
        view->viewport()->repaint();
        QCOMPARE(rows(0)->lineCount(), 1);
        QVERIFY(rows(1)->lineCount() > 1);
        QCOMPARE(rows(1)->lineAt(1).x(), rows(1)->lineAt(0).cursorToX(2));
        // The caret is drawn where it is, and a click there puts it back there.
        const QRect drawn = view->cursorRect();
        QVERIFY2(view->viewport()->rect().contains(drawn.center()),
                 qPrintable(u"caret drawn at %1, %2"_s.arg(drawn.x()).arg(drawn.y())));
        QCOMPARE(view->cursorForPosition(drawn.center()).position(), caret);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, drawn.center() + QPoint(0, drawn.height()));
        const qsizetype below = view->textCursor().position();
        QVERIFY2(below > caret && below < caret + 3000, qPrintable(QString::number(below - caret)));

        // Typed keys land at the caret, and the line stays wrapped.
        view->setSelectedRange({caret, 0});
        QTest::keyClicks(view, u"ab"_s);
        QCOMPARE(w.model->text().mid(caret - 1, 4), u"xabx"_s);
        QCOMPARE(w.model->text().size(), shortLine.size() + 1 + longLine.size() + 2);
        view->viewport()->repaint();
        QVERIFY(rows(1)->lineCount() > 1);
        QCOMPARE(rows(0)->lineCount(), 1);
        // With wrapping on again, it is wrapped as every line is.
        w.pane->setWrapsLongLines(true);
        view->viewport()->repaint();
        QVERIFY(rows(0)->lineCount() > 1);
        QVERIFY(rows(1)->lineCount() > 1);
    }

    void colouringAfterEditsEqualsAWholeTokenization_data()
    {
        QTest::addColumn<QString>("marked"); // "|" where the keys go
        QTest::addColumn<QString>("keys");   // typed; "\b" is Backspace
        const QString page = u"<html>\n<head>\n<style>\na { color: red; }\n</style>\n</head>\n<body>\n"
                             u"<p class=\"x\">Text</p>\n<script>\nvar s = 'a';\n</script>\n<?php echo $a; ?>\n"
                             u"<div>ende</div>\n</body>\n</html>\n"_s;
        // Inserts the mark before the first occurrence of `before`. A needle must therefore be
        // long enough to be unique: "script>\n<?php" finds the closing tag, where "script>" would
        // find the opening one.
        const auto at = [&](const QString &before) {
            QString marked = page;
            return marked.insert(page.indexOf(before), u'|');
        };
        QTest::newRow("text") << at(u"Text"_s) << u"neu"_s;
        QTest::newRow("attribute value opened") << at(u"x\">"_s) << u"\""_s;
        QTest::newRow("comment opened") << at(u"<p class"_s) << u"<!--"_s;
        QTest::newRow("comment closed again") << at(u"<p class"_s) << u"<!-- -->"_s;
        QTest::newRow("script string opened") << at(u"a';"_s) << u"'"_s;
        // Backspace deletes the "/" of "</script>", so the script no longer ends there and the
        // lines after it change their language as well.
        QTest::newRow("script closing tag broken") << at(u"script>\n<?php"_s) << u"\b"_s;
        QTest::newRow("style opened in the body") << at(u"<div>"_s) << u"<style>"_s;
        QTest::newRow("php closed early") << at(u"echo"_s) << u"?>"_s;
        QTest::newRow("tag name changed") << at(u"ead>\n<style"_s) << u"\bx"_s;
        // Ten times Backspace removes the 8 characters of "</style>", the line break before it and
        // the "}" that closes the rule. Each step in between is checked too.
        QTest::newRow("closing style tag taken away") << at(u"\n</head>"_s) << QString(10, u'\b');
        QTest::newRow("at the very start") << u"|"_s + page << u"<script>"_s;
        QTest::newRow("at the very end") << page + u"|"_s << u"<p>x"_s;
    }

    void colouringAfterEditsEqualsAWholeTokenization()
    {
        QFETCH(QString, marked);
        QFETCH(QString, keys);
        const auto [text, caret] = caretIn(marked);
        EditorWindow w(text);
        QVERIFY(w.showActive());
        IndentingTextView *view = w.view();
        view->setSelectedRange({caret, 0});
        // Keys go in one at a time because the highlighter works on from its previous state.
        // "<!--" passes through "<", "<!" and "<!-", and an error in one of these could be hidden
        // again by the next key.
        for (const QChar key : keys) {
            if (key == u'\b')
                QTest::keyClick(view, Qt::Key_Backspace);
            else
                QTest::keyClicks(view, QString(key));
            // After each key: the spans and languages of the whole current text.
            const QString now = view->text();
            QList<SyntaxContextChange> contexts;
            // The yardstick: the current text tokenized from its start as HTML, with nothing
            // remembered from earlier keys. `contexts` receives the places where the language
            // changes.
            const QList<SyntaxSpan> whole = SyntaxTokenizer::tokenize(now, SyntaxContext::Html, nullptr, &contexts);
            const auto &spans = view->highlighter()->spans();
            // QCOMPARE wants the same type on both sides, and the two lists count and store
            // differently, hence the casts here and below.
            QCOMPARE(qsizetype(spans.size()), whole.size());
            for (qsizetype i = 0; i < whole.size(); ++i) {
                QCOMPARE(qsizetype(spans[std::size_t(i)].location), qsizetype(whole[i].location));
                QCOMPARE(spans[std::size_t(i)].length(), qsizetype(whole[i].length));
                QCOMPARE(spans[std::size_t(i)].token(), whole[i].token);
            }
            // Goes up to and including size(), as the caret can also stand behind the last
            // character.
            for (qsizetype p = 0; p <= now.size(); ++p) {
                SyntaxContext context = SyntaxContext::Html;
                // The last change at or before p decides, and HTML holds where there is none. A
                // change at p itself already counts for p.
                for (const SyntaxContextChange &c : contexts) {
                    if (c.location <= p)
                        context = c.context;
                }
                QVERIFY2(view->highlighter()->languageAt(p) == sourceLanguageOf(context),
                         qPrintable(u"after %1 at %2 of %3"_s.arg(QString(key)).arg(p).arg(now)));
            }
        }
    }

    // Of a long line only the part on screen counts: its rows on screen when it is wrapped, the
    // part in the pane's width when it is not.
    void findMatchesOnScreenAreHighlighted_data()
    {
        QTest::addColumn<QString>("lineEnd");
        QTest::addColumn<bool>("wraps");
        QTest::newRow("a match a line") << u"\n"_s << true;
        QTest::newRow("one wrapped line") << u" "_s << true;
        QTest::newRow("one line, wrapping off") << u" "_s << false;
    }

    void findMatchesOnScreenAreHighlighted()
    {
        QFETCH(QString, lineEnd);
        QFETCH(bool, wraps);
        QString text;
        for (int i = 0; i < 3000; ++i)
            text += u"<p>treffer %1</p>"_s.arg(i) + lineEnd;
        EditorWindow w(text);
        w.pane->setWrapsLongLines(wraps);
        QVERIFY(w.showActive());
        IndentingTextView *view = w.view();
        const auto &layer = w.pane->decorations()->layer(EditorDecorations::Layer::FindMatches);
        QVERIFY(layer.isEmpty());

        w.model->showFindBar();
        QTest::keyClicks(w.pane->findBar()->findField(), u"TREFFER"_s);
        // Every match that begins on screen is highlighted; the rest is only counted.
        const TextRange visible = view->visibleRange();
        const QString match = u"treffer"_s;
        const qsizetype onScreen = view->text().mid(visible.location, visible.length + match.size() - 1).count(match);
        QVERIFY(onScreen > 0 && onScreen < 3000);
        QCOMPARE(layer.size(), onScreen);
        QCOMPARE(w.pane->findBar()->matchCount(), 3000);
        for (const QTextEdit::ExtraSelection &s : layer)
            QCOMPARE(s.cursor.selectedText(), match);

        // Scrolling brings the matches of the new screen.
        QScrollBar *bar = wraps ? view->verticalScrollBar() : view->horizontalScrollBar();
        bar->setValue(bar->maximum());
        QVERIFY(layer.constLast().cursor.selectionStart() > visible.end());
        QVERIFY(layer.constFirst().cursor.selectionStart() >= view->visibleRange().location);

        // Case matters once asked for; an invalid expression and a closed bar highlight nothing.
        w.pane->findBar()->setCaseSensitive(true);
        QVERIFY(layer.isEmpty());
        w.pane->findBar()->setCaseSensitive(false);
        QVERIFY(!layer.isEmpty());
        w.pane->findBar()->setRegularExpression(true);
        w.pane->findBar()->setSearchText(u"(tref"_s);
        QVERIFY(layer.isEmpty());
        w.pane->findBar()->setSearchText(u"tref+er \\d+5<"_s);
        QVERIFY(!layer.isEmpty());
        for (const QTextEdit::ExtraSelection &s : layer)
            QVERIFY(s.cursor.selectedText().endsWith(u"5<"_s));
        QTest::keyClick(w.pane->findBar()->findField(), Qt::Key_Escape);
        QVERIFY(layer.isEmpty());
    }
};

// Supplies main() with the application object. The .moc file is included after the class because
// Q_OBJECT is used in a .cpp file.
QTEST_MAIN(TestEditorNavigation)
#include "tst_editornavigation.moc"
