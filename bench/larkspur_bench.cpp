// larkspur-bench: speed of the text engine on generated pages of 100 KB, 1 MB and 10 MB.
//
// Every figure is in bytes of the page's UTF-8 form per second, whatever the operation reads.
// After the runs a summary gives MB/s (10^6 bytes), the times against the goals, how each
// operation scales from 1 MB to 10 MB, and the peak heap use while formatting.

#include "AllocationCounter.h"
#include "PageGenerator.h"

#include "EditorCore/Abbreviations.h"
#include "EditorCore/CompletionModel.h"
#include "EditorCore/HTMLFormatter.h"
#include "EditorCore/IndentationEngine.h"
#include "EditorCore/PreviewEditMerge.h"
#include "EditorCore/SyntaxTokenizer.h"
#include "EditorCore/TextDecoding.h"

#include <QFile>
#include <QStringDecoder>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Times seven text operations on three generated page sizes with the benchmark library and judges
// the results against goals. main registers one benchmark per pair of operation and size, makes
// and checks the pages through page(), then runs them with a Collector, which prints the library's
// table and keeps the seconds per call by name. summary() looks those figures up under the names
// benchmarkName() gave at registration, so both sides must build them alike. The pages are shared
// by all steps and not changed by them; formatMemory() comes last, outside the timed runs.
struct PageSize
{
    // Part of the benchmark's name, of the summary's headings and of the dumped file names, so it
    // must be unique.
    const char *name;
    // The size asked of the generator; the rates use the size of the page really made.
    std::size_t bytes;
};

// The order matters: summary() reads index 1 as 1 MB and index 2 as 10 MB for the scaling figure
// and the time goals.
constexpr std::array<PageSize, 3> pageSizes{{{"100KB", 100 * 1024}, {"1MB", 1024 * 1024}, {"10MB", 10 * 1024 * 1024}}};

struct Page
{
    QByteArray utf8;
    QString text;
    QByteArray windows1252;
    QString script; // a script file of about the same size
};

// Pages are made on first use and kept for the whole run.
const Page &page(std::size_t index)
{
    static std::array<std::unique_ptr<Page>, pageSizes.size()> pages;
    if (!pages[index]) {
        auto p = std::make_unique<Page>();
        p->utf8 = PageGenerator::utf8Page(pageSizes[index].bytes);
        p->text = QString::fromUtf8(p->utf8);
        p->windows1252 = PageGenerator::windows1252(p->text);
        p->script = PageGenerator::script(pageSizes[index].bytes);
        pages[index] = std::move(p);
    }
    return *pages[index];
}

// Belongs after the timing loop, when iterations() gives the final number of calls.
void setBytes(benchmark::State &state, const Page &p)
{
    state.SetBytesProcessed(std::int64_t(state.iterations()) * p.utf8.size());
}

// The page is fetched before the loop, so making it could not be timed. The result is destroyed
// inside the loop, so freeing the spans is part of the figure.
void tokenize(benchmark::State &state, std::size_t index)
{
    const Page &p = page(index);
    for (auto _ : state) {
        QList<SyntaxSpan> spans = SyntaxTokenizer::tokenize(p.text);
        // The result is not used otherwise; without this the compiler could drop work it sees no
        // use for.
        benchmark::DoNotOptimize(spans.data());
    }
    setBytes(state, p);
}

void format(benchmark::State &state, std::size_t index)
{
    const Page &p = page(index);
    for (auto _ : state) {
        QString formatted = HTMLFormatter::format(p.text);
        benchmark::DoNotOptimize(formatted.data());
    }
    setBytes(state, p);
}

// As larkspur-cli formats a file: its UTF-8 bytes decoded straight into the formatter, the result
// handed over in pieces of UTF-8.
void formatUtf8(benchmark::State &state, std::size_t index)
{
    const Page &p = page(index);
    for (auto _ : state) {
        qsizetype size = 0;
        HTMLFormatter::formatUtf8To(
            p.utf8, qsizetype(1) << 16, [](LineBreakStyle) {},
            [&size](QByteArrayView piece) {
                size += piece.size();
                return true;
            });
        benchmark::DoNotOptimize(size);
    }
    setBytes(state, p);
}

// The caret is taken to be at the very end, so the whole page is the text before it. No state is
// handed from one iteration to the next, unlike in returnInPage.
void indentAtEnd(benchmark::State &state, std::size_t index)
{
    const Page &p = page(index);
    for (auto _ : state) {
        QString indent = IndentationEngine::indentForNewLine(p.text);
        benchmark::DoNotOptimize(indent.data());
    }
    setBytes(state, p);
}

// Return in the editor, after the first press: the kept scanner states serve, and only the text
// since the last one before the caret is read. The caret is in the middle of the text and the
// text before it has just changed there, as after typing.
void returnAfterFirstPress(benchmark::State &state, const Page &p, const QString &text, SourceLanguage file)
{
    const QStringView before = QStringView(text).left(text.size() / 2);
    IndentationEngine::LineStates states;
    states.setFileLanguage(file);
    benchmark::DoNotOptimize(states.indentForNewLine(text).data()); // the first press
    for (auto _ : state) {
        states.textChanged(before.size() - 1);
        QString indent = states.indentForNewLine(before);
        benchmark::DoNotOptimize(indent.data());
    }
    setBytes(state, p);
}

void returnInPage(benchmark::State &state, std::size_t index)
{
    returnAfterFirstPress(state, page(index), page(index).text, SourceLanguage::Html);
}

// The same in a script file, read by the code rules.
void returnInScript(benchmark::State &state, std::size_t index)
{
    returnAfterFirstPress(state, page(index), page(index).script, SourceLanguage::JavaScript);
}

// TextDecoding::string gets no hint of the encoding, here or in decodeUtf8; the bytes alone tell
// it which way to go.
void decodeWindows1252(benchmark::State &state, std::size_t index)
{
    const Page &p = page(index);
    for (auto _ : state) {
        QString text = TextDecoding::string(p.windows1252);
        benchmark::DoNotOptimize(text.data());
    }
    setBytes(state, p);
}

void decodeUtf8(benchmark::State &state, std::size_t index)
{
    const Page &p = page(index);
    for (auto _ : state) {
        QString text = TextDecoding::string(p.utf8);
        benchmark::DoNotOptimize(text.data());
    }
    setBytes(state, p);
}

void applyTextEdit(benchmark::State &state, std::size_t index)
{
    const Page &p = page(index);
    const QString before = PageGenerator::editSentence();
    const QString after = PageGenerator::editedSentence();
    // A trial run outside the timing. The loop dereferences the result unchecked, which is sound
    // only because the same arguments have just given a value.
    if (!PreviewEditMerge::applyTextEdit(before, after, 0, 1, p.text)) {
        // Collector leaves out runs with an error, so the summary shows "-" for this size.
        state.SkipWithError("the edit was refused");
        return;
    }
    for (auto _ : state) {
        // The edit starts from the unchanged page each time, so the iterations do equal work and
        // do not build on each other.
        std::optional<QString> merged = PreviewEditMerge::applyTextEdit(before, after, 0, 1, p.text);
        benchmark::DoNotOptimize(merged->data());
    }
    setBytes(state, p);
}

// An abbreviation of 201 elements: a div and 50 sections of a heading and a paragraph with a
// numbered link.
const QString &longAbbreviation()
{
    static const QString text = u"div#page>(section.part$>h2{Part $}+p>a[href=#s$]{Link $})*50"_s;
    return text;
}

// Tab after the abbreviation, alone on a line of a small page.
void expandAbbreviation(benchmark::State &state)
{
    const QString text = u"<body>\n\t"_s + longAbbreviation();
    for (auto _ : state) {
        std::optional<AbbreviationExpansion> e = Abbreviations::expandAt(text, text.size(), SourceLanguage::Html);
        if (!e || e->text.count(u'<') != 2 * 201) {
            state.SkipWithError("the abbreviation did not expand to 201 elements");
            return;
        }
        benchmark::DoNotOptimize(e->text.data());
    }
}

// The same at the end of the 1 MB page: what is before the caret is read too.
void expandAbbreviationInPage(benchmark::State &state)
{
    const QString text = page(1).text + u"\n"_s + longAbbreviation();
    for (auto _ : state) {
        std::optional<AbbreviationExpansion> e = Abbreviations::expandAt(text, text.size(), SourceLanguage::Html);
        if (!e) {
            state.SkipWithError("the abbreviation did not expand");
            return;
        }
        benchmark::DoNotOptimize(e->text.data());
    }
}

// A key typed at the end of the page, to the list of names that fit: what is before the caret
// is read to learn the context, then the entries are filtered.
void completeAtEnd(benchmark::State &state, std::size_t index, const QString &typed, CompletionKind kind)
{
    const Page &p = page(index);
    const QString text = p.text + typed;
    for (auto _ : state) {
        const CompletionContext context = CompletionContext::at(text, text.size(), SourceLanguage::Html);
        const QList<CompletionEntry> entries = CompletionModel::candidates(context, context.typedPrefix(text));
        if (context.kind != kind || entries.isEmpty()) {
            state.SkipWithError("no names offered");
            return;
        }
        benchmark::DoNotOptimize(entries.data());
    }
    setBytes(state, p);
}

void completeAttribute(benchmark::State &state, std::size_t index)
{
    completeAtEnd(state, index, u"\n<p cla"_s, CompletionKind::AttributeName);
}

// "</": the open elements of the whole page are read.
void completeCloseTag(benchmark::State &state, std::size_t index)
{
    completeAtEnd(state, index, u"\n<div><p>x</"_s, CompletionKind::CloseTag);
}

void completeStyleValue(benchmark::State &state, std::size_t index)
{
    completeAtEnd(state, index, u"\n<style>\nbody { margin: 0 }\np { display: f"_s, CompletionKind::CssValue);
}

struct Operation
{
    // The first half of the benchmark's name, and the key by which summary() finds the goal.
    const char *name;
    void (*run)(benchmark::State &, std::size_t);
};

constexpr std::array<Operation, 12> operations{{{"tokenize", tokenize},
                                                {"format", format},
                                                {"format-utf8", formatUtf8},
                                                {"indentForNewLine", indentAtEnd},
                                                {"returnInPage", returnInPage},
                                                {"returnInScript", returnInScript},
                                                {"decode-windows1252", decodeWindows1252},
                                                {"decode-utf8", decodeUtf8},
                                                {"applyTextEdit", applyTextEdit},
                                                {"completeAttribute", completeAttribute},
                                                {"completeCloseTag", completeCloseTag},
                                                {"completeStyleValue", completeStyleValue}}};

// Seconds per iteration of each benchmark that ran, by name.
class Collector : public benchmark::ConsoleReporter
{
public:
    // Colours only on a terminal, so that a file or pipe gets plain columns.
    Collector() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) { }

    // Notes the figures first, then hands the same runs to the base class, without which the
    // console table would be missing.
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            // With repetitions the library also reports aggregates such as mean and median; these
            // are not timings of their own. The test for iterations keeps the division below from
            // dividing by zero.
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations <= 0)
                continue;
            std::string name = run.benchmark_name();
            // UseRealTime() makes the library append this to the name. Cut off,
            // "format/1MB/real_time" becomes "format/1MB", the key summary() looks for.
            const std::string suffix = "/real_time";
            if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                name.resize(name.size() - suffix.size());
            // With --benchmark_repetitions the fastest repetition counts: on a shared machine
            // the noise only ever adds time.
            const double perCall = run.real_accumulated_time / double(run.iterations);
            // emplace leaves an existing entry alone, so the next step lowers it when this
            // repetition was faster: 4.0, 3.6 and 3.9 ms leave 3.6 ms.
            const auto [it, inserted] = seconds.emplace(name, perCall);
            if (!inserted && perCall < it->second)
                it->second = perCall;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Has no entry for a benchmark that was filtered out or failed.
    std::map<std::string, double> seconds;
};

// Gives for example "tokenize/10MB". Registration and lookup both go through here, which keeps
// them in step.
std::string benchmarkName(const Operation &op, const PageSize &size)
{
    return std::string(op.name) + "/" + size.name;
}

// Prints warnings and lets the run go on; a doubtful page does not stop the benchmarks.
void checkPages()
{
    // The Windows-1252 file must not pass as UTF-8, or the benchmark would measure the wrong path.
    for (std::size_t i = 0; i < pageSizes.size(); ++i) {
        const Page &p = page(i);
        // A new decoder per page, so that an error found in one page is not still set for the
        // next.
        QStringDecoder strict(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        // decode() is lazy: only the conversion to QString runs the decoder.
        const QString decoded = strict.decode(p.windows1252);
        Q_UNUSED(decoded);
        if (!strict.hasError())
            std::fprintf(stderr, "warning: the Windows-1252 page %s is valid UTF-8\n", pageSizes[i].name);
        if (TextDecoding::string(p.utf8) != p.text)
            std::fprintf(stderr, "warning: the UTF-8 page %s does not decode to its text\n", pageSizes[i].name);
    }
}

void summary(const Collector &collector)
{
    struct Goal
    {
        const char *op;
        double minMBps; // 0: none
        const char *timeSize;
        double maxMs; // 0: none
    };
    constexpr std::array<Goal, 12> goals{{{"tokenize", 300, nullptr, 0},
                                          {"format", 200, nullptr, 0},
                                          {"format-utf8", 200, nullptr, 0},
                                          {"indentForNewLine", 0, "1MB", 5},
                                          {"returnInPage", 0, "1MB", 0.05},
                                          {"returnInScript", 0, "1MB", 0.05},
                                          {"decode-windows1252", 200, nullptr, 0},
                                          {"decode-utf8", 200, nullptr, 0},
                                          {"applyTextEdit", 0, "1MB", 10},
                                          {"completeAttribute", 0, "1MB", 8},
                                          {"completeCloseTag", 0, "1MB", 8},
                                          {"completeStyleValue", 0, "1MB", 8}}};

    std::printf("\nSummary: throughput in MB/s (10^6 bytes of the UTF-8 page per second), time per call in ms (best "
                "repetition)\n");
    std::printf("%-19s", "operation");
    for (const PageSize &size : pageSizes)
        std::printf(" %7s MB/s", size.name);
    for (const PageSize &size : pageSizes)
        std::printf(" %9s", (std::string(size.name) + " ms").c_str());
    std::printf("  %-21s %s\n", "10MB/1MB time", "goal");
    for (const Operation &op : operations) {
        const Goal *goal = nullptr;
        for (const Goal &g : goals) {
            if (std::string(g.op) == op.name)
                goal = &g;
        }
        double minRate = -1;
        std::array<double, pageSizes.size()> times{};
        for (std::size_t i = 0; i < pageSizes.size(); ++i) {
            const auto it = collector.seconds.find(benchmarkName(op, pageSizes[i]));
            if (it != collector.seconds.end())
                times[i] = it->second;
        }
        std::printf("%-19s", op.name);
        for (std::size_t i = 0; i < pageSizes.size(); ++i) {
            if (times[i] <= 0) {
                std::printf(" %12s", "-");
                continue;
            }
            const double rate = double(page(i).utf8.size()) / times[i] / 1e6;
            if (minRate < 0 || rate < minRate)
                minRate = rate;
            std::printf(" %12.1f", rate);
        }
        for (std::size_t i = 0; i < pageSizes.size(); ++i) {
            if (times[i] <= 0)
                std::printf(" %9s", "-");
            else
                std::printf(" %9.3f", times[i] * 1e3);
        }
        if (times[1] > 0 && times[2] > 0) {
            // Ten times the text: about ten times the time when linear. Somewhat more is the
            // 10 MB working set falling out of the caches; a quadratic step shows as ~100.
            const double ratio = times[2] / times[1];
            const char *verdict = ratio <= 12 ? "linear" : ratio <= 30 ? "superlinear?" : "NOT linear";
            char cell[40];
            std::snprintf(cell, sizeof cell, "%.1f %s", ratio, verdict);
            std::printf("  %-21s", cell);
        } else {
            std::printf("  %-21s", "-");
        }
        if (goal && goal->minMBps > 0 && minRate >= 0)
            std::printf(" >= %.0f MB/s: %s", goal->minMBps, minRate >= goal->minMBps ? "met" : "MISSED");
        if (goal && goal->maxMs > 0 && times[1] > 0)
            std::printf(" <= %g ms at %s: %s", goal->maxMs, goal->timeSize,
                        times[1] * 1e3 <= goal->maxMs ? "met" : "MISSED");
        std::printf("\n");
    }
}

void abbreviationSummary(const Collector &collector)
{
    const auto alone = collector.seconds.find("expandAbbreviation/201elements");
    if (alone == collector.seconds.end())
        return;
    std::printf("abbreviation of 201 elements expanded: %.3f ms (goal <= 5 ms: %s)", alone->second * 1e3,
                alone->second * 1e3 <= 5 ? "met" : "MISSED");
    if (const auto inPage = collector.seconds.find("expandAbbreviation/201elements-after-1MB");
        inPage != collector.seconds.end())
        std::printf("; after the 1 MB page %.3f ms", inPage->second * 1e3);
    std::printf("\n");
}

void formatMemory()
{
    // Without a working counter there is no peak to print, and the goal is not judged.
    if (!AllocationCounter::available()) {
        std::printf("peak memory while formatting: not measured in this build (sanitizers)\n");
        return;
    }
    double worst = 0;
    for (std::size_t i = 0; i < pageSizes.size(); ++i) {
        const Page &p = page(i);
        // The page is fetched before counting begins, so it is not part of the peak; begin() and
        // end() enclose just the formatting.
        AllocationCounter::begin();
        std::int64_t peakBytes = 0;
        {
            const QString formatted = HTMLFormatter::format(p.text);
            benchmark::DoNotOptimize(formatted.data());
            // Read while the result is still alive, before its release at the end of the block.
            peakBytes = AllocationCounter::end();
        }
        // A UTF-16 unit takes two bytes: a page of 1,000,000 units with a peak of 6,000,000 bytes
        // gives 3.00.
        const double ratio = double(peakBytes) / double(p.text.size() * 2);
        if (ratio > worst)
            worst = ratio;
        std::printf("peak memory while formatting %s: %.2f MB, %.2f x UTF-16 size\n", pageSizes[i].name,
                    double(peakBytes) / 1e6, ratio);
    }
    std::printf("peak memory while formatting: %.2f x UTF-16 size (goal <= 8 x: %s)\n", worst,
                worst <= 8 ? "met" : "MISSED");
}

} // namespace

int main(int argc, char **argv)
{
    for (const Operation &op : operations) {
        for (std::size_t i = 0; i < pageSizes.size(); ++i) {
            benchmark::RegisterBenchmark(benchmarkName(op, pageSizes[i]).c_str(), op.run, i)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    benchmark::RegisterBenchmark("expandAbbreviation/201elements", expandAbbreviation)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("expandAbbreviation/201elements-after-1MB", expandAbbreviationInPage)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    for (std::size_t i = 0; i < pageSizes.size(); ++i) {
        const Page &p = page(i);
        std::printf("page %-6s %9lld bytes UTF-8, %9lld UTF-16 code units, %9lld bytes Windows-1252\n",
                    pageSizes[i].name, static_cast<long long>(p.utf8.size()), static_cast<long long>(p.text.size()),
                    static_cast<long long>(p.windows1252.size()));
    }
    checkPages();
    // LARKSPUR_BENCH_DUMP=folder writes the pages there, to look at or to feed other tools.
    if (const QString dump = qEnvironmentVariable("LARKSPUR_BENCH_DUMP"); !dump.isEmpty()) {
        for (std::size_t i = 0; i < pageSizes.size(); ++i) {
            const QString base = dump + u"/page-"_s + QLatin1StringView(pageSizes[i].name);
            QFile utf8(base + u".html"_s);
            QFile cp1252(base + u"-windows1252.html"_s);
            if (!utf8.open(QIODevice::WriteOnly) || !cp1252.open(QIODevice::WriteOnly) || utf8.write(page(i).utf8) < 0
                || cp1252.write(page(i).windows1252) < 0)
                std::fprintf(stderr, "cannot write the pages to %s\n", qPrintable(dump));
        }
    }
    std::fflush(stdout);

    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    summary(collector);
    abbreviationSummary(collector);
    // Only with the format benchmarks, so that a filtered run (e.g. under a profiler) measures
    // nothing else.
    if (std::any_of(collector.seconds.begin(), collector.seconds.end(),
                    [](const auto &entry) { return entry.first.rfind("format/", 0) == 0; }))
        formatMemory();
    return 0;
}
