#include "PreviewAnswer.h"

#include "EditorCore/Log.h"
#include "Preview/PreviewMIMEType.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QMap<QString, QString> fieldsFor(const QString &contentType, qsizetype length)
{
    return {
        {u"Content-Type"_s, contentType},
        {u"Content-Length"_s, QString::number(length)},
        {u"Cache-Control"_s, u"no-store"_s},
        {u"Access-Control-Allow-Origin"_s, u"*"_s},
    };
}

// The bytes of the file at `path` when it may be served for a site at `root`: a regular file
// whose real path lies below the root. A link that leads out of the site, a folder, a FIFO or
// a device gives none, so a page can neither read outside its site nor hang on a pipe.
std::optional<QByteArray> servableFile(const QString &path, const QString &root)
{
    if (path.contains(QChar(u'\0')))
        return std::nullopt;
    const QString real = QFileInfo(path).canonicalFilePath();
    if (real.isEmpty() || !PreviewSite::relativePath(real, root))
        return std::nullopt;
    // The type is checked on the opened descriptor, not on the name, so that a file swapped for
    // a link or a pipe after the check above is not followed or waited on.
    const int fd = ::open(QFile::encodeName(real).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat status{};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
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
    answer.headerFields = fieldsFor(contentType, body.size());
    answer.body = std::move(body);
    return answer;
}

PreviewAnswer PreviewAnswer::notFound(const QUrl &url)
{
    PreviewAnswer answer;
    answer.url = url;
    answer.status = 404;
    answer.headerFields = fieldsFor(u"text/plain"_s, 0);
    return answer;
}

QString PreviewAnswer::contentTypeFor(const QString &filePath)
{
    QString type = PreviewMIMEType::forFile(filePath);
    // Declared whatever the file's real encoding; pages of a site are expected in UTF-8.
    if (type.startsWith("text/"_L1) || type == "application/json"_L1 || type == "application/xml"_L1
        || type == "image/svg+xml"_L1 || type == "application/xhtml+xml"_L1)
        type += "; charset=utf-8"_L1;
    return type;
}

QString PreviewAnswer::documentContentType()
{
    return u"text/html; charset=utf-8"_s;
}

PreviewResponder::PreviewResponder(std::optional<PreviewSite> site, HTMLSource currentHTML)
    : m_site(std::move(site)), m_currentHTML(std::move(currentHTML))
{
}

void PreviewResponder::setSite(std::optional<PreviewSite> site)
{
    if (site == m_site)
        return;
    m_site = std::move(site);
    m_missingResources.clear();
}

PreviewAnswer PreviewResponder::answer(const QUrl &url)
{
    const auto document = [&] {
        return PreviewAnswer::served(url, PreviewAnswer::documentContentType(),
                                     m_currentHTML ? m_currentHTML().toUtf8() : QByteArray());
    };
    if (!m_site)
        return isSitelessDocument(url) ? document() : PreviewAnswer::notFound(url);

    const QString requested = PreviewSite::requestedPath(url);
    if (requested == m_site->documentPath())
        return document();
    const std::optional<QString> file = m_site->filePathFor(url);
    if (!file)
        return missing(url, requested);
    std::optional<QByteArray> bytes = servableFile(*file, m_site->root());
    if (!bytes)
        return missing(url, requested);
    return PreviewAnswer::served(url, PreviewAnswer::contentTypeFor(*file), std::move(*bytes));
}

PreviewAnswer PreviewResponder::missing(const QUrl &url, const QString &requested)
{
    qCInfo(lcPreview).noquote().nospace() << "preview resource not delivered: " << requested;
    PreviewAnswer answer = PreviewAnswer::notFound(url);
    const bool isNew = !m_missingResources.contains(requested);
    if (isNew)
        m_missingResources.insert(requested);
    // Last, as the handler may change this responder's site.
    if (isNew && m_onMissingResource)
        m_onMissingResource(requested);
    return answer;
}
