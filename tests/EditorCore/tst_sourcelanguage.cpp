/*
 * Checks two lookups: which language a path stands for, and which language holds at a position in
 * a text. Qt Test runs each function ending in _data to fill a table, then its partner once per
 * row, where QFETCH reads the columns by name. The second lookup also takes the file's language,
 * because the same markup counts differently in a page and in a style sheet.
 */
#include "EditorCore/SourceLanguage.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TstSourceLanguage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ofFile_data();
    void ofFile();
    void at_data();
    void at();
};

void TstSourceLanguage::ofFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<SourceLanguage>("language");

    QTest::newRow("unsaved page") << QString() << SourceLanguage::Html;
    QTest::newRow("HTML") << u"/site/index.html"_s << SourceLanguage::Html;
    QTest::newRow("style sheet, upper case") << u"/site/MAIN.CSS"_s << SourceLanguage::Css;
    QTest::newRow("script") << u"app.js"_s << SourceLanguage::JavaScript;
    QTest::newRow("module script") << u"app.mjs"_s << SourceLanguage::JavaScript;
    QTest::newRow("PHP") << u"/srv/www/index.php"_s << SourceLanguage::Php;
    // The only dot is in the folder part, so the path has no suffix and gets Html, the same answer
    // as the empty path above.
    QTest::newRow("a dot in a folder name only") << u"/site.css/index"_s << SourceLanguage::Html;
    QTest::newRow("hidden file named like a suffix") << u"/site/.css"_s << SourceLanguage::Html;
}

void TstSourceLanguage::ofFile()
{
    QFETCH(QString, path);
    QFETCH(SourceLanguage, language);
    QCOMPARE(sourceLanguageOfFile(path), language);
}

void TstSourceLanguage::at_data()
{
    QTest::addColumn<QString>("text"); // '|' marks the position, and is not part of the text
    QTest::addColumn<SourceLanguage>("file");
    QTest::addColumn<SourceLanguage>("language");

    const auto html = SourceLanguage::Html, css = SourceLanguage::Css, js = SourceLanguage::JavaScript,
               php = SourceLanguage::Php;
    QTest::newRow("HTML text") << u"<p>|</p>"_s << html << html;
    QTest::newRow("style block") << u"<style>\n\ta { |}\n</style>"_s << html << css;
    // The position is 10, right after the closing brace, and still counts as Css; past the closing
    // tag, in the next row, it is Html again.
    QTest::newRow("just before the style's closing tag") << u"<style>a{}|</style>"_s << html << css;
    QTest::newRow("after the style block") << u"<style>a{}</style>|"_s << html << html;
    QTest::newRow("script block") << u"<script>\n|f();\n</script>"_s << html << js;
    QTest::newRow("script inside an HTML comment is no script") << u"<!-- <script> -->|"_s << html << html;
    QTest::newRow("PHP block in a PHP file") << u"<p><?php echo |1; ?></p>"_s << php << php;
    QTest::newRow("HTML of a PHP file") << u"<?php $a = 1; ?><p>|</p>"_s << php << html;
    QTest::newRow("style sheet throughout") << u"<p>|"_s << css << css;
    QTest::newRow("script file throughout") << u"|"_s << js << js;
}

void TstSourceLanguage::at()
{
    QFETCH(QString, text);
    QFETCH(SourceLanguage, file);
    QFETCH(SourceLanguage, language);
    // Removing the marker leaves the units before it in place, so its index is also the position
    // in the cleaned text: "<p>|</p>" gives 3 in "<p></p>". Each row therefore needs a marker.
    const qsizetype position = text.indexOf(u'|');
    text.remove(position, 1);
    QCOMPARE(sourceLanguageAt(text, position, file), language);
}

QTEST_GUILESS_MAIN(TstSourceLanguage)
#include "tst_sourcelanguage.moc"
