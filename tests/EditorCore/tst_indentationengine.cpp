/*
 * Pins down, table by table, how many tabs a new or re-indented line gets in HTML, CSS, JavaScript
 * and PHP. Qt Test runs a slot ending in _data first, then its partner once per row, and QFETCH
 * pulls the row's columns back by name. Most tables hold the text before the caret and a tab
 * count; the language tables share one checker, which asks both the scan from the start and the
 * kept line states. The remaining tests cover closers, whole-text re-indenting, void elements and
 * the formatter, and random edits check that the kept states never drift from a full scan.
 */
#include "EditorCore/HTMLFormatter.h"
#include "EditorCore/IndentationEngine.h"

#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;

class TstIndentationengine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The pairing goes by name alone: a test slot and its table must be renamed together, or the
    // test runs without rows and its QFETCH finds no data.
    void indentForNewLine_data();
    void indentForNewLine();
    void css_data();
    void css();
    void javaScript_data();
    void javaScript();
    void php_data();
    void php();
    void impliedEndTags_data();
    void impliedEndTags();
    void keptStatesFollowTheFileLanguage();
    void closingLine_data();
    void closingLine();
    void reindent_data();
    void reindent();
    void voidElements_data();
    void voidElements();
    void onlyTabs();
    void reformatIsTheFormatter();
    void keptLineStatesFollowEdits();
};

// These rows use the overload without a file language, which reads the text as a page: markup
// first, with script, style and PHP entered through their tags. The expected number is the depth
// after the last character of the text.
void TstIndentationengine::indentForNewLine_data()
{
    QTest::addColumn<QString>("preceding");
    QTest::addColumn<int>("tabs");

    QTest::newRow("empty text") << QString() << 0;
    // Both lines start at column 0, so copying the previous line's indentation would give 0; the
    // two open elements give 2.
    QTest::newRow("open elements count, not the previous line's indentation") << u"<html>\n<body>"_s << 2;
    QTest::newRow("a closing tag goes one level back") << u"<html>\n<body>\n</body>"_s << 1;
    QTest::newRow("caret on an empty last line") << u"<div>\n"_s << 1;
    QTest::newRow("void, self-closing and declarations open nothing")
        << u"<!DOCTYPE html><br><img src=a.png><meta charset=utf-8><p/><hr/>"_s << 0;
    QTest::newRow("a paragraph without end tag opens a level") << u"<p>text"_s << 1;
    // Two end tags and a brace arrive at depth 0. If they were counted below zero, the paragraph
    // could not bring the result to 1.
    QTest::newRow("closing at depth 0 stays at 0") << u"</div></div>}\n<p>"_s << 1;
    QTest::newRow("case-insensitive names") << u"<DIV><BR>\n</div>"_s << 0;
    QTest::newRow("name keeps letters, digits, - and :") << u"<my-el2><svg:g><h1>"_s << 3;
    // U+212A lowercases to a plain k, so the name becomes link and opens nothing; the div alone
    // counts. Lowercasing limited to ASCII would give 2.
    QTest::newRow("names are lowercased in full Unicode: Kelvin sign makes link void") << u"<div><lin\u212A>"_s << 1;
    // The combining mark belongs to the r before it, so the name differs from br, is not void and
    // opens a second level inside the div.
    QTest::newRow("a letter with a combining accent is one name character: br + U+0301 is not br")
        << u"<div><br\u0301>"_s << 2;
    QTest::newRow("quoted > inside a tag") << u"<div title=\"a>b\">"_s << 1;
    // The quoted x is left out and the letters around it join to br, hence 0. A name that stopped
    // at the quote would be b and give 1.
    QTest::newRow("quote characters do not end the name: b\"x\"r is br") << u"<b\"x\"r>"_s << 0;
    QTest::newRow("< with a space is no tag") << u"< p>"_s << 0;
    // A start tag counts when its > stands on the same line. Here the first line ends before it,
    // so the div is not counted.
    QTest::newRow("a tag continued on the next line adds no level") << u"<div\nclass=a>"_s << 0;
    QTest::newRow("HTML braces and quotes are plain text") << u"<p>{ 'it's\n"_s << 1;

    // Comments.
    QTest::newRow("comment hides tags") << u"<!-- <div> -->"_s << 0;
    QTest::newRow("tags after a comment count") << u"<!-- x --><div>"_s << 1;
    QTest::newRow("tags after an empty comment count") << u"<!----><div>"_s << 1;
    // The first div is hidden, but in markup the comment is not carried into the next line, so the
    // second div counts although the comment is still open there.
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
    // The star of the opening also serves as the star of the closing, so the brace is code: one
    // level for script, one for the brace.
    QTest::newRow("script: /*/ already closes the comment") << u"<script>\n/*/ {"_s << 2;
    QTest::newRow("script: a block comment runs over lines") << u"<script>\n/* {\n{"_s << 1;
    QTest::newRow("script: unterminated string ends at the line end") << u"<script>\nvar s = '\n{"_s << 2;
    // Script ends at its end tag whatever is open inside. Were the comment to survive it, the end
    // tag would be hidden and the result would stay at 2 instead of falling back to the div's 1.
    QTest::newRow("script: its end tag ends a comment left open") << u"<div>\n<script>\n/* {\n</script>\n"_s << 1;
    // The ${ and the brace after it are both still open at the end tag. Leaving script drops them
    // with the script's own level, and 1 remains for the div.
    QTest::newRow("script: its end tag ends a template literal left open")
        << u"<div>\n<script>\nx = `${ {\n`\n</script>\n"_s << 1;
    QTest::newRow("style: its end tag ends a comment left open") << u"<style>\n/* {\n</style><p>"_s << 1;
    QTest::newRow("script: a template literal hides braces") << u"<script>\nvar s = `{`;"_s << 1;
    QTest::newRow("script: tags are not read") << u"<script>\n<div>"_s << 1;
    QTest::newRow("script: end tag case-insensitive") << u"<SCRIPT>\n</Script>"_s << 0;
    // Two things happen separately: the name alone switches back to markup, so the brace is text,
    // but without a > on its line the tag closes no level. Div and script remain, giving 2; still
    // reading script would give 3.
    QTest::newRow("script: end tag split over lines still leaves script") << u"<div><script>\n</script\n{"_s << 2;
    QTest::newRow("style: braces open levels") << u"<style>\na { color: red;"_s << 2;
    QTest::newRow("style: // is no comment, its brace counts") << u"<style>\n// {"_s << 2;
    QTest::newRow("style: end tag") << u"<style>\na {}\n</style>\n"_s << 0;
    // If script were entered here, the brace on the next line would count. The 0 shows that it is
    // read as page text.
    QTest::newRow("self-closing script enters nothing") << u"<script src=a.js/>\n{"_s << 0;

    // PHP.
    QTest::newRow("php: entering adds no level, the brace does") << u"<?php\nif ($a) {"_s << 1;
    // Levels opened in PHP stay open after ?>, so the brace and the div add up to 2.
    QTest::newRow("php: ?> returns to HTML") << u"<?php if ($a) { ?>\n<div>"_s << 2;
    QTest::newRow("php: short echo tag") << u"<?= $a ?><p>"_s << 1;
    QTest::newRow("php: # and // end the line") << u"<?php\n# {\n// {\n{"_s << 1;
    QTest::newRow("php: <?PHP case-insensitive") << u"<?PHP\n{"_s << 1;
    QTest::newRow("php: tags inside are not read") << u"<?php\n<div>"_s << 0;

    // Line breaks.
    QTest::newRow("CR LF lines: the comment ends with its line") << u"<script>\r\n// {\r\n{"_s << 2;
    QTest::newRow("CR LF lines: string ends with its line") << u"<script>\r\nx = '\r\n{"_s << 2;
    // Only a line feed ends a line. The comment therefore runs on past the second CR and hides the
    // last brace too, leaving the script's level.
    QTest::newRow("a lone CR does not end a line") << u"<script>\r// {\r{"_s << 1;
    QTest::newRow("non-ASCII lines read as characters") << u"<p>Grüße <b>\n<i>Ärger"_s << 3;
    // A character is compared together with its combining marks, so this > is a different
    // character and the tag stays unfinished. By the same rule the marked quote in the next row
    // opens no string, and its brace counts.
    QTest::newRow("a > with a combining mark does not end the tag") << u"<div>\u0301"_s << 0;
    QTest::newRow("a quote with a combining mark is no quote") << u"<script>\nx = '\u0301 {"_s << 2;
}

void TstIndentationengine::indentForNewLine()
{
    QFETCH(QString, preceding);
    QFETCH(int, tabs);
    QCOMPARE(IndentationEngine::indentForNewLine(preceding), QString(tabs, u'\t'));
}

namespace {

// The rows of a table of (text before the caret, expected tabs) for files of one language.
void addIndentColumns()
{
    // Names and types here must match the QFETCH calls in checkIndent, since a mismatch aborts the
    // test at run time. The order must match the values streamed in row.
    QTest::addColumn<QString>("preceding");
    QTest::addColumn<int>("tabs");
}

void row(const char *name, const QString &preceding, int tabs)
{
    QTest::newRow(name) << preceding << tabs;
}

// Runs the current row three times: a scan from the start, then new kept states, then the same
// states after a reported change.
void checkIndent(SourceLanguage file)
{
    QFETCH(QString, preceding);
    QFETCH(int, tabs);
    QCOMPARE(IndentationEngine::indentForNewLine(preceding, file), QString(tabs, u'\t'));
    // The editor's kept states answer the same, from the start and again after a change.
    IndentationEngine::LineStates states;
    // The language is set before the first question because new states read the text as HTML.
    states.setFileLanguage(file);
    QCOMPARE(states.indentForNewLine(preceding), QString(tabs, u'\t'));
    // The text itself has not changed, so discarding what was kept from the middle on must not
    // alter the answer. For a text of 6 characters the reported position is 3.
    states.textChanged(preceding.size() / 2);
    QCOMPARE(states.indentForNewLine(preceding), QString(tabs, u'\t'));
}

} // namespace

void TstIndentationengine::css_data()
{
    addIndentColumns();
    row("a rule's block", u"body {"_s, 1);
    row("after a closed rule", u"body {\n\tcolor: red;\n}\n"_s, 0);
    row("nested blocks", u"@media print {\n\ta {"_s, 2);
    // Three brackets are open but on two lines: [ and { share the first line's level, ( adds the
    // second, so the result is 2.
    row("an open parenthesis and bracket", u"a[href {\n\tbackground: url("_s, 2);
    row("@media (…) { nested", u"@media (min-width: 40em) {\n\t@supports (display: grid) {\n\t\ta {"_s, 3);
    row("@media (…) { closed, the next rule", u"@media (min-width: 40em) {\n\ta {\n\t}\n"_s, 1);
    row("a brace in a string", u"a::after {\n\tcontent: \"}\";"_s, 1);
    row("a brace in a comment over lines", u"a {\n/* }\n} */"_s, 1);
    // The brace behind the slashes is ordinary CSS and closes the rule, so the depth returns to 0.
    row("// is no comment in CSS", u"a {\n// }\n"_s, 0);
    row("markup is text in CSS", u"<div>\na {"_s, 1);
    row("a closing brace that closes nothing", u"}\n}\na {"_s, 1);
}

void TstIndentationengine::css()
{
    checkIndent(SourceLanguage::Css);
}

// Levels are counted by line, not by bracket: whatever one line leaves open indents the next line
// once, measured from that line's own level.
void TstIndentationengine::javaScript_data()
{
    addIndentColumns();
    row("a function's body", u"function klick() {"_s, 1);
    row("after the body", u"function klick() {\n}\n"_s, 0);
    row("a call continued on the next line", u"rufe(eins,"_s, 1);
    row("an array literal", u"const a = [\n\t1,"_s, 1);
    row("brackets opened on one line make one level", u"$(function () {"_s, 1);
    row("its body", u"$(function () {\n\tbody();\n"_s, 1);
    row("an object literal as the argument", u"foo({"_s, 1);
    row("a callback's body", u"items.forEach((x) => {"_s, 1);
    // The line starts with a closer, so it sits at level 0, and what it opens puts the next line
    // at 1. The parenthesis from the first line is still open but adds nothing more.
    row("the next argument after }, {", u"foo({\n\ta: 1\n}, {"_s, 1);
    row("after ]);", u"f() {\n\tg([\n\t\t1,\n\t]);\n"_s, 1);
    row("after })();", u"(function () {\n\tbody();\n})();\n"_s, 0);
    row("an argument list over lines", u"rufe(eins,\n\tzwei,\n"_s, 1);
    row("an argument list over lines in a block", u"if (a) {\n\trufe(eins,\n\t\tzwei,\n"_s, 2);
    row("a bracket opened on a continued line", u"rufe(eins,\n\tfunction () {"_s, 2);
    row("an object literal inside a call", u"$.ajax(url, {\n\tdata: {"_s, 2);
    // Here the closer is not first on its line. The line itself therefore stays at level 1 and the
    // brace it opens leads to 2, unlike the row with }, { above.
    row("a line that closes and opens", u"rufe((\n\tx) => {"_s, 2);
    row("brackets closed on their line", u"if (a[0]) { b(); }"_s, 0);
    row("a brace in a string", u"f() {\n\tvar s = '{' + \"{\";"_s, 1);
    row("a brace in a line comment", u"f() {\n// {"_s, 1);
    row("a brace in a block comment over lines", u"/*\n{\n*/\nf() {"_s, 1);
    row("a brace in a regular expression", u"if (/[{(]/.test(s)) {"_s, 1);
    row("a slash in a regular expression's class", u"x = /[/{]/;\n{"_s, 1);
    // A slash after a word is usually a division, but after return it starts an expression. Read
    // as a division, the brace would count and give 2.
    row("a regular expression after return", u"f() {\n\treturn /{/;"_s, 1);
    // Taking the first slash for the start of a regular expression would swallow everything up to
    // the second one, including the open parenthesis, and give 0.
    row("a division is no regular expression", u"x = a / b; y = (c / d"_s, 1);
    row("a brace in a template literal", u"const s = `{`;"_s, 0);
    row("a template literal over lines", u"const s = `\n{\n`;\n{"_s, 1);
    row("a template literal's ${} opens a level", u"const s = `${"_s, 1);
    row("inside ${}, brackets count", u"const s = `a ${ f({"_s, 1);
    row("inside ${} over lines", u"const s = `a ${\n\tf({"_s, 2);
    row("after ${}, the template literal goes on", u"const s = `a ${b} {`;"_s, 0);
    // The inner literal ends inside the ${}, and its } leads back to the outer literal, where the
    // next brace is text. Only the parenthesis after the literal is open, which needs a nested
    // record of literals rather than one flag.
    row("a template literal in ${}", u"s = `${ `{` } {`; f("_s, 1);
    row("markup is text in a script file", u"<div>\nf("_s, 1);
    // Without a surrounding page this is no end tag, so the brace opened before it stays open. The
    // page rows above expect the opposite.
    row("</script> ends nothing in a script file", u"{\n</script>\n"_s, 1);
    row("a closing bracket that closes nothing", u"})\nf("_s, 1);
}

void TstIndentationengine::javaScript()
{
    checkIndent(SourceLanguage::JavaScript);
}

void TstIndentationengine::php_data()
{
    addIndentColumns();
    row("HTML outside PHP", u"<div>\n"_s, 1);
    row("a PHP block's braces", u"<?php\nfunction f() {"_s, 1);
    row("a PHP block's parentheses", u"<?php\n$a = array(\n\t1,"_s, 1);
    row("if (x) { in a block", u"<?php\nfunction f() {\n\tif ($x) {"_s, 2);
    row("if (x) { in a block, closed", u"<?php\nfunction f() {\n\tif ($x) {\n\t}\n"_s, 1);
    // Sharing a level applies to brackets among themselves. An element and a bracket opened on the
    // same line count separately: 1 for the div, 1 for the brace.
    row("an element opened before a bracket on its line", u"<div><?php foreach ($a as $b) { ?>\n"_s, 2);
    row("a brace in a PHP string", u"<?php\n$s = \"{\";"_s, 0);
    row("a brace in a PHP comment over lines", u"<?php\n/*\n{\n*/"_s, 0);
    row("a PHP line comment ends at ?>", u"<?php // { ?>\n<div>"_s, 1);
    row("a brace opened in one block, closed in another", u"<?php if ($a) { ?>\n<div></div>\n<?php } ?>\n"_s, 0);
    // The closing brace finds its partner beneath the open div and removes that level alone. The
    // div stays open, so the result is 1, not 0.
    row("a brace closed while an element opened after it is open", u"<?php if ($a) { ?>\n<div>\n<?php } ?>\n"_s, 1);
    row("elements inside a PHP brace", u"<ul>\n<?php foreach ($a as $b) { ?>\n<li>"_s, 3);
    row("script in a PHP page", u"<?php $a = 1; ?>\n<script>\nf("_s, 2);
}

void TstIndentationengine::php()
{
    checkIndent(SourceLanguage::Php);
}

void TstIndentationengine::impliedEndTags_data()
{
    addIndentColumns();
    // Body plus the last paragraph make 2; without implied end tags the three paragraphs would add
    // up to 4.
    row("paragraphs close each other", u"<body>\n<p>eins\n<p>zwei\n<p>drei\n"_s, 2);
    row("a block closes a paragraph", u"<div>\n<p>eins\n<ul>\n"_s, 2);
    row("list items close each other", u"<ul>\n<li>eins\n<li>zwei\n<li>drei"_s, 2);
    row("a list's end tag closes its items", u"<ul>\n<li>eins\n<li>zwei\n</ul>\n"_s, 0);
    row("a nested list keeps its item open", u"<ul>\n<li>eins\n<ul>\n<li>a\n</ul>\n"_s, 2);
    row("definitions close each other", u"<dl>\n<dt>a\n<dd>b\n<dt>c"_s, 2);
    row("table rows and cells", u"<table>\n<tr><td>a<td>b\n<tr><td>c\n"_s, 3);
    // The tbody closes the open th, tr and thead in one go, leaving the table and itself.
    row("table sections", u"<table>\n<thead><tr><th>a\n<tbody>\n"_s, 2);
    row("options", u"<select>\n<option>a\n<option>b\n"_s, 2);
    row("option groups", u"<select>\n<optgroup>\n<option>a\n<optgroup>\n"_s, 2);
    row("ruby annotations", u"<ruby>a<rt>b<rp>(\n"_s, 2);
    row("the body closes the head", u"<html>\n<head>\n<title>T</title>\n<body>\n"_s, 2);
    row("a heading closes a heading", u"<h1>a\n<h2>b\n"_s, 1);
    // With a doctype the table ends the paragraph and stands alone at 1. The next row drops the
    // doctype, the paragraph stays open around the table, and the result is 2.
    row("a table closes a paragraph only after a doctype", u"<!DOCTYPE html>\n<p>a\n<table>\n"_s, 1);
    row("a table in a paragraph without a doctype", u"<p>a\n<table>\n"_s, 2);
    // Open at the end are the outer paragraph, table, tr, td and the last paragraph, which makes
    // 5. The last paragraph closes its sibling, but the search stops at the cell and does not
    // reach the outer one.
    row("a table cell keeps its paragraph from the outside", u"<p>a\n<table><tr><td>\n<p>b\n<p>c\n"_s, 5);
    row("an end tag closes what it holds", u"<div>\n<span><b>\n</div>\n"_s, 0);
    row("a stray end tag closes nothing", u"<div>\n</span>\n"_s, 1);
}

void TstIndentationengine::impliedEndTags()
{
    checkIndent(SourceLanguage::Html);
}

// One object is asked about the same text under changing languages, with no textChanged in
// between. Setting the language must therefore invalidate what was kept: the brace is text in HTML
// and a level in CSS.
void TstIndentationengine::keptStatesFollowTheFileLanguage()
{
    const QString text = u"a {\n"_s;
    IndentationEngine::LineStates states;
    QCOMPARE(states.indentForNewLine(text), QString());
    states.setFileLanguage(SourceLanguage::Css);
    QCOMPARE(states.indentForNewLine(text), u"\t"_s);
    states.setFileLanguage(SourceLanguage::Html);
    QCOMPARE(states.indentForNewLine(text), QString());
}

// The tabs column is the indentation of the line that the closer starts, not of the line after it.
// Languages travel through the table as int and are cast back in the test.
void TstIndentationengine::closingLine_data()
{
    QTest::addColumn<int>("file");
    QTest::addColumn<QString>("preceding");
    QTest::addColumn<QChar>("closer");
    QTest::addColumn<int>("tabs"); // -1: the closer closes nothing there
    const auto js = int(SourceLanguage::JavaScript);
    const auto html = int(SourceLanguage::Html);
    QTest::newRow("} of $(function () {") << js << u"$(function () {\n\tbody();\n\t"_s << QChar(u'}') << 0;
    QTest::newRow("] of a nested array") << js << u"if (a) {\n\tf([\n\t\t1,\n"_s << QChar(u']') << 1;
    QTest::newRow(") of an argument list over lines") << js << u"rufe(eins,\n\tzwei\n\t"_s << QChar(u')') << 0;
    QTest::newRow("} of a ${ over lines") << js << u"s = `${\n\tf(\n\t\tx)\n\t"_s << QChar(u'}') << 0;
    QTest::newRow("a closer that closes nothing") << js << u"f();\n\t"_s << QChar(u'}') << -1;
    // A closer of the wrong kind still answers with the level of the innermost open bracket's
    // line, here 0, rather than with no level.
    QTest::newRow("a closer of another kind than the open bracket") << js << u"f(\n\t"_s << QChar(u'}') << 0;
    QTest::newRow("inside a block comment") << js << u"f() {\n/*\n\t"_s << QChar(u'}') << -1;
    QTest::newRow("HTML text") << html << u"<div>\n\t"_s << QChar(u'}') << -1;
    // The if line is written at column 0, yet the answer is 2, for the div and the script. The
    // level comes from the structure, not from the blanks in front of the opening line.
    QTest::newRow("script element in a page") << html << u"<div>\n<script>\nif (a) {\n\t\t\t"_s << QChar(u'}') << 2;
    QTest::newRow("PHP: across an element opened inside")
        << int(SourceLanguage::Php) << u"<?php if ($a) { ?>\n<div>\n<?php\n"_s << QChar(u'}') << 0;
}

// What the closer typed first on a line gives matches what re-indenting that line gives.
void TstIndentationengine::closingLine()
{
    QFETCH(int, file);
    QFETCH(QString, preceding);
    QFETCH(QChar, closer);
    QFETCH(int, tabs);
    // An empty optional means that the closer closes nothing, while an empty string means that it
    // belongs at level 0. The two must not be merged, which is why the table uses -1 for the
    // first.
    const std::optional<QString> level =
        IndentationEngine::indentForClosingLine(preceding, closer, SourceLanguage(file));
    QCOMPARE(level, tabs < 0 ? std::optional<QString>() : std::optional<QString>(QString(tabs, u'\t')));
    // The blanks already typed before the closer are replaced by re-indenting. In the first row
    // the last line, a tab and then }, becomes a bare } at level 0.
    if (level)
        QVERIFY(
            IndentationEngine::reindent(preceding + closer, SourceLanguage(file)).endsWith(u'\n' + *level + closer));
}

void TstIndentationengine::reindent_data()
{
    QTest::addColumn<int>("file");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const auto css = int(SourceLanguage::Css);
    const auto js = int(SourceLanguage::JavaScript);
    QTest::newRow("css rules") << css << u"body {\ncolor: red;\n    margin: 0;\n}\n@media print {\na {\nb: c;\n}\n}"_s
                               << u"body {\n\tcolor: red;\n\tmargin: 0;\n}\n@media print {\n\ta {\n\t\tb: c;\n\t}\n}"_s;
    QTest::newRow("js closers at the level of the line that opened them")
        << js << u"$(function () {\nf([\n1,\n]);\n});\n"_s << u"$(function () {\n\tf([\n\t\t1,\n\t]);\n});\n"_s;
    QTest::newRow("js: }, { and an immediately called function")
        << js << u"  foo({\n    a: 1\n  }, {\n    b: [\n2\n]\n  });\n(function () {\nx();\n})();"_s
        << u"foo({\n\ta: 1\n}, {\n\tb: [\n\t\t2\n\t]\n});\n(function () {\n\tx();\n})();"_s;
    // The line with drei starts with text, so it keeps level 2 although it closes the list; the
    // drop to 1 shows on the line after it.
    QTest::newRow("js: an argument list over lines")
        << js << u"if (a) {\nrufe(eins,\nzwei,\ndrei);\nweiter();\n}"_s
        << u"if (a) {\n\trufe(eins,\n\t\tzwei,\n\t\tdrei);\n\tweiter();\n}"_s;
    // The last line closes three brackets. Its ] belongs to the line with b: at level 1, so the
    // line gets one tab; counting all three closers would put it at 0.
    QTest::newRow("js: only the first closer of a line counts")
        << js << u"f(a, {\nb: [\nc\n]})\n"_s << u"f(a, {\n\tb: [\n\t\tc\n\t]})\n"_s;
    QTest::newRow("css: @media (…) { nested") << css << u"@media (min-width: 40em) {\na {\nb: c;\n}\n}"_s
                                              << u"@media (min-width: 40em) {\n\ta {\n\t\tb: c;\n\t}\n}"_s;
    QTest::newRow("php: if (x) { in a block")
        << int(SourceLanguage::Php) << u"<?php\nfunction f() {\nif ($x) {\ng($x, [\n1,\n]);\n}\n}\n?>"_s
        << u"<?php\nfunction f() {\n\tif ($x) {\n\t\tg($x, [\n\t\t\t1,\n\t\t]);\n\t}\n}\n?>"_s;
    // Blanks inside a literal are part of its value, so a line that begins inside one is left
    // untouched, including the line on which it ends. Indentation resumes with the next line.
    QTest::newRow("a template literal's lines are kept")
        << js << u"f() {\nconst s = `\n   a\n  }`;\n}"_s << u"f() {\n\tconst s = `\n   a\n  }`;\n}"_s;
    QTest::newRow("a comment's lines are kept")
        << js << u"{\n/*\n   * a\n   */\nb;\n}"_s << u"{\n\t/*\n   * a\n   */\n\tb;\n}"_s;
    QTest::newRow("blank lines lose their blanks, CR LF is kept")
        << css << u"a {\r\n   \r\nb: c;\r\n}\r\n"_s << u"a {\r\n\r\n\tb: c;\r\n}\r\n"_s;
    // Markup lines, including the script tags with their uneven blanks, stay as they are. The code
    // between them starts at 2 tabs, since the div and the script count as levels.
    QTest::newRow("a page: only the code of its script")
        << int(SourceLanguage::Html) << u"<div>\n  <script>\nif (a) {\nb();\n}\n</script>\n  </div>"_s
        << u"<div>\n  <script>\n\t\tif (a) {\n\t\t\tb();\n\t\t}\n</script>\n  </div>"_s;
    QTest::newRow("the old indentation is replaced")
        << js << u"\t\tif (a) {\n\t\t\tb();\n\t\t}"_s << u"if (a) {\n\tb();\n}"_s;
}

void TstIndentationengine::reindent()
{
    QFETCH(int, file);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QString once = IndentationEngine::reindent(text, SourceLanguage(file));
    QCOMPARE(once, expected);
    // A second pass over the result must change nothing, so re-indenting cannot push text further
    // right each time it is used.
    QCOMPARE(IndentationEngine::reindent(once, SourceLanguage(file)), once);
}

void TstIndentationengine::voidElements_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isVoid");
    // Each name is also tested in upper case, because the lookup must ignore case.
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
    // The name is placed in a real tag: a void element leaves the next line at 0, any other name
    // here opens one level.
    QCOMPARE(IndentationEngine::indentForNewLine(u"<"_s + name + u">\n"_s), isVoid ? QString() : u"\t"_s);
}

void TstIndentationengine::onlyTabs()
{
    QCOMPARE(IndentationEngine::indentUnit, QChar(u'\t'));
    // 300 levels rule out a cap on the depth and a counter of eight bits, which would wrap to 44.
    const QString deep = u"<div>"_s.repeated(300) + u"\n"_s;
    QCOMPARE(IndentationEngine::indentForNewLine(deep), QString(300, u'\t'));
}

void TstIndentationengine::reformatIsTheFormatter()
{
    const QString text = u"<ul><li>a</li>\n<li>b</ul>"_s;
    QCOMPARE(IndentationEngine::reformat(text), HTMLFormatter::format(text));
    // The first comparison would still pass if both sides changed together, so this one fixes the
    // actual text. The closed item stays on one line, while the item without an end tag is spread
    // over several.
    QCOMPARE(IndentationEngine::reformat(text), u"<ul>\n\t<li>a</li>\n\t<li>\n\t\tb\n</ul>"_s);
}

// The kept states must give what a scan from the start gives, wherever the caret is and whatever
// was edited before it: a page long enough for many states, edited and asked at random places,
// with edits that open and close elements, braces, scripts, PHP and comments across lines.
void TstIndentationengine::keptLineStatesFollowEdits()
{
    // One copy mixes both line endings and hides a brace in a string and a tag in a comment. Its
    // div and its PHP brace are never closed, so the depth grows from copy to copy.
    const QString block = u"<div class=\"a\">\n<script>\nif (a) {\n  b('}');\n</script>\n<p>text\r\n"
                          u"<style>\na { color: red;\n</style>\n<?php if ($x) { ?>\n<!-- <div> -->\n"_s;
    QString text = block.repeated(400);
    const QStringList pieces{u"<div>"_s, u"</div>"_s, u"\n"_s,      u"<script>"_s, u"</script>"_s,
                             u"{"_s,     u"}"_s,      u"<?php "_s,  u"?>"_s,       u"'"_s,
                             u"<!--"_s,  u"-->"_s,    u"e\u0301"_s, u"\r\n"_s,     u"<br>"_s};
    // The fixed seed repeats the same edits in every run, so a failure can be reproduced.
    QRandomGenerator random(7);
    IndentationEngine::LineStates states;
    for (int round = 0; round < 300; ++round) {
        // The upper bound is exclusive, so adding 1 lets an edit fall at the very end. Positions
        // may also split a CR LF pair or separate a letter from its combining mark.
        const qsizetype at = random.bounded(text.size() + 1);
        if (random.bounded(3) == 0) {
            text.remove(at, random.bounded(40));
        } else {
            text.insert(at, pieces[random.bounded(pieces.size())]);
        }
        // Must follow every edit and come before the next question, with the first changed
        // position. Otherwise the states kept behind that point would still describe the old text.
        states.textChanged(at);
        // The three carets make the questions jump forwards and backwards between edits, so the
        // states must also answer for a shorter text than the one before.
        for (const qsizetype caret : {qsizetype(random.bounded(text.size() + 1)), text.size(), at}) {
            const QStringView before = QStringView(text).left(caret);
            QCOMPARE(states.indentForNewLine(before), IndentationEngine::indentForNewLine(before));
        }
    }
}

// Starts the tests without a GUI application, so no display is needed. The generated moc file is
// included below because the Q_OBJECT class is defined in this source file rather than in a
// header.
QTEST_GUILESS_MAIN(TstIndentationengine)
#include "tst_indentationengine.moc"
