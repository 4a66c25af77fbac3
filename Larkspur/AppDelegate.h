#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>

class ContentView;
class DocumentController;
class QWidget;
class QPlainTextEdit;

// Time as the launch rules see it. The real one counts from its creation and schedules on the
// event loop; tests pass a clock they advance by hand.
struct LaunchTiming
{
    // Milliseconds since application start.
    std::function<qint64()> elapsedMs;
    // Runs `work` once, `ms` milliseconds from now, on the main thread, unless `context` has been
    // destroyed by then.
    std::function<void(int ms, QObject *context, std::function<void()> work)> schedule;

    static LaunchTiming real();
};

// Decides what the user sees right after launch: the application never shows an empty screen,
// but when it was started to open a file, the blank window offered meanwhile closes again.
//
// 0.3 s after launch it makes sure a blank window exists (opening one, or adopting one already
// there). Then it checks at 0, 0.5, 1, 2 and 3.5 s, and again at once and 0.4 s after every
// activation of a document window or of the application, whether a window with a file exists; if
// so it closes the untouched blank windows: during the first 5 s after start every one of them,
// later only the one it offered. A window counts as untouched while its editor shows exactly the
// new-document text. Everything runs on the main thread.
class AppDelegate : public QObject
{
    Q_OBJECT
public:
    AppDelegate(DocumentController *documents, LaunchTiming timing, QObject *parent = nullptr);
    ~AppDelegate() override;

    // Launching has finished: the offer follows 0.3 s later.
    void applicationDidFinishLaunching();
    // The user asked for the application again (a later `larkspur` without files). With no
    // visible window and no document, a blank window opens at once. Always true.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);

    // The blank document offered at launch, while it lives.
    ContentView *launchDocument() const;
    bool isWatching() const { return !m_observers.isEmpty(); }

    // The first text view of `view`'s tree, depth first: the widget itself, then each child's
    // whole subtree in order. Null when there is none.
    static QPlainTextEdit *firstTextView(QWidget *view);
    // Whether the window still shows exactly the new-document text. A window without a text
    // view counts as touched.
    static bool isUntouched(const ContentView *document);

private:
    void offerAnEmptyDocument();
    void closeTheOfferIfAFileWasOpened();
    void activationObserved();
    void stopWatching();

    DocumentController *m_documents;
    LaunchTiming m_timing;
    QPointer<ContentView> m_launchDocument;
    QList<QMetaObject::Connection> m_observers;
};
