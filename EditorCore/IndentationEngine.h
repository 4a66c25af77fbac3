#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

namespace IndentationEngine {
// One indentation level: a tab.
inline constexpr QChar indentUnit = u'\t';

// The tabs for a new line inserted after precedingText (everything from the start of the
// document up to the caret): one per open HTML element and per open brace in embedded
// JavaScript, CSS or PHP. Only tabs, never spaces.
QString indentForNewLine(QStringView precedingText);

// Whether an element of this name never opens a level (br, img, meta, …). Case is ignored.
bool isVoidElement(QStringView name);

// indentForNewLine for one text that changes, as an editor's: it keeps the scanner's state at line
// starts every few thousand code units, so that Return anywhere in a large page reads only the
// lines since the last kept state before the caret. The owner reports every change of the text;
// states at or before the changed position stay valid.
class LineStates
{
public:
    // The same answer as IndentationEngine::indentForNewLine(precedingText), where
    // precedingText is the start of the text this object follows.
    QString indentForNewLine(QStringView precedingText);

    // The text changed from UTF-16 offset `position` on.
    void textChanged(qsizetype position);

private:
    struct State
    {
        qsizetype offset = 0; // a line start: the state after reading the text before it
        qsizetype depth = 0;
        std::vector<std::uint8_t> contexts;
    };
    std::vector<State> m_states;
};

// The whole text re-indented by the HTML formatter.
QString reformat(QStringView text);
}
