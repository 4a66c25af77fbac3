#include "AbbreviationBar.h"

#include "DesignSystem/Mass.h"
#include "DesignSystem/Sprache.h"
#include "EditorView/IndentingTextView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

using namespace Qt::StringLiterals;

AbbreviationBar::AbbreviationBar(IndentingTextView *view, QWidget *parent)
    : QWidget(parent), m_view(view), m_label(new QLabel(this)), m_field(new QLineEdit(this)),
      m_message(new QLabel(this))
{
    setObjectName(u"abbreviationBar"_s);
    m_field->setObjectName(u"abbreviationField"_s);
    m_message->setObjectName(u"abbreviationMessage"_s);
    m_label->setBuddy(m_field);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(int(Mass::knapp), int(Mass::eng), int(Mass::knapp), int(Mass::eng));
    row->addWidget(m_label);
    row->addWidget(m_field, 1);
    row->addWidget(m_message, 1);
    m_field->installEventFilter(this);
    connect(m_field, &QLineEdit::textEdited, m_message, &QLabel::clear);
    connect(&Sprache::sitzung(), &Sprache::geaendert, this, &AbbreviationBar::relabel);
    relabel();
    hide();
}

AbbreviationBar::~AbbreviationBar() = default;

void AbbreviationBar::relabel()
{
    m_label->setText(t(u"Abkürzung:"_s));
    m_field->setPlaceholderText(t(u"zum Beispiel ul>li*"_s));
    if (!m_message->text().isEmpty())
        m_message->setText(t(u"Keine gültige Abkürzung"_s));
}

void AbbreviationBar::open()
{
    if (!m_view)
        return;
    m_message->clear();
    show();
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->selectAll();
}

QString AbbreviationBar::message() const
{
    return m_message->text();
}

void AbbreviationBar::accept()
{
    if (!m_view)
        return;
    if (m_field->text().trimmed().isEmpty()) {
        cancel();
        return;
    }
    if (!m_view->wrapSelection(m_field->text())) {
        m_message->setText(t(u"Keine gültige Abkürzung"_s));
        return;
    }
    close();
}

void AbbreviationBar::cancel()
{
    close();
}

void AbbreviationBar::close()
{
    hide();
    m_message->clear();
    if (m_view)
        m_view->focusInWindow();
}

bool AbbreviationBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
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
