#pragma once

#include "EditorView/EditorViewModel.h"
#include "EditorView/SyntaxHighlighter.h"

#include <QStringView>

#include <optional>
#include <vector>

// The partner of the bracket or tag at the caret, read from the text and its spans.
//
// Brackets ( ) [ ] { } pair with the next one of their kind at the same depth. Brackets in a
// string or comment pair only inside that string or comment; elsewhere strings and comments
// are skipped. A tag pairs with the matching open or close tag of the same name (ASCII case
// ignored), counting nested tags of that name; void elements and self-closing tags have none.
namespace PairMatcher {

struct Pair
{
    TextRange atCaret; // the bracket, or the tag's name, beside the caret
    TextRange partner;
    bool isTag = false;
};

using Spans = std::vector<SyntaxHighlighter::PackedSpan>;

// The caret stands in a tag's name (after its "<" or "</", up to the name's end), or beside a
// bracket: the one after the caret counts first, then the one before it.
std::optional<Pair> find(QStringView text, const Spans &spans, qsizetype caret);

}
