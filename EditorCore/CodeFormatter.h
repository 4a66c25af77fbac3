#pragma once

#include "SourceLanguage.h"

#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

// Lays out a style sheet or a script, changing nothing but the white space between its tokens
// (see CodeTokens): never a token, never the white space inside a string, comment or template
// literal. The result is a fixed point: formatting it again gives it back unchanged. Text counts
// in UTF-16 code units; line breaks are line feeds (a carriage return is white space).
//
// Both languages: every line is indented one tab per bracket left open by the lines above it
// (several opened on one line count once; a line that starts with a closing bracket goes back to
// the line that opened it); white space at the ends of lines goes, runs of empty lines become
// one, and the text ends with a line feed when it ended with one.
//
// Css: a line break after each { and ; (outside parentheses) and before and after each }, one
// space before { and after the colon of a declaration; the line breaks of selector lists and
// values stay as they were.
//
// JavaScript: a line break after each { (but not in {}), after each ; outside parentheses and
// brackets (so never in the head of a for), before a } whose { ended its line, and after a } that
// ends a statement (when a name other than else, catch, finally, while, in, instanceof, of, as or
// from follows). Never inside a template literal's substitution, never before ++ or --, and a
// comment that follows on the same line stays there. The line breaks already in the text stay.
namespace CodeFormatter {

// The formatted text of `text` in `language` (Css or JavaScript; Html and Php go to the page
// formatter, HTMLFormatter::tryFormat). Nothing when the result would be too long to hold, by
// the same bound as pages.
std::optional<QString> tryFormat(QStringView text, SourceLanguage language);

// As tryFormat, but the text itself when that gives nothing.
QString format(QStringView text, SourceLanguage language);

// As HTMLFormatter::formatTo, for `language`: the result goes to `sink` piece by piece, each
// piece but the last ending where a line starts and holding pieceSize code units or more.
std::optional<bool> formatTo(QStringView text, SourceLanguage language, qsizetype pieceSize,
                             const std::function<bool(QStringView)> &sink);

}
