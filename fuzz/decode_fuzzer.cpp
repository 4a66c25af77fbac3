// Decodes arbitrary bytes. Decoding never fails; well-formed UTF-8 without a byte-order mark comes
// back as the same bytes when saved; bytes without a UTF-16 mark that are not UTF-8 are either
// UTF-8 with damage (each invalid byte counted and shown as U+FFFD) or go through a single-byte
// code page, one character per byte.

#include "FuzzInput.h"

#include "EditorCore/TextDecoding.h"

namespace {

// Well-formed UTF-8 as the Unicode standard defines it: no overlong forms, no surrogates, nothing
// above U+10FFFF, no sequence cut off at the end.
bool isWellFormedUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const std::uint8_t *>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const std::uint8_t b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        int extra = 0;
        std::uint8_t lo = 0x80;
        std::uint8_t hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            extra = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2;
            if (b == 0xE0)
                lo = 0xA0;
            else if (b == 0xED)
                hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3;
            if (b == 0xF0)
                lo = 0x90;
            else if (b == 0xF4)
                hi = 0x8F;
        } else {
            return false;
        }
        if (n - i - 1 < extra)
            return false;
        if (p[i + 1] < lo || p[i + 1] > hi)
            return false;
        for (int k = 2; k <= extra; ++k) {
            if (p[i + k] < 0x80 || p[i + k] > 0xBF)
                return false;
        }
        i += 1 + extra;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes = FuzzInput::view(data, size);
    const DecodedText decoded = TextDecoding::decode(bytes);
    const QString &text = decoded.text;
    const QByteArray saved = TextDecoding::bytes(text);
    FuzzInput::check(text == TextDecoding::string(bytes), "decode: string() differs from decode().text");

    if (bytes.isEmpty())
        FuzzInput::check(text.isEmpty(), "decode: no bytes give a text");

    const bool utf8Mark = bytes.startsWith("\xEF\xBB\xBF");
    const bool utf16Mark = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    if (isWellFormedUtf8(bytes)) {
        if (!utf8Mark)
            FuzzInput::check(saved == bytes, "decode: UTF-8 without mark does not save back to the same bytes");
        else if (!bytes.sliced(3).startsWith("\xEF\xBB\xBF")) // whether a second mark is text is left open
            FuzzInput::check(saved == bytes.sliced(3), "decode: UTF-8 with mark does not save back without the mark");
        FuzzInput::check(decoded.invalidBytes == 0, "decode: well-formed UTF-8 counted invalid bytes");
    } else if (!utf16Mark) {
        if (decoded.encoding == TextEncoding::Utf8) {
            // UTF-8 with damage: every invalid byte is counted and shows as a replacement character.
            FuzzInput::check(decoded.invalidBytes > 0, "decode: damaged UTF-8 counted no invalid byte");
            FuzzInput::check(text.count(QChar::ReplacementCharacter) >= decoded.invalidBytes,
                             "decode: fewer replacement characters than invalid bytes");
        } else {
            // Otherwise a single-byte code page: one unit per byte.
            FuzzInput::check(decoded.encoding == TextEncoding::Windows1252, "decode: not UTF-8, yet not Windows-1252");
            FuzzInput::check(text.size() == bytes.size(),
                             "decode: a single-byte code page gave other than one unit per byte");
        }
    }
    return 0;
}
