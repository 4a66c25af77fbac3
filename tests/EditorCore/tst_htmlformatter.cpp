/*
 * Runs the HTML formatter on small inputs with exact expected texts, on pages from a folder and on
 * generated extremes, and checks that its different ways of reading a text agree. Table slots take
 * their rows from the _data function of the same name. format() and tryFormat() differ in a way
 * that several tests use: where the result would be too long, the first gives back the input and
 * the second an empty optional. The last test sets the route from raw bytes against decoding,
 * splitting line breaks, formatting and encoding one after the other.
 */
#include "EditorCore/DocumentTemplate.h"
#include "EditorCore/HTMLFormatter.h"
#include "EditorCore/TextDecoding.h"
#include "TestSupport/ReferenceFile.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

class TstHtmlformatter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void format_data();
    void format();
    void noBreakSpaces_data();
    void noBreakSpaces();
    void documentTemplateUnchanged();
    void goldenFiles_data();
    void goldenFiles();
    void deepNesting();
    void searchesThatFailRepeatedly();
    void absurdNestingLeavesTextAlone();
    void deepPageWithinTheBound();
    void manyBracesOnOneLineAreFormatted();
    void copiesReadLikeCharacters_data();
    void copiesReadLikeCharacters();
    void utf8FormatsAsItsDecodedText_data();
    void utf8FormatsAsItsDecodedText();
};

namespace {

// The folder of the formatter's golden files.
QString formatterData()
{
    return QStringLiteral(LARKSPUR_TEST_DATA "/formatter");
}

} // namespace

void TstHtmlformatter::format_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty document") << QString() << QString();
    QTest::newRow("white space only gives nothing, not even the final line feed") << u"  \n\n"_s << QString();
    QTest::newRow("final line feed is kept") << u"<p>a</p>\n"_s << u"<p>a</p>\n"_s;

    // Blocks and inline content.
    QTest::newRow("empty block container takes two lines") << u"<div></div>"_s << u"<div>\n</div>"_s;
    QTest::newRow("empty cell stays on one line") << u"<td></td>"_s << u"<td></td>"_s;
    // Line feeds between words count as spaces when a paragraph holds just inline content, so
    // source line breaks do not survive here; loose text further down keeps its lines.
    QTest::newRow("paragraph with inline content is joined onto one line")
        << u"<p>\n  Some long\n  text</p>"_s << u"<p>Some long text</p>"_s;
    QTest::newRow("list items nest one level")
        << u"<ul><li>a</li><li>b</li></ul>"_s << u"<ul>\n\t<li>a</li>\n\t<li>b</li>\n</ul>"_s;
    QTest::newRow("inline elements keep the paragraph on one line")
        << u"<p>Hello <b>big</b> world</p>"_s << u"<p>Hello <b>big</b> world</p>"_s;
    QTest::newRow("block child cascades a paragraph")
        << u"<p>Hi<button>x</button></p>"_s << u"<p>\n\tHi\n\t<button>x</button>\n</p>"_s;
    QTest::newRow("comment child cascades an inline-only element")
        << u"<p>a<!--c--></p>"_s << u"<p>\n\ta\n\t<!--c-->\n</p>"_s;
    // If the end were missed, the comment would swallow the paragraph after it, as an unterminated
    // one runs to the end of the text.
    QTest::newRow("an empty comment ends at its own -->")
        << u"<div><!----><p>x</p></div>"_s << u"<div>\n\t<!---->\n\t<p>x</p>\n</div>"_s;
    QTest::newRow("br and img stay in the text line") << u"a<br>b <img src=x.png> c"_s << u"a<br>b <img src=x.png> c"_s;
    QTest::newRow("meta and hr take their own lines")
        << u"a<hr>b<meta charset=utf-8>c"_s << u"a\n<hr>\nb\n<meta charset=utf-8>\nc"_s;
    QTest::newRow("unclosed container indents what follows without an end line")
        << u"<div>text"_s << u"<div>\n\ttext"_s;
    QTest::newRow("inline element keeps inner white space collapsed, not trimmed")
        << u"<p>a<b>  x  </b>b</p>"_s << u"<p>a<b> x </b>b</p>"_s;
    QTest::newRow("upper-case names match their end tags")
        << u"<UL><LI>a</li></Ul>"_s << u"<UL>\n\t<LI>a</li>\n</Ul>"_s;
    // U+212A lowercases to a plain k, so the name reads as link, which takes no content; the text
    // goes to the next line at the same level.
    QTest::newRow("names are lowercased in full Unicode: Kelvin sign makes link void")
        << u"<lin\u212A>text"_s << u"<lin\u212A>\ntext"_s;
    QTest::newRow("start tag may hold a quoted >")
        << u"<div title=\"a>b\">x</div>"_s << u"<div title=\"a>b\">\n\tx\n</div>"_s;

    // Text lines and empty lines.
    QTest::newRow("empty lines inside text are dropped") << u"a\n\nb"_s << u"a\nb"_s;
    QTest::newRow("text keeps its lines, runs of spaces shrink") << u"  a \t b  \n   c"_s << u"a b\nc"_s;
    QTest::newRow("one empty line between blocks survives")
        << u"<div></div>\n \n\n\n<div></div>"_s << u"<div>\n</div>\n\n<div>\n</div>"_s;
    QTest::newRow("a single line feed between blocks adds no empty line")
        << u"<div></div>\n<div></div>"_s << u"<div>\n</div>\n<div>\n</div>"_s;
    QTest::newRow("no empty line at the start") << u"\n\n<div></div>"_s << u"<div>\n</div>"_s;
    QTest::newRow("empty line before the end tag is kept") << u"<body>\n\n</body>"_s << u"<body>\n\n</body>"_s;

    // Forgiving parsing.
    // Start tags close the elements that the HTML parser closes before them.
    QTest::newRow("implied end: a list item closes the one before")
        << u"<ul>\n<li>One\n<li>Two\n</ul>"_s << u"<ul>\n\t<li>\n\t\tOne\n\t<li>\n\t\tTwo\n</ul>"_s;
    // Each li closes the one before it, so the three words share one depth. An item without its
    // own end tag is spread over lines, where one with an end tag stays on a single line.
    QTest::newRow("implied end: items on one line make no staircase")
        << u"<ul><li>eins<li>zwei<li>drei</ul>"_s
        << u"<ul>\n\t<li>\n\t\teins\n\t<li>\n\t\tzwei\n\t<li>\n\t\tdrei\n</ul>"_s;
    // The li of b does not close the li of a, since the inner ul stands between them. The inner
    // end tag closes b and its list, after which the li of c closes a.
    QTest::newRow("implied end: a nested list keeps the outer item open")
        << u"<ul><li>a<ul><li>b</ul><li>c</ul>"_s
        << u"<ul>\n\t<li>\n\t\ta\n\t\t<ul>\n\t\t\t<li>\n\t\t\t\tb\n\t\t</ul>\n\t<li>\n\t\tc\n</ul>"_s;
    QTest::newRow("implied end: cells and rows")
        << u"<table><tr><td>a<td>b<tr><td>c</table>"_s
        << u"<table>\n\t<tr>\n\t\t<td>\n\t\t\ta\n\t\t<td>\n\t\t\tb\n\t<tr>\n\t\t<td>\n\t\t\tc\n</table>"_s;
    QTest::newRow("implied end: terms and definitions")
        << u"<dl><dt>a<dd>b<dt>c</dl>"_s << u"<dl>\n\t<dt>\n\t\ta\n\t<dd>\n\t\tb\n\t<dt>\n\t\tc\n</dl>"_s;
    // The div ends the paragraph, so the later end tag finds no open p and stands as text on a
    // line of its own.
    QTest::newRow("implied end: a block closes an open paragraph")
        << u"<p>Hi<div>x</div></p>"_s << u"<p>\n\tHi\n<div>\n\tx\n</div>\n</p>"_s;
    QTest::newRow("implied end: a paragraph closed by its end tag is left alone")
        << u"<div><p>a</p><p>b</p></div>"_s << u"<div>\n\t<p>a</p>\n\t<p>b</p>\n</div>"_s;
    QTest::newRow("robustness: stray end tag stays in the text") << u"<p>a</span>b</p>"_s << u"<p>a</span>b</p>"_s;
    QTest::newRow("robustness: end tag closes the unclosed inline elements inside")
        << u"<p><b>bold</p>"_s << u"<p><b>bold</p>"_s;
    QTest::newRow("robustness: unclosed tag at the end is text") << u"x <div class=a"_s << u"x <div class=a"_s;
    QTest::newRow("robustness: end tag without > is text") << u"a </b"_s << u"a </b"_s;
    QTest::newRow("robustness: end tag without name is text") << u"a</ >b"_s << u"a</ >b"_s;
    QTest::newRow("robustness: < without a name is text") << u"a < b <3 <-"_s << u"a < b <3 <-"_s;
    QTest::newRow("robustness: unterminated comment runs to the end")
        << u"<div>\n<!-- open\n  </div>"_s << u"<div>\n\t<!-- open\n  </div>"_s;
    QTest::newRow("robustness: unterminated declaration runs to the end") << u"<!DOCTYPE html"_s << u"<!DOCTYPE html"_s;
    // The mark joins the < before it into one character, so no < is left to open a tag.
    QTest::newRow("robustness: combining mark after < is no tag") << u"a<\u0338p>b"_s << u"a<\u0338p>b"_s;
    QTest::newRow("underscore starts a name") << u"<_x>y</_x>"_s << u"<_x>y</_x>"_s;

    // Raw text elements.
    QTest::newRow("script body re-indented by braces") << u"<script>\n    if (a) {\n  b();\n        }\n</script>"_s
                                                       << u"<script>\n\tif (a) {\n\t\tb();\n\t}\n</script>"_s;
    QTest::newRow("empty script stays on one line") << u"<script src=x></script>"_s << u"<script src=x></script>"_s;
    QTest::newRow("script with only white space stays on one line")
        << u"<script src=x> \n\t </script>"_s << u"<script src=x></script>"_s;
    QTest::newRow("style body on its own line") << u"<style>a{b:c}</style>"_s << u"<style>\n\ta{b:c}\n</style>"_s;
    // Braces between single, double or back quotes and after // leave the depth at zero, so x()
    // stays at the first level.
    QTest::newRow("braces in strings and line comments do not count")
        << u"<script>\nvar s = '{' + \"}\" + `{`;\n// {\nx();\n</script>"_s
        << u"<script>\n\tvar s = '{' + \"}\" + `{`;\n\t// {\n\tx();\n</script>"_s;
    // The brace in the comment opens a level, giving x() a second tab. The level left open does
    // not reach the script's end tag.
    QTest::newRow("block comments are not known to the brace count")
        << u"<script>\n/* { */\nx();\n</script>"_s << u"<script>\n\t/* { */\n\t\tx();\n</script>"_s;
    // The brace after x opens a level and the bracket after a opens none, so 1 stays at two tabs.
    // The ] goes back one tab for its own line, and the } then closes the level, which puts it at
    // one tab too.
    QTest::newRow("leading ] dedents its own line only")
        << u"<script>\nx = {\na: [\n1\n]\n}\n</script>"_s
        << u"<script>\n\tx = {\n\t\ta: [\n\t\t1\n\t]\n\t}\n</script>"_s;
    QTest::newRow("empty lines inside code kept, at its ends dropped")
        << u"<script>\n\n\na();\n\n\nb();\n\n</script>"_s << u"<script>\n\ta();\n\n\n\tb();\n</script>"_s;
    // The first end tag wins even inside a quoted string. What follows is read as markup again,
    // and the second end tag, with nothing to close, stays in the text.
    QTest::newRow("close tag found case-insensitively, nesting ignored")
        << u"<SCRIPT>a('</Script >')</script>"_s << u"<SCRIPT>\n\ta('\n</Script >\n')</script>"_s;
    QTest::newRow("close tag must end its name")
        << u"<style>a</styles>b</style>"_s << u"<style>\n\ta</styles>b\n</style>"_s;
    // With no end tag to be found, the body is not taken as raw text, so the div in it is
    // formatted as an element.
    QTest::newRow("robustness: script without end tag is an ordinary container")
        << u"<script>var a;\n<div>x</div>"_s << u"<script>\n\tvar a;\n\t<div>\n\t\tx\n\t</div>"_s;
    QTest::newRow("self-closing script is a lone tag")
        << u"<script src=a.js />\n<p>x</p>"_s << u"<script src=a.js />\n<p>x</p>"_s;
    // The end tag of pre stays at the line start: a tab before it would become part of the
    // content.
    QTest::newRow("pre content is reproduced exactly")
        << u"<div><pre>  a\n    b  \n</pre></div>"_s << u"<div>\n\t<pre>  a\n    b  \n</pre>\n</div>"_s;
    QTest::newRow("textarea content is reproduced exactly")
        << u"<form><textarea>\n x   y\n</textarea></form>"_s << u"<form>\n\t<textarea>\n x   y\n</textarea>\n</form>"_s;

    // PHP.
    QTest::newRow("one-line PHP stays inline")
        << u"<p>Hi <?php echo $n; ?>!</p>"_s << u"<p>Hi <?php echo $n; ?>!</p>"_s;
    QTest::newRow("multi-line PHP is re-indented by braces")
        << u"<div>\n<?php\n  if ($a) {\necho 1;\n  }\n?>\n</div>"_s
        << u"<div>\n\t<?php\n\tif ($a) {\n\t\techo 1;\n\t}\n\t?>\n</div>"_s;
    // The line feed decides between inline and block, even as part of a CR LF, and the CR stays at
    // the end of its line.
    QTest::newRow("PHP with a CR LF holds a line feed, so it is a block")
        << u"<p>a<?php\r\n$b = 1; ?></p>"_s << u"<p>\n\ta\n\t<?php\r\n\t$b = 1; ?>\n</p>"_s;
    QTest::newRow("robustness: unterminated PHP runs to the end") << u"<?php echo 1;"_s << u"<?php echo 1;"_s;

    // CR LF.
    QTest::newRow("CR LF is white space, not a line break, in text") << u"a\r\nb\r\n c\r\n"_s << u"a b c"_s;
    // A CR LF reads as one white-space character that is no line feed, so two in a row do not
    // count as an empty line.
    QTest::newRow("CR LF between blocks never makes an empty line")
        << u"<div>\r\n\r\n<p>a</p>\r\n\r\n<p>b</p>\r\n</div>\r\n"_s << u"<div>\n\t<p>a</p>\n\t<p>b</p>\n</div>"_s;
    // The body is cut at line feeds. Its first line therefore holds a lone CR, is not empty, and
    // comes out as a tab and the CR.
    QTest::newRow("CR LF in code: the CR stays at the end of each line")
        << u"<script>\r\nif (a) {\r\nb();\r\n}\r\n</script>"_s
        << u"<script>\n\t\r\n\tif (a) {\r\n\t\tb();\r\n\t}\r\n</script>"_s;

    QTest::newRow("CR LF beside a combining mark: code lines keep their CRs")
        << u"<script>\r\nif (a) {\r\nb('e\u0301');\r\n}\r\n</script>"_s
        << u"<script>\n\t\r\n\tif (a) {\r\n\t\tb('e\u0301');\r\n\t}\r\n</script>"_s;
    QTest::newRow("CR LF beside a combining mark: text runs are one line")
        << u"<p>e\u0301\r\n x</p>\r\n<pre>a\r\nb</pre>"_s << u"<p>e\u0301 x</p>\n<pre>a\r\nb</pre>"_s;
    QTest::newRow("CR LF beside U+FFFF, which is kept") << u"<p>a\uFFFF\r\nb</p>"_s << u"<p>a\uFFFF b</p>"_s;

    // Characters of several code units are read as one, wherever they stand.
    QTest::newRow("astral character at the end")
        << u"<div>\n<p>a</p>\n</div>\n\U0001F3B5"_s << u"<div>\n\t<p>a</p>\n</div>\n\U0001F3B5"_s;
    QTest::newRow("astral character at the start")
        << u"\U0001F3B5<div><p>a</p></div>"_s << u"\U0001F3B5\n<div>\n\t<p>a</p>\n</div>"_s;
    // U+10400 is a letter whose lowercase is U+10428: the end tag closes the element only when
    // the name is compared as the characters it is.
    QTest::newRow("astral letter inside a tag name")
        << u"<div><x\U00010400>a</x\U00010428></div>"_s << u"<div>\n\t<x\U00010400>a</x\U00010428>\n</div>"_s;
    // The symbol is no letter, so the name ends before it and the element is an inline span, which
    // keeps its text on the line.
    QTest::newRow("astral symbol ends a tag name")
        << u"<div><span\U0001F3B5>a</span\U0001F3B5><p>b</p></div>"_s
        << u"<div>\n\t<span\U0001F3B5>a</span\U0001F3B5>\n\t<p>b</p>\n</div>"_s;
    QTest::newRow("astral characters inside a text run") << u"<div><p>a  \U0001F3B5  b\n  c\U0001F3B5</p></div>"_s
                                                         << u"<div>\n\t<p>a \U0001F3B5 b c\U0001F3B5</p>\n</div>"_s;
    QTest::newRow("astral character between CR LF pairs")
        << u"<p>a\r\n\U0001F3B5\r\n</p>"_s << u"<p>a \U0001F3B5</p>"_s;
    // A combining mark after a space makes one character with it, which is white space.
    QTest::newRow("combining mark after white space in text") << u"<p>a \u0301 b</p>"_s << u"<p>a b</p>"_s;
    QTest::newRow("combining mark after white space at a line start")
        << u"<ul>\n \u0301<li>x</li>\n</ul>"_s << u"<ul>\n\t<li>x</li>\n</ul>"_s;
    QTest::newRow("combining mark after white space in code")
        << u"<script>\n  \u0301if (a) {\nb();\n}\n</script>"_s << u"<script>\n\tif (a) {\n\t\tb();\n\t}\n</script>"_s;

    // White space that is only white space, between tags.
    QTest::newRow("space between two inline elements stays")
        << u"<p><b>a</b> <i>b</i></p>"_s << u"<p><b>a</b> <i>b</i></p>"_s;
    // In a div, the line feed between inline elements keeps them on separate lines; a space, as in
    // the row before, keeps them on one.
    QTest::newRow("line feed between two inline elements breaks the line")
        << u"<div>\n<b>a</b>\n<i>b</i>\n</div>"_s << u"<div>\n\t<b>a</b>\n\t<i>b</i>\n</div>"_s;
    QTest::newRow("space next to one-line PHP stays")
        << u"<div><?php a ?> <b>x</b></div>"_s << u"<div>\n\t<?php a ?> <b>x</b>\n</div>"_s;
    QTest::newRow("space at the ends of a line goes")
        << u"<div><p>x</p> <b>y</b> </div>"_s << u"<div>\n\t<p>x</p>\n\t<b>y</b>\n</div>"_s;
    QTest::newRow("blank line between blocks stays once")
        << u"<div></div>\n\n\n<p>x</p>"_s << u"<div>\n</div>\n\n<p>x</p>"_s;
    // The span is inline, so even a div inside it takes no line of its own, and the space behind
    // that div stays as part of the span's content.
    QTest::newRow("inside an inline element, space after a block stays")
        << u"<div><span><div>x</div> </span>y</div>"_s << u"<div>\n\t<span><div>x</div> </span>y\n</div>"_s;
    QTest::newRow("inside an inline element, line feeds around a block are spaces")
        << u"<div><span>\n<p>x</p>\n</span></div>"_s << u"<div>\n\t<span> <p>x</p> </span>\n</div>"_s;

    // Other white space.
    QTest::newRow("Unicode spaces collapse like spaces") << u"<p>a\u2003\u3000b\u2028c</p>"_s << u"<p>a b c</p>"_s;
    QTest::newRow("line separator is no line feed in text") << u"a\u2028b"_s << u"a b"_s;
}

void TstHtmlformatter::format()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    const QString actual = HTMLFormatter::format(input);
    // The line difference is printed ahead of QCOMPARE, which ends the slot on a mismatch;
    // noquote() leaves tabs and line feeds as they are.
    if (actual != expected)
        qWarning().noquote() << TestSupport::lineDiff(expected, actual);
    QCOMPARE(actual, expected);
}

// The no-break spaces are typed on purpose and stay ordinary characters: they are not collapsed,
// trimmed, counted as blank or taken as the white space that ends a close tag's name.
void TstHtmlformatter::noBreakSpaces_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    QTest::newRow("table row with no-break spaces")
        << u"<table><tr><td>10\u00A0km</td><td> \u00A0 </td><td>1\u2007000</td><td>5\u202F%</td></tr></table>"_s
        << u"<table>\n\t<tr>\n\t\t<td>10\u00A0km</td>\n\t\t<td>\u00A0</td>\n\t\t<td>1\u2007000</td>\n"
           u"\t\t<td>5\u202F%</td>\n\t</tr>\n</table>"_s;
    QTest::newRow("runs of spaces around a no-break space shrink separately")
        << u"<p>10  \u00A0\u00A0  km</p>"_s << u"<p>10 \u00A0\u00A0 km</p>"_s;
    QTest::newRow("a text line of a no-break space is not trimmed away") << u"a\n  \u00A0  \nb"_s << u"a\n\u00A0\nb"_s;
    // U+202F takes a text line between the blocks, and the empty lines around it go; with plain
    // white space there, one empty line would stay.
    QTest::newRow("a no-break space between blocks is content, not a blank run")
        << u"<div></div>\n\n\u202F\n\n<div></div>"_s << u"<div>\n</div>\n\u202F\n<div>\n</div>"_s;
    QTest::newRow("a no-break space does not end a close tag's name")
        << u"<script>a</script\u00A0>b</script>"_s << u"<script>\n\ta</script\u00A0>b\n</script>"_s;
    QTest::newRow("code lines keep their leading no-break space")
        << u"<script>\n\u00A0x();\n</script>"_s << u"<script>\n\t\u00A0x();\n</script>"_s;
}

void TstHtmlformatter::noBreakSpaces()
{
    // Runs the other slot's body on this table: QFETCH takes the row now running, which is why the
    // columns have the same names and types. A mismatch is reported under this slot.
    format();
}

void TstHtmlformatter::documentTemplateUnchanged()
{
    const QString &text = DocumentTemplate::newHTML();
    QCOMPARE(HTMLFormatter::format(text), text);
}

void TstHtmlformatter::goldenFiles_data()
{
    QTest::addColumn<QString>("name");

    const QDir input(formatterData() + u"/input"_s);
    const QStringList names = input.entryList({u"*.html"_s}, QDir::Files, QDir::Name);
    // Without this check, a missing or empty folder would leave no page to compare.
    QVERIFY2(!names.isEmpty(), qPrintable(u"no input files in "_s + input.path()));
    for (const QString &name : names)
        QTest::newRow(qPrintable(name)) << name;
}

// Each page of input/ is formatted and compared with the file of the same name in reference/.
// With LARKSPUR_REGENERATE=1 the references are rewritten instead.
void TstHtmlformatter::goldenFiles()
{
    QFETCH(QString, name);

    const QString dir = formatterData();
    const QString input = TestSupport::readText(dir + u"/input/"_s + name);
    const QString actual = HTMLFormatter::format(input);
    LARKSPUR_COMPARE_REFERENCE(actual, dir + u"/reference/"_s + name);
}

void TstHtmlformatter::deepNesting()
{
    // Inline nesting far deeper than any call stack would take: the paragraph stays one line.
    const int depth = 100000;
    const QString spans = u"<p>"_s + u"<span>"_s.repeated(depth) + u"x"_s + u"</span>"_s.repeated(depth) + u"</p>"_s;
    QCOMPARE(HTMLFormatter::format(spans), spans);

    // Block nesting: every level takes a line and one tab more.
    const int blocks = 1000;
    const QString divs = u"<div>"_s.repeated(blocks) + u"</div>"_s.repeated(blocks);
    const QStringList lines = HTMLFormatter::format(divs).split(u'\n');
    QCOMPARE(lines.size(), 2 * blocks);
    QCOMPARE(lines[blocks - 1], QString(blocks - 1, u'\t') + u"<div>"_s);
    QCOMPARE(lines[blocks], QString(blocks - 1, u'\t') + u"</div>"_s);
    QCOMPARE(lines.last(), u"</div>"_s);
}

void TstHtmlformatter::searchesThatFailRepeatedly()
{
    // Many start tags look for something that is not there (an end tag, a closing '>'); each
    // answer must be found once, not once per tag.
    const int count = 20000;
    // The end tag of div closes the open script too, so every copy starts at depth zero and gives
    // the same four lines. The text has 400000 characters; if each script tag searched the rest
    // for its end, 20000 searches would read some 4 thousand million.
    const QStringList lines = HTMLFormatter::format(u"<div><script>a</div>"_s.repeated(count)).split(u'\n');
    QCOMPARE(lines.size(), 4 * count);
    QCOMPARE(lines.mid(0, 4), (QStringList{u"<div>"_s, u"\t<script>"_s, u"\t\ta"_s, u"</div>"_s}));

    const QString quotes = u"<a '"_s.repeated(count);
    QCOMPARE(HTMLFormatter::format(quotes), quotes);
    const QString endTags = u"</"_s.repeated(count) + u"x"_s;
    QCOMPARE(HTMLFormatter::format(endTags), endTags);
}

void TstHtmlformatter::absurdNestingLeavesTextAlone()
{
    // 100000 nested blocks would need some ten thousand million tabs; the text stays as it is.
    const QString text = u"<div>"_s.repeated(100000) + u"x"_s;
    // format() gives back its input, the same as for a text that needs no change; the empty result
    // of tryFormat() tells the two apart.
    QCOMPARE(HTMLFormatter::format(text), text);
    QVERIFY(!HTMLFormatter::tryFormat(text));
}

void TstHtmlformatter::deepPageWithinTheBound()
{
    // 4000 levels take some 16 million tabs: far more than the text, but well within memory.
    const int depth = 4000;
    const QString text = u"<div>"_s.repeated(depth) + u"x"_s + u"</div>"_s.repeated(depth);
    const std::optional<QString> formatted = HTMLFormatter::tryFormat(text);
    QVERIFY(formatted);
    // 4000 start tags, x and 4000 end tags make 8001 lines, hence 8000 line feeds. The tabs come
    // to 2 * (0 + 1 + ... + 3999) + 4000 = 16000000.
    QCOMPARE(formatted->count(u'\n'), 2 * depth);
    QVERIFY(formatted->contains(u'\n' + QString(depth, u'\t') + u"x\n"_s));
}

void TstHtmlformatter::manyBracesOnOneLineAreFormatted()
{
    // Many code lines and many braces suggest a deep result, but the braces all open on the last
    // line: the exact length, not the estimate, decides.
    const int count = 20000;
    // 20001 code lines times 20000 levels would suggest 400 million tabs. Each code line begins at
    // the first level, though, with one tab, and both script tags have none: 20001 in all.
    const QString code = u"a;\n"_s.repeated(count) + u"{"_s.repeated(count);
    const std::optional<QString> formatted = HTMLFormatter::tryFormat(u"<script>"_s + code + u"</script>"_s);
    QVERIFY(formatted);
    QCOMPARE(formatted->count(u'\t'), count + 1);
}

void TstHtmlformatter::copiesReadLikeCharacters_data()
{
    QTest::addColumn<QString>("text");
    // Characters of several units among others, in a page long enough for the formatter's copy
    // of it to change its form on the way when most characters need the side table.
    const auto page = [](const QString &paragraph) {
        QString text;
        // No div is closed, so the nesting grows to 800 levels. The spaces from i % 4 shift the
        // paragraph against the start of its copy, and every ninth copy adds a pre, whose spaces
        // must come through.
        for (int i = 0; i < 800; ++i)
            text +=
                u"<div>\r\n"_s + QString(i % 4, u' ') + paragraph + (i % 9 == 0 ? u"<pre> \u2003 </pre>"_s : QString());
        return text;
    };
    // The letters up to U+00FF fit in one byte each; the quotation marks, the emoji with its skin
    // tone and the mark on the e do not.
    QTest::newRow("Latin") << page(
        u"<p>Gr\u00FC\u00DFe \u201Eso\u201C \u00FE\u00FF \U0001F44D\U0001F3FD e\u0301</p>\n"_s);
    QTest::newRow("Cyrillic") << page(u"<p>\u041F\u0440\u0438\u0432\u0435\u0442 \u043C\u0438\u0440\u2003"
                                      u"\u0439\u0306 \U0001F1E9\U0001F1EA</p>\n"_s);
    QTest::newRow("Cyrillic after Latin") << page(u"<p>plain text</p>"_s) + page(u"<p>\u043C\u0438\u0440</p>"_s);
    // Long runs of simple letters with now and then a mark that joins the letter before it.
    QTest::newRow("Chinese and Japanese with marks") << page(
        u"<p>\u4E2D\u6587\u3002\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8\u304B\u3099\u3000\uFF08"
        u"\uFF76\uFF9E\uFF09\u4E00\u4E8C\u4E09\u56DB\u4E94\u516D\u4E03\u516B\u4E5D\u5341\u3001\u0439\u0306</p>\n"_s);
}

// The compact copies, of bytes or of units, read as the plain reading by characters does.
void TstHtmlformatter::copiesReadLikeCharacters()
{
    QFETCH(QString, text);
    const QString formatted = HTMLFormatter::format(text);
    QCOMPARE(formatted, HTMLFormatterDetail::formatByCharacterView(text));
}

void TstHtmlformatter::utf8FormatsAsItsDecodedText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("utf8"); // strictly UTF-8, else left to the usual decoding

    const QDir input(formatterData() + u"/input"_s);
    for (const QString &name : input.entryList({u"*.html"_s}, QDir::Files, QDir::Name)) {
        QFile file(input.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray page = file.readAll();
        QTest::addRow("%s", qPrintable(name)) << page << true;
        // CR LF first becomes LF, since replacing LF alone would turn an existing CR LF into CR CR
        // LF. QByteArray(page) makes a copy because replace() works in place. The three bytes in
        // front are the UTF-8 byte order mark.
        QTest::addRow("%s with CR LF and a mark", qPrintable(name))
            << "\xEF\xBB\xBF" + QByteArray(page).replace("\r\n", "\n").replace("\n", "\r\n") << true;
    }
    // Long enough to be decoded in many stretches, with characters of several units at their
    // ends: an emoji with a skin tone, a letter with combining marks, a flag.
    const QByteArray prose = "<p>Gr\xC3\xBC\xC3\x9F"
                             "e \xE2\x80\x9Eso\xE2\x80\x9C \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD e\xCC\x81\xCC\xA7 "
                             "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA</p>\n";
    QByteArray stretches;
    // The 0 to 6 spaces move the characters of several bytes to varying offsets, and every fifth
    // round adds a CR LF and a lone CR.
    for (int i = 0; i < 600; ++i)
        stretches += QByteArray(i % 7, ' ') + prose + (i % 5 == 0 ? "<div>\r\n<script>if (a) {\rb();}</script>" : "");
    QTest::newRow("stretches") << stretches << true;
    QTest::newRow("stretches with CR LF") << QByteArray(stretches).replace("\r\n", "\n").replace("\n", "\r\n") << true;
    QTest::newRow("mostly Chinese")
        << "<p>\xE4\xB8\xAD\xE6\x96\x87\xE3\x80\x82 \xE3\x81\x8B\xE3\x82\x99</p>\r\n"_ba.repeated(3000) << true;
    QTest::newRow("mostly Cyrillic") << "<p>\xD0\xBC\xD0\xB8\xD1\x80 \xE2\x80\x83 \xF0\x9F\x91\x8D</p>\r\n"_ba.repeated(
        3000) << true;
    // Qt's segmenter parts the emoji's surrogates after a Myanmar sign; the formatter keeps them
    // one character and prints it whole.
    QTest::newRow("a pair parted by the segmenter") << "<p>\xE1\x80\xB6\xCC\x81>\xF0\x9F\x98\x80//</p>"_ba << true;
    QTest::newRow("mostly CR LF") << "<ul>\r\n<li>a\r\n</ul>\n"_ba << true;
    QTest::newRow("lone CRs") << "<ul>\r<li>a\r\r\n</ul>"_ba << true;
    QTest::newRow("CR only, past the ASCII fast path") << "<ul>\r<li>\xC3\xA4\r</ul>\r"_ba.repeated(50) << true;
    // The first U+FEFF is the byte order mark; the second belongs to the text and must come out
    // again.
    QTest::newRow("a second mark is text") << "\xEF\xBB\xBF\xEF\xBB\xBF<p>a</p>"_ba << true;
    QTest::newRow("marker units of the text's own") << "<p>\xEF\xBF\xBF a \xEF\xBF\xBE</p>\r\n"_ba << true;
    // Even with no bytes the style has to be reported, as the test checks for every UTF-8 row.
    QTest::newRow("empty") << QByteArray() << true;
    // The result is too long but the bytes are valid UTF-8: the style is reported and no output
    // bytes are.
    QTest::newRow("beyond the bound") << "<div>"_ba.repeated(100000) + "x" << true;
    // FC cannot begin a UTF-8 sequence. The literal is cut before the e because a hex escape takes
    // in every hex digit that follows.
    QTest::newRow("Windows-1252") << "<p>Gr\xFC\xDF"
                                     "e</p>"_ba
                                  << false;
    QTest::newRow("a stray byte") << "<p>\xC3\xBC \xFF</p>"_ba << false;
    QTest::newRow("cut off at the end") << "<p>\xE2\x80"_ba << false;
    // C0 BC would spell < in two bytes; UTF-8 accepts the shortest form alone.
    QTest::newRow("overlong") << "<p>\xC0\xBC</p>"_ba << false;
    // ED A0 80 works out to U+D800, a surrogate, which UTF-8 excludes.
    QTest::newRow("surrogate") << "<p>\xED\xA0\x80</p>"_ba << false;
    // F4 90 80 80 works out to U+110000, one past the last code point.
    QTest::newRow("beyond U+10FFFF") << "<p>\xF4\x90\x80\x80</p>"_ba << false;
    // The invalid byte is the very last one, after 2000 valid paragraphs, and still nothing may
    // have been handed out before it is met.
    QTest::newRow("invalid after marker units") << "<p>\xEF\xBF\xBF</p>"_ba.repeated(2000) + "\xFF" << false;
}

// Bytes decoded straight into the formatter give what their text gives as the editor reads it,
// in the bytes the editor would save.
void TstHtmlformatter::utf8FormatsAsItsDecodedText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, utf8);

    // The expected bytes come the long way round: decode, split off the line-break style, format,
    // encode, put the breaks back.
    const LineBreaks lines = TextDecoding::splitLineBreaks(TextDecoding::decode(bytes).text);
    std::optional<LineBreakStyle> style;
    QByteArray formatted;
    // Pieces are joined in the order they arrive, so where the output is cut does not matter.
    const auto outcome = HTMLFormatter::formatUtf8To(
        bytes, 1000, [&](LineBreakStyle s) { style = s; },
        [&](QByteArrayView piece) {
            formatted += piece;
            return true;
        });
    // For these rows neither callback may have run, so the bytes have to be found invalid before
    // any output leaves.
    if (!utf8) {
        QCOMPARE(outcome, HTMLFormatter::Utf8Outcome::NotUtf8);
        QVERIFY(!style);
        QVERIFY(formatted.isEmpty());
        return;
    }
    QVERIFY(style);
    QCOMPARE(*style, lines.style);
    const std::optional<QString> expected = HTMLFormatter::tryFormat(lines.text);
    // An empty optional stands for TooLong; saved is then empty as well, so the comparison at the
    // end also proves that no piece was handed out.
    QCOMPARE(outcome, expected ? HTMLFormatter::Utf8Outcome::Done : HTMLFormatter::Utf8Outcome::TooLong);
    // The formatted text has line feeds, and the saved bytes get the style's own breaks: two lines
    // a and b come to a CR LF b or a CR b. Text with LF style needs no change.
    QByteArray saved = expected.value_or(QString()).toUtf8();
    if (lines.style == LineBreakStyle::CrLf)
        saved.replace('\n', "\r\n");
    else if (lines.style == LineBreakStyle::Cr)
        saved.replace('\n', '\r');
    QCOMPARE(formatted, saved);
}

QTEST_GUILESS_MAIN(TstHtmlformatter)
#include "tst_htmlformatter.moc"
