/*
 * Runs byte strings through TextDecoding and compares the result with the exact text expected:
 * byte order marks, the fall to Windows-1252, saving as UTF-8, and file names that are not valid
 * UTF-8. One further test pins the text of a new document. The tables work in pairs: a slot ending
 * in _data fills the rows, and the slot of the same name then runs once per row, fetching the
 * columns by name and type. The tests share no state, so a row can be added without touching the
 * others.
 */
#include "EditorCore/DocumentTemplate.h"
#include "EditorCore/TextDecoding.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TstTextDecoding : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decode_data();
    void decode();
    void savedAsUtf8WithoutMark_data();
    void savedAsUtf8WithoutMark();
    void windows1252Table();
    void newDocumentTemplate();
    void damagedUtf8KeepsEveryByteOrderMarkAfterTheFirst_data();
    void damagedUtf8KeepsEveryByteOrderMarkAfterTheFirst();
    void fileNamesKeepEveryByte_data();
    void fileNamesKeepEveryByte();
};

void TstTextDecoding::decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("only a UTF-8 mark") << "\xEF\xBB\xBF"_ba << QString();
    QTest::newRow("UTF-8 with mark drops it") << "\xEF\xBB\xBFh\xC3\xA4"_ba << u"h\u00E4"_s;
    QTest::newRow("UTF-8 without mark") << "<p>\xE2\x82\xAC</p>"_ba << u"<p>\u20AC</p>"_s;
    QTest::newRow("a second mark after the first is text") << "\xEF\xBB\xBF\xEF\xBB\xBFx"_ba << u"\uFEFFx"_s;
    QTest::newRow("UTF-16 LE with mark") << "\xFF\xFEh\x00\xE4\x00"_ba << u"h\u00E4"_s;
    QTest::newRow("UTF-16 BE with mark") << "\xFE\xFF\x00h\x00\xE4"_ba << u"h\u00E4"_s;
    // The units are 0xD83D and 0xDE00, low byte first; together they give 0x10000 + (0x3D << 10) +
    // 0x200 = U+1F600.
    QTest::newRow("UTF-16 LE surrogate pair") << "\xFF\xFE\x3D\xD8\x00\xDE"_ba << u"\U0001F600"_s;
    // The two bytes left after FF FE form one unit, U+0000, so the result has length 1 and is not
    // empty.
    QTest::newRow("UTF-32 LE mark read as UTF-16 LE after two bytes") << "\xFF\xFE\x00\x00"_ba << QString(QChar(0));
    QTest::newRow("invalid UTF-8 falls to Windows-1252") << "H\xE4llo"_ba << u"H\u00E4llo"_s;
    QTest::newRow("0x80 is the euro sign, not a C1 control") << "a\x80"_ba << u"a\u20AC"_s;
    // A mark does not force UTF-8: E4 starts a sequence that never comes, so the mark's three
    // bytes count as text too and four characters come out.
    QTest::newRow("mark then invalid UTF-8 decodes the mark as Windows-1252 text")
        << "\xEF\xBB\xBF\xE4"_ba << u"\u00EF\u00BB\u00BF\u00E4"_s;
    // Three bytes follow the mark, one and a half units. The fallback starts again at the first
    // byte, so FF FE shows up as text.
    QTest::newRow("odd-length UTF-16 body falls through to Windows-1252")
        << "\xFF\xFEh\x00x"_ba << u"\u00FF\u00FEh"_s + QChar(0) + u"x"_s;
    // 0xD800 needs a low surrogate next, but 0x0068 follows.
    QTest::newRow("unpaired UTF-16 surrogate falls through to Windows-1252")
        << "\xFF\xFE\x00\xD8h\x00"_ba << u"\u00FF\u00FE"_s + QChar(0) + u"\u00D8h"_s + QChar(0);
    QTest::newRow("UTF-8 cut off in a sequence is not UTF-8") << "ab\xC3"_ba << u"ab\u00C3"_s;
    // C0 AF would be '/' (0x2F) spelled in two bytes, which UTF-8 forbids.
    QTest::newRow("overlong UTF-8 is not UTF-8") << "\xC0\xAF"_ba << u"\u00C0\u00AF"_s;
    // ED A0 80 would be U+D800. Read as Windows-1252, its last byte becomes the euro sign.
    QTest::newRow("UTF-8 encoded surrogate is not UTF-8") << "\xED\xA0\x80"_ba << u"\u00ED\u00A0\u20AC"_s;
    QTest::newRow("a NUL byte is text") << "a\x00"_ba << u"a"_s + QChar(0);
}

void TstTextDecoding::decode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(TextDecoding::string(bytes), text);
}

void TstTextDecoding::savedAsUtf8WithoutMark_data()
{
    QTest::addColumn<QByteArray>("opened");
    QTest::addColumn<QByteArray>("saved");

    QTest::newRow("empty file stays empty") << QByteArray() << QByteArray();
    QTest::newRow("a lone mark saves as an empty file") << "\xEF\xBB\xBF"_ba << QByteArray();
    QTest::newRow("UTF-8 loses its mark") << "\xEF\xBB\xBFok\r\n"_ba
                                          << "ok\r\n"_ba;
    QTest::newRow("UTF-16 LE saves as UTF-8") << "\xFF\xFE\xE4\x00"_ba
                                              << "\xC3\xA4"_ba;
    QTest::newRow("UTF-16 BE saves as UTF-8") << "\xFE\xFF\x00\xE4"_ba
                                              << "\xC3\xA4"_ba;
    QTest::newRow("Windows-1252 saves as UTF-8") << "H\xE4llo"_ba
                                                 << "H\xC3\xA4llo"_ba;
}

void TstTextDecoding::savedAsUtf8WithoutMark()
{
    QFETCH(QByteArray, opened);
    QFETCH(QByteArray, saved);
    // Reads and writes back in one go, as opening and saving do; line ends such as "\r\n" have to
    // come through unchanged.
    QCOMPARE(TextDecoding::bytes(TextDecoding::string(opened)), saved);
}

void TstTextDecoding::windows1252Table()
{
    // The five bytes the code page leaves unassigned decode to the C1 controls of the same
    // value, as browsers read them; the rest of 0x80-0x9F are the code page's characters.
    const QString text = TextDecoding::string("\x81\x8D\x8F\x90\x9D\x9F\x8A\x99"_ba);
    QCOMPARE(text, u"\u0081\u008D\u008F\u0090\u009D\u0178\u0160\u2122"_s);
    QByteArray all;
    // The counter is an int because a char could not reach 0x100. The run starts with 0x80, a
    // continuation byte with nothing before it, so it is not UTF-8 and each of the 128 bytes has
    // to give one character.
    for (int b = 0x80; b < 0x100; ++b)
        all.append(char(b));
    QCOMPARE(TextDecoding::string(all).size(), 128);
}

void TstTextDecoding::newDocumentTemplate()
{
    const QByteArray bytes = DocumentTemplate::newHTML().toUtf8();
    // These are counts of UTF-8 bytes and line breaks, so any edit to the template's text has to
    // be matched here.
    QCOMPARE(bytes.size(), 123);
    QCOMPARE(bytes.count('\n'), 10);
    QVERIFY(bytes.endsWith("</body>\n</html>\n"));
    QVERIFY(bytes.contains("\t\t<title>Neues Dokument</title>\n"));
}

void TstTextDecoding::damagedUtf8KeepsEveryByteOrderMarkAfterTheFirst_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // Each of these once lost its U+FEFF, and so a character of the file on the next save.
    QTest::newRow("right after an invalid byte") << "\xC3\xA4\xFF\xEF\xBB\xBF"_ba << u"\u00E4\uFFFD\uFEFF"_s;
    // The first mark is dropped, the second stays as U+FEFF, C3 A4 is one letter, and FF becomes
    // U+FFFD.
    QTest::newRow("a second mark first in the text")
        << "\xEF\xBB\xBF\xEF\xBB\xBF\xC3\xA4\xFF"_ba << u"\uFEFF\u00E4\uFFFD"_s;
    QTest::newRow("between two invalid bytes")
        << "\xC3\xA4\xFF\xEF\xBB\xBF\xFE\xC3\xB6"_ba << u"\u00E4\uFFFD\uFEFF\uFFFD\u00F6"_s;
}

void TstTextDecoding::damagedUtf8KeepsEveryByteOrderMarkAfterTheFirst()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const DecodedText decoded = TextDecoding::decode(bytes);
    // No encoding is passed in, so this also checks that a stray byte beside well-formed sequences
    // still leaves the file recognised as UTF-8.
    QCOMPARE(decoded.encoding, TextEncoding::Utf8);
    QVERIFY(decoded.invalidBytes > 0);
    QCOMPARE(decoded.text, text);
    // Opened as UTF-8 on purpose, the same.
    QCOMPARE(TextDecoding::decode(bytes, TextEncoding::Utf8).text, text);
}

void TstTextDecoding::fileNamesKeepEveryByte_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("readable");
    // A byte that is not part of valid UTF-8 is kept in the name as the lone unit 0xDC00 + byte,
    // here 0xDC00 + 0xFF.
    const QString ff = QChar(char16_t(0xDCFF));
    QTest::newRow("ASCII") << "/tmp/page.html"_ba << u"/tmp/page.html"_s << u"/tmp/page.html"_s;
    // The literal is split because 'e' is a hex digit and would otherwise be read as part of \x9F.
    QTest::newRow("UTF-8") << "/tmp/Gr\xC3\xBC\xC3\x9F"
                              "e.html"_ba
                           << u"/tmp/Grüße.html"_s << u"/tmp/Grüße.html"_s;
    QTest::newRow("a stray byte") << "bad\xFFname.html"_ba << u"bad"_s + ff + u"name.html"_s << u"bad\uFFFDname.html"_s;
    // Each byte of the broken sequence gets its own unit, and its own U+FFFD in the readable form.
    QTest::newRow("a sequence cut off") << "a\xE2\x82"_ba << u"a"_s + QChar(char16_t(0xDCE2)) + QChar(char16_t(0xDC82))
                                        << u"a\uFFFD\uFFFD"_s;
    QTest::newRow("overlong") << "\xC0\xAF"_ba << QString(QChar(char16_t(0xDCC0))) + QChar(char16_t(0xDCAF))
                              << u"\uFFFD\uFFFD"_s;
    QTest::newRow("a real U+FFFD stays itself") << "\xEF\xBF\xBD"_ba << u"\uFFFD"_s << u"\uFFFD"_s;
    // U+10080 ends in the unit U+DC80, which is no raw byte there.
    QTest::newRow("a pair whose second half looks like a raw byte")
        << "\xF0\x90\x82\x80\xFF"_ba << u"\U00010080"_s + ff << u"\U00010080\uFFFD"_s;
}

void TstTextDecoding::fileNamesKeepEveryByte()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(QString, readable);
    QCOMPARE(TextDecoding::fileName(bytes), name);
    // The way back must give the very same bytes, or the name would point to a different file.
    QCOMPARE(TextDecoding::fileNameBytes(name), bytes);
    QCOMPARE(TextDecoding::readableFileName(name), readable);
    // The readable form differs from the name exactly when a raw byte was replaced in it, so the
    // two can be checked against each other.
    QCOMPARE(TextDecoding::hasRawBytes(name), name != readable);
}

QTEST_GUILESS_MAIN(TstTextDecoding)
#include "tst_textdecoding.moc"
