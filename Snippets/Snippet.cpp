/*
 * Converts snippets to and from JSON, reporting the first problem found in the input as text, and
 * hashes them for Qt's hash containers.
 */
#include "Snippet.h"

#include <QHashFunctions>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

QJsonObject Snippet::toJson() const
{
    return {{u"id"_s, id.toString(QUuid::WithoutBraces).toUpper()}, {u"title"_s, title}, {u"body"_s, body}};
}

std::variant<Snippet, QString> Snippet::fromJson(const QJsonObject &object)
{
    for (const auto key : {"id"_L1, "title"_L1, "body"_L1}) {
        if (!object.contains(key))
            return u"missing member \""_s + key + u'"';
        if (!object.value(key).isString())
            return u"member \""_s + key + u"\" is not a string"_s;
    }
    // Checked before QUuid::fromString(), which also accepts braces; \z, unlike $, refuses a
    // trailing newline.
    static const QRegularExpression uuidForm(
        u"\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\z"_s);
    const QString idText = object.value("id"_L1).toString();
    if (!uuidForm.match(idText).hasMatch())
        return u"member \"id\" is not a UUID: "_s + idText;
    return Snippet{QUuid::fromString(idText), object.value("title"_L1).toString(), object.value("body"_L1).toString()};
}

size_t qHash(const Snippet &snippet, size_t seed)
{
    // Hashes the same three fields that operator== compares, so equal snippets get equal hashes.
    return qHashMulti(seed, snippet.id, snippet.title, snippet.body);
}
