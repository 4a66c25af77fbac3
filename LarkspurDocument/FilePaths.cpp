/*
 * Resolves paths by system calls, turning each path into its raw bytes on the way in and the names
 * found back into strings on the way out. cleanAbsolute() builds on absolute(), which builds on
 * currentFolder(). recover() walks a path from the front, using exists() to test a part as written
 * and entryDecodedAs() to look up one that is not there.
 */
#include "FilePaths.h"

#include "EditorCore/TextDecoding.h"

#include <QDir>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray native(const QString &path)
{
    return TextDecoding::fileNameBytes(path);
}

// The one entry of `folder` whose name Qt decodes to `part`; empty when none or several do.
QString entryDecodedAs(const QString &folder, const QString &part)
{
    DIR *dir = opendir(native(folder.isEmpty() ? QStringLiteral("/") : folder).constData());
    if (!dir)
        return {};
    QString found;
    int matches = 0;
    // The scan goes on after a match, since a second one makes the name ambiguous: entries ending
    // in the bytes FE and FF both decode to U+FFFD, so the count reaches 2 and nothing is
    // returned.
    while (const dirent *entry = readdir(dir)) {
        const QByteArrayView bytes(entry->d_name);
        if (QString::fromUtf8(bytes) == part && ++matches == 1)
            found = TextDecoding::fileName(bytes);
    }
    closedir(dir);
    return matches == 1 ? found : QString();
}

} // namespace

namespace FilePaths {

QString currentFolder()
{
    QByteArray folder(PATH_MAX, Qt::Uninitialized);
    while (!getcwd(folder.data(), size_t(folder.size()))) {
        if (errno != ERANGE)
            return QDir::currentPath();
        folder.resize(folder.size() * 2);
    }
    return TextDecoding::fileName(QByteArrayView(folder.constData()));
}

QString absolute(const QString &path)
{
    return QDir::isAbsolutePath(path) ? path : currentFolder() + u'/' + path;
}

QString cleanAbsolute(const QString &path)
{
    // The cleaning is purely textual: "/a/link/../b" becomes "/a/b" wherever the link leads.
    return QDir::cleanPath(absolute(path));
}

QString canonical(const QString &path)
{
    // With a null buffer realpath allocates the result, which must be released with free().
    char *resolved = realpath(native(path).constData(), nullptr);
    if (!resolved)
        return {};
    QString result = TextDecoding::fileName(QByteArrayView(resolved));
    std::free(resolved);
    return result;
}

bool exists(const QString &path)
{
    struct stat info
    { };
    return lstat(native(path).constData(), &info) == 0;
}

QString recover(const QString &path)
{
    if (!path.contains(QChar::ReplacementCharacter) || exists(path))
        return path;
    const QStringList parts = path.split(u'/');
    QString resolved;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &part = parts[i];
        QString next = i == 0 ? part : resolved + u'/' + part;
        // A name that really contains U+FFFD exists as written and is kept.
        if (part.contains(QChar::ReplacementCharacter) && !exists(next)) {
            const QString entry = entryDecodedAs(resolved, part);
            if (entry.isEmpty())
                return path;
            next = resolved + u'/' + entry;
        }
        resolved = std::move(next);
    }
    return resolved;
}

} // namespace FilePaths
