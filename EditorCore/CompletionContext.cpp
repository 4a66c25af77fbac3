#include "EditorCore/CompletionContext.h"

#include "EditorCore/MarkupElements.h"
#include "EditorCore/SyntaxTokenizer.h"

using namespace Qt::StringLiterals;

namespace {

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'-' || c == u'_';
}

bool isSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// Where the name that ends at `caret` begins.
qsizetype nameStart(QStringView text, qsizetype from, qsizetype caret)
{
    qsizetype s = caret;
    while (s > from && isNameChar(text[s - 1]))
        --s;
    return s;
}

CompletionContext make(CompletionKind kind, qsizetype start, qsizetype caret)
{
    CompletionContext c;
    c.kind = kind;
    c.start = start;
    c.caret = caret;
    return c;
}

// "&name" right before the caret, in text or an attribute's value.
std::optional<CompletionContext> characterReference(QStringView text, qsizetype from, qsizetype caret)
{
    qsizetype s = caret;
    while (s > from && text[s - 1].isLetterOrNumber())
        --s;
    if (s > from && text[s - 1] == u'&')
        return make(CompletionKind::CharacterReference, s - 1, caret);
    return std::nullopt;
}

// At-rules whose block holds rules, not declarations.
bool holdsRules(QStringView prelude)
{
    static const QStringList names{u"@media"_s,          u"@supports"_s,  u"@container"_s,
                                   u"@layer"_s,          u"@document"_s,  u"@scope"_s,
                                   u"@starting-style"_s, u"@keyframes"_s, u"@-webkit-keyframes"_s};
    const qsizetype end =
        std::find_if(prelude.begin(), prelude.end(), [](QChar c) { return isSpace(c) || c == u'{'; }) - prelude.begin();
    return names.contains(prelude.first(end).toString().toLower());
}

// The context in CSS from `from` to `caret`: a style sheet, a style element's content, or
// (with `declarations`) a style attribute's value. One pass over the text, keeping where the
// current statement began and whether its block holds declarations.
CompletionContext cssContext(QStringView text, qsizetype from, qsizetype caret, bool declarations)
{
    // For each open block, whether it holds declarations; a style attribute is one such block.
    QList<bool> blocks;
    qsizetype statement = from; // where the current selector, at-rule or declaration began
    qsizetype colon = -1;       // the ':' of the current declaration, if seen
    int parens = 0;
    const auto inDeclarations = [&] { return blocks.isEmpty() ? declarations : blocks.last(); };
    for (qsizetype i = from; i < caret; ++i) {
        const QChar c = text[i];
        if (c == u'/' && i + 1 < caret && text[i + 1] == u'*') {
            const qsizetype close = text.indexOf(u"*/", i + 2);
            if (close < 0 || close + 2 > caret)
                return make(CompletionKind::None, caret, caret);
            i = close + 1;
        } else if (c == u'"' || c == u'\'') {
            qsizetype j = i + 1;
            while (j < caret && text[j] != c && text[j] != u'\n')
                j += text[j] == u'\\' ? 2 : 1;
            if (j >= caret)
                return make(CompletionKind::None, caret, caret);
            i = j;
        } else if (c == u'(') {
            ++parens;
        } else if (c == u')') {
            parens = std::max(0, parens - 1);
        } else if (c == u'{') {
            const bool rules = !inDeclarations() && holdsRules(text.sliced(statement, i - statement).trimmed());
            blocks.append(!rules);
            statement = i + 1;
            colon = -1;
            parens = 0;
        } else if (c == u'}') {
            if (!blocks.isEmpty())
                blocks.removeLast();
            statement = i + 1;
            colon = -1;
            parens = 0;
        } else if (c == u';') {
            statement = i + 1;
            colon = -1;
            parens = 0;
        } else if (c == u':' && colon < 0 && parens == 0 && inDeclarations()) {
            colon = i;
        }
    }
    const qsizetype word = nameStart(text, from, caret);
    qsizetype s = statement;
    while (s < word && isSpace(text[s]))
        ++s;
    if (word > from && text[word - 1] == u'@' && s == word - 1)
        return make(CompletionKind::AtRule, word - 1, caret);
    if (inDeclarations()) {
        if (colon < 0)
            return s == word && parens == 0 ? make(CompletionKind::CssProperty, word, caret)
                                            : make(CompletionKind::None, caret, caret);
        CompletionContext c;
        qsizetype digits = word < caret && (text[word] == u'-' || text[word] == u'+') ? word + 1 : word;
        qsizetype letters = digits;
        while (letters < caret && text[letters].isDigit())
            ++letters;
        const bool number = letters > digits || (word > from && (text[word - 1].isDigit() || text[word - 1] == u'.'));
        if (number) {
            // "10p": the unit after the number; "10" alone: units to come.
            c = make(CompletionKind::CssUnit, letters, caret);
            if (std::any_of(text.begin() + letters, text.begin() + caret, [](QChar ch) { return ch.isDigit(); }))
                return make(CompletionKind::None, caret, caret);
        } else if (word > from && text[word - 1] == u'#') {
            return make(CompletionKind::None, caret, caret);
        } else {
            c = make(CompletionKind::CssValue, word, caret);
        }
        c.property = text.sliced(s, colon - s).trimmed().toString().toLower();
        return c;
    }
    // A selector: ":hover", "::before" after the element or class they apply to.
    qsizetype colons = word;
    while (colons > statement && colons > word - 2 && text[colons - 1] == u':')
        --colons;
    if (colons < word && (s >= caret || text[s] != u'@'))
        return make(CompletionKind::PseudoSelector, colons, caret);
    return make(CompletionKind::None, caret, caret);
}

// The open elements before `end`, innermost first.
QStringList openElementsBefore(QStringView text, qsizetype end)
{
    const MarkupElements elements(text.first(end));
    const auto &all = elements.elements();
    int innermost = int(all.size()) - 1;
    while (innermost >= 0 && (all[size_t(innermost)].closedByEndTag || all[size_t(innermost)].end != end))
        --innermost;
    QStringList open;
    for (int i = innermost; i >= 0; i = all[size_t(i)].parent)
        open.append(all[size_t(i)].place.name);
    return open;
}

// Reads the start or end tag that begins at `lt` up to the caret. None when the tag ends
// before the caret, so that `lt` is not the tag the caret stands in.
std::optional<CompletionContext> tagContext(QStringView text, qsizetype lt, qsizetype caret)
{
    qsizetype i = lt + 1;
    if (i < caret && text[i] == u'/') {
        const qsizetype s = i + 1;
        if (nameStart(text, s, caret) != s)
            return std::nullopt;
        CompletionContext c = make(CompletionKind::CloseTag, s, caret);
        c.openElements = openElementsBefore(text, lt);
        return c;
    }
    while (i < caret && isNameChar(text[i]))
        ++i;
    if (i == caret)
        return make(CompletionKind::ElementName, lt + 1, caret);
    const QString element = text.sliced(lt + 1, i - lt - 1).toString().toLower();
    if (element.isEmpty() || !(isSpace(text[i]) || text[i] == u'/'))
        return std::nullopt;
    QString attribute;
    QStringList written;
    const auto attributeName = [&](qsizetype nameBegin) {
        CompletionContext a = make(CompletionKind::AttributeName, nameBegin, caret);
        a.element = element;
        a.written = written;
        return a;
    };
    while (i < caret) {
        const QChar c = text[i];
        if (c == u'>')
            return std::nullopt;
        if (isSpace(c) || c == u'/') {
            ++i;
            continue;
        }
        if (c == u'=') {
            ++i;
            while (i < caret && isSpace(text[i]))
                ++i;
            if (i == caret)
                return make(CompletionKind::None, caret, caret);
            qsizetype valueStart = i;
            const QChar quote = text[i];
            qsizetype valueEnd = -1;
            if (quote == u'"' || quote == u'\'') {
                valueStart = i + 1;
                valueEnd = text.indexOf(quote, valueStart);
                if (valueEnd >= caret)
                    valueEnd = -1;
                i = valueEnd < 0 ? caret : valueEnd + 1;
            } else {
                while (i < caret && !isSpace(text[i]) && text[i] != u'>')
                    ++i;
                if (i < caret)
                    valueEnd = i;
            }
            if (valueEnd >= 0)
                continue;
            // The caret stands in this value.
            if (auto reference = characterReference(text, valueStart, caret))
                return reference;
            if (attribute == u"style")
                return cssContext(text, valueStart, caret, true);
            if (attribute.startsWith(u"on"))
                return make(CompletionKind::None, caret, caret);
            qsizetype s = caret;
            while (s > valueStart && !isSpace(text[s - 1]))
                --s;
            CompletionContext v = make(CompletionKind::AttributeValue, s, caret);
            v.element = element;
            v.attribute = attribute;
            return v;
        }
        const qsizetype nameBegin = i;
        while (i < caret && !isSpace(text[i]) && text[i] != u'=' && text[i] != u'>' && text[i] != u'/')
            ++i;
        if (i == caret)
            return attributeName(nameBegin);
        attribute = text.sliced(nameBegin, i - nameBegin).toString().toLower();
        written.append(attribute);
    }
    return attributeName(caret);
}

// Where the content of the style element that holds `caret` begins: just after the '>' of the
// last "<style" start tag before it.
qsizetype styleContentStart(QStringView text, qsizetype caret)
{
    const qsizetype tag = text.first(caret).lastIndexOf(u"<style", Qt::CaseInsensitive);
    if (tag < 0)
        return 0;
    const qsizetype gt = text.indexOf(u'>', tag);
    return gt < 0 || gt >= caret ? caret : gt + 1;
}

} // namespace

CompletionContext CompletionContext::at(QStringView text, qsizetype caret, SourceLanguage file)
{
    caret = std::clamp<qsizetype>(caret, 0, text.size());
    if (file == SourceLanguage::Css)
        return cssContext(text, 0, caret, false);
    if (file == SourceLanguage::JavaScript)
        return make(CompletionKind::None, caret, caret);
    const SyntaxEnd end = SyntaxTokenizer::scanEnd(text.first(caret), startContext(file));
    if (end.context == SyntaxContext::Style)
        return cssContext(text, styleContentStart(text, caret), caret, false);
    if (end.context != SyntaxContext::Html || end.open == SyntaxToken::Comment)
        return make(CompletionKind::None, caret, caret);
    // The tag the caret stands in begins at one of the last '<' before it; a '<' in a quoted
    // value of that tag is not it, so a few are tried.
    qsizetype lt = caret;
    for (int tries = 0; tries < 8; ++tries) {
        lt = lt > 0 ? text.first(lt).lastIndexOf(u'<') : -1;
        if (lt < 0)
            break;
        const QChar next = lt + 1 < caret ? text[lt + 1] : u' ';
        if (lt + 1 < caret && !next.isLetter() && next != u'/')
            continue;
        if (auto tag = tagContext(text, lt, caret))
            return *tag;
        if (!end.open)
            break; // in text: the last tag ended before the caret
    }
    if (auto reference = characterReference(text, 0, caret))
        return *reference;
    return make(CompletionKind::None, caret, caret);
}
