// How much typing a crash loses: the program (the recovery driver, a real document window with
// backups kept) types steadily into a file, is killed with SIGKILL at a random moment, and is
// started again; the text it recovers is compared with what was typed.
//
//   larkspur-recovery-kill-bench [--kills N] [--parallel P] [--rate CHARS_PER_SECOND]
//                                [--longest SECONDS] [--page-kb KB] [--seed S]
//
// Defaults: 60 kills, 4 at a time, 8 characters a second, each kill after 0.5 s to 12 s of
// typing, into a 4 KB page. The typing lost by a kill is the time from the first keystroke that
// did not come back to the kill (0 when every keystroke came back). Prints one line per kill and
// the median, 95th percentile and maximum.
#include "LatencyStats.h"
#include "PageGenerator.h"
#include "RecoverySession.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonObject>
#include <QRandomGenerator>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

struct Options
{
    int kills = 60;
    int parallel = 4;
    double rate = 8;
    double longestS = 12;
    int pageKb = 4;
    quint32 seed = 1;
};

struct Kill
{
    double typedForMs = 0; // from the first keystroke to the kill
    qsizetype typed = 0;
    qsizetype recovered = 0;
    double lostMs = 0;
    bool intact = true; // the recovered text is the page with a prefix of what was typed
};

qint64 nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// One kill: types for `typeForMs`, kills, starts again and reads back the recovered window.
std::optional<Kill> killOnce(const Options &options, double typeForMs)
{
    RecoverySession session;
    const QString page = session.path(u"seite.html"_s);
    const QByteArray original =
        options.pageKb <= 1 ? QByteArray("<p>Hallo</p>\n") : PageGenerator::utf8Page(std::size_t(options.pageKb) << 10);
    if (!writeFile(page, original))
        return std::nullopt;
    std::vector<qint64> times;
    QString typed;
    Kill kill;
    {
        RecoveryDriver driver(session, {page});
        if (!driver.ready() || driver.ask("steady 0 " + QByteArray::number(qRound(1000.0 / options.rate))) != "typing")
            return std::nullopt;
        qint64 start = 0;
        qint64 killAt = 0;
        const auto take = [&](const QByteArray &line) {
            if (!line.startsWith("key "))
                return;
            const qsizetype space = line.indexOf(' ', 4);
            times.push_back(line.mid(4, space - 4).toLongLong());
            typed += QString::fromUtf8(line.mid(space + 1));
            if (!start) {
                start = times.back();
                killAt = start + qint64(typeForMs * 1000);
            }
        };
        while (!start || nowUs() < killAt) {
            const int waitMs = start ? int(std::max<qint64>(1, (killAt - nowUs()) / 1000)) : 15000;
            const QByteArray line = driver.reply(waitMs);
            if (line == "<no answer>" && !start)
                return std::nullopt;
            take(line);
        }
        const qint64 killedAt = nowUs();
        driver.kill();
        while (driver.hasLine())
            take(driver.reply());
        kill.typedForMs = double(killedAt - start) / 1000;
        kill.typed = typed.size();

        RecoveryDriver next(session, {}, u"runtime-next"_s);
        if (!next.ready())
            return std::nullopt;
        QString text = QString::fromUtf8(original);
        for (const QJsonValue &window : next.windows()) {
            if (window[u"path"_s].toString() == page)
                text = window[u"text"_s].toString();
        }
        const QString base = QString::fromUtf8(original);
        kill.recovered = text.size() - base.size();
        kill.intact = text.endsWith(base) && kill.recovered >= 0 && kill.recovered <= typed.size()
            && typed.startsWith(QStringView(text).first(kill.recovered));
        if (kill.intact && kill.recovered < kill.typed)
            kill.lostMs = double(killedAt - times[std::size_t(kill.recovered)]) / 1000;
    }
    return kill;
}

// The kills of one worker process, one line each on standard output.
int work(const Options &options, int kills)
{
    QRandomGenerator random(options.seed);
    for (int k = 0; k < kills; ++k) {
        const double typeForMs = 500 + random.generateDouble() * (options.longestS * 1000 - 500);
        const std::optional<Kill> kill = killOnce(options, typeForMs);
        if (!kill) {
            std::printf("failed\n");
        } else {
            std::printf("kill %.0f %lld %lld %.0f %d\n", kill->typedForMs, qlonglong(kill->typed),
                        qlonglong(kill->recovered), kill->lostMs, int(kill->intact));
        }
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption killsOption(u"kills"_s, u"number of kills"_s, u"N"_s, u"60"_s);
    const QCommandLineOption parallelOption(u"parallel"_s, u"kills at a time"_s, u"P"_s, u"4"_s);
    const QCommandLineOption rateOption(u"rate"_s, u"characters typed a second"_s, u"CPS"_s, u"8"_s);
    const QCommandLineOption longestOption(u"longest"_s, u"longest typing before a kill"_s, u"S"_s, u"12"_s);
    const QCommandLineOption pageOption(u"page-kb"_s, u"size of the page typed into"_s, u"KB"_s, u"4"_s);
    const QCommandLineOption seedOption(u"seed"_s, u"seed of the kill moments"_s, u"S"_s, u"1"_s);
    const QCommandLineOption workerOption(u"worker"_s, u"internal: run N kills here"_s, u"N"_s);
    parser.addOptions({killsOption, parallelOption, rateOption, longestOption, pageOption, seedOption, workerOption});
    parser.addHelpOption();
    parser.process(app);
    Options options;
    options.kills = std::max(1, parser.value(killsOption).toInt());
    options.parallel = std::clamp(parser.value(parallelOption).toInt(), 1, options.kills);
    options.rate = std::max(0.5, parser.value(rateOption).toDouble());
    options.longestS = std::max(1.0, parser.value(longestOption).toDouble());
    options.pageKb = std::max(0, parser.value(pageOption).toInt());
    options.seed = parser.value(seedOption).toUInt();
    if (parser.isSet(workerOption))
        return work(options, parser.value(workerOption).toInt());

    // Each worker is a process of its own, so that the kills of one never wait for another's.
    std::vector<std::unique_ptr<QProcess>> workers;
    for (int w = 0; w < options.parallel; ++w) {
        const int share = options.kills / options.parallel + (w < options.kills % options.parallel ? 1 : 0);
        auto worker = std::make_unique<QProcess>();
        worker->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList arguments = app.arguments().mid(1);
        arguments << u"--worker"_s << QString::number(share) << u"--seed"_s
                  << QString::number(options.seed * 1000 + quint32(w));
        worker->start(app.applicationFilePath(), arguments);
        workers.push_back(std::move(worker));
    }
    std::printf("%d kills, %d at a time, typing %.1f characters a second into a %d KB page for 0.5 to %.1f s\n",
                options.kills, options.parallel, options.rate, options.pageKb, options.longestS);
    std::printf("%-10s %8s %8s %8s %8s\n", "kill", "typed ms", "typed", "back", "lost ms");
    std::vector<double> lost;
    int failed = 0;
    int broken = 0;
    for (const auto &worker : workers) {
        worker->waitForFinished(-1);
        for (const QByteArray &line : worker->readAllStandardOutput().split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            if (line == "failed") {
                ++failed;
            } else if (f.size() == 6 && f[0] == "kill") {
                lost.push_back(f[4].toDouble());
                broken += f[5] != "1";
                std::printf("%-10zu %8s %8s %8s %8s%s\n", lost.size(), f[1].constData(), f[2].constData(),
                            f[3].constData(), f[4].constData(), f[5] == "1" ? "" : "  recovered text damaged");
            }
        }
    }
    const Stats s = summarize(lost);
    const auto over = std::count_if(lost.cbegin(), lost.cend(), [](double ms) { return ms > 2000; });
    std::printf("typing lost by a kill (%zu kills): median %.2f s  p95 %.2f s  max %.2f s  (goal max <= 2 s); "
                "over 2 s: %lld\n",
                lost.size(), s.median / 1000, s.p95 / 1000, s.max / 1000, qlonglong(over));
    if (failed || broken)
        std::printf("warning: %d kills could not be run, %d recovered a damaged text\n", failed, broken);
    return failed || broken ? 1 : 0;
}
