#pragma once

#include "EditorView/EditorTheme.h"
#include "EditorView/EditorViewModel.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTextEdit>

#include <array>
#include <optional>

class FindBar;
class IndentingTextView;
class QPalette;

// The colours the editor draws around the text, for one theme and appearance.
struct DecorationColours
{
    QColor currentLine;       // background of the caret's line
    QColor pair;              // background of a bracket or tag name and its partner
    QColor findMatch;         // background of every find match on screen
    QColor gutter;            // background of the line-number gutter
    QColor lineNumber;        // the numbers
    QColor currentLineNumber; // the caret line's number

    static DecorationColours of(const EditorTheme &theme, const QPalette &palette);
};

// The backgrounds an editor lays under its text, in layers: the caret's line at the bottom,
// then the find matches on screen, then the bracket or tag pair at the caret on top. Each
// layer is set on its own; the text view gets them together as its extra selections, and
// Qt repaints only the stretches that changed.
//
// Work stays near the screen: the find layer holds only the matches in the visible blocks
// (the find bar counts all of them), and is brought up to date on scrolling, resizing, text
// and search changes.
class EditorDecorations : public QObject
{
    Q_OBJECT
public:
    enum class Layer { CurrentLine, FindMatches, Pair };
    static constexpr int layerCount = 3;
    // At most this many matches are highlighted at once (a screen holds far fewer).
    static constexpr qsizetype findMatchLimit = 2000;

    EditorDecorations(IndentingTextView *view, FindBar *findBar);
    ~EditorDecorations() override;

    void setColours(const DecorationColours &colours);
    const DecorationColours &colours() const { return m_colours; }

    // The layers as last set (tests and diagnostics).
    const QList<QTextEdit::ExtraSelection> &layer(Layer layer) const;
    // The pair at the caret, if one is highlighted.
    const std::optional<std::pair<TextRange, TextRange>> &pair() const { return m_pair; }

    // Brings every layer up to date now (the view's changes do it by themselves).
    void refresh();

private:
    void caretMoved();
    void updateCurrentLine();
    void updatePair();
    void updateFindMatches();
    void setLayer(Layer layer, QList<QTextEdit::ExtraSelection> selections);
    QTextEdit::ExtraSelection selection(TextRange range, const QColor &background) const;

    IndentingTextView *m_view;
    QPointer<FindBar> m_findBar;
    DecorationColours m_colours;
    std::array<QList<QTextEdit::ExtraSelection>, layerCount> m_layers;
    std::optional<std::pair<TextRange, TextRange>> m_pair;
    quint64 m_pairRevision = 0;
    TextRange m_findWindow{-1, 0};
    quint64 m_findRevision = 0;
};
