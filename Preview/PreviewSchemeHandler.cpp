#include "PreviewSchemeHandler.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

PreviewSchemeHandler::PreviewSchemeHandler(std::optional<PreviewSite> site, PreviewResponder::HTMLSource currentHTML,
                                           QObject *parent)
    : QWebEngineUrlSchemeHandler(parent), m_responder(std::move(site), std::move(currentHTML))
{ }

void PreviewSchemeHandler::registerScheme()
{
    const QByteArray name(PreviewSite::scheme.data(), PreviewSite::scheme.size());
    if (!QWebEngineUrlScheme::schemeByName(name).name().isEmpty())
        return;
    QWebEngineUrlScheme scheme(name);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Secure: the page is a secure context. Local: remote pages cannot load it. CORS: a page may
    // fetch its own files. Deliberately not LocalAccessAllowed (file: stays out of reach) nor
    // ContentSecurityPolicyIgnored.
    QWebEngineUrlScheme::Flags flags =
        QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::CorsEnabled;
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    // Before 6.6 the engine's fetch() refuses custom schemes whatever the flags; XMLHttpRequest
    // works with CorsEnabled alone.
    flags |= QWebEngineUrlScheme::FetchApiAllowed;
#endif
    scheme.setFlags(flags);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void PreviewSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    const QUrl url = job->requestUrl();
    if (url.isEmpty() || !url.isValid()) {
        job->fail(QWebEngineUrlRequestJob::UrlInvalid);
        return;
    }
    if (m_takeRequest && m_takeRequest(job))
        return;
    deliver(job, m_responder.answer(url));
}

void PreviewSchemeHandler::deliver(QWebEngineUrlRequestJob *job, PreviewAnswer answer)
{
    if (!answer.isServed()) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The job reads the body after this returns, as the page needs it; the device goes with the
    // job.
    QIODevice *device = answer.bodyDevice.release();
    if (!device) {
        auto *buffer = new QBuffer;
        buffer->setData(answer.body);
        buffer->open(QIODevice::ReadOnly);
        device = buffer;
    }
    device->setParent(job);
    job->reply(answer.contentType().toUtf8(), device);
}
