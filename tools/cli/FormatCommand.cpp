#include "Commands.h"

#include "EditorCore/CodeFormatter.h"
#include "EditorCore/HTMLFormatter.h"
#include "LarkspurDocument/DocumentWriter.h"
#include "LarkspurDocument/HTMLDocument.h"

#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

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
    QTextStream(stderr) << "larkspur-cli: " << TextDecoding::readableFileName(name) << ": " << TooDeepReason
                        << "; left alone\n";
}

// What formatting one document came to. Failed: the result could not be written.
enum class Outcome { Unchanged, Changed, TooDeep, Failed };

// Writes formatted pieces to standard output as the file would be saved.
class Printer
{
public:
    explicit Printer(LineBreakStyle style) : m_encoder(style) { }
    bool operator()(QStringView piece)
    {
        m_bytes.truncate(0); // keeps the buffer for the next piece
        m_encoder.encode(piece, m_bytes);
        return writeOut(m_bytes);
    }

private:
    SavedTextEncoder m_encoder;
    QByteArray m_bytes;
};

// Prints the formatted text in the document's own line breaks, as it would be saved.
Outcome print(const HTMLDocument &document, SourceLanguage language)
{
    Printer printer(document.lineBreaks);
    const auto done =
        CodeFormatter::formatTo(document.text, language, PieceSize, [&](QStringView piece) { return printer(piece); });
    if (!done)
        return Outcome::TooDeep;
    return *done ? Outcome::Changed : Outcome::Failed;
}

// A regular file's bytes, mapped instead of read, so that they are never copied: printing
// decodes them straight into the formatter's own form, and their pages are given back as soon as
// they are decoded.
class MappedFile
{
public:
    // Not mapped (and read the usual way instead) when the file claims no bytes, which some
    // files of the system claim whatever they hold, or the system refuses to map it.
    static std::variant<MappedFile, FileError> open(const QString &path)
    {
        std::variant<HTMLDocument::OpenFile, FileError> opened = HTMLDocument::openRegularFile(path);
        if (auto *error = std::get_if<FileError>(&opened))
            return std::move(*error);
        const auto [fd, size] = std::get<HTMLDocument::OpenFile>(opened);
        MappedFile file;
        if (size > 0) {
            void *data = mmap(nullptr, std::size_t(size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (data != MAP_FAILED) {
                file.m_data = data;
                file.m_size = qsizetype(size);
            }
        }
        ::close(fd);
        return file;
    }

    MappedFile() = default;
    MappedFile(MappedFile &&other) noexcept
        : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0))
    { }
    MappedFile &operator=(MappedFile &&other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        return *this;
    }
    ~MappedFile() { release(); }

    bool mapped() const { return m_data != nullptr; }
    QByteArrayView bytes() const { return QByteArrayView(static_cast<const char *>(m_data), m_size); }
    void release()
    {
        if (m_data)
            munmap(m_data, std::size_t(m_size));
        m_data = nullptr;
        m_size = 0;
    }

private:
    void *m_data = nullptr;
    qsizetype m_size = 0;
};

// Prints the formatted text of UTF-8 bytes, decoded straight into the formatter; nothing when
// they are not strictly UTF-8. `release` is called once the bytes have been read.
std::optional<Outcome> printUtf8(QByteArrayView bytes, const std::function<void()> &release)
{
    const auto outcome = HTMLFormatter::formatUtf8To(
        bytes, PieceSize, [&](LineBreakStyle) { release(); }, writeOut);
    switch (outcome) {
    case HTMLFormatter::Utf8Outcome::NotUtf8:
        return std::nullopt;
    case HTMLFormatter::Utf8Outcome::TooLong:
        return Outcome::TooDeep;
    case HTMLFormatter::Utf8Outcome::Stopped:
        return Outcome::Failed;
    case HTMLFormatter::Utf8Outcome::Done:
        break;
    }
    return Outcome::Changed;
}

// Whether formatting changes the text; stops at the first difference.
Outcome check(const QString &text, SourceLanguage language)
{
    qsizetype same = 0;
    bool differs = false;
    const auto done = CodeFormatter::formatTo(text, language, PieceSize, [&](QStringView piece) {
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
Outcome write(const HTMLDocument &document, const QString &path, SourceLanguage language)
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
    const auto done = CodeFormatter::formatTo(text, language, PieceSize, [&](QStringView piece) {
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
        else if (!std::get<SaveReport>(committed).ownershipKept)
            QTextStream(stderr) << "larkspur-cli: warning: " << TextDecoding::readableFileName(path)
                                << ": saved, but its owner or group could not be kept (it now belongs to you)\n";
    }
    if (!error)
        return Outcome::Changed;
    QTextStream(stderr) << "larkspur-cli: " << TextDecoding::readableFileName(error->message()) << '\n';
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
    QTextStream(stderr) << "larkspur-cli: " << TextDecoding::readableFileName(name) << ": not valid UTF-8 ("
                        << document.invalidBytes << (document.invalidBytes == 1 ? " invalid byte" : " invalid bytes")
                        << "); left alone\n";
    return true;
}

// The language of a --language value: css, js (or javascript) or html.
std::optional<SourceLanguage> languageNamed(const QString &name)
{
    if (name == "css"_L1)
        return SourceLanguage::Css;
    if (name == "js"_L1 || name == "javascript"_L1)
        return SourceLanguage::JavaScript;
    if (name == "html"_L1)
        return SourceLanguage::Html;
    return std::nullopt;
}

// The formatter a file goes to by its name: style sheets and scripts to their own, every other
// file (PHP pages too) to the page formatter.
SourceLanguage formattingLanguageOf(const QString &path)
{
    const SourceLanguage language = sourceLanguageOfFile(path);
    return language == SourceLanguage::Php ? SourceLanguage::Html : language;
}

int formatStdin(Mode mode, SourceLanguage language)
{
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) {
        QTextStream(stderr) << "larkspur-cli: cannot read standard input\n";
        return 2;
    }
    QByteArray bytes = in.readAll();
    std::optional<Outcome> outcome;
    if (mode == Mode::Print && language == SourceLanguage::Html)
        outcome = printUtf8(bytes, [&bytes] { bytes = QByteArray(); });
    if (!outcome) {
        const HTMLDocument document = HTMLDocument::fromBytes(bytes);
        if (refuseDamaged(document, u"<stdin>"_s))
            return DamagedStatus;
        outcome = mode == Mode::Check ? check(document.text, language) : print(document, language);
    }
    int status = 0;
    if (outcome == Outcome::TooDeep) {
        sayTooDeep(u"<stdin>"_s);
        status = TooDeepStatus;
    } else if (mode == Mode::Check && outcome == Outcome::Changed) {
        QTextStream(stdout) << "<stdin>\n";
        status = 1;
    }
    return flushOut() ? status : 2;
}

} // namespace

int runFormat(const QStringList &arguments)
{
    Mode mode = Mode::Print;
    QStringList files;
    std::optional<SourceLanguage> language;
    bool optionsEnded = false;
    for (qsizetype a = 0; a < arguments.size(); ++a) {
        const QString &argument = arguments[a];
        if (!optionsEnded && argument == "--"_L1) {
            optionsEnded = true;
        } else if (!optionsEnded && (argument == "--language"_L1 || argument.startsWith("--language="_L1))) {
            const bool joined = argument.size() > 10;
            if (!joined && a + 1 == arguments.size()) {
                QTextStream(stderr) << "larkspur-cli: --language needs css, js or html\n";
                return 2;
            }
            const QString name = joined ? argument.mid(11) : arguments[++a];
            language = languageNamed(name);
            if (!language) {
                QTextStream(stderr) << "larkspur-cli: unknown language " << name << " (css, js or html)\n";
                return 2;
            }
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
        return formatStdin(mode, language.value_or(SourceLanguage::Html));
    }

    // Read every file before touching any, so that one bad name changes nothing. Files to print
    // are mapped; one that is not UTF-8 is decoded here when others are to be printed, so that
    // a damaged one among them stops the run before anything is printed.
    struct Entry
    {
        QString path;
        std::optional<HTMLDocument> document;
        MappedFile mapped;
        SourceLanguage language;
    };
    std::vector<Entry> entries;
    bool failed = false;
    bool damaged = false;
    const auto unreadable = [&failed](const FileError &error) {
        QTextStream(stderr) << "larkspur-cli: " << TextDecoding::readableFileName(error.message()) << '\n';
        failed = true;
    };
    for (const QString &path : files) {
        Entry entry{path, std::nullopt, {}, language ? *language : formattingLanguageOf(path)};
        // Only pages are decoded straight into their formatter.
        if (mode == Mode::Print && entry.language == SourceLanguage::Html) {
            auto mapped = MappedFile::open(path);
            if (const auto *error = std::get_if<FileError>(&mapped)) {
                unreadable(*error);
                continue;
            }
            entry.mapped = std::get<MappedFile>(std::move(mapped));
            if (entry.mapped.mapped() && files.size() > 1 && !TextDecoding::isUtf8(entry.mapped.bytes())) {
                entry.document = HTMLDocument::fromBytes(entry.mapped.bytes());
                entry.mapped.release();
            }
        }
        if (!entry.mapped.mapped() && !entry.document) {
            auto result = HTMLDocument::read(path);
            if (const auto *error = std::get_if<FileError>(&result)) {
                unreadable(*error);
                continue;
            }
            entry.document = std::get<HTMLDocument>(std::move(result));
        }
        if (entry.document && refuseDamaged(*entry.document, path))
            damaged = true;
        entries.push_back(std::move(entry));
    }
    if (failed)
        return 2;
    if (damaged)
        return DamagedStatus;

    int status = 0;
    bool tooDeep = false;
    for (Entry &entry : entries) {
        std::optional<Outcome> printed;
        if (entry.mapped.mapped()) {
            printed = printUtf8(entry.mapped.bytes(), [&entry] { entry.mapped.release(); });
            if (!printed) {
                // Only a lone file gets here: judged now, since nothing has been printed.
                entry.document = HTMLDocument::fromBytes(entry.mapped.bytes());
                entry.mapped.release();
                if (refuseDamaged(*entry.document, entry.path))
                    return DamagedStatus;
            }
        }
        Outcome outcome = Outcome::Unchanged;
        switch (mode) {
        case Mode::Print:
            outcome = printed ? *printed : print(*entry.document, entry.language);
            break;
        case Mode::Check:
            outcome = check(entry.document->text, entry.language);
            if (outcome == Outcome::Changed) {
                QTextStream(stdout) << TextDecoding::readableFileName(entry.path) << '\n';
                status = std::max(status, 1);
            }
            break;
        case Mode::Write:
            outcome = write(*entry.document, entry.path, entry.language);
            break;
        }
        if (outcome == Outcome::TooDeep) {
            sayTooDeep(entry.path);
            tooDeep = true;
        }
        if (outcome == Outcome::Failed) {
            status = 2;
            // Standard output that refused one page would lose the pages after it too.
            if (mode == Mode::Print)
                break;
        }
    }
    if (!flushOut())
        status = 2;
    // A failed write weighs most, then a page left alone, then a page that would change.
    return tooDeep && status != 2 ? TooDeepStatus : status;
}
