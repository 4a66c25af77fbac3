#include "DesignSystem/Schrift.h"
#include "DesignSystem/TextStyle.h"
#include "DesignSystem/Theme.h"
#include "TestSupport/IsolatedHome.h"

#include <QFile>
#include <QFontDatabase>
#include <QPalette>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestDesignTokens : public QObject
{
    Q_OBJECT

    TestSupport::IsolatedHome home; // a home of its own, so parallel test programs never share settings

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(home.isValid());
        QCoreApplication::setOrganizationName(u"LarkspurTests"_s);
        QCoreApplication::setApplicationName(u"tst_designtokens"_s);
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QVERIFY2(config.startsWith(home.path()), qPrintable(config));
        QVERIFY2(QSettings().fileName().startsWith(config + u'/'), qPrintable(QSettings().fileName()));
    }

    void init() { QSettings().clear(); }

    void schriftgroessen_data()
    {
        QTest::addColumn<QVariant>("gespeichert"); // invalid: no value stored
        QTest::addColumn<double>("grund");

        QTest::newRow("nothing stored: the default") << QVariant() << 14.0;
        QTest::newRow("lower bound 12 is inclusive") << QVariant(12.0) << 12.0;
        QTest::newRow("upper bound 20 is inclusive") << QVariant(20) << 20.0;
        QTest::newRow("20.5 is replaced, not clamped to 20") << QVariant(20.5) << 14.0;
        QTest::newRow("11.9 is replaced, not clamped to 12") << QVariant(11.9) << 14.0;
        QTest::newRow("25 gives the default") << QVariant(25) << 14.0;
        QTest::newRow("0 gives the default") << QVariant(0) << 14.0;
        QTest::newRow("negative gives the default") << QVariant(-3) << 14.0;
        QTest::newRow("robustness: text that is no number") << QVariant(u"abc"_s) << 14.0;
        QTest::newRow("robustness: not a number") << QVariant(qQNaN()) << 14.0;
        QTest::newRow("16") << QVariant(16) << 16.0;
        QTest::newRow("16 as the settings file gives it back (text)") << QVariant(u"16"_s) << 16.0;
        QTest::newRow("a fraction inside the range") << QVariant(13.5) << 13.5;
    }

    void schriftgroessen()
    {
        QFETCH(QVariant, gespeichert);
        QFETCH(double, grund);
        if (gespeichert.isValid())
            QSettings().setValue(u"schriftgroesse"_s, gespeichert);

        QCOMPARE(Schrift::grund(), grund);
        QCOMPARE(Schrift::titel().pointSizeF(), grund + 3);
        QCOMPARE(Schrift::text().pointSizeF(), grund);
        QCOMPARE(Schrift::klein().pointSizeF(), grund - 2);
        QCOMPARE(Schrift::zahl().pointSizeF(), grund + 6);
        QCOMPARE(Schrift::leer().pointSizeF(), grund + 20);
    }

    void schriftLiestJedesMalNeu()
    {
        QSettings().setValue(u"schriftgroesse"_s, 16);
        QCOMPARE(Schrift::text().pointSizeF(), 16.0);
        QSettings().setValue(u"schriftgroesse"_s, 12);
        QCOMPARE(Schrift::klein().pointSizeF(), 10.0);
    }

    void schriftarten()
    {
        const QFont allgemein = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        const QFont fest = QFontDatabase::systemFont(QFontDatabase::FixedFont);

        QCOMPARE(Schrift::titel().weight(), QFont::DemiBold);
        QCOMPARE(Schrift::text().weight(), QFont::Normal);
        QCOMPARE(Schrift::klein().weight(), QFont::Normal);
        QCOMPARE(Schrift::zahl().weight(), QFont::Medium);
        QCOMPARE(Schrift::leer().weight(), QFont::Light);
        for (const QFont &schrift : {Schrift::titel(), Schrift::text(), Schrift::klein(), Schrift::leer()})
            QCOMPARE(schrift.family(), allgemein.family());
        QCOMPARE(Schrift::zahl().family(), fest.family()); // digits of equal width

        const QFont editor = Theme::Typography::editor(13.5);
        QCOMPARE(editor.pointSizeF(), 13.5);
        QCOMPARE(editor.family(), fest.family());
        QCOMPARE(editor.weight(), fest.weight());
        const QFont ui = Theme::Typography::ui(15, QFont::Bold);
        QCOMPARE(ui.pointSizeF(), 15.0);
        QCOMPARE(ui.weight(), QFont::Bold);
        QCOMPARE(ui.family(), allgemein.family());
    }

    void farben_data()
    {
        QTest::addColumn<QColor>("farbe");
        QTest::addColumn<QString>("hex");
        QTest::newRow("anthracite") << Theme::anthracite() << u"#141414"_s;
        QTest::newRow("silver") << Theme::silver() << u"#8e9092"_s;
        QTest::newRow("accentGreen") << Theme::accentGreen() << u"#84bd00"_s;
    }

    void farben()
    {
        QFETCH(QColor, farbe);
        QFETCH(QString, hex);
        QCOMPARE(farbe.spec(), QColor::Rgb);
        QCOMPARE(farbe.name(), hex);
        QCOMPARE(farbe.alpha(), 255);
    }

    // The interface's text styles follow the interface size like Schrift.
    void textStyleFonts()
    {
        QSettings().setValue(u"schriftgroesse"_s, 16.0);
        QCOMPARE(TextStyle::largeTitle().pointSizeF(), 32.0);
        QCOMPARE(TextStyle::title2().pointSizeF(), 20.0);
        QCOMPARE(TextStyle::headline().pointSizeF(), 16.0);
        QCOMPARE(TextStyle::headline().weight(), QFont::DemiBold);
        QCOMPARE(TextStyle::callout().pointSizeF(), 15.0);
        QCOMPARE(TextStyle::caption().pointSizeF(), 13.0);
        QCOMPARE(TextStyle::caption().weight(), QFont::Normal);
    }

    // Tones dim the palette's window text, keeping its colour and its own opacity.
    void tones()
    {
        QPalette palette;
        palette.setColor(QPalette::WindowText, QColor(10, 20, 30, 128));
        const QColor secondary = TextStyle::ink(palette, TextStyle::Tone::Secondary);
        QCOMPARE(secondary.rgb(), QColor(10, 20, 30).rgb());
        QCOMPARE(qRound(secondary.alphaF() * 1000), qRound(128 / 255.0 * 0.62 * 1000));
        QCOMPARE(qRound(TextStyle::ink(palette, TextStyle::Tone::Tertiary).alphaF() * 1000),
                 qRound(128 / 255.0 * 0.42 * 1000));
        QCOMPARE(TextStyle::ink(palette, TextStyle::Tone::Primary), palette.color(QPalette::WindowText));
    }

    // A toned label follows its parent's palette, say a switch to a dark appearance.
    void tonedLabelFollowsThePalette()
    {
        QWidget parent;
        auto *label = new TextStyle::TonedLabel(u"x"_s, TextStyle::Tone::Tertiary, &parent);
        QPalette dark = parent.palette();
        dark.setColor(QPalette::Window, QColor(30, 30, 30));
        dark.setColor(QPalette::WindowText, Qt::white);
        parent.setPalette(dark);
        QCOMPARE(label->palette().color(QPalette::WindowText), TextStyle::ink(dark, TextStyle::Tone::Tertiary));
        label->setTone(TextStyle::Tone::Primary);
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::white));
    }
};

QTEST_MAIN(TestDesignTokens)
#include "tst_designtokens.moc"
