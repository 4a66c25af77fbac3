/*
 * Checks the spans that the tokenizer assigns to HTML with embedded script, style and PHP, and the
 * state in which a scan ends. Spans are rendered as lines of text by describe(), both for the
 * hand-written tables and for the reference files of whole pages, and invariantViolation() runs
 * before a comparison so that a malformed answer is reported as such. Every prefix of the input
 * pages is tokenized too, which covers constructs cut off at any point. The scanEnd tests look at
 * the context and the open construct alone. Positions and lengths count UTF-16 units.
 */
#include "EditorCore/SyntaxTokenizer.h"
#include "TestSupport/ReferenceFile.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Keeps a span on one line of the output, since a raw line feed would break the one-line-per-span
// format. The backslash is doubled so that a line feed and a written backslash followed by n stay
// distinguishable.
QString escaped(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            out += u"\\\\"_s;
            break;
        case u'\n':
            out += u"\\n"_s;
            break;
        case u'\t':
            out += u"\\t"_s;
            break;
        case u'\r':
            out += u"\\r"_s;
            break;
        default:
            out += c;
        }
    }
    return out;
}

// One line per span, "location length kind snippet": the format of the reference files and of
// the expectations in the tables below.
QStringList describe(QStringView text, const QList<SyntaxSpan> &spans)
{
    QStringList lines;
    lines.reserve(spans.size());
    for (const SyntaxSpan &s : spans) {
        // Guards sliced(), which must not be called with a range outside the text. A bad span
        // still gets its line, with a remark in place of the snippet.
        const bool inside = s.location >= 0 && s.length >= 0 && s.location + s.length <= text.size();
        const QString snippet = inside ? escaped(text.sliced(s.location, s.length)) : u"<outside the text>"_s;
        // Kind and snippet go in with a single call, so a percent sign followed by a digit inside
        // the snippet is not taken for a place marker.
        lines
            << u"%1 %2 %3 %4"_s.arg(s.location).arg(s.length).arg(QLatin1StringView(syntaxTokenName(s.token)), snippet);
    }
    return lines;
}

// What every answer must satisfy: spans ascending, non-overlapping, non-empty, inside the text.
// Returns a description of the first violation, or an empty string.
QString invariantViolation(qsizetype textLength, const QList<SyntaxSpan> &spans)
{
    // Starting at 0 makes the overlap check below catch a negative location of the first span as
    // well.
    qsizetype previousEnd = 0;
    for (qsizetype k = 0; k < spans.size(); ++k) {
        const SyntaxSpan &s = spans[k];
        // Checked first, because the checks below rely on a positive length: the end then lies
        // behind the start and previousEnd can't move backwards.
        if (s.length <= 0)
            return u"span %1 at %2 is empty (length %3)"_s.arg(k).arg(s.location).arg(s.length);
        // Touching spans are allowed. In a script start tag the name covers units 0 to 6 and the
        // closing > starts at 7, which equals the previous end.
        if (s.location < previousEnd)
            return u"span %1 at %2 starts before the previous span ends (%3)"_s.arg(k).arg(s.location).arg(previousEnd);
        if (s.location + s.length > textLength)
            return u"span %1 [%2, %3) reaches past the end of the text (%4)"_s.arg(k)
                .arg(s.location)
                .arg(s.location + s.length)
                .arg(textLength);
        previousEnd = s.location + s.length;
    }
    return {};
}

// The golden files live in tokenizer/ below the test data folder.
QString tokenizerData()
{
    // The macro has to expand to a plain string literal, as QStringLiteral builds its data from a
    // literal at compile time.
    return QStringLiteral(LARKSPUR_TEST_DATA) + u"/tokenizer"_s;
}

} // namespace

class TstSyntaxTokenizer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tokenize_data();
    void tokenize();
    void golden_data();
    void golden();
    void everyPrefixKeepsTheInvariants_data();
    void everyPrefixKeepsTheInvariants();
    void scanEnd_data();
    void scanEnd();
};

void TstSyntaxTokenizer::tokenize_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("spans");

    // HTML
    QTest::newRow("empty text yields no spans") << QString() << QStringList();
    // Digits and references in running text get no span; numbers are coloured in script, style and
    // PHP.
    QTest::newRow("plain text and entities get nothing") << u"Caf\u00E9 &amp; 3 &lt; 4"_s << QStringList();
    QTest::newRow("html: quoted attribute; '=' and text get nothing")
        << u"<p class=\"a\">x</p>"_s << QStringList{u"0 2 tag <p"_s, u"3 5 attribute class"_s, u"9 3 string \"a\""_s,
                                                    u"12 1 tag >"_s, u"14 3 tag </p"_s,        u"17 1 tag >"_s};
    QTest::newRow("html: declaration is one tag") << u"<!DOCTYPE html>"_s << QStringList{u"0 15 tag <!DOCTYPE html>"_s};
    QTest::newRow("html: comment ends after -->, markup inside hidden")
        << u"<!-- <b> --> b"_s << QStringList{u"0 12 comment <!-- <b> -->"_s};
    // A reader that looks for the end after "<!--" plus one more unit runs this one on to the end.
    QTest::newRow("html: an empty comment ends at its own -->")
        << u"<!----><b>x</b>"_s
        << QStringList{u"0 7 comment <!---->"_s, u"7 2 tag <b"_s, u"9 1 tag >"_s, u"11 3 tag </b"_s, u"14 1 tag >"_s};
    // A comment needs both dashes. With one it is read like a doctype, up to the first >, and
    // becomes a single tag span.
    QTest::newRow("html: <!- without the second dash is a declaration")
        << u"<!- x ->"_s << QStringList{u"0 8 tag <!- x ->"_s};
    // The value x is read by the same rule as an attribute name and gets the same kind. The value
    // 12 does not start with a letter and is left out.
    QTest::newRow("html: unquoted values starting with a letter are attributes, digits nothing")
        << u"<img src=x width=12 />"_s
        << QStringList{u"0 4 tag <img"_s, u"5 3 attribute src"_s, u"9 1 attribute x"_s, u"11 5 attribute width"_s,
                       u"20 2 tag />"_s};
    QTest::newRow("html: tag and attribute names take - : _ and digits")
        << u"<svg:my-el_2 data-x_y:z=1>"_s
        << QStringList{u"0 12 tag <svg:my-el_2"_s, u"13 10 attribute data-x_y:z"_s, u"25 1 tag >"_s};
    QTest::newRow("html: closing tag without a name") << u"</ >"_s << QStringList{u"0 2 tag </"_s, u"3 1 tag >"_s};
    QTest::newRow("html: < before space, digit or ? is plain text") << u"a < b 2<3 <?xml ?> <"_s << QStringList();
    // The backslash is an ordinary character, so the first value ends at the quote right after it.
    // The y then reads as an attribute, and the last quote opens a new string that takes the > and
    // runs to the end.
    QTest::newRow("html: attribute values know no escapes")
        << u"<a t=\"x\\\" y\">"_s
        << QStringList{u"0 2 tag <a"_s, u"3 1 attribute t"_s, u"5 4 string \"x\\\\\""_s, u"10 1 attribute y"_s,
                       u"11 2 string \">"_s};
    QTest::newRow("html: the other quote inside a value")
        << u"<a t='say \"hi\"'>"_s
        << QStringList{u"0 2 tag <a"_s, u"3 1 attribute t"_s, u"5 10 string 'say \"hi\"'"_s, u"15 1 tag >"_s};
    QTest::newRow("html: PHP inside an attribute value is not recognised")
        << u"<a href='<?php echo $u ?>'>"_s
        << QStringList{u"0 2 tag <a"_s, u"3 4 attribute href"_s, u"8 18 string '<?php echo $u ?>'"_s, u"26 1 tag >"_s};
    // The first < is followed by a letter outside ASCII and stays plain text. The second opens a
    // tag whose name stops after p, and of the attribute the x alone is left.
    QTest::newRow("html: non-ASCII letters are no letters")
        << u"<\u00E4> <p\u00E4 \u00E9x>"_s << QStringList{u"4 2 tag <p"_s, u"9 1 attribute x"_s, u"10 1 tag >"_s};
    // The emoji takes units 0 and 1, so the tag starts at 2. In the attribute value it makes a
    // string of four units, quotes included.
    QTest::newRow("html: a character outside the BMP counts two units")
        << u"\U0001F600<b title='\U0001F600'>"_s
        << QStringList{u"2 2 tag <b"_s, u"5 5 attribute title"_s, u"11 4 string '\U0001F600'"_s, u"15 1 tag >"_s};

    // Script
    QTest::newRow("script: a string hides the closing tag")
        << u"<script>var x = '</script>';</script>"_s
        << QStringList{u"0 7 tag <script"_s,          u"7 1 tag >"_s,         u"8 3 keyword var"_s,
                       u"16 11 string '</script>'"_s, u"28 8 tag </script"_s, u"36 1 tag >"_s};
    // The comment ends before the line feed at unit 22, so the keyword on the next line starts at
    // 23 and the script is still open there.
    QTest::newRow("script: a line comment hides the closing tag, ends before the line feed")
        << u"<script>// a </script>\nlet</script>"_s
        << QStringList{u"0 7 tag <script"_s,  u"7 1 tag >"_s,         u"8 14 comment // a </script>"_s,
                       u"23 3 keyword let"_s, u"26 8 tag </script"_s, u"34 1 tag >"_s};
    // The length is 16 because the line feed is one unit, although the snippet shows it as two
    // characters.
    QTest::newRow("script: block comment hides the closing tag")
        << u"<script>/* </script>\n */do</script>"_s
        << QStringList{u"0 7 tag <script"_s, u"7 1 tag >"_s,         u"8 16 comment /* </script>\\n */"_s,
                       u"24 2 keyword do"_s, u"26 8 tag </script"_s, u"34 1 tag >"_s};
    // A number takes digits, dots and underscores, so "1.5.2" is one span. In "0x1F" it ends after
    // the 0, and the rest is an ordinary word without a span.
    QTest::newRow("script: numbers stop at letters, x1 and _1 are words")
        << u"<script>0x1F 1.5.2 1_0 x1 _1 a</script>"_s
        << QStringList{u"0 7 tag <script"_s, u"7 1 tag >"_s,         u"8 1 number 0"_s, u"13 5 number 1.5.2"_s,
                       u"19 3 number 1_0"_s, u"30 8 tag </script"_s, u"38 1 tag >"_s};
    QTest::newRow("script: keyword lookup folds case; longer words are no keywords")
        << u"<SCRIPT>Function IF iffy _if</Script>"_s
        << QStringList{u"0 7 tag <SCRIPT"_s, u"7 1 tag >"_s,         u"8 8 keyword Function"_s,
                       u"17 2 keyword IF"_s, u"28 8 tag </Script"_s, u"36 1 tag >"_s};
    // The $ is skipped and the word after it is looked up on its own, so "this" is a keyword at
    // unit 9. In PHP the $ belongs to the variable.
    QTest::newRow("script: $ is no word character; PHP keywords and markers mean nothing")
        << u"<script>$this <?php echo ?></script>"_s
        << QStringList{u"0 7 tag <script"_s, u"7 1 tag >"_s, u"9 4 keyword this"_s, u"27 8 tag </script"_s,
                       u"35 1 tag >"_s};
    // Snippets double the backslashes: the first string has 6 units in the source, one of them a
    // backslash. In the second, the escaped backslash does not escape the quote after it.
    QTest::newRow("script: escapes, backquotes and strings across lines")
        << u"<script>\"a\\\"b\" 'c\\\\' `x\ny`</script>"_s
        << QStringList{u"0 7 tag <script"_s,
                       u"7 1 tag >"_s,
                       u"8 6 string \"a\\\\\"b\""_s,
                       u"15 5 string 'c\\\\\\\\'"_s,
                       u"21 5 string `x\\ny`"_s,
                       u"26 8 tag </script"_s,
                       u"34 1 tag >"_s};
    QTest::newRow("script: a lone slash is division")
        << u"<script>a / b</script>"_s
        << QStringList{u"0 7 tag <script"_s, u"7 1 tag >"_s, u"13 8 tag </script"_s, u"21 1 tag >"_s};
    // The end is recognised by its beginning, without a check that the name stops there. The span
    // still covers the whole name of 9 units, and the last word is plain text again.
    QTest::newRow("script: </scripts also ends the script")
        << u"<script>if</scripts>if"_s
        << QStringList{u"0 7 tag <script"_s, u"7 1 tag >"_s, u"8 2 keyword if"_s, u"10 9 tag </scripts"_s,
                       u"19 1 tag >"_s};
    QTest::newRow("script: self-closing <script/> opens nothing")
        << u"<script/>var"_s << QStringList{u"0 7 tag <script"_s, u"7 2 tag />"_s};
    // Unlike the closing tag, the opening one needs the exact name.
    QTest::newRow("script: <scripts> opens nothing")
        << u"<scripts>var"_s << QStringList{u"0 8 tag <scripts"_s, u"8 1 tag >"_s};
    QTest::newRow("script: attributes before > still open the script")
        << u"<script type=\"module\">new"_s
        << QStringList{u"0 7 tag <script"_s, u"8 4 attribute type"_s, u"13 8 string \"module\""_s, u"21 1 tag >"_s,
                       u"22 3 keyword new"_s};
    QTest::newRow("script: non-ASCII letters split words")
        << u"<script>f\u00FCr 1\u00E4</script>"_s
        << QStringList{u"0 7 tag <script"_s, u"7 1 tag >"_s, u"12 1 number 1"_s, u"14 8 tag </script"_s,
                       u"22 1 tag >"_s};

    // Style
    QTest::newRow("style: property names, hex colour and length; selector gets nothing")
        << u"<style>a { color: #fff; margin: 10px }</style>"_s
        << QStringList{
               u"0 6 tag <style"_s,        u"6 1 tag >"_s,        u"11 5 attribute color"_s, u"18 4 number #fff"_s,
               u"24 6 attribute margin"_s, u"32 4 number 10px"_s, u"38 7 tag </style"_s,     u"45 1 tag >"_s};
    // A word followed by a colon counts as a property name, and the tokenizer does not tell
    // selectors apart. So a is coloured, while "hover", followed by a brace, is not.
    QTest::newRow("style: a selector before a pseudo-class is coloured")
        << u"<style>a:hover{}</style>"_s
        << QStringList{u"0 6 tag <style"_s, u"6 1 tag >"_s, u"7 1 attribute a"_s, u"16 7 tag </style"_s,
                       u"23 1 tag >"_s};
    QTest::newRow("style: spaces and tabs before the colon, but no line break")
        << u"<STYLE>top \t: 0; h2\n: x</Style>"_s
        << QStringList{u"0 6 tag <STYLE"_s, u"6 1 tag >"_s,        u"7 3 attribute top"_s,
                       u"14 1 number 0"_s,  u"23 7 tag </Style"_s, u"30 1 tag >"_s};
    // "#ab" has two hex digits and gets nothing. "#12345g" stops before the g, which leaves a span
    // of 6 units. The last word shows that a name may start with a hyphen and contain digits and
    // underscores.
    QTest::newRow("style: # needs three hex digits; #add in a selector is a number")
        << u"<style>#ab #add #12345g .-x-1_a:</style>"_s
        << QStringList{
               u"0 6 tag <style"_s,        u"6 1 tag >"_s,        u"11 4 number #add"_s, u"16 6 number #12345"_s,
               u"25 6 attribute -x-1_a"_s, u"32 7 tag </style"_s, u"39 1 tag >"_s};
    // Letters, underscores and the percent sign are taken along, so a number and its unit form one
    // span.
    QTest::newRow("style: numbers take their unit, dots and percent")
        << u"<style>1.5em 100% 2_x</style>"_s
        << QStringList{u"0 6 tag <style"_s,  u"6 1 tag >"_s,        u"7 5 number 1.5em"_s, u"13 4 number 100%"_s,
                       u"18 3 number 2_x"_s, u"21 7 tag </style"_s, u"28 1 tag >"_s};
    // The string ends at the quote after the backslash. If the backslash escaped it, the string
    // would swallow the comment and the closing tag.
    QTest::newRow("style: strings know no escapes; comments hide the closing tag")
        << u"<style>\"a\\\" b /* </style> */</style>"_s
        << QStringList{u"0 6 tag <style"_s,       u"6 1 tag >"_s,
                       u"7 4 string \"a\\\\\""_s, u"14 14 comment /* </style> */"_s,
                       u"28 7 tag </style"_s,     u"35 1 tag >"_s};
    QTest::newRow("style: JavaScript keywords and // mean nothing")
        << u"<style>var // x</style>"_s
        << QStringList{u"0 6 tag <style"_s, u"6 1 tag >"_s, u"15 7 tag </style"_s, u"22 1 tag >"_s};
    QTest::newRow("style: a word at the very end gets nothing")
        << u"<style>color"_s << QStringList{u"0 6 tag <style"_s, u"6 1 tag >"_s};
    // The search for the colon skips the blanks and reaches the end of the text, so it must stop
    // there without reading further.
    QTest::newRow("style: a word and spaces at the very end get nothing")
        << u"<style>color \t"_s << QStringList{u"0 6 tag <style"_s, u"6 1 tag >"_s};
    QTest::newRow("style: a colon as the last unit colours the word")
        << u"<style>color:"_s << QStringList{u"0 6 tag <style"_s, u"6 1 tag >"_s, u"7 5 attribute color"_s};

    // PHP
    QTest::newRow("php: echo, variable and the two markers")
        << u"<?php echo $name; ?>"_s
        << QStringList{u"0 5 keyword <?php"_s, u"6 4 keyword echo"_s, u"11 5 attribute $name"_s, u"18 2 keyword ?>"_s};
    QTest::newRow("php: markers and keywords fold case")
        << u"<?PHP ECHO ?><?Php Function ?>"_s
        << QStringList{u"0 5 keyword <?PHP"_s,  u"6 4 keyword ECHO"_s,      u"11 2 keyword ?>"_s,
                       u"13 5 keyword <?Php"_s, u"19 8 keyword Function"_s, u"28 2 keyword ?>"_s};
    QTest::newRow("php: short echo marker")
        << u"<?=$x?>"_s << QStringList{u"0 3 keyword <?="_s, u"3 2 attribute $x"_s, u"5 2 keyword ?>"_s};
    QTest::newRow("php: <? alone opens nothing") << u"<? echo $x ?>"_s << QStringList();
    // No separator is needed after the marker. The remaining "info" is a word that is not a
    // keyword and gets no span.
    QTest::newRow("php: <?phpinfo opens PHP after five units")
        << u"<?phpinfo(); ?>"_s << QStringList{u"0 5 keyword <?php"_s, u"13 2 keyword ?>"_s};
    // The closing marker inside a line comment does not end PHP, so the second line is still read
    // as PHP and null is a keyword there.
    QTest::newRow("php: # and // comments end before the line feed")
        << u"<?php # note ?>\n// note\nnull"_s
        << QStringList{u"0 5 keyword <?php"_s, u"6 9 comment # note ?>"_s, u"16 7 comment // note"_s,
                       u"24 4 keyword null"_s};
    QTest::newRow("php: escaped quote; ?> inside strings and comments does not end PHP")
        << u"<?php 'it\\'s?>' /* ?> */ ?>"_s
        << QStringList{u"0 5 keyword <?php"_s, u"6 9 string 'it\\\\'s?>'"_s, u"16 8 comment /* ?> */"_s,
                       u"25 2 keyword ?>"_s};
    // The unit after the $ has to be a word character, and a digit will do, so "$1" is a variable
    // too.
    QTest::newRow("php: a lone $ gets nothing; $_ and $a1 are variables")
        << u"<?php $ $_ $a1 $1 ?>"_s
        << QStringList{u"0 5 keyword <?php"_s, u"8 2 attribute $_"_s, u"11 3 attribute $a1"_s, u"15 2 attribute $1"_s,
                       u"18 2 keyword ?>"_s};
    // Here "let" gets no span, although it is a keyword in a script, while "foreach" and
    // "require_once" are keywords of PHP.
    QTest::newRow("php: its own keyword set, numbers as in script")
        << u"<?php foreach let require_once 2.50 ?>"_s
        << QStringList{u"0 5 keyword <?php"_s, u"6 7 keyword foreach"_s, u"18 12 keyword require_once"_s,
                       u"31 4 number 2.50"_s, u"36 2 keyword ?>"_s};
    QTest::newRow("php: markup inside PHP is not read as tags")
        << u"<?php <b> ?><b>"_s
        << QStringList{u"0 5 keyword <?php"_s, u"10 2 keyword ?>"_s, u"12 2 tag <b"_s, u"14 1 tag >"_s};

    // Unterminated constructs run to the end of the text.
    QTest::newRow("robustness: unterminated comment") << u"x<!-- a <b>"_s << QStringList{u"1 10 comment <!-- a <b>"_s};
    // Two dashes at the very end do not close the comment. The search for the third unit must not
    // read past the text.
    QTest::newRow("robustness: comment end needs all of -->")
        << u"<!-- a --"_s << QStringList{u"0 9 comment <!-- a --"_s};
    QTest::newRow("robustness: unterminated declaration")
        << u"<!DOCTYPE html"_s << QStringList{u"0 14 tag <!DOCTYPE html"_s};
    QTest::newRow("robustness: unclosed tag") << u"<div id"_s << QStringList{u"0 4 tag <div"_s, u"5 2 attribute id"_s};
    QTest::newRow("robustness: </ at the end") << u"</"_s << QStringList{u"0 2 tag </"_s};
    QTest::newRow("robustness: unterminated attribute value")
        << u"<a t=\"x>y"_s << QStringList{u"0 2 tag <a"_s, u"3 1 attribute t"_s, u"5 4 string \"x>y"_s};
    // An escape skips two units, but the backslash is the last one. The span has to be cut to the
    // 3 units that exist instead of reaching past the end.
    QTest::newRow("robustness: unterminated script string ending in a backslash")
        << u"<script>'a\\"_s << QStringList{u"0 7 tag <script"_s, u"7 1 tag >"_s, u"8 3 string 'a\\\\"_s};
    QTest::newRow("robustness: unterminated script block comment")
        << u"<script>/* a"_s << QStringList{u"0 7 tag <script"_s, u"7 1 tag >"_s, u"8 4 comment /* a"_s};
    // The string opened first, so the comment opener inside it means nothing and there is one span
    // to the end.
    QTest::newRow("robustness: unterminated style comment and string")
        << u"<style>'a /* b"_s << QStringList{u"0 6 tag <style"_s, u"6 1 tag >"_s, u"7 7 string 'a /* b"_s};
    QTest::newRow("robustness: unterminated PHP comment")
        << u"<?php /* ?>"_s << QStringList{u"0 5 keyword <?php"_s, u"6 5 comment /* ?>"_s};
    // Checking for the closing marker looks at the unit after the question mark, and here there is
    // none.
    QTest::newRow("robustness: ? as the last unit in PHP") << u"<?=?"_s << QStringList{u"0 3 keyword <?="_s};
    // The low half comes first and the high half last, so neither forms a pair. Both count as one
    // unit, which puts the tag at 1.
    const QString high(QChar(0xD83D)), low(QChar(0xDE00));
    QTest::newRow("robustness: lone surrogates around a tag")
        << low + u"<b>"_s + high << QStringList{u"1 2 tag <b"_s, u"3 1 tag >"_s};
}

void TstSyntaxTokenizer::tokenize()
{
    QFETCH(QString, text);
    QFETCH(QStringList, spans);

    const QList<SyntaxSpan> actual = SyntaxTokenizer::tokenize(text);
    // Runs before the comparison, so that a malformed answer is named as such and not buried in a
    // list difference.
    const QString violation = invariantViolation(text.size(), actual);
    QVERIFY2(violation.isEmpty(), qPrintable(violation));
    QCOMPARE(describe(text, actual), spans);
}

void TstSyntaxTokenizer::golden_data()
{
    QTest::addColumn<QString>("name");

    // Sorting by name keeps the order of the rows independent of the file system.
    const QStringList inputs = QDir(tokenizerData() + u"/input"_s).entryList({u"*.html"_s}, QDir::Files, QDir::Name);
    // An empty name stands for a missing or empty folder. golden() fails on that row, while the
    // prefix test skips it, so the missing data counts as one failure.
    if (inputs.isEmpty())
        QTest::newRow("no input files") << QString();
    for (const QString &input : inputs)
        QTest::newRow(qPrintable(input)) << input;
}

// Each input page against its reference (LARKSPUR_REGENERATE=1 rewrites them).
void TstSyntaxTokenizer::golden()
{
    QFETCH(QString, name);
    if (name.isEmpty())
        QFAIL(qPrintable(u"no *.html files in "_s + tokenizerData() + u"/input"_s));

    QFile input(tokenizerData() + u"/input/"_s + name);
    QVERIFY2(input.open(QIODevice::ReadOnly), qPrintable(input.fileName()));
    // The text is decoded before tokenizing, so locations in the reference files count UTF-16
    // units and not bytes of the file.
    const QString text = QString::fromUtf8(input.readAll());

    const QList<SyntaxSpan> spans = SyntaxTokenizer::tokenize(text);
    const QString violation = invariantViolation(text.size(), spans);
    QVERIFY2(violation.isEmpty(), qPrintable(violation));
    const QStringList actual = describe(text, spans);

    // completeBaseName() drops the last suffix alone, so a page called a.b.html belongs to
    // a.b.spans and does not clash with a.html.
    const QString referencePath = tokenizerData() + u"/reference/"_s + QFileInfo(name).completeBaseName() + u".spans"_s;
    // The last line gets a line feed too, so the reference is a regular text file. A page without
    // spans gives a single line feed.
    LARKSPUR_COMPARE_REFERENCE(actual.join(u'\n') + u'\n', referencePath);
}

void TstSyntaxTokenizer::everyPrefixKeepsTheInvariants_data()
{
    // The same pages, including the row with the empty name when there are none.
    golden_data();
}

// Cutting a page anywhere leaves unterminated tags, strings, comments and PHP blocks, and
// surrogate pairs split in half: every cut must still give a well-formed answer.
void TstSyntaxTokenizer::everyPrefixKeepsTheInvariants()
{
    QFETCH(QString, name);
    if (name.isEmpty())
        QSKIP("no input files");
    QFile input(tokenizerData() + u"/input/"_s + name);
    QVERIFY(input.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(input.readAll());

    // Runs up to and including the full size, so both the empty text and the whole page are
    // covered. Every round scans its prefix from the start, twice, so the time grows with the
    // square of the page length and large input pages slow this test noticeably.
    for (qsizetype length = 0; length <= text.size(); ++length) {
        // A view into the page, without a copy per round. It is valid as long as text is neither
        // changed nor destroyed.
        const QStringView prefix = QStringView(text).first(length);
        SyntaxEnd end;
        // The context is passed explicitly in order to reach the third parameter, which receives
        // the end state. The scan below starts with its default context, so the comparison holds
        // only while that default is Html too.
        const QList<SyntaxSpan> spans = SyntaxTokenizer::tokenize(prefix, SyntaxContext::Html, &end);
        const QString violation = invariantViolation(prefix.size(), spans);
        QVERIFY2(violation.isEmpty(), qPrintable(u"prefix of %1 units: "_s.arg(length) + violation));
        // The scan that collects no spans ends where the one that does ends.
        QVERIFY2(SyntaxTokenizer::scanEnd(prefix) == end, qPrintable(u"prefix of %1 units"_s.arg(length)));
    }
}

void TstSyntaxTokenizer::scanEnd_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<SyntaxContext>("start");
    QTest::addColumn<SyntaxContext>("context");
    QTest::addColumn<QString>("open"); // the open construct's kind, or empty

    const auto html = SyntaxContext::Html, script = SyntaxContext::Script, style = SyntaxContext::Style,
               php = SyntaxContext::Php;
    QTest::newRow("empty text") << QString() << html << html << QString();
    QTest::newRow("after a closed element") << u"<p>a</p>"_s << html << html << QString();
    QTest::newRow("inside a start tag") << u"<div class=\"a\""_s << html << html << u"tag"_s;
    // Tag and attribute value are both unfinished here, and the string, as the inner one, is
    // reported.
    QTest::newRow("inside an attribute value") << u"<div class=\"a"_s << html << html << u"string"_s;
    QTest::newRow("inside a declaration") << u"<!DOCTYPE"_s << html << html << u"tag"_s;
    QTest::newRow("inside an HTML comment") << u"<p><!-- <b>"_s << html << html << u"comment"_s;
    QTest::newRow("after an HTML comment") << u"<p><!-- a -->"_s << html << html << QString();
    // The context and the open construct are independent: the block is not closed, but no comment,
    // string or tag is in progress, so nothing is open.
    QTest::newRow("style block") << u"<style>\na {"_s << html << style << QString();
    // The first two units of a closing tag are not enough to leave the block, since the name is
    // still missing.
    QTest::newRow("before the style's closing tag") << u"<style>a{}</"_s << html << style << QString();
    QTest::newRow("after the style block") << u"<style>a{}</style>"_s << html << html << QString();
    QTest::newRow("string in a style block") << u"<style>a[title=\"x"_s << html << style << u"string"_s;
    QTest::newRow("script block") << u"<script>\nif (a) {"_s << html << script << QString();
    // A line comment at the end of the text counts as open because it would go on with the next
    // unit. The row after it shows that a line feed ends it.
    QTest::newRow("line comment in a script") << u"<script>// a </script>"_s << html << script << u"comment"_s;
    QTest::newRow("after a line comment") << u"<script>// a\n"_s << html << script << QString();
    QTest::newRow("closed block comment in a script") << u"<script>/* a */"_s << html << script << QString();
    // The string is closed and hid the tag inside it, so the end is still in the script with
    // nothing open.
    QTest::newRow("closing tag inside a script string")
        << u"<script>var x = '</script>';"_s << html << script << QString();
    QTest::newRow("escaped quote keeps a script string open")
        << u"<script>var x = 'it\\'s"_s << html << script << u"string"_s;
    QTest::newRow("PHP block") << u"<p><?php echo 1;"_s << html << php << QString();
    QTest::newRow("after a PHP block") << u"<?php echo 1; ?>"_s << html << html << QString();
    // With a start context the text is read as if already inside a style block, so a separate
    // style sheet needs no surrounding tag.
    QTest::newRow("style sheet read from the start") << u"a { color: red; }"_s << style << style << QString();
    QTest::newRow("comment in a style sheet") << u"a { /* x"_s << style << style << u"comment"_s;
    QTest::newRow("script file read from the start") << u"let a = \"x"_s << script << script << u"string"_s;
}

void TstSyntaxTokenizer::scanEnd()
{
    QFETCH(QString, text);
    QFETCH(SyntaxContext, start);
    QFETCH(SyntaxContext, context);
    QFETCH(QString, open);

    const SyntaxEnd end = SyntaxTokenizer::scanEnd(text, start);
    QCOMPARE(end.context, context);
    // The optional is read only when it holds a kind. Otherwise an empty string stands for
    // "nothing open", as in the table.
    QCOMPARE(end.open ? QString::fromLatin1(syntaxTokenName(*end.open)) : QString(), open);
}

// Provides main() with a core application, which is enough because no test here needs a window.
// The moc file follows since the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TstSyntaxTokenizer)
#include "tst_syntaxtokenizer.moc"
