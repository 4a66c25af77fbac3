/*
 * Maps file names and text positions to a source language. The file's language picks the context
 * in which the tokenizer starts, and the context it ends in at a position is mapped back to a
 * language, so one HTML or PHP file can give different answers at different positions.
 */
#include "SourceLanguage.h"

#include <algorithm>

using namespace Qt::StringLiterals;

SourceLanguage sourceLanguageOfFile(QStringView fileName)
{
    // Without a separator both searches give -1, so the name starts at 0.
    const qsizetype slash = std::max(fileName.lastIndexOf(u'/'), fileName.lastIndexOf(u'\\'));
    const QStringView name = fileName.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // Catches no dot (-1) and a leading dot (0): ".css" counts as HTML, "a.css" as CSS.
    if (dot <= 0)
        return SourceLanguage::Html;
    const QString suffix = name.mid(dot + 1).toString().toLower();
    if (suffix == u"css")
        return SourceLanguage::Css;
    if (suffix == u"js" || suffix == u"mjs" || suffix == u"cjs")
        return SourceLanguage::JavaScript;
    // The prefix test also takes suffixes such as "php5".
    if (suffix.startsWith(u"php") || suffix == u"phtml")
        return SourceLanguage::Php;
    return SourceLanguage::Html;
}

SyntaxContext startContext(SourceLanguage file)
{
    switch (file) {
    case SourceLanguage::Css:
        return SyntaxContext::Style;
    case SourceLanguage::JavaScript:
        return SyntaxContext::Script;
    case SourceLanguage::Html:
    // A PHP file starts as markup; the scan has to reach PHP code first.
    case SourceLanguage::Php:
        break;
    }
    return SyntaxContext::Html;
}

SourceLanguage sourceLanguageOf(SyntaxContext context)
{
    switch (context) {
    case SyntaxContext::Script:
        return SourceLanguage::JavaScript;
    case SyntaxContext::Style:
        return SourceLanguage::Css;
    case SyntaxContext::Php:
        return SourceLanguage::Php;
    case SyntaxContext::Html:
        break;
    }
    return SourceLanguage::Html;
}

SourceLanguage sourceLanguageAt(QStringView text, qsizetype position, SourceLanguage file)
{
    if (file == SourceLanguage::Css || file == SourceLanguage::JavaScript)
        return file;
    // Clamping lets positions outside the text act as its nearest end.
    const qsizetype end = std::clamp<qsizetype>(position, 0, text.size());
    return sourceLanguageOf(SyntaxTokenizer::scanEnd(text.left(end), startContext(file)).context);
}

QString sourceLanguageName(SourceLanguage language)
{
    switch (language) {
    case SourceLanguage::Css:
        return u"CSS"_s;
    case SourceLanguage::JavaScript:
        return u"JavaScript"_s;
    case SourceLanguage::Php:
        return u"PHP"_s;
    case SourceLanguage::Html:
        break;
    }
    return u"HTML"_s;
}
