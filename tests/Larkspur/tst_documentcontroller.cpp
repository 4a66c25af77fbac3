// The documents' lives: open, save, save as, revert, close with the save prompt, drops, recent
// files, and the messages for files that cannot be read or written. Real files in a temporary
// folder, real windows under the offscreen platform.
#include "ShellTestSupport.h"

#include "Larkspur/DocumentNotices.h"
#include "Larkspur/NoticeBar.h"

#include "Larkspur/DocumentMenus.h"
#include "Preview/PreviewOpenDocuments.h"
#include "PreviewCore/PreviewSite.h"

#include "EditorCore/TextDecoding.h"
#include "EditorView/EditorViewModel.h"
#include "EditorView/IndentingTextView.h"
#include "EditorView/CodeEditorView.h"
#include "EditorView/StatusLine.h"

#include <QAbstractButton>
#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QSettings>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <QUrl>
#include <QScopeGuard>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// Each test starts with a fresh controller that asks RecordingPrompts instead of the user. A test
// sets the answers first, calls the controller or closes a window, and then reads from the same
// object what was asked and which errors were reported. Files are real ones in m_folder, so
// results are checked on disk as well as in the window.
class DocumentControllerTest : public QObject
{
    Q_OBJECT

    QTemporaryDir *m_folder = nullptr;
    // Handed to the controller for what it keeps between runs, such as the recent files; an ini
    // file in m_folder, so tests see neither the user's list nor each other's.
    QSettings *m_store = nullptr;
    // Borrowed: the controller owns the object, so this pointer is good only while m_documents
    // lives.
    RecordingPrompts *m_prompts = nullptr;
    std::unique_ptr<DocumentController> m_documents;

    // Names a file in the test's folder without creating it; several tests need the path of
    // something that does not exist yet.
    QString path(const QString &name) const { return m_folder->filePath(name); }

    // Writes the bytes and returns the full path. Called again for a file that is open in a
    // window, it plays the other program that changes the file behind the editor's back.
    QString file(const QString &name, const QByteArray &bytes) const
    {
        const QString p = path(name);
        writeFile(p, bytes);
        return p;
    }

    // The button of `bar` that reads `title`, or null.
    static QPushButton *buttonTitled(const NoticeBar *bar, const QString &title)
    {
        // The text must match exactly, and the first match wins. Callers check for null before
        // clicking.
        for (QPushButton *button : bar->findChildren<QPushButton *>())
            if (button->text() == title)
                return button;
        return nullptr;
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and again for each row of its data, so rows do
    // not see one another's files, windows or answers.
    void init()
    {
        m_folder = new QTemporaryDir;
        m_store = new QSettings(m_folder->filePath(u"settings.ini"_s), QSettings::IniFormat);
        auto prompts = std::make_unique<RecordingPrompts>();
        // Taken before the move, after which `prompts` is empty.
        m_prompts = prompts.get();
        m_documents = std::make_unique<DocumentController>(nullptr, m_store, std::move(prompts));
    }
    void cleanup()
    {
        // The order matters: the controller uses the store and goes first, and the store writes
        // its file into the folder and goes before it. Qt Test calls this after a failed test too.
        m_documents.reset();
        delete m_store;
        delete m_folder;
    }

    void openEditSaveRoundTrip()
    {
        // A page in Windows-1252 is decoded on reading and written back as UTF-8 without mark.
        const QString page = file(u"seite.html"_s,
                                  QByteArray("<p>Gr\xFC\xDF"
                                             "e</p>\n"));
        ContentView *window = m_documents->openFile(page);
        QVERIFY(window);
        // The bytes FC and DF each become one character here; the save below writes each of them
        // as two bytes.
        QCOMPARE(window->editorViewModel()->text(), u"<p>Grüße</p>\n"_s);
        QCOMPARE(window->filePath(), page);
        QCOMPARE(window->windowTitle(), u"seite.html[*]"_s);
        QVERIFY(!window->isWindowModified());

        window->editorViewModel()->setText(u"<p>Grüße, Welt</p>\n"_s);
        QVERIFY(window->isWindowModified());
        // The file is known and unchanged on disk, so the save goes through without a path being
        // asked for.
        QVERIFY(m_documents->save(window));
        QVERIFY(!window->isWindowModified());
        QCOMPARE(readFile(page), u"<p>Grüße, Welt</p>\n"_s.toUtf8());
        // The list gives the newest first, so the page just opened and saved stands at the front.
        QCOMPARE(m_documents->recentFiles().constFirst(), page);
        QVERIFY(m_prompts->errors.isEmpty());
    }

    // "Speichern unter" in the real file dialog: it offers the document's own kind first, and
    // the suggested name keeps its extension.
    void saveAsDialogOffersTheDocumentsOwnKind_data()
    {
        // `name` is both the file opened and the name the dialog should suggest, `filter` the
        // entry that should come first and be selected. Upper-case "HTM" still finds the HTML
        // filter, and "data.json", which has none, falls back to it without losing its extension.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("filter");
        QTest::newRow("stylesheet") << u"style.css"_s << u"CSS-Stylesheet (*.css)"_s;
        QTest::newRow("script") << u"app.js"_s << u"JavaScript (*.js *.mjs)"_s;
        QTest::newRow("PHP page") << u"index.php"_s << u"PHP-Skript (*.php *.phtml)"_s;
        QTest::newRow("HTML page, upper case") << u"SEITE.HTM"_s << u"HTML-Dokument (*.html *.htm *.xhtml)"_s;
        QTest::newRow("text") << u"notes.txt"_s << u"Reiner Text (*.txt *.text)"_s;
        QTest::newRow("no kind of its own: HTML, the name as it is")
            << u"data.json"_s << u"HTML-Dokument (*.html *.htm *.xhtml)"_s;
    }
    void saveAsDialogOffersTheDocumentsOwnKind()
    {
        QFETCH(QString, name);
        QFETCH(QString, filter);
        const QString page = file(name, "x\n");
        ContentView *window = m_documents->openFile(page);
        QVERIFY(window);
        QString selectedFilter, fileName, firstFilter;
        // Queued before chooseSavePath() blocks: the callback runs in the dialog's own event loop,
        // reads what it shows and rejects it. Without the reject() the call would not return.
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY(qobject_cast<QFileDialog *>(QApplication::activeModalWidget()));
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            selectedFilter = dialog->selectedNameFilter();
            firstFilter = dialog->nameFilters().value(0);
            // "fileNameEdit" is the name of the line edit inside Qt's own file dialog. If it is
            // not found, `fileName` stays empty and the comparison below fails.
            if (auto *edit = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s))
                fileName = edit->text();
            dialog->reject();
        });
        // The real prompts, unlike m_prompts, because the dialog itself is under test. An empty
        // path is how a dismissed dialog is reported.
        DocumentPrompts prompts;
        QCOMPARE(prompts.chooseSavePath(window, page), QString());
        QCOMPARE(firstFilter, filter);
        QCOMPARE(selectedFilter, filter);
        QCOMPARE(fileName, name);
        // The other kinds follow in their usual order.
        QStringList others = saveNameFilters();
        others.removeOne(filter);
        // The document's filter is moved to the front, not listed twice: taking it out of the
        // usual list leaves the remaining entries in their order.
        QCOMPARE(saveNameFilters(page), QStringList{filter} + others);
    }

    void saveAsGivesAnUntitledDocumentItsFile()
    {
        ContentView *window = m_documents->newDocument();
        QCOMPARE(window->editorViewModel()->text(), DocumentController::newDocumentText());
        window->editorViewModel()->setText(u"<p>neu</p>\n"_s);
        // Set before the trigger, because the action runs through to the written file before it
        // returns.
        m_prompts->savePath = path(u"neu.html"_s);
        DocumentMenus::of(window)->saveAction()->trigger(); // no file yet: asks where
        QCOMPARE(window->filePath(), path(u"neu.html"_s));
        QCOMPARE(window->windowTitle(), u"neu.html[*]"_s);
        QCOMPARE(readFile(path(u"neu.html"_s)), QByteArray("<p>neu</p>\n"));

        m_prompts->savePath.clear(); // cancelled: nothing changes
        window->editorViewModel()->setText(u"<p>weiter</p>\n"_s);
        // A cancelled "save as" returns false and leaves the document tied to the file it already
        // had, with the new text still unsaved.
        QVERIFY(!m_documents->saveAs(window));
        QVERIFY(window->isWindowModified());
        QCOMPARE(window->filePath(), path(u"neu.html"_s));
    }

    void fileThatCannotBeReadShowsWhyInItsOwnWindow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a link loop") << u"schleife.html"_s << u"Die symbolischen Verknüpfungen führen im Kreis."_s;
        QTest::newRow("a folder, not a file")
            << u"ordner.html"_s << u"Das ist keine gewöhnliche Datei, sondern ein Ordner oder ein Gerät."_s;
    }
    void fileThatCannotBeReadShowsWhyInItsOwnWindow()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        // Both obstacles are made for each row: a folder whose name looks like a page, and a link
        // that points to its own name, which the system gives up on resolving.
        QDir(m_folder->path()).mkdir(u"ordner.html"_s);
        QFile::link(u"schleife.html"_s, path(u"schleife.html"_s));
        ContentView *existing = m_documents->newDocument();
        existing->editorViewModel()->setText(u"mein Text"_s);

        // The warning is expected, and the test fails if it does not appear.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"cannot open"_s));
        ContentView *window = m_documents->openFile(path(name));
        QVERIFY(window);
        // The window takes the path although nothing was read, so that a second attempt knows
        // which file to read; the window that was open before keeps its text.
        QCOMPARE(window->filePath(), path(name));
        QCOMPARE(existing->editorViewModel()->text(), u"mein Text"_s);
        QVERIFY(m_prompts->errors.isEmpty()); // no box behind a window: the reason is in the window
        // Notices are found by object name, which makes "readError" something the tests depend on.
        auto *bar = window->findChild<NoticeBar *>(u"readError"_s);
        QVERIFY(bar);
        QVERIFY2(bar->message().contains(name) && bar->message().contains(reason), qPrintable(bar->message()));
        // Read-only and refused by save(): together these keep the empty text of a failed read
        // from ever replacing the file's real content.
        QVERIFY(window->textView()->isReadOnly());
        QVERIFY(!m_documents->save(window)); // never written over what could not be read
        QVERIFY(m_documents->recentFiles().isEmpty());

        // Mended, it can be read after all.
        QVERIFY(QFile::remove(path(name)) || QDir(path(name)).removeRecursively());
        // Written after the link or folder of that name is gone, since neither could be opened for
        // writing.
        file(name, "<p>da</p>\n");
        const QList<QPushButton *> buttons = bar->findChildren<QPushButton *>();
        // The one button on the notice reads the file again. The text goes into this same window,
        // which becomes editable and counts as unmodified.
        QCOMPARE(buttons.size(), 1);
        buttons.constFirst()->click();
        QCOMPARE(window->editorViewModel()->text(), u"<p>da</p>\n"_s);
        QCOMPARE(window->textView()->text(), u"<p>da</p>\n"_s);
        QVERIFY(!window->textView()->isReadOnly());
        QVERIFY(!window->isModified());
    }

    // As Linux editors do: `larkspur neu.html` for a name not there yet.
    void aNameNotThereYetOpensEmptyAndTheFirstSaveCreatesIt()
    {
        // Unlike a file that cannot be read, a missing one is no error: the window is editable
        // from the start and remembers the path for its first save.
        ContentView *window = m_documents->openFile(path(u"neu.html"_s));
        QVERIFY(window);
        QCOMPARE(window->filePath(), path(u"neu.html"_s));
        QCOMPARE(window->editorViewModel()->text(), QString());
        QVERIFY(!window->isModified());
        // Opening alone must not leave an empty file behind.
        QVERIFY(!QFile::exists(path(u"neu.html"_s)));
        window->editorViewModel()->setText(u"<p>neu</p>\n"_s);
        QVERIFY(m_documents->save(window));
        QCOMPARE(readFile(path(u"neu.html"_s)), QByteArray("<p>neu</p>\n"));
        QVERIFY(m_prompts->errors.isEmpty());
    }

    void largeFileAsksAndIsReadInTheBackground()
    {
        // The limit is lowered so that small files can stand on either side of it: the page below
        // has 3 + 2000 + 4 + 1 = 2008 bytes, the small one 13.
        m_documents->setLargeFileBytes(1000);
        const QByteArray page = "<p>" + QByteArray(2000, 'x') + "</p>\n";
        const QString large = file(u"gross.html"_s, page);
        const QString small = file(u"klein.html"_s, "<p>klein</p>\n");

        // Declined: no window, nothing read into one.
        m_prompts->openLargeAnswer = false;
        // A declined question gives a null window, which callers of openFile() have to expect.
        QVERIFY(!m_documents->openFile(large));
        QCOMPARE(m_prompts->askedToOpenLarge, 1);
        QVERIFY(m_documents->documents().isEmpty());

        // Agreed: the text arrives whole, as a small file's would.
        m_prompts->openLargeAnswer = true;
        // However the reading is done, openFile() returns with the text complete, so the
        // comparison needs no wait.
        ContentView *window = m_documents->openFile(large);
        QVERIFY(window);
        QCOMPARE(window->editorViewModel()->text(), QString::fromLatin1(page));
        QVERIFY(!window->isModified());
        QVERIFY(m_documents->openFile(small));
        // Two questions in all: one declined and one agreed to for the large file.
        QCOMPARE(m_prompts->askedToOpenLarge, 2); // not for the small one
        QVERIFY(m_prompts->errors.isEmpty());
    }

    // A save over a file another program changed since it was read asks first; the own saves
    // never do.
    void saveOverAChangedFileAsks_data()
    {
        // Each row gives the answer and what must be left on disk and in the window. Overwrite
        // makes both "meins", Reload makes both "fremd", and Cancel leaves the two apart. The enum
        // passes through the table as an int.
        QTest::addColumn<int>("answer");
        QTest::addColumn<QByteArray>("onDisk");
        QTest::addColumn<QString>("inWindow");
        QTest::newRow("overwrite") << int(DocumentPrompts::ChangedChoice::Overwrite) << "meins"_ba << u"meins"_s;
        QTest::newRow("reload") << int(DocumentPrompts::ChangedChoice::Reload) << "fremd"_ba << u"fremd"_s;
        QTest::newRow("cancel") << int(DocumentPrompts::ChangedChoice::Cancel) << "fremd"_ba << u"meins"_s;
    }
    void saveOverAChangedFileAsks()
    {
        QFETCH(int, answer);
        ContentView *window = m_documents->openFile(file(u"a.html"_s, "alt"));
        // Two saves in a row: after the first the file differs from what was opened, and the
        // second must still take it for the controller's own work and ask nothing.
        window->editorViewModel()->setText(u"zwischen"_s);
        QVERIFY(m_documents->save(window));
        window->editorViewModel()->setText(u"meins"_s);
        QVERIFY(m_documents->save(window));
        QCOMPARE(m_prompts->askedAboutChange, 0);

        window->editorViewModel()->setText(u"noch"_s);
        // The foreign text ends up as "fremd", five bytes like the "meins" saved last. Comparing
        // file sizes alone would miss the change.
        file(u"a.html"_s, "fremd, und länger");
        file(u"a.html"_s, "fremd");
        window->editorViewModel()->setText(u"meins"_s); // the same text, modified against the disk
        m_prompts->changedAnswer = DocumentPrompts::ChangedChoice(answer);
        // True means that the window's text was written. Reload also settles the matter, but
        // writes nothing and so returns false, like Cancel.
        const bool saved = m_documents->save(window);
        QCOMPARE(m_prompts->askedAboutChange, 1);
        QCOMPARE(saved, answer == int(DocumentPrompts::ChangedChoice::Overwrite));
        // QTEST compares with the column of that name in the current row.
        QTEST(readFile(path(u"a.html"_s)), "onDisk");
        QTEST(window->editorViewModel()->text(), "inWindow");
        QVERIFY(m_prompts->errors.isEmpty());
    }

    // Changes by other programs: an unmodified window follows, a modified one offers a choice,
    // a removed file keeps its text.
    void outsideChangesShowInTheWindow()
    {
        ContentView *window = m_documents->openFile(file(u"a.html"_s, "eins\n"));
        Document *document = window->document();
        // Attached before the file is written, so the signal cannot slip by; the notification
        // needs the event loop, which wait() runs for up to two seconds.
        QSignalSpy reloaded(document, &Document::reloadedFromDisk);
        file(u"a.html"_s, "zwei\n");
        QVERIFY(reloaded.wait(2000));
        QCOMPARE(window->editorViewModel()->text(), u"zwei\n"_s);
        QVERIFY(!window->isModified());
        // Reloading goes into the editor as an undoable edit, so one undo shows the earlier text
        // and redo returns to the one on disk.
        window->textView()->undo(); // one undo step back to what was shown before
        QCOMPARE(window->editorViewModel()->text(), u"eins\n"_s);
        window->textView()->redo();

        // From here the window has changes of its own, so the same kind of write outside raises
        // changedOnDisk and a notice, and the text is not replaced until "Neu laden" is clicked.
        window->editorViewModel()->setText(u"meins\n"_s);
        QSignalSpy changed(document, &Document::changedOnDisk);
        file(u"a.html"_s, "drei\n");
        QVERIFY(changed.wait(2000));
        auto *bar = window->findChild<NoticeBar *>(u"changedOnDisk"_s);
        QVERIFY(bar);
        QVERIFY(bar->message().contains(u"außerhalb von Larkspur"_s));
        QCOMPARE(window->editorViewModel()->text(), u"meins\n"_s);
        QPushButton *reload = buttonTitled(bar, u"Neu laden"_s);
        QVERIFY(reload);
        reload->click();
        QCOMPARE(window->editorViewModel()->text(), u"drei\n"_s);
        QVERIFY(!window->isModified());

        QSignalSpy removed(document, &Document::removedFromDisk);
        QVERIFY(QFile::remove(path(u"a.html"_s)));
        QVERIFY(removed.wait(2000));
        QVERIFY(window->findChild<NoticeBar *>(u"removedFromDisk"_s));
        QCOMPARE(window->editorViewModel()->text(), u"drei\n"_s);
        // The text is the one last read, but no file holds it any more, so it counts as unsaved
        // and closing would lose it.
        QVERIFY(window->isModified());
        // There is nothing on disk to overwrite, so the question about outside changes has no
        // place here.
        QVERIFY(m_documents->save(window)); // created again, without a question
        QCOMPARE(readFile(path(u"a.html"_s)), QByteArray("drei\n"));
        QCOMPARE(m_prompts->askedAboutChange, 0);
    }

    // "Behalten" keeps the window's text against the disk's: typed back to the text it had when
    // it was read, the window still differs from the file and stays modified until it is saved.
    void keptTextStaysModifiedUntilSaved()
    {
        ContentView *window = m_documents->openFile(file(u"a.html"_s, "eins\n"));
        Document *document = window->document();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        IndentingTextView *view = window->textView();
        // Offset 4 is behind "eins", so the "x" makes "einsx" and the Backspace further down
        // removes just that letter.
        view->setSelectedRange({4, 0});
        QTest::keyClicks(view, u"x"_s);
        QVERIFY(window->isModified());
        QSignalSpy changed(document, &Document::changedOnDisk);
        file(u"a.html"_s, "zwei\n");
        QVERIFY(changed.wait(2000));
        auto *bar = window->findChild<NoticeBar *>(u"changedOnDisk"_s);
        QVERIFY(bar);
        QPushButton *keep = buttonTitled(bar, u"Behalten"_s);
        QVERIFY(keep);
        keep->click();

        QTest::keyClick(view, Qt::Key_Backspace);
        // Three texts are in play: "eins" as first read, "einsx" as typed, and "zwei" on disk.
        // Back at "eins" the window equals what it once read, but not what is on disk.
        QCOMPARE(window->editorViewModel()->text(), u"eins\n"_s);
        // Document, window and Qt's own window flag must agree; if one of them compared with the
        // text first read, it would report nothing to save and the close prompt could be skipped.
        QVERIFY(document->isModified());
        QVERIFY(window->isModified());
        QVERIFY(window->isWindowModified());
        QVERIFY(m_documents->save(window)); // the change on disk was seen: no question
        QCOMPARE(m_prompts->askedAboutChange, 0);
        QCOMPARE(readFile(path(u"a.html"_s)), QByteArray("eins\n"));
        QVERIFY(!window->isModified());
    }

    void howTheFileWasReadIsSaidOnce_data()
    {
        // The last two rows mark a boundary. FC and DF form no valid UTF-8 sequence and the file
        // is taken for Windows-1252. With a valid "ü" (C3 BC) beside one stray FF it is taken for
        // damaged UTF-8, and the bad byte is counted.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("says");
        QTest::newRow("mixed line breaks") << "a\r\nb\r\nc\n"_ba << u"gemischte Zeilenumbrüche"_s;
        QTest::newRow("Windows-1252") << "Gr\xFC\xDF"
                                         "e\n"_ba
                                      << u"in Windows-1252 kodiert"_s;
        QTest::newRow("damaged UTF-8") << "gr\xC3\xBC\xFF\n"_ba << u"1 Bytes dieser Datei sind kein gültiges UTF-8"_s;
    }
    void howTheFileWasReadIsSaidOnce()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, says);
        ContentView *window = m_documents->openFile(file(u"a.html"_s, bytes));
        const QList<NoticeBar *> bars = DocumentNotices::of(window)->bars();
        QCOMPARE(bars.size(), 1);
        QVERIFY2(bars.constFirst()->message().contains(says), qPrintable(bars.constFirst()->message()));
        // The window is unmodified, yet the save is carried out and returns true. It also
        // withdraws the notice, as what it said concerned the file before it was written.
        QVERIFY(m_documents->save(window));
        // Notices are removed by deferred deletion, which waits for an event loop; none runs here,
        // so the pending deletions are carried out by hand before counting.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(DocumentNotices::of(window)->bars().isEmpty());
    }

    void damagedUtf8OpensAsWindows1252OnRequest()
    {
        ContentView *window = m_documents->openFile(file(u"a.html"_s, "gr\xC3\xBC\xFF\n"));
        // The byte FF fits no UTF-8 sequence and shows as U+FFFD, while the "ü" before it is read
        // properly.
        QCOMPARE(window->editorViewModel()->text(), u"grü\uFFFD\n"_s);
        const QList<QPushButton *> buttons =
            DocumentNotices::of(window)->bars().constFirst()->findChildren<QPushButton *>();
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(buttons.constFirst()->text(), u"Als Windows-1252 öffnen"_s);
        buttons.constFirst()->click();
        // The file's bytes are decoded again, not the shown text: C3, BC and FF become one
        // character each, "Ã", "¼" and "ÿ". The FF could not be recovered from U+FFFD.
        QCOMPARE(window->editorViewModel()->text(), u"grÃ¼ÿ\n"_s);
        // Another reading of the same file is not an edit, so there is nothing to save.
        QVERIFY(!window->isModified());
        QCOMPARE(window->document()->encoding(), TextEncoding::Windows1252);
    }

    void fileThatCannotBeWrittenKeepsWindowAndText()
    {
        ContentView *window = m_documents->openFile(file(u"a.html"_s, "alt"));
        window->editorViewModel()->setText(u"neu"_s);
        // "kein/ordner" does not exist, so the write must fail, and the missing folders are not
        // created on the way.
        QVERIFY(!m_documents->saveTo(window, path(u"kein/ordner/a.html"_s)));
        QCOMPARE(m_prompts->errors.size(), 1);
        // The message has to name the file and end with the reason; the " | " stands between the
        // parts of a recorded error.
        QVERIFY(m_prompts->errors.constFirst().contains(u"a.html"_s));
        // The reason, in the interface language.
        QVERIFY2(m_prompts->errors.constFirst().endsWith(u" | Den Ordner gibt es nicht."_s),
                 qPrintable(m_prompts->errors.constFirst()));
        // The window takes a new path only when the write has worked. After a failure its path,
        // text, modified mark and old file are as before.
        QCOMPARE(window->filePath(), path(u"a.html"_s));
        QCOMPARE(window->editorViewModel()->text(), u"neu"_s);
        QVERIFY(window->isWindowModified());
        QCOMPARE(readFile(path(u"a.html"_s)), QByteArray("alt"));
    }

    void revertReadsTheFileAgainOrKeepsTheTextWhenItCannot()
    {
        const QString page = file(u"r.html"_s, "gesichert");
        ContentView *window = m_documents->openFile(page);
        window->editorViewModel()->setText(u"geändert"_s);
        // A refused confirmation and a failed read both return false and keep the text; only the
        // failed read adds an error.
        m_prompts->revertAnswer = false;
        QVERIFY(!m_documents->revert(window));
        QCOMPARE(window->editorViewModel()->text(), u"geändert"_s);

        m_prompts->revertAnswer = true;
        QVERIFY(m_documents->revert(window));
        QCOMPARE(window->editorViewModel()->text(), u"gesichert"_s);
        QVERIFY(!window->isWindowModified());
        // A revert confirmed by mistake does not lose the edits: undo brings them back.
        QVERIFY(window->textView()->document()->isUndoAvailable()); // revert itself can be undone

        window->editorViewModel()->setText(u"wieder geändert"_s);
        // The revert follows at once, with no event loop between, so it learns that the file is
        // gone from its own attempt to read it.
        QFile::remove(page);
        QVERIFY(!m_documents->revert(window));
        QCOMPARE(window->editorViewModel()->text(), u"wieder geändert"_s);
        QCOMPARE(m_prompts->errors.size(), 1);
    }

    void fileAlreadyOpenComesForward_data()
    {
        // Three spellings of one file. Each must lead to the window that has it, or two windows
        // could overwrite each other's saves.
        QTest::addColumn<QString>("otherName");
        QTest::newRow("same path") << u"seite.html"_s;
        QTest::newRow("through a symbolic link") << u"verweis.html"_s;
        QTest::newRow("with a dot-dot detour") << u"sub/../seite.html"_s;
    }
    void fileAlreadyOpenComesForward()
    {
        QFETCH(QString, otherName);
        const QString page = file(u"seite.html"_s, "x");
        // The folder must exist for "sub/../seite.html" to lead anywhere on disk.
        QDir(m_folder->path()).mkdir(u"sub"_s);
        QFile::link(page, path(u"verweis.html"_s));
        ContentView *window = m_documents->openFile(page);
        // A second window, so that coming forward means something and the count of 2 shows that
        // openFile() added none.
        m_documents->newDocument();
        QCOMPARE(m_documents->openFile(path(otherName)), window);
        QCOMPARE(m_documents->documents().size(), 2);
        QCOMPARE(m_documents->documentForPath(path(otherName)), window);
    }

    void closingAsksOnlyWhenThereIsSomethingToLose()
    {
        ContentView *blank = m_documents->newDocument();
        // A new document is not empty, since it holds the template, but untouched text is nothing
        // to lose.
        QVERIFY(blank->close()); // untouched blank window: no question
        QCOMPARE(m_prompts->askedToSave, 0);

        const QString page = file(u"c.html"_s, "alt");
        ContentView *window = m_documents->openFile(page);
        QVERIFY(window->close()); // unmodified
        QCOMPARE(m_prompts->askedToSave, 0);
        QVERIFY(m_documents->documents().isEmpty());
    }

    void savePromptCancelDiscardSave()
    {
        const QString page = file(u"p.html"_s, "alt");
        ContentView *window = m_documents->openFile(page);
        window->editorViewModel()->setText(u"neu"_s);

        // The answers are used up in order, one for each question.
        m_prompts->saveAnswers = {DocumentPrompts::SaveChoice::Cancel};
        QVERIFY(!window->close());
        QCOMPARE(m_documents->documents().size(), 1);
        QCOMPARE(window->editorViewModel()->text(), u"neu"_s);
        // The question names the file, so the user knows which window is meant when several are
        // closing.
        QCOMPARE(m_prompts->askedToSaveFor, QStringList{u"p.html"_s});

        m_prompts->saveAnswers = {DocumentPrompts::SaveChoice::Save};
        // A closed window leaves the controller's list at once but is deleted only later, so the
        // pointer is watched until it turns null.
        QPointer<ContentView> saved(window);
        QVERIFY(window->close());
        QCOMPARE(readFile(page), QByteArray("neu"));
        QVERIFY(m_documents->documents().isEmpty());
        QTRY_VERIFY(saved.isNull());

        // The first window is gone, so opening the path again makes a new one, with the saved
        // "neu" in it.
        ContentView *other = m_documents->openFile(page);
        other->editorViewModel()->setText(u"verworfen"_s);
        m_prompts->saveAnswers = {DocumentPrompts::SaveChoice::Discard};
        // The window closes and the file keeps "neu": the discarded text reaches it nowhere on the
        // way.
        QVERIFY(other->close());
        QCOMPARE(readFile(page), QByteArray("neu"));
    }

    void savePromptSaveOfUntitledThatIsCancelledKeepsTheWindow()
    {
        ContentView *window = m_documents->newDocument();
        window->editorViewModel()->setText(u"getippt"_s);
        m_prompts->saveAnswers = {DocumentPrompts::SaveChoice::Save};
        // An empty path stands for a cancelled file dialog. The user chose to save and then named
        // no file, so closing here would throw the text away.
        m_prompts->savePath.clear();
        QVERIFY(!window->close());
        QCOMPARE(m_documents->documents().size(), 1);
    }

    void realSavePromptIsAMessageBoxWithThreeChoices()
    {
        // The dialog the user sees, driven by clicking its buttons.
        auto prompts = std::make_unique<DocumentPrompts>();
        // A controller of its own, because the one from init() has recorded prompts and shows no
        // box.
        DocumentController documents(nullptr, m_store, std::move(prompts));
        ContentView *window = documents.newDocument();
        window->editorViewModel()->setText(u"getippt"_s);

        QStringList seenButtons;
        QString seenText;
        // Must be called before close(), which blocks in the box: the timer fires in the box's
        // event loop, notes what it shows and clicks. `button` is captured by value because the
        // caller's string is gone by then.
        auto click = [&](const QString &button) {
            QTimer::singleShot(0, this, [&, button] {
                auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                QVERIFY(box);
                seenText = box->text();
                seenButtons.clear();
                for (QAbstractButton *b : box->buttons())
                    seenButtons.append(b->objectName() + u'=' + b->text());
                // Buttons are looked up by object name, so the clicks do not depend on the
                // wording, which the list noted above checks separately.
                box->findChild<QAbstractButton *>(button)->click();
            });
        };
        click(u"cancel"_s);
        QVERIFY(!window->close());
        QCOMPARE(documents.documents().size(), 1);
        QVERIFY(seenText.contains(u"Unbenannt"_s));
        // Styles may order the buttons of a message box differently, so the list is sorted before
        // it is compared.
        seenButtons.sort();
        QCOMPARE(seenButtons, (QStringList{u"cancel=Abbrechen"_s, u"discard=Nicht speichern"_s, u"save=Speichern"_s}));

        click(u"discard"_s);
        QVERIFY(window->close());
        QVERIFY(documents.documents().isEmpty());
    }

    void quitStopsAtTheFirstWindowTheUserKeeps()
    {
        ContentView *first = m_documents->newDocument();
        ContentView *second = m_documents->newDocument();
        ContentView *third = m_documents->newDocument();
        first->editorViewModel()->setText(u"1"_s);
        second->editorViewModel()->setText(u"2"_s);
        Q_UNUSED(third);
        // One answer for each changed window in opening order: the first is discarded and closes,
        // the second is cancelled and stops the round. The third is neither asked about nor
        // closed.
        m_prompts->saveAnswers = {DocumentPrompts::SaveChoice::Discard, DocumentPrompts::SaveChoice::Cancel};
        QVERIFY(!m_documents->closeAll());
        // What was closed before the stop stays closed; quitting is not undone as a whole.
        QCOMPARE(m_documents->documents(), (QList<ContentView *>{second, third}));
        QCOMPARE(m_prompts->askedToSave, 2);
    }

    void untitledWindowsAreNumbered()
    {
        ContentView *a = m_documents->newDocument();
        ContentView *b = m_documents->newDocument();
        QCOMPARE(a->displayName(), u"Unbenannt"_s);
        QCOMPARE(b->displayName(), u"Unbenannt 2"_s);
        a->close();
        // Closing the first window frees its number, and the next new document takes it although
        // "Unbenannt 2" is still open.
        QCOMPARE(m_documents->newDocument()->displayName(), u"Unbenannt"_s);
    }

    // File names are bytes. One that is not UTF-8 once opened an empty window (Qt's decoding
    // reached no file), and its first save made a second file with U+FFFD in its name.
    void aNameThatIsNotUtf8OpensAndSavesItsOwnFile()
    {
        // From here on the name is handled as bytes, since the FF is lost when Qt decodes it into
        // a string.
        const QByteArray folder = QFile::encodeName(m_folder->path());
        const QByteArray raw = folder + "/bad\xFFname.html";
        // Created through the system call, because a QFile given the decoded name would make a
        // file with U+FFFD in its name. O_EXCL makes the open fail if the name is already there.
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "<p>alt</p>\n", 11), 11);
        ::close(fd);
        // Removed by its bytes as well; the guard runs before cleanup() deletes the folder.
        const auto removeRaw = qScopeGuard([&raw] { unlink(raw.constData()); });
        // Reads through a descriptor for the same reason, which AutoCloseHandle lets QFile close.
        // A failure gives an empty array, which matches none of the expected contents.
        const auto rawBytes = [&raw] {
            QFile f;
            const int in = ::open(raw.constData(), O_RDONLY);
            return in >= 0 && f.open(in, QIODevice::ReadOnly, QFile::AutoCloseHandle) ? f.readAll() : QByteArray();
        };

        // The open dialog gives the name as Qt decodes it, with U+FFFD for the stray byte.
        m_prompts->filesToOpen = {path(u"bad\uFFFDname.html"_s)};
        m_documents->showOpenDialog(nullptr);
        QCOMPARE(m_documents->documents().size(), 1);
        ContentView *window = m_documents->documents().constFirst();
        // The window's path is a form from which the exact bytes can be had back, although the
        // dialog supplied only the decoded name; the file was found from that.
        QCOMPARE(TextDecoding::fileNameBytes(window->filePath()), raw);
        QCOMPARE(window->editorViewModel()->text(), u"<p>alt</p>\n"_s);
        QCOMPARE(window->windowTitle(), u"bad\uFFFDname.html[*]"_s);
        QVERIFY(!window->findChild<NoticeBar *>(u"readError"_s));
        QCOMPARE(m_documents->openFile(TextDecoding::fileName(raw)), window); // the same file
        // The preview addresses the page by a name the web engine takes (it refused a lone
        // surrogate and stayed blank).
        QVERIFY(window->previewPane());
        QCOMPARE(window->previewPane()->documentPath(), path(u"bad\uFFFDname.html"_s));

        // Now a file of that decoded name exists as well: the save still goes to the window's own.
        const QString lookalike = file(u"bad\uFFFDname.html"_s, "another file");
        window->editorViewModel()->setText(u"<p>neu</p>\n"_s);
        QVERIFY(m_documents->save(window));
        QCOMPARE(rawBytes(), "<p>neu</p>\n"_ba);
        QCOMPARE(readFile(lookalike), "another file"_ba);
        QVERIFY(m_prompts->errors.isEmpty());
    }

    // A lone CR is a line break of its own kind: a CR-only page was once saved with LF.
    void aCrOnlyPageStaysCrOnly()
    {
        const QString page = file(u"alt.html"_s, "<ul>\r<li>a</li>\r</ul>\r");
        ContentView *window = m_documents->openFile(page);
        QVERIFY(window);
        window->show();
        QCOMPARE(window->codeEditor()->statusLine()->lineBreaksText(), u"CR"_s);
        IndentingTextView *text = window->textView();
        text->setFocus();
        // "<ul>" with its break is 5 characters and "<li>a</li>" another 10, hence 15.
        text->setSelectedRange({15, 0}); // after "<li>a</li>"
        QTest::keyClick(text, Qt::Key_Return);
        QTest::keyClicks(text, u"b"_s);
        QVERIFY(m_documents->save(window));
        // The new break is a CR like the others, and the new line starts with a tab, because it
        // lies inside the list although the line above it is not indented.
        QCOMPARE(readFile(page), "<ul>\r<li>a</li>\r\tb\r</ul>\r"_ba);
    }

    void droppedFilesOpen()
    {
        ContentView *window = m_documents->newDocument();
        const QString page = file(u"gezogen.css"_s, "body {}");
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(page)});
        // The events go to the viewport, the widget inside the text view that receives drags over
        // the text.
        QWidget *target = window->textView()->viewport();
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        // The window has to accept the drag before a drop can follow; left to the text view, the
        // address would be inserted as text.
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        QVERIFY(m_documents->documentForPath(page));
        QCOMPARE(window->editorViewModel()->text(), DocumentController::newDocumentText()); // no path typed in
    }

    void recentFilesAreNewestFirstWithoutRepeats()
    {
        QStringList opened;
        // Twelve files, so that the list reaches its limit and the oldest must give way.
        for (int i = 0; i < 12; ++i) {
            opened.append(file(u"f%1.html"_s.arg(i), "x"));
            m_documents->openFile(opened.constLast());
        }
        m_documents->openFile(opened.constFirst()); // already open: comes forward, not noted again
        // Saving counts as use: f3 moves to the front instead of appearing a second time.
        m_documents->save(m_documents->documentForPath(opened.at(3)));
        QStringList recent = m_documents->recentFiles();
        QCOMPARE(recent.size(), DocumentController::MaxRecentFiles);
        QCOMPARE(recent.constFirst(), opened.at(3));
        // The last file opened comes second. Had reopening f0 been noted, f0 would stand here.
        QCOMPARE(recent.at(1), opened.at(11));
        QCOMPARE(recent.count(opened.at(3)), 1);

        // The menu lists them; choosing one opens it.
        ContentView *window = m_documents->documents().constFirst();
        QMenu *menu = DocumentMenus::of(window)->recentMenu();
        QVERIFY(menu->isEnabled());
        // The tool tip carries the full path, which tells files of the same name in different
        // folders apart.
        QCOMPARE(menu->actions().constFirst()->toolTip(), opened.at(3));

        m_documents->clearRecentFiles();
        QVERIFY(m_documents->recentFiles().isEmpty());
        // The menu fetched earlier is checked, so an open window's menu follows the list without
        // being built anew by the test.
        QVERIFY(!menu->isEnabled());
    }

    void openDialogOffersTheReadableKindsInOrder()
    {
        const QStringList filters = openNameFilters();
        const QList<ContentType> &types = HTMLDocument::readableContentTypes();
        // One filter for each readable kind, in the order of the list, plus the one for all files
        // at the end. The save dialog has no such last entry.
        QCOMPARE(filters.size(), types.size() + 1);
        QCOMPARE(filters.constFirst(), u"HTML-Dokument (*.html *.htm *.xhtml)"_s);
        QCOMPARE(filters.constLast(), u"Alle Dateien (*)"_s);
        for (qsizetype i = 0; i < types.size(); ++i)
            QCOMPARE(filters.at(i), nameFilter(types.at(i)));
        QCOMPARE(saveNameFilters().size(), HTMLDocument::writableContentTypes().size());

        // Several files chosen in one dialog each get a window of their own.
        m_prompts->filesToOpen = {file(u"a.js"_s, "let a;"), file(u"b.php"_s, "<?php ?>")};
        m_documents->showOpenDialog(nullptr);
        QCOMPARE(m_documents->documents().size(), 2);
    }

    void problemsOfThePreviewOpenTheirSource_data()
    {
        QTest::addColumn<QString>("asked"); // empty: the window's own document
        QTest::addColumn<bool>("alreadyOpen");

        QTest::newRow("the page itself: its line in its own window") << QString() << false;
        QTest::newRow("a script of the site, not open: opened at the line") << u"app.js"_s << false;
        QTest::newRow("a script of the site, open: its window comes forward") << u"app.js"_s << true;
    }

    void problemsOfThePreviewOpenTheirSource()
    {
        QFETCH(QString, asked);
        QFETCH(bool, alreadyOpen);
        const QString page = file(u"index.html"_s, "<p>eins</p>\n<p>zwei</p>\n<script>\nnichtDa();\n</script>\n");
        const QString script = file(u"app.js"_s, "// eins\n// zwei\nnichtDa();\n");
        // Opened before the page, so that its window is the older one and has to be found again
        // instead of being opened twice.
        ContentView *other = alreadyOpen ? m_documents->openFile(script) : nullptr;
        ContentView *window = m_documents->openFile(page);
        QVERIFY(window && window->previewPane());
        const int windows = int(m_documents->documents().size());

        // An empty path means the pane's own document. The line counts from 1, so 3 becomes block
        // number 2 below, with the caret at its start.
        Q_EMIT window->previewPane()->sourceRequested(asked.isEmpty() ? QString() : path(asked), 3);
        ContentView *shown = asked.isEmpty() ? window : m_documents->documentForPath(script);
        QVERIFY(shown);
        // Only the script that was not yet open adds a window; in the other two rows the count
        // stays.
        QCOMPARE(m_documents->documents().size(), windows + (asked.isEmpty() || alreadyOpen ? 0 : 1));
        if (alreadyOpen)
            QCOMPARE(shown, other);
        QCOMPARE(shown->textView()->textCursor().blockNumber(), 2);
        QCOMPARE(shown->textView()->textCursor().positionInBlock(), 0);
        // Nothing of the text changes.
        QCOMPARE(shown->isModified(), false);
    }

    void previewsReadTheOtherWindowsText()
    {
        // A stylesheet open in a window is what the previews serve, saved or not, and each
        // change is announced after the window's pause.
        const QString css = file(u"site.css"_s, "p { color: red; }");
        ContentView *window = m_documents->openFile(css);
        QVERIFY(window);
        PreviewOpenDocuments *documents = PreviewOpenDocuments::current();
        QVERIFY(documents);
        // Texts are filed under the resolved path, so a document opened through a link and the
        // address the preview asks for meet at the same key.
        const QString resolved = PreviewSite::resolvedPath(css);
        QCOMPARE(documents->textOf(resolved), u"p { color: red; }"_s);
        // A file without a window gives nullopt, which differs from an open document whose text is
        // empty.
        QCOMPARE(documents->textOf(path(u"other.css"_s)), std::nullopt);

        QSignalSpy changed(documents, &PreviewOpenDocuments::textChanged);
        window->editorViewModel()->setText(u"p { color: blue; }"_s);
        // The announcement is debounced like the window's own preview, so it comes through the
        // event loop and not inside setText().
        QVERIFY(changed.wait());
        QCOMPARE(changed.takeFirst().at(0).toString(), resolved);
        // The file on disk still says red: the change was never saved, and the previews are given
        // the text in the window.
        QCOMPARE(documents->textOf(resolved), u"p { color: blue; }"_s);
    }
};

LARKSPUR_SHELL_TEST_MAIN(DocumentControllerTest)
#include "tst_documentcontroller.moc"
