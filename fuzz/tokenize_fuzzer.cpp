// Tokenizes arbitrary text and checks the shape of the span list: ascending, never overlapping,
// never empty, inside the text, and of a known kind.

#include "FuzzInput.h"

#include "EditorCore/SyntaxTokenizer.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = FuzzInput::text(FuzzInput::view(data, size));
    const QList<SyntaxSpan> spans = SyntaxTokenizer::tokenize(text);

    const std::int64_t length = text.size();
    std::int64_t end = 0;
    for (const SyntaxSpan &span : spans) {
        FuzzInput::check(span.length > 0, "tokenize: empty span");
        FuzzInput::check(span.location >= end, "tokenize: span overlaps or precedes the one before");
        FuzzInput::check(span.location <= length - span.length, "tokenize: span past the end of the text");
        FuzzInput::check(std::find(allSyntaxTokens.begin(), allSyntaxTokens.end(), span.token) != allSyntaxTokens.end(),
                         "tokenize: unknown token kind");
        end = span.location + span.length;
    }
    return 0;
}
