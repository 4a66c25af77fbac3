/*
 * Finds the partner of the tag or bracket beside the caret with the help of the highlighter's
 * spans. find() asks tagAt() first, then bracketAt() for the character after the caret and for the
 * one before it. Tags are matched by walking the tag spans alone, brackets by reading the
 * characters of the text; both count the nesting depth and stop at the counterpart met at depth
 * zero. The spans must be ascending, disjoint and made for this very text, because they are
 * searched by halving and their positions index the text directly.
 */
#include "PairMatcher.h"

#include "EditorCore/IndentationEngine.h"

#include <algorithm>

namespace PairMatcher {
namespace {

// How far a bracket's partner is looked for: beyond this it counts as unmatched, so that a
// caret beside a lone bracket in a long page costs little.
constexpr qsizetype bracketReach = 1 << 20;

bool isQuiet(SyntaxToken token)
{
    return token == SyntaxToken::String || token == SyntaxToken::Comment;
}

// The span that contains `position`, or end().
Spans::const_iterator spanAt(const Spans &spans, qsizetype position)
{
    // The search finds the first span that ends after the position, which may also begin after it.
    // With spans [0, 5) and [8, 12), position 6 lands on the second one, and the start check below
    // turns that into end().
    auto it = std::partition_point(spans.cbegin(), spans.cend(),
                                   [&](const SyntaxHighlighter::PackedSpan &s) { return s.end() <= position; });
    if (it != spans.cend() && qsizetype(it->location) <= position)
        return it;
    return spans.cend();
}

// Zero means that the character is no bracket; bracketAt() uses this as its test.
char16_t partnerOf(char16_t c)
{
    switch (c) {
    case u'(':
        return u')';
    case u')':
        return u'(';
    case u'[':
        return u']';
    case u']':
        return u'[';
    case u'{':
        return u'}';
    case u'}':
        return u'{';
    default:
        return 0;
    }
}

bool opens(char16_t c)
{
    return c == u'(' || c == u'[' || c == u'{';
}

// The partner of the bracket at `at`, searching [from, to) in its direction and skipping the
// quiet spans when `skipQuiet`.
std::optional<qsizetype> matchBracket(QStringView text, const Spans &spans, qsizetype at, qsizetype from, qsizetype to,
                                      bool skipQuiet)
{
    const char16_t self = text[at].unicode();
    const char16_t other = partnerOf(self);
    int depth = 0;
    // Only brackets of the same kind count, in either direction. In "(a(b)c)", searched from the
    // first bracket, the inner "(" raises the depth to 1, the inner ")" lowers it to 0, and the
    // last ")" meets 0 and is the partner.
    const auto visit = [&](qsizetype p) {
        const char16_t c = text[p].unicode();
        if (c == self)
            ++depth;
        else if (c == other && depth-- == 0)
            return true;
        return false;
    };
    if (opens(self)) {
        // With `skipQuiet` off the iterator starts at the end, so the whole range is read as one
        // stretch.
        auto it = skipQuiet
            ? std::partition_point(spans.cbegin(), spans.cend(), [&](const auto &s) { return s.end() <= at + 1; })
            : spans.cend();
        for (qsizetype p = at + 1; p < to;) {
            while (it != spans.cend() && !isQuiet(it->token()))
                ++it;
            // Characters are read up to the next quiet span or the end of the range; then the
            // position jumps behind that span.
            const qsizetype stop = it == spans.cend() ? to : std::min<qsizetype>(to, it->location);
            for (; p < stop; ++p) {
                if (visit(p))
                    return p;
            }
            if (it == spans.cend())
                break;
            p = std::max(p, it->end());
            ++it;
        }
        return std::nullopt;
    }
    // Backwards: from the span before `at` towards the start.
    auto it = skipQuiet
        ? std::partition_point(spans.cbegin(), spans.cend(), [&](const auto &s) { return qsizetype(s.location) < at; })
        : spans.cbegin();
    // `it` stands one past the span under test, so std::prev(it) is the next one towards the
    // start, and cbegin() means that none is left.
    for (qsizetype p = at - 1; p >= from;) {
        while (it != spans.cbegin() && !isQuiet(std::prev(it)->token()))
            --it;
        const bool haveSpan = it != spans.cbegin();
        // The stop itself is not read. For a quiet span [10, 20) it is 19, so reading ends with 20
        // and goes on at 9.
        const qsizetype stop = haveSpan ? std::max<qsizetype>(from, std::prev(it)->end() - 1) : from - 1;
        for (; p > stop; --p) {
            if (visit(p))
                return p;
        }
        if (!haveSpan)
            break;
        --it;
        p = std::min<qsizetype>(p, qsizetype(it->location) - 1);
    }
    return std::nullopt;
}

std::optional<Pair> bracketAt(QStringView text, const Spans &spans, qsizetype at)
{
    // find() may pass -1 or the text's size here, when the caret stands at the very start or end.
    if (at < 0 || at >= text.size() || !partnerOf(text[at].unicode()))
        return std::nullopt;
    const auto span = spanAt(spans, at);
    const bool quiet = span != spans.cend() && isQuiet(span->token());
    qsizetype from = std::max<qsizetype>(0, at - bracketReach);
    qsizetype to = std::min<qsizetype>(text.size(), at + bracketReach);
    // Inside a string or comment the search is held to that span, and skipping must be off, or the
    // span being searched would itself be passed over.
    if (quiet) {
        from = std::max<qsizetype>(from, span->location);
        to = std::min<qsizetype>(to, span->end());
    }
    const std::optional<qsizetype> partner = matchBracket(text, spans, at, from, to, !quiet);
    if (!partner)
        return std::nullopt;
    return Pair{{at, 1}, {*partner, 1}};
}

// A tag-name span: "<name" or "</name".
struct TagName
{
    bool closing = false;
    QStringView name;
    TextRange range; // the name alone
};

// Accepts a tag span only when a letter follows the "<" or "</", which leaves out the spans that
// end a tag. For "</p" at 10 the name starts at 12 and is 1 long.
std::optional<TagName> tagNameOf(QStringView text, const SyntaxHighlighter::PackedSpan &span)
{
    if (span.token() != SyntaxToken::Tag || span.length() < 2 || text[span.location] != u'<')
        return std::nullopt;
    const bool closing = text[span.location + 1] == u'/';
    const qsizetype start = span.location + (closing ? 2 : 1);
    if (start >= span.end() || !text[start].isLetter())
        return std::nullopt;
    return TagName{closing, text.mid(start, span.end() - start), {start, span.end() - start}};
}

// "/>": the end of a self-closing tag.
bool isSelfClosingEnd(QStringView text, const SyntaxHighlighter::PackedSpan &span)
{
    return span.token() == SyntaxToken::Tag && span.length() == 2 && text[span.location] == u'/';
}

// Whether the open tag whose name span is `it` ends with "/>".
bool selfCloses(QStringView text, const Spans &spans, Spans::const_iterator it)
{
    // The next tag span after the name decides; spans of other kinds in between are passed over.
    for (++it; it != spans.cend(); ++it) {
        if (it->token() != SyntaxToken::Tag)
            continue;
        return isSelfClosingEnd(text, *it);
    }
    return false;
}

std::optional<Pair> tagAt(QStringView text, const Spans &spans, qsizetype caret)
{
    // The caret may stand right after the name, at the span's end.
    auto it = spanAt(spans, caret);
    if ((it == spans.cend() || it->token() != SyntaxToken::Tag) && caret > 0)
        it = spanAt(spans, caret - 1);
    if (it == spans.cend())
        return std::nullopt;
    const std::optional<TagName> tag = tagNameOf(text, *it);
    // Right before the "<" the caret does not count as in the tag, and find() goes on to the
    // brackets.
    if (!tag || caret < qsizetype(it->location) + 1)
        return std::nullopt;
    const QStringView name = tag->name;
    const auto sameName = [&](const TagName &other) { return other.name.compare(name, Qt::CaseInsensitive) == 0; };
    if (!tag->closing) {
        // Such a tag has no close tag, so a search would end at one that belongs to another
        // element.
        if (IndentationEngine::isVoidElement(name) || selfCloses(text, spans, it))
            return std::nullopt;
        int depth = 0;
        bool openPending = false; // an inner open tag of this name, its end not seen yet
        for (auto s = std::next(it); s != spans.cend(); ++s) {
            if (s->token() != SyntaxToken::Tag)
                continue;
            // An inner open tag was counted when its name was met; if it turns out to close
            // itself, the count is taken back. An open div, a self-closed div and a close div give
            // depths 0, 1, 0, so the close tag pairs with the first.
            if (openPending && text[s->location] != u'<') {
                if (isSelfClosingEnd(text, *s))
                    --depth;
                openPending = false;
                continue;
            }
            const std::optional<TagName> other = tagNameOf(text, *s);
            if (!other || !sameName(*other))
                continue;
            if (other->closing) {
                if (depth-- == 0)
                    return Pair{tag->range, other->range, true};
            } else {
                ++depth;
                openPending = true;
            }
        }
        return std::nullopt;
    }
    int depth = 0;
    bool nextEndSelfCloses = false; // the end of the tag whose name comes next, going back
    // The step back comes first, so the tag at the caret is not counted itself.
    for (auto s = it; s != spans.cbegin();) {
        --s;
        if (s->token() != SyntaxToken::Tag)
            continue;
        if (text[s->location] != u'<') {
            nextEndSelfCloses = isSelfClosingEnd(text, *s);
            continue;
        }
        // Going back, a tag's end is met before its name, so the flag is remembered until then. It
        // is cleared at the next span that starts with "<", so that it applies to that one tag
        // only.
        const bool selfClosing = nextEndSelfCloses;
        nextEndSelfCloses = false;
        const std::optional<TagName> other = tagNameOf(text, *s);
        if (!other || !sameName(*other))
            continue;
        if (other->closing)
            ++depth;
        else if (!selfClosing && depth-- == 0)
            return Pair{tag->range, other->range, true};
    }
    return std::nullopt;
}

} // namespace

std::optional<Pair> find(QStringView text, const Spans &spans, qsizetype caret)
{
    if (caret < 0 || caret > text.size())
        return std::nullopt;
    // In "a()" with the caret at 3 no tag is found and index 3 is past the text, so the ")" at
    // index 2 is tried and pairs with index 1.
    if (auto tag = tagAt(text, spans, caret))
        return tag;
    if (auto after = bracketAt(text, spans, caret))
        return after;
    return bracketAt(text, spans, caret - 1);
}

} // namespace PairMatcher
