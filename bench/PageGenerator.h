#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>

// Realistic web pages of a chosen size for the benchmarks, the same for every run: nested blocks,
// inline script and style, entities, PHP blocks and some non-ASCII text.
namespace PageGenerator {

// A page whose UTF-8 form has at least `utf8Bytes` bytes (a few hundred more at most). Exactly one
// paragraph, near the middle, holds editSentence().
QByteArray utf8Page(std::size_t utf8Bytes);

// A script of at least `utf8Bytes` bytes, the same for every run: functions nested in modules and
// classes, calls over several lines, and strings, template literals, regular expressions and
// comments that hold brackets.
QString script(std::size_t utf8Bytes);

// The text content of the one paragraph that the edit benchmark changes, before and after.
QString editSentence();
QString editedSentence();

// The page's text as a Windows-1252 file: characters outside the code page become '?'. Not valid
// UTF-8 as soon as the page holds an umlaut, which its title does.
QByteArray windows1252(const QString &text);

} // namespace PageGenerator
