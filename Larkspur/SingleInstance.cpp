/*
 * Lets a later start of the program pass its paths to the running one over a local socket.
 * handOver() connects, sends what encode() built and waits for a one-byte answer; on the other
 * side accept() checks the peer, read() collects the message until it is whole, and decode()
 * checks it. Only after that does read() answer and emit a signal, so a false from handOver()
 * covers a missing instance and a refused message alike. A connection carries one message.
 */
#include "SingleInstance.h"

#include <QDataStream>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr quint32 Magic = 0x4C4B5350; // "LKSP"
constexpr quint16 Version = 1;
constexpr char Acknowledgement = 'k';
// Far more than any command line holds; a larger message is not ours.
constexpr qint64 MaxMessage = 4 * 1024 * 1024;
constexpr qsizetype MaxPaths = 10000;
constexpr int ReadTimeoutMs = 5000;

// The kernel recorded these credentials when the peer connected, so they do not rest on anything
// the peer sends. If they cannot be read, the peer is refused.
bool peerIsSameUser(const QLocalSocket *socket)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    const int fd = int(socket->socketDescriptor());
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == geteuid();
}

} // namespace

namespace SingleInstance {

QString defaultSocketName()
{
    const QString name = QStringLiteral(LARKSPUR_APP_ID);
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(QString::fromLocal8Bit(runtime)).exists())
        return QString::fromLocal8Bit(runtime) + u'/' + name + u".socket"_s;
    // The temporary folder is shared between users, so the user id keeps their names apart. This
    // branch also serves when the variable names a folder that does not exist.
    return QDir::tempPath() + u'/' + name + u'-' + QString::number(geteuid()) + u".socket"_s;
}

bool handOver(const QString &socketName, const QStringList &absolutePaths, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketName);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    const QByteArray message = InstanceServer::encode(absolutePaths);
    socket.write(message);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // The answer may have arrived during the wait above; waitForReadyRead() would then wait for
    // further data, so the buffer is looked at first.
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    char answer = 0;
    return socket.getChar(&answer) && answer == Acknowledgement;
}

} // namespace SingleInstance

InstanceServer::InstanceServer(QObject *parent) : QObject(parent), m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &InstanceServer::accept);
}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::listen(const QString &socketName)
{
    // Listening with restricted access replaces whatever socket file is there, so a live
    // instance is asked first. A socket nobody answers on was left by an instance that died.
    {
        // The probe sends nothing, so the instance that answers emits no request.
        QLocalSocket probe;
        probe.connectToServer(socketName);
        if (probe.waitForConnected(500)) {
            probe.abort();
            return false;
        }
    }
    QLocalServer::removeServer(socketName);
    return m_server->listen(socketName);
}

QString InstanceServer::socketName() const
{
    return m_server->fullServerName();
}

// Example: an empty list gives a body of 10 bytes (magic 4, version 2, count 4), so the message is
// 14 bytes and starts with the length 10.
QByteArray InstanceServer::encode(const QStringList &paths)
{
    QByteArray body;
    {
        QDataStream out(&body, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_4);
        out << Magic << Version << paths;
    }
    QByteArray message;
    QDataStream framed(&message, QIODevice::WriteOnly);
    framed << quint32(body.size());
    message.append(body);
    return message;
}

bool InstanceServer::decode(const QByteArray &message, QStringList *paths)
{
    if (message.size() < 4)
        return false;
    QDataStream in(message);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 length = 0;
    in >> length;
    if (qint64(length) != message.size() - 4)
        return false;
    quint32 magic = 0;
    quint16 version = 0;
    in >> magic >> version;
    if (in.status() != QDataStream::Ok || magic != Magic || version != Version)
        return false;
    // The count is read by itself, not through QStringList, so that it is checked before memory is
    // reserved for it.
    quint32 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok || count > quint32(MaxPaths))
        return false;
    QStringList result;
    result.reserve(qsizetype(count));
    for (quint32 i = 0; i < count; ++i) {
        QString path;
        in >> path;
        if (in.status() != QDataStream::Ok || path.isEmpty() || !QDir::isAbsolutePath(path) || path.contains(QChar(0)))
            return false;
        result.append(path);
    }
    if (!in.atEnd())
        return false;
    *paths = result;
    return true;
}

void InstanceServer::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (!peerIsSameUser(socket)) {
            socket->abort();
            // Deleted by hand, as the connection that does this on disconnecting is made only
            // below.
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A peer that connects and then says nothing is dropped.
        QTimer::singleShot(ReadTimeoutMs, socket, [socket] { socket->abort(); });
        // Data that came before readyRead was connected may not be announced again.
        if (socket->bytesAvailable() > 0)
            read(socket);
    }
}

void InstanceServer::read(QLocalSocket *socket)
{
    if (socket->property("larkspurDone").toBool())
        return;
    const qint64 available = socket->bytesAvailable();
    if (available < 4)
        return;
    // Only peeked at, so that the length is still there when read() runs again with more data.
    const QByteArray head = socket->peek(4);
    quint32 length = 0;
    QDataStream(head) >> length;
    if (qint64(length) > MaxMessage) {
        socket->abort();
        return;
    }
    if (available < 4 + qint64(length))
        return;
    const QByteArray message = socket->read(4 + qint64(length));
    socket->setProperty("larkspurDone", true);
    QStringList paths;
    if (!decode(message, &paths)) {
        socket->abort();
        return;
    }
    // Answered before the signals, so that the other process need not wait while their receivers
    // work.
    socket->putChar(Acknowledgement);
    socket->flush();
    socket->disconnectFromServer();
    if (paths.isEmpty())
        Q_EMIT reopenRequested();
    else
        Q_EMIT openRequested(paths);
}
