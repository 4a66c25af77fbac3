#include "TextDecoding.h"

#include <QStringDecoder>

#include <array>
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
    static constexpr std::array<char16_t, 32> high = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (const char b : bytes) {
        const auto c = static_cast<unsigned char>(b);
        *out++ = (c >= 0x80 && c < 0xA0) ? high[c - 0x80] : char16_t(c);
    }
    return text;
}

} // namespace

namespace TextDecoding {

QString string(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return {};

    if (bytes.startsWith("\xEF\xBB\xBF")) {
        if (auto text = strict(QStringDecoder(QStringConverter::Utf8, strictFlags), bytes.sliced(3)))
            return *text;
    }
    if (bytes.startsWith("\xFF\xFE")) {
        if (auto text = strictUtf16(bytes.sliced(2), QStringConverter::Utf16LE))
            return *text;
    }
    if (bytes.startsWith("\xFE\xFF")) {
        if (auto text = strictUtf16(bytes.sliced(2), QStringConverter::Utf16BE))
            return *text;
    }

    if (auto text = strict(QStringDecoder(QStringConverter::Utf8, strictFlags), bytes))
        return *text;
    // Windows-1252 as decoded here assigns every byte, so it always succeeds and the legacy
    // decoders that would follow it (ISO 8859-1, Mac OS Roman, repairing UTF-8) are never needed.
    return windows1252(bytes);
}

QByteArray bytes(QStringView text)
{
    return text.toUtf8();
}

} // namespace TextDecoding
