// larkspur-codeformat-bench: speed of the style sheet and script formatter on real files: the
// style sheets and scripts below the given folders (default /usr/share/javascript, where
// Debian's libjs-* packages put theirs), concatenated in name order, again and again if need be,
// to 1 MB and 10 MB. Figures are in bytes of the UTF-8 file per second; the summary prints MB/s
// (10^6 bytes) against the goal.
//
//   larkspur-codeformat-bench [benchmark options] [FOLDER...]

#include "EditorCore/CodeFormatter.h"

#include <QDirIterator>
#include <QFile>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

QStringList g_folders;

struct Input
{
    QByteArray utf8;
    QString text;
};

const Input &input(SourceLanguage language, qsizetype bytes)
{
    static std::map<std::pair<int, qsizetype>, Input> inputs;
    Input &in = inputs[{int(language), bytes}];
    if (!in.utf8.isEmpty())
        return in;
    const QString suffix = language == SourceLanguage::Css ? QStringLiteral("*.css") : QStringLiteral("*.js");
    QStringList files;
    for (const QString &folder : std::as_const(g_folders)) {
        QDirIterator it(folder, {suffix}, QDir::Files, QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
        while (it.hasNext())
            files << it.next();
    }
    files.sort();
    for (qsizetype i = 0; !files.isEmpty() && in.utf8.size() < bytes; ++i) {
        QFile file(files[i % files.size()]);
        if (file.open(QIODevice::ReadOnly))
            in.utf8 += file.readAll() + (language == SourceLanguage::Css ? "\n" : "\n;\n");
        if (i > 100000)
            break; // nothing readable
    }
    in.text = QString::fromUtf8(in.utf8);
    return in;
}

void format(benchmark::State &state, SourceLanguage language, qsizetype bytes)
{
    const Input &in = input(language, bytes);
    if (in.text.isEmpty()) {
        state.SkipWithError("no files found");
        return;
    }
    for (auto _ : state) {
        std::optional<QString> formatted = CodeFormatter::tryFormat(in.text, language);
        benchmark::DoNotOptimize(formatted->data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * in.utf8.size());
    state.counters["MB/s"] =
        benchmark::Counter(double(in.utf8.size()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    for (int i = 1; i < argc; ++i)
        g_folders << QString::fromLocal8Bit(argv[i]);
    if (g_folders.isEmpty())
        g_folders << QStringLiteral("/usr/share/javascript");
    for (const auto &[name, language] :
         {std::pair{"css", SourceLanguage::Css}, std::pair{"js", SourceLanguage::JavaScript}}) {
        for (const auto &[size, bytes] :
             {std::pair{"1MB", qsizetype(1) << 20}, std::pair{"10MB", qsizetype(10) << 20}}) {
            benchmark::RegisterBenchmark((std::string("format-") + name + "/" + size).c_str(), format, language, bytes)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    std::printf("goal: >= 200 MB/s for every row (the MB/s column)\n");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
