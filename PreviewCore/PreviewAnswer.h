#pragma once

#include "PreviewCore/PreviewSite.h"

#include <QByteArray>
#include <QIODevice>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

// One HTTP-shaped answer of the preview scheme, as a plain value (move-only, as it may hold an
// open file). The scheme handler hands it to the web engine; tests inspect it whole.
struct PreviewAnswer
{
    // Why a request was not served.
    enum class Failure {
        None,     // served
        NotFound, // no such file below the root, or nothing that may be served
        TooLarge, // a file over PreviewSiteFile::sizeLimit
    };

    QUrl url; // the request's URL, unchanged
    QString httpVersion{QStringLiteral("HTTP/1.1")};
    int status = 404; // 200 (served) or 404 (not served)
    // Exactly four fields: "Content-Type", "Content-Length" (the body's byte count in decimal),
    // "Cache-Control" ("no-store") and "Access-Control-Allow-Origin" ("*").
    QMap<QString, QString> headerFields;
    // The body: the document's bytes are in `body`; a file's are read from `bodyDevice`, open
    // at its start, as the engine needs them (never whole on the interface thread). Both are
    // empty for a 404.
    QByteArray body;
    std::unique_ptr<QIODevice> bodyDevice;
    Failure failure = Failure::NotFound;

    bool isServed() const { return status == 200; }
    QString contentType() const { return headerFields.value(QStringLiteral("Content-Type")); }

    // A 200 answer with the given content type and body.
    static PreviewAnswer served(const QUrl &url, const QString &contentType, QByteArray body);
    // A 200 answer whose body of `length` bytes is read from `device`.
    static PreviewAnswer served(const QUrl &url, const QString &contentType, std::unique_ptr<QIODevice> device,
                                qint64 length);
    // A 404 answer: "text/plain", length "0", empty body.
    static PreviewAnswer notFound(const QUrl &url, Failure failure = Failure::NotFound);

    // The "Content-Type" sent for a served file at `filePath`: PreviewMIMEType::forFile, with
    // "; charset=utf-8" appended for text/* and for "application/json", "application/xml",
    // "image/svg+xml" and "application/xhtml+xml".
    static QString contentTypeFor(const QString &filePath);

    // The content type of the document itself: "text/html; charset=utf-8".
    static QString documentContentType();
};

// The serving logic of the preview scheme: answers every request synchronously from the
// editor's text (the document) or from a file below the site root. Keeps the set of missing
// resources already reported. Not thread-safe: used on the application's thread.
class PreviewResponder
{
public:
    // Yields the HTML to serve as the document (the editor's current text).
    using HTMLSource = std::function<QString()>;
    // Receives the requested path of a resource that was not served, once per path and site.
    using MissingResourceHandler = std::function<void(const QString &requestedPath)>;

    // The current text of the open document at a resolved path, or none when no window has it
    // open. Stylesheets and scripts of the site are served from it rather than from disk.
    using OpenDocumentText = std::function<std::optional<QString>(const QString &resolvedPath)>;

    // One answer for the site: what was served, or that a request was not.
    struct Delivery
    {
        enum class Source {
            Document,     // the document itself (a page load starts)
            File,         // a file from disk
            OpenDocument, // a stylesheet or script from an open document's text
            NotFound,     // nothing served: reported as a missing resource
            TooLarge,     // nothing served: a file over the size bound
        };
        Source source = Source::Document;
        // The served file's path (resolved for an open document); for what was not served, the
        // standardized path below the root that the request names (it may not exist); empty for
        // the document and for a request that names nothing below the root.
        QString filePath;
        QString urlPath;       // the request URL's path as the page asked for it, percent-encoded
        QString requestedPath; // PreviewSite::requestedPath of the request
    };
    using DeliveryHandler = std::function<void(const Delivery &)>;

    PreviewResponder(std::optional<PreviewSite> site, HTMLSource currentHTML);

    const std::optional<PreviewSite> &site() const { return m_site; }
    // Sets the site. When it differs from the current one, `missingResources` is emptied as
    // well, so that paths are reported again for the new site.
    void setSite(std::optional<PreviewSite> site);

    // The requested paths that were not served and already reported since the last reset; a
    // path leaves it when it is served, so that it is reported again should it
    // go missing once more.
    const QSet<QString> &missingResources() const { return m_missingResources; }
    void clearMissingResources() { m_missingResources.clear(); }

    void setOnMissingResource(MissingResourceHandler handler) { m_onMissingResource = std::move(handler); }
    void setOpenDocumentText(OpenDocumentText source) { m_openDocumentText = std::move(source); }
    // Told of every answer for the site, after it is made (not of 404s while there is no site).
    void setOnDelivered(DeliveryHandler handler) { m_onDelivered = std::move(handler); }

    // The answer to a request for `url`:
    // - with a site: the document (requestedPath == documentPath) as 200 from `currentHTML`
    //   encoded as UTF-8, never from disk; else a stylesheet or script below the root that is
    //   open in a window, from that window's text (`OpenDocumentText`); else the file that
    //   `filePathFor` names, opened with
    //   PreviewSiteFile beneath the root (a regular file that does not lead outside it, of at
    //   most PreviewSiteFile::sizeLimit bytes) and handed out open; else 404, logged (category
    //   lcPreview, info: "preview resource not delivered: <path>", or "preview resource too
    //   large: <path> (<n> bytes)") every time and reported through the handler the first time
    //   for each requested path.
    // - without a site: `PreviewSite::fallbackURL()` (scheme "lkpreview", host "dokument", path
    //   "/" or empty; any query is ignored) is the document, served from `currentHTML`; every
    //   other request is 404, neither logged nor reported.
    PreviewAnswer answer(const QUrl &url);

private:
    // Logs and reports a request that is not served; `filePath` is the path below the root it
    // names (or empty), `tooLarge` holds the size of a file over the bound.
    PreviewAnswer missing(const QUrl &url, const QString &requested, const QString &filePath,
                          std::optional<qint64> tooLarge = std::nullopt);

    std::optional<PreviewSite> m_site;
    HTMLSource m_currentHTML;
    QSet<QString> m_missingResources;
    MissingResourceHandler m_onMissingResource;
    OpenDocumentText m_openDocumentText;
    DeliveryHandler m_onDelivered;
};
