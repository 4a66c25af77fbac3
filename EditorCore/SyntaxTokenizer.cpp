#include "SyntaxTokenizer.h"

const char *syntaxTokenName(SyntaxToken token)
{
    switch (token) {
    case SyntaxToken::Tag: return "tag";
    case SyntaxToken::Attribute: return "attribute";
    case SyntaxToken::String: return "string";
    case SyntaxToken::Comment: return "comment";
    case SyntaxToken::Keyword: return "keyword";
    case SyntaxToken::Number: return "number";
    }
    return "tag";
}

namespace SyntaxTokenizer {
QList<SyntaxSpan> tokenize(QStringView) { return {}; }
}
