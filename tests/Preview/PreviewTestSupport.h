#pragma once

// Helpers for the tests that run real pages in the preview's web engine (offscreen).

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <QWebEngineScript>

#include <memory>
#include <optional>

class PreviewView;
class QWebEnginePage;
class PreviewSite;

namespace PreviewTest {

// Prepares the process for the web engine, before the QApplication exists: the process gets a
// home of its own, the scheme is registered and, as root, Chromium's sandbox is switched off (it
// refuses to run as root).
void prepareWebEngine();

// The value of `script` in `page`, waiting at most `timeoutMs`; none when no answer came.
std::optional<QVariant> evaluate(QWebEnginePage *page, const QString &script,
                                 quint32 world = QWebEngineScript::MainWorld, int timeoutMs = 10000);

// Awaits the promise (or value) that `expression` gives, in the page's main world: its value as
// text, or "rejected: <reason>". None on time-out.
std::optional<QString> awaitPromise(QWebEnginePage *page, const QString &expression, int timeoutMs = 15000);

// A preview view of 800 × 600 pixels, shown.
std::unique_ptr<PreviewView> shownView();

// Shows `html` for `site` and waits until the page is loaded and editable, or updated.
bool showPage(PreviewView &view, const QString &html, const std::optional<PreviewSite> &site);

// The value of `expression` in the page's main world, as text.
QString text(PreviewView &view, const QString &expression);

// Puts the caret into the text node that `nodeExpression` gives, at `offset`, and gives the
// page the keyboard.
bool placeCaret(PreviewView &view, const QString &nodeExpression, int offset);
// Selects [start, end) of the text node that `nodeExpression` gives, and gives the page the
// keyboard.
bool selectText(PreviewView &view, const QString &nodeExpression, int start, int end);

// Types `keys` as real key events into the page.
void type(PreviewView &view, const QString &keys);

// A folder tree in a temporary folder.
class Folder
{
public:
    Folder();
    bool isValid() const { return m_dir.isValid(); }
    // The absolute, resolved path of `relative` inside the folder ("" for the folder itself).
    QString path(const QString &relative = QString()) const;
    // Writes `bytes` to `relative`, creating folders on the way; returns its path.
    QString write(const QString &relative, const QByteArray &bytes);
    // A symbolic link at `relative` that points to `target`; returns whether it was made.
    bool link(const QString &relative, const QString &target);

private:
    QTemporaryDir m_dir;
    QString m_root;
};

// PNG bytes of a `width` × `height` image.
QByteArray pngImage(int width, int height);

// The bytes of some TrueType or OpenType font of the system, or none.
std::optional<QByteArray> anyFontFile();

} // namespace PreviewTest

// A main() for web engine tests: prepares the engine, then runs the test object.
#define LARKSPUR_WEBENGINE_TEST_MAIN(TestObject)                                                                       \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        PreviewTest::prepareWebEngine();                                                                               \
        QApplication app(argc, argv);                                                                                  \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                       \
        TestObject test;                                                                                               \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
