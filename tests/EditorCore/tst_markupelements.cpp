/*
 * Checks how an HTML source is split into elements and how an element is addressed by its
 * lower-case name and a zero-based ordinal among elements of that name. The table rows hold a
 * source with a '|' in it and the place expected at that offset, and placeAt() turns a row into
 * one lookup. The other two tests use a fixed page: one walks the whole element list and looks its
 * entries up again by their place, the other pins source offsets and the parent of single
 * elements.
 */
#include "EditorCore/MarkupElements.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TstMarkupelements : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds the table of a test by the slot name plus _data, so the two must be renamed
    // together.
    void placeAt_data();
    void placeAt();
    void findsEveryElementByItsPlace();
    void elementSource();
};

void TstMarkupelements::placeAt_data()
{
    QTest::addColumn<QString>("source");   // '|' marks the offset
    QTest::addColumn<QString>("expected"); // "name ordinal", empty for none

    const auto row = [](const char *name, const char16_t *source, const char *expected) {
        QTest::newRow(name) << QString::fromUtf16(source) << QString::fromLatin1(expected);
    };
    row("innermost element", u"<div><p>a|b</p></div>", "p 0");
    row("second element of its name", u"<p>a</p><p>b|</p>", "p 1");
    row("inside the start tag", u"<div><p cl|ass=\"x\">t</p></div>", "p 0");
    row("just before the start tag", u"<div>|<p>t</p></div>", "p 0");
    row("just before the end tag", u"<div><p>t|</p></div>", "p 0");
    row("just after the end tag", u"<div><p>t</p>|</div>", "div 0");
    row("html, head and body have no place", u"<html><body>a|</body></html>", "");
    row("in the head", u"<html><head><title>T|</title></head></html>", "title 0");
    row("after a void element", u"<p>a<br>|b</p>", "p 0");
    row("in a void element", u"<p>a<b|r>b</p>", "br 0");
    row("upper-case names", u"<DIV><P>x|</P></DIV>", "p 0");
    row("markup in a script is text", u"<script>var s = \"<p>\";</script><p>x|</p>", "p 0");
    row("markup in a style is text", u"<style>/* <p> */</style><p>x|</p>", "p 0");
    row("markup in a title is text", u"<title><p>t</title><p>|</p>", "p 0");
    row("markup in a text area is text", u"<textarea><p></textarea><p>|</p>", "p 0");
    row("markup in a comment is text", u"<!-- <p> --><p>|</p>", "p 0");
    row("a template's content is not counted", u"<template><p>a</p></template><p>|b</p>", "p 0");
    row("in a template's content", u"<template><p>a|</p></template>", "template 0");
    row("a block closes the paragraph", u"<p>a<div>|b</div>", "div 0");
    // The div has already ended the p, so the offset after the div's end tag lies in no element
    // that has a place.
    row("after a block that closed the paragraph", u"<p>a<div>b</div>c|", "");
    // The div closed p 0, the stray end tag then makes an empty p 1, and the paragraph written
    // after it becomes p 2.
    row("a stray </p> makes a paragraph", u"<p>a<div>b</div></p><p>|c</p>", "p 2");
    row("a table closes a paragraph with a doctype", u"<!DOCTYPE html><p>a<table></table>b|", "");
    row("a table stays in a paragraph without one", u"<p>a<table></table>b|", "p 0");
    row("list items close each other", u"<ul><li>a<li>b|</ul>", "li 1");
    row("a nested list keeps its item open", u"<ul><li>a<ul><li>b</ul>c|</ul>", "li 0");
    row("cells close each other", u"<table><tr><td>a<td>b|</table>", "td 1");
    row("a row closes the row before it and its cell", u"<table><tr><td>a<tr>|x<td>b</table>", "tr 1");
    // The row added around the first cell does not count, so the tr written in the source still
    // has ordinal 0.
    row("a row closes a cell whose row the parser adds", u"<table><td>a<tr>|b</table>", "tr 0");
    row("a table section closes the one before it", u"<table><thead><tr><td>a<tbody>|x<tr></table>", "tbody 0");
    row("a heading closes a heading", u"<h1>a<h2>b|", "h2 0");
    row("options close each other", u"<select><option>a<option>b|</select>", "option 1");
    row("an option group closes the option and the group before it",
        u"<select><optgroup><option>a<optgroup>|b</select>", "optgroup 1");
    row("ruby annotations close each other", u"<ruby>a<rt>b<rp>(|</ruby>", "rp 0");
    row("a list item in a nested list leaves the outer one", u"<ul><li>a<ol><li>b|</ol></ul>", "li 1");
    row("self-closing in SVG", u"<svg><path/><circle/>|</svg>", "svg 0");
    row("self-closing ignored in HTML", u"<div/><span>|</span>", "span 0");
    row("an unclosed element runs to the end", u"<div><span>ab|", "span 0");
    row("an end tag closes what it contains", u"<section><div><span>a</div>b|</section>", "section 0");
    row("an end tag without its element is ignored", u"<div>a</span>b|</div>", "div 0");
    row("an unterminated tag", u"<div><p class=\"x|", "p 0");
}

void TstMarkupelements::placeAt()
{
    QFETCH(QString, source);
    QFETCH(QString, expected);
    // The index of the marker becomes the offset once the marker is removed. In the first row it
    // is 9, which then lies between a and b. A row without a marker would give -1.
    const qsizetype offset = source.indexOf(u'|');
    source.remove(offset, 1);
    const std::optional<MarkupElementPlace> place = MarkupElements(source).placeAt(offset);
    QCOMPARE(place ? u"%1 %2"_s.arg(place->name).arg(place->ordinal) : QString(), expected);
}

void TstMarkupelements::findsEveryElementByItsPlace()
{
    const QString page = u"<!DOCTYPE html><html><head><title>T</title><link rel=stylesheet href=a.css></head><body>"
                         u"<h1 id=top>Kopf</h1><p>Eins <b>zwei</b> <i>drei</i></p><p>vier<br>fünf</p>"
                         u"<ul><li>a<li>b<li><p>c</ul><svg><g><rect/></g></svg></body></html>"_s;
    const MarkupElements elements(page);
    // The count includes html, head and body, the void link and br, and the three SVG elements.
    QCOMPARE(elements.elements().size(), size_t(19));
    for (const MarkupElements::Element &element : elements.elements()) {
        // Compares addresses, so find() has to return the entry of this very list, and the loop
        // variable has to stay a reference. Two entries sharing a place would fail here as well.
        QCOMPARE(elements.find(element.place), &element);
        QCOMPARE(page.mid(element.tagStart + 1, element.place.name.size()).toLower(), element.place.name);
    }
    // The page has three p elements, ordinals 0 to 2, the last one inside a list item. So 3 is the
    // first ordinal past the end.
    QCOMPARE(elements.find({u"p"_s, 3}), nullptr);
    QCOMPARE(elements.find({u"p"_s, -1}), nullptr);
    QCOMPARE(elements.find({u"blink"_s, 0}), nullptr);
}

void TstMarkupelements::elementSource()
{
    const QString page = u"<div><p class=a>Text</p><p>offen</div>"_s;
    const MarkupElements elements(page);
    const MarkupElements::Element *first = elements.find({u"p"_s, 0});
    QVERIFY(first);
    // The start tag takes units 5 to 15, the text 16 to 19 and the end tag 20 to 23. So end is
    // exclusive and counts the end tag in.
    QCOMPARE(first->tagStart, 5);
    QCOMPARE(first->contentStart, 16);
    QCOMPARE(first->end, 24);
    QVERIFY(first->closedByEndTag);
    // Closed by the end tag of the element around it: up to that tag.
    const MarkupElements::Element *second = elements.find({u"p"_s, 1});
    QVERIFY(second);
    QCOMPARE(page.mid(second->contentStart, second->end - second->contentStart), u"offen"_s);
    QVERIFY(!second->closedByEndTag);
    // The parent is kept as an index into elements(), not as a pointer.
    QCOMPARE(elements.elements()[size_t(second->parent)].place.name, u"div"_s);
}

QTEST_GUILESS_MAIN(TstMarkupelements)
#include "tst_markupelements.moc"
