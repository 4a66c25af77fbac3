#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include "EditorCore/SourceLanguage.h"

#include <optional>

class IndentingTextView;

// A range of the text in UTF-16 code units, as the text view counts.
struct TextRange
{
    qint64 location = 0;
    qint64 length = 0;

    qint64 end() const { return location + length; }
    // This range clamped into a text of `textLength` code units.
    TextRange clamped(qint64 textLength) const;

    friend bool operator==(const TextRange &, const TextRange &) = default;
};

// The editing state of one document window and the commands that act on its text.
//
// The model owns the text. It links weakly to the text view that currently shows it; the
// commands that depend on the caret act through that view as typed input, so each is one
// undo step and its result comes back into text() through the view's change notification.
// Main thread only.
class EditorViewModel : public QObject
{
    Q_OBJECT
public:
    explicit EditorViewModel(const QString &text = {}, QObject *parent = nullptr);
    ~EditorViewModel() override;

    const QString &text() const { return m_text; }
    // Emits textChanged() only when `text` differs from the current text.
    void setText(const QString &text);

    // The text view that shows this model, or null once that view is gone.
    IndentingTextView *textView() const;
    void setTextView(IndentingTextView *view);

    // View state recorded and restored by the code editor view, so that a text view built
    // anew for this model comes back where the last one was. Scroll origin: the horizontal
    // and vertical scroll bar values.
    std::optional<TextRange> persistedSelection;
    std::optional<QPoint> persistedScrollOrigin;
    bool hasHadTextView = false; // goes from false to true once, never back
    bool hadFocus = false;

    // Find bar commands. They do nothing when no text view is linked.
    void showFindBar();    // focuses the text view first
    void showReplaceBar(); // focuses the text view first
    void findNext();
    void findPrevious();
    void useSelectionForFind();

    // Opens the text view's go-to-line field. Does nothing without a text view.
    void goToLine();
    // Asks the text view for an abbreviation to wrap its selection in. Does nothing without a
    // text view.
    void wrapWithAbbreviation();
    // Puts the caret on the partner of the bracket or tag at the caret: beside the partner
    // bracket, on the same side; in the partner tag's name, as far in as it was. False (and
    // nothing moves) when there is none or no text view.
    bool jumpToMatchingPair();

    // Formats the whole text by the file's language (CodeFormatter::tryFormat: style sheets and
    // scripts by their own rules, pages and PHP files with the HTML formatter) and assigns the
    // result to text(). A text that the formatter refuses is left as it is and reformatRefused()
    // tells so.
    void reformatIndentation();

    // Replaces the selection with `fragment` as typed input; with an offset, puts the caret
    // that many code units after the fragment's start. Without a text view, appends the
    // fragment to text() and ignores the offset.
    void insertAtCursor(const QString &fragment, std::optional<qint64> cursorOffset = {});

    // Comments the selection in or out in the language at its start (LineEditing::toggleComment)
    // and keeps it selected, so that doing it again gives the old text back. Does nothing
    // without a text view.
    void toggleComment();

    // The kind of file the text is (by its name; HTML for a page never saved).
    SourceLanguage fileLanguage() const { return m_fileLanguage; }
    void setFileLanguage(SourceLanguage language);

Q_SIGNALS:
    void textChanged(const QString &text);
    // reformatIndentation() left the text alone: formatted, it would not fit in memory.
    void reformatRefused();
    void fileLanguageChanged(SourceLanguage language);

private:
    QString m_text;
    SourceLanguage m_fileLanguage = SourceLanguage::Html;
    QPointer<IndentingTextView> m_textView;
};
