#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// Finds out whether a newer version of the program has been published: fetches the version feed
// (a JSON object whose member "version" is the newest version's text), compares it with the
// running version and publishes the outcome. It shows nothing itself; the About window owns one
// and shows `result`.
//
// One check is one plain GET of the feed URL: no query, no body, no header fields beyond Qt's
// usual ones (Accept-Language is "*", not the user's locale), the local and remote caches
// bypassed, redirects followed as long as they do not leave https, and the whole request bounded
// by `timeout()`. Only an answer with the status exactly 200 and a body that is such an object
// counts; everything else is `Result::failed()` and one line in the "larkspur.update" log at the
// critical level. A successful check logs the two versions at the info level.
//
// Main thread only. The transfer itself runs on Qt's network thread; the outcome arrives through
// the event loop.
class UpdateCheck : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isChecking READ isChecking NOTIFY isCheckingChanged)

public:
    // The outcome of one check.
    class Result
    {
    public:
        enum class Kind { UpToDate, UpdateAvailable, Failed };

        // The feed's version is not newer; carries the running version.
        static Result upToDate(const QString &current) { return Result(Kind::UpToDate, current); }
        // The feed's version is newer; carries the feed's version text as received.
        static Result updateAvailable(const QString &latest) { return Result(Kind::UpdateAvailable, latest); }
        // The feed was not fetched, or its answer was not usable.
        static Result failed() { return Result(Kind::Failed, {}); }

        Kind kind() const { return m_kind; }
        bool isUpToDate() const { return m_kind == Kind::UpToDate; }
        bool isUpdateAvailable() const { return m_kind == Kind::UpdateAvailable; }
        bool isFailed() const { return m_kind == Kind::Failed; }
        // The running version of upToDate, the feed's version of updateAvailable, else empty.
        const QString &version() const { return m_version; }

        friend bool operator==(const Result &, const Result &) = default;

    private:
        Result(Kind kind, QString version) : m_kind(kind), m_version(std::move(version)) { }
        Kind m_kind;
        QString m_version;
    };

    // The limit on one whole request, from sending it to the last byte of the answer.
    static constexpr std::chrono::milliseconds defaultTimeout{10'000};
    // A feed is a few bytes; an answer beyond this size is refused without reading it all.
    static constexpr qint64 maximumFeedSize = 1 << 20;

    explicit UpdateCheck(QObject *parent = nullptr);
    ~UpdateCheck() override;

    // True from the start of a check until its outcome is set.
    bool isChecking() const { return m_isChecking; }
    // The outcome of the last check; none before the first check and while one runs.
    const std::optional<Result> &result() const { return m_result; }

    // Starts a check and returns at once. While one runs, does nothing: no second request.
    // Order of the announcements: at the start isCheckingChanged(true), then resultChanged() if
    // an earlier outcome was cleared; at the end resultChanged(), then isCheckingChanged(false).
    void check();

    // The limit for the whole of each request; defaultTimeout unless changed. Takes effect from
    // the next check.
    std::chrono::milliseconds timeout() const { return m_timeout; }
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    // The running version: the application's version if it has one, else the version the
    // program was built as, else "0".
    static QString currentVersion();

    // The setting "updateFeedURL", else the build's feed (by default
    // https://larkspur.example.org/apps/larkspur/version.json).
    // The setting is taken as it stands, whatever its scheme or host: it is the user's (or the
    // administrator's) own choice, for a mirror or a local test server. An empty or invalid
    // value gives the default.
    static QUrl feedURL();
    // The page to open for an available update: the setting "updateDownloadPageURL", else
    // the build's page, by default https://larkspur.example.org/apps/larkspur/ (taken as feedURL is).
    static QUrl downloadPageURL();

    // Whether version `a` is newer than version `b` (see VersionCompare::isNewer).
    static bool isNewer(QStringView a, QStringView b);

Q_SIGNALS:
    void isCheckingChanged(bool isChecking);
    void resultChanged();

private:
    void finish(QNetworkReply *reply);
    void publish(const Result &result);

    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QTimer *m_deadline = nullptr;
    std::chrono::milliseconds m_timeout = defaultTimeout;
    bool m_isChecking = false;
    bool m_timedOut = false;
    bool m_tooLarge = false;
    std::optional<Result> m_result;
};
