#pragma once

#include "EditorCore/SourceLanguage.h"

#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

namespace IndentationEngine {
// One indentation level: a tab.
inline constexpr QChar indentUnit = u'\t';

// The tabs for a new line inserted after precedingText (everything from the start of the
// document up to the caret), read in the language of a file written in `file`: one per open
// HTML element (an element whose end tag HTML lets authors leave out closes where the HTML
// parser closes it), and in CSS, JavaScript and PHP code (a style sheet or script file, a style
// or script element, a PHP block) one more than the line that opened the innermost '{', '(' or
// '[' still open: the brackets opened on one line make one level together, and a bracket is
// never shallower than the element it is in. A line that starts with a closing bracket stands at
// the level of the line that opened the bracket it closes. Brackets in strings, template
// literals, regular expressions and comments do not count. Only tabs, never spaces.
QString indentForNewLine(QStringView precedingText, SourceLanguage file = SourceLanguage::Html);

// The tabs for a line on which the closing bracket `closer` ('}', ')' or ']') is typed first, after
// precedingText (the text before the closer, of which only blanks stand on its line): the level
// of the line that opened the bracket it closes, as indentForNewLine counts levels. Empty where
// the line does not start in code or the closer closes no bracket there.
std::optional<QString> indentForClosingLine(QStringView precedingText, QChar closer,
                                            SourceLanguage file = SourceLanguage::Html);

// Whether an element of this name never opens a level (br, img, meta, …). Case is ignored.
bool isVoidElement(QStringView name);

// indentForNewLine for one text that changes, as an editor's: it keeps the scanner's state at line
// starts every few thousand code units, so that Return anywhere in a large page reads only the
// lines since the last kept state before the caret. The owner reports every change of the text;
// states at or before the changed position stay valid.
class LineStates
{
public:
    LineStates();
    ~LineStates();
    LineStates(const LineStates &) = delete;
    LineStates &operator=(const LineStates &) = delete;

    // The same answer as IndentationEngine::indentForNewLine(precedingText, fileLanguage()),
    // where precedingText is the start of the text this object follows.
    QString indentForNewLine(QStringView precedingText);

    // The text changed from UTF-16 offset `position` on.
    void textChanged(qsizetype position);

    // The language of the file whose text this object follows (Html unless set).
    void setFileLanguage(SourceLanguage file);
    SourceLanguage fileLanguage() const { return m_file; }

private:
    struct Kept; // the kept states and the levels they refer to
    std::unique_ptr<Kept> m_kept;
    SourceLanguage m_file = SourceLanguage::Html;
};

// The text with every line of code indented as Return would indent it, one tab per level, a
// line that starts with a closing bracket at the level of the line that opened the bracket it
// closes: the lines of a style
// sheet or script file, or of the style, script and PHP blocks of a page. Lines of HTML, lines
// inside a comment or template literal that began on an earlier line, and everything after the
// indentation are kept as they are; a line of only blanks becomes empty.
QString reindent(QStringView text, SourceLanguage file);

// The whole text re-indented by the HTML formatter.
QString reformat(QStringView text);
}
