#include "IndentationEngine.h"

#include "HTMLFormatter.h"

namespace IndentationEngine {
QString indentForNewLine(QStringView) { return {}; }
QString reformat(QStringView text) { return HTMLFormatter::format(text); }
}
