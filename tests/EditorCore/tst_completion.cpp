/*
 * Checks what code completion offers at a caret, in two stages. CompletionContext::at() turns a
 * text, a caret offset and the language of the file into a context; CompletionModel::candidates()
 * turns that context and the prefix typed so far into a ranked list of entries. Sample texts
 * mostly mark the caret with '|', which caretText() removes before the first stage. Tables pin the
 * contexts, the open elements, the inserted text and the places without an offer, while
 * everyCaret() walks cut-off pages for rules that hold at any caret. The prefix is cut from the
 * text by the context, so both need the same text.
 */
#include "EditorCore/CompletionModel.h"

#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(CompletionKind)
Q_DECLARE_METATYPE(SourceLanguage)

namespace {

// '|' in `marked` is the caret; the text without it and the caret's offset.
std::pair<QString, qsizetype> caretText(const QString &marked)
{
    // The first '|' is taken as the caret, so a sample has to contain one and can't use the
    // character earlier for anything else. For "<di|" the result is "<di" and 3.
    const qsizetype caret = marked.indexOf(u'|');
    return {QString(marked).remove(caret, 1), caret};
}

QStringList labels(const QList<CompletionEntry> &entries)
{
    QStringList list;
    for (const CompletionEntry &e : entries)
        list.append(e.label);
    return list;
}

// The pointer refers into the list passed in and is valid only as long as that list lives
// unchanged. It is null when no label matches; case counts, which keeps &Alpha; and &alpha; apart.
const CompletionEntry *findEntry(const QList<CompletionEntry> &entries, const QString &label)
{
    const auto it =
        std::find_if(entries.begin(), entries.end(), [&](const CompletionEntry &e) { return e.label == label; });
    return it == entries.end() ? nullptr : &*it;
}

// Builds a context without any text, for kinds whose entries can be looked up from the prefix
// alone. The other fields keep their defaults.
CompletionContext ofKind(CompletionKind kind)
{
    CompletionContext c;
    c.kind = kind;
    return c;
}

} // namespace

class TstCompletion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void context_data();
    void context();
    void openElements_data();
    void openElements();
    void entries_data();
    void entries();
    void ranking();
    void absent_data();
    void absent();
    void everyCaret();
};

void TstCompletion::context_data()
{
    QTest::addColumn<QString>("marked");
    QTest::addColumn<SourceLanguage>("file");
    QTest::addColumn<CompletionKind>("kind");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("element"); // or the property of a CSS value
    QTest::addColumn<QString>("attribute");

    using K = CompletionKind;
    const auto html = SourceLanguage::Html;
    const auto css = SourceLanguage::Css;
    QTest::newRow("element name after <")
        << u"<body>\n<di|"_s << html << K::ElementName << u"di"_s << QString() << QString();
    QTest::newRow("element name, nothing typed")
        << u"<p>text <|"_s << html << K::ElementName << QString() << QString() << QString();
    // With nothing typed the prefix is empty, but the kind is settled by "</" alone.
    QTest::newRow("close tag") << u"<div><p>x</|"_s << html << K::CloseTag << QString() << QString() << QString();
    QTest::newRow("close tag, name begun")
        << u"<div>x</d|"_s << html << K::CloseTag << u"d"_s << QString() << QString();
    QTest::newRow("attribute name after the tag name")
        << u"<input |"_s << html << K::AttributeName << QString() << u"input"_s << QString();
    // Names are reported in lower case whatever the page uses: A is expected as "a".
    QTest::newRow("attribute name begun, after a value")
        << u"<A HREF=\"x\" ta|"_s << html << K::AttributeName << u"ta"_s << u"a"_s << QString();
    // Inside quotes a '>' doesn't end the tag and a '<' doesn't begin one, so the caret is still
    // among the attributes of the a element.
    QTest::newRow("attribute name after a value with '>' and '<' in it")
        << u"<a title=\"1 > 0 <b\" hr|"_s << html << K::AttributeName << u"hr"_s << u"a"_s << QString();
    QTest::newRow("attribute value, double quotes")
        << u"<input type=\"ch|\">"_s << html << K::AttributeValue << u"ch"_s << u"input"_s << u"type"_s;
    QTest::newRow("attribute value, single quotes, empty")
        << u"<form method='|"_s << html << K::AttributeValue << QString() << u"form"_s << u"method"_s;
    // In a list of words the prefix starts after the last space, so that accepting an entry
    // replaces "sty" and leaves "preload" alone.
    QTest::newRow("attribute value, the last of a list")
        << u"<link rel=\"preload sty|"_s << html << K::AttributeValue << u"sty"_s << u"link"_s << u"rel"_s;
    // The ampersand belongs to the prefix because the labels of these entries begin with it too.
    QTest::newRow("character reference in text")
        << u"<p>Fish &am|"_s << html << K::CharacterReference << u"&am"_s << QString() << QString();
    // A reference begun inside a value wins over the attribute's own values, and neither element
    // nor attribute is reported for it.
    QTest::newRow("character reference in a value")
        << u"<a href=\"?a=1&am|"_s << html << K::CharacterReference << u"&am"_s << QString() << QString();
    QTest::newRow("property in a style sheet")
        << u"p {\n  col|"_s << css << K::CssProperty << u"col"_s << QString() << QString();
    QTest::newRow("property after a declaration")
        << u"p { color: red; |"_s << css << K::CssProperty << QString() << QString() << QString();
    QTest::newRow("property in a style element")
        << u"<style>\nbody { marg|"_s << html << K::CssProperty << u"marg"_s << QString() << QString();
    // A style attribute is read as the inside of a rule, without braces, so an HTML file yields
    // CSS kinds here.
    QTest::newRow("property in a style attribute")
        << u"<p style=\"color: red; dis|"_s << html << K::CssProperty << u"dis"_s << QString() << QString();
    QTest::newRow("value in a style attribute")
        << u"<p style=\"display: fl|\">"_s << html << K::CssValue << u"fl"_s << u"display"_s << QString();
    QTest::newRow("value after the colon")
        << u"a{Display:|"_s << css << K::CssValue << QString() << u"display"_s << QString();
    QTest::newRow("second word of a value")
        << u"a { border: 1px sol|"_s << css << K::CssValue << u"sol"_s << u"border"_s << QString();
    // The digits are not part of the prefix; just what follows them is. The property is still
    // reported, because it determines which units make sense.
    QTest::newRow("unit after a number") << u"a { margin: 0 1|"_s << css << K::CssUnit << QString() << u"margin"_s
                                         << QString();
    QTest::newRow("unit begun after a decimal")
        << u"a { width: 1.5r|"_s << css << K::CssUnit << u"r"_s << u"width"_s << QString();
    // A dash followed by a digit is the sign of a number, so "-12p" leaves the unit "p". In the
    // next row a letter follows the dash, and the dash is part of the word.
    QTest::newRow("unit after a negative number")
        << u"a { margin-left: -12p|"_s << css << K::CssUnit << u"p"_s << u"margin-left"_s << QString();
    QTest::newRow("value beginning with a dash")
        << u"a { display: -webkit-b|"_s << css << K::CssValue << u"-webkit-b"_s << u"display"_s << QString();
    QTest::newRow("unquoted attribute value")
        << u"<input type=ra|"_s << html << K::AttributeValue << u"ra"_s << u"input"_s << u"type"_s;
    QTest::newRow("style element with attributes") << u"<p>a</p><style media=\"print\">\nh1 { font-w|"_s << html
                                                   << K::CssProperty << u"font-w"_s << QString() << QString();
    // The first style element is closed and its rule must have no effect on the second. Being
    // inside any style element isn't enough; the nearest one before the caret counts.
    QTest::newRow("second style element") << u"<style>p{}</style><p>x</p><style>\nh1 { color: r|"_s << html
                                          << K::CssValue << u"r"_s << u"color"_s << QString();
    // The caret is two braces deep here and one brace deep in the next-but-one row. The kind of
    // block matters more than the depth: a media rule holds further rules, a style rule holds
    // declarations.
    QTest::newRow("declaration in a media rule")
        << u"@media print {\n  a { tex|"_s << css << K::CssProperty << u"tex"_s << QString() << QString();
    QTest::newRow("at-rule") << u"a { } @me|"_s << css << K::AtRule << u"@me"_s << QString() << QString();
    QTest::newRow("at-rule inside a media rule")
        << u"@media print { @pa|"_s << css << K::AtRule << u"@pa"_s << QString() << QString();
    QTest::newRow("pseudo-class") << u"a:ho|"_s << css << K::PseudoSelector << u":ho"_s << QString() << QString();
    QTest::newRow("pseudo-element") << u"p, li::|"_s << css << K::PseudoSelector << u"::"_s << QString() << QString();
    // After a brace, a word and a colon would usually mean a property and its value. Directly
    // inside a media rule they are a selector, so the colon starts a pseudo-class.
    QTest::newRow("pseudo-class inside a media rule")
        << u"@media screen { a:f|"_s << css << K::PseudoSelector << u":f"_s << QString() << QString();
    // The finished PHP block is skipped and the rest of the file is read as a page.
    QTest::newRow("element after PHP") << u"<?php echo 1; ?>\n<sp|"_s << SourceLanguage::Php << K::ElementName
                                       << u"sp"_s << QString() << QString();
}

void TstCompletion::context()
{
    QFETCH(QString, marked);
    QFETCH(SourceLanguage, file);
    const auto [text, caret] = caretText(marked);
    const CompletionContext c = CompletionContext::at(text, caret, file);
    QTEST(c.kind, "kind");
    QCOMPARE(c.caret, caret);
    // The context cuts the prefix out of the text it is given, which therefore has to be the text
    // it was made from.
    QTEST(c.typedPrefix(text).toString(), "prefix");
    QFETCH(QString, element);
    // One column serves two fields: for the two kinds inside a CSS value it holds the property,
    // for the others the element. The field that isn't selected goes unchecked.
    QCOMPARE(c.kind == CompletionKind::CssValue || c.kind == CompletionKind::CssUnit ? c.property : c.element, element);
    QTEST(c.attribute, "attribute");
}

void TstCompletion::openElements_data()
{
    QTest::addColumn<QString>("marked");
    QTest::addColumn<QStringList>("open");

    // The innermost element comes first because it is the one a close tag has to name next.
    QTest::newRow("innermost first") << u"<html><body><div><ul><li>x</|"_s
                                     << QStringList{u"li"_s, u"ul"_s, u"div"_s, u"body"_s, u"html"_s};
    QTest::newRow("closed ones left out") << u"<div><p>a</p><span>b</span></|"_s << QStringList{u"div"_s};
    // The second p ends the first without a close tag, and br and img have none at all, so a
    // single p and the section remain.
    QTest::newRow("implied end tags and void elements")
        << u"<section><p>one<p>two<br><img src=x></|"_s << QStringList{u"p"_s, u"section"_s};
    QTest::newRow("nothing open") << u"<p>x</p></|"_s << QStringList{};
}

void TstCompletion::openElements()
{
    QFETCH(QString, marked);
    QFETCH(QStringList, open);
    const auto [text, caret] = caretText(marked);
    const CompletionContext c = CompletionContext::at(text, caret, SourceLanguage::Html);
    QCOMPARE(c.kind, CompletionKind::CloseTag);
    QCOMPARE(c.openElements, open);
    const QList<CompletionEntry> entries = CompletionModel::candidates(c, c.typedPrefix(text));
    // The markers in this table stand right after "</", so the prefix is empty and filters nothing
    // out: the entries have to mirror the open elements in number and order.
    QCOMPARE(labels(entries), open);
    // With nothing open the list is empty, and first() must not be called on an empty list.
    if (!open.isEmpty()) {
        // The label is the bare name, but the inserted text closes the tag as well. For li that is
        // "li>", with the caret at offset 3, behind the bracket.
        QCOMPARE(entries.first().insertText, open.first() + u'>');
        QCOMPARE(entries.first().caretOffset, open.first().size() + 1);
    }
}

void TstCompletion::entries_data()
{
    QTest::addColumn<QString>("marked");
    QTest::addColumn<SourceLanguage>("file");
    QTest::addColumn<QString>("first");      // the first entry offered, if given
    QTest::addColumn<QString>("label");      // an entry offered
    QTest::addColumn<QString>("insert");     // its text, '|' where the caret goes
    QTest::addColumn<QStringList>("absent"); // entries not offered

    const auto html = SourceLanguage::Html;
    const auto css = SourceLanguage::Css;
    QTest::newRow("element by prefix") << u"<sec|"_s << html << u"section"_s << u"section"_s << u"section|"_s
                                       << QStringList{u"div"_s};
    // The typed letters need not be adjacent, just in order: b, k and q occur that way in
    // blockquote.
    QTest::newRow("element by its letters")
        << u"<bkq|"_s << html << u"blockquote"_s << u"blockquote"_s << u"blockquote|"_s << QStringList{};
    // The caret lands between the quotes, at offset 6 of href="", ready for the value.
    QTest::newRow("attribute takes quotes")
        << u"<a hr|"_s << html << u"href"_s << u"href"_s << u"href=\"|\""_s << QStringList{u"src"_s};
    QTest::newRow("boolean attribute takes none")
        << u"<input disa|"_s << html << u"disabled"_s << u"disabled"_s << u"disabled|"_s << QStringList{};
    QTest::newRow("global attribute on any element")
        << u"<div cla|"_s << html << u"class"_s << u"class"_s << u"class=\"|\""_s << QStringList{u"href"_s};
    // Nothing is typed, so it is the element and not the prefix that keeps href and method out.
    QTest::newRow("another element's attribute left out")
        << u"<img |"_s << html << QString() << u"alt"_s << u"alt=\"|\""_s << QStringList{u"href"_s, u"method"_s};
    // Attributes already present are recognised in capitals and without quotes. Of the two that
    // begin with h, hreflang belongs to the element and comes before the global hidden.
    QTest::newRow("attributes already written left out")
        << u"<a HREF=\"x\" class=y h|"_s << html << u"hreflang"_s << u"hidden"_s << u"hidden|"_s
        << QStringList{u"href"_s, u"class"_s};
    QTest::newRow("enumerated value") << u"<input type=\"chec|"_s << html << u"checkbox"_s << u"checkbox"_s
                                      << u"checkbox|"_s << QStringList{u"radio"_s};
    QTest::newRow("global enumerated value")
        << u"<p dir=\"|"_s << html << QString() << u"rtl"_s << u"rtl|"_s << QStringList{u"checkbox"_s};
    QTest::newRow("character reference") << u"a &amp|"_s << html << u"&amp;"_s << u"&amp;"_s << u"&amp;|"_s
                                         << QStringList{u"&lt;"_s};
    // Case ranks but doesn't exclude: &Alpha; matches the typed capital and comes first, and
    // &alpha; is still offered.
    QTest::newRow("character reference, case first")
        << u"&Alp|"_s << html << u"&Alpha;"_s << u"&alpha;"_s << u"&alpha;|"_s << QStringList{};
    QTest::newRow("property takes its colon") << u"p { backg|"_s << css << u"background"_s << u"background-color"_s
                                              << u"background-color: |"_s << QStringList{u"color"_s};
    // Two filters act together: block is a value of display but has no f, and red is no value of
    // display.
    QTest::newRow("keyword of the property") << u"p { display: f|"_s << css << u"flex"_s << u"flow-root"_s
                                             << u"flow-root|"_s << QStringList{u"block"_s, u"red"_s};
    QTest::newRow("colour names and functions")
        << u"p { color: |"_s << css << QString() << u"rebeccapurple"_s << u"rebeccapurple|"_s << QStringList{u"flex"_s};
    // The label includes the parentheses, and the caret goes between them, at offset 16.
    QTest::newRow("function leaves the caret inside")
        << u"p { background-image: lin|"_s << css << u"linear-gradient()"_s << u"linear-gradient()"_s
        << u"linear-gradient(|)"_s << QStringList{};
    // With no letter typed after the number, the property alone picks the units: lengths for
    // margin, but neither angles nor times. The transition-duration row below shows the reverse,
    // with ms offered and px left out.
    QTest::newRow("length units") << u"p { margin: 10|"_s << css << QString() << u"px"_s << u"px|"_s
                                  << QStringList{u"deg"_s, u"ms"_s};
    QTest::newRow("angle units") << u"p { rotate: 45d|"_s << css << u"deg"_s << u"deg"_s << u"deg|"_s << QStringList{};
    QTest::newRow("time units") << u"p { transition-duration: 2|"_s << css << QString() << u"ms"_s << u"ms|"_s
                                << QStringList{u"px"_s};
    QTest::newRow("at-rule") << u"@med|"_s << css << u"@media"_s << u"@media"_s << u"@media|"_s
                             << QStringList{u"@import"_s};
    QTest::newRow("pseudo-class") << u"a:hov|"_s << css << u":hover"_s << u":hover"_s << u":hover|"_s
                                  << QStringList{u":focus"_s};
    QTest::newRow("pseudo-element") << u"p::bef|"_s << css << u"::before"_s << u"::before"_s << u"::before|"_s
                                    << QStringList{u":hover"_s};
    QTest::newRow("style attribute value") << u"<div style=\"position: abs|\">"_s << html << u"absolute"_s
                                           << u"absolute"_s << u"absolute|"_s << QStringList{};
}

void TstCompletion::entries()
{
    QFETCH(QString, marked);
    QFETCH(SourceLanguage, file);
    QFETCH(QString, first);
    QFETCH(QString, label);
    QFETCH(QString, insert);
    QFETCH(QStringList, absent);
    const auto [text, caret] = caretText(marked);
    const CompletionContext c = CompletionContext::at(text, caret, file);
    const QList<CompletionEntry> entries = CompletionModel::candidates(c, c.typedPrefix(text));
    // Has to come before the checks below, since first() needs an entry to return.
    QVERIFY2(!entries.isEmpty(), qPrintable(marked));
    // An empty column means that the row makes no claim about the order.
    if (!first.isEmpty())
        QCOMPARE(entries.first().label, first);
    const CompletionEntry *e = findEntry(entries, label);
    QVERIFY2(e, qPrintable(labels(entries).join(u' ')));
    QCOMPARE(e->kind, c.kind);
    // Putting the marker back at the caret offset lets one string check both the inserted text and
    // the caret. It is done on a copy because insert() changes the string in place.
    QCOMPARE(QString(e->insertText).insert(e->caretOffset, u'|'), insert);
    for (const QString &name : absent)
        QVERIFY2(!findEntry(entries, name), qPrintable(name));
}

void TstCompletion::ranking()
{
    // Prefix matches come before scattered ones; the start tag's own attributes before the
    // global ones, and event handlers last of all.
    const QString text = u"<a "_s;
    const CompletionContext c = CompletionContext::at(text, text.size(), SourceLanguage::Html);
    // An empty prefix matches everything, so this list shows the ranking by group alone.
    const QStringList all = labels(CompletionModel::candidates(c, {}));
    // Needed before the order is compared: indexOf() gives -1 for a missing label, and -1 would
    // pass as the smaller index. Once href is known to be present, the chain of comparisons proves
    // the others present too.
    QVERIFY(all.indexOf(u"href"_s) >= 0);
    QVERIFY(all.indexOf(u"href"_s) < all.indexOf(u"class"_s));
    QVERIFY(all.indexOf(u"class"_s) < all.indexOf(u"aria-label"_s));
    QVERIFY(all.indexOf(u"aria-label"_s) < all.indexOf(u"onclick"_s));
    QVERIFY(all.last().startsWith(u"on"));

    const QStringList re = labels(CompletionModel::candidates(c, u"re"));
    // Both referrerpolicy and rel begin with the typed letters, so this also pins the order among
    // equally good matches.
    QCOMPARE(re.first(), u"referrerpolicy"_s);
    QVERIFY(re.indexOf(u"rel"_s) >= 0);
    QVERIFY(re.indexOf(u"rel"_s) < re.indexOf(u"hreflang"_s)); // "re" begins rel; hreflang only holds it

    const QList<CompletionEntry> amp = CompletionModel::candidates(ofKind(CompletionKind::CharacterReference), u"&amp");
    QVERIFY(findEntry(amp, u"&amp;"_s));
    // The description shows the character itself. A non-breaking space would look like nothing, so
    // its code point is expected below.
    QCOMPARE(findEntry(amp, u"&amp;"_s)->description, u"&"_s);
    const QList<CompletionEntry> nbsp =
        CompletionModel::candidates(ofKind(CompletionKind::CharacterReference), u"&nbsp");
    QVERIFY(findEntry(nbsp, u"&nbsp;"_s));
    QCOMPARE(findEntry(nbsp, u"&nbsp;"_s)->description, u"U+00A0"_s);
    const QList<CompletionEntry> elements = CompletionModel::candidates(ofKind(CompletionKind::ElementName), u"div");
    QVERIFY(!elements.isEmpty() && !elements.first().description.isEmpty());
}

// These rows ask for an empty list and not for a particular kind: a caret may stand in a known
// context that simply has nothing to offer.
void TstCompletion::absent_data()
{
    QTest::addColumn<QString>("marked");
    QTest::addColumn<SourceLanguage>("file");

    QTest::newRow("HTML comment") << u"<!-- <di|"_s << SourceLanguage::Html;
    QTest::newRow("text") << u"<p>some wor|"_s << SourceLanguage::Html;
    // In a script "<b" is a comparison, not the start of a tag.
    QTest::newRow("script element") << u"<script>if (a <b|"_s << SourceLanguage::Html;
    QTest::newRow("script file") << u"let x = a <di|"_s << SourceLanguage::JavaScript;
    QTest::newRow("PHP block") << u"<?php $a = '<di|"_s << SourceLanguage::Php;
    // The value of an event handler is script, for which there are no entries, unlike the value of
    // a style attribute.
    QTest::newRow("event handler value") << u"<a onclick=\"go|"_s << SourceLanguage::Html;
    QTest::newRow("CSS comment") << u"p { /* col|"_s << SourceLanguage::Css;
    QTest::newRow("CSS string") << u"p { content: \"no|"_s << SourceLanguage::Css;
    QTest::newRow("CSS colour digits") << u"p { color: #ab|"_s << SourceLanguage::Css;
    // In the selectors of a style sheet, entries begin with the colon of a pseudo-class; a plain
    // element name gets none.
    QTest::newRow("selector") << u"di|"_s << SourceLanguage::Css;
    QTest::newRow("after the tag's end") << u"<a href=\"x\">li|"_s << SourceLanguage::Html;
    QTest::newRow("boolean attribute's value") << u"<input disabled=\"|"_s << SourceLanguage::Html;
}

void TstCompletion::absent()
{
    QFETCH(QString, marked);
    QFETCH(SourceLanguage, file);
    const auto [text, caret] = caretText(marked);
    const CompletionContext c = CompletionContext::at(text, caret, file);
    QVERIFY2(CompletionModel::candidates(c, c.typedPrefix(text)).isEmpty(), qPrintable(marked));
}

void TstCompletion::everyCaret()
{
    // Every caret of a page that mixes every construct, cut off anywhere, in every kind of
    // file, the caret out of range too: an answer whose typed prefix lies before the caret,
    // and entries only where a context applies.
    const QString page = u"<!DOCTYPE html>\n<html lang=\"de\"><head><style media='all'>/* c */ @media (x:y) {"
                         "a:hover, p::before { margin: -1.5em 0 !important; color: rgb(1 2 3); content: \"}\" }}"
                         "</style></head><body class=x hidden>\n<p title=\"1 > 0 <b\" style=\"color:red;\">"
                         "Fish &amp chips &#38; <!-- <b c=\"d\"> --><script>if (a <b) x = '</p>';</script>"
                         "<?php echo '<i>'; ?><ul><li>one<li>two</ul></body></html>"_s;
    for (const SourceLanguage file :
         {SourceLanguage::Html, SourceLanguage::Css, SourceLanguage::JavaScript, SourceLanguage::Php}) {
        // Carets run over the whole of each cut, so the work grows with the square of the page
        // length. A step of 7 keeps that in bounds and still cuts inside tags, strings and
        // comments.
        for (qsizetype end = 0; end <= page.size(); end += 7) {
            // A view into the page, so that no cut is copied; the page outlives the loop.
            const QStringView text = QStringView(page).first(end);
            // Goes one position past either end. With end 0, the carets -1, 0 and 1 must all come
            // out as 0.
            for (qsizetype caret = -1; caret <= end + 1; ++caret) {
                const CompletionContext c = CompletionContext::at(text, caret, file);
                QCOMPARE(c.caret, std::clamp<qsizetype>(caret, 0, end));
                // The typed prefix runs from start to caret, so this order is what makes it a
                // valid range of the text.
                QVERIFY(c.start >= 0 && c.start <= c.caret);
                const QList<CompletionEntry> entries = CompletionModel::candidates(c, c.typedPrefix(text));
                // The reverse isn't demanded: a context may apply and still have no entry that
                // matches the prefix.
                if (c.kind == CompletionKind::None)
                    QVERIFY(entries.isEmpty());
            }
        }
    }
}

// Creates a QCoreApplication instead of a GUI application, so these tests need no display.
QTEST_GUILESS_MAIN(TstCompletion)
#include "tst_completion.moc"
