// Formats arbitrary text as a style sheet and as a script. Whatever the text, the result holds the
// same tokens, formatting it again changes nothing, and the pieces of formatTo make up the result.

#include "FuzzInput.h"

#include "EditorCore/CodeFormatter.h"
#include "EditorCore/CodeTokens.h"

namespace {

void checkLanguage(const QString &text, SourceLanguage language)
{
    const std::optional<QString> formatted = CodeFormatter::tryFormat(text, language);
    QString pieces;
    const std::optional<bool> done = CodeFormatter::formatTo(text, language, 16, [&](QStringView piece) {
        pieces += piece;
        return true;
    });
    FuzzInput::check(done.has_value() == formatted.has_value() && (!formatted || (*done && pieces == *formatted)),
                     "code format: the pieces differ from the whole result");
    if (!formatted)
        return;
    FuzzInput::check(CodeTokens::sameTokens(text, *formatted, language), "code format: the tokens changed");
    FuzzInput::check(CodeFormatter::format(*formatted, language) == *formatted, "code format: not a fixed point");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = FuzzInput::text(FuzzInput::view(data, size));
    checkLanguage(text, SourceLanguage::Css);
    checkLanguage(text, SourceLanguage::JavaScript);
    return 0;
}
