/*
 * Prompts for an abbreviation and passes it to the view's wrapSelection, whose result decides
 * whether the bar closes or shows an error. The view is held weakly, so its methods are called
 * only after a null check.
 */
#include "AbbreviationBar.h"

#include "DesignSystem/Sprache.h"
#include "EditorView/IndentingTextView.h"

#include <QLabel>
#include <QLineEdit>

using namespace Qt::StringLiterals;

AbbreviationBar::AbbreviationBar(IndentingTextView *view, QWidget *parent)
    : FieldBar(u"abbreviation"_s, parent), m_view(view)
{
    // textEdited reports the user's edits, not setText, so an error goes at the first correction.
    connect(m_field, &QLineEdit::textEdited, m_message, &QLabel::clear);
    connect(&Sprache::sitzung(), &Sprache::geaendert, this, &AbbreviationBar::relabel);
    relabel();
}

AbbreviationBar::~AbbreviationBar() = default;

void AbbreviationBar::relabel()
{
    m_label->setText(t(u"Abkürzung:"_s));
    m_field->setPlaceholderText(t(u"zum Beispiel ul>li*"_s));
    // Only an error already showing is translated anew; an empty message must stay empty.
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

void AbbreviationBar::accept()
{
    if (!m_view)
        return;
    // Blank input such as "  " closes the bar without reaching wrapSelection.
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
