/*
 * Turns the context found at a caret into the list of completion entries to offer there. The data
 * about elements, attributes and CSS is parsed once, on first use, from a text resource into
 * shared tables that are only read afterwards. A request picks its source by the context's kind: a
 * ready-made table, or a list built for the element, attribute or property at hand, or from the
 * elements still open. Whichever it is, the list then passes through the same prefix filter, which
 * decides what stays and in which order.
 */
#include "EditorCore/CompletionModel.h"

#include <QFile>
#include <QHash>

using namespace Qt::StringLiterals;

namespace {

struct Attribute
{
    QString name;
    QStringList values;
    // Set by a lone "!" in the values field; such an attribute keeps no values and is inserted as
    // its bare name.
    bool boolean = false;
    QString description;
};

// What a property's value may contain, sorted by how it is completed: keywords are inserted as
// they are, functions place the caret between their parentheses, and kinds are looked up as keys
// of PlatformData::units.
struct Property
{
    QStringList keywords;
    QStringList functions;
    QStringList kinds; // of number with a unit: "length", "angle", ...
    // The property takes a colour, so the shared colour list is added to its values instead of
    // being stored with each property.
    bool colour = false;
};

// The built-in data of the web platform, read from ":/EditorCore/WebPlatform.txt" (see the
// header of that file for its lines).
struct PlatformData
{
    // The lists keep the order of the resource's lines, which is also the order offered while
    // nothing has been typed.
    QList<CompletionEntry> elements;
    QHash<QString, QList<Attribute>> attributes; // by element; "*" for every element
    QHash<QString, Property> properties;
    QList<CompletionEntry> propertyEntries;
    QList<CompletionEntry> colours;
    QHash<QString, QStringList> units; // by kind
    QList<CompletionEntry> atRules;
    QList<CompletionEntry> pseudoSelectors;
    QList<CompletionEntry> references;
};

// The caret offset counts from the start of the inserted text, not of the label, since the two can
// differ.
CompletionEntry entry(CompletionKind kind, const QString &label, const QString &insert, qsizetype caretOffset,
                      const QString &description = {})
{
    return {kind, label, insert, caretOffset, description};
}

CompletionEntry plain(CompletionKind kind, const QString &name, const QString &description = {})
{
    return entry(kind, name, name, name.size(), description);
}

// A character reference's characters as its description: the text itself, or the code point of
// a character that shows nothing.
QString referenceDescription(QStringView codePoints)
{
    QString text;
    for (const QStringView hex : codePoints.split(u' ', Qt::SkipEmptyParts)) {
        const char32_t c = char32_t(hex.toUInt(nullptr, 16));
        // Control characters and space separators would be invisible in a list, so "A0" is shown
        // as "U+00A0".
        if (c < 0x20 || c == 0x7f || QChar::category(c) == QChar::Separator_Space)
            text += u"U+%1"_s.arg(hex.toString().rightJustified(4, u'0'));
        else
            text += QString::fromUcs4(&c, 1);
    }
    return text;
}

// Global attributes in the order offered: the common ones, then ARIA, then event handlers.
int attributeRank(const Attribute &a)
{
    return a.name.startsWith(u"on") ? 2 : a.name.startsWith(u"aria-") ? 1 : 0;
}

PlatformData load()
{
    PlatformData d;
    QFile file(u":/EditorCore/WebPlatform.txt"_s);
    // Without the resource the tables stay empty and completion offers little more than close tags
    // and the CSS-wide keywords; nothing is reported.
    if (!file.open(QIODevice::ReadOnly))
        return d;
    // The views split off below point into this string, so whatever goes into the result is copied
    // out with toString().
    const QString text = QString::fromUtf8(file.readAll());
    for (const QStringView line : QStringView(text).split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(u'#'))
            continue;
        const QList<QStringView> f = line.split(u'\t');
        // A field past the line's end reads as empty, so trailing fields such as descriptions may
        // be left out.
        const auto field = [&f](qsizetype i) { return i < f.size() ? f[i].toString() : QString(); };
        const auto words = [&f](qsizetype i) {
            QStringList list;
            if (i < f.size())
                for (const QStringView w : f[i].split(u' ', Qt::SkipEmptyParts))
                    list.append(w.toString());
            return list;
        };
        // The first character of the first field selects the record type. A line that begins with
        // a tab has an empty first field and is mapped to '#', which no case handles, so it is
        // skipped.
        switch (f[0].isEmpty() ? u'#' : f[0][0].unicode()) {
        case u'e':
            d.elements.append(plain(CompletionKind::ElementName, field(1), field(2)));
            break;
        case u'a': {
            Attribute a{field(2), words(3), f.size() > 3 && f[3] == u"!", field(4)};
            // words(3) has read the "!" marker as if it were a value; drop it so that it is never
            // offered.
            if (a.boolean)
                a.values.clear();
            d.attributes[field(1)].append(a);
            break;
        }
        case u'p': {
            Property p;
            for (const QString &v : words(2)) {
                if (v == u"<color>")
                    p.colour = true;
                else if (v.startsWith(u'<'))
                    p.kinds.append(v.sliced(1, v.size() - 2));
                else if (v.endsWith(u"()"))
                    p.functions.append(v);
                else
                    p.keywords.append(v);
            }
            d.properties.insert(field(1), p);
            const QString name = field(1);
            // Accepting "color" inserts "color: " with the caret at 7, after the space, ready for
            // the value.
            d.propertyEntries.append(
                entry(CompletionKind::CssProperty, name, name + u": "_s, name.size() + 2, field(3)));
            break;
        }
        case u'c':
            for (const QString &name : words(1))
                d.colours.append(plain(CompletionKind::CssValue, name));
            break;
        case u'u':
            d.units.insert(field(1), words(2));
            break;
        case u'@':
            d.atRules.append(plain(CompletionKind::AtRule, field(1), field(2)));
            break;
        case u':':
            d.pseudoSelectors.append(plain(CompletionKind::PseudoSelector, field(1), field(2)));
            break;
        case u'&': {
            const QString label = u'&' + field(1) + u';';
            d.references.append(plain(CompletionKind::CharacterReference, label, referenceDescription(f.value(2))));
            break;
        }
        default:
            break;
        }
    }
    QList<Attribute> &globals = d.attributes[u"*"_s];
    // The sort must be stable to keep the resource's order within a rank: "class" (0) comes before
    // "aria-label" (1) and "onclick" (2).
    std::stable_sort(globals.begin(), globals.end(),
                     [](const Attribute &a, const Attribute &b) { return attributeRank(a) < attributeRank(b); });
    return d;
}

const PlatformData &data()
{
    // Loaded on the first call and kept until the program ends, so references into it stay valid;
    // a failed load is not tried again.
    static const PlatformData d = load();
    return d;
}

// Whether the prefix's characters occur in the label in order, with gaps allowed and case ignored.
// "bgc" matches "background-color": b, then g, then the c of "color".
bool holdsInOrder(QStringView label, QStringView prefix)
{
    qsizetype i = 0;
    for (const QChar c : label)
        if (i < prefix.size() && c.toCaseFolded() == prefix[i].toCaseFolded())
            ++i;
    return i == prefix.size();
}

// The entries that match the prefix, best first (see the header).
QList<CompletionEntry> filtered(const QList<CompletionEntry> &entries, QStringView prefix)
{
    if (prefix.isEmpty())
        return entries;
    // Each entry joins the first group it fits, and keeps its relative order there. For "bo",
    // "body" is exact and "button" scattered; for "BO", "body" is folded.
    QList<CompletionEntry> exact, folded, scattered;
    for (const CompletionEntry &e : entries) {
        if (e.label.startsWith(prefix))
            exact.append(e);
        else if (e.label.startsWith(prefix, Qt::CaseInsensitive))
            folded.append(e);
        else if (holdsInOrder(e.label, prefix))
            scattered.append(e);
    }
    return exact + folded + scattered;
}

QList<CompletionEntry> attributeEntries(const QString &element, const QStringList &written)
{
    const PlatformData &d = data();
    QList<CompletionEntry> entries;
    for (const QString &from : {element, u"*"_s}) {
        for (const Attribute &a : d.attributes.value(from)) {
            // The comparison is case-sensitive; the written names arrive in lowercase.
            if (written.contains(a.name))
                continue;
            if (a.boolean)
                entries.append(plain(CompletionKind::AttributeName, a.name, a.description));
            else
                entries.append(entry(CompletionKind::AttributeName, a.name, a.name + u"=\"\""_s, a.name.size() + 2,
                                     a.description));
        }
    }
    return entries;
}

QList<CompletionEntry> valueEntries(const QString &element, const QString &attribute)
{
    const PlatformData &d = data();
    // The element's own attributes are searched first, and the first list that has the attribute
    // decides, even if it gives no values; a global attribute of the same name is then not
    // consulted.
    for (const QString &from : {element, u"*"_s}) {
        const QList<Attribute> attributes = d.attributes.value(from);
        const auto it =
            std::find_if(attributes.begin(), attributes.end(), [&](const Attribute &a) { return a.name == attribute; });
        if (it == attributes.end())
            continue;
        QList<CompletionEntry> entries;
        for (const QString &v : it->values)
            entries.append(plain(CompletionKind::AttributeValue, v));
        return entries;
    }
    return {};
}

QList<CompletionEntry> cssValueEntries(const QString &property)
{
    static const QStringList wide{u"inherit"_s, u"initial"_s, u"revert"_s, u"unset"_s};
    const PlatformData &d = data();
    const auto it = d.properties.constFind(property);
    QList<CompletionEntry> entries;
    // An unknown property gets just the CSS-wide keywords, a known one its own. The end check must
    // come before the iterator is dereferenced.
    for (const QString &k : it == d.properties.constEnd() ? wide : it->keywords)
        entries.append(plain(CompletionKind::CssValue, k));
    if (it == d.properties.constEnd())
        return entries;
    for (const QString &fn : it->functions)
        entries.append(entry(CompletionKind::CssValue, fn, fn, fn.size() - 1));
    if (it->colour)
        entries += d.colours;
    return entries;
}

QList<CompletionEntry> unitEntries(const QString &property)
{
    const PlatformData &d = data();
    const auto it = d.properties.constFind(property);
    // An unknown property, or one that names no kinds, falls back to length units.
    const QStringList kinds =
        it == d.properties.constEnd() || it->kinds.isEmpty() ? QStringList{u"length"_s} : it->kinds;
    QList<CompletionEntry> entries;
    for (const QString &kind : kinds)
        for (const QString &unit : d.units.value(kind))
            entries.append(plain(CompletionKind::CssUnit, unit));
    return entries;
}

QList<CompletionEntry> closeTagEntries(const QStringList &open)
{
    QList<CompletionEntry> entries;
    // Nested elements of one name are offered once, at the innermost position: open div, div, body
    // gives div, body. The linear search is enough for a list as short as the nesting depth.
    for (const QString &name : open)
        if (std::none_of(entries.begin(), entries.end(), [&](const CompletionEntry &e) { return e.label == name; }))
            entries.append(entry(CompletionKind::CloseTag, name, name + u'>', name.size() + 1));
    return entries;
}

} // namespace

// The prefix has to be the text the context spans, as CompletionContext::typedPrefix gives it. For
// at-rules, pseudo-selectors and references it includes the leading '@', ':' or '&', so those
// labels must carry the sign too or nothing matches.
QList<CompletionEntry> CompletionModel::candidates(const CompletionContext &context, QStringView typedPrefix)
{
    const PlatformData &d = data();
    // There is no default case, so a compiler can warn when a new kind is not handled here.
    switch (context.kind) {
    case CompletionKind::None:
        return {};
    case CompletionKind::ElementName:
        return filtered(d.elements, typedPrefix);
    case CompletionKind::CloseTag:
        return filtered(closeTagEntries(context.openElements), typedPrefix);
    case CompletionKind::AttributeName:
        return filtered(attributeEntries(context.element, context.written), typedPrefix);
    case CompletionKind::AttributeValue:
        return filtered(valueEntries(context.element, context.attribute), typedPrefix);
    case CompletionKind::CharacterReference:
        return filtered(d.references, typedPrefix);
    case CompletionKind::CssProperty:
        return filtered(d.propertyEntries, typedPrefix);
    case CompletionKind::CssValue:
        return filtered(cssValueEntries(context.property), typedPrefix);
    case CompletionKind::CssUnit:
        return filtered(unitEntries(context.property), typedPrefix);
    case CompletionKind::AtRule:
        return filtered(d.atRules, typedPrefix);
    case CompletionKind::PseudoSelector:
        return filtered(d.pseudoSelectors, typedPrefix);
    }
    return {};
}
