#pragma once

// The open elements at a place of a page, as the editor's typing aids read them from the tag
// spans of the tokenizer. Only the engine's own sources include this.

#include "EditorCore/SyntaxTokenizer.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

struct OpenElement
{
    QString name;           // as written
    qsizetype location = 0; // of its '<'
};

// The innermost element still open at the end of `text`, from its tag spans. A close tag
// closes the nearest open element of its name and every element opened inside it (as a
// browser closes a paragraph or list item left open); a close tag of an element that is not
// open changes nothing.
std::optional<OpenElement> innermostOpenElement(QStringView text, const QList<SyntaxSpan> &spans);
