#pragma once

#include <QHash>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// An element of a page, named the way both the source and the page that a browser builds from
// it can find it: its lowercase tag name and its place among the start tags of that name in
// document order (0-based).
struct MarkupElementPlace
{
    QString name;
    qsizetype ordinal = 0;

    friend bool operator==(const MarkupElementPlace &, const MarkupElementPlace &) = default;
};

// An end tag that the HTML parser supplies before a start tag, where HTML lets an author leave
// it out: the innermost open element named in `closes` is closed, with every element inside it,
// unless an open element named in `boundaries` stands between it and the innermost open element
// (inclusive). With `currentOnly`, only the innermost open element itself is looked at. Names
// are lowercase.
struct ImpliedEndTag
{
    std::span<const std::u16string_view> closes;
    std::span<const std::u16string_view> boundaries;
    bool currentOnly = false;

    bool isClosed(std::u16string_view name) const;
    bool isBoundary(std::u16string_view name) const;
};

// The end tags implied before one start tag, in the order they apply (each to the open elements
// that the ones before it left).
struct ImpliedEndTags
{
    std::array<ImpliedEndTag, 4> rules{};
    int count = 0;

    const ImpliedEndTag *begin() const { return rules.data(); }
    const ImpliedEndTag *end() const { return rules.data() + count; }
};

// The end tags that the HTML parser implies before a start tag of `name` (lowercase): a block
// start tag closes an open paragraph (a table only in a document with a doctype,
// `hasDoctype`), a list item or definition closes the one before it, a row or cell the one
// before it, a table section the one before it, an option or option group the one before it,
// a ruby annotation the one before it, a heading a heading that is the innermost element.
// Every reader of elements that follows the parser (the element list below, the indentation
// engine, the formatter) applies these.
ImpliedEndTags impliedEndTagsBefore(std::u16string_view name, bool hasDoctype);

// Whether some start tag can close an element of `name` (lowercase) by implying its end tag.
bool hasImpliedEndTag(std::u16string_view name);

// The elements of an HTML source, read from its tags the way a browser builds them, for going
// from a place in the source to the element the page shows there and back.
//
// The reading follows the parser's rules where they decide which element a tag belongs to:
// markup in scripts, styles, comments, titles and text areas is text; a template's content is
// not part of the page; void elements and self-closing tags in SVG and MathML have no content;
// an end tag closes the innermost open element of its name and everything inside it; a start
// tag closes what impliedEndTagsBefore() says; a stray "</p>" makes an empty paragraph and a
// "</br>" a line break, as the parser does. What the parser alone adds (html, head, body, tbody where the source has none) has no
// place. Built in one pass over the source's tags; every lookup after that is cheap.
class MarkupElements
{
public:
    // Where an element stands in the source, in UTF-16 units.
    struct Element
    {
        qsizetype tagStart = 0;      // the '<' of its start tag
        qsizetype contentStart = 0;  // just after its start tag
        qsizetype end = 0;           // just after its end tag; else where it was closed, or the text's end
        bool closedByEndTag = false; // `end` is just after its end tag, or its only tag
        int parent = -1;
        MarkupElementPlace place;
    };

    MarkupElements() = default;
    explicit MarkupElements(QStringView html);

    // The innermost element whose source contains `offset`: from just before its start tag up to
    // just before the end of its end tag, or up to where it was closed when it has none. Never
    // html, head or body: none outside every other element.
    std::optional<MarkupElementPlace> placeAt(qsizetype offset) const;
    // The element at `place`, if the source has it.
    const Element *find(const MarkupElementPlace &place) const;

    const std::vector<Element> &elements() const { return m_elements; }

private:
    std::vector<Element> m_elements; // in the order of their start tags
    QHash<QString, std::vector<int>> m_byName;
};
