#include "PreviewResourceHints.h"

#include "EditorCore/CharacterView.h"

#include <QLatin1StringView>

using namespace Qt::StringLiterals;

namespace {

// The attribute markers "src=", "href=", "srcset=", "data-src=", without their "=".
constexpr QLatin1StringView markerNames[] = {"src"_L1, "href"_L1, "srcset"_L1, "data-src"_L1};
constexpr QLatin1StringView remotePrefixes[] = {
    "http://"_L1, "https://"_L1, "//"_L1, "data:"_L1, "#"_L1, "mailto:"_L1, "tel:"_L1, "javascript:"_L1, "about:"_L1,
};
constexpr qsizetype lookAhead = 200;    // characters after a marker that are looked at
constexpr qsizetype longestPrefix = 11; // "javascript:"

// Whether the text before `end` is `name`, ignoring letter case as a case-insensitive search does
// (by case folding).
bool endsWith(QStringView html, qsizetype end, QLatin1StringView name)
{
    if (end < name.size())
        return false;
    const QStringView tail = html.mid(end - name.size(), name.size());
    for (qsizetype k = 0; k < name.size(); ++k) {
        if (QChar::toCaseFolded(tail[k].unicode()) != char16_t(name[k].unicode()))
            return false;
    }
    return true;
}

bool isSkipped(char16_t c)
{
    return c == u'"' || c == u'\'' || c == u' ';
}

// Whether the characters from `first` on begin with `prefix`, compared after lowercasing: each
// of the prefix's characters must be one single ASCII code unit of its own (a letter followed
// by a combining mark is another character), and only the first `available` count.
bool beginsWith(const CharacterView &characters, qsizetype first, qsizetype available, QLatin1StringView prefix)
{
    if (prefix.size() > available || first + prefix.size() > characters.size())
        return false;
    for (qsizetype k = 0; k < prefix.size(); ++k) {
        char16_t c = characters.unit(first + k);
        if (c >= 0x80)
            return false;
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
        if (c != char16_t(prefix[k].unicode()))
            return false;
    }
    return true;
}

// Whether the value after a marker (from `start`) counts as a reference to a local file.
bool isLocalValue(QStringView html, qsizetype start)
{
    // Only the leading quotes and spaces and a prefix after them can matter, so the characters
    // are split in a short window: the skipped run (single code units, at most one past the
    // look-ahead), the longest prefix and one unit more to see where its last character ends.
    qsizetype run = 0;
    while (start + run < html.size() && run <= lookAhead && isSkipped(html[start + run].unicode()))
        ++run;
    const CharacterView characters(html.mid(start, qMin(html.size() - start, run + longestPrefix + 2)));
    const qsizetype limit = qMin(characters.size(), lookAhead);
    qsizetype skipped = 0;
    while (skipped < limit && isSkipped(characters.unit(skipped)))
        ++skipped;
    if (skipped == limit)
        return false;
    for (const QLatin1StringView prefix : remotePrefixes) {
        if (beginsWith(characters, skipped, limit - skipped, prefix))
            return false;
    }
    return true;
}

} // namespace

bool PreviewResourceHints::referencesLocalFiles(QStringView html)
{
    // Every marker ends in "=", and only whether some occurrence qualifies matters, not which
    // marker comes first: so one pass from "=" to "=" visits every occurrence of all four.
    for (qsizetype equals = html.indexOf(u'='); equals >= 0; equals = html.indexOf(u'=', equals + 1)) {
        for (const QLatin1StringView name : markerNames) {
            if (endsWith(html, equals, name)) {
                if (isLocalValue(html, equals + 1))
                    return true;
                break; // the value after this "=" is the same for every marker
            }
        }
    }
    return false;
}

bool PreviewResourceHints::containsPhpBlocks(QStringView html)
{
    // "<?" is rare in a page, and a case-sensitive search for it is several times faster than a
    // case-insensitive one for "<?php".
    for (qsizetype at = html.indexOf(u"<?"); at >= 0; at = html.indexOf(u"<?", at + 2)) {
        const QStringView tag = html.mid(at + 2, 3);
        if (tag.startsWith(u'=') || tag.compare(u"php", Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}
