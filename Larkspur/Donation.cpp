/*
 * Offers feedback and donation in two places, as menu actions and as a block of text with buttons,
 * and sends both through the same two functions to the desktop. The menu actions take their labels
 * again whenever the session language changes, while the block sets its texts once in its
 * constructor.
 */
#include "Donation.h"

#include "Larkspur/AuxiliaryStyle.h"
#include "Larkspur/Unterstuetzung.h"

#include "DesignSystem/Mass.h"
#include "DesignSystem/Schrift.h"
#include "DesignSystem/Sprache.h"
#include "DesignSystem/TextStyle.h"

#include <QAction>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Unterstuetzung {

void openFeedback()
{
    QDesktopServices::openUrl(rueckmeldung());
}
void openDonation()
{
    QDesktopServices::openUrl(spende());
}

}

UnterstuetzungBefehle::UnterstuetzungBefehle(QObject *parent)
    : QObject(parent), m_feedback(new QAction(this)), m_donate(new QAction(this))
{
    // The object names stay the same in every language, so the actions can be found without
    // relying on their labels.
    m_feedback->setObjectName(u"feedbackCommand"_s);
    m_donate->setObjectName(u"donateCommand"_s);
    connect(m_feedback, &QAction::triggered, this, [] { Unterstuetzung::openFeedback(); });
    connect(m_donate, &QAction::triggered, this, [] { Unterstuetzung::openDonation(); });
    // The actions were created without text, so the first labels are set here; the connection
    // below only covers later changes of language.
    retranslate();
    connect(&Sprache::sitzung(), &Sprache::geaendert, this, &UnterstuetzungBefehle::retranslate);
}

void UnterstuetzungBefehle::addTo(QMenu *menu)
{
    // The menu does not take ownership: the actions remain children of this object, which must
    // outlive their use in menus.
    menu->addAction(m_feedback);
    menu->addAction(m_donate);
}

void UnterstuetzungBefehle::retranslate()
{
    m_feedback->setText(t(u"Rückmeldung schreiben"_s));
    m_donate->setText(t(u"%@ unterstützen"_s, u"Larkspur"_s));
}

UnterstuetzungBlock::UnterstuetzungBlock(QWidget *parent) : QWidget(parent)
{
    using namespace TextStyle;
    using AuxiliaryStyle::symbol;
    m_note = wrappingLabel(t(u"Dieses Programm ist kostenlos und bleibt es. Was es kann, verdankt es den "
                             u"Rückmeldungen seiner Nutzer: Jeder gemeldete Sonderfall, jeder Hinweis auf "
                             u"eine unklare Beschriftung hat es ein Stück besser gemacht."_s),
                           Schrift::klein(), Tone::Secondary, this);
    m_feedback = new QPushButton(symbol({"mail-message-new", "mail-send", "internet-mail"}),
                                 t(u"Rückmeldung schreiben"_s), this);
    m_feedback->setObjectName(u"feedbackButton"_s);
    m_donate =
        new QPushButton(symbol({"emblem-favorite", "emblem-favorite-symbolic", "favorite"}), t(u"Spenden"_s), this);
    m_donate->setObjectName(u"donateButton"_s);
    connect(m_feedback, &QPushButton::clicked, this, [] { Unterstuetzung::openFeedback(); });
    connect(m_donate, &QPushButton::clicked, this, [] { Unterstuetzung::openDonation(); });

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(int(Mass::klein));
    buttons->addWidget(m_feedback, 0, Qt::AlignVCenter);
    buttons->addWidget(m_donate, 0, Qt::AlignVCenter);
    // The stretch takes up the spare width, so the buttons keep their size at the leading edge.
    buttons->addStretch(1);

    auto *column = new QVBoxLayout(this);
    // No margins of its own, so the block lines up with its surroundings.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(Mass::klein));
    column->addWidget(m_note);
    // This hands the button row, created without a parent, over to the column layout.
    column->addLayout(buttons);
}
