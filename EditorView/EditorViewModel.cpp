/*
 * Holds the text and file language of one document and turns editor commands into calls on the
 * linked text view. Commands that need a caret, selection or find bar fetch the view through
 * textView() and do nothing when it is null, except insertAtCursor(), which then appends to the
 * text. Reformatting works on the model's own text and goes through setText(), which announces
 * real changes only.
 */
#include "EditorViewModel.h"

#include "EditorView/IndentingTextView.h"
#include "EditorView/PairMatcher.h"
#include "EditorCore/CodeFormatter.h"
#include "EditorCore/LineEditing.h"

#include <QTextCursor>

#include <algorithm>

// The start is clamped first, because the room left for the length depends on it. In a text of 10
// units, {8, 5} becomes {8, 2} and {12, 3} becomes {10, 0}.
TextRange TextRange::clamped(qint64 textLength) const
{
    const qint64 n = std::max<qint64>(0, textLength);
    const qint64 start = std::clamp<qint64>(location, 0, n);
    const qint64 len = std::clamp<qint64>(length, 0, n - start);
    return {start, len};
}

EditorViewModel::EditorViewModel(const QString &text, QObject *parent) : QObject(parent), m_text(text)
{ }

EditorViewModel::~EditorViewModel() = default;

void EditorViewModel::setText(const QString &text)
{
    // Sharing the same data means the same text; only then is the comparison skipped.
    if (m_text.isSharedWith(text) || m_text == text)
        return;
    // Stored before the signal, so that a slot calling text() already reads the new value.
    m_text = text;
    Q_EMIT textChanged(m_text);
}

IndentingTextView *EditorViewModel::textView() const
{
    return m_textView.data();
}

void EditorViewModel::setTextView(IndentingTextView *view)
{
    m_textView = view;
}

namespace {

void runFindAction(IndentingTextView *view, FindAction action, bool focusFirst)
{
    if (!view)
        return;
    if (focusFirst)
        view->focusInWindow();
    view->performFindAction(action);
}

} // namespace

void EditorViewModel::goToLine()
{
    if (IndentingTextView *view = textView())
        view->requestGoToLine();
}

void EditorViewModel::wrapWithAbbreviation()
{
    if (IndentingTextView *view = textView())
        view->requestWrapWithAbbreviation();
}

bool EditorViewModel::jumpToMatchingPair()
{
    IndentingTextView *view = textView();
    if (!view)
        return false;
    const TextRange selection = view->selectedRange();
    const qsizetype caret = view->textCursor().position();
    const auto pair = PairMatcher::find(view->text(), view->highlighter()->spans(), caret);
    // A jump needs a bare caret; with a selection nothing moves, even if a pair was found.
    if (!pair || selection.length > 0)
        return false;
    const TextRange &here = pair->atCaret;
    const TextRange &there = pair->partner;
    // For a tag, the caret's offset in the name carries over, limited to the partner's length:
    // caret 23 in a name at 20 lands on 44 when the partner is at 41 with length 3. For a bracket,
    // a caret after it lands after the partner, and one before it lands before.
    const qsizetype target = pair->isTag
        ? there.location + std::clamp<qsizetype>(caret - here.location, 0, there.length)
        : (caret > here.location ? there.end() : there.location);
    view->setSelectedRange({target, 0});
    view->ensureCursorVisible();
    return true;
}

void EditorViewModel::showFindBar()
{
    runFindAction(textView(), FindAction::ShowFindInterface, true);
}

void EditorViewModel::showReplaceBar()
{
    runFindAction(textView(), FindAction::ShowReplaceInterface, true);
}

void EditorViewModel::findNext()
{
    runFindAction(textView(), FindAction::NextMatch, false);
}

void EditorViewModel::findPrevious()
{
    runFindAction(textView(), FindAction::PreviousMatch, false);
}

void EditorViewModel::useSelectionForFind()
{
    runFindAction(textView(), FindAction::SetSearchString, false);
}

void EditorViewModel::reformatIndentation()
{
    // An empty optional means the formatter refused; a result equal to the current text passes
    // through setText() without a signal.
    if (const std::optional<QString> formatted = CodeFormatter::tryFormat(m_text, m_fileLanguage))
        setText(*formatted);
    else
        Q_EMIT reformatRefused();
}

void EditorViewModel::insertAtCursor(const QString &fragment, std::optional<qint64> cursorOffset)
{
    IndentingTextView *view = textView();
    if (!view) {
        setText(m_text + fragment);
        return;
    }
    // Read before the insertion, which moves the selection. With start 50 and offset 3 the caret
    // ends at 53.
    const qint64 start = view->selectedRange().location;
    // When the view does not take the text, caret and focus are left alone.
    if (!view->insertTypedText(fragment))
        return;
    if (cursorOffset)
        view->setSelectedRange({start + *cursorOffset, 0});
    view->focusInWindow();
}

void EditorViewModel::toggleComment()
{
    IndentingTextView *view = textView();
    if (!view)
        return;
    // Anchor and position are passed separately, so the direction of the selection is not lost.
    const QTextCursor cursor = view->textCursor();
    if (!view->applyLineEdit(
            LineEditing::toggleComment(view->text(), cursor.anchor(), cursor.position(), m_fileLanguage)))
        return;
    view->focusInWindow();
}

void EditorViewModel::setFileLanguage(SourceLanguage language)
{
    if (language == m_fileLanguage)
        return;
    m_fileLanguage = language;
    Q_EMIT fileLanguageChanged(language);
}
