#include "EditorCore/HTMLFormatter.h"
#include "EditorCore/IndentationEngine.h"

#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;

class TstIndentationengine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void indentForNewLine_data();
    void indentForNewLine();
    void voidElements_data();
    void voidElements();
    void onlyTabs();
    void reformatIsTheFormatter();
    void keptLineStatesFollowEdits();
};

void TstIndentationengine::indentForNewLine_data()
{
    QTest::addColumn<QString>("preceding");
    QTest::addColumn<int>("tabs");

    QTest::newRow("empty text") << QString() << 0;
    QTest::newRow("open elements count, not the previous line's indentation") << u"<html>\n<body>"_s << 2;
    QTest::newRow("a closing tag goes one level back") << u"<html>\n<body>\n</body>"_s << 1;
    QTest::newRow("caret on an empty last line") << u"<div>\n"_s << 1;
    QTest::newRow("void, self-closing and declarations open nothing")
        << u"<!DOCTYPE html><br><img src=a.png><meta charset=utf-8><p/><hr/>"_s << 0;
    QTest::newRow("a paragraph without end tag opens a level") << u"<p>text"_s << 1;
    QTest::newRow("closing at depth 0 stays at 0") << u"</div></div>}\n<p>"_s << 1;
    QTest::newRow("case-insensitive names") << u"<DIV><BR>\n</div>"_s << 0;
    QTest::newRow("name keeps letters, digits, - and :") << u"<my-el2><svg:g><h1>"_s << 3;
    QTest::newRow("names are lowercased in full Unicode: Kelvin sign makes link void") << u"<div><lin\u212A>"_s << 1;
    QTest::newRow("a letter with a combining accent is one name character: br + U+0301 is not br")
        << u"<div><br\u0301>"_s << 2;
    QTest::newRow("quoted > inside a tag") << u"<div title=\"a>b\">"_s << 1;
    QTest::newRow("quote characters do not end the name: b\"x\"r is br") << u"<b\"x\"r>"_s << 0;
    QTest::newRow("< with a space is no tag") << u"< p>"_s << 0;
    QTest::newRow("a tag continued on the next line adds no level") << u"<div\nclass=a>"_s << 0;
    QTest::newRow("HTML braces and quotes are plain text") << u"<p>{ 'it's\n"_s << 1;

    // Comments.
    QTest::newRow("comment hides tags") << u"<!-- <div> -->"_s << 0;
    QTest::newRow("tags after a comment count") << u"<!-- x --><div>"_s << 1;
    QTest::newRow("tags after an empty comment count") << u"<!----><div>"_s << 1;
    QTest::newRow("multi-line comment: only its first line is skipped") << u"<!-- <div>\n<div>\n-->"_s << 1;
    QTest::newRow("<!--> closes itself") << u"<!--><div>"_s << 1;

    // Script and style.
    QTest::newRow("script: braces open levels") << u"<script>\nfunction f() {"_s << 2;
    QTest::newRow("script: closing brace") << u"<script>\nfunction f() {\n}"_s << 1;
    QTest::newRow("script: end tag leaves script") << u"<script>\nfunction f() {\n}\n</script>"_s << 0;
    QTest::newRow("script: brace in a string") << u"<script>\nvar s = '{';"_s << 1;
    QTest::newRow("script: escaped quote keeps the string open") << u"<script>\nvar s = \"\\\"{\";"_s << 1;
    QTest::newRow("script: brace in a line comment") << u"<script>\n// {"_s << 1;
    QTest::newRow("script: brace in a block comment") << u"<script>\n/* { */"_s << 1;
    QTest::newRow("script: /*/ already closes the comment") << u"<script>\n/*/ {"_s << 2;
    QTest::newRow("script: unterminated block comment ends at the line end") << u"<script>\n/* {\n{"_s << 2;
    QTest::newRow("script: unterminated string ends at the line end") << u"<script>\nvar s = '\n{"_s << 2;
    QTest::newRow("script: backquotes are not strings") << u"<script>\nvar s = `{`;"_s << 2;
    QTest::newRow("script: tags are not read") << u"<script>\n<div>"_s << 1;
    QTest::newRow("script: end tag case-insensitive") << u"<SCRIPT>\n</Script>"_s << 0;
    QTest::newRow("script: end tag split over lines still leaves script") << u"<div><script>\n</script\n{"_s << 2;
    QTest::newRow("style: braces open levels") << u"<style>\na { color: red;"_s << 2;
    QTest::newRow("style: // is no comment, its brace counts") << u"<style>\n// {"_s << 2;
    QTest::newRow("style: end tag") << u"<style>\na {}\n</style>\n"_s << 0;
    QTest::newRow("self-closing script enters nothing") << u"<script src=a.js/>\n{"_s << 0;

    // PHP.
    QTest::newRow("php: entering adds no level, the brace does") << u"<?php\nif ($a) {"_s << 1;
    QTest::newRow("php: ?> returns to HTML") << u"<?php if ($a) { ?>\n<div>"_s << 2;
    QTest::newRow("php: short echo tag") << u"<?= $a ?><p>"_s << 1;
    QTest::newRow("php: # and // end the line") << u"<?php\n# {\n// {\n{"_s << 1;
    QTest::newRow("php: <?PHP case-insensitive") << u"<?PHP\n{"_s << 1;
    QTest::newRow("php: tags inside are not read") << u"<?php\n<div>"_s << 0;

    // Line breaks.
    QTest::newRow("CR LF lines: the comment ends with its line") << u"<script>\r\n// {\r\n{"_s << 2;
    QTest::newRow("CR LF lines: string ends with its line") << u"<script>\r\nx = '\r\n{"_s << 2;
    QTest::newRow("a lone CR does not end a line") << u"<script>\r// {\r{"_s << 1;
    QTest::newRow("non-ASCII lines read as characters") << u"<p>Grüße <b>\n<i>Ärger"_s << 3;
    QTest::newRow("a > with a combining mark does not end the tag") << u"<div>\u0301"_s << 0;
    QTest::newRow("a quote with a combining mark is no quote") << u"<script>\nx = '\u0301 {"_s << 2;
}

void TstIndentationengine::indentForNewLine()
{
    QFETCH(QString, preceding);
    QFETCH(int, tabs);
    QCOMPARE(IndentationEngine::indentForNewLine(preceding), QString(tabs, u'\t'));
}

void TstIndentationengine::voidElements_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isVoid");
    for (const QString &name : {u"area"_s, u"base"_s, u"br"_s, u"col"_s, u"embed"_s, u"hr"_s, u"img"_s, u"input"_s,
                                u"link"_s, u"meta"_s, u"param"_s, u"source"_s, u"track"_s, u"wbr"_s}) {
        QTest::newRow(qPrintable(name)) << name << true;
        QTest::newRow(qPrintable(name.toUpper())) << name.toUpper() << true;
    }
    // Names near the void ones: their prefixes, longer names that begin with them, the raw-text
    // elements, and names of nine characters or more.
    for (const QString &name :
         {u"a"_s, u"b"_s, u"bas"_s, u"areas"_s, u"colgroup"_s, u"image"_s, u"inputs"_s, u"links"_s, u"metadata"_s,
          u"sources"_s, u"tr"_s, u"script"_s, u"style"_s, u"wbrwbrwbr"_s, u"hé"_s})
        QTest::newRow(qPrintable(u"not void: "_s + name)) << name << false;
}

// Both the lookup the scanner uses for short names and the public test agree with the list.
void TstIndentationengine::voidElements()
{
    QFETCH(QString, name);
    QFETCH(bool, isVoid);
    QCOMPARE(IndentationEngine::isVoidElement(name), isVoid);
    QCOMPARE(IndentationEngine::indentForNewLine(u"<"_s + name + u">\n"_s), isVoid ? QString() : u"\t"_s);
}

void TstIndentationengine::onlyTabs()
{
    QCOMPARE(IndentationEngine::indentUnit, QChar(u'\t'));
    const QString deep = u"<div>"_s.repeated(300) + u"\n"_s;
    QCOMPARE(IndentationEngine::indentForNewLine(deep), QString(300, u'\t'));
}

void TstIndentationengine::reformatIsTheFormatter()
{
    const QString text = u"<ul><li>a</li>\n<li>b</ul>"_s;
    QCOMPARE(IndentationEngine::reformat(text), HTMLFormatter::format(text));
    QCOMPARE(IndentationEngine::reformat(text), u"<ul>\n\t<li>a</li>\n\t<li>\n\t\tb\n</ul>"_s);
}

// The kept states must give what a scan from the start gives, wherever the caret is and whatever
// was edited before it: a page long enough for many states, edited and asked at random places,
// with edits that open and close elements, braces, scripts, PHP and comments across lines.
void TstIndentationengine::keptLineStatesFollowEdits()
{
    const QString block = u"<div class=\"a\">\n<script>\nif (a) {\n  b('}');\n</script>\n<p>text\r\n"
                          u"<style>\na { color: red;\n</style>\n<?php if ($x) { ?>\n<!-- <div> -->\n"_s;
    QString text = block.repeated(400);
    const QStringList pieces{u"<div>"_s, u"</div>"_s, u"\n"_s,      u"<script>"_s, u"</script>"_s,
                             u"{"_s,     u"}"_s,      u"<?php "_s,  u"?>"_s,       u"'"_s,
                             u"<!--"_s,  u"-->"_s,    u"e\u0301"_s, u"\r\n"_s,     u"<br>"_s};
    QRandomGenerator random(7);
    IndentationEngine::LineStates states;
    for (int round = 0; round < 300; ++round) {
        const qsizetype at = random.bounded(text.size() + 1);
        if (random.bounded(3) == 0) {
            text.remove(at, random.bounded(40));
        } else {
            text.insert(at, pieces[random.bounded(pieces.size())]);
        }
        states.textChanged(at);
        for (const qsizetype caret : {qsizetype(random.bounded(text.size() + 1)), text.size(), at}) {
            const QStringView before = QStringView(text).left(caret);
            QCOMPARE(states.indentForNewLine(before), IndentationEngine::indentForNewLine(before));
        }
    }
}

QTEST_GUILESS_MAIN(TstIndentationengine)
#include "tst_indentationengine.moc"
