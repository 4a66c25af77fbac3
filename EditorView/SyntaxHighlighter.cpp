#include "SyntaxHighlighter.h"

#include "EditorView/IndentingTextView.h"

#include <QPalette>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

SyntaxHighlighter::SyntaxHighlighter(IndentingTextView *view) : QObject(view), m_view(view)
{
    m_dark = isDarkAppearance(view->palette());
}

SyntaxHighlighter::~SyntaxHighlighter() = default;

bool SyntaxHighlighter::isStale() const
{
    return m_tokenizedRevision != m_view->textRevision() || startContext(m_view->fileLanguage()) != m_start;
}

void SyntaxHighlighter::highlight(const EditorTheme &theme)
{
    if (isStale())
        tokenize();
    if (!m_haveTheme || m_colors != theme.colors()) {
        m_colors = theme.colors();
        m_haveTheme = true;
        rebuildFormats();
    }
    colourVisibleBlocks();
}

void SyntaxHighlighter::appearanceChanged()
{
    const bool dark = isDarkAppearance(m_view->palette());
    if (dark == m_dark)
        return;
    m_dark = dark;
    rebuildFormats();
    colourVisibleBlocks();
}

void SyntaxHighlighter::rebuildFormats()
{
    for (SyntaxToken token : allSyntaxTokens) {
        auto &slot = m_formats[std::size_t(token)];
        const auto it = m_colors.constFind(token);
        if (it == m_colors.cend()) {
            // No entry: the text keeps the palette's text colour, as unmarked text does.
            slot.reset();
        } else {
            QTextCharFormat format;
            format.setForeground(it->resolve(m_dark));
            slot = format;
        }
    }
}

bool SyntaxHighlighter::retokenize(const IndentingTextView::Changes &changes)
{
    // After an edit only the stretch around it is tokenized again: from the last tag before
    // the edit, where a whole tokenization stands in HTML at a '<' with nothing else to carry,
    // up to the first tag after the edit where the old tokenization stood so too. From there on
    // both read the same text the same way, so the old spans and contexts hold, moved.
    const QString &text = m_view->text();
    const qsizetype delta = changes.delta;
    const auto startsTag = [&](const PackedSpan &s, qsizetype at) {
        return s.token() == SyntaxToken::Tag && at < text.size() && text[at] == u'<';
    };
    auto before = std::partition_point(m_spans.cbegin(), m_spans.cend(),
                                       [&](const PackedSpan &s) { return qsizetype(s.location) < changes.start; });
    // Whether a tokenization arrives at `at` the same way before and after the edit. It has
    // read a little past `at` to get there (a closing "</script" is recognised before the HTML
    // rules read it, and the return to HTML is recorded after it), so that stretch must lie
    // before the edit, and no return to HTML may be recorded in it.
    constexpr qsizetype lookahead = 8;
    const auto safeRestart = [&](qsizetype at) {
        if (at + lookahead > changes.start)
            return false;
        auto c = std::upper_bound(m_contexts.cbegin(), m_contexts.cend(), at,
                                  [](qsizetype p, const SyntaxContextChange &change) { return p < change.location; });
        for (; c != m_contexts.cend() && c->location <= at + lookahead; ++c) {
            if (c->context == SyntaxContext::Html)
                return false;
        }
        return true;
    };
    qsizetype restart = 0;
    int candidates = 0;
    for (auto it = before; it != m_spans.cbegin();) {
        --it;
        if (!startsTag(*it, it->location))
            continue;
        if (safeRestart(it->location)) {
            restart = it->location;
            break;
        }
        if (++candidates == 64)
            break; // from the start, then
    }
    const std::function<bool(qsizetype)> canStop = [&](qsizetype at) {
        const qsizetype old = at - delta;
        const auto it = std::partition_point(before, m_spans.cend(),
                                             [&](const PackedSpan &s) { return qsizetype(s.location) < old; });
        return it != m_spans.cend() && qsizetype(it->location) == old && startsTag(*it, at);
    };
    const PartialTokenization part = SyntaxTokenizer::tokenizeFrom(text, restart, changes.end, canStop);

    constexpr qsizetype maxLength = (qsizetype(1) << 29) - 1;
    const qsizetype stopOld = part.stop - delta;
    const auto keptBefore = std::partition_point(m_spans.cbegin(), m_spans.cend(),
                                                 [&](const PackedSpan &s) { return qsizetype(s.location) < restart; });
    const auto keptAfter = part.stop >= text.size()
        ? m_spans.cend()
        : std::partition_point(keptBefore, m_spans.cend(),
                               [&](const PackedSpan &s) { return qsizetype(s.location) < stopOld; });
    std::vector<PackedSpan> spans;
    spans.reserve(std::size_t(keptBefore - m_spans.cbegin()) + std::size_t(part.spans.size())
                  + std::size_t(m_spans.cend() - keptAfter));
    spans.insert(spans.end(), m_spans.cbegin(), keptBefore);
    for (const SyntaxSpan &span : part.spans) {
        if (span.location < 0 || span.length <= 0 || span.location + span.length > text.size())
            continue;
        if (span.length > maxLength)
            return false;
        spans.push_back({quint32(span.location), quint32(span.length << 3) | quint32(span.token)});
    }
    for (auto it = keptAfter; it != m_spans.cend(); ++it)
        spans.push_back({quint32(qsizetype(it->location) + delta), it->lengthAndToken});

    QList<SyntaxContextChange> contexts;
    for (const SyntaxContextChange &c : std::as_const(m_contexts)) {
        if (c.location > restart)
            break;
        contexts.append(c);
    }
    for (const SyntaxContextChange &c : part.changes) {
        if (c.location <= part.stop)
            contexts.append(c);
    }
    if (part.stop < text.size()) {
        for (const SyntaxContextChange &c : std::as_const(m_contexts)) {
            if (c.location > stopOld)
                contexts.append({c.location + delta, c.context});
        }
    }
    m_spans = std::move(spans);
    m_contexts = std::move(contexts);
    return true;
}

void SyntaxHighlighter::tokenize()
{
    const IndentingTextView::Changes changes = m_view->takeChanges();
    // A style sheet or script is read in its own language from the start. Only pages read from
    // HTML are tokenized again in part: that restarts at tags.
    const SyntaxContext start = startContext(m_view->fileLanguage());
    const bool sameStart = start == m_start;
    m_start = start;
    if (m_tokenizedRevision != 0 && sameStart && start == SyntaxContext::Html && changes.any && !changes.whole
        && retokenize(changes)) {
        m_tokenizedRevision = m_view->textRevision();
        return;
    }
    // The old spans go first, so that the old and the new never live at once.
    m_spans = {};
    const QString &text = m_view->text();
    const qsizetype length = text.size();
    constexpr qsizetype maxLength = (qsizetype(1) << 29) - 1;
    {
        const QList<SyntaxSpan> spans = SyntaxTokenizer::tokenize(text, m_start, nullptr, &m_contexts);
        const auto valid = [length](const SyntaxSpan &span) {
            // A span reaching past the end of the text is skipped.
            return span.location >= 0 && span.length > 0 && span.location + span.length <= length;
        };
        m_spans.resize(std::size_t(spans.size()));
        PackedSpan *out = m_spans.data();
        std::size_t n = 0;
        bool tooLong = false;
        for (const SyntaxSpan &span : spans) {
            if (!valid(span))
                continue;
            if (span.length > maxLength) {
                tooLong = true;
                break;
            }
            out[n++] = {quint32(span.location), quint32(span.length << 3) | quint32(span.token)};
        }
        m_spans.resize(n);
        if (tooLong) {
            // Only a text of more than half a billion code units gets here: split such spans.
            m_spans.clear();
            for (const SyntaxSpan &span : spans) {
                if (!valid(span))
                    continue;
                for (qsizetype from = span.location, left = span.length; left > 0;) {
                    const qsizetype piece = std::min(left, maxLength);
                    m_spans.push_back({quint32(from), quint32(piece << 3) | quint32(span.token)});
                    from += piece;
                    left -= piece;
                }
            }
        }
    }
    m_spans.shrink_to_fit();
    m_tokenizedRevision = m_view->textRevision();
}

const std::vector<SyntaxHighlighter::PackedSpan> &SyntaxHighlighter::spans()
{
    if (isStale())
        tokenize();
    return m_spans;
}

SourceLanguage SyntaxHighlighter::languageAt(qsizetype position)
{
    if (isStale())
        tokenize();
    const auto after = std::upper_bound(m_contexts.cbegin(), m_contexts.cend(), position,
                                        [](qsizetype p, const SyntaxContextChange &c) { return p < c.location; });
    return sourceLanguageOf(after == m_contexts.cbegin() ? m_start : std::prev(after)->context);
}

const QList<SyntaxContextChange> &SyntaxHighlighter::contextChanges()
{
    if (isStale())
        tokenize();
    return m_contexts;
}

void SyntaxHighlighter::ensureCurrent()
{
    // A change that did not pass through highlight() yet (the view's owner colours after
    // each change; this only guards the drawing).
    if (m_haveTheme && isStale())
        tokenize();
}

QList<QTextLayout::FormatRange> SyntaxHighlighter::formatsFor(qsizetype blockStart, qsizetype blockLength) const
{
    QList<QTextLayout::FormatRange> ranges;
    const qsizetype blockEnd = blockStart + blockLength;
    // Spans are ascending and disjoint, so their ends ascend too.
    auto it = std::partition_point(m_spans.cbegin(), m_spans.cend(),
                                   [&](const PackedSpan &span) { return span.end() <= blockStart; });
    for (; it != m_spans.cend() && qsizetype(it->location) < blockEnd; ++it) {
        const auto &format = m_formats[std::size_t(it->token())];
        if (!format)
            continue;
        const qsizetype from = std::max<qsizetype>(it->location, blockStart);
        const qsizetype to = std::min<qsizetype>(it->end(), blockEnd);
        if (to <= from)
            continue;
        QTextLayout::FormatRange range;
        range.start = int(from - blockStart);
        range.length = int(to - from);
        range.format = *format;
        ranges.append(range);
    }
    return ranges;
}

bool SyntaxHighlighter::colourBlock(const QTextBlock &block)
{
    QTextLayout *layout = block.layout();
    if (!layout)
        return false;
    // The block separator is not drawn; leaving it out keeps the ranges inside the text.
    const qsizetype length = std::max(0, block.length() - 1);
    // A very long line stays in the plain text colour: its formats would cost Qt more to lay out
    // on every keystroke than the whole rest of the page.
    QList<QTextLayout::FormatRange> wanted;
    if (length <= longLineLength)
        wanted = formatsFor(block.position(), length);
    else
        m_uncolouredSeen = true;
    if (layout->formats() == wanted)
        return false;
    layout->setFormats(wanted);
    // Re-lays out this block alone and repaints it.
    m_view->document()->markContentsDirty(block.position(), block.length());
    ++m_recolouredBlocks;
    return true;
}

void SyntaxHighlighter::colourVisibleBlocks()
{
    if (!m_haveTheme)
        return;
    ensureCurrent();
    m_uncolouredSeen = false;
    m_view->forEachVisibleBlock([this](const QTextBlock &block) { colourBlock(block); });
    if (m_uncolouredSeen != m_showsUncoloured) {
        m_showsUncoloured = m_uncolouredSeen;
        Q_EMIT uncolouredLinesShownChanged(m_showsUncoloured);
    }
}

void SyntaxHighlighter::colourAllBlocks()
{
    if (!m_haveTheme)
        return;
    ensureCurrent();
    for (QTextBlock block = m_view->document()->firstBlock(); block.isValid(); block = block.next())
        colourBlock(block);
}

QColor SyntaxHighlighter::colorAt(qsizetype position)
{
    const QColor text = m_view->palette().color(QPalette::Text);
    const QTextBlock block = m_view->document()->findBlock(int(position));
    if (!block.isValid() || !m_haveTheme)
        return text;
    ensureCurrent();
    colourBlock(block);
    const int offset = int(position - block.position());
    QColor result = text;
    for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
        if (offset >= range.start && offset < range.start + range.length
            && range.format.hasProperty(QTextFormat::ForegroundBrush))
            result = range.format.foreground().color();
    }
    return result;
}
