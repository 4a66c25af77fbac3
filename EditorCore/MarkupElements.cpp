/*
 * Turns HTML text into a flat list of its elements, so that an offset can be traded for an
 * element's name and ordinal, and that pair for the element again. The constructor tokenizes the
 * text once and feeds the tags to a Reader, which keeps a stack of open elements and fills the
 * list and the index by name. Before a start tag is added, the rules from impliedEndTagsBefore
 * close what HTML ends without an end tag. Elements are stored in the order of their tags, and
 * placeAt's binary search depends on that order. After construction, placeAt and find merely read.
 */
#include "MarkupElements.h"

#include "MarkupText_p.h"
#include "SyntaxTokenizer.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

using namespace Qt::StringLiterals;

namespace {

using Names = std::initializer_list<std::u16string_view>;

// The view borrows the characters of `name` and must not outlive them.
std::u16string_view viewOf(QStringView name)
{
    return {name.utf16(), size_t(name.size())};
}

// The comparison is exact, so `name` must be lowercase already; names from Reader::intern are.
bool isOneOf(QStringView name, Names names)
{
    return std::find(names.begin(), names.end(), viewOf(name)) != names.end();
}

bool isVoid(QStringView name)
{
    const std::u16string_view text(name.utf16(), size_t(name.size()));
    return std::find(MarkupText::voidElements.begin(), MarkupText::voidElements.end(), text)
        != MarkupText::voidElements.end();
}

// Elements whose content is text up to their end tag.
constexpr Names textOnly = {u"title", u"textarea", u"xmp", u"iframe", u"noembed", u"noframes"};

// The start tags that close an open paragraph (a table only in a document with a doctype).
constexpr Names closesParagraph = {
    u"address", u"article", u"aside",    u"blockquote", u"center",  u"details",   u"dialog",  u"dir",
    u"div",     u"dl",      u"fieldset", u"figcaption", u"figure",  u"footer",    u"form",    u"h1",
    u"h2",      u"h3",      u"h4",       u"h5",         u"h6",      u"header",    u"hgroup",  u"hr",
    u"main",    u"menu",    u"nav",      u"ol",         u"p",       u"pre",       u"section", u"summary",
    u"ul",      u"li",      u"dd",       u"dt",         u"listing", u"plaintext", u"xmp"};

// The rules are built from spans over these tables, and a span does not keep what it views alive,
// so the tables have to be constants that last as long as the program.
constexpr std::u16string_view headings[] = {u"h1", u"h2", u"h3", u"h4", u"h5", u"h6"};

// What an open paragraph or list item is not looked for beyond.
constexpr std::u16string_view scopeBoundaries[] = {u"html",    u"table",  u"td",     u"th",       u"caption",
                                                   u"marquee", u"object", u"applet", u"template", u"button"};
// The list elements are boundaries so that an item of a nested list does not close the item that
// contains the list.
constexpr std::u16string_view listItemBoundaries[] = {u"html",     u"table",  u"td", u"th",
                                                      u"template", u"button", u"ol", u"ul"};
constexpr std::u16string_view definitionBoundaries[] = {u"html", u"table", u"td", u"th", u"template", u"dl"};
// The table itself is a boundary, which keeps a nested table from closing rows and cells of the
// outer one.
constexpr std::u16string_view tableBoundaries[] = {u"html", u"table", u"template"};
// With the row as a further boundary, a new cell closes a cell of its own row at most.
constexpr std::u16string_view rowBoundaries[] = {u"html", u"table", u"template", u"tr"};
constexpr std::u16string_view rubyBoundaries[] = {u"html", u"ruby", u"template"};

constexpr std::u16string_view head[] = {u"head"};
constexpr std::u16string_view paragraph[] = {u"p"};
constexpr std::u16string_view listItem[] = {u"li"};
constexpr std::u16string_view definition[] = {u"dd", u"dt"};
constexpr std::u16string_view row[] = {u"tr"};
constexpr std::u16string_view cell[] = {u"td", u"th"};
constexpr std::u16string_view tableSection[] = {u"thead", u"tbody", u"tfoot"};
constexpr std::u16string_view option[] = {u"option"};
constexpr std::u16string_view optionGroup[] = {u"optgroup"};
constexpr std::u16string_view rubyText[] = {u"rb", u"rt", u"rp"};
// Differs from rubyText by rtc alone: rt and rp may stand inside an rtc and leave it open, while
// rb and rtc end it.
constexpr std::u16string_view rubyContainer[] = {u"rb", u"rt", u"rp", u"rtc"};

// Every name that some rule closes.
constexpr Names implicitlyClosed = {u"head",  u"p",     u"li",    u"dd",     u"dt",       u"tr", u"td", u"th",
                                    u"thead", u"tbody", u"tfoot", u"option", u"optgroup", u"rb", u"rt", u"rp",
                                    u"rtc",   u"h1",    u"h2",    u"h3",     u"h4",       u"h5", u"h6"};

bool contains(std::span<const std::u16string_view> names, std::u16string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Holds the state of one pass over the tags and writes straight into the containers it is given.
// Open elements are kept as indices, since pointers would dangle when the vector grows.
struct Reader
{
    std::vector<MarkupElements::Element> &elements;
    // For each lowercase name, its elements in document order; an element's ordinal is its
    // position in that list.
    QHash<QString, std::vector<int>> &byName;
    std::vector<int> open; // indices into `elements`, innermost last
    int foreign = 0;       // open svg and math elements
    bool hasDoctype = false;
    // Scratch space that intern overwrites on each call; nothing may rely on its content between
    // calls.
    QString lower;

    QStringView nameOf(int index) const { return elements[size_t(index)].place.name; }

    // The open element that `rule` closes: its position on the stack, or -1.
    qsizetype findOpen(const ImpliedEndTag &rule) const
    {
        // With currentOnly the loop sees just the innermost element. On an empty stack both bounds
        // are -1 and it does not run.
        const qsizetype last = rule.currentOnly ? qsizetype(open.size()) - 1 : 0;
        for (qsizetype i = qsizetype(open.size()) - 1; i >= 0 && i >= last; --i) {
            const std::u16string_view name = viewOf(nameOf(open[size_t(i)]));
            // The search goes outwards and the first hit decides, so a boundary hides everything
            // outside it.
            if (rule.isClosed(name))
                return i;
            if (rule.isBoundary(name))
                return -1;
        }
        return -1;
    }

    // Closes the open elements from the innermost down to stack position `at`: `end` for the
    // one there, `inner` for those inside it.
    void closeTo(qsizetype at, qsizetype inner, qsizetype end)
    {
        for (qsizetype i = qsizetype(open.size()) - 1; i >= at; --i) {
            MarkupElements::Element &element = elements[size_t(open[size_t(i)])];
            // For a div closed by an end tag from 20 to 26 with a paragraph still open in it, the
            // paragraph ends at 20 and the div at 26.
            element.end = i == at ? end : inner;
            // Equal offsets mark a close without an end tag, which is how startTag and the end of
            // the text call this. Elements inside the closed one had no end tag of their own
            // either.
            element.closedByEndTag = i == at && end != inner;
            // Balances the increment in add; if one of them missed a name, later self-closing tags
            // would be misjudged.
            if (isOneOf(element.place.name, {u"svg", u"math"}))
                --foreign;
        }
        open.resize(size_t(at));
    }

    // The interned lowercase form of `name`.
    QString intern(QStringView name)
    {
        lower.resize(name.size());
        // Folds ASCII letters alone; other letters stay as written and keep names distinct.
        for (qsizetype i = 0; i < name.size(); ++i)
            lower[i] = QChar(MarkupText::asciiLower(name[i].unicode()));
        const auto it = byName.constFind(lower);
        if (it != byName.cend())
            return it.key();
        // An unseen name gets an entry with an empty list, even when it comes from a stray end
        // tag. That a key exists therefore does not mean that there is such an element.
        return byName.insert(QString(lower), {}).key();
    }

    // A new element of `name`; pushed when it has content.
    void add(const QString &name, qsizetype tagStart, qsizetype tagEnd, bool hasContent)
    {
        // The reference points into the hash, so no other name may be inserted while it is in use.
        std::vector<int> &same = byName[name];
        MarkupElements::Element element;
        element.tagStart = tagStart;
        element.contentStart = tagEnd;
        // Provisional for an element with content: closeTo sets the real end when the element is
        // closed.
        element.end = tagEnd;
        element.closedByEndTag = !hasContent; // the tag is all of it
        element.parent = open.empty() ? -1 : open.back();
        // The ordinal counts from 0 and is taken before the element joins its own list.
        element.place = MarkupElementPlace{name, qsizetype(same.size())};
        const int index = int(elements.size());
        same.push_back(index);
        elements.push_back(std::move(element));
        if (hasContent) {
            open.push_back(index);
            if (name == u"svg"_s || name == u"math"_s)
                ++foreign;
        }
    }

    void startTag(const QString &name, qsizetype tagStart, qsizetype tagEnd, bool selfClosing)
    {
        if (isOneOf(name, {u"html", u"head", u"body"}) && !byName[name].empty())
            return; // the parser merges a second one into the first
        // Closing comes before adding, so that the new element gets the right parent. With a list
        // at 0, an item at 4 and the next item at 9, the first item is found at stack position 1
        // and ends at 9, and the list becomes the parent of the second. Each rule searches the
        // stack as the one before left it.
        for (const ImpliedEndTag &rule : impliedEndTagsBefore(viewOf(name), hasDoctype)) {
            const qsizetype found = findOpen(rule);
            if (found >= 0)
                closeTo(found, tagStart, tagStart);
        }
        // HTML ignores the slash of a self-closing tag on its own elements; inside svg or math it
        // does end the element.
        const bool empty = isVoid(name) || (selfClosing && foreign > 0);
        add(name, tagStart, tagEnd, !empty);
    }

    void endTag(const QString &name, qsizetype tagStart, qsizetype tagEnd)
    {
        // As in HTML parsing, an end tag of a paragraph that is not open makes an empty paragraph,
        // which must be recorded or the ordinals of later ones would be off by one. The end tag of
        // br below gets the same treatment.
        if (name == u"p"_s && findOpen({paragraph, scopeBoundaries}) < 0) {
            add(name, tagStart, tagEnd, false);
            return;
        }
        if (name == u"br"_s) {
            add(name, tagStart, tagEnd, false);
            return;
        }
        // No boundaries apply here: the innermost open element of the name is closed along with
        // all inside it, and an end tag without a match is ignored.
        for (qsizetype i = qsizetype(open.size()) - 1; i >= 0; --i) {
            if (nameOf(open[size_t(i)]) == name) {
                closeTo(i, tagStart, tagEnd);
                return;
            }
        }
    }
};

// A tag-name span ("<name" or "</name"): whether it closes, and the name.
std::optional<std::pair<bool, QStringView>> tagName(QStringView html, const SyntaxSpan &span)
{
    const qsizetype at = qsizetype(span.location);
    const qsizetype end = at + qsizetype(span.length);
    // Leaves out the spans that finish a tag, ">" and "/>", and makes sure that a second unit
    // exists before it is read.
    if (span.token != SyntaxToken::Tag || span.length < 2 || html[at] != u'<')
        return std::nullopt;
    const bool closing = html[at + 1] == u'/';
    const qsizetype start = at + (closing ? 2 : 1);
    // A doctype fails the letter test. The bounds test must come first, as a bare "</" has no unit
    // at `start`.
    if (start >= end || !html[start].isLetter())
        return std::nullopt;
    return std::pair{closing, html.sliced(start, end - start)};
}

} // namespace

bool ImpliedEndTag::isClosed(std::u16string_view name) const
{
    return contains(closes, name);
}

bool ImpliedEndTag::isBoundary(std::u16string_view name) const
{
    return contains(boundaries, name);
}

ImpliedEndTags impliedEndTagsBefore(std::u16string_view name, bool hasDoctype)
{
    ImpliedEndTags tags;
    const auto add = [&](std::span<const std::u16string_view> closes, std::span<const std::u16string_view> boundaries,
                         bool currentOnly = false) {
        // `count` must stay within the size of `rules`; the longest list below has three, for
        // thead, tbody and tfoot.
        tags.rules[size_t(tags.count++)] = {closes, boundaries, currentOnly};
    };
    const auto is = [&](Names names) { return std::find(names.begin(), names.end(), name) != names.end(); };
    if (name == u"body")
        add(head, {});
    // Stands apart from the chain below because some names need both: a new list item first ends
    // an open paragraph, then the previous item.
    if (is(closesParagraph) || (name == u"table" && hasDoctype))
        add(paragraph, scopeBoundaries);
    if (name == u"li") {
        add(listItem, listItemBoundaries);
    } else if (name == u"dd" || name == u"dt") {
        add(definition, definitionBoundaries);
    } else if (name == u"thead" || name == u"tbody" || name == u"tfoot") {
        // Closing the section also closes the row and cell in it. The two further rules serve rows
        // and cells that stand in the table without a section or row around them.
        add(tableSection, tableBoundaries);
        add(row, tableBoundaries);
        add(cell, tableBoundaries);
    } else if (name == u"tr") {
        add(row, tableBoundaries);
        add(cell, tableBoundaries);
    } else if (name == u"td" || name == u"th") {
        add(cell, rowBoundaries);
    } else if (name == u"option") {
        add(option, {}, true);
    } else if (name == u"optgroup") {
        // The order matters: the group becomes the innermost element, which is all its rule looks
        // at, once the option in it is closed.
        add(option, {}, true);
        add(optionGroup, {}, true);
    } else if (name == u"rt" || name == u"rp") {
        add(rubyText, rubyBoundaries);
    } else if (name == u"rb" || name == u"rtc") {
        add(rubyContainer, rubyBoundaries);
    } else if (contains(headings, name)) {
        // A heading ends another heading that is innermost; with some other element open inside
        // that heading, both stay open.
        add(headings, {}, true);
    }
    return tags;
}

// Answers from a list of its own, not from the rules, so a name added to what a rule closes has to
// be added to that list too.
bool hasImpliedEndTag(std::u16string_view name)
{
    return std::find(implicitlyClosed.begin(), implicitlyClosed.end(), name) != implicitlyClosed.end();
}

MarkupElements::MarkupElements(QStringView html)
{
    const QList<SyntaxSpan> spans = SyntaxTokenizer::tokenize(html);
    Reader reader{m_elements, m_byName, {}, 0, false, {}};
    QString textUntil;     // inside an element whose content is text: its name
    int templateDepth = 0; // inside a template's content: templates open there
    for (qsizetype i = 0; i < spans.size(); ++i) {
        const SyntaxSpan &span = spans[i];
        if (span.token != SyntaxToken::Tag)
            continue;
        const qsizetype at = qsizetype(span.location);
        // Counts as long as no element has been recorded; a doctype further down has no effect.
        if (m_elements.empty() && span.length > 2 && html.sliced(at).startsWith(u"<!doctype", Qt::CaseInsensitive))
            reader.hasDoctype = true;
        const auto tag = tagName(html, span);
        if (!tag)
            continue;
        // The tag runs to its '>' or "/>", the next tag span that starts with neither '<'.
        qsizetype tagEnd = at + qsizetype(span.length);
        bool selfClosing = false;
        if (i + 1 < spans.size()) {
            auto next = std::find_if(spans.cbegin() + i + 1, spans.cend(),
                                     [](const SyntaxSpan &s) { return s.token == SyntaxToken::Tag; });
            // If the next tag span starts with '<', this tag was never finished, and its end stays
            // at the end of its name.
            if (next != spans.cend() && html[next->location] != u'<') {
                tagEnd = qsizetype(next->location + next->length);
                // Told by length: "/>" has two units, ">" has one.
                selfClosing = next->length == 2;
            }
        }
        const QString name = reader.intern(tag->second);
        const bool closing = tag->first;
        // Inside such an element anything that looks like a tag is text. Its own end tag clears
        // the name and goes on down, so that endTag closes the element.
        if (!textUntil.isEmpty()) {
            if (!closing || name != textUntil)
                continue;
            textUntil.clear();
        }
        // Elements in a template's content belong to a separate fragment of the page, so they are
        // not recorded. Just the nesting is counted: an inner template raises the depth to 2, its
        // end tag makes it 1, and the outer end tag makes it 0 and reaches endTag.
        if (templateDepth > 0) {
            if (name != u"template"_s)
                continue;
            templateDepth += closing ? -1 : 1;
            if (templateDepth > 0)
                continue;
        }
        if (closing) {
            reader.endTag(name, at, tagEnd);
            continue;
        }
        reader.startTag(name, at, tagEnd, selfClosing);
        // Nothing can end this element, so the rest is text and the final closeTo ends it with the
        // document.
        if (name == u"plaintext"_s)
            break;
        if (isOneOf(name, textOnly))
            textUntil = name;
        else if (name == u"template"_s)
            templateDepth = 1;
    }
    // Whatever is still open ends with the text. The equal offsets leave closedByEndTag false, so
    // placeAt still finds these elements at the very end.
    reader.closeTo(0, html.size(), html.size());
}

std::optional<MarkupElementPlace> MarkupElements::placeAt(qsizetype offset) const
{
    auto after = std::partition_point(m_elements.cbegin(), m_elements.cend(),
                                      [&](const Element &e) { return e.tagStart <= offset; });
    // The last element that starts at or before the offset, or -1 when the offset precedes them
    // all.
    int index = int(after - m_elements.cbegin()) - 1;
    while (index >= 0) {
        const Element &element = m_elements[size_t(index)];
        // The end is exclusive after an end tag: offset 12 is outside an element closed at 12. An
        // element without an end tag still holds its end, as text typed there would go into it.
        if (offset < element.end || (offset == element.end && !element.closedByEndTag)) {
            if (isOneOf(element.place.name, {u"html", u"head", u"body"}))
                return std::nullopt;
            return element.place;
        }
        // The element that started last may have ended already; then one of its ancestors may
        // still hold the offset.
        index = element.parent;
    }
    return std::nullopt;
}

const MarkupElements::Element *MarkupElements::find(const MarkupElementPlace &place) const
{
    const auto it = m_byName.constFind(place.name);
    // The bounds check also covers names whose list is empty, and a name that is not lowercase
    // finds no key.
    if (it == m_byName.cend() || place.ordinal < 0 || place.ordinal >= qsizetype(it->size()))
        return nullptr;
    return &m_elements[size_t((*it)[size_t(place.ordinal)])];
}
