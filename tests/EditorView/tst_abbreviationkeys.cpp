// Tags closed on '>' and abbreviations expanded by Tab, driven by key events on a real, shown
// pane.

#include "EditorTestSupport.h"
#include "EditorView/AbbreviationBar.h"

#include <QLabel>

#include <QTextCursor>

using namespace Qt::StringLiterals;

namespace {

// Types `keys` into the view: '⇥' is Tab, '⎋' Escape, '↵' Return, '↑' Up, '«' Ctrl+Z; any other
// character is typed as it is.
void type(IndentingTextView *view, const QString &keys)
{
    // Each character goes out as its own key press, so the view reacts to one before the next
    // arrives, as with real typing.
    for (const QChar key : keys) {
        if (key == u'⇥')
            QTest::keyClick(view, Qt::Key_Tab);
        else if (key == u'⎋')
            QTest::keyClick(view, Qt::Key_Escape);
        else if (key == u'«')
            QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
        else if (key == u'↵')
            QTest::keyClick(view, Qt::Key_Return);
        else if (key == u'↑')
            QTest::keyClick(view, Qt::Key_Up);
        else
            QTest::keyClicks(view, QString(key));
    }
}

} // namespace

class TestAbbreviationKeys : public QObject
{
    Q_OBJECT

    TestSupport::IsolatedHome home;

private Q_SLOTS:
    // A failure here keeps the other tests from running at all.
    void initTestCase() { QVERIFY(home.isValid()); }

    // In `before` and `after`, '|' is the caret and '^' the anchor, as unmark() and marked() read
    // them; neither character can therefore be part of a row's text.
    void keys_data()
    {
        QTest::addColumn<SourceLanguage>("file");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("after");

        const auto html = SourceLanguage::Html;
        const auto css = SourceLanguage::Css;
        // Close tags on '>'.
        QTest::newRow("'>' adds the end tag") << html << u"<p|"_s << u">"_s << u"<p>|</p>"_s;
        QTest::newRow("the name as written")
            << html << u"<DIV class=\"a\"|"_s << u">"_s << u"<DIV class=\"a\">|</DIV>"_s;
        // The '>' puts "</em>" behind the caret, and the five characters typed next step over it
        // instead of doubling it.
        QTest::newRow("typing the end tag moves over it") << html << u"<em|"_s << u"></em>"_s << u"<em></em>|"_s;
        QTest::newRow("typed key by key: one end tag")
            << html << u"|"_s << u"<a href=\"/\">Start</a>"_s << u"<a href=\"/\">Start</a>|"_s;
        QTest::newRow("typed key by key, nested")
            << html << u"|"_s << u"<ul><li>x</li></ul>"_s << u"<ul><li>x</li></ul>|"_s;
        QTest::newRow("void element") << html << u"<br|"_s << u">"_s << u"<br>|"_s;
        QTest::newRow("self-closed") << html << u"<span/|"_s << u">"_s << u"<span/>|"_s;
        // The end tag ahead belongs to this p, so nothing is added.
        QTest::newRow("already closed after the caret") << html << u"<p|Text</p>"_s << u">"_s << u"<p>|Text</p>"_s;
        // The next end tag closes the li, which leaves the p open, so it gets one of its own.
        QTest::newRow("the parent's end tag comes first")
            << html << u"<li><p|</li>"_s << u">"_s << u"<li><p>|</p></li>"_s;
        QTest::newRow("in an attribute value") << html << u"<a title=\"x|"_s << u">"_s << u"<a title=\"x>|"_s;
        QTest::newRow("in a comment") << html << u"<!-- <b|"_s << u">"_s << u"<!-- <b>|"_s;
        // The content of a script is not markup, so "<b" is a comparison there and no tag.
        QTest::newRow("in a script") << html << u"<script>if (a <b|"_s << u">"_s << u"<script>if (a <b>|"_s;
        QTest::newRow("a script's own start tag") << html << u"<script|"_s << u">"_s << u"<script>|</script>"_s;
        QTest::newRow("in a PHP block") << SourceLanguage::Php << u"<?php if ($a |"_s << u">"_s << u"<?php if ($a >|"_s;
        QTest::newRow("after a PHP block")
            << SourceLanguage::Php << u"<?php $a = 1; ?><b|"_s << u">"_s << u"<?php $a = 1; ?><b>|</b>"_s;
        QTest::newRow("doctype") << html << u"<!DOCTYPE html|"_s << u">"_s << u"<!DOCTYPE html>|"_s;
        QTest::newRow("in a style sheet file") << css << u"<b|"_s << u">"_s << u"<b>|"_s;
        QTest::newRow("after an end tag") << html << u"<b>x</b|"_s << u">"_s << u"<b>x</b>|"_s;
        // Only the caret moves: the typed "</" takes the place of the one already there.
        QTest::newRow("'</' before the element's end tag moves into it")
            << html << u"<p>Text|</p>"_s << u"</"_s << u"<p>Text</|p>"_s;
        // The innermost open element is the b, while the end tag ahead is the p's, so "</b>" is
        // written in full.
        QTest::newRow("'</' before another element's end tag completes")
            << html << u"<p><b>x|</p>"_s << u"</"_s << u"<p><b>x</b>|</p>"_s;

        // Two breaks go in: the caret's line gets one tab more than the li, and the end tag gets a
        // line of its own at the li's depth.
        QTest::newRow("Return between the tags opens a line")
            << html << u"<ul>\n\t<li|"_s << u">↵"_s << u"<ul>\n\t<li>\n\t\t|\n\t</li>"_s;
        // Only one break goes in, and "</div>" stays right behind the caret. The two tabs match
        // the div and the p, both still open.
        QTest::newRow("Return before another element's end tag indents as usual")
            << html << u"<div><p>|</div>"_s << u"↵"_s << u"<div><p>\n\t\t|</div>"_s;
        QTest::newRow("Return with text between the tags indents as usual")
            << html << u"<p>x|</p>"_s << u"↵"_s << u"<p>x\n\t|</p>"_s;

        // Abbreviations.
        QTest::newRow("Tab expands, caret in the first empty spot")
            << html << u"ul>li*2|"_s << u"⇥"_s << u"<ul>\n\t<li>|</li>\n\t<li></li>\n</ul>"_s;
        // The first Tab expands, the second jumps from the first li to the second.
        QTest::newRow("Tab visits the next empty spot")
            << html << u"ul>li*2|"_s << u"⇥a⇥b"_s << u"<ul>\n\t<li>a</li>\n\t<li>b|</li>\n</ul>"_s;
        // The stops are the href value, the content, and the end of the expansion. Only the fourth
        // Tab, with no stop left, writes a tab character.
        QTest::newRow("past the last spot to the end, then Tab indents again")
            << html << u"a|"_s << u"⇥x⇥y⇥⇥"_s << u"<a href=\"x\">y</a>\t|"_s;
        QTest::newRow("indented to its line")
            << html << u"<body>\n\tp.intro|\n</body>"_s << u"⇥"_s << u"<body>\n\t<p class=\"intro\">|</p>\n</body>"_s;
        // With the spots gone, the second Tab is an ordinary one and writes a tab where the caret
        // stands.
        QTest::newRow("Escape ends the spots")
            << html << u"ul>li*2|"_s << u"⇥⎋⇥"_s << u"<ul>\n\t<li>\t|</li>\n\t<li></li>\n</ul>"_s;
        // Up takes the caret to the line "x", outside the expansion, so Tab indents there instead
        // of jumping to the second p.
        QTest::newRow("the caret taken out of the expansion ends the spots")
            << html << u"x\np*2|"_s << u"⇥↑⇥"_s << u"x\t|\n<p></p>\n<p></p>"_s;
        QTest::newRow("a plain word: Tab indents") << html << u"hello|"_s << u"⇥"_s << u"hello\t|"_s;
        QTest::newRow("in a script file: Tab indents") << SourceLanguage::JavaScript << u"p|"_s << u"⇥"_s << u"p\t|"_s;
        QTest::newRow("CSS value") << css << u"a {\n\tm10-20|\n}"_s << u"⇥"_s << u"a {\n\tmargin: 10px 20px;|\n}"_s;
        // The bare property leaves its value empty as a spot; the second Tab then leaves it and
        // lands behind the semicolon.
        QTest::newRow("CSS bare property, then its value")
            << css << u"a { bgc|"_s << u"⇥red⇥"_s << u"a { background-color: red;|"_s;
        QTest::newRow("CSS in a style element")
            << html << u"<style>\n\tb { df|"_s << u"⇥"_s << u"<style>\n\tb { display: flex;|"_s;
        // Outside a block the word is a selector, so it is not expanded, although the same letter
        // is an abbreviation in HTML.
        QTest::newRow("CSS selector: Tab indents") << css << u"p|"_s << u"⇥"_s << u"p\t|"_s;
    }

    void keys()
    {
        QFETCH(SourceLanguage, file);
        QFETCH(QString, before);
        QFETCH(QString, keys);
        QFETCH(QString, after);
        const Marked start = unmark(before);
        EditorWindow w(start.text);
        w.model->setFileLanguage(file);
        // The window has to be active before setFocus() can give the view the keyboard focus.
        QVERIFY(w.showActive());
        w.view()->setFocus();
        // The selection is set last, just before typing, on the text without its marks, which is
        // what the positions of unmark() refer to.
        select(w.view(), start);

        type(w.view(), keys);

        QCOMPARE(marked(w.view()), after);
        // The model must have followed each edit made in the view.
        QCOMPARE(w.model->text(), w.view()->text());
    }

    // Either typing aid on or off, a close tag typed in full is there once.
    void oneEndTagWithEitherSetting_data()
    {
        QTest::addColumn<bool>("completes");
        QTest::addColumn<bool>("closesOnGreater");
        QTest::newRow("both on") << true << true;
        // Here the end tag appears on "</", so the name and the '>' typed after it have to pass
        // over what was filled in.
        QTest::newRow("only '</'") << true << false;
        QTest::newRow("only '>'") << false << true;
        QTest::newRow("both off") << false << false;
    }

    void oneEndTagWithEitherSetting()
    {
        QFETCH(bool, completes);
        QFETCH(bool, closesOnGreater);
        EditorWindow w(u"<body>\n</body>"_s);
        w.view()->setCompletesCloseTags(completes);
        w.view()->setClosesTagsOnGreater(closesOnGreater);
        // Position 6 is right behind "<body>", before the line break.
        w.view()->setSelectedRange({6, 0});
        type(w.view(), u"<p><a href=\"/\">Start</a> page</p>"_s);
        QCOMPARE(marked(w.view()), u"<body><p><a href=\"/\">Start</a> page</p>|\n</body>"_s);
    }

    // An end tag far after the caret closes the element as one near it does, also where the
    // stretches the text after the caret is read in cut through it.
    void alreadyClosedFarAhead_data()
    {
        QTest::addColumn<int>("distance"); // from the caret to the end tag
        QTest::addColumn<bool>("closed");
        QTest::newRow("near") << 10 << true;
        // The end tag covers the offsets 16382 to 16385 from the caret, so a cut at 16384 falls
        // between "</" and "p>".
        QTest::newRow("across the first stretch's end") << 16 * 1024 - 2 << true;
        QTest::newRow("far") << 200 * 1024 << true;
        // A "</p>" does exist further on, but behind "</div>", so it cannot close this p and a new
        // one is expected.
        QTest::newRow("far, but the parent ends first") << 200 * 1024 << false;
    }

    void alreadyClosedFarAhead()
    {
        QFETCH(int, distance);
        QFETCH(bool, closed);
        const QString filler(distance, u'x');
        const QString end = closed ? u"</p></div>"_s : u"</div></p>"_s;
        EditorWindow w(u"<div><p"_s + filler + end);
        // "<div><p" is 7 characters long, so the caret stands between the tag name and the filler,
        // and the typed '>' separates them.
        w.view()->setSelectedRange({7, 0});
        type(w.view(), u">"_s);
        QCOMPARE(w.view()->text(), u"<div><p>"_s + (closed ? QString() : u"</p>"_s) + filler + end);
    }

    // The end tag comes with the '>' in one undo step, and the text keeps what was typed.
    void closeOnGreaterUndo()
    {
        EditorWindow w(u"<p"_s);
        w.view()->moveCursor(QTextCursor::End);
        type(w.view(), u">"_s);
        QCOMPARE(w.view()->text(), u"<p></p>"_s);
        // A single undo must take away the end tag and the '>' together.
        w.view()->undo();
        QCOMPARE(marked(w.view()), u"<p|"_s);
        // Typed again, the end tag typed anyway is moved over.
        type(w.view(), u"></"_s);
        // After '>' and '<' the text is "<p><</p>"; the '/' then drops the extra '<' and moves the
        // caret into the end tag.
        QCOMPARE(marked(w.view()), u"<p></|p>"_s);
        // The rest of the end tag, "p>", is still to be typed over.
        QVERIFY(w.view()->isTypingOver());
        // This undoes the '/' alone, so the typed '<' comes back in front of the untouched end
        // tag.
        w.view()->undo();
        QCOMPARE(marked(w.view()), u"<p><|</p>"_s);
    }

    // One undo gives the abbreviation back, the caret after it, and ends the empty spots.
    void undoRestoresTheAbbreviation()
    {
        EditorWindow w(u"<body>\n\tnav>a*2\n</body>"_s);
        // 6 for "<body>", 2 for the break and the tab, and 7 for "nav>a*2" make 15, the end of the
        // abbreviation.
        w.view()->setSelectedRange({15, 0});
        type(w.view(), u"⇥x"_s);
        QVERIFY(w.view()->hasTabStops());
        QCOMPARE(w.view()->text(), u"<body>\n\t<nav><a href=\"x\"></a><a href=\"\"></a></nav>\n</body>"_s);
        // The first undo takes back the typed x, the second the expansion.
        type(w.view(), u"««"_s);
        QCOMPARE(marked(w.view()), u"<body>\n\tnav>a*2|\n</body>"_s);
        QVERIFY(!w.view()->hasTabStops());
    }

    // An edit outside the expansion ends its empty spots; edits inside them keep them.
    void editOutsideEndsTheSpots()
    {
        EditorWindow w(u"x\n"_s);
        w.view()->moveCursor(QTextCursor::End);
        type(w.view(), u"p*2⇥"_s);
        QVERIFY(w.view()->hasTabStops());
        // The range {0, 0} inserts at the very start of the text, before the expansion, without
        // moving the caret there first.
        w.view()->insertTypedText(u"y"_s, {0, 0});
        QVERIFY(!w.view()->hasTabStops());
        QCOMPARE(w.view()->text(), u"yx\n<p></p>\n<p></p>"_s);
    }

    void wrapSelection_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("abbreviation");
        QTest::addColumn<QString>("after");

        QTest::newRow("a word in an element")
            << u"<p>A ^big| day</p>"_s << u"strong"_s << u"<p>A <strong>big</strong>| day</p>"_s;
        // A '*' without a number makes one item per selected line. The tab in front of "Two" is
        // not carried into its item; the new lines take their indentation from the line the
        // selection starts on.
        QTest::newRow("lines into items, indented to the line")
            << u"<body>\n\t^One\n\tTwo|\n</body>"_s << u"ul.menu>li*"_s
            << u"<body>\n\t<ul class=\"menu\">\n\t\t<li>One</li>\n\t\t<li>Two</li>\n\t</ul>|\n</body>"_s;
        QTest::newRow("a link's address is the first spot") << u"^Home|"_s << u"a"_s << u"<a href=\"|\">Home</a>"_s;
        QTest::newRow("no selection: the abbreviation at the caret") << u"x|"_s << u"p"_s << u"x<p>|</p>"_s;
        // ".x" names no element; inside a ul it becomes an li.
        QTest::newRow("implied names follow the element around")
            << u"<ul>\n\t^a\n\tb|\n</ul>"_s << u".x*"_s
            << u"<ul>\n\t<li class=\"x\">a</li>\n\t<li class=\"x\">b</li>|\n</ul>"_s;
        // The abbreviation ends in an operator with nothing after it. The selection has to survive
        // too, so it can be tried again.
        QTest::newRow("invalid: nothing changes") << u"^Home|"_s << u"p>"_s << u"^Home|"_s;
        QTest::newRow("inside a tag: nothing changes") << u"<a ^href|>"_s << u"b"_s << u"<a ^href|>"_s;
    }

    void wrapSelection()
    {
        QFETCH(QString, before);
        QFETCH(QString, abbreviation);
        QFETCH(QString, after);
        const Marked start = unmark(before);
        EditorWindow w(start.text);
        select(w.view(), start);
        const bool changed = w.view()->wrapSelection(abbreviation);
        QCOMPARE(marked(w.view()), after);
        // The return value has to agree with whether the text really changed.
        QCOMPARE(changed, start.text != w.view()->text());
        // Wrapping is one undo step, even where it rewrites several lines.
        if (changed) {
            w.view()->undo();
            QCOMPARE(w.view()->text(), start.text);
        }
    }

    // The command asks in a bar under the code: an invalid abbreviation is named and changes
    // nothing, Return wraps, Escape leaves the text as it was; the focus goes back to the code.
    void wrapThroughTheBar()
    {
        EditorWindow w(u"One\nTwo"_s);
        QVERIFY(w.showActive());
        w.view()->setFocus();
        // The 7 characters are both words and the break between them, which makes two lines to
        // wrap.
        w.view()->setSelectedRange({0, 7});
        AbbreviationBar *bar = w.pane->abbreviationBar();
        w.model->wrapWithAbbreviation();
        QVERIFY(bar->isVisible());
        // The bar is visible at once, but the focus may arrive only after events are processed,
        // hence the wait.
        QTRY_VERIFY(bar->field()->hasFocus());

        QTest::keyClicks(bar->field(), u"ol>"_s);
        QTest::keyClick(bar->field(), Qt::Key_Return);
        // The bar stays open after a failed try, so the abbreviation can be corrected in place.
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->message(), u"Keine gültige Abkürzung"_s);
        QCOMPARE(w.view()->text(), u"One\nTwo"_s);

        // Removing the '>' leaves "ol", and the next keys make it "ol>li*".
        QTest::keyClick(bar->field(), Qt::Key_Backspace);
        QTest::keyClicks(bar->field(), u">li*"_s);
        // Editing the field clears the message, before Return is pressed again.
        QVERIFY(bar->message().isEmpty());
        QTest::keyClick(bar->field(), Qt::Key_Return);
        QVERIFY(!bar->isVisible());
        QCOMPARE(w.view()->text(), u"<ol>\n\t<li>One</li>\n\t<li>Two</li>\n</ol>"_s);
        QCOMPARE(w.model->text(), w.view()->text());
        // The focus must return to the code without a click.
        QTRY_VERIFY(w.view()->hasFocus());

        w.model->wrapWithAbbreviation();
        QCOMPARE(bar->field()->text(), u"ol>li*"_s); // kept for the next time
        QTest::keyClick(bar->field(), Qt::Key_Escape);
        QVERIFY(!bar->isVisible());
        QCOMPARE(w.view()->text(), u"<ol>\n\t<li>One</li>\n\t<li>Two</li>\n</ol>"_s);
    }
};

// Widgets need a full QApplication, which this macro creates.
QTEST_MAIN(TestAbbreviationKeys)
#include "tst_abbreviationkeys.moc"
