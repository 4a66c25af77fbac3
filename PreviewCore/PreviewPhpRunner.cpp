/*
 * Runs PHP pages as php-cgi child processes and delivers each result through a callback from the
 * event loop. run() picks the file to open, starts the process and returns a serial; signal
 * handlers then gather output until finish() parses it with PreviewPhpOutput and calls back, while
 * stop() ends a process without that call. The "larkspurDone" property marks a process as settled,
 * so that it is reported and counted down once. All runs of a runner share its session folder, and
 * each process is the runner's child, which is how stop() and the destructor find it.
 */
#include "PreviewCore/PreviewPhpRunner.h"

#include "PreviewCore/PreviewLog.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

using Outcome = PreviewPhpResult::Outcome;

// A private folder in the runtime folder (readable by this user only), or the temporary folder
// where there is no runtime folder.
std::unique_ptr<QTemporaryDir> privateFolder(const QString &name)
{
    // Only a runtime folder the session provides: Qt's stand-in for a missing one warns.
    QString base = qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")
        ? QString()
        : QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // An empty, missing or read-only runtime folder falls back to the temporary one.
    if (base.isEmpty() || !QFileInfo(base).isWritable())
        base = QDir::tempPath();
    auto dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/larkspur-") + name + QStringLiteral("-XXXXXX"));
    if (!dir->isValid())
        return nullptr;
    // The owner's execute permission is needed to reach the files inside the folder, not to run
    // anything.
    QFile::setPermissions(dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dir;
}

// QFile buffers writes, so a full disk may show only at flush(). Counting the bytes and flushing
// make a partly written file a failure, and run() then does not start PHP on it.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// The request path of the page as the site's server would see it: "/" + its path below the root.
QString scriptName(const PreviewPhpRequest &request)
{
    // With the root /srv/site, the page /srv/site/blog/a.php gives "/blog/a.php".
    return u'/' + QDir(request.siteRoot).relativeFilePath(request.scriptPath);
}

QProcessEnvironment cgiEnvironment(const PreviewPhpRequest &request, const QString &scriptToOpen,
                                   const QString &tempFolder)
{
    QProcessEnvironment env; // empty: nothing of the editor's environment passes
    const QString name = scriptName(request);
    const QString query = QString::fromLatin1(request.queryString);
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/local/bin:/usr/bin:/bin"));
    env.insert(QStringLiteral("GATEWAY_INTERFACE"), QStringLiteral("CGI/1.1"));
    env.insert(QStringLiteral("SERVER_SOFTWARE"), QStringLiteral("Larkspur"));
    env.insert(QStringLiteral("SERVER_PROTOCOL"), QStringLiteral("HTTP/1.1"));
    env.insert(QStringLiteral("SERVER_NAME"), QString::fromUtf8(request.serverName));
    env.insert(QStringLiteral("SERVER_PORT"), QStringLiteral("80"));
    env.insert(QStringLiteral("HTTP_HOST"), QString::fromUtf8(request.serverName));
    env.insert(QStringLiteral("REMOTE_ADDR"), QStringLiteral("127.0.0.1"));
    // php-cgi may refuse to serve a page when this is not set (its cgi.force_redirect setting), as
    // it expects a web server to have passed the request on.
    env.insert(QStringLiteral("REDIRECT_STATUS"), QStringLiteral("200"));
    env.insert(QStringLiteral("DOCUMENT_ROOT"), request.siteRoot);
    env.insert(QStringLiteral("SCRIPT_FILENAME"), request.scriptPath);
    // With cgi.fix_pathinfo off, php-cgi opens PATH_TRANSLATED, while the page still sees
    // SCRIPT_FILENAME as its own.
    env.insert(QStringLiteral("PATH_TRANSLATED"), scriptToOpen);
    env.insert(QStringLiteral("SCRIPT_NAME"), name);
    // For "/a.php" and the query "x=1" this is "/a.php?x=1"; without a query no "?" is added.
    env.insert(QStringLiteral("REQUEST_URI"), query.isEmpty() ? name : name + u'?' + query);
    env.insert(QStringLiteral("QUERY_STRING"), query);
    env.insert(QStringLiteral("REQUEST_METHOD"), QString::fromLatin1(request.method));
    env.insert(QStringLiteral("TMPDIR"), tempFolder);
    // A plain GET gets no length at all, while a POST with an empty body gets "0".
    if (!request.body.isEmpty() || request.method != "GET") {
        env.insert(QStringLiteral("CONTENT_LENGTH"), QString::number(request.body.size()));
        if (!request.contentType.isEmpty())
            env.insert(QStringLiteral("CONTENT_TYPE"), QString::fromLatin1(request.contentType));
    }
    if (!request.cookies.isEmpty())
        env.insert(QStringLiteral("HTTP_COOKIE"), QString::fromLatin1(request.cookies));
    return env;
}

// The state of one run, owned by its process (and gone with it).
struct Run
{
    // Started before the private copy is made, so the elapsed time includes that work.
    QElapsedTimer clock;
    QByteArray out;
    QByteArray err;
    // Finished here means that the runner has not stopped the process itself.
    Outcome stoppedFor = Outcome::Finished;
    // The folder is deleted with this object, so the Run has to outlive PHP's use of the copy. The
    // handlers on the process and on its timer hold the Run and keep it alive.
    std::unique_ptr<QTemporaryDir> copyFolder; // the private copy and prelude, when used
    QString copyPath;
};

} // namespace

// A run that did not finish counts as an error even without any message; warnings and notices
// alone do not.
bool PreviewPhpResult::hasError() const
{
    if (outcome != Outcome::Finished)
        return true;
    return std::any_of(problems.cbegin(), problems.cend(), [](const PreviewPhpOutput::Problem &p) {
        return p.severity == PreviewPhpOutput::Problem::Severity::Error;
    });
}

// The session folder lives as long as the runner, so a session begun by one page is there for the
// next run. It may be null when no folder could be made, which run() checks.
PreviewPhpRunner::PreviewPhpRunner(QString program, QObject *parent)
    : QObject(parent), m_program(std::move(program)), m_sessions(privateFolder(QStringLiteral("sessions")))
{ }

PreviewPhpRunner::~PreviewPhpRunner()
{
    // The processes are children: kill them before they are destroyed, without their callbacks.
    for (QProcess *process : findChildren<QProcess *>(Qt::FindDirectChildrenOnly)) {
        process->disconnect(this);
        process->disconnect();
        process->kill();
        // Waiting up to a second for each process lets it end before the QProcess and the session
        // folder it uses are destroyed.
        process->waitForFinished(1000);
    }
}

QString PreviewPhpRunner::systemProgram()
{
    // Empty when php-cgi is not found; run() with an empty program reports a default result and
    // starts nothing.
    return QStandardPaths::findExecutable(QStringLiteral("php-cgi"));
}

void PreviewPhpRunner::stop(quint64 serial)
{
    for (QProcess *process : findChildren<QProcess *>(Qt::FindDirectChildrenOnly)) {
        // Settled processes are passed over, so a second stop() for the same serial cannot lower
        // m_running twice.
        if (process->property("larkspurRun").toULongLong() != serial || process->property("larkspurDone").toBool())
            continue;
        // Disconnecting does not cancel the zero timer that reports a failed start. That call
        // still arrives if the process exists, finds this mark and returns.
        process->setProperty("larkspurDone", true);
        process->disconnect(this);
        process->disconnect();
        process->kill();
        // Reaped once it ended; until then it counts as running.
        connect(process, &QProcess::finished, this, [this, process] {
            --m_running;
            process->deleteLater();
        });
        // A process that failed to start never emits finished(), so it is counted down and
        // released here instead.
        if (process->state() == QProcess::NotRunning) {
            --m_running;
            process->deleteLater();
        }
    }
}

quint64 PreviewPhpRunner::run(PreviewPhpRequest request, Done done)
{
    const quint64 serial = ++m_serials;
    // The zero timer lets the caller receive the serial before `done` is called, even when nothing
    // could be started. With `this` as context, the call is dropped if the runner is destroyed
    // first.
    auto finishLater = [this, done](PreviewPhpResult result) {
        QTimer::singleShot(0, this, [done, result = std::move(result)] { done(result); });
    };
    if (m_program.isEmpty() || !m_sessions) {
        finishLater(PreviewPhpResult{});
        return serial;
    }

    auto run = std::make_shared<Run>();
    run->clock.start();
    QString scriptToOpen = request.scriptPath;
    // The file on disk is run as it is; only text that differs from it needs a private copy.
    if (request.source) {
        // Comparing sizes first avoids reading the file when the lengths already differ. A file
        // that cannot be opened counts as different, so the given text runs from a copy.
        QFile onDisk(request.scriptPath);
        const bool same = onDisk.open(QIODevice::ReadOnly) && onDisk.size() == request.source->size()
            && onDisk.readAll() == *request.source;
        if (!same) {
            run->copyFolder = privateFolder(QStringLiteral("php"));
            const QString realFolder = QFileInfo(request.scriptPath).path();
            // The copy keeps the page's name (PHP's messages read alike) in a folder of its own,
            // so that no page name can meet the prelude's.
            const bool folders = run->copyFolder && QDir(run->copyFolder->path()).mkdir(QStringLiteral("page"));
            const QString copy =
                folders ? run->copyFolder->filePath(u"page/"_s + QFileInfo(request.scriptPath).fileName()) : QString();
            // The prelude runs before the page: it returns to the real folder, so relative paths
            // resolve there, and hides the copy's path in $_SERVER. Being a separate file, it adds
            // no line to the page and PHP's line numbers still hold.
            const QString prelude = folders ? run->copyFolder->filePath(QStringLiteral("prelude.php")) : QString();
            if (copy.isEmpty() || !writeFile(copy, PreviewPhpOutput::withRealPath(*request.source, request.scriptPath))
                || !writeFile(prelude,
                              "<?php chdir(" + PreviewPhpOutput::stringLiteral(realFolder)
                                  + "); $_SERVER['PATH_TRANSLATED'] = $_SERVER['SCRIPT_FILENAME'];\n")) {
                // The file on disk is not run in place of the copy, because its text is not the
                // text asked for.
                qCWarning(lcPreview) << "PHP page could not be copied to a private folder:" << request.scriptPath;
                finishLater(PreviewPhpResult{});
                return serial;
            }
            run->copyPath = copy;
            scriptToOpen = copy;
        }
    }

    // Messages are kept out of the page and, with an empty error_log, go to standard error as
    // plain text, the form parseProblems reads. PHP's own time limit is off because the timer
    // below sets it. Session clean-up is off too, so files stay until the runner's folder goes.
    QStringList arguments{
        QStringLiteral("-d"), QStringLiteral("cgi.fix_pathinfo=0"),
        QStringLiteral("-d"), QStringLiteral("display_errors=0"),
        QStringLiteral("-d"), QStringLiteral("log_errors=1"),
        QStringLiteral("-d"), QStringLiteral("error_log="),
        QStringLiteral("-d"), QStringLiteral("html_errors=0"),
        QStringLiteral("-d"), QStringLiteral("error_reporting=-1"),
        QStringLiteral("-d"), QStringLiteral("max_execution_time=0"),
        QStringLiteral("-d"), QStringLiteral("session.save_path=") + m_sessions->path(),
        QStringLiteral("-d"), QStringLiteral("session.gc_probability=0"),
        QStringLiteral("-d"), QStringLiteral("upload_tmp_dir=") + m_sessions->path(),
    };
    if (run->copyFolder)
        arguments << QStringLiteral("-d")
                  << QStringLiteral("auto_prepend_file=") + run->copyFolder->filePath(QStringLiteral("prelude.php"));

    auto *process = new QProcess(this);
    process->setProperty("larkspurRun", serial);
    process->setProcessEnvironment(cgiEnvironment(request, scriptToOpen, m_sessions->path()));
    process->setWorkingDirectory(QFileInfo(request.scriptPath).path());
    auto *timer = new QTimer(process);
    timer->setSingleShot(true);

    // The first reason is kept if the limits are hit one after another. A killed process ends like
    // a crash, and this record is what lets finish() tell the two apart.
    auto stop = [process, run](Outcome why) {
        if (run->stoppedFor == Outcome::Finished)
            run->stoppedFor = why;
        process->kill();
    };
    connect(timer, &QTimer::timeout, process, [stop] { stop(Outcome::TimedOut); });
    connect(process, &QProcess::readyReadStandardOutput, process, [this, process, run, stop] {
        // The limit is checked after a chunk is added, so the buffer can pass it by part of that
        // chunk; finish() cuts it back. Standard error is counted separately against the same
        // limit.
        run->out += process->readAllStandardOutput();
        if (run->out.size() > m_outputLimit)
            stop(Outcome::OutputTooLarge);
    });
    connect(process, &QProcess::readyReadStandardError, process, [this, process, run, stop] {
        run->err += process->readAllStandardError();
        if (run->err.size() > m_outputLimit)
            stop(Outcome::OutputTooLarge);
    });

    const QString realPath = request.scriptPath;
    auto finish = [this, process, run, done, realPath](Outcome outcome) {
        // Two paths lead here, the finished() signal and the delayed report of a failed start; the
        // mark lets only the first one through.
        if (process->property("larkspurDone").toBool())
            return;
        process->setProperty("larkspurDone", true);
        // Output can still be waiting in the process when it ends, so it is collected before
        // anything is parsed.
        run->out += process->readAllStandardOutput();
        run->err += process->readAllStandardError();
        PreviewPhpResult result;
        result.outcome = run->stoppedFor != Outcome::Finished ? run->stoppedFor : outcome;
        if (result.outcome == Outcome::OutputTooLarge)
            run->out.truncate(m_outputLimit);
        // Replaced before parsing, so that each problem naming the copy gives the real page as its
        // filePath.
        if (!run->copyPath.isEmpty())
            run->err.replace(run->copyPath.toUtf8(), realPath.toUtf8());
        result.response = PreviewPhpOutput::parseResponse(run->out);
        result.problems = PreviewPhpOutput::parseProblems(run->err.left(m_outputLimit));
        result.elapsed = std::chrono::milliseconds(run->clock.elapsed());
        --m_running;
        // Deletion is deferred because this may be running inside one of the process's own
        // signals. The callback comes last, when the count no longer includes this run.
        process->deleteLater();
        done(std::move(result));
    };
    connect(process, &QProcess::finished, this, [finish](int, QProcess::ExitStatus status) {
        finish(status == QProcess::NormalExit ? Outcome::Finished : Outcome::Crashed);
    });
    // Other errors are left alone here: a crash, for one, is also followed by finished(), which
    // reports it.
    connect(process, &QProcess::errorOccurred, this, [finish, process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            qCWarning(lcPreview) << "php-cgi could not be started:" << process->errorString();
            // Told after run() returned, as the contract says, even where start() fails at once.
            QTimer::singleShot(0, process, [finish] { finish(Outcome::NotStarted); });
        }
    });

    // Counted before start(), so that finish() or stop() can lower the count however the process
    // ends.
    ++m_running;
    process->start(m_program, arguments);
    // The start failed at once. The report is already queued, and there is nothing to time or
    // write to.
    if (process->state() == QProcess::NotRunning)
        return serial;
    timer->start(m_timeLimit);
    // A POST body is CGI's standard input; a closed one is an empty body.
    if (!request.body.isEmpty())
        process->write(request.body);
    // The channel closes only after the queued body has been written. Left open, it would keep a
    // page that reads its input to the end waiting until the time limit.
    process->closeWriteChannel();
    return serial;
}
