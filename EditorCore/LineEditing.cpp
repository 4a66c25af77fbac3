/*
 * Works out the edits behind the editor's line commands and its typing help, without touching a
 * document: each entry point takes the text with a selection or caret and returns replacements
 * counted in the old text, plus the selection counted in the new. The selection commands sort
 * anchor and position into a range, build edits in ascending order and let withSelection carry
 * both ends through them. The typing helpers tokenize the text before the caret, ask
 * innermostOpenElement or the end state where the caret stands, and compute the new caret by hand.
 * An empty optional means that there is nothing to add to the key. No state is kept between calls.
 */
#include "LineEditing.h"

#include "EditorCore/IndentationEngine.h"
#include "OpenElements_p.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// A position right after a line feed is already a line start: in "ab\ncd", position 3 searches
// back from index 2, finds the line feed there and gives 3. Without a line feed before it, -1 + 1
// gives 0.
qsizetype lineStart(QStringView text, qsizetype position)
{
    // lastIndexOf with -1 would search from the end.
    return position <= 0 ? 0 : text.lastIndexOf(u'\n', position - 1) + 1;
}

qsizetype lineEnd(QStringView text, qsizetype position)
{
    // A line feed at `position` itself counts, so on an empty line the end equals the start.
    const qsizetype lf = text.indexOf(u'\n', position);
    return lf < 0 ? text.size() : lf;
}

// The end of the spaces and tabs that begin the line starting at `start`.
qsizetype indentationEnd(QStringView text, qsizetype start)
{
    qsizetype p = start;
    while (p < text.size() && isBlank(text[p]))
        ++p;
    return p;
}

bool onlyBlanks(QStringView stretch)
{
    // True for an empty stretch too: closeTag relies on that for a '<' at column 0, while
    // closeBrace tests for emptiness separately.
    return std::all_of(stretch.begin(), stretch.end(), isBlank);
}

// Where `position` of the old text stands after `edits`. An insertion exactly at the position
// goes after it when `before` is set (the start of a selection keeps what is inserted at it),
// else before it; a position inside a replaced stretch moves to the stretch's start.
qsizetype mapPosition(qsizetype position, const QList<TextEdit> &edits, bool before)
{
    // The growth or shrinkage of the text caused by the edits passed so far. Edits are located in
    // the old text, so each is compared with the unshifted position.
    qsizetype delta = 0;
    for (const TextEdit &e : edits) {
        // Edits ascend, so from the first one beyond the position on, none can move it.
        if (e.location > position)
            break;
        if (e.length == 0 && e.location == position) {
            if (before)
                break;
            delta += e.text.size();
            continue;
        }
        // A stretch that ends exactly at the position lies wholly before it: removing 3 to 5 moves
        // position 5 to 3.
        if (e.location + e.length <= position) {
            delta += e.text.size() - e.length;
            continue;
        }
        return e.location + delta;
    }
    return position + delta;
}

// The edits and the selection carried through them.
LineEdit withSelection(QList<TextEdit> edits, qsizetype anchor, qsizetype position)
{
    const qsizetype from = std::min(anchor, position);
    const qsizetype to = std::max(anchor, position);
    // With a real selection, insertions at either end fall inside it: three units inserted at each
    // end of 0 to 2 give 0 to 8. A bare caret passes false for both ends, so that they move
    // together and no selection opens up.
    const qsizetype newFrom = mapPosition(from, edits, from != to);
    const qsizetype newTo = mapPosition(to, edits, false);
    LineEdit result;
    result.edits = std::move(edits);
    // The direction is kept: a selection made backwards still has its anchor at the far end.
    result.anchor = anchor <= position ? newFrom : newTo;
    result.position = anchor <= position ? newTo : newFrom;
    return result;
}

LineEdit toggleBlockComment(QStringView text, qsizetype from, qsizetype to, bool forward, const QString &open,
                            const QString &close)
{
    const qsizetype anchor = forward ? from : to;
    const qsizetype position = forward ? to : from;
    if (from == to) {
        // A bare caret: an empty comment, the caret between its two spaces.
        const QString empty = open + u"  "_s + close;
        LineEdit result;
        result.edits = {{from, 0, empty}};
        // One past the marker, so between the two spaces: a two-unit marker inserted at 10 puts
        // the caret at 13.
        result.anchor = result.position = from + open.size() + 1;
        return result;
    }
    qsizetype coreFrom = from;
    qsizetype coreTo = to;
    // isSpace also takes line feeds, unlike isBlank, so a selection of whole lines has its markers
    // put against the text rather than after the last line break.
    while (coreFrom < coreTo && text[coreFrom].isSpace())
        ++coreFrom;
    while (coreTo > coreFrom && text[coreTo - 1].isSpace())
        --coreTo;
    // The first loop has then run to the end, and both markers would be inserted at `to`, behind
    // the white space, unless the range is put back.
    if (coreFrom == coreTo) {
        // Only white space: wrapped as it is.
        coreFrom = from;
        coreTo = to;
    }
    const QStringView core = text.sliced(coreFrom, coreTo - coreFrom);
    if (core.startsWith(open) && core.endsWith(close)) {
        // Unwrapped: the markers go, with the one space each that wrapping puts inside them.
        qsizetype innerFrom = coreFrom + open.size();
        qsizetype innerTo = coreTo - close.size();
        // For that five-unit text the opening marker ends at 4 and the closing one starts at 2.
        // Two removals would overlap, which mapPosition and the order of edits do not allow, so
        // one edit takes the whole.
        if (innerTo < innerFrom) // the markers overlap, as in "<!-->"
            return withSelection({{coreFrom, coreTo - coreFrom, QString()}}, anchor, position);
        if (innerFrom < innerTo && text[innerFrom] == u' ')
            ++innerFrom;
        // Tested against the moved innerFrom: when a single space is all that stands between the
        // markers, the first test has taken it, and the two removals meet without overlapping.
        if (innerTo > innerFrom && text[innerTo - 1] == u' ')
            --innerTo;
        return withSelection({{coreFrom, innerFrom - coreFrom, QString()}, {innerTo, coreTo - innerTo, QString()}},
                             anchor, position);
    }
    return withSelection({{coreFrom, 0, open + u' '}, {coreTo, 0, u' ' + close}}, anchor, position);
}

// Reads all touched lines first and edits them afterwards, because whether to add or remove is one
// decision for the whole selection: a single uncommented line makes every line with text gain a
// marker, also those that have one.
LineEdit toggleLineComments(QStringView text, qsizetype from, qsizetype to, bool forward)
{
    static constexpr QStringView marker = u"//";
    struct Line
    {
        qsizetype content; // the end of its indentation
        bool blank;
    };
    QList<Line> lines;
    for (const qsizetype start : LineEditing::touchedLineStarts(text, from, to)) {
        const qsizetype content = indentationEnd(text, start);
        // Blank when the indentation reaches the line's end, which includes a line with nothing on
        // it.
        lines.append({content, content == lineEnd(text, start)});
    }
    // Blank lines are skipped only beside lines with text. When all are blank they get the marker,
    // so that the command can start a comment on an empty line.
    const bool anyText = std::any_of(lines.cbegin(), lines.cend(), [](const Line &l) { return !l.blank; });
    // Without the anyText test, a selection of blank lines would count as fully commented, and the
    // removal below would run where no marker stands.
    const bool allCommented = anyText && std::all_of(lines.cbegin(), lines.cend(), [&](const Line &l) {
                                  return l.blank || text.sliced(l.content).startsWith(marker);
                              });
    QList<TextEdit> edits;
    for (const Line &line : lines) {
        if (line.blank && anyText)
            continue;
        if (allCommented) {
            // At most one space goes with the marker, the one that adding puts there: a marker
            // followed by two spaces loses three units and leaves one space.
            const qsizetype after = line.content + marker.size();
            const bool space = after < text.size() && text[after] == u' ';
            edits.append({line.content, marker.size() + (space ? 1 : 0), QString()});
        } else {
            edits.append({line.content, 0, u"// "_s});
        }
    }
    return withSelection(std::move(edits), forward ? from : to, forward ? to : from);
}

bool isTagNameCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == u'-' || c == u':' || c == u'_';
}

} // namespace

// Replays the tag spans on a stack. The spans must come from this same `text`, since their
// locations index into it. End tags that HTML lets an author omit are not inferred: an unclosed
// paragraph counts as open until its own end tag or that of an element around it.
std::optional<OpenElement> innermostOpenElement(QStringView text, const QList<SyntaxSpan> &spans)
{
    QList<OpenElement> open;
    std::optional<OpenElement> pending; // a start tag whose '>' is still to come
    for (const SyntaxSpan &span : spans) {
        if (span.token != SyntaxToken::Tag)
            continue;
        const QStringView tag = text.sliced(span.location, span.length);
        // An element goes on the stack at its '>', not at its name, so a tag still being typed is
        // not reported as open. Void elements have no content and are dropped here.
        if (tag == u">") {
            if (pending && !IndentationEngine::isVoidElement(pending->name))
                open.append(*pending);
            pending.reset();
        } else if (tag == u"/>") {
            pending.reset();
        } else if (tag.startsWith(u"</")) {
            pending.reset();
            const QStringView name = tag.sliced(2);
            // Closing an outer element drops all that is open inside it: with div, p and b open,
            // the end tag of p finds k = 1 and leaves div. An end tag that matches nothing changes
            // nothing.
            for (qsizetype k = open.size() - 1; k >= 0; --k) {
                if (name.compare(open[k].name, Qt::CaseInsensitive) == 0) {
                    open.resize(k);
                    break;
                }
            }
        } else if (tag.size() > 1 && tag[0] == u'<' && tag[1] != u'!') {
            // The location is that of the '<', which closeTag uses to find the opening line and
            // openTagPair to recognise the tag before the caret.
            pending = OpenElement{tag.sliced(1).toString(), span.location};
        }
    }
    if (open.isEmpty())
        return std::nullopt;
    return open.last();
}

namespace LineEditing {

// The result holds at least the line of `from`, and it ascends, which lets callers append their
// edits in this order.
QList<qsizetype> touchedLineStarts(QStringView text, qsizetype from, qsizetype to)
{
    QList<qsizetype> starts{lineStart(text, from)};
    for (qsizetype p = from;;) {
        const qsizetype lf = text.indexOf(u'\n', p);
        // For "a\nb\nc" and the range 0 to 4, the line feed at 1 adds start 2; the one at 3 ends
        // the loop, as the selection stops right behind it. The result is 0 and 2.
        if (lf < 0 || lf >= to || lf + 1 == to)
            break;
        starts.append(lf + 1);
        p = lf + 1;
    }
    return starts;
}

qsizetype outdentWidth(QStringView line)
{
    if (line.startsWith(u'\t'))
        return 1;
    // Counting stops at the first unit that is not a space: six spaces give 4, and two spaces
    // before a tab give 2, leaving the tab.
    qsizetype n = 0;
    while (n < line.size() && n < tabWidth && line[n] == u' ')
        ++n;
    return n;
}

std::optional<LineEdit> indentLines(QStringView text, qsizetype anchor, qsizetype position)
{
    const qsizetype from = std::min(anchor, position);
    const qsizetype to = std::max(anchor, position);
    if (!text.sliced(from, to - from).contains(u'\n'))
        return std::nullopt;
    QList<TextEdit> edits;
    for (const qsizetype start : touchedLineStarts(text, from, to)) {
        // Empty lines stay empty rather than gain a tab at their end.
        if (start < text.size() && text[start] != u'\n')
            edits.append({start, 0, QString(IndentationEngine::indentUnit)});
    }
    // A selection over empty lines alone gives a result without edits, not an empty optional.
    return withSelection(std::move(edits), anchor, position);
}

std::optional<LineEdit> outdentLines(QStringView text, qsizetype anchor, qsizetype position)
{
    const qsizetype from = std::min(anchor, position);
    const qsizetype to = std::max(anchor, position);
    QList<TextEdit> edits;
    for (const qsizetype start : touchedLineStarts(text, from, to)) {
        // The line is cut at its end first, so that the width is judged on this line alone. Lines
        // with nothing but white space are outdented too.
        const qsizetype width = outdentWidth(text.sliced(start, lineEnd(text, start) - start));
        if (width > 0)
            edits.append({start, width, QString()});
    }
    if (edits.isEmpty())
        return std::nullopt;
    return withSelection(std::move(edits), anchor, position);
}

LineEdit toggleComment(QStringView text, qsizetype anchor, qsizetype position, SourceLanguage file)
{
    const qsizetype from = std::min(anchor, position);
    const qsizetype to = std::max(anchor, position);
    const bool forward = anchor <= position;
    // The language at the start of the selection decides for all of it, even where the selection
    // runs on into another language.
    const SourceLanguage language = sourceLanguageAt(text, from, file);
    switch (language) {
    case SourceLanguage::Html:
        return toggleBlockComment(text, from, to, forward, u"<!--"_s, u"-->"_s);
    case SourceLanguage::Css:
        return toggleBlockComment(text, from, to, forward, u"/*"_s, u"*/"_s);
    case SourceLanguage::JavaScript:
    case SourceLanguage::Php:
        break;
    }
    // The line marker goes at the first line's indentation end, so that place must be in the same
    // language. In a one-line script element it is the '<' of the start tag, where a script marker
    // would be plain text of the page.
    const qsizetype content = indentationEnd(text, lineStart(text, from));
    if (sourceLanguageAt(text, content, file) != language)
        return toggleBlockComment(text, from, to, forward, u"/*"_s, u"*/"_s);
    return toggleLineComments(text, from, to, forward);
}

std::optional<LineEdit> closeTag(QStringView text, qsizetype caret, SourceLanguage file, bool complete)
{
    // The range tests come first because they guard the read of text[caret - 1].
    if (caret < 1 || caret > text.size() || text[caret - 1] != u'<' || startContext(file) != SyntaxContext::Html)
        return std::nullopt;
    const qsizetype less = caret - 1;
    // The '<' is left out, since with it the tokenizer would see the beginning of a new construct
    // instead of the state before it.
    const QStringView before = text.first(less);
    SyntaxEnd end;
    const QList<SyntaxSpan> spans = SyntaxTokenizer::tokenize(before, SyntaxContext::Html, &end);
    // PHP is the one context refused here. A '<' within a script or style element passes, so that
    // the end tag of that element can be completed; moveIntoCloseTag is stricter.
    if (end.open || end.context == SyntaxContext::Php)
        return std::nullopt;
    const std::optional<OpenElement> element = innermostOpenElement(before, spans);
    if (!element)
        return std::nullopt;

    QList<TextEdit> edits;
    qsizetype shift = 0;
    const qsizetype start = lineStart(text, less);
    if (onlyBlanks(text.sliced(start, less - start))) {
        const qsizetype openStart = lineStart(text, element->location);
        const QStringView indentation = text.sliced(openStart, indentationEnd(text, openStart) - openStart);
        if (indentation != text.sliced(start, less - start)) {
            edits.append({start, less - start, indentation.toString()});
            // Negative when the line moves left: from two tabs to one, the shift is -1.
            shift = indentation.size() - (less - start);
        }
    }
    // Typing '/' before a name (mending an existing close tag) completes nothing.
    const bool nameFollows = caret < text.size() && isTagNameCharacter(text[caret]);
    QString typed = u"/"_s;
    // Without a name to complete, the '/' alone is worth an edit only if the line's indentation
    // changes as well.
    if (complete && !nameFollows)
        typed += element->name + u'>';
    else if (edits.isEmpty())
        return std::nullopt;
    edits.append({caret, 0, typed});
    LineEdit result;
    result.edits = std::move(edits);
    // The caret ends behind what was typed: caret 12, shift -1 and a completed "div" (five units
    // with '/' and '>') give 16.
    result.anchor = result.position = caret + shift + typed.size();
    return result;
}

std::optional<LineEdit> closeOnGreater(QStringView text, qsizetype caret, SourceLanguage file)
{
    // The '>' is not in the text yet: `caret` is where it will go, so a '/' just before it means
    // that a self-closing tag is being finished.
    if (caret < 1 || caret > text.size() || startContext(file) != SyntaxContext::Html || text[caret - 1] == u'/')
        return std::nullopt;
    const QStringView before = text.first(caret);
    SyntaxEnd end;
    const QList<SyntaxSpan> spans = SyntaxTokenizer::tokenize(before, SyntaxContext::Html, &end);
    // The text must break off inside a tag; in running text or a comment, '>' is an ordinary
    // character.
    if (end.open != SyntaxToken::Tag)
        return std::nullopt;
    // The start tag's name: the last tag span, "<name".
    auto last =
        std::find_if(spans.crbegin(), spans.crend(), [](const SyntaxSpan &s) { return s.token == SyntaxToken::Tag; });
    if (last == spans.crend())
        return std::nullopt;
    const QStringView tag = text.sliced(last->location, last->length);
    // This turns away end tags as well, whose second unit is '/'.
    if (tag.size() < 2 || tag[0] != u'<' || !isTagNameCharacter(tag[1]) || !tag[1].isLetter())
        return std::nullopt;
    const QString name = tag.sliced(1).toString();
    if (IndentationEngine::isVoidElement(name))
        return std::nullopt;
    // Already closed: after the caret, an end tag of the name at the same depth comes before the
    // end tag of the element around this one.
    const std::optional<OpenElement> outer = innermostOpenElement(before, spans);
    // `outer` cannot be the element being typed: its '>' is not in `before`, so
    // innermostOpenElement leaves it pending.
    const QStringView after = text.sliced(caret);
    // Read in growing stretches, since the answer usually lies close after the caret: a
    // stretch's tokenization is the whole text's up to its end, but for the construct the end
    // cuts, which is skipped.
    // No end tag of the name anywhere after the caret (a new kind of element, typically): nothing
    // to read.
    const bool endTagFollows = after.indexOf(QString(u"</"_s + name), 0, Qt::CaseInsensitive) >= 0;
    // The stretches are 16384, 131072, 1048576 units and so on, until one decides or covers the
    // rest. Each is read from the caret again, so the depth starts over with it.
    for (qsizetype window = 16 * 1024; endTagFollows; window *= 8) {
        const bool whole = window >= after.size();
        const QStringView part = whole ? after : after.first(window);
        int depth = 0;
        bool decided = false;
        for (const SyntaxSpan &span : SyntaxTokenizer::tokenize(part, SyntaxContext::Html, nullptr)) {
            // A span that touches the cut may hold half a name, which could match wrongly; the
            // next, larger stretch reads it whole.
            if (span.token != SyntaxToken::Tag || span.length < 2 || (!whole && span.location + span.length >= window))
                continue;
            const QStringView t = part.sliced(span.location, span.length);
            const bool closing = t.startsWith(u"</");
            const QStringView tName = t.sliced(closing ? 2 : 1);
            if (tName.compare(name, Qt::CaseInsensitive) == 0) {
                // Nested elements of the same name are counted: after start, end, end, the depth
                // goes 1, 0, and the second end tag, met at 0, is the one that closes this
                // element.
                if (!closing)
                    ++depth;
                else if (depth-- == 0)
                    return std::nullopt;
            } else if (closing && outer && tName.compare(outer->name, Qt::CaseInsensitive) == 0) {
                decided = true;
                break;
            }
        }
        if (decided || whole)
            break;
    }
    LineEdit result;
    // The edit brings the '>' itself along, and the caret goes right behind it.
    result.edits = {{caret, 0, u"></"_s + name + u'>'}};
    result.anchor = result.position = caret + 1;
    return result;
}

std::optional<LineEdit> moveIntoCloseTag(QStringView text, qsizetype caret, SourceLanguage file)
{
    if (caret < 1 || caret > text.size() || text[caret - 1] != u'<' || startContext(file) != SyntaxContext::Html)
        return std::nullopt;
    const QStringView before = text.first(caret - 1);
    SyntaxEnd end;
    const QList<SyntaxSpan> spans = SyntaxTokenizer::tokenize(before, SyntaxContext::Html, &end);
    if (end.open || end.context != SyntaxContext::Html)
        return std::nullopt;
    const std::optional<OpenElement> element = innermostOpenElement(before, spans);
    if (!element)
        return std::nullopt;
    const QStringView after = text.sliced(caret);
    // Where the '>' of the expected end tag must stand: 5 for "div". The size is compared before
    // that unit is read, and a space before the '>' makes the match fail.
    const qsizetype nameEnd = 2 + element->name.size();
    if (!after.startsWith(u"</") || after.size() <= nameEnd || after[nameEnd] != u'>'
        || after.sliced(2, element->name.size()).compare(element->name, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    LineEdit result;
    result.edits = {{caret - 1, 1, QString()}};
    // Two units on for "</", one back for the removed '<': with the caret at 6, the end tag moves
    // to 5 and the caret goes to 7.
    result.anchor = result.position = caret + 1;
    return result;
}

std::optional<LineEdit> openTagPair(QStringView text, qsizetype caret, SourceLanguage file)
{
    if (caret < 1 || caret >= text.size() || text[caret - 1] != u'>' || !text.sliced(caret).startsWith(u"</")
        || startContext(file) != SyntaxContext::Html)
        return std::nullopt;
    const QStringView before = text.first(caret);
    SyntaxEnd end;
    const QList<SyntaxSpan> spans = SyntaxTokenizer::tokenize(before, SyntaxContext::Html, &end);
    // The last span must reach exactly to the caret, which shows that the '>' there belongs to a
    // tag and is not a character of the text.
    if (end.open || end.context != SyntaxContext::Html || spans.isEmpty()
        || spans.constLast().location + spans.constLast().length != caret)
        return std::nullopt;
    // The element must have been opened by the tag that ends at the caret.
    const std::optional<OpenElement> element = innermostOpenElement(before, spans);
    if (!element)
        return std::nullopt;
    const QStringView after = text.sliced(caret + 2);
    const qsizetype nameEnd = element->name.size();
    if (after.size() <= nameEnd || after[nameEnd] != u'>'
        || after.first(nameEnd).compare(element->name, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    // The search cannot come up empty, because an open element implies a span that starts with
    // '<'. After a void element inside a paragraph, the last such tag is not the paragraph's own,
    // and the comparison below refuses.
    const qsizetype tagStart = std::find_if(spans.crbegin(), spans.crend(), [&](const SyntaxSpan &s) {
                                   return s.token == SyntaxToken::Tag && text[s.location] == u'<';
                               })->location;
    if (tagStart != element->location)
        return std::nullopt;
    const qsizetype start = lineStart(text, tagStart);
    const QString indentation = text.sliced(start, indentationEnd(text, start) - start).toString();
    const QString inner = u'\n' + indentation + IndentationEngine::indentUnit;
    LineEdit result;
    result.edits = {{caret, 0, inner + u'\n' + indentation}};
    // The caret stops after `inner`, at the end of the new middle line; the second line break and
    // the indentation stay behind it and carry the end tag.
    result.anchor = result.position = caret + inner.size();
    return result;
}

std::optional<LineEdit> closeBrace(QStringView text, qsizetype caret, SourceLanguage file, QChar closer)
{
    if (caret < 0 || caret > text.size())
        return std::nullopt;
    const qsizetype start = lineStart(text, caret);
    const QStringView indentation = text.sliced(start, caret - start);
    // At column 0 there is no indentation to take away, so the bracket needs no help.
    if (indentation.isEmpty() || !onlyBlanks(indentation))
        return std::nullopt;
    const SyntaxEnd end = SyntaxTokenizer::scanEnd(text.first(caret), startContext(file));
    // A style sheet or script file has one language throughout; elsewhere the context at the caret
    // tells, so that scripts inside a page are covered.
    const SourceLanguage language =
        file == SourceLanguage::Css || file == SourceLanguage::JavaScript ? file : sourceLanguageOf(end.context);
    if (language == SourceLanguage::Html || end.open)
        return std::nullopt;
    // A line indented with tabs, as the editor indents, goes to the level of the line that opened
    // the bracket; one indented with spaces keeps its own unit and goes one level back.
    std::optional<QString> level;
    // A single space anywhere in the indentation leaves `level` empty, and the line then goes back
    // by outdentWidth.
    if (!indentation.contains(u' '))
        level = IndentationEngine::indentForClosingLine(text.first(caret), closer, file);
    if (level && *level == indentation)
        return std::nullopt;
    // With a level the whole indentation is replaced, otherwise just its first step is removed.
    // Either way the first edit ends at or before the caret, where the second one inserts.
    const qsizetype width = level ? indentation.size() : outdentWidth(indentation);
    const QString replacement = level ? *level : QString();
    LineEdit result;
    result.edits = {{start, width, replacement}, {caret, 0, QString(closer)}};
    // Three tabs replaced by two with the caret at 20 give 20 - 3 + 2 + 1 = 20; eight spaces with
    // the caret at 8 give 8 - 4 + 0 + 1 = 5.
    result.anchor = result.position = caret - width + replacement.size() + 1;
    return result;
}

} // namespace LineEditing
