#pragma once

#include "EditorCore/MarkupElements.h"
#include "PreviewCore/PreviewSite.h"

#include <QElapsedTimer>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <optional>
#include <utility>

class PreviewOutline;
class PreviewSchemeHandler;
class QContextMenuEvent;
class QJsonObject;
class QTimer;
class QWebChannel;
class QWebEngineProfile;

// The state the live preview keeps between page loads, and the host side of the bridge
// "htmlChanged" over which the page script reports edits and scrolling. It needs no web engine:
// the web view feeds it the page's messages and asks it what to load.
//
// `lastHTML` and `authoredSource` are always set together and then hold the same text: the
// source that the page shows, served as the document and the text into which page edits are
// merged. Everything runs on the application's thread.
class PreviewCoordinator : public QObject
{
    Q_OBJECT
public:
    // The name under which the bridge object is published to the page script.
    static constexpr QLatin1StringView channelName{"htmlChanged"};

    // Why a change made in the page did not reach the source.
    enum class Refusal {
        NotLocatable, // a text edit whose old text the source does not hold (or not unambiguously)
        NotPlaceable, // the page changed in a way that is no text edit
        NotTyped,     // the edited text was changed by other means than the reader's input
        Structure,    // paragraphs, line breaks, formatting, deletes or drops beyond one text node
        Undo,         // the page's own undo or redo
    };
    Q_ENUM(Refusal)

    struct ScrollOffset
    {
        double x = 0;
        double y = 0;
        friend bool operator==(const ScrollOffset &, const ScrollOffset &) = default;
    };

    explicit PreviewCoordinator(QObject *parent = nullptr);

    // The HTML the page was last loaded from or last merged into; none before the first load.
    const std::optional<QString> &lastHTML() const { return m_lastHTML; }
    // The source the page shows; none before the first load.
    const std::optional<QString> &authoredSource() const { return m_authoredSource; }
    // Sets both `lastHTML` and `authoredSource` to `html`.
    void setSource(const QString &html);

    // The page's scroll offset as the page script last reported it.
    const std::optional<ScrollOffset> &lastReportedScroll() const { return m_lastReportedScroll; }
    // The offset to re-apply when the next load finishes.
    const std::optional<ScrollOffset> &scrollToRestore() const { return m_scrollToRestore; }
    void setScrollToRestore(std::optional<ScrollOffset> offset) { m_scrollToRestore = offset; }
    // `scrollToRestore`, emptied.
    std::optional<ScrollOffset> takeScrollToRestore() { return std::exchange(m_scrollToRestore, std::nullopt); }

    // Handles one message that the page posted on `channel`:
    // - not on "htmlChanged", or a body that is not a map: logged "bridge message not
    //   understood" (error), dropped;
    // - {"kind": "scroll", "x": number, "y": number}: becomes `lastReportedScroll`;
    // - {"kind": "text", "before": text, "after": text, "occurrence": integer, "total": integer}:
    //   merged into `authoredSource` with PreviewEditMerge::applyTextEdit (a missing or
    //   non-integer occurrence or total counts as -1). A merged edit sets `lastHTML` and
    //   `authoredSource` to the merged source and emits `htmlChanged` with it; a refused one is
    //   logged "edit refused: text not locatable (occurrence %ld of %ld)" (error), changes
    //   nothing and emits `editRefused` (NotLocatable, the page changed);
    // - {"kind": "unplaced"}: the page changed in a way that is no text edit; logged "page change
    //   not placeable in the source" (error), emits `editRefused` (NotPlaceable, the page
    //   changed); with "reason": "script" the edited text was changed by a script of the page
    //   (NotTyped, the page changed);
    // - {"kind": "refused", "reason": "structure" | "undo" | "script"}: the page refused the
    //   reader's input, or undid a script's change of the edited text itself; logged "page input
    //   refused: <reason>" (info), emits `editRefused` (Structure, Undo or NotTyped; the page
    //   shows the source still);
    // - {"kind": "link", "href": absolute URL}: the reader Ctrl+clicked a link; emits
    //   `linkActivated`;
    // - {"kind": "outline", "x", "y", "width", "height": numbers, "request": integer}: emits
    //   `outlineMoved` with that box; without the four numbers, with an empty one; with the serial
    //   of the outline request it follows (-1 if missing or not an integer);
    // - {"kind": "top", "name": text, "ordinal": integer >= 0}: the reader scrolled the page and
    //   that element is now at the top of its view; emits `readerScrolledTo`;
    // - {"kind": "place", "name": text, "ordinal": integer >= 0, "text": text, "offset":
    //   integer}: emits `elementClicked`; "text" and "offset" may be missing (offset -1);
    // - anything else (an empty map, another kind, a scroll without two numbers, a text edit
    //   without its two texts): logged "edit message incomplete" (error), dropped.
    // An edit while no source is held is logged "edit arrived but no source is held — edit
    // dropped" (error). Arrival and merge are logged at info level with their character counts.
    void receive(const QString &channel, const QVariant &body);

Q_SIGNALS:
    // The element outlined by the outline request `request` now stands at `box` (CSS pixels of
    // the viewport); empty: it is not shown.
    void outlineMoved(const QRectF &box, std::int64_t request);
    // The reader clicked in the page, in the element at `place`: in its own text node `text`,
    // at `offset` (UTF-16 units), or elsewhere in it (`text` empty, `offset` -1).
    void elementClicked(const MarkupElementPlace &place, const QString &text, qsizetype offset);
    // The reader scrolled the page; the element at `place` is now at the top of its view.
    void readerScrolledTo(const MarkupElementPlace &place);
    // A text edit made in the page was merged; `mergedSource` is the whole new source.
    void htmlChanged(const QString &mergedSource);
    // A change made in the page did not reach the source, for the reason `why`; when
    // `pageChanged`, the page no longer shows `authoredSource`.
    void editRefused(PreviewCoordinator::Refusal why, bool pageChanged);
    // The reader Ctrl+clicked a link of the page to `url`. Only the reader's own click posts
    // this: a page script can neither click for the reader nor reach the bridge.
    void linkActivated(const QUrl &url);

private:
    qsizetype authoredLength();

    std::optional<QString> m_lastHTML;
    std::optional<QString> m_authoredSource;
    std::optional<ScrollOffset> m_lastReportedScroll;
    std::optional<ScrollOffset> m_scrollToRestore;
    // User-perceived characters of `m_authoredSource`, counted once for the log; -1 unknown.
    qsizetype m_authoredLength = -1;
};

// The live preview's web view. It shows the document through the private scheme "lkpreview",
// served by its own PreviewSchemeHandler on its own off-the-record profile without HTTP cache:
// the document from the text it was given, everything else from files below the site's root.
// Every page is made editable (design mode) and gets the page script, which reports text edits
// and scrolling back over the bridge; edits are merged into the source and handed out through
// `htmlChanged`.
//
// The page is locked in: its main frame shows only the document (other "lkpreview" addresses
// are refused), no request reaches a file URL, new windows are refused, and script dialogs and
// file pickers are not shown. Nothing the page does opens anything outside: only an http, https
// or mailto link that the reader Ctrl+clicked opens, with the desktop's default handler. (A
// plain click places the caret.) Everything runs on the application's thread.
//
// Before the QApplication exists, the program registers the scheme
// (PreviewSchemeHandler::registerScheme()) and sets Qt::AA_ShareOpenGLContexts; as root the web
// engine also needs QTWEBENGINE_DISABLE_SANDBOX=1 in the environment by then.
class PreviewView : public QWebEngineView
{
    Q_OBJECT
public:
    // Delay of the second, guarded scroll restore after a load.
    static constexpr int scrollRetryDelayMs = 250;
    // What an update in place may cost; a page whose last update cost more waits for a pause
    // of `longPauseMs` after the last change before it is updated.
    static constexpr double updateBudgetMs = 500;
    static constexpr int longPauseMs = 1000;
    // What an update may cost here before the page waits for the longer pause (normally
    // `updateBudgetMs`; tests and measurements change it).
    double updateBudget() const { return m_updateBudgetMs; }
    void setUpdateBudget(double ms) { m_updateBudgetMs = ms; }

    explicit PreviewView(QWidget *parent = nullptr);
    ~PreviewView() override;

    // Shows `html` for `site` (none: the document cannot be served from a folder; it is then
    // served alone under "lkpreview://dokument/" and its references to files do not resolve).
    // A different site is handed to the scheme handler, which then reports missing resources
    // afresh. Nothing happens when the page already shows `html` for the same site, which is
    // the case when `html` is the source that the last merged page edit produced.
    //
    // Otherwise the page is brought to `html` in place, by the page script: only what changed
    // between the sources changes in the page, so scroll position (kept by the element at the
    // top of the view), form values, focus, open details and the state of the page's scripts
    // survive. The page reloads instead, carrying the last reported scroll offset over, when
    // the site changed, no page is loaded yet, a script, the head (other than title, meta,
    // style and stylesheet links) or an event handler of <html> or <body> changed, or the
    // update fails.
    void setContent(const QString &html, const std::optional<PreviewSite> &site);
    // Loads the page again from the source it shows, carrying the last reported scroll offset
    // over, as when a script it uses changed on disk. Nothing before the first load.
    void reloadPage();

    // Outlines the element at `place` of the source the page shows (none: no outline), scrolled
    // into view when `reveal` and it is off-screen. The outline is drawn over the page, which
    // neither changes its layout nor shows it to the page's scripts, and follows the element
    // as the page scrolls, updates or reloads.
    void outlineElement(const std::optional<MarkupElementPlace> &place, bool reveal);
    const std::optional<MarkupElementPlace> &outlinedElement() const { return m_outline.place; }

    // Scrolls the page so that the top of the element at `place` of the source the page shows
    // is at the top of the view (as far as the page reaches); an element that takes no room is
    // not scrolled to. While one such scroll is on its way to the page, a later one replaces
    // the ones still waiting, so the page takes them as fast as it scrolls. Each scroll that
    // the page made emits `scrolledToElement`; none of them reports back as the reader's.
    void scrollElementToTop(const MarkupElementPlace &place);
    // Where the outline is drawn, in the view's coordinates; empty while none is.
    QRect outlineGeometry() const;

    // The site the scheme handler serves.
    const std::optional<PreviewSite> &site() const;
    // The URL of the document that the page was last told to load; empty before the first load.
    const QUrl &documentURL() const { return m_documentURL; }

    PreviewCoordinator &coordinator() { return *m_coordinator; }
    PreviewSchemeHandler &schemeHandler() { return *m_schemeHandler; }
    QWebEngineProfile &profile() { return *m_profile; }

    // "window.scrollTo(x, y)" with each coordinate as the shortest decimal text that reads back
    // as the same double, always with a fraction part ("0.0", "812.5").
    static QString scrollCall(PreviewCoordinator::ScrollOffset offset);
    // The scroll call applied only while the page still stands at the top.
    static QString guardedScrollCall(PreviewCoordinator::ScrollOffset offset);

Q_SIGNALS:
    // A text edit made in the page was merged; `mergedSource` is the whole new source.
    void htmlChanged(const QString &mergedSource);
    // The scheme handler did not serve `requestedPath`; once per path while the site stays.
    void missingResource(const QString &requestedPath);
    // A change made in the page did not reach the source, for the reason `why`; the source lost
    // nothing, and a page that changed all the same is being reloaded from it.
    void editRefused(PreviewCoordinator::Refusal why);
    // A load finished: the page is in design mode and the scroll offset was applied.
    void pageReady();
    // The page shows the source it was last given: after a load (following pageReady) and
    // after an update in place.
    void pageUpdated();
    // Whether updates wait for a longer pause, because the page is too large to follow every
    // short one.
    void waitsForLongerPauseChanged(bool waits);
    // The outline was drawn anew, moved or taken away.
    void outlineChanged();
    // The reader clicked in the page, in the element at `place` of the source: in its own text
    // node `text`, at `offset`, or elsewhere in it (`text` empty, `offset` -1).
    void elementClicked(const MarkupElementPlace &place, const QString &text, qsizetype offset);
    // The reader scrolled the page (with a wheel, keys, the scroll bar or a touch); the element
    // at `place` of the source is now at the top of its view. At most once a frame.
    void readerScrolledTo(const MarkupElementPlace &place);
    // The page was scrolled by scrollElementToTop() to the vertical offset `y` (CSS pixels).
    void scrolledToElement(double y);
    // The page wrote to its console, or one of its scripts failed (an error message).
    void consoleMessage(QWebEnginePage::JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                        const QString &sourceID);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void load(const std::optional<PreviewSite> &site);
    // Loads the page afresh from `authoredSource`, keeping the reader's scroll offset.
    void reloadFromSource();
    // Brings the loaded page to `authoredSource` now, or after the longer pause for a large page.
    void scheduleUpdate();
    void updateInPlace();
    void onUpdateAnswer(const QVariant &answer, int load, double elapsedMs, qsizetype size);
    void noteEditHandled();
    void requestOutline();
    void requestScrollToElement();
    // The page script's call of `function` that names an element, with `request`.
    QString elementCall(QLatin1StringView function, QJsonObject request);
    void showOutline(const QRectF &box);
    void setWaitsForLongerPause(bool waits);
    void onLoadStarted();
    void onLoadFinished(bool ok);
    bool isDocumentURL(const QUrl &url) const;
    void openLink(const QUrl &url);

    friend class PreviewPage;

    QWebEngineProfile *m_profile;
    PreviewCoordinator *m_coordinator;
    PreviewSchemeHandler *m_schemeHandler;
    QWebEnginePage *m_page;
    QWebChannel *m_channel;
    QUrl m_documentURL;

    // The state of updates in place.
    struct InPlace
    {
        bool pageReady = false; // a page is loaded and its script runs
        bool hasBase = false;   // the page script holds the source the page shows
        QString loadedSource;   // the source the page was loaded from
        bool inFlight = false;  // an update was sent and not answered yet
        bool again = false;     // the source changed while one was in flight
        bool deferred = false;  // the page had an edit to report first: update once it arrived
        int editsHandled = 0;   // text edits of the page loaded last handled so far
        int editsAtRequest = 0; // ... when the update in flight was sent
        int load = 0;           // serial of the page load, to drop answers of an older page
        double msPerUnit = 0;   // what the last update cost per UTF-16 unit of its source
        bool waits = false;     // large page: updates wait for the longer pause
    } m_inPlace;
    QTimer *m_longPause;
    double m_updateBudgetMs = updateBudgetMs;
    bool m_closing = false;

    struct Outline
    {
        std::optional<MarkupElementPlace> place;
        bool reveal = false;
        bool inFlight = false;
        bool again = false;       // asked for anew while one was in flight
        std::int64_t request = 0; // serial of the last request sent; the page's reports name theirs
        PreviewOutline *overlay = nullptr;
    } m_outline;

    struct Follow
    {
        std::optional<MarkupElementPlace> place; // waiting to be sent
        bool inFlight = false;
    } m_follow;
};
