#include "EditorCore/CharacterView.h"

#include <QTest>
#include <QTextBoundaryFinder>

using namespace Qt::StringLiterals;

class TstCharacterView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void split_data();
    void split();
    void indexAt();
    void agreesWithTheUnicodeSegmenter();
    void neverPartsASurrogatePair();
    void simpleUnitsStandAlone();
    void thaiSplitsAsTheSegmenterDoes();
};

namespace {

// The offsets at which Qt's segmenter starts a character in text.
QList<qsizetype> segmenterStarts(const QString &text)
{
    QList<qsizetype> starts;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype p = 0; p >= 0 && p < text.size(); p = finder.toNextBoundary())
        starts << p;
    return starts;
}

QList<qsizetype> viewStarts(const QString &text)
{
    const CharacterView view(text);
    QList<qsizetype> starts;
    for (qsizetype k = 0; k < view.size(); ++k)
        starts << view.offset(k);
    return starts;
}

// The units around the first offset at which two splits of text part, for a failure message.
QByteArray firstDifference(const QString &text, const QList<qsizetype> &actual, const QList<qsizetype> &expected)
{
    qsizetype k = 0;
    while (k < actual.size() && k < expected.size() && actual[k] == expected[k])
        ++k;
    const qsizetype at = k < actual.size() ? actual[k] : k < expected.size() ? expected[k] : text.size();
    const qsizetype from = std::max<qsizetype>(at - 4, 0);
    return "at offset " + QByteArray::number(at) + " of " + text.mid(from, 8).toUtf8().toHex(' ') + " (from offset "
        + QByteArray::number(from) + ")";
}

// The split as the segmenter makes it on each stretch that the view hands to it: from where a
// boundary is certain (after a simple unit followed by another, or CR LF) to the next two simple
// units (not CR LF), where a boundary is certain again.
QList<qsizetype> segmenterStretchStarts(const QString &text)
{
    const auto *u = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype n = text.size();
    QList<qsizetype> starts;
    for (qsizetype from = 0; from < n;) {
        if (const qsizetype known = CharacterView::knownLength(u + from, n - from)) {
            starts << from;
            from += known;
            continue;
        }
        qsizetype to = from + 1;
        while (to < n
               && !(CharacterView::isSimple(u[to - 1]) && CharacterView::isSimple(u[to])
                    && !(u[to - 1] == u'\r' && u[to] == u'\n')))
            ++to;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData() + from, to - from);
        starts << from;
        for (qsizetype p = finder.toNextBoundary(); p > 0 && p < to - from; p = finder.toNextBoundary())
            starts << from + p;
        from = to;
    }
    return starts;
}

} // namespace

void TstCharacterView::split_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("characters");

    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("ascii") << u"a<b"_s << QStringList{u"a"_s, u"<"_s, u"b"_s};
    QTest::newRow("CR LF is one character") << u"a\r\nb"_s << QStringList{u"a"_s, u"\r\n"_s, u"b"_s};
    QTest::newRow("lone CR and LF CR stay apart") << u"\r\n\r\r"_s << QStringList{u"\r\n"_s, u"\r"_s, u"\r"_s};
    QTest::newRow("combining accent joins the letter before it") << u"e\u0301x"_s << QStringList{u"e\u0301"_s, u"x"_s};
    // The mark merges with "<" into one character, so code that looks for a plain "<" doesn't find
    // one here.
    QTest::newRow("combining mark after < makes it no tag character")
        << u"<\u0338p"_s << QStringList{u"<\u0338"_s, u"p"_s};
    QTest::newRow("surrogate pair") << u"a\U0001F600b"_s << QStringList{u"a"_s, u"\U0001F600"_s, u"b"_s};
    QTest::newRow("emoji ZWJ sequence") << u"\U0001F469\u200D\U0001F4BB!"_s
                                        << QStringList{u"\U0001F469\u200D\U0001F4BB"_s, u"!"_s};
    QTest::newRow("regional indicator pairs") << u"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7"_s
                                              << QStringList{u"\U0001F1E9\U0001F1EA"_s, u"\U0001F1EB\U0001F1F7"_s};
    QTest::newRow("umlauts between ASCII") << u"f\u00FCr"_s << QStringList{u"f"_s, u"\u00FC"_s, u"r"_s};
    // Low before high is the wrong order for a pair, so each surrogate has to stay a character of
    // its own instead of being joined or dropped.
    const QString low(QChar(0xDC00)), high(QChar(0xD800));
    QTest::newRow("robustness: lone surrogates, reversed pair")
        << u"a"_s + low + high << QStringList{u"a"_s, low, high};
}

void TstCharacterView::split()
{
    QFETCH(QString, text);
    QFETCH(QStringList, characters);

    const CharacterView view(text);
    QStringList actual;
    for (qsizetype k = 0; k < view.size(); ++k)
        actual << view.at(k).toString();
    QCOMPARE(actual, characters);
    // The index one past the last character is valid for offset() and gives the length of the
    // text, so the end of a range needs no special case.
    QCOMPARE(view.offset(view.size()), text.size());
    QCOMPARE(Characters::count(text), characters.size());
    // unit() gives the code unit itself when the character has just one; anything longer yields
    // the marker Composite, so "\r\n" matches neither "\r" nor "\n".
    for (qsizetype k = 0; k < view.size(); ++k)
        QCOMPARE(view.unit(k), characters[k].size() == 1 ? characters[k][0].unicode() : CharacterView::Composite);
}

void TstCharacterView::indexAt()
{
    // The offsets are: a at 0, CR LF at 1 and 2, b at 3, the emoji at 4 and 5. That makes six
    // units but four characters, and an offset inside a character gives the index of that
    // character.
    const QString text = u"a\r\nb\U0001F600"_s;
    const CharacterView view(text);
    QCOMPARE(view.indexAt(0), 0);
    QCOMPARE(view.indexAt(2), 1); // the LF of CR LF belongs to the CR LF character
    QCOMPARE(view.indexAt(3), 2);
    QCOMPARE(view.indexAt(5), 3); // the low surrogate
    QCOMPARE(view.indexAt(text.size()), view.size());
    QCOMPARE(view.codePoint(3), char32_t(0x1F600));
}

// The view takes shortcuts for common characters; whatever the mix, it must split exactly as the
// Unicode segmenter does over the whole text. (Indic spacing marks are left out: Qt tailors their
// clusters by script runs, so its answer for them depends on text further back.)
void TstCharacterView::agreesWithTheUnicodeSegmenter()
{
    const QStringList pieces{u"a"_s,      u"\r"_s,     u"\n"_s,     u"\u00FC"_s, u"\u0308"_s,     u"\u2013"_s,
                             u"\u201C"_s, u"\u20AC"_s, u"\u00A9"_s, u"\u200D"_s, u"\U0001F600"_s, u"\U0001F1E9"_s,
                             u"\u0600"_s, u"\u1100"_s, u"\u1161"_s, u"\u00AD"_s, u"<"_s,          u"\u044F"_s,
                             u"\u0483"_s, u"\u4E2D"_s, u"\u3099"_s, u"\u30AB"_s, u"\uAC00"_s};
    quint32 seed = 7;
    for (int round = 0; round < 2000; ++round) {
        QString text;
        for (int k = 0; k < 12; ++k) {
            seed = seed * 1103515245u + 12345u;
            text += pieces[(seed >> 16) % pieces.size()];
        }
        QVERIFY2(viewStarts(text) == segmenterStarts(text), qPrintable(QString::fromLatin1(text.toUtf8().toHex(' '))));
    }
}

// Qt's syllable rules for Myanmar work on code units and carry over into the characters after
// the syllable: left to them, the segmenter parts the emoji here between its two halves.
void TstCharacterView::neverPartsASurrogatePair()
{
    for (const QString &text : {u">\u1036\u0301>\U0001F600/"_s, u"<p>\u1036\u0301>\U0001F600\U0001F3B5//</p>"_s}) {
        const CharacterView view(text);
        for (qsizetype k = 0; k < view.size(); ++k)
            QVERIFY2(!view.at(k).front().isLowSurrogate(), qPrintable(QString::fromLatin1(text.toUtf8().toHex(' '))));
        QCOMPARE(view.codePoint(view.indexAt(text.indexOf(u'\xD83D'))), char32_t(0x1F600));
    }
}

// Every unit of the Basic Multilingual Plane that the view counts simple is a character of its own
// between any two simple units, whatever stands before: it is tried after and before a unit of
// every grapheme break class that can join a neighbour (Extend, SpacingMark, ZWJ after a
// pictograph, the Hangul jamo and syllables, a virama, Thai marks) and of the scripts whose
// clusters Qt tailors, and between simple units of each script the view knows. The rules pair
// classes, so these stand for every pair.
void TstCharacterView::simpleUnitsStandAlone()
{
    const QStringList before{u"a"_s,
                             u" "_s,
                             u"\n"_s,
                             u"\r"_s,
                             u"\u00E9"_s,
                             u"\u0301"_s,
                             u"\u044F"_s,
                             u"\u4E2D"_s,
                             u"\u30AB"_s,
                             u"\u0E01"_s,
                             u"\u0E40"_s,
                             u"\u0E01\u0E48"_s,
                             u"\u1100"_s,
                             u"\u1161"_s,
                             u"\u11A8"_s,
                             u"\uAC00"_s,
                             u"\uAC01"_s,
                             u"\U0001F600\u200D"_s,
                             u"\u0915\u094D"_s,
                             u"\u0903"_s,
                             u"\u1000\u103A"_s,
                             u"\u17D2"_s};
    const QStringList after{u"\r"_s,     u"a"_s,      u" "_s,      u"\n"_s,     u"\u00E9"_s,
                            u"\u044F"_s, u"\u4E2D"_s, u"\u30AB"_s, u"\u0E01"_s, u"\u0E40"_s};
    QString simple;
    for (char32_t c = 0; c <= 0xFFFF; ++c) {
        const char16_t unit = char16_t(c);
        if (!CharacterView::isSimple(unit) || unit == u'\r' || unit == u'\n')
            continue;
        simple += QChar(unit);
        const QChar::Category category = QChar(unit).category();
        // From U+0300 on: assigned, and no mark of any kind.
        QVERIFY2(unit < 0x300
                     || (category != QChar::Other_NotAssigned && category != QChar::Other_Surrogate
                         && category != QChar::Mark_NonSpacing && category != QChar::Mark_SpacingCombining
                         && category != QChar::Mark_Enclosing),
                 qPrintable(QString::number(uint(c), 16)));
    }
    // One text per unit before, with every simple unit after it in turn and one of the units after
    // next, a different one for each unit before, so that every simple unit meets every neighbour
    // on both sides (CR and LF, which join each other, stand in the neighbours instead).
    for (qsizetype k = 0; k < before.size(); ++k) {
        const QString &b = before[k];
        QString text;
        QList<qsizetype> expected;
        qsizetype next = k;
        for (const QChar unit : simple) {
            text += b;
            expected << text.size();
            text += unit;
            expected << text.size();
            text += after[next++ % after.size()];
        }
        const QList<qsizetype> starts = segmenterStarts(text);
        for (const qsizetype at : expected) {
            QVERIFY2(std::binary_search(starts.begin(), starts.end(), at),
                     ("no character starts in the middle of "
                      + text.mid(std::max<qsizetype>(at - 2, 0), 4).toUtf8().toHex(' '))
                         .constData());
        }
    }
}

// Thai is split by Qt's own syllable rule where the Thai library is installed, else by the Unicode
// rule; the view splits plain Thai itself and must split it as the segmenter does. Every triple
// of a unit of the Thai block (or of a few others around it), another such unit, and a Thai mark
// or one of a few units of each other kind, each followed by one of a few separators, is split in
// one text per first two units. (The third unit only matters to the view when it is a mark.)
void TstCharacterView::thaiSplitsAsTheSegmenterDoes()
{
    const QList<char16_t> others{u'a', u' ', u'\n', u'\r', 0x00E9, 0x0301, 0x200D, 0x0600, 0x4E2D, 0x0E81 /* Lao */};
    QList<char16_t> units = others;
    QList<char16_t> thirds = others;
    for (char16_t u = 0x0E00; u < 0x0E80; ++u) {
        if (QChar(u).category() == QChar::Other_NotAssigned)
            continue;
        units << u;
        if (QChar(u).isMark() || u == 0x0E01 || u == 0x0E24 || u == 0x0E30 || u == 0x0E32 || u == 0x0E40)
            thirds << u;
    }
    const QStringList separators{u"\n"_s, u" "_s, u"a"_s, u"\u0E01"_s, u"\u4E2D"_s, u"\u0E40"_s, QString()};
    int n = 0;
    for (const char16_t x : units) {
        for (const char16_t y : units) {
            QString text;
            for (const char16_t z : thirds) {
                text += QChar(x);
                text += QChar(y);
                text += QChar(z);
                text += separators[n++ % separators.size()];
            }
            const QList<qsizetype> actual = viewStarts(text);
            const QList<qsizetype> expected = segmenterStretchStarts(text);
            QVERIFY2(actual == expected, firstDifference(text, actual, expected).constData());
        }
    }
    // A page's worth of real Thai, in stretches of every length.
    const QString prose =
        u"<p>\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22 \u0E19\u0E49\u0E33 \u0E01\u0E31\u0E48\u0E19 \u0E17\u0E35\u0E48"
        u"\u0E1E\u0E34\u0E21\u0E1E\u0E4C \u0E40\u0E2D\u0E01\u0E2A\u0E32\u0E23 \u0E17\u0E33 \u0E44\u0E21\u0E48\u0E44\u0E14\u0E49</p>\r\n"_s;
    QString page;
    for (int i = 0; i < 200; ++i)
        page += prose.left(i % prose.size()) + u"ab"_s;
    QCOMPARE(viewStarts(page), segmenterStretchStarts(page));
}

QTEST_GUILESS_MAIN(TstCharacterView)
#include "tst_characterview.moc"
