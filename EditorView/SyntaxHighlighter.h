#pragma once

#include "EditorView/EditorTheme.h"
#include "EditorView/IndentingTextView.h"
#include "EditorCore/SourceLanguage.h"
#include "EditorCore/SyntaxTokenizer.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QTextCharFormat>
#include <QTextLayout>

#include <array>
#include <optional>
#include <vector>

class QTextBlock;

// Colours the text of one IndentingTextView by token kind with an editor theme.
//
// highlight() tokenizes the whole text, read from the view's file language (a style sheet as
// CSS, a script as JavaScript, everything else as HTML). The colours are kept in the layouts of the blocks
// (QTextLayout::setFormats), never in the document, so they touch neither the text nor the
// undo history. A block's colours are checked against the current spans, and set where they
// differ, whenever the block can be seen: after each highlight(), before each paint and on
// scrolling. What is drawn therefore always equals a full colouring of the current text,
// while a keystroke costs one tokenization plus the blocks on screen. Tokens change only the
// colour; the font is the widget's, and text outside spans is drawn in the palette's text
// colour. A line longer than longLineLength is left in that colour.
class SyntaxHighlighter : public QObject
{
    Q_OBJECT
public:
    // The longest line that is coloured, in UTF-16 code units.
    static constexpr qsizetype longLineLength = 10000;

    explicit SyntaxHighlighter(IndentingTextView *view);
    ~SyntaxHighlighter() override;

    // Colours the view's current text with `theme`. Tokenizes only when the text changed
    // since the last call.
    void highlight(const EditorTheme &theme);
    // The palette changed: resolve the colours for the current appearance again.
    void appearanceChanged();

    // Brings the blocks on screen up to date with the spans.
    void colourVisibleBlocks();
    // Brings every block up to date (tests and diagnostics).
    void colourAllBlocks();

    // The colour drawn at `position` of the text: the span's theme colour, or the palette's
    // text colour. Brings that block up to date first.
    QColor colorAt(qsizetype position);

    // Number of spans of the last tokenization.
    qsizetype spanCount() const { return qsizetype(m_spans.size()); }
    // Whether the appearance is currently taken as dark.
    bool isDark() const { return m_dark; }
    // Number of blocks whose formats were actually replaced, since construction.
    qint64 recolouredBlockCount() const { return m_recolouredBlocks; }
    // Whether a line on screen is too long to be coloured (as of the last colourVisibleBlocks()).
    bool showsUncolouredLines() const { return m_showsUncoloured; }

    // A span in 8 bytes: long texts have millions of them. Lengths beyond the 29 bits are
    // split over several entries.
    struct PackedSpan
    {
        quint32 location;
        quint32 lengthAndToken; // length << 3 | token

        qsizetype length() const { return qsizetype(lengthAndToken >> 3); }
        SyntaxToken token() const { return SyntaxToken(lengthAndToken & 7); }
        qsizetype end() const { return qsizetype(location) + length(); }
    };

    // The spans of the current text, ascending (tokenized first if the text changed).
    const std::vector<PackedSpan> &spans();
    // The language the tokenizer reads text typed at `position` of the current text in (the
    // context after the text before it), from the last tokenization: no scan per call.
    SourceLanguage languageAt(qsizetype position);
    // Where the last tokenization changes context (tokenized first if the text changed).
    const QList<SyntaxContextChange> &contextChanges();

Q_SIGNALS:
    void uncolouredLinesShownChanged(bool shown);

private:
    // Whether the spans are older than the text or were read from another start than the
    // view's file language gives.
    bool isStale() const;
    void tokenize();
    bool retokenize(const IndentingTextView::Changes &changes);
    void ensureCurrent();
    void rebuildFormats();
    bool colourBlock(const QTextBlock &block);
    QList<QTextLayout::FormatRange> formatsFor(qsizetype blockStart, qsizetype blockLength) const;

    IndentingTextView *m_view;
    std::vector<PackedSpan> m_spans;
    QList<SyntaxContextChange> m_contexts;
    QHash<SyntaxToken, ThemeColor> m_colors;
    std::array<std::optional<QTextCharFormat>, 6> m_formats;
    bool m_dark = false;
    quint64 m_tokenizedRevision = 0;             // the view's text revision that the spans belong to
    SyntaxContext m_start = SyntaxContext::Html; // where the last tokenization started
    bool m_haveTheme = false;
    qint64 m_recolouredBlocks = 0;
    bool m_showsUncoloured = false;
    bool m_uncolouredSeen = false; // during one pass over the blocks on screen
};
