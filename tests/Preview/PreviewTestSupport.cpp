/*
 * Drives real web pages from test code by turning the engine's asynchronous answers into blocking
 * calls with a time limit. evaluate() is the base: text(), selectText() and awaitPromise() go
 * through it, and placeCaret() is a selection of zero length. prepareWebEngine() has to run before
 * the application object exists; after that a test takes a view from shownView(), loads markup
 * with showPage(), and then queries the page, or places a caret and types. Folder, pngImage() and
 * anyFontFile() supply files and bytes and need no web engine.
 */
#include "PreviewTestSupport.h"

#include "Preview/PreviewSchemeHandler.h"
#include "Preview/PreviewView.h"
#include "TestSupport/EventWait.h"
#include "TestSupport/IsolatedHome.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>

#include <memory>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace PreviewTest {

void prepareWebEngine()
{
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Static, so the home lasts until the process ends and not just for this call.
    static TestSupport::IsolatedHome home;
    // The web engine shares its OpenGL contexts with the widgets; without this it warns.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    PreviewSchemeHandler::registerScheme();
}

std::optional<QVariant> evaluate(QWebEnginePage *page, const QString &script, quint32 world, int timeoutMs)
{
    // Shared with the callback, which may come after a time-out.
    struct Answer
    {
        // Empty until the callback runs, so an answer that is an invalid QVariant still differs
        // from no answer at all.
        std::optional<QVariant> value;
        TestSupport::EventWait arrived;
    };
    auto answer = std::make_shared<Answer>();
    page->runJavaScript(script, world, [answer](const QVariant &value) {
        answer->value = value;
        answer->arrived.wake();
    });
    answer->arrived.wait(timeoutMs);
    return answer->value;
}

std::unique_ptr<PreviewView> shownView()
{
    auto view = std::make_unique<PreviewView>();
    view->resize(800, 600);
    view->show();
    // A view that is not exposed in time is only warned about; the caller gets it all the same.
    if (!QTest::qWaitForWindowExposed(view.get()))
        qWarning("preview view not exposed");
    return view;
}

bool showPage(PreviewView &view, const QString &html, const std::optional<PreviewSite> &site)
{
    // wait() looks for an emission that comes after it starts, so this relies on pageUpdated
    // arriving through the event loop.
    QSignalSpy ready(&view, &PreviewView::pageUpdated);
    view.setContent(html, site);
    return ready.wait(20000);
}

QString text(PreviewView &view, const QString &expression)
{
    // A time-out and a value without a text form both end up as an empty string.
    return evaluate(view.page(), expression).value_or(QVariant()).toString();
}

bool placeCaret(PreviewView &view, const QString &nodeExpression, int offset)
{
    return selectText(view, nodeExpression, offset, offset);
}

bool selectText(PreviewView &view, const QString &nodeExpression, int start, int end)
{
    // With start 2 and end 5 on a text node "Hello", "llo" is selected. If the node is missing or
    // an offset is out of range, the script throws before "return true", and the selection counts
    // as failed. The arg() calls run one after another, so nodeExpression must not contain place
    // markers such as %2.
    const QString script = u"(function () { const node = %1; const range = document.createRange();"
                           u" range.setStart(node, %2); range.setEnd(node, %3); getSelection().removeAllRanges();"
                           u" getSelection().addRange(range); return true; })()"_s.arg(nodeExpression)
                               .arg(start)
                               .arg(end);
    if (!evaluate(view.page(), script).value_or(false).toBool())
        return false;
    view.setFocus();
    return true;
}

void type(PreviewView &view, const QString &keys)
{
    // keyClicks() sends events straight to the widget it is given, so the focus proxy has to be
    // looked up here.
    QWidget *target = view.focusProxy() ? view.focusProxy() : &view;
    QTest::keyClicks(target, keys);
}

std::optional<QString> awaitPromise(QWebEnginePage *page, const QString &expression, int timeoutMs)
{
    // Gives each call a slot of its own, so a promise that settles after its call timed out cannot
    // answer a later call.
    static int serial = 0;
    const QString slot = u"__larkspurAwait%1"_s.arg(++serial);
    // Running the expression inside then() turns a synchronous throw into a rejection and accepts
    // plain values too. The final 0 gives evaluate() a simple result at once. The two-argument
    // arg() fills both markers in one pass, so a % in the expression survives.
    const QString start = u"window.%1 = undefined; Promise.resolve().then(() => (%2)).then("
                          u"v => { window.%1 = { value: String(v) }; }, "
                          u"e => { window.%1 = { value: 'rejected: ' + e }; }); 0"_s.arg(slot, expression);
    if (!evaluate(page, start))
        return std::nullopt;
    // The limit starts after the script was launched and is checked between polls; each evaluate()
    // also has its own default time-out.
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        const std::optional<QVariant> value =
            evaluate(page, u"window.%1 === undefined ? null : window.%1.value"_s.arg(slot));
        // While the promise is pending the poll yields null, which is no string. A settled value
        // went through String(), so even an empty text ends the loop.
        if (value && value->typeId() == QMetaType::QString)
            return value->toString();
        QTest::qWait(10);
    }
    return std::nullopt;
}

Folder::Folder()
{
    // canonicalFilePath() resolves links in the temporary path, and is empty for a path that does
    // not exist, so paths mean something only while isValid() holds.
    m_root = QFileInfo(m_dir.path()).canonicalFilePath();
}

QString Folder::path(const QString &relative) const
{
    return relative.isEmpty() ? m_root : m_root + u'/' + relative;
}

QString Folder::write(const QString &relative, const QByteArray &bytes)
{
    const QString file = path(relative);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    // A short write is as fatal as a failed open, so callers need not check the returned path.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(file));
    return file;
}

bool Folder::link(const QString &relative, const QString &target)
{
    QDir().mkpath(QFileInfo(path(relative)).absolutePath());
    // QFile::link() takes the target first and the link's name second; target is passed on as
    // given, not placed inside the folder.
    return QFile::link(target, path(relative));
}

QByteArray pngImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

std::optional<QByteArray> anyFontFile()
{
    // The first readable match wins, in whatever order the iterator finds them, so callers cannot
    // count on a particular font.
    QDirIterator it(u"/usr/share/fonts"_s, {u"*.ttf"_s, u"*.otf"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            return file.readAll();
    }
    return std::nullopt;
}

} // namespace PreviewTest
