#pragma once

#include "TextDecoding.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

namespace HTMLFormatter {
// Re-indents a whole document with one tab per nesting level: block elements on their own lines,
// inline content on one line with its white space collapsed, script, style and PHP bodies
// re-indented by their braces. Forgiving about unclosed and stray tags; every text gives an answer.
// Nothing when the result would be too long to hold comfortably: more than 64 times the text and
// more than 2^28 code units, which only absurd nesting reaches (every line thousands of tabs
// deep). That is known before any output is made.
std::optional<QString> tryFormat(QStringView text);

// As tryFormat, but the text itself when that gives nothing.
QString format(QStringView text);

// As tryFormat, but the result goes to `sink` piece by piece as it is made, so that it is never
// held whole. Each piece but the last ends where a line starts (so never inside a character)
// and holds pieceSize code units or more, unless it is the last. The sink returns false to stop
// the formatting. Nothing, and no call of sink, when tryFormat gives nothing; else whether the
// sink took the whole result.
std::optional<bool> formatTo(QStringView text, qsizetype pieceSize, const std::function<bool(QStringView)> &sink);

// What formatUtf8To came to.
enum class Utf8Outcome {
    NotUtf8, // the bytes are not strictly UTF-8: nothing was done
    TooLong, // tryFormat would give nothing
    Stopped, // the sink asked to stop
    Done,    // the sink took the whole result
};

// As formatTo, for the text that TextDecoding::decode reads from `utf8` when the bytes are strictly
// UTF-8 (after a byte-order mark or without), with its line breaks made line feeds as
// TextDecoding::splitLineBreaks makes them. The bytes are decoded straight into the formatter's
// own form, never into a QString. Once they are read in full, and before sink is first called,
// `decoded` gets the style of the text's line breaks; the bytes are not read after that. The
// result goes to sink as the file would be saved: UTF-8, without a byte-order mark, with every
// line feed in that style; pieces and pieceSize count bytes.
Utf8Outcome formatUtf8To(QByteArrayView utf8, qsizetype pieceSize, const std::function<void(LineBreakStyle)> &decoded,
                         const std::function<bool(QByteArrayView)> &sink);
}

namespace HTMLFormatterDetail {
// The same as HTMLFormatter::format, always reading the text through a CharacterView: the slow,
// plain way, against which the fuzzer checks the direct paths.
QString formatByCharacterView(QStringView text);
}
