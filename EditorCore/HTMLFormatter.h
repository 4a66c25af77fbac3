#pragma once

#include <QString>
#include <QStringView>

namespace HTMLFormatter {
// Re-indents a whole document with one tab per nesting level: block elements on their own lines,
// inline content on one line with its white space collapsed, script, style and PHP bodies
// re-indented by their braces. Forgiving about unclosed and stray tags; every text gives an answer.
QString format(QStringView text);
}

namespace HTMLFormatterDetail {
// The same as HTMLFormatter::format, always reading the text through a CharacterView: the slow,
// plain way, against which the fuzzer checks the direct paths.
QString formatByCharacterView(QStringView text);
}
