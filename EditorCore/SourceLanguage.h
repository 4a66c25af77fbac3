#pragma once

#include "EditorCore/SyntaxTokenizer.h"

#include <QString>
#include <QStringView>

#include <cstdint>

// The languages a page is written in. HTML files hold CSS, JavaScript and PHP in their style and
// script elements and PHP blocks; a style sheet or script file is that language throughout.
enum class SourceLanguage : std::uint8_t { Html, Css, JavaScript, Php };

// The language of a file by its name: ".css" is Css, ".js", ".mjs" and ".cjs" are JavaScript,
// ".php" (and its variants) is Php, anything else (HTML, text, an unsaved page) Html.
// Case is ignored.
SourceLanguage sourceLanguageOfFile(QStringView fileName);

// The tokenizer context that a file of `file` is read from: Style for Css, Script for
// JavaScript, Html for the others (a PHP file is HTML outside its PHP blocks).
SyntaxContext startContext(SourceLanguage file);

// The language that text typed at `position` (UTF-16 code units, clamped to the text) of a file
// written in `file` is read in: for HTML and PHP files, the tokenizer's context after the text
// before the position; for style sheets and scripts, the file's language.
SourceLanguage sourceLanguageAt(QStringView text, qsizetype position, SourceLanguage file = SourceLanguage::Html);

// The language of a tokenizer context (Html for Html).
SourceLanguage sourceLanguageOf(SyntaxContext context);

// The name users know the language by: "HTML", "CSS", "JavaScript", "PHP".
QString sourceLanguageName(SourceLanguage language);
