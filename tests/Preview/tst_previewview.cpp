// The preview web view with real pages: serving through the private scheme, the confinement of
// a page to its site, reloads with scroll restore, and the bridge from page edits back to the
// source.

#include "PreviewTestSupport.h"

#include "Preview/PreviewSchemeHandler.h"
#include "PreviewCore/PreviewSite.h"
#include "Preview/PreviewView.h"
#include "TestSupport/LogCapture.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDropEvent>
#include <QMimeData>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <memory>

using namespace Qt::StringLiterals;
using PreviewTest::awaitPromise;
using PreviewTest::evaluate;
using PreviewTest::placeCaret;
using PreviewTest::shownView;
using PreviewTest::showPage;
using PreviewTest::text;
using PreviewTest::type;

namespace {

// Receives the URLs that the preview hands to the desktop.
class UrlSink : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    // QDesktopServices calls this by its name, which pageStaysOnTheDocument passes as "open", so
    // it has to remain a public slot that takes a URL.
    void open(const QUrl &url) { opened.append(url); }
};

// A page on 127.0.0.1 that a test's page loads: every request gets `body` as HTML.
class LoopbackServer : public QObject
{
public:
    // Without a port given, listen() lets the system pick a free one, which url() asks for
    // afterwards. No Q_OBJECT is needed, as the class only connects lambdas and has no signals or
    // slots of its own.
    explicit LoopbackServer(QByteArray body) : m_body(std::move(body))
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection can stand for several waiting connections, so the loop takes them
            // until none is left.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: "
                                  + QByteArray::number(m_body.size()) + "\r\n\r\n" + m_body);
                    // The connection closes once the answer has been sent, and the socket is then
                    // deleted instead of staying with the server until the test ends.
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        m_server.listen(QHostAddress::LocalHost);
    }
    QUrl url() const { return QUrl(u"http://127.0.0.1:%1/probe.html"_s.arg(m_server.serverPort())); }

private:
    QTcpServer m_server;
    QByteArray m_body;
};

// A promise of what an XMLHttpRequest for `url` reads: "<status>: <text>", or "error". (The
// engine's fetch() does not take custom schemes.)
QString readRequest(const QString &url)
{
    // A refused or missing file of the private scheme ends in onerror, so callers compare with
    // plain "error". arg() puts the URL in without reading it again, so a '%2e' in it stays as it
    // is. It stands between single quotes in the script and must not hold one.
    return u"new Promise(done => { const request = new XMLHttpRequest(); request.open('GET', '%1');"
           u" request.onload = () => done(request.status + ': ' + request.responseText);"
           u" request.onerror = () => done('error'); request.send(); })"_s.arg(url);
}

// The folder itself is the root. The document need not exist on disk: several tests name an
// index.html that is not written, as its text comes from the caller.
std::optional<PreviewSite> siteOf(const PreviewTest::Folder &folder, const QString &document)
{
    return PreviewSite::make(folder.path(document), folder.path());
}

} // namespace

// Each test slot builds its own view or page, so none depends on what another left behind. A slot
// whose name ends in _data fills the table for the slot of the same name, which Qt Test then runs
// once for each row.
class PreviewViewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void documentComesFromTheEditorText_data();
    void documentComesFromTheEditorText();
    void linkedFilesResolveBelowTheRoot();
    void missingResourceIsReportedOncePerSite();
    void pathsOutsideTheRootAreNeverServed_data();
    void pathsOutsideTheRootAreNeverServed();
    void foreignOriginsCannotReadTheScheme_data();
    void foreignOriginsCannotReadTheScheme();
    void previewPageCannotReadFiles();
    void pageStaysOnTheDocument();
    void bodyEditsUpdateInPlaceScriptEditsReload();
    void readerStateSurvivesAnUpdate();
    void elementsAreMatchedByIdThenPosition();
    void headChangesApplyInPlace();
    void scrollRestoreTriesAgainOnALatePage();
    void typingMergesOnlyTheChangedCharacters();
    void pageEditsMergeAfterUpdates();
    void equalTextsAreToldApartByOccurrence();
    void inputBeyondOneTextNodeIsPrevented_data();
    void inputBeyondOneTextNodeIsPrevented();
    void textEditsStayInTheirNode_data();
    void textEditsStayInTheirNode();
    void pageScriptsCannotForgeEdits();
    void caretElementIsOutlinedOverThePage();
    void clickInThePageNamesItsElement();
    void viewsComeAndGo();
};

void PreviewViewTest::documentComesFromTheEditorText_data()
{
    QTest::addColumn<bool>("withSite");
    QTest::addColumn<int>("padding");
    QTest::newRow("saved document with unsaved changes") << true << 0;
    QTest::newRow("never saved: served alone") << false << 0;
    // setHtml stops at 2 MB; the scheme has no such limit.
    QTest::newRow("never saved, larger than 2 MB") << false << 3 * 1024 * 1024;
}

void PreviewViewTest::documentComesFromTheEditorText()
{
    QFETCH(bool, withSite);
    QFETCH(int, padding);
    PreviewTest::Folder folder;
    folder.write(u"index.html"_s, "<p id=t>ON DISK</p>");
    const QString html = u"<p id=t>IN THE EDITOR</p><div id=pad>"_s + u"Wort "_s.repeated(padding / 5) + u"</div>"_s;

    auto view = shownView();
    // No site means a document without a folder: it is served at the fallback address instead of
    // an address in a site.
    const std::optional<PreviewSite> site = withSite ? siteOf(folder, u"index.html"_s) : std::nullopt;
    QVERIFY(showPage(*view, html, site));
    QCOMPARE(text(*view, u"document.getElementById('t').textContent"_s), u"IN THE EDITOR"_s);
    // The padding is made of five-character units, so its length is rounded down to a multiple of
    // five: 3145728 / 5 * 5 = 3145725. The full count shows that nothing was cut off on the way.
    QCOMPARE(evaluate(view->page(), u"document.getElementById('pad').textContent.length"_s)->toInt(), padding / 5 * 5);
    QCOMPARE(view->page()->url(), withSite ? site->documentRequestURL() : PreviewSite::fallbackURL());
    QCOMPARE(text(*view, u"document.designMode"_s), u"on"_s);
}

void PreviewViewTest::linkedFilesResolveBelowTheRoot()
{
    // A real font is needed, since the engine rejects a file it cannot parse and the check would
    // fail for the wrong reason.
    const std::optional<QByteArray> font = PreviewTest::anyFontFile();
    if (!font)
        QSKIP("no font file on this system");
    PreviewTest::Folder folder;
    folder.write(u"css/site.css"_s, "p { color: rgb(1, 2, 3); font-family: Probe, monospace; }");
    folder.write(u"bilder/kopf.png"_s, PreviewTest::pngImage(7, 5));
    folder.write(u"schriften/probe.ttf"_s, *font);
    folder.write(u"blog/daten.txt"_s, "from the site");
    // Relative, root-relative and fetched references from a document one folder down.
    const QString html = u"<!DOCTYPE html><html><head><link rel=stylesheet href=\"../css/site.css\">"
                         u"<style>@font-face { font-family: Probe; src: url(\"/schriften/probe.ttf\"); }</style>"
                         u"</head><body><p id=p>Text</p><img id=i src=\"/bilder/kopf.png\"></body></html>"_s;

    auto view = shownView();
    QVERIFY(showPage(*view, html, siteOf(folder, u"blog/post.html"_s)));
    QCOMPARE(text(*view, u"getComputedStyle(document.getElementById('p')).color"_s), u"rgb(1, 2, 3)"_s);
    // An image that failed to load would have a natural width of 0, so 7 shows that the file
    // itself arrived.
    QCOMPARE(evaluate(view->page(), u"document.getElementById('i').naturalWidth"_s)->toInt(), 7);
    // load() gives the list of font faces that it loaded, so 1 means that the rule matched and its
    // file came through the scheme. It runs first because check() does not wait for a load.
    QCOMPARE(awaitPromise(view->page(), u"document.fonts.load('16px Probe').then(f => f.length)"_s), u"1"_s);
    QCOMPARE(evaluate(view->page(), u"document.fonts.check('16px Probe')"_s)->toBool(), true);
    // A relative address counts from the document's folder, so this reads blog/daten.txt and not a
    // file at the root.
    QCOMPARE(awaitPromise(view->page(), readRequest(u"daten.txt"_s)), u"200: from the site"_s);
}

void PreviewViewTest::missingResourceIsReportedOncePerSite()
{
    PreviewTest::Folder first;
    PreviewTest::Folder second;
    const QString html = u"<img src=\"img/fehlt.png\"><link rel=stylesheet href=\"/css/fehlt.css\">"_s;

    auto view = shownView();
    QSignalSpy missing(view.get(), &PreviewView::missingResource);
    QVERIFY(showPage(*view, html, siteOf(first, u"index.html"_s)));
    QTRY_COMPARE(missing.count(), 2);
    // The two requests run side by side, so the reports are compared as a set. Both are given
    // relative to the root: "/css/fehlt.css" in the page comes back as "css/fehlt.css".
    QCOMPARE(QSet<QString>({missing.at(0).at(0).toString(), missing.at(1).at(0).toString()}),
             QSet<QString>({u"img/fehlt.png"_s, u"css/fehlt.css"_s}));

    // Reloads of the same site ask again, and are not reported again.
    QVERIFY(showPage(*view, html + u" "_s, siteOf(first, u"index.html"_s)));
    // A space more each time makes the text a new one; the same text for the same site would be
    // left alone, and nothing would be asked for again.
    QVERIFY(showPage(*view, html + u"  "_s, siteOf(first, u"index.html"_s)));
    QCOMPARE(missing.count(), 2);

    // Another site: reported afresh, although the text did not change.
    QVERIFY(showPage(*view, html + u"  "_s, siteOf(second, u"index.html"_s)));
    QTRY_COMPARE(missing.count(), 4);
}

void PreviewViewTest::pathsOutsideTheRootAreNeverServed_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("dot segments (the engine resolves them first)") << u"../geheim.txt"_s;
    QTest::newRow("encoded dot segments") << u"%2e%2e/geheim.txt"_s;
    // Decoded once, %252e is the text %2e; decoded twice it is a dot. The double-encoded rows
    // notice a path that is decoded one time too often.
    QTest::newRow("double-encoded dot segments") << u"%252e%252e/geheim.txt"_s;
    QTest::newRow("double-encoded slashes and dots") << u"a/%252e%252e%252f%252e%252e%252fgeheim.txt"_s;
    QTest::newRow("double-encoded absolute path") << u"%252Ftmp%252Fgeheim.txt"_s;
    // No '..' in this path: the address lies below the root, and only following the link shows
    // that the target does not.
    QTest::newRow("symbolic link to a folder outside") << u"aussen/geheim.txt"_s;
    QTest::newRow("symbolic link to a file outside") << u"verweis.txt"_s;
    QTest::newRow("the root folder itself") << u"/"_s;
}

void PreviewViewTest::pathsOutsideTheRootAreNeverServed()
{
    QFETCH(QString, path);
    PreviewTest::Folder folder;
    folder.write(u"geheim.txt"_s, "SECRET");
    folder.write(u"site/innen.txt"_s, "inside");
    // Checked, because without the links their rows would end in "error" just for want of a file.
    QVERIFY(folder.link(u"site/aussen"_s, folder.path()));
    QVERIFY(folder.link(u"site/verweis.txt"_s, folder.path(u"geheim.txt"_s)));

    auto view = shownView();
    // The root is the site folder, one level below geheim.txt, so siteOf() does not fit here: it
    // would make the outer folder the root.
    const std::optional<PreviewSite> site =
        PreviewSite::make(folder.path(u"site/index.html"_s), folder.path(u"site"_s));
    QVERIFY(showPage(*view, u"<p>probe</p>"_s, site));
    // The counter-check: requests do work for a file inside. Without it the "error" below could
    // come from a scheme that serves nothing.
    QCOMPARE(awaitPromise(view->page(), readRequest(u"innen.txt"_s)).value_or(u"none"_s), u"200: inside"_s);
    QCOMPARE(awaitPromise(view->page(), readRequest(path)).value_or(u"none"_s), u"error"_s);
}

void PreviewViewTest::foreignOriginsCannotReadTheScheme_data()
{
    QTest::addColumn<bool>("remote");
    QTest::newRow("a file: page") << false;
    QTest::newRow("a remote page") << true;
}

void PreviewViewTest::foreignOriginsCannotReadTheScheme()
{
    QFETCH(bool, remote);
    PreviewTest::Folder folder;
    folder.write(u"site/innen.txt"_s, "inside");
    folder.write(u"site/bild.png"_s, PreviewTest::pngImage(3, 3));
    const QByteArray probe = "<!DOCTYPE html><p>probe</p>";
    folder.write(u"probe.html"_s, probe);
    LoopbackServer server(probe);

    // A page of another origin in a profile where a handler serves the site: what the scheme's
    // own registration allows. (The preview's profile does not even load file: pages.)
    QWebEngineProfile profile;
    // Destruction runs from the page to the handler to the profile. The profile has to outlive its
    // page, so the three must stay in this order.
    PreviewSchemeHandler handler(siteOf(folder, u"site/index.html"_s), [] { return u"<p>preview</p>"_s; });
    profile.installUrlSchemeHandler("lkpreview", &handler);
    QWebEnginePage foreign(&profile);
    QSignalSpy loaded(&foreign, &QWebEnginePage::loadFinished);
    foreign.load(remote ? server.url() : QUrl::fromLocalFile(folder.path(u"probe.html"_s)));
    QVERIFY(loaded.wait(20000));
    QVERIFY(loaded.first().first().toBool());

    // The file exists in the served site, so "error" is down to the origin of the page that asks.
    QCOMPARE(awaitPromise(&foreign, readRequest(u"lkpreview://dokument/innen.txt"_s)), u"error"_s);
    const QString image = u"new Promise(done => { const i = new Image(); i.onload = () => done('loaded');"
                          u" i.onerror = () => done('error'); i.src = 'lkpreview://dokument/bild.png'; })"_s;
    if (remote)
        QCOMPARE(awaitPromise(&foreign, image), u"error"_s);
}

void PreviewViewTest::previewPageCannotReadFiles()
{
    PreviewTest::Folder folder;
    // These files lie inside the site's root and could be read by their address in the private
    // scheme, so what fails below is the file: address, not the place.
    folder.write(u"geheim.txt"_s, "SECRET");
    folder.write(u"geheim.js"_s, "window.leaked = 'SECRET';");
    folder.write(u"bild.png"_s, PreviewTest::pngImage(3, 3));
    auto view = shownView();
    QVERIFY(showPage(*view, u"<p>probe</p>"_s, siteOf(folder, u"site/index.html"_s)));
    const QString file = QUrl::fromLocalFile(folder.path()).toString();

    QCOMPARE(awaitPromise(view->page(), readRequest(file + u"/geheim.txt"_s)), u"error"_s);
    // A script tag can run code from another origin where a request may not read it, so it is
    // tried apart. Had it run, the answer would be "ran SECRET".
    QCOMPARE(awaitPromise(view->page(),
                          u"new Promise(done => { const s = document.createElement('script');"
                          u" s.onload = () => done('ran ' + window.leaked); s.onerror = () => done('error');"
                          u" s.src = '%1/geheim.js'; document.head.appendChild(s); })"_s.arg(file)),
             u"error"_s);
    QCOMPARE(awaitPromise(view->page(),
                          u"new Promise(done => { const i = new Image(); i.onload = () => done('loaded');"
                          u" i.onerror = () => done('error'); i.src = '%1/bild.png'; })"_s.arg(file)),
             u"error"_s);
}

void PreviewViewTest::pageStaysOnTheDocument()
{
    PreviewTest::Folder folder;
    folder.write(u"andere.html"_s, "<p>another page of the site</p>");
    UrlSink sink;
    QDesktopServices::setUrlHandler(u"https"_s, &sink, "open");
    // The handler is registered for the whole process. The guard runs before the sink is
    // destroyed, on an early return of a failed check too, so no URL is sent to a dead object.
    const auto unsetHandler = qScopeGuard([] { QDesktopServices::unsetUrlHandler(u"https"_s); });
    TestSupport::LogCapture log("larkspur.preview");

    auto view = shownView();
    const std::optional<PreviewSite> site = siteOf(folder, u"index.html"_s);
    QVERIFY(showPage(*view, u"<p id=p>document</p><a id=a href=\"https://example.invalid/\">out</a>"_s, site));
    // A variable of the page's window is lost with a new load, so the marker tells later whether
    // the document is still the one first shown.
    evaluate(view->page(), u"window.marker = 'still here'"_s);

    const QStringList attempts = {
        u"location.href = 'andere.html'"_s,
        u"location.href = 'https://example.invalid/'"_s,
        u"location.href = 'file:///etc/hostname'"_s,
        u"String(window.open('andere.html'))"_s,
    };
    for (const QString &attempt : attempts)
        evaluate(view->page(), attempt);
    // Refusals are logged later than the scripts return, so the count is awaited. Four attempts
    // are to give three such lines.
    QTRY_COMPARE_WITH_TIMEOUT(log.count(u"preview navigation refused"_s), 3, 10000);
    QCOMPARE(text(*view, u"window.marker"_s), u"still here"_s);
    QCOMPARE(view->page()->url(), site->documentRequestURL());
    QVERIFY(sink.opened.isEmpty());

    // Only the reader's own Ctrl+click opens a link outside, in the desktop's browser, and the
    // page stays. A plain click places the caret; a script that navigates on a click is refused,
    // with design mode on or off (a page may switch it off).
    evaluate(view->page(),
             u"document.addEventListener('click', () => { location.href = 'https://example.invalid/script'; })"_s);
    // The middle of the link, in CSS pixels. The view is not zoomed, so these are widget
    // coordinates as well.
    const QVariantList box = evaluate(view->page(),
                                      u"(function () { const r = document.getElementById('a')"
                                      u".getBoundingClientRect(); return [r.x + r.width / 2,"
                                      u" r.y + r.height / 2]; })()"_s)
                                 ->toList();
    QCOMPARE(box.size(), 2);
    const QPoint link(box[0].toInt(), box[1].toInt());
    // Without design mode a plain click would follow the link by itself, so the second round tests
    // more than the script's attempt.
    for (const QString &designMode : {u"on"_s, u"off"_s}) {
        evaluate(view->page(), u"document.designMode = '%1'"_s.arg(designMode));
        // The log keeps growing, so the click is judged by the rise over this count. More than one
        // refusal is fine, as a click can set off both the link and the script.
        const int refused = log.count(u"preview navigation refused"_s);
        QTest::mouseClick(view->focusProxy(), Qt::LeftButton, {}, link);
        QTRY_VERIFY_WITH_TIMEOUT(log.count(u"preview navigation refused"_s) > refused, 10000);
        QVERIFY(sink.opened.isEmpty());

        QTest::mouseClick(view->focusProxy(), Qt::LeftButton, Qt::ControlModifier, link);
        QTRY_COMPARE_WITH_TIMEOUT(sink.opened.size(), 1, 10000);
        // It must be the link's own address, not the one with /script that the listener goes to on
        // the same click. takeFirst() empties the sink for the next round.
        QCOMPARE(sink.opened.takeFirst(), QUrl(u"https://example.invalid/"_s));
        QCOMPARE(text(*view, u"window.marker"_s), u"still here"_s);
        QCOMPARE(view->page()->url(), site->documentRequestURL());
    }
    QVERIFY(sink.opened.isEmpty());
}

void PreviewViewTest::bodyEditsUpdateInPlaceScriptEditsReload()
{
    // The page counts its loads in its session storage, which a reload keeps.
    const QString page = u"<body style=\"margin:0\"><div style=\"height:6000px\" id=t>%1</div>"
                         u"<script>sessionStorage.loads = Number(sessionStorage.loads || 0) + 1; %2</script></body>"_s;
    auto view = shownView();
    QVERIFY(showPage(*view, page.arg(u"Fassung 0"_s, QString()), std::nullopt));
    evaluate(view->page(), u"window.scrollTo(0, 1234)"_s);
    // The page reports its position some time after it scrolled. The coordinator has to know it
    // before the text changes, or a reload would have nothing to go back to.
    QTRY_VERIFY_WITH_TIMEOUT(
        view->coordinator().lastReportedScroll() && view->coordinator().lastReportedScroll()->y == 1234, 10000);
    QSignalSpy started(view->page(), &QWebEnginePage::loadStarted);
    // %1 is the text of the div and %2 a piece of the script. Here the script stays the same, so
    // twenty changes of the text in a row must pass without a load.
    for (int edit = 1; edit <= 20; ++edit)
        QVERIFY(showPage(*view, page.arg(u"Fassung %1"_s.arg(edit), QString()), std::nullopt));
    QCOMPARE(text(*view, u"document.getElementById('t').textContent"_s), u"Fassung 20"_s);
    // Two signs of the same thing: a reload would run the script again and make this 2, and it
    // would be seen by the spy.
    QCOMPARE(text(*view, u"sessionStorage.loads"_s), u"1"_s);
    QCOMPARE(started.count(), 0);
    QCOMPARE(evaluate(view->page(), u"window.scrollY"_s)->toDouble(), 1234);

    // A changed script reloads, and the reader's scroll position comes back.
    QVERIFY(showPage(*view, page.arg(u"Fassung 20"_s, u"// anders"_s), std::nullopt));
    QCOMPARE(started.count(), 1);
    QCOMPARE(text(*view, u"sessionStorage.loads"_s), u"2"_s);
    // Compared without retries: the position must be back by the time showPage() returns. The
    // pending offset is then used up.
    QCOMPARE(evaluate(view->page(), u"window.scrollY"_s)->toDouble(), 1234);
    QVERIFY(!view->coordinator().scrollToRestore());

    // The same text again: nothing to do.
    QSignalSpy updated(view.get(), &PreviewView::pageUpdated);
    // Handed over directly and not through showPage(), as there is no update to wait for.
    view->setContent(page.arg(u"Fassung 20"_s, u"// anders"_s), std::nullopt);
    QCOMPARE(updated.count(), 0);
    QCOMPARE(started.count(), 1);
}

void PreviewViewTest::readerStateSurvivesAnUpdate()
{
    // The div w is empty in the source and filled by the script. An update that brought the page
    // in line with the source alone would empty it.
    const QString page = u"<body style=\"margin:0\">%1<p id=oben>Kopf</p><div style=\"height:3000px\"></div>"
                         u"<form><input id=feld value=vorgabe></form><details id=mehr><summary>Mehr</summary>"
                         u"<p>Inhalt</p></details><div style=\"height:3000px\"></div>"
                         u"<div id=w></div><script>document.getElementById('w').textContent = 'vom ' + 'Skript';"
                         u" window.zustand = 'lebt';</script></body>"_s;
    auto view = shownView();
    QVERIFY(showPage(*view, page.arg(QString()), std::nullopt));
    // State that exists in the page and not in its source: a typed value, an opened section, the
    // scroll position and a caret two letters into "Kopf".
    evaluate(view->page(),
             u"(function () { const field = document.getElementById('feld'); field.value = 'getippt';"
             u" document.getElementById('mehr').open = true; field.scrollIntoView();"
             u" getSelection().collapse(document.getElementById('oben').firstChild, 2); })()"_s);
    // Measured before the update: what must hold still is the field's place in the window, not the
    // scroll offset.
    const double top =
        evaluate(view->page(), u"document.getElementById('feld').getBoundingClientRect().top"_s)->toDouble();
    const double scrolled = evaluate(view->page(), u"window.scrollY"_s)->toDouble();

    // 500 pixels of new content above the field.
    QVERIFY(showPage(*view, page.arg(u"<div style=\"height:500px\">neu</div>"_s), std::nullopt));
    QCOMPARE(text(*view, u"document.body.firstElementChild.textContent"_s), u"neu"_s);
    QCOMPARE(evaluate(view->page(), u"document.getElementById('feld').getBoundingClientRect().top"_s)->toDouble(), top);
    // The new 500 pixels lie above the field, so the offset has to grow by as much for the field
    // to stay put.
    QVERIFY(evaluate(view->page(), u"window.scrollY"_s)->toDouble() >= scrolled + 500);
    QCOMPARE(text(*view, u"document.getElementById('feld').value"_s), u"getippt"_s);
    QCOMPARE(text(*view, u"getSelection().anchorNode.parentNode.id + ' ' + getSelection().anchorOffset"_s),
             u"oben 2"_s);
    QCOMPARE(text(*view, u"String(document.getElementById('mehr').open)"_s), u"true"_s);
    QCOMPARE(text(*view, u"document.getElementById('w').textContent + ' ' + window.zustand"_s), u"vom Skript lebt"_s);
}

void PreviewViewTest::elementsAreMatchedByIdThenPosition()
{
    auto view = shownView();
    QSignalSpy started(view->page(), &QWebEnginePage::loadStarted);
    // Ids are not always unique.
    QVERIFY(showPage(*view,
                     u"<ul><li id=a>A</li><li id=b>B</li><li id=c>C</li></ul><p>eins</p><p>zwei</p>"
                     u"<i id=d>1</i><i id=d>2</i>"_s,
                     std::nullopt));
    // The first load emits loadStarted too; from here on the count stands for the update alone.
    started.clear();
    // Marks on the elements tell whether they are still the same ones.
    evaluate(view->page(), u"document.querySelectorAll('li, p, i').forEach(e => { e.marke = e.textContent; })"_s);

    QVERIFY(showPage(*view,
                     u"<ul><li id=c>C</li><li id=a>A</li><li id=b>B!</li></ul><p>null</p><p>eins</p>"
                     u"<p>zwei</p><i id=d>1</i><i id=d>3</i>"_s,
                     std::nullopt));
    // Each pair is the text now and the text when the mark was set. C and A moved with their
    // marks, "B!" is the old B with new text, and the new first paragraph has none. The two
    // elements with the same id are paired in order, so the second shows 3 but was 2.
    QCOMPARE(text(*view,
                  u"Array.from(document.querySelectorAll('li, p, i'), e => e.textContent + '=' + e.marke)"
                  u".join(' ')"_s),
             u"C=C A=A B!=B null=undefined eins=eins zwei=zwei 1=1 3=2"_s);
    QCOMPARE(started.count(), 0);
}

void PreviewViewTest::headChangesApplyInPlace()
{
    PreviewTest::Folder folder;
    folder.write(u"rot.css"_s, "p { color: rgb(200, 0, 0); }");
    folder.write(u"blau.css"_s, "p { color: rgb(0, 0, 200); }");
    const QString page =
        u"<html><head><title>%1</title><link rel=stylesheet href=\"%2\"><style>p { margin-left: %3px; }"
        u"</style></head><body><p id=p>Text</p></body></html>"_s;
    auto view = shownView();
    const std::optional<PreviewSite> site = siteOf(folder, u"index.html"_s);
    QVERIFY(showPage(*view, page.arg(u"Eins"_s, u"rot.css"_s, u"10"_s), site));
    QSignalSpy started(view->page(), &QWebEnginePage::loadStarted);
    const QString style = u"getComputedStyle(document.getElementById('p')).color + ' '"
                          u" + getComputedStyle(document.getElementById('p')).marginLeft"_s;
    QCOMPARE(text(*view, style), u"rgb(200, 0, 0) 10px"_s);

    QVERIFY(showPage(*view, page.arg(u"Zwei"_s, u"blau.css"_s, u"20"_s), site));
    QCOMPARE(text(*view, u"document.title"_s), u"Zwei"_s);
    // An inline rule works at once, whereas the colour waits for a file and is polled for.
    QCOMPARE(text(*view, u"getComputedStyle(document.getElementById('p')).marginLeft"_s), u"20px"_s);
    // The new sheet replaces the old one once it has loaded.
    QTRY_COMPARE_WITH_TIMEOUT(text(*view, style), u"rgb(0, 0, 200) 20px"_s, 10000);
    // Both links may be in the page while the new sheet loads, so the old one's removal is awaited
    // as well.
    QTRY_COMPARE_WITH_TIMEOUT(text(*view, u"String(document.querySelectorAll('link').length)"_s), u"1"_s, 10000);
    QCOMPARE(started.count(), 0);

    // Anything else in the head reloads.
    QVERIFY(showPage(
        *view,
        QString(page.arg(u"Zwei"_s, u"blau.css"_s, u"20"_s)).replace(u"<title>"_s, u"<base href=\"/\"><title>"_s),
        site));
    QCOMPARE(started.count(), 1);
}

void PreviewViewTest::scrollRestoreTriesAgainOnALatePage()
{
    auto view = shownView();
    QVERIFY(
        showPage(*view, u"<body style=\"margin:0\"><div style=\"height:6000px\">tall</div></body>"_s, std::nullopt));
    evaluate(view->page(), u"window.scrollTo(0, 2000)"_s);
    QTRY_VERIFY_WITH_TIMEOUT(
        view->coordinator().lastReportedScroll() && view->coordinator().lastReportedScroll()->y == 2000, 10000);

    // The new page is short when its load finishes and grows a little later (as with late
    // images or fonts): the first scroll call cannot reach the offset, the guarded second one
    // does.
    QVERIFY(showPage(*view,
                     u"<body style=\"margin:0\"><div id=d style=\"height:10px\">late</div><script>"
                     u"addEventListener('load', () => setTimeout(() => {"
                     u" document.getElementById('d').style.height = '6000px'; }, 120));</script></body>"_s,
                     std::nullopt));
    // At 10 pixels there is nothing to scroll and the page stays at 0. Once it has grown to 6000
    // pixels, 120 ms after its load, 2000 is in reach, so the value is polled.
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(view->page(), u"window.scrollY"_s)->toDouble(), 2000.0, 10000);
}

void PreviewViewTest::typingMergesOnlyTheChangedCharacters()
{
    TestSupport::LogCapture log("larkspur.preview");
    PreviewTest::Folder folder;
    const std::optional<PreviewSite> site = siteOf(folder, u"index.html"_s);
    // Two traps for the merge: the '&' is one character in the page but five in the source, and
    // "Chips" stands again in a comment.
    const QString source = u"<!DOCTYPE html>\n<html><body>\n<p id=p>Fish &amp; Chips <b>frisch</b> heute</p>\n"
                           u"<!-- Chips -->\n</body></html>\n"_s;
    auto view = shownView();
    QSignalSpy merged(view.get(), &PreviewView::htmlChanged);
    QSignalSpy started(view->page(), &QWebEnginePage::loadStarted);
    QVERIFY(showPage(*view, source, site));
    started.clear();

    // Five quick keystrokes after "Chips": one edit, with the text before the first of them.
    QVERIFY(placeCaret(*view, u"document.getElementById('p').firstChild"_s, 12));
    type(*view, u"ticks"_s);
    QTRY_COMPARE_WITH_TIMEOUT(merged.count(), 1, 10000);
    const QString once = u"<!DOCTYPE html>\n<html><body>\n<p id=p>Fish &amp; Chipsticks <b>frisch</b> heute</p>\n"
                         u"<!-- Chips -->\n</body></html>\n"_s;
    // The whole source is compared, so the entity, the comment and the line breaks must come
    // through as they were written.
    QCOMPARE(merged.at(0).at(0).toString(), once);
    // "Fish & Chips " has 13 characters with its last space, and the five typed make 18. Offset 12
    // above is the place before that space.
    QCOMPARE(log.count(u"edit arrived: node 13 → 18 chars"_s), 1);
    QCOMPARE(view->coordinator().authoredSource(), once);

    // The window hands the merged source back: the page, which shows it already, stays, and
    // the caret with it.
    view->setContent(once, site);
    // The caret is not placed again. The '!' lands behind "Chipsticks" just because handing back
    // the source left the node and the selection alone.
    type(*view, u"!"_s);
    QTRY_COMPARE_WITH_TIMEOUT(merged.count(), 2, 10000);
    QCOMPARE(merged.at(1).at(0).toString(),
             u"<!DOCTYPE html>\n<html><body>\n<p id=p>Fish &amp; Chipsticks! <b>frisch</b> heute</p>\n"
             u"<!-- Chips -->\n</body></html>\n"_s);
    QCOMPARE(started.count(), 0);
    QCOMPARE(log.count(u"edit arrived"_s), 2);
}

void PreviewViewTest::pageEditsMergeAfterUpdates()
{
    const QString page = u"<h1>Titel %1</h1><p id=p>Hallo Welt</p>"_s;
    auto view = shownView();
    QSignalSpy merged(view.get(), &PreviewView::htmlChanged);
    QVERIFY(showPage(*view, page.arg(0), std::nullopt));
    // After these updates the merge has to start from "Titel 5". Working from the first text would
    // bring back "Titel 0".
    for (int edit = 1; edit <= 5; ++edit)
        QVERIFY(showPage(*view, page.arg(edit), std::nullopt));
    QSignalSpy updated(view.get(), &PreviewView::pageUpdated);
    QSignalSpy started(view->page(), &QWebEnginePage::loadStarted);

    QVERIFY(placeCaret(*view, u"document.getElementById('p').firstChild"_s, 5));
    type(*view, u","_s);
    QTRY_COMPARE_WITH_TIMEOUT(merged.count(), 1, 10000);
    QCOMPARE(merged.at(0).at(0).toString(), u"<h1>Titel 5</h1><p id=p>Hallo, Welt</p>"_s);
    // Coming back from the editor, the merged source changes nothing in the page.
    view->setContent(merged.at(0).at(0).toString(), std::nullopt);
    QCOMPARE(updated.count(), 0);

    // An editor change that arrives while an edit in the page waits to be reported: both end up
    // in the source and in the page, whichever comes first.
    type(*view, u"!"_s);
    // The character is in the page now, while its report to the coordinator may still be on the
    // way. That is the moment the next line needs.
    QTRY_COMPARE_WITH_TIMEOUT(text(*view, u"document.getElementById('p').textContent"_s), u"Hallo,! Welt"_s, 10000);
    // The source taken here may lack the '!', depending on whether the edit was merged yet. The
    // outcome must be the same in both cases.
    view->setContent(QString(*view->coordinator().authoredSource()).replace(u"Titel 5"_s, u"Titel 6"_s), std::nullopt);
    QTRY_COMPARE_WITH_TIMEOUT(view->coordinator().authoredSource().value_or(QString()),
                              u"<h1>Titel 6</h1><p id=p>Hallo,! Welt</p>"_s, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(text(*view, u"document.body.textContent"_s), u"Titel 6Hallo,! Welt"_s, 10000);
    QCOMPARE(started.count(), 0);
}

void PreviewViewTest::equalTextsAreToldApartByOccurrence()
{
    const QString source = u"<nav><a>Lark</a></nav><h1>Lark</h1><p>Lark</p>"_s;
    auto view = shownView();
    QSignalSpy merged(view.get(), &PreviewView::htmlChanged);
    QVERIFY(showPage(*view, source, std::nullopt));
    // The heading's "Lark" is the second of three. A search for the text alone would find the one
    // in the link.
    QVERIFY(placeCaret(*view, u"document.querySelector('h1').firstChild"_s, 4));
    type(*view, u"spur"_s);
    QTRY_COMPARE_WITH_TIMEOUT(merged.count(), 1, 10000);
    QCOMPARE(merged.at(0).at(0).toString(), u"<nav><a>Lark</a></nav><h1>Larkspur</h1><p>Lark</p>"_s);
}

void PreviewViewTest::inputBeyondOneTextNodeIsPrevented_data()
{
    // What each case does to the page: select [start, end) of the paragraph's text (a negative
    // start: from offset 2 of the heading), then press the key or drop text there.
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("key"); // 0: drop "Fremd"
    QTest::addColumn<int>("modifiers");
    // In "Letzter Absatz zum Teilen." offset 7 is the end of the first word, and 8 to 14 is
    // "Absatz".
    QTest::newRow("Return after a word") << 7 << 7 << int(Qt::Key_Return) << 0;
    QTest::newRow("Shift+Return after a word") << 7 << 7 << int(Qt::Key_Return) << int(Qt::ShiftModifier);
    // Bold and italic put an element around the word, which would split the paragraph's one text
    // node in three.
    QTest::newRow("Ctrl+B on a word") << 8 << 14 << int(Qt::Key_B) << int(Qt::ControlModifier);
    QTest::newRow("Ctrl+I on a word") << 8 << 14 << int(Qt::Key_I) << int(Qt::ControlModifier);
    QTest::newRow("dropped text") << 8 << 8 << 0 << 0;
    QTest::newRow("delete from the heading into the paragraph") << -1 << 7 << int(Qt::Key_Backspace) << 0;
    // Backspace here would join the paragraph to the heading, beyond the node the caret is in.
    QTest::newRow("Backspace at the start of the paragraph") << 0 << 0 << int(Qt::Key_Backspace) << 0;
}

void PreviewViewTest::inputBeyondOneTextNodeIsPrevented()
{
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    const QString source = u"<h1 id=h>Titel</h1>\n<p id=p>Letzter Absatz zum Teilen.</p>\n"_s;
    auto view = shownView();
    QSignalSpy merged(view.get(), &PreviewView::htmlChanged);
    QVERIFY(showPage(*view, source, std::nullopt));
    // The engine's own spelling of the page, taken before the input, so that the later comparison
    // does not depend on how it writes the markup.
    const QString shown = text(*view, u"document.body.innerHTML"_s);
    // The page's own world sees the input too, which tells when the engine has handled it.
    evaluate(view->page(),
             u"window.inputs = 0; document.addEventListener('beforeinput', () => { window.inputs += 1; })"_s);

    const QString heading = u"document.getElementById('h').firstChild"_s;
    const QString paragraph = u"document.getElementById('p').firstChild"_s;
    const QString from = start < 0 ? heading + u", 2"_s : paragraph + u", "_s + QString::number(start);
    const QString to = paragraph + u", "_s + QString::number(end);
    QVERIFY(evaluate(view->page(),
                     u"(function () { const range = document.createRange(); range.setStart(%1);"
                     u" range.setEnd(%2); getSelection().removeAllRanges();"
                     u" getSelection().addRange(range); return true; })()"_s.arg(from, to))
                .value_or(false)
                .toBool());
    view->setFocus();
    QWidget *input = view->focusProxy();
    if (key != 0) {
        QTest::keyClick(input, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    } else {
        const QVariantList box = evaluate(view->page(),
                                          u"(function () { const r = document.getElementById('p')"
                                          u".getBoundingClientRect(); return [r.x + 30, r.y + r.height / 2];"
                                          u" })()"_s)
                                     ->toList();
        const QPointF at(box.value(0).toDouble(), box.value(1).toDouble());
        // The drag events point to this data without owning it, so it has to live until the drop
        // is sent. Enter, move and drop follow in the order of a real drag.
        QMimeData data;
        data.setText(u"Fremd"_s);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(input, &enter);
        QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(input, &move);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(input, &drop);
    }

    // Waiting for the event comes first: the page would look unchanged as well if the input had
    // not been handled yet.
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(view->page(), u"window.inputs"_s)->toInt(), 1, 10000);
    QCOMPARE(text(*view, u"document.body.innerHTML"_s), shown);

    // An edit typed afterwards reaches the source as the only change: every word is still there.
    QVERIFY(placeCaret(*view, paragraph, 26));
    // The caret is at offset 26, the end of the text. With a change let through before, the source
    // merged here would differ in more than the '!'.
    type(*view, u"!"_s);
    QTRY_COMPARE_WITH_TIMEOUT(merged.count(), 1, 10000);
    QCOMPARE(merged.at(0).at(0).toString(), u"<h1 id=h>Titel</h1>\n<p id=p>Letzter Absatz zum Teilen.!</p>\n"_s);
    QCOMPARE(text(*view, u"document.body.innerHTML"_s), QString(shown).replace(u"Teilen."_s, u"Teilen.!"_s));
}

void PreviewViewTest::textEditsStayInTheirNode_data()
{
    // Replacing a paragraph's whole text, or deleting it, keeps the (emptied) node, so that the
    // source follows.
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("result");
    // The first letter replaces the selected "Alt" and the others follow it; the three keystrokes
    // arrive as one edit.
    QTest::newRow("whole text replaced by typing") << u"Neu"_s << u"<p id=p>Neu</p><p>Rest</p>"_s;
    QTest::newRow("whole text deleted") << QString() << u"<p id=p></p><p>Rest</p>"_s;
}

void PreviewViewTest::textEditsStayInTheirNode()
{
    QFETCH(QString, keys);
    QFETCH(QString, result);
    auto view = shownView();
    QSignalSpy merged(view.get(), &PreviewView::htmlChanged);
    QVERIFY(showPage(*view, u"<p id=p>Alt</p><p>Rest</p>"_s, std::nullopt));
    evaluate(view->page(),
             u"(function () { const node = document.getElementById('p').firstChild;"
             u" const range = document.createRange(); range.setStart(node, 0); range.setEnd(node, 3);"
             u" getSelection().removeAllRanges(); getSelection().addRange(range); })()"_s);
    view->setFocus();
    if (keys.isEmpty())
        QTest::keyClick(view->focusProxy(), Qt::Key_Backspace);
    else
        type(*view, keys);
    QTRY_COMPARE_WITH_TIMEOUT(merged.count(), 1, 10000);
    QCOMPARE(merged.at(0).at(0).toString(), result);
}

// The box of the element that `expression` gives, in the view's coordinates at `zoom`.
QRect boxOf(PreviewView &view, const QString &expression)
{
    const QVariantList box = evaluate(view.page(),
                                      u"(function () { const r = (%1).getBoundingClientRect();"
                                      u" return [r.left, r.top, r.width, r.height]; })()"_s.arg(expression))
                                 ->toList();
    // getBoundingClientRect() gives CSS pixels; times the zoom they are the widget's pixels.
    const double zoom = view.zoomFactor();
    // Rounds outward to whole pixels: at a zoom of 0.5 a box 41 wide that starts at 0 is 20.5 wide
    // and becomes 21.
    return QRectF(box[0].toDouble() * zoom, box[1].toDouble() * zoom, box[2].toDouble() * zoom,
                  box[3].toDouble() * zoom)
        .toAlignedRect();
}

void PreviewViewTest::caretElementIsOutlinedOverThePage()
{
    // A script puts a paragraph of its own first, and noscript content is no element in the
    // page: neither changes which paragraph of the source is which.
    const QString page = u"<body style=\"margin:0\"><noscript><p>ohne Skript</p></noscript><p id=eins>Eins</p>"
                         u"<div style=\"height:3000px\"></div><p id=zwei>Zwei <b>fett</b></p>%1"
                         u"<script>document.body.prepend(document.createElement('p'));</script></body>"_s;
    auto view = shownView();
    QVERIFY(showPage(*view, page.arg(QString()), std::nullopt));
    evaluate(view->page(),
             u"window.changes = 0; new MutationObserver(m => { window.changes += m.length; })"
             u".observe(document, { subtree: true, childList: true, attributes: true })"_s);
    const QString zwei = u"document.getElementById('zwei')"_s;

    // Off-screen: scrolled into view first.
    QSignalSpy changed(view.get(), &PreviewView::outlineChanged);
    // Counted in the source from 0: the noscript paragraph is p 0, "eins" p 1 and "zwei" p 2. In
    // the page the first p is the script's own, yet the same number must lead to "zwei".
    view->outlineElement(MarkupElementPlace{u"p"_s, 2}, true);
    QTRY_VERIFY_WITH_TIMEOUT(!view->outlineGeometry().isEmpty(), 10000);
    QVERIFY(evaluate(view->page(), u"window.scrollY"_s)->toDouble() > 2000);
    QCOMPARE(view->outlineGeometry(), boxOf(*view, zwei));

    // It follows the page as it scrolls, and as it changes above it.
    QSignalSpy reports(&view->coordinator(), &PreviewCoordinator::outlineMoved);
    evaluate(view->page(), u"window.scrollBy(0, -100)"_s);
    QTRY_COMPARE_WITH_TIMEOUT(view->outlineGeometry(), boxOf(*view, zwei), 10000);
    QVERIFY(!reports.isEmpty());
    // Kept for the end of the test, where this box and request number come back as a late report.
    const QRectF zweiBox = reports.last().at(0).toRectF();
    const auto zweiRequest = reports.last().at(1).value<std::int64_t>();
    // Nothing of the outline is in the page.
    QCOMPARE(evaluate(view->page(), u"window.changes"_s)->toInt(), 0);
    // The new heading pushes "zwei" down but is no p, and the new paragraph comes after it, so
    // "zwei" is still p 2.
    QVERIFY(showPage(*view, page.arg(u"<p>danach</p>"_s).replace(u"<p id=eins>"_s, u"<h1>Neu</h1><p id=eins>"_s),
                     std::nullopt));
    QTRY_COMPARE_WITH_TIMEOUT(view->outlineGeometry(), boxOf(*view, zwei), 10000);
    // The update itself changed the page, so the count starts again from 0 for the next outline.
    evaluate(view->page(), u"window.changes = 0"_s);

    // Another element, with the page zoomed out.
    view->setZoomFactor(0.5);
    view->outlineElement(MarkupElementPlace{u"b"_s, 0}, false);
    QTRY_COMPARE_WITH_TIMEOUT(view->outlineGeometry(), boxOf(*view, u"document.querySelector('b')"_s), 10000);

    QCOMPARE(evaluate(view->page(), u"window.changes"_s)->toInt(), 0);

    // An SVG element whose name the parser writes in mixed case.
    QVERIFY(showPage(*view,
                     page.arg(u"<svg width=40 height=30><defs><linearGradient id=g></linearGradient></defs>"
                              u"<rect width=40 height=30 fill=\"url(#g)\"/><foreignObject width=20 height=10>"
                              u"</foreignObject></svg>"_s),
                     std::nullopt));
    // The place has the name in lower case, while the element in the page is called foreignObject;
    // the two have to be matched.
    view->outlineElement(MarkupElementPlace{u"foreignobject"_s, 0}, false);
    QTRY_COMPARE_WITH_TIMEOUT(view->outlineGeometry(), boxOf(*view, u"document.querySelector('foreignObject')"_s),
                              10000);

    view->outlineElement(std::nullopt, false);
    QVERIFY(view->outlineGeometry().isEmpty());
    // An element the page does not show, and one the source does not have.
    view->outlineElement(MarkupElementPlace{u"p"_s, 0}, false);
    QTRY_VERIFY_WITH_TIMEOUT(changed.count() > 0 && view->outlineGeometry().isEmpty(), 10000);
    changed.clear();
    view->outlineElement(MarkupElementPlace{u"table"_s, 0}, false);
    // The spy was cleared, so a new signal has to come: the geometry was empty before the call too
    // and would prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(changed.count() > 0, 10000);
    QVERIFY(view->outlineGeometry().isEmpty());

    // A report of where an element outlined earlier moved, arriving late, is not drawn.
    view->coordinator().receive(PreviewCoordinator::channelName,
                                QVariantMap{{u"kind"_s, u"outline"_s},
                                            {u"request"_s, qint64(zweiRequest)},
                                            {u"x"_s, zweiBox.x()},
                                            {u"y"_s, zweiBox.y()},
                                            {u"width"_s, zweiBox.width()},
                                            {u"height"_s, zweiBox.height()}});
    // The box is well formed and went to the coordinator directly. What rules it out is its
    // request number, from the outline of "zwei", which later requests have replaced.
    QVERIFY(view->outlineGeometry().isEmpty());
}

void PreviewViewTest::clickInThePageNamesItsElement()
{
    auto view = shownView();
    QVERIFY(showPage(*view,
                     u"<body style=\"margin:0; font-size:40px\"><p>Eins</p><p>Zwei <b>fett</b> Ende</p>"
                     u"<script>document.body.prepend(document.createElement('p'));</script></body>"_s,
                     std::nullopt));
    QSignalSpy clicked(view.get(), &PreviewView::elementClicked);
    // Clicks in the middle of the box of a range. The snippet passed in is to set the ends of r,
    // which the surrounding script has created.
    const auto clickAt = [&](const QString &range) {
        const QVariantList box =
            evaluate(
                view->page(),
                u"(function () { const r = document.createRange(); %1;"
                u" const b = r.getBoundingClientRect(); return [b.left, b.top, b.width, b.height]; })()"_s.arg(range))
                ->toList();
        QTest::mouseClick(
            view->focusProxy(), Qt::LeftButton, {},
            QPoint(int(box[0].toDouble() + box[2].toDouble() / 2), int(box[1].toDouble() + box[3].toDouble() / 2)));
    };

    // The "d" of "Ende": in the paragraph's own text, just before or after that letter.
    clickAt(u"const t = document.querySelectorAll('p')[2].lastChild; r.setStart(t, 1); r.setEnd(t, 2)"_s);
    QTRY_COMPARE_WITH_TIMEOUT(clicked.count(), 1, 10000);
    // In the page this is the third p, because the script put one in front; in the source it is
    // the second, which is p 1 counted from 0.
    QCOMPARE(clicked[0][0].value<MarkupElementPlace>(), (MarkupElementPlace{u"p"_s, 1}));
    QCOMPARE(clicked[0][1].toString(), u" Ende"_s);
    // Offset 0 of " Ende" is the space, so the range from 1 to 2 holds the "E", and a click on its
    // middle puts the caret on one side or the other.
    QVERIFY(clicked[0][2].toLongLong() == 1 || clicked[0][2].toLongLong() == 2);

    // Bold text is the bold element's.
    clickAt(u"r.selectNodeContents(document.querySelector('b'))"_s);
    QTRY_COMPARE_WITH_TIMEOUT(clicked.count(), 2, 10000);
    QCOMPARE(clicked[1][0].value<MarkupElementPlace>(), (MarkupElementPlace{u"b"_s, 0}));
    QCOMPARE(clicked[1][1].toString(), u"fett"_s);
}

void PreviewViewTest::pageScriptsCannotForgeEdits()
{
    TestSupport::LogCapture log("larkspur.preview");
    const QString source = u"<p id=a>Echt</p><p id=b>Anders</p>"_s;
    auto view = shownView();
    QSignalSpy merged(view.get(), &PreviewView::htmlChanged);
    QVERIFY(showPage(*view, source, std::nullopt));

    // The page's own world sees neither the channel nor the page script.
    QCOMPARE(text(*view, u"typeof qt + ' ' + typeof QWebChannel"_s), u"undefined undefined"_s);
    // Made-up input events around a scripted change are not edits.
    evaluate(view->page(),
             u"(function () { const node = document.getElementById('a').firstChild;"
             u" const range = document.createRange(); range.setStart(node, 4);"
             u" getSelection().removeAllRanges(); getSelection().addRange(range);"
             u" document.dispatchEvent(new InputEvent('beforeinput', { bubbles: true }));"
             u" node.data = 'Gefaelscht';"
             u" document.dispatchEvent(new InputEvent('input', { bubbles: true })); })()"_s);

    // A real edit afterwards is the only one that arrives.
    QVERIFY(placeCaret(*view, u"document.getElementById('b').firstChild"_s, 6));
    type(*view, u"s"_s);
    QTRY_COMPARE_WITH_TIMEOUT(merged.count(), 1, 10000);
    // The first paragraph says "Gefaelscht" in the page, and the source still says "Echt": the
    // scripted change must not slip in with the real edit either.
    QCOMPARE(merged.at(0).at(0).toString(), u"<p id=a>Echt</p><p id=b>Anderss</p>"_s);
    QCOMPARE(log.count(u"edit arrived"_s), 1);
}

void PreviewViewTest::viewsComeAndGo()
{
    // Hiding the preview removes the view; showing it again builds a new one, which must work
    // as the first did.
    for (int round = 0; round < 3; ++round) {
        // The view of the round before is destroyed at the end of its block, so it is gone when
        // the next one is built.
        auto view = shownView();
        QVERIFY(showPage(*view, u"<p id=t>round %1</p>"_s.arg(round), std::nullopt));
        QCOMPARE(text(*view, u"document.getElementById('t').textContent"_s), u"round %1"_s.arg(round));
    }
}

// The two classes with Q_OBJECT are defined in this .cpp, so the moc file has to be included after
// them, or their meta-objects would be missing at link time.
LARKSPUR_WEBENGINE_TEST_MAIN(PreviewViewTest)

#include "tst_previewview.moc"
