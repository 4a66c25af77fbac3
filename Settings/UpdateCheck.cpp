#include "UpdateCheck.h"

#include "SettingsCore/VersionCompare.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// "larkspur.update"; the application forwards it to the system journal like every category.
Q_LOGGING_CATEGORY(lcUpdate, "larkspur.update", QtInfoMsg)

const QString feedKey = u"updateFeedURL"_s;
const QString downloadPageKey = u"updateDownloadPageURL"_s;
// Set by the build (see the top-level CMakeLists.txt).
const QString shippedFeed = QStringLiteral(LARKSPUR_UPDATE_FEED_URL);
const QString shippedDownloadPage = QStringLiteral(LARKSPUR_DOWNLOAD_PAGE_URL);

QUrl configuredURL(const QString &key, const QString &shipped)
{
    const QUrl url(QSettings().value(key).toString(), QUrl::StrictMode);
    return url.isValid() && !url.isRelative() ? url : QUrl(shipped);
}

// Errors that Qt derives from the status of an HTTP answer that did arrive (403, 404, 500, ...),
// as opposed to failures of the transfer itself. Such an answer is judged by its status.
bool isStatusError(QNetworkReply::NetworkError error)
{
    const int code = error;
    return (code >= QNetworkReply::ContentAccessDenied && code <= QNetworkReply::UnknownContentError)
        || (code >= QNetworkReply::InternalServerError && code <= QNetworkReply::UnknownServerError);
}

// The feed's version, or why the body is no feed.
struct Decoded
{
    QString version;
    QString error;
};

Decoded decodeFeed(const QByteArray &body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return {{}, u"the feed is not JSON: %1 at offset %2"_s.arg(parseError.errorString()).arg(parseError.offset)};
    if (!document.isObject())
        return {{}, u"the feed is not a JSON object"_s};
    const QJsonObject feed = document.object();
    const auto version = feed.constFind("version"_L1);
    if (version == feed.constEnd())
        return {{}, u"the feed has no member \"version\""_s};
    if (!version->isString())
        return {{}, u"the feed's member \"version\" is not a string"_s};
    return {version->toString(), {}};
}

QString seconds(std::chrono::milliseconds duration)
{
    return QString::number(double(duration.count()) / 1000.0, 'g', 6);
}

}

UpdateCheck::UpdateCheck(QObject *parent) : QObject(parent)
{ }

UpdateCheck::~UpdateCheck()
{
    // A check still running ends without an outcome: nobody is left to tell.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

QString UpdateCheck::currentVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    if (!version.isEmpty())
        return version;
#ifdef LARKSPUR_VERSION
    const QString built = QStringLiteral(LARKSPUR_VERSION);
    if (!built.isEmpty())
        return built;
#endif
    return u"0"_s;
}

QUrl UpdateCheck::feedURL()
{
    return configuredURL(feedKey, shippedFeed);
}

QUrl UpdateCheck::downloadPageURL()
{
    return configuredURL(downloadPageKey, shippedDownloadPage);
}

bool UpdateCheck::isNewer(QStringView a, QStringView b)
{
    return VersionCompare::isNewer(a, b);
}

void UpdateCheck::check()
{
    // Tested and set before anything can run in between: two calls in a row make one request.
    if (m_isChecking)
        return;
    m_isChecking = true;
    const bool hadResult = m_result.has_value();
    m_result.reset();
    Q_EMIT isCheckingChanged(true);
    if (hadResult)
        Q_EMIT resultChanged();

    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(feedURL());
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Qt's own limit restarts with every byte that arrives; the deadline below bounds the whole
    // request, so that a server trickling its answer cannot hold the check open.
    request.setTransferTimeout(int(m_timeout.count()));
    // Qt fills this field from the system's locale unless it is given; the feed is the same for
    // everyone, and the request promises to tell the server nothing about the user.
    request.setRawHeader("Accept-Language", "*");

    m_timedOut = false;
    m_tooLarge = false;
    QNetworkReply *reply = m_network->get(request);
    m_reply = reply;
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64 total) {
        if ((received > maximumFeedSize || total > maximumFeedSize) && !reply->isFinished()) {
            m_tooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finish(reply); });

    if (!m_deadline) {
        m_deadline = new QTimer(this);
        m_deadline->setSingleShot(true);
        m_deadline->setTimerType(Qt::PreciseTimer);
        connect(m_deadline, &QTimer::timeout, this, [this] {
            if (m_reply && !m_reply->isFinished()) {
                m_timedOut = true;
                m_reply->abort();
            }
        });
    }
    m_deadline->start(m_timeout);
}

void UpdateCheck::finish(QNetworkReply *reply)
{
    m_deadline->stop();
    reply->deleteLater();
    if (m_reply == reply)
        m_reply.clear();

    // On a fast connection the whole answer may be in before any progress is reported.
    if (reply->bytesAvailable() > maximumFeedSize)
        m_tooLarge = true;
    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const bool answered = status.isValid() && (error == QNetworkReply::NoError || isStatusError(error));

    if (m_timedOut || m_tooLarge || !answered) {
        QString description = reply->errorString();
        // Cancelled is the end of either limit, the deadline's or Qt's own between two bytes:
        // nothing else cancels a running check.
        if (m_timedOut || (error == QNetworkReply::OperationCanceledError && !m_tooLarge))
            description = u"no complete answer within %1 s"_s.arg(seconds(m_timeout));
        else if (m_tooLarge)
            description = u"the answer is larger than %1 bytes"_s.arg(maximumFeedSize);
        else if (error == QNetworkReply::NoError)
            // Only a URL of another scheme (a file, say) can end like this: no HTTP answer.
            description.clear();
        if (description.isEmpty()) {
            qCCritical(lcUpdate, "update check: unexpected response");
        } else {
            qCCritical(lcUpdate, "update check failed: %s", qUtf8Printable(description));
        }
        publish(Result::failed());
        return;
    }
    if (status.toInt() != 200) {
        qCCritical(lcUpdate, "update check: unexpected response");
        publish(Result::failed());
        return;
    }
    const Decoded feed = decodeFeed(reply->readAll());
    if (!feed.error.isEmpty()) {
        qCCritical(lcUpdate, "update check failed: %s", qUtf8Printable(feed.error));
        publish(Result::failed());
        return;
    }
    const QString local = currentVersion();
    const QString &remote = feed.version;
    const Result outcome = isNewer(remote, local) ? Result::updateAvailable(remote) : Result::upToDate(local);
    qCInfo(lcUpdate, "update check: local %s, remote %s", qUtf8Printable(local), qUtf8Printable(remote));
    publish(outcome);
}

void UpdateCheck::publish(const Result &result)
{
    m_result = result;
    Q_EMIT resultChanged();
    m_isChecking = false;
    Q_EMIT isCheckingChanged(false);
}
