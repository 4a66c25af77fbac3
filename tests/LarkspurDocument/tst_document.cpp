// The document object without windows: modified state, saves, reloads and changes on disk, with
// a real file watcher on real files in a temporary folder.
#include "LarkspurDocument/Document.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "FileSizeLimit.h"
#include "ScratchFolder.h"
#include "TestSupport/IsolatedHome.h"

#include <cstdio>

using namespace Qt::StringLiterals;

// QtTest runs init() before every test function and every data row, so each test starts in an
// empty folder and can use the name page.html again. Files are written as raw bytes and opened
// through open(), which keeps the test independent of the writer that Document uses.
class TstDocument : public QObject, protected ScratchFolder
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void modifiedFollowsTheTextAndTheSave();
    void newFileIsCreatedOnTheFirstSave();
    void savingALegacyFileMakesItUtf8();
    void damagedFileCanBeReadAgainAsWindows1252();
    void failedSaveKeepsTheDocumentModified();
    void changesOnDisk_data();
    void changesOnDisk();
    void ownSavesAreNoOutsideChange();

private:
    TestSupport::IsolatedHome m_home; // saves keep their claims on temporary names there
    // Any FileError from the read becomes a null pointer, without its kind. The path is handed
    // over a second time because Document takes it beside the content.
    std::unique_ptr<Document> open(const QString &name)
    {
        auto read = HTMLDocument::read(path(name));
        if (!std::holds_alternative<HTMLDocument>(read))
            return nullptr;
        return std::make_unique<Document>(std::get<HTMLDocument>(std::move(read)), path(name));
    }
};

// Assigning the new folder releases the one from the test before, together with whatever that test
// left in it.
void TstDocument::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// The modified state follows a comparison with the file's text, not the number of edits: typing a
// change and undoing it by hand gives an unmodified document.
void TstDocument::modifiedFollowsTheTextAndTheSave()
{
    writeBytes(u"page.html"_s, "<p>a</p>\r\n");
    auto document = open(u"page.html"_s);
    QVERIFY(document);
    // The 10 bytes on disk become 9 characters: CR LF is read as one line feed, and the style is
    // kept aside for the save.
    QCOMPARE(document->text(), u"<p>a</p>\n"_s);
    QCOMPARE(document->lineBreaks(), LineBreakStyle::CrLf);
    QSignalSpy modified(document.get(), &Document::modificationChanged);
    QSignalSpy texts(document.get(), &Document::textChanged);
    QSignalSpy saves(document.get(), &Document::saved);

    document->setText(u"<p>b</p>\n"_s);
    QVERIFY(document->isModified());
    document->setText(u"<p>b</p>\n"_s); // equal: nothing happens
    document->setText(u"<p>a</p>\n"_s); // back to what the file holds
    QVERIFY(!document->isModified());
    // Three setText() calls, two signals: a to b and b to a. The repeated b in between emits
    // neither textChanged nor modificationChanged.
    QCOMPARE(texts.count(), 2);
    QCOMPARE(modified.count(), 2);

    document->setText(u"<p>c</p>\n"_s);
    QVERIFY(std::holds_alternative<SaveReport>(document->save()));
    QVERIFY(!document->isModified());
    QCOMPARE(saves.count(), 1);
    // The saved text is kept with line feeds, in the form that setText() compares with, while the
    // file gets its CR LF back.
    QCOMPARE(document->savedText(), u"<p>c</p>\n"_s);
    QCOMPARE(readBytes(path(u"page.html"_s)), "<p>c</p>\r\n"_ba);
}

void TstDocument::newFileIsCreatedOnTheFirstSave()
{
    // No file is written beforehand. A missing file counts as unchanged here, because the document
    // was not read from one either.
    Document document(HTMLDocument(), path(u"new.html"_s));
    QVERIFY(!document.isModified());
    QCOMPARE(document.checkDisk(), Document::DiskState::Unchanged);
    document.setText(u"hallo\n"_s);
    QVERIFY(std::holds_alternative<SaveReport>(document.save()));
    QCOMPARE(readBytes(path(u"new.html"_s)), "hallo\n"_ba);
    // The save has to take over the state of the file it just made, or the document would take its
    // own new file for someone else's.
    QCOMPARE(document.checkDisk(), Document::DiskState::Unchanged);
}

void TstDocument::savingALegacyFileMakesItUtf8()
{
    // The literal is split because a hex escape takes in every hex digit that follows: "\xDFe"
    // would be read as one escape.
    writeBytes(u"alt.html"_s,
               "Gr\xFC\xDF"
               "e\n");
    auto document = open(u"alt.html"_s);
    QCOMPARE(document->encoding(), TextEncoding::Windows1252);
    QSignalSpy format(document.get(), &Document::fileFormatChanged);
    // Saved without an edit: the encoding changes through the save alone, and fileFormatChanged
    // tells of it once.
    QVERIFY(std::holds_alternative<SaveReport>(document->save()));
    QCOMPARE(document->encoding(), TextEncoding::Utf8);
    QCOMPARE(format.count(), 1);
    QCOMPARE(readBytes(path(u"alt.html"_s)),
             "Gr\xC3\xBC\xC3\x9F"
             "e\n"_ba);
}

void TstDocument::damagedFileCanBeReadAgainAsWindows1252()
{
    // C3 BC is a valid sequence and FF is valid nowhere in UTF-8. One good sequence against one
    // bad byte keeps the file UTF-8, with U+FFFD for the bad byte.
    writeBytes(u"page.html"_s, "gr\xC3\xBC\xFF\n");
    auto document = open(u"page.html"_s);
    QCOMPARE(document->encoding(), TextEncoding::Utf8);
    QCOMPARE(document->invalidBytes(), 1);
    QCOMPARE(document->text(), u"grü\uFFFD\n"_s);
    QSignalSpy reverted(document.get(), &Document::reverted);
    // The result is false when the reload succeeded. It has to go back to the file, as U+FFFD no
    // longer tells which byte it replaced. Read singly, C3, BC and FF give Ã, ¼ and ÿ.
    QVERIFY(!document->reload(TextEncoding::Windows1252));
    QCOMPARE(document->text(), u"grÃ¼ÿ\n"_s);
    QCOMPARE(document->encoding(), TextEncoding::Windows1252);
    QCOMPARE(document->invalidBytes(), 0);
    QVERIFY(!document->isModified());
    QCOMPARE(reverted.count(), 1);
}

void TstDocument::failedSaveKeepsTheDocumentModified()
{
    writeBytes(u"page.html"_s, "alt\n");
    auto document = open(u"page.html"_s);
    document->setText(QString(300 * 1024, u'x'));
    QSignalSpy saves(document.get(), &Document::saved);
    std::variant<SaveReport, FileError> result;
    {
        // 300 KiB of text meet a limit of 32 KiB, so the write breaks off part-way. The block ends
        // the limit before the checks, and the result is declared outside to outlive it.
        const FileSizeLimit limit(32 * 1024);
        QVERIFY(limit.isActive());
        result = document->save();
    }

    QVERIFY(std::holds_alternative<FileError>(result));
    QCOMPARE(int(std::get<FileError>(result).kind), int(FileError::Kind::DiskFull));
    QVERIFY(document->isModified());
    QCOMPARE(document->text().size(), 300 * 1024);
    QCOMPARE(saves.count(), 0);
    QCOMPARE(readBytes(path(u"page.html"_s)), "alt\n"_ba);
    // Hidden files are listed too, so a temporary file left by the failed save would show up.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"page.html"_s});
}

void TstDocument::changesOnDisk_data()
{
    QTest::addColumn<bool>("edited");
    QTest::addColumn<QString>("change");
    QTest::newRow("unmodified, written in place") << false << u"write"_s;
    QTest::newRow("unmodified, replaced by renaming") << false << u"replace"_s;
    QTest::newRow("modified, written in place") << true << u"write"_s;
    QTest::newRow("unmodified, deleted") << false << u"delete"_s;
    QTest::newRow("modified, moved away") << true << u"move"_s;
}

void TstDocument::changesOnDisk()
{
    QFETCH(bool, edited);
    QFETCH(QString, change);
    writeBytes(u"page.html"_s, "eins\n");
    auto document = open(u"page.html"_s);
    if (edited)
        document->setText(u"meins\n"_s);
    // Either "eins\n" or "meins\n", depending on the row. It is what the document must still hold
    // wherever no reload is due.
    const QString ownText = document->text();
    QSignalSpy reloaded(document.get(), &Document::reloadedFromDisk);
    QSignalSpy changed(document.get(), &Document::changedOnDisk);
    QSignalSpy removed(document.get(), &Document::removedFromDisk);

    const auto outside = [&](const QByteArray &bytes) {
        if (change == u"write") {
            writeBytes(u"page.html"_s, bytes);
        } else if (change == u"replace") {
            // The bytes are written under another name and then moved over the page, so the name
            // leads to a different file than the one first watched. std::rename is used because
            // QFile::rename does not overwrite an existing file.
            writeBytes(u"other.tmp"_s, bytes);
            QCOMPARE(std::rename(QFile::encodeName(path(u"other.tmp"_s)).constData(),
                                 QFile::encodeName(path(u"page.html"_s)).constData()),
                     0);
        } else if (change == u"delete") {
            QVERIFY(QFile::remove(path(u"page.html"_s)));
        } else {
            QVERIFY(QFile::rename(path(u"page.html"_s), path(u"elsewhere.html"_s)));
        }
    };
    // "zwei\n" is as long as "eins\n", 5 bytes each, so the size alone does not give the change
    // away.
    outside("zwei\n");

    if (change == u"delete" || change == u"move") {
        // wait() runs the event loop, which the watcher needs to deliver its signal, and gives up
        // after two seconds.
        QVERIFY(removed.wait(2000));
        QCOMPARE(document->text(), ownText);
        // This holds for the unedited row as well: with the file gone, the text exists only in the
        // document.
        QVERIFY(document->isModified());
        QCOMPARE(reloaded.count() + changed.count(), 0);
        return;
    }
    if (edited) {
        QVERIFY(changed.wait(2000));
        QCOMPARE(document->text(), ownText);
        QVERIFY(document->isModified());
        // Being told of the change does not settle it. The disk counts as changed until
        // keepOwnText() accepts its state, and even then the own text remains unsaved.
        QCOMPARE(document->checkDisk(), Document::DiskState::Changed);
        document->keepOwnText();
        QCOMPARE(document->checkDisk(), Document::DiskState::Unchanged);
        QVERIFY(document->isModified());
        // Edited back to the text last read, it still differs from the disk: it stays modified.
        document->setText(u"eins\n"_s);
        QVERIFY(document->isModified());
        return;
    }
    QVERIFY(reloaded.wait(2000));
    QCOMPARE(document->text(), u"zwei\n"_s);
    QVERIFY(!document->isModified());
    // The watch was taken up again after the replacement: the next change is seen too.
    outside("drei\n");
    QVERIFY(reloaded.wait(2000));
    QCOMPARE(document->text(), u"drei\n"_s);
    QCOMPARE(changed.count() + removed.count(), 0);
}

void TstDocument::ownSavesAreNoOutsideChange()
{
    writeBytes(u"page.html"_s, "eins\n");
    auto document = open(u"page.html"_s);
    QSignalSpy reloaded(document.get(), &Document::reloadedFromDisk);
    QSignalSpy changed(document.get(), &Document::changedOnDisk);
    QSignalSpy removed(document.get(), &Document::removedFromDisk);
    // Two rounds, because the second save meets the file that the first one put in place.
    for (const QString &text : {u"zwei\n"_s, u"drei\n"_s}) {
        document->setText(text);
        QVERIFY(std::holds_alternative<SaveReport>(document->save()));
        QCOMPARE(document->checkDisk(), Document::DiskState::Unchanged);
        // Watcher events still waiting from the save are delivered first, then lookAtDisk() looks
        // directly, so both ways of noticing a change are tried.
        QCoreApplication::processEvents();
        document->lookAtDisk();
    }
    QCOMPARE(reloaded.count() + changed.count() + removed.count(), 0);
    QVERIFY(!document->isModified());

    // Someone else's write after the own one is seen before the next save.
    writeBytes(u"page.html"_s, "fremd\n");
    // No event loop runs between the write and this check, so checkDisk() has to find the change
    // by itself, without the watcher.
    QCOMPARE(document->checkDisk(), Document::DiskState::Changed);
}

QTEST_GUILESS_MAIN(TstDocument)
#include "tst_document.moc"
