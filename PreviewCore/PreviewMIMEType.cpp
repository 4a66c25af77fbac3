/*
 * Maps a file name to a MIME type without opening the file. The extension is cut from the last
 * path component and looked up in a fixed table; the shared MIME database is asked only when the
 * table has no entry, and a generic binary type is the last resort.
 */
#include "PreviewMIMEType.h"

#include <QHash>
#include <QMimeDatabase>

using namespace Qt::StringLiterals;

namespace {

// The web types the preview knows itself, so that they never depend on the desktop's MIME
// database. PHP is shown as a page: no server code runs.
const QHash<QString, QString> &known()
{
    // A function-local static is initialised once even when several threads arrive together, and
    // is only read afterwards.
    static const QHash<QString, QString> table = [] {
        static constexpr std::pair<QLatin1StringView, QLatin1StringView> entries[] = {
            {"html"_L1, "text/html"_L1},
            {"htm"_L1, "text/html"_L1},
            {"xhtml"_L1, "application/xhtml+xml"_L1},
            {"shtml"_L1, "text/html"_L1},
            {"php"_L1, "text/html"_L1},
            {"css"_L1, "text/css"_L1},
            {"js"_L1, "text/javascript"_L1},
            {"mjs"_L1, "text/javascript"_L1},
            {"json"_L1, "application/json"_L1},
            {"map"_L1, "application/json"_L1},
            {"xml"_L1, "application/xml"_L1},
            {"txt"_L1, "text/plain"_L1},
            {"svg"_L1, "image/svg+xml"_L1},
            {"png"_L1, "image/png"_L1},
            {"jpg"_L1, "image/jpeg"_L1},
            {"jpeg"_L1, "image/jpeg"_L1},
            {"gif"_L1, "image/gif"_L1},
            {"webp"_L1, "image/webp"_L1},
            {"avif"_L1, "image/avif"_L1},
            {"ico"_L1, "image/x-icon"_L1},
            {"bmp"_L1, "image/bmp"_L1},
            {"woff"_L1, "font/woff"_L1},
            {"woff2"_L1, "font/woff2"_L1},
            {"ttf"_L1, "font/ttf"_L1},
            {"otf"_L1, "font/otf"_L1},
            {"eot"_L1, "application/vnd.ms-fontobject"_L1},
            {"mp4"_L1, "video/mp4"_L1},
            {"webm"_L1, "video/webm"_L1},
            {"mov"_L1, "video/quicktime"_L1},
            {"mp3"_L1, "audio/mpeg"_L1},
            {"ogg"_L1, "audio/ogg"_L1},
            {"wav"_L1, "audio/wav"_L1},
            {"pdf"_L1, "application/pdf"_L1},
        };
        QHash<QString, QString> hash;
        hash.reserve(std::size(entries));
        for (const auto &[extension, type] : entries)
            hash.insert(extension, type);
        return hash;
    }();
    return table;
}

} // namespace

QString PreviewMIMEType::forFile(const QString &path)
{
    QStringView name(path);
    // Cutting at the last "/" first keeps a dot in a folder name out of the search: "lib.d/README"
    // has no extension. Without a "/" the index is -1, so the whole name is kept.
    name = name.mid(name.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // "A.CSS" and ".css" both give "css"; "name." gives an empty extension, just like a name
    // without a dot.
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1).toString().toLower();

    if (const auto it = known().constFind(extension); it != known().cend())
        return *it;

    if (!extension.isEmpty()) {
        // Only a type that is data in a file counts (not a folder or another inode type).
        static const QString data = u"application/octet-stream"_s;
        // The made-up name "x." plus the extension keeps the rest of the real name from
        // influencing the match: "archive.tar.gz" is asked as "x.gz". MatchExtension makes the
        // database go by the name alone, so no such file needs to exist.
        const QMimeType type = QMimeDatabase().mimeTypeForFile(u"x."_s + extension, QMimeDatabase::MatchExtension);
        if (type.isValid() && !type.isDefault() && !type.name().isEmpty() && type.inherits(data))
            return type.name();
    }
    return u"application/octet-stream"_s;
}
