// What keeping backups of unsaved documents costs, in real document windows offscreen:
//
//   larkspur-recovery-bench [--quick]
//
// 1. A 10 MB document: the interface thread's share of one backup (taking the text and handing it
//    to the writer), and the writer thread's time to encode, write and sync it.
// 2. Keystroke latency in a 1 MB and a 10 MB document with backups off, and on with a backup
//    after every keystroke (no pause), the worst case for the interface thread.
// 3. The look at the disk before every save (has another program changed the file?), for a
//    10 MB file.
#include "LarkspurDocument/BackupStore.h"
#include "Larkspur/ContentView.h"
#include "LarkspurDocument/Document.h"
#include "Larkspur/DocumentBackups.h"
#include "Larkspur/DocumentController.h"
#include "Larkspur/PreviewPlaceholder.h"
#include "LatencyStats.h"

#include "EditorView/EditorViewModel.h"
#include "EditorView/IndentingTextView.h"
#include "PageGenerator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

void report(const char *what, const Stats &s, const char *goal)
{
    std::printf("%-52s median %8.3f ms  p95 %8.3f ms  max %8.3f ms  (%s)\n", what, s.median, s.p95, s.max, goal);
    std::fflush(stdout);
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// A document window on `text` in a controller of its own, backed up below `root` when given.
struct Window
{
    Window(const QString &text, const QString &root)
        : settings(QDir::tempPath() + u"/larkspur-recovery-bench.ini"_s, QSettings::IniFormat),
          documents(nullptr, &settings)
    {
        if (!root.isEmpty()) {
            backups = new DocumentBackups(&documents, new BackupStore(root), &documents);
            backups->store()->setDelay(0);
        }
        window = documents.newDocument();
        window->editorViewModel()->setText(text);
        window->resize(1200, 800);
        QApplication::processEvents();
    }

    QSettings settings;
    DocumentController documents;
    DocumentBackups *backups = nullptr;
    ContentView *window = nullptr;
};

// Keystrokes at a few places of the page: each timed alone (the key event until the text is in
// the model), and with the event processing that follows it (painting, the backup's hand-off).
std::pair<Stats, Stats> typeInto(Window &w, int keys)
{
    IndentingTextView *view = w.window->textView();
    const QString &text = view->text();
    const qsizetype places[] = {text.size() / 3, text.size() / 2, text.size() - 200};
    std::vector<double> keystrokes;
    std::vector<double> withEvents;
    QElapsedTimer timer;
    for (int k = 0; k < keys; ++k) {
        if (k % (keys / 3 + 1) == 0) {
            view->setSelectedRange({places[(k / (keys / 3 + 1)) % 3], 0});
            view->centerCursor();
            QApplication::processEvents();
        }
        timer.start();
        QTest::keyClick(view, char('a' + k % 26));
        keystrokes.push_back(msSince(timer));
        QApplication::processEvents();
        withEvents.push_back(msSince(timer));
    }
    return {summarize(keystrokes), summarize(withEvents)};
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ContentView::setPreviewFactory([] { return new PreviewPlaceholder; });
    const bool quick = app.arguments().contains(u"--quick"_s);
    QTemporaryDir state;

    {
        const QString page = QString::fromUtf8(PageGenerator::utf8Page(10u << 20));
        BackupStore store(state.filePath(u"backups-10mb"_s));
        QSignalSpy written(&store, &BackupStore::written);
        std::vector<double> handOff;
        std::vector<double> handOffCpu;
        std::vector<double> writer;
        QElapsedTimer timer;
        QElapsedTimer total;
        for (int k = 0; k < (quick ? 5 : 50); ++k) {
            // A different text each time, as after an edit; made outside the timing.
            const QString text = page + QString::number(k);
            total.start();
            const double cpuBefore = threadCpuMs();
            timer.start();
            store.noteChanged(u"1"_s, BackupRecord{u"/tmp/seite.html"_s, 0, text, page});
            store.flush();
            handOff.push_back(msSince(timer));
            handOffCpu.push_back(threadCpuMs() - cpuBefore);
            store.waitForWorker();
            writer.push_back(msSince(total));
            written.wait(5000);
        }
        report("backup of a 10 MB document, interface thread", summarize(handOff), "goal <= 5 ms");
        // On a loaded machine the wall time above includes time the thread was not running at all.
        report("  the same, CPU time of the interface thread", summarize(handOffCpu), "goal <= 5 ms");
        report("backup of a 10 MB document, writer thread", summarize(writer), "off the interface thread");
    }
    for (const int megabytes : {1, 10}) {
        const QString page = QString::fromUtf8(PageGenerator::utf8Page(unsigned(megabytes) << 20));
        const int keys = megabytes == 1 ? (quick ? 30 : 150) : (quick ? 15 : 60);
        Stats off;
        Stats offWithEvents;
        {
            Window w(page, QString());
            std::tie(off, offWithEvents) = typeInto(w, keys);
        }
        Stats on;
        Stats onWithEvents;
        int backups = 0;
        {
            Window w(page, state.filePath(u"backups-%1mb"_s.arg(megabytes)));
            QSignalSpy written(w.backups->store(), &BackupStore::written);
            std::tie(on, onWithEvents) = typeInto(w, keys);
            w.backups->store()->waitForWorker();
            QApplication::processEvents();
            backups = int(written.size());
        }
        const QByteArray size = QByteArray::number(megabytes) + " MB page";
        report(("keystroke, " + size + ", backups off").constData(), off, "goal p95 <= 16 ms");
        report(("keystroke, " + size + ", backups on").constData(), on, "goal p95 <= 16 ms");
        report(("keystroke + events, " + size + ", backups off").constData(), offWithEvents, "for comparison");
        report(("keystroke + events, " + size + ", backups on").constData(), onWithEvents, "for comparison");
        std::printf("backups written while typing %d keys into the %d MB page with no pause: %d\n", keys, megabytes,
                    backups);
    }
    {
        const QString path = state.filePath(u"seite.html"_s);
        Document document(HTMLDocument(QString::fromUtf8(PageGenerator::utf8Page(10u << 20))), QString());
        if (!std::holds_alternative<SaveReport>(document.saveAs(path)))
            return 1;
        std::vector<double> checks;
        QElapsedTimer timer;
        int unchanged = 0;
        for (int k = 0; k < (quick ? 100 : 2000); ++k) {
            timer.start();
            unchanged += document.checkDisk() == Document::DiskState::Unchanged;
            checks.push_back(msSince(timer));
        }
        // A stat() takes microseconds: shown in those.
        const Stats check = summarize(checks);
        std::printf("%-52s median %8.2f us  p95 %8.2f us  max %8.2f us  (goal <= 1 ms)\n",
                    "disk check before saving a 10 MB file", check.median * 1e3, check.p95 * 1e3, check.max * 1e3);
        if (unchanged != int(checks.size()))
            std::printf("warning: the file looked changed in %d of %d checks\n", int(checks.size()) - unchanged,
                        int(checks.size()));
    }
    return 0;
}
