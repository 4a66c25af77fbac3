#pragma once

#include "EditorView/FieldBar.h"

#include <QPointer>

#include <optional>

class IndentingTextView;

// The small field that takes the caret to a line: "12" puts it at the start of line 12,
// "12:5" before the fifth character of that line (a column past the line's end means its
// end). The caret follows as the user types; Return keeps the place, Escape puts caret,
// selection and scroll position back to where they were. A line outside the text, or input
// that is no line, is named in the bar and moves nothing.
class GoToLineBar : public FieldBar
{
    Q_OBJECT
public:
    struct Target
    {
        qint64 line = 0;              // from 1
        std::optional<qint64> column; // from 1
    };
    // "line" or "line:column", white space around the parts allowed; nothing else.
    static std::optional<Target> parse(const QString &input);

    explicit GoToLineBar(IndentingTextView *view, QWidget *parent = nullptr);
    ~GoToLineBar() override;

    // Remembers where the caret is, shows the bar and focuses its field.
    void open();
    // Return: stays where the caret went, closes.
    void accept() override;
    // Escape: back to where the caret was, closes.
    void cancel() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void follow();
    void close();
    void relabel();
    // Gives the field the width of its placeholder, so that the placeholder is never cut.
    void fitField();

    QPointer<IndentingTextView> m_view;
    int m_anchor = 0;
    int m_position = 0;
    int m_scrollX = 0;
    int m_scrollY = 0;
};
