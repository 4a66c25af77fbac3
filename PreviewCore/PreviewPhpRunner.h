#pragma once

#include "PreviewCore/PreviewPhpOutput.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTemporaryDir;

// One request for a PHP page of a site, as a web server rooted at the site would pass it on.
struct PreviewPhpRequest
{
    QString siteRoot;   // the site's root folder, absolute: DOCUMENT_ROOT
    QString scriptPath; // the page's real path, absolute, below `siteRoot`: SCRIPT_FILENAME
    // The page's text as the editor holds it, saved or not; none: the file on disk is run.
    std::optional<QByteArray> source;
    QByteArray method = "GET";
    QByteArray queryString; // without the "?"
    QByteArray body;        // the request body (a form's POST), fed on standard input
    QByteArray contentType; // of `body`
    QByteArray cookies;     // the "Cookie" header's value
    QByteArray serverName = "localhost";
};

// What one run of a page gave.
struct PreviewPhpResult
{
    enum class Outcome {
        Finished,       // php-cgi ended by itself (a fatal error too: see `problems`, status 500)
        TimedOut,       // stopped at the time limit
        OutputTooLarge, // stopped at the output bound
        NotStarted,     // php-cgi is missing or could not be started
        Crashed,        // php-cgi ended by a signal of its own
    };
    Outcome outcome = Outcome::NotStarted;
    PreviewPhpOutput::Response response; // what the page sent (as far as it came)
    // PHP's warnings and errors, naming the page's real path (never a private copy's).
    QList<PreviewPhpOutput::Problem> problems;
    std::chrono::milliseconds elapsed{0};

    bool hasError() const;
};

// Runs PHP pages with the system's php-cgi as CGI programs, asynchronously on the thread it
// lives on: nothing here waits for a process. QtCore only.
//
// The environment of a run holds only what CGI defines (and PATH); none of the editor's own
// variables pass. A run never writes into the site folder: text that differs from the file on
// disk is run from a private copy in a private folder (in the runtime folder), with __FILE__
// and __DIR__ in its code made to name the real page, and a private prelude that moves into
// the page's real folder, so relative includes resolve there; PHP's messages name the real
// page. Sessions live in a private folder of this runner, emptied when it goes.
class PreviewPhpRunner : public QObject
{
    Q_OBJECT

public:
    using Done = std::function<void(PreviewPhpResult)>;

    static constexpr std::chrono::milliseconds defaultTimeLimit{10'000};
    static constexpr qint64 defaultOutputLimit = 32 * 1024 * 1024;

    // `program` is the php-cgi to run; empty: none is available, and every run is NotStarted.
    explicit PreviewPhpRunner(QString program = systemProgram(), QObject *parent = nullptr);
    ~PreviewPhpRunner() override;

    // The system's php-cgi found on PATH, or empty.
    static QString systemProgram();
    bool isAvailable() const { return !m_program.isEmpty(); }

    void setTimeLimit(std::chrono::milliseconds limit) { m_timeLimit = limit; }
    // The bound on a run's standard output and on its standard error, each, in bytes.
    void setOutputLimit(qint64 bytes) { m_outputLimit = bytes; }

    // Starts a run of `request` and returns its serial (from 1); `done` is called once with its
    // result, on this object's thread, after run() returned (also when the run could not start).
    // Runs still going when the runner is destroyed are killed and `done` is not called for them.
    quint64 run(PreviewPhpRequest request, Done done);
    // Kills the run `serial` if it still goes; its `done` is not called. Unknown serials are
    // ignored.
    void stop(quint64 serial);

    // The number of runs started and not yet done.
    int runningCount() const { return m_running; }

private:
    QString m_program;
    std::chrono::milliseconds m_timeLimit = defaultTimeLimit;
    qint64 m_outputLimit = defaultOutputLimit;
    std::unique_ptr<QTemporaryDir> m_sessions;
    int m_running = 0;
    quint64 m_serials = 0;
};
