#pragma once

// The batch interface's JSON, read and written without building document trees: a request is
// one flat object, an answer is written straight into one byte buffer.

#include "EditorCore/HugePages.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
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

// Bytes in one buffer that grows without writing what it adds: callers take room and fill it, so
// a large answer or request is written once, never zeroed first. A large buffer asks for huge
// pages, so that it faults in with a fraction of the page faults.
class ByteBuffer
{
public:
    char *data() { return m_data.get(); }
    const char *data() const { return m_data.get(); }
    std::size_t size() const { return m_size; }
    std::size_t capacity() const { return m_capacity; }
    // Room for at least `count` bytes after the first size(), which stay where they are unless the
    // buffer grows.
    char *room(std::size_t count)
    {
        if (m_capacity - m_size < count) {
            const std::size_t capacity = std::max({2 * m_capacity, m_size + count, std::size_t(256)});
            auto bigger = std::make_unique_for_overwrite<char[]>(capacity);
            adviseHugePages(bigger.get(), capacity);
            if (m_size > 0)
                std::memcpy(bigger.get(), m_data.get(), m_size);
            m_data = std::move(bigger);
            m_capacity = capacity;
        }
        return m_data.get() + m_size;
    }
    // Keeps the first `size` bytes, at most capacity().
    void resize(std::size_t size) { m_size = size; }

private:
    std::unique_ptr<char[]> m_data;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

// One answer line under construction. Strings are escaped as QJsonDocument's compact form does
// (so the bytes are the same as before): `"`, `\` and control characters escaped, everything else
// as UTF-8, a lone surrogate as \uXXXX.
class JsonWriter
{
public:
    void clear() { m_bytes.resize(0); }
    QByteArrayView bytes() const { return QByteArrayView(m_bytes.data(), qsizetype(m_bytes.size())); }

    // Text written as it stands: punctuation and keys.
    JsonWriter &raw(std::string_view text)
    {
        std::memcpy(m_bytes.room(text.size()), text.data(), text.size());
        m_bytes.resize(m_bytes.size() + text.size());
        return *this;
    }
    JsonWriter &string(QStringView text);
    JsonWriter &nullable(const std::optional<QString> &text); // null when absent
    JsonWriter &integer(long long value);
    JsonWriter &boolean(bool value) { return raw(value ? "true" : "false"); }

    // Room for at most `count` more bytes, to be written through the pointer it returns and
    // ended with end(): for answers of many small pieces.
    char *room(std::size_t count) { return m_bytes.room(count); }
    void end(const char *at) { m_bytes.resize(std::size_t(at - m_bytes.data())); }

private:
    ByteBuffer m_bytes;
};
