#pragma once

#include "EditorCore/SourceLanguage.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// What an abbreviation becomes: the stretch [start, start + length) of the text (the
// abbreviation itself) is replaced by `text`. `stops` are the empty spots of `text` (offsets into
// it, ascending: an empty attribute value, an empty element's content) where the user types
// next; the caret goes to the first, or after the text when there is none.
struct AbbreviationExpansion
{
    qsizetype start = 0;
    qsizetype length = 0;
    QString text;
    QList<qsizetype> stops;

    friend bool operator==(const AbbreviationExpansion &, const AbbreviationExpansion &) = default;
};

// Abbreviations that expand to markup and to CSS declarations, as pure functions of the text.
//
// Markup: element names, "#id", ".class" (an element without a name is the one its parent
// implies: li in ul and ol, td in tr, option in select, span in an inline element, div
// otherwise), "[name=value name2='v 2' flag]", "{text}", the operators ">" (child), "+"
// (sibling) and "^" (up one level, repeatable), "*N" (N copies) with "$" numbering ("$$" pads to
// two digits, "@-" counts down, "@3" starts at 3), groups "( )", and "!" alone for the new
// document's text. Every element name must be one HTML knows, or a custom element name (with a
// '-'). The result is indented one tab per level below `indentation` (the line's own), block
// elements on lines of their own, inline elements kept on their parent's line.
//
// CSS: the abbreviations of the table in ":/EditorCore/StyleAbbreviations.txt": a bare one ("df"
// is "display: flex;", "m" is "margin: ;" with the caret before the ';'), or one of a property
// followed by values: numbers with units ("m10" is "margin: 10px;", "p10-20" "padding: 10px
// 20px;", "w100p" "width: 100%;", "m-5" "margin: -5px;"), a colour ("bgc#f" is
// "background-color: #fff;"), and a final "!" for "!important".
namespace Abbreviations {
// The abbreviation that ends at `caret` in a file of kind `file`, and its expansion; empty when
// the text before the caret is not one: in a script, a comment, a string, inside a tag or an
// attribute value, a plain word that is no element name, text that does not parse. In HTML the
// abbreviation begins after white space or a tag; in CSS it is the first thing of a declaration
// (after '{' or ';').
std::optional<AbbreviationExpansion> expandAt(QStringView text, qsizetype caret, SourceLanguage file);

// A markup abbreviation expanded on its own, as if inside the element `parent` (a name, or empty)
// on a line that begins with `indentation`. `start` is 0, `length` the abbreviation's.
std::optional<AbbreviationExpansion> expandMarkup(QStringView abbreviation, QStringView indentation = {},
                                                  QStringView parent = {});

// `content` wrapped in a markup abbreviation: it becomes the content of the innermost, last
// element; when an element is repeated with a bare "*" (no count), each non-empty line of
// `content` becomes one copy's content instead. Content of several lines stays on lines of its
// own, indented one level further. `start` and `length` are 0.
std::optional<AbbreviationExpansion> wrapMarkup(QStringView abbreviation, QStringView content,
                                                QStringView indentation = {}, QStringView parent = {});

// The stretch [from, to) of the text wrapped in a markup abbreviation (white space around it
// ignored), as wrapMarkup() does, inside the element open at `from` and indented to its line; the
// result replaces the stretch. Empty where the abbreviation is not valid and where `from` is not
// in HTML text (inside a tag, comment, script or style, in a style sheet or script file).
std::optional<AbbreviationExpansion> wrapAt(QStringView text, qsizetype from, qsizetype to, QStringView abbreviation,
                                            SourceLanguage file);

// A CSS abbreviation expanded on its own; `start` is 0, `length` the abbreviation's.
std::optional<AbbreviationExpansion> expandStyle(QStringView abbreviation);

// Whether HTML knows an element of this name (lowercase).
bool isKnownElement(QStringView name);
}
