// Checks that the shipped English file translates every interface text the program passes to
// `t`, and that its translations keep the placeholders of their German keys.
//
// The program's sources are scanned at run time (every .cpp and .h below the source folders
// that exist). A call counts when its first argument is a literal, in one of these forms:
//
//     t(u"Text"_s ...)                 also tFormat(...), and ::t(...)
//     t(QStringLiteral("Text") ...)
//     t("Text" ...)                    also with the prefixes u8, u, U, L; suffix _s or _qs
//     t(QLatin1String("Text") ...)     also QLatin1StringView and QString::fromUtf8
//
// where "Text" may be several adjacent literals (u"one " u"two"_s, across lines) with the
// usual escapes (\n, \", \\, \t, \uXXXX, ...), and the argument ends at "," or ")". Comments
// are ignored, and so are member calls (x.t(...), p->t(...), Type::t(...)), calls of other
// functions ending in t (print(...)), raw string literals and computed keys (t(a + b),
// t(variable)): those texts must come from Textkatalog or be checked by hand.

#include "DesignSystem/Textkatalog.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <array>
#include <cctype>

using namespace Qt::StringLiterals;

class TestLanguageCoverage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scanner_data();
    void scanner();
    void dateienSindTextZuText_data();
    void dateienSindTextZuText();
    void englischUebersetztAlles();
};

// moc reads raw string literals as ordinary ones and loses its way in them; it needs only the
// declaration above.
#ifndef Q_MOC_RUN

namespace {

const QString quellen = QStringLiteral(LARKSPUR_SOURCE_ROOT);
const QStringList ordner = {u"EditorCore"_s, u"DesignSystem"_s, u"Settings"_s, u"Larkspur"_s,
                            u"Preview"_s, u"Snippets"_s, u"ClaudeAssistant"_s};

struct Fundstelle
{
    QString text;
    int zeile = 0; // 1-based
};

// The source with comments and raw string literals blanked out (line breaks kept, so that line
// numbers stay right); ordinary string and character literals stay as they are.
QString ohneKommentare(const QString &quelle)
{
    QString aus = quelle;
    const qsizetype n = aus.size();
    const auto blank = [&](qsizetype von, qsizetype bis) {
        for (qsizetype k = von; k < bis && k < n; ++k)
            if (aus.at(k) != u'\n')
                aus[k] = u' ';
    };
    const auto wortZeichen = [&](qsizetype k) {
        return k >= 0 && (quelle.at(k).isLetterOrNumber() || quelle.at(k) == u'_');
    };
    // R" starts a raw string when R stands alone or after one of the prefixes u8, u, U, L.
    const auto rohAnfang = [&](qsizetype r) {
        if (!wortZeichen(r - 1))
            return true;
        if (r >= 2 && quelle.sliced(r - 2, 2) == u"u8")
            return !wortZeichen(r - 3);
        const QChar vor = quelle.at(r - 1);
        return (vor == u'u' || vor == u'U' || vor == u'L') && !wortZeichen(r - 2);
    };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = quelle.at(i);
        const QChar naechstes = i + 1 < n ? quelle.at(i + 1) : QChar();
        if (c == u'/' && naechstes == u'/') {
            qsizetype ende = quelle.indexOf(u'\n', i);
            if (ende < 0)
                ende = n;
            blank(i, ende);
            i = ende;
        } else if (c == u'/' && naechstes == u'*') {
            qsizetype ende = quelle.indexOf(u"*/", i + 2);
            ende = ende < 0 ? n : ende + 2;
            blank(i, ende);
            i = ende;
        } else if (c == u'R' && naechstes == u'"' && rohAnfang(i)) {
            // R"delim( ... )delim"
            const qsizetype klammer = quelle.indexOf(u'(', i + 2);
            if (klammer < 0 || klammer - (i + 2) > 16) {
                ++i;
                continue;
            }
            const QString schluss = u')' + quelle.sliced(i + 2, klammer - (i + 2)) + u'"';
            qsizetype ende = quelle.indexOf(schluss, klammer + 1);
            ende = ende < 0 ? n : ende + schluss.size();
            blank(i, ende);
            i = ende;
        } else if (c == u'"' || c == u'\'') {
            if (c == u'\'') {
                // A digit separator (1'000) is no character literal: the word before it is a number.
                qsizetype anfang = i;
                while (anfang > 0 && (quelle.at(anfang - 1).isLetterOrNumber() || quelle.at(anfang - 1) == u'_'
                                      || quelle.at(anfang - 1) == u'.'))
                    --anfang;
                if (anfang < i && quelle.at(anfang).isDigit()) {
                    ++i;
                    continue;
                }
            }
            qsizetype k = i + 1;
            while (k < n && quelle.at(k) != c && quelle.at(k) != u'\n')
                k += quelle.at(k) == u'\\' ? 2 : 1;
            i = k + 1;
        } else {
            ++i;
        }
    }
    return aus;
}

// The value of a sequence of adjacent C++ string literals.
QString literaleLesen(const QString &folge)
{
    static const QRegularExpression literal(uR"re((?:u8|u|U|L)?"((?:[^"\\\n]|\\.)*)")re"_s);
    QString text;
    for (const auto &treffer : literal.globalMatch(folge)) {
        const QString roh = treffer.captured(1);
        for (qsizetype i = 0; i < roh.size(); ++i) {
            if (roh.at(i) != u'\\' || i + 1 >= roh.size()) {
                text += roh.at(i);
                continue;
            }
            const QChar e = roh.at(++i);
            const auto hexZahl = [&](qsizetype laenge) {
                const QString ziffern = roh.mid(i + 1, laenge);
                i += ziffern.size();
                return ziffern.toUInt(nullptr, 16);
            };
            switch (e.unicode()) {
            case 'n': text += u'\n'; break;
            case 't': text += u'\t'; break;
            case 'r': text += u'\r'; break;
            case 'a': text += u'\a'; break;
            case 'b': text += u'\b'; break;
            case 'f': text += u'\f'; break;
            case 'v': text += u'\v'; break;
            case 'u': text += QString::fromUcs4(std::array<char32_t, 1>{char32_t(hexZahl(4))}.data(), 1); break;
            case 'U': text += QString::fromUcs4(std::array<char32_t, 1>{char32_t(hexZahl(8))}.data(), 1); break;
            case 'x': {
                qsizetype laenge = 0;
                while (i + 1 + laenge < roh.size() && std::isxdigit(roh.at(i + 1 + laenge).toLatin1()))
                    ++laenge;
                text += QChar(char16_t(hexZahl(laenge)));
                break;
            }
            default:
                if (e >= u'0' && e <= u'7') {
                    qsizetype laenge = 1;
                    while (laenge < 3 && i + laenge < roh.size() && roh.at(i + laenge) >= u'0' && roh.at(i + laenge) <= u'7')
                        ++laenge;
                    text += QChar(char16_t(roh.mid(i, laenge).toUInt(nullptr, 8)));
                    i += laenge - 1;
                } else {
                    text += e; // \" \' \\ \?
                }
            }
        }
    }
    return text;
}

const QRegularExpression &aufrufMuster()
{
    // LITS: one or more adjacent ordinary string literals; group 1 inside a wrapper such as
    // QStringLiteral(...), group 2 standing alone.
    const QString lits = uR"(((?:(?:u8|u|U|L)?"(?:[^"\\\n]|\\.)*"\s*)+))"_s;
    static const QRegularExpression muster(
        uR"((?<![\w.>$])(?<!\w::)(?:t|tFormat)\s*\(\s*)"_s
        + uR"((?:(?:QStringLiteral|QLatin1String|QLatin1StringView|QString::fromUtf8)\s*\(\s*)"_s + lits
        + uR"(\)|)"_s + lits + uR"((?:_s|_qs)?)\s*[,)])"_s);
    return muster;
}

QList<Fundstelle> aufrufeFinden(const QString &quelle)
{
    const QRegularExpression &aufruf = aufrufMuster();
    const QString bereinigt = ohneKommentare(quelle);
    QList<Fundstelle> funde;
    for (const auto &treffer : aufruf.globalMatch(bereinigt)) {
        const QString folge = treffer.captured(1).isNull() ? treffer.captured(2) : treffer.captured(1);
        const int zeile = int(QStringView(bereinigt).first(treffer.capturedStart()).count(u'\n')) + 1;
        funde.append({literaleLesen(folge), zeile});
    }
    return funde;
}

QJsonObject sprachdatei(const QString &kennung)
{
    QFile datei(quellen + u"/DesignSystem/Sprachen/"_s + kennung + u".json"_s);
    if (!datei.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(datei.readAll()).object();
}

// The arguments a format takes, as sorted argument numbers: "%@ %@" and "%2$@ %1$@" both give
// 1, 2 (a translation may reorder them); "%%" takes none.
QList<int> platzhalter(const QString &text)
{
    static const QRegularExpression muster(uR"(%%|%(\d+\$)?@)"_s);
    QList<int> nummern;
    int naechste = 0;
    for (const auto &treffer : muster.globalMatch(text)) {
        if (treffer.captured() == u"%%")
            continue;
        nummern << (treffer.captured(1).isEmpty() ? ++naechste : treffer.captured(1).chopped(1).toInt());
    }
    std::sort(nummern.begin(), nummern.end());
    return nummern;
}

}

void TestLanguageCoverage::scanner_data()
{
    QTest::addColumn<QString>("quelle");
    QTest::addColumn<QStringList>("texte");

    QTest::newRow("u\"\"_s") << uR"(label->setText(t(u"Spenden"_s));)"_s << QStringList{u"Spenden"_s};
    QTest::newRow("QStringLiteral") << uR"(t(QStringLiteral("Spenden")))"_s << QStringList{u"Spenden"_s};
    QTest::newRow("plain literal") << uR"(t("Spenden"))"_s << QStringList{u"Spenden"_s};
    QTest::newRow("with arguments") << uR"(t(u"Version %@"_s, version))"_s << QStringList{u"Version %@"_s};
    QTest::newRow("tFormat") << uR"(tFormat(u"Nicht gefunden: %@"_s, {name}))"_s
                             << QStringList{u"Nicht gefunden: %@"_s};
    QTest::newRow("global qualification") << uR"(::t(u"Link"_s))"_s << QStringList{u"Link"_s};
    QTest::newRow("adjacent literals across lines")
        << u"t(\n    u\"Teil eins \"\n    u\"Teil zwei\"_s)"_s << QStringList{u"Teil eins Teil zwei"_s};
    QTest::newRow("escapes") << uR"(t(u"Zeile\nzwei \"x\" \\ \u00e4"_s))"_s
                             << QStringList{u"Zeile\nzwei \"x\" \\ ä"_s};
    QTest::newRow("UTF-8 in the source") << uR"(t(u"Über Larkspur"_s))"_s << QStringList{u"Über Larkspur"_s};
    QTest::newRow("several calls in one text")
        << u"t(u\"A\"_s);\nfoo(t(u\"B\"_s), t(QStringLiteral(\"C\")));"_s
        << QStringList{u"A"_s, u"B"_s, u"C"_s};
    QTest::newRow("comments are ignored")
        << uR"(// t(u"Alt"_s)
/* t(u"Auch alt"_s) */ t(u"Neu"_s))"_s << QStringList{u"Neu"_s};
    QTest::newRow("a comment marker inside a string is text")
        << uR"(t(u"http://x"_s); t(u"B"_s))"_s << QStringList{u"http://x"_s, u"B"_s};
    QTest::newRow("member calls and other functions are not t")
        << uR"(obj.t(u"a"_s); p->t(u"b"_s); Foo::t(u"c"_s); print(u"d"_s); at(u"e"_s); t_(u"f"_s);)"_s
        << QStringList{};
    QTest::newRow("computed keys are not literal calls")
        << uR"(t(u"a"_s + b); t(name); t(u"x"_s.arg(1)))"_s << QStringList{};
    QTest::newRow("robustness: a call spelled inside a raw string")
        << u"auto s = R\"(t(u\"Roh\"_s))\"; t(u\"Echt\"_s);"_s << QStringList{u"Echt"_s};
    QTest::newRow("robustness: quote characters and digit separators")
        << uR"(if (c == '"') n = 1'000; t(u"Danach"_s);)"_s << QStringList{u"Danach"_s};
    QTest::newRow("robustness: unterminated comment") << uR"(t(u"A"_s); /* t(u"B"_s))"_s
                                                      << QStringList{u"A"_s};
}

void TestLanguageCoverage::scanner()
{
    QFETCH(QString, quelle);
    QFETCH(QStringList, texte);
    QVERIFY2(aufrufMuster().isValid(), qPrintable(aufrufMuster().errorString()));
    QStringList gefunden;
    for (const Fundstelle &fund : aufrufeFinden(quelle))
        gefunden << fund.text;
    QCOMPARE(gefunden, texte);
}

void TestLanguageCoverage::dateienSindTextZuText_data()
{
    QTest::addColumn<QString>("kennung");
    QTest::addColumn<QString>("name");
    QTest::newRow("de") << u"de"_s << u"Deutsch"_s;
    QTest::newRow("en") << u"en"_s << u"English"_s;
}

void TestLanguageCoverage::dateienSindTextZuText()
{
    QFETCH(QString, kennung);
    QFETCH(QString, name);
    const QJsonObject datei = sprachdatei(kennung);
    QCOMPARE(datei.value(u"_sprache"_s).toString(), name);
    for (auto it = datei.constBegin(); it != datei.constEnd(); ++it)
        QVERIFY2(it.value().isString(), qPrintable(it.key())); // else nothing of it would load
}

void TestLanguageCoverage::englischUebersetztAlles()
{
    const QJsonObject englisch = sprachdatei(u"en"_s);
    QVERIFY(!englisch.isEmpty());

    // Key -> where it is used, for the report.
    QMap<QString, QStringList> benutzt;
    for (const QString &text : Textkatalog::alle())
        benutzt[text] << u"Textkatalog"_s;
    int dateien = 0;
    for (const QString &unterordner : ordner) {
        const QString wurzel = quellen + u'/' + unterordner;
        if (!QDir(wurzel).exists())
            continue;
        QDirIterator it(wurzel, {u"*.cpp"_s, u"*.h"_s}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString pfad = it.next();
            QFile datei(pfad);
            QVERIFY2(datei.open(QIODevice::ReadOnly), qPrintable(pfad));
            ++dateien;
            for (const Fundstelle &fund : aufrufeFinden(QString::fromUtf8(datei.readAll())))
                benutzt[fund.text] << QDir(quellen).relativeFilePath(pfad) + u':' + QString::number(fund.zeile);
        }
    }
    QVERIFY(dateien > 0);

    QStringList fehlend;
    for (auto it = benutzt.cbegin(); it != benutzt.cend(); ++it) {
        if (englisch.value(it.key()).toString().isEmpty())
            fehlend << u"  \"%1\"  (%2)"_s.arg(it.key(), it.value().join(u", "_s));
    }
    // The translation is used as the format, so it must take the same arguments.
    QStringList falscheFormate;
    for (auto it = englisch.constBegin(); it != englisch.constEnd(); ++it) {
        const QString uebersetzung = it.value().toString();
        if (!uebersetzung.isEmpty() && platzhalter(uebersetzung) != platzhalter(it.key()))
            falscheFormate << u"  \"%1\" -> \"%2\""_s.arg(it.key(), uebersetzung);
    }
    if (!fehlend.isEmpty())
        qWarning().noquote() << u"Texts without an English translation in DesignSystem/Sprachen/en.json:\n"_s
                                    + fehlend.join(u'\n');
    if (!falscheFormate.isEmpty())
        qWarning().noquote() << u"English translations whose placeholders differ from the German:\n"_s
                                    + falscheFormate.join(u'\n');
    QVERIFY2(fehlend.isEmpty(), qPrintable(u"%1 texts untranslated (listed above)"_s.arg(fehlend.size())));
    QVERIFY2(falscheFormate.isEmpty(), "placeholders differ (listed above)");
}

#endif

QTEST_GUILESS_MAIN(TestLanguageCoverage)
#include "tst_languagecoverage.moc"
