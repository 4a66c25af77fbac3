// The test support library itself: what the other tests lean on must hold.

#include "TestSupport/EventWait.h"
#include "TestSupport/IsolatedHome.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/ReferenceFile.h"

#include <QLoggingCategory>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <thread>

using namespace Qt::StringLiterals;

namespace {

// Captures select by the quoted name, not by the identifier.
Q_LOGGING_CATEGORY(first, "larkspur.test.first")
Q_LOGGING_CATEGORY(second, "larkspur.test.second")

} // namespace

class TestSupportTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void captureKeepsCategoriesApart();
    void quietMessagesGoNoFurther();
    void captureTakesMessagesFromOtherThreads();
    void waitEndsOnWakeFromAnotherThread();
    void waitEndsOnSignalAndTimesOut();
    void homeIsIsolated();
    void diffShowsChangedLines_data();
    void diffShowsChangedLines();
};

void TestSupportTest::captureKeepsCategoriesApart()
{
    TestSupport::LogCapture outer("larkspur.test.first");
    outer.keepQuiet();
    {
        TestSupport::LogCapture inner("larkspur.test.second");
        // Null takes both categories, and keeping it quiet also silences "two", although inner
        // itself is not quiet.
        TestSupport::LogCapture all(nullptr);
        all.keepQuiet();
        qCWarning(first) << "one";
        qCWarning(second) << "two";
        QCOMPARE(inner.messages(), QStringList{u"two"_s});
        QCOMPARE(all.messages(), (QStringList{u"one"_s, u"two"_s}));
        QCOMPARE(all.entries().first().type, QtWarningMsg);
    }
    // The two inner captures are gone, but outer still lives, so the shared handler must still be
    // in place.
    qCWarning(first) << "three";
    QCOMPARE(outer.messages(), (QStringList{u"one"_s, u"three"_s}));
    // Counts by prefix: "three" matches, "one" does not.
    QCOMPARE(outer.count(u"th"_s), 1);
    outer.clear();
    QVERIFY(outer.messages().isEmpty());
}

// A quiet capture's messages stop with it; the others still reach the handler installed before
// (QTest's, which fails the test on a warning it was told to fail on, and on a missing one it was
// told to expect).
void TestSupportTest::quietMessagesGoNoFurther()
{
    QTest::failOnWarning("kept here");
    QTest::failOnWarning("hidden from the rest");
    QTest::ignoreMessage(QtWarningMsg, "shown");
    TestSupport::LogCapture quiet("larkspur.test.first");
    quiet.keepQuiet();
    TestSupport::LogCapture prefixed("larkspur.test.second");
    // Silences "hidden from the rest" but lets "shown" through; both are recorded all the same.
    prefixed.keepQuiet(u"hidden"_s);
    qCWarning(first) << "kept here";
    qCWarning(second) << "hidden from the rest";
    qCWarning(second) << "shown";
    QCOMPARE(quiet.messages(), QStringList{u"kept here"_s});
    QCOMPARE(prefixed.messages(), (QStringList{u"hidden from the rest"_s, u"shown"_s}));
}

void TestSupportTest::captureTakesMessagesFromOtherThreads()
{
    TestSupport::LogCapture log("larkspur.test.first");
    log.keepQuiet();
    // Two threads append to one list at once, so a lost entry would show as a count below 500. The
    // order in which they mix is not checked.
    constexpr int perThread = 500;
    std::thread a([] {
        for (int i = 0; i < perThread; ++i)
            qCInfo(first) << "a";
    });
    std::thread b([] {
        for (int i = 0; i < perThread; ++i)
            qCInfo(first) << "b";
    });
    // Both threads must have ended before the counts are final.
    a.join();
    b.join();
    QCOMPARE(log.count(u"a"_s), perThread);
    QCOMPARE(log.count(u"b"_s), perThread);
}

void TestSupportTest::waitEndsOnWakeFromAnotherThread()
{
    TestSupport::EventWait done;
    // The wake may land before the wait starts or while its loop runs; either way the wait must
    // report it.
    std::thread worker([&] { done.wake(); });
    QVERIFY(done.wait(10000));
    worker.join();

    // A wake before the wait counts once.
    done.wake();
    QVERIFY(done.wait(10000));
    // The wait before returned without running a loop, so the queued call of that wake is still
    // pending. It is delivered here, finds the flag clear and leaves this wait to time out.
    QVERIFY(!done.wait(1));
}

void TestSupportTest::waitEndsOnSignalAndTimesOut()
{
    QTimer timer;
    // A repeating timer would fire again and wake the second wait, which has to time out.
    timer.setSingleShot(true);
    TestSupport::EventWait fired;
    fired.wakeOn(&timer, &QTimer::timeout);
    // Even at 0 ms the timer fires only once an event loop runs, which is inside the wait below.
    timer.start(0);
    QVERIFY(fired.wait(10000));
    QVERIFY(!fired.wait(10));
}

// The environment and the test mode stay set afterwards, so tests that run later in this program
// cannot count on the real home.
void TestSupportTest::homeIsIsolated()
{
    TestSupport::IsolatedHome home;
    QVERIFY(home.isValid());
    QCOMPARE(QDir::homePath(), home.path());
    QVERIFY(QStandardPaths::isTestModeEnabled());
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Only the beginning is compared, because test mode chooses its own subfolder of the home. The
    // added slash keeps a sibling folder whose name merely starts the same from passing.
    QVERIFY2(config.startsWith(home.path() + u'/'), qPrintable(config));
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    QCOMPARE(runtime, home.path() + u"/runtime"_s);
}

void TestSupportTest::diffShowsChangedLines_data()
{
    // The column names must match the QFETCH names in the test function.
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("diff");
    QTest::newRow("equal texts: no diff") << u"a\nb\n"_s << u"a\nb\n"_s << QString();
    // The tab shows as an arrow while the two spaces stay as they are; the kept lines "a" and "c"
    // make three lines on each side.
    QTest::newRow("one line changed, tabs shown")
        << u"a\n\tb\nc"_s << u"a\n  b\nc"_s << u"@@ -1,3 +1,3 @@\n a\n-→b\n+  b\n c\n"_s;
    QTest::newRow("a line added at the end") << u"a"_s << u"a\nb"_s << u"@@ -1,1 +1,2 @@\n a\n+b\n"_s;
    // The final newline gives both texts an empty second line, hence the count of 2 and the
    // closing line that holds a single space.
    QTest::newRow("carriage returns shown") << u"a\n"_s << u"a\r\n"_s << u"@@ -1,2 +1,2 @@\n-a\n+a␍\n \n"_s;
}

void TestSupportTest::diffShowsChangedLines()
{
    QFETCH(QString, expected);
    QFETCH(QString, actual);
    QFETCH(QString, diff);
    QCOMPARE(TestSupport::lineDiff(expected, actual), diff);
}

// Creates a QCoreApplication, which the event loops and timers in these tests need; no display is
// required.
QTEST_GUILESS_MAIN(TestSupportTest)
#include "tst_testsupport.moc"
