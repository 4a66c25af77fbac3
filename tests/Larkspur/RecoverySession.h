#pragma once

// The program under a user of its own, for the crash-recovery test and the kill benchmark: a
// temporary home with every folder the program uses, and the recovery driver (recovery_driver.cpp)
// started in it, asked line by line and killed as a crash would end it. Needs
// LARKSPUR_RECOVERY_DRIVER, the driver's path.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>

// One user's folders: home, settings, data, state and a private runtime folder.
struct RecoverySession
{
    QTemporaryDir folder;

    QString path(const QString &name) const { return folder.filePath(name); }
    QString backups() const { return path(QStringLiteral("state/Larkspur/backups")); }

    QProcessEnvironment environment(const QString &runtime = QStringLiteral("runtime")) const
    {
        QDir(folder.path()).mkpath(runtime);
        QFile::setPermissions(path(runtime), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), folder.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), path(QStringLiteral("state")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(runtime));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return environment;
    }

    // The folders of the instances below the backup root, whoever holds them.
    QStringList instanceFolders() const
    {
        QStringList folders;
        for (const QString &name : QDir(backups()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
            folders.append(backups() + u'/' + name);
        return folders;
    }

    // Every backup file below the root, as "instance/name".
    QStringList backupFiles() const
    {
        QStringList files;
        for (const QString &instanceFolder : instanceFolders()) {
            const QString instance = QDir(instanceFolder).dirName();
            for (const QString &name : QDir(instanceFolder).entryList({QStringLiteral("*.backup")}, QDir::Files))
                files.append(instance + u'/' + name);
        }
        return files;
    }
};

// The program, driven line by line.
class RecoveryDriver
{
public:
    // `childSetup` runs in the child process before the program starts (to take rights away).
    RecoveryDriver(const RecoverySession &session, const QStringList &files,
                   const QString &runtime = QStringLiteral("runtime"), const std::function<void()> &childSetup = {})
    {
        m_process.setProcessEnvironment(session.environment(runtime));
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (childSetup)
            m_process.setChildProcessModifier(childSetup);
        m_process.start(QStringLiteral(LARKSPUR_RECOVERY_DRIVER), files);
    }
    ~RecoveryDriver()
    {
        if (m_process.state() != QProcess::NotRunning)
            kill();
    }
    RecoveryDriver(const RecoveryDriver &) = delete;
    RecoveryDriver &operator=(const RecoveryDriver &) = delete;

    bool ready() { return m_process.waitForStarted(15000) && reply() == "ready"; }

    QByteArray ask(const QByteArray &command)
    {
        m_process.write(command + '\n');
        return reply();
    }
    QJsonArray windows() { return QJsonDocument::fromJson(ask("dump")).array(); }

    // The next line the program prints, without its line feed; "<no answer>" when none comes
    // within `timeoutMs` (and the program still runs) or the program has ended.
    QByteArray reply(int timeoutMs = 15000)
    {
        while (!m_process.canReadLine()) {
            if (m_process.state() == QProcess::NotRunning || !m_process.waitForReadyRead(timeoutMs))
                return "<no answer>";
        }
        return m_process.readLine().chopped(1);
    }
    // A line printed before the program ended, or nothing.
    bool hasLine() const { return m_process.canReadLine(); }

    // As a crash or a power cut would end it: no chance to clean up. What it printed before
    // stays readable.
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished(15000);
    }

private:
    QProcess m_process;
};
