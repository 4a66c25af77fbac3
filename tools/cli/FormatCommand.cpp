#include "Commands.h"

#include "EditorCore/HTMLFormatter.h"
#include "EditorCore/TextDecoding.h"
#include "Larkspur/HTMLDocument.h"

#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

enum class Mode { Print, Check, Write };

// The status of a run that met a page whose formatted text would be too long to hold (absurd
// nesting): that file is left alone and nothing is printed for it.
constexpr int TooDeepStatus = 4;

// The formatted text, or nothing after naming the file on standard error.
std::optional<QString> formatOrRefuse(const QString &text, const QString &name)
{
    std::optional<QString> formatted = HTMLFormatter::tryFormat(text);
    if (!formatted)
        QTextStream(stderr) << "larkspur-cli: " << name
                            << ": nested too deeply to format (the result would not fit in memory); left alone\n";
    return formatted;
}

void writeOut(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
}

int formatStdin(Mode mode)
{
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) {
        QTextStream(stderr) << "larkspur-cli: cannot read standard input\n";
        return 2;
    }
    const QString text = TextDecoding::string(in.readAll());
    const std::optional<QString> formatted = formatOrRefuse(text, u"<stdin>"_s);
    if (!formatted)
        return TooDeepStatus;
    if (mode == Mode::Check) {
        if (*formatted == text)
            return 0;
        QTextStream(stdout) << "<stdin>\n";
        return 1;
    }
    writeOut(TextDecoding::bytes(*formatted));
    return 0;
}

} // namespace

int runFormat(const QStringList &arguments)
{
    Mode mode = Mode::Print;
    QStringList files;
    bool optionsEnded = false;
    for (const QString &argument : arguments) {
        if (!optionsEnded && argument == "--"_L1) {
            optionsEnded = true;
        } else if (!optionsEnded && (argument == "--check"_L1 || argument == "--write"_L1)) {
            const Mode chosen = argument == "--check"_L1 ? Mode::Check : Mode::Write;
            if (mode != Mode::Print && mode != chosen) {
                QTextStream(stderr) << "larkspur-cli: --check and --write exclude each other\n";
                return 2;
            }
            mode = chosen;
        } else if (!optionsEnded && argument.startsWith(u'-') && argument != "-"_L1) {
            QTextStream(stderr) << "larkspur-cli: unknown option " << argument << '\n';
            return 2;
        } else {
            files << argument;
        }
    }

    if (files.isEmpty()) {
        if (mode == Mode::Write) {
            QTextStream(stderr) << "larkspur-cli: --write needs at least one FILE\n";
            return 2;
        }
        return formatStdin(mode);
    }

    // Read every file before touching any, so that one bad name changes nothing.
    struct Entry { QString path; QString text; };
    QList<Entry> entries;
    bool failed = false;
    for (const QString &path : files) {
        auto result = HTMLDocument::read(path);
        if (const auto *error = std::get_if<FileError>(&result)) {
            QTextStream(stderr) << "larkspur-cli: " << error->message() << '\n';
            failed = true;
            continue;
        }
        entries.append({path, std::get<HTMLDocument>(std::move(result)).text});
    }
    if (failed)
        return 2;

    int status = 0;
    bool tooDeep = false;
    for (const Entry &entry : entries) {
        const std::optional<QString> result = formatOrRefuse(entry.text, entry.path);
        if (!result) {
            tooDeep = true;
            continue;
        }
        const QString &formatted = *result;
        const bool changes = formatted != entry.text;
        switch (mode) {
        case Mode::Print:
            writeOut(TextDecoding::bytes(formatted));
            break;
        case Mode::Check:
            if (changes) {
                QTextStream(stdout) << entry.path << '\n';
                status = 1;
            }
            break;
        case Mode::Write:
            if (changes) {
                const auto written = HTMLDocument{formatted}.write(entry.path);
                if (const auto *error = std::get_if<FileError>(&written)) {
                    QTextStream(stderr) << "larkspur-cli: " << error->message() << '\n';
                    status = 2;
                }
            }
            break;
        }
    }
    std::fflush(stdout);
    // A failed write weighs most, then a page left alone, then a page that would change.
    return tooDeep && status != 2 ? TooDeepStatus : status;
}
