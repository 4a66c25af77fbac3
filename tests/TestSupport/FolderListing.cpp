/*
 * Turns a folder tree into sorted text lines, so that tests can compare its state before and after
 * an action.
 */
#include "FolderListing.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace TestSupport {

QStringList folderListing(const QString &root)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        entries << QDir(root).relativeFilePath(info.filePath()) + u' ' + QString::number(info.size()) + u' '
                + info.lastModified().toString(Qt::ISODateWithMs);
    }
    // The iterator promises no order; unsorted, two listings of an unchanged tree could differ.
    entries.sort();
    return entries;
}

} // namespace TestSupport
