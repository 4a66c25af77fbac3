#pragma once

#include <QString>
#include <QTemporaryDir>

namespace TestSupport {

// A home of the test program's own in a temporary folder: HOME and the XDG base folders
// (config, data, cache, state, runtime) point into it, the runtime folder exists for its owner
// only, and QStandardPaths is in test mode. Nothing a test writes then reaches the user's
// settings or data, and test programs that CTest runs at once never share theirs. Make it before
// anything reads those folders (before the QApplication where that matters); the environment
// stays set when it goes.
class IsolatedHome
{
public:
    IsolatedHome();
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

} // namespace TestSupport
