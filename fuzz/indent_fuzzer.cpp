// Computes the indentation for a new line after arbitrary text, read as each kind of file: only
// tabs, never more of them than the text has places that can open a level (each opening tag
// starts with '<', each bracket is a '{', '(' or '['), and the editor's kept states give the same
// answer as a reading from the start. Re-indenting the text changes nothing but the blanks at
// the start of lines, and a second re-indentation changes nothing. A closing bracket typed first
// on a new line gets the indentation that re-indenting gives that line.

#include "FuzzInput.h"

#include "EditorCore/IndentationEngine.h"

#include <QStringList>

namespace {

// The text with the blanks at the start of each line taken away.
QString withoutIndentation(const QString &text)
{
    QStringList lines = text.split(u'\n');
    for (QString &line : lines) {
        qsizetype blanks = 0;
        while (blanks < line.size() && (line[blanks] == u' ' || line[blanks] == u'\t'))
            ++blanks;
        line.remove(0, blanks);
    }
    return lines.join(u'\n');
}

void checkFile(const QString &text, SourceLanguage file)
{
    const QString indent = IndentationEngine::indentForNewLine(text, file);
    for (const QChar c : indent)
        FuzzInput::check(c == IndentationEngine::indentUnit,
                         "indent: the indentation holds a character other than a tab");
    if (text.isEmpty())
        FuzzInput::check(indent.isEmpty(), "indent: the empty text gives an indentation");
    const qsizetype openers = text.count(u'<') + text.count(u'{') + text.count(u'(') + text.count(u'[');
    FuzzInput::check(indent.size() <= openers, "indent: more levels than tags and brackets in the text");

    IndentationEngine::LineStates states;
    states.setFileLanguage(file);
    FuzzInput::check(states.indentForNewLine(text) == indent, "indent: the kept states answer differently");
    const QStringView half = QStringView(text).left(text.size() / 2);
    states.textChanged(half.size() / 2);
    FuzzInput::check(states.indentForNewLine(half) == IndentationEngine::indentForNewLine(half, file),
                     "indent: the kept states answer differently after a change");

    const QString reindented = IndentationEngine::reindent(text, file);
    FuzzInput::check(withoutIndentation(reindented) == withoutIndentation(text),
                     "indent: re-indentation changed more than the blanks at line starts");
    FuzzInput::check(IndentationEngine::reindent(reindented, file) == reindented,
                     "indent: a second re-indentation changed the text");

    const QString preceding = text + u'\n';
    for (const QChar closer : {u'}', u')', u']'}) {
        const std::optional<QString> level = IndentationEngine::indentForClosingLine(preceding, closer, file);
        if (level)
            FuzzInput::check(IndentationEngine::reindent(preceding + closer, file).endsWith(u'\n' + *level + closer),
                             "indent: a closer typed first on a line stands elsewhere than re-indented");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = FuzzInput::text(FuzzInput::view(data, size));
    for (const SourceLanguage file :
         {SourceLanguage::Html, SourceLanguage::Css, SourceLanguage::JavaScript, SourceLanguage::Php})
        checkFile(text, file);
    return 0;
}
