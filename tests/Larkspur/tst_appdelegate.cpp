// The launch rules, on a clock the test moves: the blank window offered 0.3 s after launch, the
// checks that close it again once a file is open, the 5-second rule and what counts as untouched.
#include "ShellTestSupport.h"

#include "EditorView/EditorViewModel.h"
#include "EditorView/IndentingTextView.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QSettings>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// These two texts and closing() are compared verbatim with what LogCapture collects, so a change
// of wording in the launch rules' log lines must be made here as well.
const QString Opened = u"no window at launch — opened a blank one"_s;
const QString Adopted = u"adopted the blank window opened at launch"_s;
// Builds the expected log line for one closing round: closing(2) gives "file opened — closing 2
// untouched empty window(s)". The count covers the windows closed together, so one round of two
// differs from two rounds of one.
QString closing(int count)
{
    return u"file opened — closing %1 untouched empty window(s)"_s.arg(count);
}
}

// Each test gets a new controller, delegate, clock and log from init(). Scheduled checks run only
// when a test moves the clock, so every deadline can be tried one millisecond before and exactly
// on time without waiting.
class AppDelegateTest : public QObject
{
    Q_OBJECT

    QTemporaryDir *m_folder = nullptr;
    QSettings *m_store = nullptr;
    // The delegate's timing functions hold a bare pointer to this clock, so it has to outlive the
    // delegate.
    FakeClock *m_clock = nullptr;
    std::unique_ptr<DocumentController> m_documents;
    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<TestSupport::LogCapture> m_log;

    // Writes a small HTML file into the test's own folder and returns its path, ready for
    // openFile(). The same name twice overwrites the first file.
    QString page(const QString &name)
    {
        const QString path = m_folder->filePath(name);
        writeFile(path, "<p>Datei</p>\n");
        return path;
    }
    // Blank here means without a file path, whatever the text. An untitled window that was typed
    // into is therefore still listed, which typedIntoWindowIsNeverClosed() needs.
    QList<ContentView *> blankWindows() const
    {
        QList<ContentView *> result;
        for (ContentView *window : m_documents->documents()) {
            if (window->filePath().isEmpty())
                result.append(window);
        }
        return result;
    }

private Q_SLOTS:
    // The order follows the pointers: the controller is given the settings, the delegate the
    // controller and the clock. The log capture comes last, so it holds what the test itself
    // causes.
    void init()
    {
        m_folder = new QTemporaryDir;
        m_store = new QSettings(m_folder->filePath(u"settings.ini"_s), QSettings::IniFormat);
        m_clock = new FakeClock;
        m_documents = std::make_unique<DocumentController>(nullptr, m_store, std::make_unique<RecordingPrompts>());
        m_delegate = std::make_unique<AppDelegate>(m_documents.get(), m_clock->timing());
        m_log = std::make_unique<TestSupport::LogCapture>("larkspur.documents");
    }
    // The reverse of init(). The delegate goes before the controller and the clock it was given
    // pointers to, and the folder goes last because the settings file lies in it.
    void cleanup()
    {
        m_log.reset();
        m_delegate.reset();
        m_documents.reset();
        delete m_clock;
        delete m_store;
        delete m_folder;
    }

    void launchWithoutFileOffersOneBlankWindowThatStays()
    {
        m_delegate->applicationDidFinishLaunching();
        // The offer is due at 300 ms. FakeClock runs work whose due time is at or below the new
        // time, so 299 must leave it pending and one more millisecond must run it.
        m_clock->advance(299);
        QVERIFY(m_documents->documents().isEmpty());
        m_clock->advance(1);
        QCOMPARE(m_documents->documents().size(), 1);
        ContentView *blank = m_documents->documents().constFirst();
        QCOMPARE(blank->editorViewModel()->text(), DocumentController::newDocumentText());
        QCOMPARE(m_delegate->launchDocument(), blank);
        QCOMPARE(m_log->messages(), QStringList{Opened});
        // A minute lets the checks after the offer pass, then an activation and one more second
        // cover the check on activation and its repetition. With no file open, none of them may
        // close the window.
        m_clock->advance(60'000);
        Q_EMIT m_documents->documentActivated(blank);
        m_clock->advance(1000);
        QCOMPARE(m_documents->documents(), QList<ContentView *>{blank});
        QVERIFY(m_delegate->isWatching());
    }

    // The clock starts at 0 with the launch, so advanceTo() takes times since launch: offer at
    // 300, file at 400, check at 300 + 500 = 800. At 799 the blank window must still be there.
    void fileOpenedAtLaunchClosesTheOfferAtTheNextCheck()
    {
        m_delegate->applicationDidFinishLaunching();
        m_clock->advance(300);
        QCOMPARE(blankWindows().size(), 1);
        m_clock->advanceTo(400); // the file takes a while to read
        ContentView *file = m_documents->openFile(page(u"a.html"_s));
        m_clock->advanceTo(799);
        QCOMPARE(blankWindows().size(), 1);
        m_clock->advanceTo(800); // the check 0.5 s after the offer
        QVERIFY(blankWindows().isEmpty());
        QCOMPARE(m_documents->documents(), QList<ContentView *>{file});
        QCOMPARE(m_log->messages(), (QStringList{Opened, closing(1)}));
        // With the offered window closed the delegate has nothing left to wait for: it stops
        // watching and forgets the window.
        QVERIFY(!m_delegate->isWatching());
        QVERIFY(!m_delegate->launchDocument());
    }

    // The file is there before the offer falls due at 300 ms. The empty log shows that no blank
    // window was opened at all, rather than one opened and closed again.
    void fileOpenedBeforeTheOfferLeavesNoBlankWindow()
    {
        m_delegate->applicationDidFinishLaunching();
        m_documents->openFile(page(u"a.html"_s));
        m_clock->advance(5000);
        QVERIFY(blankWindows().isEmpty());
        QCOMPARE(m_documents->documents().size(), 1);
        QVERIFY(m_log->messages().isEmpty());
    }

    // The untitled window exists before 300 ms. Comparing the pointer and the count shows that the
    // delegate took over this very window instead of opening a second one.
    void blankWindowOpenedByTheFrameworkIsAdopted()
    {
        m_delegate->applicationDidFinishLaunching();
        ContentView *early = m_documents->newDocument();
        m_clock->advance(300);
        QCOMPARE(m_delegate->launchDocument(), early);
        QCOMPARE(m_documents->documents().size(), 1);
        QCOMPARE(m_log->messages(), QStringList{Adopted});
    }

    void typedIntoWindowIsNeverClosed()
    {
        m_delegate->applicationDidFinishLaunching();
        m_clock->advance(300);
        ContentView *blank = blankWindows().constFirst();
        // One character beyond the new-document text is enough to count as touched. The file is
        // opened next, so that the text alone keeps the window from being closed.
        blank->editorViewModel()->setText(DocumentController::newDocumentText() + u"x"_s);
        m_documents->openFile(page(u"a.html"_s));
        m_clock->advance(4000);
        // After the timed checks, the activation and its repetition 400 ms later are tried too.
        // The delegate goes on watching because the offered window still exists.
        Q_EMIT m_documents->documentActivated(blank);
        m_clock->advance(400);
        QCOMPARE(blankWindows(), QList<ContentView *>{blank});
        QVERIFY(m_delegate->isWatching());
        QCOMPARE(m_log->messages(), QStringList{Opened});
    }

    void untouchedMeansTheTextOnScreenNotTheEditedFlag()
    {
        m_delegate->applicationDidFinishLaunching();
        m_clock->advance(300);
        ContentView *blank = blankWindows().constFirst();
        // Typed and taken back: the same text again counts as untouched.
        blank->editorViewModel()->setText(u"x"_s);
        blank->editorViewModel()->setText(DocumentController::newDocumentText());
        QVERIFY(AppDelegate::isUntouched(blank));
        m_documents->openFile(page(u"a.html"_s));
        m_clock->advance(500);
        QVERIFY(blankWindows().isEmpty());
    }

    // Offer at 300, the user's own blank window at 1200, file at 1500. The check at 800 finds no
    // file and leaves the offer; the one at 300 + 2000 = 2300 closes both windows in one round,
    // hence closing(2).
    void blankWindowsOfTheFirstFiveSecondsCloseTogether()
    {
        m_delegate->applicationDidFinishLaunching();
        m_clock->advanceTo(300);
        m_clock->advanceTo(1200);
        m_documents->newDocument(); // the user's own New, early
        m_clock->advanceTo(1500);
        m_documents->openFile(page(u"a.html"_s));
        m_clock->advanceTo(2300); // the check 2 s after the offer
        QVERIFY(blankWindows().isEmpty());
        QCOMPARE(m_log->messages(), (QStringList{Opened, closing(2)}));
    }

    // The second blank window appears at 6000, outside the first 5 seconds, so it counts as the
    // user's own. Activating the file closes the offered window alone, and does so within the
    // emit, without the clock moving.
    void blankWindowCreatedLaterStaysWhenTheOfferCloses()
    {
        m_delegate->applicationDidFinishLaunching();
        m_clock->advanceTo(300);
        ContentView *offered = blankWindows().constFirst();
        m_clock->advanceTo(6000);
        ContentView *later = m_documents->newDocument();
        m_clock->advanceTo(7000);
        ContentView *file = m_documents->openFile(page(u"a.html"_s));
        Q_EMIT m_documents->documentActivated(file);
        QCOMPARE(blankWindows(), QList<ContentView *>{later});
        QVERIFY(!m_documents->documents().contains(offered));
        QCOMPARE(m_log->messages(), (QStringList{Opened, closing(1)}));
    }

    void fileOpenedMuchLaterClosesTheOfferOnActivation()
    {
        m_delegate->applicationDidFinishLaunching();
        m_clock->advance(300);
        // Ten minutes later the timed checks are used up. Opening the file closes nothing until
        // its activation starts a check.
        m_clock->advance(10 * 60'000);
        ContentView *file = m_documents->openFile(page(u"a.html"_s));
        QCOMPARE(blankWindows().size(), 1); // no check runs by itself any more
        Q_EMIT m_documents->documentActivated(file);
        QVERIFY(blankWindows().isEmpty());
        QCOMPARE(m_log->messages(), (QStringList{Opened, closing(1)}));
    }

    // An activation checks at once and again 400 ms later. The first check finds no file; the file
    // is then opened without an activation, so only the repetition can notice it: still blank at
    // 399, closed at 400.
    void activationCheckIsRepeatedAfterFourHundredMilliseconds()
    {
        m_delegate->applicationDidFinishLaunching();
        m_clock->advance(300);
        m_clock->advance(60'000);
        ContentView *blank = blankWindows().constFirst();
        Q_EMIT m_documents->documentActivated(blank); // nothing to close yet
        m_documents->openFile(page(u"a.html"_s));     // opened without being activated
        m_clock->advance(399);
        QCOMPARE(blankWindows().size(), 1);
        m_clock->advance(1);
        QVERIFY(blankWindows().isEmpty());
    }

    void offerClosedByHandMeansNothingClosesLater()
    {
        m_delegate->applicationDidFinishLaunching();
        m_clock->advance(300);
        QVERIFY(blankWindows().constFirst()->close());
        // Waits with the event loop running, as the delegate may lose the window only after
        // close() has returned.
        QTRY_VERIFY(!m_delegate->launchDocument());
        m_clock->advance(60'000);
        // This window is blank and untouched too, but it was created after the first 5 seconds,
        // and without an offered window left nothing may close it.
        ContentView *other = m_documents->newDocument(); // a blank one after the first 5 s
        ContentView *file = m_documents->openFile(page(u"a.html"_s));
        Q_EMIT m_documents->documentActivated(file);
        m_clock->advance(1000);
        QCOMPARE(blankWindows(), QList<ContentView *>{other});
        QCOMPARE(m_log->messages(), QStringList{Opened});
    }

    // Launching is not simulated here and the clock stands still, so the window must be opened
    // within the call. Later calls open nothing, either because windows are visible (true) or
    // because a document exists.
    void reopenWithoutWindowsOpensABlankOneAtOnce()
    {
        QVERIFY(m_delegate->applicationShouldHandleReopen(false));
        QCOMPARE(m_documents->documents().size(), 1);
        QCOMPARE(m_log->messages(), QStringList{Opened});
        QVERIFY(m_delegate->applicationShouldHandleReopen(true));
        QVERIFY(m_delegate->applicationShouldHandleReopen(false)); // a document exists
        QCOMPARE(m_documents->documents().size(), 1);
    }

    // The offer is still pending when the delegate goes. FakeClock tracks each task's context with
    // a QPointer and drops the task once that is null, so no work touches the destroyed delegate.
    void scheduledWorkIsDroppedWhenTheDelegateIsGone()
    {
        m_delegate->applicationDidFinishLaunching();
        m_delegate.reset();
        m_clock->advance(1000);
        QVERIFY(m_documents->documents().isEmpty());
    }

    // The root holds a column with a label and a wrapped editor, then a second editor directly
    // below the root. A search level by level would meet `later` first; going depth first finds
    // `deep`. The start widget itself counts, and null or a widget without an editor gives null.
    void firstTextViewSearchesDepthFirst()
    {
        QWidget root;
        auto *column = new QWidget(&root);
        auto *label = new QLabel(column);
        Q_UNUSED(label);
        auto *deep = new QPlainTextEdit(new QWidget(column));
        auto *later = new QPlainTextEdit(&root);
        Q_UNUSED(later);
        QCOMPARE(AppDelegate::firstTextView(&root), deep);
        QCOMPARE(AppDelegate::firstTextView(later), later);
        QCOMPARE(AppDelegate::firstTextView(nullptr), nullptr);
        QCOMPARE(AppDelegate::firstTextView(label), nullptr);
    }
};

// Expands to main(). The .moc include after it is needed because the Q_OBJECT class is declared in
// a source file rather than a header.
LARKSPUR_SHELL_TEST_MAIN(AppDelegateTest)
#include "tst_appdelegate.moc"
