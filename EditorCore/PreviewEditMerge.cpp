#include "PreviewEditMerge.h"

#include "CharacterView.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace PreviewEditMerge {
namespace {

// Characters are compared through a 32-bit key per character:
// - a character of one code point has that code point as key, with the no-break space folded
//   onto the space, because the page may show one where the source has the other;
// - a character of several code points (a letter with a combining accent, CR LF, an emoji
//   sequence) gets CompositeTag plus a hash of its code units; equal keys then still need a
//   comparison of the code units.
// One code point is never equal to a character of several, so a key mismatch always means
// "different". Equality of characters is an equivalence, which the matcher below relies on.
constexpr char32_t CompositeTag = 0x80000000;
constexpr char32_t CompositeHashMask = 0x3FFFFFFF;
constexpr char32_t NoCharacter = 0xFFFFFFFF; // a key that no character has

constexpr bool isComposite(char32_t key)
{
    return (key & ~CompositeHashMask) == CompositeTag;
}

constexpr char32_t foldSpace(char32_t c)
{
    return c == 0xA0 ? char32_t(0x20) : c;
}

// The key of a character of more than one code unit.
char32_t multiUnitKey(const QChar *units, qsizetype length)
{
    if (length == 2 && units[0].isHighSurrogate() && units[1].isLowSurrogate())
        return QChar::surrogateToUcs4(units[0], units[1]);
    std::uint32_t hash = 2166136261u; // FNV-1a
    for (qsizetype i = 0; i < length; ++i) {
        hash ^= units[i].unicode();
        hash *= 16777619u;
    }
    return CompositeTag | (hash & CompositeHashMask);
}

inline char32_t characterKey(const QChar *units, qsizetype length)
{
    return length == 1 ? foldSpace(units[0].unicode()) : multiUnitKey(units, length);
}

char32_t characterKey(const CharacterView &view, qsizetype k)
{
    return characterKey(view.text().data() + view.offset(k), view.length(k));
}

// True when character ka of a and character kb of b are the same character (space-equivalent).
bool sameCharacter(char32_t keyA, const CharacterView &a, qsizetype ka, char32_t keyB, const CharacterView &b,
                   qsizetype kb)
{
    return keyA == keyB && (!isComposite(keyA) || a.at(ka) == b.at(kb));
}

// A text split into characters, with the comparison key of each.
class KeyedText
{
public:
    explicit KeyedText(QStringView text) : m_view(text)
    {
        m_keys.reserve(std::size_t(m_view.size()));
        for (qsizetype k = 0; k < m_view.size(); ++k)
            m_keys.push_back(characterKey(m_view, k));
    }

    qsizetype size() const { return m_view.size(); }
    const CharacterView &view() const { return m_view; }
    char32_t key(qsizetype k) const { return m_keys[std::size_t(k)]; }

    bool same(qsizetype k, const KeyedText &other, qsizetype j) const
    {
        return sameCharacter(key(k), m_view, k, other.key(j), other.m_view, j);
    }

private:
    CharacterView m_view;
    std::vector<char32_t> m_keys;
};

// The named character references that are decoded, with the characters HTML assigns to them.
struct NamedReference
{
    std::u16string_view name;
    char32_t character;
};

constexpr NamedReference named[] = {
    {u"amp", 0x0026},    {u"lt", 0x003C},     {u"gt", 0x003E},     {u"quot", 0x0022},   {u"apos", 0x0027},
    {u"nbsp", 0x00A0},   {u"shy", 0x00AD},    {u"ndash", 0x2013},  {u"mdash", 0x2014},  {u"hellip", 0x2026},
    {u"middot", 0x00B7}, {u"bull", 0x2022},   {u"laquo", 0x00AB},  {u"raquo", 0x00BB},  {u"lsaquo", 0x2039},
    {u"rsaquo", 0x203A}, {u"bdquo", 0x201E},  {u"ldquo", 0x201C},  {u"rdquo", 0x201D},  {u"sbquo", 0x201A},
    {u"lsquo", 0x2018},  {u"rsquo", 0x2019},  {u"auml", 0x00E4},   {u"ouml", 0x00F6},   {u"uuml", 0x00FC},
    {u"Auml", 0x00C4},   {u"Ouml", 0x00D6},   {u"Uuml", 0x00DC},   {u"szlig", 0x00DF},  {u"eacute", 0x00E9},
    {u"egrave", 0x00E8}, {u"agrave", 0x00E0}, {u"ccedil", 0x00E7}, {u"euro", 0x20AC},   {u"pound", 0x00A3},
    {u"yen", 0x00A5},    {u"cent", 0x00A2},   {u"copy", 0x00A9},   {u"reg", 0x00AE},    {u"trade", 0x2122},
    {u"deg", 0x00B0},    {u"plusmn", 0x00B1}, {u"times", 0x00D7},  {u"divide", 0x00F7}, {u"frac12", 0x00BD},
    {u"frac14", 0x00BC}, {u"sup2", 0x00B2},   {u"sup3", 0x00B3},   {u"dagger", 0x2020}, {u"sect", 0x00A7},
    {u"para", 0x00B6},   {u"micro", 0x00B5},  {u"permil", 0x2030}, {u"larr", 0x2190},   {u"rarr", 0x2192},
    {u"harr", 0x2194},   {u"uarr", 0x2191},   {u"darr", 0x2193},
};
static_assert(std::size(named) == 58);

int digitValue(char16_t c, unsigned base)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (base == 16 && c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (base == 16 && c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// The character that the reference text between '&' and ';' stands for, or nothing. Numbers are
// unsigned: a sign before the digits is not a digit, so "#+65" and "#-65" stay literal.
std::optional<char32_t> decodeReference(QStringView ref)
{
    if (ref.startsWith(u'#')) {
        QStringView digits = ref.sliced(1);
        unsigned base = 10;
        if (!digits.isEmpty() && (digits.front() == u'x' || digits.front() == u'X')) {
            base = 16;
            digits = digits.sliced(1);
        }
        if (digits.isEmpty())
            return std::nullopt;
        std::uint64_t value = 0;
        for (const QChar c : digits) {
            const int digit = digitValue(c.unicode(), base);
            if (digit < 0)
                return std::nullopt;
            value = value * base + unsigned(digit);
            if (value > 0xFFFFFFFFu)
                return std::nullopt;
        }
        if (value >= 0x110000 || (value >= 0xD800 && value <= 0xDFFF))
            return std::nullopt;
        return char32_t(value);
    }
    for (const NamedReference &entry : named) {
        if (QStringView(entry.name.data(), qsizetype(entry.name.size())) == ref)
            return entry.character;
    }
    return std::nullopt;
}

// The source as the page shows it: references decoded, and for each decoded character where it
// came from and whether it is visible text.
//
// Each decoded character is either a source character copied as it stands or the one character
// of a reference. Nothing is stored per character: the decoded text is kept as runs, each either
// a stretch of copied source characters that are all text or all markup, or a single decoded
// reference. Decoded position d of a copied run is source character
// sourceStart + (d - decodedStart).
class DecodedSource
{
public:
    explicit DecodedSource(const CharacterView &source);

    qsizetype size() const { return m_size; }
    qsizetype sourceLength() const { return m_source.size(); }
    // The position in the source of the first source character that decoded character d came
    // from; sourceLength() for d == size().
    qsizetype sourceIndex(qsizetype d) const;

    struct Match
    {
        qsizetype start;
        // Neither the decoded character before nor the one after the match is text (a position
        // outside the decoded text is not text): the match is a whole text content.
        bool whole;
    };
    // Every occurrence of needle as visible text, ascending, overlapping ones included.
    std::vector<Match> matches(const KeyedText &needle) const;
    // The occurrences that are an entire text content between markup; failing those, a sole
    // occurrence; else none.
    std::vector<qsizetype> textContentMatches(const KeyedText &needle) const;

private:
    // The key of a run of copied characters; a reference run holds its character's key instead.
    static constexpr char32_t Copied = NoCharacter;

    struct Run
    {
        std::uint32_t decodedStart;
        std::uint32_t sourceStart;
        char32_t key;
        bool text;
    };

    // The index of the run that holds decoded character d (0 <= d < size()).
    std::size_t runAt(qsizetype d) const
    {
        const auto after =
            std::upper_bound(m_runs.begin(), m_runs.end(), std::uint32_t(d),
                             [](std::uint32_t value, const Run &run) { return value < run.decodedStart; });
        return std::size_t(after - m_runs.begin()) - 1;
    }
    qsizetype runEnd(std::size_t r) const
    {
        return r + 1 < m_runs.size() ? qsizetype(m_runs[r + 1].decodedStart) : m_size;
    }

    // The runs of the last decoding on this thread: their memory serves the next one, which for
    // a large page saves faulting in fresh pages on every edit.
    static std::vector<Run> &reusedRuns()
    {
        thread_local std::vector<Run> runs;
        return runs;
    }

    const CharacterView &m_source;
    std::vector<Run> &m_runs = reusedRuns();
    qsizetype m_size = 0;
};

DecodedSource::DecodedSource(const CharacterView &source) : m_source(source)
{
    const qsizetype n = source.size();
    m_runs.clear();
    m_runs.reserve(std::size_t(n / 16 + 1));

    // Source characters that references folded away so far: a copied source character i is
    // decoded character i - folded.
    qsizetype folded = 0;
    // Copied characters from i on, of the given kind, unless the last run already is such a run.
    const auto copyFrom = [&](qsizetype i, bool text) {
        if (m_runs.empty() || m_runs.back().key != Copied || m_runs.back().text != text)
            m_runs.push_back({std::uint32_t(i - folded), std::uint32_t(i), Copied, text});
    };

    bool inTag = false;
    char16_t quote = 0;
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = source.unit(i);
        if (c == u'&') {
            // A reference name has 1 to 11 characters and ends at the first ';'.
            const qsizetype last = std::min(i + 12, n - 1);
            qsizetype semicolon = -1;
            for (qsizetype p = i + 1; p <= last; ++p) {
                if (source.is(p, u';')) {
                    semicolon = p;
                    break;
                }
            }
            if (semicolon > i + 1) {
                if (const auto decoded = decodeReference(source.mid(i + 1, semicolon))) {
                    m_runs.push_back({std::uint32_t(i - folded), std::uint32_t(i), foldSpace(*decoded), !inTag});
                    folded += semicolon - i;
                    i = semicolon + 1;
                    continue;
                }
            }
            copyFrom(i, !inTag);
            ++i;
            continue;
        }
        if (inTag) {
            // The rest of the tag, up to its end or the next reference.
            copyFrom(i, false);
            for (; i < n; ++i) {
                const char16_t t = source.unit(i);
                if (t == u'&')
                    break;
                if (quote != 0) {
                    if (t == quote)
                        quote = 0;
                } else if (t == u'"' || t == u'\'') {
                    quote = t;
                } else if (t == u'>') {
                    inTag = false;
                    ++i;
                    break;
                }
            }
            continue;
        }
        if (c == u'<') {
            copyFrom(i, false);
            if (i + 3 < n && source.is(i + 1, u'!') && source.is(i + 2, u'-') && source.is(i + 3, u'-')) {
                // A comment runs to the end of the first "-->" that starts after "<!--", or to
                // the end of the source; it is copied as it stands.
                qsizetype end = n;
                for (qsizetype k = i + 4; k + 2 < n; ++k) {
                    if (source.is(k, u'-') && source.is(k + 1, u'-') && source.is(k + 2, u'>')) {
                        end = k + 3;
                        break;
                    }
                }
                i = end;
                continue;
            }
            inTag = true;
            ++i;
            continue;
        }
        if (c == u'>') {
            copyFrom(i, false);
            ++i;
            continue;
        }
        // Text, up to the next character that may start something else. Looking at the first
        // code unit first is enough to pass over almost every character.
        copyFrom(i, true);
        const QChar *units = source.text().data();
        for (++i; i < n; ++i) {
            const char16_t t = units[source.offset(i)].unicode();
            if ((t == u'&' || t == u'<' || t == u'>') && source.length(i) == 1)
                break;
        }
    }
    m_size = n - folded;
}

qsizetype DecodedSource::sourceIndex(qsizetype d) const
{
    if (d >= size())
        return sourceLength();
    const Run &run = m_runs[runAt(d)];
    return qsizetype(run.sourceStart) + (run.key == Copied ? d - qsizetype(run.decodedStart) : 0);
}

std::vector<DecodedSource::Match> DecodedSource::matches(const KeyedText &needle) const
{
    std::vector<Match> found;
    const qsizetype m = needle.size();
    if (m == 0 || m > size())
        return found;

    // Knuth-Morris-Pratt, so that a needle with repetitive text stays linear in the page size.
    // fallback[q] is the length of the longest proper prefix of needle[0, q] that is also its
    // suffix.
    std::vector<qsizetype> fallback(std::size_t(m), 0);
    for (qsizetype q = 1, k = 0; q < m; ++q) {
        while (k > 0 && !needle.same(q, needle, k))
            k = fallback[std::size_t(k - 1)];
        if (needle.same(q, needle, k))
            ++k;
        fallback[std::size_t(q)] = k;
    }

    const char32_t first = needle.key(0);
    // Every character equal to the needle's first one starts with this code unit, up to the
    // space equivalence.
    const char16_t firstUnit = char16_t(foldSpace(needle.view().text().front().unicode()));
    qsizetype q = 0;         // needle characters matched so far
    qsizetype textStart = 0; // where the stretch of text holding the current run starts
    // Advances over decoded character d of run r with the given key; `character` is its source
    // character when it was copied (a reference's character is never composite).
    const auto step = [&](std::size_t r, qsizetype d, char32_t key, qsizetype character) {
        const auto same = [&](qsizetype k) {
            return key == needle.key(k) && (!isComposite(key) || m_source.at(character) == needle.view().at(k));
        };
        while (q > 0 && !same(q))
            q = fallback[std::size_t(q - 1)];
        if (same(q))
            ++q;
        if (q == m) {
            const qsizetype start = d - m + 1;
            const bool textFollows = d + 1 < runEnd(r) || (r + 1 < m_runs.size() && m_runs[r + 1].text);
            found.push_back({start, start == textStart && !textFollows});
            q = fallback[std::size_t(m - 1)];
        }
    };

    for (std::size_t r = 0; r < m_runs.size(); ++r) {
        const Run &run = m_runs[r];
        if (!run.text) {
            q = 0; // markup matches no needle character
            continue;
        }
        const qsizetype start = run.decodedStart;
        if (r == 0 || !m_runs[r - 1].text)
            textStart = start;
        if (run.key != Copied) {
            step(r, start, run.key, -1);
            continue;
        }
        const qsizetype end = runEnd(r);
        const qsizetype shift = qsizetype(run.sourceStart) - start;
        const QChar *units = m_source.text().data();
        for (qsizetype d = start; d < end; ++d) {
            const qsizetype character = d + shift;
            const qsizetype offset = m_source.offset(character);
            if (q == 0 && foldSpace(units[offset].unicode()) != firstUnit)
                continue; // the common case, kept cheap
            const char32_t key = characterKey(units + offset, m_source.offset(character + 1) - offset);
            if (q == 0 && key != first)
                continue;
            step(r, d, key, character);
        }
    }
    return found;
}

std::vector<qsizetype> DecodedSource::textContentMatches(const KeyedText &needle) const
{
    const std::vector<Match> all = matches(needle);
    std::vector<qsizetype> starts;
    for (const Match &match : all) {
        if (match.whole)
            starts.push_back(match.start);
    }
    if (starts.empty() && all.size() == 1)
        starts.push_back(all.front().start);
    return starts;
}

// Appends text with '&', '<', '>' and the no-break space written as references.
void appendEncoded(QString &out, QStringView text)
{
    qsizetype run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QStringView reference;
        switch (text[i].unicode()) {
        case u'&':
            reference = u"&amp;";
            break;
        case u'<':
            reference = u"&lt;";
            break;
        case u'>':
            reference = u"&gt;";
            break;
        case 0xA0:
            reference = u"&nbsp;";
            break;
        default:
            continue;
        }
        out.append(text.sliced(run, i - run));
        out.append(reference);
        run = i + 1;
    }
    out.append(text.sliced(run));
}

} // namespace

std::optional<QString> applyTextEdit(QStringView before, QStringView after, std::int64_t occurrence, std::int64_t total,
                                     QStringView source)
{
    if (before == after)
        return source.toString();
    if (before.trimmed().isEmpty())
        return std::nullopt;

    const KeyedText oldText(before);
    // Reused from call to call, like the runs of DecodedSource.
    thread_local CharacterView sourceCharacters;
    sourceCharacters.assign(source);
    const DecodedSource decoded(sourceCharacters);
    const std::vector<qsizetype> candidates = decoded.textContentMatches(oldText);

    qsizetype start = 0;
    if (candidates.size() == 1) {
        start = candidates.front();
    } else {
        const auto count = std::int64_t(candidates.size());
        if (count == 0 || total != count || occurrence < 0 || occurrence >= count)
            return std::nullopt;
        start = candidates[std::size_t(occurrence)];
    }

    // Only the characters between the common prefix and the common suffix changed.
    const KeyedText newText(after);
    const qsizetype oldLength = oldText.size();
    const qsizetype newLength = newText.size();
    qsizetype prefix = 0;
    while (prefix < std::min(oldLength, newLength) && oldText.same(prefix, newText, prefix))
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < oldLength - prefix && suffix < newLength - prefix
           && oldText.same(oldLength - 1 - suffix, newText, newLength - 1 - suffix))
        ++suffix;

    const qsizetype from = sourceCharacters.offset(decoded.sourceIndex(start + prefix));
    const qsizetype to = sourceCharacters.offset(decoded.sourceIndex(start + oldLength - suffix));
    const QStringView middle = newText.view().mid(prefix, newLength - suffix);

    QString result;
    result.reserve(from + middle.size() + (source.size() - to));
    result.append(source.first(from));
    appendEncoded(result, middle);
    result.append(source.sliced(to));
    return result;
}

} // namespace PreviewEditMerge
