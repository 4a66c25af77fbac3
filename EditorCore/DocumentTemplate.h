#pragma once

#include <QString>

namespace DocumentTemplate {
// The text of every new document (123 bytes, ten lines, tab-indented, ending with a line feed).
// It also tells an untouched blank window from one the user has typed into.
const QString &newHTML();
}
