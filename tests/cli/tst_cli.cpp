/*
 * Runs the built command-line tool as a child process and checks its exit status, its output, its
 * error text and the files it leaves behind. A test gets a fresh folder from init, puts pages
 * there with write, starts the tool through runCli, runCliOnFile or a QProcess of its own, and
 * looks at the pages again with read. The home in m_home is shared by the tests and reaches the
 * tool through the environment. The statuses expected here are 0 for success, 1 when --check finds
 * something to change, 2 for usage, reading and writing errors, 3 for damaged UTF-8 and 4 for
 * nesting beyond the bound.
 */
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include "TestSupport/IsolatedHome.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The outcome of one run. Status -1 stands for a tool that did not start, did not end in time or
// crashed; an exit code on Unix lies between 0 and 255, so -1 cannot be mistaken for one the tool
// chose.
struct Run
{
    int status = -1;
    QByteArray out, err;
};

// What the tool started as `process` printed once it has finished.
Run finished(QProcess &process)
{
    // Also false when the process never started, which is why runCliOnFile needs no check of its
    // own for that. After a timeout the caller's QProcess goes out of scope and kills the tool.
    if (!process.waitForFinished(60000))
        return {};
    // exitCode() means something only after a normal exit, so a crash is turned into -1; what the
    // tool printed before it is still kept.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

// Starts the tool with `input` on standard input and waits for its end. An empty `dir` leaves it
// in the test program's own working folder.
Run runCli(const QStringList &arguments, const QByteArray &input = {}, const QString &dir = {})
{
    QProcess process;
    if (!dir.isEmpty())
        process.setWorkingDirectory(dir);
    process.start(QStringLiteral(LARKSPUR_CLI), arguments);
    if (!process.waitForStarted())
        return {};
    process.write(input);
    // write() only queues the bytes; the channel closes once they have gone out, which happens
    // while finished() waits. Without the close, a command that reads its input to the end would
    // wait until the time limit.
    process.closeWriteChannel();
    return finished(process);
}

// The same, with standard input read from the file at `inputPath`.
Run runCliOnFile(const QStringList &arguments, const QString &inputPath)
{
    QProcess process;
    // Must come before start(). The tool then has a regular file as its standard input, not a
    // pipe.
    process.setStandardInputFile(inputPath);
    process.start(QStringLiteral(LARKSPUR_CLI), arguments);
    return finished(process);
}

// A small page and its formatted form, with one tab for each level of nesting. Formatting the
// second again must give it back unchanged: the tests use it both as the expected result and as a
// page that needs no work.
const QByteArray unformatted = "<ul><li>a</li></ul>\n";
const QByteArray formatted = "<ul>\n\t<li>a</li>\n</ul>\n";

} // namespace

// Qt Test runs each private slot as a test, apart from init and the _data slots. A slot whose name
// ends in _data fills the table for the slot of the same name, which then runs once for each row.
class TstCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void formatsStandardInput();
    void formatPrintsFiles();
    void writeRewritesOnlyChangedFiles();
    void checkListsFilesThatWouldChange();
    void crLfFilesFormatLikeTheirLfFormAndStayCrLf_data();
    void crLfFilesFormatLikeTheirLfFormAndStayCrLf();
    void fileNamesAreBytes();
    void ownershipThatCannotBeKeptIsWarnedAbout();
    void startRemovesWhatAKilledSaveLeft();
    void damagedUtf8IsRefused_data();
    void damagedUtf8IsRefused();
    void badFileTouchesNothing_data();
    void badFileTouchesNothing();
    void longOutputStreamsInPieces();
    void interruptedWriteKeepsTheOldFile();
    void outputThatCannotBeWrittenFails_data();
    void outputThatCannotBeWrittenFails();
    void pageBeyondTheBoundIsLeftAlone_data();
    void pageBeyondTheBoundIsLeftAlone();
    void batchAnswersOneLinePerRequest();
    void batchAnswersEachRequestBeforeTheNext();
    void batchRefusesFormatBeyondTheBound();
    void batchReadsLongRequestsFromAFile();
    void batchAnswersPreviewAddressing();
    void batchAnswerBytes_data();
    void batchAnswerBytes();
    void batchComparesVersions();
    void usageErrors_data();
    void usageErrors();
    void styleSheetsAndScriptsByTheirNames_data();
    void styleSheetsAndScriptsByTheirNames();
    void languageOptionChoosesTheFormatter_data();
    void languageOptionChoosesTheFormatter();
    void scriptKeepsItsLineBreaksAndItsText();
    void scriptBeyondTheBoundIsLeftAlone();

private:
    TestSupport::IsolatedHome m_home; // the tool's claims on temporary names go there
    // Held by pointer so that init can put a new folder in its place; the assignment deletes the
    // previous test's folder with what is in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Creates the file in the test's folder, or empties and refills it, and returns its full path.
    // The QFile is closed on return, so the bytes are out of its buffer before a test starts the
    // tool.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir->filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
        return path;
    }
    // A file that cannot be opened gives an empty array, the same as an empty file, so comparing
    // with a non-empty page also shows that the file is still there.
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// Qt Test calls this before each test function and again before each data row, so pages of one row
// are never seen by the next.
void TstCli::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TstCli::formatsStandardInput()
{
    const Run run = runCli({u"format"_s}, unformatted);
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, formatted);
    // Input is decoded as the editor opens files: here Windows-1252.
    const Run legacy = runCli({u"format"_s},
                              "<p>Gr\xFC\xDF"
                              "e</p>"_ba);
    // The bytes FC and DF come out as the UTF-8 pairs C3 BC and C3 9F, and no line feed is added
    // where the input ends without one. The literal is split before the "e" because a hex escape
    // takes in as many hex digits as follow it.
    QCOMPARE(legacy.out,
             "<p>Gr\xC3\xBC\xC3\x9F"
             "e</p>"_ba);
}

void TstCli::formatPrintsFiles()
{
    const QString a = write(u"a.html"_s, unformatted);
    const QString b = write(u"b.html"_s, formatted);
    const Run run = runCli({u"format"_s, a, b});
    QCOMPARE(run.status, 0);
    // The pages follow each other directly, with no name or separator between them: the first
    // formatted, the second as it was.
    QCOMPARE(run.out, formatted + formatted);
    // Without --write the file itself must not change.
    QCOMPARE(read(a), unformatted);
}

void TstCli::writeRewritesOnlyChangedFiles()
{
    const QString changed = write(u"changed.html"_s, unformatted);
    // Already formatted but not UTF-8: left alone, so its encoding survives.
    const QString legacy = write(u"legacy.html"_s, "<p>\xE4</p>\n"_ba);
    const Run run = runCli({u"format"_s, u"--write"_s, changed, legacy});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(read(changed), formatted);
    // Rewritten as UTF-8, the single byte E4 would have become C3 A4.
    QCOMPARE(read(legacy), "<p>\xE4</p>\n"_ba);
}

void TstCli::checkListsFilesThatWouldChange()
{
    const QString changed = write(u"changed.html"_s, unformatted);
    const QString clean = write(u"clean.html"_s, formatted);
    Run run = runCli({u"format"_s, u"--check"_s, changed, clean});
    // One file that would change is enough for status 1. Only that file is listed, by the path it
    // was given, and the one that is already formatted is not mentioned.
    QCOMPARE(run.status, 1);
    QCOMPARE(run.out, changed.toUtf8() + '\n');
    // --check reports and does not write.
    QCOMPARE(read(changed), unformatted);
    run = runCli({u"format"_s, u"--check"_s, clean});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, QByteArray());
}

void TstCli::crLfFilesFormatLikeTheirLfFormAndStayCrLf_data()
{
    QTest::addColumn<QByteArray>("lineBreak");
    QTest::newRow("CR LF") << "\r\n"_ba;
    // A CR-only page was once written with LF.
    QTest::newRow("CR only") << "\r"_ba;
}

void TstCli::crLfFilesFormatLikeTheirLfFormAndStayCrLf()
{
    QFETCH(QByteArray, lineBreak);
    // Takes the bytes by value, so that the replacement works on a copy and the shared constants
    // stay as they are. In the first row "<ul>\n" becomes "<ul>\r\n", in the second "<ul>\r".
    const auto crLf = [&lineBreak](QByteArray bytes) { return bytes.replace("\n", lineBreak); };
    const QString changed = write(u"changed.html"_s, crLf(unformatted));
    const QString clean = write(u"clean.html"_s, crLf(formatted));
    Run run = runCli({u"format"_s, u"--check"_s, changed, clean});
    QCOMPARE(run.status, 1);
    // The clean page differs from the formatted LF text in its line breaks alone, and that must
    // not count as a change.
    QCOMPARE(run.out, changed.toUtf8() + '\n');
    run = runCli({u"format"_s, changed});
    // The result takes up the line breaks of the input, also for the lines that formatting adds:
    // the input has one break, the output three.
    QCOMPARE(run.out, crLf(formatted));
    run = runCli({u"format"_s, u"--write"_s, changed, clean});
    QCOMPARE(run.status, 0);
    QCOMPARE(read(changed), crLf(formatted));
    QCOMPARE(read(clean), crLf(formatted));
}

// A page whose name is not UTF-8 is read and rewritten by its own name, and named readably.
void TstCli::fileNamesAreBytes()
{
    const QByteArray folder = QFile::encodeName(m_dir->path());
    const QByteArray raw = folder + "/bad\xFFname.html";
    // Created with the system call, because a QString cannot carry a lone FF byte through to a
    // file name. O_EXCL makes the call fail if the file is already there.
    const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    QVERIFY(fd >= 0);
    // The "::" is needed: inside the class, the plain name would find the member write().
    QCOMPARE(::write(fd, unformatted.constData(), size_t(unformatted.size())), unformatted.size());
    ::close(fd);
    // Qt cannot see this page under its name, so its removal is not left to QTemporaryDir. The
    // guard also runs when a failed check returns early.
    const auto removeRaw = qScopeGuard([&raw] { unlink(raw.constData()); });
    // The name goes to the tool as bytes, which QProcess would encode as UTF-8.
    const auto run = [&](const QString &mode) {
        QProcess shell;
        // In the shell's command $0 is the tool, $1 the mode and $2 the folder; printf turns octal
        // 377 into the byte FF. With exec the tool takes the shell's place, so status and output
        // are the tool's own.
        shell.start(u"sh"_s,
                    {u"-c"_s, u"exec \"$0\" format $1 \"$2/bad$(printf '\\377')name.html\""_s,
                     QStringLiteral(LARKSPUR_CLI), mode, m_dir->path()});
        return finished(shell);
    };
    Run check = run(u"--check"_s);
    QCOMPARE(check.status, 1);
    // EF BF BD is U+FFFD, the replacement character, in UTF-8: the list stays valid UTF-8 although
    // the name is not.
    QCOMPARE(check.out, m_dir->path().toUtf8() + "/bad\xEF\xBF\xBDname.html\n");
    QCOMPARE(run(u"--write"_s).status, 0);
    // No second file with U+FFFD in its name, nor anything else Qt can see (the page itself it
    // cannot, for its name).
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QFile written;
    const int in = ::open(raw.constData(), O_RDONLY);
    // The descriptor is tested first, so open() never gets a negative one. AutoCloseHandle hands
    // it over to the QFile, which closes it.
    QVERIFY(in >= 0 && written.open(in, QIODevice::ReadOnly, QFile::AutoCloseHandle));
    QCOMPARE(written.readAll(), formatted);
}

void TstCli::ownershipThatCannotBeKeptIsWarnedAbout()
{
    if (geteuid() != 0)
        QSKIP("needs a file of another user, which only root can set up");
    // Root's page, writable by all, in a folder everyone may write: nobody can replace it but not
    // give the new file to root.
    QCOMPARE(chmod(QFile::encodeName(m_dir->path()).constData(), 0777), 0);
    const QString page = write(u"page.html"_s, unformatted);
    // chmod sets the mode exactly, whereas the mode of a newly created file is narrowed by the
    // umask.
    QCOMPARE(chmod(QFile::encodeName(page).constData(), 0666), 0);
    QProcess process;
    // Runs in the child between fork and exec, so only the tool loses root's rights. The group has
    // to change first, because after setuid the process may no longer change it. _exit leaves
    // without running the clean-up of the copied test program, and its status 100 makes the check
    // for 0 below fail.
    process.setChildProcessModifier([] {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(100);
    });
    process.start(QStringLiteral(LARKSPUR_CLI), {u"format"_s, u"--write"_s, page});
    const Run run = finished(process);
    // The lost ownership is a warning and not a failure: the page is written and the status stays
    // 0.
    QCOMPARE(run.status, 0);
    QVERIFY2(run.err.contains(page.toUtf8() + ": saved, but its owner or group could not be kept"),
             run.err.constData());
    QCOMPARE(read(page), formatted);
}

// A save killed part-way on a file system without unnamed files leaves a claimed temporary file;
// the next start of the tool removes it, whatever the command.
void TstCli::startRemovesWhatAKilledSaveLeft()
{
    const QString page = write(u"page.html"_s, unformatted);
    // The leftover holds the first five bytes of the result, "<ul>" and a line feed, like a save
    // that was stopped early.
    const QString leftover = write(u".page.html.larkspur-k1ll3d.tmp"_s, formatted.left(5));
    // The state folder of the isolated home, which the tool finds through the environment it
    // inherits. The folder is made here because the tool may not have run yet.
    const QString claims = m_home.path() + u"/state/Larkspur/saves"_s;
    QVERIFY(QDir().mkpath(claims));
    QFile claim(claims + u"/999999-k1ll3d.claim"_s);
    QVERIFY(claim.open(QIODevice::WriteOnly));
    // The claim holds the path of the temporary file as bytes, ended by a line feed. It is closed
    // before the tool starts, since until then the text may still sit in the QFile's buffer.
    claim.write(QFile::encodeName(leftover) + '\n');
    claim.close();
    // --version has no page to save, so the removal can only come from the start itself.
    QCOMPARE(runCli({u"--version"_s}).status, 0);
    // Hidden is needed for the leftover to show up at all, as its name begins with a dot.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"page.html"_s});
    QVERIFY(!claim.exists());
    QCOMPARE(read(page), unformatted);
}

void TstCli::damagedUtf8IsRefused_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("--write") << u"--write"_s;
    QTest::newRow("--check") << u"--check"_s;
    // The empty mode stands for a run without a flag.
    QTest::newRow("printing") << QString();
}

void TstCli::damagedUtf8IsRefused()
{
    QFETCH(QString, mode);
    // UTF-8 with one stray byte: written back, every "ü" would survive but the byte would not.
    const QByteArray damaged = "<ul><li>gr\xC3\xBC\xC3\x9F"
                               "e \xFF</li></ul>\n";
    const QString file = write(u"damaged.html"_s, damaged);
    const QString good = write(u"good.html"_s, unformatted);
    QStringList arguments{u"format"_s};
    if (!mode.isEmpty())
        arguments << mode;
    // The good page comes first on purpose. It is neither printed nor rewritten below, so the tool
    // has to look at all the files before it acts on one of them. Unlike the lone bytes in
    // formatsStandardInput, which are read as Windows-1252, this text also holds valid UTF-8
    // sequences, C3 BC and C3 9F.
    const Run run = runCli(arguments << good << file);
    QCOMPARE(run.status, 3);
    QVERIFY2(run.err.contains(file.toUtf8() + ": not valid UTF-8 (1 invalid byte); left alone"), run.err.constData());
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(read(file), damaged);
    QCOMPARE(read(good), unformatted);
    QCOMPARE(runCli({u"format"_s}, damaged).status, 3);
    // The appended FE makes two invalid bytes with the FF inside, which also brings out the plural
    // of the message. Standard input goes by the name <stdin>.
    const Run two = runCli({u"format"_s}, damaged + "\xFE");
    QVERIFY2(two.err.contains("<stdin>: not valid UTF-8 (2 invalid bytes)"), two.err.constData());
}

void TstCli::badFileTouchesNothing_data()
{
    QTest::addColumn<QString>("bad");
    QTest::newRow("missing") << u"missing.html"_s;
    QTest::newRow("a folder") << u"folder"_s;
    // Reading /dev/zero never reaches an end, so the tool has to turn it down without trying to
    // read it whole.
    QTest::newRow("a device") << u"/dev/zero"_s;
}

void TstCli::badFileTouchesNothing()
{
    QFETCH(QString, bad);
    QDir(m_dir->path()).mkdir(u"folder"_s);
    const QString good = write(u"good.html"_s, unformatted);
    // QTemporaryDir::filePath takes relative names only, so the device's absolute path is used as
    // it stands.
    const QString badPath = bad.startsWith(u'/') ? bad : m_dir->filePath(bad);
    const Run run = runCli({u"format"_s, u"--write"_s, good, badPath});
    QCOMPARE(run.status, 2);
    QVERIFY2(run.err.contains(badPath.toUtf8()), run.err.constData());
    // The good page comes before the bad one and would have been rewritten if the tool saved each
    // file as it went along.
    QCOMPARE(read(good), unformatted);
}

// The result goes out in pieces of some 65,000 code units: a page several pieces long, with a line
// of astral characters longer than a piece, comes out whole, is judged whole and is written whole.
void TstCli::longOutputStreamsInPieces()
{
    // In UTF-16 code units, the short lines before and after make 8000 times 9, or 72,000, each
    // time. The astral characters take two units each, 80,000 in one line. Both are more than one
    // piece, so piece ends fall among short lines and inside the long one, where a cut could split
    // a surrogate pair.
    const QByteArray formattedPage = "<p>a</p>\n"_ba.repeated(8000) + "<p>" + "\xF0\x9F\x8E\xB5"_ba.repeated(40000)
        + "\xC3\xA4</p>\n" + "<p>b</p>\n"_ba.repeated(8000);
    const QString clean = write(u"clean.html"_s, formattedPage);
    Run run = runCli({u"format"_s, clean});
    QCOMPARE(run.status, 0);
    QVERIFY(run.out == formattedPage);
    run = runCli({u"format"_s, u"--check"_s, clean});
    QCOMPARE(run.status, 0);

    // Equal for several pieces, different only at the very end.
    const QString changed = write(u"changed.html"_s, formattedPage + unformatted);
    // The verdict may not be given after the first pieces: up to the added list the page equals
    // its result.
    run = runCli({u"format"_s, u"--check"_s, changed});
    QCOMPARE(run.status, 1);
    run = runCli({u"format"_s, u"--write"_s, changed, clean});
    QCOMPARE(run.status, 0);
    QVERIFY(read(changed) == formattedPage + formatted);
    QVERIFY(read(clean) == formattedPage);
    // The result shorter than the text: equal pieces, then the end comes early.
    const QString trailing = write(u"trailing.html"_s, formattedPage + "  \n  \n");
    // The added lines of spaces are dropped by formatting, so the result is a true beginning of
    // the file. Comparing only the pieces of the result would find no difference.
    run = runCli({u"format"_s, u"--write"_s, trailing});
    QCOMPARE(run.status, 0);
    QVERIFY(read(trailing) == formattedPage);
}

// A save that cannot finish (here the file size limit stops it after some pieces) leaves the old
// file as it was and no stray file beside it.
void TstCli::interruptedWriteKeepsTheOldFile()
{
    // 40,000 lines of 23 bytes make 920,000 bytes, and formatting adds more.
    const QByteArray page = "<ul><li>item</li></ul>\n"_ba.repeated(40000);
    const QString path = write(u"page.html"_s, page);
    QProcess shell;
    // The shell counts the limit in blocks of 512 bytes, some shells in 1024, so it lies at 100 or
    // 200 KiB, far below the size of the result. It applies to the shell and the tool it turns
    // into, not to the test program, which has already written the page.
    shell.start(u"sh"_s,
                {u"-c"_s, u"ulimit -f 200 && exec \"$0\" format --write \"$1\""_s, QStringLiteral(LARKSPUR_CLI), path});
    QVERIFY(shell.waitForFinished(60000));
    // Going past the limit raises SIGXFSZ, which by default ends a process. The tool has to
    // outlive it to report the failure and return 2.
    QCOMPARE(shell.exitCode(), 2);
    QVERIFY2(!shell.readAllStandardError().isEmpty(), "the failure is reported");
    QVERIFY(read(path) == page);
    // Hidden files are listed as well, so a temporary file whose name begins with a dot would be
    // noticed.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"page.html"_s});
}

void TstCli::outputThatCannotBeWrittenFails_data()
{
    QTest::addColumn<QStringList>("arguments"); // "FILE" stands for a page's path
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("input");
    const QByteArray large = unformatted.repeated(20000); // refused while it is being formatted
    // The rows differ in where the output comes from (a file, standard input, the list of --check,
    // a batch answer), in the encoding of the page and in its length, since a short output may
    // meet the error only when it is flushed at the end.
    QTest::newRow("print UTF-8") << QStringList{u"format"_s, u"FILE"_s} << large << QByteArray();
    QTest::newRow("print small") << QStringList{u"format"_s, u"FILE"_s} << unformatted << QByteArray();
    QTest::newRow("print Windows-1252") << QStringList{u"format"_s, u"FILE"_s} << "<p>caf\xE9</p>"_ba.repeated(20000)
                                        << QByteArray();
    QTest::newRow("print standard input") << QStringList{u"format"_s} << QByteArray() << large;
    QTest::newRow("check lists") << QStringList{u"format"_s, u"--check"_s, u"FILE"_s} << unformatted << QByteArray();
    QTest::newRow("batch") << QStringList{u"batch"_s} << QByteArray()
                           << QByteArray(R"({"op":"format","text":"<ul><li>a</li></ul>"})"
                                         "\n");
}

// A full disk behind standard output fails the run with the reason; it does not pass for success.
void TstCli::outputThatCannotBeWrittenFails()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, input);
    const QString path = write(u"page.html"_s, page);
    // The rows are built before init has made the folder, so the path can only be put in here.
    arguments.replaceInStrings(u"FILE"_s, path);
    QProcess shell;
    // Each write to /dev/full fails as on a full disk. The tool is $0 and "$@" passes the
    // remaining arguments on one by one, so paths with spaces stay whole.
    shell.start(u"sh"_s,
                QStringList{u"-c"_s, u"exec \"$0\" \"$@\" > /dev/full"_s, QStringLiteral(LARKSPUR_CLI)} + arguments);
    QVERIFY(shell.waitForStarted());
    shell.write(input);
    shell.closeWriteChannel();
    QVERIFY(shell.waitForFinished(60000));
    // Tells an orderly end from a crash, after which the exit code would mean nothing.
    QCOMPARE(shell.exitStatus(), QProcess::NormalExit);
    QCOMPARE(shell.exitCode(), 2);
    const QByteArray err = shell.readAllStandardError();
    QVERIFY2(err.contains("cannot write to standard output"), err.constData());
    QCOMPARE(read(path), page);
}

void TstCli::pageBeyondTheBoundIsLeftAlone_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QByteArray>("goodAfter"); // the other file, after the run
    QTest::addColumn<QByteArray>("out");
    QTest::newRow("print") << QString() << unformatted << formatted;
    // Just the end of the listed path: the folder in front of it is not known when the rows are
    // built.
    QTest::newRow("check") << u"--check"_s << unformatted << QByteArray("good.html");
    QTest::newRow("write") << u"--write"_s << formatted << QByteArray();
}

// Formatting 100000 nested blocks would take some ten thousand million tabs: that page is named
// and left alone with a status of its own, the others are formatted as usual.
void TstCli::pageBeyondTheBoundIsLeftAlone()
{
    QFETCH(QString, mode);
    QFETCH(QByteArray, goodAfter);
    QFETCH(QByteArray, out);
    const QByteArray deep = "<div>"_ba.repeated(100000) + "x\n";
    const QString deepPath = write(u"deep.html"_s, deep);
    const QString good = write(u"good.html"_s, unformatted);
    QStringList arguments{u"format"_s};
    if (!mode.isEmpty())
        arguments << mode;
    // The deep page comes first, so the result for the good one shows that the tool goes on after
    // a refusal. Damaged UTF-8 is treated differently: there, no file is touched.
    const Run run = runCli(arguments << deepPath << good);
    QCOMPARE(run.status, 4);
    QVERIFY2(run.err.contains(deepPath.toUtf8() + ": nested too deeply"), run.err.constData());
    // Printing expects the formatted page, which brings its own line feed. --check expects a line
    // ending in "good.html", so the line feed is added here. --write expects no output at all.
    QVERIFY2(out.isEmpty() ? run.out.isEmpty() : run.out.endsWith(out + (mode.isEmpty() ? "" : "\n")),
             run.out.constData());
    QCOMPARE(read(deepPath), deep);
    QCOMPARE(read(good), goodAfter);

    // The << above appended the two paths to `arguments` itself; mid cuts them off again, leaving
    // "format" alone or "format --check". With --write the call without files is a usage error, so
    // its outcome is not looked at.
    const Run piped = runCli(arguments.mid(0, mode.isEmpty() ? 1 : 2), deep);
    if (mode != u"--write"_s) {
        QCOMPARE(piped.status, 4);
        QCOMPARE(piped.out, QByteArray());
        QVERIFY(piped.err.contains("<stdin>: nested too deeply"));
    }
}

void TstCli::batchAnswersOneLinePerRequest()
{
    const QByteArray input = R"({"op":"tokenize","text":"<p>"})"
                             "\n"
                             R"({"op":"indent","text":"<div>\n"})"
                             "\n"
                             "not json\n"
                             R"({"op":"format","text":"<ul><li>a</li></ul>"})"
                             "\n"
                             R"({"op":"decode","bytes":"SORsbG8="})"
                             "\n"
                             R"({"op":"encode","text":"ä"})"
                             "\n"
                             R"({"op":"nosuch"})"
                             "\n"
                             R"({"op":"merge","before":"a","after":"b","occurrence":0,"total":1,"source":"<p>a</p>"})"
                             "\n"
                             R"({"op":"merge","before":"x","after":"y","occurrence":0,"total":1,"source":"<p>a</p>"})"
                             "\n"
                             R"({"op":"format","text":5})"; // the last line has no line feed
    // The requests share one run, so an error answer in the middle also has to leave the later
    // ones unharmed.
    const Run run = runCli({u"batch"_s}, input);
    QCOMPARE(run.status, 0);
    QList<QByteArray> lines = run.out.split('\n');
    // Splitting output that ends in a line feed leaves an empty last piece. Taking it off checks
    // that line feed and leaves the answers alone in the list.
    QCOMPARE(lines.takeLast(), QByteArray());
    // Ten requests, ten answers, the broken line and the unfinished last one included: a client
    // can match them by position. The lambda below takes an index without checking it, so the
    // count has to be settled first.
    QCOMPARE(lines.size(), 10);
    auto object = [&](int i) { return QJsonDocument::fromJson(lines[i]).object(); };

    // A span is start, length and kind: in "<p>" the tag's "<p" covers 0 and 1, and ">" is one
    // character at 2.
    QCOMPARE(object(0).value("spans"_L1).toArray(),
             (QJsonArray{QJsonArray{0, 2, u"tag"_s}, QJsonArray{2, 1, u"tag"_s}}));
    QCOMPARE(object(1).value("indent"_L1).toString(), u"\t"_s);
    QVERIFY(object(2).contains("error"_L1));
    QCOMPARE(object(3).value("text"_L1).toString(), u"<ul>\n\t<li>a</li>\n</ul>"_s);
    // JSON strings carry text, so bytes travel as Base64: decode takes them that way and encode
    // returns them that way.
    QCOMPARE(object(4).value("text"_L1).toString(), u"H\u00E4llo"_s);
    QCOMPARE(object(5).value("bytes"_L1).toString(), u"w6Q="_s);
    QVERIFY(object(6).value("error"_L1).toString().contains("nosuch"_L1));
    // The one "a" in the text of the source becomes "b"; the tags around it stay.
    QCOMPARE(object(7).value("text"_L1).toString(), u"<p>b</p>"_s);
    QVERIFY(object(8).contains("text"_L1));
    // "x" does not occur in the source. That is an answer with a null text and not an error.
    QVERIFY(object(8).value("text"_L1).isNull());
    // The field is there but holds a number where a string is needed.
    QVERIFY(object(9).contains("error"_L1));
}

// A client that sends a request and waits for its answer before the next gets each answer while
// standard input stays open.
void TstCli::batchAnswersEachRequestBeforeTheNext()
{
    QProcess cli;
    cli.start(QStringLiteral(LARKSPUR_CLI), {u"batch"_s});
    QVERIFY(cli.waitForStarted());
    for (const QByteArray &name : {"one"_ba, "two"_ba}) {
        cli.write(R"({"op":"format","text":")" + name + "\"}\n");
        QByteArray answer;
        // An answer may arrive in several parts, so they are gathered up to the line feed.
        // waitForReadyRead gives up after 30 seconds or when the tool has ended. A tool that kept
        // its answers back until the end of its input would fail the comparison below, as the
        // channel is still open.
        while (!answer.endsWith('\n') && cli.waitForReadyRead(30000))
            answer += cli.readAllStandardOutput();
        QCOMPARE(answer, R"({"text":")" + name + "\"}\n");
    }
    // The end of the input is what ends a batch run, with status 0.
    cli.closeWriteChannel();
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitCode(), 0);
}

// Requests in a file are read in larger pieces than from a pipe: a request far longer than a
// piece, between short ones and before a last line without a line feed, gets the same answers.
// batch refuses format of a page that `format` refuses (exit status 4), with the same reason, and
// goes on.
void TstCli::batchRefusesFormatBeyondTheBound()
{
    // The text needs no JSON escapes, having neither quotes nor backslashes, so it can be put into
    // the request as it is.
    const QByteArray deep = "<div>"_ba.repeated(100000) + "x";
    const Run run = runCli(
        {u"batch"_s}, R"({"op":"format","text":")" + deep + "\"}\n" + R"({"op":"format","text":"<p>a</p>"})" + "\n");
    // A refusal is an answer like others and leaves the batch's own status at 0, where the format
    // command returns 4.
    QCOMPARE(run.status, 0);
    const QList<QByteArray> lines = run.out.split('\n');
    // Two answers and the empty piece after the last line feed.
    QCOMPARE(lines.size(), 3);
    const QJsonObject refused = QJsonDocument::fromJson(lines[0]).object();
    // Shows only the first 200 bytes on failure, as a wrong answer could be very long.
    QVERIFY2(!refused.contains("text"_L1), lines[0].left(200).constData());
    QCOMPARE(refused.value("error"_L1).toString(),
             u"nested too deeply to format (the result would not fit in memory)"_s);
    QCOMPARE(QJsonDocument::fromJson(lines[1]).object().value("text"_L1).toString(), u"<p>a</p>"_s);
    const Run cli = runCli({u"format"_s}, deep);
    QCOMPARE(cli.status, 4);
    QVERIFY(cli.err.contains(refused.value("error"_L1).toString().toUtf8()));
}

void TstCli::batchReadsLongRequestsFromAFile()
{
    // Some 6,800 paragraphs of about 44 bytes, each with its own number, so that a lost or
    // repeated part would alter the text. The doubled backslashes leave JSON escapes in the
    // request; a real line feed would cut it in two.
    QByteArray longText;
    for (int i = 0; longText.size() < 300'000; ++i)
        longText += "<p class=\\\"c" + QByteArray::number(i) + "\\\">Absatz &amp; \\u00e4</p>\\n";
    const QByteArray input = R"({"op":"indent","text":"<div>\n"})"
                             "\n"
                             R"({"op":"tokenize","text":")"
        + longText + "\"}\n" + R"({"op":"format","text":"<ul><li>a</li></ul>"})";
    QTemporaryDir dir;
    QFile file(dir.filePath(u"requests.jsonl"_s));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(input) == input.size());
    file.close();

    const Run fromFile = runCliOnFile({u"batch"_s}, file.fileName());
    const Run piped = runCli({u"batch"_s}, input);
    QCOMPARE(fromFile.status, 0);
    // The run through the pipe serves as the reference: how the input is cut into pieces must not
    // show in the answers.
    QCOMPARE(fromFile.out, piped.out);
    const QList<QByteArray> lines = fromFile.out.split('\n');
    QCOMPARE(lines.size(), 4);
    // At least two spans for most paragraphs, which a request cut short after its first piece
    // would not reach.
    QVERIFY(QJsonDocument::fromJson(lines[1]).object().value("spans"_L1).toArray().size() > 10'000);
    QCOMPARE(QJsonDocument::fromJson(lines[2]).object().value("text"_L1).toString(), u"<ul>\n\t<li>a</li>\n</ul>"_s);
}

// The exact bytes of answers: escaping as QJsonDocument's compact form, fields by name, and the
// same answer whether a request is read directly or, being unusual, by QJsonDocument.
void TstCli::batchAnswerBytes_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("escapes and UTF-8") << QByteArray(R"({"op":"decode","bytes":"IlwBH38ICAoNCcOk4oKs8J+OtQ=="})")
                                       << QByteArray(R"({"text":"\"\\\u0001\u001f)"
                                                     "\x7F"
                                                     R"(\b\b\n\r\t)"
                                                     "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x8E\xB5"
                                                     R"("})");
    // Half of a surrogate pair has no UTF-8 form, so it keeps its escape. The other two escapes
    // come out as the plain characters they stand for.
    QTest::newRow("lone surrogate, escaped input") << QByteArray(R"({"op":"format","text":"\ud800x\u00e4\/"})")
                                                   << QByteArray(R"({"text":"\ud800x)"
                                                                 "\xC3\xA4"
                                                                 R"(/"})");
    // D83C and DFB5 combine to 10000 + (3C << 10) + 3B5 = 1F3B5 in hex, one character of four
    // UTF-8 bytes. The hex digits may be in either case.
    QTest::newRow("a character beyond the first plane, escaped as a pair")
        << QByteArray(R"({"op":"format","text":"\uD83C\udfb5 \u00e4"})")
        << QByteArray("{\"text\":\"\xF0\x9F\x8E\xB5 \xC3\xA4\"}");
    // The second escape is "A" and no low surrogate, so the first stays alone and the "A" must not
    // be swallowed with it.
    QTest::newRow("a high surrogate before another escape")
        << QByteArray(R"({"op":"format","text":"\ud83d\u0041"})") << QByteArray(R"({"text":"\ud83dA"})");
    QTest::newRow("plain request") << QByteArray(R"({"op":"indent","text":"<div>"})")
                                   << QByteArray(R"({"indent":"\t"})");
    // The field "x" means nothing to the command, but its nested value has to be read past to
    // reach the end of the request.
    QTest::newRow("nested values are read too")
        << QByteArray(R"({"op":"indent","text":"<div>","x":[1,{"a":2}]})") << QByteArray(R"({"indent":"\t"})");
    // The answer has no white space whatever the request had, and its fields are in alphabetical
    // order. The ending .CSS counts in capitals too.
    QTest::newRow("white space around everything")
        << QByteArray(R"( { "op" : "mime" , "path" : "a.CSS" } )")
        << QByteArray(R"({"contentType":"text/css; charset=utf-8","mime":"text/css"})");
    // JSON does not tell 0.0 from 0, so a number without a fractional part passes as an integer.
    QTest::newRow("a whole number written as a fraction")
        << QByteArray(R"({"op":"merge","before":"a","after":"b","occurrence":0.0,"total":1,"source":"<p>a</p>"})")
        << QByteArray(R"({"text":"<p>b</p>"})");
    // 0.5 is not rounded: it is treated like a missing field, and the error names the field.
    QTest::newRow("a fraction is no integer")
        << QByteArray(R"({"op":"merge","before":"a","after":"b","occurrence":0.5,"total":1,"source":"<p>a</p>"})")
        << QByteArray(R"({"error":"missing integer field \"occurrence\""})");
    // Positions count the characters of the decoded text, <p a="1">, and not the backslashes of
    // the request. The space at 2 and the equals sign at 4 belong to no span.
    QTest::newRow("tokenize") << QByteArray(R"({"op":"tokenize","text":"<p a=\"1\">"})")
                              << QByteArray(R"({"spans":[[0,2,"tag"],[3,1,"attribute"],[5,3,"string"],[8,1,"tag"]]})");
}

void TstCli::batchAnswerBytes()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);
    const Run run = runCli({u"batch"_s}, request + '\n');
    QCOMPARE(run.status, 0);
    // Compares whole bytes and not parsed JSON, which would hide differences in escaping and field
    // order.
    QCOMPARE(run.out, answer + '\n');
}

void TstCli::batchAnswersPreviewAddressing()
{
    // Resolved once here, so that paths in the answers can be compared as text even where the
    // temporary folder is reached through a link.
    const QString root = QDir(m_dir->path()).canonicalPath();
    // Only the folders are made. The pages and style sheets named below do not exist, so the
    // expected answers rest on the paths alone.
    QVERIFY(QDir(root).mkpath(u"site/blog"_s));
    const QString site = root + u"/site"_s;
    // One request on one line: the compact form contains no line breaks of its own.
    auto line = [](const QJsonObject &request) { return QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n'; };
    auto request = [&](const QString &url) {
        return line(
            {{u"op"_s, u"request"_s}, {u"root"_s, site}, {u"documentPath"_s, u"blog/post.html"_s}, {u"url"_s, url}});
    };
    const QByteArray input =
        line({{u"op"_s, u"site"_s}, {u"document"_s, site + u"/./blog/post.html"_s}, {u"root"_s, site + u'/'}})
        + line({{u"op"_s, u"site"_s}, {u"document"_s, root + u"/site2/x.html"_s}, {u"root"_s, site}})
        + request(u"lkpreview://dokument/blog/post.html"_s) + request(u"lkpreview://other/css/a%2520b.css?v=1#top"_s)
        + request(u"lkpreview://dokument/blog/%2E%2E/%2E%2E/x"_s)
        + line({{u"op"_s, u"mime"_s}, {u"path"_s, u"/x/PHOTO.JPG"_s}})
        + line({{u"op"_s, u"mime"_s}, {u"path"_s, u"/x/main.css"_s}})
        + line({{u"op"_s, u"localRefs"_s}, {u"html"_s, u"<img src='a.png'>"_s}})
        + line({{u"op"_s, u"localRefs"_s}, {u"html"_s, u"<a href=\"#top\">"_s}})
        + line({{u"op"_s, u"request"_s}, {u"root"_s, site}});
    const Run run = runCli({u"batch"_s}, input);
    QCOMPARE(run.status, 0);
    QList<QByteArray> lines = run.out.split('\n');
    QCOMPARE(lines.takeLast(), QByteArray());
    QCOMPARE(lines.size(), 10);
    auto object = [&](int i) { return QJsonDocument::fromJson(lines[i]).object(); };

    // The "/./" in the document's path and the slash at the end of the root are cleaned away
    // before the two are compared.
    QCOMPARE(object(0), (QJsonObject{{u"root"_s, site}, {u"documentPath"_s, u"blog/post.html"_s}}));
    // "site2" begins with the letters of "site" but is another folder. A plain comparison of
    // beginnings would take the page for part of the site.
    QCOMPARE(object(1), (QJsonObject{{u"site"_s, QJsonValue::Null}}));
    // The path equals the given documentPath, which makes it the document itself.
    QCOMPARE(object(2),
             (QJsonObject{{u"requestedPath"_s, u"blog/post.html"_s},
                          {u"isDocument"_s, true},
                          {u"file"_s, site + u"/blog/post.html"_s}}));
    // %2520 becomes %20 and then a space, so it is decoded twice; the query and the fragment are
    // dropped.
    QCOMPARE(object(3),
             (QJsonObject{{u"requestedPath"_s, u"css/a b.css"_s},
                          {u"isDocument"_s, false},
                          {u"file"_s, site + u"/css/a b.css"_s}}));
    // %2E%2E is "..", and two of them lead from blog to above the root. The requested path is
    // still reported as decoded, but no file is given.
    QCOMPARE(object(4),
             (QJsonObject{
                 {u"requestedPath"_s, u"blog/../../x"_s}, {u"isDocument"_s, false}, {u"file"_s, QJsonValue::Null}}));
    // The ending counts in capitals too. A charset is added for the style sheet below but not for
    // an image.
    QCOMPARE(object(5), (QJsonObject{{u"mime"_s, u"image/jpeg"_s}, {u"contentType"_s, u"image/jpeg"_s}}));
    QCOMPARE(object(6), (QJsonObject{{u"mime"_s, u"text/css"_s}, {u"contentType"_s, u"text/css; charset=utf-8"_s}}));
    // A relative image path refers to a file beside the page; "#top" in the next answer only
    // points into the page itself.
    QCOMPARE(object(7), (QJsonObject{{u"value"_s, true}}));
    QCOMPARE(object(8), (QJsonObject{{u"value"_s, false}}));
    // The request lacks both documentPath and url; the error has to name the first.
    QVERIFY(object(9).value("error"_L1).toString().contains("documentPath"_L1));
}

void TstCli::batchComparesVersions()
{
    const QByteArray input = R"({"op":"isNewer","a":"1.10","b":"1.9"})"
                             "\n"
                             R"({"op":"isNewer","a":"1.2.0","b":"1.2"})"
                             "\n"
                             R"({"op":"isNewer","a":"2.0-beta","b":"2.0"})"
                             "\n"
                             R"({"op":"isNewer","a":"1"})"
                             "\n";
    const Run run = runCli({u"batch"_s}, input);
    QCOMPARE(run.status, 0);
    QList<QByteArray> lines = run.out.split('\n');
    QCOMPARE(lines.takeLast(), QByteArray());
    QCOMPARE(lines.size(), 4);
    auto object = [&](int i) { return QJsonDocument::fromJson(lines[i]).object(); };
    // The parts are compared as numbers, 10 against 9; compared as text, "1.10" would come before
    // "1.9".
    QCOMPARE(object(0), (QJsonObject{{u"value"_s, true}}));
    // A missing part counts as zero, so 1.2.0 and 1.2 are equal and neither is newer.
    QCOMPARE(object(1), (QJsonObject{{u"value"_s, false}}));
    // A beta does not count as newer than the release with the same number.
    QCOMPARE(object(2), (QJsonObject{{u"value"_s, false}}));
    QVERIFY(object(3).value("error"_L1).toString().contains("\"b\""_L1));
}

void TstCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no command") << QStringList();
    QTest::newRow("unknown command") << QStringList{u"frobnicate"_s};
    QTest::newRow("both flags") << QStringList{u"format"_s, u"--check"_s, u"--write"_s, u"x"_s};
    QTest::newRow("write needs files") << QStringList{u"format"_s, u"--write"_s};
    QTest::newRow("unknown option") << QStringList{u"format"_s, u"--frob"_s};
    QTest::newRow("unknown language") << QStringList{u"format"_s, u"--language"_s, u"perl"_s};
    // The option comes last, so there is no value after it to take.
    QTest::newRow("language without a name") << QStringList{u"format"_s, u"--language"_s};
}

void TstCli::usageErrors()
{
    QFETCH(QStringList, arguments);
    const Run run = runCli(arguments);
    // Wrong usage shares status 2 with files that cannot be read or written; the message on
    // standard error tells them apart.
    QCOMPARE(run.status, 2);
    QVERIFY(!run.err.isEmpty());
}

namespace {
// What a style sheet and a script make of themselves when formatted.
const QByteArray messyCss = "a{b:c;d:e}\n";
// Only white space is added: the last declaration gets no semicolon, nor does the last call in the
// script.
const QByteArray formattedCss = "a {\n\tb: c;\n\td: e\n}\n";
const QByteArray messyJs = "if(a){b();c()}\n";
const QByteArray formattedJs = "if(a){\n\tb();\n\tc()\n}\n";
} // namespace

void TstCli::styleSheetsAndScriptsByTheirNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow(".css") << u"site.css"_s << messyCss << formattedCss;
    QTest::newRow(".js") << u"site.js"_s << messyJs << formattedJs;
    QTest::newRow(".mjs") << u"site.mjs"_s << messyJs << formattedJs;
    QTest::newRow(".CSS, in capitals") << u"SITE.CSS"_s << messyCss << formattedCss;
    // As a page this is plain text and already in its formatted form, so input and expected result
    // are the same.
    QTest::newRow(".html: braces are text") << u"page.html"_s << messyCss << messyCss;
    QTest::newRow(".php: a page") << u"page.php"_s << unformatted << formatted;
}

void TstCli::styleSheetsAndScriptsByTheirNames()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    const QString path = write(name, input);
    Run run = runCli({u"format"_s, path});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, expected);
    run = runCli({u"format"_s, u"--check"_s, path});
    // In the .html row the input equals the result and --check has to return 0; the other rows
    // give 1.
    QCOMPARE(run.status, input == expected ? 0 : 1);
    run = runCli({u"format"_s, u"--write"_s, path});
    QCOMPARE(run.status, 0);
    QCOMPARE(read(path), expected);
}

void TstCli::languageOptionChoosesTheFormatter_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");
    // Standard input has no name to go by and is taken for a page, in which the script's braces
    // are mere text.
    QTest::newRow("without it a page") << QStringList() << messyJs << messyJs;
    QTest::newRow("css") << QStringList{u"--language"_s, u"css"_s} << messyCss << formattedCss;
    QTest::newRow("js, joined") << QStringList{u"--language=js"_s} << messyJs << formattedJs;
    QTest::newRow("html") << QStringList{u"--language"_s, u"html"_s} << unformatted << formatted;
}

// On standard input, and for files whatever their names.
void TstCli::languageOptionChoosesTheFormatter()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    Run run = runCli(QStringList{u"format"_s} + options, input);
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, expected);
    // The ending .txt names none of the languages, so the option alone decides, as it does for
    // standard input.
    const QString path = write(u"code.txt"_s, input);
    run = runCli(QStringList{u"format"_s} + options + QStringList{path});
    QCOMPARE(run.out, expected);
}

// A script that holds markup in a string and runs of spaces in a comment: formatted as a page it
// would lose both; as a script only its layout changes, and its CR LF line breaks stay.
void TstCli::scriptKeepsItsLineBreaksAndItsText()
{
    const QByteArray script = "var s = '<div>  <p>a</p></div>';   /*  two  spaces  */\r\nif (s) {\r\n  f(s);}\r\n";
    const QString path = write(u"lib.js"_s, script);
    const Run run = runCli({u"format"_s, u"--write"_s, path});
    QCOMPARE(run.status, 0);
    // The two spaces before f(s) become a tab and the closing brace gets a line of its own, ended
    // by CR LF like the others. The three spaces before the comment, and those inside it, stay.
    QCOMPARE(read(path), "var s = '<div>  <p>a</p></div>';   /*  two  spaces  */\r\nif (s) {\r\n\tf(s);\r\n}\r\n"_ba);
}

void TstCli::scriptBeyondTheBoundIsLeftAlone()
{
    // With each brace one tab deeper than the one before, 200,000 of them would need about 200,000
    // squared over 2, or twenty thousand million tabs.
    const QByteArray deep = QByteArray(200000, '{');
    const QString path = write(u"deep.js"_s, deep);
    const QString good = write(u"good.css"_s, messyCss);
    const Run run = runCli({u"format"_s, u"--write"_s, path, good});
    QCOMPARE(run.status, 4);
    QVERIFY(run.err.contains("deep.js"));
    QCOMPARE(read(path), deep);
    // The style sheet after the refused script is still written, although the run ends with status
    // 4.
    QCOMPARE(read(good), formattedCss);
}

// Gives the tests a QCoreApplication, which is enough for QProcess and needs no display. The moc
// output is included below because the class with Q_OBJECT is declared in this source file and not
// in a header.
QTEST_GUILESS_MAIN(TstCli)
#include "tst_cli.moc"
