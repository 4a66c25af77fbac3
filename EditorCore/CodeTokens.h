#pragma once

#include "SourceLanguage.h"

#include <QStringView>

#include <cstdint>
#include <vector>

// The tokens of a style sheet or a script as the code formatter sees them: every character that is
// not white space between tokens belongs to exactly one token, so that two texts with equal
// token sequences differ only in the white space between their tokens.
namespace CodeTokens {

enum class Kind : std::uint8_t {
    Word,        // identifier, keyword, number, CSS ident, hash, dimension or other run
    Punctuation, // one character of punctuation, or ++, --, => and ?. in scripts
    String,      // quoted string, to its closing quote or the end of its line
    Comment,     // block comment (may span lines)
    LineComment, // comment to the end of the line (// , <!--, --> and #! in scripts)
    Template,    // a template literal's text: from ` or } up to and including ` or ${
    Regex,       // regular expression literal with its flags
    Url,         // CSS url( … ) with an unquoted address
};

struct Token
{
    qint32 start = 0;
    qint32 end = 0;
    Kind kind = Kind::Word;
    // Inside a template literal's substitution: the white space before the token belongs to the
    // literal and the token takes no part in the layout.
    bool inTemplate : 1 = false;
    // A string that its line's end (or the text's) cuts short: a line break must follow it.
    bool unterminated : 1 = false;
    char16_t first = 0; // the token's first code unit

    qint32 size() const { return end - start; }
};

// The longest text that tokenize takes; longer texts give no tokens.
constexpr qsizetype MaxText = 0x7fffffff;

// The tokens of `text` read as `language` (Css; JavaScript for every other value). In scripts a
// slash starts a regular expression where the previous token lets an expression begin (after an
// operator, an opening bracket, a keyword such as return, a block's closing brace or the closing
// parenthesis of an if, while, for or with head), else it divides.
std::vector<Token> tokenize(QStringView text, SourceLanguage language);

// Whether two texts have the same tokens (equal texts in the same order) in `language`: whether
// they differ in the white space between tokens only.
bool sameTokens(QStringView a, QStringView b, SourceLanguage language);

// Whether the code unit is white space between tokens of `language`.
bool isSpace(char16_t c, SourceLanguage language);
}
