/*
 * Turns a requested preview URL into an answer with a status, header fields and a body held as
 * bytes or as an open device. The responder tries its sources in a fixed order: the current
 * document text, then the text of an open style sheet or script, then the file below the site's
 * root. Deliveries and most failures are reported through optional callbacks. A set of missing
 * paths, shared by the success and failure routes, keeps a repeated failure from being announced
 * again until the path is served or the site changes.
 */
#include "PreviewAnswer.h"

#include "PreviewCore/PreviewLog.h"
#include "PreviewCore/PreviewMIMEType.h"
#include "PreviewCore/PreviewSiteFile.h"

using namespace Qt::StringLiterals;

namespace {

// `length` counts bytes, not characters: a body of "é" in UTF-8 has length 2. With "no-store" a
// reload asks for the resource again instead of reusing an earlier body.
QMap<QString, QString> fieldsFor(const QString &contentType, qint64 length)
{
    return {
        {u"Content-Type"_s, contentType},
        {u"Content-Length"_s, QString::number(length)},
        {u"Cache-Control"_s, u"no-store"_s},
        {u"Access-Control-Allow-Origin"_s, u"*"_s},
    };
}

// Whether `url` is the fixed document URL that a document without a site is loaded from.
bool isSitelessDocument(const QUrl &url)
{
    return url.scheme() == PreviewSite::scheme && url.host() == PreviewSite::host
        && (url.path().isEmpty() || url.path() == u"/"_s);
}

} // namespace

PreviewAnswer PreviewAnswer::served(const QUrl &url, const QString &contentType, QByteArray body)
{
    PreviewAnswer answer;
    answer.url = url;
    answer.status = 200;
    // The size must be read before the body is moved from on the next line.
    answer.headerFields = fieldsFor(contentType, body.size());
    answer.body = std::move(body);
    answer.failure = Failure::None;
    return answer;
}

// The answer takes ownership of `device`. Nothing is read from it here, so `length` has to be the
// number of bytes it will deliver.
PreviewAnswer PreviewAnswer::served(const QUrl &url, const QString &contentType, std::unique_ptr<QIODevice> device,
                                    qint64 length)
{
    PreviewAnswer answer;
    answer.url = url;
    answer.status = 200;
    answer.headerFields = fieldsFor(contentType, length);
    answer.bodyDevice = std::move(device);
    answer.failure = Failure::None;
    return answer;
}

PreviewAnswer PreviewAnswer::notFound(const QUrl &url, Failure failure)
{
    PreviewAnswer answer;
    answer.url = url;
    answer.status = 404;
    answer.failure = failure;
    answer.headerFields = fieldsFor(u"text/plain"_s, 0);
    return answer;
}

// For example, "text/css" becomes "text/css; charset=utf-8" while "image/png" stays as it is.
// Callers therefore have to compare text types by prefix, not for equality.
QString PreviewAnswer::contentTypeFor(const QString &filePath)
{
    QString type = PreviewMIMEType::forFile(filePath);
    // Declared whatever the file's real encoding; pages of a site are expected in UTF-8.
    if (type.startsWith("text/"_L1) || type == "application/json"_L1 || type == "application/xml"_L1
        || type == "image/svg+xml"_L1 || type == "application/xhtml+xml"_L1)
        type += "; charset=utf-8"_L1;
    return type;
}

// The charset matches the toUtf8() with which answer() encodes the document.
QString PreviewAnswer::documentContentType()
{
    return u"text/html; charset=utf-8"_s;
}

PreviewResponder::PreviewResponder(std::optional<PreviewSite> site, HTMLSource currentHTML)
    : m_site(std::move(site)), m_currentHTML(std::move(currentHTML))
{ }

// Setting an equal site keeps the missing paths, so they are not announced a second time.
void PreviewResponder::setSite(std::optional<PreviewSite> site)
{
    if (site == m_site)
        return;
    m_site = std::move(site);
    m_missingResources.clear();
}

PreviewAnswer PreviewResponder::answer(const QUrl &url)
{
    const auto delivered = [&](Delivery::Source source, const QString &filePath) {
        const QString requested = PreviewSite::requestedPath(url);
        // What was missing and is served now is reported again should it go once more.
        m_missingResources.remove(requested);
        if (m_onDelivered)
            m_onDelivered(Delivery{source, filePath, url.path(QUrl::FullyEncoded), requested});
    };
    const auto document = [&] {
        PreviewAnswer answer = PreviewAnswer::served(url, PreviewAnswer::documentContentType(),
                                                     m_currentHTML ? m_currentHTML().toUtf8() : QByteArray());
        delivered(Delivery::Source::Document, QString());
        return answer;
    };
    // Without a site, a refused URL skips missing(): it is neither logged nor reported to a
    // callback.
    if (!m_site)
        return isSitelessDocument(url) ? document() : PreviewAnswer::notFound(url);

    const QString requested = PreviewSite::requestedPath(url);
    // Checked before any file lookup, so the held text wins over the document's file on disk.
    if (requested == m_site->documentPath())
        return document();
    const std::optional<QString> file = m_site->filePathFor(url);
    if (!file)
        return missing(url, requested, QString());
    const QString contentType = PreviewAnswer::contentTypeFor(*file);
    if (m_openDocumentText && (contentType.startsWith("text/css"_L1) || contentType.startsWith("text/javascript"_L1))) {
        // The open text is asked for by resolved path, and only if that path still lies below the
        // root. Otherwise, or when no text comes back, the file is opened; an open but empty text
        // is served as an empty body.
        const QString resolved = PreviewSite::resolvedPath(*file);
        if (PreviewSite::relativePath(resolved, m_site->root())) {
            if (std::optional<QString> text = m_openDocumentText(resolved)) {
                PreviewAnswer answer = PreviewAnswer::served(url, contentType, text->toUtf8());
                delivered(Delivery::Source::OpenDocument, resolved);
                return answer;
            }
        }
    }
    PreviewSiteFile opened = PreviewSiteFile::open(m_site->root(), *PreviewSite::relativePath(*file, m_site->root()));
    switch (opened.outcome) {
    case PreviewSiteFile::Outcome::Opened: {
        PreviewAnswer answer = PreviewAnswer::served(url, contentType, std::move(opened.file), opened.size);
        delivered(Delivery::Source::File, *file);
        return answer;
    }
    case PreviewSiteFile::Outcome::TooLarge:
        return missing(url, requested, *file, opened.size);
    case PreviewSiteFile::Outcome::Missing:
        break;
    }
    return missing(url, requested, *file);
}

// A value in `tooLarge` selects the log text, the failure and the delivery source together; the
// status is 404 either way. The delivery callback runs on each call, the missing-resource callback
// only for a path not yet in the set.
PreviewAnswer PreviewResponder::missing(const QUrl &url, const QString &requested, const QString &filePath,
                                        std::optional<qint64> tooLarge)
{
    if (tooLarge)
        qCInfo(lcPreview).noquote().nospace()
            << "preview resource too large: " << requested << " (" << *tooLarge << " bytes)";
    else
        qCInfo(lcPreview).noquote().nospace() << "preview resource not delivered: " << requested;
    PreviewAnswer answer =
        PreviewAnswer::notFound(url, tooLarge ? PreviewAnswer::Failure::TooLarge : PreviewAnswer::Failure::NotFound);
    if (m_onDelivered)
        m_onDelivered(Delivery{tooLarge ? Delivery::Source::TooLarge : Delivery::Source::NotFound, filePath,
                               url.path(QUrl::FullyEncoded), requested});
    // The path is recorded before the handler runs. If the handler sets another site, the set is
    // cleared, and a later insert would carry the old site's path into the new one.
    const bool isNew = !m_missingResources.contains(requested);
    if (isNew)
        m_missingResources.insert(requested);
    // Last, as the handler may change this responder's site.
    if (isNew && m_onMissingResource)
        m_onMissingResource(requested);
    return answer;
}
