// Drives a real code editor pane offscreen with key events and prints how long each keystroke
// takes from the key event until the text is in the model and the screen is coloured.
//
//   larkspur-editor-bench [--quick] [--breakdown] [--bare] [--pixels [--plain]] [--stylesheet]
//
// --quick: fewer samples. --breakdown: memory after each phase, and the cost of a whole-text
// extraction and of a tokenization. --bare: only the memory of a plain QPlainTextEdit holding
// the 10 MB page, for comparison. --pixels: from the key event until the changed pixels are in
// the window's backing store (the repaint the key caused, painted and flushed), with line
// numbers, current line, pair highlighting and status line on; also scrolling a 10 MB page by a
// screen and matching a tag 100 KB away. --plain: the same with line numbers off.
// --stylesheet: from the key event until the pixels are flushed, in a 1 MB style sheet whose
// every rule holds colour values.

#include "EditorView/CodeEditorView.h"
#include "EditorView/PairMatcher.h"
#include "EditorView/EditorViewModel.h"
#include "EditorView/IndentingTextView.h"
#include "EditorView/LargeTextMemory.h"
#include "EditorView/SyntaxHighlighter.h"
#include "EditorCore/IndentationEngine.h"
#include "EditorCore/SyntaxTokenizer.h"
#include "LatencyStats.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextDocument>
#include <QTest>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A page of about `bytes` bytes: a head with a style block, then sections of nested markup with
// attributes, comments, entities and script blocks, in varying order.
QString generatePage(qsizetype bytes)
{
    QString page;
    page.reserve(bytes + 4096);
    page += u"<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n\t<meta charset=\"utf-8\">\n"
            u"\t<title>Seite</title>\n\t<style>\n\t\tbody { margin: 0; font: 16px/1.5 sans-serif; }\n"
            u"\t\t.card { padding: 12px; border: 1px solid #ccc; }\n\t</style>\n</head>\n<body>\n"_s;
    for (int i = 0; page.size() < bytes - 64; ++i) {
        switch (i % 4) {
        case 0:
            page += u"\t<section id=\"s%1\" class=\"card\">\n\t\t<h2>Abschnitt %1</h2>\n"
                    u"\t\t<p>Ein Absatz mit <a href=\"/seite/%1.html\">Verweis</a> und &amp; Zeichen.</p>\n"
                    u"\t</section>\n"_s.arg(i);
            break;
        case 1:
            page += u"\t<!-- Block %1: eine Liste -->\n\t<ul class=\"liste\">\n"
                    u"\t\t<li data-n=\"%1\">Eintrag eins</li>\n\t\t<li>Eintrag zwei</li>\n\t</ul>\n"_s.arg(i);
            break;
        case 2:
            page += u"\t<script>\n\t\tfunction f%1(x) {\n\t\t\tif (x > %1) { return \"groß\"; }\n"
                    u"\t\t\treturn x * 2.5; // klein\n\t\t}\n\t</script>\n"_s.arg(i);
            break;
        default:
            page += u"\t<div class=\"zeile\"><span>Text %1</span><img src=\"bild%1.png\" alt=\"\"></div>\n"_s.arg(i);
            break;
        }
    }
    page += u"</body>\n</html>\n"_s;
    return page;
}

qint64 statusKiB(const char *field)
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Starts a new peak-memory window (VmHWM back to the current RSS).
void resetPeak()
{
    QFile clear(u"/proc/self/clear_refs"_s);
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// RSS, its peak since the last resetPeak(), and what the heap has handed out.
void printMemory(const char *when)
{
    const struct mallinfo2 heap = mallinfo2();
    std::printf("memory, %s: RSS %.1f MB, peak %.1f MB, heap in use %.1f MB\n", when, double(statusKiB("VmRSS")) / 1024,
                double(statusKiB("VmHWM")) / 1024, double(heap.uordblks + heap.hblkhd) / 1048576.0);
}

struct Pane
{
    explicit Pane(const QString &text) : model(text), view(&model, u"dezent"_s, 13)
    {
        view.resize(1000, 800);
        view.show();
        QApplication::processEvents();
    }
    IndentingTextView *textView() const { return view.textView(); }

    EditorViewModel model;
    CodeEditorView view;
};

// Types `keys` characters at a few places in the page: inside a text line, inside a tag, and
// near the end. The event loop runs between keystrokes (painting), outside the timing.
Stats typeInto(Pane &pane, int keys)
{
    IndentingTextView *view = pane.textView();
    const QString &text = view->text();
    const qsizetype places[] = {text.indexOf(u"Eintrag eins"_s, text.size() / 2),
                                text.indexOf(u"<span>"_s, text.size() / 3) + 3, text.lastIndexOf(u"Abschnitt"_s)};
    std::vector<double> samples;
    QElapsedTimer timer;
    const QString letters = u"abcdefghij"_s;
    for (int k = 0; k < keys; ++k) {
        if (k % (keys / 3 + 1) == 0) {
            view->setSelectedRange({places[(k / (keys / 3 + 1)) % 3], 0});
            view->centerCursor();
            QApplication::processEvents();
        }
        timer.start();
        QTest::keyClick(view, letters[k % letters.size()].toLatin1());
        samples.push_back(double(timer.nsecsElapsed()) / 1e6);
        QApplication::processEvents();
    }
    if (pane.model.text() != view->text())
        std::fprintf(stderr, "error: model and view disagree\n");
    return summarize(samples);
}

// Everything a key leaves to do before its pixels are on screen: the posted repaints (painted
// into the backing store and flushed) and whatever else the event loop holds.
void flushToScreen()
{
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
}

// One key at `where` (a position, or -1 for the end), `keys` times; each sample runs from the
// key event until its pixels are flushed.
Stats keyToPixels(Pane &pane, int key, qsizetype where, int keys)
{
    IndentingTextView *view = pane.textView();
    std::vector<double> samples;
    QElapsedTimer timer;
    for (int k = 0; k < keys; ++k) {
        view->setSelectedRange({where < 0 ? view->text().size() : where + k, 0});
        view->ensureCursorVisible();
        flushToScreen();
        timer.start();
        QTest::keyClick(view, Qt::Key(key), Qt::NoModifier);
        flushToScreen();
        samples.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return summarize(samples);
}

void reportPixels(const char *what, const Stats &s)
{
    std::printf("%-40s median %7.2f ms  p95 %7.2f ms  max %7.2f ms\n", what, s.median, s.p95, s.max);
}

int pixels(bool quick, bool plain)
{
    const int keys = quick ? 30 : 100;
    std::printf("key event to flushed pixels, pane 590 x 700, %s\n",
                plain ? "line numbers off" : "line numbers, current line, pairs and status line on");
    for (const qsizetype size : {qsizetype(137 * 1024), qsizetype(1600 * 1024)}) {
        const QString page = generatePage(size);
        Pane pane(page);
        pane.view.resize(590, 700);
        pane.view.setLineNumbersShown(!plain);
        flushToScreen();
        const QString kb = QString::number(page.toUtf8().size() / 1024);
        const qsizetype middle = page.indexOf(u"Eintrag eins"_s, page.size() / 2);
        reportPixels(qPrintable(u"type at the end, "_s + kb + u" KB"_s), keyToPixels(pane, Qt::Key_A, -1, keys));
        reportPixels(qPrintable(u"type in the middle, "_s + kb + u" KB"_s), keyToPixels(pane, Qt::Key_A, middle, keys));
        reportPixels(qPrintable(u"Return at the end, "_s + kb + u" KB"_s), keyToPixels(pane, Qt::Key_Return, -1, keys));
    }
    {
        const QString page = generatePage(10 * 1024 * 1024);
        Pane pane(page);
        pane.view.resize(590, 700);
        pane.view.setLineNumbersShown(!plain);
        flushToScreen();
        IndentingTextView *view = pane.textView();
        std::vector<double> samples;
        QElapsedTimer timer;
        for (int k = 0; k < (quick ? 20 : 60); ++k) {
            timer.start();
            QTest::keyClick(view, Qt::Key_PageDown);
            flushToScreen();
            samples.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        reportPixels("page down, 10 MB page (goal <= 16 ms)", summarize(samples));
    }
    {
        // A <div> whose close tag lies 100 KB further on.
        QString page = u"<div>\n"_s
            + generatePage(100 * 1024).replace(u"<div"_s, u"<span"_s).replace(u"</div>"_s, u"</span>"_s)
            + u"</div>\n"_s;
        Pane pane(page);
        IndentingTextView *view = pane.textView();
        const auto &spans = view->highlighter()->spans();
        std::vector<double> samples;
        QElapsedTimer timer;
        std::optional<PairMatcher::Pair> pair;
        for (int k = 0; k < 200; ++k) {
            timer.start();
            pair = PairMatcher::find(view->text(), spans, 2);
            samples.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        if (!pair || pair->partner.location < 100 * 1024)
            std::fprintf(stderr, "error: the tag's partner was not found\n");
        reportPixels("match a tag 100 KB away (goal <= 1 ms)", summarize(samples));
    }
    return 0;
}

// Keys typed in a style sheet full of colour values, each timed until its pixels are flushed
// (colouring and the swatches of the rows on screen included).
int styleSheet(bool quick)
{
    QString sheet;
    for (int i = 0; sheet.size() < 1024 * 1024; ++i)
        sheet += u".item%1 {\n  color: #%2;\n  background: rgb(%3, %4, 0);\n  border: 1px solid hsl(%5, 50%, 50%);\n"
                 "  margin: 0 auto;\n}\n"_s.arg(i)
                     .arg(i % 0x1000, 3, 16, QChar(u'0'))
                     .arg(i % 256)
                     .arg((i * 7) % 256)
                     .arg(i % 360);
    Pane pane(sheet);
    pane.textView()->setFileLanguage(SourceLanguage::Css);
    flushToScreen();
    const int keys = quick ? 30 : 100;
    const QString kb = QString::number(sheet.toUtf8().size() / 1024);
    const qsizetype middle = sheet.indexOf(u"auto"_s, sheet.size() / 2);
    reportPixels(qPrintable(u"type in the middle, "_s + kb + u" KB sheet"_s),
                 keyToPixels(pane, Qt::Key_A, middle, keys));
    reportPixels(qPrintable(u"type at the end, "_s + kb + u" KB sheet"_s), keyToPixels(pane, Qt::Key_A, -1, keys));
    return 0;
}

void report(const char *what, qsizetype bytes, const Stats &s, double goal)
{
    std::printf("%-34s %8.1f KB  median %8.3f ms  p95 %8.3f ms  max %8.3f ms  (goal median <= %g ms)\n", what,
                double(bytes) / 1024.0, s.median, s.p95, s.max, goal);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the program does.
    LargeTextMemory::keepLargeBlocks();
    QApplication app(argc, argv);
    const bool quick = app.arguments().contains(u"--quick"_s);
    const bool breakdown = app.arguments().contains(u"--breakdown"_s);
    const qint64 baseline = statusKiB("VmRSS");
    if (app.arguments().contains(u"--stylesheet"_s))
        return styleSheet(quick);
    if (app.arguments().contains(u"--pixels"_s))
        return pixels(quick, app.arguments().contains(u"--plain"_s));

    if (app.arguments().contains(u"--bare"_s)) {
        // For comparison: the widget alone, holding the same page, without anything of ours.
        QString page = generatePage(10 * 1024 * 1024);
        const qsizetype bytes = page.toUtf8().size();
        QPlainTextEdit edit;
        edit.resize(1000, 800);
        edit.setPlainText(page);
        page = QString();
        edit.show();
        QApplication::processEvents();
        const qint64 peak = statusKiB("VmHWM");
        std::printf("bare QPlainTextEdit with the 10 MB page (%d lines): VmHWM %.1f MB = %.1fx the file size\n",
                    edit.document()->blockCount(), double(peak) / 1024.0, double(peak) * 1024.0 / double(bytes));
        return 0;
    }

    // 10 MB first, so that the peak memory belongs to it.
    {
        QString page = generatePage(10 * 1024 * 1024);
        const qsizetype bytes = page.toUtf8().size();
        if (breakdown)
            printMemory("page generated");
        QElapsedTimer open;
        open.start();
        Pane pane(page);
        const double openMs = double(open.nsecsElapsed()) / 1e6;
        page = QString(); // the model holds the text from here on, as in a document window
        if (breakdown) {
            std::printf("page: %d lines\n", pane.textView()->document()->blockCount());
            printMemory("page open");
            for (int k = 0; k < 3; ++k) {
                resetPeak();
                QTest::keyClick(pane.textView(), 'x');
                printMemory("after a keystroke");
            }
            // Where a keystroke's time goes, piece by piece.
            QElapsedTimer t;
            t.start();
            const QString text = pane.textView()->extractText();
            const double extractMs = double(t.nsecsElapsed()) / 1e6;
            t.start();
            const qsizetype spans = SyntaxTokenizer::tokenize(text).size();
            const double tokenizeMs = double(t.nsecsElapsed()) / 1e6;
            std::printf("breakdown 10 MB: whole-text extraction %.1f ms (not done per keystroke), "
                        "tokenize %.1f ms (%lld spans)\n",
                        extractMs, tokenizeMs, static_cast<long long>(spans));
        }
        const Stats s = typeInto(pane, quick ? 9 : 30);
        if (breakdown)
            printMemory("after typing");
        report("keystroke, 10 MB page", bytes, s, 100);
        std::printf("%-34s %8.1f ms\n", "open 10 MB page (build + colour)", openMs);
        const qint64 peak = statusKiB("VmHWM");
        std::printf("peak memory with 10 MB page open: VmHWM %.1f MB = %.1fx the file size "
                    "(%.1fx above the %.1f MB before loading; goal <= 20x)\n",
                    double(peak) / 1024.0, double(peak) * 1024.0 / double(bytes),
                    double(peak - baseline) * 1024.0 / double(bytes), double(baseline) / 1024.0);
    }
    {
        const QString page = generatePage(1024 * 1024);
        Pane pane(page);
        report("keystroke, 1 MB page", page.toUtf8().size(), typeInto(pane, quick ? 30 : 100), 16);

        IndentingTextView *view = pane.textView();
        QElapsedTimer timer;
        // Return at the very end (nothing open: a line break alone) and at the end of the last
        // line inside <body> (a line break, then the indentation).
        const auto timeReturns = [&](bool insideBody) {
            std::vector<double> samples;
            for (int k = 0; k < (quick ? 5 : 20); ++k) {
                const QString &text = view->text();
                const qsizetype at = insideBody ? text.lastIndexOf(u"</body>"_s) - 1 : text.size();
                view->setSelectedRange({at, 0});
                QApplication::processEvents();
                timer.start();
                QTest::keyClick(view, Qt::Key_Return);
                samples.push_back(double(timer.nsecsElapsed()) / 1e6);
                QApplication::processEvents();
            }
            return summarize(samples);
        };
        const Stats returns = timeReturns(false);
        const Stats indentedReturns = timeReturns(true);
        report("Return at the end, 1 MB page", page.toUtf8().size(), returns, 16);
        report("Return, indented line, 1 MB page", page.toUtf8().size(), indentedReturns, 16);
        if (breakdown) {
            timer.start();
            const QString &text = view->text();
            const QString indentation =
                IndentationEngine::indentForNewLine(QStringView(text).left(text.lastIndexOf(u"</body>"_s) - 1));
            std::printf("breakdown 1 MB: indentation for a new line inside <body> %.1f ms (%lld tabs)\n",
                        double(timer.nsecsElapsed()) / 1e6, static_cast<long long>(indentation.size()));
        }

        std::vector<double> formats;
        for (int k = 0; k < (quick ? 1 : 3); ++k) {
            pane.model.setText(page);
            QApplication::processEvents();
            timer.start();
            pane.model.reformatIndentation();
            formats.push_back(double(timer.nsecsElapsed()) / 1e6);
            QApplication::processEvents();
        }
        report("\"Syntax formatieren\", 1 MB page", page.toUtf8().size(), summarize(formats), 1000);
    }
    {
        const QString page = generatePage(100 * 1024);
        Pane pane(page);
        report("keystroke, 100 KB page", page.toUtf8().size(), typeInto(pane, quick ? 50 : 200), 2);
    }
    return 0;
}
