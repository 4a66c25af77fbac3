// Computes the indentation for a new line after arbitrary text: only tabs, and never more of them
// than the text has places that can open a level (each opening tag starts with '<', each brace is
// a '{').

#include "FuzzInput.h"

#include "EditorCore/IndentationEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = FuzzInput::text(FuzzInput::view(data, size));
    const QString indent = IndentationEngine::indentForNewLine(text);

    for (const QChar c : indent)
        FuzzInput::check(c == IndentationEngine::indentUnit,
                         "indent: the indentation holds a character other than a tab");
    if (text.isEmpty())
        FuzzInput::check(indent.isEmpty(), "indent: the empty text gives an indentation");
    const qsizetype openers = text.count(u'<') + text.count(u'{');
    FuzzInput::check(indent.size() <= openers, "indent: more levels than tags and braces in the text");
    return 0;
}
