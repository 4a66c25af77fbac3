#include "TextDecoding.h"

#include "MarkupText_p.h"

#include <QStringDecoder>

using namespace Qt::StringLiterals;

#include <array>
#include <cstring>
#include <optional>

namespace {

using Flag = QStringConverter::Flag;
// Stateless: a sequence cut off at the end of the input is an error, not a pending state.
// ConvertInitialBom: after a mark has been stripped, a second one is text, as is one that a
// legacy encoding sees as ordinary bytes.
constexpr QStringConverter::Flags strictFlags = Flag::Stateless | Flag::ConvertInitialBom;

std::optional<QString> strict(QStringDecoder decoder, QByteArrayView bytes)
{
    if (!decoder.isValid())
        return std::nullopt;
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> strictUtf16(QByteArrayView bytes, QStringConverter::Encoding encoding)
{
    // A dangling byte or an unpaired surrogate is not UTF-16: such a file is read by the next
    // decoder of the chain instead.
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    std::optional<QString> text = strict(QStringDecoder(encoding, strictFlags), bytes);
    if (!text)
        return std::nullopt;
    const QChar *u = text->constData();
    const qsizetype n = text->size();
    for (qsizetype i = 0; i < n; ++i) {
        if (u[i].isHighSurrogate() && i + 1 < n && u[i + 1].isLowSurrogate())
            ++i;
        else if (u[i].isSurrogate())
            return std::nullopt;
    }
    return text;
}

// Windows-1252 by table: every byte is assigned. The five bytes the code page leaves open
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same value, as browsers do.
QString windows1252(QByteArrayView bytes)
{
    static constexpr std::array<char16_t, 32> high = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (const char b : bytes) {
        const auto c = static_cast<unsigned char>(b);
        *out++ = (c >= 0x80 && c < 0xA0) ? high[c - 0x80] : char16_t(c);
    }
    return text;
}

struct Utf8Scan
{
    qsizetype multiByte = 0; // well-formed sequences of two to four bytes
    qsizetype invalid = 0;   // bytes that belong to no well-formed sequence
};

Utf8Scan scanUtf8(QByteArrayView bytes)
{
    Utf8Scan scan;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = p + bytes.size();
    while (p < end) {
        const int length = MarkupText::utf8SequenceLength(p, end);
        if (length == 0) {
            ++scan.invalid;
            ++p;
            continue;
        }
        if (length > 1)
            ++scan.multiByte;
        p += length;
    }
    return scan;
}

// Decodes UTF-8, handing every byte that belongs to no well-formed sequence to `invalid`, which
// appends what stands for it; returns how many there were.
template <typename Invalid>
qsizetype decodeUtf8With(QByteArrayView bytes, QString &text, Invalid invalid)
{
    text.reserve(text.size() + bytes.size());
    // ConvertInitialBom: a U+FEFF that starts a run of valid bytes, after an invalid byte or as a
    // second mark, is a character of the text like any other.
    QStringDecoder utf8(QStringConverter::Utf8, strictFlags);
    const auto *begin = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = begin + bytes.size();
    const unsigned char *run = begin;
    qsizetype count = 0;
    const auto flush = [&](const unsigned char *upTo) {
        if (upTo > run)
            text.append(utf8.decode(QByteArrayView(run, upTo - run)));
    };
    for (const unsigned char *p = begin; p < end;) {
        const int length = MarkupText::utf8SequenceLength(p, end);
        if (length > 0) {
            p += length;
            continue;
        }
        flush(p);
        invalid(text, *p);
        ++count;
        run = ++p;
    }
    flush(end);
    return count;
}

// UTF-8 with every byte that belongs to no well-formed sequence replaced by U+FFFD, one for each
// byte, so that the count the user is told matches what was replaced.
DecodedText repairedUtf8(QByteArrayView bytes)
{
    DecodedText decoded;
    decoded.invalidBytes = decodeUtf8With(
        bytes, decoded.text, [](QString &text, unsigned char) { text.append(QChar::ReplacementCharacter); });
    return decoded;
}

// The unit that stands for a raw byte of a file name.
constexpr char16_t RawByteBase = 0xDC00;

// Whether the unit at i stands for a raw byte: a low surrogate of that range that is not the
// second half of a pair.
bool isRawByte(QStringView name, qsizetype i)
{
    const char16_t u = name[i].unicode();
    return u >= RawByteBase + 0x80 && u <= RawByteBase + 0xFF && (i == 0 || !name[i - 1].isHighSurrogate());
}

} // namespace

namespace TextDecoding {

DecodedText decode(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return {};

    if (bytes.startsWith("\xEF\xBB\xBF")) {
        if (auto text = strict(QStringDecoder(QStringConverter::Utf8, strictFlags), bytes.sliced(3)))
            return {*text, TextEncoding::Utf8};
    }
    if (bytes.startsWith("\xFF\xFE")) {
        if (auto text = strictUtf16(bytes.sliced(2), QStringConverter::Utf16LE))
            return {*text, TextEncoding::Utf16LittleEndian};
    }
    if (bytes.startsWith("\xFE\xFF")) {
        if (auto text = strictUtf16(bytes.sliced(2), QStringConverter::Utf16BE))
            return {*text, TextEncoding::Utf16BigEndian};
    }

    if (auto text = strict(QStringDecoder(QStringConverter::Utf8, strictFlags), bytes))
        return {*text, TextEncoding::Utf8};
    // A mark of its own says nothing about the bytes after it: a legacy page that begins with
    // one still reads as Windows-1252 unless its own characters are UTF-8.
    const bool marked = bytes.startsWith("\xEF\xBB\xBF");
    const QByteArrayView body = marked ? bytes.sliced(3) : bytes;
    const Utf8Scan scan = scanUtf8(body);
    if (scan.multiByte > 0 && scan.invalid <= scan.multiByte)
        return repairedUtf8(body);
    // Windows-1252 as decoded here assigns every byte, so it always succeeds and the legacy
    // decoders that would follow it (ISO 8859-1, Mac OS Roman) are never needed.
    return {windows1252(bytes), TextEncoding::Windows1252};
}

DecodedText decode(QByteArrayView bytes, TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8:
        return repairedUtf8(bytes.startsWith("\xEF\xBB\xBF") ? bytes.sliced(3) : bytes);
    case TextEncoding::Utf16LittleEndian:
    case TextEncoding::Utf16BigEndian: {
        const bool little = encoding == TextEncoding::Utf16LittleEndian;
        const bool marked = bytes.startsWith(little ? "\xFF\xFE" : "\xFE\xFF");
        QStringDecoder decoder(little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                               QStringConverter::Flag::Stateless);
        return {decoder.decode(marked ? bytes.sliced(2) : bytes), encoding};
    }
    case TextEncoding::Windows1252:
        return {windows1252(bytes), encoding};
    }
    return {windows1252(bytes), TextEncoding::Windows1252};
}

bool isUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = p + bytes.size();
    while (p < end) {
        // Eight ASCII bytes at a time.
        std::uint64_t word;
        if (end - p >= 8 && (std::memcpy(&word, p, sizeof word), (word & 0x8080808080808080u) == 0)) {
            p += 8;
            continue;
        }
        const int length = MarkupText::utf8SequenceLength(p, end);
        if (length == 0)
            return false;
        p += length;
    }
    return true;
}

QString string(QByteArrayView bytes)
{
    return decode(bytes).text;
}

QString encodingName(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8:
        return u"UTF-8"_s;
    case TextEncoding::Utf16LittleEndian:
        return u"UTF-16 LE"_s;
    case TextEncoding::Utf16BigEndian:
        return u"UTF-16 BE"_s;
    case TextEncoding::Windows1252:
        return u"Windows-1252"_s;
    }
    return {};
}

LineBreakStyle majorityStyle(qsizetype lineFeeds, qsizetype crLf, qsizetype loneCr)
{
    if (lineFeeds >= crLf && lineFeeds >= loneCr)
        return LineBreakStyle::Lf;
    return crLf >= loneCr ? LineBreakStyle::CrLf : LineBreakStyle::Cr;
}

QString lineBreakName(LineBreakStyle style)
{
    switch (style) {
    case LineBreakStyle::Lf:
        break;
    case LineBreakStyle::CrLf:
        return u"CR LF"_s;
    case LineBreakStyle::Cr:
        return u"CR"_s;
    }
    return u"LF"_s;
}

LineBreaks splitLineBreaks(QString text)
{
    const qsizetype firstCr = text.indexOf(u'\r');
    if (firstCr < 0)
        return {std::move(text), LineBreakStyle::Lf, false};
    const qsizetype lineFeeds = text.count(u'\n');
    qsizetype crLf = 0;
    qsizetype loneCr = 0;
    QString result;
    result.reserve(text.size());
    result.append(QStringView(text).left(firstCr));
    const qsizetype n = text.size();
    for (qsizetype i = firstCr; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\r') {
            result.append(c);
            continue;
        }
        result.append(u'\n');
        if (i + 1 < n && text[i + 1] == u'\n') {
            ++crLf;
            ++i;
        } else {
            ++loneCr;
        }
    }
    const qsizetype loneLf = lineFeeds - crLf;
    const int kinds = int(loneLf > 0) + int(crLf > 0) + int(loneCr > 0);
    return {std::move(result), majorityStyle(loneLf, crLf, loneCr), kinds > 1};
}

QString fileName(QByteArrayView bytes)
{
    QString name;
    decodeUtf8With(bytes, name, [](QString &text, unsigned char b) { text.append(QChar(char16_t(RawByteBase + b))); });
    return name;
}

QByteArray fileNameBytes(QStringView name)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n;) {
        if (isRawByte(name, i)) {
            bytes.append(char(name[i].unicode() - RawByteBase));
            ++i;
            continue;
        }
        // The run up to the next raw byte is ordinary text.
        qsizetype j = i + 1;
        while (j < n && !isRawByte(name, j))
            ++j;
        bytes.append(name.sliced(i, j - i).toUtf8());
        i = j;
    }
    return bytes;
}

bool hasRawBytes(QStringView name)
{
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (isRawByte(name, i))
            return true;
    }
    return false;
}

QString readableFileName(QStringView name)
{
    QString readable = name.toString();
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (isRawByte(name, i))
            readable[i] = QChar::ReplacementCharacter;
    }
    return readable;
}

QByteArray bytes(QStringView text)
{
    return text.toUtf8();
}

} // namespace TextDecoding
