/*
 * Checks that AppSettings reads its values from a QSettings store, falls back to defaults for what
 * it cannot read, and writes and reports each assignment. Most tests pass in a store on a numbered
 * file of their own; the last uses the default store, which init() clears before each test.
 * Reading must not write, so the tests also look at the store's keys after it. Some tests go
 * through a real file on purpose, because an INI file gives numbers and booleans back as text,
 * while a live store returns the type that was set.
 */
#include "Settings/AppSettings.h"
#include "TestSupport/IsolatedHome.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

class TestAppSettings : public QObject
{
    Q_OBJECT

    TestSupport::IsolatedHome home; // a home of its own, so parallel test programs never share settings
    QTemporaryDir ablage;           // the settings files each test works on
    // Raised for each new file name. QSettings shares its data between objects on the same file
    // within a process, so reusing a name could bring in values from an earlier test.
    int laufend = 0;

    // A fresh settings file for each test.
    QString neueDatei() { return ablage.filePath(u"store-%1.conf"_s.arg(++laufend)); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(home.isValid() && ablage.isValid());
        // The default QSettings takes its file name from these two names, so they must be set
        // before the first QSettings() below and in init().
        QCoreApplication::setOrganizationName(u"LarkspurTests"_s);
        QCoreApplication::setApplicationName(u"tst_appsettings"_s);
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        // Makes sure that the default store lies in the temporary home. Without this, the clear()
        // in init() could empty a user's real settings.
        QVERIFY2(config.startsWith(home.path()), qPrintable(config));
        QVERIFY2(QSettings().fileName().startsWith(config + u'/'), qPrintable(QSettings().fileName()));
    }

    // QTest calls this before each test function and each data row, so the default store is empty
    // at every start.
    void init() { QSettings().clear(); }

    void leererSpeicher()
    {
        const QString datei = neueDatei();
        QSettings store(datei, QSettings::IniFormat);
        const AppSettings settings(&store);
        QCOMPARE(settings.editorFontSize(), 13.0);
        QCOMPARE(settings.editorThemeID(), u"dezent"_s);
        QCOMPARE(settings.checkForUpdatesAtLaunch(), false);
        QCOMPARE(settings.completeCloseTags(), true);
        QCOMPARE(settings.closeTagsOnGreater(), true);

        // QSettings writes with a delay; sync() forces out anything pending, so that the missing
        // file really proves that nothing was set.
        store.sync();
        QVERIFY(store.allKeys().isEmpty());
        QVERIFY(!QFile::exists(datei)); // nothing written by reading
    }

    void lesen_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("gespeichert");
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("erwartet");

        QTest::newRow("font size as text is not converted")
            << u"editorFontSize"_s << QVariant(u"vierzehn"_s) << QByteArray("editorFontSize") << QVariant(13.0);
        // The whole text has to be a number; the leading 14 is not picked out.
        QTest::newRow("font size as text with a unit")
            << u"editorFontSize"_s << QVariant(u"14pt"_s) << QByteArray("editorFontSize") << QVariant(13.0);
        QTest::newRow("font size as a list")
            << u"editorFontSize"_s << QVariant(QStringList{u"14"_s}) << QByteArray("editorFontSize") << QVariant(13.0);
        QTest::newRow("font size as the file gives a number back")
            << u"editorFontSize"_s << QVariant(u"15.5"_s) << QByteArray("editorFontSize") << QVariant(15.5);
        // Only the type is checked on reading, so a size far outside the usual comes through
        // unchanged.
        QTest::newRow("font size: no range check")
            << u"editorFontSize"_s << QVariant(300.25) << QByteArray("editorFontSize") << QVariant(300.25);
        QTest::newRow("unknown theme id is kept")
            << u"editorThemeID"_s << QVariant(u"neon"_s) << QByteArray("editorThemeID") << QVariant(u"neon"_s);
        QTest::newRow("theme id as a list gives the default")
            << u"editorThemeID"_s << QVariant(QStringList{u"a"_s, u"b"_s}) << QByteArray("editorThemeID")
            << QVariant(u"dezent"_s);
        QTest::newRow("launch check true") << u"checkForUpdatesAtLaunch"_s << QVariant(true)
                                           << QByteArray("checkForUpdatesAtLaunch") << QVariant(true);
        QTest::newRow("launch check as the file gives it back")
            << u"checkForUpdatesAtLaunch"_s << QVariant(u"true"_s) << QByteArray("checkForUpdatesAtLaunch")
            << QVariant(true);
        QTest::newRow("launch check as a number")
            << u"checkForUpdatesAtLaunch"_s << QVariant(1) << QByteArray("checkForUpdatesAtLaunch") << QVariant(true);
        // Unknown text gives the setting's default, here false. The row with "nein" below shows
        // the same rule for a setting whose default is true, where QVariant::toBool() would also
        // give true.
        QTest::newRow("launch check: other text is no boolean")
            << u"checkForUpdatesAtLaunch"_s << QVariant(u"ja"_s) << QByteArray("checkForUpdatesAtLaunch")
            << QVariant(false);
        QTest::newRow("close-tag completion off, as the file gives it back")
            << u"completeCloseTags"_s << QVariant(u"false"_s) << QByteArray("completeCloseTags") << QVariant(false);
        QTest::newRow("close-tag completion: other text leaves it on")
            << u"completeCloseTags"_s << QVariant(u"nein"_s) << QByteArray("completeCloseTags") << QVariant(true);
        QTest::newRow("end tags after '>' off")
            << u"closeTagsOnGreater"_s << QVariant(u"false"_s) << QByteArray("closeTagsOnGreater") << QVariant(false);
    }

    void lesen()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, gespeichert);
        QFETCH(QByteArray, property);
        QFETCH(QVariant, erwartet);
        QSettings store(neueDatei(), QSettings::IniFormat);
        // The value stays in this store object with its type, so 300.25 is read as a double. Rows
        // about file contents therefore store text, such as "15.5".
        store.setValue(key, gespeichert);
        const AppSettings settings(&store);
        // Reads through the property system by name, so one test body serves all settings, and a
        // property that is missing or misnamed fails here too.
        QCOMPARE(settings.property(property.constData()), erwartet);
        QCOMPARE(store.allKeys(), QStringList{key}); // still only what was there
    }

    // Booleans as a person (or another program) writes them into the settings file: each row
    // gives the opposite of the setting's default, so a text that is not read comes out wrong.
    void wahrheitswerteAusDerDatei_data()
    {
        QTest::addColumn<QByteArray>("zeile");
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<bool>("erwartet");
        QTest::newRow("1 is true") << QByteArray("checkForUpdatesAtLaunch=1") << QByteArray("checkForUpdatesAtLaunch")
                                   << true;
        QTest::newRow("true is true") << QByteArray("checkForUpdatesAtLaunch=true")
                                      << QByteArray("checkForUpdatesAtLaunch") << true;
        QTest::newRow("True, in any case, is true")
            << QByteArray("checkForUpdatesAtLaunch=True") << QByteArray("checkForUpdatesAtLaunch") << true;
        QTest::newRow("0 is false") << QByteArray("completeCloseTags=0") << QByteArray("completeCloseTags") << false;
        QTest::newRow("false is false") << QByteArray("completeCloseTags=false") << QByteArray("completeCloseTags")
                                        << false;
    }

    void wahrheitswerteAusDerDatei()
    {
        QFETCH(QByteArray, zeile);
        QFETCH(QByteArray, property);
        QFETCH(bool, erwartet);
        const QString datei = neueDatei();
        QFile file(datei);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Keys without a group belong to the [General] section of an INI file. The line is written
        // by hand, so no QSettings has chosen its spelling.
        QVERIFY(file.write("[General]\n" + zeile + '\n') > 0);
        // Closing flushes the text to disk before QSettings opens the same file.
        file.close();
        QSettings store(datei, QSettings::IniFormat);
        // Rules out a file that could not be read, which would otherwise look like a wrong value.
        QCOMPARE(store.status(), QSettings::NoError);
        const AppSettings settings(&store);
        QCOMPARE(settings.property(property.constData()), QVariant(erwartet));
    }

    void naechsterStartLiestWiederEin()
    {
        const QString datei = neueDatei();
        {
            // The block ends the store before the file is copied: its destructor writes out
            // pending changes, and without that the copy could lack them.
            QSettings store(datei, QSettings::IniFormat);
            AppSettings settings(&store);
            settings.setEditorFontSize(15.5);
            settings.setEditorThemeID(u"kontrast"_s);
            settings.setCheckForUpdatesAtLaunch(true);
            settings.setCompleteCloseTags(false);
            QCOMPARE(store.value(u"editorFontSize"_s).toDouble(), 15.5);
        }
        // The process keeps a cache of each settings file; a copy is read from disk, as the
        // next launch reads it.
        const QString kopie = neueDatei();
        QVERIFY(QFile::copy(datei, kopie));
        QSettings store(kopie, QSettings::IniFormat);
        // Proves that the value came from the file: a cached one would still be a double, while
        // the INI file gives text.
        QCOMPARE(store.value(u"editorFontSize"_s).typeId(), QMetaType::QString);
        const AppSettings settings(&store);
        QCOMPARE(settings.editorFontSize(), 15.5);
        QCOMPARE(settings.editorThemeID(), u"kontrast"_s);
        QCOMPARE(settings.checkForUpdatesAtLaunch(), true);
        QCOMPARE(settings.completeCloseTags(), false);
    }

    void jedeZuweisungSchreibtUndMeldet()
    {
        QSettings store(neueDatei(), QSettings::IniFormat);
        AppSettings settings(&store);
        QSignalSpy changed(&settings, &AppSettings::changed);

        // A setter does not compare with the old value: even the default is written to the store
        // and reported.
        settings.setEditorThemeID(u"dezent"_s); // the value it already has
        QCOMPARE(changed.size(), 1);
        QCOMPARE(store.value(u"editorThemeID"_s).toString(), u"dezent"_s);

        settings.setCheckForUpdatesAtLaunch(false);
        settings.setEditorFontSize(13.0);
        // One signal from the theme above plus one from each of the two setters since, though
        // neither changed a value.
        QCOMPARE(changed.size(), 3);
        QCOMPARE(store.value(u"checkForUpdatesAtLaunch"_s), QVariant(false));
        QCOMPARE(store.value(u"editorFontSize"_s), QVariant(13.0));

        // Assignment by property name has to go through the same setter, so it writes and raises
        // the count from 3 to 4.
        settings.setProperty("editorFontSize", 18.0); // what a bound control does
        QCOMPARE(changed.size(), 4);
        QCOMPARE(store.value(u"editorFontSize"_s).toDouble(), 18.0);
    }

    void standardSpeicher()
    {
        {
            // Without a store argument, AppSettings works on the application's default QSettings.
            // The object is destroyed at the end of the block, so the two checks below can only
            // find 15.5 in the store, not in a member of this object.
            auto settings = std::make_unique<AppSettings>();
            QCOMPARE(settings->editorFontSize(), 13.0);
            settings->setEditorFontSize(15.5);
        }
        QCOMPARE(QSettings().value(u"editorFontSize"_s).toDouble(), 15.5);
        QCOMPARE(AppSettings().editorFontSize(), 15.5);
    }
};

// QSettings and signals need only a QCoreApplication, so the tests also run without a display.
QTEST_GUILESS_MAIN(TestAppSettings)
#include "tst_appsettings.moc"
