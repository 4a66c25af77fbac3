#pragma once

// Rules of text and markup that the engine's scanners share: the tokenizer, the indentation
// engine and the formatter read names and test runs of code units the same way. Only the engine's own
// sources include this.

#include <QtGlobal>

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace MarkupText {

// In four UTF-16 units read as one 64-bit word: the bits of which one is set in every unit that
// is not ASCII.
constexpr std::uint64_t nonAsciiBits = 0xFF80FF80FF80FF80u;

// Whether all `size` units at `units` are ASCII; four units at a time.
inline bool isAscii(const char16_t *units, qsizetype size)
{
    std::uint64_t seen = 0;
    qsizetype i = 0;
    for (; i + 4 <= size; i += 4) {
        std::uint64_t word;
        std::memcpy(&word, units + i, sizeof word);
        seen |= word;
    }
    for (; i < size; ++i)
        seen |= units[i];
    return (seen & nonAsciiBits) == 0;
}

// The length of the well-formed UTF-8 sequence that starts at `p`, or 0 when there is none
// (the byte ranges of the Unicode standard's table of well-formed sequences: no overlong forms,
// no surrogates, nothing above U+10FFFF).
inline int utf8SequenceLength(const unsigned char *p, const unsigned char *end)
{
    const unsigned char lead = *p;
    if (lead < 0x80)
        return 1;
    int length = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (end - p < length || p[1] < low || p[1] > high)
        return 0;
    for (int i = 2; i < length; ++i) {
        if (p[i] < 0x80 || p[i] > 0xBF)
            return 0;
    }
    return length;
}

// The unit with A to Z lowered to a to z; every other unit as it is.
constexpr char16_t asciiLower(char16_t u)
{
    return char16_t(u - u'A') < 26u ? char16_t(u | 0x20) : u;
}

// The elements that never have content or an end tag, by lowercase name.
constexpr std::array<std::u16string_view, 14> voidElements = {u"area",  u"base",   u"br",    u"col",  u"embed",
                                                              u"hr",    u"img",    u"input", u"link", u"meta",
                                                              u"param", u"source", u"track", u"wbr"};

} // namespace MarkupText
