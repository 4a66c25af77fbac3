// The engine's machine interface: one JSON request per line in, one JSON answer per line out.

#include "Commands.h"

#include "EditorCore/HTMLFormatter.h"
#include "EditorCore/IndentationEngine.h"
#include "EditorCore/PreviewEditMerge.h"
#include "EditorCore/SyntaxTokenizer.h"
#include "EditorCore/TextDecoding.h"
#include "Preview/PreviewAnswer.h"
#include "Preview/PreviewMIMEType.h"
#include "Preview/PreviewResourceHints.h"
#include "Preview/PreviewSite.h"
#include "Settings/VersionCompare.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <cstdio>
#include <functional>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// A request that cannot be answered; its message becomes the {"error": ...} line.
struct BadRequest : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

QString stringField(const QJsonObject &request, QLatin1StringView name)
{
    const QJsonValue value = request.value(name);
    if (!value.isString())
        throw BadRequest("missing string field \"" + std::string(name.data(), std::size_t(name.size())) + '"');
    return value.toString();
}

qint64 integerField(const QJsonObject &request, QLatin1StringView name)
{
    const QJsonValue value = request.value(name);
    const double number = value.toDouble();
    if (!value.isDouble() || number != double(qint64(number)))
        throw BadRequest("missing integer field \"" + std::string(name.data(), std::size_t(name.size())) + '"');
    return qint64(number);
}

QJsonValue nullable(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

QJsonObject tokenize(const QJsonObject &request)
{
    const QString text = stringField(request, "text"_L1);
    QJsonArray spans;
    for (const SyntaxSpan &span : SyntaxTokenizer::tokenize(text))
        spans.append(QJsonArray{qint64(span.location), qint64(span.length),
                                QLatin1StringView(syntaxTokenName(span.token))});
    return {{u"spans"_s, spans}};
}

QJsonObject indent(const QJsonObject &request)
{
    return {{u"indent"_s, IndentationEngine::indentForNewLine(stringField(request, "text"_L1))}};
}

QJsonObject format(const QJsonObject &request)
{
    return {{u"text"_s, HTMLFormatter::format(stringField(request, "text"_L1))}};
}

QJsonObject decode(const QJsonObject &request)
{
    const auto bytes = QByteArray::fromBase64Encoding(stringField(request, "bytes"_L1).toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes)
        throw BadRequest("field \"bytes\" is not base64");
    return {{u"text"_s, TextDecoding::string(*bytes)}};
}

QJsonObject encode(const QJsonObject &request)
{
    const QByteArray bytes = TextDecoding::bytes(stringField(request, "text"_L1));
    return {{u"bytes"_s, QString::fromLatin1(bytes.toBase64())}};
}

QJsonObject merge(const QJsonObject &request)
{
    const auto merged = PreviewEditMerge::applyTextEdit(
        stringField(request, "before"_L1), stringField(request, "after"_L1),
        integerField(request, "occurrence"_L1), integerField(request, "total"_L1),
        stringField(request, "source"_L1));
    return {{u"text"_s, nullable(merged)}};
}

QJsonObject previewSite(const QJsonObject &request)
{
    const auto site = PreviewSite::make(stringField(request, "document"_L1), stringField(request, "root"_L1));
    if (!site)
        return {{u"site"_s, QJsonValue::Null}};
    return {{u"root"_s, site->root()}, {u"documentPath"_s, site->documentPath()}};
}

QJsonObject previewRequest(const QJsonObject &request)
{
    const QString root = stringField(request, "root"_L1);
    const auto site = PreviewSite::make(root + u'/' + stringField(request, "documentPath"_L1), root);
    if (!site)
        throw BadRequest("\"documentPath\" does not lie below \"root\"");
    const QUrl url(stringField(request, "url"_L1));
    return {{u"requestedPath"_s, PreviewSite::requestedPath(url)},
            {u"isDocument"_s, site->isDocument(url)},
            {u"file"_s, nullable(site->filePathFor(url))}};
}

QJsonObject mime(const QJsonObject &request)
{
    const QString path = stringField(request, "path"_L1);
    return {{u"mime"_s, PreviewMIMEType::forFile(path)}, {u"contentType"_s, PreviewAnswer::contentTypeFor(path)}};
}

QJsonObject localRefs(const QJsonObject &request)
{
    return {{u"value"_s, PreviewResourceHints::referencesLocalFiles(stringField(request, "html"_L1))}};
}

QJsonObject isNewer(const QJsonObject &request)
{
    return {{u"value"_s, VersionCompare::isNewer(stringField(request, "a"_L1), stringField(request, "b"_L1))}};
}

using Operation = std::function<QJsonObject(const QJsonObject &)>;

const QHash<QString, Operation> &operations()
{
    static const QHash<QString, Operation> table{
        {u"tokenize"_s, tokenize}, {u"indent"_s, indent}, {u"format"_s, format},
        {u"decode"_s, decode},     {u"encode"_s, encode}, {u"merge"_s, merge},
        {u"site"_s, previewSite},  {u"request"_s, previewRequest}, {u"mime"_s, mime},
        {u"localRefs"_s, localRefs}, {u"isNewer"_s, isNewer},
    };
    return table;
}

QJsonObject answer(const QByteArray &line)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return {{u"error"_s, u"malformed JSON: "_s + parseError.errorString()}};
    if (!document.isObject())
        return {{u"error"_s, u"a request must be a JSON object"_s}};
    const QJsonObject request = document.object();
    const QString op = request.value("op"_L1).toString();
    const auto it = operations().constFind(op);
    if (it == operations().cend())
        return {{u"error"_s, op.isEmpty() ? u"missing field \"op\""_s : u"unknown op \""_s + op + u'"'}};
    try {
        return (*it)(request);
    } catch (const BadRequest &error) {
        return {{u"error"_s, QString::fromStdString(error.what())}};
    }
}

} // namespace

int runBatch()
{
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return 2;
    while (true) {
        QByteArray line = in.readLine();
        if (line.isEmpty() && in.atEnd())
            break;
        if (line.endsWith('\n'))
            line.chop(1);
        const QByteArray out = QJsonDocument(answer(line)).toJson(QJsonDocument::Compact) + '\n';
        std::fwrite(out.constData(), 1, std::size_t(out.size()), stdout);
        std::fflush(stdout);
    }
    return 0;
}
