/*
 * Loads a document from a regular file and saves it again. read() gets a checked descriptor from
 * openRegularFile(), collects the bytes and passes them to fromBytes(), which decodes them and
 * then separates the line break style from the text. write() hands the text and that style to
 * DocumentWriter. The content type lists at the end are independent of this path.
 */
#include "HTMLDocument.h"

#include "EditorCore/DocumentTemplate.h"
#include "EditorCore/TextDecoding.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

HTMLDocument HTMLDocument::untitled()
{
    return HTMLDocument{DocumentTemplate::newHTML()};
}

HTMLDocument HTMLDocument::fromBytes(QByteArrayView bytes, std::optional<TextEncoding> encoding)
{
    // Without a given encoding the decoder settles on one itself; either way the encoding recorded
    // below is the one it reports.
    DecodedText decoded = encoding ? TextDecoding::decode(bytes, *encoding) : TextDecoding::decode(bytes);
    LineBreaks lines = TextDecoding::splitLineBreaks(std::move(decoded.text));
    HTMLDocument document;
    document.text = std::move(lines.text);
    document.lineBreaks = lines.style;
    document.mixedLineBreaks = lines.mixed;
    document.encoding = decoded.encoding;
    document.invalidBytes = decoded.invalidBytes;
    return document;
}

// On success the open descriptor passes to the caller, who must close it.
std::variant<HTMLDocument::OpenFile, FileError> HTMLDocument::openRegularFile(const QString &path)
{
    // Non-blocking, so that a pipe opens at once and is refused below.
    const int fd = ::open(TextDecoding::fileNameBytes(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return FileError::fromErrno(errno, path, false);
    struct stat info
    { };
    // Checked on the descriptor, not the path, so the file tested is the very one that will be
    // read. A failing fstat is reported as not regular too.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return FileError{FileError::Kind::NotRegularFile, path, {}};
    }
    return OpenFile{fd, qint64(info.st_size)};
}

std::variant<HTMLDocument, FileError> HTMLDocument::read(const QString &path, std::optional<TextEncoding> encoding,
                                                         std::atomic<qint64> *bytesRead)
{
    std::variant<OpenFile, FileError> opened = openRegularFile(path);
    if (auto *error = std::get_if<FileError>(&opened))
        return std::move(*error);
    const int fd = std::get<OpenFile>(opened).descriptor;
    QByteArray bytes;
    // The size is only a hint for the allocation: the loop reads until end of file, so a file that
    // has grown or shrunk since is still read to its end.
    bytes.reserve(qsizetype(std::get<OpenFile>(opened).size));
    char chunk[64 * 1024];
    while (true) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // Built before the close, which may overwrite errno.
            const FileError error = FileError::fromErrno(errno, path, false);
            ::close(fd);
            return error;
        }
        if (got == 0)
            break;
        bytes.append(chunk, got);
        if (bytesRead)
            bytesRead->store(bytes.size(), std::memory_order_relaxed);
    }
    // Taken from the descriptor after the last read and before the close, so it describes the file
    // that was read even if the path has since been given to another.
    const DiskStamp disk = DiskStamp::ofDescriptor(fd);
    ::close(fd);
    HTMLDocument document = fromBytes(bytes, encoding);
    document.disk = disk;
    return document;
}

std::variant<SaveReport, FileError> HTMLDocument::write(const QString &path, DocumentWriter::Mode mode) const
{
    // The encoding is not passed on: the writer produces UTF-8, whatever the file was read as. The
    // document's own disk stamp stays as it was; the new one is in the returned SaveReport.
    return DocumentWriter::save(path, text, lineBreaks, mode);
}

namespace {
ContentType html()
{
    return {u"html"_s, u"text/html"_s, {u"html"_s, u"htm"_s, u"xhtml"_s}};
}
ContentType css()
{
    return {u"css"_s, u"text/css"_s, {u"css"_s}};
}
ContentType javaScript()
{
    return {u"javascript"_s, u"text/javascript"_s, {u"js"_s, u"mjs"_s}};
}
ContentType php()
{
    return {u"php"_s, u"application/x-php"_s, {u"php"_s, u"phtml"_s}};
}
ContentType plainText()
{
    return {u"plaintext"_s, u"text/plain"_s, {u"txt"_s, u"text"_s}};
}
ContentType sourceCode()
{
    return {u"sourcecode"_s,
            u"text/x-csrc"_s,
            {u"c"_s, u"h"_s, u"cpp"_s, u"hpp"_s, u"py"_s, u"rb"_s, u"sh"_s, u"json"_s, u"xml"_s, u"svg"_s, u"ts"_s,
             u"scss"_s, u"less"_s, u"md"_s}};
}
ContentType anyText()
{
    // No suffixes, so this type can't be matched by file name.
    return {u"text"_s, u"text/plain"_s, {}};
}
} // namespace

const QList<ContentType> &HTMLDocument::readableContentTypes()
{
    static const QList<ContentType> types{html(), css(), javaScript(), php(), plainText(), sourceCode(), anyText()};
    return types;
}

const QList<ContentType> &HTMLDocument::writableContentTypes()
{
    // Source code and general text are readable but left out here. Built on the first call, the
    // list lives until the program ends, so the reference stays valid.
    static const QList<ContentType> types{html(), css(), javaScript(), php(), plainText()};
    return types;
}
