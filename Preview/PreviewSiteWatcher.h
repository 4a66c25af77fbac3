#pragma once

#include "PreviewCore/PreviewAnswer.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

class PreviewOpenDocuments;
class QFileSystemWatcher;
class QTimer;

// Follows the files that the page loaded from its site, as the scheme handler served them, and
// says what the page must do when one changes: a stylesheet, image or font is fetched again in
// place, anything else (a script, data a script read) needs a reload. Files served from disk are
// watched on disk (again after an atomic replacement); stylesheets and scripts served from an open
// document follow that document's text. A file the page asked for and did not get, because it did
// not exist, is waited for in its folder (or the nearest folder of its path that exists): when it
// appears, the page takes it as it would a changed one. A new page load (the document served
// again) starts the lists afresh. Changes on disk are gathered for `settleMs`, so that one save is
// one answer.
// Used on the application's thread.
class PreviewSiteWatcher : public QObject
{
    Q_OBJECT
public:
    static constexpr int settleMs = 50;

    explicit PreviewSiteWatcher(QObject *parent = nullptr);
    ~PreviewSiteWatcher() override;

    // Notes what the scheme handler served.
    void noteDelivery(const PreviewResponder::Delivery &delivery);
    // Follows the texts of `documents` (may be null).
    void setOpenDocuments(PreviewOpenDocuments *documents);

    // Whether the page shows the file at `path` (as served), from disk or from an open document.
    bool isUsed(const QString &path) const;

    // Whether a change of the file at `path` can be taken in place: stylesheets, images, fonts.
    static bool refetchesInPlace(const QString &path);

Q_SIGNALS:
    // Stylesheets, images or fonts that the page uses changed or appeared: `urlPaths` are the
    // paths (as in the request URLs, percent-encoded) by which the page asked for them.
    void refetchNeeded(const QStringList &urlPaths);
    // A file the page uses changed or appeared that only a reload can bring in.
    void reloadNeeded();

private:
    using AskedFor = QHash<QString, QSet<QString>>; // file path -> the URL paths it was asked for by

    void fileChanged(const QString &path);
    void openDocumentChanged(const QString &resolvedPath);
    void settle();
    void watchMissingFolders();
    void act(const AskedFor &changed);

    QFileSystemWatcher *m_watcher;
    QTimer *m_settle;
    QPointer<PreviewOpenDocuments> m_documents;
    // Served paths, and the paths of files that did not exist when they were asked for.
    AskedFor m_fromDisk;
    AskedFor m_fromDocuments;
    AskedFor m_missing;
    QSet<QString> m_changed;
};
