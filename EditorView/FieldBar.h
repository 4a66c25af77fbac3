#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

// A bar under the code with a label, a field and a message beside it, in one row: the frame of
// the editor's small input fields. Return in the field calls accept(), Escape cancel(); what
// they do is the bar's own. Hidden when made.
class FieldBar : public QWidget
{
    Q_OBJECT
public:
    QLineEdit *field() const { return m_field; }
    // The message about the input, empty when there is none.
    QString message() const;

    virtual void accept() = 0;
    virtual void cancel() = 0;

protected:
    // The bar and its parts are named `name` + "Bar", `name` + "Field" and `name` + "Message".
    FieldBar(const QString &name, QWidget *parent);
    bool eventFilter(QObject *watched, QEvent *event) override;

    QLabel *m_label;
    QLineEdit *m_field;
    QLabel *m_message;
};
