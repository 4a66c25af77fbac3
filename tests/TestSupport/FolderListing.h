#pragma once

#include <QStringList>

namespace TestSupport {

// Every file, folder and link below `root` (hidden ones too), one line each: its path relative to
// `root`, its size and its modification time; sorted. Two listings differ when anything below
// `root` was made, removed, resized or written.
QStringList folderListing(const QString &root);

} // namespace TestSupport
