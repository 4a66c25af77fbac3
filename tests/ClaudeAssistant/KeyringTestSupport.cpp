#include "KeyringTestSupport.h"

#include <qt6keychain/keychain.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QObject>
#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

constexpr int answerTimeoutMs = 15000;

// The attributes QtKeychain files the key under, as secret-tool arguments.
QStringList keyAttributes()
{
    return {u"user"_s, KeychainManager::keyName(), u"server"_s, KeychainManager::serviceName()};
}

struct ToolResult
{
    int exitCode = -1;
    QByteArray output;
};

ToolResult secretTool(const QStringList &arguments, const QByteArray &input = {})
{
    QProcess tool;
    tool.start(u"secret-tool"_s, arguments);
    if (!tool.waitForStarted())
        return {};
    tool.write(input);
    tool.closeWriteChannel();
    if (!tool.waitForFinished(answerTimeoutMs) || tool.exitStatus() != QProcess::NormalExit)
        return {};
    return {tool.exitCode(), tool.readAllStandardOutput()};
}

// A secret as the Secret Service passes it: (session, parameters, value, content type).
struct SecretValue
{
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

QDBusArgument &operator<<(QDBusArgument &argument, const SecretValue &secret)
{
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, SecretValue &secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

QDBusMessage secretsCall(const QString &path, const QString &interface, const QString &method,
                         const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.secrets"_s, path, interface, method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, answerTimeoutMs);
}

std::optional<QDBusObjectPath> defaultCollection()
{
    const QDBusMessage answer =
        secretsCall(u"/org/freedesktop/secrets"_s, u"org.freedesktop.Secret.Service"_s, u"ReadAlias"_s, {u"default"_s});
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
        return std::nullopt;
    const QDBusObjectPath path = answer.arguments().constFirst().value<QDBusObjectPath>();
    if (path.path().isEmpty() || path.path() == u"/")
        return std::nullopt;
    return path;
}

}

Q_DECLARE_METATYPE(SecretValue)

TestSupport::LogCapture &programLog()
{
    struct ProgramLog : TestSupport::LogCapture
    {
        // The offscreen platform says this for every window shown; it tells nothing here.
        ProgramLog() : LogCapture(nullptr) { keepQuiet(u"This plugin does not support propagateSizeHints"_s); }
    };
    static ProgramLog log;
    return log;
}

KeychainManager::LoadResult loadNow()
{
    QObject context;
    std::optional<KeychainManager::LoadResult> answer;
    KeychainManager::loadAPIKey(&context, [&](const KeychainManager::LoadResult &result) { answer = result; });
    if (!QTest::qWaitFor([&] { return answer.has_value(); }, answerTimeoutMs))
        return {std::nullopt,
                KeychainManager::KeychainError{KeychainManager::KeychainError::Kind::unhandled, u"test: no answer"_s}};
    return *answer;
}

namespace {

std::optional<KeychainManager::KeychainError> waitForHandler(
    const std::function<void(QObject *, KeychainManager::Handler)> &start)
{
    QObject context;
    bool answered = false;
    std::optional<KeychainManager::KeychainError> error;
    start(&context, [&](const std::optional<KeychainManager::KeychainError> &result) {
        answered = true;
        error = result;
    });
    if (!QTest::qWaitFor([&] { return answered; }, answerTimeoutMs))
        return KeychainManager::KeychainError{KeychainManager::KeychainError::Kind::unhandled, u"test: no answer"_s};
    return error;
}

}

std::optional<KeychainManager::KeychainError> saveNow(const QString &apiKey)
{
    return waitForHandler([&](QObject *context, KeychainManager::Handler done) {
        KeychainManager::save(apiKey, context, std::move(done));
    });
}

std::optional<KeychainManager::KeychainError> deleteNow()
{
    return waitForHandler([](QObject *context, KeychainManager::Handler done) {
        KeychainManager::deleteAPIKey(context, std::move(done));
    });
}

std::optional<QByteArray> storedText()
{
    const ToolResult result =
        secretTool(QStringList{u"lookup"_s} + keyAttributes() + QStringList{u"type"_s, u"plaintext"_s});
    if (result.exitCode != 0)
        return std::nullopt;
    return result.output;
}

int storedItemCount()
{
    const ToolResult result = secretTool(QStringList{u"search"_s, u"--all"_s} + keyAttributes());
    int items = 0;
    for (const QByteArray &line : result.output.split('\n'))
        items += line.startsWith("[/") ? 1 : 0;
    return items;
}

bool storeFromAnotherProgram(const QByteArray &bytes)
{
    // The keyring library looks items up by its own schema name, so the item carries it.
    const QStringList arguments = QStringList{u"store"_s, u"--label=test"_s} + keyAttributes()
        + QStringList{u"type"_s, u"plaintext"_s, u"xdg:schema"_s, u"org.qt.keychain"_s};
    return secretTool(arguments, bytes).exitCode == 0;
}

bool storeBinary(const QByteArray &bytes)
{
    auto *job = new QKeychain::WritePasswordJob(KeychainManager::serviceName());
    job->setKey(KeychainManager::keyName());
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    job->setBinaryData(bytes);
    bool answered = false;
    bool stored = false;
    QObject context;
    QObject::connect(job, &QKeychain::Job::finished, &context, [&](QKeychain::Job *finished) {
        answered = true;
        stored = finished->error() == QKeychain::NoError;
    });
    job->start();
    return QTest::qWaitFor([&] { return answered; }, answerTimeoutMs) && stored;
}

void clearStore()
{
    secretTool(QStringList{u"clear"_s} + keyAttributes());
}

bool lockKeyring()
{
    const std::optional<QDBusObjectPath> collection = defaultCollection();
    if (!collection)
        return false;
    const QDBusMessage answer = secretsCall(u"/org/freedesktop/secrets"_s, u"org.freedesktop.Secret.Service"_s,
                                            u"Lock"_s, {QVariant::fromValue(QList<QDBusObjectPath>{*collection})});
    return answer.type() == QDBusMessage::ReplyMessage;
}

bool unlockKeyring()
{
    qDBusRegisterMetaType<SecretValue>();
    const std::optional<QDBusObjectPath> collection = defaultCollection();
    if (!collection)
        return false;
    // An unencrypted session on this connection carries the password (it never leaves the
    // private bus of the test).
    const QDBusMessage opened =
        secretsCall(u"/org/freedesktop/secrets"_s, u"org.freedesktop.Secret.Service"_s, u"OpenSession"_s,
                    {u"plain"_s, QVariant::fromValue(QDBusVariant(QString()))});
    if (opened.type() != QDBusMessage::ReplyMessage || opened.arguments().size() < 2)
        return false;
    const SecretValue password{opened.arguments().at(1).value<QDBusObjectPath>(), {}, "larkspur-test", u"text/plain"_s};
    const QDBusMessage answer =
        secretsCall(u"/org/freedesktop/secrets"_s, u"org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"_s,
                    u"UnlockWithMasterPassword"_s, {QVariant::fromValue(*collection), QVariant::fromValue(password)});
    return answer.type() == QDBusMessage::ReplyMessage;
}

bool secretServiceReachable()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusConnectionInterface *busInterface = bus.interface();
    const QString name = u"org.freedesktop.secrets"_s;
    if (busInterface->isServiceRegistered(name).value())
        return true;
    const QDBusReply<QStringList> activatable = busInterface->call(u"ListActivatableNames"_s);
    return activatable.isValid() && activatable.value().contains(name);
}
