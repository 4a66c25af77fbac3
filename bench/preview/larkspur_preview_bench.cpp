// larkspur-preview-bench: the live preview's speed and memory in a real web engine (offscreen).
//
//   update   from PreviewPane::setHtml to the repainted page after a word of the body changed,
//            for a 100 KB and a 1 MB page with ten stylesheets and ten images below a released
//            folder (the window's 350 ms debounce comes before this and is not counted)
//   merge    from a bridge message to the merged source, on a 1 MB source: the program's own
//            work (PreviewCoordinator::receive with its logging)
//   typing   from a real key press in that 1 MB page to the merged source; includes the page
//            script's 250 ms edit timer, which is also shown subtracted
//   memory   proportional set size of the program and its web engine processes, before the
//            preview exists and with the 1 MB page open
//   restyle  from another window's stylesheet text changing (after that window's pause) to the
//            page restyled in place and the next frame drawn, on the 100 KB page
//   outline  from the editor's caret moving to another element to its outline drawn over the
//            page, on the 1 MB page: the element at the caret looked up in the source, the
//            page asked where it is, the outline painted; also with the page scrolled to an
//            element off-screen first, and what reading the elements of the source costs
//            (once for every change of the text)
//
//   php      from PreviewPane::setHtml to the repainted page after a word changed in a PHP
//            page with two includes, its site's PHP allowed: php-cgi's start and run included;
//            also php-cgi's run alone (PreviewPhpRunner)
//
//   large    (only on its own) update on a 10 MB page
//
// Options: --rounds N (default 20); --only merge|update|typing|restyle|outline|php|large runs one of
// them.

#include "PageGenerator.h"

#include "EditorCore/CharacterView.h"
#include "EditorCore/MarkupElements.h"
#include "EditorCore/PreviewEditMerge.h"
#include "Preview/PreviewFolderAccess.h"
#include "Preview/PreviewOpenDocuments.h"
#include "Preview/PreviewPane.h"
#include "Preview/PreviewSchemeHandler.h"
#include "Preview/PreviewView.h"
#include "PreviewCore/PreviewPhpRunner.h"

#include <QApplication>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Measures the live preview by driving real panes, pages and key events offscreen and printing a
// row of median, p90 and minimum per step. main prepares the environment, takes the memory
// baseline and then runs the chosen benchmarks one after another. They share a pattern: set up a
// page, start a clock, trigger a change, let waitFor() turn the event loop until a signal or
// script answer arrives, and collect the times in Figures, leaving out warm-up rounds. Signals are
// watched before the change is triggered, or a quick answer would be missed. The baseline must be
// taken before the first preview starts the web engine.
constexpr double debounceMs = 350;
// Neither of the two constants causes a wait here: they are just added to, subtracted from or
// printed beside the measured figures.
constexpr double editTimerMs = 250;

// The times of one measured step in milliseconds, in the order they were taken.
struct Figures
{
    std::vector<double> samples;

    void add(double ms) { samples.push_back(ms); }
    // Picks the sample nearest to the quantile, without interpolating. With 20 samples, 0.9 gives
    // int(0.9 * 19 + 0.5) = 17, the 18th smallest; 0 gives the minimum. Without samples the result
    // is 0.
    double at(double quantile) const
    {
        if (samples.empty())
            return 0;
        // Sorts a copy, so the samples keep their order and more can be added later.
        std::vector<double> sorted = samples;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, std::size_t(quantile * double(sorted.size() - 1) + 0.5))];
    }
};

// A negative goal means none is printed. The goal is held against the median, not against p90.
void printRow(const char *name, const Figures &figures, double goal = -1)
{
    std::printf("  %-44s median %8.2f ms   p90 %8.2f ms   min %8.2f ms", name, figures.at(0.5), figures.at(0.9),
                figures.at(0));
    if (goal >= 0)
        std::printf("   goal <= %.0f ms: %s", goal, figures.at(0.5) <= goal ? "met" : "MISSED");
    std::printf("\n");
}

// Runs the event loop until the condition holds, since the signals and script answers it waits for
// are delivered there. It polls without sleeping, which adds little to the times measured around
// it. False means the time ran out, and the caller decides whether that is fatal.
bool waitFor(const std::function<bool()> &condition, int timeoutMs = 20000)
{
    const QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so one that already holds returns true without
    // handling an event.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void write(const QString &path, const QByteArray &bytes)
{
    // Creates the missing folders up to the last slash, as opening the file would not.
    QDir().mkpath(path.left(path.lastIndexOf(u'/')));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray png(int size, int seed)
{
    QImage image(size, size, QImage::Format_RGB32);
    // A plain area whose hue follows the seed: 0 gives 0, 3 gives 111, 9 gives 333, so the ten
    // images of a site differ.
    image.fill(QColor::fromHsv((seed * 37) % 360, 160, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A page of `bytes` bytes with ten stylesheets and ten images of the site.
QString pageWithResources(std::size_t bytes)
{
    // `bytes` is the size before the links and images go in, so the finished page is somewhat
    // larger.
    QString page = QString::fromUtf8(PageGenerator::utf8Page(bytes));
    QString links;
    QString images;
    for (int i = 0; i < 10; ++i) {
        // The paths must match the files ReleasedSite writes; the leading slash makes them start
        // at the site's root.
        links += u"<link rel=\"stylesheet\" href=\"/css/teil%1.css\">\n"_s.arg(i);
        images += u"<img src=\"/bilder/bild%1.png\" width=\"48\" height=\"48\" alt=\"\">\n"_s.arg(i);
    }
    const qsizetype head = page.indexOf(u"</head>"_s);
    page.insert(head < 0 ? 0 : head, links);
    // Searched after the links are in, because that insertion moved the body further back.
    const qsizetype body = page.indexOf(u"<body"_s);
    // The position just after the body tag's ">". Without a body tag, or with an unclosed one (-1
    // + 1), it is 0 and the images go to the front.
    const qsizetype bodyEnd = body < 0 ? 0 : page.indexOf(u'>', body) + 1;
    page.insert(bodyEnd, images);
    return page;
}

// Proportional set size in KiB of the process `pid` (0 when unknown).
long pssKiB(pid_t pid)
{
    // The kernel's sum over all mappings. A page shared by several processes counts in parts, so
    // the figures of program and helpers can be added without counting it twice.
    QFile file(u"/proc/%1/smaps_rollup"_s.arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // A line such as "Pss:    12345 kB" gives 12345. The colon keeps out entries such as
        // "Pss_Anon:".
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').first().toLong();
    }
    return 0;
}

// The processes below `root` (the web engine's helpers are its children).
std::vector<pid_t> descendants(pid_t root)
{
    // Read once for all processes, so the walk below works on one list instead of reading /proc
    // again at each level.
    std::vector<std::pair<pid_t, pid_t>> parents; // (pid, parent)
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isNumber = false;
        const pid_t pid = pid_t(entry.toInt(&isNumber));
        if (!isNumber)
            continue;
        QFile stat(u"/proc/%1/stat"_s.arg(pid));
        // A process may end between the listing and this point; it is then left out.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The process name stands in parentheses and may itself hold spaces or ")", so the fields
        // are counted from the last one. "812 (a b) S 700 ..." leaves "S 700 ...", where field 0
        // is the state and field 1 the parent, 700.
        const qsizetype close = text.lastIndexOf(')');
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.size() > 1)
            parents.emplace_back(pid, pid_t(fields[1].toInt()));
    }
    std::vector<pid_t> found;
    // Processes whose children are still to be looked up. Each one found is added, so
    // grandchildren are reached too; the root itself is not in the result.
    std::vector<pid_t> frontier{root};
    while (!frontier.empty()) {
        const pid_t parent = frontier.back();
        frontier.pop_back();
        for (const auto &[pid, ppid] : parents) {
            if (ppid == parent) {
                found.push_back(pid);
                frontier.push_back(pid);
            }
        }
    }
    return found;
}

// The program's own share is kept apart from that of the processes below it.
struct Memory
{
    long ownKiB = 0;
    long helpersKiB = 0;
    int helpers = 0;
};

// A helper that ends before its size is read still counts in the number, with 0 KiB.
Memory memoryNow()
{
    Memory memory;
    memory.ownKiB = pssKiB(::getpid());
    for (pid_t pid : descendants(::getpid())) {
        memory.helpersKiB += pssKiB(pid);
        ++memory.helpers;
    }
    return memory;
}

void printMemory(const char *name, const Memory &memory)
{
    std::printf("  %-44s program %7.1f MiB   %d web engine process(es) %7.1f MiB   total %7.1f MiB\n", name,
                double(memory.ownKiB) / 1024, memory.helpers, double(memory.helpersKiB) / 1024,
                double(memory.ownKiB + memory.helpersKiB) / 1024);
}

// Waits for the next frame the view's render widget draws.
bool waitForFrame(PreviewView &view)
{
    // The view's focus proxy is expected to be the widget that draws the page. If it is not, the
    // function returns false at once instead of waiting.
    auto *widget = qobject_cast<QQuickWidget *>(view.focusProxy());
    if (!widget || !widget->quickWindow())
        return false;
    bool drawn = false;
    // The direct connection sets the flag during the signal itself, not in a later turn of the
    // event loop.
    const QMetaObject::Connection connection = QObject::connect(
        widget->quickWindow(), &QQuickWindow::afterRendering, &view, [&drawn] { drawn = true; }, Qt::DirectConnection);
    const bool ok = waitFor([&] { return drawn; }, 5000);
    // Needed before returning, also after a timeout: the lambda writes to a local variable that is
    // about to go.
    QObject::disconnect(connection);
    return ok;
}

// The frames a view draws while this lives, at the times of `clock` (which may start later).
class FrameLog
{
public:
    FrameLog(PreviewView &view, const QElapsedTimer &clock)
    {
        auto *widget = qobject_cast<QQuickWidget *>(view.focusProxy());
        if (widget && widget->quickWindow())
            m_connection = QObject::connect(
                widget->quickWindow(), &QQuickWindow::afterRendering, &view,
                [this, &clock] { m_frames.push_back(double(clock.nsecsElapsed()) / 1e6); }, Qt::DirectConnection);
    }
    ~FrameLog() { QObject::disconnect(m_connection); }
    FrameLog(const FrameLog &) = delete;
    FrameLog &operator=(const FrameLog &) = delete;

    // The first frame drawn at or after `at`, waiting up to 200 ms for one (an update in place
    // may be on screen before its answer arrives, and then no further frame follows): else the
    // last one drawn, if any.
    std::optional<double> firstFrom(double at)
    {
        const auto after = [&] {
            return std::find_if(m_frames.begin(), m_frames.end(), [&](double t) { return t >= at; });
        };
        waitFor([&] { return after() != m_frames.end(); }, 200);
        QObject::disconnect(m_connection);
        if (after() != m_frames.end())
            return *after();
        return m_frames.empty() ? std::nullopt : std::optional<double>(m_frames.back());
    }

private:
    std::vector<double> m_frames;
    QMetaObject::Connection m_connection;
};

// A site of ten stylesheets (`stylesheet(i)`) and ten images below a released folder, and a
// preview pane on it, shown.
struct ReleasedSite
{
    // The members are built in this order and each uses the ones before it. They go in reverse, so
    // the pane ends before the access it refers to, and the folder is removed last.
    QTemporaryDir dir;
    // With links resolved, since restyleBenchmark builds from it a path that is compared with a
    // resolved one.
    QString root = QDir(dir.path()).canonicalPath();
    QString document = root + u"/index.html"_s;
    QSettings store{root + u"/settings.ini"_s, QSettings::IniFormat};
    PreviewFolderAccess access{&store};
    std::unique_ptr<PreviewPane> pane;

    explicit ReleasedSite(const std::function<QByteArray(int)> &stylesheet)
    {
        for (int i = 0; i < 10; ++i) {
            write(root + u"/css/teil%1.css"_s.arg(i), stylesheet(i));
            write(root + u"/bilder/bild%1.png"_s.arg(i), png(48, i));
        }
        write(document, "on disk");
        // Answers in place of the user with the site's root. It has to be set before the request
        // in the next line, which would otherwise have no such answer.
        access.setFolderDialog([this](const PreviewFolderAccess::FolderDialogRequest &) { return root; });
        access.requestAccessFor(document);
        pane = std::make_unique<PreviewPane>(access);
        pane->resize(900, 800);
        pane->show();
        // A view that is not exposed may not draw, and the frame times would then mean nothing.
        if (!QTest::qWaitForWindowExposed(pane.get()))
            qFatal("preview not exposed");
    }
};

void updateBenchmark(int rounds, std::size_t bytes, double goal)
{
    ReleasedSite site([](int i) {
        QByteArray css;
        for (int rule = 0; rule < 60; ++rule)
            css += ".teil" + QByteArray::number(i) + "-" + QByteArray::number(rule) + " { margin: 2px 4px; color: #"
                + QByteArray::number(0x102030 + rule * 97 + i, 16)
                + "; font-weight: " + QByteArray::number(100 * (1 + rule % 9)) + "; }\n";
        return css;
    });
    PreviewPane &pane = *site.pane;
    const QString &document = site.document;
    const QString &root = site.root;
    PreviewView &view = *pane.view();

    const QString page = pageWithResources(bytes);
    std::printf("update: %.0f KB page, 10 stylesheets, 10 images, released folder; a word of the body changes\n",
                double(page.toUtf8().size()) / 1024);
    const QString sentence = PageGenerator::editSentence();
    if (!page.contains(sentence))
        qFatal("the page has no sentence to edit");
    pane.setDocumentPath(document);

    // The edited sentence in view, so that its change must be painted.
    QSignalSpy loaded(&view, &PreviewView::pageUpdated);
    pane.setHtml(page);
    if (!waitFor([&] { return !loaded.isEmpty(); }, 60000))
        qFatal("page did not load");
    bool scrolled = false;
    view.page()->runJavaScript(u"document.getElementById('mitte').scrollIntoView()"_s, QWebEngineScript::MainWorld,
                               [&scrolled](const QVariant &) { scrolled = true; });
    waitFor([&] { return scrolled; });

    Figures call;
    Figures shown;
    Figures painted;
    for (int round = -2; round < rounds; ++round) { // two rounds to warm up
        const QString html =
            QString(page).replace(sentence, QString(sentence).replace(u"vierzig"_s, u"vierzig %1"_s.arg(round)));
        QSignalSpy updated(&view, &PreviewView::pageUpdated);
        QElapsedTimer clock;
        FrameLog frames(view, clock);
        clock.start();
        pane.setHtml(html);
        const double atReturn = double(clock.nsecsElapsed()) / 1e6;
        if (!waitFor([&] { return !updated.isEmpty(); }, 60000))
            qFatal("page not updated");
        const double atShown = double(clock.nsecsElapsed()) / 1e6;
        const std::optional<double> frame = frames.firstFrom(atShown);
        if (round < 0)
            continue;
        call.add(atReturn);
        shown.add(atShown);
        if (frame)
            painted.add(*frame);
    }
    printRow("setHtml itself", call);
    printRow("setHtml -> page shows the text", shown);
    printRow("setHtml -> next frame drawn", painted, goal);
    std::printf("  (the window's debounce adds %.0f ms before setHtml: %.0f ms from the last keystroke)\n", debounceMs,
                debounceMs + painted.at(0.5));
    if (bytes > 200 * 1024)
        return;

    // For comparison, what the engine alone takes: a bare page in a view of the same size, on
    // a profile with the same handler, site and files, without page script, bridge, design
    // mode or pane.
    QString served;
    QWebEngineProfile bareProfile;
    bareProfile.setHttpCacheType(QWebEngineProfile::NoCache);
    PreviewSchemeHandler handler(PreviewSite::make(document, root), [&served] { return served; });
    bareProfile.installUrlSchemeHandler("lkpreview", &handler);
    QWebEngineView bareView;
    QWebEnginePage barePage(&bareProfile);
    bareView.setPage(&barePage);
    bareView.resize(900, 800 - pane.view()->y());
    bareView.show();
    if (!QTest::qWaitForWindowExposed(&bareView))
        qFatal("bare view not exposed");
    Figures bare;
    for (int round = -2; round < rounds; ++round) {
        served = page + u"<!-- bare %1 -->"_s.arg(round);
        QSignalSpy finished(&barePage, &QWebEnginePage::loadFinished);
        QElapsedTimer clock;
        clock.start();
        barePage.load(handler.site()->documentRequestURL());
        if (!waitFor([&] { return !finished.isEmpty(); }))
            qFatal("bare page did not load");
        if (round >= 0)
            bare.add(double(clock.nsecsElapsed()) / 1e6);
    }
    printRow("for comparison: bare page -> load finished", bare);
}

void phpBenchmark(int rounds, double goal)
{
    if (PreviewPhpRunner::systemProgram().isEmpty()) {
        std::printf("php: php-cgi is not installed, skipped\n");
        return;
    }
    ReleasedSite site([](int) { return QByteArray("p { margin: 0; }"); });
    write(site.root + u"/teile/kopf.php"_s, "<header><h1><?= htmlspecialchars($titel) ?></h1></header>\n");
    write(site.root + u"/teile/fuss.php"_s, "<footer><?= date('Y') ?> <?= basename(__DIR__) ?></footer>\n");
    const QString document = site.root + u"/index.php"_s;
    write(document, "on disk");
    site.access.setPhpAllowed(site.root, true);
    PreviewPane &pane = *site.pane;
    PreviewView &view = *pane.view();
    pane.setDocumentPath(document);
    const auto pageFor = [](int round) {
        QString html = u"<?php $titel = 'Runde %1'; include __DIR__ . '/teile/kopf.php'; ?>\n<main>\n"_s.arg(round);
        for (int i = 0; i < 40; ++i)
            html += u"<p>Absatz <?= %1 * 2 ?> mit etwas Text.</p>\n"_s.arg(i);
        return html + u"</main>\n<?php include 'teile/fuss.php'; ?>\n"_s;
    };
    std::printf("php: a PHP page with two includes, its site's PHP allowed; the title changes\n");
    QSignalSpy loaded(&view, &PreviewView::pageUpdated);
    pane.setHtml(pageFor(-3));
    if (!waitFor([&] { return !loaded.isEmpty() && pane.showsPhpOutput(); }, 60000))
        qFatal("PHP page did not load");

    Figures shown;
    Figures painted;
    for (int round = -2; round < rounds; ++round) {
        QSignalSpy updated(&view, &PreviewView::pageUpdated);
        QElapsedTimer clock;
        FrameLog frames(view, clock);
        clock.start();
        pane.setHtml(pageFor(round));
        if (!waitFor([&] { return !updated.isEmpty(); }, 60000))
            qFatal("PHP page not updated");
        const double atShown = double(clock.nsecsElapsed()) / 1e6;
        const std::optional<double> frame = frames.firstFrom(atShown);
        if (round < 0)
            continue;
        shown.add(atShown);
        if (frame)
            painted.add(*frame);
    }
    printRow("setHtml -> page shows the output", shown, painted.samples.empty() ? goal : -1);
    if (painted.samples.empty())
        std::printf("  (no frame seen after the update: the figure above is the one to compare)\n");
    else
        printRow("setHtml -> next frame drawn", painted, goal);

    PreviewPhpRunner runner;
    Figures alone;
    for (int round = -2; round < rounds; ++round) {
        PreviewPhpRequest request;
        request.siteRoot = site.root;
        request.scriptPath = document;
        request.source = pageFor(round).toUtf8();
        bool done = false;
        QElapsedTimer clock;
        clock.start();
        runner.run(request, [&done](const PreviewPhpResult &) { done = true; });
        if (!waitFor([&] { return done; }))
            qFatal("PHP run did not end");
        if (round >= 0)
            alone.add(double(clock.nsecsElapsed()) / 1e6);
    }
    printRow("for comparison: php-cgi run alone", alone);
}

// One stylesheet open in another window.
class OtherWindow : public PreviewOpenDocuments
{
public:
    QString path;
    QString text;
    // Answers for the one path it holds; for another it gives nullopt, meaning that no window has
    // that file open.
    std::optional<QString> textOf(const QString &resolvedPath) const override
    {
        return resolvedPath == path ? std::optional<QString>(text) : std::nullopt;
    }
    // The text is stored before the signal goes out, since a listener may ask textOf() for it
    // right away.
    void type(const QString &newText)
    {
        text = newText;
        Q_EMIT textChanged(path);
    }
};

void outlineBenchmark(int rounds)
{
    ReleasedSite site([](int) { return QByteArray("p { margin: 4px 0; }"); });
    PreviewPane &pane = *site.pane;
    PreviewView &view = *pane.view();
    const QString page = pageWithResources(1024 * 1024);
    std::printf("outline: %.0f KB page; the caret moves between paragraphs\n", double(page.toUtf8().size()) / 1024);
    pane.setDocumentPath(site.document);
    QSignalSpy loaded(&view, &PreviewView::pageUpdated);
    pane.setHtml(page);
    if (!waitFor([&] { return !loaded.isEmpty(); }, 60000))
        qFatal("page did not load");

    Figures reading;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer clock;
        clock.start();
        const MarkupElements elements(page);
        reading.add(double(clock.nsecsElapsed()) / 1e6);
    }
    const MarkupElements elements(page);
    // Caret offsets inside the paragraphs, in source order.
    std::vector<qsizetype> carets;
    for (const MarkupElements::Element &element : elements.elements()) {
        if (element.place.name == u"p"_s && element.end > element.contentStart + 4)
            carets.push_back(element.contentStart + 2);
    }
    if (carets.size() < 200)
        qFatal("too few paragraphs: %zu of %zu", carets.size(), elements.elements().size());

    const auto measure = [&](bool reveal, const std::function<qsizetype(int)> &caretOf) {
        Figures drawn;
        for (int round = -3; round < rounds; ++round) {
            QSignalSpy changed(&view, &PreviewView::outlineChanged);
            QElapsedTimer clock;
            clock.start();
            const std::optional<MarkupElementPlace> place = elements.placeAt(caretOf(round));
            view.outlineElement(place, reveal);
            if (!waitFor([&] { return !changed.isEmpty() && !view.outlineGeometry().isEmpty(); }, 10000))
                qFatal("no outline");
            QCoreApplication::processEvents(); // the overlay paints
            if (round >= 0)
                drawn.add(double(clock.nsecsElapsed()) / 1e6);
            // What scrolling reports afterwards settles before the next move.
            QTest::qWait(100);
        }
        return drawn;
    };
    // Scrolled so that a run of paragraphs is on screen, then from one to the next.
    const std::size_t middle = carets.size() / 2;
    view.outlineElement(elements.placeAt(carets[middle]), true);
    waitFor([&] { return !view.outlineGeometry().isEmpty(); });
    printRow("caret move -> outline drawn (on screen)",
             measure(false, [&](int round) { return carets[middle + 1 + std::size_t(round + 3) % 2]; }), 16);
    printRow(
        "caret move -> scrolled, outline drawn",
        measure(true, [&](int round) { return carets[std::size_t(round + 3) % 2 == 0 ? 10 : carets.size() - 10]; }),
        16);
    printRow("reading the elements of the page", reading);
}

void followScrollBenchmark(int frames)
{
    ReleasedSite site([](int) { return QByteArray("p { margin: 4px 0; }"); });
    PreviewPane &pane = *site.pane;
    PreviewView &view = *pane.view();
    const QString page = pageWithResources(1024 * 1024);
    std::printf("scrolling along: %.0f KB page; the code scrolls a paragraph a frame, for %d frames\n",
                double(page.toUtf8().size()) / 1024, frames);
    pane.setDocumentPath(site.document);
    QSignalSpy loaded(&view, &PreviewView::pageUpdated);
    pane.setHtml(page);
    if (!waitFor([&] { return !loaded.isEmpty(); }, 60000))
        qFatal("page did not load");
    const MarkupElements elements(page);
    // The start of each paragraph, as the first visible line of the code would stand there.
    std::vector<qsizetype> tops;
    for (const MarkupElements::Element &element : elements.elements()) {
        if (element.place.name == u"p"_s)
            tops.push_back(element.tagStart);
    }
    if (tops.size() < std::size_t(frames) + 10)
        qFatal("too few paragraphs: %zu", tops.size());

    // One step per frame, as the window sends them: the element at the code's top is looked up
    // in the kept element list, the page puts it at its top, and answers.
    Figures followed;
    int dropped = 0;
    for (int frame = -5; frame < frames; ++frame) {
        QSignalSpy scrolled(&view, &PreviewView::scrolledToElement);
        QElapsedTimer clock;
        clock.start();
        const std::optional<MarkupElementPlace> place = elements.placeAt(tops[std::size_t(frame + 5)]);
        if (!place)
            qFatal("no element at a paragraph's start");
        view.scrollElementToTop(*place);
        if (!waitFor([&] { return !scrolled.isEmpty(); }, 10000))
            qFatal("the page did not scroll");
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        if (frame >= 0) {
            followed.add(ms);
            dropped += ms > 16 ? 1 : 0;
        }
        // The next frame's step.
        const double rest = 1000.0 / 60 - ms;
        if (rest > 0)
            QTest::qWait(int(rest));
    }
    printRow("code scrolled -> page scrolled", followed, 16);
    std::printf("  %d of %d frames over 16 ms (worst %.2f ms)\n", dropped, frames, followed.at(1));
}

void restyleBenchmark(int rounds)
{
    ReleasedSite site([](int i) { return ".teil" + QByteArray::number(i) + " { margin: 2px; }\n"; });
    OtherWindow window;
    window.path = site.root + u"/css/teil0.css"_s;
    window.text = u"body { color: rgb(0, 0, 0); }"_s;
    // Set before the page is loaded, so the black from this window is the style the first change
    // starts from. It is reset at the end, before `window` goes out of scope.
    PreviewOpenDocuments::setCurrent(&window);
    PreviewPane &pane = *site.pane;
    const QString &document = site.document;
    PreviewView &view = *pane.view();
    QSignalSpy ready(&view, &PreviewView::pageReady);
    pane.setDocumentPath(document);
    pane.setHtml(pageWithResources(100 * 1024));
    if (!waitFor([&] { return !ready.isEmpty(); }, 20000))
        qFatal("page not ready");
    std::printf("restyle: the 100 KB page; one of its stylesheets open in another window\n");

    // Asks the page for its computed body colour and waits for the answer, so one call is a full
    // round trip to the page's process.
    const auto color = [&] {
        QString value;
        bool answered = false;
        view.page()->runJavaScript(u"getComputedStyle(document.body).color"_s, [&](const QVariant &v) {
            value = v.toString();
            answered = true;
        });
        waitFor([&] { return answered; });
        return value;
    };
    Figures restyled;
    Figures painted;
    for (int round = -3; round < rounds; ++round) {
        // Runs from 10 to 209 and then starts again: round -3 gives 10, round 0 gives 13, round
        // 197 gives 10. Neighbouring rounds differ, so the old colour cannot pass for the new one.
        const int shade = 10 + (round + 3) % 200;
        const QString expected = u"rgb(%1, 0, 0)"_s.arg(shade);
        QElapsedTimer clock;
        clock.start();
        window.type(u"body { color: rgb(%1, 0, 0); }"_s.arg(shade));
        // Asks again until the new colour is there, so the time taken includes the last query's
        // round trip.
        while (color() != expected) {
            if (clock.elapsed() > 5000)
                qFatal("page not restyled");
        }
        const double atStyle = double(clock.nsecsElapsed()) / 1e6;
        // Waits for a frame that comes after the style was seen. If none comes within the limit,
        // the round counts for the style but not for the frame.
        const bool framed = waitForFrame(view);
        const double atFrame = double(clock.nsecsElapsed()) / 1e6;
        if (round < 0)
            continue;
        restyled.add(atStyle);
        if (framed)
            painted.add(atFrame);
    }
    printRow("text changed -> new style computed in the page", restyled);
    printRow("text changed -> next frame drawn", painted, 50);
    std::printf("  (%zu changes; the other window's pause of %.0f ms comes before and is not counted)\n",
                restyled.samples.size(), debounceMs);
    PreviewOpenDocuments::setCurrent(nullptr);
}

void mergeBenchmark(int rounds)
{
    const QString page = QString::fromUtf8(PageGenerator::utf8Page(1024 * 1024));
    // Used on its own, without a pane or page, so no web engine work is in these figures.
    PreviewCoordinator coordinator;
    coordinator.setSource(page);
    std::printf("merge: %.2f MB source (%lld UTF-16 units)\n", double(page.toUtf8().size()) / 1e6,
                static_cast<long long>(page.size()));
    const QString before = PageGenerator::editSentence();
    const QString after = PageGenerator::editedSentence();
    Figures figures;
    int merged = 0;
    // Counts the edits that really came through, so that refused messages cannot pass for fast
    // merges.
    QObject::connect(&coordinator, &PreviewCoordinator::htmlChanged, [&merged] { ++merged; });
    for (int round = -2; round < rounds; ++round) {
        // Even rounds put the edited sentence in, odd ones take it back, so there is something to
        // replace each time and the source does not grow. The bit test also works for the warm-up
        // rounds: -2 is even, -1 is odd.
        const bool forward = (round & 1) == 0;
        const QVariantMap message{{u"kind"_s, u"text"_s},
                                  {u"before"_s, forward ? before : after},
                                  {u"after"_s, forward ? after : before},
                                  {u"occurrence"_s, 0},
                                  {u"total"_s, 1}};
        QElapsedTimer clock;
        clock.start();
        coordinator.receive(PreviewCoordinator::channelName, message);
        if (round >= 0)
            figures.add(double(clock.nsecsElapsed()) / 1e6);
    }
    // The two warm-up rounds merge as well, hence rounds + 2.
    if (merged != rounds + 2)
        std::printf("  WARNING: only %d of %d edits merged\n", merged, rounds + 2);
    printRow("bridge message -> merged source (1 MB)", figures, 20);

    // The merge alone, and what counting the whole merged source for the log would cost (the
    // coordinator counts only around the change).
    Figures mergeOnly;
    Figures counting;
    // Starts again from the unedited page, which fits the forward edit of round 0.
    QString source = page;
    for (int round = 0; round < rounds; ++round) {
        const bool forward = (round & 1) == 0;
        QElapsedTimer clock;
        clock.start();
        std::optional<QString> result =
            PreviewEditMerge::applyTextEdit(forward ? before : after, forward ? after : before, 0, 1, source);
        mergeOnly.add(double(clock.nsecsElapsed()) / 1e6);
        // The merged text is the next round's source, as the edit back needs it. The move comes
        // after the time is taken and is not part of it.
        if (result)
            source = std::move(*result);
        clock.start();
        // The volatile target forces the result to be stored, so the compiler cannot drop the
        // count as unused.
        volatile qsizetype characters = Characters::count(source);
        (void)characters;
        counting.add(double(clock.nsecsElapsed()) / 1e6);
    }
    printRow("  of which PreviewEditMerge::applyTextEdit", mergeOnly);
    printRow("  a full count of the merged source would add", counting);
}

void typingAndMemoryBenchmark(int rounds, const Memory &baseline)
{
    const QString page = QString::fromUtf8(PageGenerator::utf8Page(1024 * 1024));
    QTemporaryDir dir;
    QSettings store(dir.path() + u"/settings.ini"_s, QSettings::IniFormat);
    PreviewFolderAccess access(&store);
    PreviewPane pane(access);
    pane.resize(900, 800);
    pane.show();
    if (!QTest::qWaitForWindowExposed(&pane))
        qFatal("preview not exposed");
    PreviewView &view = *pane.view();
    QSignalSpy ready(&view, &PreviewView::pageReady);
    pane.setHtml(page);
    // A longer limit than usual, as this also covers the start of the engine and the loading of 1
    // MB.
    if (!waitFor([&] { return !ready.isEmpty(); }, 60000))
        qFatal("1 MB page did not load");
    waitForFrame(view);

    std::printf("typing: %.2f MB page, one key press in its middle paragraph\n", double(page.toUtf8().size()) / 1e6);
    QString current = page;
    QObject::connect(&pane, &PreviewPane::htmlChanged, &pane, [&](const QString &merged) {
        current = merged;
        // Runs within the signal, before waitFor() looks again, so the time of this setHtml() call
        // is part of the typing figure.
        pane.setHtml(merged); // what the document window does at once
    });
    Figures figures;
    for (int round = -1; round < rounds; ++round) {
        // Gives the update from the last round 50 ms to finish, so that it does not run into the
        // next measurement.
        QEventLoop settle;
        QTimer::singleShot(50, &settle, &QEventLoop::quit);
        settle.exec();
        // Puts the caret at the end of the paragraph's first text node anew in each round,
        // wherever the last update left it.
        view.page()->runJavaScript(u"(function () { const node = document.getElementById('mitte').firstChild;"
                                   u" const range = document.createRange(); range.setStart(node, node.data.length);"
                                   u" getSelection().removeAllRanges(); getSelection().addRange(range); })()"_s);
        view.setFocus();
        QSignalSpy merged(&pane, &PreviewPane::htmlChanged);
        QElapsedTimer clock;
        clock.start();
        // Sent to the widget that takes the view's input, so the key goes the way of a real one
        // through the engine and the page script.
        QTest::keyClick(view.focusProxy(), Qt::Key_X);
        if (!waitFor([&] { return !merged.isEmpty(); }, 10000)) {
            // The first press may only give the page the keyboard.
            if (round >= 0)
                std::printf("  WARNING: key press %d did not arrive\n", round);
            // The round gives no sample, so the figures may rest on fewer presses than were asked
            // for.
            continue;
        }
        if (round >= 0)
            figures.add(double(clock.nsecsElapsed()) / 1e6);
    }
    printRow("key press -> merged source", figures);
    Figures own;
    // The page's script waits this long before it reports an edit: a sample of 280 ms leaves 30 ms
    // of work.
    for (double sample : figures.samples)
        own.add(sample - editTimerMs);
    printRow("  the same less the page's 250 ms edit timer", own);

    waitFor([] { return false; }, 1000); // let the engine settle
    printMemory("no preview yet", baseline);
    // Taken while the pane is still alive; once it is gone its processes might be too.
    printMemory("preview with the 1 MB page open", memoryNow());
}

} // namespace

int main(int argc, char **argv)
{
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    PreviewSchemeHandler::registerScheme();
    QApplication app(argc, argv);
    // Keep the preview's log quiet: the merge still formats its entries, as in the program.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});

    int rounds = 20;
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype option = arguments.indexOf(u"--rounds"_s);
    if (option >= 0 && option + 1 < arguments.size())
        rounds = std::max(1, arguments.at(option + 1).toInt());

    const qsizetype only = arguments.indexOf(u"--only"_s);
    const QString chosen = only >= 0 && only + 1 < arguments.size() ? arguments.at(only + 1) : QString();
    const auto runs = [&](const char *name) { return chosen.isEmpty() || chosen == QLatin1StringView(name); };

    // Figures as they come, also when the output is a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const Memory baseline = memoryNow();
    std::printf("larkspur-preview-bench, %d rounds each\n\n", rounds);
    if (runs("merge")) {
        mergeBenchmark(rounds * 5);
        std::printf("\n");
    }
    if (runs("update")) {
        updateBenchmark(std::max(rounds, 50), 100 * 1024, 30);
        std::printf("\n");
        updateBenchmark(std::max(rounds, 50), 1024 * 1024, 150);
        std::printf("\n");
    }
    if (chosen == "large"_L1) {
        // Not part of the default run: the first load alone takes long.
        updateBenchmark(std::max(3, rounds / 4), 10 * 1024 * 1024, 500);
        std::printf("\n");
    }
    if (runs("typing")) {
        typingAndMemoryBenchmark(std::max(3, rounds / 4), baseline);
        std::printf("\n");
    }
    if (runs("restyle")) {
        restyleBenchmark(std::max(50, rounds * 3));
        std::printf("\n");
    }
    if (runs("outline")) {
        outlineBenchmark(std::max(50, rounds * 3));
        std::printf("\n");
    }
    if (runs("php"))
        phpBenchmark(std::max(20, rounds), 60);
    if (runs("follow"))
        followScrollBenchmark(120);
    return 0;
}
