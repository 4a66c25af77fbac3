#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QPushButton;

// A bar across a document window, above its panes: one message and the buttons for what the
// user can do about it. Texts are given as lookups and read again when the interface language
// changes. Pressing a button runs its action; the bar closes when the action says it is done.
class NoticeBar : public QWidget
{
    Q_OBJECT
public:
    using Text = std::function<QString()>;

    explicit NoticeBar(Text message, QWidget *parent = nullptr);

    QString message() const;
    // Shows `message` in place of the current one.
    void setMessage(Text message);
    // A button at the trailing end, after those added before.
    QPushButton *addButton(Text label, std::function<bool()> action);

protected:
    void changeEvent(QEvent *event) override;

private:
    void relabel();
    void applyStyle();

    Text m_text;
    QLabel *m_message;
    QHBoxLayout *m_row;
    QList<std::pair<QPushButton *, Text>> m_buttons;
};
