/*
 * Turns a typed CSS shorthand into a declaration, using a table that is read once from a resource
 * file and then shared by all calls. An exact table entry wins. Otherwise the text is split into a
 * property key and a remainder, which must parse as a hex colour or as a list of numbers with
 * units. A trailing '!' is taken off first and comes back as "!important" at the end. Text that
 * fits none of these gives no expansion.
 */
#include "Abbreviations.h"

#include <QFile>
#include <QHash>
#include <QSet>

using namespace Qt::StringLiterals;

namespace {

struct StyleTable
{
    // abbreviation -> a property (values may follow) or a whole declaration (with ':')
    QHash<QString, QString> entries;
    // Holds full property names as they stand in the values of `entries`, not abbreviations,
    // because the lookup uses the expanded name.
    QSet<QString> unitless;
    // Upper bound for the key lengths tried when splitting, so long input costs no needless
    // lookups.
    qsizetype longestKey = 0;
};

// The table is built on the first call. If the resource cannot be opened, the empty table is kept
// for the rest of the run and nothing expands.
const StyleTable &styleTable()
{
    static const StyleTable table = [] {
        StyleTable t;
        QFile file(u":/EditorCore/StyleAbbreviations.txt"_s);
        if (!file.open(QIODevice::ReadOnly))
            return t;
        const QString data = QString::fromUtf8(file.readAll());
        for (const QStringView line : QStringView(data).split(u'\n')) {
            if (line.isEmpty() || line.startsWith(u'#'))
                continue;
            // A line needs a non-empty key before its first tab; others are skipped. When a key
            // occurs twice, the later line replaces the earlier.
            const qsizetype tab = line.indexOf(u'\t');
            if (tab <= 0)
                continue;
            const QStringView key = line.first(tab);
            const QStringView value = line.sliced(tab + 1).trimmed();
            if (key == u"@unitless") {
                for (const QStringView name : value.split(u' ', Qt::SkipEmptyParts))
                    t.unitless.insert(name.toString());
                continue;
            }
            t.entries.insert(key.toString(), value.toString());
            t.longestKey = std::max(t.longestKey, key.size());
        }
        return t;
    }();
    return table;
}

// "#f" is "#fff", "#e0" is "#e0e0e0"; three, four, six and eight digits stay.
std::optional<QString> colour(QStringView s)
{
    // Drops the first character unchecked, so the caller must pass text that starts with '#'.
    const QStringView digits = s.sliced(1);
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return isxdigit(c.unicode()); }))
        return std::nullopt;
    switch (digits.size()) {
    case 1:
        return u'#' + digits.toString().repeated(3);
    case 2:
        return u'#' + digits.toString().repeated(3);
    case 3:
    case 4:
    case 6:
    case 8:
        return s.toString();
    default:
        return std::nullopt;
    }
}

// Maps a one-letter shorthand to its unit and passes known units through unchanged; matching is
// case-sensitive.
std::optional<QString> unit(QStringView s)
{
    static const QHash<QString, QString> shorthand{
        {u"p"_s, u"%"_s}, {u"e"_s, u"em"_s}, {u"x"_s, u"ex"_s}, {u"r"_s, u"rem"_s}};
    static const QSet<QString> units{u"px"_s,   u"em"_s,   u"rem"_s, u"ex"_s,  u"ch"_s, u"vh"_s, u"vw"_s,
                                     u"vmin"_s, u"vmax"_s, u"fr"_s,  u"deg"_s, u"s"_s,  u"ms"_s, u"pt"_s,
                                     u"cm"_s,   u"mm"_s,   u"in"_s,  u"%"_s,   u"dpi"_s};
    const QString u = s.toString();
    if (const auto it = shorthand.constFind(u); it != shorthand.constEnd())
        return *it;
    if (units.contains(u))
        return u;
    return std::nullopt;
}

// Numbers with optional units, separated by '-' ("10-20", "-5", "10--5", "1.5e", "100p").
std::optional<QString> numbers(QStringView s, bool unitless)
{
    QStringList values;
    qsizetype p = 0;
    while (p < s.size()) {
        // Every value after the first needs a '-' before it. In "10--5" the first '-' separates
        // and the second is the sign, giving "10px -5px".
        if (!values.isEmpty()) {
            if (s[p] != u'-')
                return std::nullopt;
            ++p;
        }
        const qsizetype start = p;
        if (p < s.size() && s[p] == u'-')
            ++p;
        const qsizetype digitsStart = p;
        bool point = false;
        while (p < s.size() && (s[p].isDigit() || (s[p] == u'.' && !point))) {
            point = point || s[p] == u'.';
            ++p;
        }
        // Rejects a value without digits, such as a lone "." or the nothing after the dash in
        // "10-".
        if (p == digitsStart || (p == digitsStart + 1 && point))
            return std::nullopt;
        QString number = s.sliced(start, p - start).toString();
        if (number.startsWith(u'.') || number.startsWith(u"-."))
            number.insert(number.indexOf(u'.'), u'0');
        const qsizetype unitStart = p;
        while (p < s.size() && (s[p].isLetter() || s[p] == u'%'))
            ++p;
        QString suffix;
        if (p > unitStart) {
            const std::optional<QString> u = unit(s.sliced(unitStart, p - unitStart));
            if (!u)
                return std::nullopt;
            suffix = *u;
        } else if (!unitless && number.toDouble() != 0) {
            // A bare number gets a default unit: "10" becomes "10px" and "1.5" becomes "1.5em".
            // Zero and unitless properties stay bare.
            suffix = point ? u"em"_s : u"px"_s;
        }
        values.append(number + suffix);
    }
    if (values.isEmpty())
        return std::nullopt;
    return values.join(u' ');
}

} // namespace

namespace Abbreviations {

std::optional<AbbreviationExpansion> expandStyle(QStringView abbreviation)
{
    const StyleTable &table = styleTable();
    QStringView body = abbreviation;
    const bool important = body.endsWith(u'!');
    if (important)
        body.chop(1);
    if (body.isEmpty())
        return std::nullopt;
    const QString tail = important ? u" !important;"_s : u";"_s;
    AbbreviationExpansion result;
    // Counts the '!' too, since `body` was shortened but `abbreviation` was not.
    result.length = abbreviation.size();
    if (const auto it = table.entries.constFind(body.toString()); it != table.entries.constEnd()) {
        if (it->contains(u':')) {
            result.text = *it + tail;
        } else {
            result.text = *it + u": "_s + tail;
            // The stop lies just after the colon and space: for "margin: ;" that is offset 8,
            // before the semicolon.
            result.stops = {it->size() + 2};
        }
        return result;
    }
    // A property and its values: the longest key that leaves a valid value.
    for (qsizetype k = std::min(table.longestKey, body.size() - 1); k > 0; --k) {
        // A key whose remainder does not parse gives way to a shorter one. Entries holding a whole
        // declaration are passed over, as they take no value.
        const auto it = table.entries.constFind(body.first(k).toString());
        if (it == table.entries.constEnd() || it->contains(u':'))
            continue;
        const QStringView rest = body.sliced(k);
        const std::optional<QString> value =
            rest.startsWith(u'#') ? colour(rest) : numbers(rest, table.unitless.contains(*it));
        if (!value)
            continue;
        result.text = *it + u": "_s + *value + tail;
        return result;
    }
    return std::nullopt;
}

} // namespace Abbreviations
