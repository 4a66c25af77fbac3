#pragma once

#include "EditorView/IndentingTextView.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;

// The find bar under one text view: a find field with previous/next, match count, case and
// regular-expression toggles, and a replace row with replace and replace all. Beside the count
// (which names the selected match's number when the selection is one, "3 von 6"), a notice says
// when a search went on from the other end of the text, or how many "Alle ersetzen" replaced,
// until the next search. It serves the
// text view's find actions (IndentingTextView::findActionRequested). Escape closes it.
// Every edit it makes goes through the view as typed input, so it can be undone.
class FindBar : public QWidget
{
    Q_OBJECT
public:
    explicit FindBar(IndentingTextView *textView, QWidget *parent = nullptr);
    ~FindBar() override;

    void performAction(FindAction action);

    // Shows the bar (with the replace row when asked) and focuses the find field.
    void showBar(bool withReplace);
    // Hides the bar and gives the focus back to the text view.
    void closeBar();
    bool isReplaceVisible() const;

    QString searchText() const;
    void setSearchText(const QString &text);
    QString replacementText() const;
    void setReplacementText(const QString &text);
    bool isCaseSensitive() const;
    void setCaseSensitive(bool on);
    bool isRegularExpression() const;
    void setRegularExpression(bool on);

    // Selects the next (previous) match after (before) the selection, wrapping around (and
    // saying so). False, and a beep, when there is none.
    bool findNext();
    bool findPrevious();
    // Takes the selected text as the search text.
    void useSelection();
    // Replaces the selection when it is a match, then selects the next match.
    bool replaceCurrent();
    // Replaces every match in one undo step; returns how many.
    int replaceAll();

    // Number of matches of the search text, or -1 when the expression is invalid.
    int matchCount() const;
    // The count as shown: of all matches, or the selected match's number of all; as of the
    // last count (which follows the text and the selection after a short pause).
    QString matchCountText() const;
    // The notice shown beside the count, or an empty text.
    QString noticeText() const;

    // The matches that start in `window` of the text, in order, at most `limit` of them; none
    // while the bar is hidden. The work stays near the window, however long the text.
    QList<TextRange> matchesIn(TextRange window, qsizetype limit) const;

    QLineEdit *findField() const { return m_findField; }
    QLineEdit *replaceField() const { return m_replaceField; }

Q_SIGNALS:
    // The search text or its options changed, or the bar was shown or hidden.
    void searchChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // What the notice beside the count says.
    enum class Notice { None, WrappedToStart, WrappedToEnd, Replaced };

    void relabel();
    // Selects `match` and shows `notice`, or beeps when there is no match.
    bool select(const std::optional<TextRange> &match, Notice notice);
    void setNotice(Notice notice);
    void showNotice();
    void updateMatchCount();
    void scheduleMatchCount();

    QPointer<IndentingTextView> m_textView;
    QLineEdit *m_findField = nullptr;
    QLineEdit *m_replaceField = nullptr;
    QToolButton *m_previousButton = nullptr;
    QToolButton *m_nextButton = nullptr;
    QPushButton *m_useSelectionButton = nullptr;
    QCheckBox *m_caseBox = nullptr;
    QCheckBox *m_regexBox = nullptr;
    QLabel *m_countLabel = nullptr;
    QLabel *m_noticeLabel = nullptr;
    QPushButton *m_replaceButton = nullptr;
    QPushButton *m_replaceAllButton = nullptr;
    QToolButton *m_closeButton = nullptr;
    QWidget *m_replaceRow = nullptr;
    QTimer *m_countTimer = nullptr;
    int m_matchCount = 0;
    int m_currentMatch = 0;
    int m_replacedCount = 0;
    Notice m_notice = Notice::None;
};
