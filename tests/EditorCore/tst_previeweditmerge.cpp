/*
 * Checks how a text edited on the rendered page is carried back into its HTML source. An edit
 * consists of the text before and after, a zero-based occurrence among equal texts and their total
 * on the page; the result is the new source or nothing. The rows of applyTextEdit_data pin which
 * text may be matched, which candidate is picked and how little of the source is rewritten. Those
 * of references_data send single character references through the same call. Both tests turn a
 * missing result into the Refused marker, so one comparison covers success and refusal.
 */
#include "EditorCore/PreviewEditMerge.h"

#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Marks a row whose edit must be refused.
const QString Refused = u"<refused>"_s;

// The explicit length of 1 matters for U+0000, which would otherwise end the string and give an
// empty one. Code points above U+FFFF come out as two units, a surrogate pair.
QString fromCodePoint(char32_t c)
{
    return QString::fromUcs4(&c, 1);
}

} // namespace

class TstPrevieweditmerge : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void applyTextEdit_data();
    void applyTextEdit();
    void references_data();
    void references();
};

void TstPrevieweditmerge::applyTextEdit_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<qint64>("occurrence");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("expected");

    // The qint64 parameters convert the plain int literals of the rows. Streamed directly, an int
    // would not match the column type and Qt Test would stop on it.
    const auto row = [](const char *name, const QString &source, const QString &before, const QString &after,
                        qint64 occurrence, qint64 total, const QString &expected) {
        QTest::newRow(name) << source << before << after << occurrence << total << expected;
    };

    // Only the changed characters are written.
    row("insert: only the new word is written", u"<p>Hello world</p>"_s, u"Hello world"_s, u"Hello brave world"_s, 0, 1,
        u"<p>Hello brave world</p>"_s);
    // The common prefix is "Fish & Chip", so the edit removes just the s and the reference lies
    // outside the replaced range.
    row("delete: an unchanged &amp; keeps its source form", u"<p>Fish &amp; Chips</p>"_s, u"Fish & Chips"_s,
        u"Fish & Chip"_s, 0, 1, u"<p>Fish &amp; Chip</p>"_s);
    // One character on the page stands for five units in the source. All of them have to go, or a
    // rest such as "amp;" would stay behind.
    row("replace: a changed reference is replaced whole", u"<p>Fish &amp; Chips</p>"_s, u"Fish & Chips"_s,
        u"Fish and Chips"_s, 0, 1, u"<p>Fish and Chips</p>"_s);
    // The insertion point is between the page's first and second character, which is after the
    // semicolon in the source and not one unit after the ampersand.
    row("insert: right after a reference", u"<p>&copy;2024</p>"_s, u"\u00A92024"_s, u"\u00A9 2024"_s, 0, 1,
        u"<p>&copy; 2024</p>"_s);
    row("unchanged references around the edit stay", u"<p>a &lt;b&gt; c</p>"_s, u"a <b> c"_s, u"a <b> d"_s, 0, 1,
        u"<p>a &lt;b&gt; d</p>"_s);
    row("delete: all of the text", u"<p>Hello</p>"_s, u"Hello"_s, QString(), 0, 1, u"<p></p>"_s);
    row("edit at the start of the source", u"abc"_s, u"abc"_s, u"xabc"_s, 0, 1, u"xabc"_s);
    row("edit at the end of the source", u"abc"_s, u"abc"_s, u"abd"_s, 0, 1, u"abd"_s);
    row("delete: a letter between two equal ones", u"<p>aba</p>"_s, u"aba"_s, u"aa"_s, 0, 1, u"<p>aa</p>"_s);
    // A suffix reaching back into the prefix would keep the source's space and drop the typed
    // no-break space.
    row("prefix and suffix overlap: the suffix stays clear of the prefix", u"<p>x y</p>"_s, u"x y"_s, u"x y\u00A0y"_s,
        0, 1, u"<p>x y&nbsp;y</p>"_s);
    // The prefix takes both letters of the old text and leaves nothing for a suffix. Counting two
    // from either end would claim four characters where there are two.
    row("prefix and suffix overlap: repeated letter", u"<p>aa</p>"_s, u"aa"_s, u"aaa"_s, 0, 1, u"<p>aaa</p>"_s);

    // Inserted text is encoded; quotes are not.
    row("encoding: & < > and no-break space are written as references", u"<p>x</p>"_s, u"x"_s, u"x&<>\u00A0\"'"_s, 0, 1,
        u"<p>x&amp;&lt;&gt;&nbsp;\"'</p>"_s);
    // The typed text is plain characters, so its ampersand is encoded like any other and "amp;"
    // follows unchanged.
    row("encoding: an inserted &amp; is not taken for a reference", u"<p>x</p>"_s, u"x"_s, u"x&amp;"_s, 0, 1,
        u"<p>x&amp;amp;</p>"_s);

    // Space equivalence.
    row("space equivalence: a space on the page finds &nbsp; in the source", u"<p>a&nbsp;b</p>"_s, u"a b"_s, u"a bc"_s,
        0, 1, u"<p>a&nbsp;bc</p>"_s);
    // The two kinds of space compare as equal, so the change is b to c alone and the source keeps
    // its plain space.
    row("space equivalence: a no-break space on the page finds a space", u"<p>a b</p>"_s, u"a\u00A0b"_s, u"a\u00A0c"_s,
        0, 1, u"<p>a c</p>"_s);
    // Follows from the same equivalence: with the spaces equal there is no difference left to
    // write, and the source comes back as it was. It is not a refusal.
    row("space equivalence: turning a space into a no-break space changes nothing", u"<p>a b</p>"_s, u"a b"_s,
        u"a\u00A0b"_s, 0, 1, u"<p>a b</p>"_s);

    // Choosing among candidates.
    row("occurrence: second of two equal paragraphs", u"<p>a</p><p>a</p>"_s, u"a"_s, u"b"_s, 1, 2,
        u"<p>a</p><p>b</p>"_s);
    row("occurrence: first of two equal paragraphs", u"<p>a</p><p>a</p>"_s, u"a"_s, u"b"_s, 0, 2,
        u"<p>b</p><p>a</p>"_s);
    // Two candidates against a total of 3 means that page and source disagree, so the occurrence
    // can't be trusted to name the right paragraph.
    row("occurrence: total disagrees with the candidates", u"<p>a</p><p>a</p>"_s, u"a"_s, u"b"_s, 1, 3, Refused);
    // Occurrences start at 0, so with two candidates the valid ones are 0 and 1.
    row("occurrence: past the candidates", u"<p>a</p><p>a</p>"_s, u"a"_s, u"b"_s, 2, 2, Refused);
    row("occurrence: negative", u"<p>a</p><p>a</p>"_s, u"a"_s, u"b"_s, -1, 2, Refused);
    // The a inside "ab" is a partial match and drops out, which leaves one whole text content.
    // With a single one, occurrence and total are not consulted, so the total of 5 does no harm.
    row("occurrence: a sole whole text content wins whatever the page says", u"<p>ab</p><p>a</p>"_s, u"a"_s, u"b"_s, 0,
        5, u"<p>ab</p><p>b</p>"_s);
    // The whole contents are the first and the third paragraph, so occurrence 1 is the third and
    // "ab" is skipped in the count.
    row("occurrence: counts whole text contents only", u"<p>a</p><p>ab</p><p>a</p>"_s, u"a"_s, u"b"_s, 1, 2,
        u"<p>a</p><p>ab</p><p>b</p>"_s);
    // A total of 3 would fit if the a in "ab" counted. It doesn't, so 2 stands against 3 and the
    // edit is refused.
    row("occurrence: partial matches are not counted", u"<p>a</p><p>ab</p><p>a</p>"_s, u"a"_s, u"b"_s, 1, 3, Refused);
    row("partial match: a sole one is used", u"<p>xay</p>"_s, u"a"_s, u"b"_s, 0, 1, u"<p>xby</p>"_s);
    // A matching total does not help here: occurrences are used to choose among whole contents,
    // not among partial matches.
    row("partial match: several are refused", u"<p>aXa</p>"_s, u"a"_s, u"b"_s, 0, 2, Refused);
    // A matcher that skips past each match would find one candidate here and edit it.
    row("partial match: overlapping ones are several", u"<p>aaa</p>"_s, u"aa"_s, u"ab"_s, 0, 1, Refused);
    // There is no tag on either side, yet the match counts as a whole text content because the
    // start and end of the source bound it.
    row("whole match: the source edges count as markup", u"a"_s, u"a"_s, u"b"_s, 0, 1, u"b"_s);

    // Markup is never matched.
    row("comment: text in a comment is not touched", u"<!-- x --><p>x</p>"_s, u"x"_s, u"y"_s, 0, 1,
        u"<!-- x --><p>y</p>"_s);
    row("comment: only a comment holds the text", u"<p><!-- x --></p>"_s, u"x"_s, u"y"_s, 0, 1, Refused);
    row("comment: references inside are not decoded", u"<!-- &amp; --><p>&amp;</p>"_s, u"&"_s, u"+"_s, 0, 1,
        u"<!-- &amp; --><p>+</p>"_s);
    // The closing mark may not share dashes with the opening one. The comment therefore runs over
    // the x to the final closing mark, and no text is left to match.
    row("comment: the closing --> is looked for after <!--", u"<!-->x-->"_s, u"x"_s, u"y"_s, 0, 1, Refused);
    // The counterpart to the row above: the search for the closing mark starts directly after the
    // four opening units, so a comment with no content still ends there.
    row("comment: an empty one ends at its own -->", u"<!----><p>x</p>"_s, u"x"_s, u"y"_s, 0, 1, u"<!----><p>y</p>"_s);
    // The x in the open comment is no second candidate, so the one in the paragraph is the sole
    // match.
    row("robustness: unclosed comment runs to the end", u"<p>x</p><!-- x"_s, u"x"_s, u"y"_s, 0, 1, u"<p>y</p><!-- x"_s);
    row("tag: an unquoted attribute value is not text", u"<p title=x>x</p>"_s, u"x"_s, u"y"_s, 0, 1,
        u"<p title=x>y</p>"_s);
    // If the quoted > ended the tag, the x after it would stand between > and < and pass for a
    // whole text content.
    row("tag: a quoted > does not end the tag", u"<a title=\"->x<-\">y</a>"_s, u"x"_s, u"z"_s, 0, 1, Refused);
    row("tag: a single-quoted > does not end the tag", u"<a title='->x<-'>y</a>"_s, u"x"_s, u"z"_s, 0, 1, Refused);
    row("tag: a reference in an attribute value is not text", u"<a title=\"&lt;\">x</a>"_s, u"<"_s, u"y"_s, 0, 1,
        Refused);
    // The page total is 2, but the attribute's reference is no candidate. The one in the text is
    // the sole whole content and wins.
    row("tag: the text's reference is edited, not the attribute's", u"<a title=\"&amp;\">&amp;</a>"_s, u"&"_s, u"+"_s,
        0, 2, u"<a title=\"&amp;\">+</a>"_s);
    // A bare > splits the text like markup does, so a search text that spans it finds nothing,
    // while the pieces beside it can be found, as the next row shows.
    row("stray >: is not text", u"<p>a>b</p>"_s, u"a>b"_s, u"a>c"_s, 0, 1, Refused);
    row("stray >: the text beside it is whole", u"<p>a>b</p>"_s, u"b"_s, u"c"_s, 0, 1, u"<p>a>c</p>"_s);
    row("robustness: unclosed tag", u"<p title=\"x"_s, u"x"_s, u"y"_s, 0, 1, Refused);

    // Characters of several code units.
    row("emoji: the characters after it are found", u"<p>\U0001F600 &amp; x</p>"_s, u"\U0001F600 & x"_s,
        u"\U0001F600 & y"_s, 0, 1, u"<p>\U0001F600 &amp; y</p>"_s);
    // The two emoji are the surrogate pairs D83D DE00 and D83D DE03. They share the first unit, so
    // a comparison by units would put the edit's edge inside a pair.
    row("emoji: replaced whole", u"<p>a\U0001F600b</p>"_s, u"a\U0001F600b"_s, u"a\U0001F603b"_s, 0, 1,
        u"<p>a\U0001F603b</p>"_s);
    // The reference decodes to the same surrogate pair as the typed emoji, and because that part
    // is unchanged it keeps its written form.
    row("emoji: from a reference matches the typed emoji", u"<p>&#x1F600;!</p>"_s, u"\U0001F600!"_s, u"\U0001F600?"_s,
        0, 1, u"<p>&#x1F600;?</p>"_s);
    row("emoji sequence: replaced whole", u"<p>x\U0001F469\u200D\U0001F4BBy</p>"_s, u"x\U0001F469\u200D\U0001F4BBy"_s,
        u"x\U0001F469\u200D\U0001F52Cy"_s, 0, 1, u"<p>x\U0001F469\u200D\U0001F52Cy</p>"_s);
    // In the source the woman, the joiner and the laptop form one character, so a text ending
    // after the woman would cut that character in two.
    row("emoji sequence: its first emoji alone is another character", u"<p>x\U0001F469\u200D\U0001F4BBy</p>"_s,
        u"x\U0001F469"_s, u"z\U0001F469"_s, 0, 1, Refused);
    row("combining accent: a bare letter does not match the accented one", u"<p>e\u0301</p>"_s, u"e"_s, u"a"_s, 0, 1,
        Refused);
    // The e and its accent differ from a bare e as one character, so both units are replaced by
    // the new letter.
    row("combining accent: the accented letter is one character", u"<p>cafe\u0301s</p>"_s, u"cafe\u0301s"_s, u"cafes"_s,
        0, 1, u"<p>cafes</p>"_s);
    // Catches a comparison that takes every character of several code points for equal.
    row("combining accent: different accents are different characters", u"<p>e\u0301</p><p>e\u0300</p>"_s, u"e\u0300"_s,
        u"x"_s, 0, 1, u"<p>e\u0301</p><p>x</p>"_s);
    row("CR LF: one character, replaced whole", u"<p>a\r\nb</p>"_s, u"a\r\nb"_s, u"a\nb"_s, 0, 1, u"<p>a\nb</p>"_s);
    // CR LF is one character in the source. The search text ends in a lone CR, which is another
    // character, although the first unit agrees.
    row("CR LF: a bare CR does not match it", u"<p>a\r\nb</p>"_s, u"a\r"_s, u"x\r"_s, 0, 1, Refused);
    // The line break is one character on the page but two units in the source. Counting it as one
    // unit would shift the later edit and the reference before it.
    row("CR LF: text after it is placed right", u"<p>a\r\nb &amp; c</p>"_s, u"a\r\nb & c"_s, u"a\r\nb & d"_s, 0, 1,
        u"<p>a\r\nb &amp; d</p>"_s);

    // Trivial and blank edits.
    row("unchanged: before equals after returns the source", u"<p>x</p>"_s, u"nowhere"_s, u"nowhere"_s, 0, 9,
        u"<p>x</p>"_s);
    // Equal texts are settled before the blank check and the search: here an empty old text
    // returns the source, while two rows further down an empty one with a real change is refused.
    row("unchanged: both empty", u"<p>x</p>"_s, QString(), QString(), 0, 0, u"<p>x</p>"_s);
    row("blank: spaces and line breaks are refused", u"<p> \n </p>"_s, u" \n "_s, u" x "_s, 0, 1, Refused);
    row("blank: empty before is refused", u"<p></p>"_s, QString(), u"x"_s, 0, 1, Refused);
    row("not found", u"<p>x</p>"_s, u"y"_s, u"z"_s, 0, 1, Refused);
    row("not found: empty source", QString(), u"y"_s, u"z"_s, 0, 1, Refused);
    row("not found: longer than the source's text", u"<p>ab</p>"_s, u"abc"_s, u"abd"_s, 0, 1, Refused);
}

void TstPrevieweditmerge::applyTextEdit()
{
    QFETCH(QString, source);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(qint64, occurrence);
    QFETCH(qint64, total);
    QFETCH(QString, expected);

    const std::optional<QString> merged = PreviewEditMerge::applyTextEdit(before, after, occurrence, total, source);
    // The marker stands in for a missing result, so no row may expect that very text as its merged
    // source.
    QCOMPARE(merged.value_or(Refused), expected);
}

// A reference in the source and the text the page shows for it: its character when it is
// decoded, else the reference itself.
void TstPrevieweditmerge::references_data()
{
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("shown");

    // Expects the page to show the character itself.
    const auto decoded = [](const char *name, const QString &reference, char32_t c) {
        QTest::newRow(name) << reference << fromCodePoint(c);
    };
    // Expects the page to show the reference exactly as it is written, because it is not decoded.
    const auto literal = [](const char *name, const QString &reference) {
        QTest::newRow(name) << reference << reference;
    };

    decoded("numeric: decimal", u"&#65;"_s, U'A');
    decoded("numeric: decimal with leading zeros", u"&#0065;"_s, U'A');
    decoded("numeric: hexadecimal x", u"&#x41;"_s, U'A');
    decoded("numeric: hexadecimal X, upper-case digits", u"&#X4A;"_s, U'J');
    decoded("numeric: hexadecimal lower-case digits", u"&#x4a;"_s, U'J');
    decoded("numeric: highest code point", u"&#x10FFFF;"_s, U'\U0010FFFF');
    decoded("numeric: just past the surrogates", u"&#xE000;"_s, U'\uE000');
    decoded("numeric: just before the surrogates", u"&#55295;"_s, U'\uD7FF');
    decoded("numeric: zero is U+0000", u"&#0;"_s, U'\0');
    // The length counts everything between the ampersand and the semicolon: #, x and nine digits
    // make 11. The next row adds one more zero and gets 12, with the same value.
    decoded("length: a name of 11 characters is read", u"&#x000000041;"_s, U'A');
    literal("length: a name of 12 characters is not read", u"&#x0000000041;"_s);
    literal("numeric: high surrogate", u"&#xD800;"_s);
    // 57343 is 0xDFFF, the last of the surrogates.
    literal("numeric: low surrogate", u"&#57343;"_s);
    // 1114112 is 0x110000, one more than the highest code point.
    literal("numeric: past the highest code point", u"&#1114112;"_s);
    literal("numeric: no digits", u"&#;"_s);
    literal("numeric: no hexadecimal digits", u"&#x;"_s);
    literal("numeric: hexadecimal digit in a decimal number", u"&#6A;"_s);
    literal("numeric: non-digit in a hexadecimal number", u"&#x4G;"_s);
    // These are the Arabic-Indic digits 6 and 5. A digit test that accepts digits of other scripts
    // would read 65 and show an A.
    literal("numeric: an Arabic-Indic digit is not a digit", u"&#\u0666\u0665;"_s);
    // A reading that wraps around at 32 bits would make both of these an A.
    literal("numeric: decimal past 32 bits does not wrap", u"&#4294967361;"_s);
    // Both numbers are 2^32 + 65. Their names have exactly 11 characters, so the length limit lets
    // them through and the range check has to catch them.
    literal("numeric: hexadecimal past 32 bits does not wrap", u"&#x100000041;"_s);
    // Our choice: numbers are unsigned, a sign is not part of them.
    literal("numeric: a plus sign is not accepted", u"&#+65;"_s);
    literal("numeric: a minus sign is not accepted", u"&#-65;"_s);
    literal("numeric: a sign after x is not accepted", u"&#x+41;"_s);
    literal("named: unknown", u"&nosuch;"_s);
    literal("named: standard but not in the table", u"&hearts;"_s);
    // Case matters in lookups because the table holds pairs such as auml and Auml, which stand for
    // different characters.
    literal("named: names are case-sensitive", u"&AMP;"_s);
    literal("named: Nbsp is not nbsp", u"&Nbsp;"_s);
    literal("syntax: no name", u"&;"_s);
    literal("syntax: no semicolon", u"&amp"_s);
    literal("syntax: a space in the name", u"&am p;"_s);

    // The whole table, with the characters that HTML assigns to its names.
    const struct
    {
        const char *name;
        char32_t character;
    } table[] = {
        {"amp", 0x26},      {"lt", 0x3C},      {"gt", 0x3E},       {"quot", 0x22},     {"apos", 0x27},
        {"nbsp", 0xA0},     {"shy", 0xAD},     {"ndash", 0x2013},  {"mdash", 0x2014},  {"hellip", 0x2026},
        {"middot", 0xB7},   {"bull", 0x2022},  {"laquo", 0xAB},    {"raquo", 0xBB},    {"lsaquo", 0x2039},
        {"rsaquo", 0x203A}, {"bdquo", 0x201E}, {"ldquo", 0x201C},  {"rdquo", 0x201D},  {"sbquo", 0x201A},
        {"lsquo", 0x2018},  {"rsquo", 0x2019}, {"auml", 0xE4},     {"ouml", 0xF6},     {"uuml", 0xFC},
        {"Auml", 0xC4},     {"Ouml", 0xD6},    {"Uuml", 0xDC},     {"szlig", 0xDF},    {"eacute", 0xE9},
        {"egrave", 0xE8},   {"agrave", 0xE0},  {"ccedil", 0xE7},   {"euro", 0x20AC},   {"pound", 0xA3},
        {"yen", 0xA5},      {"cent", 0xA2},    {"copy", 0xA9},     {"reg", 0xAE},      {"trade", 0x2122},
        {"deg", 0xB0},      {"plusmn", 0xB1},  {"times", 0xD7},    {"divide", 0xF7},   {"frac12", 0xBD},
        {"frac14", 0xBC},   {"sup2", 0xB2},    {"sup3", 0xB3},     {"dagger", 0x2020}, {"sect", 0xA7},
        {"para", 0xB6},     {"micro", 0xB5},   {"permil", 0x2030}, {"larr", 0x2190},   {"rarr", 0x2192},
        {"harr", 0x2194},   {"uarr", 0x2191},  {"darr", 0x2193},
    };
    for (const auto &entry : table) {
        const QString reference = u"&"_s + QLatin1StringView(entry.name) + u";"_s;
        QTest::addRow("named: %s", entry.name) << reference << fromCodePoint(entry.character);
    }
}

// The page shows "[shown]"; deleting the bracketed character must remove exactly the reference.
void TstPrevieweditmerge::references()
{
    QFETCH(QString, reference);
    QFETCH(QString, shown);

    // The brackets give the edit a fixed prefix and suffix, so the change is exactly what the
    // reference shows. For "&#65;" the old text is "[A]": had the reference stayed undecoded, that
    // text would not be found and the edit refused. A literal row fails the other way round, if
    // its reference were decoded.
    const QString source = u"<p>["_s + reference + u"]</p>"_s;
    const std::optional<QString> merged =
        PreviewEditMerge::applyTextEdit(u"["_s + shown + u"]"_s, u"[]"_s, 0, 1, source);
    QCOMPARE(merged.value_or(Refused), u"<p>[]</p>"_s);
}

QTEST_GUILESS_MAIN(TstPrevieweditmerge)
#include "tst_previeweditmerge.moc"
