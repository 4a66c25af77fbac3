#pragma once

#include <QColor>
#include <QWidget>

class IndentingTextView;

// The line numbers at the left of a text view, one per line of the text (a wrapped line keeps
// one number, at its first row). The caret's line number is drawn stronger. The gutter makes
// room for itself in the view while it is shown, and grows with the number of digits.
class LineNumberGutter : public QWidget
{
    Q_OBJECT
public:
    explicit LineNumberGutter(IndentingTextView *view);
    ~LineNumberGutter() override;

    void setColours(const QColor &background, const QColor &number, const QColor &currentNumber);
    // Shows or hides the gutter, and gives its room back to the text when hidden.
    void setShown(bool shown);
    // The width the numbers of the view's text need.
    int neededWidth() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateWidth();
    void place();
    void followUpdate(const QRect &rect, int dy);
    void caretMoved();

    IndentingTextView *m_view;
    QColor m_background;
    QColor m_number;
    QColor m_currentNumber;
    int m_width = 0;
    int m_caretBlock = -1;
};
