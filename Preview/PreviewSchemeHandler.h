#pragma once

#include "PreviewCore/PreviewAnswer.h"
#include "PreviewCore/PreviewSite.h"

#include <QWebEngineUrlSchemeHandler>

#include <optional>

class QWebEngineUrlRequestJob;

// The handler of the scheme "lkpreview" on the preview's own profile: one per preview web view.
// It answers every request at once, before `requestStarted` returns, with the answer of its
// PreviewResponder (unless its request taker answers it later, see setRequestTaker): 200 as reply(content type, body), 404 as fail(UrlNotFound), a request
// without URL as fail(UrlInvalid). Qt cannot send the answer's other header fields; the
// profile is off the record with no HTTP cache, which keeps the "no-store" promise.
// Lives on the application's thread, as the web engine calls it there.
class PreviewSchemeHandler : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT
public:
    PreviewSchemeHandler(std::optional<PreviewSite> site, PreviewResponder::HTMLSource currentHTML,
                         QObject *parent = nullptr);

    // Registers the scheme "lkpreview" with the web engine: host syntax, secure, local (remote
    // pages cannot load it) and CORS-enabled (a page may fetch its own files); never granted
    // local file access or exemption from content security policies. Call once before the
    // QApplication is created; later calls do nothing.
    static void registerScheme();

    // The "Content-Type" sent for a file (see PreviewAnswer::contentTypeFor).
    static QString contentTypeFor(const QString &filePath) { return PreviewAnswer::contentTypeFor(filePath); }

    const std::optional<PreviewSite> &site() const { return m_responder.site(); }
    // Sets the site; a different site empties `missingResources` too.
    void setSite(std::optional<PreviewSite> site) { m_responder.setSite(std::move(site)); }
    const QSet<QString> &missingResources() const { return m_responder.missingResources(); }
    void clearMissingResources() { m_responder.clearMissingResources(); }
    void setOnMissingResource(PreviewResponder::MissingResourceHandler handler)
    {
        m_responder.setOnMissingResource(std::move(handler));
    }

    // Takes a request before the responder: true when it answers `job` itself (later, as a PHP
    // run does; the job may be gone by then), false to let the responder answer.
    using RequestTaker = std::function<bool(QWebEngineUrlRequestJob *job)>;
    void setRequestTaker(RequestTaker taker) { m_takeRequest = std::move(taker); }

    // The serving logic, for callers that want an answer without a web engine job.
    PreviewResponder &responder() { return m_responder; }

    void requestStarted(QWebEngineUrlRequestJob *job) override;

    // Hands `answer` to `job`: 200 as reply(content type, body device), anything else as
    // fail(UrlNotFound).
    static void deliver(QWebEngineUrlRequestJob *job, PreviewAnswer answer);

private:
    PreviewResponder m_responder;
    RequestTaker m_takeRequest;
};
