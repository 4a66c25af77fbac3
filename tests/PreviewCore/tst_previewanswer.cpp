/*
 * Checks what the preview hands back for a requested URL: status, headers, body, reports of
 * missing paths and log lines. One temporary tree, built before the first test, holds a small site
 * with links, special files and oversized files, plus a secret beside the site. Most tests give a
 * responder that site and a closure standing in for the editor, ask for URLs and compare the
 * answers with the tree. The file opening beneath the responder is also tested directly, in both
 * ways of resolving a path, and once more while a second thread keeps exchanging files for links.
 * The tree is shared, so a test that adds a file to it must also remove it.
 */
#include "PreviewCore/PreviewAnswer.h"
#include "PreviewCore/PreviewMIMEType.h"
#include "PreviewCore/PreviewSiteFile.h"
#include "TestSupport/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace Qt::StringLiterals;

namespace {

// Collects the messages of the preview's log category while it lives; they go no further.
struct PreviewLog : TestSupport::LogCapture
{
    // The category name has to match the one the preview logs under, or the tests that compare
    // messages would see an empty list. Build the object before the request whose messages are
    // wanted.
    PreviewLog() : LogCapture("larkspur.preview") { keepQuiet(); }
};

// Both contents are written to disk in initTestCase() and expected back byte for byte, so a change
// here changes file and expectation together.
const QByteArray stylesheet = "body { color: red; }\n";
const QByteArray phpSource = "<?php echo 1; ?>\n";

// The bytes an answer serves, from its device or its buffer.
QByteArray bodyOf(const PreviewAnswer &answer)
{
    // Reading moves the device to its end, so a second call on the same answer would give an empty
    // array. Call it once per answer and keep the result.
    return answer.bodyDevice ? answer.bodyDevice->readAll() : answer.body;
}

} // namespace

// The data functions only fill tables; the test of the same name without _data then runs once per
// row. A fresh responder is made in each test that needs one, so reports and remembered missing
// paths do not carry over between tests or rows.
class TstPreviewAnswer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void mimeType_data();
    void mimeType();
    void mimeTypeFromDatabase_data();
    void mimeTypeFromDatabase();
    void contentType_data();
    void contentType();

    void answers_data();
    void answers();
    void documentComesFromTheEditor();
    void sitelessDocument_data();
    void sitelessDocument();
    void missingReportedOncePerPathAndSite();
    void answerValueShape();
    void tooLargeIsReportedAsMissing();
    void openDocumentsServeStylesheetsAndScripts();
    void siteFile_data();
    void siteFile();
    void noSwapLeadsOutside_data();
    void noSwapLeadsOutside();

private:
    // Deletes the tree when the test object goes, so nothing needs cleaning up by hand.
    QTemporaryDir m_dir;
    // Canonical path of m_dir without a trailing slash; empty until initTestCase() has run, so
    // path() and site() are of use only after that.
    QString m_base;
    QString path(const QString &relative) const { return m_base + u'/' + relative; }
    // The document stays site/index.php whatever the root. With "." the root becomes the folder
    // above the site, and the same logo is then requested as site/img/logo.png instead of
    // img/logo.png.
    std::optional<PreviewSite> site(const QString &root = u"site"_s) const
    {
        return PreviewSite::make(path(u"site/index.php"_s), path(root));
    }
    // The file is closed when f goes out of scope, so the bytes are on disk once this returns.
    // QVERIFY leaves only this helper: a failed open marks the test as failed, but the caller runs
    // on.
    void write(const QString &relative, const QByteArray &bytes)
    {
        QFile f(path(relative));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

// Builds the tree that the table rows refer to by name. Folders come first, since neither files
// nor links can be made in a folder that does not exist.
void TstPreviewAnswer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The temporary folder may itself lie behind a link. Tests compare with real paths, such as a
    // delivery's filePath, so the base has to be resolved before any path is built from it.
    m_base = QDir(m_dir.path()).canonicalPath();
    QDir base(m_base);
    QVERIFY(base.mkpath(u"site/css"_s));
    QVERIFY(base.mkpath(u"site/folder"_s));
    QVERIFY(base.mkpath(u"site/img"_s));
    // Differs from every editor text used below, so an answer taken from disk instead of the
    // editor shows up in the body.
    write(u"site/index.php"_s, "on disk, not served"_ba);
    write(u"site/css/site.css"_s, stylesheet);
    write(u"site/other.php"_s, phpSource);
    // Lies beside the site folder, not in it: the target that the outward links and the dot-dot
    // rows try to reach.
    write(u"secret.txt"_s, "outside the site"_ba);
    QVERIFY(QFile::link(path(u"secret.txt"_s), path(u"site/leak.css"_s)));
    // Points at the parent of the site, so site/up/secret.txt names an existing file although no
    // component is a dot-dot.
    QVERIFY(QFile::link(m_base, path(u"site/up"_s)));
    QVERIFY(QFile::link(path(u"site/css/site.css"_s), path(u"site/alias.css"_s)));
    // A relative target is resolved from the folder holding the link: site.css here means
    // site/css/site.css, and css in the next link means site/css. The third, ../secret.txt, climbs
    // from site to the secret.
    QVERIFY(QFile::link(u"site.css"_s, path(u"site/css/relative.css"_s)));
    QVERIFY(QFile::link(u"css"_s, path(u"site/styles"_s)));
    QVERIFY(QFile::link(u"../secret.txt"_s, path(u"site/climb.css"_s)));
    // The target would lie inside the site but is not created, so this fails for being absent and
    // not for leading outside.
    QVERIFY(QFile::link(path(u"site/nowhere.css"_s), path(u"site/dangling.css"_s)));
    // Reading this device has no end, so an answer that followed the link and read to the end
    // would not return.
    QVERIFY(QFile::link(u"/dev/zero"_s, path(u"site/zero.css"_s)));
    // Opening a FIFO for reading in the ordinary way blocks until a writer comes, and none does
    // here. The rows for it therefore also show that opening does not wait.
    QCOMPARE(::mkfifo(QFile::encodeName(path(u"site/pipe.css"_s)).constData(), 0600), 0);
    // A device node needs privileges; where it cannot be made its row is skipped.
    ::mknod(QFile::encodeName(path(u"site/null.css"_s)).constData(), S_IFCHR | 0600, makedev(1, 3));
    // Sparse: one byte over the bound costs no disk.
    QFile big(path(u"site/img/huge.png"_s));
    QVERIFY(big.open(QIODevice::WriteOnly));
    // With the file below, this brackets the bound: sizeLimit + 1 must be refused and exactly
    // sizeLimit accepted.
    QVERIFY(big.resize(PreviewSiteFile::sizeLimit + 1));
    // The empty file has to exist first, because the resize that follows goes by name and does not
    // create one.
    write(u"site/img/limit.png"_s, QByteArray());
    QVERIFY(QFile(path(u"site/img/limit.png"_s)).resize(PreviewSiteFile::sizeLimit));
}

// Holds one row per listed extension plus the edge cases of finding the extension. The paths need
// not exist: only the name is passed on.
void TstPreviewAnswer::mimeType_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");
    const std::pair<const char *, const char *> table[] = {
        {"html", "text/html"},
        {"htm", "text/html"},
        {"xhtml", "application/xhtml+xml"},
        {"shtml", "text/html"},
        {"php", "text/html"},
        {"css", "text/css"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"json", "application/json"},
        {"map", "application/json"},
        {"xml", "application/xml"},
        {"txt", "text/plain"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"avif", "image/avif"},
        {"ico", "image/x-icon"},
        {"bmp", "image/bmp"},
        {"woff", "font/woff"},
        {"woff2", "font/woff2"},
        {"ttf", "font/ttf"},
        {"otf", "font/otf"},
        {"eot", "application/vnd.ms-fontobject"},
        {"mp4", "video/mp4"},
        {"webm", "video/webm"},
        {"mov", "video/quicktime"},
        {"mp3", "audio/mpeg"},
        {"ogg", "audio/ogg"},
        {"wav", "audio/wav"},
        {"pdf", "application/pdf"},
    };
    // A reminder for whoever adds or drops a line: the number has to be changed along with the
    // table.
    QCOMPARE(std::size(table), std::size_t(33));
    for (const auto &[extension, type] : table)
        QTest::addRow("table: %s", extension)
            << u"/site/file."_s + QLatin1StringView(extension) << QString::fromLatin1(type);
    QTest::newRow("upper-case extension") << u"/site/PHOTO.JPG"_s << u"image/jpeg"_s;
    QTest::newRow("upper-case php") << u"page.PHP"_s << u"text/html"_s;
    // The expected type must come from the fixed table, whatever the system's MIME database has to
    // say about this extension.
    QTest::newRow("the table before the database: map") << u"a.map"_s << u"application/json"_s;
    QTest::newRow("no extension") << u"/site/Makefile"_s << u"application/octet-stream"_s;
    // The dot is there but nothing follows it, which counts as having no extension and gives the
    // general binary type.
    QTest::newRow("trailing dot") << u"/site/file."_s << u"application/octet-stream"_s;
    // Only the last path component may supply the extension. A search for the last dot in the
    // whole path would find "css/readme" here.
    QTest::newRow("dot in a folder name only") << u"/site/styles.css/readme"_s << u"application/octet-stream"_s;
    QTest::newRow("unknown to table and database") << u"/site/x.qqqzzz"_s << u"application/octet-stream"_s;
}

void TstPreviewAnswer::mimeType()
{
    QFETCH(QString, file);
    QFETCH(QString, expected);
    QCOMPARE(PreviewMIMEType::forFile(file), expected);
}

// These extensions are not in the table above, so their types depend on the MIME database
// installed on the system.
void TstPreviewAnswer::mimeTypeFromDatabase_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");
    // Only "gz" counts, so the type is that of gzip and not the one a database may hold for a
    // compressed tar archive.
    QTest::newRow("last extension only") << u"archive.tar.gz"_s << u"application/gzip"_s;
    QTest::newRow("markdown") << u"notes.MD"_s << u"text/markdown"_s;
    QTest::newRow("python") << u"tool.py"_s << u"text/x-python"_s;
}

void TstPreviewAnswer::mimeTypeFromDatabase()
{
    QFETCH(QString, file);
    QFETCH(QString, expected);
    // Asks for the expected type by name first, so a system with a smaller database skips the row
    // instead of failing it.
    if (!QMimeDatabase().mimeTypeForName(expected).isValid())
        QSKIP("the MIME database of this system lacks the type");
    QCOMPARE(PreviewMIMEType::forFile(file), expected);
}

// Text gets a charset, and so do the XML and JSON types although they do not begin with "text/".
// Images, fonts and unknown types stay bare.
void TstPreviewAnswer::contentType_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");
    QTest::newRow("stylesheet") << u"a.css"_s << u"text/css; charset=utf-8"_s;
    QTest::newRow("script") << u"a.js"_s << u"text/javascript; charset=utf-8"_s;
    QTest::newRow("php from disk") << u"a.php"_s << u"text/html; charset=utf-8"_s;
    QTest::newRow("svg") << u"a.svg"_s << u"image/svg+xml; charset=utf-8"_s;
    QTest::newRow("json") << u"a.json"_s << u"application/json; charset=utf-8"_s;
    QTest::newRow("xml") << u"a.xml"_s << u"application/xml; charset=utf-8"_s;
    QTest::newRow("xhtml") << u"a.xhtml"_s << u"application/xhtml+xml; charset=utf-8"_s;
    QTest::newRow("binary: png") << u"a.png"_s << u"image/png"_s;
    QTest::newRow("binary: font") << u"a.woff2"_s << u"font/woff2"_s;
    QTest::newRow("binary: unknown") << u"a.qqqzzz"_s << u"application/octet-stream"_s;
}

void TstPreviewAnswer::contentType()
{
    QFETCH(QString, file);
    QFETCH(QString, expected);
    QCOMPARE(PreviewAnswer::contentTypeFor(file), expected);
}

// Rows with 200 leave the reported path empty; rows with 404 leave type and body empty, since
// answers() expects the same plain, empty answer for each failure. The reported path has no
// leading slash and no query.
void TstPreviewAnswer::answers_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("reported"); // the reported path of a 404

    const QString css = u"text/css; charset=utf-8"_s;
    QTest::newRow("stylesheet") << u"lkpreview://dokument/css/site.css"_s << 200 << css << stylesheet << QString();
    // With a site set, neither host nor query affects which file is found; sitelessDocument_data()
    // shows that the host does count without a site.
    QTest::newRow("another host, query") << u"lkpreview://other/css/site.css?v=3"_s << 200 << css << stylesheet
                                         << QString();
    // PHP other than the document is delivered as its source text, not run: the body expected is
    // the very bytes on disk.
    QTest::newRow("other php from disk") << u"lkpreview://dokument/other.php"_s << 200 << u"text/html; charset=utf-8"_s
                                         << phpSource << QString();
    QTest::newRow("link inside the site")
        << u"lkpreview://dokument/alias.css"_s << 200 << css << stylesheet << QString();
    // Two links in one path: styles leads to css, and relative.css in there leads to site.css.
    // Both stay below the root, so the file is served.
    QTest::newRow("linked folder inside the site")
        << u"lkpreview://dokument/styles/relative.css"_s << 200 << css << stylesheet << QString();

    QTest::newRow("missing file") << u"lkpreview://dokument/img/logo.png"_s << 404 << QString() << QByteArray()
                                  << u"img/logo.png"_s;
    QTest::newRow("folder") << u"lkpreview://dokument/folder"_s << 404 << QString() << QByteArray() << u"folder"_s;
    QTest::newRow("dot-dot out") << u"lkpreview://dokument/../secret.txt"_s << 404 << QString() << QByteArray()
                                 << u"../secret.txt"_s;
    // An empty path is still reported, once, as an empty string: the list expected has one entry
    // and is not itself empty.
    QTest::newRow("empty path") << u"lkpreview://dokument/"_s << 404 << QString() << QByteArray() << QString();
    QTest::newRow("safe: link to a file outside")
        << u"lkpreview://dokument/leak.css"_s << 404 << QString() << QByteArray() << u"leak.css"_s;
    QTest::newRow("safe: link to a folder outside")
        << u"lkpreview://dokument/up/secret.txt"_s << 404 << QString() << QByteArray() << u"up/secret.txt"_s;
    QTest::newRow("safe: dangling link") << u"lkpreview://dokument/dangling.css"_s << 404 << QString() << QByteArray()
                                         << u"dangling.css"_s;
    QTest::newRow("safe: link to a device")
        << u"lkpreview://dokument/zero.css"_s << 404 << QString() << QByteArray() << u"zero.css"_s;
    QTest::newRow("safe: FIFO (must not hang)")
        << u"lkpreview://dokument/pipe.css"_s << 404 << QString() << QByteArray() << u"pipe.css"_s;
    QTest::newRow("safe: device node") << u"lkpreview://dokument/null.css"_s << 404 << QString() << QByteArray()
                                       << u"null.css"_s;
    QTest::newRow("safe: relative link climbing out")
        << u"lkpreview://dokument/climb.css"_s << 404 << QString() << QByteArray() << u"climb.css"_s;
    // %00 decodes to a NUL. Passed to a C function as it is, the name would end there and read
    // css/site.css, a file that exists. The report must keep the whole name, NUL included.
    QTest::newRow("safe: NUL in the name")
        << u"lkpreview://dokument/css/site.css%00.png"_s << 404 << QString() << QByteArray() << u"css/site.css\0.png"_s;
}

// Runs one request per row through a new responder and checks the answer together with its side
// effects. A served file leaves no report and no log line; a failed one leaves exactly one of
// each.
void TstPreviewAnswer::answers()
{
    QFETCH(QString, url);
    QFETCH(int, status);
    QFETCH(QString, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, reported);
    // initTestCase() ignores a failure to make this node. Without it the row would still get its
    // 404, but for a missing file, and so would prove nothing about devices.
    if (QByteArrayView(QTest::currentDataTag()) == "safe: device node" && !QFileInfo::exists(path(u"site/null.css"_s)))
        QSKIP("no privilege to make a device node");

    QStringList reports;
    PreviewResponder responder(site(), [] { return u"<p>editor</p>"_s; });
    responder.setOnMissingResource([&](const QString &p) { reports.append(p); });
    PreviewLog log;
    const PreviewAnswer answer = responder.answer(QUrl(url));

    QCOMPARE(answer.status, status);
    QCOMPARE(answer.url, QUrl(url));
    QCOMPARE(bodyOf(answer), body);
    // Compared with the size expected by the row, so the header must be right for an empty failure
    // too, where it is "0".
    QCOMPARE(answer.headerFields.value(u"Content-Length"_s), QString::number(body.size()));
    if (status == 200) {
        QCOMPARE(answer.contentType(), contentType);
        QVERIFY(reports.isEmpty());
        QVERIFY(log.messages().isEmpty());
    } else {
        QCOMPARE(answer.contentType(), u"text/plain"_s);
        QCOMPARE(reports, QStringList{reported});
        QCOMPARE(log.messages(), QStringList{u"preview resource not delivered: "_s + reported});
    }
}

// The site's own document must come from the closure and not from index.php on disk. The closure
// holds editorText by reference, so a change between two requests is visible to the second.
void TstPreviewAnswer::documentComesFromTheEditor()
{
    QString editorText = u"<p>unsaved \u00E4</p>"_s;
    QStringList reports;
    PreviewResponder responder(site(), [&] { return editorText; });
    responder.setOnMissingResource([&](const QString &p) { reports.append(p); });

    PreviewAnswer answer = responder.answer(QUrl(u"lkpreview://dokument/index.php"_s));
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.contentType(), u"text/html; charset=utf-8"_s);
    QCOMPARE(answer.body, editorText.toUtf8());
    // The text has 16 characters, but the a with two dots takes two bytes in UTF-8, which makes
    // 17.
    QCOMPARE(answer.headerFields.value(u"Content-Length"_s), u"17"_s); // bytes, not characters

    // Asked afresh on every request, and an empty text is still a document.
    editorText.clear();
    // This time the URL comes from the site itself, so the address it gives out must be one the
    // responder recognises as the document.
    answer = responder.answer(site()->documentRequestURL());
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.body, QByteArray());
    QCOMPARE(answer.headerFields.value(u"Content-Length"_s), u"0"_s);
    QVERIFY(reports.isEmpty());
}

// Without a site only the fixed scheme and host with an empty or "/" path mean the document; a
// query does not matter. Even index.php is refused, as there is no site to relate the name to.
void TstPreviewAnswer::sitelessDocument_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("isDocument");
    QTest::newRow("the fixed document URL") << u"lkpreview://dokument/"_s << true;
    QTest::newRow("without slash") << u"lkpreview://dokument"_s << true;
    QTest::newRow("with a query") << u"lkpreview://dokument/?reload=2"_s << true;
    QTest::newRow("another path") << u"lkpreview://dokument/css/site.css"_s << false;
    QTest::newRow("the document's name") << u"lkpreview://dokument/index.php"_s << false;
    QTest::newRow("another host") << u"lkpreview://other/"_s << false;
    QTest::newRow("another scheme") << u"https://dokument/"_s << false;
}

// Anything but the document gets a silent 404: no report, no log line and no remembered path. That
// differs from the same failure with a site.
void TstPreviewAnswer::sitelessDocument()
{
    QFETCH(QString, url);
    QFETCH(bool, isDocument);
    bool reported = false;
    PreviewResponder responder(std::nullopt, [] { return u"<h1>no site</h1>"_s; });
    responder.setOnMissingResource([&](const QString &) { reported = true; });
    PreviewLog log;
    const PreviewAnswer answer = responder.answer(QUrl(url));
    QCOMPARE(answer.status, isDocument ? 200 : 404);
    QCOMPARE(answer.contentType(), isDocument ? u"text/html; charset=utf-8"_s : u"text/plain"_s);
    QCOMPARE(answer.body, isDocument ? "<h1>no site</h1>"_ba : QByteArray());
    QVERIFY(!reported);
    QVERIFY(log.messages().isEmpty());
    QVERIFY(responder.missingResources().isEmpty());
}

// Follows the set of missing paths through its life: filled by failures, kept when an equal site
// is set, emptied by another site or a reset, and reduced by one when a file is served. The steps
// build on each other, so the running counts depend on their order.
void TstPreviewAnswer::missingReportedOncePerPathAndSite()
{
    QStringList reports;
    PreviewResponder responder(site(), [] { return QString(); });
    responder.setOnMissingResource([&](const QString &p) { reports.append(p); });
    PreviewLog log;
    const QUrl logo(u"lkpreview://dokument/img/logo.png"_s);

    responder.answer(logo);
    // The query is not part of the remembered path, so this counts as a repeat: no second report,
    // but a second log line.
    responder.answer(QUrl(u"lkpreview://dokument/img/logo.png?reload"_s));
    QCOMPARE(reports, QStringList{u"img/logo.png"_s});
    QCOMPARE(log.messages().size(), 2); // logged every time
    responder.answer(QUrl(u"lkpreview://dokument/img/other.png"_s));
    QCOMPARE(reports, (QStringList{u"img/logo.png"_s, u"img/other.png"_s}));
    QCOMPARE(responder.missingResources(), (QSet<QString>{u"img/logo.png"_s, u"img/other.png"_s}));

    // The same site again is no change.
    responder.setSite(site());
    responder.answer(logo);
    QCOMPARE(reports.size(), 2);

    // A new site makes every path reportable again.
    responder.setSite(site(u"."_s));
    QVERIFY(responder.missingResources().isEmpty());
    responder.answer(QUrl(u"lkpreview://dokument/site/img/logo.png"_s));
    // Three reports so far. Going back to the first site is again a change, so the logo is
    // reported a second time and makes four.
    QCOMPARE(reports.last(), u"site/img/logo.png"_s);
    responder.setSite(site());
    responder.answer(logo);
    QCOMPARE(reports.last(), u"img/logo.png"_s);
    QCOMPARE(reports.size(), 4);

    // So does an explicit reset.
    responder.clearMissingResources();
    responder.answer(logo);
    QCOMPARE(reports.size(), 5);
    // One line for each failed request up to here: three before the site was set again, one after
    // it, two around the change of root and one after the reset.
    QCOMPARE(log.messages().size(), 7);

    // A file that appears is served and forgotten as missing: should it go again, it is reported
    // again. What was not served names the path it would have had.
    QList<PreviewResponder::Delivery> deliveries;
    // Set only now, so the list below holds just the two requests that follow: the served file and
    // the one after its removal.
    responder.setOnDelivered([&](const PreviewResponder::Delivery &d) { deliveries.append(d); });
    write(u"site/img/logo.png"_s, "png"_ba);
    QVERIFY(responder.answer(logo).isServed());
    QVERIFY(!responder.missingResources().contains(u"img/logo.png"_s));
    // Needed for the step that follows, and it also returns the shared tree to the state other
    // tests expect, with no logo in it.
    QVERIFY(QFile::remove(path(u"site/img/logo.png"_s)));
    responder.answer(logo);
    QCOMPARE(reports.size(), 6);
    QCOMPARE(deliveries.size(), 2);
    QCOMPARE(deliveries[1].source, PreviewResponder::Delivery::Source::NotFound);
    QCOMPARE(deliveries[1].filePath, path(u"site/img/logo.png"_s));
}

// Compares the whole header map, so an added or dropped field fails here even if the single values
// tested elsewhere still match.
void TstPreviewAnswer::answerValueShape()
{
    PreviewResponder responder(site(), [] { return u"x"_s; });
    const QUrl url(u"lkpreview://dokument/css/site.css"_s);
    const PreviewAnswer served = responder.answer(url);
    const QMap<QString, QString> fields{
        {u"Content-Type"_s, u"text/css; charset=utf-8"_s},
        {u"Content-Length"_s, QString::number(stylesheet.size())},
        {u"Cache-Control"_s, u"no-store"_s},
        {u"Access-Control-Allow-Origin"_s, u"*"_s},
    };
    QCOMPARE(served.httpVersion, u"HTTP/1.1"_s);
    QCOMPARE(served.headerFields, fields);
    QVERIFY(served.isServed());

    // Must be declared before the request. It keeps the expected line out of the output, and the
    // test fails if that line does not come.
    QTest::ignoreMessage(QtInfoMsg, "preview resource not delivered: nope");
    const PreviewAnswer missing = responder.answer(QUrl(u"lkpreview://dokument/nope"_s));
    QCOMPARE(missing.httpVersion, u"HTTP/1.1"_s);
    QCOMPARE(missing.headerFields,
             (QMap<QString, QString>{
                 {u"Content-Type"_s, u"text/plain"_s},
                 {u"Content-Length"_s, u"0"_s},
                 {u"Cache-Control"_s, u"no-store"_s},
                 {u"Access-Control-Allow-Origin"_s, u"*"_s},
             }));
    QVERIFY(!missing.isServed());
}

// To the page an oversized file looks like a missing one, a 404 without a body. The failure value
// and the log line tell the two apart.
void TstPreviewAnswer::tooLargeIsReportedAsMissing()
{
    QStringList reports;
    PreviewResponder responder(site(), [] { return QString(); });
    responder.setOnMissingResource([&](const QString &p) { reports.append(p); });
    PreviewLog log;
    const PreviewAnswer answer = responder.answer(QUrl(u"lkpreview://dokument/img/huge.png"_s));
    QCOMPARE(answer.status, 404);
    QCOMPARE(answer.failure, PreviewAnswer::Failure::TooLarge);
    QVERIFY(!answer.bodyDevice);
    QCOMPARE(answer.headerFields.value(u"Content-Length"_s), u"0"_s);
    QCOMPARE(reports, QStringList{u"img/huge.png"_s});
    // The file is one byte over the bound of 268435456 bytes, which is 256 MiB, and the message
    // gives its actual size.
    QCOMPARE(log.messages(), QStringList{u"preview resource too large: img/huge.png (268435457 bytes)"_s});
}

// A stylesheet or script of the site open in a window comes from its text; nothing else does,
// and nothing outside the root. Every answer that serves says what it served.
void TstPreviewAnswer::openDocumentsServeStylesheetsAndScripts()
{
    QStringList asked;
    PreviewResponder responder(site(), [] { return u"<p>page</p>"_s; });
    // Offers a text for whatever path it is asked about. So it is the responder's choice of what
    // to ask that keeps the document, the PHP file and the outward link from getting this text.
    responder.setOpenDocumentText([&](const QString &resolved) -> std::optional<QString> {
        asked.append(resolved);
        return u"/* unsaved */"_s;
    });
    QList<PreviewResponder::Delivery> deliveries;
    responder.setOnDelivered([&](const PreviewResponder::Delivery &d) { deliveries.append(d); });

    QCOMPARE(bodyOf(responder.answer(QUrl(u"lkpreview://dokument/index.php"_s))), "<p>page</p>"_ba);
    QCOMPARE(bodyOf(responder.answer(QUrl(u"lkpreview://dokument/alias.css?v=2"_s))), "/* unsaved */"_ba);
    QCOMPARE(bodyOf(responder.answer(QUrl(u"lkpreview://dokument/other.php"_s))), phpSource);
    QTest::ignoreMessage(QtInfoMsg, "preview resource not delivered: leak.css");
    QCOMPARE(responder.answer(QUrl(u"lkpreview://dokument/leak.css"_s)).status, 404);
    // Asked by the real path, once: the link leads to the file below the root.
    QCOMPARE(asked, QStringList{path(u"site/css/site.css"_s)});

    using Source = PreviewResponder::Delivery::Source;
    // Four requests, four deliveries in the same order: the refused one is announced too, with
    // NotFound as its source.
    QCOMPARE(deliveries.size(), 4);
    QCOMPARE(deliveries[0].source, Source::Document);
    QCOMPARE(deliveries[1].source, Source::OpenDocument);
    QCOMPARE(deliveries[1].filePath, path(u"site/css/site.css"_s));
    // The URL path keeps the name that was asked for, without the query, while filePath names the
    // file the link leads to.
    QCOMPARE(deliveries[1].urlPath, u"/alias.css"_s);
    QCOMPARE(deliveries[2].source, Source::File);
    QCOMPARE(deliveries[2].filePath, path(u"site/other.php"_s));
    QCOMPARE(deliveries[3].source, Source::NotFound);
    QCOMPARE(deliveries[3].requestedPath, u"leak.css"_s);
}

// Gives 14 cases to each of the two ways of resolving a path, 28 rows in all, because both must
// come to the same outcome.
void TstPreviewAnswer::siteFile_data()
{
    QTest::addColumn<PreviewSiteFile::Resolution>("resolution");
    QTest::addColumn<QString>("relative");
    QTest::addColumn<PreviewSiteFile::Outcome>("outcome");
    QTest::addColumn<QByteArray>("bytes");

    using Outcome = PreviewSiteFile::Outcome;
    const std::pair<const char *, PreviewSiteFile::Resolution> resolutions[] = {
        {"openat2", PreviewSiteFile::Resolution::Kernel},
        {"component walk", PreviewSiteFile::Resolution::Walk},
    };
    for (const auto &entry : resolutions) {
        const char *const name = entry.first;
        const PreviewSiteFile::Resolution resolution = entry.second;
        // Starts a row with its name and first column and returns it, so the values streamed after
        // it must follow the order of the remaining columns.
        const auto row = [&](const char *what) -> QTestData & {
            return QTest::addRow("%s: %s", name, what) << resolution;
        };
        row("file") << u"css/site.css"_s << Outcome::Opened << stylesheet;
        row("absolute link inside") << u"alias.css"_s << Outcome::Opened << stylesheet;
        row("relative link inside") << u"css/relative.css"_s << Outcome::Opened << stylesheet;
        row("linked folder inside") << u"styles/relative.css"_s << Outcome::Opened << stylesheet;
        // The bytes are left empty as a placeholder: siteFile() leaves this row out of its content
        // check instead of reading 256 MiB.
        row("at the size bound") << u"img/limit.png"_s << Outcome::Opened << QByteArray();
        row("over the size bound") << u"img/huge.png"_s << Outcome::TooLarge << QByteArray();
        row("link to a file outside") << u"leak.css"_s << Outcome::Missing << QByteArray();
        row("link to a folder outside") << u"up/secret.txt"_s << Outcome::Missing << QByteArray();
        row("relative link climbing out") << u"climb.css"_s << Outcome::Missing << QByteArray();
        row("link to a device") << u"zero.css"_s << Outcome::Missing << QByteArray();
        row("FIFO") << u"pipe.css"_s << Outcome::Missing << QByteArray();
        row("folder") << u"folder"_s << Outcome::Missing << QByteArray();
        row("dangling link") << u"dangling.css"_s << Outcome::Missing << QByteArray();
        row("dot-dot") << u"../secret.txt"_s << Outcome::Missing << QByteArray();
    }
}

// Opens the file directly, without a responder, so the resolution can be chosen.
void TstPreviewAnswer::siteFile()
{
    QFETCH(PreviewSiteFile::Resolution, resolution);
    QFETCH(QString, relative);
    QFETCH(PreviewSiteFile::Outcome, outcome);
    QFETCH(QByteArray, bytes);

    const PreviewSiteFile opened = PreviewSiteFile::open(path(u"site"_s), relative, resolution);
    QCOMPARE(opened.outcome, outcome);
    // A file is held exactly when the outcome is Opened; for any other outcome the pointer must be
    // empty.
    QCOMPARE(bool(opened.file), outcome == PreviewSiteFile::Outcome::Opened);
    // The size is filled in although no file is handed over, which is what lets a message name it.
    if (outcome == PreviewSiteFile::Outcome::TooLarge)
        QCOMPARE(opened.size, PreviewSiteFile::sizeLimit + 1);
    if (opened.file && relative != "img/limit.png"_L1) {
        QCOMPARE(opened.size, bytes.size());
        QCOMPARE(opened.file->readAll(), bytes);
    }
}

// The race is run separately for each resolution, since each has to hold its own against a path
// that changes while it is being followed.
void TstPreviewAnswer::noSwapLeadsOutside_data()
{
    QTest::addColumn<PreviewSiteFile::Resolution>("resolution");
    QTest::newRow("openat2") << PreviewSiteFile::Resolution::Kernel;
    QTest::newRow("component walk") << PreviewSiteFile::Resolution::Walk;
}

// A folder of the site and a file of the site are each exchanged, atomically and over and over,
// with a link that leads outside, while the same two paths are asked for in a loop. Whatever
// moment a swap hits, what is served comes from inside the site.
void TstPreviewAnswer::noSwapLeadsOutside()
{
    QFETCH(PreviewSiteFile::Resolution, resolution);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Uses a tree of its own, as the exchanges would disturb the shared one.
    const QString base = QDir(dir.path()).canonicalPath();
    QDir(base).mkpath(u"site/folder"_s);
    QDir(base).mkpath(u"outside"_s);
    // Reports success to the caller, so the QVERIFY around it ends the test itself and no thread
    // is started on a half-built tree.
    const auto put = [&](const QString &relative, const QByteArray &bytes) {
        QFile f(base + u'/' + relative);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    QVERIFY(put(u"site/folder/page.txt"_s, "inside"));
    QVERIFY(put(u"site/file.txt"_s, "inside"));
    QVERIFY(put(u"outside/page.txt"_s, "outside"));
    // The links sit next to what they replace, under a -swap name, so one exchange within a single
    // folder puts a link in the place of the real entry and the next puts it back.
    QVERIFY(QFile::link(base + u"/outside"_s, base + u"/site/folder-swap"_s));
    QVERIFY(QFile::link(base + u"/outside/page.txt"_s, base + u"/site/file-swap"_s));
    const QString root = base + u"/site"_s;

    // An even number: after 10000 exchanges of each pair, folder and file.txt are the real entries
    // again.
    constexpr int exchanges = 10000;
    // Both are shared by the two threads and so have to be atomic. Failures in the thread are
    // counted and checked after the join, because a QVERIFY there would only leave the thread's
    // function.
    std::atomic<bool> done{false};
    std::atomic<int> failedSwaps{0};
    std::thread swapper([&] {
        const QByteArray site = QFile::encodeName(root);
        // O_PATH gives a handle on the folder without opening it for reading, which is enough as a
        // starting point for renameat2.
        const int at = ::open(site.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        for (int i = 0; i < exchanges; ++i) {
            // RENAME_EXCHANGE swaps the two names in one step, so at no moment is a name absent. A
            // plain pair of renames would leave gaps.
            if (::renameat2(at, "folder", at, "folder-swap", RENAME_EXCHANGE) != 0)
                failedSwaps.fetch_add(1);
            if (::renameat2(at, "file.txt", at, "file-swap", RENAME_EXCHANGE) != 0)
                failedSwaps.fetch_add(1);
        }
        ::close(at);
        // Set last, so the request loop below keeps running for as long as there are swaps.
        done = true;
    });

    // From here to the join nothing may return early: destroying a thread that has not been joined
    // ends the whole program. That is why leaks are collected and checked afterwards.
    int requests = 0;
    int servedInside = 0;
    QStringList leaks;
    while (!done) {
        for (const QString &relative : {u"folder/page.txt"_s, u"file.txt"_s}) {
            ++requests;
            const PreviewSiteFile opened = PreviewSiteFile::open(root, relative, resolution);
            // Getting no file is a proper result here, since a request may meet the outward link.
            // Only the content of a file that was opened is judged.
            if (!opened.file)
                continue;
            const QByteArray bytes = opened.file->readAll();
            if (bytes == "inside")
                ++servedInside;
            else
                leaks.append(relative + u": "_s + QString::fromUtf8(bytes));
        }
    }
    swapper.join();

    // Had the exchanges failed, an empty list of leaks would prove nothing, so this is checked
    // first.
    QCOMPARE(failedSwaps.load(), 0);
    QCOMPARE(leaks, QStringList());
    // The loop ran while the swaps did, and served the site's own files in between.
    QVERIFY2(requests > 100 && servedInside > 0,
             qPrintable(u"%1 requests, %2 served"_s.arg(requests).arg(servedInside)));
}

// Starts the tests with a core application only, so no display is needed. The moc include is
// required because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TstPreviewAnswer)
#include "tst_previewanswer.moc"
