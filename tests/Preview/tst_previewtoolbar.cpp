// The preview's toolbar: the width the page is laid out at, zoom by Ctrl+wheel, and the list of
// what went wrong on the page.

#include "PreviewTestSupport.h"

#include "Preview/PreviewFolderAccess.h"
#include "Preview/PreviewPane.h"
#include "Preview/PreviewProblems.h"
#include "Preview/PreviewView.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWheelEvent>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A pane in a window of its own, 640 pixels wide unless the test says otherwise. The pane takes
// the access by reference and the access takes the store's pointer, so the order of the members
// counts: destruction runs backwards, from the pane to the folder that holds the settings file.
struct Fixture
{
    PreviewTest::Folder folder;
    std::unique_ptr<QSettings> store;
    std::unique_ptr<PreviewFolderAccess> access;
    std::unique_ptr<PreviewPane> pane;

    explicit Fixture(int width = 640)
    {
        store = std::make_unique<QSettings>(folder.path(u"settings.ini"_s), QSettings::IniFormat);
        access = std::make_unique<PreviewFolderAccess>(store.get());
        pane = std::make_unique<PreviewPane>(*access);
        pane->resize(width, 480);
        pane->show();
        if (!QTest::qWaitForWindowExposed(pane.get()))
            qWarning("preview pane not exposed");
    }

    QWebEnginePage *page() const { return pane->view()->page(); }
    // -1 stands for a script that gave no value, so that a retried comparison goes on trying
    // instead of reading an empty optional.
    int innerWidth() const { return PreviewTest::evaluate(page(), u"window.innerWidth"_s).value_or(-1).toInt(); }
    bool show(const QString &html, const QString &document)
    {
        // wait() answers true for a signal that comes while it runs, so pageReady has to arrive
        // through the event loop. An empty document path stands for a page never saved.
        QSignalSpy ready(pane->view(), &PreviewView::pageReady);
        pane->setDocumentPath(document);
        pane->setHtml(html);
        return ready.wait(20000);
    }
    QToolButton *count() const { return pane->findChild<QToolButton *>(u"previewProblemCount"_s); }
};

// One notch of the wheel (120 units) over the middle of the target. sendEvent() delivers it before
// it returns, so a caller can look at the zoom straight away.
void wheel(QWidget *target, Qt::KeyboardModifiers modifiers)
{
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, modifiers, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(target, &event);
}

} // namespace

class PreviewToolBarTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pageWidths_data();
    void pageWidths();
    void ctrlWheelZooms();
    void problemsOfThePage();
    void problemsOpenTheirSource_data();
    void problemsOpenTheirSource();
};

void PreviewToolBarTest::pageWidths_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("viewWidth");
    QTest::addColumn<double>("scale");

    // A width of 0 follows the column. Otherwise the view is as wide as the smaller of the two,
    // and a page wider than the column is scaled by column / width: 640 / 1024 = 0.625 and 720 /
    // 1440 = 0.5.
    QTest::newRow("Fenster: the column's width") << 640 << 0 << 640 << 1.0;
    QTest::newRow("360 in a wider column: its own width, in the middle") << 640 << 360 << 360 << 1.0;
    QTest::newRow("1024 in a narrower column: scaled down to fit") << 640 << 1024 << 640 << 0.625;
    QTest::newRow("1440 in a narrower column") << 720 << 1440 << 720 << 0.5;
}

void PreviewToolBarTest::pageWidths()
{
    QFETCH(int, column);
    QFETCH(int, width);
    QFETCH(int, viewWidth);
    QFETCH(double, scale);
    Fixture f(column);
    QVERIFY(f.show(u"<p>Breite</p>"_s, QString()));

    // For 360 in a column of 640 the view is to start at (640 - 360) / 2 = 140. Its y and height
    // are compared with themselves, so the test does not depend on the toolbar's height.
    f.pane->setPageWidth(width);
    // In the middle of the column.
    QTRY_COMPARE(f.pane->view()->geometry(),
                 QRect((column - viewWidth) / 2, f.pane->view()->y(), viewWidth, f.pane->view()->height()));
    QCOMPARE(f.pane->view()->zoomFactor(), scale);
    // The page is laid out at the chosen width (to a pixel of rounding).
    const int expected = width > 0 ? width : column;
    // innerWidth counts CSS pixels, the view's width divided by its scale: 640 / 0.625 = 1024. The
    // engine lays the page out later than the widget is resized, hence the retries.
    QTRY_VERIFY2(std::abs(f.innerWidth() - expected) <= 1, qPrintable(QString::number(f.innerWidth())));

    // The menu names the choice.
    QToolButton *button = f.pane->findChild<QToolButton *>(u"previewWidth"_s);
    QCOMPARE(button->text(), width > 0 ? QString::number(width) + u" px"_s : u"Fenster"_s);
}

void PreviewToolBarTest::ctrlWheelZooms()
{
    Fixture f;
    QVERIFY(f.show(u"<p>Zoom</p>"_s, QString()));
    // Qt WebEngine takes mouse and key input in a child widget, which the view names as its focus
    // proxy, so the wheel event has to go there.
    QWidget *input = f.pane->view()->focusProxy();
    QVERIFY(input);

    wheel(input, Qt::NoModifier);
    QCOMPARE(f.pane->zoom(), 1.0);
    wheel(input, Qt::ControlModifier);
    QCOMPARE(f.pane->zoom(), 1.1);
    QCOMPARE(f.pane->view()->zoomFactor(), 1.1);
    QTRY_VERIFY(std::abs(f.innerWidth() - qRound(640 / 1.1)) <= 1);

    // Zoomed in at a fixed width, the page keeps its width and the view grows up to the column.
    f.pane->setPageWidth(360);
    // 360 * 1.1 = 396 still fits into 640, so the view takes 396 pixels, starts at (640 - 396) / 2
    // = 122, and the page still sees 360.
    QTRY_COMPARE(f.pane->view()->width(), qRound(360 * 1.1));
    QTRY_COMPARE(f.pane->view()->x(), (640 - qRound(360 * 1.1)) / 2);
    QTRY_VERIFY(std::abs(f.innerWidth() - 360) <= 1);
}

void PreviewToolBarTest::problemsOfThePage()
{
    Fixture f;
    const QString document = f.folder.write(u"site/index.html"_s, "");
    const QString page = u"<img src=\"fehlt1.png\"><img src=\"fehlt2.png\">\n"
                         u"<script>console.warn('Vorsicht');\nnichtDa();</script>"_s;
    QVERIFY(f.show(page, document));
    // Failed loads and console messages arrive apart from pageReady, so the test waits until the
    // two images, the error and the warning are there.
    QTRY_COMPARE_WITH_TIMEOUT(f.pane->problems().count(), 4, 10000);

    using Kind = PreviewProblems::Problem::Kind;
    QList<PreviewProblems::Problem> problems = f.pane->problems().problems();
    std::sort(problems.begin(), problems.end(), [](const auto &a, const auto &b) { return a.kind < b.kind; });
    QCOMPARE(problems[0], (PreviewProblems::Problem{Kind::Missing, u"fehlt1.png"_s, QString(), 0}));
    QCOMPARE(problems[1], (PreviewProblems::Problem{Kind::Missing, u"fehlt2.png"_s, QString(), 0}));
    QCOMPARE(problems[2].kind, Kind::Error);
    QVERIFY2(problems[2].text.contains(u"nichtDa"_s), qPrintable(problems[2].text));
    QCOMPARE(problems[2].source, u"index.html"_s);
    QCOMPARE(problems[2].line, 3);
    QCOMPARE(problems[3], (PreviewProblems::Problem{Kind::Warning, u"Vorsicht"_s, u"index.html"_s, 2}));

    // The toolbar counts them and opens the list; the hint bar, which offers to release the
    // folder, leaves that to the toolbar.
    QVERIFY(f.count()->isVisibleTo(f.pane.get()));
    QCOMPARE(f.count()->text(), u"4"_s);
    auto *fromBar = f.pane->findChild<QPushButton *>(u"previewProblemsHint"_s);
    QVERIFY(f.pane->findChild<QPushButton *>(u"previewReleaseFolder"_s)->isVisibleTo(f.pane.get()));
    QVERIFY(!fromBar->isVisibleTo(f.pane.get()));
    f.count()->click();
    QVERIFY(f.pane->problemsList());
    // This pointer is used again after the next load, which shows that the open list is refilled
    // and not replaced.
    QListWidget *list = f.pane->problemsList()->list();
    QCOMPARE(list->count(), 4);
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        lines.append(list->item(i)->text());
    QVERIFY(lines.contains(u"Nicht gefunden: fehlt1.png"_s));
    QVERIFY(lines.contains(u"Warnung: Vorsicht\nindex.html, Zeile 2"_s));

    // A new load starts afresh, and the open list follows.
    QVERIFY(f.show(u"<p>Alles gut</p>"_s, document));
    QCOMPARE(f.pane->problems().count(), 0);
    QVERIFY(!f.count()->isVisibleTo(f.pane.get()));
    // An empty list still holds one row, the one that says so.
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->item(0)->text(), u"Keine Probleme"_s);
}

void PreviewToolBarTest::problemsOpenTheirSource_data()
{
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("entry"); // the start of the problem's entry in the list
    QTest::addColumn<QString>("file");  // the file asked for, below the site; empty: the document
    QTest::addColumn<int>("line");      // -1: nothing is asked for
    QTest::addColumn<bool>("byKey");    // Return, else a double-click

    const QString script = u"<p>Text</p>\n<script>\nnichtDa();\n</script>"_s;
    QTest::newRow("error in the page's own script, by Return")
        << true << script << u"JavaScript-Fehler"_s << QString() << 3 << true;
    QTest::newRow("error in the script of a page never saved, by double-click")
        << false << script << u"JavaScript-Fehler"_s << QString() << 3 << false;
    QTest::newRow("error in a script file of the site: that file")
        << true << u"<p>Text</p>\n<script src=\"js/fehler.js\"></script>"_s << u"JavaScript-Fehler"_s
        << u"js/fehler.js"_s << 2 << true;
    QTest::newRow("missing image: where the page names it")
        << true << u"<p>Text</p>\n\n<img src=\"../site/bilder/weg.png\">"_s << u"Nicht gefunden"_s << QString() << 3
        << false;
    QTest::newRow("missing image: its name, not the end of a longer one")
        << true << u"<p>Text: anderweg.png</p>\n<img src=\"weg.png\">"_s << u"Nicht gefunden"_s << QString() << 2
        << true;
    QTest::newRow("image named only by a stylesheet: nothing")
        << true << u"<link rel=stylesheet href=\"css/bild.css\"><p>Text</p>"_s << u"Nicht gefunden"_s << QString() << -1
        << true;
}

void PreviewToolBarTest::problemsOpenTheirSource()
{
    QFETCH(bool, saved);
    QFETCH(QString, html);
    QFETCH(QString, entry);
    QFETCH(QString, file);
    QFETCH(int, line);
    QFETCH(bool, byKey);

    Fixture f;
    const QString document = f.folder.write(u"site/index.html"_s, "");
    f.folder.write(u"site/js/fehler.js"_s, "// Zeile eins\nnichtDa();\n");
    f.folder.write(u"site/css/bild.css"_s, "body { background: url(weg.png); }");
    QSignalSpy asked(f.pane.get(), &PreviewColumn::sourceRequested);
    QVERIFY(f.show(html, saved ? document : QString()));
    f.pane->showProblems();
    QListWidget *list = f.pane->problemsList()->list();
    QVERIFY(QTest::qWaitForWindowExposed(f.pane->problemsList()));
    // Looks the entry up anew at each call, since problems can come in after the page is ready; -1
    // until it is there. The start of the text is enough, as the engine words the rest.
    const auto row = [&] {
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->text().startsWith(entry))
                return i;
        }
        return -1;
    };
    QTRY_VERIFY_WITH_TIMEOUT(row() >= 0, 10000);
    QListWidgetItem *item = list->item(row());
    list->setCurrentItem(item);
    if (byKey) {
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Return);
    } else {
        // As the window system sends it: a click, then the second press as a double-click.
        const QPoint at = list->visualItemRect(item).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    }
    if (line < 0) {
        // The request is expected from within the key press or the double-click, so a count of 0
        // right after it is an answer.
        QCOMPARE(asked.count(), 0);
        return;
    }
    // One request in all: the click that comes before the double-click asks for nothing.
    QCOMPARE(asked.count(), 1);
    // An empty path means the document itself, whether saved or not; a file of the site comes with
    // its full path.
    QCOMPARE(asked.at(0).at(0).toString(), file.isEmpty() ? QString() : f.folder.path(u"site/"_s + file));
    QCOMPARE(asked.at(0).at(1).toInt(), line);
}

LARKSPUR_WEBENGINE_TEST_MAIN(PreviewToolBarTest)
#include "tst_previewtoolbar.moc"
