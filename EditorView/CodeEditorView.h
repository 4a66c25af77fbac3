#pragma once

#include "EditorView/EditorViewModel.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class AbbreviationBar;
class EditorDecorations;
class FindBar;
class GoToLineBar;
class IndentingTextView;
class LineNumberGutter;
class StatusLine;

// The source pane of a document window: the text view of one EditorViewModel, coloured with
// an editor theme, with line numbers at its left, the caret's line, the bracket or tag pair at
// the caret and the find matches on screen laid under the text, and below it the find bar,
// the go-to-line field, the abbreviation field and the status line.
//
// User edits flow into the model at once (whole text, selection, scroll position, focus).
// A text set on the model from elsewhere comes into the view as one undoable replacement
// that keeps selection (clamped), scroll position and focus. A pane built for a model that
// had a pane before takes over the recorded selection, scroll position and focus.
class CodeEditorView : public QWidget
{
    Q_OBJECT
public:
    // Theme, font size and soft wrapping come before the text, so that it is laid out once.
    CodeEditorView(EditorViewModel *model, const QString &themeID, double fontSize, bool wrapsLongLines = true,
                   QWidget *parent = nullptr);
    ~CodeEditorView() override;

    // A new theme or font size recolours the unchanged text; text, selection and scroll stay.
    void setThemeID(const QString &themeID);
    void setFontSize(double fontSize);
    const QString &themeID() const { return m_themeID; }
    double fontSize() const { return m_fontSize; }

    void setLineNumbersShown(bool shown);
    bool lineNumbersShown() const { return m_lineNumbersShown; }
    // Soft wrapping at the pane's width; off, long lines scroll sideways.
    void setWrapsLongLines(bool wraps);
    bool wrapsLongLines() const { return m_wrapsLongLines; }

    // Opens the go-to-line field.
    void showGoToLine();

    IndentingTextView *textView() const { return m_textView; }
    EditorViewModel *model() const { return m_model; }
    FindBar *findBar() const { return m_findBar; }
    GoToLineBar *goToLineBar() const { return m_goToLineBar; }
    AbbreviationBar *abbreviationBar() const { return m_abbreviationBar; }
    StatusLine *statusLine() const { return m_statusLine; }
    LineNumberGutter *gutter() const { return m_gutter; }
    EditorDecorations *decorations() const { return m_decorations; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void refresh();
    void colour();
    void applyFont();
    void applyWrapping();
    void textViewChanged();
    void recordViewState();
    void restoreViewState();
    void applyDecorationColours();
    void updateStatusLine();

    QPointer<EditorViewModel> m_model;
    QString m_themeID;
    double m_fontSize = 13.0;
    IndentingTextView *m_textView = nullptr;
    FindBar *m_findBar = nullptr;
    GoToLineBar *m_goToLineBar = nullptr;
    AbbreviationBar *m_abbreviationBar = nullptr;
    StatusLine *m_statusLine = nullptr;
    LineNumberGutter *m_gutter = nullptr;
    EditorDecorations *m_decorations = nullptr;
    bool m_lineNumbersShown = true;
    bool m_wrapsLongLines = true;

    // The coordinator's state.
    QString m_lastThemeID;
    double m_lastFontSize = -1.0;
    QString m_lastHighlightedText; // shares its data with the view's text when current
    bool m_isApplyingProgrammaticChange = false;
    bool m_isWritingUserEdit = false;
};
