// Input in the live preview with real pages: what the reader does in the page, what a page
// script does there, and a document window whose editor and page must always agree.

#include "PreviewTestSupport.h"

#include "EditorView/IndentingTextView.h"
#include "Larkspur/ContentView.h"
#include "LarkspurDocument/HTMLDocument.h"
#include "Preview/PreviewPane.h"
#include "Preview/PreviewView.h"
#include "TestSupport/LogCapture.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <memory>

using namespace Qt::StringLiterals;
using PreviewTest::evaluate;
using PreviewTest::placeCaret;
using PreviewTest::selectText;
using PreviewTest::shownView;
using PreviewTest::showPage;
using PreviewTest::text;
using PreviewTest::type;

namespace {

// The text content of the element with the id `id`.
QString textOf(PreviewView &view, const QString &id)
{
    return text(view, u"document.getElementById('%1').textContent"_s.arg(id));
}

} // namespace

class PreviewPageInputTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pageFollowsUndoAndRedoInTheEditor_data();
    void pageFollowsUndoAndRedoInTheEditor();
    void updateWaitsForAnEditOnItsWay();
    void formFieldsBelongToThePage_data();
    void formFieldsBelongToThePage();
    void scriptTextInAnEditedNodeIsNotMerged();
    void refusedInputSaysWhyOncePerKind_data();
    void refusedInputSaysWhyOncePerKind();
};

void PreviewPageInputTest::pageFollowsUndoAndRedoInTheEditor_data()
{
    // An edit in the page, in "Salat": select [start, end) of the paragraph's text (start == end:
    // the caret), then type `keys`, or press Backspace (empty), or paste `keys` (`paste`). Then
    // undo and redo, given to the view as the window hands them on, or (`inWindow`) with Ctrl+Z
    // and Ctrl+Shift+Z in a document window's editor. (A typed letter does not reach a page in a
    // document window under the offscreen platform: its key-down arrives, its text never does.)
    QTest::addColumn<bool>("inWindow");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("paste");
    QTest::addColumn<QString>("edited");
    QTest::newRow("typed letter") << false << 2 << 2 << u"x"_s << false << u"Saxlat"_s;
    QTest::newRow("deleted letter") << false << 3 << 3 << QString() << false << u"Saat"_s;
    QTest::newRow("pasted word") << false << 0 << 0 << u"Grüner "_s << true << u"Grüner Salat"_s;
    QTest::newRow("deleted letter, window") << true << 3 << 3 << QString() << false << u"Saat"_s;
    QTest::newRow("pasted word, window") << true << 0 << 0 << u"Grüner "_s << true << u"Grüner Salat"_s;
}

void PreviewPageInputTest::pageFollowsUndoAndRedoInTheEditor()
{
    // Before, the page kept an undone page edit: it compared the new source with the one it had
    // been sent, which the edit had not touched.
    QFETCH(bool, inWindow);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QString, keys);
    QFETCH(bool, paste);
    QFETCH(QString, edited);
    const QString source = u"<!DOCTYPE html>\n<html><body>\n<p id=p>Salat</p>\n<p id=q>Brot</p>\n</body></html>\n"_s;
    const QString merged = QString(source).replace(u"Salat"_s, edited);

    std::unique_ptr<ContentView> window;
    std::unique_ptr<PreviewView> ownView;
    PreviewView *view = nullptr;
    if (inWindow) {
        window = std::make_unique<ContentView>(HTMLDocument(source), QString(), nullptr);
        auto *pane = qobject_cast<PreviewPane *>(window->previewPane());
        QVERIFY(pane);
        view = pane->view();
        QSignalSpy ready(view, &PreviewView::pageReady);
        window->resize(1200, 700);
        window->show();
        QVERIFY(ready.count() > 0 || ready.wait(20000));
        // The keys reach the page through the widget that the engine puts in once it has rendered.
        QTRY_VERIFY_WITH_TIMEOUT(view->focusProxy(), 20000);
    } else {
        ownView = shownView();
        view = ownView.get();
        QVERIFY(showPage(*view, source, std::nullopt));
    }
    QCOMPARE(textOf(*view, u"p"_s), u"Salat"_s);
    QSignalSpy htmlChanged(view, &PreviewView::htmlChanged);
    QSignalSpy started(view->page(), &QWebEnginePage::loadStarted);

    QVERIFY(selectText(*view, u"document.getElementById('p').firstChild"_s, start, end));
    if (paste) {
        QApplication::clipboard()->setText(keys);
        QTest::keyClick(view->focusProxy(), Qt::Key_V, Qt::ControlModifier);
    } else if (keys.isEmpty()) {
        QTest::keyClick(view->focusProxy(), Qt::Key_Backspace);
    } else {
        type(*view, keys);
    }
    QTRY_COMPARE_WITH_TIMEOUT(htmlChanged.count(), 1, 10000);
    QCOMPARE(htmlChanged.at(0).at(0).toString(), merged);
    QCOMPARE(textOf(*view, u"p"_s), edited);

    const auto editorGoesTo = [&](const QString &text, Qt::KeyboardModifiers undoOrRedo) {
        if (!window) {
            view->setContent(text, std::nullopt);
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(window->editorViewModel()->text(), merged == text ? source : merged, 10000);
        window->textView()->setFocus();
        QTest::keyClick(window->textView(), Qt::Key_Z, undoOrRedo);
        QCOMPARE(window->editorViewModel()->text(), text);
    };
    editorGoesTo(source, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(textOf(*view, u"p"_s), u"Salat"_s, 10000);
    editorGoesTo(merged, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_COMPARE_WITH_TIMEOUT(textOf(*view, u"p"_s), edited, 10000);
    QCOMPARE(textOf(*view, u"q"_s), u"Brot"_s);
    // All of it in place: the page never reloaded.
    QCOMPARE(started.count(), 0);
}

void PreviewPageInputTest::updateWaitsForAnEditOnItsWay()
{
    // An update that the host sent before an edit posted by the page reached it does not hold
    // the edit: the page waits for one that does, instead of taking the edit away while the
    // source is about to get it.
    const QString source = u"<p id=p>Hallo</p>"_s;
    auto view = shownView();
    QSignalSpy merged(view.get(), &PreviewView::htmlChanged);
    QVERIFY(showPage(*view, source, std::nullopt));
    QVERIFY(placeCaret(*view, u"document.getElementById('p').firstChild"_s, 5));
    type(*view, u"x"_s);
    QTRY_COMPARE_WITH_TIMEOUT(merged.count(), 1, 10000);

    const auto update = [&](int handled) {
        const QString call =
            u"window.larkspurPreview.update({source: '%1', loaded: '%1', handled: %2})"_s.arg(source).arg(handled);
        return evaluate(view->page(), call, QWebEngineScript::ApplicationWorld).value_or(QVariant()).toString();
    };
    QCOMPARE(update(0), u"deferred"_s);
    QCOMPARE(textOf(*view, u"p"_s), u"Hallox"_s);
    QCOMPARE(update(1), u"updated"_s);
    QCOMPARE(textOf(*view, u"p"_s), u"Hallo"_s);
}

void PreviewPageInputTest::formFieldsBelongToThePage_data()
{
    // A field of the page, how the reader fills it in, and the value it then has ("value" of the
    // element, or its text for an editable part of the page).
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("key"); // pressed after `keys`; 0: none
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("value");
    QTest::newRow("text field") << u"<input id=f value=Such>"_s << u"e Brot"_s << 0 << 0 << u"Suche Brot"_s;
    QTest::newRow("text field, Backspace")
        << u"<input id=f value=Such>"_s << QString() << int(Qt::Key_Backspace) << 0 << u"Suc"_s;
    QTest::newRow("text field, pasted") << u"<input id=f value=Such>"_s << QString() << int(Qt::Key_V)
                                        << int(Qt::ControlModifier) << u"Suche Brot"_s;
    QTest::newRow("text area, Return") << u"<textarea id=f>Hallo</textarea>"_s << u" Welt"_s << int(Qt::Key_Return) << 0
                                       << u"Hallo Welt\n"_s;
    QTest::newRow("list, arrow key") << u"<select id=f><option>eins<option>zwei</select>"_s << QString()
                                     << int(Qt::Key_Down) << 0 << u"zwei"_s;
    QTest::newRow("part the page made editable")
        << u"<div id=f contenteditable>Notiz</div><script>document.getElementById('f').focus();</script>"_s << u" neu"_s
        << 0 << 0 << u"Notiz neu"_s;
}

void PreviewPageInputTest::formFieldsBelongToThePage()
{
    QFETCH(QString, html);
    QFETCH(QString, keys);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, value);
    QApplication::clipboard()->setText(u"e Brot"_s);
    const QString source = u"<p id=p>Formular</p>"_s + html;
    auto view = shownView();
    QSignalSpy merged(view.get(), &PreviewView::htmlChanged);
    QSignalSpy refused(view.get(), &PreviewView::editRefused);
    QVERIFY(showPage(*view, source, std::nullopt));
    const bool editablePart = html.contains(u"contenteditable"_s);
    const QString read =
        editablePart ? u"document.getElementById('f').textContent"_s : u"document.getElementById('f').value"_s;

    // The field takes the keyboard, with the caret at the end of its text.
    QVERIFY(evaluate(view->page(),
                     u"(function () { const field = document.getElementById('f'); field.focus();"
                     u" if (field.setSelectionRange) field.setSelectionRange(field.value.length, field.value.length);"
                     u" else getSelection().collapse(field.firstChild, field.firstChild.length);"
                     u" return true; })()"_s)
                .value_or(false)
                .toBool());
    view->setFocus();
    type(*view, keys);
    if (key != 0)
        QTest::keyClick(view->focusProxy(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_COMPARE_WITH_TIMEOUT(text(*view, read), value, 10000);

    // Nothing of it reaches the source, and the value survives an update from the editor.
    QVERIFY(showPage(*view, u"<p id=p>Formular!</p>"_s + html, std::nullopt));
    QCOMPARE(textOf(*view, u"p"_s), u"Formular!"_s);
    QCOMPARE(text(*view, read), value);
    QCOMPARE(merged.count(), 0);
    QCOMPARE(refused.count(), 0);
    QCOMPARE(view->coordinator().authoredSource(), u"<p id=p>Formular!</p>"_s + html);
}

void PreviewPageInputTest::scriptTextInAnEditedNodeIsNotMerged()
{
    // The page's script adds to the caret's text 20 ms after each keystroke of the reader. Before,
    // its text reached the source as if typed.
    TestSupport::LogCapture log("larkspur.preview");
    const QString source =
        u"<p id=p>Hallo</p><p id=q>Welt</p><script>document.addEventListener('input', () => setTimeout(() => {"
        u" const node = getSelection().anchorNode;"
        u" if (node && node.nodeType === 3 && node.parentNode.id === 'p') node.appendData('+'); }, 20));"
        u"</script>"_s;
    auto view = shownView();
    QSignalSpy merged(view.get(), &PreviewView::htmlChanged);
    QSignalSpy refused(view.get(), &PreviewView::editRefused);
    QSignalSpy started(view->page(), &QWebEnginePage::loadStarted);
    QVERIFY(showPage(*view, source, std::nullopt));
    started.clear();

    QVERIFY(placeCaret(*view, u"document.getElementById('p').firstChild"_s, 5));
    type(*view, u"x"_s);
    QVERIFY(refused.wait(10000));
    QCOMPARE(refused.at(0).at(0).value<PreviewCoordinator::Refusal>(), PreviewCoordinator::Refusal::NotTyped);
    QCOMPARE(merged.count(), 0);
    QCOMPARE(view->coordinator().authoredSource(), source);
    // The page shows the source again, in place.
    QTRY_COMPARE_WITH_TIMEOUT(textOf(*view, u"p"_s), u"Hallo"_s, 10000);
    QCOMPARE(started.count(), 0);
    QCOMPARE(log.count(u"edit arrived"_s), 0);

    // Typing where the script writes nothing still merges.
    QVERIFY(placeCaret(*view, u"document.getElementById('q').firstChild"_s, 4));
    type(*view, u"!"_s);
    QTRY_COMPARE_WITH_TIMEOUT(merged.count(), 1, 10000);
    QCOMPARE(merged.at(0).at(0).toString(), QString(source).replace(u"Welt<"_s, u"Welt!<"_s));
}

void PreviewPageInputTest::refusedInputSaysWhyOncePerKind_data()
{
    // Select [start, end) of the text of paragraph `node` (an end past its length: on into the
    // next paragraph), type `typed`, then press the key.
    QTest::addColumn<QString>("node");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("reason");
    QTest::addColumn<QString>("notice");
    const QString inCode = u"Absätze und Formatierung bitte im Code ändern."_s;
    const int structure = int(PreviewCoordinator::Refusal::Structure);
    QTest::newRow("Return") << u"p"_s << 3 << 3 << QString() << int(Qt::Key_Return) << 0 << structure << inCode;
    QTest::newRow("Backspace at a paragraph's start")
        << u"q"_s << 0 << 0 << QString() << int(Qt::Key_Backspace) << 0 << structure << inCode;
    QTest::newRow("Ctrl+B") << u"p"_s << 0 << 4 << QString() << int(Qt::Key_B) << int(Qt::ControlModifier) << structure
                            << inCode;
    QTest::newRow("typing over two paragraphs")
        << u"p"_s << 2 << 100 << QString() << int(Qt::Key_X) << 0 << structure << inCode;
    QTest::newRow("the page's own undo")
        << u"p"_s << 2 << 2 << u"x"_s << int(Qt::Key_Z) << int(Qt::ControlModifier)
        << int(PreviewCoordinator::Refusal::Undo)
        << u"Rückgängig bitte im Code: Strg+Z dort nimmt auch Änderungen aus der Seite zurück."_s;
}

void PreviewPageInputTest::refusedInputSaysWhyOncePerKind()
{
    QFETCH(QString, node);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, reason);
    QFETCH(QString, notice);
    const QString source = u"<p id=p>Erster Absatz</p><p id=q>Zweiter</p>"_s;
    PreviewPane pane;
    pane.resize(640, 480);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    PreviewView &view = *pane.view();
    QSignalSpy ready(&view, &PreviewView::pageUpdated);
    pane.setHtml(source);
    QVERIFY(ready.wait(20000));
    QSignalSpy refused(&view, &PreviewView::editRefused);
    QSignalSpy merged(&view, &PreviewView::htmlChanged);
    auto *line = pane.findChild<QLabel *>(u"previewNotice"_s);
    QVERIFY(line);

    const auto press = [&] {
        const QString text = u"document.getElementById('%1').firstChild"_s.arg(node);
        const QString script = u"(function () { const text = %1; const range = document.createRange();"
                               u" range.setStart(text, %2); if (%3 > text.length)"
                               u" range.setEnd(text.parentNode.nextSibling.firstChild, 3); else range.setEnd(text, %3);"
                               u" getSelection().removeAllRanges(); getSelection().addRange(range); })()"_s.arg(text)
                                   .arg(start)
                                   .arg(end);
        evaluate(view.page(), script);
        view.setFocus();
        if (!typed.isEmpty()) {
            const qsizetype before = merged.count();
            type(view, typed);
            QTRY_COMPARE_WITH_TIMEOUT(merged.count(), before + 1, 10000);
        }
        QTest::keyClick(view.focusProxy(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    };
    press();
    QVERIFY(refused.wait(10000));
    QCOMPARE(int(refused.at(0).at(0).value<PreviewCoordinator::Refusal>()), reason);
    QVERIFY(pane.notice());
    QVERIFY(line->isVisibleTo(&pane));
    QCOMPARE(line->text(), notice);
    const QString shown = textOf(view, u"p"_s) + u'|' + textOf(view, u"q"_s);
    QCOMPARE(shown, typed.isEmpty() ? u"Erster Absatz|Zweiter"_s : u"Erxster Absatz|Zweiter"_s);

    // The next change from the editor takes it away; the same refusal again is not told again.
    ready.clear();
    pane.setHtml(pane.html() + u" "_s);
    QVERIFY(ready.wait(20000));
    QVERIFY(!pane.notice());
    press();
    QTRY_COMPARE_WITH_TIMEOUT(refused.count(), 2, 10000);
    QVERIFY(!pane.notice());
    QVERIFY(!line->isVisibleTo(&pane));
}

LARKSPUR_WEBENGINE_TEST_MAIN(PreviewPageInputTest)

#include "tst_previewpageinput.moc"
