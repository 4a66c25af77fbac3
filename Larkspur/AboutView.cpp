/*
 * Builds the whole column once in the constructor and afterwards only changes texts, visibility
 * and width, driven by the signals of one UpdateCheck. A change of its checking state goes to
 * showChecking(), a new result to showResult(), which ends by fitting the width to the lines now
 * shown. A check starts from the button or, at most once per view, from the show event.
 */
#include "AboutView.h"

#include "Larkspur/AppIcon.h"
#include "Larkspur/AuxiliaryStyle.h"

#include "DesignSystem/Mass.h"
#include "DesignSystem/Sprache.h"
#include "DesignSystem/TextStyle.h"
#include "Settings/UpdateCheck.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace AuxiliaryStyle;
using namespace TextStyle;

QIcon AboutView::applicationIcon()
{
    // An icon can be set and still offer no sizes, for which nothing could be drawn, so both are
    // tested.
    const QIcon set = QGuiApplication::windowIcon();
    if (!set.isNull() && !set.availableSizes().isEmpty())
        return set;
    // Drawn when the fallback is first needed and kept for later calls.
    static const QIcon drawn = AppIcon::icon();
    return drawn;
}

AboutView::AboutView(bool checkAtLaunch, QWidget *parent)
    : QWidget(parent), m_checkAtLaunch(checkAtLaunch), m_update(new UpdateCheck(this))
{
    setObjectName(u"aboutView"_s);
    setFixedWidth(FixedWidth);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(Margin, Margin, Margin, Margin);
    column->setSpacing(int(Mass::gross));

    m_icon = new QLabel(this);
    m_icon->setObjectName(u"applicationIcon"_s);
    m_icon->setFixedSize(IconSize, IconSize);
    m_icon->setScaledContents(true);
    // The screen's pixel ratio is passed along to keep the picture sharp: at a ratio of 2, the
    // 96-point icon is asked for at 192 pixels a side.
    m_icon->setPixmap(applicationIcon().pixmap(QSize(IconSize, IconSize), devicePixelRatioF()));
    column->addWidget(m_icon, 0, Qt::AlignHCenter);

    auto *names = new QVBoxLayout;
    names->setSpacing(int(Mass::eng));
    // The name is the program's own and stays as it is in every language.
    m_name = new TonedLabel(u"Larkspur"_s, Tone::Primary, this);
    m_name->setObjectName(u"applicationName"_s);
    m_name->setFont(title2());
    names->addWidget(m_name, 0, Qt::AlignHCenter);
    m_version = new TonedLabel(t(u"Version %@"_s, UpdateCheck::currentVersion()), Tone::Secondary, this);
    m_version->setObjectName(u"versionLabel"_s);
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    names->addWidget(m_version, 0, Qt::AlignHCenter);
    column->addLayout(names);

    // The update section.
    auto *update = new QVBoxLayout;
    update->setSpacing(int(Mass::klein));
    m_checkButton = new QPushButton(t(u"Nach Update suchen"_s), this);
    m_checkButton->setObjectName(u"checkButton"_s);
    // Taken while the button has its text. showChecking() removes the text during a check, and
    // without this minimum the button would shrink.
    m_checkButton->setMinimumSize(m_checkButton->sizeHint());
    m_progress = new QProgressBar(m_checkButton);
    m_progress->setObjectName(u"checkProgress"_s);
    // An empty range makes the bar a busy indicator without a percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    // Half the button's width but no less than 24: a button 160 wide gets a bar of 80, one 40 wide
    // a bar of 24.
    m_progress->setFixedSize(qMax(24, m_checkButton->minimumWidth() / 2), 6);
    m_progress->hide();
    // The bar is the button's child and is centred in it by this layout, in the place the text
    // leaves free.
    auto *inside = new QHBoxLayout(m_checkButton);
    inside->setContentsMargins(0, 0, 0, 0);
    inside->addWidget(m_progress, 0, Qt::AlignCenter);
    connect(m_checkButton, &QPushButton::clicked, m_update, &UpdateCheck::check);
    update->addWidget(m_checkButton, 0, Qt::AlignHCenter);

    m_upToDate = new SymbolLabel(symbol({"emblem-ok-symbolic", "emblem-ok", "dialog-ok"}, QStyle::SP_DialogApplyButton),
                                 callout(), Tone::Secondary, this);
    m_upToDate->setObjectName(u"upToDateLine"_s);
    update->addWidget(m_upToDate, 0, Qt::AlignHCenter);

    // A container of their own lets the line and its button be shown and hidden together.
    m_availableColumn = new QWidget(this);
    auto *available = new QVBoxLayout(m_availableColumn);
    available->setContentsMargins(0, 0, 0, 0);
    available->setSpacing(int(Mass::knapp));
    m_available = new SymbolLabel(symbol({"software-update-available", "go-down", "download"}, QStyle::SP_ArrowDown),
                                  callout(), Tone::Primary, m_availableColumn);
    m_available->setObjectName(u"availableLine"_s);
    m_openPage = new QPushButton(t(u"Seite öffnen"_s), m_availableColumn);
    m_openPage->setObjectName(u"openPageButton"_s);
    // The prominent style, as far as widgets have one: drawn as the default button.
    m_openPage->setDefault(true);
    connect(m_openPage, &QPushButton::clicked, this, [] { QDesktopServices::openUrl(UpdateCheck::downloadPageURL()); });
    available->addWidget(m_available, 0, Qt::AlignHCenter);
    available->addWidget(m_openPage, 0, Qt::AlignHCenter);
    update->addWidget(m_availableColumn, 0, Qt::AlignHCenter);

    m_failed = new SymbolLabel(symbol({"dialog-warning", "dialog-warning-symbolic"}, QStyle::SP_MessageBoxWarning),
                               callout(), Tone::Secondary, this);
    m_failed->setObjectName(u"failedLine"_s);
    m_failed->label()->setWordWrap(true);
    m_failed->label()->setAlignment(Qt::AlignHCenter);
    // This text never varies, so it is set once; the two lines that name a version get theirs in
    // showResult().
    m_failed->setText(t(u"Die Prüfung ist fehlgeschlagen. Besteht eine Internetverbindung?"_s));
    // Added without an alignment, so the label takes the full width of the column and wraps there.
    update->addWidget(m_failed);
    column->addLayout(update);

    column->addWidget(new Divider(int(Mass::block), this));

    auto *credit = wrappingLabel(t(u"Larkspur entsteht in freien Stunden und baut auf Qt.\n"
                                   u"Dank an alle, die Fehler melden und Ideen beisteuern."_s),
                                 caption(), Tone::Tertiary, this);
    credit->setObjectName(u"aboutCredit"_s);
    credit->setAlignment(Qt::AlignHCenter);
    column->addWidget(credit);

    connect(m_update, &UpdateCheck::isCheckingChanged, this, &AboutView::showChecking);
    connect(m_update, &UpdateCheck::resultChanged, this, &AboutView::showResult);
    // No signal has arrived yet. These two calls set the starting state; without them the outcome
    // lines would appear together with the view.
    showChecking();
    showResult();
}

AboutView::~AboutView() = default;

void AboutView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_checkAtLaunch && !m_hasCheckedAutomatically) {
        // Set before the check starts, so that another show event cannot start a second one. While
        // checkAtLaunch is false the flag stays false, and switching it on later still gives one
        // automatic check.
        m_hasCheckedAutomatically = true;
        m_update->check();
    }
}

void AboutView::showChecking()
{
    const bool checking = m_update->isChecking();
    m_checkButton->setEnabled(!checking);
    m_checkButton->setText(checking ? QString() : t(u"Nach Update suchen"_s));
    m_progress->setVisible(checking);
}

void AboutView::showResult()
{
    const std::optional<UpdateCheck::Result> &result = m_update->result();
    // Without a result all three conditions are false, which hides every outcome line.
    const bool upToDate = result && result->isUpToDate();
    const bool available = result && result->isUpdateAvailable();
    if (upToDate)
        m_upToDate->setText(t(u"Version %@ ist aktuell."_s, result->version()));
    if (available)
        m_available->setText(t(u"Version %@ ist verfügbar."_s, result->version()));
    m_upToDate->setVisible(upToDate);
    m_availableColumn->setVisible(available);
    m_failed->setVisible(result && result->isFailed());
    // Comes last because it measures the texts and the visibility set above.
    fitWidth();
}

void AboutView::fitWidth()
{
    // FixedWidth, or wider where a line that does not wrap needs more (large interface sizes,
    // long translations); the texts that wrap follow the width.
    int widest = 0;
    for (QWidget *line :
         std::initializer_list<QWidget *>{m_name, m_version, m_checkButton, m_upToDate, m_available, m_openPage}) {
        // Asks whether the line would be seen if the view were shown, so it also works in the
        // constructor, before the view is on screen. The page button counts as hidden while its
        // container is.
        if (line->isVisibleTo(this))
            widest = qMax(widest, line->sizeHint().width());
    }
    // A widest line of 300 needs 356 with both margins, so the width stays 380; one of 350 gives
    // 406. Each call starts again from FixedWidth, so the view also gets narrower again.
    setFixedWidth(qMax(int(FixedWidth), widest + 2 * Margin));
}
