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
    void filesMapTextToText_data();
    void filesMapTextToText();
    void englishTranslatesEverything();
};

// moc reads raw string literals as ordinary ones and loses its way in them; it needs only the
// declaration above.
#ifndef Q_MOC_RUN

namespace {

const QString sources = QStringLiteral(LARKSPUR_SOURCE_ROOT);
const QStringList folder = {u"EditorCore"_s, u"EditorView"_s,       u"DesignSystem"_s,   u"SettingsCore"_s,
                            u"Settings"_s,   u"LarkspurDocument"_s, u"Larkspur"_s,       u"PreviewCore"_s,
                            u"Preview"_s,    u"Snippets"_s,         u"ClaudeAssistant"_s};

struct Occurrence
{
    QString text;
    int line = 0; // 1-based
};

// The source with comments and raw string literals blanked out (line breaks kept, so that line
// numbers stay right); ordinary string and character literals stay as they are.
QString withoutComments(const QString &source)
{
    QString cleaned = source;
    const qsizetype n = cleaned.size();
    const auto blank = [&](qsizetype from, qsizetype until) {
        for (qsizetype k = from; k < until && k < n; ++k)
            if (cleaned.at(k) != u'\n')
                cleaned[k] = u' ';
    };
    const auto isWordCharacter = [&](qsizetype k) {
        return k >= 0 && (source.at(k).isLetterOrNumber() || source.at(k) == u'_');
    };
    // R" starts a raw string when R stands alone or after one of the prefixes u8, u, U, L.
    const auto rawStart = [&](qsizetype r) {
        if (!isWordCharacter(r - 1))
            return true;
        if (r >= 2 && source.sliced(r - 2, 2) == u"u8")
            return !isWordCharacter(r - 3);
        const QChar before = source.at(r - 1);
        return (before == u'u' || before == u'U' || before == u'L') && !isWordCharacter(r - 2);
    };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = source.at(i);
        const QChar nextIndex = i + 1 < n ? source.at(i + 1) : QChar();
        if (c == u'/' && nextIndex == u'/') {
            qsizetype closeAt = source.indexOf(u'\n', i);
            if (closeAt < 0)
                closeAt = n;
            blank(i, closeAt);
            i = closeAt;
        } else if (c == u'/' && nextIndex == u'*') {
            qsizetype closeAt = source.indexOf(u"*/", i + 2);
            closeAt = closeAt < 0 ? n : closeAt + 2;
            blank(i, closeAt);
            i = closeAt;
        } else if (c == u'R' && nextIndex == u'"' && rawStart(i)) {
            // R"delim( ... )delim"
            const qsizetype bracket = source.indexOf(u'(', i + 2);
            if (bracket < 0 || bracket - (i + 2) > 16) {
                ++i;
                continue;
            }
            const QString closing = u')' + source.sliced(i + 2, bracket - (i + 2)) + u'"';
            qsizetype closeAt = source.indexOf(closing, bracket + 1);
            closeAt = closeAt < 0 ? n : closeAt + closing.size();
            blank(i, closeAt);
            i = closeAt;
        } else if (c == u'"' || c == u'\'') {
            if (c == u'\'') {
                // A digit separator (1'000) is no character literal: the word before it is a number.
                qsizetype start = i;
                while (start > 0
                       && (source.at(start - 1).isLetterOrNumber() || source.at(start - 1) == u'_'
                           || source.at(start - 1) == u'.'))
                    --start;
                if (start < i && source.at(start).isDigit()) {
                    ++i;
                    continue;
                }
            }
            qsizetype k = i + 1;
            while (k < n && source.at(k) != c && source.at(k) != u'\n')
                k += source.at(k) == u'\\' ? 2 : 1;
            i = k + 1;
        } else {
            ++i;
        }
    }
    return cleaned;
}

// The value of a sequence of adjacent C++ string literals.
QString readLiterals(const QString &sequence)
{
    static const QRegularExpression literal(uR"re((?:u8|u|U|L)?"((?:[^"\\\n]|\\.)*)")re"_s);
    QString text;
    for (const auto &hit : literal.globalMatch(sequence)) {
        const QString raw = hit.captured(1);
        for (qsizetype i = 0; i < raw.size(); ++i) {
            if (raw.at(i) != u'\\' || i + 1 >= raw.size()) {
                text += raw.at(i);
                continue;
            }
            const QChar e = raw.at(++i);
            const auto hexNumber = [&](qsizetype length) {
                const QString digits = raw.mid(i + 1, length);
                i += digits.size();
                return digits.toUInt(nullptr, 16);
            };
            switch (e.unicode()) {
            case 'n':
                text += u'\n';
                break;
            case 't':
                text += u'\t';
                break;
            case 'r':
                text += u'\r';
                break;
            case 'a':
                text += u'\a';
                break;
            case 'b':
                text += u'\b';
                break;
            case 'f':
                text += u'\f';
                break;
            case 'v':
                text += u'\v';
                break;
            case 'u':
                text += QString::fromUcs4(std::array<char32_t, 1>{char32_t(hexNumber(4))}.data(), 1);
                break;
            case 'U':
                text += QString::fromUcs4(std::array<char32_t, 1>{char32_t(hexNumber(8))}.data(), 1);
                break;
            case 'x': {
                qsizetype length = 0;
                while (i + 1 + length < raw.size() && std::isxdigit(raw.at(i + 1 + length).toLatin1()))
                    ++length;
                text += QChar(char16_t(hexNumber(length)));
                break;
            }
            default:
                if (e >= u'0' && e <= u'7') {
                    qsizetype length = 1;
                    while (length < 3 && i + length < raw.size() && raw.at(i + length) >= u'0'
                           && raw.at(i + length) <= u'7')
                        ++length;
                    text += QChar(char16_t(raw.mid(i, length).toUInt(nullptr, 8)));
                    i += length - 1;
                } else {
                    text += e; // \" \' \\ \?
                }
            }
        }
    }
    return text;
}

const QRegularExpression &callPattern()
{
    // LITS: one or more adjacent ordinary string literals; group 1 inside a wrapper such as
    // QStringLiteral(...), group 2 standing alone.
    const QString lits = uR"(((?:(?:u8|u|U|L)?"(?:[^"\\\n]|\\.)*"\s*)+))"_s;
    static const QRegularExpression pattern(
        uR"((?<![\w.>$])(?<!\w::)(?:t|tFormat)\s*\(\s*)"_s
        + uR"((?:(?:QStringLiteral|QLatin1String|QLatin1StringView|QString::fromUtf8)\s*\(\s*)"_s + lits + uR"(\)|)"_s
        + lits + uR"((?:_s|_qs)?)\s*[,)])"_s);
    return pattern;
}

QList<Occurrence> findCalls(const QString &source)
{
    const QRegularExpression &call = callPattern();
    const QString stripped = withoutComments(source);
    QList<Occurrence> finds;
    for (const auto &hit : call.globalMatch(stripped)) {
        const QString sequence = hit.captured(1).isNull() ? hit.captured(2) : hit.captured(1);
        const int line = int(QStringView(stripped).first(hit.capturedStart()).count(u'\n')) + 1;
        finds.append({readLiterals(sequence), line});
    }
    return finds;
}

QJsonObject languageFile(const QString &kennung)
{
    QFile file(sources + u"/DesignSystem/Sprachen/"_s + kennung + u".json"_s);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The arguments a format takes, as sorted argument numbers: "%@ %@" and "%2$@ %1$@" both give
// 1, 2 (a translation may reorder them); "%%" takes none.
QList<int> placeholders(const QString &text)
{
    static const QRegularExpression pattern(uR"(%%|%(\d+\$)?@)"_s);
    QList<int> numbers;
    int nextChar = 0;
    for (const auto &hit : pattern.globalMatch(text)) {
        if (hit.captured() == u"%%")
            continue;
        numbers << (hit.captured(1).isEmpty() ? ++nextChar : hit.captured(1).chopped(1).toInt());
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

}

void TestLanguageCoverage::scanner_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("texts");

    QTest::newRow("u\"\"_s") << uR"(label->setText(t(u"Spenden"_s));)"_s << QStringList{u"Spenden"_s};
    QTest::newRow("QStringLiteral") << uR"(t(QStringLiteral("Spenden")))"_s << QStringList{u"Spenden"_s};
    QTest::newRow("plain literal") << uR"(t("Spenden"))"_s << QStringList{u"Spenden"_s};
    QTest::newRow("with arguments") << uR"(t(u"Version %@"_s, version))"_s << QStringList{u"Version %@"_s};
    QTest::newRow("tFormat") << uR"(tFormat(u"Nicht gefunden: %@"_s, {name}))"_s
                             << QStringList{u"Nicht gefunden: %@"_s};
    QTest::newRow("global qualification") << uR"(::t(u"Link"_s))"_s << QStringList{u"Link"_s};
    QTest::newRow("adjacent literals across lines")
        << u"t(\n    u\"Teil eins \"\n    u\"Teil zwei\"_s)"_s << QStringList{u"Teil eins Teil zwei"_s};
    QTest::newRow("escapes") << uR"(t(u"Zeile\nzwei \"x\" \\ \u00e4"_s))"_s << QStringList{u"Zeile\nzwei \"x\" \\ ä"_s};
    QTest::newRow("UTF-8 in the source") << uR"(t(u"Über Larkspur"_s))"_s << QStringList{u"Über Larkspur"_s};
    QTest::newRow("several calls in one text")
        << u"t(u\"A\"_s);\nfoo(t(u\"B\"_s), t(QStringLiteral(\"C\")));"_s << QStringList{u"A"_s, u"B"_s, u"C"_s};
    QTest::newRow("comments are ignored") << uR"(// t(u"Alt"_s)
/* t(u"Auch alt"_s) */ t(u"Neu"_s))"_s << QStringList{u"Neu"_s};
    QTest::newRow("a comment marker inside a string is text")
        << uR"(t(u"http://x"_s); t(u"B"_s))"_s << QStringList{u"http://x"_s, u"B"_s};
    QTest::newRow("member calls and other functions are not t")
        << uR"(obj.t(u"a"_s); p->t(u"b"_s); Foo::t(u"c"_s); print(u"d"_s); at(u"e"_s); t_(u"f"_s);)"_s << QStringList{};
    QTest::newRow("computed keys are not literal calls")
        << uR"(t(u"a"_s + b); t(name); t(u"x"_s.arg(1)))"_s << QStringList{};
    QTest::newRow("robustness: a call spelled inside a raw string")
        << u"auto s = R\"(t(u\"Roh\"_s))\"; t(u\"Echt\"_s);"_s << QStringList{u"Echt"_s};
    QTest::newRow("robustness: quote characters and digit separators")
        << uR"(if (c == '"') n = 1'000; t(u"Danach"_s);)"_s << QStringList{u"Danach"_s};
    QTest::newRow("robustness: unterminated comment") << uR"(t(u"A"_s); /* t(u"B"_s))"_s << QStringList{u"A"_s};
}

void TestLanguageCoverage::scanner()
{
    QFETCH(QString, source);
    QFETCH(QStringList, texts);
    QVERIFY2(callPattern().isValid(), qPrintable(callPattern().errorString()));
    QStringList found;
    for (const Occurrence &occurrence : findCalls(source))
        found << occurrence.text;
    QCOMPARE(found, texts);
}

void TestLanguageCoverage::filesMapTextToText_data()
{
    QTest::addColumn<QString>("kennung");
    QTest::addColumn<QString>("name");
    QTest::newRow("de") << u"de"_s << u"Deutsch"_s;
    QTest::newRow("en") << u"en"_s << u"English"_s;
}

void TestLanguageCoverage::filesMapTextToText()
{
    QFETCH(QString, kennung);
    QFETCH(QString, name);
    const QJsonObject file = languageFile(kennung);
    QCOMPARE(file.value(u"_sprache"_s).toString(), name);
    for (auto it = file.constBegin(); it != file.constEnd(); ++it)
        QVERIFY2(it.value().isString(), qPrintable(it.key())); // else nothing of it would load
}

void TestLanguageCoverage::englishTranslatesEverything()
{
    const QJsonObject english = languageFile(u"en"_s);
    QVERIFY(!english.isEmpty());

    // Key -> where it is used, for the report.
    QMap<QString, QStringList> used;
    for (const QString &text : Textkatalog::alle())
        used[text] << u"Textkatalog"_s;
    int files = 0;
    for (const QString &subfolder : folder) {
        const QString root = sources + u'/' + subfolder;
        if (!QDir(root).exists())
            continue;
        QDirIterator it(root, {u"*.cpp"_s, u"*.h"_s}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString location = it.next();
            QFile file(location);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(location));
            ++files;
            for (const Occurrence &occurrence : findCalls(QString::fromUtf8(file.readAll())))
                used[occurrence.text] << QDir(sources).relativeFilePath(location) + u':'
                        + QString::number(occurrence.line);
        }
    }
    QVERIFY(files > 0);

    QStringList missing;
    for (auto it = used.cbegin(); it != used.cend(); ++it) {
        if (english.value(it.key()).toString().isEmpty())
            missing << u"  \"%1\"  (%2)"_s.arg(it.key(), it.value().join(u", "_s));
    }
    // The translation is used as the format, so it must take the same arguments.
    QStringList wrongFormats;
    for (auto it = english.constBegin(); it != english.constEnd(); ++it) {
        const QString translation = it.value().toString();
        if (!translation.isEmpty() && placeholders(translation) != placeholders(it.key()))
            wrongFormats << u"  \"%1\" -> \"%2\""_s.arg(it.key(), translation);
    }
    if (!missing.isEmpty())
        qWarning().noquote() << u"Texts without an English translation in DesignSystem/Sprachen/en.json:\n"_s
                + missing.join(u'\n');
    if (!wrongFormats.isEmpty())
        qWarning().noquote() << u"English translations whose placeholders differ from the German:\n"_s
                + wrongFormats.join(u'\n');
    QVERIFY2(missing.isEmpty(), qPrintable(u"%1 texts untranslated (listed above)"_s.arg(missing.size())));
    QVERIFY2(wrongFormats.isEmpty(), "placeholders differ (listed above)");
}

#endif

QTEST_GUILESS_MAIN(TestLanguageCoverage)
#include "tst_languagecoverage.moc"
