/*
 * Checks how abbreviations expand into HTML and CSS, comparing the results with tables of expected
 * text. An expansion carries its text and the offsets of its stops, and sometimes the range it
 * replaces; the helpers fold text and stops into one string with '|' marks, so a single comparison
 * covers both. QtTest runs each function ending in _data first and then calls its namesake once
 * per row. Three tables feed an abbreviation straight to the library, while the caret tests hand
 * over a whole text and a position, and so also cover finding the abbreviation and its context.
 */
#include "EditorCore/Abbreviations.h"
#include "EditorCore/DocumentTemplate.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The expansion's text with '|' at each of its stops.
QString withStops(const AbbreviationExpansion &e)
{
    QString text = e.text;
    // Goes from the last stop to the first, because each insertion shifts what follows it: with
    // stops 3 and 7, marking 3 first would leave 7 one place short. This relies on the stops being
    // in ascending order.
    for (auto it = e.stops.crbegin(); it != e.stops.crend(); ++it)
        text.insert(*it, u'|');
    return text;
}

// '|' in `marked` is the caret; the text without it and the caret's offset.
std::pair<QString, qsizetype> caretText(const QString &marked)
{
    // The text must contain a '|'. Without one the caret would be -1, which is no valid offset.
    // Only the first '|' is removed.
    const qsizetype caret = marked.indexOf(u'|');
    return {QString(marked).remove(caret, 1), caret};
}

} // namespace

// A Q_OBJECT class declared in a .cpp file needs its moc output included at the end of that file,
// or the slots below would not link.
class TstAbbreviations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void markup_data();
    void markup();
    void style_data();
    void style();
    void expandAt_data();
    void expandAt();
    void documentSkeleton();
    void wrap_data();
    void wrap();
};

void TstAbbreviations::markup_data()
{
    QTest::addColumn<QString>("abbreviation");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("expected"); // '|' marks the stops; "-" for no expansion

    // The values are streamed in the order in which the columns were added; QtTest checks their
    // count and types as the rows are read. An empty parent stands for no known parent element.
    const auto row = [](const char *name, const QString &abbreviation, const QString &parent, const QString &expected) {
        QTest::newRow(name) << abbreviation << parent << expected;
    };
    row("element", u"p"_s, {}, u"<p>|</p>"_s);
    row("void element", u"br"_s, {}, u"<br>"_s);
    row("default attributes", u"a"_s, {}, u"<a href=\"|\">|</a>"_s);
    row("id and classes", u"div#main.a.b"_s, {}, u"<div id=\"main\" class=\"a b\">|</div>"_s);
    row("implied div", u".box"_s, {}, u"<div class=\"box\">|</div>"_s);
    row("implied li in a list", u".item"_s, u"ul"_s, u"<li class=\"item\">|</li>"_s);
    row("implied td in a row", u"#c"_s, u"tr"_s, u"<td id=\"c\">|</td>"_s);
    row("implied option in a select", u".o"_s, u"select"_s, u"<option class=\"o\">|</option>"_s);
    row("implied span in an inline element", u".x"_s, u"em"_s, u"<span class=\"x\">|</span>"_s);
    row("implied names follow their parent", u"ul>.i*2"_s, {},
        u"<ul>\n\t<li class=\"i\">|</li>\n\t<li class=\"i\">|</li>\n</ul>"_s);
    row("attributes", u"input[type=email name='e mail' required]"_s, {},
        u"<input type=\"email\" name=\"e mail\" required>"_s);
    // Two stops: the empty value and the empty content. An attribute with a value, as in the next
    // row, leaves only the content to fill in.
    row("empty attribute value is a stop", u"div[data-x=]"_s, {}, u"<div data-x=\"|\">|</div>"_s);
    row("given attribute replaces a default", u"a[href=/]"_s, {}, u"<a href=\"/\">|</a>"_s);
    row("text", u"p{Hello world}"_s, {}, u"<p>Hello world</p>"_s);
    row("child", u"ul>li"_s, {}, u"<ul>\n\t<li>|</li>\n</ul>"_s);
    row("sibling blocks on lines of their own", u"h1+p"_s, {}, u"<h1>|</h1>\n<p>|</p>"_s);
    row("inline siblings share a line", u"b+i"_s, {}, u"<b>|</b><i>|</i>"_s);
    row("inline child stays on its parent's line", u"li>a"_s, {}, u"<li><a href=\"|\">|</a></li>"_s);
    // Each ^ goes up one level from where the last element stands: span is in p, so h2 becomes p's
    // sibling inside div.
    row("climbing", u"div>p>span^h2"_s, {}, u"<div>\n\t<p><span>|</span></p>\n\t<h2>|</h2>\n</div>"_s);
    row("climbing twice", u"div>section>p^^footer"_s, {},
        u"<div>\n\t<section>\n\t\t<p>|</p>\n\t</section>\n</div>\n<footer>|</footer>"_s);
    row("climbing past the top stays at the top", u"p^^^h1"_s, {}, u"<p>|</p>\n<h1>|</h1>"_s);
    row("multiplied", u"ul>li*3"_s, {}, u"<ul>\n\t<li>|</li>\n\t<li>|</li>\n\t<li>|</li>\n</ul>"_s);
    row("numbering", u"li.item$*3"_s, {},
        u"<li class=\"item1\">|</li>\n<li class=\"item2\">|</li>\n<li class=\"item3\">|</li>"_s);
    // The run of $ sets the least number of digits, so $$$ turns 1 into 001.
    row("padded numbering", u"p#n$$$*2"_s, {}, u"<p id=\"n001\">|</p>\n<p id=\"n002\">|</p>"_s);
    row("numbering down", u"p{$}*3@-"_s, {}, u"<p>3</p>\n<p>2</p>\n<p>1</p>"_s);
    row("numbering from a start", u"p{$}*2@5"_s, {}, u"<p>5</p>\n<p>6</p>"_s);
    // The number after @- is the lowest, not the first: two copies ending at 5 start at 5 + 2 - 1
    // = 6.
    row("numbering down to a start", u"p{$}*2@-5"_s, {}, u"<p>6</p>\n<p>5</p>"_s);
    row("children numbered by their multiplied parent", u"ul>li*2>a{Item $}"_s, {},
        u"<ul>\n\t<li><a href=\"|\">Item 1</a></li>\n\t<li><a href=\"|\">Item 2</a></li>\n</ul>"_s);
    // The name is looked up with its number filled in: h$ becomes the known h1 and h2, whereas
    // item$ further down becomes no known element and is refused.
    row("numbered names", u"h$*2"_s, {}, u"<h1>|</h1>\n<h2>|</h2>"_s);
    row("group", u"div>(header>h1)+main"_s, {},
        u"<div>\n\t<header>\n\t\t<h1>|</h1>\n\t</header>\n\t<main>|</main>\n</div>"_s);
    row("multiplied group", u"dl>(dt+dd)*2"_s, {},
        u"<dl>\n\t<dt>|</dt>\n\t<dd>|</dd>\n\t<dt>|</dt>\n\t<dd>|</dd>\n</dl>"_s);
    row("text next to elements", u"p>{Click }+a{here}"_s, {}, u"<p>Click <a href=\"|\">here</a></p>"_s);
    // The hyphen makes an unknown name acceptable as a custom element; a plain unknown word such
    // as hello is refused.
    row("custom element", u"my-card"_s, {}, u"<my-card>|</my-card>"_s);
    row("table", u"table>tr*2>td*2"_s, {},
        u"<table>\n\t<tr>\n\t\t<td>|</td>\n\t\t<td>|</td>\n\t</tr>\n\t<tr>\n\t\t<td>|</td>\n\t\t<td>|</td>\n\t</tr>\n</table>"_s);
    // Invalid abbreviations expand to nothing, so the text stays as typed.
    row("invalid: a plain word", u"hello"_s, {}, u"-"_s);
    row("invalid: unknown element with a class", u"Mr.Smith"_s, {}, u"-"_s);
    row("invalid: trailing operator", u"ul>"_s, {}, u"-"_s);
    row("invalid: unclosed group", u"(p+p"_s, {}, u"-"_s);
    row("invalid: unclosed attribute", u"a[href"_s, {}, u"-"_s);
    row("invalid: unclosed text", u"p{hi"_s, {}, u"-"_s);
    row("invalid: empty class", u"p."_s, {}, u"-"_s);
    row("invalid: name from a digit", u"3.5"_s, {}, u"-"_s);
    row("invalid: bare count", u"*3"_s, {}, u"-"_s);
    row("invalid: child of a group", u"(p)>b"_s, {}, u"-"_s);
    row("invalid: stray closing bracket", u"p)"_s, {}, u"-"_s);
    row("invalid: numbered unknown name", u"item$*2"_s, {}, u"-"_s);
    row("invalid: absurd count", u"p*100000"_s, {}, u"-"_s);
}

void TstAbbreviations::markup()
{
    QFETCH(QString, abbreviation);
    QFETCH(QString, parent);
    QFETCH(QString, expected);
    const std::optional<AbbreviationExpansion> e = Abbreviations::expandMarkup(abbreviation, {}, parent);
    // No expansion is turned into "-", so valid and invalid rows share one comparison and the
    // empty optional is never dereferenced.
    QCOMPARE(e ? withStops(*e) : u"-"_s, expected);
    // The whole abbreviation must count as consumed; an expansion of just a leading part would
    // report a shorter length.
    if (e)
        QCOMPARE(e->length, abbreviation.size());
}

void TstAbbreviations::style_data()
{
    QTest::addColumn<QString>("abbreviation");
    QTest::addColumn<QString>("expected"); // '|' marks the stops; "-" for none

    const auto row = [](const char *name, const QString &abbreviation, const QString &expected) {
        QTest::newRow(name) << abbreviation << expected;
    };
    row("number with px", u"m10"_s, u"margin: 10px;"_s);
    row("two values", u"p10-20"_s, u"padding: 10px 20px;"_s);
    // Here auto is not accepted as a second value after the dash, so the whole abbreviation yields
    // nothing.
    row("four values", u"m0-auto"_s, u"-"_s);
    row("percent", u"w100p"_s, u"width: 100%;"_s);
    row("em and rem", u"fs1.5r"_s, u"font-size: 1.5rem;"_s);
    // The default unit depends on how the number is written: whole numbers take px, those with a
    // decimal point em. A missing leading zero is added, so .5 becomes 0.5em.
    row("a float takes em", u"ti.5"_s, u"text-indent: 0.5em;"_s);
    row("zero has no unit", u"mt0"_s, u"margin-top: 0;"_s);
    row("negative", u"m-5"_s, u"margin: -5px;"_s);
    // The first dash separates the values and the second is the sign of the 5.
    row("negative second value", u"m10--5"_s, u"margin: 10px -5px;"_s);
    row("named unit", u"h100vh"_s, u"height: 100vh;"_s);
    row("unitless property", u"z10"_s, u"z-index: 10;"_s);
    row("line height keeps its number", u"lh1.5"_s, u"line-height: 1.5;"_s);
    row("keyword declaration", u"df"_s, u"display: flex;"_s);
    row("another keyword declaration", u"posa"_s, u"position: absolute;"_s);
    row("bare property", u"m"_s, u"margin: |;"_s);
    row("colour", u"bgc#fff"_s, u"background-color: #fff;"_s);
    // Short colours are filled up by repetition: one digit three times to make #fff, two digits
    // three times to make #e0e0e0.
    row("short colour", u"c#f"_s, u"color: #fff;"_s);
    row("two-digit colour", u"c#e0"_s, u"color: #e0e0e0;"_s);
    row("important", u"m10!"_s, u"margin: 10px !important;"_s);
    row("important keyword", u"dn!"_s, u"display: none !important;"_s);
    row("invalid: unknown", u"qqq"_s, u"-"_s);
    row("invalid: bad unit", u"m10zz"_s, u"-"_s);
    row("invalid: bad colour", u"c#ggg"_s, u"-"_s);
    row("invalid: five-digit colour", u"c#12345"_s, u"-"_s);
    row("invalid: a bare bang", u"!"_s, u"-"_s);
}

void TstAbbreviations::style()
{
    QFETCH(QString, abbreviation);
    QFETCH(QString, expected);
    const std::optional<AbbreviationExpansion> e = Abbreviations::expandStyle(abbreviation);
    QCOMPARE(e ? withStops(*e) : u"-"_s, expected);
}

void TstAbbreviations::expandAt_data()
{
    QTest::addColumn<QString>("text"); // '|' marks the caret
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("expected"); // the whole text after expanding, '|' at the stops; "-" for none

    // The language travels as an int, a type QtTest can store without registering the enum; the
    // test casts it back.
    const auto row = [](const char *name, const QString &text, SourceLanguage language, const QString &expected) {
        QTest::newRow(name) << text << int(language) << expected;
    };
    const auto html = SourceLanguage::Html;
    const auto css = SourceLanguage::Css;
    row("at the start", u"ul>li*2|"_s, html, u"<ul>\n\t<li>|</li>\n\t<li>|</li>\n</ul>"_s);
    // Lines after the first get the indentation of the line the abbreviation stands on, here one
    // tab on top of the list's own.
    row("indented to the line", u"<body>\n\tul>li|\n</body>"_s, html,
        u"<body>\n\t<ul>\n\t\t<li>|</li>\n\t</ul>\n</body>"_s);
    // The parent comes from the text before the caret: the open ul makes the implied element an
    // li. A tag's end may directly precede an abbreviation, unlike the comma in the "glued to a
    // word" row.
    row("right after a tag", u"<ul>.a|</ul>"_s, html, u"<ul><li class=\"a\">|</li></ul>"_s);
    row("after a word", u"<p>Some p|</p>"_s, html, u"<p>Some <p>|</p></p>"_s);
    // A space normally ends the abbreviation on its left, but not inside braces, so all of p{a b}
    // is taken and x stays.
    row("text with spaces in braces", u"x p{a b}|"_s, html, u"x <p>a b</p>"_s);
    row("css in a style element", u"<style>a { m10|</style>"_s, html, u"<style>a { margin: 10px;</style>"_s);
    row("css after a semicolon", u"a {\n\tdf;\n\tp5|\n}"_s, css, u"a {\n\tdf;\n\tpadding: 5px;\n}"_s);
    row("css: bare abbreviation", u"a { m|"_s, css, u"a { margin: |;"_s);
    row("php file outside php", u"<?php echo 1; ?>\np|"_s, SourceLanguage::Php, u"<?php echo 1; ?>\n<p>|</p>"_s);
    row("no: a plain word", u"<p>hello|</p>"_s, html, u"-"_s);
    row("no: glued to a word", u"<p>word,p|</p>"_s, html, u"-"_s);
    row("no: inside a start tag", u"<div p|"_s, html, u"-"_s);
    row("no: in an attribute value", u"<a title=\"p|"_s, html, u"-"_s);
    row("no: in a comment", u"<!-- ul>li|"_s, html, u"-"_s);
    row("no: in a script", u"<script>p|"_s, html, u"-"_s);
    row("no: in a script file", u"p|"_s, SourceLanguage::JavaScript, u"-"_s);
    row("no: css selector", u"p|"_s, css, u"-"_s);
    row("no: css after a closing brace", u"a { }\nm10|"_s, css, u"-"_s);
    row("no: css in a comment", u"a { /* m10|"_s, css, u"-"_s);
    row("no: css in a string", u"a { content: \"m10|"_s, css, u"-"_s);
    row("no: css in a value", u"a { margin: m10|"_s, css, u"-"_s);
    row("no: empty", u"<p>|"_s, html, u"-"_s);
}

void TstAbbreviations::expandAt()
{
    QFETCH(QString, text);
    QFETCH(int, language);
    QFETCH(QString, expected);
    const auto [plain, caret] = caretText(text);
    const std::optional<AbbreviationExpansion> e = Abbreviations::expandAt(plain, caret, SourceLanguage(language));
    if (!e) {
        QCOMPARE(u"-"_s, expected);
        return;
    }
    // The replaced range must end exactly at the caret, so nothing typed after it is touched.
    QCOMPARE(e->start + e->length, caret);
    QString result = plain;
    // The caret mark was removed beforehand, so each '|' in the result comes from a stop.
    result.replace(e->start, e->length, withStops(*e));
    QCOMPARE(result, expected);
}

void TstAbbreviations::documentSkeleton()
{
    const std::optional<AbbreviationExpansion> e = Abbreviations::expandAt(u"\t!"_s, 2, SourceLanguage::Html);
    QVERIFY(e);
    QCOMPARE(e->start, 1);
    // The new document's text, its empty body line indented, every line below the first
    // indented as the abbreviation's line, the caret on the body line.
    QString expected = DocumentTemplate::newHTML();
    expected.chop(1);
    // Must come before the general indentation below, which would put a tab between the two line
    // breaks and leave no "\n\n" to find.
    expected.replace(u"\n\n"_s, u"\n\t\t\n"_s);
    expected.replace(u"\n"_s, u"\n\t"_s);
    QCOMPARE(e->text, expected);
    QCOMPARE(e->stops.size(), 1);
    // The five characters are a line break, three tabs and the line break at the stop itself: the
    // caret sits at the end of the body line, after its own two tabs and one from the
    // abbreviation's line.
    QCOMPARE(e->text.sliced(e->stops.first() - 4, 5), u"\n\t\t\t\n"_s);
}

void TstAbbreviations::wrap_data()
{
    QTest::addColumn<QString>("abbreviation");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("expected"); // '|' at the stops; "-" for none

    QTest::newRow("innermost element") << u"div.box>p"_s << u"Hello"_s
                                       << u"<div class=\"box\">\n\t<p>Hello</p>\n</div>"_s;
    QTest::newRow("inline") << u"strong"_s << u"big"_s << u"<strong>big</strong>"_s;
    // A * without a count repeats the element per line of content. Blank lines make no item and
    // outer spaces are trimmed, so these four lines give three items.
    QTest::newRow("each line an item") << u"ul>li*"_s << u"One\n  Two\n\nThree"_s
                                       << u"<ul>\n\t<li>One</li>\n\t<li>Two</li>\n\t<li>Three</li>\n</ul>"_s;
    // The repetition belongs to li, but each line's text goes into the innermost element, the a.
    QTest::newRow("each line a link in an item")
        << u"ul>li*>a"_s << u"A\nB"_s
        << u"<ul>\n\t<li><a href=\"|\">A</a></li>\n\t<li><a href=\"|\">B</a></li>\n</ul>"_s;
    // Without a * the lines stay together in one element: a ends up one level inside the div and b
    // one deeper, as they stood to each other before.
    QTest::newRow("several lines stay lines") << u"div"_s << u"\ta\n\t\tb"_s << u"<div>\n\ta\n\t\tb\n</div>"_s;
    QTest::newRow("invalid abbreviation") << u"div>"_s << u"x"_s << u"-"_s;
}

void TstAbbreviations::wrap()
{
    QFETCH(QString, abbreviation);
    QFETCH(QString, content);
    QFETCH(QString, expected);
    const std::optional<AbbreviationExpansion> e = Abbreviations::wrapMarkup(abbreviation, content);
    QCOMPARE(e ? withStops(*e) : u"-"_s, expected);
}

// Runs the tests without creating an application object.
QTEST_APPLESS_MAIN(TstAbbreviations)
#include "tst_abbreviations.moc"
