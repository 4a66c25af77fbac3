#pragma once

#include <QByteArray>
#include <QLatin1StringView>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QSettings;
class QWidget;

// The folders the user has released as preview site roots, remembered across launches.
//
// Paths are absolute local paths, standardized and with symbolic links resolved (see
// PreviewSite). A released folder is remembered as its absolute path, UTF-8 encoded, in a list
// of byte blobs under the settings key "previewFolderBookmarks", in release order. At start-up
// every remembered folder that still exists and whose listing is readable is restored; the
// others are dropped and the list is rewritten without them.
//
// Everything runs on the application's thread.
class PreviewFolderAccess : public QObject
{
    Q_OBJECT
public:
    // The settings key of the remembered folders.
    static constexpr QLatin1StringView settingsKey{"previewFolderBookmarks"};

    // What the folder dialog is asked to show.
    struct FolderDialogRequest
    {
        QWidget *parent = nullptr;
        QString startFolder; // the folder that contains the document
        QString message;     // the looked-up explanation of what to choose
        QString acceptLabel; // the looked-up "Freigeben"
    };
    // Runs the folder dialog modally; returns the chosen folder, or none when cancelled.
    using FolderDialog = std::function<std::optional<QString>(const FolderDialogRequest &)>;

    // The one instance of the program, created on first use on the default QSettings, kept
    // until the program ends.
    static PreviewFolderAccess &shared();

    // An instance on `store` (the default QSettings when null; not owned otherwise). Restores
    // the remembered folders at once. The program uses `shared()`; tests make their own.
    explicit PreviewFolderAccess(QSettings *store = nullptr, QObject *parent = nullptr);
    ~PreviewFolderAccess() override;

    // The released folders, in the order they were restored or released, without duplicates.
    const QStringList &releasedFolders() const { return m_releasedFolders; }

    // The site root for the document at `documentPath`: `releasedRootFor`, else
    // `fallbackRootFor`.
    std::optional<QString> rootFor(const QString &documentPath) const;
    // The innermost released folder that strictly contains the document (of equally deep ones
    // the first released), or none.
    std::optional<QString> releasedRootFor(const QString &documentPath) const;
    // The document's own folder when its listing can be read, else none.
    std::optional<QString> fallbackRootFor(const QString &documentPath) const;

    // Runs the folder dialog, starting in the document's folder. A chosen folder that contains
    // the document is released (remembered unless already released) and returned; one that
    // does not is refused with a beep and a log entry, and none is returned.
    std::optional<QString> requestAccessFor(const QString &documentPath, QWidget *parent = nullptr);

    // Gives up a released folder and forgets it. Unknown folders are ignored.
    void release(const QString &folder);

    // Whether the PHP of the site at `root` may run in the preview: true (allowed), false
    // (declined), or none when the user was not asked yet. Remembered per resolved root under
    // the settings keys "previewPhpAllowedSites" and "previewPhpDeclinedSites" (lists of paths).
    std::optional<bool> phpAllowed(const QString &root) const;
    // Remembers the choice for `root` (none: forgets it, so that the user is asked again).
    void setPhpAllowed(const QString &root, std::optional<bool> allowed);
    // The sites whose PHP may run (resolved roots), in the order they were allowed.
    QStringList phpAllowedSites() const;

    // Replaces the folder dialog (tests); an empty function restores the QFileDialog.
    void setFolderDialog(FolderDialog dialog);

Q_SIGNALS:
    // `releasedFolders` changed.
    void releasedFoldersChanged();
    // A site's PHP choice changed.
    void phpAllowedChanged(const QString &root);

private:
    void restore();
    void remember(const QString &folder);
    void writeBookmarks();

    QSettings *m_store;
    bool m_ownsStore;
    QStringList m_releasedFolders;
    // The remembered form of each released folder, at the same position: the bytes as they
    // were stored (restored folders) or its path in UTF-8 (released ones).
    QList<QByteArray> m_bookmarks;
    FolderDialog m_folderDialog;
};
