// Reading and saving document files: decoding, line breaks, and the one writer with its atomic
// replacement, links, ownership and honest failures, on a real file system.
#include "LarkspurDocument/DocumentWriter.h"
#include "LarkspurDocument/HTMLDocument.h"

#include "EditorCore/DocumentTemplate.h"
#include "EditorCore/HTMLFormatter.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include "FileSizeLimit.h"
#include "ScratchFolder.h"
#include "TestSupport/IsolatedHome.h"

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// Makes the enumerations usable as columns of the data tables, which keep their values as
// QVariant. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(LineBreakStyle)
Q_DECLARE_METATYPE(TextEncoding)

namespace {

// The uid and gid of "nobody" on Debian.
constexpr uid_t Nobody = 65534;

// Runs `work` in a child process as an ordinary user and returns its exit status: root passes
// every permission check, so what a user meets can only be seen without it.
int asOrdinaryUser(const std::function<int()> &work)
{
    // Already an ordinary user: the work runs in the test process itself, without a fork.
    if (geteuid() != 0)
        return work();
    const pid_t child = fork();
    if (child == 0) {
        // The group goes first, since after setuid() the process is no longer root and could not
        // change it. Exit status 100 marks a failed switch, so `work` should keep to other values.
        if (setgid(Nobody) != 0 || setuid(Nobody) != 0)
            _exit(100);
        // _exit() skips the exit handlers and the flushing of buffers copied from the parent,
        // which would otherwise happen twice. Only the low 8 bits of the result reach the parent.
        _exit(work());
    }
    int status = 0;
    waitpid(child, &status, 0);
    // 101 stands for a child that was ended by a signal and so has no exit status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

// Runs `work` in a child process, which it ends with a kill (as a save is ended by a kill or a
// crash) while what it made is still alive.
void killedDuring(const std::function<void()> &work)
{
    const pid_t child = fork();
    if (child == 0) {
        work();
        // Reached only when `work` returns without having killed the process. The child then ends
        // normally and the check on the signal below fails.
        _exit(1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    QVERIFY(WIFSIGNALED(status));
}

// A folder's entries as bytes, which QDir would decode with loss.
QList<QByteArray> rawEntries(const QString &folder)
{
    QList<QByteArray> names;
    // A folder that cannot be opened gives an empty list. The names are copied, because the next
    // readdir() may overwrite the entry.
    DIR *dir = opendir(TextDecoding::fileNameBytes(folder).constData());
    while (const dirent *entry = dir ? readdir(dir) : nullptr) {
        if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
            names.append(entry->d_name);
    }
    if (dir)
        closedir(dir);
    // readdir() promises no order, and the tests compare with fixed lists.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// The global rows multiply with a test's own: two rows in writerTakesTextInPieces_data() mean four
// runs. Each run gets its own folder from init(), and the tests look at that folder afterwards to
// see what a save left behind.
class TstHTMLDocument : public QObject, protected ScratchFolder
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data();
    void init();
    void readsTextWithLineFeedsAndTheFilesStyle_data();
    void readsTextWithLineFeedsAndTheFilesStyle();
    void aCrLfFileFormatsLikeItsLfFormAndKeepsCrLf_data();
    void aCrLfFileFormatsLikeItsLfFormAndKeepsCrLf();
    void anEditedFileIsSavedInOneStyle_data();
    void anEditedFileIsSavedInOneStyle();
    void readRefusesWhatIsNoRegularFile_data();
    void readRefusesWhatIsNoRegularFile();
    void writerTakesTextInPieces_data();
    void writerTakesTextInPieces();
    void failedWriteKeepsTheOldFileByteIdentical();
    void fullDiskKeepsTheOldFileByteIdentical();
    void cancelledSaveLeavesNothing();
    void symbolicLinksStayLinks();
    void linkLoopIsAnError();
    void modeOwnerAndGroupAreKept();
    void ownershipThatCannotBeKeptIsReported();
    void folderWithoutRoomForATemporaryFileAsksForInPlace();
    void aKilledSaveLeavesNothingOnceTheNextStartHasLooked();
    void leftoversAreRemovedOnlyWhenTheyAreOurs();
    void fileNamesAreBytes();
    void untitledHoldsTheTemplate();
    void contentTypes();

private:
    TestSupport::IsolatedHome m_home; // the claims on temporary names go there
    // Hidden entries show leftover temporary files, and System adds links that lead nowhere,
    // without which the two links of a loop would be missing. The list is sorted by name.
    QStringList entries() const
    {
        return QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
    }
};

// Every test runs with both kinds of temporary file: the unnamed one, and the named one that file
// systems without O_TMPFILE get.
void TstHTMLDocument::initTestCase_data()
{
    QTest::addColumn<bool>("unnamed");
    QTest::newRow("unnamed temporary file") << true;
    QTest::newRow("named temporary file") << false;
}

void TstHTMLDocument::init()
{
    QFETCH_GLOBAL(bool, unnamed);
    // The switch belongs to the class, not to one writer, so it also reaches the writers used
    // inside HTMLDocument::write(). It is set before each test, as the global row may have
    // changed.
    DocumentWriter::setUnnamedTemporaryFiles(unnamed);
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// The most frequent kind of line break gives the style, and LF wins a tie. CR LF counts as one
// break of its own, not as a CR and an LF. The text has line feeds in every row, and `mixed`
// records that more than one kind was found.
void TstHTMLDocument::readsTextWithLineFeedsAndTheFilesStyle_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<LineBreakStyle>("style");
    QTest::addColumn<bool>("mixed");
    QTest::addColumn<TextEncoding>("encoding");
    QTest::addColumn<int>("invalid");

    using enum LineBreakStyle;
    QTest::newRow("LF") << "a\nb\n"_ba << u"a\nb\n"_s << Lf << false << TextEncoding::Utf8 << 0;
    QTest::newRow("CR LF") << "a\r\nb\r\n"_ba << u"a\nb\n"_s << CrLf << false << TextEncoding::Utf8 << 0;
    QTest::newRow("mixed, CR LF the majority")
        << "a\r\nb\r\nc\n"_ba << u"a\nb\nc\n"_s << CrLf << true << TextEncoding::Utf8 << 0;
    QTest::newRow("mixed, LF the majority")
        << "a\r\nb\nc\n"_ba << u"a\nb\nc\n"_s << Lf << true << TextEncoding::Utf8 << 0;
    QTest::newRow("a tie stays LF") << "a\r\nb\n"_ba << u"a\nb\n"_s << Lf << true << TextEncoding::Utf8 << 0;
    QTest::newRow("a lone CR is a line break of its own kind")
        << "a\rb"_ba << u"a\nb"_s << Cr << false << TextEncoding::Utf8 << 0;
    // Two CR against one CR LF and one LF: being ahead of each other kind is enough, a majority of
    // all four breaks is not needed.
    QTest::newRow("mixed, CR the most frequent")
        << "a\rb\rc\r\nd\n"_ba << u"a\nb\nc\nd\n"_s << Cr << true << TextEncoding::Utf8 << 0;
    // Two CR LF against one CR and one LF. Added together the others would tie with it, and the
    // tie would go to LF.
    QTest::newRow("mixed, CR LF ahead of CR and LF, not of both together")
        << "a\r\nb\r\nc\rd\n"_ba << u"a\nb\nc\nd\n"_s << CrLf << true << TextEncoding::Utf8 << 0;
    QTest::newRow("a tie of CR and LF stays LF") << "a\rb\n"_ba << u"a\nb\n"_s << Lf << true << TextEncoding::Utf8 << 0;
    // FC and DF do not form valid UTF-8, so no sequence speaks for UTF-8 and the page is read as
    // Windows-1252. The literal is split to keep the "e" out of the hex escape.
    QTest::newRow("Windows-1252 with CR LF") << "Gr\xFC\xDF"
                                                "e\r\n"_ba
                                             << u"Grüße\n"_s << CrLf << false << TextEncoding::Windows1252 << 0;
    // FF FE is the byte order mark and does not appear in the text. The _ba literal knows its
    // length, so the zero bytes inside do not cut it short.
    QTest::newRow("UTF-16 LE") << "\xFF\xFEh\x00\r\x00\n\x00"_ba << u"h\n"_s << CrLf << false
                               << TextEncoding::Utf16LittleEndian << 0;
    // One stray byte in a UTF-8 page must not turn every "ü" into "Ã¼".
    QTest::newRow("UTF-8 with one stray byte is damaged UTF-8")
        << "<p>gr\xC3\xBC\xC3\x9F"
           "e \xFF</p>\n"_ba
        << u"<p>grüße \uFFFD</p>\n"_s << Lf << false << TextEncoding::Utf8 << 1;
    // E2 82 begins a sequence of three bytes that the space breaks off, so both bytes count as
    // invalid. Two invalid bytes against two valid sequences is not more, and the file stays
    // UTF-8.
    QTest::newRow("each invalid byte is replaced on its own")
        << "\xC3\xA4 \xE2\x82 \xC3\xB6"_ba << u"ä \uFFFD\uFFFD ö"_s << Lf << false << TextEncoding::Utf8 << 2;
    // One valid sequence, C3 A4, against two invalid bytes, E4 and F6. Now the invalid ones
    // outnumber it, and the whole file is read as Windows-1252, the valid sequence included. No
    // byte is invalid in that reading.
    QTest::newRow("more invalid bytes than UTF-8 sequences is a legacy page")
        << "\xC3\xA4 \xE4\xF6"_ba << u"Ã¤ äö"_s << Lf << false << TextEncoding::Windows1252 << 0;
    // E4 is not followed by a continuation byte: one invalid byte against no sequence at all.
    QTest::newRow("no UTF-8 sequence at all is a legacy page")
        << "H\xE4llo"_ba << u"Hällo"_s << Lf << false << TextEncoding::Windows1252 << 0;
}

void TstHTMLDocument::readsTextWithLineFeedsAndTheFilesStyle()
{
    QFETCH(QByteArray, bytes);
    writeBytes(u"page.html"_s, bytes);
    auto result = HTMLDocument::read(path(u"page.html"_s));
    QVERIFY(std::holds_alternative<HTMLDocument>(result));
    const HTMLDocument document = std::get<HTMLDocument>(result);
    QTEST(document.text, "text");
    QTEST(document.lineBreaks, "style");
    QTEST(document.mixedLineBreaks, "mixed");
    QTEST(document.encoding, "encoding");
    // The cast matches the int column, since QTEST needs both sides to have the same type.
    QTEST(int(document.invalidBytes), "invalid");
    QVERIFY(document.disk.exists);
    // The size is that of the file, not of the text: the CR LF row has 6 bytes for 4 characters.
    QCOMPARE(document.disk.size, bytes.size());
}

void TstHTMLDocument::aCrLfFileFormatsLikeItsLfFormAndKeepsCrLf_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("nested elements") << u"<div>\n<p>a</p>\n</div>\n"_s;
    // Formatting the CR LF text itself once added a line of tabs inside the script and dropped
    // the final line break.
    QTest::newRow("a script block") << u"<body>\n<script>\nlet a = 1;\n</script>\n</body>\n"_s;
    QTest::newRow("no final line break") << u"<ul>\n<li>x</li>\n</ul>"_s;
}

void TstHTMLDocument::aCrLfFileFormatsLikeItsLfFormAndKeepsCrLf()
{
    QFETCH(QString, source);
    // Taken from the LF text, so the test does not fix what the formatter does, only that the kind
    // of line break makes no difference to it.
    const QString expected = HTMLFormatter::format(source);
    // A CR-only page is formatted and kept the same way.
    for (const QString &breaks : {u"\n"_s, u"\r\n"_s, u"\r"_s}) {
        // The sources have line feeds only, so replacing them gives a file in one pure style, and
        // the first round leaves the source as it is.
        writeBytes(u"page.html"_s, QString(source).replace(u'\n', breaks).toUtf8());
        auto read = HTMLDocument::read(path(u"page.html"_s));
        QVERIFY(std::holds_alternative<HTMLDocument>(read));
        HTMLDocument document = std::get<HTMLDocument>(read);
        QCOMPARE(document.text, source);
        document.text = HTMLFormatter::format(document.text);
        QCOMPARE(document.text, expected);
        QVERIFY(std::holds_alternative<SaveReport>(document.write(path(u"page.html"_s))));
        // The document was formatted with line feeds, and write() turns each of them into the
        // style found on reading.
        QCOMPARE(readBytes(path(u"page.html"_s)), QString(expected).replace(u'\n', breaks).toUtf8());
    }
}

void TstHTMLDocument::anEditedFileIsSavedInOneStyle_data()
{
    QTest::addColumn<QByteArray>("opened");
    QTest::addColumn<QByteArray>("saved");
    QTest::newRow("LF") << "a\nb\n"_ba
                        << "a\nb\nneu\n"_ba;
    QTest::newRow("CR LF") << "a\r\nb\r\n"_ba
                           << "a\r\nb\r\nneu\r\n"_ba;
    // The line feed after "c" becomes CR LF as well, although that line was not edited: the text
    // no longer knows which break stood where.
    QTest::newRow("mixed, CR LF the majority") << "a\r\nb\r\nc\n"_ba
                                               << "a\r\nb\r\nc\r\nneu\r\n"_ba;
    QTest::newRow("mixed, LF the majority") << "a\r\nb\nc\n"_ba
                                            << "a\nb\nc\nneu\n"_ba;
    QTest::newRow("CR only stays CR only") << "a\rb\r"_ba
                                           << "a\rb\rneu\r"_ba;
    QTest::newRow("mixed, CR the most frequent") << "a\rb\rc\n"_ba
                                                 << "a\rb\rc\rneu\r"_ba;
}

void TstHTMLDocument::anEditedFileIsSavedInOneStyle()
{
    QFETCH(QByteArray, opened);
    writeBytes(u"page.html"_s, opened);
    auto read = HTMLDocument::read(path(u"page.html"_s));
    QVERIFY(std::holds_alternative<HTMLDocument>(read));
    HTMLDocument document = std::get<HTMLDocument>(read);
    // Text is added with a line feed whatever the file's style. Putting in a CR LF by hand is not
    // the caller's task.
    document.text += u"neu\n"_s;
    QVERIFY(std::holds_alternative<SaveReport>(document.write(path(u"page.html"_s))));
    QTEST(readBytes(path(u"page.html"_s)), "saved");
}

void TstHTMLDocument::readRefusesWhatIsNoRegularFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");
    QTest::newRow("missing") << u"nothing.html"_s << int(FileError::Kind::NotFound);
    QTest::newRow("a folder") << u"folder"_s << int(FileError::Kind::NotRegularFile);
    QTest::newRow("a pipe, which would block a reader") << u"fifo"_s << int(FileError::Kind::NotRegularFile);
    QTest::newRow("a device") << u"/dev/null"_s << int(FileError::Kind::NotRegularFile);
    QTest::newRow("a link loop") << u"loop"_s << int(FileError::Kind::LinkLoop);
    // The row is left out for root, for whom the read would succeed.
    if (geteuid() != 0) // root reads anything
        QTest::newRow("no permission") << u"secret.html"_s << int(FileError::Kind::NoPermission);
}

void TstHTMLDocument::readRefusesWhatIsNoRegularFile()
{
    QFETCH(QString, name);
    QFETCH(int, kind);
    // Everything is made for every row, so a row only has to name its file.
    QVERIFY(QDir(m_dir->path()).mkdir(u"folder"_s));
    // Opening a pipe for reading normally waits for a writer, and here none comes. A read that
    // waited would hang the test instead of failing it.
    QCOMPARE(mkfifo(QFile::encodeName(path(u"fifo"_s)).constData(), 0600), 0);
    // A link to itself is the shortest loop.
    QCOMPARE(symlink("loop", QFile::encodeName(path(u"loop"_s)).constData()), 0);
    writeBytes(u"secret.html"_s, "x");
    // The owner may write but not read, which is what the permission row needs.
    QFile::setPermissions(path(u"secret.html"_s), QFileDevice::WriteOwner);

    // The device lies outside the temporary folder, so its absolute name must not go through
    // path().
    const QString file = name.startsWith(u'/') ? name : path(name);
    const auto result = HTMLDocument::read(file);
    QVERIFY(std::holds_alternative<FileError>(result));
    const FileError error = std::get<FileError>(result);
    QCOMPARE(int(error.kind), kind);
    // The message begins with the full path, as it was passed to read().
    QVERIFY2(error.message().startsWith(file), qPrintable(error.message()));
}

void TstHTMLDocument::writerTakesTextInPieces_data()
{
    QTest::addColumn<LineBreakStyle>("style");
    QTest::addColumn<QByteArray>("bytes");
    // F0 9F 98 80 is U+1F600 in UTF-8. The literal stops before "b" because that is a hex digit
    // too. No line break follows "c" in either row, so the writer must not add one.
    QTest::newRow("LF") << LineBreakStyle::Lf
                        << "a\n\xF0\x9F\x98\x80"
                           "b\nc"_ba;
    QTest::newRow("CR LF") << LineBreakStyle::CrLf
                           << "a\r\n\xF0\x9F\x98\x80"
                              "b\r\nc"_ba;
}

void TstHTMLDocument::writerTakesTextInPieces()
{
    QFETCH(LineBreakStyle, style);
    QFETCH(QByteArray, bytes);
    // Pieces cut inside a surrogate pair and right after a line feed.
    const QString text = u"a\n\U0001F600b\nc"_s;
    DocumentWriter writer(path(u"page.html"_s), style);
    // Mind the opposite senses: open() gives something false on success, an error otherwise, while
    // write() gives true on success.
    QVERIFY(!writer.open());
    // In UTF-16 the text has 7 units, with the surrogate pair at 2 and 3. The pieces are "a\n",
    // the first half of the pair, and the second half with the rest. Encoding each piece for
    // itself would damage the character, so the writer has to carry the half over.
    for (const QStringView piece :
         {QStringView(text).first(2), QStringView(text).sliced(2, 1), QStringView(text).sliced(3)})
        QVERIFY(writer.write(piece));
    QVERIFY(!QFile::exists(path(u"page.html"_s))); // nothing in place before the commit
    // The commit gives the finished file its name.
    QVERIFY(std::holds_alternative<SaveReport>(writer.commit()));
    QCOMPARE(readBytes(path(u"page.html"_s)), bytes);
    QCOMPARE(entries(), QStringList{u"page.html"_s});
}

void TstHTMLDocument::failedWriteKeepsTheOldFileByteIdentical()
{
    // A write that stops part-way, as on a full disk: the file size limit, with its signal
    // ignored so that the write fails instead of ending the test.
    const QByteArray old = "<p>alt</p>\r\n";
    writeBytes(u"page.html"_s, old);
    std::variant<SaveReport, FileError> result;
    {
        // 400 KiB of text against a limit of 64 KiB. The limit ends with the block, before the
        // files are read and compared.
        const FileSizeLimit limit(64 * 1024);
        QVERIFY(limit.isActive());
        result = HTMLDocument(QString(400 * 1024, u'x')).write(path(u"page.html"_s));
    }

    QVERIFY(std::holds_alternative<FileError>(result));
    // A write stopped by the size limit is reported with the same kind as a disk without space.
    QCOMPARE(int(std::get<FileError>(result).kind), int(FileError::Kind::DiskFull));
    QCOMPARE(readBytes(path(u"page.html"_s)), old);
    QCOMPARE(entries(), QStringList{u"page.html"_s}); // no temporary file left
}

void TstHTMLDocument::fullDiskKeepsTheOldFileByteIdentical()
{
    // A real full disk: a small memory file system, where the machine lets this test mount one.
    const QString disk = path(u"disk"_s);
    QVERIFY(QDir().mkdir(disk));
    const QByteArray mountPoint = QFile::encodeName(disk);
    // When the mount is refused, QSKIP leaves the function before the guard below exists, so
    // nothing is unmounted that was not mounted.
    if (mount("larkspur-test", mountPoint.constData(), "tmpfs", 0, "size=128k") != 0)
        QSKIP("no tmpfs can be mounted here (needs root)");
    // MNT_DETACH takes the mount out of the tree even if something still uses it, so that the
    // temporary folder can be removed afterwards. The guard also runs when a check fails and
    // returns early.
    const auto unmount = qScopeGuard([&mountPoint] { umount2(mountPoint.constData(), MNT_DETACH); });
    const QString file = disk + u"/page.html"_s;
    writeBytes(u"disk/page.html"_s, "<p>alt</p>\n");

    // 512 KiB cannot fit into a file system of 128 KiB, even with the old page gone.
    const auto result = HTMLDocument(QString(512 * 1024, u'x')).write(file);
    QVERIFY(std::holds_alternative<FileError>(result));
    QCOMPARE(int(std::get<FileError>(result).kind), int(FileError::Kind::DiskFull));
    QCOMPARE(readBytes(file), "<p>alt</p>\n"_ba);
    // Lists the mounted folder itself, since entries() does not look into subfolders.
    QCOMPARE(QDir(disk).entryList(QDir::Files | QDir::Hidden), QStringList{u"page.html"_s});
}

void TstHTMLDocument::cancelledSaveLeavesNothing()
{
    writeBytes(u"page.html"_s, "old");
    {
        DocumentWriter writer(path(u"page.html"_s), LineBreakStyle::Lf);
        QVERIFY(!writer.open());
        QVERIFY(writer.write(u"new"));
        writer.cancel();
        // A cancelled writer refuses further text rather than starting anew.
        QVERIFY(!writer.write(u"more"));
    }
    {
        // The second way to give up: no cancel(), only the destructor, which has to clean up just
        // the same.
        DocumentWriter abandoned(path(u"page.html"_s), LineBreakStyle::Lf);
        QVERIFY(!abandoned.open());
        QVERIFY(abandoned.write(u"new"));
    } // destroyed without commit
    QCOMPARE(readBytes(path(u"page.html"_s)), "old"_ba);
    QCOMPARE(entries(), QStringList{u"page.html"_s});

    // Into a folder that does not exist, or over a folder: refused, nothing made.
    const auto missing = HTMLDocument(u"new"_s).write(path(u"gone/page.html"_s));
    QVERIFY(std::holds_alternative<FileError>(missing));
    QCOMPARE(int(std::get<FileError>(missing).kind), int(FileError::Kind::FolderMissing));
    // The target exists but is a folder. The save must say so and leave the folder as it is.
    QVERIFY(QDir(m_dir->path()).mkdir(u"folder"_s));
    const auto overFolder = HTMLDocument(u"new"_s).write(path(u"folder"_s));
    QVERIFY(std::holds_alternative<FileError>(overFolder));
    QCOMPARE(int(std::get<FileError>(overFolder).kind), int(FileError::Kind::NotRegularFile));
    QVERIFY(QFileInfo(path(u"folder"_s)).isDir());
}

void TstHTMLDocument::symbolicLinksStayLinks()
{
    QVERIFY(QDir(m_dir->path()).mkdir(u"site"_s));
    writeBytes(u"site/real.html"_s, "old");
    // A chain: an absolute link to a relative one.
    QCOMPARE(symlink("site/real.html", QFile::encodeName(path(u"relative.html"_s)).constData()), 0);
    // The target of a relative link counts from the folder holding the link, not from the working
    // folder. The absolute link leads to that one, so following the chain needs both rules.
    QCOMPARE(symlink(QFile::encodeName(path(u"relative.html"_s)).constData(),
                     QFile::encodeName(path(u"page.html"_s)).constData()),
             0);
    const auto result = HTMLDocument(u"neu"_s).write(path(u"page.html"_s));
    QVERIFY(std::holds_alternative<SaveReport>(result));
    // Replacing a file by renaming over a link would put a plain file in the link's place, so the
    // writer has to find the end of the chain first and replace the file there.
    QVERIFY(QFileInfo(path(u"page.html"_s)).isSymLink());
    QVERIFY(QFileInfo(path(u"relative.html"_s)).isSymLink());
    QCOMPARE(readBytes(path(u"site/real.html"_s)), "neu"_ba);
    // The report describes the file at the end of the chain, which later checks for outside
    // changes are compared with.
    QCOMPARE(std::get<SaveReport>(result).disk, DiskStamp::of(path(u"site/real.html"_s)));

    // A link to a file not there yet makes the file.
    QCOMPARE(symlink("site/new.html", QFile::encodeName(path(u"dangling.html"_s)).constData()), 0);
    QVERIFY(std::holds_alternative<SaveReport>(HTMLDocument(u"x"_s).write(path(u"dangling.html"_s))));
    QVERIFY(QFileInfo(path(u"dangling.html"_s)).isSymLink());
    QCOMPARE(readBytes(path(u"site/new.html"_s)), "x"_ba);
    // Both files and nothing else: the folder of the target, where a temporary file could have
    // been left, is tidy too.
    QCOMPARE(QDir(path(u"site"_s)).entryList(QDir::Files | QDir::Hidden), (QStringList{u"new.html"_s, u"real.html"_s}));
}

void TstHTMLDocument::linkLoopIsAnError()
{
    // Two links that point at each other. The write has to stop following them, report the loop
    // and leave both links standing.
    QCOMPARE(symlink("b.html", QFile::encodeName(path(u"a.html"_s)).constData()), 0);
    QCOMPARE(symlink("a.html", QFile::encodeName(path(u"b.html"_s)).constData()), 0);
    const auto result = HTMLDocument(u"neu"_s).write(path(u"a.html"_s));
    QVERIFY(std::holds_alternative<FileError>(result));
    QCOMPARE(int(std::get<FileError>(result).kind), int(FileError::Kind::LinkLoop));
    QVERIFY(QFileInfo(path(u"a.html"_s)).isSymLink());
    QCOMPARE(QFileInfo(path(u"a.html"_s)).symLinkTarget(), path(u"b.html"_s));
    QCOMPARE(entries(), (QStringList{u"a.html"_s, u"b.html"_s}));
}

void TstHTMLDocument::modeOwnerAndGroupAreKept()
{
    writeBytes(u"page.html"_s, "old");
    const QByteArray file = QFile::encodeName(path(u"page.html"_s));
    // With 0640 the group may read and others may not, so a new file that merely got 0600 or 0644
    // would not pass.
    QCOMPARE(chmod(file.constData(), 0640), 0);
    const bool root = geteuid() == 0;
    // Only root can give a file away. For other users the comparison below is made with their own
    // ids.
    if (root)
        QCOMPARE(chown(file.constData(), 1234, 5678), 0);
    // The word struct is needed, because stat is also the name of the function called next.
    struct stat before
    { };
    QCOMPARE(stat(file.constData(), &before), 0);

    const auto result = HTMLDocument(u"neu"_s).write(path(u"page.html"_s));
    QVERIFY(std::holds_alternative<SaveReport>(result));
    QVERIFY(std::get<SaveReport>(result).ownershipKept);
    struct stat after
    { };
    QCOMPARE(stat(file.constData(), &after), 0);
    // The mask leaves the permission bits and drops the file type, which st_mode holds as well.
    QCOMPARE(after.st_mode & 07777, 0640u);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    // A different inode shows that a new file took over the name. The mode, owner and group above
    // must therefore have been carried over to it.
    QVERIFY(after.st_ino != before.st_ino); // replaced, not overwritten
    QCOMPARE(readBytes(path(u"page.html"_s)), "neu"_ba);
}

void TstHTMLDocument::ownershipThatCannotBeKeptIsReported()
{
    if (geteuid() != 0)
        QSKIP("needs a file of another user, which only root can set up");
    // Root's file, writable by all, in a folder everyone may write: nobody can replace it but
    // not give the new file to root.
    QCOMPARE(chmod(QFile::encodeName(m_dir->path()).constData(), 0777), 0);
    writeBytes(u"page.html"_s, "old");
    QCOMPARE(chmod(QFile::encodeName(path(u"page.html"_s)).constData(), 0666), 0);
    const QString file = path(u"page.html"_s);
    // The outcome has to fit into an exit status: 1 for a failed save, 2 for a save that wrongly
    // claims to have kept the owner, 0 for one that reports the loss.
    const int status = asOrdinaryUser([&file] {
        const auto result = HTMLDocument(u"neu"_s).write(file);
        if (!std::holds_alternative<SaveReport>(result))
            return 1;
        return std::get<SaveReport>(result).ownershipKept ? 2 : 0;
    });
    QCOMPARE(status, 0);
    // The lost ownership is a remark in the report, not a reason to refuse: the new text is in
    // place.
    QCOMPARE(readBytes(file), "neu"_ba);
}

void TstHTMLDocument::folderWithoutRoomForATemporaryFileAsksForInPlace()
{
    writeBytes(u"page.html"_s, "old");
    const QByteArray folder = QFile::encodeName(m_dir->path());
    QCOMPARE(chmod(QFile::encodeName(path(u"page.html"_s)).constData(), 0666), 0);
    // Without write permission on the folder no file can be created or renamed in it, while the
    // page with its 0666 can still be written to.
    QCOMPARE(chmod(folder.constData(), 0555), 0);
    const QString file = path(u"page.html"_s);
    const int status = asOrdinaryUser([&file] {
        const auto atomic = HTMLDocument(u"neu"_s).write(file);
        // The atomic save must fail with this very kind and must not fall back to writing in place
        // by itself. The caller chooses that mode, as the second write shows.
        if (!std::holds_alternative<FileError>(atomic)
            || std::get<FileError>(atomic).kind != FileError::Kind::NoTemporaryFile)
            return 1;
        // The old content is checked between the two saves, because the one in place overwrites
        // it.
        QFile check(file);
        if (!check.open(QIODevice::ReadOnly) || check.readAll() != "old")
            return 2;
        const auto inPlace = HTMLDocument(u"neu\n"_s).write(file, DocumentWriter::Mode::InPlace);
        return std::holds_alternative<SaveReport>(inPlace) ? 0 : 3;
    });
    // Comes before the checks, since a failing one returns at once, and without write permission
    // the folder could not be emptied by its ordinary owner.
    chmod(folder.constData(), 0755);
    QCOMPARE(status, 0);
    QCOMPARE(readBytes(file), "neu\n"_ba);
    QCOMPARE(entries(), QStringList{u"page.html"_s});
}

void TstHTMLDocument::aKilledSaveLeavesNothingOnceTheNextStartHasLooked()
{
    QFETCH_GLOBAL(bool, unnamed);
    writeBytes(u"page.html"_s, "old");
    const QString file = path(u"page.html"_s);
    // SIGKILL cannot be caught, so the writer's destructor does not run and nothing is cleaned up.
    // If opening or writing fails, the function returns instead, and killedDuring() reports that
    // the signal is missing.
    killedDuring([&file] {
        DocumentWriter writer(file, LineBreakStyle::Lf);
        if (!writer.open() && writer.write(u"new, never committed"))
            raise(SIGKILL);
    });
    QCOMPARE(readBytes(file), "old"_ba);
    if (unnamed) {
        // Nothing ever had a name.
        QCOMPARE(entries(), QStringList{u"page.html"_s});
        // An unnamed file disappears with its last open descriptor, which the system closes when
        // the process dies. There is nothing left to count.
        QCOMPARE(DocumentWriter::removeLeftovers(), 0);
    } else {
        // The named file is hidden, recognisable, and claimed by a saver that is gone.
        const QStringList left = entries();
        // The page and one temporary file. The leading dot sorts before the "p", so the temporary
        // file comes first.
        QCOMPARE(left.size(), 2);
        QVERIFY2(left.constFirst().startsWith(u".page.html.larkspur-"_s) && left.constFirst().endsWith(u".tmp"_s),
                 qPrintable(left.join(u", ")));
        QCOMPARE(DocumentWriter::removeLeftovers(), 1);
    }
    QCOMPARE(entries(), QStringList{u"page.html"_s});
    // The claim has to go along with the file it names, and the unnamed kind must not leave one
    // behind either.
    QCOMPARE(QDir(DocumentWriter::claimsFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(readBytes(file), "old"_ba);
}

void TstHTMLDocument::leftoversAreRemovedOnlyWhenTheyAreOurs()
{
    QFETCH_GLOBAL(bool, unnamed);
    writeBytes(u"page.html"_s, "old");
    // A live save keeps its file, named or not, while another start looks.
    DocumentWriter live(path(u"page.html"_s), LineBreakStyle::Lf);
    QVERIFY(!live.open());
    QVERIFY(live.write(u"neu"));
    // An unnamed file does not show in the folder, a named one does beside the page.
    QCOMPARE(entries().size(), unnamed ? 1 : 2);
    QCOMPARE(DocumentWriter::removeLeftovers(), 0);
    QCOMPARE(entries().size(), unnamed ? 1 : 2);
    // The commit proves that the clean-up took nothing from the running save: its temporary file
    // is still there to be put in place.
    QVERIFY(std::holds_alternative<SaveReport>(live.commit()));
    QCOMPARE(readBytes(path(u"page.html"_s)), "neu"_ba);

    // A file that only looks like a leftover, and a dead claim on a name no save gives, stay.
    writeBytes(u".page.html.larkspur-abc.tmp"_s, "the user's own");
    QVERIFY(QDir().mkpath(DocumentWriter::claimsFolder()));
    QFile claim(DocumentWriter::claimsFolder() + u"/1-damaged.claim"_s);
    QVERIFY(claim.open(QIODevice::WriteOnly));
    // The claim names the page itself, so a clean-up that deleted whatever a claim names would
    // delete the user's document.
    claim.write(TextDecoding::fileNameBytes(path(u"page.html"_s)) + '\n');
    claim.close();
    // The result counts removed temporary files, not claims: it is 0 although the claim goes away.
    QCOMPARE(DocumentWriter::removeLeftovers(), 0);
    QCOMPARE(entries(), (QStringList{u".page.html.larkspur-abc.tmp"_s, u"page.html"_s}));
    QCOMPARE(readBytes(path(u"page.html"_s)), "neu"_ba);
    QVERIFY(!claim.exists()); // the dead claim itself is gone
}

void TstHTMLDocument::fileNamesAreBytes()
{
    // A name that is not UTF-8, next to the name Qt's own decoding would make of it.
    const QByteArray folder = TextDecoding::fileNameBytes(m_dir->path());
    const QByteArray raw = folder + "/bad\xFFname.html";
    // The system call takes the bytes as they are. O_EXCL makes it fail if the name exists
    // already.
    const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "<p>alt</p>\r\n", 12), 12);
    ::close(fd);
    // U+FFFD is stored as EF BF BD, so this is a second, different file. Anything that decodes the
    // raw name with loss ends up here, and its content would show it.
    writeBytes(u"bad\uFFFDname.html"_s, "another file");

    // QTemporaryDir would not find the file by its bytes.
    const auto removeRaw = qScopeGuard([&] {
        for (const QByteArray &entry : rawEntries(m_dir->path()))
            unlink((folder + '/' + entry).constData());
    });
    // The name goes to a QString and back without loss, which is what lets the rest of the code
    // hand paths around as strings.
    const QString name = TextDecoding::fileName(raw);
    QVERIFY(TextDecoding::hasRawBytes(name));
    QCOMPARE(TextDecoding::fileNameBytes(name), raw);
    auto read = HTMLDocument::read(name);
    QVERIFY(std::holds_alternative<HTMLDocument>(read));
    HTMLDocument document = std::get<HTMLDocument>(read);
    QCOMPARE(document.text, u"<p>alt</p>\n"_s);
    QVERIFY(document.disk.exists);
    QCOMPARE(DiskStamp::of(name), document.disk);

    document.text = u"<p>neu</p>\n"_s;
    QVERIFY(std::holds_alternative<SaveReport>(document.write(name)));
    // The save made no third file. In byte order EF comes before FF, which gives the order of the
    // list.
    QCOMPARE(rawEntries(m_dir->path()), (QList<QByteArray>{"bad\xEF\xBF\xBDname.html", "bad\xFFname.html"}));
    const int in = ::open(raw.constData(), O_RDONLY);
    // Filled with zeros and longer than the 12 bytes expected, so the text read ends with a zero
    // byte, as the QByteArray made from it below needs.
    char bytes[64] = {};
    QCOMPARE(::read(in, bytes, sizeof bytes), 12);
    ::close(in);
    QCOMPARE(QByteArray(bytes), "<p>neu</p>\r\n"_ba);
    QCOMPARE(readBytes(path(u"bad\uFFFDname.html"_s)), "another file"_ba);

    // A link whose target's name is not UTF-8 is followed to that file.
    QCOMPARE(symlink("bad\xFFname.html", (folder + "/link.html").constData()), 0);
    QVERIFY(std::holds_alternative<SaveReport>(HTMLDocument(u"x"_s).write(path(u"link.html"_s))));
    QVERIFY(QFileInfo(path(u"link.html"_s)).isSymLink());
    // Two files and the link: the save replaced the target and added no further name.
    QCOMPARE(rawEntries(m_dir->path()).size(), 3);
}

void TstHTMLDocument::untitledHoldsTheTemplate()
{
    // Compared with the template's own function, so a changed template does not break the test.
    QCOMPARE(HTMLDocument::untitled().text, DocumentTemplate::newHTML());
}

void TstHTMLDocument::contentTypes()
{
    QStringList readable, writable;
    for (const ContentType &type : HTMLDocument::readableContentTypes())
        readable << type.id;
    for (const ContentType &type : HTMLDocument::writableContentTypes())
        writable << type.id;
    // The order counts as well as the content, since lists are compared item by item.
    QCOMPARE(readable,
             (QStringList{u"html"_s, u"css"_s, u"javascript"_s, u"php"_s, u"plaintext"_s, u"sourcecode"_s, u"text"_s}));
    // Writable are the first five, html to plaintext, while sourcecode and text can only be read.
    // A new type added among the first five therefore shifts what is expected here.
    QCOMPARE(writable, readable.mid(0, 5));
}

QTEST_GUILESS_MAIN(TstHTMLDocument)
#include "tst_htmldocument.moc"
