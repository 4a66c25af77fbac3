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
