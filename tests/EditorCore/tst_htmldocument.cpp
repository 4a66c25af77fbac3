/*
 * Checks reading and writing of HTML files on disk: decoding, refusal of anything but regular
 * files, errors on failed writes and the lists of content types. read() and write() return a
 * variant, so each test first asks which alternative it holds and then looks at the document or
 * the FileError. The tests work with real files, a pipe and permissions in a temporary folder that
 * init() replaces each time.
 */
#include "Larkspur/HTMLDocument.h"

#include "EditorCore/DocumentTemplate.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

class TstHTMLDocument : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void readDecodesAndWriteSavesUtf8();
    void readRefusesWhatIsNoRegularFile_data();
    void readRefusesWhatIsNoRegularFile();
    void failedWriteKeepsTheOldFile();
    void untitledHoldsTheTemplate();
    void contentTypes();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString &name) const { return m_dir->filePath(name); }
    void writeBytes(const QString &name, const QByteArray &bytes)
    {
        QFile f(path(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The marker text keeps an unreadable file apart from an empty one, so a comparison can't pass
    // by accident.
    static QByteArray readBytes(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
};

// Runs before each test and each data row. Assigning the new folder deletes the old one with its
// contents; the mkdir and mkfifo calls below rely on that, as they fail when the name exists.
void TstHTMLDocument::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TstHTMLDocument::readDecodesAndWriteSavesUtf8()
{
    // FC and DF are ü and ß in Latin-1 and no valid UTF-8, so reading has to fall back to another
    // encoding. The literal is split because the "e" after \xDF would otherwise be read as a
    // further hex digit.
    writeBytes(u"latin.html"_s, "<p>Gr\xFC\xDF" "e</p>\r\n"_ba);
    auto result = HTMLDocument::read(path(u"latin.html"_s));
    QVERIFY(std::holds_alternative<HTMLDocument>(result));
    const HTMLDocument document = std::get<HTMLDocument>(result);
    QCOMPARE(document.text, u"<p>Gr\u00FC\u00DFe</p>\r\n"_s);

    // std::monostate stands for success. The file grows by two bytes, as each of the two letters
    // takes two in UTF-8, and the CR LF is kept.
    QVERIFY(std::holds_alternative<std::monostate>(document.write(path(u"latin.html"_s))));
    QCOMPARE(readBytes(path(u"latin.html"_s)), "<p>Gr\xC3\xBC\xC3\x9F" "e</p>\r\n"_ba);
    // The atomic write leaves no temporary file behind.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{u"latin.html"_s});
}

void TstHTMLDocument::readRefusesWhatIsNoRegularFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");
    QTest::newRow("missing") << u"nothing.html"_s << int(FileError::Kind::NotFound);
    QTest::newRow("a folder") << u"folder"_s << int(FileError::Kind::NotRegularFile);
    QTest::newRow("a pipe, which would block a reader") << u"fifo"_s << int(FileError::Kind::NotRegularFile);
    QTest::newRow("a device") << u"/dev/null"_s << int(FileError::Kind::NotRegularFile);
    if (geteuid() != 0) // root reads anything
        QTest::newRow("no permission") << u"secret.html"_s << int(FileError::Kind::Unreadable);
}

void TstHTMLDocument::readRefusesWhatIsNoRegularFile()
{
    QFETCH(QString, name);
    QFETCH(int, kind);
    QVERIFY(QDir(m_dir->path()).mkdir(u"folder"_s));
    // Opening a pipe for reading waits until someone opens it for writing, and nobody does here:
    // read() has to recognise the type first or this test hangs.
    QCOMPARE(mkfifo(QFile::encodeName(path(u"fifo"_s)).constData(), 0600), 0);
    writeBytes(u"secret.html"_s, "x");
    // Leaves the owner write permission alone, so the file exists and is regular but can't be
    // opened for reading.
    QFile::setPermissions(path(u"secret.html"_s), QFileDevice::WriteOwner);

    // "/dev/null" is used as it stands; the other names lie in the temporary folder.
    const QString file = name.startsWith(u'/') ? name : path(name);
    const auto result = HTMLDocument::read(file);
    QVERIFY(std::holds_alternative<FileError>(result));
    const FileError error = std::get<FileError>(result);
    QCOMPARE(int(error.kind), kind);
    QVERIFY2(error.message().startsWith(file), qPrintable(error.message()));
}

void TstHTMLDocument::failedWriteKeepsTheOldFile()
{
    writeBytes(u"page.html"_s, "old");
    const QString sub = path(u"folder"_s);
    QVERIFY(QDir().mkdir(sub));
    // The folder "gone" doesn't exist, and write() reports Unwritable instead of creating it.
    const auto intoMissingFolder = HTMLDocument{u"new"_s}.write(path(u"gone/page.html"_s));
    QVERIFY(std::holds_alternative<FileError>(intoMissingFolder));
    QCOMPARE(int(std::get<FileError>(intoMissingFolder).kind), int(FileError::Kind::Unwritable));
    // Writing over a folder fails and leaves it alone.
    QVERIFY(std::holds_alternative<FileError>(HTMLDocument{u"new"_s}.write(sub)));
    QVERIFY(QFileInfo(sub).isDir());
    QCOMPARE(readBytes(path(u"page.html"_s)), "old"_ba);
}

void TstHTMLDocument::untitledHoldsTheTemplate()
{
    QCOMPARE(HTMLDocument::untitled().text, DocumentTemplate::newHTML());
}

void TstHTMLDocument::contentTypes()
{
    QStringList readable, writable;
    for (const ContentType &type : HTMLDocument::readableContentTypes())
        readable << type.id;
    for (const ContentType &type : HTMLDocument::writableContentTypes())
        writable << type.id;
    QCOMPARE(readable, (QStringList{u"html"_s, u"css"_s, u"javascript"_s, u"php"_s, u"plaintext"_s,
                                    u"sourcecode"_s, u"text"_s}));
    // The first five types can be written as well; "sourcecode" and "text" are general types that
    // can just be read. The order of both lists is part of the check.
    QCOMPARE(writable, readable.mid(0, 5));
}

QTEST_GUILESS_MAIN(TstHTMLDocument)
#include "tst_htmldocument.moc"
