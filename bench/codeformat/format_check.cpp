// Formats every style sheet and script named on standard input (one path a line) and checks what
// the formatter promises: the tokens are those of the file, and formatting the result again
// changes nothing. Writes each formatted text to OUTDIR/<number>.<extension> (and a list of what
// went where to OUTDIR/files.tsv) for a parser to judge, and prints the counts.
//
//   larkspur-format-check OUTDIR < list-of-files

#include "EditorCore/CodeFormatter.h"
#include "EditorCore/CodeTokens.h"
#include "EditorCore/TextDecoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: larkspur-format-check OUTDIR < list-of-files\n");
        return 2;
    }
    const QString outDir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(outDir);
    QFile list(outDir + QStringLiteral("/files.tsv"));
    if (!list.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(list.fileName()));
        return 2;
    }
    QTextStream listOut(&list);
    QTextStream in(stdin);
    int files[2] = {0, 0}, skipped = 0, tokenFailures = 0, fixedPointFailures = 0, number = 0;
    qint64 bytes = 0;
    QString path;
    while (in.readLineInto(&path)) {
        const SourceLanguage language = sourceLanguageOfFile(path);
        if (language != SourceLanguage::Css && language != SourceLanguage::JavaScript)
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            ++skipped;
            continue;
        }
        const QByteArray data = file.readAll();
        if (!TextDecoding::isUtf8(data)) {
            ++skipped;
            continue;
        }
        const QString text = TextDecoding::splitLineBreaks(TextDecoding::decode(data).text).text;
        const std::optional<QString> formatted = CodeFormatter::tryFormat(text, language);
        if (!formatted) {
            ++skipped;
            continue;
        }
        ++files[language == SourceLanguage::Css ? 0 : 1];
        bytes += data.size();
        if (!CodeTokens::sameTokens(text, *formatted, language)) {
            ++tokenFailures;
            std::printf("tokens differ: %s\n", qPrintable(path));
        }
        if (CodeFormatter::format(*formatted, language) != *formatted) {
            ++fixedPointFailures;
            std::printf("not a fixed point: %s\n", qPrintable(path));
        }
        // Named with the file's own extension, which tells node whether it is a module.
        const QString name = QString::number(++number) + u'.' + QFileInfo(path).suffix();
        QFile out(outDir + u'/' + name);
        if (out.open(QIODevice::WriteOnly))
            out.write(formatted->toUtf8());
        listOut << name << '\t' << path << '\n';
    }
    std::printf("%d style sheets, %d scripts (%.1f MB), %d skipped (unreadable or not UTF-8)\n", files[0], files[1],
                double(bytes) / 1e6, skipped);
    std::printf("tokens differ: %d, not a fixed point: %d\n", tokenFailures, fixedPointFailures);
    return tokenFailures || fixedPointFailures ? 1 : 0;
}
