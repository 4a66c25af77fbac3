#pragma once

// The batch interface's JSON, read and written without building document trees: a request is
// one flat object, an answer is written straight into one byte buffer.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>
#include <string>
#include <vector>

class QJsonObject;

// The fields of one request object, by name: strings and numbers keep their value, any other
// value only its presence.
class JsonRequest
{
public:
    struct Field
    {
        QByteArray name; // UTF-8
        enum class Kind { String, Number, Other } kind = Kind::Other;
        QString string;
        double number = 0;
    };

    // The request on one line, read directly when it is a flat object of strings, integers,
    // booleans and nulls (what requests are); nothing for anything else, which the caller then
    // reads with QJsonDocument, so that every other line is judged exactly as that reader does.
    static std::optional<JsonRequest> readFlat(QByteArrayView line);
    static JsonRequest fromObject(const QJsonObject &object);

    // The field of that name, or null.
    const Field *field(QByteArrayView name) const;

private:
    std::vector<Field> m_fields;
};

// One answer line under construction. Strings are escaped as QJsonDocument's compact form does
// (so the bytes are the same as before): `"`, `\` and control characters escaped, everything else
// as UTF-8, a lone surrogate as \uXXXX.
class JsonWriter
{
public:
    void clear() { m_bytes.clear(); }
    const std::string &bytes() const { return m_bytes; }

    // Text written as it stands: punctuation and keys.
    JsonWriter &raw(std::string_view text)
    {
        m_bytes.append(text);
        return *this;
    }
    JsonWriter &string(QStringView text);
    JsonWriter &nullable(const std::optional<QString> &text); // null when absent
    JsonWriter &integer(long long value);
    JsonWriter &boolean(bool value) { return raw(value ? "true" : "false"); }

    // Room for at most `count` more bytes, to be written through the pointer it returns and
    // ended with end(): for answers of many small pieces.
    char *room(std::size_t count)
    {
        const std::size_t used = m_bytes.size();
        m_bytes.resize(used + count);
        return m_bytes.data() + used;
    }
    void end(const char *at) { m_bytes.resize(std::size_t(at - m_bytes.data())); }

private:
    std::string m_bytes;
};
