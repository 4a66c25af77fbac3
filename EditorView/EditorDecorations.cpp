/*
 * Paints the backgrounds behind an editor's text: the caret's line, the pair at the caret and the
 * find matches on screen. Each kind is a layer of extra selections; an update method rebuilds its
 * own layer, and setLayer hands the view all layers joined. Caret moves drive the line and the
 * pair, while text changes, scrolling, repaints and new searches drive the matches. The pair and
 * match updates remember their last result or window along with the text revision, and stop early
 * when neither has changed.
 */
#include "EditorDecorations.h"

#include "EditorView/FindBar.h"
#include "EditorView/IndentingTextView.h"
#include "EditorView/PairMatcher.h"

#include <QPalette>
#include <QScrollBar>
#include <QTextBlock>

namespace {

// `colour` moved `amount` (0 to 1) of the way towards `target`.
QColor blend(const QColor &colour, const QColor &target, double amount)
{
    const auto mix = [amount](double a, double b) { return a + (b - a) * amount; };
    return QColor::fromRgbF(float(mix(colour.redF(), target.redF())), float(mix(colour.greenF(), target.greenF())),
                            float(mix(colour.blueF(), target.blueF())));
}

} // namespace

DecorationColours DecorationColours::of(const EditorTheme &theme, const QPalette &palette)
{
    const bool dark = isDarkAppearance(palette);
    const QColor base = palette.color(QPalette::Base);
    const QColor text = palette.color(QPalette::Text);
    DecorationColours c;
    // With a white base and black text in a light appearance, each channel becomes 1 + (0 - 1) *
    // 0.045 = 0.955, slightly darker than the gutter's 0.97.
    c.currentLine = blend(base, text, dark ? 0.07 : 0.045);
    c.gutter = blend(base, text, dark ? 0.04 : 0.03);
    c.lineNumber = theme.color(SyntaxToken::Comment, dark);
    c.currentLineNumber = text;
    // The theme's keyword colour, faint, so that the pair stands out in every theme.
    c.pair = blend(base, theme.color(SyntaxToken::Keyword, dark), dark ? 0.35 : 0.22);
    c.findMatch = dark ? QColor(0x6b, 0x5a, 0x12) : QColor(0xff, 0xe8, 0x7a);
    return c;
}

EditorDecorations::EditorDecorations(IndentingTextView *view, FindBar *findBar)
    : QObject(view), m_view(view), m_findBar(findBar)
{
    connect(view, &QPlainTextEdit::cursorPositionChanged, this, &EditorDecorations::caretMoved);
    connect(view, &QPlainTextEdit::textChanged, this, &EditorDecorations::updateFindMatches);
    // Scrolling and resizing change what is on screen.
    connect(view, &QPlainTextEdit::updateRequest, this, &EditorDecorations::updateFindMatches);
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, &EditorDecorations::updateFindMatches);
    if (findBar)
        connect(findBar, &FindBar::searchChanged, this, [this] {
            // A new search leaves the visible range and the text revision as they were, so the
            // remembered window is reset to one that no visible range equals; otherwise
            // updateFindMatches would return early with the old matches.
            m_findWindow = {-1, 0};
            updateFindMatches();
        });
}

EditorDecorations::~EditorDecorations() = default;

void EditorDecorations::setColours(const DecorationColours &colours)
{
    m_colours = colours;
    m_findWindow = {-1, 0};
    refresh();
}

const QList<QTextEdit::ExtraSelection> &EditorDecorations::layer(Layer layer) const
{
    return m_layers[std::size_t(layer)];
}

void EditorDecorations::refresh()
{
    updateCurrentLine();
    updatePair();
    updateFindMatches();
}

void EditorDecorations::caretMoved()
{
    // Return's line break with its indentation still to come: the next change brings the caret
    // to its place.
    if (m_view->isAwaitingIndentation())
        return;
    updateCurrentLine();
    updatePair();
}

QTextEdit::ExtraSelection EditorDecorations::selection(TextRange range, const QColor &background) const
{
    QTextEdit::ExtraSelection s;
    s.cursor = QTextCursor(m_view->document());
    // The first call places anchor and position together; the second moves the position alone,
    // which selects the range.
    s.cursor.setPosition(int(range.location));
    s.cursor.setPosition(int(range.end()), QTextCursor::KeepAnchor);
    s.format.setBackground(background);
    return s;
}

void EditorDecorations::updateCurrentLine()
{
    QTextEdit::ExtraSelection line;
    line.cursor = m_view->textCursor();
    // The position alone marks the line here: a full-width format needs no selected text and fills
    // the row that holds the caret.
    line.cursor.clearSelection();
    line.format.setBackground(m_colours.currentLine);
    line.format.setProperty(QTextFormat::FullWidthSelection, true);
    setLayer(Layer::CurrentLine, {line});
}

void EditorDecorations::updatePair()
{
    const QTextCursor caret = m_view->textCursor();
    std::optional<std::pair<TextRange, TextRange>> found;
    if (!caret.hasSelection()) {
        const QString &text = m_view->text();
        if (const auto pair = PairMatcher::find(text, m_view->highlighter()->spans(), caret.position()))
            found = std::pair{pair->atCaret, pair->partner};
    }
    // The revision counts as well as the ranges: the cursors in the old selections move with
    // edits, so equal numbers after an edit do not mean that they still cover the pair.
    if (found == m_pair && m_view->textRevision() == m_pairRevision)
        return;
    m_pair = found;
    m_pairRevision = m_view->textRevision();
    QList<QTextEdit::ExtraSelection> selections;
    if (found)
        selections = {selection(found->first, m_colours.pair), selection(found->second, m_colours.pair)};
    setLayer(Layer::Pair, selections);
}

void EditorDecorations::updateFindMatches()
{
    const bool active = m_findBar && !m_findBar->isHidden() && !m_findBar->searchText().isEmpty();
    if (!active) {
        m_findWindow = {-1, 0};
        // The check keeps an idle find bar from setting the view's selections again at each
        // repaint or scroll.
        if (!m_layers[std::size_t(Layer::FindMatches)].isEmpty())
            setLayer(Layer::FindMatches, {});
        return;
    }
    const TextRange window = m_view->visibleRange();
    if (window == m_findWindow && m_view->textRevision() == m_findRevision)
        return;
    // Stored before setLayer, because new selections repaint the view and can bring updateRequest
    // back into this method; the nested call then finds nothing changed and ends.
    m_findWindow = window;
    m_findRevision = m_view->textRevision();
    QList<QTextEdit::ExtraSelection> selections;
    const QList<TextRange> matches = m_findBar->matchesIn(window, findMatchLimit);
    selections.reserve(matches.size());
    for (const TextRange &match : matches)
        selections.append(selection(match, m_colours.findMatch));
    setLayer(Layer::FindMatches, selections);
}

void EditorDecorations::setLayer(Layer layer, QList<QTextEdit::ExtraSelection> selections)
{
    m_layers[std::size_t(layer)] = std::move(selections);
    // setExtraSelections replaces the view's whole list, so passing only the changed layer would
    // erase the others.
    QList<QTextEdit::ExtraSelection> all;
    for (const auto &l : m_layers)
        all.append(l);
    m_view->setExtraSelections(all);
}
