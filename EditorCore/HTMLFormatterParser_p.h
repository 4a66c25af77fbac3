#pragma once

// The formatter's parser: characters to a light tree of nodes. Only HTMLFormatter.cpp includes
// this.

#include "HTMLFormatterTree_p.h"
#include "MarkupElements.h"

namespace HTMLFormatterDetail {

template <typename C>
class Parser
{
public:
    // Builds the tree into `tree`, which is cleared first (its memory is reused).
    Parser(const C &chars, Tree &tree) : m_c(chars), m_n(chars.size()), m_tree(tree), m_noGreaterFrom(chars.size()) { }

    void run()
    {
        m_tree.clear();
        m_tree.nodes.push_back(Node{.kind = Kind::Element});
        m_tree.names.push_back({});
        m_nameTexts.emplace_back();
        m_topOpen.push_back(None);
        m_stack.push_back({0, None, None});
        m_packedIds.assign(256, {});

        Pos k = 0;
        while (k < m_n) {
            k = m_c.findUnit(k, u'<');
            if (k >= m_n)
                break;
            const char16_t next = k + 1 < m_n ? m_c.unit(k + 1) : char16_t(0);
            if (next == u'!') {
                Pos end;
                Kind kind;
                if (k + 3 < m_n && m_c.unit(k + 2) == u'-' && m_c.unit(k + 3) == u'-') {
                    const Pos f = find(u"-->", k + 4);
                    end = f == None ? m_n : f + 3;
                    kind = Kind::Comment;
                } else {
                    const Pos g = findGreater(k);
                    end = g == None ? m_n : g + 1;
                    kind = Kind::Doctype;
                }
                appendLeaf(kind, k, end);
                m_sawDoctype = m_sawDoctype || kind == Kind::Doctype;
                k = end;
            } else if (next == u'?') {
                const Pos f = find(u"?>", k + 2);
                const Pos end = f == None ? m_n : f + 2;
                bool multiline = false;
                for (Pos j = k; j < end && !multiline; ++j)
                    multiline = m_c.holdsLineFeed(j);
                appendLeaf(Kind::Php, k, end, multiline);
                k = end;
            } else if (next == u'/') {
                k = endTag(k);
            } else if (next != 0 && (next == u'_' || m_c.isLetter(k + 1))) {
                k = startTag(k);
            } else {
                ++k;
            }
        }
        flushText(m_n);
        while (m_stack.size() > 1)
            popOpen();
        settleSpace(false);
    }

private:
    struct Open
    {
        Pos node;
        Pos lastChild;
        Pos previousSameName; // stack index of the next lower open element of this name
    };
    struct CloseTagMemo
    {
        Pos from = None; // the search that was made
        Pos found = None;
    };
    struct PackedSlot
    {
        PackedName key;
        Pos id = None;
    };
    struct Space
    {
        Pos from = None;
        Pos to = None;
    };

    void addChild(Pos child)
    {
        Open &top = m_stack.back();
        if (top.lastChild == None)
            m_tree.nodes[top.node].firstChild = child;
        else
            m_tree.nodes[top.lastChild].nextSibling = child;
        top.lastChild = child;
        countLines(m_tree.nodes[child], qsizetype(m_stack.size()) - 1);
    }

    // Adds the lines that the node at this depth can make to the tree's bound, as
    // Renderer::lengthBound counts them without reading the line feeds of text, but also where
    // the node stays on its parent's line.
    void countLines(const Node &n, qsizetype depth)
    {
        const bool literal = n.kind == Kind::Raw && (m_tree.names[n.name].flags & LiteralWhitespace);
        countNodeLines(m_c, n, depth, literal, qsizetype(n.to - n.from) + 1, [this](qsizetype count, qsizetype d) {
            // Far beyond any bound that is asked for, and never past what a qsizetype holds.
            constexpr qsizetype cap = qsizetype(1) << 60;
            qsizetype added = 0;
            qsizetype sum = 0;
            m_tree.lengthBound = __builtin_mul_overflow(count, d + 1, &added)
                    || __builtin_add_overflow(m_tree.lengthBound, added, &sum) || sum > cap
                ? cap
                : sum;
        });
    }

    // Stores the next child of the open element on top, once the white space before it is
    // settled.
    Pos newNode(const Node &node)
    {
        settleSpace(joinsRun(node, m_tree.names));
        return m_tree.nodes.push_back(node);
    }

    // The text buffer is always the characters [m_textFrom, upTo).
    void flushText(Pos upTo)
    {
        if (m_textFrom >= upTo)
            return;
        if (mayBeSilent(m_textFrom, upTo))
            m_space = {m_textFrom, upTo};
        else
            addChild(newNode(Node{.from = m_textFrom, .to = upTo, .kind = Kind::Text}));
    }

    // Most white space between tags is silent. Outside inline elements, white space that holds
    // no blank line makes no output unless it stands between two nodes that share a line: at the
    // start or end of a line the renderer trims it, and between two nodes that take lines of
    // their own it has no line to go on. Such space is left out of the tree, which spares the
    // renderer and the memory a node for it: in indented markup, that is a quarter of the nodes.
    // Whether the next node shares a line is known once it comes (settleSpace).
    bool mayBeSilent(Pos from, Pos to) const
    {
        if (m_inlineOpen > 0)
            return false;
        int lineFeeds = 0;
        for (Pos k = from; k < to; ++k) {
            if (!m_c.isWhite(k) || (m_c.unit(k) == u'\n' && ++lineFeeds == 2))
                return false;
        }
        return true;
    }

    // The white space held back by flushText, now that the node after it is known: kept as a
    // text node between two nodes that share a line, dropped anywhere else. nextJoinsRun tells
    // whether the next node shares its line with its neighbours; false when the parent ends.
    void settleSpace(bool nextJoinsRun)
    {
        if (m_space.from == None)
            return;
        const Space space = std::exchange(m_space, Space{});
        const Pos previous = m_stack.back().lastChild;
        if (nextJoinsRun && previous != None && joinsRun(m_tree.nodes[previous], m_tree.names))
            addChild(newNode(Node{.from = space.from, .to = space.to, .kind = Kind::Text}));
    }

    void appendLeaf(Kind kind, Pos from, Pos to, bool multiline = false)
    {
        flushText(from);
        addChild(newNode(Node{.from = from, .to = to, .kind = kind, .multiline = multiline}));
        m_textFrom = to;
    }

    void popOpen()
    {
        settleSpace(false);
        const Open top = m_stack.back();
        const std::uint8_t flags = m_tree.names[m_tree.nodes[top.node].name].flags;
        m_inlineOpen -= (flags & Inline) ? 1 : 0;
        m_topOpen[m_tree.nodes[top.node].name] = top.previousSameName;
        m_stack.pop_back();
    }

    // The name at k (letters, numbers, '-', ':', '_', '.'), lowercased: into m_packed when it is
    // short and ASCII, which the return value tells, else into m_key.
    bool readName(Pos k)
    {
        m_packed = {};
        qsizetype length = 0;
        bool ascii = true;
        const Pos from = k;
        for (; k < m_n; ++k) {
            const char16_t u = m_c.unit(k);
            if (u < 0x80) {
                const char16_t l = asciiNameChars[u];
                if (l == 0)
                    break;
                if (length < 16)
                    m_packed.put(length, l);
            } else {
                const char32_t c = m_c.codePoint(k);
                if (!(QChar::isLetter(c) || QChar::isNumber(c)))
                    break;
                ascii = false;
            }
            ++length;
        }
        if (ascii && length <= 16)
            return true;
        const QString lower = m_c.text(from, k).toLower();
        m_key.assign(QStringView(lower).utf16(), std::size_t(lower.size()));
        return false;
    }

    PackedSlot &packedSlot(const PackedName &key)
    {
        const std::size_t mask = m_packedIds.size() - 1;
        for (std::size_t h = key.hash() & mask;; h = (h + 1) & mask) {
            PackedSlot &slot = m_packedIds[h];
            if (slot.id == None || slot.key == key)
                return slot;
        }
    }

    // The id of the name just read, or None when it is new and insert is false.
    Pos lookUp(bool packed, bool insert)
    {
        if (packed) {
            PackedSlot &slot = packedSlot(m_packed);
            if (slot.id != None || !insert)
                return slot.id;
            slot.key = m_packed;
            slot.id = addName(m_packed.text());
            if (++m_packedCount * 2 > m_packedIds.size())
                growPacked();
            return Pos(m_tree.names.size() - 1);
        }
        const auto it = m_ids.find(m_key);
        if (it != m_ids.end())
            return it->second;
        if (!insert)
            return None;
        const Pos id = addName(m_key);
        m_ids.emplace(m_key, id);
        return id;
    }

    void growPacked()
    {
        std::vector<PackedSlot> old(m_packedIds.size() * 2);
        old.swap(m_packedIds);
        for (const PackedSlot &slot : old) {
            if (slot.id != None)
                packedSlot(slot.key) = slot;
        }
    }

    // The id of a lowercase ASCII name, which is added when it is new.
    Pos idOfName(std::u16string_view name)
    {
        if (name.size() <= 16) {
            m_packed = {};
            for (std::size_t i = 0; i < name.size(); ++i)
                m_packed.put(qsizetype(i), name[i]);
            return lookUp(true, true);
        }
        m_key.assign(name);
        return lookUp(false, true);
    }

    // The end tags that the HTML parser implies before a start tag (impliedEndTagsBefore), with
    // the names as ids, worked out once for each name.
    struct ImpliedRule
    {
        std::vector<Pos> closes;
        std::vector<Pos> boundaries;
        bool currentOnly = false;
    };
    const std::vector<ImpliedRule> &impliedRules(Pos id)
    {
        auto &known = m_impliedRules[m_sawDoctype ? 1 : 0];
        if (const auto it = known.find(id); it != known.end())
            return it->second;
        std::vector<ImpliedRule> rules;
        const std::u16string name = m_nameTexts[id];
        for (const ImpliedEndTag &tag : impliedEndTagsBefore(name, m_sawDoctype)) {
            ImpliedRule rule;
            rule.currentOnly = tag.currentOnly;
            for (const std::u16string_view closed : tag.closes)
                rule.closes.push_back(idOfName(closed));
            for (const std::u16string_view boundary : tag.boundaries)
                rule.boundaries.push_back(idOfName(boundary));
            rules.push_back(std::move(rule));
        }
        return known.emplace(id, std::move(rules)).first->second;
    }

    // Closes, without end tags, the open elements that a start tag of `id` closes in the HTML
    // parser: the innermost open element that a rule names, with every element inside it, unless
    // one of the rule's boundaries is open inside it. A few lookups per rule, whatever the depth.
    void closeImplied(Pos id)
    {
        for (const ImpliedRule &rule : impliedRules(id)) {
            const Pos top = Pos(m_stack.size() - 1);
            Pos target = None;
            for (const Pos closed : rule.closes) {
                const Pos at = m_topOpen[closed];
                if (at != None && at > 0 && (target == None || at > target))
                    target = at;
            }
            if (target == None || (rule.currentOnly && target != top))
                continue;
            const bool bounded = std::any_of(rule.boundaries.begin(), rule.boundaries.end(), [&](Pos boundary) {
                const Pos at = m_topOpen[boundary];
                return at != None && at > target;
            });
            if (bounded)
                continue;
            while (m_stack.size() - 1 >= target)
                popOpen();
        }
    }

    Pos addName(std::u16string_view name)
    {
        m_nameTexts.emplace_back(name);
        NameInfo info{flagsOf(name), 0};
        for (std::size_t s = 0; s < rawTextNames.size(); ++s) {
            if (rawTextNames[s] == name)
                info.rawSlot = std::uint8_t(s);
        }
        m_tree.names.push_back(info);
        m_topOpen.push_back(None);
        return Pos(m_tree.names.size() - 1);
    }

    // `</` at k. Returns where to go on.
    Pos endTag(Pos k)
    {
        const Pos g = findGreater(k);
        if (g == None)
            return k + 1; // the '<' is text
        const Pos id = lookUp(readName(k + 2), false);
        const Pos match = id == None ? None : m_topOpen[id];
        flushText(k);
        if (match == None) {
            addChild(newNode(Node{.from = k, .to = g + 1, .kind = Kind::Text}));
        } else {
            while (m_stack.size() - 1 > match)
                popOpen();
            Node &element = m_tree.nodes[m_stack.back().node];
            element.closed = true;
            element.closeFrom = k;
            element.closeTo = g + 1;
            popOpen();
        }
        m_textFrom = g + 1;
        return g + 1;
    }

    // `<` and a letter or '_' at k. Returns where to go on.
    Pos startTag(Pos k)
    {
        const Pos gt = scanOpenTag(k);
        if (gt == None)
            return k + 1;
        const bool selfClosing = m_c.unit(gt - 1) == u'/';
        const Pos id = lookUp(readName(k + 1), true);
        flushText(k);
        m_textFrom = k;
        closeImplied(id);
        const NameInfo info = m_tree.names[id];

        if ((info.flags & RawText) && !selfClosing) {
            const Pos close = findCloseTag(gt + 1, info.rawSlot);
            const Pos closeGt = close == None ? None : findGreater(close);
            if (closeGt != None) {
                flushText(k);
                addChild(newNode(Node{.from = k,
                                      .to = gt + 1,
                                      .closeFrom = close,
                                      .closeTo = closeGt + 1,
                                      .name = id,
                                      .kind = Kind::Raw,
                                      .closed = true}));
                m_textFrom = closeGt + 1;
                return closeGt + 1;
            }
        }

        flushText(k);
        const Pos node = newNode(Node{.from = k, .to = gt + 1, .name = id, .kind = Kind::Element});
        addChild(node);
        if (!selfClosing && !(info.flags & Void)) {
            m_stack.push_back({node, None, m_topOpen[id]});
            m_topOpen[id] = Pos(m_stack.size() - 1);
            m_inlineOpen += (info.flags & Inline) ? 1 : 0;
        }
        m_textFrom = gt + 1;
        return gt + 1;
    }

    // The first occurrence of s (no letters in it) at or after from.
    Pos find(std::u16string_view s, Pos from) const
    {
        const Pos len = Pos(s.size());
        if (from > m_n || m_n - from < len)
            return None;
        for (Pos k = from; k + len <= m_n; ++k) {
            if (m_c.unit(k) == s[0] && m_c.matches(k, s))
                return k;
        }
        return None;
    }

    // The first '>' at or after from. A failed search tells that no '>' follows from there on,
    // so a later search from there answers at once.
    Pos findGreater(Pos from)
    {
        for (Pos k = from; k < m_noGreaterFrom; ++k) {
            if (m_c.unit(k) == u'>')
                return k;
        }
        m_noGreaterFrom = std::min(m_noGreaterFrom, from);
        return None;
    }

    // The '>' that ends the start tag at k, outside quotes, or None.
    //
    // A walk that reaches the end of the text unanswered marks every (position, quote state) it
    // passed: a later walk that arrives at a marked pair would retrace it and fail the same way.
    // Each pair is marked at most once, so failed walks cost linear time together.
    Pos scanOpenTag(Pos k)
    {
        enum : std::uint8_t { Outside = 1, InDouble = 2, InSingle = 4 };
        const auto step = [](std::uint8_t state, char16_t u) -> std::uint8_t {
            if (state == Outside)
                return u == u'"' ? InDouble : u == u'\'' ? InSingle : Outside;
            if (state == InDouble)
                return u == u'"' ? Outside : InDouble;
            return u == u'\'' ? Outside : InSingle;
        };
        if (m_failed.empty()) {
            // The common case, no walk has failed yet: nothing to look up on the way.
            char16_t quote = 0;
            for (Pos j = k + 1; j < m_n; ++j) {
                const char16_t u = m_c.unit(j);
                if (quote) {
                    if (u == quote)
                        quote = 0;
                } else if (u == u'>') {
                    return j;
                } else if (u == u'"' || u == u'\'') {
                    quote = u;
                }
            }
        } else {
            std::uint8_t state = Outside;
            for (Pos j = k + 1; j < m_n && !(m_failed[j] & state); ++j) {
                const char16_t u = m_c.unit(j);
                if (state == Outside && u == u'>')
                    return j;
                state = step(state, u);
            }
        }
        if (m_failed.empty())
            m_failed.assign(m_n, 0);
        std::uint8_t state = Outside;
        for (Pos j = k + 1; j < m_n && !(m_failed[j] & state); ++j) {
            m_failed[j] |= state;
            state = step(state, m_c.unit(j));
        }
        return None;
    }

    // The start of the first `</name` at or after from that is followed by '>', white space, '/'
    // or the end. Parsing only moves forward, so the last answer per name serves every later
    // search that starts before it.
    Pos findCloseTag(Pos from, std::uint8_t slot)
    {
        CloseTagMemo &memo = m_closeMemo[slot];
        if (memo.from != None && from >= memo.from && (memo.found == None || from <= memo.found))
            return memo.found;
        const std::u16string_view name = rawTextNames[slot];
        const Pos len = Pos(name.size()) + 2;
        Pos found = None;
        for (Pos k = m_c.findUnit(std::min(from, m_n), u'<'); k + len <= m_n; k = m_c.findUnit(k + 1, u'<')) {
            if (m_c.unit(k + 1) != u'/' || !m_c.matches(k + 2, name))
                continue;
            const Pos after = k + len;
            if (after == m_n || m_c.unit(after) == u'>' || m_c.unit(after) == u'/' || m_c.isWhite(after)) {
                found = k;
                break;
            }
        }
        memo = {from, found};
        return found;
    }

    const C &m_c;
    const Pos m_n;
    Tree &m_tree;
    std::vector<Open> m_stack;
    std::vector<Pos> m_topOpen; // per name: stack index of the topmost open element, or None
    std::vector<PackedSlot> m_packedIds;
    std::size_t m_packedCount = 0;
    std::unordered_map<std::u16string, Pos> m_ids; // names that do not pack
    PackedName m_packed;
    std::u16string m_key;
    Pos m_textFrom = 0;
    // White space that may be silent (see mayBeSilent), at the end of the children of the open
    // element on top: every tag settles it before it changes what is open.
    Space m_space;
    Pos m_inlineOpen = 0; // open inline elements
    Pos m_noGreaterFrom;
    std::vector<std::uint8_t> m_failed;
    std::array<CloseTagMemo, rawTextNames.size()> m_closeMemo{};
    std::vector<std::u16string> m_nameTexts;                                         // by id
    std::array<std::unordered_map<Pos, std::vector<ImpliedRule>>, 2> m_impliedRules; // without, with doctype
    bool m_sawDoctype = false;
};

} // namespace HTMLFormatterDetail
