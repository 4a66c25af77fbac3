// The page follows the site's other files: changes on disk, stylesheets open in another window,
// and a stylesheet document shown through the page of its site.

#include "PreviewTestSupport.h"

#include "Preview/PreviewFolderAccess.h"
#include "Preview/PreviewOpenDocuments.h"
#include "Preview/PreviewPane.h"
#include "Preview/PreviewProblems.h"
#include "PreviewCore/PreviewSite.h"
#include "Preview/PreviewView.h"

#include <QApplication>
#include <QLabel>
#include <QSaveFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Open documents as another window would hold them.
class Windows : public PreviewOpenDocuments
{
public:
    // Registers itself on construction, so a test only has to declare a Windows object before it
    // builds its panes.
    Windows() { setCurrent(this); }
    // No value means that the path is not open here. A document that is open but empty still
    // returns a string, so the two cases stay apart; value() alone would give an empty string for
    // both.
    std::optional<QString> textOf(const QString &path) const override
    {
        return m_texts.contains(path) ? std::optional<QString>(m_texts.value(path)) : std::nullopt;
    }
    // The window at `path` has `text` after its pause.
    void type(const QString &path, const QString &text)
    {
        // The text is stored before the signal goes out, so a slot that calls textOf() at once
        // already reads the new text.
        m_texts.insert(path, text);
        Q_EMIT textChanged(path);
    }

private:
    // Looked up by the exact path string, which is why the tests pass in
    // PreviewSite::resolvedPath() and not the path as written.
    QHash<QString, QString> m_texts;
};

// The links are relative and take their place from the document path given with the page. It holds
// one link, one img, one script and one p, the four elements counted at the end of
// changesOnDisk().
const QByteArray page = "<!doctype html><title>Seite</title><link rel=stylesheet href=\"css/site.css\">"
                        "<body><p>Text</p><img id=bild src=\"img/a.png\"><script src=\"js/app.js\"></script>";

// A small site on disk. Members are initialised in the order they are declared, so folder has to
// stay first: the others write through it.
struct Site
{
    PreviewTest::Folder folder;
    QString index = folder.write(u"site/index.html"_s, page);
    QString css = folder.write(u"site/css/site.css"_s,
                               "@font-face { font-family: Probe; src: url(\"../fonts/probe.ttf\"); }\n"
                               "body { color: rgb(255, 0, 0); font-family: Probe; }");
    // Without a font file on the machine, plain bytes take its place. That is enough, because the
    // font test reads the URL in the rule and not the rendered glyphs.
    QString font = folder.write(u"site/fonts/probe.ttf"_s, PreviewTest::anyFontFile().value_or("not a font"));
    QString image = folder.write(u"site/img/a.png"_s, PreviewTest::pngImage(2, 2));
    QString script = folder.write(u"site/js/app.js"_s, "window.appVersion = 1;");
};

// A preview pane with its own settings and folder access. The pane refers to access, and access to
// store, so the order of declaration matters: destruction runs backwards and takes the pane first.
struct Pane
{
    std::unique_ptr<QSettings> store;
    std::unique_ptr<PreviewFolderAccess> access;
    std::unique_ptr<PreviewPane> pane;

    explicit Pane(const QString &settingsFile)
        : store(std::make_unique<QSettings>(settingsFile, QSettings::IniFormat)),
          access(std::make_unique<PreviewFolderAccess>(store.get())), pane(std::make_unique<PreviewPane>(*access))
    {
        pane->resize(640, 480);
        pane->show();
        if (!QTest::qWaitForWindowExposed(pane.get()))
            qWarning("preview pane not exposed");
    }

    QWebEnginePage *page() const { return pane->view()->page(); }
    QVariant value(const QString &script) const
    {
        // A script without a result gives a text that no test expects, so a comparison that polls
        // during a reload simply tries again.
        return PreviewTest::evaluate(page(), script).value_or(QVariant(u"(no answer)"_s));
    }
    QString bodyColor() const { return value(u"getComputedStyle(document.body).color"_s).toString(); }

    bool show(const QString &html, const QString &document)
    {
        // The spy exists before the page is set, and wait() then runs the event loop. The result
        // is false if pageReady does not come within 20 seconds.
        QSignalSpy ready(pane->view(), &PreviewView::pageReady);
        pane->setDocumentPath(document);
        pane->setHtml(html);
        return ready.wait(20000);
    }
    // Marks the page, so that a reload shows as the mark gone.
    void mark() const { value(u"window.mark = 'kept'"_s); }
    // The unused int only selects this overload, which reads the mark. String() turns a missing
    // mark into the text "undefined", so both outcomes compare as strings.
    QString mark(int) const { return value(u"String(window.mark)"_s).toString(); }
};

// commit() renames a temporary file over the path, so afterwards the path names a different file
// from the one a watcher first saw. After a short write commit() is not reached, and the old file
// stays.
bool replace(const QString &path, const QByteArray &bytes)
{
    // Atomically, as editors save.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// Keeps the same file and changes its content, the opposite case to replace(). The QFile closes on
// return, which flushes the bytes to disk.
bool overwrite(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

class PreviewSiteFilesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void changesOnDisk_data();
    void changesOnDisk();
    void filesThatAppearLater_data();
    void filesThatAppearLater();
    void stylesheetOpenInAnotherWindow();
    void stylesheetDocumentShowsTheLastPageOfItsSite();
};

// The probe is a script whose result tells which version the page shows. Both values differ from
// the start state, red text, width 2 or version 1, so an unchanged page cannot pass.
void PreviewSiteFilesTest::changesOnDisk_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<QString>("probe");
    QTest::addColumn<QString>("firstValue");
    QTest::addColumn<QString>("secondValue");
    QTest::addColumn<bool>("reloads");

    const QString color = u"getComputedStyle(document.body).color"_s;
    QTest::newRow("stylesheet, replaced twice: restyled in place")
        << u"css/site.css"_s << "body { color: rgb(0, 0, 255); }"_ba
        << "body { color: rgb(0, 128, 0); }"_ba << color << u"rgb(0, 0, 255)"_s << u"rgb(0, 128, 0)"_s << false;
    QTest::newRow("image: fetched again in place")
        << u"img/a.png"_s << PreviewTest::pngImage(5, 5) << PreviewTest::pngImage(7, 7)
        << u"String(document.getElementById('bild').naturalWidth)"_s << u"5"_s << u"7"_s << false;
    // A font is named by the stylesheet: its rule is put in again with a new URL for the font,
    // which the engine has to fetch.
    const QString fontURL = u"(document.querySelector('link').sheet.cssRules[0].cssText"
                            u".match(/probe\\.ttf\\?larkspur=(\\d+)/) || ['', 'none'])[1]"_s;
    // The probe reads the first rule of site.css, the @font-face rule. A URL ending in
    // "probe.ttf?larkspur=2" gives "2"; without such a number the fallback array gives "none".
    QTest::newRow("font: fetched again in place") << u"fonts/probe.ttf"_s << "changed font"_ba
                                                  << "changed again"_ba << fontURL << u"1"_s << u"2"_s << false;
    // A script that has run has already left its effects in the page, so the new version is
    // expected in a fresh page, where the mark is gone.
    QTest::newRow("script: the page reloads")
        << u"js/app.js"_s << "window.appVersion = 2;"_ba
        << "window.appVersion = 3;"_ba << u"String(window.appVersion)"_s << u"2"_s << u"3"_s << true;
}

void PreviewSiteFilesTest::changesOnDisk()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(QString, probe);
    QFETCH(QString, firstValue);
    QFETCH(QString, secondValue);
    QFETCH(bool, reloads);

    Site site;
    Pane pane(site.folder.path(u"settings.ini"_s));
    QVERIFY(pane.show(QString::fromUtf8(page), site.index));
    QTRY_COMPARE_WITH_TIMEOUT(pane.value(u"String(window.appVersion)"_s).toString(), u"1"_s, 10000);
    QCOMPARE(pane.bodyColor(), u"rgb(255, 0, 0)"_s);
    // The status is "loaded" once no font load is pending, even if the font was unusable. Waiting
    // for it keeps the first fetch from overlapping with the change below.
    QTRY_COMPARE_WITH_TIMEOUT(pane.value(u"document.fonts.status"_s).toString(), u"loaded"_s, 10000);
    pane.mark();

    const QString path = site.folder.path(u"site/"_s + file);
    // The first change replaces the file, as editors save; the second writes into the new one,
    // which is watched again.
    QVERIFY(replace(path, first));
    QTRY_COMPARE_WITH_TIMEOUT(pane.value(probe).toString(), firstValue, 10000);
    // Checked only after the probe has its new value, because by then a reload would have removed
    // the mark.
    QCOMPARE(pane.mark(0), reloads ? u"undefined"_s : u"kept"_s);
    // Set again because a reload has removed it. Otherwise the second check would find "undefined"
    // without a second reload.
    pane.mark();
    QVERIFY(overwrite(path, second));
    QTRY_COMPARE_WITH_TIMEOUT(pane.value(probe).toString(), secondValue, 10000);
    QCOMPARE(pane.mark(0), reloads ? u"undefined"_s : u"kept"_s);
    // The page's own source is untouched, apart from the URL of what was fetched again.
    QCOMPARE(pane.value(u"document.querySelectorAll('link, img, script, p').length"_s).toInt(), 4);
}

void PreviewSiteFilesTest::filesThatAppearLater_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("probe");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("reloads");

    // The page links first; the file is made afterwards, as a new site is built.
    QTest::newRow("stylesheet in a folder made afterwards: styled in place")
        << u"neu/stil/site.css"_s << "body { color: rgb(0, 0, 255); }"_ba << u"getComputedStyle(document.body).color"_s
        << u"rgb(0, 0, 255)"_s << false;
    // Here the folder exists and only the file is missing, while the row above also lacks both
    // folders on the way to it.
    QTest::newRow("image beside the page: shown in place")
        << u"neu.png"_s << PreviewTest::pngImage(6, 6) << u"String(document.getElementById('neu').naturalWidth)"_s
        << u"6"_s << false;
    QTest::newRow("script: the page reloads")
        << u"neu.js"_s << "window.appVersion = 9;"_ba << u"String(window.appVersion)"_s << u"9"_s << true;
}

// The page names three missing files, and each row creates just one of them.
void PreviewSiteFilesTest::filesThatAppearLater()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, probe);
    QFETCH(QString, value);
    QFETCH(bool, reloads);

    Site site;
    Pane pane(site.folder.path(u"settings.ini"_s));
    const QString html = u"<link rel=stylesheet href=\"neu/stil/site.css\"><p>Text</p><img id=neu src=\"neu.png\">"
                         u"<script src=\"neu.js\"></script>"_s;
    QVERIFY(pane.show(html, site.index));
    const QString requested = file;
    // Asks the pane afresh on each call, so the same check can wait for the entry to appear and
    // later to go. The problem's text is the link as written in the page, such as "neu.png".
    const auto listed = [&] {
        const QList<PreviewProblems::Problem> &problems = pane.pane->problems().problems();
        return std::any_of(problems.begin(), problems.end(),
                           [&](const PreviewProblems::Problem &p) { return p.text == requested; });
    };
    // The failed request has to be on record before the file is made; otherwise the first load
    // might find the file and nothing would be tested.
    QTRY_VERIFY_WITH_TIMEOUT(listed(), 10000);
    // Black is the default text colour, so no stylesheet applies yet.
    QCOMPARE(pane.bodyColor(), u"rgb(0, 0, 0)"_s);
    pane.mark();

    QVERIFY(!site.folder.write(u"site/"_s + file, bytes).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(pane.value(probe).toString(), value, 10000);
    QCOMPARE(pane.mark(0), reloads ? u"undefined"_s : u"kept"_s);
    // Served now, it leaves the problems; the others stay.
    QTRY_VERIFY_WITH_TIMEOUT(!listed(), 10000);
    // Three links were missing and one is now served, which leaves two.
    QCOMPARE(pane.pane->problems().count(), 2);
    // Ends the test if there is no value, so the next line can dereference it.
    QVERIFY(pane.pane->missingResource());
    QVERIFY(*pane.pane->missingResource() != requested);

    // And it is followed as a file of the page from then on.
    if (!reloads) {
        pane.mark();
        QVERIFY(
            overwrite(site.folder.path(u"site/"_s + file),
                      file.endsWith(u".png"_s) ? PreviewTest::pngImage(8, 8) : "body { color: rgb(0, 128, 0); }"_ba));
        // A row holds only one value, so this waits for a different one: the width goes from 6 to
        // 8, or the colour from blue to green.
        QTRY_VERIFY_WITH_TIMEOUT(pane.value(probe).toString() != value, 10000);
        QCOMPARE(pane.mark(0), u"kept"_s);
    }
}

void PreviewSiteFilesTest::stylesheetOpenInAnotherWindow()
{
    Site site;
    Windows windows;
    // Open in another window, unsaved: its text counts, not the file.
    windows.type(PreviewSite::resolvedPath(site.css), u"body { color: rgb(0, 128, 0); }"_s);
    // The pane is built after the text was typed, so it has to ask for that text; no signal
    // reaches it. Green can only come from the window, as the file says red.
    Pane pane(site.folder.path(u"settings.ini"_s));
    QVERIFY(pane.show(QString::fromUtf8(page), site.index));
    QTRY_COMPARE_WITH_TIMEOUT(pane.bodyColor(), u"rgb(0, 128, 0)"_s, 10000);
    pane.mark();

    // This time the pane is already showing the page, so the change has to reach it through
    // textChanged. The file on disk stays as it was.
    windows.type(PreviewSite::resolvedPath(site.css), u"body { color: rgb(0, 0, 255); }"_s);
    QTRY_COMPARE_WITH_TIMEOUT(pane.bodyColor(), u"rgb(0, 0, 255)"_s, 10000);
    QCOMPARE(pane.mark(0), u"kept"_s);
}

void PreviewSiteFilesTest::stylesheetDocumentShowsTheLastPageOfItsSite()
{
    Site site;
    Windows windows;
    const QString css = u"body { color: rgb(0, 0, 255); }"_s;
    windows.type(PreviewSite::resolvedPath(site.css), css);

    // No page of this site was previewed yet: a hint says how to get one.
    Pane stylesheet(site.folder.path(u"settings.ini"_s));
    QVERIFY(stylesheet.show(css, site.css));
    QWidget *bar = stylesheet.pane->findChild<QWidget *>(u"previewHintBar"_s);
    // isVisibleTo() asks whether the bar would show if the pane did, so the result does not depend
    // on the window being exposed.
    QVERIFY(bar->isVisibleTo(stylesheet.pane.get()));
    QCOMPARE(stylesheet.pane->findChild<QLabel *>(u"previewHintMessage"_s)->text(),
             u"Hier erscheint die HTML-Seite dieser Website, die du zuletzt in der Vorschau hattest. "
             u"Öffne dazu eine Seite der Website und blende ihre Vorschau ein."_s);
    QVERIFY(!stylesheet.pane->standInPage());

    // A second pane on the same settings file previews the page. It stays alive to the end of the
    // test.
    Pane html(site.folder.path(u"settings.ini"_s));
    QVERIFY(html.show(QString::fromUtf8(page), site.index));

    // Now the stylesheet's preview shows that page, styled by the stylesheet's own text.
    QSignalSpy ready(stylesheet.pane->view(), &PreviewView::pageReady);
    // The same text as before, yet a new pageReady is expected, because there is now a page to
    // show in place of the hint.
    stylesheet.pane->setHtml(css);
    QVERIFY(ready.wait(20000));
    QCOMPARE(stylesheet.pane->standInPage(), PreviewSite::resolvedPath(site.index));
    QVERIFY(!bar->isVisibleTo(stylesheet.pane.get()));
    // The title comes from index.html, so the page itself is shown and not the stylesheet's text.
    QCOMPARE(stylesheet.value(u"document.title"_s).toString(), u"Seite"_s);
    QTRY_COMPARE_WITH_TIMEOUT(stylesheet.bodyColor(), u"rgb(0, 0, 255)"_s, 10000);
    // The page there is not this document: it cannot be edited.
    QTRY_COMPARE_WITH_TIMEOUT(stylesheet.value(u"document.designMode"_s).toString(), u"off"_s, 10000);

    // And it follows the stylesheet as it is typed.
    windows.type(PreviewSite::resolvedPath(site.css), u"body { color: rgb(0, 128, 0); }"_s);
    // setHtml() is not called again, so the new colour arrives through the open document's signal
    // alone.
    QTRY_COMPARE_WITH_TIMEOUT(stylesheet.bodyColor(), u"rgb(0, 128, 0)"_s, 10000);
}

// The test class with Q_OBJECT is declared in this source file, so its moc output has to be
// included here, after the class.
LARKSPUR_WEBENGINE_TEST_MAIN(PreviewSiteFilesTest)
#include "tst_previewsitefiles.moc"
