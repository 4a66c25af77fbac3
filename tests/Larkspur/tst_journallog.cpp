// The message handler's journal entries and its standard-error fallback.
#include "Larkspur/JournalLog.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Checks the pure conversions behind the log: a Qt message and its context go in, and journal
// fields, a priority number or a line for standard error come out. Nothing is sent to a journal,
// so the tests need neither a running service nor shared state between them.
class JournalLogTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void categoryField_data()
    {
        QTest::addColumn<QByteArray>("category");
        QTest::addColumn<QByteArray>("field");
        QTest::newRow("ours loses the prefix") << QByteArray("larkspur.documents") << QByteArray("documents");
        QTest::newRow("preview") << QByteArray("larkspur.preview") << QByteArray("preview");
        QTest::newRow("Qt's own stays whole") << QByteArray("qt.qpa.xcb") << QByteArray("qt.qpa.xcb");
        // Cutting the prefix here would leave an empty field, so the name is kept whole.
        QTest::newRow("the bare prefix stays") << QByteArray("larkspur.") << QByteArray("larkspur.");
        QTest::newRow("none") << QByteArray() << QByteArray("default");
    }
    void categoryField()
    {
        QFETCH(QByteArray, category);
        QFETCH(QByteArray, field);
        // An empty row is passed as a null pointer, which is what a message context without a
        // category holds.
        QCOMPARE(JournalLog::categoryField(category.isEmpty() ? nullptr : category.constData()), field);
    }

    void entryCarriesMessagePriorityIdentifierAndCategory()
    {
        const QMessageLogContext context("Shell.cpp", 42, "void f()", "larkspur.documents");
        // A percent sign in the text is text, never a format.
        const QList<QByteArray> fields =
            JournalLog::fields(QtInfoMsg, context, u"file opened — closing %ld untouched 100% ü"_s);
        QCOMPARE(fields.value(0), u"MESSAGE=file opened — closing %ld untouched 100% ü"_s.toUtf8());
        QCOMPARE(fields.value(1), QByteArray("PRIORITY=6"));
        QCOMPARE(fields.value(2), QByteArray("SYSLOG_IDENTIFIER=" LARKSPUR_APP_ID));
        QCOMPARE(fields.value(3), QByteArray("LARKSPUR_CATEGORY=documents"));
        QVERIFY(fields.contains(QByteArray("CODE_FILE=Shell.cpp")));
        QVERIFY(fields.contains(QByteArray("CODE_LINE=42")));

        // This context has no file, line or function, so the CODE_ fields are left out and just
        // the first four remain.
        const QMessageLogContext bare;
        QCOMPARE(JournalLog::fields(QtWarningMsg, bare, u"x"_s).size(), 4);
    }

    // The syslog scale, where a smaller number is more urgent; 5 has no Qt counterpart and is
    // skipped.
    void priorities()
    {
        QCOMPARE(JournalLog::priority(QtDebugMsg), 7);
        QCOMPARE(JournalLog::priority(QtInfoMsg), 6);
        QCOMPARE(JournalLog::priority(QtWarningMsg), 4);
        QCOMPARE(JournalLog::priority(QtCriticalMsg), 3);
        QCOMPARE(JournalLog::priority(QtFatalMsg), 2);
    }

    void stderrLineNamesCategoryAndLevel()
    {
        const QMessageLogContext context(nullptr, 0, nullptr, "larkspur.preview");
        QCOMPARE(JournalLog::stderrLine(QtCriticalMsg, context, u"kaputt"_s),
                 QByteArray("larkspur[preview] error: kaputt"));
    }
};

// No window system is needed, so this runs with a plain core application.
QTEST_GUILESS_MAIN(JournalLogTest)
#include "tst_journallog.moc"
