/*
 * Reads CSS colours from text, writes changed ones back and finds them in larger documents,
 * checking each result against an exact expectation. Qt Test calls a slot's _data function first,
 * then runs the slot once per row. The round trip feeds what write gives back into parse. The
 * stretch tests tokenise the whole text once, hand its spans and context changes to
 * CssColours::find with a range, and expect the values that overlap that range in the whole text.
 */
#include "EditorCore/CssColours.h"

#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(CssColour)

namespace {

// QCOMPARE on these strings prints the channels when a row fails; opaque red reads 255,0,0,255.
// Each arg() call fills the lowest marker left, and numbers bring in no new marker.
QString describe(const CssColour &c)
{
    return u"%1,%2,%3,%4"_s.arg(c.red).arg(c.green).arg(c.blue).arg(c.alpha);
}

// "text of each value found", in order.
QStringList found(QStringView text, SyntaxContext start = SyntaxContext::Html)
{
    QStringList out;
    for (const CssColourValue &value : CssColours::find(text, start))
        out.append(text.sliced(value.location, value.length).toString());
    return out;
}

} // namespace

class TestCssColours : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A value is read, and a changed colour is written back in its notation.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<CssColour>("parsed");
        QTest::addColumn<CssColour>("changed");
        QTest::addColumn<QString>("written");

        const CssColour red{255, 0, 0, 255};
        // An alpha of 128 is 80 in hex. As a fraction it is written 0.5, which reads back right
        // because 0.5 * 255 = 127.5 rounds up to 128.
        const CssColour half{0, 51, 255, 128};
        // A short digit stands for itself doubled: 1 is 11 in hex, or 17, and 2 is 22, or 34.
        // Since 0, 17 and 34 all have this form, three digits are enough; 1, 2 and 3 in the next
        // row do not.
        QTest::newRow("short hex stays short")
            << u"#fff"_s << CssColour{255, 255, 255, 255} << CssColour{0, 17, 34, 255} << u"#012"_s;
        QTest::newRow("short hex grows when the colour needs it")
            << u"#abc"_s << CssColour{170, 187, 204, 255} << CssColour{1, 2, 3, 255} << u"#010203"_s;
        QTest::newRow("upper case stays upper")
            << u"#ABCDEF"_s << CssColour{171, 205, 239, 255} << CssColour{250, 11, 0, 255} << u"#FA0B00"_s;
        // The new colour is opaque, but the value had alpha digits, so ff is written out instead
        // of dropped.
        QTest::newRow("hex with alpha keeps it")
            << u"#11223344"_s << CssColour{17, 34, 51, 68} << red << u"#ff0000ff"_s;
        QTest::newRow("short hex with alpha")
            << u"#f008"_s << CssColour{255, 0, 0, 136} << CssColour{0, 255, 0, 255} << u"#0f0f"_s;
        QTest::newRow("hex gains alpha for a see-through colour")
            << u"#000000"_s << CssColour{0, 0, 0, 255} << half << u"#0033ff80"_s;
        QTest::newRow("rgb with commas") << u"rgb(10, 20, 30)"_s << CssColour{10, 20, 30, 255}
                                         << CssColour{1, 2, 3, 255} << u"rgb(1, 2, 3)"_s;
        QTest::newRow("rgb keeps tight commas and padding")
            << u"rgb( 10,20,30 )"_s << CssColour{10, 20, 30, 255} << red << u"rgb( 255,0,0 )"_s;
        QTest::newRow("rgb with commas gains rgba")
            << u"rgb(0, 0, 0)"_s << CssColour{0, 0, 0, 255} << half << u"rgba(0, 51, 255, 0.5)"_s;
        // 0.25 * 255 = 63.75, which rounds to 64. Capitals and tight commas carry over to the new
        // text, and a full alpha is still written, as 1.
        QTest::newRow("rgba keeps its alpha")
            << u"RGBA(0,0,0,0.25)"_s << CssColour{0, 0, 0, 64} << red << u"RGBA(255,0,0,1)"_s;
        QTest::newRow("rgb with spaces and slash")
            << u"rgb(0 0 0 / 50%)"_s << CssColour{0, 0, 0, 128} << red << u"rgb(255 0 0 / 100%)"_s;
        QTest::newRow("rgb with spaces gains a slash")
            << u"rgb(1 2 3)"_s << CssColour{1, 2, 3, 255} << half << u"rgb(0 51 255 / 0.5)"_s;
        QTest::newRow("rgb in percentages") << u"rgb(100%, 50%, 0%)"_s << CssColour{255, 128, 0, 255}
                                            << CssColour{0, 51, 255, 255} << u"rgb(0%, 20%, 100%)"_s;
        QTest::newRow("hsl") << u"hsl(120, 100%, 50%)"_s << CssColour{0, 255, 0, 255} << red << u"hsl(0, 100%, 50%)"_s;
        QTest::newRow("hsl with deg and slash") << u"hsl(240deg 100% 50% / 0.5)"_s << CssColour{0, 0, 255, 128}
                                                << CssColour{255, 255, 0, 255} << u"hsl(60deg 100% 50% / 1)"_s;
        QTest::newRow("hsla in turns") << u"hsla(0.5turn, 100%, 50%, 1)"_s << CssColour{0, 255, 255, 255} << red
                                       << u"hsla(0turn, 100%, 50%, 1)"_s;
        // Whole percentages would not do here: hsl(210 65% 20%) has a blue of 0.2 * 1.65 * 255 =
        // 84, not 86. One decimal brings all three channels back.
        QTest::newRow("hsl of an uneven colour takes the decimals it needs")
            << u"hsl(0 0% 0%)"_s << CssColour{0, 0, 0, 255} << CssColour{18, 52, 86, 255} << u"hsl(210 65.4% 20.4%)"_s;
        QTest::newRow("hsl in radians") << u"hsl(3.1416rad, 100%, 50%)"_s << CssColour{0, 255, 255, 255}
                                        << CssColour{255, 255, 0, 255} << u"hsl(1.047rad, 100%, 50%)"_s;
        QTest::newRow("a name stays a name") << u"red"_s << red << CssColour{0, 0, 255, 255} << u"blue"_s;
        QTest::newRow("an upper-case name stays upper")
            << u"White"_s << CssColour{255, 255, 255, 255} << CssColour{0, 128, 0, 255} << u"green"_s;
        QTest::newRow("a colour without a name becomes hex")
            << u"navy"_s << CssColour{0, 0, 128, 255} << CssColour{1, 2, 3, 255} << u"#010203"_s;
        QTest::newRow("transparent") << u"transparent"_s << CssColour{0, 0, 0, 0} << half << u"#0033ff80"_s;
        QTest::newRow("to transparent") << u"RED"_s << red << CssColour{0, 0, 0, 0} << u"TRANSPARENT"_s;
    }
    void roundTrip()
    {
        QFETCH(QString, value);
        QFETCH(CssColour, parsed);
        QFETCH(CssColour, changed);
        QFETCH(QString, written);
        const std::optional<CssColour> colour = CssColours::parse(value);
        QVERIFY(colour);
        QCOMPARE(describe(*colour), describe(parsed));
        // The old text serves as the pattern: notation, separators, unit and case come from it,
        // the channels from changed.
        const QString text = CssColours::write(value, changed);
        // Should the text not parse, the fallback of four -1 below differs from every changed
        // colour in the table, and the row fails.
        QCOMPARE(text, written);
        // What is written reads back as the colour chosen.
        QCOMPARE(describe(CssColours::parse(text).value_or(CssColour{-1, -1, -1, -1})), describe(changed));
    }

    void notColours_data()
    {
        QTest::addColumn<QString>("value");
        // The texts break different rules, among them a wrong digit count, commas mixed with
        // spaces, a fourth channel without a slash and a percentage as hue. reddish starts with a
        // colour's name, yet the whole text has to match.
        for (const QString &value :
             {u"#ab"_s, u"#abcde"_s, u"#ggg"_s, u"rgb(1, 2)"_s, u"rgb(1 2, 3)"_s, u"rgb(1 2 3 4)"_s, u"rgb(var(--x))"_s,
              u"hsl(10%, 1%, 1%)"_s, u"rgb(1px, 2, 3)"_s, u"currentColor"_s, u"reddish"_s, u"rgb(1,2,3"_s, u""_s})
            QTest::newRow(qPrintable(value.isEmpty() ? u"empty"_s : value)) << value;
    }
    void notColours()
    {
        QFETCH(QString, value);
        QVERIFY(!CssColours::parse(value));
    }

    // Values are found where a browser reads CSS, never in HTML text, comments or strings.
    void finding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start");
        QTest::addColumn<QStringList>("values");

        const int html = int(SyntaxContext::Html);
        const int style = int(SyntaxContext::Style);
        QTest::newRow("style sheet") << u"a { color: #fff; background: rgb(1 2 3) }\np{border:1px solid RED}"_s << style
                                     << QStringList{u"#fff"_s, u"rgb(1 2 3)"_s, u"RED"_s};
        // #add has three valid hex digits but stands where a selector does, and red before the
        // colon is a property name. The nested block under @media must not turn either into a
        // value.
        QTest::newRow("selectors and property names are no values")
            << u"#fff, .red, red:hover { color: blue }\n@media screen { #add { red: 1 } }"_s << style
            << QStringList{u"blue"_s};
        QTest::newRow("comments, strings and urls are skipped")
            << u"/* red #fff */ a { content: \"red\"; background: url(red.png) green }"_s << style
            << QStringList{u"green"_s};
        QTest::newRow("gradient arguments")
            << u"a { background: linear-gradient(red, #00f 50%) }"_s << style << QStringList{u"red"_s, u"#00f"_s};
        QTest::newRow("style element, not the HTML around it")
            << u"<p>red #fff</p><style>b { color: red } /* blue */</style><!-- green -->"_s << html
            << QStringList{u"red"_s};
        QTest::newRow("style attribute") << u"<p style=\"color: red; background:#ABC\" title=\"red\">blue</p>"_s << html
                                         << QStringList{u"red"_s, u"#ABC"_s};
        QTest::newRow("script is no style sheet") << u"<script>var red = '#fff';</script>"_s << html << QStringList{};
    }
    void finding()
    {
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(QStringList, values);
        QCOMPARE(found(text, SyntaxContext(start)), values);
    }

    // A stretch of a document gives the values that overlap it, as the whole document has them.
    void findingInAStretch()
    {
        // red stands here twice, in a comment that runs over a line break and in a declaration, so
        // a find that starts on the third line has to learn from the spans that it is inside a
        // comment.
        const QString text = u"<style>\n/* a\nred */ b { color: red;\n border-color: #123 }\n</style>"_s;
        QList<SyntaxContextChange> changes;
        const QList<SyntaxSpan> spans = SyntaxTokenizer::tokenize(text, SyntaxContext::Html, nullptr, &changes);
        const qsizetype second = text.indexOf(u"border");
        // The range runs from second to the end, yet spans and changes are those of the whole
        // text, and locations come back counted from its start.
        const QList<CssColourValue> values =
            CssColours::find(text, second, text.size(), spans, changes, SyntaxContext::Html);
        QCOMPARE(values.size(), 1);
        QCOMPARE(text.sliced(values[0].location, values[0].length), u"#123"_s);
        // Starting inside the comment's second line finds nothing in the comment.
        const qsizetype inComment = text.indexOf(u"red */");
        const QList<CssColourValue> fromComment =
            CssColours::find(text, inComment, second, spans, changes, SyntaxContext::Html);
        QCOMPARE(fromComment.size(), 1);
        QCOMPARE(text.sliced(fromComment[0].location, fromComment[0].length), u"red"_s);
        QCOMPARE(fromComment[0].location, text.indexOf(u"red;"));
        // In the middle of a minified sheet, one long line: what the whole sheet has there.
        const QString minified = u"a{color:red;border:1px solid #00f}"_s.repeated(300);
        QList<SyntaxContextChange> none;
        const QList<SyntaxSpan> sheetSpans = SyntaxTokenizer::tokenize(minified, SyntaxContext::Style, nullptr, &none);
        // One copy has 34 characters, so the sheet has 10200 and middle is 5103, three characters
        // into a copy. The 40 characters from there hold red and #00f and end one character into
        // the next copy's red, which counts as overlapping.
        const qsizetype middle = minified.size() / 2 + 3;
        QList<CssColourValue> expected;
        for (const CssColourValue &value : CssColours::find(minified, SyntaxContext::Style))
            if (value.location < middle + 40 && value.location + value.length > middle)
                expected.append(value);
        // Keeps the comparison below from passing on two empty lists.
        QVERIFY(expected.size() >= 2);
        QCOMPARE(CssColours::find(minified, middle, middle + 40, sheetSpans, none, SyntaxContext::Style), expected);

        // #123 takes four characters: the place right behind it, at +4, still belongs to it, and
        // +5 does not.
        QCOMPARE(CssColours::at(values, values[0].location + 4)->location, values[0].location);
        QVERIFY(!CssColours::at(values, values[0].location + 5));
    }

    // Any stretch of any mixture gives what the whole text gives there, and never a value
    // outside the text.
    void stretchesAgreeWithTheWhole()
    {
        const QStringList pieces{
            u"<style>"_s,    u"</style>"_s, u"a{"_s,   u"color:"_s,      u"red"_s, u"#fff"_s,
            u"rgb(1 2 3)"_s, u"/*"_s,       u"*/"_s,   u"\""_s,          u"'"_s,   u"\n"_s,
            u" "_s,          u";"_s,        u"}"_s,    u"<p style=\""_s, u"\">"_s, u"hsl(1,2%,3%)"_s,
            u"<?php "_s,     u"?>"_s,       u"<!--"_s, u"-->"_s};
        // The fixed seed gives the same 300 texts on every run, so a failing round can be
        // repeated.
        QRandomGenerator random(7);
        for (int round = 0; round < 300; ++round) {
            QString text;
            for (int k = 0; k < 40; ++k)
                text += pieces[random.bounded(int(pieces.size()))];
            const SyntaxContext start = round % 3 == 0 ? SyntaxContext::Style : SyntaxContext::Html;
            QList<SyntaxContextChange> changes;
            const QList<SyntaxSpan> spans = SyntaxTokenizer::tokenize(text, start, nullptr, &changes);
            const QList<CssColourValue> whole = CssColours::find(text, 0, text.size(), spans, changes, start);
            // The + 1 lets from reach the end of the text, and to likewise; a stretch can thus be
            // empty.
            const qsizetype from = random.bounded(int(text.size()) + 1);
            const qsizetype to = from + random.bounded(int(text.size() - from) + 1);
            QList<CssColourValue> expected;
            for (const CssColourValue &value : whole) {
                QVERIFY(value.location >= 0 && value.length > 0 && value.location + value.length <= text.size());
                // Ranges are half-open. An empty stretch at 5 still overlaps a value from 3 to 7,
                // as 3 < 5 and 7 > 5.
                if (value.location < to && value.location + value.length > from)
                    expected.append(value);
            }
            QCOMPARE(CssColours::find(text, from, to, spans, changes, start), expected);
        }
    }
};

QTEST_APPLESS_MAIN(TestCssColours)
#include "tst_csscolours.moc"
