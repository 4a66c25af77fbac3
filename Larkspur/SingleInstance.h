#pragma once

#include <QObject>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

// One running instance per user owns every document window. A later `larkspur FILE...` hands its
// files to that instance over a local socket and exits; a later `larkspur` without files asks it
// for a blank window.
//
// The message is small and checked on arrival: a fixed magic number and version, then a list of
// paths, each of which must be absolute. Anything else is dropped. The socket is created for the
// owning user only, and the peer's user id is checked as well.
namespace SingleInstance {

// The per-user socket: in $XDG_RUNTIME_DIR when it is set, else in the temporary folder with the
// user id in its name.
QString defaultSocketName();

// Hands `absolutePaths` (may be empty: "open a blank window") to the instance listening on
// `socketName`. Blocks for at most `timeoutMs`. True when the running instance confirmed receipt;
// false when no instance listens or it did not answer, so the caller should run on its own.
bool handOver(const QString &socketName, const QStringList &absolutePaths, int timeoutMs = 3000);

} // namespace SingleInstance

// The listening side, owned by the running instance.
class InstanceServer : public QObject
{
    Q_OBJECT
public:
    explicit InstanceServer(QObject *parent = nullptr);
    ~InstanceServer() override;

    // Starts listening on `socketName`, replacing a stale socket left by an instance that died.
    // False when another live instance holds the name or the socket cannot be created.
    bool listen(const QString &socketName);
    QString socketName() const;

    // Decodes one message as sent by handOver. Returns false for anything malformed, incomplete
    // or holding a relative path.
    static bool decode(const QByteArray &message, QStringList *paths);
    static QByteArray encode(const QStringList &paths);

Q_SIGNALS:
    // Another invocation asked to open these files (absolute paths, in the order given).
    void openRequested(const QStringList &paths);
    // Another invocation without files asked for the application to show itself.
    void reopenRequested();

private:
    void accept();
    void read(QLocalSocket *socket);

    QLocalServer *m_server;
};
