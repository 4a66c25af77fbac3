#include "HTMLFormatter.h"

namespace HTMLFormatter {
QString format(QStringView text) { return text.toString(); }
}
