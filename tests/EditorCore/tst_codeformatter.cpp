/*
 * Holds the CSS and JavaScript formatter and its tokenizer to fixed results. Table rows pair an
 * input with its exact output, and both format() and goldenFiles() also send their results through
 * verifyProperties(), which compares tokens and formats a second time. That check is only as good
 * as the tokenizer, so tokens() pins the tokenizer on its own. The last slots compare the
 * piecewise formatTo() with the whole result of format() and cover input nested too deeply to
 * format. Qt Test runs a slot once for each row of its _data partner, and the slots share no
 * state.
 */
#include "EditorCore/CodeFormatter.h"
#include "EditorCore/CodeTokens.h"
#include "EditorCore/HTMLFormatter.h"
#include "TestSupport/ReferenceFile.h"

#include <QDir>
#include <QTest>

using namespace Qt::StringLiterals;

// QTest::addColumn() and QFETCH carry the language of a row as a meta type, so the enum has to be
// declared as one.
Q_DECLARE_METATYPE(SourceLanguage)

class TstCodeformatter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void format_data();
    void format();
    void goldenFiles_data();
    void goldenFiles();
    void tokens_data();
    void tokens();
    void pagesGoToThePageFormatter();
    void absurdNestingLeavesTextAlone_data();
    void absurdNestingLeavesTextAlone();
    void piecesMakeTheWholeResult();
    void piecesHoldRunsLongerThanAPiece();
};

namespace {

QString formatterData()
{
    // Literal concatenation joins the two parts, so the build has to define LARKSPUR_TEST_DATA as
    // a quoted string, not as a bare path.
    return QStringLiteral(LARKSPUR_TEST_DATA "/formatter");
}

// The texts of the tokens, in order.
QStringList tokenTexts(QStringView text, SourceLanguage language)
{
    QStringList texts;
    // A token holds offsets into the text instead of a copy. White space between tokens yields no
    // entry, so two texts that differ only in layout give equal lists.
    for (const CodeTokens::Token &t : CodeTokens::tokenize(text, language))
        texts << text.mid(t.start, t.size()).toString();
    return texts;
}

// What every result must keep: the tokens of the input, and itself when formatted again.
void verifyProperties(const QString &input, const QString &formatted, SourceLanguage language)
{
    // Catches layout changes that alter meaning: "return a" joined to "returna" would give one
    // token instead of two, and an added semicolon would give one more. A failed QCOMPARE returns
    // from this helper only, so the calling test function runs on although it is already marked as
    // failed.
    QCOMPARE(tokenTexts(formatted, language), tokenTexts(input, language));
    QCOMPARE(CodeFormatter::format(formatted, language), formatted);
}

// Values are streamed by position and have to follow the column order of format_data(): language,
// input, expected. A final line break is expected in the output just where the input has one,
// except for input of white space alone.
void addFormatRows()
{
    const auto css = SourceLanguage::Css;
    const auto js = SourceLanguage::JavaScript;

    QTest::newRow("css: empty") << css << QString() << QString();
    QTest::newRow("css: white space only gives nothing") << css << u"  \n\n"_s << QString();
    // The last declaration of a block gets no semicolon, since that would add a token the input
    // doesn't have.
    QTest::newRow("css: minified rules, one declaration a line")
        << css << u"a{color:red;margin:0 auto}b{}\n"_s << u"a {\n\tcolor: red;\n\tmargin: 0 auto\n}\nb {\n}\n"_s;
    // Three braces are open around display, hence three tabs. The colons inside the parentheses
    // get no space after them, unlike the colon of a declaration.
    QTest::newRow("css: nested blocks one tab each")
        << css << u"@media (min-width:600px){@supports (display:grid){.a{display:grid}}}"_s
        << u"@media (min-width:600px) {\n\t@supports (display:grid) {\n\t\t.a {\n\t\t\tdisplay: grid\n\t\t}\n\t}\n}"_s;
    // Both color:red and &:hover are a word, a colon and a word. What follows tells them apart:
    // the run that leads to an opening brace is a selector and gets no space after its colon.
    QTest::newRow("css: a nested rule's pseudo-class is no declaration")
        << css << u".a{color:red;&:hover{color:blue}}"_s
        << u".a {\n\tcolor: red;\n\t&:hover {\n\t\tcolor: blue\n\t}\n}"_s;
    QTest::newRow("css: selector lists keep their lines")
        << css << u"h1,h2{margin:0}\nh3,\n  h4 {margin:0}"_s << u"h1,h2 {\n\tmargin: 0\n}\nh3,\nh4 {\n\tmargin: 0\n}"_s;
    // Four line breaks, which are three blank lines, shrink to two, which leave one blank line.
    QTest::newRow("css: blank lines between rules kept, runs of them collapsed")
        << css << u"a{b:c}\n\n\n\n/* next */\nd{e:f}\n"_s << u"a {\n\tb: c\n}\n\n/* next */\nd {\n\te: f\n}\n"_s;
    QTest::newRow("css: a comment after a declaration stays on its line")
        << css << u"a{b:c; /* why */d:e}"_s << u"a {\n\tb: c; /* why */\n\td: e\n}"_s;
    QTest::newRow("css: strings, comments and addresses keep their braces and semicolons")
        << css << u"a{content:\"{;}\";background:url(x.png?a;b{c});/* {;} */}"_s
        << u"a {\n\tcontent: \"{;}\";\n\tbackground: url(x.png?a;b{c});/* {;} */\n}"_s;
    QTest::newRow("css: white space inside selectors and values stays")
        << css << u"a  >  b{margin:0  1px}"_s << u"a  >  b {\n\tmargin: 0  1px\n}"_s;
    // The second tab comes from the unfinished value and goes away at its semicolon, so color is
    // back at one tab. No space follows the colon because a line break already stands there.
    QTest::newRow("css: a value that goes on over lines is one level deeper")
        << css << u"a{grid-template-areas:\n  \"a b\"\n  \"c d\";\ncolor:red}"_s
        << u"a {\n\tgrid-template-areas:\n\t\t\"a b\"\n\t\t\"c d\";\n\tcolor: red\n}"_s;
    QTest::newRow("css: a block after a block is no rule's") << css << u"a{}\n{b:c}"_s << u"a {\n}\n{\n\tb: c\n}"_s;
    // The line break is what ends the open string. Pulling the brace up behind it would make "b {
    // a single string token and lose the block. The \r\n itself comes out as \n.
    QTest::newRow("css: a string open at its line's end keeps the line break")
        << css << u"a \"b\r\n{c:d}"_s << u"a \"b\n{\n\tc: d\n}"_s;
    QTest::newRow("css: at-rules without blocks end their line")
        << css << u"@charset \"utf-8\";@import url(a.css);a{b:c}"_s
        << u"@charset \"utf-8\";\n@import url(a.css);\na {\n\tb: c\n}"_s;

    QTest::newRow("js: empty") << js << QString() << QString();
    // Only line breaks and indentation change here: no space is put before a brace, and "return 1"
    // gets no semicolon.
    QTest::newRow("js: minified function")
        << js << u"function f(a){if(a){return 1}else{return 2}}f(1);\n"_s
        << u"function f(a){\n\tif(a){\n\t\treturn 1\n\t}else{\n\t\treturn 2\n\t}\n}\nf(1);\n"_s;
    QTest::newRow("js: the head of a for keeps its semicolons")
        << js << u"for(var i=0;i<n;i++){a[i]=0;}"_s << u"for(var i=0;i<n;i++){\n\ta[i]=0;\n}"_s;
    QTest::newRow("js: empty braces stay together")
        << js << u"var o={};function g(){}"_s << u"var o={};\nfunction g(){}"_s;
    // The word after a closing brace decides: catch, finally and the while of a do carry the
    // statement on and stay on the line, whereas n, try and do begin something new and move to the
    // next one.
    QTest::newRow("js: a brace that ends a statement breaks before the next one")
        << js << u"class A{m(){}n(){}}try{a()}catch(e){}finally{b()}do{c()}while(d)"_s
        << u"class A{\n\tm(){}\n\tn(){}\n}\ntry{\n\ta()\n}catch(e){}finally{\n\tb()\n}\ndo{\n\tc()\n}while(d)"_s;
    // Four brackets are open around x(), two parentheses and two braces, yet it stands at two
    // tabs: a parenthesis and a brace opened on the same line count as one level.
    QTest::newRow("js: callbacks nest once per line")
        << js << u"$(function(){$(\"a\").on(\"click\",function(){x()})});"_s
        << u"$(function(){\n\t$(\"a\").on(\"click\",function(){\n\t\tx()\n\t})\n});"_s;
    QTest::newRow("js: strings, template literals and comments keep their contents")
        << js << u"a(\"{;}\");b('}{');c(`x;{${d({e:1})}`);/* {;} */f()"_s
        << u"a(\"{;}\");\nb('}{');\nc(`x;{${d({e:1})}`);/* {;} */\nf()"_s;
    // Read as divisions, the first two slashes would expose the braces and the semicolon inside
    // the patterns as code and shift the layout. The slashes after e and after g(h) do divide.
    QTest::newRow("js: regular expressions after an operator or an if head keep their contents")
        << js << u"a=/[;{]/g;if(b)/}/.test(c);d=e/f;g(h)/i"_s << u"a=/[;{]/g;\nif(b)/}/.test(c);\nd=e/f;\ng(h)/i"_s;
    QTest::newRow("js: no break before ++ or --, which would bind to the next line")
        << js << u"a;++b;{--c}"_s << u"a;++b;\n{--c}"_s;
    // Joining the first two lines would turn a bare return into one that returns a. Going the
    // other way, z=w and (v) already form a single call across the line break.
    QTest::newRow("js: line breaks that ASI depends on stay as they are")
        << js << u"return\na\nx\n++y\nz=w\n(v)"_s << u"return\na\nx\n++y\nz=w\n(v)"_s;
    // The break after a // comment can't be dropped, or b() would become part of the comment.
    QTest::newRow("js: a comment after a statement stays on its line")
        << js << u"a(); // why\nb();/* and */c()"_s << u"a(); // why\nb();/* and */\nc()"_s;
    QTest::newRow("js: re-indents a hand-written script by nesting")
        << js << u"  if (a) {\n        b(c,\n  d);\n      }\n"_s << u"if (a) {\n\tb(c,\n\t\td);\n}\n"_s;
    QTest::newRow("js: an HTML comment opener hides the rest of its line")
        << js << u"<!-- a;b{c}\nd"_s << u"<!-- a;b{c}\nd"_s;
    // A backslash before \r\n covers both characters as one line break. Were the second \r written
    // as \n, the string would no longer end there and would swallow the brace.
    QTest::newRow("js: a string cut short after an escaped carriage return keeps the white space after it")
        << js << u"{a='\\\r\r}\n'\\\r\r\n"_s << u"{\n\ta='\\\r\r}\n'\\\r\r\n"_s;
    // A #! opens a comment only at the very start of the text. Without the leading \r, the whole
    // line would become a comment and y would be lost with it.
    QTest::newRow("js: white space before a #! that is no comment stays") << js << u"\r#!/x;y"_s << u"\r#!/x;\ny"_s;
    QTest::newRow("js: a #! line first is a comment")
        << js << u"#!/usr/bin/env node\na;b"_s << u"#!/usr/bin/env node\na;\nb"_s;
    // White space inside the literal is part of its value, so its second line keeps three spaces
    // while the code around it is indented by tabs.
    QTest::newRow("js: a multi-line template literal is left as it is")
        << js << u"{x=`a\n   b;{`}"_s << u"{\n\tx=`a\n   b;{`\n}"_s;
}

} // namespace

void TstCodeformatter::format_data()
{
    QTest::addColumn<SourceLanguage>("language");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    addFormatRows();
}

void TstCodeformatter::format()
{
    QFETCH(SourceLanguage, language);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    const QString formatted = CodeFormatter::format(input, language);
    QCOMPARE(formatted, expected);
    verifyProperties(input, formatted, language);
}

void TstCodeformatter::goldenFiles_data()
{
    QTest::addColumn<QString>("name");
    const QDir input(formatterData() + u"/input"_s);
    const QStringList names = input.entryList({u"*.css"_s, u"*.js"_s}, QDir::Files, QDir::Name);
    // A wrong or empty folder has to fail here, since without rows there would be no comparison
    // left to fail.
    QVERIFY2(!names.isEmpty(), qPrintable(u"no style sheets or scripts in "_s + input.path()));
    for (const QString &name : names)
        QTest::newRow(qPrintable(name)) << name;
}

// Each style sheet and script of input/ is formatted and compared with the file of the same name
// in reference/ (LARKSPUR_REGENERATE=1 rewrites the references instead).
void TstCodeformatter::goldenFiles()
{
    QFETCH(QString, name);
    const QString dir = formatterData();
    const QString input = TestSupport::readText(dir + u"/input/"_s + name);
    const SourceLanguage language = sourceLanguageOfFile(name);
    const QString actual = CodeFormatter::format(input, language);
    // Checked before the reference is involved, so a run that rewrites the references tests these
    // properties too.
    verifyProperties(input, actual, language);
    LARKSPUR_COMPARE_REFERENCE(actual, dir + u"/reference/"_s + name);
}

void TstCodeformatter::tokens_data()
{
    QTest::addColumn<SourceLanguage>("language");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    const auto css = SourceLanguage::Css;
    const auto js = SourceLanguage::JavaScript;
    QTest::newRow("css: escapes stay in their word")
        << css << u"a\\{b{c:d\\;}"_s << QStringList{u"a\\{b"_s, u"{"_s, u"c"_s, u":"_s, u"d\\;"_s, u"}"_s};
    QTest::newRow("css: an unterminated string ends with its line")
        << css << u"a{b:\"c;\nd:e}"_s
        << QStringList{u"a"_s, u"{"_s, u"b"_s, u":"_s, u"\"c;"_s, u"d"_s, u":"_s, u"e"_s, u"}"_s};
    // In CSS, U+00A0 is an ordinary character of a name. In JavaScript it is white space, as the
    // last fixed row before the keyword loop shows by splitting x$_9 from y.
    QTest::newRow("css: non-breaking space is no white space")
        << css << u"a\u00a0b c"_s << QStringList{u"a\u00a0b"_s, u"c"_s};
    QTest::newRow("js: division after a name, a number or a closing parenthesis")
        << js << u"a/b/c;1/2/3;(d)/e/f"_s
        << QStringList{u"a"_s, u"/"_s, u"b"_s, u"/"_s, u"c"_s, u";"_s, u"1"_s, u"/"_s, u"2"_s, u"/"_s,
                       u"3"_s, u";"_s, u"("_s, u"d"_s, u")"_s, u"/"_s, u"e"_s, u"/"_s, u"f"_s};
    QTest::newRow("js: regex after return, a block and an operator")
        << js << u"return/a b/g;}/c d/;x=/[/]/"_s
        << QStringList{u"return"_s, u"/a b/g"_s, u";"_s, u"}"_s, u"/c d/"_s, u";"_s, u"x"_s, u"="_s, u"/[/]/"_s};
    // A closing brace that ends a substitution resumes the literal around it. The first one here
    // returns to the inner literal and gives }`, the second to the outer one and gives }d`, so the
    // tokenizer has to keep track of nested literals.
    QTest::newRow("js: template substitutions nest")
        << js << u"`a${`b${c}`}d`"_s << QStringList{u"`a${"_s, u"`b${"_s, u"c"_s, u"}`"_s, u"}d`"_s};
    QTest::newRow("js: exponent signs belong to their number")
        << js << u"1e-5+2E+3"_s << QStringList{u"1e-5"_s, u"+"_s, u"2E+3"_s};
    // Only the arrow that comes first on its line opens a comment. The one in d-->e falls apart
    // into a decrement and a comparison.
    QTest::newRow("js: --> first on a line is a comment")
        << js << u"a\n--> b;c\nd-->e"_s << QStringList{u"a"_s, u"--> b;c"_s, u"d"_s, u"--"_s, u">"_s, u"e"_s};
    QTest::newRow("css: a slash ends a word only where a comment starts")
        << css << u"a/b c/*d*/e\\ f"_s << QStringList{u"a/b"_s, u"c"_s, u"/*d*/"_s, u"e\\ f"_s};
    QTest::newRow("js: escapes, private names and letters above ASCII make words")
        << js << u"#a\\u0062.\u00e9t\u00e91+x$_9\u00a0y"_s
        << QStringList{u"#a\\u0062"_s, u"."_s, u"\u00e9t\u00e91"_s, u"+"_s, u"x$_9"_s, u"y"_s};
    // Each keyword after which an expression begins, and words that only look like one.
    for (const QString &keyword :
         {u"return"_s, u"typeof"_s, u"instanceof"_s, u"in"_s, u"of"_s, u"new"_s, u"delete"_s, u"void"_s, u"throw"_s,
          u"case"_s, u"do"_s, u"else"_s, u"yield"_s, u"await"_s, u"extends"_s})
        QTest::newRow(qPrintable(u"js: regex after "_s + keyword))
            << js << keyword + u" /a/g"_s << QStringList{keyword, u"/a/g"_s};
    // Near misses: "returns" and "done" begin with a keyword, and "Case" differs from one by its
    // capital. A loose match would turn "/a/g" into a single regex token.
    for (const QString &word : {u"returns"_s, u"i"_s, u"ofs"_s, u"done"_s, u"Case"_s, u"z"_s, u"iff"_s, u"awaits"_s})
        QTest::newRow(qPrintable(u"js: division after "_s + word))
            << js << word + u" /a/g"_s << QStringList{word, u"/"_s, u"a"_s, u"/"_s, u"g"_s};
    // The closing parenthesis alone doesn't settle what a slash means; the word before its opening
    // partner does. Hence /b/ after if(a) is one token, but iff(h) is a call and is divided.
    QTest::newRow("js: regex after the head of if, for, while and with only")
        << js << u"if(a)/b/;for(;;)/c/;while(d)/e/;with(f)/g/;iff(h)/i/"_s
        << QStringList{u"if"_s, u"("_s,   u"a"_s, u")"_s,    u"/b/"_s, u";"_s,     u"for"_s, u"("_s,
                       u";"_s,  u";"_s,   u")"_s, u"/c/"_s,  u";"_s,   u"while"_s, u"("_s,   u"d"_s,
                       u")"_s,  u"/e/"_s, u";"_s, u"with"_s, u"("_s,   u"f"_s,     u")"_s,   u"/g/"_s,
                       u";"_s,  u"iff"_s, u"("_s, u"h"_s,    u")"_s,   u"/"_s,     u"i"_s,   u"/"_s};
}

void TstCodeformatter::tokens()
{
    QFETCH(SourceLanguage, language);
    QFETCH(QString, text);
    QTEST(tokenTexts(text, language), "expected");
}

void TstCodeformatter::pagesGoToThePageFormatter()
{
    const QString page = u"<ul><li>a</li></ul>\n"_s;
    // The expected value comes from HTMLFormatter itself, so this checks the hand-over and stays
    // valid when the layout of pages changes.
    for (const SourceLanguage language : {SourceLanguage::Html, SourceLanguage::Php})
        QCOMPARE(CodeFormatter::format(page, language), HTMLFormatter::format(page));
}

void TstCodeformatter::absurdNestingLeavesTextAlone_data()
{
    QTest::addColumn<SourceLanguage>("language");
    QTest::newRow("css") << SourceLanguage::Css;
    QTest::newRow("js") << SourceLanguage::JavaScript;
}

// Every brace on its own line, each a tab deeper: the result would be some 10^10 code units.
void TstCodeformatter::absurdNestingLeavesTextAlone()
{
    QFETCH(SourceLanguage, language);
    const QString text = QString(200000, u'{');
    // Three interfaces report the same refusal: tryFormat() gives no value, format() hands back
    // its input, and formatTo() gives an empty optional without having called the sink.
    QVERIFY(!CodeFormatter::tryFormat(text, language));
    QCOMPARE(CodeFormatter::format(text, language), text);
    bool called = false;
    // The assignment in the lambda is meant: it records the call and also returns true, which
    // accepts the piece.
    QVERIFY(!CodeFormatter::formatTo(text, language, 64, [&](QStringView) { return called = true; }));
    QVERIFY(!called);
}

void TstCodeformatter::piecesMakeTheWholeResult()
{
    QString text;
    // Each function is spread over five lines of about 40 code units in total, so the whole runs
    // to more than 80000 and the limit of 1000 below gives many pieces.
    for (int i = 0; i < 2000; ++i)
        text += u"function f%1(a){if(a){return a;}}"_s.arg(i);
    const QString whole = CodeFormatter::format(text, SourceLanguage::JavaScript);
    QStringList pieces;
    const auto done = CodeFormatter::formatTo(text, SourceLanguage::JavaScript, 1000, [&](QStringView piece) {
        pieces << piece.toString();
        return true;
    });
    QCOMPARE(done, std::optional<bool>(true));
    QCOMPARE(pieces.join(QString()), whole);
    QVERIFY(pieces.size() > 1);
    // The last piece is left out because it holds whatever remains. For the others 1000 is a
    // minimum, not a maximum: a piece goes on to the end of its line.
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
        QVERIFY(pieces[i].size() >= 1000);
        QVERIFY(pieces[i].endsWith(u'\n'));
    }
    // A sink that refuses stops the run.
    int calls = 0;
    // The sink answers false until its fourth call, so a run that ignored the first refusal would
    // show up in the count. A refusal gives false, which differs from the empty optional of text
    // that can't be formatted.
    QCOMPARE(CodeFormatter::formatTo(text, SourceLanguage::JavaScript, 1000, [&](QStringView) { return ++calls > 3; }),
             std::optional<bool>(false));
    QCOMPARE(calls, 1);
}

// Runs of unchanged text far longer than a piece (a long string, a long comment) come whole.
void TstCodeformatter::piecesHoldRunsLongerThanAPiece()
{
    const QString text = u"a{b:\""_s + QString(5000, u'x') + u"\"}/*"_s + QString(7000, u'y') + u"*/c{d:e}\n"_s;
    const QString whole = CodeFormatter::format(text, SourceLanguage::Css);
    QString joined;
    const auto done = CodeFormatter::formatTo(text, SourceLanguage::Css, 16, [&](QStringView piece) {
        joined += piece;
        return true;
    });
    QCOMPARE(done, std::optional<bool>(true));
    QCOMPARE(joined, whole);
    // Guards against both results having lost the comment in the same way, which the comparison
    // above would not notice.
    QVERIFY(whole.contains(QString(7000, u'y')));
}

QTEST_MAIN(TstCodeformatter)
#include "tst_codeformatter.moc"
