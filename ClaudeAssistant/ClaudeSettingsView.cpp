#include "ClaudeSettingsView.h"

#include "ClaudeAssistant/PanelStyle.h"
#include "DesignSystem/Mass.h"
#include "DesignSystem/Schrift.h"
#include "DesignSystem/Sprache.h"
#include "DesignSystem/TextStyle.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

using namespace Qt::StringLiterals;
using State = ClaudeAssistantViewModel::State;
using Kind = KeychainManager::KeychainError::Kind;

namespace {

QLabel *wrappingLabel(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

}

ClaudeSettingsView::ClaudeSettingsView(ClaudeAssistantViewModel *model, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    setFixedWidth(FixedWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(int(Mass::rand), int(Mass::rand), int(Mass::rand), int(Mass::rand));
    layout->setSpacing(int(Mass::mittel));

    m_intro = wrappingLabel(u"intro"_s, this);
    layout->addWidget(m_intro);

    auto *fieldRow = new QHBoxLayout;
    fieldRow->setSpacing(int(Mass::klein));
    m_fieldLabel = new QLabel(this);
    m_fieldLabel->setObjectName(u"keyFieldLabel"_s);
    m_keyField = new QLineEdit(this);
    m_keyField->setObjectName(u"keyField"_s);
    m_keyField->setEchoMode(QLineEdit::Password);
    m_keyField->setPlaceholderText(KeyPlaceholder.toString());
    m_fieldLabel->setBuddy(m_keyField);
    fieldRow->addWidget(m_fieldLabel);
    fieldRow->addWidget(m_keyField, 1);
    layout->addLayout(fieldRow);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(int(Mass::klein));
    m_saveButton = new QPushButton(this);
    m_saveButton->setObjectName(u"saveButton"_s);
    m_removeButton = new QPushButton(this);
    m_removeButton->setObjectName(u"removeButton"_s);
    m_statusIcon = new QLabel(this);
    m_statusIcon->setObjectName(u"statusIcon"_s);
    m_statusText = new QLabel(this);
    m_statusText->setObjectName(u"statusText"_s);
    m_statusText->setTextFormat(Qt::PlainText);
    // A long status in a wide language wraps instead of being cut off by the fixed width.
    m_statusText->setWordWrap(true);
    m_statusText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    buttonRow->addWidget(m_saveButton, 0, Qt::AlignVCenter);
    buttonRow->addWidget(m_removeButton, 0, Qt::AlignVCenter);
    buttonRow->addStretch(1);
    buttonRow->addWidget(m_statusIcon, 0, Qt::AlignVCenter);
    buttonRow->addWidget(m_statusText, 0, Qt::AlignVCenter);
    layout->addLayout(buttonRow);

    m_failure = wrappingLabel(u"failure"_s, this);
    m_failure->hide();
    layout->addWidget(m_failure);

    m_footnote = wrappingLabel(u"footnote"_s, this);
    layout->addWidget(m_footnote);

    connect(m_keyField, &QLineEdit::textChanged, this, &ClaudeSettingsView::updateButtons);
    connect(m_saveButton, &QPushButton::clicked, this, &ClaudeSettingsView::save);
    connect(m_removeButton, &QPushButton::clicked, this, &ClaudeSettingsView::remove);
    if (m_model)
        connect(m_model, &ClaudeAssistantViewModel::changed, this, &ClaudeSettingsView::refresh);
    connect(&Sprache::sitzung(), &Sprache::geaendert, this, &ClaudeSettingsView::relabel);
    relabel();
    recolour();
}

QString ClaudeSettingsView::failureText(const ClaudeAssistantViewModel::Failure &failure)
{
    QString reason;
    switch (failure.error.kind) {
    case Kind::unavailable:
        reason = t(u"Der Schlüsselbund des Systems ist nicht erreichbar."_s);
        break;
    case Kind::accessDenied:
        reason = t(u"Der Zugriff auf den Schlüsselbund wurde verweigert."_s);
        break;
    case Kind::unhandled:
        reason = failure.error.detail.isEmpty() ? t(u"Unbekannter Fehler."_s) : failure.error.detail;
        break;
    }
    if (failure.operation == ClaudeAssistantViewModel::Operation::save)
        return t(u"Der Schlüssel konnte nicht gespeichert werden: %@"_s, reason);
    return t(u"Der Schlüssel konnte nicht entfernt werden: %@"_s, reason);
}

QSize ClaudeSettingsView::sizeHint() const
{
    // The rows' own preferred width may exceed the fixed width (long labels, large interface
    // font); the height is what they need wrapped at the width the pane really has.
    return {width(), layout()->totalHeightForWidth(width())};
}

QSize ClaudeSettingsView::minimumSizeHint() const
{
    return sizeHint();
}

void ClaudeSettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous() || !m_model)
        return;
    m_shownKey = m_model->apiKey();
    m_keyField->setText(m_shownKey);
    // A keyring that was missing at start may be running by now.
    if (m_model->state() == State::storeUnavailable && !m_model->isBusy())
        m_model->reload();
    refresh();
}

void ClaudeSettingsView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        recolour();
}

void ClaudeSettingsView::save()
{
    const QString key = m_keyField->text().trimmed();
    if (!m_model || key.isEmpty() || m_model->isBusy())
        return;
    m_model->saveAPIKey(key);
}

void ClaudeSettingsView::remove()
{
    if (!m_model || !m_model->isEnabled() || m_model->isBusy())
        return;
    m_clearAfterRemoval = true;
    m_model->clearAPIKey();
}

void ClaudeSettingsView::relabel()
{
    // The field, its label and the buttons take the interface size; the lines below set their own.
    setFont(Schrift::text());
    m_intro->setFont(TextStyle::callout());
    m_intro->setText(t(u"Mit deinem eigenen Anthropic-API-Schlüssel kann Claude dir beim Schreiben, "
                       u"Erklären und Prüfen von Code helfen. Ohne Schlüssel funktioniert Larkspur "
                       u"vollständig – der Assistent bleibt dann ausgeblendet."_s));
    m_fieldLabel->setText(t(u"API-Schlüssel"_s));
    m_saveButton->setText(t(u"Speichern"_s));
    m_removeButton->setText(t(u"Entfernen"_s));
    m_footnote->setFont(Schrift::klein());
    m_footnote->setText(t(u"Der Schlüssel wird ausschließlich im Schlüsselbund des Systems gespeichert "
                          u"– niemals im Klartext auf der Festplatte."_s));
    m_statusText->setFont(TextStyle::callout());
    m_failure->setFont(TextStyle::callout());
    refresh();
    // Wider only where a row that does not wrap needs it (a large interface size).
    setFixedWidth(qMax(int(FixedWidth), layout()->totalMinimumSize().width()));
}

void ClaudeSettingsView::refresh()
{
    const bool idle = m_model && !m_model->isBusy();
    if (idle) {
        if (m_clearAfterRemoval) {
            m_clearAfterRemoval = false;
            if (!m_model->lastFailure()) {
                m_keyField->clear();
                m_shownKey.clear();
            }
        } else if (m_keyField->text() == m_shownKey && m_model->apiKey() != m_shownKey) {
            m_shownKey = m_model->apiKey();
            m_keyField->setText(m_shownKey);
        }
    }

    const State state = m_model ? m_model->state() : State::loading;
    const bool active = state == State::keyPresent;
    switch (state) {
    case State::loading:
        m_statusText->clear();
        break;
    case State::keyPresent:
        m_statusText->setText(t(u"Aktiv"_s));
        break;
    case State::noKey:
        m_statusText->setText(t(u"Nicht aktiviert"_s));
        break;
    case State::storeUnavailable:
        m_statusText->setText(t(u"Kein Schlüsselbund"_s));
        break;
    }
    m_statusText->setVisible(state != State::loading);
    if (active) {
        const int side = QFontMetrics(m_statusText->font()).ascent();
        m_statusIcon->setPixmap(PanelStyle::checkmark(side, devicePixelRatioF()));
    }
    m_statusIcon->setVisible(active);

    const auto &failure = m_model ? m_model->lastFailure() : std::nullopt;
    m_failure->setText(failure ? failureText(*failure) : QString());
    m_failure->setVisible(failure.has_value());

    recolour();
    updateButtons();
}

void ClaudeSettingsView::recolour()
{
    const QPalette &own = palette();
    TextStyle::setTextColour(m_intro, TextStyle::ink(own, TextStyle::Tone::Secondary));
    TextStyle::setTextColour(m_footnote, TextStyle::ink(own, TextStyle::Tone::Tertiary));
    // "Aktiv" stands in the normal text colour beside its green mark; the other states are
    // secondary.
    const bool active = m_model && m_model->state() == State::keyPresent;
    TextStyle::setTextColour(
        m_statusText, active ? own.color(QPalette::WindowText) : TextStyle::ink(own, TextStyle::Tone::Secondary));
}

void ClaudeSettingsView::updateButtons()
{
    const bool idle = m_model && !m_model->isBusy();
    m_saveButton->setEnabled(idle && !m_keyField->text().trimmed().isEmpty());
    m_removeButton->setEnabled(idle && m_model->isEnabled());
}
