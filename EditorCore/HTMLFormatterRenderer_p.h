#pragma once

// The formatter's renderer: the tree back to text, one tab per level. Only HTMLFormatter.cpp
// includes this.

#include "HTMLFormatterTree_p.h"

namespace HTMLFormatterDetail {

// ---------------------------------------------------------------------------------------------
// Rendering

// Out is an Output, or a LengthCounter to learn how long the output would be.
template <typename C, typename Out>
class Renderer
{
public:
    Renderer(const C &chars, const Tree &tree, Out &out)
        : m_c(chars), m_nodes(tree.nodes), m_names(tree.names), m_out(out)
    { }

    void run() { render(m_nodes[0].firstChild, 0); }

    // At least the length of the output (the final line feed included), from the tree alone:
    // every character of the text once, and per line that the nodes can make a line feed and its
    // tabs. Reads only the line feeds and braces of code and, with textLineFeeds, the line feeds
    // of text; without, every character of a text may end a line.
    qsizetype lengthBound(qsizetype textUnits, bool textLineFeeds) const
    {
        struct Level
        {
            Pos next;
            qsizetype depth;
        };
        std::vector<Level> levels{{m_nodes[0].firstChild, 0}};
        qsizetype bound = textUnits + 1;
        const auto lines = [&bound](qsizetype count, qsizetype depth) { bound += count * (depth + 1); };
        while (!levels.empty()) {
            const Pos x = levels.back().next;
            const qsizetype depth = levels.back().depth;
            if (x == None) {
                levels.pop_back();
                continue;
            }
            levels.back().next = node(x).nextSibling;
            const Node &n = node(x);
            const qsizetype textLines = n.kind != Kind::Text ? 0
                : textLineFeeds                              ? m_c.lineFeeds(n.from, n.to, false) + 1
                                                             : qsizetype(n.to - n.from) + 1;
            countNodeLines(m_c, n, depth, n.kind == Kind::Raw && (flags(x) & LiteralWhitespace), textLines, lines);
            // Children of an inline or one-line element stay on its line.
            if (n.kind == Kind::Element && !(flags(x) & Inline) && (!n.closed || shouldCascade(x)))
                levels.push_back({n.firstChild, depth + 1});
        }
        return bound;
    }

private:
    // A line under construction from inline content: its leading and trailing trimmable
    // characters are dropped. A lazy piece opens its output line only at its first kept
    // character, so a piece that trims to nothing leaves no line.
    struct Piece
    {
        qsizetype depth = 0;
        bool horizontalOnly = true; // trims horizontal white space, else all white space
        bool lazy = true;
        bool started = false;
        qsizetype keptEnd = 0; // output length up to the last kept character
    };

    struct Frame
    {
        Pos next;     // the next child to render
        Pos runFirst; // the pending run of inline nodes
        Pos runLast;
        Pos element; // whose end tag closes the frame, or None
        qsizetype depth;
    };

    struct InlineFrame
    {
        Pos element;
        Pos next;
    };

    const Node &node(Pos x) const { return m_nodes[x]; }
    std::uint8_t flags(Pos x) const { return m_names[node(x).name].flags; }

    bool joinsRun(Pos x) const { return HTMLFormatterDetail::joinsRun(node(x), m_names); }

    bool shouldCascade(Pos x) const
    {
        if (flags(x) & AlwaysBlock)
            return true;
        for (Pos c = node(x).firstChild; c != None; c = node(c).nextSibling) {
            switch (node(c).kind) {
            case Kind::Comment:
            case Kind::Doctype:
            case Kind::Raw:
                return true;
            case Kind::Php:
                if (node(c).multiline)
                    return true;
                break;
            case Kind::Element:
                if (!(flags(c) & Inline))
                    return true;
                break;
            case Kind::Text:
                break;
            }
        }
        return false;
    }

    // Output lines are joined with line feeds. Empty lines are held back until a non-empty line
    // follows, which drops the empty lines at the end of the output.
    void openLine(qsizetype depth)
    {
        m_out.lineStart();
        for (; m_pendingEmpty > 0; --m_pendingEmpty) {
            m_out.append(u'\n');
            ++m_lines;
        }
        if (m_lines > 0)
            m_out.append(u'\n');
        ++m_lines;
        m_out.fill(u'\t', depth);
    }

    void append(Pos from, Pos to) { m_c.appendTo(m_out, from, to); }

    bool trims(const Piece &p, Pos k) const { return p.horizontalOnly ? m_c.isHorizontal(k) : m_c.isWhite(k); }

    void start(Piece &p)
    {
        p.started = true;
        if (p.lazy)
            openLine(p.depth);
    }

    void endPiece(Piece &p)
    {
        if (p.started)
            m_out.truncate(p.keptEnd);
        p.started = false;
    }

    // Characters none of which is white space.
    void putPlain(Piece &p, Pos from, Pos to)
    {
        if (!p.started)
            start(p);
        append(from, to);
        p.keptEnd = m_out.size();
    }

    void putSpace(Piece &p)
    {
        if (p.started)
            m_out.append(u' ');
    }

    void putVerbatim(Piece &p, Pos from, Pos to)
    {
        if (!p.started) {
            while (from < to && trims(p, from))
                ++from;
            if (from == to)
                return;
            start(p);
        }
        Pos kept = to;
        while (kept > from && trims(p, kept - 1))
            --kept;
        append(from, kept);
        if (kept > from)
            p.keptEnd = m_out.size();
        append(kept, to);
    }

    // Text with every run of white space shrunk to one space; with keepLineFeeds, a line feed
    // instead ends the piece and starts the next.
    void putText(Piece &p, Pos from, Pos to, bool keepLineFeeds)
    {
        Pos k = from;
        while (k < to) {
            const Pos plain = k;
            // Words with one space between them come out as they stand, in one piece.
            while (true) {
                k = m_c.nextWhite(k, to);
                if (k == plain || k + 1 >= to || m_c.unit(k) != u' ' || m_c.isWhite(k + 1))
                    break;
                ++k;
            }
            if (k > plain)
                putPlain(p, plain, k);
            if (k == to)
                break;
            if (keepLineFeeds && m_c.unit(k) == u'\n') {
                endPiece(p);
                ++k;
                continue;
            }
            while (k < to && m_c.isWhite(k) && !(keepLineFeeds && m_c.unit(k) == u'\n'))
                ++k;
            putSpace(p);
        }
    }

    // A node on one line, whatever its kind; elements nest without recursion.
    void putInline(Piece &p, Pos x)
    {
        const Node &n = node(x);
        if (n.kind != Kind::Element) {
            putLeafInline(p, x);
            return;
        }
        m_inline.clear();
        putVerbatim(p, n.from, n.to);
        m_inline.push_back({x, n.firstChild});
        while (!m_inline.empty()) {
            InlineFrame &top = m_inline.back();
            if (top.next == None) {
                const Node &e = node(top.element);
                if (e.closed)
                    putVerbatim(p, e.closeFrom, e.closeTo);
                m_inline.pop_back();
                continue;
            }
            const Pos c = top.next;
            top.next = node(c).nextSibling;
            const Node &child = node(c);
            if (child.kind == Kind::Element) {
                putVerbatim(p, child.from, child.to);
                m_inline.push_back({c, child.firstChild});
            } else {
                putLeafInline(p, c);
            }
        }
    }

    void putLeafInline(Piece &p, Pos x)
    {
        const Node &n = node(x);
        switch (n.kind) {
        case Kind::Text:
            putText(p, n.from, n.to, false);
            break;
        case Kind::Raw:
            putVerbatim(p, n.from, n.closeTo);
            break;
        case Kind::Comment:
        case Kind::Doctype:
        case Kind::Php:
        case Kind::Element:
            putVerbatim(p, n.from, n.to);
            break;
        }
    }

    void flushRun(Frame &f)
    {
        if (f.runFirst == None)
            return;
        const Pos first = f.runFirst;
        const Pos last = f.runLast;
        f.runFirst = f.runLast = None;

        bool blank = true;
        qsizetype lineFeeds = 0;
        for (Pos x = first; blank; x = node(x).nextSibling) {
            const Node &n = node(x);
            if (n.kind != Kind::Text) {
                blank = false;
                break;
            }
            for (Pos k = n.from; k < n.to; ++k) {
                if (!m_c.isWhite(k)) {
                    blank = false;
                    break;
                }
                lineFeeds += m_c.unit(k) == u'\n';
            }
            if (x == last)
                break;
        }
        if (blank) {
            if (lineFeeds >= 2 && m_lines > 0 && m_pendingEmpty == 0)
                m_pendingEmpty = 1;
            return;
        }

        Piece p;
        p.depth = f.depth;
        for (Pos x = first;; x = node(x).nextSibling) {
            const Node &n = node(x);
            if (n.kind == Kind::Text)
                putText(p, n.from, n.to, true);
            else
                putInline(p, x);
            if (x == last)
                break;
        }
        endPiece(p);
    }

    bool isBlank(Pos from, Pos to) const
    {
        for (Pos k = from; k < to; ++k) {
            if (!m_c.isWhite(k))
                return false;
        }
        return true;
    }

    // Code re-indented by its braces, one tab per level below baseDepth. The code is split at
    // line feed code units, so the CR of a CR LF pair stays at the end of its line.
    void reindentCode(Pos from, Pos to, qsizetype baseDepth)
    {
        qsizetype level = 0;
        bool wroteLine = false;
        qsizetype heldEmpty = 0;
        for (Pos s = from;;) {
            const Pos e = m_c.nextLineFeed(s, to);
            const bool carriageReturn = e < to && m_c.unit(e) != u'\n';

            Pos ts = s;
            while (ts < e && m_c.isHorizontal(ts))
                ++ts;
            Pos te = e;
            if (!carriageReturn) {
                while (te > ts && m_c.isHorizontal(te - 1))
                    --te;
            }
            if (ts == te && !carriageReturn) {
                if (wroteLine)
                    ++heldEmpty;
            } else {
                const char16_t first = ts < te ? m_c.unit(ts) : char16_t(0);
                const qsizetype dedent = (first == u'}' || first == u')' || first == u']') ? -1 : 0;
                m_pendingEmpty += heldEmpty;
                heldEmpty = 0;
                wroteLine = true;
                openLine(baseDepth + std::max<qsizetype>(level + dedent, 0));
                append(ts, te);
                if (carriageReturn)
                    m_out.append(u'\r');
                level = std::max<qsizetype>(level + braceDelta(ts, te), 0);
            }
            if (e >= to)
                break;
            s = e + 1;
        }
    }

    qsizetype braceDelta(Pos from, Pos to) const
    {
        // The units that can change the count; the others are skipped in a tight loop.
        static constexpr std::array<bool, 128> marks = [] {
            std::array<bool, 128> t{};
            for (const char c : {'"', '\'', '`', '\\', '/', '{', '}'})
                t[std::size_t(c)] = true;
            return t;
        }();
        qsizetype delta = 0;
        char16_t quote = 0;
        for (Pos k = m_c.nextMarked(from, to, marks); k < to; k = m_c.nextMarked(k + 1, to, marks)) {
            const char16_t u = m_c.unit(k);
            if (quote) {
                if (u == u'\\')
                    ++k;
                else if (u == quote)
                    quote = 0;
            } else if (u == u'"' || u == u'\'' || u == u'`') {
                quote = u;
            } else if (u == u'/' && k + 1 < to && m_c.unit(k + 1) == u'/') {
                break;
            } else if (u == u'{') {
                ++delta;
            } else if (u == u'}') {
                --delta;
            }
        }
        return delta;
    }

    // Renders a block node; an element whose children follow on their own lines pushes a frame.
    void renderBlock(Pos x, qsizetype depth)
    {
        const Node &n = node(x);
        switch (n.kind) {
        case Kind::Comment:
        case Kind::Doctype:
            openLine(depth);
            append(n.from, n.to);
            break;
        case Kind::Php:
            reindentCode(n.from, n.to, depth);
            break;
        case Kind::Raw:
            openLine(depth);
            if (flags(x) & LiteralWhitespace) {
                append(n.from, n.closeTo);
            } else if (isBlank(n.to, n.closeFrom)) {
                append(n.from, n.to);
                append(n.closeFrom, n.closeTo);
            } else {
                append(n.from, n.to);
                reindentCode(n.to, n.closeFrom, depth + 1);
                openLine(depth);
                append(n.closeFrom, n.closeTo);
            }
            break;
        case Kind::Element:
            openLine(depth);
            append(n.from, n.to);
            if (!n.closed) {
                if (n.firstChild != None)
                    m_frames.push_back({n.firstChild, None, None, None, depth + 1});
            } else if (shouldCascade(x)) {
                m_frames.push_back({n.firstChild, None, None, x, depth + 1});
            } else {
                Piece p;
                p.horizontalOnly = false;
                p.lazy = false;
                p.keptEnd = m_out.size();
                for (Pos c = n.firstChild; c != None; c = node(c).nextSibling)
                    putInline(p, c);
                endPiece(p);
                append(n.closeFrom, n.closeTo);
            }
            break;
        case Kind::Text: // text always joins a run
            break;
        }
    }

    void render(Pos first, qsizetype depth)
    {
        m_frames.push_back({first, None, None, None, depth});
        while (!m_frames.empty() && !m_out.stopped()) {
            Frame &f = m_frames.back();
            if (f.next == None) {
                flushRun(f);
                const Pos element = f.element;
                const qsizetype elementDepth = f.depth - 1;
                m_frames.pop_back();
                if (element != None) {
                    openLine(elementDepth);
                    append(node(element).closeFrom, node(element).closeTo);
                }
                continue;
            }
            const Pos x = f.next;
            f.next = node(x).nextSibling;
            if (joinsRun(x)) {
                if (f.runFirst == None)
                    f.runFirst = x;
                f.runLast = x;
                continue;
            }
            flushRun(f);
            renderBlock(x, f.depth); // may push a frame: f is not used after this
        }
    }

    const C &m_c;
    const NodeStore &m_nodes;
    const std::vector<NameInfo> &m_names;
    Out &m_out;
    qsizetype m_lines = 0;
    qsizetype m_pendingEmpty = 0;
    std::vector<Frame> m_frames;
    std::vector<InlineFrame> m_inline;
};

} // namespace HTMLFormatterDetail
