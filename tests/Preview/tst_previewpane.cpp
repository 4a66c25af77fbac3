// The preview pane with real pages: the site it serves from, the hint bar in each of its states,
// the first missing resource, releasing a folder from the bar, and the interface language.

#include "PreviewTestSupport.h"
#include "TestSupport/FolderListing.h"

#include "DesignSystem/Sprache.h"
#include "Preview/PreviewFolderAccess.h"
#include "Preview/PreviewPane.h"
#include "PreviewCore/PreviewPhpRunner.h"
#include "Preview/PreviewSchemeHandler.h"
#include "Preview/PreviewView.h"

#include <QApplication>
#include <QDir>
#include <QScopeGuard>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Both texts are compared word for word with the hint label, so a new wording in the pane has to
// be repeated here.
const QString unsavedMessage = u"Verknüpfte Bilder und Stylesheets erscheinen, sobald die Datei gesichert ist."_s;
const QString noAccessMessage =
    u"Für verknüpfte Bilder und CSS-Dateien braucht die Vorschau Zugriff auf den Projektordner."_s;

// A pane on its own released folders (kept in a settings file of the test), with a folder
// dialog that answers `chosen`.
struct Fixture
{
    // Declared first and therefore destroyed last: the settings file of `store` lies in this
    // folder, `access` works on `store`, and `pane` on `access`. Members go in reverse order, so
    // the pane is gone before anything it uses.
    PreviewTest::Folder folder;
    std::unique_ptr<QSettings> store;
    std::unique_ptr<PreviewFolderAccess> access;
    // Read at the moment a dialog opens, so a test can change the answer between two requests.
    // While it is empty, the dialog returns no path.
    std::optional<QString> chosen;
    // Counts the dialogs that were opened, whether or not their answer was accepted.
    int dialogs = 0;
    std::unique_ptr<PreviewPane> pane;

    Fixture()
    {
        // A settings file inside the test's folder keeps the released folders apart from those in
        // the settings of whoever runs the test.
        store = std::make_unique<QSettings>(folder.path(u"settings.ini"_s), QSettings::IniFormat);
        access = std::make_unique<PreviewFolderAccess>(store.get());
        // The callback holds `this`, so a Fixture has to stay where it was built.
        access->setFolderDialog([this](const PreviewFolderAccess::FolderDialogRequest &) {
            ++dialogs;
            return chosen;
        });
        pane = std::make_unique<PreviewPane>(*access);
        pane->resize(640, 480);
        pane->show();
        // A window that does not appear leaves a warning and the test goes on; the checks that
        // follow decide the result.
        if (!QTest::qWaitForWindowExposed(pane.get()))
            qWarning("preview pane not exposed");
    }

    // These accessors look the widgets up by object name on each call. The names are a contract
    // with the pane: a widget renamed there is no longer found here.
    QWidget *bar() const { return pane->findChild<QWidget *>(u"previewHintBar"_s); }
    QString message() const { return pane->findChild<QLabel *>(u"previewHintMessage"_s)->text(); }
    PreviewElidedLabel *missingLine() const
    {
        return pane->findChild<PreviewElidedLabel *>(u"previewMissingResource"_s);
    }
    QPushButton *button() const { return pane->findChild<QPushButton *>(u"previewReleaseFolder"_s); }
    QWebEnginePage *page() const { return pane->view()->page(); }

    // Shows `html` for the document at `document` (empty: never saved) and waits for the page.
    bool show(const QString &html, const QString &document)
    {
        // Waits for pageUpdated, which also follows a change made in place without a load. The
        // wait counts signals that arrive after both setters have returned, so a call that changes
        // nothing runs into the 20 seconds and gives false.
        QSignalSpy ready(pane->view(), &PreviewView::pageUpdated);
        pane->setDocumentPath(document);
        pane->setHtml(html);
        return ready.wait(20000);
    }
};

// Counts how often `widget` is hidden.
struct HideCounter : QObject
{
    explicit HideCounter(QWidget *widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        count += event->type() == QEvent::Hide;
        return false;
    }
    int count = 0;
};

} // namespace

class PreviewPaneTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void hintBarStates_data();
    void hintBarStates();
    void siteComesFromTheInnermostReleasedFolder();
    void releasingTheFolderRemovesTheHintAndReloads();
    void missingResourceLineNamesTheFirstOnly();
    void pageEditsReachTheWindowWithoutReload();
    void refusedEditReloadsAndSaysSo();
    void largePageWaitsForALongerPauseAndSaysSo();
    void textsFollowTheInterfaceLanguage();
    void reloadReadsTheSourceAndTheDiskAgain();
    void phpHint_data();
    void phpHint();
    void phpPageRunsWithConsent();
    void phpFailureKeepsTheLastGoodPage();
    void phpWithoutPhpCgiSaysHowToInstallIt();
    void phpPagesTheSiteLinksRunWithTheSessionsCookie();
};

void PreviewPaneTest::hintBarStates_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("released");
    QTest::addColumn<QString>("message"); // empty: no bar
    QTest::addColumn<bool>("button");

    QTest::newRow("no reference, never saved: no bar") << u"<p>Nur Text</p>"_s << false << false << QString() << false;
    QTest::newRow("remote image, anchor and mail links only: no bar")
        << u"<img src=\"https://example.invalid/a.png\"><a href=\"#oben\">o</a><a href='mailto:a@b.c'>m</a>"_s << true
        << false << QString() << false;
    QTest::newRow("upper-case relative image, never saved: unsaved, no button")
        << u"<IMG SRC='bild.png'>"_s << false << false << unsavedMessage << false;
    QTest::newRow("root-relative stylesheet not served, saved, no released folder: no access with button")
        << u"<link rel=stylesheet href=\"/css/fehlt.css\">"_s << true << false << noAccessMessage << true;
    // The document's own folder serves it: nothing is missing, nothing to release.
    QTest::newRow("stylesheet its own folder serves, no released folder: no bar")
        << u"<link rel=stylesheet href=\"/css/site.css\">"_s << true << false << QString() << false;
    // A link to another page is nothing the page loads.
    QTest::newRow("link to another page only, saved: no bar")
        << u"<a href=\"kontakt.html\">Kontakt</a>"_s << true << false << QString() << false;
    QTest::newRow("saved inside a released folder: no bar")
        << u"<link rel=stylesheet href=\"/css/site.css\">"_s << true << true << QString() << false;
}

void PreviewPaneTest::hintBarStates()
{
    QFETCH(QString, html);
    QFETCH(bool, saved);
    QFETCH(bool, released);
    QFETCH(QString, message);
    QFETCH(bool, button);
    Fixture f;
    const QString document = f.folder.write(u"site/index.html"_s, "");
    f.folder.write(u"site/css/site.css"_s, "");
    f.folder.write(u"site/bild.png"_s, PreviewTest::pngImage(2, 2));
    if (released) {
        f.chosen = f.folder.path(u"site"_s);
        QVERIFY(f.access->requestAccessFor(document));
    }
    QVERIFY(f.show(html, saved ? document : QString()));

    QCOMPARE(f.bar()->isVisibleTo(f.pane.get()), !message.isEmpty());
    QCOMPARE(f.pane->obstacle().has_value(), !message.isEmpty());
    if (message.isEmpty())
        return;
    QCOMPARE(f.message(), message);
    QCOMPARE(f.button()->isVisibleTo(f.pane.get()), button);
    QCOMPARE(f.button()->text(), u"Ordner freigeben …"_s);
    QCOMPARE(f.missingLine()->isVisibleTo(f.pane.get()), saved);

    // One line beside its button, however narrow the column (half of an 800 pixel window):
    // shortened at its end, the whole message in its tool tip.
    f.pane->resize(400, 480);
    auto *label = f.pane->findChild<PreviewElidedLabel *>(u"previewHintMessage"_s);
    QTRY_COMPARE(f.pane->width(), 400);
    QTRY_VERIFY(label->height() < 2 * label->fontMetrics().height());
    QVERIFY(label->isElided());
    QVERIFY(label->elidedText().endsWith(u'…'));
    QCOMPARE(label->toolTip(), message);
    if (button) {
        const QRect text = label->geometry(), release = f.button()->geometry();
        QVERIFY(text.top() < release.bottom() && release.top() < text.bottom());
    }
    // The bar sits above the page, which starts below it.
    QVERIFY(f.pane->view()->geometry().top() >= f.bar()->geometry().bottom());
}

// Takes one document through three states, each with another root: no site, the document's own
// folder, a released folder. The root decides what "/css/site.css" means.
void PreviewPaneTest::siteComesFromTheInnermostReleasedFolder()
{
    Fixture f;
    const QString document = f.folder.write(u"site/blog/post.html"_s, "");
    // The colour occurs nowhere else, so finding it in the computed style proves that this very
    // file was served.
    f.folder.write(u"site/css/site.css"_s, "p { color: rgb(4, 5, 6); }");
    const QString html = u"<link rel=stylesheet href=\"/css/site.css\"><p id=p>x</p>"_s;

    // Never saved: no site, the text alone.
    QVERIFY(f.show(html, QString()));
    QVERIFY(!f.pane->site());
    QCOMPARE(f.page()->url(), QUrl(u"lkpreview://dokument/"_s));

    // Saved below no released folder: its own folder serves, root-relative paths miss.
    QVERIFY(f.show(html, document));
    // With site/blog as the root, "/css/site.css" would be site/blog/css/site.css, which does not
    // exist.
    QCOMPARE(f.pane->site()->root(), f.folder.path(u"site/blog"_s));
    QCOMPARE(f.pane->site()->documentPath(), u"post.html"_s);

    // Released folders: the innermost that contains the document.
    f.chosen = f.folder.path();
    QVERIFY(f.access->requestAccessFor(document));
    // The outer folder already contains the document, yet a second request asks again and adds the
    // inner folder. The root checked below tells the two apart.
    f.chosen = f.folder.path(u"site"_s);
    QSignalSpy ready(f.pane->view(), &PreviewView::pageReady);
    QVERIFY(f.access->requestAccessFor(document));
    QVERIFY(ready.wait(20000));
    QCOMPARE(f.pane->site()->root(), f.folder.path(u"site"_s));
    // The path in the URL is relative to the root: post.html while site/blog was the root,
    // blog/post.html now that it is site.
    QCOMPARE(f.page()->url(), QUrl(u"lkpreview://dokument/blog/post.html"_s));
    QCOMPARE(PreviewTest::evaluate(f.page(), u"getComputedStyle(document.getElementById('p')).color"_s)->toString(),
             u"rgb(4, 5, 6)"_s);
}

void PreviewPaneTest::releasingTheFolderRemovesTheHintAndReloads()
{
    Fixture f;
    const QString document = f.folder.write(u"site/blog/post.html"_s, "");
    f.folder.write(u"site/css/site.css"_s, "p { color: rgb(7, 8, 9); }");
    QVERIFY(f.show(u"<link rel=stylesheet href=\"/css/site.css\"><p id=p>x</p>"_s, document));
    QCOMPARE(f.message(), noAccessMessage);

    // A folder that does not contain the document changes nothing.
    f.chosen = f.folder.path(u"elsewhere"_s);
    // The folder is created, so the refusal comes from its place and not from a path that does not
    // exist.
    QDir().mkpath(*f.chosen);
    QTest::mouseClick(f.button(), Qt::LeftButton);
    // The replaced dialog answers inside the click, so the count and the unchanged state can be
    // compared without waiting.
    QCOMPARE(f.dialogs, 1);
    QVERIFY(f.bar()->isVisibleTo(f.pane.get()));
    QVERIFY(f.access->releasedFolders().isEmpty());

    // Created after the refused choice, so the signal awaited below belongs to the folder that was
    // accepted.
    QSignalSpy ready(f.pane->view(), &PreviewView::pageReady);
    f.chosen = f.folder.path(u"site"_s);
    QTest::mouseClick(f.button(), Qt::LeftButton);
    QCOMPARE(f.dialogs, 2);
    // The bar goes as soon as the folder is released, before the page has been loaded again.
    QVERIFY(!f.bar()->isVisibleTo(f.pane.get()));
    QVERIFY(ready.wait(20000));
    QCOMPARE(f.pane->site()->root(), f.folder.path(u"site"_s));
    QCOMPARE(PreviewTest::evaluate(f.page(), u"getComputedStyle(document.getElementById('p')).color"_s)->toString(),
             u"rgb(7, 8, 9)"_s);
}

void PreviewPaneTest::missingResourceLineNamesTheFirstOnly()
{
    Fixture f;
    const QString document = f.folder.write(u"site/blog/post.html"_s, "");
    // Loaded one after the other, so that the order of the reports is known.
    const QString html = u"<img src=\"bilder/eine/sehr/lange/verschachtelte/ablage/der/kopfgrafik.png\">"
                         u"<script>addEventListener('load', () => { const i = new Image();"
                         u" i.src = 'zweites.png'; document.body.appendChild(i); });</script>"_s;
    QVERIFY(f.show(html, document));
    const QString first = u"bilder/eine/sehr/lange/verschachtelte/ablage/der/kopfgrafik.png"_s;
    QTRY_COMPARE_WITH_TIMEOUT(f.pane->view()->schemeHandler().missingResources().size(), 2, 10000);
    QCOMPARE(f.pane->missingResource(), first);
    QVERIFY(f.missingLine()->isVisibleTo(f.pane.get()));
    QCOMPARE(f.missingLine()->text(), u"Nicht gefunden: "_s + first);

    // Too narrow for the whole line: it is shortened at its head, the end of the path stays.
    // (The bar holds to one line, so the column may be narrower than the path and the buttons
    // together; at this width the file's name still shows.)
    f.pane->resize(420, 480);
    QTRY_VERIFY(f.missingLine()->width() < f.missingLine()->fontMetrics().horizontalAdvance(f.missingLine()->text()));
    QVERIFY(f.missingLine()->elidedText().startsWith(u'…'));
    QVERIFY(f.missingLine()->elidedText().endsWith(u"grafik.png"_s));

    // Another site (its parent folder released): the line goes, and the first report of the new
    // site takes its place.
    QSignalSpy ready(f.pane->view(), &PreviewView::pageReady);
    f.chosen = f.folder.path(u"site"_s);
    QVERIFY(f.access->requestAccessFor(document));
    QVERIFY(!f.pane->missingResource() || f.pane->missingResource()->startsWith(u"blog/"_s));
    QVERIFY(ready.wait(20000));
    QTRY_COMPARE_WITH_TIMEOUT(f.pane->missingResource(), u"blog/"_s + first, 10000);
}

void PreviewPaneTest::pageEditsReachTheWindowWithoutReload()
{
    Fixture f;
    QVERIFY(f.show(u"<p id=p>Hallo Welt</p>"_s, QString()));
    QSignalSpy merged(f.pane.get(), &PreviewPane::htmlChanged);
    // Created after the first load, so its count has to stay at zero through both edits.
    QSignalSpy started(f.page(), &QWebEnginePage::loadStarted);

    PreviewTest::evaluate(f.page(),
                          u"(function () { const range = document.createRange();"
                          u" range.setStart(document.getElementById('p').firstChild, 5);"
                          u" getSelection().removeAllRanges(); getSelection().addRange(range); })()"_s);
    f.pane->view()->setFocus();
    // Key events go to the focus proxy, the inner widget through which the web engine takes its
    // input. The caret stands at offset 5, right after "Hallo".
    QTest::keyClicks(f.pane->view()->focusProxy(), u","_s);
    QTRY_COMPARE_WITH_TIMEOUT(merged.count(), 1, 10000);
    QCOMPARE(merged.at(0).at(0).toString(), u"<p id=p>Hallo, Welt</p>"_s);
    QCOMPARE(f.pane->html(), u"<p id=p>Hallo, Welt</p>"_s);

    // The window hands it back, at once and again after its debounce: the page stays.
    f.pane->setHtml(u"<p id=p>Hallo, Welt</p>"_s);
    f.pane->setHtml(u"<p id=p>Hallo, Welt</p>"_s);
    // The caret is not placed again. "!" lands behind the comma only if the page, and the caret in
    // it, outlived both calls of setHtml.
    QTest::keyClicks(f.pane->view()->focusProxy(), u"!"_s);
    QTRY_COMPARE_WITH_TIMEOUT(merged.count(), 2, 10000);
    QCOMPARE(merged.at(1).at(0).toString(), u"<p id=p>Hallo,! Welt</p>"_s);
    QCOMPARE(started.count(), 0);
}

void PreviewPaneTest::largePageWaitsForALongerPauseAndSaysSo()
{
    const QString notice = u"Die Seite ist groß: Die Vorschau folgt erst nach einer längeren Schreibpause."_s;
    const auto shown = [](Fixture &f) {
        return PreviewTest::evaluate(f.page(), u"document.getElementById('p').textContent"_s)->toString();
    };
    Fixture f;
    QVERIFY(f.show(u"<p id=p>eins</p>"_s, QString()));
    PreviewView *view = f.pane->view();
    QSignalSpy started(f.page(), &QWebEnginePage::loadStarted);
    QSignalSpy updated(view, &PreviewView::pageUpdated);

    // An update that costs more than the page may take: the next ones wait, and the bar says so.
    view->setUpdateBudget(1e-6);
    f.pane->setHtml(u"<p id=p>zwei</p>"_s);
    QVERIFY(updated.wait(10000));
    QVERIFY(f.pane->saysLongerPause());
    QVERIFY(f.bar()->isVisibleTo(f.pane.get()));
    QCOMPARE(f.pane->findChild<QLabel *>(u"previewNotice"_s)->text(), notice);

    // Typing on: the page follows once the longer pause is over, not before.
    updated.clear();
    QElapsedTimer sinceLastChange;
    for (const char16_t *word : {u"drei", u"vier", u"fünf"}) {
        f.pane->setHtml(u"<p id=p>%1</p>"_s.arg(QString::fromUtf16(word)));
        sinceLastChange.start();
        QTest::qWait(PreviewView::longPauseMs / 2);
    }
    QCOMPARE(shown(f), u"zwei"_s);
    QVERIFY(updated.isEmpty());
    QVERIFY(updated.wait(10000));
    // (A coarse timer may fire a few per cent early.)
    QVERIFY(sinceLastChange.elapsed() >= PreviewView::longPauseMs * 9 / 10);
    QCOMPARE(shown(f), u"fünf"_s);

    // Cheap again: the bar forgets it after the next update.
    view->setUpdateBudget(PreviewView::updateBudgetMs);
    f.pane->setHtml(u"<p id=p>sechs</p>"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!f.pane->saysLongerPause(), 10000);
    QCOMPARE(shown(f), u"sechs"_s);
    QVERIFY(!f.bar()->isVisibleTo(f.pane.get()));
    QCOMPARE(started.count(), 0);
}

void PreviewPaneTest::refusedEditReloadsAndSaysSo()
{
    // The paragraph's text is made by a script, so no place in the source holds it.
    const QString source = u"<p id=p></p><script>document.getElementById('p').textContent = 'Vom ' + 'Skript';"
                           u"</script>"_s;
    // The script joins two strings, so "Vom Skript" as a whole does not occur in the source, not
    // even inside the script element.
    Fixture f;
    QVERIFY(f.show(source, QString()));
    QSignalSpy merged(f.pane.get(), &PreviewPane::htmlChanged);
    QSignalSpy ready(f.pane->view(), &PreviewView::pageReady);
    QVERIFY(!f.bar()->isVisible());

    PreviewTest::evaluate(f.page(),
                          u"(function () { const range = document.createRange();"
                          u" range.setStart(document.getElementById('p').firstChild, 3);"
                          u" getSelection().removeAllRanges(); getSelection().addRange(range); })()"_s);
    f.pane->view()->setFocus();
    QTest::keyClicks(f.pane->view()->focusProxy(), u"x"_s);
    // The page is loaded again to drop the typed "x"; the script then runs anew and restores its
    // text.
    QVERIFY(ready.wait(20000));
    QCOMPARE(PreviewTest::evaluate(f.page(), u"document.getElementById('p').textContent"_s)->toString(),
             u"Vom Skript"_s);
    QCOMPARE(merged.count(), 0);
    QCOMPARE(f.pane->notice(), PreviewPane::Notice::EditNotPlaced);
    QVERIFY(f.bar()->isVisible());
    QCOMPARE(f.pane->findChild<QLabel *>(u"previewNotice"_s)->text(),
             u"Die Änderung in der Seite ließ sich nicht in den Quelltext übernehmen. Die Vorschau zeigt wieder"
             u" den Quelltext."_s);

    // The next change from the editor takes the notice away.
    QVERIFY(f.show(source + u" "_s, QString()));
    // The blank added to the source makes it a different text. Unchanged text would not update the
    // page, and show() would time out.
    QVERIFY(!f.pane->notice());
    QVERIFY(!f.bar()->isVisible());
}

void PreviewPaneTest::textsFollowTheInterfaceLanguage()
{
    // A fixed system language makes the German texts below independent of the machine that runs
    // the test.
    Sprache::setSystemSprachenFuerTests(QStringList{u"de-DE"_s});
    // The language setting is static and outlives this test. The guard also runs when a failed
    // check returns early.
    const auto restore = qScopeGuard([] {
        Sprache::setGewaehlteKennung(QString());
        Sprache::setSystemSprachenFuerTests(std::nullopt);
    });
    Sprache::setGewaehlteKennung(QString());
    Fixture f;
    const QString document = f.folder.write(u"site/index.html"_s, "");
    QVERIFY(f.show(u"<img src=\"a.png\">"_s, document));
    // a.png was not written, so the bar has a missing resource to name in either language.
    QTRY_COMPARE(f.pane->missingResource(), u"a.png"_s);
    QCOMPARE(f.button()->text(), u"Ordner freigeben …"_s);

    Sprache::setGewaehlteKennung(u"en"_s);
    // Compared without a turn of the event loop in between: the open pane has to change its texts
    // during the call that sets the language.
    QCOMPARE(f.button()->text(), u"Grant Folder Access…"_s);
    QCOMPARE(f.message(), u"For linked images and CSS files, the preview needs access to the project folder."_s);
    QCOMPARE(f.missingLine()->text(), u"Not found: a.png"_s);
}

void PreviewPaneTest::reloadReadsTheSourceAndTheDiskAgain()
{
    Fixture f;
    const QString document = f.folder.write(u"site/index.html"_s, "");
    f.folder.write(u"site/site.css"_s, "p { color: rgb(1, 2, 3); }");
    const QString html = u"<link rel=stylesheet href=\"site.css\"><p id=p>Text</p><img src=\"fehlt.png\">"_s;
    QVERIFY(f.show(html, document));
    // The access hint for the missing image keeps its place through the reloads: the page
    // below it does not jump.
    QTRY_VERIFY(f.bar()->isVisible());
    HideCounter hides(f.bar());
    const auto color = [&] {
        return PreviewTest::evaluate(f.page(), u"getComputedStyle(document.getElementById('p')).color"_s)
            .value_or(QVariant())
            .toString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(color(), u"rgb(1, 2, 3)"_s, 10000);
    PreviewTest::evaluate(f.page(), u"window.mark = 'kept'"_s);

    // F5 with the keyboard in the page: a new page from the source, past the engine's memory.
    QSignalSpy ready(f.pane->view(), &PreviewView::pageReady);
    f.pane->view()->setFocus();
    QTRY_VERIFY(f.pane->view()->focusProxy()->hasFocus());
    QTest::keyClick(f.pane->view()->focusProxy(), Qt::Key_F5);
    QVERIFY(ready.wait(20000));
    QCOMPARE(PreviewTest::evaluate(f.page(), u"String(window.mark)"_s)->toString(), u"undefined"_s);
    QCOMPARE(PreviewTest::evaluate(f.page(), u"performance.getEntriesByType('navigation')[0].type"_s)->toString(),
             u"reload"_s);
    QCOMPARE(PreviewTest::evaluate(f.page(), u"document.getElementById('p').textContent"_s)->toString(), u"Text"_s);
    QCOMPARE(f.pane->html(), html);

    // The command does the same, with the files as they are on disk now.
    PreviewTest::evaluate(f.page(), u"window.mark = 'kept'"_s);
    QVERIFY(!f.folder.write(u"site/site.css"_s, "p { color: rgb(4, 5, 6); }").isEmpty());
    ready.clear();
    f.pane->reloadPage();
    QVERIFY(ready.wait(20000));
    QCOMPARE(PreviewTest::evaluate(f.page(), u"String(window.mark)"_s)->toString(), u"undefined"_s);
    QTRY_COMPARE_WITH_TIMEOUT(color(), u"rgb(4, 5, 6)"_s, 10000);
    QCOMPARE(f.pane->problems().count(), 1);
    QVERIFY(f.bar()->isVisible());
    QCOMPARE(hides.count, 0);
}

void PreviewPaneTest::phpHint_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<bool>("hint");

    // Which texts hold a block is the engine's (tst_previewresourcehints); here, what the bar does.
    QTest::newRow("a PHP block: the hint") << u"<p><?php echo $gruss; ?></p>"_s << true;
    QTest::newRow("no block, only the word: none") << u"<p>Die Seite nennt PHP.</p>"_s << false;
}

void PreviewPaneTest::phpHint()
{
    QFETCH(QString, html);
    QFETCH(bool, hint);
    const QString text = u"PHP wird in der Vorschau nicht ausgeführt."_s;
    Fixture f;
    QVERIFY(f.show(html, QString()));
    QCOMPARE(f.pane->saysPhpNotRun(), hint);
    QCOMPARE(f.bar()->isVisibleTo(f.pane.get()), hint);
    auto *notice = f.pane->findChild<QLabel *>(u"previewNotice"_s);
    QCOMPARE(notice->isVisibleTo(f.pane.get()) && notice->text().contains(text), hint);
    if (!hint)
        return;
    // A line of its own across the bar, above the access hint and its button: one line in half
    // of an 800 pixel window.
    f.pane->setDocumentPath(f.folder.write(u"site/index.html"_s, ""));
    f.pane->setHtml(html + u"<img src=\"fehlt.png\">"_s);
    f.pane->resize(400, 480);
    QTRY_VERIFY_WITH_TIMEOUT(f.pane->obstacle() == PreviewPane::Obstacle::NoAccess, 10000);
    QTRY_COMPARE(f.pane->width(), 400);
    QTRY_VERIFY(notice->height() < 2 * notice->fontMetrics().height());
    QVERIFY(notice->geometry().bottom() <= f.button()->geometry().top());
    // Not a dialog: the page stays in reach, and the hint goes with the last block.
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(f.show(u"<p>ohne</p>"_s, QString()));
    QVERIFY(!f.pane->saysPhpNotRun());
    QVERIFY(!f.bar()->isVisibleTo(f.pane.get()));
}

namespace {

QString bodyText(QWebEnginePage *page)
{
    return PreviewTest::evaluate(page, u"document.body ? document.body.innerText : ''"_s)
        .value_or(QVariant())
        .toString();
}

} // namespace

void PreviewPaneTest::phpPageRunsWithConsent()
{
    if (PreviewPhpRunner::systemProgram().isEmpty())
        QSKIP("php-cgi is not installed");
    Fixture f;
    f.folder.write(u"site/teile/kopf.php"_s, "<?php echo '<h1>Kopf ' . basename(__DIR__) . '</h1>';");
    const QString document = f.folder.write(u"site/index.php"_s, "saved text differs");
    const QString source = u"<?php include 'teile/kopf.php'; ?>\n<p>Hallo <?= 6 * 7 ?></p>\n"_s;
    const QStringList before = TestSupport::folderListing(f.folder.path(u"site"_s));

    // Asked first: the page shows the text as it stands, with the PHP blocks not run.
    QVERIFY(f.show(source, document));
    QCOMPARE(f.pane->phpState(), PreviewPane::PhpState::Asking);
    auto *phpBar = f.pane->findChild<QWidget *>(u"previewPhpBar"_s);
    QVERIFY(phpBar->isVisibleTo(f.pane.get()));
    QCOMPARE(f.pane->findChild<QLabel *>(u"previewPhpMessage"_s)->text(),
             u"Diese Seite enthält PHP. PHP-Code ausführen?"_s);
    QVERIFY(!f.pane->saysPhpNotRun());
    QVERIFY(!bodyText(f.page()).contains(u"42"_s));

    // "Ausführen": the editor's text runs (not the file on disk), from the page's own folder.
    QSignalSpy updated(f.pane->view(), &PreviewView::pageUpdated);
    f.pane->findChild<QPushButton *>(u"previewPhpAllow"_s)->click();
    QCOMPARE(f.pane->phpState(), PreviewPane::PhpState::Allowed);
    QVERIFY(!phpBar->isVisibleTo(f.pane.get()));
    QTRY_VERIFY_WITH_TIMEOUT(bodyText(f.page()).contains(u"Hallo 42"_s), 20000);
    QVERIFY(bodyText(f.page()).contains(u"Kopf teile"_s));
    QVERIFY(f.pane->showsPhpOutput());
    QCOMPARE(f.store->value(u"previewPhpAllowedSites"_s).toStringList(), QStringList{f.folder.path(u"site"_s)});
    // The output is no source: the page cannot be edited.
    QTRY_COMPARE(PreviewTest::evaluate(f.page(), u"document.designMode"_s).value_or(QVariant()).toString(), u"off"_s);

    // An edit runs again and follows in place.
    f.pane->setHtml(u"<?php include 'teile/kopf.php'; ?>\n<p>Hallo <?= 6 * 8 ?></p>\n"_s);
    QTRY_VERIFY_WITH_TIMEOUT(bodyText(f.page()).contains(u"Hallo 48"_s), 20000);

    // Remembered for the site: another pane runs it at once; "Nicht jetzt" through the menu's
    // switch shows the text again and says that PHP is not run.
    PreviewPane second(*f.access);
    second.setDocumentPath(document);
    second.setHtml(source);
    QCOMPARE(second.phpState(), PreviewPane::PhpState::Allowed);
    f.pane->setPhpAllowed(false);
    QCOMPARE(f.pane->phpState(), PreviewPane::PhpState::Declined);
    QCOMPARE(second.phpState(), PreviewPane::PhpState::Declined);
    QVERIFY(f.pane->saysPhpNotRun());
    QVERIFY(!f.pane->showsPhpOutput());
    QTRY_VERIFY_WITH_TIMEOUT(!bodyText(f.page()).contains(u"Hallo 4"_s), 20000);
    QTRY_COMPARE(PreviewTest::evaluate(f.page(), u"document.designMode"_s).value_or(QVariant()).toString(), u"on"_s);
    QTRY_COMPARE(second.phpRunsUnderway(), 0);
    QTRY_COMPARE(f.pane->phpRunsUnderway(), 0);
    QCOMPARE(TestSupport::folderListing(f.folder.path(u"site"_s)), before);
}

void PreviewPaneTest::phpFailureKeepsTheLastGoodPage()
{
    if (PreviewPhpRunner::systemProgram().isEmpty())
        QSKIP("php-cgi is not installed");
    using Kind = PreviewProblems::Problem::Kind;
    Fixture f;
    const QString document = f.folder.write(u"site/seite.php"_s, "");
    f.access->setPhpAllowed(f.folder.path(u"site"_s), true);

    // No good page yet: PHP's own message shows in the page, and "Probleme" lists it at its line.
    f.pane->setDocumentPath(document);
    f.pane->setHtml(u"<p>vorher</p>\n<?php\nkaputt();\n"_s);
    QTRY_VERIFY_WITH_TIMEOUT(bodyText(f.page()).contains(u"Call to undefined function kaputt()"_s), 20000);
    QTRY_VERIFY(!f.pane->problems().problems().isEmpty());
    PreviewProblems::Problem fatal = f.pane->problems().problems().first();
    QCOMPARE(fatal.kind, Kind::PhpError);
    QCOMPARE(fatal.source, u"seite.php"_s);
    QCOMPARE(fatal.line, 3);
    QSignalSpy opened(f.pane.get(), &PreviewColumn::sourceRequested);
    f.pane->showProblemSource(fatal);
    QCOMPARE(opened.count(), 1);
    QCOMPARE(opened.first().at(1).toInt(), 3);

    // A good run replaces it and its problem; a warning is listed with the page.
    f.pane->setHtml(u"<p>gut <?= $fehlt ?? 'ja' ?></p>\n<?php echo $nie;\n"_s);
    QTRY_VERIFY_WITH_TIMEOUT(bodyText(f.page()).contains(u"gut ja"_s), 20000);
    QTRY_COMPARE(f.pane->problems().count(), 1);
    QCOMPARE(f.pane->problems().problems().first().kind, Kind::PhpWarning);
    QCOMPARE(f.pane->problems().problems().first().line, 2);

    // A failing run keeps that page and lists why.
    f.pane->setHtml(u"<p>neu</p><?php\n\nwhile (; ?>"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!f.pane->problems().problems().isEmpty()
                                 && f.pane->problems().problems().first().kind == Kind::PhpError,
                             20000);
    QCOMPARE(f.pane->problems().problems().first().line, 3);
    QVERIFY(bodyText(f.page()).contains(u"gut ja"_s));
    QVERIFY(!bodyText(f.page()).contains(u"neu"_s));
}

void PreviewPaneTest::phpWithoutPhpCgiSaysHowToInstallIt()
{
    const QByteArray path = qgetenv("PATH");
    Fixture f;
    const QString document = f.folder.write(u"site/index.php"_s, "");
    qputenv("PATH", f.folder.path().toUtf8());
    QVERIFY(f.show(u"<p><?= 'x' ?></p>"_s, document));
    const PreviewPane::PhpState state = f.pane->phpState();
    const bool saysNotRun = f.pane->saysPhpNotRun();
    const QString notice = f.pane->findChild<QLabel *>(u"previewNotice"_s)->text();
    qputenv("PATH", path);
    QCOMPARE(state, PreviewPane::PhpState::Unavailable);
    QVERIFY(saysNotRun);
    QCOMPARE(notice, u"php-cgi ist nicht installiert: sudo apt install php-cgi"_s);
    QVERIFY(!f.pane->findChild<QWidget *>(u"previewPhpBar"_s)->isVisibleTo(f.pane.get()));
}

void PreviewPaneTest::phpPagesTheSiteLinksRunWithTheSessionsCookie()
{
    if (PreviewPhpRunner::systemProgram().isEmpty())
        QSKIP("php-cgi is not installed");
    Fixture f;
    f.folder.write(u"site/zwei.php"_s,
                   "<?php session_start(); echo 'zwei ', htmlspecialchars($_GET['x']), ' ', "
                   "$_SESSION['n'] ?? 'leer';");
    f.folder.write(u"site/weg.php"_s, "<?php header('Location: zwei.php?x=umgeleitet');");
    const QString document = f.folder.write(u"site/index.php"_s, "");
    const QStringList before = TestSupport::folderListing(f.folder.path(u"site"_s));
    f.access->setPhpAllowed(f.folder.path(u"site"_s), true);
    f.pane->setDocumentPath(document);
    f.pane->setHtml(u"<?php session_start(); $_SESSION['n'] = 'gemerkt'; ?><p>eins</p>"_s);
    QTRY_VERIFY_WITH_TIMEOUT(bodyText(f.page()).contains(u"eins"_s), 20000);

    // A page of the site that the page asks for runs from disk, with the query and the
    // preview's session; a redirect is followed.
    const auto fetched = [&f](const QString &address) {
        return PreviewTest::awaitPromise(f.page(),
                                         u"new Promise((ok, no) => { const r = new XMLHttpRequest(); "
                                         u"r.onload = () => ok(r.responseText); r.onerror = () => no('failed'); "
                                         u"r.open('GET', '%1'); r.send(); })"_s.arg(address));
    };
    QCOMPARE(fetched(u"zwei.php?x=%3C5%3E"_s), std::optional<QString>(u"zwei &lt;5&gt; gemerkt"_s));
    QCOMPARE(fetched(u"weg.php"_s), std::optional<QString>(u"zwei umgeleitet gemerkt"_s));
    QTRY_COMPARE(f.pane->phpRunsUnderway(), 0);
    QCOMPARE(TestSupport::folderListing(f.folder.path(u"site"_s)), before);
}

LARKSPUR_WEBENGINE_TEST_MAIN(PreviewPaneTest)

#include "tst_previewpane.moc"
