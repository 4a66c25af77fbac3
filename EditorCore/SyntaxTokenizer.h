#pragma once

#include <QList>
#include <QStringView>

#include <array>
#include <cstdint>

// The six kinds of coloured stretch, in this order.
enum class SyntaxToken : std::uint8_t { Tag, Attribute, String, Comment, Keyword, Number };

inline constexpr std::array<SyntaxToken, 6> allSyntaxTokens{SyntaxToken::Tag, SyntaxToken::Attribute,
                                                            SyntaxToken::String, SyntaxToken::Comment,
                                                            SyntaxToken::Keyword, SyntaxToken::Number};

// The lowercase name of a token kind: "tag", "attribute", "string", "comment", "keyword", "number".
const char *syntaxTokenName(SyntaxToken token);

// A stretch of text and its kind. Location and length count UTF-16 code units.
struct SyntaxSpan
{
    std::int64_t location = 0;
    std::int64_t length = 0;
    SyntaxToken token = SyntaxToken::Tag;

    friend bool operator==(const SyntaxSpan &, const SyntaxSpan &) = default;
};

namespace SyntaxTokenizer {
// Splits a whole document into coloured spans: HTML tags, attributes and values, comments, and
// the JavaScript, CSS and PHP embedded in it. The spans come in ascending order, never overlap,
// are never empty and never reach past the end of the text. Total: every text gives an answer.
QList<SyntaxSpan> tokenize(QStringView text);
}
