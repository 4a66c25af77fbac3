#include "KeychainManager.h"

#include <qt6keychain/keychain.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace KeychainManager {

QString serviceName()
{
    return QStringLiteral(LARKSPUR_APP_ID ".ClaudeAPIKey");
}

QString keyName()
{
    return u"apiKey"_s;
}

std::optional<QString> decodeKey(const QByteArray &data)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

namespace {

using ErrorHandler = std::function<void(const KeychainError &)>;

template <typename JobType>
JobType *newJob()
{
    // No parent: a job must not be deleted while the keyring is working on it; it deletes
    // itself once it has announced its end.
    auto *job = new JobType(serviceName());
    job->setKey(keyName());
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    return job;
}

// Turns a failed job into a KeychainError. The Secret Service backend reports a missing session
// bus or a bus without a keyring daemon as a plain D-Bus failure, so for an unspecific error the
// bus itself is asked whether anyone serves the Secret Service.
void describeFailure(const QKeychain::Job *job, QObject *context, ErrorHandler done)
{
    KeychainError error;
    error.detail = job->errorString();
    switch (job->error()) {
    case QKeychain::NoBackendAvailable:
        error.kind = KeychainError::Kind::unavailable;
        done(error);
        return;
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        error.kind = KeychainError::Kind::accessDenied;
        done(error);
        return;
    default:
        break;
    }

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        error.kind = KeychainError::Kind::unavailable;
        done(error);
        return;
    }
    QDBusMessage ask = QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                                      u"org.freedesktop.DBus"_s, u"NameHasOwner"_s);
    ask << u"org.freedesktop.secrets"_s;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [error, done = std::move(done)](QDBusPendingCallWatcher *answer) mutable {
                         answer->deleteLater();
                         const QDBusPendingReply<bool> reply = *answer;
                         const bool served = reply.isValid() && reply.value();
                         error.kind = served ? KeychainError::Kind::unhandled : KeychainError::Kind::unavailable;
                         done(error);
                     });
}

}

void loadAPIKey(QObject *context, LoadHandler done)
{
    auto *job = newJob<QKeychain::ReadPasswordJob>();
    QObject::connect(
        job, &QKeychain::Job::finished, context, [context, done = std::move(done)](QKeychain::Job *finished) {
            if (finished->error() == QKeychain::NoError) {
                // The raw bytes: the text accessor would replace invalid UTF-8 instead of refusing it.
                done({decodeKey(static_cast<QKeychain::ReadPasswordJob *>(finished)->binaryData()), std::nullopt});
                return;
            }
            if (finished->error() == QKeychain::EntryNotFound) {
                done({});
                return;
            }
            describeFailure(finished, context, [done](const KeychainError &error) { done({std::nullopt, error}); });
        });
    job->start();
}

void save(const QString &apiKey, QObject *context, Handler done)
{
    auto *job = newJob<QKeychain::WritePasswordJob>();
    // A write replaces the item of the same service and key name, so there is no delete step
    // that could lose the old key when the write then fails.
    job->setTextData(apiKey);
    QObject::connect(job, &QKeychain::Job::finished, context,
                     [context, done = std::move(done)](QKeychain::Job *finished) {
                         if (finished->error() == QKeychain::NoError) {
                             done(std::nullopt);
                             return;
                         }
                         describeFailure(finished, context, [done](const KeychainError &error) { done(error); });
                     });
    job->start();
}

void deleteAPIKey(QObject *context, Handler done)
{
    auto *job = newJob<QKeychain::DeletePasswordJob>();
    QObject::connect(job, &QKeychain::Job::finished, context,
                     [context, done = std::move(done)](QKeychain::Job *finished) {
                         if (finished->error() == QKeychain::NoError || finished->error() == QKeychain::EntryNotFound) {
                             done(std::nullopt);
                             return;
                         }
                         describeFailure(finished, context, [done](const KeychainError &error) { done(error); });
                     });
    job->start();
}

}
