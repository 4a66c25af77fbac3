#pragma once

#include "EditorView/EditorViewModel.h"
#include "EditorView/TabStops.h"
#include "EditorCore/IndentationEngine.h"
#include "EditorCore/LineEditing.h"
#include "EditorCore/SourceLanguage.h"

#include <QPlainTextEdit>
#include <QString>
#include <QTextBlock>

#include <functional>
#include <utility>

class ColourSwatches;
class SyntaxHighlighter;

// The find actions a text view offers, by their action codes.
enum class FindAction : int {
    ShowFindInterface = 1,
    NextMatch = 2,
    PreviousMatch = 3,
    SetSearchString = 7,
    ShowReplaceInterface = 12,
};

// The plain-text view of the code editor. Return inserts the line break and then the
// indentation of the new line as two separate typed insertions. Typing "</" completes the close
// tag of the innermost open element (unless turned off) and indents its line as the element's
// opening line; a '}', ')' or ']' first on a line of CSS, JavaScript or PHP takes one level off
// the line.
// Tab over lines indents them, Shift+Tab outdents them (or the caret's line); neither moves the
// focus out of the view. Text the view adds by itself (the rest of a completed close tag) can be
// typed over: keys that repeat it right after move over it instead of doubling it.
// Typing the '>' of a start tag adds its end tag after the caret (unless turned off), to be typed
// over; typing "</" right before the innermost element's end tag moves into that tag instead.
// Tab right after an abbreviation (see Abbreviations) expands it, one undo step, and then visits
// the expansion's empty spots until the text outside it changes or Escape is pressed.
//
// Positions are UTF-16 code units of text(); a line break is one unit.
class IndentingTextView : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit IndentingTextView(QWidget *parent = nullptr);
    ~IndentingTextView() override;

    // The whole text, exactly as typed (line breaks as "\n", no other conversion). Computed
    // once per change of the document and cached, so repeated calls are cheap.
    const QString &text() const;
    // The whole text read from the document afresh (what text() caches).
    QString extractText() const;
    // Changes whenever the text changes (not for changes of formats alone).
    quint64 textRevision() const { return m_revision; }

    // Where the text changed since the last takeChanges(): [start, end) of the current text
    // holds everything new, and the text is `delta` code units longer than it was. `whole`:
    // no such stretch is known (the text was replaced as a whole, say).
    struct Changes
    {
        qsizetype start = 0;
        qsizetype end = 0;
        qsizetype delta = 0;
        bool any = false;
        bool whole = false;
    };
    Changes takeChanges();

    TextRange selectedRange() const;
    // Selects the range, clamped to the text.
    void setSelectedRange(TextRange range);

    // Replaces `range` (clamped) with `replacement` as typed input: one undo step, announced
    // through textChanged(), caret after the inserted text. Refused (false) when read-only.
    bool insertTypedText(const QString &replacement, TextRange range);
    // The same over the current selection.
    bool insertTypedText(const QString &replacement);

    // Replaces several ranges (ascending, not overlapping; each clamped) in one undo step,
    // announced once. Refused (false) when read-only.
    bool insertTypedTexts(const QList<std::pair<TextRange, QString>> &replacements);

    // Applies a line command's edits as one undo step and selects what it says. Refused (false)
    // when read-only.
    bool applyLineEdit(const LineEdit &edit);

    // The kind of file shown (by its name), which decides the language of text outside any
    // script, style or PHP block.
    // The language of the file as a whole; the colouring follows it at the next paint.
    void setFileLanguage(SourceLanguage language);
    SourceLanguage fileLanguage() const { return m_fileLanguage; }
    // Whether typing "</" adds the rest of the close tag (on unless turned off).
    void setCompletesCloseTags(bool on) { m_completesCloseTags = on; }
    bool completesCloseTags() const { return m_completesCloseTags; }
    // Whether typing the '>' of a start tag adds its end tag (on unless turned off).
    void setClosesTagsOnGreater(bool on) { m_closesTagsOnGreater = on; }
    bool closesTagsOnGreater() const { return m_closesTagsOnGreater; }

    // Expands the abbreviation right before the caret, one undo step, with the caret at the
    // first empty spot; false (nothing changed) when there is none or the view is read-only.
    bool expandAbbreviation();
    // Wraps the selection (or, without one, inserts at the caret) in the markup abbreviation
    // `abbreviation`, one undo step; false, changing nothing, when it is no valid abbreviation
    // or the view is read-only.
    bool wrapSelection(const QString &abbreviation);
    // Whether Tab would now move to an empty spot of an expansion.
    bool hasTabStops() const { return m_tabStops.isActive(); }

    // Makes the text `replacement` as one undo step, announced through textChanged(), by
    // replacing only the range between the common beginning and the common end of the old and
    // the new text, so that undo puts the caret back where the change was. The selection
    // follows its text: ends before the range stay, ends after it move with it, ends inside it
    // keep their line and column where the line still exists. The scroll position is left to
    // the caller. Refused (false) when read-only.
    bool replaceWholeText(const QString &replacement);

    // What Return does: the line break, then IndentationEngine's indentation for the text
    // before the selection's start, read in the file's language. In CSS, JavaScript or PHP code,
    // a closing bracket after the caret (blanks before it go) moves to the new line one level
    // shallower; right after its opening bracket, an indented empty line opens between the two
    // for the caret.
    void insertNewline();
    // True only while Return has inserted its line break and the indentation is still to
    // come: whoever follows the text can skip this change and take the next one.
    bool isAwaitingIndentation() const { return m_awaitingIndentation; }

    // Marks `range` (clamped) as text inserted automatically, not typed. From now on, as long as
    // the keys typed are the characters of the range, in order from its start, each moves over
    // its character instead of inserting one: over the range when the caret stands before it,
    // through it (inserting nothing) when the caret stands after it, as after a completed close
    // tag. Type-over ends with the range's last character, with any other key (one without text,
    // such as Shift, excepted), and with any change of the text or the caret not made by it (an
    // undo, a click, a command). Keys moved over change nothing, so they leave no undo step.
    void markAutomaticText(TextRange range);
    // Whether keys typed now would move over automatic text.
    bool isTypingOver() const;

    // Hands a find action to whoever provides this view's find support (the find bar).
    void performFindAction(FindAction action);

    // Makes this view the focus widget of its window (the keyboard focus, if the window is
    // active).
    void focusInWindow();
    // Whether this view is its window's focus widget.
    bool isFirstResponder() const;

    // The text as this view would hold it: the view keeps every line break ("\r\n", "\r",
    // U+2029) as "\n". Returns `text` itself when it has nothing to convert.
    static QString normalizedLineBreaks(const QString &text);

    // The colouring of this view, owned by it.
    SyntaxHighlighter *highlighter() const { return m_highlighter; }
    // The swatches of the colour values on screen, owned by this view.
    ColourSwatches *colourSwatches() const { return m_colourSwatches; }

    // Calls `visit` for each block that is at least partly on screen, top to bottom.
    void forEachVisibleBlock(const std::function<void(const QTextBlock &)> &visit);
    // The text on screen: the lines at least partly on screen, of a line of several rows only
    // the rows on screen and the one above, of a line wider than the pane only the part on
    // screen and a screen's width before it.
    TextRange visibleRange();

    // The language at `position`: the file's, or what the tokenizer read there
    // (sourceLanguageAt(), answered from the last colouring's tokenization).
    SourceLanguage languageAt(qsizetype position) const;

    // Room at the left of the text, for a gutter.
    void setLeftMargin(int width);

    using QPlainTextEdit::blockBoundingGeometry;
    using QPlainTextEdit::contentOffset;
    using QPlainTextEdit::firstVisibleBlock;

    // Scrolls the text so that the block `blockNumber` is the first one shown (as far as the
    // text reaches); the caret stays where it is.
    void scrollBlockToTop(int blockNumber);

    // Asks whoever shows this view to open its go-to-line field.
    void requestGoToLine() { Q_EMIT goToLineRequested(); }
    // Asks whoever shows this view for an abbreviation to wrap the selection in.
    void requestWrapWithAbbreviation() { Q_EMIT wrapWithAbbreviationRequested(); }

Q_SIGNALS:
    void findActionRequested(FindAction action);
    void goToLineRequested();
    void wrapWithAbbreviationRequested();
    // The text scrolled up or down, for whatever reason (firstVisibleBlock() tells where to).
    void scrolledVertically();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void followChange(int position, int removed, int added);
    void noteChange(qsizetype position, qsizetype removed, qsizetype added);
    // The typing aids and line commands of a key, or false when the key is the widget's.
    bool handleEditingKey(QKeyEvent *event);
    // Qt's caret stops can fall between the halves of a surrogate pair, since its syllable
    // rules for some scripts work on code units (Myanmar text, then an emoji). The caret steps
    // over the pair instead, in the way it moved, and what Delete or an overwriting key takes
    // reaches over the whole pair; nothing ever leaves half of one.
    bool splitsPair(int position) const;
    void keepCaretOffPairHalves();
    bool removeWholePair(QKeyEvent *event);

    // Type-over: a key that repeats the next character of the automatic text moves over it
    // (true: the key is done); any other key with text ends type-over (false).
    bool typeOver(const QKeyEvent *event);
    // What an edit made for the key `typed` added beyond the key's own text, right before the
    // caret it leaves, is automatic text.
    void markCompletion(const QString &typed, const LineEdit &edit);
    void endTypeOver() { m_typeOver.active = false; }
    // The typing aids of '>' and of '/' before an end tag; false when they do nothing.
    bool closeOnGreater();
    bool moveIntoCloseTag();
    // Return between a start tag and its end tag; false when it is an ordinary Return.
    bool openTagPair();
    // Tab after an abbreviation or in an expansion; false when Tab is to indent.
    bool tabIntoAbbreviation();
    void startTabStops(qsizetype start, const QString &text, const QList<qsizetype> &stops);

    // Return's indentation, from the scanner states kept for this text.
    IndentationEngine::LineStates m_lineStates;
    mutable QString m_text;
    mutable bool m_textValid = false;
    quint64 m_revision = 1;
    Changes m_changes{0, 0, 0, true, true};
    bool m_awaitingIndentation = false;
    int m_lastCaret = 0;
    SourceLanguage m_fileLanguage = SourceLanguage::Html;
    bool m_completesCloseTags = true;
    bool m_closesTagsOnGreater = true;
    TabStops m_tabStops;
    quint64 m_tabStopsRevision = 0;
    SyntaxHighlighter *m_highlighter = nullptr;
    ColourSwatches *m_colourSwatches = nullptr;
    // The automatic text still to be typed over, [next, end), while the text is at `revision`
    // and the caret at `caret`.
    struct TypeOver
    {
        bool active = false;
        qsizetype next = 0;
        qsizetype end = 0;
        qsizetype caret = 0;
        quint64 revision = 0;
    };
    TypeOver m_typeOver;
};
