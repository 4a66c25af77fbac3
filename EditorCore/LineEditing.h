#pragma once

#include "EditorCore/SourceLanguage.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// One replacement: the stretch [location, location + length) of the old text becomes `text`.
struct TextEdit
{
    qsizetype location = 0;
    qsizetype length = 0;
    QString text;

    friend bool operator==(const TextEdit &, const TextEdit &) = default;
};

// A change of a text: replacements in ascending order that do not overlap, positions counted
// in the old text, and the selection to show afterwards, counted in the new text.
struct LineEdit
{
    QList<TextEdit> edits;
    qsizetype anchor = 0;
    qsizetype position = 0;
};

// The line commands of the editor and the help it gives while typing, as pure functions of the
// text and the selection (anchor and position, UTF-16 code units, within the text). Lines are
// separated by line feeds. Each answer is applied as one step.
namespace LineEditing {
// The width of a tab in spaces: one level of indentation written with spaces.
inline constexpr int tabWidth = 4;

// The start of every line that the selection [from, to) touches. A line on which the selection
// ends at column 0 is left out, unless the selection is empty (a bare caret touches its line).
QList<qsizetype> touchedLineStarts(QStringView text, qsizetype from, qsizetype to);

// How many units at the start of `line` one level of outdenting removes: a tab, or else up to
// tabWidth spaces.
qsizetype outdentWidth(QStringView line);

// Tab over a selection: one tab at the start of every touched line. Empty when the selection
// does not contain a line break (Tab then types a tab, as in a single line).
std::optional<LineEdit> indentLines(QStringView text, qsizetype anchor, qsizetype position);

// Shift+Tab: one level less at the start of every touched line (of the caret's line without a
// selection). Empty when no touched line is indented.
std::optional<LineEdit> outdentLines(QStringView text, qsizetype anchor, qsizetype position);

// The comment toggle in the language that the selection's start stands in (`file` is the kind
// of the whole file). HTML and CSS wrap the selection, without the white space around it, in
// "<!-- " … " -->" or "/* " … " */", or unwrap a selection that is one such comment; a bare
// caret gets an empty comment with the caret inside. JavaScript and PHP put "// " after the
// indentation of every touched line that is not blank, or take it away when all of them have
// it; where the selection's line starts in another language (a one-line script element), they
// wrap as CSS does. The selection stays on the same text, markers included, so that the same
// command again gives the old text back.
LineEdit toggleComment(QStringView text, qsizetype anchor, qsizetype position, SourceLanguage file);

// What typing '/' at `caret` adds when a '<' stands just before it, in a file of kind `file`:
// the close tag of the innermost element still open before the '<' (when `complete`), and,
// when only white space stands before the '<' on its line, that line indented as the line on
// which the element opens. Empty where the '<' is not read as markup (inside a comment, a
// string, a tag or a PHP block, in a style sheet or script file) or no element is open: then the
// '/' is typed as it is.
std::optional<LineEdit> closeTag(QStringView text, qsizetype caret, SourceLanguage file, bool complete);

// What typing '>' at `caret` adds when it ends a start tag in HTML (not in a style sheet or
// script file, not inside a script, style, comment or PHP block, not after "/>"): the element's
// end tag after the caret, the caret staying between the two. Empty for void elements, when the
// text after the caret already closes the element (an end tag of its name comes before one of
// the element around it), and anywhere else: then the '>' is typed as it is.
std::optional<LineEdit> closeOnGreater(QStringView text, qsizetype caret, SourceLanguage file);

// Where typing '/' at `caret`, right after a '<' and right before the end tag of the innermost
// open element ("</name>", any case), moves instead: the '<' is taken back and the caret goes
// after the "</" of that end tag, so that typing the tag anyway leaves it once. Empty otherwise.
std::optional<LineEdit> moveIntoCloseTag(QStringView text, qsizetype caret, SourceLanguage file);

// What Return at `caret` does between a start tag and its own end tag ("<p>|</p>", in HTML
// outside scripts, styles and comments): a line break, an empty line indented one level deeper
// than the start tag's line with the caret on it, and the end tag on a line of its own at the
// start tag's indentation. Empty elsewhere.
std::optional<LineEdit> openTagPair(QStringView text, qsizetype caret, SourceLanguage file);

// What typing a closing bracket `closer` ('}', ')' or ']') at `caret` does when only white space
// stands before it on its line, in CSS, JavaScript or PHP outside strings and comments: the line
// at the level of the line that opened the bracket it closes (IndentationEngine), or, where it is
// indented with spaces or the bracket closes nothing, one level shallower; then the bracket.
// Empty otherwise, and where the line already stands at that level: the bracket is typed as it
// is.
std::optional<LineEdit> closeBrace(QStringView text, qsizetype caret, SourceLanguage file, QChar closer = u'}');
}
