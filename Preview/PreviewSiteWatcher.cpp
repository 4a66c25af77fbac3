#include "PreviewSiteWatcher.h"

#include "PreviewCore/PreviewMIMEType.h"
#include "Preview/PreviewOpenDocuments.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

using namespace Qt::StringLiterals;

PreviewSiteWatcher::PreviewSiteWatcher(QObject *parent)
    : QObject(parent), m_watcher(new QFileSystemWatcher(this)), m_settle(new QTimer(this))
{
    m_settle->setSingleShot(true);
    m_settle->setInterval(settleMs);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &PreviewSiteWatcher::fileChanged);
    // Something came or went in a folder where a missing file is awaited: looked at once settled.
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_settle, qOverload<>(&QTimer::start));
    connect(m_settle, &QTimer::timeout, this, &PreviewSiteWatcher::settle);
}

PreviewSiteWatcher::~PreviewSiteWatcher() = default;

void PreviewSiteWatcher::setOpenDocuments(PreviewOpenDocuments *documents)
{
    if (m_documents == documents)
        return;
    if (m_documents)
        disconnect(m_documents, nullptr, this, nullptr);
    m_documents = documents;
    if (m_documents)
        connect(m_documents, &PreviewOpenDocuments::textChanged, this, &PreviewSiteWatcher::openDocumentChanged);
}

void PreviewSiteWatcher::noteDelivery(const PreviewResponder::Delivery &delivery)
{
    using Source = PreviewResponder::Delivery::Source;
    switch (delivery.source) {
    case Source::Document:
        // A new page: it asks for its files again.
        if (const QStringList files = m_watcher->files(); !files.isEmpty())
            m_watcher->removePaths(files);
        if (const QStringList folders = m_watcher->directories(); !folders.isEmpty())
            m_watcher->removePaths(folders);
        m_fromDisk.clear();
        m_fromDocuments.clear();
        m_missing.clear();
        m_changed.clear();
        m_settle->stop();
        return;
    case Source::File:
        if (!m_fromDisk.contains(delivery.filePath))
            m_watcher->addPath(delivery.filePath);
        m_fromDisk[delivery.filePath].insert(delivery.urlPath);
        return;
    case Source::OpenDocument:
        m_fromDocuments[delivery.filePath].insert(delivery.urlPath);
        return;
    case Source::NotFound:
        // Only a file that is not there can appear; one that is there but may not be served
        // (a folder, a link out of the site) stays missing whatever happens beside it.
        if (!delivery.filePath.isEmpty() && !QFileInfo::exists(delivery.filePath)) {
            m_missing[delivery.filePath].insert(delivery.urlPath);
            watchMissingFolders();
        }
        return;
    case Source::TooLarge:
        return;
    }
}

bool PreviewSiteWatcher::isUsed(const QString &path) const
{
    return m_fromDisk.contains(path) || m_fromDocuments.contains(path);
}

bool PreviewSiteWatcher::refetchesInPlace(const QString &path)
{
    const QString type = PreviewMIMEType::forFile(path);
    // This font type lacks the "font/" prefix and has to be named separately.
    return type == "text/css"_L1 || type.startsWith("image/"_L1) || type.startsWith("font/"_L1)
        || type == "application/vnd.ms-fontobject"_L1;
}

void PreviewSiteWatcher::fileChanged(const QString &path)
{
    // A path forgotten since the last page load is ignored.
    if (!m_fromDisk.contains(path))
        return;
    m_changed.insert(path);
    // Starting again restarts the wait: with 50 ms, changes at 0 and 30 ms are handled together at
    // about 80 ms.
    m_settle->start();
}

void PreviewSiteWatcher::openDocumentChanged(const QString &resolvedPath)
{
    // The window has had its pause already: no waiting here.
    if (m_fromDocuments.contains(resolvedPath))
        act({{resolvedPath, m_fromDisk.value(resolvedPath) + m_fromDocuments.value(resolvedPath)}});
}

void PreviewSiteWatcher::settle()
{
    AskedFor changed;
    // An editor that saves by replacing the file leaves the watch on the old one: watch the new.
    for (const QString &path : std::as_const(m_changed)) {
        if (!m_watcher->files().contains(path) && QFileInfo::exists(path))
            m_watcher->addPath(path);
        changed.insert(path, m_fromDisk.value(path) + m_fromDocuments.value(path));
    }
    m_changed.clear();
    // An awaited file that is there now is asked for again; the answer says whether it is served
    // (and then watched as a served file) or missing still.
    for (auto it = m_missing.begin(); it != m_missing.end();) {
        if (QFileInfo::exists(it.key())) {
            changed[it.key()] += it.value();
            it = m_missing.erase(it);
        } else {
            ++it;
        }
    }
    watchMissingFolders();
    act(changed);
}

void PreviewSiteWatcher::watchMissingFolders()
{
    // Each awaited file is watched through the nearest folder of its path that exists, which is
    // at most the site's root: a folder made on the way moves the watch down to it.
    QSet<QString> wanted;
    for (auto it = m_missing.cbegin(); it != m_missing.cend(); ++it) {
        QString folder = it.key();
        do
            folder = QFileInfo(folder).path();
        while (!QFileInfo(folder).isDir() && folder != QFileInfo(folder).path());
        wanted.insert(folder);
    }
    const QStringList watched = m_watcher->directories();
    for (const QString &folder : watched) {
        if (!wanted.remove(folder))
            m_watcher->removePath(folder);
    }
    if (!wanted.isEmpty())
        m_watcher->addPaths(QStringList(wanted.begin(), wanted.end()));
}

void PreviewSiteWatcher::act(const AskedFor &changed)
{
    QStringList urlPaths;
    for (auto it = changed.cbegin(); it != changed.cend(); ++it) {
        if (!refetchesInPlace(it.key())) {
            Q_EMIT reloadNeeded();
            return;
        }
        urlPaths += QStringList(it.value().begin(), it.value().end());
    }
    if (!urlPaths.isEmpty())
        Q_EMIT refetchNeeded(urlPaths);
}
