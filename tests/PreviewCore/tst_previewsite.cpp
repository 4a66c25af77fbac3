/*
 * Checks how PreviewSite ties a document to a root folder and translates between preview URLs and
 * files. initTestCase() builds a small tree with two symbolic links in a temporary folder, and the
 * tests that construct a site name their files relative to it through path(). The tests of
 * relativePath() and requestedPath() work on text alone and need no tree. Together they follow a
 * request's way: the URL is decoded to a path, the path is placed below the root or refused, and
 * the result is compared with the document.
 */
#include "PreviewCore/PreviewSite.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using OptionalText = std::optional<QString>;

class TstPreviewSite : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void relativePathByWholeComponents_data();
    void relativePathByWholeComponents();
    void siteConstruction_data();
    void siteConstruction();
    void sitesCompareByValue();

    void requestedPath_data();
    void requestedPath();
    void filePathStaysBelowRoot_data();
    void filePathStaysBelowRoot();
    void documentURLRoundTrip_data();
    void documentURLRoundTrip();

private:
    QTemporaryDir m_dir;
    // Set by initTestCase(); path() gives usable results only after that.
    QString m_base; // the temporary folder, links resolved
    QString path(const QString &relative) const { return m_base + u'/' + relative; }
};

// Builds site/ with two pages, site2/ whose name begins like site, link pointing to site, and
// real/post-link.html pointing to a page inside the site. The files are empty because only their
// paths matter.
void TstPreviewSite::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The expected roots are compared as text with resolved paths. If the system's temporary
    // folder were itself reached through a link, an unresolved base would make those comparisons
    // fail.
    m_base = QDir(m_dir.path()).canonicalPath();
    QDir base(m_base);
    for (const QString &folder : {u"site/blog"_s, u"site2"_s, u"real"_s})
        QVERIFY(base.mkpath(folder));
    for (const QString &file : {u"site/index.html"_s, u"site/blog/post.html"_s, u"site2/index.html"_s}) {
        // Opening for writing creates the file; it is closed when f goes out of scope at the end
        // of the turn.
        QFile f(path(file));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QVERIFY(QFile::link(path(u"site"_s), path(u"link"_s)));
    QVERIFY(QFile::link(path(u"site/blog/post.html"_s), path(u"real/post-link.html"_s)));
}

void TstPreviewSite::relativePathByWholeComponents_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("base");
    QTest::addColumn<OptionalText>("expected");
    QTest::newRow("directly below") << u"/a/site/x.html"_s << u"/a/site"_s << OptionalText(u"x.html"_s);
    QTest::newRow("deeper") << u"/a/site/blog/post.html"_s << u"/a/site"_s << OptionalText(u"blog/post.html"_s);
    // As text /a/site2 starts with /a/site, but the component site2 is not site, so a plain
    // startsWith() would give the wrong answer here.
    QTest::newRow("string prefix is not containment") << u"/a/site2/index.html"_s << u"/a/site"_s << OptionalText();
    // A path equal to the base gives no value rather than an empty relative path, so callers can
    // tell the folder itself from something below it.
    QTest::newRow("equal is not below") << u"/a/site"_s << u"/a/site"_s << OptionalText();
    QTest::newRow("equal with trailing slash") << u"/a/site/"_s << u"/a/site"_s << OptionalText();
    QTest::newRow("above") << u"/a"_s << u"/a/site"_s << OptionalText();
    QTest::newRow("beside") << u"/b/site/x"_s << u"/a/site"_s << OptionalText();
    QTest::newRow("case-sensitive") << u"/a/Site/x"_s << u"/a/site"_s << OptionalText();
    QTest::newRow("dot segments are standardized first")
        << u"/a/site/./sub/../index.html"_s << u"/a/site/"_s << OptionalText(u"index.html"_s);
    // After the dots are resolved this is /a/site2/x, so containment has to be judged on the
    // standardized path and not on the text as given.
    QTest::newRow("dot-dot leaving the base") << u"/a/site/../site2/x"_s << u"/a/site"_s << OptionalText();
    QTest::newRow("duplicate slashes") << u"/a/site//b//c"_s << u"/a//site"_s << OptionalText(u"b/c"_s);
    QTest::newRow("below the file-system root") << u"/x/y"_s << u"/"_s << OptionalText(u"x/y"_s);
    QTest::newRow("the file-system root itself") << u"/"_s << u"/"_s << OptionalText();
    // The parent of / is / again: /../a/x becomes /a/x, which lies below /a as x.
    QTest::newRow("dot-dot above / stays at /") << u"/../a/x"_s << u"/a"_s << OptionalText(u"x"_s);
}

void TstPreviewSite::relativePathByWholeComponents()
{
    QFETCH(QString, path);
    QFETCH(QString, base);
    QFETCH(OptionalText, expected);
    QCOMPARE(PreviewSite::relativePath(path, base), expected);
}

// Each row gives a document and a root to PreviewSite::make and the root and document path
// expected from the result, covering links on either side.
void TstPreviewSite::siteConstruction_data()
{
    // Relative to the temporary folder; an empty expected path means "no site".
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("expectedRoot");
    QTest::addColumn<QString>("expectedDocumentPath");
    QTest::newRow("document below the root")
        << u"site/blog/post.html"_s << u"site"_s << u"site"_s << u"blog/post.html"_s;
    QTest::newRow("root with trailing slash, dot segments")
        << u"site/./blog/../index.html"_s << u"site/"_s << u"site"_s << u"index.html"_s;
    QTest::newRow("document is the root") << u"site"_s << u"site"_s << QString() << QString();
    QTest::newRow("document above the root") << u"site/index.html"_s << u"site/blog"_s << QString() << QString();
    QTest::newRow("neighbour with the root's name as prefix")
        << u"site2/index.html"_s << u"site"_s << QString() << QString();
    // The site reports the folder the link points to, not the link, which is why the expected root
    // is site.
    QTest::newRow("root reached through a link") << u"site/index.html"_s << u"link"_s << u"site"_s << u"index.html"_s;
    QTest::newRow("document reached through a link")
        << u"link/blog/post.html"_s << u"site"_s << u"site"_s << u"blog/post.html"_s;
    // The file lies outside the root by its own path; only its resolved target is inside, and the
    // document path is that of the target.
    QTest::newRow("document is a link into the site")
        << u"real/post-link.html"_s << u"site"_s << u"site"_s << u"blog/post.html"_s;
    // Neither new/ nor page.html exists. The part that does exist, link, is still resolved to
    // site, and the missing rest is kept behind it.
    QTest::newRow("document not on disk yet")
        << u"link/new/page.html"_s << u"site"_s << u"site"_s << u"new/page.html"_s;
}

void TstPreviewSite::siteConstruction()
{
    QFETCH(QString, document);
    QFETCH(QString, root);
    QFETCH(QString, expectedRoot);
    QFETCH(QString, expectedDocumentPath);
    const std::optional<PreviewSite> site = PreviewSite::make(path(document), path(root));
    // An empty expected root means that make() must refuse the pair; the site may not be
    // dereferenced then, so the test ends here.
    if (expectedRoot.isEmpty()) {
        QVERIFY(!site);
        return;
    }
    QVERIFY(site);
    QCOMPARE(site->root(), path(expectedRoot));
    QCOMPARE(site->documentPath(), expectedDocumentPath);
}

// Equality goes by the resolved root and the document path: a and viaLink were made from different
// texts but name the same place. The last pair has the same file under two roots, which makes two
// different sites.
void TstPreviewSite::sitesCompareByValue()
{
    const auto a = PreviewSite::make(path(u"site/index.html"_s), path(u"site"_s));
    const auto viaLink = PreviewSite::make(path(u"link/index.html"_s), path(u"link"_s));
    const auto other = PreviewSite::make(path(u"site/blog/post.html"_s), path(u"site"_s));
    const auto otherRoot = PreviewSite::make(path(u"site/blog/post.html"_s), path(u"site/blog"_s));
    // All four are dereferenced below, so each must hold a value first.
    QVERIFY(a && viaLink && other && otherRoot);
    QCOMPARE(*a, *viaLink);
    QVERIFY(*a != *other);
    QVERIFY(*other != *otherRoot);
}

// Covers the way from a URL to the path it asks for: the leading slash goes, and the rest is
// percent-decoded a second time where that is possible.
void TstPreviewSite::requestedPath_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << u"lkpreview://dokument/css/main.css"_s << u"css/main.css"_s;
    QTest::newRow("query and fragment are not part of it")
        << u"lkpreview://dokument/css/main.css?v=3#top"_s << u"css/main.css"_s;
    QTest::newRow("another host asks for the same") << u"lkpreview://other/css/main.css"_s << u"css/main.css"_s;
    QTest::newRow("root with slash: empty") << u"lkpreview://dokument/"_s << QString();
    QTest::newRow("root without slash: empty") << u"lkpreview://dokument"_s << QString();
    QTest::newRow("only the first slash goes") << u"lkpreview://dokument//x.css"_s << u"/x.css"_s;
    QTest::newRow("single escape") << u"lkpreview://dokument/a%20b"_s << u"a b"_s;
    // The first decoding turns %2520 into %20, the second turns that into a space, so this row and
    // the one before give the same path.
    QTest::newRow("double escape decoded twice") << u"lkpreview://dokument/a%2520b"_s << u"a b"_s;
    QTest::newRow("escaped %41 becomes A") << u"lkpreview://dokument/%2541.html"_s << u"A.html"_s;
    QTest::newRow("double-escaped UTF-8") << u"lkpreview://dokument/%25C3%25A4.html"_s << u"\u00E4.html"_s;
    // %25 becomes %, and a second decoding would find a percent sign without two hex digits behind
    // it. The first result is kept instead of losing the path.
    QTest::newRow("lone percent keeps the first decoding") << u"lkpreview://dokument/100%25"_s << u"100%"_s;
    // QUrl's tolerant parsing accepts the stray percent sign, and the second decoding has nothing
    // valid to decode.
    QTest::newRow("raw lone percent") << u"lkpreview://dokument/a%b"_s << u"a%b"_s;
    // The first decoding gives %FF.png. The byte FF cannot occur in UTF-8, so the second decoding
    // fails and its input stays.
    QTest::newRow("second decoding not UTF-8 keeps the first") << u"lkpreview://dokument/%25FF.png"_s << u"%FF.png"_s;
    // Dot segments survive this step, so the result may still point out of the root; deciding that
    // is left to filePathFor().
    QTest::newRow("encoded dots are decoded, not resolved")
        << u"lkpreview://dokument/a/%2E%2E/%2E%2E/x"_s << u"a/../../x"_s;
    QTest::newRow("encoded slash") << u"lkpreview://dokument/a%2Fb"_s << u"a/b"_s;
}

void TstPreviewSite::requestedPath()
{
    QFETCH(QString, url);
    QFETCH(QString, expected);
    QCOMPARE(PreviewSite::requestedPath(QUrl(url)), expected);
}

// The same kinds of URL, now taken through to a file: a row either maps to a path below the root
// or expects no file at all.
void TstPreviewSite::filePathStaysBelowRoot_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected"); // relative to the root; empty: no file
    QTest::newRow("file") << u"lkpreview://dokument/css/main.css"_s << u"css/main.css"_s;
    QTest::newRow("other host") << u"lkpreview://other/css/main.css"_s << u"css/main.css"_s;
    QTest::newRow("query and fragment") << u"lkpreview://dokument/css/main.css?v=3#top"_s << u"css/main.css"_s;
    // No folder named a exists in the tree; the dots are resolved by the path's text, without
    // asking the disk.
    QTest::newRow("dot-dot inside stays") << u"lkpreview://dokument/a/../b.css"_s << u"b.css"_s;
    // The requested path is /x.css after the first slash has gone. It is still placed below the
    // root and not read as an absolute path.
    QTest::newRow("double slash maps below the root") << u"lkpreview://dokument//x.css"_s << u"x.css"_s;
    QTest::newRow("folder maps (serving refuses it later)") << u"lkpreview://dokument/blog/"_s << u"blog"_s;
    QTest::newRow("escape: dot-dot out") << u"lkpreview://dokument/../outside.txt"_s << QString();
    // Decoded this is a/../../x: a goes one level down, the first dots return to the root and the
    // second leave it.
    QTest::newRow("escape: encoded dots") << u"lkpreview://dokument/a/%2E%2E/%2E%2E/x"_s << QString();
    // %252E becomes %2E and only then a dot, so the check against the root has to come after both
    // decodings.
    QTest::newRow("escape: double-encoded dots") << u"lkpreview://dokument/a/%252E%252E/%252E%252E/x"_s << QString();
    QTest::newRow("escape: encoded slashes") << u"lkpreview://dokument/a%2F..%2F..%2Fx"_s << QString();
    QTest::newRow("escape: double-encoded slashes") << u"lkpreview://dokument/a%252F..%252F..%252Fx"_s << QString();
    // site2/index.html does exist beside the root, so the refusal rests on the path and not on a
    // missing file.
    QTest::newRow("escape: into a neighbour by prefix") << u"lkpreview://dokument/../site2/index.html"_s << QString();
    QTest::newRow("empty path") << u"lkpreview://dokument/"_s << QString();
    QTest::newRow("empty path, no slash") << u"lkpreview://dokument"_s << QString();
    QTest::newRow("the root itself: dot") << u"lkpreview://dokument/."_s << QString();
    QTest::newRow("the root itself: in and out") << u"lkpreview://dokument/blog/.."_s << QString();
}

void TstPreviewSite::filePathStaysBelowRoot()
{
    QFETCH(QString, url);
    QFETCH(QString, expected);
    const auto site = PreviewSite::make(path(u"site/index.html"_s), path(u"site"_s));
    QVERIFY(site);
    const std::optional<QString> file = site->filePathFor(QUrl(url));
    // An empty string in the table stands for an optional without a value; a present but empty
    // path would fail this comparison.
    if (expected.isEmpty())
        QCOMPARE(file, OptionalText());
    else
        QCOMPARE(file, OptionalText(path(u"site/"_s + expected)));
}

void TstPreviewSite::documentURLRoundTrip_data()
{
    QTest::addColumn<QString>("documentPath");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("recognised");
    QTest::newRow("plain") << u"index.html"_s << u"lkpreview://dokument/index.html"_s << true;
    QTest::newRow("space") << u"blog/my post.html"_s << u"lkpreview://dokument/blog/my%20post.html"_s << true;
    // 100%25 decodes to 100%, and since .h is no hex pair the second decoding fails and leaves the
    // right name.
    QTest::newRow("percent sign") << u"100%.html"_s << u"lkpreview://dokument/100%25.html"_s << true;
    QTest::newRow("non-ASCII") << u"\u00E4.html"_s << u"lkpreview://dokument/%C3%A4.html"_s << true;
    // Both characters must be escaped, or the name would end at the question mark and the rest
    // would become query and fragment.
    QTest::newRow("question mark and hash") << u"a?b#c.html"_s << u"lkpreview://dokument/a%3Fb%23c.html"_s << true;
    // Decoded twice, a literal escape in a file name reads as its character.
    QTest::newRow("limitation: literal %41 in the name")
        << u"x%41.html"_s << u"lkpreview://dokument/x%2541.html"_s << false;
}

// Takes a document path to its request URL and back to the question whether that URL means the
// document. Except for index.html the files are not on disk, which make() accepts.
void TstPreviewSite::documentURLRoundTrip()
{
    QFETCH(QString, documentPath);
    QFETCH(QString, url);
    QFETCH(bool, recognised);
    const auto site = PreviewSite::make(path(u"site/"_s + documentPath), path(u"site"_s));
    QVERIFY(site);
    QCOMPARE(site->documentPath(), documentPath);
    const QUrl requestURL = site->documentRequestURL();
    // The encoded form is compared because the default toString() may show some escapes as
    // readable characters.
    QCOMPARE(requestURL.toString(QUrl::FullyEncoded), url);
    QCOMPARE(site->isDocument(requestURL), recognised);
    // The same request through the web engine, which parses the text it was given.
    QCOMPARE(site->isDocument(QUrl(url)), recognised);
    QCOMPARE(PreviewSite::fallbackURL().toString(), u"lkpreview://dokument/"_s);
    // The fallback URL carries an empty path, so it must not be taken for a request for the
    // document.
    QVERIFY(!site->isDocument(PreviewSite::fallbackURL()));
}

QTEST_GUILESS_MAIN(TstPreviewSite)
#include "tst_previewsite.moc"
