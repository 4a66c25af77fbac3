#pragma once

// The formatter's embedded code: the content of style and script elements laid out by the code
// formatter. Only HTMLFormatter.cpp includes this (through the parser).

#include "CodeFormatter.h"
#include "CodeTokens.h"
#include "HTMLFormatterTree_p.h"

#include <optional>

namespace HTMLFormatterDetail {

// The value of the first `type` attribute of the start tag `tag`, lower case, without MIME
// parameters and the white space around it; empty when there is none.
inline QString typeAttribute(QStringView tag)
{
    const auto isSpace = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; };
    qsizetype k = 1;
    while (k < tag.size() && !isSpace(tag[k]) && tag[k] != u'/' && tag[k] != u'>')
        ++k;
    while (k < tag.size() && tag[k] != u'>') {
        while (k < tag.size() && (isSpace(tag[k]) || tag[k] == u'/'))
            ++k;
        const qsizetype nameFrom = k;
        while (k < tag.size() && !isSpace(tag[k]) && tag[k] != u'=' && tag[k] != u'>' && tag[k] != u'/')
            ++k;
        const QStringView name = tag.sliced(nameFrom, k - nameFrom);
        while (k < tag.size() && isSpace(tag[k]))
            ++k;
        QStringView value;
        if (k < tag.size() && tag[k] == u'=') {
            ++k;
            while (k < tag.size() && isSpace(tag[k]))
                ++k;
            if (k < tag.size() && (tag[k] == u'"' || tag[k] == u'\'')) {
                const QChar quote = tag[k];
                const qsizetype from = ++k;
                while (k < tag.size() && tag[k] != quote)
                    ++k;
                value = tag.sliced(from, k - from);
                if (k < tag.size())
                    ++k;
            } else {
                const qsizetype from = k;
                while (k < tag.size() && !isSpace(tag[k]) && tag[k] != u'>')
                    ++k;
                value = tag.sliced(from, k - from);
            }
        }
        if (name.compare(u"type", Qt::CaseInsensitive) == 0) {
            const qsizetype semicolon = value.indexOf(u';');
            return (semicolon < 0 ? value : value.first(semicolon)).trimmed().toString().toLower();
        }
        if (name.isEmpty() && k < tag.size() && tag[k] != u'>')
            ++k; // a stray character: never stuck on it
    }
    return QString();
}

// The language of a script or style element's content when the code formatter can lay it out
// without changing what it means: scripts without a type or of a JavaScript type (modules too),
// style sheets without a type or of text/css. Data and templates (JSON, import maps, text/template
// and the like) have nothing.
inline std::optional<SourceLanguage> embeddedLanguage(QStringView tag, bool script)
{
    const QString type = typeAttribute(tag);
    if (type.isEmpty())
        return script ? SourceLanguage::JavaScript : SourceLanguage::Css;
    if (!script)
        return type == u"text/css" ? std::optional(SourceLanguage::Css) : std::nullopt;
    static constexpr std::array<std::u16string_view, 17> javaScriptTypes = {
        u"module",
        u"text/javascript",
        u"application/javascript",
        u"text/ecmascript",
        u"application/ecmascript",
        u"application/x-javascript",
        u"application/x-ecmascript",
        u"text/x-javascript",
        u"text/x-ecmascript",
        u"text/jscript",
        u"text/livescript",
        u"text/javascript1.0",
        u"text/javascript1.1",
        u"text/javascript1.2",
        u"text/javascript1.3",
        u"text/javascript1.4",
        u"text/javascript1.5",
    };
    for (const std::u16string_view t : javaScriptTypes) {
        if (type == QStringView(t))
            return SourceLanguage::JavaScript;
    }
    return std::nullopt;
}

// Whether the content is all code that can be laid out: not all white space, no carriage return
// and no PHP (`<?`), and no `</style` or `</script` (going on with other characters) that a line
// break after it would make the end tag. One pass, which finds the marks in a tight loop.
inline bool layableContent(QStringView content, bool script)
{
    const QStringView endName = script ? u"script" : u"style";
    bool blank = true;
    const char16_t *const u = content.utf16();
    const qsizetype n = content.size();
    for (qsizetype k = 0; k < n; ++k) {
        const char16_t c = u[k];
        if (c > u'<') {
            blank = false;
            continue;
        }
        if (c == u'\r')
            return false;
        if (c == u'<') {
            blank = false;
            if (k + 1 < n && u[k + 1] == u'?')
                return false;
            if (k + 1 < n && u[k + 1] == u'/' && content.sliced(k + 2).startsWith(endName, Qt::CaseInsensitive))
                return false;
        } else if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\f') {
            blank = false;
        }
    }
    return !blank;
}

// Whether the code ends inside a token that white space after it would extend: a block comment,
// template literal or url( without its end, or a template substitution.
inline bool endsOpen(QStringView code, const std::vector<CodeTokens::Token> &tokens)
{
    if (tokens.empty())
        return false;
    const CodeTokens::Token &last = tokens.back();
    const QStringView text = code.sliced(last.start, last.size());
    switch (last.kind) {
    case CodeTokens::Kind::Comment:
        return text.size() < 4 || !text.endsWith(u"*/");
    case CodeTokens::Kind::Template: {
        if (text.size() < 2 || !text.endsWith(u'`'))
            return true;
        qsizetype backslashes = 0;
        while (backslashes < text.size() - 1 && text[text.size() - 2 - backslashes] == u'\\')
            ++backslashes;
        return backslashes % 2 == 1; // an escaped quote does not end it
    }
    case CodeTokens::Kind::Url:
        return !text.endsWith(u')');
    default:
        return last.inTemplate;
    }
}

// The content laid out as a .css or .js file of it would be, when it is code the formatter can
// take: no PHP (`<?`) and no carriage return in it or in the start tag, no text that could become
// its end tag, and not all white space.
// Content of another type stays as it is: its line starts may mean something (indented text,
// a template, a language of its own), which re-indenting by braces would break. Nothing for the
// rest, which is re-indented by its braces; code too long to lay out says so.
inline std::optional<EmbeddedCode> layOutEmbedded(QStringView tag, QStringView content, bool script)
{
    if (tag.contains(u"<?") || !layableContent(content, script))
        return std::nullopt;
    const std::optional<SourceLanguage> language = embeddedLanguage(tag, script);
    if (!language) {
        EmbeddedCode asWritten;
        asWritten.asWritten = true;
        return asWritten;
    }
    std::optional<QString> formatted = CodeFormatter::tryFormat(content, *language);
    if (!formatted) {
        EmbeddedCode tooLong;
        tooLong.tooLong = true;
        return tooLong;
    }
    const std::vector<CodeTokens::Token> tokens = CodeTokens::tokenize(*formatted, *language);
    if (tokens.empty())
        return std::nullopt;
    if (endsOpen(*formatted, tokens)) {
        // The line break and tabs before the end tag would join the open token.
        EmbeddedCode asWritten;
        asWritten.asWritten = true;
        return asWritten;
    }

    EmbeddedCode code;
    // The white space at the ends goes, but never from inside a token.
    const qsizetype begin = tokens.front().start;
    qsizetype end = formatted->size();
    while (end > tokens.back().end && formatted->at(end - 1).isSpace())
        --end;
    QString &text = code.text;
    text = *std::move(formatted);
    text.truncate(end);
    text.remove(0, begin);

    // Whether each line starts between tokens, outside a substitution.
    std::size_t t = 0;
    for (qsizetype lineStart = 0; lineStart <= text.size();) {
        const qsizetype at = lineStart + begin;
        while (t < tokens.size() && tokens[t].end <= at)
            ++t;
        const bool inside = t < tokens.size() && tokens[t].start < at;
        const bool substitution = t < tokens.size() && tokens[t].inTemplate;
        code.shifted.push_back(!inside && !substitution);
        const qsizetype lineFeed = text.indexOf(u'\n', lineStart);
        if (lineFeed < 0)
            break;
        lineStart = lineFeed + 1;
    }
    return code;
}

// At least what the code's lines take in the output under an element at `depth`: each line its
// line feed, its tabs and its text.
inline qsizetype embeddedLength(const EmbeddedCode &code, qsizetype depth)
{
    return code.text.size() + qsizetype(code.shifted.size()) * (depth + 2);
}

} // namespace HTMLFormatterDetail
