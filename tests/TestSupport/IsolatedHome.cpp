/*
 * Points the process at a temporary home by setting environment variables, then turns on the test
 * mode of QStandardPaths.
 */
#include "IsolatedHome.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace TestSupport {

IsolatedHome::IsolatedHome()
{
    const QByteArray root = QFile::encodeName(m_dir.path());
    qputenv("HOME", root);
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    qputenv("XDG_STATE_HOME", root + "/state");
    qputenv("XDG_RUNTIME_DIR", root + "/runtime");
    const QString runtime = m_dir.path() + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    // Needs the folder to exist already. Qt expects a runtime folder that only its owner can
    // access, mode 0700.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QStandardPaths::setTestModeEnabled(true);
}

} // namespace TestSupport
