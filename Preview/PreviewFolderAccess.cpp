/*
 * Decides which folder on disk is the root of a previewed document's site, and remembers what the
 * user has agreed to. The constructor restores the released folders from the settings into two
 * parallel lists, the resolved paths and their stored bytes, so an index into one is valid for the
 * other. A request for access runs the folder dialog, accepts only a folder that contains the
 * document and hands it to remember(). Both remember() and release() store the lists before they
 * signal, so listeners see the new state. PHP choices have no copy in memory and are read from the
 * settings on each call.
 */
#include "PreviewFolderAccess.h"

#include "DesignSystem/Sprache.h"
#include "PreviewCore/PreviewLog.h"
#include "PreviewCore/PreviewSite.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QSettings>
#include <QStringDecoder>

#include <dirent.h>

using namespace Qt::StringLiterals;

namespace {

// Whether the listing of `folder` can be read (the listing itself is not wanted).
bool canList(const QString &folder)
{
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return false;
    ::closedir(dir);
    return true;
}

// The folder a remembered blob names: its UTF-8 text when that is an absolute path.
std::optional<QString> folderOfBookmark(const QByteArray &bookmark)
{
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for a next call. The decoding happens in the conversion to QString, so hasError() must come
    // after it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString path = decoder(bookmark);
    if (decoder.hasError() || !path.startsWith(u'/') || path.contains(QChar(u'\0')))
        return std::nullopt;
    return path;
}

// Counts the slashes of a path without a trailing one: "/" is 0, "/srv" is 1, "/srv/www" is 2.
// Without the special case "/" would tie with "/srv", and the innermost folder could not be told
// from the root.
qsizetype depth(const QString &path)
{
    return path.size() == 1 ? 0 : path.count(u'/');
}

std::optional<QString> runFolderDialog(const PreviewFolderAccess::FolderDialogRequest &request)
{
    QFileDialog dialog(request.parent, t(u"Ordner freigeben …"_s), request.startFolder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // Qt's own dialog, so that the explanation can be shown in it.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setLabelText(QFileDialog::Accept, request.acceptLabel);
    // The explanation goes into a new row below the dialog's own, across all columns. If the
    // layout is no grid, the dialog still runs, only without the text.
    if (auto *grid = qobject_cast<QGridLayout *>(dialog.layout())) {
        auto *message = new QLabel(request.message, &dialog);
        message->setWordWrap(true);
        grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
    }
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return std::nullopt;
    return chosen.first();
}

} // namespace

PreviewFolderAccess &PreviewFolderAccess::shared()
{
    // Never destroyed: it serves until the program ends, and every change is already stored.
    static PreviewFolderAccess *const instance = new PreviewFolderAccess;
    return *instance;
}

PreviewFolderAccess::PreviewFolderAccess(QSettings *store, QObject *parent)
    : QObject(parent), m_store(store ? store : new QSettings), m_ownsStore(!store)
{
    restore();
}

PreviewFolderAccess::~PreviewFolderAccess()
{
    if (m_ownsStore)
        delete m_store;
}

void PreviewFolderAccess::restore()
{
    // Anything but a list of byte blobs reads as no folders.
    QList<QByteArray> stored;
    const QVariant value = m_store->value(settingsKey);
    if (value.typeId() == QMetaType::QVariantList) {
        const QVariantList list = value.toList();
        stored.reserve(list.size());
        for (const QVariant &item : list) {
            if (item.typeId() != QMetaType::QByteArray) {
                // One item of another type discards the whole list, including the blobs already
                // read.
                stored.clear();
                break;
            }
            stored.append(item.toByteArray());
        }
    }

    for (const QByteArray &bookmark : std::as_const(stored)) {
        const std::optional<QString> path = folderOfBookmark(bookmark);
        if (!path || !canList(*path))
            continue;
        const QString folder = PreviewSite::resolvedPath(*path);
        // Two stored paths can resolve to the same folder, for example through a link; the first
        // keeps its place and the later one is dropped.
        if (m_releasedFolders.contains(folder))
            continue;
        m_releasedFolders.append(folder);
        m_bookmarks.append(bookmark);
    }
    // Rewrites only when an entry was dropped: 3 stored and 2 kept differ. A list discarded above
    // leaves 0 and 0, so the stored value stays until remember() next writes.
    if (m_bookmarks.size() != stored.size())
        writeBookmarks();
}

std::optional<QString> PreviewFolderAccess::rootFor(const QString &documentPath) const
{
    if (std::optional<QString> released = releasedRootFor(documentPath))
        return released;
    return fallbackRootFor(documentPath);
}

std::optional<QString> PreviewFolderAccess::releasedRootFor(const QString &documentPath) const
{
    const QString document = PreviewSite::resolvedPath(documentPath);
    const QString *innermost = nullptr;
    for (const QString &folder : m_releasedFolders) {
        // For "/srv/www/a.html" with "/srv" and "/srv/www" released, depth 1 is replaced by 2. The
        // pointer stays valid because the loop does not change the list.
        if (PreviewSite::relativePath(document, folder) && (!innermost || depth(folder) > depth(*innermost)))
            innermost = &folder;
    }
    return innermost ? std::optional<QString>(*innermost) : std::nullopt;
}

std::optional<QString> PreviewFolderAccess::fallbackRootFor(const QString &documentPath) const
{
    const QString document = PreviewSite::resolvedPath(documentPath);
    const qsizetype slash = document.lastIndexOf(u'/');
    // In "/srv/www/a.html" the last slash is at 8, giving "/srv/www". For "/a.html" it is at 0,
    // where left() would give an empty path, so the root is named outright.
    const QString folder = slash <= 0 ? u"/"_s : document.left(slash);
    return canList(folder) ? std::optional<QString>(folder) : std::nullopt;
}

std::optional<QString> PreviewFolderAccess::requestAccessFor(const QString &documentPath, QWidget *parent)
{
    const QString standardized = PreviewSite::standardizedPath(documentPath);
    const qsizetype slash = standardized.lastIndexOf(u'/');
    FolderDialogRequest request;
    request.parent = parent;
    request.startFolder = slash <= 0 ? u"/"_s : standardized.left(slash);
    request.message = t(u"Wähle den Ordner, der die Wurzel deiner Website ist. Die Vorschau liest daraus Bilder, "
                        u"Stylesheets, Skripte und Schriften. Pfade wie /bilder/kopf.jpg beziehen sich auf diesen "
                        u"Ordner."_s);
    request.acceptLabel = t(u"Freigeben"_s);

    const std::optional<QString> chosen = m_folderDialog ? m_folderDialog(request) : runFolderDialog(request);
    if (!chosen || chosen->isEmpty())
        return std::nullopt;

    const QString folder = PreviewSite::resolvedPath(*chosen);
    // Both sides are resolved first, so that a link in either path does not hide that the folder
    // contains the document.
    if (!PreviewSite::relativePath(PreviewSite::resolvedPath(documentPath), folder)) {
        QApplication::beep();
        qCCritical(lcPreview, "released folder does not contain the document — ignored");
        return std::nullopt;
    }
    // For a folder already released this stores and signals nothing, but the caller still gets the
    // folder.
    remember(folder);
    return folder;
}

void PreviewFolderAccess::remember(const QString &folder)
{
    if (m_releasedFolders.contains(folder))
        return;
    // The folder's path is its bookmark: access is whatever the file system grants.
    m_releasedFolders.append(folder);
    m_bookmarks.append(folder.toUtf8());
    writeBookmarks();
    Q_EMIT releasedFoldersChanged();
}

void PreviewFolderAccess::release(const QString &folder)
{
    // The list holds resolved paths, so the argument is resolved before the lookup.
    const qsizetype at = m_releasedFolders.indexOf(PreviewSite::resolvedPath(folder));
    if (at < 0)
        return;
    m_releasedFolders.removeAt(at);
    m_bookmarks.removeAt(at);
    writeBookmarks();
    Q_EMIT releasedFoldersChanged();
}

namespace {
constexpr QLatin1StringView phpAllowedKey{"previewPhpAllowedSites"};
constexpr QLatin1StringView phpDeclinedKey{"previewPhpDeclinedSites"};
} // namespace

std::optional<bool> PreviewFolderAccess::phpAllowed(const QString &root) const
{
    const QString site = PreviewSite::resolvedPath(root);
    // The allowed list is asked first, so a site found in both lists counts as allowed.
    if (m_store->value(phpAllowedKey).toStringList().contains(site))
        return true;
    if (m_store->value(phpDeclinedKey).toStringList().contains(site))
        return false;
    return std::nullopt;
}

void PreviewFolderAccess::setPhpAllowed(const QString &root, std::optional<bool> allowed)
{
    const QString site = PreviewSite::resolvedPath(root);
    // An unchanged choice, including none for a site never asked about, neither writes nor
    // signals.
    if (phpAllowed(site) == allowed)
        return;
    for (const QLatin1StringView key : {phpAllowedKey, phpDeclinedKey}) {
        QStringList sites = m_store->value(key).toStringList();
        sites.removeAll(site);
        // The site was just taken out of this list and returns only to the one that matches: false
        // equals (key == phpAllowedKey) for the declined key alone, and none matches neither. A
        // site is thus never left in both.
        if (allowed && *allowed == (key == phpAllowedKey))
            sites.append(site);
        if (sites.isEmpty())
            m_store->remove(key);
        else
            m_store->setValue(key, sites);
    }
    m_store->sync();
    Q_EMIT phpAllowedChanged(site);
}

QStringList PreviewFolderAccess::phpAllowedSites() const
{
    return m_store->value(phpAllowedKey).toStringList();
}

void PreviewFolderAccess::setFolderDialog(FolderDialog dialog)
{
    m_folderDialog = std::move(dialog);
}

void PreviewFolderAccess::writeBookmarks()
{
    // Built as a QVariantList because restore() accepts that type alone; a QList<QByteArray>
    // stored directly has another type id and would read as no folders.
    QVariantList list;
    list.reserve(m_bookmarks.size());
    for (const QByteArray &bookmark : std::as_const(m_bookmarks))
        list.append(bookmark);
    m_store->setValue(settingsKey, list);
    m_store->sync();
}
