#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QUrl>

#include <optional>

// The addressing of the live preview: a site root folder on disk and the document's place below
// it, and the mapping from preview URLs to files below the root.
//
// Conventions of this header and of the rest of the preview:
// - The file side is plain text: an absolute local path with "/" separators, "standardized"
//   (made absolute against the current folder, "." and ".." resolved, no trailing "/", see
//   `standardizedPath`). "Resolved" means standardized and with symbolic links resolved
//   (`resolvedPath`).
// - The request side is a QUrl of the scheme "lkpreview".
// - Containment is always decided on whole path components, never on string prefixes:
//   "/a/site2/x.html" is not below "/a/site".
//
// All functions are pure apart from the symbolic-link resolution when a site is built, and may
// be called from any thread.
class PreviewSite
{
public:
    // The private URL scheme under which the preview is served.
    static constexpr QLatin1StringView scheme{"lkpreview"};
    // The host of every preview URL the program builds. Requests are not judged by their host.
    static constexpr QLatin1StringView host{"dokument"};

    // The site of the document at `documentPath` below the folder `root` (both absolute paths;
    // both are standardized and resolved before they are compared). None when the document
    // does not lie strictly below the root (the root itself is not below itself).
    static std::optional<PreviewSite> make(const QString &documentPath, const QString &root);

    // The site's root folder: absolute, standardized, symbolic links resolved.
    const QString &root() const { return m_root; }
    // The document's path relative to `root`: components joined with "/", no leading "/", not
    // percent-encoded, never empty ("blog/post.html").
    const QString &documentPath() const { return m_documentPath; }

    // The URL under which the web view loads the document: "lkpreview://dokument/" followed by
    // `documentPath`, percent-encoded where needed ("blog/my post.html" gives
    // "lkpreview://dokument/blog/my%20post.html"); `fallbackURL()` if no URL can be formed.
    QUrl documentRequestURL() const;

    // The fixed document URL "lkpreview://dokument/". Also the URL under which a document
    // without a site is served from the editor's text (see PreviewResponder).
    static QUrl fallbackURL();

    // Whether `url` asks for the document itself: requestedPath(url) == documentPath().
    bool isDocument(const QUrl &url) const;

    // The absolute, standardized path below `root` that `url` names, or none when the
    // requested path is empty, leads outside the root or names the root itself. Symbolic links
    // are NOT resolved here, and the path may name a folder or nothing at all; the responder
    // decides what of it may be served.
    std::optional<QString> filePathFor(const QUrl &url) const;

    // The path of `path` relative to `base` (both standardized first; neither touches the file
    // system): the components of `path` after those of `base`, joined with "/". None when
    // `path` equals `base`, lies above it or beside it.
    static std::optional<QString> relativePath(const QString &path, const QString &base);

    // The root-relative path that `url` asks for: its path percent-decoded twice (so
    // "a%2520b" gives "a b"; when the second decoding fails, e.g. on a lone "%" or on bytes
    // that are not UTF-8, the once-decoded text stays), without its first "/". Query, fragment
    // and host play no part.
    static QString requestedPath(const QUrl &url);

    // `path` made absolute (against the current folder), "." and ".." resolved (".." above "/"
    // stays at "/"), duplicate and trailing "/" removed. No file-system access.
    static QString standardizedPath(const QString &path);
    // `standardizedPath(path)` with symbolic links resolved. Where the path does not exist, its
    // nearest existing ancestor is resolved and the rest appended unchanged.
    static QString resolvedPath(const QString &path);

    friend bool operator==(const PreviewSite &, const PreviewSite &) = default;

private:
    PreviewSite(QString root, QString documentPath) : m_root(std::move(root)), m_documentPath(std::move(documentPath))
    { }

    QString m_root;
    QString m_documentPath;
};
