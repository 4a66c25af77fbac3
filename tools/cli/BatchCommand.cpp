// The engine's machine interface: one JSON request per line in, one JSON answer per line out.

#include "Commands.h"
#include "JsonLine.h"

#include "EditorCore/HTMLFormatter.h"
#include "EditorCore/IndentationEngine.h"
#include "EditorCore/PreviewEditMerge.h"
#include "EditorCore/SyntaxTokenizer.h"
#include "EditorCore/TextDecoding.h"
#include "PreviewCore/PreviewAnswer.h"
#include "PreviewCore/PreviewMIMEType.h"
#include "PreviewCore/PreviewResourceHints.h"
#include "PreviewCore/PreviewSite.h"
#include "SettingsCore/VersionCompare.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A request that cannot be answered; its message becomes the {"error": ...} line.
struct BadRequest : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// A field of another kind is treated like a missing one: {"op":"format","text":5} is answered with
// missing string field "text".
QString stringField(const JsonRequest &request, std::string_view name)
{
    const JsonRequest::Field *field = request.field(QByteArrayView(name.data(), qsizetype(name.size())));
    if (!field || field->kind != JsonRequest::Field::Kind::String)
        throw BadRequest("missing string field \"" + std::string(name) + '"');
    return field->string;
}

// JSON has a single number type, so whole numbers are told apart by value and not by spelling.
qint64 integerField(const JsonRequest &request, std::string_view name)
{
    const JsonRequest::Field *field = request.field(QByteArrayView(name.data(), qsizetype(name.size())));
    const double number = field && field->kind == JsonRequest::Field::Kind::Number ? field->number : 0;
    // The round trip through qint64 drops any fraction: 0.0 comes back as 0 and passes, 0.5 comes
    // back as 0 and is refused.
    if (!field || field->kind != JsonRequest::Field::Kind::Number || number != double(qint64(number)))
        throw BadRequest("missing integer field \"" + std::string(name) + '"');
    return qint64(number);
}

// Each answer is one object; with several fields they stand in the order of their names, as
// QJsonObject kept them.

void tokenize(const JsonRequest &request, JsonWriter &out)
{
    const QString text = stringField(request, "text");
    const QList<SyntaxSpan> spans = SyntaxTokenizer::tokenize(text);
    out.raw("{\"spans\":[");
    // One piece per span, "[location,length,"kind"]" with its comma, written straight into the
    // answer a thousand spans at a time.
    constexpr qsizetype Batch = 1024;
    constexpr std::size_t MostPerSpan = 2 * std::numeric_limits<qsizetype>::digits10 + 32;
    std::array<std::string_view, allSyntaxTokens.size()> names;
    for (const SyntaxToken token : allSyntaxTokens)
        names[std::size_t(token)] = syntaxTokenName(token);
    // Room for the whole answer at once: grown piece by piece, the buffer would be copied into
    // fresh memory at every doubling, and a large page's answer would fault in twice its size.
    // Room that no span takes is never touched, so it costs no memory.
    out.room(std::size_t(spans.size()) * MostPerSpan + 16);
    for (qsizetype from = 0; from < spans.size(); from += Batch) {
        const qsizetype to = std::min(spans.size(), from + Batch);
        char *p = out.room(std::size_t(to - from) * MostPerSpan);
        for (qsizetype i = from; i < to; ++i) {
            const SyntaxSpan &span = spans[i];
            char *const limit = p + MostPerSpan;
            if (i > 0)
                *p++ = ',';
            *p++ = '[';
            p = std::to_chars(p, limit, span.location).ptr;
            *p++ = ',';
            p = std::to_chars(p, limit, span.length).ptr;
            *p++ = ',';
            *p++ = '"';
            const std::string_view kind = names[std::size_t(span.token)];
            p = std::copy(kind.begin(), kind.end(), p);
            *p++ = '"';
            *p++ = ']';
        }
        out.end(p);
    }
    out.raw("]}");
}

void indent(const JsonRequest &request, JsonWriter &out)
{
    out.raw("{\"indent\":").string(IndentationEngine::indentForNewLine(stringField(request, "text"))).raw("}");
}

void format(const JsonRequest &request, JsonWriter &out)
{
    // A page the formatter leaves alone is refused as `format` refuses it, not passed off as done.
    const std::optional<QString> formatted = HTMLFormatter::tryFormat(stringField(request, "text"));
    if (!formatted)
        throw BadRequest(TooDeepReason);
    out.raw("{\"text\":").string(*formatted).raw("}");
}

void decode(const JsonRequest &request, JsonWriter &out)
{
    // With this option a character outside the base64 alphabet makes the whole request fail; by
    // default Qt would skip it and decode the rest.
    const auto bytes = QByteArray::fromBase64Encoding(stringField(request, "bytes").toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes)
        throw BadRequest("field \"bytes\" is not base64");
    out.raw("{\"text\":").string(TextDecoding::string(*bytes)).raw("}");
}

void encode(const JsonRequest &request, JsonWriter &out)
{
    const QByteArray bytes = TextDecoding::bytes(stringField(request, "text"));
    // Base64 has no character that JSON escapes, so raw() will do. The view points into a
    // temporary array that lives until the end of this statement.
    out.raw("{\"bytes\":\"").raw(std::string_view(bytes.toBase64().constData())).raw("\"}");
}

void merge(const JsonRequest &request, JsonWriter &out)
{
    // C++ does not fix the order in which arguments are evaluated, so when several fields are
    // missing it is not certain which one the error names.
    const auto merged = PreviewEditMerge::applyTextEdit(stringField(request, "before"), stringField(request, "after"),
                                                        integerField(request, "occurrence"),
                                                        integerField(request, "total"), stringField(request, "source"));
    out.raw("{\"text\":").nullable(merged).raw("}");
}

void previewSite(const JsonRequest &request, JsonWriter &out)
{
    const auto site = PreviewSite::make(stringField(request, "document"), stringField(request, "root"));
    // A document outside the root is a valid question with the answer null, while previewRequest()
    // treats the same case as an error because it has no site to resolve the address against.
    if (!site) {
        out.raw("{\"site\":null}");
        return;
    }
    out.raw("{\"documentPath\":").string(site->documentPath()).raw(",\"root\":").string(site->root()).raw("}");
}

void previewRequest(const JsonRequest &request, JsonWriter &out)
{
    const QString root = stringField(request, "root");
    const auto site = PreviewSite::make(root + u'/' + stringField(request, "documentPath"), root);
    if (!site)
        throw BadRequest("\"documentPath\" does not lie below \"root\"");
    const QUrl url(stringField(request, "url"));
    // The three fields are written by hand in the order of their names; a new one has to be put in
    // its alphabetical place.
    out.raw("{\"file\":").nullable(site->filePathFor(url));
    out.raw(",\"isDocument\":").boolean(site->isDocument(url));
    out.raw(",\"requestedPath\":").string(PreviewSite::requestedPath(url)).raw("}");
}

void mime(const JsonRequest &request, JsonWriter &out)
{
    const QString path = stringField(request, "path");
    out.raw("{\"contentType\":").string(PreviewAnswer::contentTypeFor(path));
    out.raw(",\"mime\":").string(PreviewMIMEType::forFile(path)).raw("}");
}

void localRefs(const JsonRequest &request, JsonWriter &out)
{
    out.raw("{\"value\":").boolean(PreviewResourceHints::referencesLocalFiles(stringField(request, "html"))).raw("}");
}

void isNewer(const JsonRequest &request, JsonWriter &out)
{
    out.raw("{\"value\":").boolean(VersionCompare::isNewer(stringField(request, "a"), stringField(request, "b")));
    out.raw("}");
}

using Operation = void (*)(const JsonRequest &, JsonWriter &);

// Built once, on the first call. The keys are the values callers send as "op", so renaming one
// changes the interface.
const QHash<QString, Operation> &operations()
{
    static const QHash<QString, Operation> table{
        {u"tokenize"_s, tokenize},   {u"indent"_s, indent},          {u"format"_s, format},
        {u"decode"_s, decode},       {u"encode"_s, encode},          {u"merge"_s, merge},
        {u"site"_s, previewSite},    {u"request"_s, previewRequest}, {u"mime"_s, mime},
        {u"localRefs"_s, localRefs}, {u"isNewer"_s, isNewer},
    };
    return table;
}

void error(JsonWriter &out, QStringView message)
{
    // A handler may have begun its answer when it throws: indent() writes {"indent": before it
    // reads the field. Without clearing, the error would follow that fragment and the line would
    // not be JSON.
    out.clear();
    out.raw("{\"error\":").string(message).raw("}");
}

// The answer to one line, into out.
void answer(QByteArrayView line, JsonWriter &out)
{
    // The direct reader comes first; a line it does not take goes to QJsonDocument, which either
    // yields the request or supplies the message for the error.
    std::optional<JsonRequest> request = JsonRequest::readFlat(line);
    if (!request) {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &parseError);
        if (parseError.error != QJsonParseError::NoError)
            return error(out, u"malformed JSON: "_s + parseError.errorString());
        if (!document.isObject())
            return error(out, u"a request must be a JSON object");
        request = JsonRequest::fromObject(document.object());
    }
    const JsonRequest::Field *opField = request->field("op");
    // An "op" that is not a string becomes an empty name and is reported as missing, not as
    // unknown.
    const QString op = opField && opField->kind == JsonRequest::Field::Kind::String ? opField->string : QString();
    const auto it = operations().constFind(op);
    if (it == operations().cend())
        return error(out, op.isEmpty() ? u"missing field \"op\""_s : u"unknown op \""_s + op + u'"');
    // Only BadRequest becomes an answer; any other exception leaves this function and is not
    // caught in runBatch().
    try {
        (*it)(*request, out);
    } catch (const BadRequest &e) {
        error(out, QString::fromStdString(e.what()));
    }
}

} // namespace

int runBatch()
{
    // Answers collect in a large buffer between the flushes.
    std::setvbuf(stdout, nullptr, _IOFBF, std::size_t(1) << 16);
    // Lines are cut out of one buffer that standard input is read into in large pieces.
    constexpr std::size_t Piece = std::size_t(1) << 16;
    ByteBuffer input;
    input.room(Piece);
    struct stat info;
    const std::size_t fileSize =
        ::fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode) ? std::size_t(info.st_size) : 0;
    std::size_t readSoFar = 0;
    std::size_t begin = 0;
    bool eof = false;
    JsonWriter out;
    while (true) {
        const char *data = input.data();
        const std::size_t end = input.size();
        const void *lineFeed = std::memchr(data + begin, '\n', end - begin);
        if (!lineFeed && !eof) {
            // The answers so far go out before waiting for more requests: a client that waits
            // for them gets them, one that streams its requests gets them in large writes.
            if (std::fflush(stdout) != 0)
                break; // nobody gets the answers: reported below
            // Keep the unfinished line at the front, make room, read more: at least as much as
            // the buffer holds, so that a long line is read in pieces that double. From a file, a
            // line longer than a piece makes room for the rest of the file at once instead (up to
            // a bound that any machine has room for).
            if (begin > 0) {
                std::memmove(input.data(), data + begin, end - begin);
                input.resize(end - begin);
                begin = 0;
            }
            std::size_t more = std::max(input.size(), Piece);
            if (input.size() >= Piece && fileSize > readSoFar)
                more = std::max(more, std::min(fileSize - readSoFar + 1, std::size_t(1) << 26));
            char *const at = input.room(more);
            const ssize_t got = ::read(STDIN_FILENO, at, input.capacity() - input.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return 2;
            eof = got == 0;
            readSoFar += std::size_t(got);
            input.resize(input.size() + std::size_t(got));
            continue;
        }
        if (!lineFeed && begin == end)
            break;
        const std::size_t lineEnd = lineFeed ? std::size_t(static_cast<const char *>(lineFeed) - data) : end;
        out.clear();
        answer(QByteArrayView(data + begin, qsizetype(lineEnd - begin)), out);
        out.raw("\n");
        if (!writeOut(out.bytes()))
            break;
        begin = lineFeed ? lineEnd + 1 : end;
    }
    return flushOut() ? 0 : 2;
}
