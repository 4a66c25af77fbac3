#include "PreviewEditMerge.h"

namespace PreviewEditMerge {
std::optional<QString> applyTextEdit(QStringView, QStringView, std::int64_t, std::int64_t, QStringView)
{
    return std::nullopt;
}
}
