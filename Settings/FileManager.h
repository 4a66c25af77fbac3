#pragma once

#include <QString>

// The desktop's file manager.
namespace FileManager {

// Shows `path` (a folder or a file) selected in a window of the desktop's file manager, through
// the freedesktop call org.freedesktop.FileManager1.ShowItems on the session bus. When there is
// no session bus, or no file manager answers the call, opens the folder instead (for a file, the
// folder that holds it) with QDesktopServices::openUrl. Returns at once; the fallback may come
// later, when the bus reports the failure.
void reveal(const QString &path);

}
