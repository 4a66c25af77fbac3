#include "PreviewView.h"

#include "EditorCore/CharacterView.h"
#include "PreviewCore/PreviewLog.h"
#include "EditorCore/PreviewEditMerge.h"
#include "Preview/PreviewSchemeHandler.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QEvent>
#include <QFile>
#include <QHash>
#include <QResizeEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

using namespace Qt::StringLiterals;

// Outside any namespace, as Q_INIT_RESOURCE requires. The page script lives in this static
// library's resources, which the linker keeps only when something refers to them.
static void initPreviewResources()
{
    Q_INIT_RESOURCE(PreviewResources);
}

namespace {

bool isText(const QVariant &value)
{
    return value.typeId() == QMetaType::QString;
}

// A finite number of any numeric type. The channel delivers JSON numbers as qlonglong when they
// are whole and as double otherwise.
std::optional<double> numberOf(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// A whole number that fits 64 bits, else `fallback`. A double counts when it has no fraction:
// page scripts have no other kind of number.
std::int64_t integerOr(const QVariant &value, std::int64_t fallback)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return value.toLongLong();
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort: {
        const qulonglong number = value.toULongLong();
        return number <= qulonglong(std::numeric_limits<std::int64_t>::max()) ? std::int64_t(number) : fallback;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        // 2^63 is exactly representable; everything below it converts without overflow.
        constexpr double limit = 9223372036854775808.0;
        if (!std::isfinite(number) || std::trunc(number) != number || number < -limit || number >= limit)
            return fallback;
        return std::int64_t(number);
    }
    default:
        return fallback;
    }
}

long characterCount(QStringView text)
{
    return long(Characters::count(text));
}

// Whether a character boundary lies at UTF-16 offset `i` of `text` whatever the text around it:
// at either end, or between two ASCII units that are not CR LF. No rule of the segmentation
// looks across such a pair, so the characters on either side are split the same in any text
// that shares them.
bool certainBoundary(QStringView text, qsizetype i)
{
    if (i <= 0 || i >= text.size())
        return true;
    const char16_t left = text[i - 1].unicode();
    const char16_t right = text[i].unicode();
    return left < 0x80 && right < 0x80 && !(left == u'\r' && right == u'\n');
}

// The number of characters of `updated`, given that `original` has `originalCount`: only the
// stretch between the last certain boundary before the first difference and the first certain
// boundary after the last one is counted anew. Linear in the texts' length, but without the
// segmentation of the whole text.
qsizetype characterCountAfterEdit(QStringView original, qsizetype originalCount, QStringView updated)
{
    const qsizetype shorter = std::min(original.size(), updated.size());
    qsizetype prefix =
        std::mismatch(original.begin(), original.begin() + shorter, updated.begin()).first - original.begin();
    qsizetype suffix = 0;
    while (suffix < shorter - prefix && original[original.size() - 1 - suffix] == updated[updated.size() - 1 - suffix])
        ++suffix;
    while (prefix > 0 && !(certainBoundary(original, prefix) && certainBoundary(updated, prefix)))
        --prefix;
    while (
        suffix > 0
        && !(certainBoundary(original, original.size() - suffix) && certainBoundary(updated, updated.size() - suffix)))
        --suffix;
    const qsizetype removed = Characters::count(original.sliced(prefix, original.size() - suffix - prefix));
    const qsizetype inserted = Characters::count(updated.sliced(prefix, updated.size() - suffix - prefix));
    return originalCount - removed + inserted;
}

// The shortest decimal text that reads back as `value`, always with a fraction part or an
// exponent: 0 gives "0.0", 812.5 gives "812.5", 1e21 gives "1e+21".
QString coordinateText(double value)
{
    const double magnitude = std::fabs(value);
    const bool exponential = magnitude != 0 && (magnitude < 1e-4 || magnitude >= 9007199254740992.0);
    QString text = QString::number(value, exponential ? 'e' : 'f', QLocale::FloatingPointShortest);
    if (!exponential && !text.contains(u'.'))
        text += ".0"_L1;
    return text;
}

QWebEngineScript pageScript()
{
    static const QString source = [] {
        initPreviewResources();
        QString text;
        for (const QString &path : {u":/qtwebchannel/qwebchannel.js"_s, u":/preview/page.js"_s}) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                qCCritical(lcPreview, "page script part missing: %s", qUtf8Printable(path));
                continue;
            }
            text += QString::fromUtf8(file.readAll());
            text += u'\n';
        }
        return text;
    }();
    QWebEngineScript script;
    script.setName(u"larkspur-preview"_s);
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

// The object the page script reaches as "htmlChanged". It is published only to the isolated
// world of the page script, so the page's own scripts can neither call nor imitate it.
class PreviewBridge : public QObject
{
    Q_OBJECT
public:
    PreviewBridge(PreviewCoordinator *coordinator, QObject *parent) : QObject(parent), m_coordinator(coordinator) { }

    // One message of the page script. Taken as any value, not only a map, so that a body of
    // another shape is recognised and refused by the coordinator.
    Q_INVOKABLE void post(const QVariant &message)
    {
        if (m_coordinator)
            m_coordinator->receive(PreviewCoordinator::channelName, message);
    }

private:
    QPointer<PreviewCoordinator> m_coordinator;
};

bool opensOutside(const QUrl &url)
{
    const QString scheme = url.scheme();
    return scheme == "http"_L1 || scheme == "https"_L1 || scheme == "mailto"_L1;
}

// Keeps every request of the preview's pages away from the local file system and the
// program's own resources. The page needs the web engine's local file access switched on to
// load the files of its own (local) scheme; this is what then still keeps file: URLs out.
class PreviewRequestGuard : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QUrl url = info.requestUrl();
        if (url.isLocalFile() || url.scheme() == "qrc"_L1) {
            qCInfo(lcPreview, "preview request blocked: %s", qUtf8Printable(url.toDisplayString()));
            info.block(true);
        }
    }
};

} // namespace

// The outline of the element at the editor's caret, drawn over the page: it lets every mouse
// event through to the page and paints nothing but the outline.
class PreviewOutline : public QWidget
{
public:
    explicit PreviewOutline(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

    const QRect &box() const { return m_box; }
    void setBox(const QRect &box)
    {
        if (box == m_box)
            return;
        update(m_box.adjusted(-2, -2, 2, 2));
        m_box = box;
        update(m_box.adjusted(-2, -2, 2, 2));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_box.isEmpty())
            return;
        QPainter painter(this);
        QColor fill = palette().color(QPalette::Highlight);
        fill.setAlpha(36);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.setBrush(fill);
        painter.drawRect(QRectF(m_box).adjusted(1, 1, -1, -1));
    }

private:
    QRect m_box;
};

// The page of the preview: it keeps its main frame on the document and shows nothing of its
// own (no new windows, no script dialogs, no file pickers), like an embedded view without a
// user-interface delegate.
class PreviewPage : public QWebEnginePage
{
public:
    PreviewPage(QWebEngineProfile *profile, PreviewView *view) : QWebEnginePage(profile), m_view(view) { }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        if (url.isLocalFile()) {
            qCInfo(lcPreview, "preview navigation refused: %s", qUtf8Printable(url.toDisplayString()));
            return false;
        }
        // Frames inside the page load what they ask for; a remote frame cannot read the scheme.
        if (!isMainFrame)
            return true;
        if (url.scheme() == PreviewSite::scheme) {
            if (m_view->isDocumentURL(url))
                return true;
            qCInfo(lcPreview, "preview navigation refused: %s", qUtf8Printable(url.toDisplayString()));
            return false;
        }
        // Nothing the page navigates to opens outside, whatever the engine calls it: it reports
        // a script's navigation after a click as a link click too. The reader's Ctrl+click
        // comes from the page script instead (linkActivated).
        qCInfo(lcPreview, "preview navigation refused: %s", qUtf8Printable(url.toDisplayString()));
        return false;
    }

    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }
    void javaScriptAlert(const QUrl &, const QString &) override { }
    bool javaScriptConfirm(const QUrl &, const QString &) override { return false; }
    bool javaScriptPrompt(const QUrl &, const QString &, const QString &, QString *) override { return false; }
    QStringList chooseFiles(FileSelectionMode, const QStringList &, const QStringList &) override { return {}; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                  const QString &sourceID) override
    {
        Q_EMIT m_view->consoleMessage(level, message, lineNumber, sourceID);
    }

private:
    PreviewView *m_view;
};

PreviewCoordinator::PreviewCoordinator(QObject *parent) : QObject(parent)
{ }

void PreviewCoordinator::setSource(const QString &html)
{
    m_lastHTML = html;
    m_authoredSource = html;
    m_authoredLength = -1;
}

qsizetype PreviewCoordinator::authoredLength()
{
    if (m_authoredLength < 0)
        m_authoredLength = m_authoredSource ? Characters::count(*m_authoredSource) : 0;
    return m_authoredLength;
}

void PreviewCoordinator::receive(const QString &channel, const QVariant &body)
{
    const bool isMap = body.typeId() == QMetaType::QVariantMap || body.typeId() == QMetaType::QVariantHash;
    if (channel != channelName || !isMap) {
        qCCritical(lcPreview, "bridge message not understood");
        return;
    }
    const QVariantMap message = body.toMap();
    const QVariant kind = message.value(u"kind"_s);

    if (isText(kind) && kind.toString() == "scroll"_L1) {
        const std::optional<double> x = numberOf(message.value(u"x"_s));
        const std::optional<double> y = numberOf(message.value(u"y"_s));
        if (x && y) {
            m_lastReportedScroll = ScrollOffset{*x, *y};
            return;
        }
    }

    if (isText(kind) && kind.toString() == "outline"_L1) {
        const std::optional<double> x = numberOf(message.value(u"x"_s));
        const std::optional<double> y = numberOf(message.value(u"y"_s));
        const std::optional<double> width = numberOf(message.value(u"width"_s));
        const std::optional<double> height = numberOf(message.value(u"height"_s));
        Q_EMIT outlineMoved(x && y && width && height ? QRectF(*x, *y, *width, *height) : QRectF(),
                            integerOr(message.value(u"request"_s), -1));
        return;
    }

    if (isText(kind) && kind.toString() == "top"_L1) {
        const QVariant name = message.value(u"name"_s);
        const std::int64_t ordinal = integerOr(message.value(u"ordinal"_s), -1);
        if (isText(name) && !name.toString().isEmpty() && ordinal >= 0) {
            Q_EMIT readerScrolledTo({name.toString(), qsizetype(ordinal)});
            return;
        }
    }

    if (isText(kind) && kind.toString() == "place"_L1) {
        const QVariant name = message.value(u"name"_s);
        const std::int64_t ordinal = integerOr(message.value(u"ordinal"_s), -1);
        const QVariant text = message.value(u"text"_s);
        if (isText(name) && !name.toString().isEmpty() && ordinal >= 0) {
            const bool hasText = isText(text);
            const std::int64_t offset = hasText ? integerOr(message.value(u"offset"_s), -1) : -1;
            Q_EMIT elementClicked({name.toString(), qsizetype(ordinal)}, hasText ? text.toString() : QString(),
                                  qsizetype(offset));
            return;
        }
    }

    if (isText(kind) && kind.toString() == "unplaced"_L1) {
        qCCritical(lcPreview, "page change not placeable in the source");
        const bool byScript = message.value(u"reason"_s) == QVariant(u"script"_s);
        Q_EMIT editRefused(byScript ? Refusal::NotTyped : Refusal::NotPlaceable, true);
        return;
    }

    if (isText(kind) && kind.toString() == "refused"_L1) {
        const QString reason = message.value(u"reason"_s).toString();
        static const QHash<QString, Refusal> reasons{
            {u"structure"_s, Refusal::Structure}, {u"undo"_s, Refusal::Undo}, {u"script"_s, Refusal::NotTyped}};
        if (const auto found = reasons.constFind(reason); found != reasons.cend()) {
            qCInfo(lcPreview, "page input refused: %s", qUtf8Printable(reason));
            Q_EMIT editRefused(*found, false);
            return;
        }
    }

    if (isText(kind) && kind.toString() == "link"_L1) {
        const QVariant href = message.value(u"href"_s);
        const QUrl url(isText(href) ? href.toString() : QString());
        if (url.isValid() && !url.isRelative()) {
            Q_EMIT linkActivated(url);
            return;
        }
    }

    const QVariant before = message.value(u"before"_s);
    const QVariant after = message.value(u"after"_s);
    if (message.isEmpty() || !isText(kind) || kind.toString() != "text"_L1 || !isText(before) || !isText(after)) {
        qCCritical(lcPreview, "edit message incomplete");
        return;
    }
    if (!m_authoredSource) {
        qCCritical(lcPreview, "edit arrived but no source is held — edit dropped");
        return;
    }

    const QString beforeText = before.toString();
    const QString afterText = after.toString();
    const bool logInfo = lcPreview().isInfoEnabled();
    if (logInfo)
        qCInfo(lcPreview, "edit arrived: node %ld → %ld chars, source %ld chars", characterCount(beforeText),
               characterCount(afterText), long(authoredLength()));

    const std::int64_t occurrence = integerOr(message.value(u"occurrence"_s), -1);
    const std::int64_t total = integerOr(message.value(u"total"_s), -1);
    std::optional<QString> merged =
        PreviewEditMerge::applyTextEdit(beforeText, afterText, occurrence, total, *m_authoredSource);
    if (!merged) {
        qCCritical(lcPreview, "edit refused: text not locatable (occurrence %ld of %ld)", long(occurrence),
                   long(total));
        Q_EMIT editRefused(Refusal::NotLocatable, true);
        return;
    }

    const qsizetype mergedLength = logInfo ? characterCountAfterEdit(*m_authoredSource, authoredLength(), *merged) : -1;
    setSource(*merged);
    m_authoredLength = mergedLength;
    if (logInfo)
        qCInfo(lcPreview, "edit merged, handing %ld chars to the editor", long(mergedLength));
    Q_EMIT htmlChanged(*m_authoredSource);
}

PreviewView::PreviewView(QWidget *parent)
    : QWebEngineView(parent),
      // Without a storage name the profile is off the record: nothing of the page is kept.
      m_profile(new QWebEngineProfile(this)), m_coordinator(new PreviewCoordinator(this)), m_schemeHandler(nullptr),
      m_page(nullptr), m_channel(nullptr), m_longPause(new QTimer(this))
{
    m_outline.overlay = new PreviewOutline(this);
    // No HTTP cache, so a changed stylesheet or image on disk shows at the next reload.
    m_profile->setHttpCacheType(QWebEngineProfile::NoCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    m_profile->setSpellCheckEnabled(false);
    m_profile->setUrlRequestInterceptor(new PreviewRequestGuard(this));

    const QPointer<PreviewCoordinator> coordinator(m_coordinator);
    m_schemeHandler = new PreviewSchemeHandler(
        std::nullopt,
        [coordinator] {
            return coordinator && coordinator->authoredSource() ? *coordinator->authoredSource() : QString();
        },
        this);
    m_schemeHandler->setOnMissingResource([this](const QString &path) { Q_EMIT missingResource(path); });
    m_profile->installUrlSchemeHandler(QByteArray(PreviewSite::scheme.data(), PreviewSite::scheme.size()),
                                       m_schemeHandler);

    m_page = new PreviewPage(m_profile, this);
    QWebEngineSettings *settings = m_page->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    // The scheme is a local one, so that remote pages cannot load it; the engine lets a page of a
    // local scheme load even its own files only with this switched on. File URLs stay out all
    // the same: the request guard blocks them.
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    // A reload must not take the keyboard from the editor.
    settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    settings->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);

    m_channel = new QWebChannel(this);
    m_channel->registerObject(PreviewCoordinator::channelName, new PreviewBridge(m_coordinator, m_channel));
    m_page->setWebChannel(m_channel, QWebEngineScript::ApplicationWorld);
    m_page->scripts().insert(pageScript());
    setPage(m_page);

    m_longPause->setSingleShot(true);
    m_longPause->setInterval(longPauseMs);
    connect(m_longPause, &QTimer::timeout, this, &PreviewView::updateInPlace);

    connect(m_page, &QWebEnginePage::loadStarted, this, &PreviewView::onLoadStarted);
    connect(m_page, &QWebEnginePage::loadFinished, this, &PreviewView::onLoadFinished);
    connect(m_coordinator, &PreviewCoordinator::htmlChanged, this, &PreviewView::htmlChanged);
    connect(m_coordinator, &PreviewCoordinator::htmlChanged, this, &PreviewView::noteEditHandled);
    connect(m_coordinator, &PreviewCoordinator::editRefused, this,
            [this](PreviewCoordinator::Refusal why, bool pageChanged) {
                if (pageChanged)
                    reloadFromSource();
                Q_EMIT editRefused(why);
            });
    connect(m_coordinator, &PreviewCoordinator::linkActivated, this, &PreviewView::openLink);
    // A report the page posted before it took the latest request may arrive after that request's
    // answer, as the two travel apart: it tells where an element stood that is no longer outlined.
    connect(m_coordinator, &PreviewCoordinator::outlineMoved, this, [this](const QRectF &box, std::int64_t request) {
        if (request == m_outline.request)
            showOutline(box);
    });
    connect(m_coordinator, &PreviewCoordinator::elementClicked, this, &PreviewView::elementClicked);
    connect(m_coordinator, &PreviewCoordinator::readerScrolledTo, this, &PreviewView::readerScrolledTo);
    // The page changed: the element may stand elsewhere now, or be another one.
    connect(this, &PreviewView::pageUpdated, this, &PreviewView::requestOutline);
}

PreviewView::~PreviewView()
{
    // The page goes before its profile, and quietly: it may answer pending script callbacks.
    m_closing = true;
    blockSignals(true);
    // The profile, going after this view, may still answer requests of the page: they must not
    // reach the view.
    m_schemeHandler->setOnMissingResource({});
    delete m_page;
    m_page = nullptr;
}

const std::optional<PreviewSite> &PreviewView::site() const
{
    return m_schemeHandler->site();
}

void PreviewView::setContent(const QString &html, const std::optional<PreviewSite> &site)
{
    const bool siteChanged = m_schemeHandler->site() != site;
    if (siteChanged) {
        m_schemeHandler->setSite(site);
        m_schemeHandler->clearMissingResources();
    }
    // The page already shows this source: it was loaded from it, or a page edit was merged
    // into it. Reloading now would throw the caret out of the page.
    if (!siteChanged && m_coordinator->lastHTML() == html)
        return;
    m_coordinator->setSource(html);
    if (siteChanged || !m_inPlace.pageReady)
        reloadFromSource();
    else
        scheduleUpdate();
}

void PreviewView::reloadPage()
{
    if (!m_coordinator->authoredSource())
        return;
    m_coordinator->setScrollToRestore(m_coordinator->lastReportedScroll());
    // Past the engine's memory of the page's files, which a plain load of the same address reuses.
    m_page->triggerAction(QWebEnginePage::ReloadAndBypassCache);
}

void PreviewView::outlineElement(const std::optional<MarkupElementPlace> &place, bool reveal)
{
    m_outline.place = place;
    m_outline.reveal = reveal;
    if (!place)
        showOutline({});
    requestOutline();
}

QRect PreviewView::outlineGeometry() const
{
    return m_outline.overlay->box();
}

void PreviewView::requestOutline()
{
    if (!m_inPlace.pageReady)
        return; // asked again once the page is there
    if (m_outline.inFlight) {
        m_outline.again = true;
        return;
    }
    m_outline.inFlight = true;
    m_outline.again = false;
    QJsonObject request{{u"reveal"_s, std::exchange(m_outline.reveal, false)},
                        {u"request"_s, double(++m_outline.request)}};
    if (m_outline.place)
        request.insert(
            u"place"_s,
            QJsonObject{{u"name"_s, m_outline.place->name}, {u"ordinal"_s, double(m_outline.place->ordinal)}});
    const QString call = elementCall("outline"_L1, std::move(request));
    m_page->runJavaScript(call, QWebEngineScript::ApplicationWorld, [this, load = m_inPlace.load](const QVariant &box) {
        if (m_closing || load != m_inPlace.load)
            return;
        m_outline.inFlight = false;
        const QVariantMap map = box.toMap();
        const auto number = [&](const char16_t *key) { return numberOf(map.value(QString::fromUtf16(key))); };
        const auto x = number(u"x"), y = number(u"y"), width = number(u"width"), height = number(u"height");
        showOutline(x && y && width && height ? QRectF(*x, *y, *width, *height) : QRectF());
        if (m_outline.again)
            requestOutline();
    });
}

QString PreviewView::elementCall(QLatin1StringView function, QJsonObject request)
{
    // The page script finds elements, the outlined ones and the clicked ones, in the source the
    // page shows, which it may not hold yet.
    if (!m_inPlace.hasBase) {
        request.insert(u"loaded"_s, m_inPlace.loadedSource);
        m_inPlace.hasBase = true;
    }
    return "window.larkspurPreview."_L1 + function + u'('
        + QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)) + u')';
}

void PreviewView::scrollElementToTop(const MarkupElementPlace &place)
{
    m_follow.place = place;
    requestScrollToElement();
}

void PreviewView::requestScrollToElement()
{
    // One scroll at a time: the latest place waits for the page's answer to the last one.
    if (!m_inPlace.pageReady || m_follow.inFlight || !m_follow.place)
        return;
    const MarkupElementPlace place = *std::exchange(m_follow.place, std::nullopt);
    m_follow.inFlight = true;
    QJsonObject request{{u"place"_s, QJsonObject{{u"name"_s, place.name}, {u"ordinal"_s, double(place.ordinal)}}}};
    const QString call = elementCall("scrollToElement"_L1, std::move(request));
    m_page->runJavaScript(call, QWebEngineScript::ApplicationWorld, [this, load = m_inPlace.load](const QVariant &y) {
        if (m_closing || load != m_inPlace.load)
            return;
        m_follow.inFlight = false;
        if (const std::optional<double> offset = numberOf(y))
            Q_EMIT scrolledToElement(*offset);
        requestScrollToElement();
    });
}

void PreviewView::showOutline(const QRectF &box)
{
    const double zoom = zoomFactor();
    const QRect shown = box.isEmpty()
        ? QRect()
        : QRectF(box.x() * zoom, box.y() * zoom, box.width() * zoom, box.height() * zoom).toAlignedRect();
    // Above the widget that shows the page, which the engine puts into the view when it renders.
    if (!shown.isEmpty())
        m_outline.overlay->raise();
    m_outline.overlay->setBox(shown);
    Q_EMIT outlineChanged();
}

void PreviewView::resizeEvent(QResizeEvent *event)
{
    QWebEngineView::resizeEvent(event);
    m_outline.overlay->setGeometry(rect());
}

void PreviewView::load(const std::optional<PreviewSite> &site)
{
    // Without a site the document is served alone under the fixed URL, never through setHtml,
    // which cannot take more than 2 MB.
    m_documentURL = site ? site->documentRequestURL() : PreviewSite::fallbackURL();
    m_page->load(m_documentURL);
}

void PreviewView::reloadFromSource()
{
    m_longPause->stop();
    m_inPlace.pageReady = false;
    m_coordinator->setScrollToRestore(m_coordinator->lastReportedScroll());
    load(m_schemeHandler->site());
}

void PreviewView::onLoadStarted()
{
    // Whatever started the load, the new page knows nothing of earlier updates, and the scheme
    // handler serves it the source held now.
    m_inPlace.pageReady = false;
    m_inPlace.hasBase = false;
    m_inPlace.inFlight = false;
    m_inPlace.again = false;
    m_inPlace.deferred = false;
    m_inPlace.editsHandled = 0;
    // A new page starts where the restored offset puts it; a scroll meant for the old one is moot.
    m_follow = {};
    m_inPlace.editsAtRequest = 0;
    ++m_inPlace.load;
    m_inPlace.loadedSource = m_coordinator->authoredSource().value_or(QString());
    m_outline.inFlight = false;
    m_outline.again = false;
    showOutline({});
}

void PreviewView::scheduleUpdate()
{
    const qsizetype size = m_coordinator->authoredSource() ? m_coordinator->authoredSource()->size() : 0;
    setWaitsForLongerPause(m_inPlace.msPerUnit * double(size) > m_updateBudgetMs);
    if (m_inPlace.waits)
        m_longPause->start();
    else
        updateInPlace();
}

void PreviewView::updateInPlace()
{
    m_longPause->stop();
    if (!m_inPlace.pageReady || !m_coordinator->authoredSource())
        return;
    if (m_inPlace.inFlight) {
        m_inPlace.again = true;
        return;
    }
    m_inPlace.inFlight = true;
    m_inPlace.again = false;
    m_inPlace.deferred = false;
    m_inPlace.editsAtRequest = m_inPlace.editsHandled;

    const QString &source = *m_coordinator->authoredSource();
    // The page holds back while an edit it posted has not been handled here: this source does
    // not hold that edit yet, and the page would take it away.
    QJsonObject request{{u"source"_s, source}, {u"handled"_s, m_inPlace.editsHandled}};
    if (!m_inPlace.hasBase)
        request.insert(u"loaded"_s, m_inPlace.loadedSource);
    const QString call = "window.larkspurPreview.update("_L1
        + QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)) + u')';
    QElapsedTimer clock;
    clock.start();
    m_page->runJavaScript(call, QWebEngineScript::ApplicationWorld,
                          [this, load = m_inPlace.load, clock, size = source.size()](const QVariant &answer) {
                              onUpdateAnswer(answer, load, double(clock.nsecsElapsed()) / 1e6, size);
                          });
}

void PreviewView::onUpdateAnswer(const QVariant &answer, int load, double elapsedMs, qsizetype size)
{
    if (m_closing || load != m_inPlace.load)
        return;
    m_inPlace.inFlight = false;
    const QString result = answer.toString();
    if (result == "updated"_L1) {
        m_inPlace.hasBase = true;
        m_inPlace.msPerUnit = size > 0 ? elapsedMs / double(size) : 0;
        if (lcPreview().isInfoEnabled())
            qCInfo(lcPreview, "page updated in place in %.1f ms", elapsedMs);
        if (m_inPlace.again)
            scheduleUpdate();
        else
            setWaitsForLongerPause(m_inPlace.msPerUnit * double(size) > m_updateBudgetMs);
        Q_EMIT pageUpdated();
    } else if (result == "deferred"_L1) {
        // The page posted an edit first; once it has been handled (merged into the source or
        // refused), the page is brought to the source.
        if (m_inPlace.editsHandled != m_inPlace.editsAtRequest)
            updateInPlace();
        else
            m_inPlace.deferred = true;
    } else if (result == "base"_L1) {
        m_inPlace.hasBase = false;
        updateInPlace();
    } else {
        if (result.startsWith("reload: "_L1))
            qCInfo(lcPreview, "page reloads: %s", qUtf8Printable(result.mid(8)));
        else
            qCCritical(lcPreview, "update in place failed: %s", qUtf8Printable(result));
        reloadFromSource();
    }
}

void PreviewView::noteEditHandled()
{
    ++m_inPlace.editsHandled;
    if (m_inPlace.deferred) {
        m_inPlace.deferred = false;
        updateInPlace();
    }
}

void PreviewView::setWaitsForLongerPause(bool waits)
{
    if (waits == m_inPlace.waits)
        return;
    m_inPlace.waits = waits;
    Q_EMIT waitsForLongerPauseChanged(waits);
}

bool PreviewView::isDocumentURL(const QUrl &url) const
{
    if (url.scheme() != PreviewSite::scheme)
        return false;
    const std::optional<PreviewSite> &current = m_schemeHandler->site();
    return current ? current->isDocument(url) : PreviewSite::requestedPath(url).isEmpty();
}

void PreviewView::openLink(const QUrl &url)
{
    if (!opensOutside(url)) {
        qCInfo(lcPreview, "link not opened: %s", qUtf8Printable(url.toDisplayString()));
        return;
    }
    qCInfo(lcPreview, "link opened outside the preview: %s", qUtf8Printable(url.toDisplayString()));
    QDesktopServices::openUrl(url);
}

void PreviewView::onLoadFinished(bool ok)
{
    if (!ok)
        return;
    m_inPlace.pageReady = true;
    m_page->runJavaScript(u"document.designMode = 'on'"_s, QWebEngineScript::ApplicationWorld);
    if (const std::optional<PreviewCoordinator::ScrollOffset> offset = m_coordinator->takeScrollToRestore()) {
        m_page->runJavaScript(scrollCall(*offset), QWebEngineScript::ApplicationWorld);
        // Late layout (images, fonts, scripts) may still make the page taller: try once more,
        // unless the reader has scrolled away from the top by then.
        QTimer::singleShot(scrollRetryDelayMs, this, [this, guarded = guardedScrollCall(*offset)] {
            m_page->runJavaScript(guarded, QWebEngineScript::ApplicationWorld);
        });
    }
    // Scripts run in order, so this answer comes after the ones above took effect.
    m_page->runJavaScript(u"0"_s, QWebEngineScript::ApplicationWorld, [this](const QVariant &) {
        Q_EMIT pageReady();
        Q_EMIT pageUpdated();
    });
}

QString PreviewView::scrollCall(PreviewCoordinator::ScrollOffset offset)
{
    return "window.scrollTo("_L1 + coordinateText(offset.x) + ", "_L1 + coordinateText(offset.y) + u')';
}

QString PreviewView::guardedScrollCall(PreviewCoordinator::ScrollOffset offset)
{
    return "(function () {\n  if (window.scrollY === 0) { "_L1 + scrollCall(offset) + "; }\n})()"_L1;
}

void PreviewView::contextMenuEvent(QContextMenuEvent *event)
{
    // Editing and copying only: the page cannot be left, saved or inspected.
    QMenu *menu = createStandardContextMenu();
    const QWebEnginePage::WebAction leaving[] = {
        QWebEnginePage::Back,
        QWebEnginePage::Forward,
        QWebEnginePage::Stop,
        QWebEnginePage::Reload,
        QWebEnginePage::ReloadAndBypassCache,
        QWebEnginePage::OpenLinkInThisWindow,
        QWebEnginePage::OpenLinkInNewWindow,
        QWebEnginePage::OpenLinkInNewTab,
        QWebEnginePage::OpenLinkInNewBackgroundTab,
        QWebEnginePage::DownloadLinkToDisk,
        QWebEnginePage::DownloadImageToDisk,
        QWebEnginePage::DownloadMediaToDisk,
        QWebEnginePage::InspectElement,
        QWebEnginePage::ViewSource,
        QWebEnginePage::SavePage,
    };
    for (QWebEnginePage::WebAction action : leaving)
        menu->removeAction(m_page->action(action));
    // Separators left at the ends or next to each other.
    QAction *previous = nullptr;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator() && (!previous || previous->isSeparator()))
            menu->removeAction(action);
        else
            previous = action;
    }
    if (previous && previous->isSeparator())
        menu->removeAction(previous);
    if (menu->actions().isEmpty()) {
        delete menu;
        return;
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

#include "PreviewView.moc"
