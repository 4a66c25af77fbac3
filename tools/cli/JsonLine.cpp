/*
 * Turns one request line into a list of named fields, and text into escaped JSON output. On the
 * reading side, readFlat drives FlatReader, a cursor that moves once from the front of the line to
 * its end. It gives up with an empty result at the first thing outside the simple subset, and
 * fromObject builds the same field list from an object that QJsonDocument has parsed. On the
 * writing side, the JsonWriter methods append to one shared byte buffer, whose size grows only
 * when raw or end is called, so bytes written through a pointer from room count only after end.
 */
#include "JsonLine.h"

#include "EditorCore/TextDecoding.h"

#include <QJsonObject>
#include <QStringDecoder>

#include <charconv>
#include <cstdint>
#include <cstring>

namespace {

// A reader of the flat request objects. Every method returns false (or nothing) at anything it
// does not take, and the whole line then goes to QJsonDocument.
class FlatReader
{
public:
    // The reader keeps pointers into the line and copies nothing, so the bytes must outlive it.
    explicit FlatReader(QByteArrayView line) : m_p(line.data()), m_end(line.data() + line.size()) { }

    bool atEnd()
    {
        skipSpace();
        return m_p == m_end;
    }

    // On a mismatch only white space has been skipped, so the caller can go on to try another
    // character.
    bool consume(char c)
    {
        skipSpace();
        if (m_p == m_end || *m_p != c)
            return false;
        ++m_p;
        return true;
    }

    // The '\0' given at the end of the line starts no value, so readFlat then falls through to its
    // refusal.
    char peek()
    {
        skipSpace();
        return m_p == m_end ? '\0' : *m_p;
    }

    // A string value or name (at its opening quote), as UTF-8 with the escapes resolved.
    std::optional<QByteArray> string()
    {
        if (!consume('"'))
            return std::nullopt;
        const char *start = m_p;
        // Most strings (names, paths) have no escape: their bytes are the value.
        skipPlain();
        if (m_p == m_end || static_cast<unsigned char>(*m_p) < 0x20)
            return std::nullopt;
        // The length leaves out the closing quote, while the increment steps past it.
        if (*m_p == '"')
            return QByteArray(start, m_p++ - start);
        // The escapes are resolved into room for the rest of the line: each is longer than
        // what it stands for.
        QByteArray bytes(m_end - start, Qt::Uninitialized);
        char *out = std::copy(start, m_p, bytes.data());
        // The loop relies on m_p being before m_end each time round: the test at the bottom keeps
        // that true after a run or an escape has moved it. Runs are copied whole, and skipPlain
        // stops at the next byte that needs a decision.
        while (*m_p != '"') {
            if (static_cast<unsigned char>(*m_p) < 0x20)
                return std::nullopt;
            if (*m_p != '\\') {
                const char *run = m_p;
                skipPlain();
                out = std::copy(run, m_p, out);
            } else if (!escape(out)) {
                return std::nullopt;
            }
            if (m_p == m_end)
                return std::nullopt;
        }
        ++m_p;
        bytes.truncate(out - bytes.data());
        return bytes;
    }

    // An integer of up to 15 digits, which a double holds exactly.
    std::optional<double> integer()
    {
        skipSpace();
        const char *start = m_p;
        if (m_p != m_end && *m_p == '-')
            ++m_p;
        const char *digits = m_p;
        while (m_p != m_end && *m_p >= '0' && *m_p <= '9')
            ++m_p;
        const auto count = m_p - digits;
        // A lone minus sign gives a count of 0, and 007 is refused for its leading zero, which
        // JSON forbids. The limit of 15 digits also means the conversion below cannot overflow:
        // 999999999999999 is below 2^53.
        if (count == 0 || count > 15 || (count > 1 && *digits == '0'))
            return std::nullopt;
        // 1.5 and 1e3 are refused here rather than cut to 1. Other trailing characters, as in 12x,
        // are caught by the caller, which then finds neither a comma nor a closing brace.
        if (m_p != m_end && (*m_p == '.' || *m_p == 'e' || *m_p == 'E'))
            return std::nullopt;
        long long value = 0;
        std::from_chars(start, m_p, value);
        return double(value);
    }

    // A mismatch does not move past the word's start, so several words can be tried in turn. What
    // follows the word is not looked at: in truex, the x makes the caller's next consume fail.
    bool word(std::string_view w)
    {
        skipSpace();
        if (m_end - m_p < qsizetype(w.size()) || std::memcmp(m_p, w.data(), w.size()) != 0)
            return false;
        m_p += w.size();
        return true;
    }

private:
    // To the next quote, backslash or control character, or the end: eight bytes at a time
    // while none of them is one.
    void skipPlain()
    {
        constexpr std::uint64_t ones = 0x0101010101010101u;
        constexpr std::uint64_t tops = ones * 0x80;
        while (m_end - m_p >= 8) {
            std::uint64_t w;
            std::memcpy(&w, m_p, sizeof w);
            const std::uint64_t quote = w ^ (ones * '"');
            const std::uint64_t backslash = w ^ (ones * '\\');
            // Each term sets a byte's top bit where that byte is a quote, a backslash or below
            // 0x20. A borrow can also mark a byte above a real hit, but never without one, so the
            // test is a sound yes or no for the whole word, and the byte loop below finds the
            // exact place. Bytes from 0x80 up, as in UTF-8 sequences, do not count as special.
            const std::uint64_t special =
                ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash) | ((w - ones * 0x20) & ~w);
            if (special & tops)
                break;
            m_p += 8;
        }
        while (m_p != m_end && *m_p != '"' && *m_p != '\\' && static_cast<unsigned char>(*m_p) >= 0x20)
            ++m_p;
    }

    void skipSpace()
    {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r'))
            ++m_p;
    }

    // At a backslash. Surrogates written as escapes are left to QJsonDocument.
    bool escape(char *&out)
    {
        // A backslash as the last byte has no character after it to read.
        if (m_end - m_p < 2)
            return false;
        const char c = m_p[1];
        m_p += 2;
        switch (c) {
        case '"':
            *out++ = '"';
            return true;
        case '\\':
            *out++ = '\\';
            return true;
        case '/':
            *out++ = '/';
            return true;
        case 'b':
            *out++ = '\b';
            return true;
        case 'f':
            *out++ = '\f';
            return true;
        case 'n':
            *out++ = '\n';
            return true;
        case 'r':
            *out++ = '\r';
            return true;
        case 't':
            *out++ = '\t';
            return true;
        case 'u':
            break;
        default:
            return false;
        }
        std::optional<char32_t> value = hexUnit(m_p);
        if (!value)
            return false;
        m_p += 4;
        // A surrogate pair, as writers that escape everything beyond ASCII give characters
        // beyond the first plane. A lone surrogate is left to QJsonDocument.
        if (*value >= 0xD800 && *value <= 0xDFFF) {
            const std::optional<char32_t> low = *value <= 0xDBFF && m_end - m_p >= 6 && m_p[0] == '\\' && m_p[1] == 'u'
                ? hexUnit(m_p + 2)
                : std::nullopt;
            if (!low || *low < 0xDC00 || *low > 0xDFFF)
                return false;
            m_p += 6;
            value = 0x10000 + ((*value - 0xD800) << 10) + (*low - 0xDC00);
        }
        out = TextDecoding::putUtf8(out, *value);
        return true;
    }

    // The four hex digits at `at` as a number, if they are four hex digits.
    std::optional<char32_t> hexUnit(const char *at) const
    {
        unsigned value = 0;
        if (m_end - at < 4)
            return std::nullopt;
        // from_chars stops quietly at the first character that is not a hex digit, so 12G4 would
        // pass as 0x12 without the check on the end pointer.
        const auto [end, error] = std::from_chars(at, at + 4, value, 16);
        if (error != std::errc() || end != at + 4)
            return std::nullopt;
        return char32_t(value);
    }

    // The next unread byte, never beyond m_end. A failed method may leave it in the middle of a
    // token, since nothing rewinds it: after a failure the line has to be given up.
    const char *m_p;
    const char *m_end;
};

} // namespace

std::optional<JsonRequest> JsonRequest::readFlat(QByteArrayView line)
{
    FlatReader reader(line);
    JsonRequest request;
    if (!reader.consume('{'))
        return std::nullopt;
    if (!reader.consume('}')) {
        do {
            std::optional<QByteArray> name = reader.string();
            // A repeated name is refused too, so m_fields holds each name once and field() has no
            // choice to make between two values.
            if (!name || !reader.consume(':') || request.field(*name))
                return std::nullopt;
            Field field;
            field.name = *std::move(name);
            const char next = reader.peek();
            if (next == '"') {
                const std::optional<QByteArray> value = reader.string();
                // A value that starts with a byte-order mark, or is not UTF-8, is for
                // QJsonDocument to judge: it has its own ways with them.
                if (!value || value->startsWith("\xEF\xBB\xBF"))
                    return std::nullopt;
                QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
                // The conversion runs when the result is assigned to the QString, so hasError()
                // means something only after this line. The Stateless flag makes a sequence cut
                // short at the end an error instead of a state kept for a next call.
                field.string = utf8.decode(*value);
                if (utf8.hasError())
                    return std::nullopt;
                field.kind = Field::Kind::String;
            } else if (next == '-' || (next >= '0' && next <= '9')) {
                const std::optional<double> number = reader.integer();
                if (!number)
                    return std::nullopt;
                field.number = *number;
                field.kind = Field::Kind::Number;
            } else if (!reader.word("true") && !reader.word("false") && !reader.word("null")) {
                return std::nullopt;
            }
            // The words true, false and null arrive here with the kind still Other. After a comma
            // the loop wants another name, so {"a":1,} is refused.
            request.m_fields.push_back(std::move(field));
        } while (reader.consume(','));
        if (!reader.consume('}'))
            return std::nullopt;
    }
    if (!reader.atEnd())
        return std::nullopt;
    return request;
}

JsonRequest JsonRequest::fromObject(const QJsonObject &object)
{
    JsonRequest request;
    // Fields come in the object's own order, not that of the line, so look them up by name. Unlike
    // readFlat, this keeps numbers with fractions, and arrays and nested objects become Other.
    for (auto it = object.begin(); it != object.end(); ++it) {
        Field field;
        field.name = it.key().toUtf8();
        if (it.value().isString()) {
            field.kind = Field::Kind::String;
            field.string = it.value().toString();
        } else if (it.value().isDouble()) {
            field.kind = Field::Kind::Number;
            field.number = it.value().toDouble();
        }
        request.m_fields.push_back(std::move(field));
    }
    return request;
}

const JsonRequest::Field *JsonRequest::field(QByteArrayView name) const
{
    // A linear search that compares bytes exactly. The pointer it returns points into m_fields and
    // is good only while that vector is left alone.
    for (const Field &f : m_fields) {
        if (f.name == name)
            return &f;
    }
    return nullptr;
}

JsonWriter &JsonWriter::string(QStringView text)
{
    static constexpr char hex[] = "0123456789abcdef";
    const char16_t *u = text.utf16();
    const qsizetype n = text.size();
    // Room for the worst case of the next stretch: six bytes a unit (an escape), and the quotes.
    constexpr qsizetype Stretch = 4096;
    char *out = nullptr;
    char *limit = nullptr;
    // What is written so far must be ended first: room() hands out the place after size() and,
    // when the buffer grows, carries over only those bytes. Both pointers are then stale and are
    // set anew.
    const auto makeRoom = [&](qsizetype from) {
        if (out)
            end(out);
        const std::size_t count = 6 * std::size_t(std::min(n - from, Stretch)) + 8;
        out = room(count);
        limit = out + count;
    };
    makeRoom(0);
    *out++ = '"';
    for (qsizetype i = 0; i < n; ++i) {
        // One round writes at most six bytes, so eight left over always cover it and the closing
        // quote. A text of up to 4096 units never gets here a second time: its first room holds
        // six bytes a unit plus eight.
        if (limit - out < 8)
            makeRoom(i);
        const char16_t c = u[i];
        if (c < 0x80) {
            if (c >= 0x20 && c != u'"' && c != u'\\') {
                *out++ = char(c);
                continue;
            }
            *out++ = '\\';
            switch (c) {
            case u'"':
                *out++ = '"';
                break;
            case u'\\':
                *out++ = '\\';
                break;
            case u'\b':
                *out++ = 'b';
                break;
            case u'\f':
                *out++ = 'f';
                break;
            case u'\n':
                *out++ = 'n';
                break;
            case u'\r':
                *out++ = 'r';
                break;
            case u'\t':
                *out++ = 't';
                break;
            default:
                *out++ = 'u';
                *out++ = '0';
                *out++ = '0';
                *out++ = hex[c >> 4];
                *out++ = hex[c & 0xF];
            }
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(u[i + 1])) {
            // The low half is taken here as well, by the increment of i, so the loop does not meet
            // it again as a lone surrogate.
            out = TextDecoding::putUtf8(out, QChar::surrogateToUcs4(c, u[++i]));
        } else if (QChar::isSurrogate(c)) {
            *out++ = '\\';
            *out++ = 'u';
            for (int shift = 12; shift >= 0; shift -= 4)
                *out++ = hex[(c >> shift) & 0xF];
        } else {
            out = TextDecoding::putUtf8(out, c);
        }
    }
    *out++ = '"';
    end(out);
    return *this;
}

JsonWriter &JsonWriter::nullable(const std::optional<QString> &text)
{
    // A string that is present but empty is written as two quotes, not as null.
    return text ? string(QStringView(*text)) : raw("null");
}

JsonWriter &JsonWriter::integer(long long value)
{
    // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
    // room. It writes no terminator, hence the explicit length.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    return raw(std::string_view(digits, std::size_t(result.ptr - digits)));
}
