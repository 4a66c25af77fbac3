#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// The encodings a file is read in. Every file is written as UTF-8.
enum class TextEncoding { Utf8, Utf16LittleEndian, Utf16BigEndian, Windows1252 };

// How a file ends its lines. Inside the program every text has line feeds only; the style is
// applied when the text is written.
enum class LineBreakStyle { Lf, CrLf, Cr };

// The text of a file's bytes and how it was read.
struct DecodedText
{
    QString text;
    TextEncoding encoding = TextEncoding::Utf8;
    // Bytes that were not UTF-8 in a file read as UTF-8 with damage, each now U+FFFD.
    qsizetype invalidBytes = 0;
};

// A text with its line breaks made line feeds, and the style the file had.
struct LineBreaks
{
    QString text;
    LineBreakStyle style = LineBreakStyle::Lf;
    // The file ended its lines in more than one way; `style` is the most frequent one's.
    bool mixed = false;
};

namespace TextDecoding {
// The text of a file's bytes: a UTF-8 or UTF-16 byte-order mark is honoured, otherwise the bytes
// are tried strictly as UTF-8. Bytes that are UTF-8 apart from a few stray bytes (at least as
// many valid multi-byte sequences as invalid bytes) are UTF-8 with damage: each invalid byte
// becomes U+FFFD and invalidBytes counts them. Anything else is Windows-1252, which assigns
// every byte. Never fails.
DecodedText decode(QByteArrayView bytes);
// The bytes read in `encoding` (a leading mark of that encoding skipped), invalid sequences
// replaced; for "open as" a chosen encoding.
DecodedText decode(QByteArrayView bytes, TextEncoding encoding);
// Whether the bytes are well-formed UTF-8 throughout (a byte-order mark included).
bool isUtf8(QByteArrayView bytes);
// decode(bytes).text.
QString string(QByteArrayView bytes);

// The encoding's name as the user knows it ("UTF-8", "Windows-1252").
QString encodingName(TextEncoding encoding);

// CR LF and lone CR become LF; the style is that of the most frequent kind of line break (LF, CR
// LF or a lone CR), a tie going to LF, then to CR LF. A text without line breaks is LF.
LineBreaks splitLineBreaks(QString text);
// The style of a text with these counts of each kind of line break, as splitLineBreaks judges.
LineBreakStyle majorityStyle(qsizetype lineFeeds, qsizetype crLf, qsizetype loneCr);
// The name of a line-break style as the status line shows it ("LF", "CR LF", "CR").
QString lineBreakName(LineBreakStyle style);

// File names are bytes, which need not be UTF-8. The program holds a name as text in which every
// byte that belongs to no well-formed UTF-8 sequence is the unit U+DC00 + byte (U+DC80 to U+DCFF,
// a lone low surrogate that no decoded text has), so that fileNameBytes(fileName(b)) == b for every
// b. Qt's own file functions would turn such a unit into U+FFFD: system calls take
// fileNameBytes(name) instead.
QString fileName(QByteArrayView bytes);
QByteArray fileNameBytes(QStringView name);
// Whether a name holds such a unit, so that Qt's file functions would reach another file.
bool hasRawBytes(QStringView name);
// The name for the user's eyes: each raw byte shown as U+FFFD.
QString readableFileName(QStringView name);

// The bytes a saved document holds: UTF-8 without byte-order mark, line endings as they stand.
QByteArray bytes(QStringView text);

// Writes the UTF-8 of code point c (no surrogate) at out, for writers of their own; returns
// where it ends.
inline char *putUtf8(char *out, char32_t c)
{
    if (c < 0x80) {
        *out++ = char(c);
        return out;
    }
    if (c < 0x800) {
        *out++ = char(0xC0 | (c >> 6));
    } else {
        if (c < 0x10000) {
            *out++ = char(0xE0 | (c >> 12));
        } else {
            *out++ = char(0xF0 | (c >> 18));
            *out++ = char(0x80 | ((c >> 12) & 0x3F));
        }
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
    }
    *out++ = char(0x80 | (c & 0x3F));
    return out;
}
}
