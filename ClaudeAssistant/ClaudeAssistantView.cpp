#include "ClaudeAssistantView.h"

#include "ClaudeAssistant/ClaudeAssistantViewModel.h"
#include "DesignSystem/Mass.h"
#include "DesignSystem/Schrift.h"
#include "DesignSystem/Sprache.h"
#include "DesignSystem/TextStyle.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using State = ClaudeAssistantViewModel::State;

ClaudeAssistantView::ClaudeAssistantView(ClaudeAssistantViewModel *model, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    setMinimumWidth(MinimumWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(int(Mass::gross), int(Mass::gross), int(Mass::gross), int(Mass::gross));
    layout->setSpacing(int(Mass::mittel));

    m_title = new QLabel(this);
    m_title->setObjectName(u"title"_s);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    layout->addWidget(m_title, 0, Qt::AlignLeft);

    m_status = new QLabel(this);
    m_status->setObjectName(u"status"_s);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    layout->addWidget(m_status);
    // Keeps the content at the top of the column.
    layout->addStretch(1);

    if (m_model)
        connect(m_model, &ClaudeAssistantViewModel::changed, this, &ClaudeAssistantView::refresh);
    connect(&Sprache::sitzung(), &Sprache::geaendert, this, &ClaudeAssistantView::relabel);
    relabel();
    recolour();
}

void ClaudeAssistantView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        recolour();
}

void ClaudeAssistantView::relabel()
{
    m_title->setFont(Schrift::titel());
    m_title->setText(t(u"Claude-Assistent"_s));
    refresh();
}

void ClaudeAssistantView::refresh()
{
    const State state = m_model ? m_model->state() : State::loading;
    switch (state) {
    case State::loading:
        m_status->clear();
        break;
    case State::keyPresent:
        m_status->setText(t(u"Aktiv"_s));
        break;
    case State::noKey:
        m_status->setText(t(u"Kein API-Key hinterlegt. Trage ihn in den Einstellungen ein, um den "
                            u"Assistenten zu aktivieren."_s));
        break;
    case State::storeUnavailable:
        m_status->setText(t(u"Kein Schlüsselbund erreichbar. Sobald der Schlüsselbund des Systems "
                            u"läuft, kannst du den API-Key in den Einstellungen hinterlegen."_s));
        break;
    }
    m_status->setVisible(state != State::loading);
    // The active line is set in the interface font, the hints a little smaller.
    m_status->setFont(state == State::keyPresent ? Schrift::text() : TextStyle::callout());
}

void ClaudeAssistantView::recolour()
{
    TextStyle::setTextColour(m_status, TextStyle::ink(palette(), TextStyle::Tone::Secondary));
}
