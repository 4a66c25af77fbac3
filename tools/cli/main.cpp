// larkspur-cli: Larkspur's text engine on the command line.

#include "Commands.h"

#include "EditorCore/TextDecoding.h"
#include "LarkspurDocument/DocumentWriter.h"

#include <QCoreApplication>
#include <QTextStream>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {
const char usage[] = "Usage: larkspur-cli format [--check | --write] [--language css|js|html] [FILE...]\n"
                     "       larkspur-cli batch\n"
                     "\n"
                     "format   Formats pages, style sheets and scripts as the editor's formatter does, each by\n"
                     "         its name (.css, .js, .mjs, .cjs; every other name is a page), or all as the\n"
                     "         --language given (standard input is a page without it). Without FILE, reads standard\n"
                     "         input and writes the result to standard output; with FILEs, prints their formatted\n"
                     "         texts. --write rewrites the files that change; --check lists them and exits 1 if any.\n"
                     "         A file that cannot be read is named on standard error, exit status 2, and no file\n"
                     "         is touched. A file or standard output that cannot be written: exit status 2 too,\n"
                     "         with the reason on standard error. A file that is UTF-8 apart from a few invalid\n"
                     "         bytes is refused like an unreadable one, with exit status 3. A page nested too\n"
                     "         deeply to format is named on standard error and left alone, exit status 4. Line\n"
                     "         breaks are kept: a CR LF (or CR) file formats like its LF form and is written with\n"
                     "         CR LF (or CR) throughout; a mixed file takes its most frequent kind.\n"
                     "batch    Answers one JSON request per line of standard input with one JSON line on standard\n"
                     "         output (ops: tokenize, indent, format, decode, encode, merge, site, request,\n"
                     "         mime, localRefs, isNewer).\n";
}

int main(int argc, char *argv[])
{
    // A write past the file size limit then fails with EFBIG, reported like a full disk, instead
    // of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"larkspur-cli"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(LARKSPUR_VERSION));

    // File names are bytes: each argument is read without loss (QCoreApplication::arguments()
    // would turn bytes that are not UTF-8 into U+FFFD and reach another file).
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(TextDecoding::fileName(QByteArrayView(argv[i])));
    // Temporary files of saves that a kill cut short go before anything else is saved.
    DocumentWriter::removeLeftovers();
    const QString command = arguments.isEmpty() ? QString() : arguments.takeFirst();
    if (command == "format"_L1)
        return runFormat(arguments);
    if (command == "batch"_L1 && arguments.isEmpty())
        return runBatch();
    if (command == "--version"_L1) {
        QTextStream(stdout) << "larkspur-cli " << QCoreApplication::applicationVersion() << '\n';
        return 0;
    }
    const bool help = command == "--help"_L1 || command == "-h"_L1;
    QTextStream(help ? stdout : stderr) << usage;
    return help ? 0 : 2;
}
