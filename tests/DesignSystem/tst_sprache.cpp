/*
 * Checks how language files are found, listed, chosen and used to translate texts whose keys are
 * the German wording itself. The tests write JSON files into a temporary shipped folder and the
 * user folder, then drive the static functions of Sprache, which keep their state for the whole
 * process: the folder and system-language overrides, the stored choice and the loaded texts.
 * init() therefore runs before each test and each data row, empties both folders and the settings,
 * and ends with neuLaden(). Once a language has been loaded, an edit on disk reaches t() after
 * another neuLaden(). The last tests leave the temporary folders for the built-in languages and
 * Qt's own translations.
 */
#include "DesignSystem/Sprache.h"
#include "DesignSystem/Textkatalog.h"
#include "TestSupport/IsolatedHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Creates missing parent folders first, so that a path such as "unter/it.json" works, and replaces
// a file that is already there. The QFile closes when it goes out of scope, so the content can be
// read back as soon as the call returns.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(content);
}

// Gives an empty array both for an empty file and for one that can't be opened; comparing the
// result with non-empty content therefore also proves that the file could be read.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// "kennung:name:eigen" for each record, in list order.
QStringList describe(const QList<Sprachsatz> &languages)
{
    // The third part comes from the flag alone: "en:English:mit" is a shipped file,
    // "en:English:eigen" the user's. A plain string list makes a failed comparison readable and
    // checks the order at the same time.
    QStringList result;
    for (const Sprachsatz &language : languages)
        result << language.kennung + u':' + language.name + u':' + (language.eigen ? u"eigen"_s : u"mit"_s);
    return result;
}

}

class TestSprache : public QObject
{
    Q_OBJECT

    // A home of its own: ctest may run several test programs at once, and each then has its own
    // test-mode settings and data folders.
    TestSupport::IsolatedHome home;
    // Stands in for the shipped folder, so that each test decides what ships.
    QTemporaryDir shippedFolder;

    QString shipped(const QString &name) const { return shippedFolder.filePath(name); }
    // Goes through eigenerOrdner(), which creates the folder when it is missing, so merely asking
    // for a path here may touch the disk.
    QString user(const QString &name) const { return QDir(Sprache::eigenerOrdner()).filePath(name); }

private Q_SLOTS:
    // Must succeed before anything else runs, because init() deletes a data folder recursively and
    // clears the settings. The checks prove that both lie inside the isolated home; when one
    // fails, QTest runs none of the tests, and the real settings of whoever runs them stay
    // untouched.
    void initTestCase()
    {
        QVERIFY(home.isValid() && shippedFolder.isValid());
        // The organization and application names decide which file a default-constructed QSettings
        // opens, so they are set before the first QSettings() below.
        QCoreApplication::setOrganizationName(u"LarkspurTests"_s);
        QCoreApplication::setApplicationName(u"tst_sprache"_s);

        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QVERIFY2(config.startsWith(home.path()), qPrintable(config));
        QVERIFY2(QSettings().fileName().startsWith(config + u'/'), qPrintable(QSettings().fileName()));
        QVERIFY(Sprache::eigenerOrdner().startsWith(
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/Larkspur/"_s));
    }

    // Brings every test back to the same start. The order matters: folders and settings are
    // emptied, then the overrides are set, and neuLaden() comes last so that nothing loaded for
    // the previous test survives.
    void init()
    {
        QVERIFY(QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/Larkspur"_s)
                    .removeRecursively());
        // Removes the contents but keeps the folder itself, since the QTemporaryDir lives as long
        // as the test object. Hidden entries are asked for explicitly; without that flag a dot
        // file would pass from one test to the next.
        QDir folder(shippedFolder.path());
        for (const QFileInfo &info : folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            QVERIFY(info.isDir() ? QDir(info.filePath()).removeRecursively() : QFile::remove(info.filePath()));
        QSettings().clear();
        QSettings().sync();
        Sprache::setMitgelieferterOrdnerFuerTests(shippedFolder.path());
        // An empty list, unlike std::nullopt, is still an override: the system is taken to prefer
        // no language, so the locale of the machine can't change a result.
        Sprache::setSystemSprachenFuerTests(QStringList());
        Sprache::neuLaden();
    }

    // std::nullopt removes the overrides, so the process ends with the built-in folder and system
    // languages in force again.
    void cleanupTestCase()
    {
        Sprache::setMitgelieferterOrdnerFuerTests(std::nullopt);
        Sprache::setSystemSprachenFuerTests(std::nullopt);
    }

    // Covers the fallback when no language file exists anywhere. The effective code is then "de"
    // although no de.json is there, and t() answers with its key, which already is the German
    // text.
    void withoutFilesEverythingIsGerman()
    {
        Sprache::setMitgelieferterOrdnerFuerTests(u""_s);
        // A system that prefers English shows that a preference without a matching file has no
        // effect.
        Sprache::setSystemSprachenFuerTests(QStringList{u"en-US"_s});
        QVERIFY(!Sprache::mitgelieferterOrdner());
        QVERIFY(Sprache::verfuegbare().isEmpty());
        QCOMPARE(Sprache::gewaehlteKennung(), QString());
        QCOMPARE(Sprache::wirksameKennung(), u"de"_s);
        QCOMPARE(t(u"Spenden"_s), u"Spenden"_s);

        // A stored choice whose file is gone stays in effect; the texts show in German.
        Sprache::setGewaehlteKennung(u"fr"_s);
        QCOMPARE(Sprache::wirksameKennung(), u"fr"_s);
        QCOMPARE(t(u"Spenden"_s), u"Spenden"_s);
    }

    // The folder is deleted between two calls, so the second one has to create it again; creating
    // it once per process would not be enough.
    void userFolderIsCreated()
    {
        const QString folder = Sprache::eigenerOrdner();
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(QFileInfo(Sprache::eigenerOrdner()).isDir());
    }

    void listing_data()
    {
        // Each file is "m:" (shipped) or "e:" (the user's) plus the path, then "=" and the
        // content; a path ending in "/" is a folder. Expected: "kennung:name:source" in order.
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("expected");

        const QString english = u"{\"_sprache\": \"English\"}"_s;
        QTest::newRow("EN.JSON gives code en, no _sprache gives EN")
            << QStringList{u"e:EN.JSON={}"_s} << QStringList{u"en:EN:eigen"_s};
        QTest::newRow("empty _sprache is listed under the upper-cased code")
            << QStringList{u"m:fr.json={\"_sprache\": \"\"}"_s} << QStringList{u"fr:FR:mit"_s};
        // Of these eight entries one is left. "nl.json/" is a folder although its name fits,
        // "unter/it.json" lies a level too deep, and "sv.Json" stays because the extension is
        // compared without regard to case.
        QTest::newRow("names starting with _, other extensions, subfolders are skipped")
            << QStringList{u"e:_Vorlage.json={}"_s, u"e:_en.json={}"_s, u"e:notiz.txt={}"_s, u"e:en.json.bak={}"_s,
                           u"e:unter/it.json={}"_s, u"e:nl.json/"_s,    u"m:_de.json={}"_s,  u"e:sv.Json="_s + english}
            << QStringList{u"sv:English:eigen"_s};
        // One value that is no string spoils the whole file, its name included: the record shows
        // "FR" and not "Français". It is still listed, so the user can see that the file was
        // found.
        QTest::newRow("a number value: listed under the upper-cased code")
            << QStringList{u"e:fr.json={\"_sprache\": \"Français\", \"Spenden\": 1}"_s}
            << QStringList{u"fr:FR:eigen"_s};
        // Four kinds of unusable content give four records, each named after its code. Even "dd",
        // whose _sprache is a proper string, loses its name because of the nested object.
        QTest::newRow("robustness: invalid JSON, array, empty file, nested object")
            << QStringList{u"e:aa.json={\"_sprache\": "_s, u"e:bb.json=[\"x\"]"_s, u"e:cc.json="_s,
                           u"e:dd.json={\"_sprache\": \"D\", \"x\": {}}"_s}
            << QStringList{u"aa:AA:eigen"_s, u"bb:BB:eigen"_s, u"cc:CC:eigen"_s, u"dd:DD:eigen"_s};
        QTest::newRow("user file replaces the shipped file of its code")
            << QStringList{u"m:en.json="_s + english, u"e:en.json={\"_sprache\": \"Mein Englisch\"}"_s}
            << QStringList{u"en:Mein Englisch:eigen"_s};
        // The codes would sort as aa, de, en; the names sort as Deutsch, English, Zulu, which puts
        // the user's "aa" last and mixes both sources.
        QTest::newRow("sorted by display name, not by code or source")
            << QStringList{u"m:de.json={\"_sprache\": \"Deutsch\"}"_s, u"e:aa.json={\"_sprache\": \"Zulu\"}"_s,
                           u"m:en.json="_s + english}
            << QStringList{u"de:Deutsch:mit"_s, u"en:English:mit"_s, u"aa:Zulu:eigen"_s};
        // On a file system that ignores case the second write lands in the first file; on others
        // two files exist. The row expects one record either way.
        QTest::newRow("one folder, names differing in case: one record")
            << QStringList{u"e:EN.json={}"_s, u"e:en.json={}"_s} << QStringList{u"en:EN:eigen"_s};
    }

    // Unpacks the short notation of the rows, creates the files and compares the listing. The
    // files are written after the neuLaden() in init() and no further one follows, so
    // verfuegbare() has to see them by itself.
    void listing()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, expected);
        for (const QString &file : files) {
            // Splits at the first "=", so the content may hold more of them. For "e:EN.JSON={}"
            // the index is 9: mid(2, 7) gives "EN.JSON" and mid(10) gives "{}". A folder entry
            // such as "e:nl.json/" has no "=", and the length -1 then takes the rest of the
            // string.
            const qsizetype same = file.indexOf(u'=');
            const QString path = file.mid(2, same < 0 ? -1 : same - 2);
            const QString target = file.startsWith(u"m:") ? shipped(path) : user(path);
            if (path.endsWith(u'/'))
                QVERIFY(QDir().mkpath(target));
            else
                writeFile(target, file.mid(same + 1).toUtf8());
        }
        QCOMPARE(describe(Sprache::verfuegbare()), expected);
    }

    void tooLargeFileIsSkipped()
    {
        // A file of more than 1 MB is no language file: left out, with a line in the log.
        QByteArray large = "{\"_sprache\": \"Riesig\", \"x\": \"";
        // The text stays valid JSON, so that size alone can be the reason for skipping it. The
        // padding is exactly 1048576 bytes and the JSON around it adds 31, which puts the file
        // just above the limit.
        large += QByteArray(1024 * 1024, 'a') + "\"}";
        writeFile(user(u"xx.json"_s), large);
        writeFile(user(u"en.json"_s), "{\"_sprache\": \"English\"}");
        // Has to be registered before the listing. QTest also fails the test when the announced
        // message never appears, so this line checks the log entry as well as hiding it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"language file .*xx\\.json skipped"_s));
        QCOMPARE(describe(Sprache::verfuegbare()), QStringList{u"en:English:eigen"_s});
    }

    // Both folders hold en.json, so the path in the record tells which one won, while id() depends
    // on the code and is the same for both.
    void locationAndIdentity()
    {
        writeFile(shipped(u"en.json"_s), "{}");
        writeFile(user(u"en.json"_s), "{}");
        const QList<Sprachsatz> languages = Sprache::verfuegbare();
        QCOMPARE(languages.size(), 1);
        QCOMPARE(languages.first().ort, user(u"en.json"_s));
        QCOMPARE(languages.first().id(), u"en"_s);

        Sprachsatz other = languages.first();
        QCOMPARE(other, languages.first());
        QCOMPARE(qHash(other), qHash(languages.first()));
        // Code, name and source stay equal here; the path alone has to make the two records
        // differ.
        other.ort = shipped(u"en.json"_s);
        QVERIFY(other != languages.first()); // equality covers every field, not only the code
    }

    // The rows assume the three files that wirksameKennung() writes: de and en shipped, pt-br from
    // the user. "fr" has no file in any row.
    void wirksameKennung_data()
    {
        QTest::addColumn<QStringList>("system");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("expected");

        // Tags are tried in the order of the system list. "fr-FR" finds no file, so the search
        // goes on to "en-US" and ends at "en"; had no tag matched, the result would be "de".
        QTest::newRow("fr-FR then en-US with de and en: en") << QStringList{u"fr-FR"_s, u"en-US"_s} << u""_s << u"en"_s;
        QTest::newRow("only fr-FR: de") << QStringList{u"fr-FR"_s} << u""_s << u"de"_s;
        QTest::newRow("en-GB selects en.json") << QStringList{u"en-GB"_s} << u""_s << u"en"_s;
        QTest::newRow("upper-case tag EN-us") << QStringList{u"EN-us"_s} << u""_s << u"en"_s;
        QTest::newRow("first match wins") << QStringList{u"en-US"_s, u"de-DE"_s} << u""_s << u"en"_s;
        QTest::newRow("empty system list: de") << QStringList{} << u""_s << u"de"_s;
        // From the system's tags just the language part counts: "pt-BR" looks for "pt", which has
        // no file. The user's pt-br.json is reachable by explicit choice, as the last row shows.
        QTest::newRow("pt-BR never selects pt-br.json") << QStringList{u"pt-BR"_s} << u""_s << u"de"_s;
        QTest::newRow("robustness: one-letter tag") << QStringList{u"e"_s, u"en"_s} << u""_s << u"en"_s;
        QTest::newRow("a stored choice wins over the system") << QStringList{u"en-US"_s} << u"de"_s << u"de"_s;
        // The stored code is returned without looking for its file, so a language file that is
        // missing for a while doesn't change the choice.
        QTest::newRow("a stored choice without file stays") << QStringList{u"en-US"_s} << u"fr"_s << u"fr"_s;
        QTest::newRow("a longer code by explicit choice") << QStringList{} << u"pt-br"_s << u"pt-br"_s;
    }

    void wirksameKennung()
    {
        QFETCH(QStringList, system);
        QFETCH(QString, chosen);
        QFETCH(QString, expected);
        writeFile(shipped(u"de.json"_s), "{}");
        writeFile(shipped(u"en.json"_s), "{}");
        writeFile(user(u"pt-br.json"_s), "{}");
        Sprache::setSystemSprachenFuerTests(system);
        Sprache::setGewaehlteKennung(chosen);
        // The stored choice comes back unchanged, whatever language takes effect; a settings page
        // needs the first, the lookup the second.
        QCOMPARE(Sprache::gewaehlteKennung(), chosen);
        QCOMPARE(Sprache::wirksameKennung(), expected);
    }

    // Files of the same code are not merged. The user's en.json hides the shipped one entirely, so
    // a text it leaves out or leaves empty falls back to the German key and not to the shipped
    // translation.
    void userFileReplacesShippedFileWhole()
    {
        writeFile(
            shipped(u"en.json"_s),
            "{\"_sprache\": \"English\", \"Spenden\": \"Donate\", \"Speichern\": \"Save\", \"Entfernen\": \"Remove\"}");
        writeFile(user(u"en.json"_s),
                  "{\"_sprache\": \"Englisch (meins)\", \"Spenden\": \"Give\", \"Speichern\": \"\","
                  "\"Nicht gefunden: %@\": \"Missing: %@\"}");
        Sprache::setGewaehlteKennung(u"en"_s);
        QCOMPARE(t(u"Spenden"_s), u"Give"_s);
        QCOMPARE(t(u"Speichern"_s), u"Speichern"_s); // empty in the user's file: German, not "Save"
        QCOMPARE(t(u"Entfernen"_s), u"Entfernen"_s); // absent from the user's file
        // The key is looked up with its placeholder still in it, and the argument goes into the
        // translation: "Missing: %@" becomes "Missing: bild.png". Filling in first would give a
        // key that no file contains.
        QCOMPARE(t(u"Nicht gefunden: %@"_s, u"bild.png"_s), u"Missing: bild.png"_s);
        QCOMPARE(t(u"_sprache"_s), u"Englisch (meins)"_s); // no special key during lookup
    }

    // A failed load is remembered like a successful one, so that not every lookup reads a broken
    // file again. neuLaden() is what clears that memory.
    void failedLoadIsNotRetried()
    {
        // The number makes the whole file fail, so even the proper entry for "Spenden" is not
        // used.
        writeFile(user(u"en.json"_s), "{\"Spenden\": \"Donate\", \"Zahl\": 1}");
        Sprache::setGewaehlteKennung(u"en"_s);
        QCOMPARE(t(u"Spenden"_s), u"Spenden"_s);

        writeFile(user(u"en.json"_s), "{\"Spenden\": \"Donate\"}");
        QCOMPARE(t(u"Spenden"_s), u"Spenden"_s); // repaired, but not read again yet

        // The spy is created after the choice was made, so the one signal counted below comes from
        // neuLaden().
        QSignalSpy geaendert(&Sprache::sitzung(), &Sprache::geaendert);
        Sprache::neuLaden();
        QCOMPARE(geaendert.size(), 1);
        QCOMPARE(t(u"Spenden"_s), u"Donate"_s);
    }

    void choiceSwitchesTheLanguage()
    {
        // The empty value in de.json means "use the key", which is how the German file can list a
        // text without repeating it.
        writeFile(shipped(u"de.json"_s), "{\"_sprache\": \"Deutsch\", \"Spenden\": \"\"}");
        writeFile(shipped(u"en.json"_s), "{\"_sprache\": \"English\", \"Spenden\": \"Donate\"}");
        Sprache::setSystemSprachenFuerTests(QStringList{u"en-US"_s});
        QCOMPARE(t(u"Spenden"_s), u"Donate"_s); // the system decides

        QSignalSpy geaendert(&Sprache::sitzung(), &Sprache::geaendert);
        // Storing a choice takes effect at once: it writes the setting, emits geaendert once and
        // makes the next t() use the new language, with no neuLaden() in between.
        Sprache::setGewaehlteKennung(u"de"_s);
        QCOMPARE(geaendert.size(), 1);
        QCOMPARE(QSettings().value(u"sprache"_s).toString(), u"de"_s);
        QCOMPARE(t(u"Spenden"_s), u"Spenden"_s);

        Sprache::setGewaehlteKennung(QString()); // "System"
        QCOMPARE(geaendert.size(), 2);
        QCOMPARE(Sprache::gewaehlteKennung(), QString());
        QCOMPARE(t(u"Spenden"_s), u"Donate"_s);
    }

    // Uses the files built into the program as Qt resources, which is why the paths begin with
    // ":/". The listing is exact, so adding a shipped language means extending the expected list.
    void shippedLanguages()
    {
        Sprache::setMitgelieferterOrdnerFuerTests(std::nullopt);
        QCOMPARE(Sprache::mitgelieferterOrdner(), std::optional<QString>(u":/Sprachen"_s));
        const QList<Sprachsatz> languages = Sprache::verfuegbare();
        // The extra parentheses are needed because the preprocessor would otherwise split the
        // braced list at its comma and pass too many arguments to the macro.
        QCOMPARE(describe(languages), (QStringList{u"de:Deutsch:mit"_s, u"en:English:mit"_s}));
        QCOMPARE(languages.at(1).ort, u":/Sprachen/en.json"_s);

        Sprache::setGewaehlteKennung(u"en"_s);
        QCOMPARE(t(u"Spenden"_s), u"Donate"_s);
        QCOMPARE(t(u"Version %@"_s, u"1.2"_s), u"Version 1.2"_s);
        Sprache::setGewaehlteKennung(u"de"_s);
        QCOMPARE(t(u"Spenden"_s), u"Spenden"_s);
    }

    void format_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");

        QTest::newRow("one text") << u"Nicht gefunden: %@"_s << QStringList{u"bild.png"_s}
                                  << u"Nicht gefunden: bild.png"_s;
        QTest::newRow("in the middle") << u"Version %@ ist aktuell."_s << QStringList{u"2.1"_s}
                                       << u"Version 2.1 ist aktuell."_s;
        QTest::newRow("two in order") << u"%@ und %@"_s << QStringList{u"a"_s, u"b"_s} << u"a und b"_s;
        // Arguments are inserted in a single pass: "%@" put in for the first placeholder is not
        // scanned again, so "x" still goes to the second one.
        QTest::newRow("an argument holding %@ is not expanded")
            << u"%@ und %@"_s << QStringList{u"%@"_s, u"x"_s} << u"%@ und x"_s;
        QTest::newRow("robustness: too few arguments keep the placeholder")
            << u"%@ und %@"_s << QStringList{u"a"_s} << u"a und %@"_s;
        QTest::newRow("surplus arguments are ignored")
            << u"Version %@"_s << QStringList{u"1"_s, u"2"_s} << u"Version 1"_s;
        QTest::newRow("%% is a percent sign") << u"100 %% von %@"_s << QStringList{u"x"_s} << u"100 % von x"_s;
        QTest::newRow("positional arguments") << u"%2$@ vor %1$@"_s << QStringList{u"a"_s, u"b"_s} << u"b vor a"_s;
        // Positions count from 1. With one argument both 5 and 0 are out of range, and the
        // placeholders stay in the text as written.
        QTest::newRow("robustness: position out of range stays")
            << u"%5$@ %0$@"_s << QStringList{u"a"_s} << u"%5$@ %0$@"_s;
        // The position has 20 digits and fits no 64-bit integer; it has to count as out of range
        // instead of wrapping round to a valid index.
        QTest::newRow("robustness: huge position stays")
            << u"%99999999999999999999$@"_s << QStringList{u"a"_s} << u"%99999999999999999999$@"_s;
        // None of the three percent signs starts a known placeholder, the last one because the
        // text ends there; the argument is left unused.
        QTest::newRow("robustness: lone percent signs") << u"50 % %d %"_s << QStringList{u"a"_s} << u"50 % %d %"_s;
        QTest::newRow("no arguments") << u"Spenden"_s << QStringList{} << u"Spenden"_s;
        QTest::newRow("empty key") << QString() << QStringList{u"a"_s} << QString();
    }

    void format()
    {
        QFETCH(QString, format);
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        QCOMPARE(tFormat(format, arguments), expected);
    }

    // Checks the template that vorbereiten() writes into the user folder: its members, its layout,
    // what it leaves alone and that it is rewritten. The member count is the 78 texts of the
    // catalog plus "_sprache", so both this test and catalog() change when a text is added.
    void templateObject()
    {
        writeFile(user(u"en.json"_s), "{\"_sprache\": \"Meins\"}");
        Sprache::vorbereiten();
        const QString path = user(u"_Vorlage.json"_s);
        const QByteArray content = readFile(path);

        QJsonParseError parseError;
        const QJsonObject jsonObject = QJsonDocument::fromJson(content, &parseError).object();
        QCOMPARE(parseError.error, QJsonParseError::NoError);
        QCOMPARE(jsonObject.size(), 79);
        QCOMPARE(jsonObject.value(u"_sprache"_s).toString(), u"Name dieser Sprache"_s);
        for (const QString &text : Textkatalog::alle()) {
            QVERIFY2(jsonObject.contains(text), qPrintable(text));
            QVERIFY(jsonObject.value(text).isString() && jsonObject.value(text).toString().isEmpty());
        }

        // One member per line, in ascending order of name; slashes as they are.
        QStringList names;
        const QList<QByteArray> lines = content.trimmed().split('\n');
        // One line for each of the 79 members, plus the lines of the opening and the closing
        // brace.
        QCOMPARE(lines.size(), 79 + 2);
        // The order in the file has to be read line by line, because a parsed QJsonObject sorts
        // its keys by itself. Each line loses its comma and is wrapped in braces, so that the JSON
        // parser undoes the escapes: `"Spenden": "",` becomes `{"Spenden": ""}`.
        for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
            QByteArray member = lines.at(i).trimmed();
            if (member.endsWith(','))
                member.chop(1);
            const QJsonObject single = QJsonDocument::fromJson('{' + member + '}').object();
            QCOMPARE(single.size(), 1);
            names << single.keys().first();
        }
        QCOMPARE(names.size(), 79);
        // A strict comparison of neighbours proves the ascending order and rules out a name that
        // appears twice.
        for (qsizetype i = 1; i < names.size(); ++i)
            QVERIFY2(names.at(i - 1) < names.at(i), qPrintable(names.at(i)));
        QVERIFY(content.contains("ein-/ausblenden"));
        QVERIFY(!content.contains("\\/"));
        QVERIFY(content.contains("Schriftgröße")); // UTF-8 as it is, not escaped

        // Never listed, the user's files untouched, no temporary files left.
        QCOMPARE(describe(Sprache::verfuegbare()), QStringList{u"en:Meins:eigen"_s});
        QCOMPARE(readFile(user(u"en.json"_s)), QByteArray("{\"_sprache\": \"Meins\"}"));
        // Hidden files are listed too, since a leftover temporary file could begin with a dot.
        QCOMPARE(QDir(Sprache::eigenerOrdner()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{u"_Vorlage.json"_s, u"en.json"_s}));

        // Written again at every launch, replacing whatever is there.
        writeFile(path, "kaputt");
        Sprache::vorbereiten();
        QCOMPARE(readFile(path), content);
    }

    void catalog()
    {
        const QStringList &alle = Textkatalog::alle();
        QCOMPARE(alle.size(), 78);
        // The texts serve as keys, so a duplicate would silently share one translation; it would
        // also make this set smaller than the list.
        QCOMPARE(QSet<QString>(alle.cbegin(), alle.cend()).size(), 78);
        // The positions count from 0, so inserting or moving a text ahead of them shifts what is
        // checked here.
        for (const int position : {14, 15, 30, 65})
            QVERIFY2(alle.at(position).endsWith(u" …"), qPrintable(alle.at(position)));
        QCOMPARE(alle.at(1).count(u'\n'), 1);
        QVERIFY(!alle.at(50).contains(u'\n'));
    }

    void concurrentLookups()
    {
        // Several threads make the first lookups at once while another keeps resetting: every
        // answer must be the translation, whichever thread happened to load it.
        QJsonObject catalog{{u"_sprache"_s, u"English"_s}};
        const QStringList &alle = Textkatalog::alle();
        // Gives each text a translation that names its own position, such as "en-0" for the first,
        // so an untranslated text and a translation of another text both show up as wrong.
        for (qsizetype i = 0; i < alle.size(); ++i)
            catalog.insert(alle.at(i), u"en-"_s + QString::number(i));
        writeFile(user(u"en.json"_s), QJsonDocument(catalog).toJson());
        Sprache::setGewaehlteKennung(u"en"_s);

        constexpr int readers = 8;
        // Holds the threads back until all of them have been started, so that the first lookups
        // really collide; release() below hands out one permit per thread, nine in all.
        QSemaphore start;
        std::atomic<int> wrong{0};
        std::atomic<int> lookups{0};
        std::vector<std::unique_ptr<QThread>> threads;
        for (int n = 0; n < readers; ++n) {
            // n is captured by value because it changes while the loop goes on; the rest is shared
            // by reference and outlives the threads, which are waited for below.
            threads.emplace_back(QThread::create([&, n] {
                start.acquire();
                for (int round = 0; round < 300; ++round) {
                    // Thread n starts at text n, so the threads ask for different texts at any one
                    // round. With 78 texts, 300 rounds go through the list more than three times.
                    const qsizetype i = (round + n) % alle.size();
                    // Errors are counted in an atomic and compared later in the main thread,
                    // because a QVERIFY here would just leave the lambda.
                    if (t(alle.at(i)) != u"en-"_s + QString::number(i))
                        ++wrong;
                    ++lookups;
                }
            }));
        }
        threads.emplace_back(QThread::create([&] {
            start.acquire();
            for (int round = 0; round < 50; ++round)
                Sprache::neuLaden();
        }));
        for (const auto &thread : threads)
            thread->start();
        start.release(readers + 1);
        // The time limit turns a deadlock between lookup and reset into a failed test instead of a
        // run that never ends.
        for (const auto &thread : threads)
            QVERIFY(thread->wait(60000));
        // 8 times 300 lookups: without this count, readers that never got going would also report
        // no wrong answer.
        QCOMPARE(lookups.load(), readers * 300);
        QCOMPARE(wrong.load(), 0);
    }

    // Checks that Qt's own texts change together with the choice. It depends on Qt's translation
    // files on the machine and is skipped without them.
    void qtTranslationFollowsTheChoice()
    {
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        if (!QFile::exists(folder + u"/qtbase_de.qm"_s))
            QSKIP("Qt's translations (package qt6-translations-l10n) are not installed");
        Sprache::setMitgelieferterOrdnerFuerTests(std::nullopt);
        // A lambda, so that the text is translated anew at each check and reflects the translator
        // installed at that moment.
        const auto stop = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };

        Sprache::setGewaehlteKennung(u"de"_s);
        QCOMPARE(stop(), u"Abbrechen"_s);
        Sprache::setGewaehlteKennung(u"en"_s); // replaces the German one
        QCOMPARE(stop(), u"Cancel"_s);

        // "System" follows the effective language.
        Sprache::setSystemSprachenFuerTests(QStringList{u"de-AT"_s});
        // With the choice cleared, "de-AT" leads to "de". Qt's texts have to follow this result
        // and not the stored code, which is empty now.
        Sprache::setGewaehlteKennung(QString());
        QCOMPARE(stop(), u"Abbrechen"_s);

        // A code Qt has no file for leaves Qt's own English.
        Sprache::setGewaehlteKennung(u"xx"_s);
        // The return value tells that no file was loaded; translate() then gives back its source
        // text, so the German translator from the step before must be gone too.
        QVERIFY(!Sprache::qtUebersetzungLaden());
        QCOMPARE(stop(), u"Cancel"_s);
    }
};

// A QCoreApplication without a GUI is enough here. The .moc file has to be included below because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSprache)
#include "tst_sprache.moc"
