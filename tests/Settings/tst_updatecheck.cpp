// The update check against a real HTTP server on 127.0.0.1, and the version comparison.

#include "Settings/UpdateCheck.h"
#include "SettingsCore/VersionCompare.h"
#include "TestSupport/IsolatedHome.h"
#include "TestSupport/LogCapture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Both the default path of url() and the key under which the tests register their answers, so
// changing it moves the two together. Requests are compared with it whole, which also rules out a
// query.
const QByteArray feedPath = "/apps/larkspur/version.json";

// One request as the server read it: the request line and the header fields.
struct Request
{
    QByteArray method;
    QByteArray target;
    // A field sent twice keeps its last value, because insert() replaces. Lookups must use
    // lowercase names.
    QHash<QByteArray, QByteArray> fields; // names lowercased
};

// A small HTTP/1.1 server: it reads a request's head, counts it, and hands the connection to the
// answer registered for the request's target (404 for any other). Every answer closes the
// connection after it.
class FeedServer
{
public:
    using Answer = std::function<void(QTcpSocket *)>;

    // One newConnection may stand for several waiting connections, so the loop drains them all.
    // The server runs on the test's own thread and makes progress only while the test spins the
    // event loop.
    FeedServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    // No port is given, so the system picks a free one. url() is therefore only meaningful after
    // this call has succeeded.
    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    QString url(const QByteArray &path = feedPath) const
    {
        return u"http://127.0.0.1:%1"_s.arg(m_server.serverPort()) + QString::fromLatin1(path);
    }

    // An answer stays registered after use and serves every later request for the same path;
    // registering the path again replaces it. The lookup happens when a request's head is
    // complete, not when the client connects.
    void answer(const QByteArray &path, Answer answer) { m_answers.insert(path, std::move(answer)); }

    const QList<Request> &requests() const { return m_requests; }

    // Whole answers.
    static Answer status(int code, const QByteArray &body = {}, const QByteArray &fields = {})
    {
        // Captures by copy, since the lambda runs long after status() has returned.
        return [=](QTcpSocket *socket) {
            // `fields` is glued in as it is, so each field in it must end in \r\n. status(404,
            // "gone") sends "HTTP/1.1 404 Status", "Content-Length: 4", "Connection: close", an
            // empty line and "gone".
            socket->write("HTTP/1.1 " + QByteArray::number(code) + " Status\r\n" + fields + "Content-Length: "
                          + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            // disconnectFromHost() first sends what write() has queued, so the body is not cut
            // short.
            socket->disconnectFromHost();
        };
    }
    static Answer feed(const QByteArray &body) { return status(200, body, "Content-Type: application/json\r\n"); }
    static Answer redirect(int code, const QByteArray &location)
    {
        // The location may be relative: "/moved" is resolved against the feed's address and so
        // comes back to this server, where it needs an answer of its own.
        return status(code, {}, "Location: " + location + "\r\n");
    }
    // The head of a 200 answer of `total` bytes, then one byte of it every `interval`.
    static Answer trickle(std::chrono::milliseconds interval, int total, int *sent)
    {
        return [=](QTcpSocket *socket) {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                          + QByteArray::number(total) + "\r\nConnection: close\r\n\r\n");
            // The timer is the socket's child and stops with it. Nothing here counts up to
            // `total`; the bytes go on until the connection is gone.
            auto *timer = new QTimer(socket);
            QObject::connect(timer, &QTimer::timeout, socket, [socket, sent] {
                socket->write(" ");
                // The counter belongs to the caller and must outlive the socket.
                ++*sent;
            });
            timer->start(interval);
        };
    }
    // Reads the request and never answers.
    static Answer silence()
    {
        return [](QTcpSocket *) {};
    }
    // Reads the request and closes the connection without a word.
    static Answer hangUp()
    {
        return [](QTcpSocket *socket) { socket->disconnectFromHost(); };
    }
    // `answer`, `delay` later.
    static Answer later(std::chrono::milliseconds delay, Answer answer)
    {
        // With the socket as context, the delayed answer is dropped if the client has gone and the
        // socket was deleted in the meantime.
        return [=](QTcpSocket *socket) { QTimer::singleShot(delay, socket, [socket, answer] { answer(socket); }); };
    }

private:
    void serve(QTcpSocket *socket)
    {
        // deleteLater, because the socket is still emitting the signal when this runs.
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // A head may arrive in several pieces, so the bytes read so far must survive from one
        // readyRead to the next. The shared pointer keeps them exactly as long as the connection's
        // lambda lives.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            // Once answered, the buffer still holds the separator, so further data neither counts
            // as a second request nor triggers a second answer.
            if (buffer->contains("\r\n\r\n"))
                return; // one request per connection; anything after the head is ignored
            buffer->append(socket->readAll());
            // The empty line ends the head. For "GET /a HTTP/1.1\r\nHost: x\r\n\r\n" `end` is 24,
            // and left(24) keeps the two lines without their terminator. A negative index means
            // the rest is still to come.
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // Splitting at \n leaves a \r at the end of the lines, which the trimmed() calls below
            // remove.
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            Request request;
            // value() yields an empty array for a missing piece, so a malformed request line is
            // recorded with empty parts instead of hitting an assertion.
            const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
            request.method = requestLine.value(0);
            request.target = requestLine.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines.at(i).indexOf(':');
                if (colon > 0)
                    request.fields.insert(lines.at(i).left(colon).trimmed().toLower(),
                                          lines.at(i).mid(colon + 1).trimmed());
            }
            // Recorded before it is answered, so tests can wait for requests() to fill while the
            // answer is still delayed, and unanswered requests count too.
            m_requests.append(request);
            const Answer answer = m_answers.value(request.target, status(404, "not here"));
            answer(socket);
        });
    }

    QTcpServer m_server;
    QHash<QByteArray, Answer> m_answers;
    QList<Request> m_requests;
};

using Kind = UpdateCheck::Result::Kind;

} // namespace

// How QCOMPARE names an outcome.
char *toString(const UpdateCheck::Result &result)
{
    // Indexed by the number of the kind, so the order must match the enumerators and a new kind
    // needs an entry here.
    static const char *const names[] = {"upToDate", "updateAvailable", "failed"};
    // Gives texts such as "updateAvailable(1.10)". QTest::toString() allocates the result, and
    // QCOMPARE frees it.
    return QTest::toString(QByteArray(names[int(result.kind())]) + '(' + result.version().toUtf8() + ')');
}

// Runs the update check end to end: each test registers an answer with the local server, starts a
// check, waits for it to finish and compares the outcome, the requests the server saw and the
// lines logged. init() gives every test row empty settings, a new server that the feed address
// points to and a new log capture, so counts of requests and log lines start at zero. Version
// parsing and the stored addresses are tested without any request.
class TestUpdateCheck : public QObject
{
    Q_OBJECT

    TestSupport::IsolatedHome home;
    std::unique_ptr<FeedServer> server;
    std::unique_ptr<TestSupport::LogCapture> updateLog;

    // The messages of the update log since the test began, as the check wrote them.
    QList<TestSupport::LogCapture::Entry> log() const { return updateLog->entries(); }

    // Runs one check to its end and returns its outcome.
    std::optional<UpdateCheck::Result> run(UpdateCheck &check, std::chrono::milliseconds patience = 5s)
    {
        // check() only starts the request. qWaitFor() then spins the event loop, which drives both
        // the client and the server; a blocking wait would leave the request unanswered.
        check.check();
        // The patience must exceed the check's own time limit, or the caller gets nullopt instead
        // of the failure it wants to see. Tests that wait for the limit therefore set one well
        // below 5 s.
        if (!QTest::qWaitFor([&] { return !check.isChecking(); }, int(patience.count())))
            return std::nullopt;
        return check.result();
    }

    // A default-constructed QSettings finds its file through the organization and application
    // names, so this relies on initTestCase() having set them.
    void pointFeedAt(const QString &url) { QSettings().setValue(u"updateFeedURL"_s, url); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(home.isValid());
        QCoreApplication::setOrganizationName(u"LarkspurTests"_s);
        QCoreApplication::setApplicationName(u"tst_updatecheck"_s);
        // init() clears the settings before every row, so the run must stop here unless their file
        // lies inside the temporary home.
        QVERIFY2(QSettings().fileName().startsWith(home.path()), qPrintable(QSettings().fileName()));
    }

    void init()
    {
        // Removes addresses stored by the row before. The version is set again for the same
        // reason: outcome() and currentVersion() change it.
        QSettings().clear();
        QCoreApplication::setApplicationVersion(u"1.9"_s);
        server = std::make_unique<FeedServer>();
        // Must come before url(), since serverPort() is 0 until the server listens.
        QVERIFY(server->listen());
        pointFeedAt(server->url());
        updateLog = std::make_unique<TestSupport::LogCapture>("larkspur.update");
        updateLog->keepQuiet();
    }

    // Qt Test calls this after every row, failed ones included, so no server or log capture
    // reaches into the next row.
    void cleanup()
    {
        updateLog.reset();
        server.reset();
    }

    // The rule these rows pin down: split at dots, drop empty pieces, and take from each piece the
    // number it starts with. A piece that doesn't start with a usable number becomes 0 but keeps
    // its place, so the parts after it don't shift.
    void parts_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QList<qint64>>("expected");
        QTest::newRow("three numbers") << u"1.4.2"_s << QList<qint64>{1, 4, 2};
        QTest::newRow("numeric, not textual") << u"1.10"_s << QList<qint64>{1, 10};
        QTest::newRow("empty pieces are dropped") << u"1..2"_s << QList<qint64>{1, 2};
        QTest::newRow("leading and trailing dots") << u".1.2."_s << QList<qint64>{1, 2};
        QTest::newRow("empty text: no parts") << QString() << QList<qint64>{};
        QTest::newRow("only dots: no parts") << u"..."_s << QList<qint64>{};
        QTest::newRow("suffix after the run is ignored") << u"2.0-beta"_s << QList<qint64>{2, 0};
        // "3rc1" stops at the r and gives 3, without the later 1; "x2" has no digit at its start
        // and gives 0.
        QTest::newRow("digits after letters are ignored") << u"3rc1.x2"_s << QList<qint64>{3, 0};
        QTest::newRow("leading zeros") << u"007.010"_s << QList<qint64>{7, 10};
        QTest::newRow("largest 64-bit number") << u"9223372036854775807"_s << QList<qint64>{9223372036854775807};
        // The value is neither clamped nor wrapped, and the part after it is still read.
        QTest::newRow("robustness: one past 64 bits gives 0") << u"9223372036854775808.1"_s << QList<qint64>{0, 1};
        QTest::newRow("robustness: many digits give 0") << QString(u'9').repeated(5000) << QList<qint64>{0};
        QTest::newRow("non-ASCII numeral gives 0") << u"1.\u0663"_s << QList<qint64>{1, 0};
        QTest::newRow("fullwidth digits give 0") << u"\uFF11.2"_s << QList<qint64>{0, 2};
        QTest::newRow("ASCII digits then a Roman numeral: one run, 0") << u"12\u2167"_s << QList<qint64>{0};
        QTest::newRow("ASCII digits then a CJK numeral: one run, 0") << u"1\u4E09"_s << QList<qint64>{0};
        QTest::newRow("ASCII digits then a CJK letter: run stops") << u"1\u4E0A"_s << QList<qint64>{1};
        // The mark merges with the digit into one visible character that is no plain digit, hence
        // 0 and not 1.
        QTest::newRow("digit with a combining mark is no ASCII run") << u"1\u0301.2"_s << QList<qint64>{0, 2};
        QTest::newRow("keycap digit is no ASCII run") << u"1\uFE0F\u20E3.2"_s << QList<qint64>{0, 2};
        // The marked dot is no separator, so the text stays one piece, whose run ends after the 1.
        QTest::newRow("dot with a combining mark does not split") << u"1.\u03012"_s << QList<qint64>{1};
        QTest::newRow("sign is not numeric") << u"+1.-2"_s << QList<qint64>{0, 0};
        QTest::newRow("robustness: lone surrogate") << u"1.\xD800"_s << QList<qint64>{1, 0};
    }

    void parts()
    {
        QFETCH(QString, version);
        QFETCH(QList<qint64>, expected);
        QCOMPARE(VersionCompare::parts(version), expected);
    }

    // The comparison is strict, so equal versions are not newer in either direction, and the
    // shorter list is filled up with zeros: {1, 2, 0} against {1, 2} is a tie.
    void isNewer_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("newer");
        QTest::newRow("missing part counts as 0") << u"1.2.0"_s << u"1.2"_s << false;
        QTest::newRow("missing part counts as 0, other way") << u"1.2"_s << u"1.2.0"_s << false;
        QTest::newRow("numeric comparison") << u"1.10"_s << u"1.9"_s << true;
        QTest::newRow("numeric comparison, other way") << u"1.9"_s << u"1.10"_s << false;
        QTest::newRow("pre-release suffix ignored") << u"2.0-beta"_s << u"2.0"_s << false;
        QTest::newRow("x2 reads as 0") << u"x2"_s << u"1"_s << false;
        QTest::newRow("anything non-zero beats missing version 0") << u"0.0.1"_s << u"0"_s << true;
        QTest::newRow("empty is never newer") << QString() << u"0"_s << false;
        QTest::newRow("two empty lists") << QString() << QString() << false;
        QTest::newRow("non-empty against empty") << u"0.1"_s << QString() << true;
        QTest::newRow("double dot") << u"1..2"_s << u"1.1"_s << true;
        // 2 against 1 settles it; the 99s are not consulted.
        QTest::newRow("decided at the first difference") << u"2.0.0"_s << u"1.99.99"_s << true;
        QTest::newRow("longer with trailing zeros equal") << u"1.0.0.0.0"_s << u"1"_s << false;
        // The number doesn't fit in 64 bits, becomes 0 and loses to 1, so an absurd version is not
        // offered as an update.
        QTest::newRow("overflow reads as 0") << u"99999999999999999999"_s << u"1"_s << false;
    }

    void isNewer()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, newer);
        QCOMPARE(VersionCompare::isNewer(a, b), newer);
        // Both entry points must give the same answer for every row.
        QCOMPARE(UpdateCheck::isNewer(a, b), newer);
    }

    // In rows with a redirect, `status` and `body` describe the answer at /moved, not the first
    // one. `version` is the feed's text for an update, the running version when up to date, and
    // empty after a failure.
    void outcome_data()
    {
        QTest::addColumn<QString>("running");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("redirect"); // 0: none; else the feed redirects with this code to /moved
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("logType");
        QTest::addColumn<QString>("logLine"); // exact, or a prefix ending in ": "

        // Stored as int to match the columns; QFETCH must name exactly the type a column was added
        // with.
        const int ok = int(Kind::UpToDate), update = int(Kind::UpdateAvailable), failed = int(Kind::Failed);
        const int info = QtInfoMsg, error = QtCriticalMsg;
        const QString unexpected = u"update check: unexpected response"_s;
        const QString failedPrefix = u"update check failed: "_s;

        QTest::newRow("newer feed, numeric comparison")
            << u"1.9"_s << 200 << R"({"version": "1.10"})"_ba << 0 << update << u"1.10"_s << info
            << u"update check: local 1.9, remote 1.10"_s;
        // The log shows the feed's 1.2.0, while the result carries the running 1.2.
        QTest::newRow("equal versions, running one reported")
            << u"1.2"_s << 200 << R"({"version": "1.2.0", "notes": "ignored"})"_ba << 0 << ok << u"1.2"_s << info
            << u"update check: local 1.2, remote 1.2.0"_s;
        QTest::newRow("pre-release feed is not newer")
            << u"2.0"_s << 200 << R"({"version": "2.0-beta"})"_ba << 0 << ok << u"2.0"_s << info
            << u"update check: local 2.0, remote 2.0-beta"_s;
        // The parts are {1, 1} against {1}, so this is an update. The text after the number plays
        // no role in the comparison but must reach the result and the log unchanged, umlaut and
        // dash included.
        QTest::newRow("feed version kept as received")
            << u"1"_s << 200 << R"({"version": "1.1 – März"})"_ba << 0 << update << u"1.1 – März"_s << info
            << u"update check: local 1, remote 1.1 – März"_s;
        // From here to the empty status rows the answer is a 200 whose body can't be used. The
        // reason in the log varies, so only the prefix is compared.
        QTest::newRow("version a number: decoding fails")
            << u"1.9"_s << 200 << R"({"version": 2})"_ba << 0 << failed << QString() << error << failedPrefix;
        QTest::newRow("body not JSON") << u"1.9"_s << 200 << "<html>version 2</html>"_ba << 0 << failed << QString()
                                       << error << failedPrefix;
        QTest::newRow("empty body") << u"1.9"_s << 200 << QByteArray() << 0 << failed << QString() << error
                                    << failedPrefix;
        QTest::newRow("member missing") << u"1.9"_s << 200 << R"({"latest": "2.0"})"_ba << 0 << failed << QString()
                                        << error << failedPrefix;
        QTest::newRow("top level not an object")
            << u"1.9"_s << 200 << R"(["2.0"])"_ba << 0 << failed << QString() << error << failedPrefix;
        QTest::newRow("204 is not 200") << u"1.9"_s << 204 << QByteArray() << 0 << failed << QString() << error
                                        << unexpected;
        QTest::newRow("304 is not 200") << u"1.9"_s << 304 << QByteArray() << 0 << failed << QString() << error
                                        << unexpected;
        // The body is a valid feed with a higher version: it must not be read unless the status is
        // exactly 200.
        QTest::newRow("203 with a feed is not 200")
            << u"1.9"_s << 203 << R"({"version": "9"})"_ba << 0 << failed << QString() << error << unexpected;
        QTest::newRow("404 with a feed body")
            << u"1.9"_s << 404 << R"({"version": "9"})"_ba << 0 << failed << QString() << error << unexpected;
        QTest::newRow("500") << u"1.9"_s << 500 << "oops"_ba << 0 << failed << QString() << error << unexpected;
        QTest::newRow("redirect to a 404")
            << u"1.9"_s << 404 << "gone"_ba << 302 << failed << QString() << error << unexpected;
        QTest::newRow("redirect to a 204")
            << u"1.9"_s << 204 << QByteArray() << 301 << failed << QString() << error << unexpected;
        QTest::newRow("redirect followed to the feed") << u"1.9"_s << 200 << R"({"version": "2"})"_ba << 308 << update
                                                       << u"2"_s << info << u"update check: local 1.9, remote 2"_s;
        // 3 << 20 is 3145728 bytes, above the limit of 1048576 named in the message.
        QTest::newRow("robustness: oversized answer refused")
            << u"1.9"_s << 200 << QByteArray(3 << 20, ' ') << 0 << failed << QString() << error
            << u"update check failed: the answer is larger than 1048576 bytes"_s;
    }

    void outcome()
    {
        QFETCH(QString, running);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, redirect);
        QFETCH(int, kind);
        QFETCH(QString, version);
        QFETCH(int, logType);
        QFETCH(QString, logLine);

        QCoreApplication::setApplicationVersion(running);
        const FeedServer::Answer answer = status == 200 ? FeedServer::feed(body) : FeedServer::status(status, body);
        if (redirect) {
            server->answer(feedPath, FeedServer::redirect(redirect, "/moved"));
            server->answer("/moved", answer);
        } else {
            server->answer(feedPath, answer);
        }

        UpdateCheck check;
        const auto result = run(check);
        QVERIFY(result);
        QCOMPARE(int(result->kind()), kind);
        QCOMPARE(result->version(), version);
        // A followed redirect costs a second request to this same server.
        QCOMPARE(server->requests().size(), redirect ? 2 : 1);

        // Each check logs exactly one line, whether it succeeds or fails.
        QCOMPARE(log().size(), 1);
        QCOMPARE(int(log().first().type), logType);
        // A row that gives only the prefix still demands that some reason follows it.
        if (logLine.endsWith(u": "))
            QVERIFY2(log().first().text.startsWith(logLine) && log().first().text.size() > logLine.size(),
                     qPrintable(log().first().text));
        else
            QCOMPARE(log().first().text, logLine);
    }

    void decodingErrorIsDescribed_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("description");
        QTest::newRow("not a string") << R"({"version": 2})"_ba << u"the feed's member \"version\" is not a string"_s;
        QTest::newRow("missing") << R"({})"_ba << u"the feed has no member \"version\""_s;
        QTest::newRow("an array") << R"([])"_ba << u"the feed is not a JSON object"_s;
    }

    // outcome() accepts any reason after the prefix; here the three ways a well-formed JSON body
    // can fail to be a feed must each be named exactly.
    void decodingErrorIsDescribed()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, description);
        server->answer(feedPath, FeedServer::feed(body));
        UpdateCheck check;
        QVERIFY(run(check));
        QCOMPARE(log().size(), 1);
        QCOMPARE(log().first().text, u"update check failed: "_s + description);
    }

    void transportFailures_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("connection refused") << u"refused"_s;
        QTest::newRow("server hangs up without an answer") << u"hang up"_s;
        QTest::newRow("server never answers") << u"silent"_s;
    }

    void transportFailures()
    {
        QFETCH(QString, situation);
        UpdateCheck check;
        // Shorter than the 5 s that run() waits, so that the silent server ends in a failure and
        // not in nullopt.
        check.setTimeout(1500ms);
        if (situation == u"refused") {
            // Listening and closing again yields a port that was free a moment ago and has no
            // listener, so connecting to it is refused.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            const quint16 port = closed.serverPort();
            closed.close();
            pointFeedAt(u"http://127.0.0.1:%1/apps/larkspur/version.json"_s.arg(port));
        } else {
            server->answer(feedPath, situation == u"silent" ? FeedServer::silence() : FeedServer::hangUp());
        }
        const auto result = run(check);
        QVERIFY(result);
        QCOMPARE(*result, UpdateCheck::Result::failed());
        QCOMPARE(log().size(), 1);
        QCOMPARE(log().first().type, QtCriticalMsg);
        QVERIFY2(log().first().text.startsWith(u"update check failed: "), qPrintable(log().first().text));
        // Only this message is the check's own wording. For the other situations the prefix is
        // enough.
        if (situation == u"silent")
            QCOMPARE(log().first().text, u"update check failed: no complete answer within 1.5 s"_s);
    }

    // The limit covers the whole request: an answer whose bytes keep coming, each well within
    // the limit of the one before, is still cut off when the limit has passed since the start.
    void limitBoundsTheWholeRequest()
    {
        int sent = 0;
        // 1000 bytes at 300 ms each would take 300 s, so only the limit can end this request.
        server->answer(feedPath, FeedServer::trickle(300ms, 1000, &sent));
        UpdateCheck check;
        check.setTimeout(1500ms);
        QElapsedTimer clock;
        clock.start();
        const auto result = run(check);
        const qint64 elapsed = clock.elapsed();
        QVERIFY(result);
        QCOMPARE(*result, UpdateCheck::Result::failed());
        // The lower bound allows for a timer that fires slightly early. The upper one leaves room
        // for a slow machine but stays below the patience of run().
        QVERIFY2(elapsed >= 1450 && elapsed < 3500, qPrintable(QString::number(elapsed)));
        // About four or five bytes fit into 1.5 s; three is enough to show that the connection
        // wasn't idle.
        QVERIFY2(sent >= 3, qPrintable(QString::number(sent))); // bytes were still arriving
        QCOMPARE(log().size(), 1);
        QCOMPARE(log().first().text, u"update check failed: no complete answer within 1.5 s"_s);
    }

    // An answer that announces more than a feed can be is cut off at its first bytes.
    void oversizedAnswerIsCutOff()
    {
        int sent = 0;
        // Announces 2097152 bytes, twice the limit, but sends only five a second. The refusal must
        // therefore rest on the announced length, not on the bytes received.
        server->answer(feedPath, FeedServer::trickle(200ms, 2 << 20, &sent));
        UpdateCheck check;
        QElapsedTimer clock;
        clock.start();
        const auto result = run(check);
        QVERIFY(result);
        QCOMPARE(*result, UpdateCheck::Result::failed());
        // Far below the default limit of 10 s, so the cut-off can't be mistaken for a timeout.
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(log().size(), 1);
        QCOMPARE(log().first().text, u"update check failed: the answer is larger than 1048576 bytes"_s);
    }

    // The limit that a check starts with; the limit itself is proven above with a shorter one.
    void defaultLimitIsTenSeconds()
    {
        UpdateCheck check;
        QCOMPARE(check.timeout(), 10'000ms);
    }

    void secondCallWhileCheckingMakesNoRequest()
    {
        // The delay keeps the request open long enough for the further calls to fall into it.
        server->answer(feedPath, FeedServer::later(400ms, FeedServer::feed(R"({"version": "1.9"})")));
        UpdateCheck check;
        QStringList events;
        connect(&check, &UpdateCheck::isCheckingChanged, this,
                [&](bool on) { events << (on ? u"checking"_s : u"idle"_s); });
        // Reads the result inside the signal, which shows whether it was already in place, or
        // already cleared, when the signal was sent.
        connect(&check, &UpdateCheck::resultChanged, this,
                [&] { events << (check.result() ? u"result"_s : u"cleared"_s); });

        check.check();
        QVERIFY(check.isChecking());
        QVERIFY(!check.result());
        // These two calls come before the event loop has run again, so the state must already be
        // set by the first check() itself and not by the network.
        check.check();
        check.check();
        QVERIFY(QTest::qWaitFor([&] { return !server->requests().isEmpty(); }, 5000));
        check.check(); // the request is at the server, the answer still to come
        QVERIFY(QTest::qWaitFor([&] { return !check.isChecking(); }, 5000));
        QCOMPARE(server->requests().size(), 1);
        QVERIFY(check.result());
        QCOMPARE(*check.result(), UpdateCheck::Result::upToDate(u"1.9"_s));
        // The result precedes "idle", so whoever reacts to the end of a check finds the outcome
        // ready. There is no "cleared", since a first check has nothing to clear.
        QCOMPARE(events, (QStringList{u"checking"_s, u"result"_s, u"idle"_s}));

        // Idle again: the next call makes the next request, and clears the outcome while it runs.
        events.clear();
        check.check();
        QVERIFY(!check.result());
        QVERIFY(QTest::qWaitFor([&] { return !check.isChecking(); }, 5000));
        QCOMPARE(server->requests().size(), 2);
        // Now an old outcome exists, and it is dropped after the check has reported that it is
        // running.
        QCOMPARE(events, (QStringList{u"checking"_s, u"cleared"_s, u"result"_s, u"idle"_s}));
    }

    void requestIsAPlainGet()
    {
        server->answer(feedPath, FeedServer::feed(R"({"version": "1"})"));
        UpdateCheck check;
        QVERIFY(run(check));
        QCOMPARE(server->requests().size(), 1);
        const Request &request = server->requests().first();
        QCOMPARE(request.method, "GET"_ba);
        QCOMPARE(request.target, feedPath); // no query
        // The field names are lowercase because serve() stores them so; any other spelling would
        // pass without testing anything.
        QVERIFY(!request.fields.contains("content-length"));
        QVERIFY(!request.fields.contains("content-type"));
        QVERIFY(!request.fields.contains("cookie"));
        QVERIFY(!request.fields.contains("authorization"));
        // Conditional fields could draw a 304, which outcome() shows to be a failure.
        QVERIFY(!request.fields.contains("if-none-match"));
        QVERIFY(!request.fields.contains("if-modified-since"));
        // Past any cache, and nothing about the user's locale.
        QCOMPARE(request.fields.value("cache-control"), "no-cache"_ba);
        QCOMPARE(request.fields.value("accept-language"), "*"_ba);
    }

    void destroyedWhileChecking()
    {
        server->answer(feedPath, FeedServer::later(300ms, FeedServer::feed(R"({"version": "2"})")));
        auto check = std::make_unique<UpdateCheck>();
        QSignalSpy changes(check.get(), &UpdateCheck::resultChanged);
        check->check();
        // Waits until the request has reached the server, so the object is destroyed with the
        // answer outstanding and not before anything was sent.
        QVERIFY(QTest::qWaitFor([&] { return !server->requests().isEmpty(); }, 5000));
        check.reset();
        // Twice the server's delay of 300 ms, so a late answer would have shown up by now. An
        // abandoned check logs nothing, not even a failure.
        QTest::qWait(600); // the server's answer arrives for nobody
        QCOMPARE(log().size(), 0);
    }

    void currentVersion()
    {
        QCoreApplication::setApplicationVersion(u"3.1.4"_s);
        QCOMPARE(UpdateCheck::currentVersion(), u"3.1.4"_s);
        // Without an application version the one compiled in through LARKSPUR_VERSION takes its
        // place.
        QCoreApplication::setApplicationVersion(QString());
        QCOMPARE(UpdateCheck::currentVersion(), QStringLiteral(LARKSPUR_VERSION));
    }

    void addressesAreSettings_data()
    {
        QTest::addColumn<QString>("key");
        // An invalid QVariant means that the key is not stored at all. QVariant(QString()) is
        // valid and stores an empty text, which is a case of its own.
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("expected");
        const QString feed = u"https://larkspur.example.org/apps/larkspur/version.json"_s;
        const QString page = u"https://larkspur.example.org/apps/larkspur/"_s;
        QTest::newRow("feed: shipped default") << u"updateFeedURL"_s << QVariant() << feed;
        QTest::newRow("feed: a mirror") << u"updateFeedURL"_s << QVariant(u"https://mirror.example.net/v.json"_s)
                                        << u"https://mirror.example.net/v.json"_s;
        QTest::newRow("feed: taken as given, also plain http")
            << u"updateFeedURL"_s << QVariant(u"http://127.0.0.1:8080/apps/larkspur/version.json"_s)
            << u"http://127.0.0.1:8080/apps/larkspur/version.json"_s;
        QTest::newRow("feed: empty gives the default") << u"updateFeedURL"_s << QVariant(QString()) << feed;
        QTest::newRow("feed: relative gives the default") << u"updateFeedURL"_s << QVariant(u"version.json"_s) << feed;
        // The bracket of the IPv6 address is never closed, so QUrl can't parse it.
        QTest::newRow("feed: invalid gives the default") << u"updateFeedURL"_s << QVariant(u"http://[::1"_s) << feed;
        QTest::newRow("page: shipped default") << u"updateDownloadPageURL"_s << QVariant() << page;
        QTest::newRow("page: configured")
            << u"updateDownloadPageURL"_s << QVariant(u"https://example.net/dl/"_s) << u"https://example.net/dl/"_s;
    }

    void addressesAreSettings()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QString, expected);
        // init() has stored the test server's address; without this the row for the shipped
        // default would read that one.
        QSettings().clear();
        if (stored.isValid())
            QSettings().setValue(key, stored);
        // The key decides which getter is asked. No request is made, so the addresses need not
        // exist.
        const QUrl url = key == u"updateFeedURL" ? UpdateCheck::feedURL() : UpdateCheck::downloadPageURL();
        QCOMPARE(url, QUrl(expected));
    }
};

// Runs with a QCoreApplication and no GUI, which still provides the event loop that the network
// code and timers need.
QTEST_GUILESS_MAIN(TestUpdateCheck)
#include "tst_updatecheck.moc"
