#pragma once

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <variant>

// A reusable text fragment: its identity, the title it is shown under and the fragment itself.
struct Snippet
{
    QUuid id;
    QString title;
    QString body;

    friend bool operator==(const Snippet &, const Snippet &) = default;

    // {"id": "<UUID, upper case>", "title": ..., "body": ...}
    QJsonObject toJson() const;
    // All three members are required; "id" must be a UUID in its standard 8-4-4-4-12 form, in
    // either case. Other members are ignored. Fails with a message saying what is wrong.
    static std::variant<Snippet, QString> fromJson(const QJsonObject &object);
};

size_t qHash(const Snippet &snippet, size_t seed = 0);
