#include "PreviewSite.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Percent-decodes `text`, strictly: none when an escape is not "%" and two hex digits or when the
// decoded bytes are not UTF-8.
std::optional<QString> strictlyPercentDecoded(const QString &text)
{
    if (!text.contains(u'%'))
        return text;
    const QByteArray utf8 = text.toUtf8();
    QByteArray bytes;
    bytes.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c != '%') {
            bytes.append(c);
            continue;
        }
        const int high = i + 2 < utf8.size() ? hexValue(utf8[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(utf8[i + 2]) : -1;
        if (low < 0)
            return std::nullopt;
        bytes.append(char(high * 16 + low));
        i += 2;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

} // namespace

std::optional<PreviewSite> PreviewSite::make(const QString &documentPath, const QString &root)
{
    const QString document = resolvedPath(documentPath);
    QString resolvedRoot = resolvedPath(root);
    std::optional<QString> relative = relativePath(document, resolvedRoot);
    if (!relative)
        return std::nullopt;
    return PreviewSite(std::move(resolvedRoot), std::move(*relative));
}

QUrl PreviewSite::documentRequestURL() const
{
    QUrl url;
    url.setScheme(scheme);
    url.setHost(host);
    // Decoded mode: the builder escapes what the path needs (" " as %20, "%" as %25).
    url.setPath(u'/' + m_documentPath, QUrl::DecodedMode);
    return url.isValid() ? url : fallbackURL();
}

QUrl PreviewSite::fallbackURL()
{
    return QUrl(u"lkpreview://dokument/"_s);
}

bool PreviewSite::isDocument(const QUrl &url) const
{
    return requestedPath(url) == m_documentPath;
}

std::optional<QString> PreviewSite::filePathFor(const QUrl &url) const
{
    const QString requested = requestedPath(url);
    if (requested.isEmpty())
        return std::nullopt;
    QString candidate = standardizedPath(m_root + u'/' + requested);
    if (!relativePath(candidate, m_root))
        return std::nullopt;
    return candidate;
}

std::optional<QString> PreviewSite::relativePath(const QString &path, const QString &base)
{
    const QString p = standardizedPath(path);
    const QString b = standardizedPath(base);
    // Both are clean absolute paths (no "." or "..", no empty or trailing component), so "b's
    // components are the first ones of p's" is "p continues b with a '/' at a component border".
    if (b.size() == 1) // "/"
        return p.size() > 1 ? std::optional<QString>(p.mid(1)) : std::nullopt;
    if (p.size() > b.size() + 1 && p.startsWith(b) && p[b.size()] == u'/')
        return p.mid(b.size() + 1);
    return std::nullopt;
}

QString PreviewSite::requestedPath(const QUrl &url)
{
    // Decoded twice: the web engine escapes the escapes of the document's own URL once more.
    const QString once = url.path(QUrl::FullyDecoded);
    QString path = strictlyPercentDecoded(once).value_or(once);
    if (path.startsWith(u'/'))
        path.remove(0, 1);
    return path;
}

QString PreviewSite::standardizedPath(const QString &path)
{
    QString clean = QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
    // cleanPath keeps a ".." that climbs above "/"; the parent of "/" is "/" itself.
    while (clean.startsWith("/.."_L1) && (clean.size() == 3 || clean[3] == u'/'))
        clean = clean.size() == 3 ? u"/"_s : clean.mid(3);
    return clean;
}

QString PreviewSite::resolvedPath(const QString &path)
{
    const QString standardized = standardizedPath(path);
    const QString canonical = QFileInfo(standardized).canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    // Not there (yet): resolve the nearest ancestor that exists and keep the rest as it is.
    qsizetype cut = standardized.size();
    while (cut > 0) {
        cut = standardized.lastIndexOf(u'/', cut - 1);
        if (cut < 0)
            break;
        const QString ancestor = cut == 0 ? u"/"_s : standardized.left(cut);
        const QString resolvedAncestor = QFileInfo(ancestor).canonicalFilePath();
        if (!resolvedAncestor.isEmpty())
            return standardizedPath(resolvedAncestor + standardized.mid(cut));
    }
    return standardized;
}
