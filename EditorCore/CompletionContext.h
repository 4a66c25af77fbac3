#pragma once

#include "EditorCore/SourceLanguage.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>

// The kinds of name that completion offers at a caret.
enum class CompletionKind : std::uint8_t {
    None,               // nothing: in a comment, a script, plain text, ...
    ElementName,        // after '<'
    CloseTag,           // after "</"
    AttributeName,      // inside a start tag
    AttributeValue,     // inside an attribute's value
    CharacterReference, // after '&'
    CssProperty,        // at the start of a declaration
    CssValue,           // after "property:"
    CssUnit,            // right after a number in a declaration's value
    AtRule,             // after '@' where a rule starts
    PseudoSelector,     // after ':' or "::" in a selector
};

// What completion applies at a caret, read from the text before it. The text from `start` to
// the caret is what the user typed of the name (the typed prefix) and what an entry replaces;
// for at-rules, pseudo-classes and character references it includes the '@', the colons or the
// '&'. Offsets count UTF-16 code units.
struct CompletionContext
{
    CompletionKind kind = CompletionKind::None;
    qsizetype start = 0;
    qsizetype caret = 0;
    QString element;          // AttributeName, AttributeValue: the start tag's element, lowercase
    QString attribute;        // AttributeValue: the attribute, lowercase
    QStringList written;      // AttributeName: the attributes the tag has before the caret, lowercase
    QString property;         // CssValue, CssUnit: the declaration's property, lowercase
    QStringList openElements; // CloseTag: the elements open before the tag, innermost first

    // The context at `caret` (clamped to the text) of `text`, a file written in `file`.
    // Total: every text and caret give an answer, None where no completion applies.
    static CompletionContext at(QStringView text, qsizetype caret, SourceLanguage file);

    // The typed prefix: the text from `start` to `caret`.
    QStringView typedPrefix(QStringView text) const { return text.sliced(start, caret - start); }
};
