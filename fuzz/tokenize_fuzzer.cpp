// Tokenizes arbitrary text and checks the shape of the span list: ascending, never overlapping,
// never empty, inside the text, and of a known kind. Reads the text's elements too and checks
// that they nest, come in the order of their tags, and are found again by their place.

#include "FuzzInput.h"

#include "EditorCore/MarkupElements.h"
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

    const MarkupElements elements(text);
    const std::vector<MarkupElements::Element> &all = elements.elements();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const MarkupElements::Element &element = all[i];
        FuzzInput::check(element.tagStart < element.contentStart && element.contentStart <= element.end
                             && element.end <= length,
                         "elements: element outside the text or inside out");
        FuzzInput::check(i == 0 || all[i - 1].tagStart < element.tagStart, "elements: not in the order of their tags");
        FuzzInput::check(element.parent < int(i), "elements: parent after its child");
        if (element.parent >= 0) {
            const MarkupElements::Element &parent = all[std::size_t(element.parent)];
            FuzzInput::check(parent.tagStart < element.tagStart && element.end <= parent.end,
                             "elements: child outside its parent");
        }
        FuzzInput::check(elements.find(element.place) == &element, "elements: not found by its place");
    }
    for (std::int64_t offset = 0; offset <= length; offset += 1 + length / 16) {
        const std::optional<MarkupElementPlace> place = elements.placeAt(offset);
        const MarkupElements::Element *element = place ? elements.find(*place) : nullptr;
        FuzzInput::check(!place || (element && element->tagStart <= offset && offset <= element->end),
                         "elements: the element at an offset does not hold it");
    }
    return 0;
}
