// Merges an arbitrary preview edit into an arbitrary source.
//
// Input layout: byte 0 is the occurrence and byte 1 the total (both signed), byte 2 holds flags,
// and the rest is the text "before", U+0000, "after", U+0000, "source" (missing parts are empty).
// Flags: 1 reads the rest as UTF-16LE code units instead of UTF-8; 2 replaces every '<', '>', '&'
// and no-break space by 'x' (plain text, which the model below can predict exactly); 4 makes
// "after" equal to "before"; 8 and 16 push the occurrence and the total to the far end of their
// range.
//
// Checked: an edit that changes nothing returns the source unchanged; a blank "before" and an old
// text that does not occur in the source are refused; and for plain text, where the page shows
// the source as it stands, the result is exactly the source with the changed middle replaced.

#include "FuzzInput.h"

#include "EditorCore/CharacterView.h"
#include "EditorCore/PreviewEditMerge.h"

#include <limits>
#include <optional>

namespace {

bool isBlank(QStringView s)
{
    for (const QChar c : s) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

bool isMarkupFree(QStringView s)
{
    for (const QChar c : s) {
        if (c == u'<' || c == u'>' || c == u'&' || c == QChar(0x00A0))
            return false;
    }
    return true;
}

QString spacesEquated(QStringView s)
{
    QString out = s.toString();
    out.replace(QChar(0x00A0), u' ');
    return out;
}

bool sameCharacter(const CharacterView &a, qsizetype i, const CharacterView &b, qsizetype j)
{
    return a.at(i) == b.at(j);
}

// The merge for a source without markup or references, every character of which is visible
// text, and for texts without no-break spaces.
std::optional<QString> plainMerge(QStringView before, QStringView after, QStringView source)
{
    const CharacterView src(source);
    const CharacterView old(before);
    const CharacterView now(after);
    const qsizetype n = src.size();
    const qsizetype lb = old.size();
    const qsizetype la = now.size();
    if (lb == 0 || lb > n)
        return std::nullopt;

    qsizetype matchCount = 0;
    qsizetype firstMatch = -1;
    for (qsizetype s = 0; s + lb <= n; ++s) {
        bool match = true;
        for (qsizetype k = 0; k < lb && match; ++k)
            match = sameCharacter(src, s + k, old, k);
        if (match) {
            if (matchCount == 0)
                firstMatch = s;
            ++matchCount;
        }
    }
    // Only a match covering the whole source is whole; otherwise a single match is taken.
    qsizetype m = -1;
    if (matchCount > 0 && firstMatch == 0 && lb == n)
        m = 0;
    else if (matchCount == 1)
        m = firstMatch;
    if (m < 0)
        return std::nullopt;

    qsizetype p = 0;
    while (p < lb && p < la && sameCharacter(old, p, now, p))
        ++p;
    qsizetype s = 0;
    while (s < lb - p && s < la - p && sameCharacter(old, lb - 1 - s, now, la - 1 - s))
        ++s;

    QString result;
    result += src.mid(0, m + p);
    result += now.mid(p, la - s);
    result += src.mid(m + lb - s, n);
    return result;
}

void sanitize(QString &s)
{
    for (QChar &c : s) {
        if (c == u'<' || c == u'>' || c == u'&' || c == QChar(0x00A0))
            c = u'x';
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 3)
        return 0;
    std::int64_t occurrence = static_cast<std::int8_t>(data[0]);
    std::int64_t total = static_cast<std::int8_t>(data[1]);
    const std::uint8_t flags = data[2];
    if (flags & 8)
        occurrence =
            (occurrence < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max())
            - occurrence;
    if (flags & 16)
        total =
            (total < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max()) - total;

    const QByteArrayView rest = FuzzInput::view(data + 3, size - 3);
    const QString all = (flags & 1) ? FuzzInput::utf16(rest) : QString::fromUtf8(rest);
    const qsizetype sep1 = all.indexOf(QChar(0));
    const qsizetype sep2 = sep1 < 0 ? -1 : all.indexOf(QChar(0), sep1 + 1);
    QString before = all.left(sep1 < 0 ? all.size() : sep1);
    QString after = sep1 < 0 ? QString() : all.mid(sep1 + 1, sep2 < 0 ? -1 : sep2 - sep1 - 1);
    QString source = sep2 < 0 ? QString() : all.mid(sep2 + 1);
    if (flags & 2) {
        sanitize(before);
        sanitize(after);
        sanitize(source);
    }
    if (flags & 4)
        after = before;

    const std::optional<QString> merged = PreviewEditMerge::applyTextEdit(before, after, occurrence, total, source);

    if (before == after) {
        FuzzInput::check(merged.has_value() && *merged == source,
                         "merge: an edit that changes nothing did not return the source");
        return 0;
    }
    if (isBlank(before))
        FuzzInput::check(!merged, "merge: a blank old text was not refused");
    if (!source.contains(u'&') && !spacesEquated(source).contains(spacesEquated(before)))
        FuzzInput::check(!merged, "merge: an old text that the source does not hold was placed");
    if (isMarkupFree(source) && isMarkupFree(before) && isMarkupFree(after) && !isBlank(before)) {
        const std::optional<QString> expected = plainMerge(before, after, source);
        FuzzInput::check(merged.has_value() == expected.has_value(),
                         "merge: plain text placed or refused against the rules");
        if (merged)
            FuzzInput::check(*merged == *expected, "merge: plain text merged into another result");
    }
    return 0;
}
