#pragma once

// Helpers shared by the fuzz targets: turning the fuzzer's bytes into text and stopping the run
// loudly when an invariant does not hold.

#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace FuzzInput {

// Aborts with a message, so that libFuzzer records the input as a crash.
[[noreturn]] inline void fail(const char *what)
{
    std::fprintf(stderr, "invariant violated: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

inline void check(bool condition, const char *what)
{
    if (!condition)
        fail(what);
}

// Marker that switches an input to UTF-16: the bytes after it are read as little-endian code
// units, so that lone surrogates and any other unit reach the engine.
inline bool isUtf16(QByteArrayView bytes)
{
    return bytes.size() >= 2 && std::uint8_t(bytes[0]) == 0xFF && std::uint8_t(bytes[1]) == 0xFE;
}

inline QString utf16(QByteArrayView bytes)
{
    QString text(bytes.size() / 2, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        *out++ = char16_t(std::uint8_t(bytes[i]) | (std::uint8_t(bytes[i + 1]) << 8));
    return text;
}

// The text of a fuzz input: after the marker FF FE the bytes are UTF-16LE code units, otherwise
// they are UTF-8 with every ill-formed sequence replaced, which keeps seed files readable.
inline QString text(QByteArrayView bytes)
{
    if (isUtf16(bytes))
        return utf16(bytes.sliced(2));
    return QString::fromUtf8(bytes);
}

inline QByteArrayView view(const std::uint8_t *data, std::size_t size)
{
    return QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size));
}

} // namespace FuzzInput
