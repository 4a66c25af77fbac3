/*
 * Opens or adopts a blank document shortly after launch and closes it again once a document with a
 * file path turns up. The offer plants a row of delayed checks and connects observers for
 * activations; both lead to one closing routine. That routine may run repeatedly: while no file is
 * open it changes nothing, and once it has closed something it forgets the offer and disconnects
 * the observers. Delayed checks still queued then run as before.
 */
#include "AppDelegate.h"

#include "ContentView.h"
#include "DocumentController.h"

#include "LarkspurDocument/DocumentsLog.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

LaunchTiming LaunchTiming::real()
{
    // Held by a shared pointer, the timer outlives this function, and copies of the returned
    // struct go on counting from the same start.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    return LaunchTiming{
        [clock] { return clock->elapsed(); },
        [](int ms, QObject *context, std::function<void()> work) { QTimer::singleShot(ms, context, std::move(work)); }};
}

AppDelegate::AppDelegate(DocumentController *documents, LaunchTiming timing, QObject *parent)
    : QObject(parent), m_documents(documents), m_timing(std::move(timing))
{ }

AppDelegate::~AppDelegate()
{
    stopWatching();
}

ContentView *AppDelegate::launchDocument() const
{
    return m_launchDocument;
}

void AppDelegate::applicationDidFinishLaunching()
{
    // The context is the delegate: the work is dropped if the delegate is gone by then.
    m_timing.schedule(300, this, [this] { offerAnEmptyDocument(); });
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    if (!hasVisibleWindows && m_documents->documents().isEmpty())
        offerAnEmptyDocument();
    return true;
}

void AppDelegate::offerAnEmptyDocument()
{
    const QList<ContentView *> documents = m_documents->documents();
    if (documents.isEmpty()) {
        m_launchDocument = m_documents->newDocument();
        qCInfo(lcDocuments, "no window at launch — opened a blank one");
    } else {
        // The first match wins. When no window matches, m_launchDocument keeps its value, and the
        // checks below are planted all the same.
        for (ContentView *document : documents) {
            if (document->filePath().isEmpty() && isUntouched(document)) {
                m_launchDocument = document;
                qCInfo(lcDocuments, "adopted the blank window opened at launch");
                break;
            }
        }
    }

    // Counted from the offer, not from the start: with the offer 300 ms after launching finished,
    // the last check falls 3.8 s after it.
    for (int ms : {0, 500, 1000, 2000, 3500})
        m_timing.schedule(ms, this, [this] { closeTheOfferIfAFileWasOpened(); });

    // One set of observers at a time: a second offer replaces the first's.
    stopWatching();
    m_observers.append(
        connect(m_documents, &DocumentController::documentActivated, this, [this] { activationObserved(); }));
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        m_observers.append(
            connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive)
                    activationObserved();
            }));
    }
}

void AppDelegate::activationObserved()
{
    closeTheOfferIfAFileWasOpened();
    // The second look catches a file whose document joins the list only after the activation.
    m_timing.schedule(400, this, [this] { closeTheOfferIfAFileWasOpened(); });
}

void AppDelegate::closeTheOfferIfAFileWasOpened()
{
    const QList<ContentView *> documents = m_documents->documents();
    const bool aFileIsOpen = std::any_of(documents.cbegin(), documents.cend(),
                                         [](ContentView *document) { return !document->filePath().isEmpty(); });
    if (!aFileIsOpen)
        return;

    // At 4999 ms any untouched blank window may go, at 5000 ms only the offered one; with no offer
    // on record, none matches then.
    const bool early = m_timing.elapsedMs() < 5000;
    QList<ContentView *> blank;
    for (ContentView *document : documents) {
        if (document->filePath().isEmpty() && isUntouched(document) && (early || document == m_launchDocument))
            blank.append(document);
    }
    // The observers stay connected here, so a blank window with typed text in it is looked at
    // again at the next activation.
    if (blank.isEmpty())
        return;

    qCInfo(lcDocuments, "file opened — closing %ld untouched empty window(s)", long(blank.size()));
    for (ContentView *document : std::as_const(blank))
        m_documents->closeWithoutAsking(document);
    m_launchDocument = nullptr;
    stopWatching();
}

void AppDelegate::stopWatching()
{
    for (const QMetaObject::Connection &observer : std::as_const(m_observers))
        disconnect(observer);
    // Disconnecting alone would leave isWatching() true, as it goes by the list.
    m_observers.clear();
}

QPlainTextEdit *AppDelegate::firstTextView(QWidget *view)
{
    if (!view)
        return nullptr;
    if (auto *textView = qobject_cast<QPlainTextEdit *>(view))
        return textView;
    // children() also holds layouts, actions and other objects that are no widgets; the cast
    // passes over them.
    for (QObject *child : view->children()) {
        if (auto *widget = qobject_cast<QWidget *>(child)) {
            if (QPlainTextEdit *found = firstTextView(widget))
                return found;
        }
    }
    return nullptr;
}

bool AppDelegate::isUntouched(const ContentView *document)
{
    QPlainTextEdit *textView = firstTextView(const_cast<ContentView *>(document));
    if (!textView)
        return false;
    // The document counts one position more than the text (the final block's end); a text of
    // another length is touched without copying it out.
    const QString &blank = DocumentController::newDocumentText();
    if (textView->document()->characterCount() != blank.size() + 1)
        return false;
    return textView->toPlainText() == blank;
}
