/*
 * Checks two quick text scans that decide, without parsing HTML, whether a page seems to refer to
 * local files and whether it contains PHP. The first looks for attribute markers such as src= and
 * href=, skips quotes and spaces behind them and compares what follows with a list of non-local
 * prefixes; whatever fits none counts as local. The tables also pin down where this guess is
 * knowingly rough, so a change in these rows is a change in behaviour.
 */
#include "PreviewCore/PreviewResourceHints.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TstPreviewResourceHints : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void referencesLocalFiles_data();
    void referencesLocalFiles();
    void lookAheadIsTwoHundredCharacters();
    void containsPhpBlocks_data();
    void containsPhpBlocks();
};

void TstPreviewResourceHints::referencesLocalFiles_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<bool>("local");
    QTest::newRow("no marker") << u"<p>Hallo</p>"_s << false;
    QTest::newRow("empty text") << QString() << false;
    QTest::newRow("relative image") << u"<img src=\"img/a.png\">"_s << true;
    QTest::newRow("root-relative stylesheet") << u"<link rel=stylesheet href=\"/css/a.css\">"_s << true;
    QTest::newRow("upper case, single quotes") << u"<IMG SRC='BILD.JPG'>"_s << true;
    QTest::newRow("unquoted value") << u"<img src=a.png>"_s << true;
    QTest::newRow("srcset") << u"<img srcset=\"a.png 2x\">"_s << true;
    QTest::newRow("data-src, mixed case") << u"<img Data-Src=\"lazy.png\">"_s << true;
    QTest::newRow("remote https") << u"<img src=\"https://example.org/a.png\">"_s << false;
    QTest::newRow("remote http, upper case") << u"<img src=\"HTTP://EXAMPLE.ORG/A.PNG\">"_s << false;
    QTest::newRow("protocol-relative") << u"<script src=\"//cdn.example/x.js\"></script>"_s << false;
    QTest::newRow("data URL") << u"<img src=\"data:image/png;base64,AAAA\">"_s << false;
    QTest::newRow("anchor") << u"<a href=\"#top\">oben</a>"_s << false;
    QTest::newRow("mail") << u"<a href=\"mailto:a@b.c\">Post</a>"_s << false;
    QTest::newRow("phone") << u"<a href='tel:123'>Ruf</a>"_s << false;
    QTest::newRow("script URL") << u"<a href=\"JavaScript:void(0)\">x</a>"_s << false;
    QTest::newRow("about") << u"<iframe src=\"about:blank\"></iframe>"_s << false;
    // One local reference is enough, so the scan must go on after a remote one instead of stopping
    // at the first marker.
    QTest::newRow("remote first, local later") << u"<img src=\"https://x/a.png\"><img src=\"b.png\">"_s << true;
    QTest::newRow("several remote only")
        << u"<a href=\"#a\">a</a><a href=\"mailto:x@y\">b</a><img src=\"data:,\"><link href=\"//x/y.css\">"_s << false;
    // Both quotes and the blank are skipped, so the scan reads `alt="x"` as the value; no prefix
    // fits that, and the answer is true.
    QTest::newRow("heuristic: empty value reads the next attribute") << u"<img src=\"\" alt=\"x\">"_s << true;
    QTest::newRow("heuristic: marker in text") << u"<p>write src=bild.png</p>"_s << true;
    QTest::newRow("heuristic: marker in a script") << u"<script>img.src = 'a.png'; el.src='b.png'</script>"_s << true;
    // When nothing but skipped characters follows, there is no value to judge, and the marker does
    // not count.
    QTest::newRow("only quotes and spaces to the end") << u"<img src=\" ' \"  "_s << false;
    QTest::newRow("marker at the very end") << u"<img src="_s << false;
    QTest::newRow("spaces before a remote prefix") << u"<img src=  \"https://x/a.png\">"_s << false;
    QTest::newRow("a tab is not skipped") << u"<img src=\t\"https://x/a.png\">"_s << true;
    // Characters are compared as a reader sees them: "#" plus U+0301 is one character and no
    // longer equals "#". In the next row the mark joins the quote in the same way, so that quote
    // is not skipped.
    QTest::newRow("combining mark joins the prefix's last character") << u"<a href=\"#\u0301\">"_s << true;
    QTest::newRow("combining mark after a quote ends the skipping") << u"<img src=\"\u0301https://x\">"_s << true;
    // U+0130 does not fold to a plain "i" when case is ignored, so the "javascript:" prefix does
    // not fit.
    QTest::newRow("dotted capital I is not i") << u"<a href=\"JAVASCR\u0130PT:x\">"_s << true;
}

void TstPreviewResourceHints::referencesLocalFiles()
{
    QFETCH(QString, html);
    QFETCH(bool, local);
    QCOMPARE(PreviewResourceHints::referencesLocalFiles(html), local);
}

void TstPreviewResourceHints::lookAheadIsTwoHundredCharacters()
{
    // One space short of the limit; the calls below add none or one to step over it.
    const QString spaces199 = QString(199, u' ');
    // 199 skipped characters: "h" is the one character left, no prefix fits, so it is local.
    QVERIFY(PreviewResourceHints::referencesLocalFiles(u"src="_s + spaces199 + u"https://x/"_s));
    // 200 skipped characters leave nothing.
    QVERIFY(!PreviewResourceHints::referencesLocalFiles(u"src="_s + spaces199 + u" https://x/"_s));
    // "http://" after 193 skipped characters ends at character 200 and counts; after 194 it is cut.
    QVERIFY(!PreviewResourceHints::referencesLocalFiles(u"src="_s + QString(193, u' ') + u"http://x/"_s));
    QVERIFY(PreviewResourceHints::referencesLocalFiles(u"src="_s + QString(194, u' ') + u"http://x/"_s));
    // A long run of quotes and spaces is looked at only up to the limit, and the search goes on.
    QVERIFY(PreviewResourceHints::referencesLocalFiles(u"src="_s + QString(5000, u'"') + u" href=a.css"_s));
}

void TstPreviewResourceHints::containsPhpBlocks_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<bool>("php");
    QTest::newRow("a PHP block") << u"<p><?php echo $a; ?></p>"_s << true;
    QTest::newRow("upper case") << u"<?PHP echo 1; ?>"_s << true;
    QTest::newRow("short echo tag") << u"<title><?= $t ?></title>"_s << true;
    // The opening tag alone decides; neither code nor a closing "?>" is needed.
    QTest::newRow("at the very end, unfinished") << u"<p>x</p><?php"_s << true;
    // The XML declaration also starts with "<?", so the search must continue behind it.
    QTest::newRow("after an XML declaration") << u"<?xml version=\"1.0\"?><p><?php x(); ?>"_s << true;
    QTest::newRow("XML declaration only") << u"<?xml version=\"1.0\"?><p>x</p>"_s << false;
    // One letter short of the tag, at the end of the text, where a comparison must not read on.
    QTest::newRow("cut short") << u"<p>x</p><?ph"_s << false;
    QTest::newRow("the word only") << u"<p>Wir schreiben PHP und php.</p>"_s << false;
    QTest::newRow("empty text") << QString() << false;
}

void TstPreviewResourceHints::containsPhpBlocks()
{
    QFETCH(QString, html);
    QFETCH(bool, php);
    QCOMPARE(PreviewResourceHints::containsPhpBlocks(html), php);
}

QTEST_GUILESS_MAIN(TstPreviewResourceHints)
#include "tst_previewresourcehints.moc"
