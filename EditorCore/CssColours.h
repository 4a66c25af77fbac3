#pragma once

#include "EditorCore/SyntaxTokenizer.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

// A colour of a CSS value: sRGB components and alpha, each 0 to 255 (as QColor's).
struct CssColour
{
    int red = 0;
    int green = 0;
    int blue = 0;
    int alpha = 255;

    friend bool operator==(const CssColour &, const CssColour &) = default;
};

// A colour value in a text: [location, location + length) in UTF-16 code units, and its colour.
struct CssColourValue
{
    qsizetype location = 0;
    qsizetype length = 0;
    CssColour colour;

    friend bool operator==(const CssColourValue &, const CssColourValue &) = default;
};

namespace CssColours {
// The colour a whole CSS colour value gives: "#rgb", "#rgba", "#rrggbb", "#rrggbbaa";
// rgb()/rgba() with commas or spaces (and "/ alpha"), numbers or percentages; hsl()/hsla()
// likewise (hue in deg, rad, grad, turn or a plain number); a named colour or "transparent".
// Letter case does not matter. Nothing for anything else (also for var(), calc() and
// "currentColor", whose colour the text alone does not give).
std::optional<CssColour> parse(QStringView value);

// `colour` written in the notation of `original`, a value parse() accepts: hex stays hex of
// the same length and letter case where the colour fits (a short form that cannot hold it
// grows to the long one, a form without alpha gains it for a colour that is not opaque);
// rgb() and hsl() keep their name, separators, spacing, percentages and alpha form; a name
// stays a name when the colour has one, and becomes hex otherwise. `original` that parse()
// does not accept gives lowercase "#rrggbb" or "#rrggbbaa".
QString write(QStringView original, const CssColour &colour);

// The colour values in CSS code, which holds declarations and rules
// (comments and strings in it are skipped; a value before a '{' is taken for a selector).
QList<CssColourValue> findInCss(QStringView css);

// The colour values that overlap [from, to) of a document, by the tokenizer's reading of it:
// in its style sheets (CSS context) outside comments and strings, and in the quoted values of
// `style` attributes; never in HTML text, scripts or PHP. `spans` and `changes` are the
// tokenization of `text` from `start` (spans outside [from, to) may be left out, but any
// that overlap it must be there). Ascending.
QList<CssColourValue> find(QStringView text, qsizetype from, qsizetype to, const QList<SyntaxSpan> &spans,
                           const QList<SyntaxContextChange> &changes, SyntaxContext start);
// The same over a whole document, tokenizing it.
QList<CssColourValue> find(QStringView text, SyntaxContext start = SyntaxContext::Html);

// Whether the notation of `value` writes an alpha, an opaque one too ("#fff8", "rgb(0 0 0 / 1)",
// "transparent").
bool writesAlpha(QStringView value);

// The colour value at `position` (a value holds its start and its end), if any.
std::optional<CssColourValue> at(const QList<CssColourValue> &values, qsizetype position);
}
