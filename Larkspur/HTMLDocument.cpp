/*
 * Loads a text file into memory and saves it back, and returns each failure as a value holding the
 * path and the reason. Reading runs from a check of the path through the raw bytes to
 * TextDecoding; writing goes the other way, into a temporary file that takes the target's place on
 * commit. The content type lists at the end are built on first use and handed out by reference.
 */
#include "HTMLDocument.h"

#include "EditorCore/DocumentTemplate.h"
#include "EditorCore/TextDecoding.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

using namespace Qt::StringLiterals;

QString FileError::message() const
{
    QString reason;
    switch (kind) {
    case Kind::NotFound: reason = u"no such file"_s; break;
    case Kind::NotRegularFile: reason = u"not a regular file"_s; break;
    case Kind::Unreadable: reason = u"cannot be read"_s; break;
    case Kind::Unwritable: reason = u"cannot be written"_s; break;
    }
    // A detail goes in parentheses: Unreadable with "Permission denied" gives "/a/b.html: cannot
    // be read (Permission denied)". NotFound and NotRegularFile are created in read() with an
    // empty detail and end after the reason.
    if (!detail.isEmpty())
        reason += u" ("_s + detail + u')';
    return path + u": "_s + reason;
}

HTMLDocument HTMLDocument::untitled()
{
    return HTMLDocument{DocumentTemplate::newHTML()};
}

std::variant<HTMLDocument, FileError> HTMLDocument::read(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return FileError{FileError::Kind::NotFound, path, {}};
    // Checked before opening: opening a pipe for reading would block until a writer comes.
    if (!info.isFile())
        return FileError{FileError::Kind::NotRegularFile, path, {}};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return FileError{FileError::Kind::Unreadable, path, file.errorString()};
    const QByteArray bytes = file.readAll();
    // readAll() returns whatever it got before a failure, so the error state is what tells a
    // broken read from a complete or an empty file.
    if (file.error() != QFileDevice::NoError)
        return FileError{FileError::Kind::Unreadable, path, file.errorString()};
    return HTMLDocument{TextDecoding::string(bytes)};
}

std::variant<std::monostate, FileError> HTMLDocument::write(const QString &path) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return FileError{FileError::Kind::Unwritable, path, file.errorString()};
    const QByteArray bytes = TextDecoding::bytes(text);
    // The count is compared in encoded bytes, not in characters of the text. commit() runs only
    // after a full write; without it the QSaveFile destructor discards the temporary file.
    if (file.write(bytes) != bytes.size() || !file.commit())
        return FileError{FileError::Kind::Unwritable, path, file.errorString()};
    return std::monostate{};
}

namespace {
ContentType html() { return {u"html"_s, u"text/html"_s, {u"html"_s, u"htm"_s, u"xhtml"_s}}; }
ContentType css() { return {u"css"_s, u"text/css"_s, {u"css"_s}}; }
ContentType javaScript() { return {u"javascript"_s, u"text/javascript"_s, {u"js"_s, u"mjs"_s}}; }
ContentType php() { return {u"php"_s, u"application/x-php"_s, {u"php"_s, u"phtml"_s}}; }
ContentType plainText() { return {u"plaintext"_s, u"text/plain"_s, {u"txt"_s, u"text"_s}}; }
ContentType sourceCode()
{
    return {u"sourcecode"_s, u"text/x-csrc"_s,
            {u"c"_s, u"h"_s, u"cpp"_s, u"hpp"_s, u"py"_s, u"rb"_s, u"sh"_s, u"json"_s, u"xml"_s,
             u"svg"_s, u"ts"_s, u"scss"_s, u"less"_s, u"md"_s}};
}
// Shares its MIME type with plainText(), so the id and the empty suffix list tell the two apart.
ContentType anyText() { return {u"text"_s, u"text/plain"_s, {}}; }
} // namespace

const QList<ContentType> &HTMLDocument::readableContentTypes()
{
    static const QList<ContentType> types{html(), css(), javaScript(), php(), plainText(), sourceCode(), anyText()};
    return types;
}

const QList<ContentType> &HTMLDocument::writableContentTypes()
{
    static const QList<ContentType> types{html(), css(), javaScript(), php(), plainText()};
    return types;
}
