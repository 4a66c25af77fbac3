#pragma once

#include <QString>
#include <QStringView>
#include <QTextBoundaryFinder>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// A text split into user-perceived characters (extended grapheme clusters).
//
// The indentation engine, the formatter and the preview edit merge count positions in such
// characters, so that a CR LF pair or a letter with a combining accent is one character. This
// is the one place that knows how the split is made; everything else asks it.
//
// The view does not own the text: the string it was built from must outlive it and stay
// unchanged. Character indexes run from 0 to size(); offset(size()) is the text's length.
class CharacterView
{
public:
    // A code unit that no single-unit character compares equal to: unit() returns it for
    // characters made of more than one code unit.
    static constexpr char16_t Composite = 0xFFFF;

    CharacterView() = default;
    explicit CharacterView(QStringView text);

    // True for a code unit that is always a character of its own, whatever stands around it
    // (except a CR followed by LF): ASCII, Latin, Greek and Cyrillic letters, common typographic
    // punctuation, the letters of Chinese and Japanese and their punctuation. These are of
    // grapheme break class Other, Control, CR or LF (no Extend, SpacingMark, Prepend, ZWJ,
    // regional indicator, Hangul or pictographic character, no mark of any script), and the rules
    // always break between two of them but inside CR LF, so such text needs no Unicode segmenter.
    static bool isSimple(char16_t unit)
    {
        if (unit < 0x300)
            return unit != 0xA9 && unit != 0xAE; // (c) and (R) are pictographic
        return (simpleUnits[unit >> 6] >> (unit & 63)) & 1;
    }

    // The length of the character that starts at units[0], where a character boundary is certain,
    // when it is a simple unit followed by another or by the end (a CR LF pair is one character
    // of two): then a boundary is certain after it too. 0 when the segmenter must decide.
    static qsizetype knownLength(const char16_t *units, qsizetype size)
    {
        if (!isSimple(units[0]))
            return 0;
        if (size == 1)
            return 1;
        if (!isSimple(units[1]))
            return 0;
        return units[0] == u'\r' && units[1] == u'\n' ? 2 : 1;
    }
    // Splits another text, reusing the memory of the last split (for scanning line after line).
    void assign(QStringView text);

    qsizetype size() const { return qsizetype(m_offsets.size()) - 1; }
    bool isEmpty() const { return size() == 0; }
    QStringView text() const { return m_text; }

    // UTF-16 offset of character k; k may be size().
    qsizetype offset(qsizetype k) const { return m_offsets[std::size_t(k)]; }
    qsizetype length(qsizetype k) const { return offset(k + 1) - offset(k); }

    // The code units of character k.
    QStringView at(qsizetype k) const { return m_text.mid(offset(k), length(k)); }
    // The characters [from, to) as text.
    QStringView mid(qsizetype from, qsizetype to) const { return m_text.mid(offset(from), offset(to) - offset(from)); }

    // The code unit of character k when it is exactly one code unit, else Composite.
    char16_t unit(qsizetype k) const
    {
        const qsizetype o = offset(k);
        return offset(k + 1) - o == 1 ? m_text[o].unicode() : Composite;
    }
    bool is(qsizetype k, char16_t c) const { return unit(k) == c; }

    // The first code point of character k (a lone surrogate stands for itself).
    char32_t codePoint(qsizetype k) const;

    // The index of the character that contains UTF-16 offset `utf16` (size() at the end).
    qsizetype indexAt(qsizetype utf16) const;

private:
    // Bit u of this table is set when unit u (from U+0300 on) is simple.
    static const std::array<std::uint64_t, 1024> simpleUnits;

    QStringView m_text;
    std::vector<std::uint32_t> m_offsets{0};
};

// The character boundaries in a stretch of code units, as the Unicode segmenter finds them, but
// never inside a surrogate pair: Qt's syllable rules for some scripts (Myanmar among them) work
// on code units and can part a pair that follows such a syllable, which would let a caret or an
// edit fall between its halves. A stretch of Thai letters with their usual marks among simple
// units is split as the segmenter splits it, without running it.
class CharacterBoundaries
{
public:
    // The units must outlive the object.
    CharacterBoundaries(const char16_t *units, qsizetype size);
    // The next boundary, as QTextBoundaryFinder::toNextBoundary: size at the end, then -1.
    qsizetype next();

private:
    const char16_t *m_units;
    qsizetype m_size;
    bool m_plain = false; // split without the segmenter (plain Thai)
    qsizetype m_at = 0;   // the last boundary given, when m_plain
    std::optional<QTextBoundaryFinder> m_finder;
};

namespace Characters {
// Number of user-perceived characters in text.
qsizetype count(QStringView text);
}
