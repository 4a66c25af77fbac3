/*
 * Turns a short typed abbreviation such as "ul>li.x$*3" into HTML text with stops for the caret.
 * Parser reads it into a tree of Node as written, namesAreKnown vets the names, instantiate
 * resolves copies, numbers and implied names into a tree of Element, and Writer prints that tree
 * and notes the stops. expandMarkup and wrapMarkup run this chain on bare strings; wrapping also
 * sets the bare-star counts before instantiate and puts the content in after it. expandAt and
 * wrapAt work on a source text: they tokenize what lies before the position, find the indentation
 * and the parent element there, and fill in the range to replace. A step that cannot go on yields
 * std::nullopt, and no partial expansion is returned.
 */
#include "Abbreviations.h"

#include "EditorCore/DocumentTemplate.h"
#include "EditorCore/IndentationEngine.h"
#include "HTMLFormatterTree_p.h"
#include "OpenElements_p.h"

#include <QSet>

#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// ---------------------------------------------------------------------------------------------
// The parsed abbreviation

struct Attribute
{
    QString name;
    QString value;
    bool hasValue = false;
};

// One item as written, with counts not yet applied and "$" still in its strings. A group uses only
// its children and the multiplier fields, and a text-only item only its text.
struct Node
{
    QString name; // empty: implied by the parent
    QString id;
    QStringList classes;
    QList<Attribute> attributes;
    QString text;
    bool textOnly = false; // "{text}" alone: a piece of text, no element
    bool group = false;
    // Tells "li*1" from "li": an item without a star takes the number of the copy around it, so in
    // "ul*2>li.n$" the two li get n1 and n2.
    bool multiplied = false;
    bool bareStar = false; // "*" without a count (wrapping: one copy per line)
    int count = 1;
    // The number after "@", the lowest one the copies get; with countsDown the last copy has it.
    int first = 1;
    bool countsDown = false;
    std::vector<Node> children;
};

// These characters also end a plain word. '@' is not among them, so an '@' after a class or id
// belongs to that word.
bool isOperator(QChar c)
{
    return c == u'>' || c == u'+' || c == u'^' || c == u'(' || c == u')' || c == u'*';
}

// '$' counts as part of a name so that "h$*3" reads as one name. The null character that peek()
// returns at the end is in neither set, which ends the loops there.
bool isNameCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == u'-' || c == u':' || c == u'_' || c == u'$';
}

// Reads an abbreviation by recursive descent; any fault makes the whole of it invalid.
class Parser
{
public:
    // Keeps a view, so the source has to outlive the parser.
    explicit Parser(QStringView source) : m_s(source) { }

    // sequence() also returns at a ')', so the position is compared with the end: a stray one, as
    // in "p)", makes the abbreviation invalid. After a failure `roots` may hold part of the tree.
    bool parse(std::vector<Node> &roots) { return sequence(roots, 0) && m_p == m_s.size(); }

private:
    bool atEnd() const { return m_p >= m_s.size(); }
    QChar peek() const { return atEnd() ? QChar() : m_s[m_p]; }

    bool sequence(std::vector<Node> &out, int depth)
    {
        // Depth counts open parentheses, the only thing that makes the parser recurse; '>' goes
        // down through `levels` instead.
        if (depth > 64)
            return false;
        // The lists from the outermost to the one that takes the next item. Appending to a list
        // may move its nodes, and with them their `children`, but no pointer to those is left by
        // then: '^' pops the deeper levels before the next item is appended to a list further up.
        std::vector<std::vector<Node> *> levels{&out};
        for (;;) {
            Node node;
            if (!item(node, depth))
                return false;
            levels.back()->push_back(std::move(node));
            if (atEnd() || peek() == u')')
                return true;
            // A separator has to be followed by an item: after "ul>" the next item() finds nothing
            // to read and fails.
            const QChar op = m_s[m_p++];
            if (op == u'>') {
                Node &last = levels.back()->back();
                // Neither a group nor a bare text is an element, so "(a+b)>c" and "{x}>b" are
                // invalid.
                if (last.group || last.textOnly)
                    return false;
                levels.push_back(&last.children);
            } else if (op == u'^') {
                // Each '^' climbs one level and those beyond the top are ignored: "div>p^^ul" puts
                // ul beside div, as a single '^' does.
                for (;;) {
                    if (levels.size() > 1)
                        levels.pop_back();
                    if (peek() != u'^')
                        break;
                    ++m_p;
                }
            } else if (op != u'+') {
                return false;
            }
        }
    }

    // Reads either a parenthesised group or a name followed by any mix of "#id", ".class",
    // "[attributes]" and "{text}", then the multiplier.
    bool item(Node &node, int depth)
    {
        if (peek() == u'(') {
            ++m_p;
            node.group = true;
            // The inner sequence stops in front of the ')' without taking it, so a missing one is
            // noticed here.
            if (!sequence(node.children, depth + 1) || peek() != u')')
                return false;
            ++m_p;
            return multiplier(node);
        }
        const qsizetype nameStart = m_p;
        while (!atEnd() && isNameCharacter(peek()))
            ++m_p;
        node.name = m_s.sliced(nameStart, m_p - nameStart).toString();
        // "1a", "-x" and "$x" are refused; a digit or '$' may only follow a letter.
        if (!node.name.isEmpty() && !node.name.front().isLetter())
            return false;
        // `anything` demands at least one part, while `onlyText` stays true as long as neither a
        // name nor an id, class or attribute list was seen. Thus ".x{a}" is an element with an
        // implied name and "{a}" a bare text.
        bool anything = !node.name.isEmpty();
        bool onlyText = node.name.isEmpty();
        for (;;) {
            const QChar c = peek();
            if (c == u'#' || c == u'.') {
                ++m_p;
                const QString word = plainWord();
                if (word.isEmpty())
                    return false;
                if (c == u'#')
                    node.id = word;
                else
                    node.classes.append(word);
                onlyText = false;
            } else if (c == u'[') {
                ++m_p;
                if (!attributes(node))
                    return false;
                onlyText = false;
            } else if (c == u'{') {
                // The first '}' ends the text, so braces do not nest. Several texts on one item
                // are joined: "p{a}{b}" holds "ab".
                const qsizetype close = m_s.indexOf(u'}', m_p + 1);
                if (close < 0)
                    return false;
                node.text += m_s.sliced(m_p + 1, close - m_p - 1);
                m_p = close + 1;
            } else {
                break;
            }
            anything = true;
        }
        if (!anything)
            return false;
        node.textOnly = onlyText;
        // A bare text takes no multiplier. The star of "{x}*2" stays unread, and sequence() then
        // refuses it as a separator.
        return node.textOnly || multiplier(node);
    }

    QString plainWord()
    {
        const qsizetype start = m_p;
        while (!atEnd()) {
            const QChar c = peek();
            if (isOperator(c) || c == u'#' || c == u'.' || c == u'[' || c == u'{' || c.isSpace() || c == u']'
                || c == u'}')
                break;
            ++m_p;
        }
        return m_s.sliced(start, m_p - start).toString();
    }

    // Starts behind the '[' and takes the closing ']' too. Only blanks separate attributes; a tab
    // or line break leaves an empty name and fails.
    bool attributes(Node &node)
    {
        for (;;) {
            while (peek() == u' ')
                ++m_p;
            if (atEnd())
                return false;
            if (peek() == u']') {
                ++m_p;
                return true;
            }
            Attribute attribute;
            const qsizetype start = m_p;
            while (!atEnd() && !peek().isSpace() && peek() != u'=' && peek() != u']' && peek() != u'"'
                   && peek() != u'\'')
                ++m_p;
            attribute.name = m_s.sliced(start, m_p - start).toString();
            if (attribute.name.isEmpty())
                return false;
            if (peek() == u'=') {
                ++m_p;
                // Set even when nothing follows the '=': "[alt=]" is written as alt="" with a stop
                // between the quotes, "[disabled]" as the bare name.
                attribute.hasValue = true;
                const QChar quote = peek();
                if (quote == u'"' || quote == u'\'') {
                    const qsizetype close = m_s.indexOf(quote, m_p + 1);
                    if (close < 0)
                        return false;
                    attribute.value = m_s.sliced(m_p + 1, close - m_p - 1).toString();
                    m_p = close + 1;
                } else {
                    const qsizetype from = m_p;
                    while (!atEnd() && !peek().isSpace() && peek() != u']')
                        ++m_p;
                    attribute.value = m_s.sliced(from, m_p - from).toString();
                }
            }
            node.attributes.append(attribute);
        }
    }

    // Takes at most five digits, which fit an int, and fails when a sixth follows instead of
    // splitting the number.
    bool number(int &value)
    {
        const qsizetype start = m_p;
        while (!atEnd() && peek().isDigit() && m_p - start < 5)
            ++m_p;
        if (m_p == start)
            return false;
        value = m_s.sliced(start, m_p - start).toInt();
        return !(!atEnd() && peek().isDigit());
    }

    // The multiplier is optional, so a missing star is a success. "*3@5" numbers the copies 5, 6,
    // 7 and "*3@-" numbers them 3, 2, 1.
    bool multiplier(Node &node)
    {
        if (peek() != u'*')
            return true;
        ++m_p;
        node.multiplied = true;
        if (peek().isDigit()) {
            if (!number(node.count) || node.count < 1 || node.count > 1000)
                return false;
        } else {
            // The count stays at 1 unless wrapping sets it to the number of lines.
            node.bareStar = true;
        }
        if (peek() == u'@') {
            ++m_p;
            if (peek() == u'-') {
                ++m_p;
                node.countsDown = true;
            }
            // Without digits after "@" or "@-" the first number remains 1.
            if (peek().isDigit() && !number(node.first))
                return false;
        }
        return true;
    }

    QStringView m_s;
    // The next character to read; moves only forward.
    qsizetype m_p = 0;
};

// Every element name known or custom, over the whole tree.
bool namesAreKnown(const std::vector<Node> &nodes)
{
    for (const Node &n : nodes) {
        // A numbered name ("h$") as its first copy names it.
        const QString name = QString(n.name).replace(u'$', u'1').toLower();
        // Implied names, groups and texts have no name and pass. A hyphen is enough for a custom
        // element. Since each '$' becomes a '1', "h$" is tested as "h1" and passes, while "h$$" is
        // tested as "h11" and fails.
        if (!name.isEmpty() && !Abbreviations::isKnownElement(name) && !name.contains(u'-'))
            return false;
        if (!namesAreKnown(n.children))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The elements an abbreviation stands for, with names and numbers resolved

struct Element
{
    QString name; // empty: a piece of text
    QList<Attribute> attributes;
    // Writer prints this only when `name` is empty. A named element carries its text as its first
    // child as well, and that child is what gets printed.
    QString text;
    int copy = -1; // of a bare-star node: which copy
    std::vector<Element> children;
};

bool isInline(const QString &name)
{
    // A piece of text has no name and counts as inline.
    return name.isEmpty() || (HTMLFormatterDetail::flagsOf(name.toStdU16String()) & HTMLFormatterDetail::Inline);
}

// Chooses the element for an item without a name, so "ul>.x" gives an li and "tr>.x" a td. The
// parent may be written in any case.
QString impliedName(QStringView parent)
{
    const QString p = parent.toString().toLower();
    if (p == u"ul" || p == u"ol" || p == u"menu")
        return u"li"_s;
    if (p == u"tr")
        return u"td"_s;
    if (p == u"table" || p == u"tbody" || p == u"thead" || p == u"tfoot")
        return u"tr"_s;
    if (p == u"select" || p == u"optgroup" || p == u"datalist")
        return u"option"_s;
    if (p == u"colgroup")
        return u"col"_s;
    if (p == u"map")
        return u"area"_s;
    if (p == u"audio" || p == u"video" || p == u"picture")
        return u"source"_s;
    if (p == u"dl")
        return u"dt"_s;
    // Stands after the special parents so that their own answer wins whatever their flags are. The
    // test for an empty parent matters because isInline() holds for the empty name: without it
    // ".x" at the top would become a span instead of a div.
    if (!p.isEmpty() && isInline(p))
        return u"span"_s;
    return u"div"_s;
}

// The attributes an element is written with when the abbreviation names none of them.
QList<Attribute> defaultAttributes(const QString &name)
{
    // Marked as having a value so that the writer prints href="" and leaves a stop between the
    // quotes.
    const auto empty = [](const QString &n) { return Attribute{n, QString(), true}; };
    if (name == u"a")
        return {empty(u"href"_s)};
    if (name == u"img")
        return {empty(u"src"_s), empty(u"alt"_s)};
    if (name == u"link")
        return {{u"rel"_s, u"stylesheet"_s, true}, empty(u"href"_s)};
    if (name == u"input")
        return {{u"type"_s, u"text"_s, true}};
    if (name == u"form")
        return {empty(u"action"_s)};
    if (name == u"label")
        return {empty(u"for"_s)};
    if (name == u"iframe" || name == u"script" || name == u"source" || name == u"embed")
        return name == u"script" ? QList<Attribute>{} : QList<Attribute>{empty(u"src"_s)};
    if (name == u"area")
        return {empty(u"shape"_s), empty(u"coords"_s), empty(u"href"_s), empty(u"alt"_s)};
    return {};
}

// "$" runs replaced by the copy's number, "$$" padded to two digits and so on.
QString numbered(const QString &s, int number)
{
    if (!s.contains(u'$'))
        return s;
    QString out;
    for (qsizetype i = 0; i < s.size();) {
        if (s[i] != u'$') {
            out += s[i++];
            continue;
        }
        qsizetype run = 0;
        while (i < s.size() && s[i] == u'$') {
            ++run;
            ++i;
        }
        // Pads but never shortens: "$$" gives "07" for 7 and "123" for 123. Separate runs in one
        // string all get the same number.
        out += QString::number(number).rightJustified(run, u'0');
    }
    return out;
}

// Appends the copies of `node` to `out`. `parent` is the resolved name of the element around it,
// for implied names, and `number` the one that an item without its own star passes on.
void instantiate(const Node &node, QStringView parent, int number, std::vector<Element> &out)
{
    for (int i = 0; i < node.count; ++i) {
        // For "*3@5" this gives 5, 6, 7; for "*3@-5" it gives 5 + 3 - 1 - i, that is 7, 6, 5.
        const int n = !node.multiplied ? number : node.countsDown ? node.first + node.count - 1 - i : node.first + i;
        if (node.group) {
            // A group leaves no element of its own: its children go straight into the surrounding
            // list, under the same parent, and carry the group's copy number.
            for (const Node &child : node.children)
                instantiate(child, parent, n, out);
            continue;
        }
        Element e;
        e.text = numbered(node.text, n);
        // Counts from 0 whatever number "@" asks for, since distributeLines uses it as an index
        // into the lines.
        e.copy = node.bareStar ? i : -1;
        if (node.textOnly) {
            out.push_back(std::move(e));
            continue;
        }
        e.name = node.name.isEmpty() ? impliedName(parent) : numbered(node.name, n);
        QList<Attribute> given;
        // Collected in the order id, class, then the bracketed attributes as written; "$" is
        // resolved in the values but not in the attribute names.
        if (!node.id.isEmpty())
            given.append({u"id"_s, numbered(node.id, n), true});
        if (!node.classes.isEmpty()) {
            QStringList classes;
            for (const QString &c : node.classes)
                classes.append(numbered(c, n));
            given.append({u"class"_s, classes.join(u' '), true});
        }
        for (const Attribute &a : node.attributes)
            given.append({a.name, numbered(a.value, n), a.hasValue});
        // The defaults first, in their order, each replaced by a given attribute of its name.
        for (const Attribute &d : defaultAttributes(e.name.toLower())) {
            // For "a.x[href=y]" the given list is class, href. The default href finds the given
            // one, moves it to the front and takes it out of the list, and the result is href="y"
            // class="x". Without the erase it would be written twice.
            const auto it =
                std::find_if(given.begin(), given.end(), [&](const Attribute &a) { return a.name == d.name; });
            if (it == given.end()) {
                e.attributes.append(d);
            } else {
                e.attributes.append(*it);
                given.erase(it);
            }
        }
        e.attributes += given;
        // The text goes in before the children, so "p{Hi }>b" prints "Hi " ahead of the b element.
        if (!e.text.isEmpty())
            e.children.push_back(Element{QString(), {}, e.text, -1, {}});
        // Children see the resolved name, which may itself have been implied, and inherit this
        // copy's number.
        for (const Node &child : node.children)
            instantiate(child, e.name, n, e.children);
        out.push_back(std::move(e));
    }
}

// The innermost, last element of `e`: where wrapped content goes.
Element &innermost(Element &e)
{
    // Goes from the last child backwards, passing over texts and void elements, which cannot hold
    // content: in "li>a+br" the content goes into the a. `e` itself is the answer when no child
    // qualifies.
    for (auto it = e.children.rbegin(); it != e.children.rend(); ++it) {
        if (!it->name.isEmpty() && !IndentationEngine::isVoidElement(it->name))
            return innermost(*it);
    }
    return e;
}

void putContent(Element &e, const QString &content)
{
    innermost(e).children.push_back(Element{QString(), {}, content, -1, {}});
}

// Puts each line into the copy of the bare-star element it belongs to; false when there is none.
bool distributeLines(std::vector<Element> &elements, const QStringList &lines)
{
    // A filled copy is not searched further, so with "ul*>li*" only the ul copies take lines.
    // Copies below a plain multiplier each get the full set: "div*2>p*" repeats all lines in both
    // div elements.
    bool found = false;
    for (Element &e : elements) {
        if (e.copy >= 0 && e.copy < lines.size()) {
            putContent(e, lines[e.copy]);
            found = true;
        } else if (distributeLines(e.children, lines)) {
            found = true;
        }
    }
    return found;
}

// Has to run before instantiate, which reads the counts. It reaches starred groups and nested
// items too.
void setBareStarCount(std::vector<Node> &nodes, int count)
{
    for (Node &n : nodes) {
        if (n.bareStar)
            n.count = count;
        setBareStarCount(n.children, count);
    }
}

// ---------------------------------------------------------------------------------------------
// Writing the elements out

class Writer
{
public:
    explicit Writer(QStringView indentation) : m_indentation(indentation) { }

    // The elements one after another: block ones each on a line of its own, inline ones next
    // to each other. A nested sequence begins on a new line, the top one where the text is.
    void sequence(const std::vector<Element> &elements, int depth, bool atTop)
    {
        bool first = true;
        bool previousInline = false;
        for (const Element &e : elements) {
            // A text with line breaks is treated like a block element although it has no name.
            const bool inlineHere = isInline(e.name) && !e.text.contains(u'\n');
            // The first element starts a new line unless it is at the top; a later one stays on
            // the line only when it and its predecessor are both inline.
            if (first ? !atTop : !(inlineHere && previousInline))
                newLine(depth);
            element(e, depth);
            first = false;
            previousInline = inlineHere;
        }
    }

    void element(const Element &e, int depth)
    {
        if (e.name.isEmpty()) {
            text(e.text, depth);
            return;
        }
        m_out += u'<' + e.name;
        for (const Attribute &a : e.attributes) {
            m_out += u' ' + a.name;
            if (!a.hasValue && !a.name.isEmpty())
                continue;
            m_out += u"=\""_s;
            // The stop is the offset just behind the opening quote. Output only grows, so the
            // stops come out in ascending order.
            if (a.value.isEmpty())
                m_stops.append(m_out.size());
            m_out += a.value + u'"';
        }
        m_out += u'>';
        // A void element has neither content nor an end tag, so it gets no stop between tags
        // either.
        if (IndentationEngine::isVoidElement(e.name))
            return;
        // One block child or one text of several lines is enough to put the content on lines of
        // its own, one level deeper, with the end tag back at this depth. Otherwise everything
        // stays on one line.
        const bool cascades = std::any_of(e.children.begin(), e.children.end(),
                                          [](const Element &c) { return !isInline(c.name) || c.text.contains(u'\n'); });
        if (e.children.empty()) {
            // An empty element gets its stop between the start and the end tag.
            m_stops.append(m_out.size());
        } else if (cascades) {
            sequence(e.children, depth + 1, false);
            newLine(depth);
        } else {
            for (const Element &c : e.children)
                element(c, depth);
        }
        m_out += u"</"_s + e.name + u'>';
    }

    // Moves the text out, so it can be taken once; the stops are kept apart and do not depend on
    // the order of the two calls.
    QString take() { return std::move(m_out); }
    QList<qsizetype> stops() const { return m_stops; }

private:
    void text(const QString &t, int depth)
    {
        if (!t.contains(u'\n')) {
            m_out += t;
            return;
        }
        const QStringList lines = t.split(u'\n');
        // The first line continues where the output stands; each later one gets the full
        // indentation, blank ones included.
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                newLine(depth);
            m_out += lines[i];
        }
    }

    void newLine(int depth)
    {
        // The indentation of the line being edited comes first, then one tab for each level.
        m_out.append(u'\n').append(m_indentation);
        m_out += QString(depth, u'\t');
    }

    QStringView m_indentation;
    QString m_out;
    QList<qsizetype> m_stops;
};

std::optional<AbbreviationExpansion> write(std::vector<Element> &elements, QStringView abbreviation,
                                           QStringView indentation)
{
    Writer writer(indentation);
    writer.sequence(elements, 0, true);
    AbbreviationExpansion result;
    // Assumes that the abbreviation itself is what gets replaced; wrapping overrides this. The
    // start is left to the callers that know the text.
    result.length = abbreviation.size();
    result.stops = writer.stops();
    result.text = writer.take();
    return result;
}

std::optional<std::vector<Node>> parse(QStringView abbreviation)
{
    std::vector<Node> roots;
    // Syntax comes before names: the names are looked at only once the whole string has been read.
    if (abbreviation.isEmpty() || !Parser(abbreviation).parse(roots) || !namesAreKnown(roots))
        return std::nullopt;
    return roots;
}

std::optional<AbbreviationExpansion> documentSkeleton(QStringView indentation)
{
    QString text = DocumentTemplate::newHTML();
    text.chop(1); // the text after the abbreviation keeps its own line
    // The start of the first empty line of the template, one past the first of the two line
    // breaks. Two tabs are put there and the caret stops behind them.
    const qsizetype bodyLine = text.indexOf(u"\n\n") + 1;
    text.insert(bodyLine, u"\t\t"_s);
    AbbreviationExpansion result;
    result.length = 1;
    result.stops = {bodyLine + 2};
    if (!indentation.isEmpty()) {
        // Every line below the first takes the line's indentation, the stop moving with it.
        const qsizetype linesBefore = text.first(bodyLine).count(u'\n');
        // Worked out before the replacement below, while bodyLine still fits the text. With
        // bodyLine 100, six line breaks before it and an indentation of 4 characters, the stop
        // moves from 102 to 126.
        result.stops = {bodyLine + 2 + linesBefore * indentation.size()};
        text.replace(u'\n', u"\n"_s + indentation.toString());
    }
    result.text = std::move(text);
    return result;
}

// The spaces and tabs that begin the line of `position`, up to the position at most.
QStringView indentationBefore(QStringView text, qsizetype position)
{
    // On the first line lastIndexOf gives -1, which makes the line start 0.
    const qsizetype lineStart = text.first(position).lastIndexOf(u'\n') + 1;
    qsizetype end = lineStart;
    while (end < position && (text[end] == u' ' || text[end] == u'\t'))
        ++end;
    return text.sliced(lineStart, end - lineStart);
}

bool isAbbreviationCharacter(QChar c)
{
    // Brackets, braces, quotes and '=' are missing because markupStart jumps over a bracketed part
    // as a whole.
    return isNameCharacter(c) || isOperator(c) || c == u'#' || c == u'.' || c == u'@' || c == u'!';
}

// Where the markup abbreviation that ends at `caret` begins: back over its characters (any
// inside brackets and braces), never before `floor`. -1 when there is none.
qsizetype markupStart(QStringView text, qsizetype caret, qsizetype floor)
{
    qsizetype p = caret;
    while (p > floor) {
        const QChar c = text[p - 1];
        if (c == u']' || c == u'}') {
            // Jumps to the nearest opening partner on the left, so that blanks and quotes inside
            // are accepted, as in a[title="x y"]. A partner before `floor` or a line break in
            // between means there is no abbreviation.
            const qsizetype open = text.lastIndexOf(c == u']' ? u'[' : u'{', p - 2);
            if (open < floor || text.sliced(open, p - open).contains(u'\n'))
                return -1;
            p = open;
        } else if (isAbbreviationCharacter(c)) {
            --p;
        } else {
            break;
        }
    }
    // White space has to precede the abbreviation unless it begins at `floor`: "x,p" gives
    // nothing, while a "p" directly behind a tag that ends at `floor` is taken.
    if (p == caret || (p > floor && !text[p - 1].isSpace()))
        return -1;
    return p;
}

} // namespace

namespace Abbreviations {

// Compares exactly with lower-case names, so callers lower the case first, as namesAreKnown does.
// The set is built on the first call and kept.
bool isKnownElement(QStringView name)
{
    static const QSet<QString> names = [] {
        QSet<QString> set;
        for (const char *n :
             {"a",       "abbr",     "address",    "area",       "article",  "aside",    "audio",    "b",
              "base",    "bdi",      "bdo",        "blockquote", "body",     "br",       "button",   "canvas",
              "caption", "cite",     "code",       "col",        "colgroup", "data",     "datalist", "dd",
              "del",     "details",  "dfn",        "dialog",     "div",      "dl",       "dt",       "em",
              "embed",   "fieldset", "figcaption", "figure",     "footer",   "form",     "h1",       "h2",
              "h3",      "h4",       "h5",         "h6",         "head",     "header",   "hgroup",   "hr",
              "html",    "i",        "iframe",     "img",        "input",    "ins",      "kbd",      "label",
              "legend",  "li",       "link",       "main",       "map",      "mark",     "menu",     "meta",
              "meter",   "nav",      "noscript",   "object",     "ol",       "optgroup", "option",   "output",
              "p",       "param",    "picture",    "pre",        "progress", "q",        "rp",       "rt",
              "ruby",    "s",        "samp",       "script",     "search",   "section",  "select",   "slot",
              "small",   "source",   "span",       "strong",     "style",    "sub",      "summary",  "sup",
              "table",   "tbody",    "td",         "template",   "textarea", "tfoot",    "th",       "thead",
              "time",    "title",    "tr",         "track",      "u",        "ul",       "var",      "video",
              "wbr",     "svg",      "math"})
            set.insert(QString::fromLatin1(n));
        return set;
    }();
    return names.contains(name.toString());
}

std::optional<AbbreviationExpansion> expandMarkup(QStringView abbreviation, QStringView indentation, QStringView parent)
{
    // Handled ahead of the parser, which has no item beginning with '!' and would refuse it.
    if (abbreviation == u"!")
        return documentSkeleton(indentation);
    const std::optional<std::vector<Node>> roots = parse(abbreviation);
    if (!roots)
        return std::nullopt;
    std::vector<Element> elements;
    // The number outside any star is 1, so a lone "h$" becomes h1.
    for (const Node &n : *roots)
        instantiate(n, parent, 1, elements);
    return write(elements, abbreviation, indentation);
}

std::optional<AbbreviationExpansion> wrapMarkup(QStringView abbreviation, QStringView content, QStringView indentation,
                                                QStringView parent)
{
    std::optional<std::vector<Node>> roots = parse(abbreviation);
    if (!roots)
        return std::nullopt;
    QStringList lines;
    for (const QStringView line : content.split(u'\n')) {
        // Blank lines get no copy: three lines of which one is blank make two copies, each with
        // its line trimmed.
        if (!line.trimmed().isEmpty())
            lines.append(line.trimmed().toString());
    }
    // At least 1, so that blank content still gives one empty copy.
    setBareStarCount(*roots, int(std::max<qsizetype>(lines.size(), 1)));
    std::vector<Element> elements;
    for (const Node &n : *roots)
        instantiate(n, parent, 1, elements);
    // Guards elements.back() below.
    if (elements.empty())
        return std::nullopt;
    // False means that no bare star took the lines, so the content goes in as one piece.
    if (!lines.isEmpty() && !distributeLines(elements, lines)) {
        // The whole content, its common indentation taken off, into the last element.
        QStringList kept = content.toString().split(u'\n');
        while (!kept.isEmpty() && kept.constLast().trimmed().isEmpty())
            kept.removeLast();
        while (!kept.isEmpty() && kept.constFirst().trimmed().isEmpty())
            kept.removeFirst();
        // -1 stands for "no line measured yet". Leads of 4 and 8 give 4, so the second line keeps
        // 4 of its own. Blank lines are passed over, or an empty one would bring the result down
        // to 0.
        qsizetype common = -1;
        for (const QString &line : kept) {
            if (line.trimmed().isEmpty())
                continue;
            qsizetype lead = 0;
            while (lead < line.size() && (line[lead] == u' ' || line[lead] == u'\t'))
                ++lead;
            common = common < 0 ? lead : std::min(common, lead);
        }
        for (QString &line : kept)
            line = line.mid(std::max<qsizetype>(common, 0));
        // If several lines remain, Writer gives this text lines of its own and indents each
        // afresh, which is why the common indentation had to go.
        putContent(elements.back(), kept.join(u'\n'));
    }
    std::optional<AbbreviationExpansion> result = write(elements, abbreviation, indentation);
    // The content's place in a text is not known here; wrapAt sets the range.
    if (result)
        result->length = 0;
    return result;
}

std::optional<AbbreviationExpansion> expandAt(QStringView text, qsizetype caret, SourceLanguage file)
{
    // Tab after white space (indenting, the usual case) reads nothing of the text before it.
    if (caret <= 0 || caret > text.size() || file == SourceLanguage::JavaScript || text[caret - 1].isSpace())
        return std::nullopt;
    const QStringView before = text.first(caret);
    const qsizetype lineStart = before.lastIndexOf(u'\n') + 1;
    const QStringView indentation = indentationBefore(text, caret);
    SyntaxEnd end;
    // Only the text up to the caret is read, so `end` describes the state at the caret and the
    // last span is the nearest one before it.
    const QList<SyntaxSpan> spans = SyntaxTokenizer::tokenize(before, startContext(file), &end);
    if (end.open)
        return std::nullopt;
    if (end.context == SyntaxContext::Style) {
        qsizetype start = caret;
        while (start > lineStart
               && (text[start - 1].isLetterOrNumber() || text[start - 1] == u'#' || text[start - 1] == u'.'
                   || text[start - 1] == u'-' || text[start - 1] == u'!'))
            --start;
        // The first thing of a declaration: after '{' or ';', white space between.
        qsizetype q = start;
        while (q > 0 && text[q - 1].isSpace())
            --q;
        // In "a { m10" the character before the word is '{' and the word is tried; in "color: m10"
        // it is ':' and nothing expands. The white space passed over may include line breaks.
        if (start == caret || q == 0 || (text[q - 1] != u'{' && text[q - 1] != u';'))
            return std::nullopt;
        std::optional<AbbreviationExpansion> result = expandStyle(text.sliced(start, caret - start));
        if (result)
            result->start = start;
        return result;
    }
    if (end.context != SyntaxContext::Html)
        return std::nullopt;
    // Never reaching back into a tag, comment or anything else coloured.
    const qsizetype floor = spans.isEmpty() ? 0 : qsizetype(spans.constLast().location + spans.constLast().length);
    // The line start is a second limit, which keeps the abbreviation on the caret's own line.
    const qsizetype start = markupStart(text, caret, std::max(floor, lineStart));
    if (start < 0)
        return std::nullopt;
    // Decides the implied names: inside an open ul, ".x" becomes an li. Without an open element
    // the parent is empty and it becomes a div.
    const std::optional<OpenElement> parent = innermostOpenElement(before, spans);
    std::optional<AbbreviationExpansion> result = expandMarkup(text.sliced(start, caret - start), indentation,
                                                               parent ? QStringView(parent->name) : QStringView());
    if (result)
        result->start = start;
    return result;
}

std::optional<AbbreviationExpansion> wrapAt(QStringView text, qsizetype from, qsizetype to, QStringView abbreviation,
                                            SourceLanguage file)
{
    // An empty range is allowed; it wraps nothing and leaves the elements empty.
    if (from < 0 || from > to || to > text.size() || file == SourceLanguage::JavaScript)
        return std::nullopt;
    const QStringView before = text.first(from);
    SyntaxEnd end;
    const QList<SyntaxSpan> spans = SyntaxTokenizer::tokenize(before, startContext(file), &end);
    // The state is tested at `from` only; the selected text itself is not tokenized.
    if (end.open || end.context != SyntaxContext::Html)
        return std::nullopt;
    const std::optional<OpenElement> parent = innermostOpenElement(before, spans);
    std::optional<AbbreviationExpansion> result =
        wrapMarkup(abbreviation.trimmed(), text.sliced(from, to - from), indentationBefore(text, from),
                   parent ? QStringView(parent->name) : QStringView());
    if (result) {
        // The whole selection is replaced, as the new text already contains its content.
        result->start = from;
        result->length = to - from;
    }
    return result;
}

} // namespace Abbreviations
