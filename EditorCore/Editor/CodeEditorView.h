#pragma once

#include "EditorCore/Editor/EditorViewModel.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class FindBar;
class IndentingTextView;

// The source pane of a document window: the text view of one EditorViewModel, coloured with
// an editor theme, and its find bar below it.
//
// User edits flow into the model at once (whole text, selection, scroll position, focus).
// A text set on the model from elsewhere comes into the view as one undoable replacement
// that keeps selection (clamped), scroll position and focus. A pane built for a model that
// had a pane before takes over the recorded selection, scroll position and focus.
class CodeEditorView : public QWidget
{
    Q_OBJECT
public:
    CodeEditorView(EditorViewModel *model, const QString &themeID, double fontSize,
                   QWidget *parent = nullptr);
    ~CodeEditorView() override;

    // A new theme or font size recolours the unchanged text; text, selection and scroll stay.
    void setThemeID(const QString &themeID);
    void setFontSize(double fontSize);
    const QString &themeID() const { return m_themeID; }
    double fontSize() const { return m_fontSize; }

    IndentingTextView *textView() const { return m_textView; }
    EditorViewModel *model() const { return m_model; }
    FindBar *findBar() const { return m_findBar; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void refresh();
    void colour();
    void applyFont();
    void textViewChanged();
    void recordViewState();
    void restoreViewState();

    QPointer<EditorViewModel> m_model;
    QString m_themeID;
    double m_fontSize = 13.0;
    IndentingTextView *m_textView = nullptr;
    FindBar *m_findBar = nullptr;

    // The coordinator's state.
    QString m_lastThemeID;
    double m_lastFontSize = -1.0;
    QString m_lastHighlightedText; // shares its data with the view's text when current
    bool m_isApplyingProgrammaticChange = false;
    bool m_isWritingUserEdit = false;
};
