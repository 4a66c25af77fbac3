// Keystrokes in pages that are one long line (minified pages), in a real code editor pane
// offscreen: the time from the key event until the model has the text and the pane is drawn
// again (the viewport grabbed), as median, p95 and max over the keys typed.
//
//   larkspur-longline-bench [--keys N] [--budget SECONDS] [--find TEXT] [CASE...]
//
// With --find, the keys are typed with the find bar open on TEXT ("Verweis" is on every card),
// and then every match is replaced at once and the replacement undone.
// CASE is any of minified-110k, minified-5m, nested-1m, embedded-1m (all by default), and
// minified-5m-unwrapped, with soft wrapping off. Each case types N keys
// (default 30) in the middle of its line, fewer when they take longer than the budget (default
// 60 s) in all: the figures then say how many keys were timed.

#include "EditorView/CodeEditorView.h"
#include "EditorView/EditorViewModel.h"
#include "EditorView/FindBar.h"
#include "EditorView/IndentingTextView.h"
#include "EditorView/LargeTextMemory.h"
#include "LatencyStats.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A minified page of about `bytes` code units, all on one line: cards of markup with attributes
// and entities, now and then a script or a style element.
QString minifiedPage(qsizetype bytes)
{
    QString page = u"<!DOCTYPE html><html lang=\"de\"><head><meta charset=\"utf-8\"><title>Seite</title>"
                   u"<style>body{margin:0;font:16px/1.5 sans-serif}.card{padding:12px;border:1px solid #ccc}</style>"
                   u"</head><body>"_s;
    page.reserve(bytes + 512);
    for (int i = 0; page.size() < bytes - 16; ++i) {
        page +=
            u"<div class=\"card\" id=\"c%1\"><h2>Abschnitt %1</h2><p>Ein Absatz mit "
            u"<a href=\"/seite/%1.html\">Verweis</a> &amp; Zeichen.</p><ul><li>eins</li><li>zwei</li></ul></div>"_s.arg(
                i);
        if (i % 16 == 0)
            page += u"<script>function f%1(x){if(x>%1){return \"gro\u00DF\"}return x*2.5}</script>"_s.arg(i);
        if (i % 64 == 0)
            page += u"<style>.k%1{color:#a0b0c0;margin:0 4px}</style>"_s.arg(i);
    }
    return page + u"</body></html>"_s;
}

// About `bytes` code units of nested tags on one line: runs of forty elements, each inside the
// one before, then all closed.
QString nestedPage(qsizetype bytes)
{
    QString page = u"<!DOCTYPE html><html><body>"_s;
    page.reserve(bytes + 4096);
    static const char16_t *const names[] = {u"div", u"section", u"span", u"b", u"em"};
    for (int i = 0; page.size() < bytes - 16; ++i) {
        QString closing;
        for (int depth = 0; depth < 40; ++depth) {
            const QString name = QString::fromUtf16(names[depth % 5]);
            page += u"<%1 class=\"n%2\">"_s.arg(name).arg(depth);
            closing.prepend(u"</"_s + name + u'>');
        }
        page += u"Text %1"_s.arg(i) + closing;
    }
    return page + u"</body></html>"_s;
}

// A minified page of about `bytes` code units with a string of hexadecimal digits of about
// `hexBytes` in a script in its middle, as a page with embedded binary data has.
QString embeddedDataPage(qsizetype bytes, qsizetype hexBytes)
{
    const QString page = minifiedPage(bytes);
    QString data = u"<script>const data=\""_s;
    data.reserve(hexBytes + 64);
    for (quint32 x = 0x9E3779B9u; data.size() < hexBytes;) {
        x = x * 1664525u + 1013904223u;
        data += QString::number(x, 16).rightJustified(8, u'0');
    }
    data += u"\";</script>"_s;
    const qsizetype middle = page.indexOf(u"<div class"_s, page.size() / 2);
    return page.left(middle) + data + page.mid(middle);
}

void run(const char *name, const QString &page, int keys, double budgetMs, const QString &find, bool wraps = true)
{
    EditorViewModel model(page);
    QElapsedTimer open;
    open.start();
    CodeEditorView pane(&model, u"dezent"_s, 13, wraps);
    pane.resize(1000, 800);
    pane.show();
    IndentingTextView *view = pane.textView();
    view->setSelectedRange({page.size() / 2, 0});
    view->ensureCursorVisible();
    QApplication::processEvents();
    (void)view->viewport()->grab();
    const double openMs = double(open.nsecsElapsed()) / 1e6;

    if (!find.isEmpty()) {
        // Typed with the find bar open, every match on screen highlighted.
        pane.findBar()->showBar(false);
        pane.findBar()->setSearchText(find);
        view->setFocus();
        QApplication::processEvents();
        (void)view->viewport()->grab();
    }
    std::vector<double> samples;
    double spent = 0;
    QElapsedTimer timer;
    for (int k = 0; k < keys && spent < budgetMs; ++k) {
        timer.start();
        QTest::keyClick(view, char('a' + k % 26));
        QApplication::processEvents();
        (void)view->viewport()->grab();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        samples.push_back(ms);
        spent += ms;
    }
    if (model.text().size() != page.size() + qsizetype(samples.size()))
        std::fprintf(stderr, "error: the model missed keys\n");
    const Stats s = summarize(samples);
    std::printf("%-16s %8.1f KB, one line: keystroke median %9.2f ms  p95 %9.2f ms  max %9.2f ms  "
                "(%zu keys; goal median <= 50 ms); open %.0f ms%s\n",
                name, double(page.size()) / 1024.0, s.median, s.p95, s.max, s.count, openMs,
                find.isEmpty() ? "" : qPrintable(u"; find bar open, %1 matches"_s.arg(pane.findBar()->matchCount())));
    if (!find.isEmpty()) {
        // Every match replaced at once, then the replacement undone, each until drawn again.
        const auto timed = [&](const auto &action) {
            timer.start();
            action();
            QApplication::processEvents();
            (void)view->viewport()->grab();
            return double(timer.nsecsElapsed()) / 1e6;
        };
        pane.findBar()->setReplacementText(find.toUpper());
        int replaced = 0;
        const double replaceMs = timed([&] { replaced = pane.findBar()->replaceAll(); });
        if (replaced > 0) {
            const double undoMs = timed([&] { view->undo(); });
            std::printf("%-16s replace all: %d matches in %.1f ms, undone in %.1f ms\n", name, replaced, replaceMs,
                        undoMs);
        }
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the program does.
    LargeTextMemory::keepLargeBlocks();
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int keys = 30;
    double budgetMs = 60'000;
    QString find;
    QStringList cases;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == u"--keys" && i + 1 < args.size())
            keys = args[++i].toInt();
        else if (args[i] == u"--find" && i + 1 < args.size())
            find = args[++i];
        else if (args[i] == u"--budget" && i + 1 < args.size())
            budgetMs = args[++i].toDouble() * 1000;
        else
            cases << args[i];
    }
    if (cases.isEmpty())
        cases = {u"minified-110k"_s, u"minified-5m"_s, u"nested-1m"_s, u"embedded-1m"_s, u"minified-5m-unwrapped"_s};
    for (const QString &c : cases) {
        if (c == u"minified-110k")
            run("minified 110 KB", minifiedPage(110 * 1024), keys, budgetMs, find);
        else if (c == u"minified-5m")
            run("minified 5 MB", minifiedPage(5 * 1024 * 1024), keys, budgetMs, find);
        else if (c == u"nested-1m")
            run("nested 1.1 MB", nestedPage(1100 * 1024), keys, budgetMs, find);
        else if (c == u"embedded-1m")
            run("1 MB hex data", embeddedDataPage(110 * 1024, 1024 * 1024), keys, budgetMs, find);
        else if (c == u"minified-5m-unwrapped")
            run("5 MB unwrapped", minifiedPage(5 * 1024 * 1024), keys, budgetMs, find, false);
        else
            std::fprintf(stderr, "unknown case %s\n", qPrintable(c));
    }
    return 0;
}
