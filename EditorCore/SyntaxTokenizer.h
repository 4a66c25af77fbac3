#pragma once

#include <QList>
#include <QStringView>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

// The six kinds of coloured stretch, in this order.
enum class SyntaxToken : std::uint8_t { Tag, Attribute, String, Comment, Keyword, Number };

inline constexpr std::array<SyntaxToken, 6> allSyntaxTokens{SyntaxToken::Tag,     SyntaxToken::Attribute,
                                                            SyntaxToken::String,  SyntaxToken::Comment,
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

// The rules the tokenizer reads a stretch of text by: HTML, or the JavaScript of a script
// element, the CSS of a style element, a PHP block.
enum class SyntaxContext : std::uint8_t { Html, Script, Style, Php };

// Where a scan ends: the context that a character appended to the text would be read in, and
// the kind of construct still open at the end (a string or comment that such a character would
// extend, a tag without its '>'), if any.
struct SyntaxEnd
{
    SyntaxContext context = SyntaxContext::Html;
    std::optional<SyntaxToken> open;

    friend bool operator==(const SyntaxEnd &, const SyntaxEnd &) = default;
};

// From `location` on (UTF-16 code units), the text is read in `context`, up to the next change.
struct SyntaxContextChange
{
    std::int64_t location = 0;
    SyntaxContext context = SyntaxContext::Html;

    friend bool operator==(const SyntaxContextChange &, const SyntaxContextChange &) = default;
};

// A stretch of a tokenization: its spans and context changes, up to where it stopped.
struct PartialTokenization
{
    QList<SyntaxSpan> spans;
    QList<SyntaxContextChange> changes;
    qsizetype stop = 0;
};

namespace SyntaxTokenizer {
// Splits a whole document into coloured spans: HTML tags, attributes and values, comments, and
// the JavaScript, CSS and PHP embedded in it. The spans come in ascending order, never overlap,
// are never empty and never reach past the end of the text. Total: every text gives an answer.
QList<SyntaxSpan> tokenize(QStringView text);
// The same, reading from the start as if in `start` (a style sheet as Style, a script file as
// Script), and telling into `end` (if given) how the scan ended.
QList<SyntaxSpan> tokenize(QStringView text, SyntaxContext start, SyntaxEnd *end);
// The same, and where the context changes, into `changes` (if given), in ascending order: a
// style or script element's content from the end of its opening tag to the end of "</style" or
// "</script", a PHP block from the end of its opening marker to the end of "?>". Positions are
// where the context of the text before them changes: the context at a position is that of the
// last change at or before it, or `start`.
QList<SyntaxSpan> tokenize(QStringView text, SyntaxContext start, SyntaxEnd *end, QList<SyntaxContextChange> *changes);
// Tokenizes `text` from `from`, a '<' that a tokenization of the whole text reads in HTML at the
// top of its loop (the start of a tag span, say), up to the first such '<' at or after
// `stopFrom` that `canStop` accepts, or the end: what a whole tokenization gives in that stretch,
// since its state at such a '<' is only the position. `stop` is where it stopped.
PartialTokenization tokenizeFrom(QStringView text, qsizetype from, qsizetype stopFrom,
                                 const std::function<bool(qsizetype)> &canStop);
// How a scan of `text` from `start` ends, without collecting spans. To learn what the caret
// stands in, scan the text before it.
SyntaxEnd scanEnd(QStringView text, SyntaxContext start = SyntaxContext::Html);
}
