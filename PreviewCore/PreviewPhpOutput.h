#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The text-level parts of running a PHP page as a CGI program: what goes in (the page's source,
// made to name its real file) and what comes out (the response headers and PHP's messages).
// Pure functions of their arguments; QtCore only.
namespace PreviewPhpOutput {

// `source` with every use of the magic constants __FILE__ and __DIR__ (any letter case) in PHP
// code replaced by a single-quoted string literal of `realFilePath` and of its folder, so that a
// copy of the page run from elsewhere reports the page's real place. PHP code is what stands
// between "<?php" or "<?=" and "?>" (or the end); strings ('…', "…", `…`, heredoc and nowdoc),
// comments (//, #, /* */; "#[" opens an attribute, not a comment), variables ($__FILE__),
// members (->__DIR__, ::__DIR__) and longer names are left alone. Line breaks stay where they
// were, so PHP's line numbers hold for the original text.
QByteArray withRealPath(const QByteArray &source, const QString &realFilePath);

// `text` as a single-quoted PHP string literal, UTF-8 encoded.
QByteArray stringLiteral(const QString &text);

// The head of a CGI response, split from its body.
struct Response
{
    int status = 200;               // "Status: 404 Not Found"; 302 for a bare "Location"
    QByteArray contentType;         // "Content-Type" (any letter case); empty when not sent
    QByteArray location;            // "Location"
    QList<QByteArray> setCookies;   // every "Set-Cookie", in order
    QList<QByteArray> otherHeaders; // every other header line, unparsed
    QByteArray body;                // what follows the blank line
    bool headerComplete = false;    // whether a blank line ended the head
};

// Splits `output` at its first blank line ("\r\n\r\n" or "\n\n") and parses the header lines
// above it. Without a blank line the whole output is the body.
Response parseResponse(const QByteArray &output);

// One message PHP wrote to its error log.
struct Problem
{
    enum class Severity { Notice, Warning, Error };
    Severity severity = Severity::Warning;
    QString kind;     // as PHP names it: "Warning", "Fatal error", "Parse error", "Deprecated", …
    QString message;  // the message without the "PHP <kind>:" prefix, continuation lines included
    QString filePath; // the file it names ("in <file> on line <n>" or "in <file>:<n>"), or empty
    int line = 0;     // 1-based, or 0 when no line is named
};

// Parses PHP's error log on standard error: each message starts with "PHP <kind>:  "; lines
// that do not (a stack trace, "  thrown in … on line …") continue the message before them, and
// the last "in <file> on line <n>" of a message gives its place. Other lines before the first
// message become one message of their own, of kind "" and severity Error.
QList<Problem> parseProblems(const QByteArray &errorOutput);

}
