// Code and page scrolling together in a document window, with a real page offscreen: the side the
// reader scrolls leads, the other follows once, and nothing comes back.

#include "PreviewTestSupport.h"

#include "EditorView/IndentingTextView.h"
#include "Larkspur/ContentView.h"
#include "LarkspurDocument/HTMLDocument.h"
#include "Preview/PreviewPane.h"
#include "Preview/PreviewView.h"
#include "Settings/AppSettings.h"

#include <QApplication>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QWheelEvent>

#include <memory>

using namespace Qt::StringLiterals;
using namespace PreviewTest;

namespace {

constexpr int paragraphs = 240;
// The line of the editor (0-based) that holds paragraph `n`.
constexpr int firstParagraphLine = 6;

// A long page: one paragraph of fixed height on each line, so that every line of the code has
// an element of its own in the page.
QString longPage()
{
    QString html = u"<!DOCTYPE html>\n<html>\n<head>\n<style>p { height: 40px; margin: 0 0 8px; }</style>\n"
                   u"</head>\n<body>\n"_s;
    for (int n = 0; n < paragraphs; ++n)
        html += u"<p id=p%1>Absatz %1</p>\n"_s.arg(n);
    return html + u"</body>\n</html>\n"_s;
}

void wheel(QWidget *target, int notches)
{
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

struct Window
{
    QTemporaryDir folder;
    std::unique_ptr<QSettings> store;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<ContentView> window;
    PreviewView *view = nullptr;

    bool open(bool follows, const QString &html = longPage())
    {
        store = std::make_unique<QSettings>(folder.filePath(u"settings.ini"_s), QSettings::IniFormat);
        settings = std::make_unique<AppSettings>(store.get());
        settings->setPreviewFollowsScroll(follows);
        window = std::make_unique<ContentView>(HTMLDocument(html), QString(), settings.get());
        auto *pane = qobject_cast<PreviewPane *>(window->previewPane());
        if (!pane)
            return false;
        view = pane->view();
        QSignalSpy ready(view, &PreviewView::pageReady);
        window->resize(1200, 700);
        window->show();
        if (ready.count() == 0 && !ready.wait(20000))
            return false;
        // Wheels reach the page through the widget that the engine puts in once it has rendered.
        return QTest::qWaitFor([&] { return view->focusProxy() != nullptr; }, 20000);
    }
    IndentingTextView *code() const { return window->textView(); }
    int codeTop() const { return code()->firstVisibleBlock().blockNumber(); }
    double pageY() { return text(*view, u"String(window.scrollY)"_s).toDouble(); }
    // Where paragraph `n` stands from the top of the page's view (CSS pixels).
    double paragraphTop(int n)
    {
        return text(*view, u"String(document.getElementById('p%1').getBoundingClientRect().top)"_s.arg(n)).toDouble();
    }
    // The id of the first paragraph that reaches into the page's view.
    QString pageTopId()
    {
        return text(*view,
                    u"(Array.from(document.querySelectorAll('p')).find("
                    u"p => p.getBoundingClientRect().bottom > 0) || {}).id || ''"_s);
    }
    // Wheels the page; the engine takes wheels only once it has rendered a frame with the page
    // laid out, so the wheel goes again until the page moved.
    bool wheelPage()
    {
        return QTest::qWaitFor(
            [&] {
                wheel(view->focusProxy(), 12);
                const double before = pageY();
                return QTest::qWaitFor([&] { return pageY() > before; }, 500);
            },
            15000);
    }
    // Waits until the page's own report of its offset (sent a while after its last scroll event,
    // on the channel that carries its other reports too) has caught up with where it stands:
    // whatever the scrolling made the page report has then arrived.
    bool pageSettled()
    {
        return QTest::qWaitFor(
            [&] {
                const auto reported = view->coordinator().lastReportedScroll();
                return reported && reported->y == pageY();
            },
            10000);
    }
};

} // namespace

class PreviewFollowScrollTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void codeScrollPutsItsTopElementAtThePageTop_data();
    void codeScrollPutsItsTopElementAtThePageTop();
    void pageScrollPutsItsTopElementAtTheCodeTop();
    void theCodesTopLineNamesTheElement_data();
    void theCodesTopLineNamesTheElement();
    void aClickInThePageMovesOnlyTheCode();
    void nothingFollowsWhenTurnedOff();
    void typingLeavesThePageToTheCaretOutline();
};

void PreviewFollowScrollTest::codeScrollPutsItsTopElementAtThePageTop_data()
{
    QTest::addColumn<bool>("byWheel");
    QTest::newRow("scroll bar") << false;
    QTest::newRow("wheel") << true;
}

void PreviewFollowScrollTest::codeScrollPutsItsTopElementAtThePageTop()
{
    QFETCH(bool, byWheel);
    Window w;
    QVERIFY(w.open(true));
    QSignalSpy pageFollowed(w.view, &PreviewView::scrolledToElement);
    QSignalSpy codeScrolled(w.code(), &IndentingTextView::scrolledVertically);

    if (byWheel)
        wheel(w.code()->viewport(), 10);
    else
        w.code()->verticalScrollBar()->setValue(firstParagraphLine + 120);
    QCOMPARE(codeScrolled.count(), 1);
    const int top = w.codeTop();
    const int paragraph = top - firstParagraphLine;
    QVERIFY2(paragraph > 10 && paragraph < paragraphs - 20, qPrintable(QString::number(top)));

    QTRY_COMPARE_WITH_TIMEOUT(pageFollowed.count(), 1, 10000);
    QVERIFY(w.pageSettled());
    QVERIFY(std::abs(w.paragraphTop(paragraph)) < 1);
    QCOMPARE(w.pageTopId(), u"p%1"_s.arg(paragraph));
    // The page's scroll was the code's following, not the reader's: the code did not move again.
    QCOMPARE(pageFollowed.count(), 1);
    QCOMPARE(codeScrolled.count(), 1);
    QCOMPARE(w.codeTop(), top);
}

void PreviewFollowScrollTest::pageScrollPutsItsTopElementAtTheCodeTop()
{
    Window w;
    QVERIFY(w.open(true));
    QSignalSpy pageFollowed(w.view, &PreviewView::scrolledToElement);
    QSignalSpy codeScrolled(w.code(), &IndentingTextView::scrolledVertically);
    QCOMPARE(w.codeTop(), 0);

    // A scroll that the reader did not make in the page is not followed: the code stays.
    QVERIFY(evaluate(w.view->page(), u"window.scrollTo(0, 2000)"_s).has_value());
    QVERIFY(w.pageSettled());
    QCOMPARE(w.codeTop(), 0);

    QVERIFY(w.wheelPage());
    QVERIFY(w.pageSettled());
    const QString id = w.pageTopId();
    QVERIFY2(id.startsWith(u'p'), qPrintable(id));
    const int paragraph = id.sliced(1).toInt();
    QVERIFY(paragraph > 0);
    QTRY_COMPARE_WITH_TIMEOUT(w.codeTop(), firstParagraphLine + paragraph, 10000);
    QCOMPARE(w.pageTopId(), id);
    // The code followed; its scrolling did not move the page again.
    QVERIFY(codeScrolled.count() >= 1);
    QCOMPARE(pageFollowed.count(), 0);
}

void PreviewFollowScrollTest::theCodesTopLineNamesTheElement_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("atTop");
    // Sections of five lines: line 6 + 5n is "<section id=sn>".
    const int section = 6 + 5 * 30;
    QTest::newRow("start tag") << section << u"s30"_s;
    QTest::newRow("nested start tag") << section + 1 << u"h30"_s;
    QTest::newRow("text going on in an element") << section + 3 << u"t30"_s;
    // Not the section it closes, which began above: the one that follows.
    QTest::newRow("end tag") << section + 4 << u"s31"_s;
}

void PreviewFollowScrollTest::theCodesTopLineNamesTheElement()
{
    QFETCH(int, line);
    QFETCH(QString, atTop);
    QString html = u"<!DOCTYPE html>\n<html>\n<head>\n<style>section { padding: 8px; } h2, div { margin: 0; }"
                   u"</style>\n</head>\n<body>\n"_s;
    for (int n = 0; n < 120; ++n)
        html +=
            u"<section id=s%1>\n\t<h2 id=h%1>Abschnitt %1</h2>\n\t<div id=t%1>Text\n\tund mehr Text</div>\n</section>\n"_s
                .arg(n);
    html += u"</body>\n</html>\n"_s;
    Window w;
    QVERIFY(w.open(true, html));
    QSignalSpy pageFollowed(w.view, &PreviewView::scrolledToElement);

    w.code()->scrollBlockToTop(line);
    QCOMPARE(w.codeTop(), line);
    QTRY_COMPARE_WITH_TIMEOUT(pageFollowed.count(), 1, 10000);
    const QString top =
        text(*w.view, u"String(document.getElementById('%1').getBoundingClientRect().top)"_s.arg(atTop));
    QVERIFY2(std::abs(top.toDouble()) < 1, qPrintable(top));
}

void PreviewFollowScrollTest::aClickInThePageMovesOnlyTheCode()
{
    Window w;
    QVERIFY(w.open(true));
    QVERIFY(evaluate(w.view->page(), u"window.scrollTo(0, 4000)"_s).has_value());
    QVERIFY(w.pageSettled());
    QCOMPARE(w.codeTop(), 0);
    QSignalSpy pageFollowed(w.view, &PreviewView::scrolledToElement);
    QSignalSpy codeScrolled(w.code(), &IndentingTextView::scrolledVertically);

    // The caret goes to the clicked paragraph's source, far below the code's view, which
    // scrolls to it; the page stays where the reader clicked.
    const int paragraph = int(4000 / 48) + 3;
    const QVariantList box = evaluate(w.view->page(),
                                      u"(function () { const b = document.getElementById('p%1')"
                                      u".getBoundingClientRect(); return [b.left, b.top]; })()"_s.arg(paragraph))
                                 ->toList();
    QTest::mouseClick(w.view->focusProxy(), Qt::LeftButton, {},
                      QPoint(int(box[0].toDouble()) + 10, int(box[1].toDouble()) + 10));
    QTRY_COMPARE_WITH_TIMEOUT(w.code()->textCursor().blockNumber(), firstParagraphLine + paragraph, 10000);
    QVERIFY2(codeScrolled.count() > 0, qPrintable(QString::number(w.codeTop())));
    QVERIFY(w.pageSettled());
    QCOMPARE(w.pageY(), 4000.0);
    QCOMPARE(pageFollowed.count(), 0);
}

void PreviewFollowScrollTest::nothingFollowsWhenTurnedOff()
{
    Window w;
    QVERIFY(w.open(false));
    QSignalSpy pageFollowed(w.view, &PreviewView::scrolledToElement);

    w.code()->verticalScrollBar()->setValue(firstParagraphLine + 100);
    // Asked after whatever the scroll sent: the page stands where it stood.
    QCOMPARE(w.pageY(), 0.0);
    QCOMPARE(pageFollowed.count(), 0);

    const int top = w.codeTop();
    QVERIFY(w.wheelPage());
    QVERIFY(w.pageSettled());
    QCOMPARE(w.codeTop(), top);

    // Turned on, the next scroll follows.
    w.settings->setPreviewFollowsScroll(true);
    w.code()->verticalScrollBar()->setValue(firstParagraphLine + 50);
    QTRY_COMPARE_WITH_TIMEOUT(pageFollowed.count(), 1, 10000);
    QVERIFY(std::abs(w.paragraphTop(w.codeTop() - firstParagraphLine)) < 1);
}

void PreviewFollowScrollTest::typingLeavesThePageToTheCaretOutline()
{
    // Typing scrolls the code to the caret; the page is then ahead of nothing it shows and
    // follows by the caret's outline, as without scrolling along, and never scrolls the code.
    Window w;
    QVERIFY(w.open(true));
    QSignalSpy pageFollowed(w.view, &PreviewView::scrolledToElement);
    QSignalSpy updated(w.view, &PreviewView::pageUpdated);
    IndentingTextView *code = w.code();
    code->setFocus();
    QTextCursor cursor(code->document()->findBlockByNumber(firstParagraphLine + 200));
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.movePosition(QTextCursor::Left, QTextCursor::MoveAnchor, 4); // before "</p>"
    code->setTextCursor(cursor);
    code->ensureCursorVisible();
    // A caret move that scrolls the code is scrolling too, and the page follows it once.
    QTRY_COMPARE_WITH_TIMEOUT(pageFollowed.count(), 1, 10000);
    const int followedByCaret = 1;
    QTRY_VERIFY_WITH_TIMEOUT(w.view->outlineGeometry().isValid(), 10000);
    const int top = w.codeTop();

    QTest::keyClicks(code, u"!!"_s);
    QTRY_VERIFY_WITH_TIMEOUT(updated.count() > 0, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(w.view->outlineGeometry().isValid(), 10000);
    QVERIFY(w.pageSettled());
    QCOMPARE(pageFollowed.count(), followedByCaret);
    QCOMPARE(w.codeTop(), top);
    QCOMPARE(code->textCursor().block().text(), u"<p id=p200>Absatz 200!!</p>"_s);
}

LARKSPUR_WEBENGINE_TEST_MAIN(PreviewFollowScrollTest)

#include "tst_previewfollowscroll.moc"
