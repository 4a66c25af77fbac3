#pragma once

#include <QString>
#include <QStringView>

namespace IndentationEngine {
// One indentation level: a tab.
inline constexpr QChar indentUnit = u'\t';

// The tabs for a new line inserted after precedingText (everything from the start of the
// document up to the caret): one per open HTML element and per open brace in embedded
// JavaScript, CSS or PHP. Only tabs, never spaces.
QString indentForNewLine(QStringView precedingText);

// Whether an element of this name never opens a level (br, img, meta, …). Case is ignored.
bool isVoidElement(QStringView name);

// The whole text re-indented by the HTML formatter.
QString reformat(QStringView text);
}
