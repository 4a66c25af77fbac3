#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace PreviewEditMerge {
// Places a text edit made in the rendered page into the HTML source. `before` and `after` are
// the edited node's text content before and after the edit; `occurrence` (0-based) and `total`
// say which of the equal texts on the page was edited. Only the changed characters are replaced,
// so markup, comments and character references around the edit keep their source form.
// Returns the new source, or nothing when the edit cannot be placed unambiguously.
std::optional<QString> applyTextEdit(QStringView before, QStringView after, std::int64_t occurrence, std::int64_t total,
                                     QStringView source);
}
