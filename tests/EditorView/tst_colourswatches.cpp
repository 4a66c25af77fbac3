/*
 * Checks the small colour bars drawn under CSS colour values: where they lie, what a click on one
 * does, and which values get one. The colour dialog is replaced by a stub that records what it was
 * asked and returns a prepared answer, so no test waits for a user. Swatches are looked up by
 * their value's place in the text, then clicked through the viewport or passed to choose(), and
 * the text is compared with what should have been written.
 */
#include "EditorTestSupport.h"

#include "EditorView/ColourSwatches.h"

#include <QColor>

using namespace Qt::StringLiterals;

namespace {

// What the stand-in dialog was asked, and what it answers.
struct DialogStub
{
    int calls = 0;
    QColor initial;
    bool withAlpha = false;
    // Left empty, this stands for a cancelled dialog.
    std::optional<QColor> answer;

    // The returned function points back to this stub, so the stub must outlive any call of it. It
    // also means that an answer set later still takes effect, without handing the function over
    // again.
    ColourSwatches::ColourDialog function()
    {
        return [this](QWidget *, const QColor &colour, bool alpha) {
            ++calls;
            initial = colour;
            withAlpha = alpha;
            return answer;
        };
    }
};

// Holds three colour values: two in the style sheet and one in a style attribute. The "red" of
// "red text" is there to show that ordinary page text gets no swatch.
const QString page = u"<style>\na { color: #fff; border: 1px solid rgba(0, 0, 0, 0.5) }\n</style>\n"
                     "<p style=\"background: red\">red text</p>\n"_s;

// Finds the first place where the value occurs in the text, so it suits values whose first
// occurrence is the colour itself. For "red" that is the style attribute, which comes before "red
// text".
std::optional<ColourSwatches::Swatch> swatchOf(IndentingTextView *view, QStringView value)
{
    const qsizetype location = view->text().indexOf(value);
    for (const ColourSwatches::Swatch &swatch : view->colourSwatches()->visibleSwatches())
        if (swatch.value.location == location && swatch.value.length == value.size())
            return swatch;
    return std::nullopt;
}

// Uses a cursor of its own, so the view's caret does not move. The result is in viewport
// coordinates, as mouse positions and swatch rectangles are.
QRect caretRect(IndentingTextView *view, qsizetype position)
{
    QTextCursor cursor(view->document());
    cursor.setPosition(int(position));
    return view->cursorRect(cursor);
}

} // namespace

class TestColourSwatches : public QObject
{
    Q_OBJECT

    TestSupport::IsolatedHome home;

private Q_SLOTS:
    void initTestCase() { QVERIFY(home.isValid()); }

    // Each value on screen has its swatch under it; HTML text has none.
    void swatchesLieUnderTheirValues()
    {
        EditorWindow w(page);
        QVERIFY(w.showActive());
        IndentingTextView *view = w.view();
        const QList<ColourSwatches::Swatch> swatches = view->colourSwatches()->visibleSwatches();
        QStringList values;
        for (const ColourSwatches::Swatch &swatch : swatches) {
            const CssColourValue &value = swatch.value;
            values.append(view->text().sliced(value.location, value.length));
            const QRect start = caretRect(view, value.location);
            const QRect end = caretRect(view, value.location + value.length);
            QCOMPARE(swatch.rect.left(), start.left());
            // QRect::right() is the last pixel inside the rectangle, hence the + 1 to reach the
            // left edge of the caret behind the value.
            QCOMPARE(swatch.rect.right() + 1, end.left());
            QCOMPARE(swatch.rect.bottom(), start.bottom());
            QVERIFY(swatch.rect.height() >= 3 && swatch.rect.height() < start.height() / 2);
        }
        QCOMPARE(values, (QStringList{u"#fff"_s, u"rgba(0, 0, 0, 0.5)"_s, u"red"_s}));
        // An alpha of 0.5 is 127.5 of 255 and is rounded up to 128.
        QCOMPARE(swatches[1].value.colour, (CssColour{0, 0, 0, 128}));
    }

    // A click on a swatch asks for a colour and writes it in the value's notation, one undo step.
    void clickChoosesColour_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QColor>("answer");
        QTest::addColumn<QString>("written");
        QTest::addColumn<bool>("withAlpha");
        // 0, 17 and 34 are 00, 11 and 22 in hex, so the short form "#012" can hold the colour
        // exactly.
        QTest::newRow("hex") << u"#fff"_s << QColor(0, 17, 34) << u"#012"_s << false;
        // Alpha 64 of 255 is about 0.251 and is written as 0.25. This is the one row where the
        // dialog is to offer alpha, as its notation has a place for it.
        QTest::newRow("rgba with alpha") << u"rgba(0, 0, 0, 0.5)"_s << QColor(255, 0, 0, 64)
                                         << u"rgba(255, 0, 0, 0.25)"_s << true;
        QTest::newRow("name in a style attribute") << u"red"_s << QColor(0, 0, 255) << u"blue"_s << false;
    }
    void clickChoosesColour()
    {
        QFETCH(QString, value);
        QFETCH(QColor, answer);
        QFETCH(QString, written);
        QFETCH(bool, withAlpha);
        EditorWindow w(page);
        QVERIFY(w.showActive());
        IndentingTextView *view = w.view();
        DialogStub dialog;
        dialog.answer = answer;
        view->colourSwatches()->setColourDialog(dialog.function());

        const std::optional<ColourSwatches::Swatch> swatch = swatchOf(view, value);
        QVERIFY(swatch);
        // The click goes to the viewport, since that is the widget that receives the mouse in a
        // scroll area.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, swatch->rect.center());
        QCOMPARE(dialog.calls, 1);
        QCOMPARE(dialog.withAlpha, withAlpha);
        const CssColour &colour = swatch->value.colour;
        QCOMPARE(dialog.initial, QColor(colour.red, colour.green, colour.blue, colour.alpha));
        QString expected = page;
        // The swatch is a copy made before the click, so its location still refers to the old
        // text. Replacing just that stretch also proves that nothing around it was touched.
        expected.replace(swatch->value.location, value.size(), written);
        QCOMPARE(view->text(), expected);
        QCOMPARE(w.model->text(), expected);

        view->undo();
        QCOMPARE(view->text(), page);
        // One undo must use up the whole history; a choice written in two steps would leave one
        // behind.
        QVERIFY(!view->document()->isUndoAvailable());
    }

    // Beside a swatch a click is the text's; a cancelled dialog or a read-only view changes nothing.
    void nothingChangesUnlessChosen()
    {
        EditorWindow w(page);
        QVERIFY(w.showActive());
        IndentingTextView *view = w.view();
        DialogStub dialog;
        view->colourSwatches()->setColourDialog(dialog.function());
        const std::optional<ColourSwatches::Swatch> swatch = swatchOf(view, u"#fff");
        QVERIFY(swatch);

        // On the value's letters, above its swatch: the caret goes there.
        const QRect letters = caretRect(view, swatch->value.location + 2);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(letters.left(), letters.top() + 2));
        QCOMPARE(dialog.calls, 0);
        QCOMPARE(view->textCursor().position(), swatch->value.location + 2);

        // Cancelled.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, swatch->rect.center());
        QCOMPARE(dialog.calls, 1);
        QCOMPARE(view->text(), page);
        QVERIFY(!view->document()->isUndoAvailable());

        // The text changes while the dialog is open: the value asked for is no longer there.
        view->colourSwatches()->setColourDialog([view](QWidget *, const QColor &, bool) {
            // "#fff" starts at 19 and moves to 20 with this insertion, so the four characters at
            // 19 are now " #ff". choose() must notice this and write nothing, or it would damage
            // the text beside the value.
            view->insertTypedText(u"x"_s, TextRange{0, 0});
            return std::optional<QColor>(QColor(Qt::black));
        });
        QVERIFY(!view->colourSwatches()->choose(swatch->value));
        QCOMPARE(view->text(), u"x"_s + page);
        view->undo();
        QCOMPARE(view->text(), page);
        view->colourSwatches()->setColourDialog(dialog.function());

        // Read-only: not even asked.
        dialog.answer = QColor(Qt::black);
        view->setReadOnly(true);
        QVERIFY(!view->colourSwatches()->choose(swatch->value));
        QCOMPARE(dialog.calls, 1);
        QCOMPARE(view->text(), page);
    }

    // The value at the caret, from its start to its end, is the one chosen for.
    void chooseAtCaret()
    {
        EditorWindow w(page);
        QVERIFY(w.showActive());
        IndentingTextView *view = w.view();
        DialogStub dialog;
        dialog.answer = QColor(0, 0, 0);
        view->colourSwatches()->setColourDialog(dialog.function());
        const qsizetype location = page.indexOf(u"#fff");
        // The caret stands behind the last "f", which still counts as being at the value. The five
        // characters compared below include the semicolon, to show that it was kept.
        view->setSelectedRange({location + 4, 0});
        QVERIFY(view->colourSwatches()->valueAtCaret());
        QVERIFY(view->colourSwatches()->chooseAtCaret());
        QCOMPARE(view->text().sliced(location, 5), u"#000;"_s);
        // Between the values, and in the HTML text, there is none.
        view->setSelectedRange({location + 6, 0});
        QVERIFY(!view->colourSwatches()->valueAtCaret());
        view->setSelectedRange({page.indexOf(u"red text") + 1, 0});
        QVERIFY(!view->colourSwatches()->valueAtCaret());
        QVERIFY(!view->colourSwatches()->chooseAtCaret());
        QCOMPARE(dialog.calls, 1);
    }

    // Only the rows on screen are read: scrolled far down, the swatches are those of its rows.
    void onlyTheRowsOnScreen()
    {
        QString sheet;
        // Three hex digits padded with zeros: row 10 gets "#00a" and row 2999 "#bb7". As 3000 is
        // below 0x1000, no colour repeats.
        for (int i = 0; i < 3000; ++i)
            sheet += u".r%1 { color: #%2; }\n"_s.arg(i).arg(i % 0x1000, 3, 16, QChar(u'0'));
        EditorWindow w(sheet);
        w.view()->setFileLanguage(SourceLanguage::Css);
        QVERIFY(w.showActive());
        IndentingTextView *view = w.view();
        // Just before the final line break, so the caret is in the last rule and scrolling to it
        // shows the end of the sheet.
        view->setSelectedRange({sheet.size() - 1, 0});
        view->ensureCursorVisible();
        const TextRange range = view->visibleRange();
        const QList<ColourSwatches::Swatch> swatches = view->colourSwatches()->visibleSwatches();
        QVERIFY(!swatches.isEmpty());
        // A generous bound for the rows of one screen, yet far below the 3000 values in the sheet.
        QVERIFY(swatches.size() < 200);
        for (const ColourSwatches::Swatch &swatch : swatches) {
            QVERIFY(swatch.value.location >= range.location && swatch.value.location < range.end());
            QVERIFY(view->viewport()->rect().intersects(swatch.rect));
        }
        // Reading must go right to the end of the visible text: the last swatch belongs to the
        // last rule.
        QCOMPARE(swatches.last().value.location, sheet.lastIndexOf(u'#'));
    }
};

QTEST_MAIN(TestColourSwatches)
#include "tst_colourswatches.moc"
