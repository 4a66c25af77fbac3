/*
 * Turns the record of what a page was served into one of two requests: fetch some files again, or
 * reload. Deliveries are filed by path, from disk or from an open document, with the URL paths
 * that asked for them. Disk changes wait for a timer before they are acted on, while document
 * changes are acted on directly. Delivery of the page itself empties the record, so it has to be
 * noted before the deliveries of that page's files.
 */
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
        m_fromDisk.clear();
        m_fromDocuments.clear();
        // Changes still waiting concern the previous page; acting on them would refetch or reload
        // what the new page is about to request anyway.
        m_changed.clear();
        m_settle->stop();
        return;
    case Source::File:
        // One watch per file is enough, though several URL paths may lead to it; each is kept in
        // the set below.
        if (!m_fromDisk.contains(delivery.filePath))
            m_watcher->addPath(delivery.filePath);
        m_fromDisk[delivery.filePath].insert(delivery.urlPath);
        return;
    case Source::OpenDocument:
        m_fromDocuments[delivery.filePath].insert(delivery.urlPath);
        return;
    case Source::NotFound:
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
        act({resolvedPath});
}

void PreviewSiteWatcher::settle()
{
    // An editor that saves by replacing the file leaves the watch on the old one: watch the new.
    for (const QString &path : std::as_const(m_changed)) {
        if (!m_watcher->files().contains(path) && QFileInfo::exists(path))
            m_watcher->addPath(path);
    }
    // The set is emptied before any signal goes out, so a slot that leads back here cannot alter
    // the one being walked.
    act(std::exchange(m_changed, {}));
}

void PreviewSiteWatcher::act(const QSet<QString> &changedPaths)
{
    QStringList urlPaths;
    for (const QString &path : changedPaths) {
        // One such file decides for the whole batch: a changed stylesheet plus a changed script
        // give a single reload and no refetch.
        if (!refetchesInPlace(path)) {
            Q_EMIT reloadNeeded();
            return;
        }
        // A file may have been served both ways during one page load; the union names each URL
        // path once.
        const QSet<QString> asked = m_fromDisk.value(path) + m_fromDocuments.value(path);
        urlPaths += QStringList(asked.begin(), asked.end());
    }
    if (!urlPaths.isEmpty())
        Q_EMIT refetchNeeded(urlPaths);
}
