#include "Commands.h"

#include "EditorCore/HTMLFormatter.h"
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

// The status of a run that met a damaged UTF-8 file and refused it.
constexpr int DamagedStatus = 3;

void writeOut(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
}

// The text in the file's own line breaks, as it would be saved.
void printFormatted(const HTMLDocument &document, const QString &formatted)
{
    writeOut(SavedTextEncoder(document.lineBreaks).encode(formatted));
}

// A file that is UTF-8 apart from a few stray bytes would lose those bytes to U+FFFD: it is
// refused rather than written, printed or judged.
bool refuseDamaged(const HTMLDocument &document, const QString &name)
{
    if (document.invalidBytes == 0)
        return false;
    QTextStream(stderr) << "larkspur-cli: " << name << ": not valid UTF-8 (" << document.invalidBytes
                        << " invalid bytes); left alone\n";
    return true;
}

int formatStdin(Mode mode)
{
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) {
        QTextStream(stderr) << "larkspur-cli: cannot read standard input\n";
        return 2;
    }
    const HTMLDocument document = HTMLDocument::fromBytes(in.readAll());
    if (refuseDamaged(document, u"<stdin>"_s))
        return DamagedStatus;
    const std::optional<QString> formatted = formatOrRefuse(document.text, u"<stdin>"_s);
    if (!formatted)
        return TooDeepStatus;
    if (mode == Mode::Check) {
        if (*formatted == document.text)
            return 0;
        QTextStream(stdout) << "<stdin>\n";
        return 1;
    }
    printFormatted(document, *formatted);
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
    struct Entry { QString path; HTMLDocument document; };
    QList<Entry> entries;
    bool failed = false;
    bool damaged = false;
    for (const QString &path : files) {
        auto result = HTMLDocument::read(path);
        if (const auto *error = std::get_if<FileError>(&result)) {
            QTextStream(stderr) << "larkspur-cli: " << error->message() << '\n';
            failed = true;
            continue;
        }
        if (refuseDamaged(std::get<HTMLDocument>(result), path))
            damaged = true;
        entries.append({path, std::get<HTMLDocument>(std::move(result))});
    }
    if (failed)
        return 2;
    if (damaged)
        return DamagedStatus;

    int status = 0;
    bool tooDeep = false;
    for (const Entry &entry : entries) {
        const std::optional<QString> result = formatOrRefuse(entry.document.text, entry.path);
        if (!result) {
            tooDeep = true;
            continue;
        }
        const QString &formatted = *result;
        const bool changes = formatted != entry.document.text;
        switch (mode) {
        case Mode::Print:
            printFormatted(entry.document, formatted);
            break;
        case Mode::Check:
            if (changes) {
                QTextStream(stdout) << entry.path << '\n';
                status = 1;
            }
            break;
        case Mode::Write:
            if (changes) {
                HTMLDocument document = entry.document;
                document.text = formatted;
                const auto written = document.write(entry.path);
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
