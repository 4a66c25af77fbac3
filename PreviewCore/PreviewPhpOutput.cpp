/*
 * Prepares PHP source to run from another place and turns php-cgi's raw output into structured
 * results, by scanning text rather than parsing PHP in full. withRealPath walks the source once,
 * switching between markup and code; the small scanners above it find where a string or heredoc
 * ends, so that such a token is copied whole and nothing in it is taken for code. parseResponse
 * reads standard output and parseProblems standard error. No call leaves results behind for the
 * next, so the functions can be used in any order.
 */
#include "PreviewCore/PreviewPhpOutput.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace PreviewPhpOutput {

namespace {

// Bytes from 0x80 count as letters, as in PHP, so a UTF-8 "é" (0xC3 0xA9) stays inside its name.
// The cast matters where char is signed: 0xC3 would be negative there and fail the comparison.
bool isNameStart(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u >= 0x80;
}

bool isNameChar(char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9');
}

// False when fewer than what.size() bytes are left, so `at` may be the text's size. The size test
// has to come first, because sliced() requires a range inside the text.
bool startsWithAt(const QByteArray &text, qsizetype at, QByteArrayView what, Qt::CaseSensitivity cs)
{
    return at + what.size() <= text.size() && QByteArrayView(text).sliced(at, what.size()).compare(what, cs) == 0;
}

// The index just past a quoted string that opens at `at` with `quote`, backslash escapes honoured.
qsizetype pastQuoted(const QByteArray &text, qsizetype at, char quote)
{
    qsizetype i = at + 1;
    // A backslash takes the next byte with it, so the inner quote of 'it\'s' does not end the
    // string. If the last byte is a backslash, i ends at size + 1; the qMin below brings that, and
    // a string that never closes, back to the text's size.
    while (i < text.size() && text[i] != quote)
        i += text[i] == '\\' ? 2 : 1;
    return qMin(i + 1, text.size());
}

// The index just past a heredoc or nowdoc whose "<<<" is at `at`, or `at + 3` when none opens.
// Since PHP 7.3 the closing name may be indented and followed by anything but a name character.
qsizetype pastHeredoc(const QByteArray &text, qsizetype at)
{
    qsizetype i = at + 3;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    // Only the opening quote is stepped over. The closing one needs no check, because the search
    // for the end starts at the next line break.
    const bool quoted = i < text.size() && (text[i] == '\'' || text[i] == '"');
    if (quoted)
        ++i;
    const qsizetype nameStart = i;
    while (i < text.size() && isNameChar(text[i]))
        ++i;
    const QByteArray name = text.mid(nameStart, i - nameStart);
    if (name.isEmpty() || !isNameStart(name[0]))
        return at + 3;
    qsizetype line = text.indexOf('\n', i);
    while (line >= 0) {
        qsizetype j = line + 1;
        while (j < text.size() && (text[j] == ' ' || text[j] == '\t'))
            ++j;
        // With the name EOT, an indented "  EOT;" closes the text but "EOTX" does not, since the X
        // would continue the name.
        if (startsWithAt(text, j, name, Qt::CaseSensitive)
            && (j + name.size() >= text.size() || !isNameChar(text[j + name.size()])))
            return j + name.size();
        // Searching from j rather than j + 1 keeps the line after an empty one in view: on an
        // empty line j already stands at the line break.
        line = text.indexOf('\n', j);
    }
    return text.size();
}

} // namespace

QByteArray stringLiteral(const QString &text)
{
    QByteArray literal = text.toUtf8();
    // Backslashes go first. In the other order the backslash added before a quote would be
    // doubled, and the quote would end the literal early. The text it's becomes 'it\'s'.
    literal.replace('\\', "\\\\").replace('\'', "\\'");
    return '\'' + literal + '\'';
}

QByteArray withRealPath(const QByteArray &source, const QString &realFilePath)
{
    const QByteArray fileLiteral = stringLiteral(realFilePath);
    const QByteArray dirLiteral = stringLiteral(QFileInfo(realFilePath).path());
    QByteArray out;
    out.reserve(source.size() + 256);
    qsizetype i = 0;
    const qsizetype n = source.size();
    bool inCode = false;
    char before = 0; // the last character of code before the current one that is not a space
    // At the top of each turn the bytes before i are already in `out`, copied or replaced, and a
    // turn either moves i forward or leaves the loop.
    while (i < n) {
        if (!inCode) {
            // Other uses of "<?", such as "<?xml", are passed over and stay markup.
            qsizetype open = source.indexOf("<?", i);
            while (open >= 0 && !startsWithAt(source, open, "<?php", Qt::CaseInsensitive)
                   && !startsWithAt(source, open, "<?=", Qt::CaseSensitive))
                open = source.indexOf("<?", open + 2);
            if (open < 0) {
                out.append(QByteArrayView(source).sliced(i));
                break;
            }
            // The tag itself is copied with the markup: 3 bytes for "<?=", 5 for "<?php". The byte
            // at open + 2 exists because one of the two has just matched.
            const qsizetype code = open + (source[open + 2] == '=' ? 3 : 5);
            out.append(QByteArrayView(source).sliced(i, code - i));
            i = code;
            inCode = true;
            before = 0;
            continue;
        }
        const char c = source[i];
        qsizetype next = i + 1;
        if (c == '?' && i + 1 < n && source[i + 1] == '>') {
            next = i + 2;
            inCode = false;
        } else if (c == '\'' || c == '"' || c == '`') {
            next = pastQuoted(source, i, c);
        } else if (c == '/' && i + 1 < n && source[i + 1] == '*') {
            const qsizetype end = source.indexOf("*/", i + 2);
            next = end < 0 ? n : end + 2;
        } else if ((c == '#' && !(i + 1 < n && source[i + 1] == '['))
                   || (c == '/' && i + 1 < n && source[i + 1] == '/')) {
            // A line comment ends at the line break or at "?>", which closes the code.
            next = i + 1;
            // Stopping in front of "?>" leaves it for the next turn, which then switches back to
            // markup.
            while (next < n && source[next] != '\n' && !startsWithAt(source, next, "?>", Qt::CaseSensitive))
                ++next;
        } else if (c == '<' && startsWithAt(source, i, "<<<", Qt::CaseSensitive)) {
            next = pastHeredoc(source, i);
        } else if (isNameStart(c)) {
            // The whole name is read before it is compared, so a longer one such as __DIR__X
            // cannot match in part.
            while (next < n && isNameChar(source[next]))
                ++next;
            const QByteArrayView name = QByteArrayView(source).sliced(i, next - i);
            const bool member = before == '$' || before == '>' || before == ':' || before == '\\';
            if (!member && name.compare("__FILE__", Qt::CaseInsensitive) == 0) {
                out.append(fileLiteral);
                i = next;
                before = '\'';
                continue;
            }
            if (!member && name.compare("__DIR__", Qt::CaseInsensitive) == 0) {
                out.append(dirLiteral);
                i = next;
                before = '\'';
                continue;
            }
        }
        out.append(QByteArrayView(source).sliced(i, next - i));
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            before = source[next - 1];
        i = next;
    }
    return out;
}

Response parseResponse(const QByteArray &output)
{
    Response response;
    qsizetype headEnd = -1;
    qsizetype bodyStart = -1;
    // The head ends at the first empty line, whichever line break the script used.
    for (qsizetype i = output.indexOf('\n'); i >= 0; i = output.indexOf('\n', i + 1)) {
        const qsizetype next = i + 1;
        // In "A: b\r\n\r\nhi" the first line break is at 5 and "\r\n" follows at 6, so the head is
        // the 5 bytes before it and the body starts at 8.
        if (startsWithAt(output, next, "\r\n", Qt::CaseSensitive)) {
            headEnd = i;
            bodyStart = next + 2;
            break;
        }
        if (startsWithAt(output, next, "\n", Qt::CaseSensitive)) {
            headEnd = i;
            bodyStart = next + 1;
            break;
        }
    }
    if (headEnd < 0) {
        response.body = output;
        return response;
    }
    response.headerComplete = true;
    response.body = output.mid(bodyStart);
    bool statusGiven = false;
    for (QByteArray line : output.left(headEnd).split('\n')) {
        // Trimming also drops the "\r" that splitting at "\n" leaves on each line.
        line = line.trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "status") {
            bool ok = false;
            // "404 Not Found" gives 404. An empty value still splits into one empty part, which
            // toInt rejects, so the default of 200 stays.
            const int status = value.split(' ').first().toInt(&ok);
            if (ok && status >= 100 && status <= 999) {
                response.status = status;
                statusGiven = true;
            }
        } else if (name == "content-type") {
            response.contentType = value;
        } else if (name == "location") {
            response.location = value;
        } else if (name == "set-cookie") {
            response.setCookies.append(value);
        } else {
            response.otherHeaders.append(line);
        }
    }
    // A status that could not be parsed counts as not given, while a valid one such as 201 is kept
    // beside the location.
    if (!response.location.isEmpty() && !statusGiven)
        response.status = 302;
    return response;
}

QList<Problem> parseProblems(const QByteArray &errorOutput)
{
    static const QRegularExpression start(QStringLiteral("^PHP ([A-Za-z ]+?):\\s+(.*)$"));
    static const QRegularExpression place(QStringLiteral(" in (.+?)(?: on line |:)(\\d+)\\s*$"));
    QList<Problem> problems;
    for (const QByteArray &raw : errorOutput.split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (line.trimmed().isEmpty())
            continue;
        const QRegularExpressionMatch match = start.match(line);
        if (match.hasMatch()) {
            Problem problem;
            problem.kind = match.captured(1);
            problem.message = match.captured(2).trimmed();
            const QString kind = problem.kind.toLower();
            // "error" is looked for first, so "Fatal error" and "Parse error" become Error; kinds
            // with neither word, such as "Deprecated", become Notice.
            problem.severity = kind.contains(u"error") ? Problem::Severity::Error
                : kind.contains(u"warning")            ? Problem::Severity::Warning
                                                       : Problem::Severity::Notice;
            problems.append(problem);
        } else if (problems.isEmpty()) {
            Problem problem;
            problem.severity = Problem::Severity::Error;
            problem.message = line.trimmed();
            problems.append(problem);
        } else {
            problems.last().message += u'\n' + line.trimmed();
        }
    }
    for (Problem &problem : problems) {
        // For a message of one line lastIndexOf gives -1, so lastLine is 0 and the whole message
        // is matched.
        const qsizetype lastLine = problem.message.lastIndexOf(u'\n') + 1;
        const QRegularExpressionMatch at = place.match(QStringView(problem.message).sliced(lastLine));
        if (at.hasMatch()) {
            problem.filePath = at.captured(1);
            problem.line = at.captured(2).toInt();
        }
    }
    return problems;
}

}
