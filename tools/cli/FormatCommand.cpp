#include "Commands.h"

#include "EditorCore/HTMLFormatter.h"
#include "LarkspurDocument/DocumentWriter.h"
#include "LarkspurDocument/HTMLDocument.h"

#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

enum class Mode { Print, Check, Write };

// The status of a run that met a page whose formatted text would be too long to hold (absurd
// nesting): that file is left alone and nothing is printed for it.
constexpr int TooDeepStatus = 4;

// The formatted text goes out in pieces of this many code units or a little more, so that it is
// never held whole (see HTMLFormatter::formatTo).
constexpr qsizetype PieceSize = qsizetype(1) << 16;

void sayTooDeep(const QString &name)
{
    QTextStream(stderr) << "larkspur-cli: " << name
                        << ": nested too deeply to format (the result would not fit in memory); left alone\n";
}

// What formatting one document came to.
enum class Outcome { Unchanged, Changed, TooDeep, Failed };

// Prints the formatted text in the document's own line breaks, as it would be saved.
Outcome print(const HTMLDocument &document)
{
    SavedTextEncoder encoder(document.lineBreaks);
    QByteArray bytes;
    const auto done = HTMLFormatter::formatTo(document.text, PieceSize, [&](QStringView piece) {
        bytes.clear();
        encoder.encode(piece, bytes);
        std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
        return true;
    });
    return done ? Outcome::Changed : Outcome::TooDeep;
}

// Whether formatting changes the text; stops at the first difference.
Outcome check(const QString &text)
{
    qsizetype same = 0;
    bool differs = false;
    const auto done = HTMLFormatter::formatTo(text, PieceSize, [&](QStringView piece) {
        differs = QStringView(text).mid(same, piece.size()) != piece;
        same += piece.size();
        return !differs;
    });
    if (!done)
        return Outcome::TooDeep;
    return differs || same != text.size() ? Outcome::Changed : Outcome::Unchanged;
}

// Rewrites the file when formatting changes it. Nothing is written while the result equals the
// text; at the first difference the save file is opened, takes the equal part from the text and
// then the rest as it is made, and replaces the file once complete (see DocumentWriter).
Outcome write(const HTMLDocument &document, const QString &path)
{
    const QString &text = document.text;
    std::optional<DocumentWriter> writer;
    std::optional<FileError> error;
    qsizetype same = 0; // the output so far, while it equals the text
    const auto startWriting = [&] {
        writer.emplace(path, document.lineBreaks);
        error = writer->open();
        if (!error && !writer->write(QStringView(text).left(same)))
            error = writer->error();
        return !error;
    };
    const auto done = HTMLFormatter::formatTo(text, PieceSize, [&](QStringView piece) {
        if (!writer) {
            if (QStringView(text).mid(same, piece.size()) == piece) {
                same += piece.size();
                return true;
            }
            if (!startWriting())
                return false;
        }
        if (!writer->write(piece))
            error = writer->error();
        return !error;
    });
    if (!done)
        return Outcome::TooDeep;
    if (!writer && same == text.size())
        return Outcome::Unchanged;
    // Here the result was written in full, or it is the text cut short.
    if (!error && (writer || startWriting())) {
        auto committed = writer->commit();
        if (auto *failure = std::get_if<FileError>(&committed))
            error = std::move(*failure);
    }
    if (!error)
        return Outcome::Changed;
    QTextStream(stderr) << "larkspur-cli: " << error->message() << '\n';
    return Outcome::Failed;
}

// The status of a run that met a damaged UTF-8 file and refused it.
constexpr int DamagedStatus = 3;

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
    const Outcome outcome = mode == Mode::Check ? check(document.text) : print(document);
    if (outcome == Outcome::TooDeep) {
        sayTooDeep(u"<stdin>"_s);
        return TooDeepStatus;
    }
    if (mode == Mode::Check && outcome == Outcome::Changed) {
        QTextStream(stdout) << "<stdin>\n";
        return 1;
    }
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
    struct Entry
    {
        QString path;
        HTMLDocument document;
    };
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
        Outcome outcome = Outcome::Unchanged;
        switch (mode) {
        case Mode::Print:
            outcome = print(entry.document);
            break;
        case Mode::Check:
            outcome = check(entry.document.text);
            if (outcome == Outcome::Changed) {
                QTextStream(stdout) << entry.path << '\n';
                status = std::max(status, 1);
            }
            break;
        case Mode::Write:
            outcome = write(entry.document, entry.path);
            if (outcome == Outcome::Failed)
                status = 2;
            break;
        }
        if (outcome == Outcome::TooDeep) {
            sayTooDeep(entry.path);
            tooDeep = true;
        }
    }
    std::fflush(stdout);
    // A failed write weighs most, then a page left alone, then a page that would change.
    return tooDeep && status != 2 ? TooDeepStatus : status;
}
