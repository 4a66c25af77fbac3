/*
 * Builds the one-row frame that small input bars share and hands key presses in its field to the
 * subclass. The constructor makes the bar an event filter on the field, and eventFilter() then
 * turns Return, Enter and Escape into accept() or cancel(), swallowing those presses so that the
 * field itself does not handle them.
 */
#include "FieldBar.h"

#include "DesignSystem/Mass.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

using namespace Qt::StringLiterals;

FieldBar::FieldBar(const QString &name, QWidget *parent)
    : QWidget(parent), m_label(new QLabel(this)), m_field(new QLineEdit(this)), m_message(new QLabel(this))
{
    setObjectName(name + u"Bar"_s);
    m_field->setObjectName(name + u"Field"_s);
    m_message->setObjectName(name + u"Message"_s);
    m_label->setBuddy(m_field);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(int(Mass::knapp), int(Mass::eng), int(Mass::knapp), int(Mass::eng));
    row->addWidget(m_label);
    row->addWidget(m_field);
    row->addWidget(m_message, 1);
    m_field->installEventFilter(this);
    hide();
}

QString FieldBar::message() const
{
    return m_message->text();
}

bool FieldBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        // The cast holds because the type was checked to be KeyPress first.
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            accept();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            cancel();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
