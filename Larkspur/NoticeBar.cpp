/*
 * Lays out one wrapping message and its buttons in a row and keeps the text functions, not just
 * their results. A language change calls those functions again through relabel, while a palette
 * change recomputes the background through applyStyle.
 */
#include "NoticeBar.h"

#include "DesignSystem/Mass.h"
#include "DesignSystem/Schrift.h"
#include "DesignSystem/Sprache.h"
#include "DesignSystem/TextStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

NoticeBar::NoticeBar(Text message, QWidget *parent)
    : QWidget(parent), m_text(std::move(message)), m_message(new QLabel(this)), m_row(new QHBoxLayout(this))
{
    setObjectName(u"noticeBar"_s);
    setAutoFillBackground(true);
    m_message->setObjectName(u"noticeMessage"_s);
    m_message->setWordWrap(true);
    // With the default format, QLabel would guess, and a message containing something like "<b>"
    // could be rendered as markup.
    m_message->setTextFormat(Qt::PlainText);
    m_row->setContentsMargins(int(Mass::mittel), int(Mass::klein), int(Mass::mittel), int(Mass::klein));
    m_row->setSpacing(int(Mass::mittel));
    m_row->addWidget(m_message, 1);
    connect(&Sprache::sitzung(), &Sprache::geaendert, this, &NoticeBar::relabel);
    relabel();
    applyStyle();
}

QString NoticeBar::message() const
{
    return m_message->text();
}

void NoticeBar::setMessage(Text message)
{
    m_text = std::move(message);
    m_message->setText(m_text());
}

QPushButton *NoticeBar::addButton(Text label, std::function<bool()> action)
{
    auto *button = new QPushButton(this);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setFont(Schrift::klein());
    button->setText(label());
    connect(button, &QPushButton::clicked, this, [this, action = std::move(action)] {
        // An action returning false leaves the bar open, so the button can be pressed again.
        if (!action())
            return;
        close();
        // Deletion waits for the event loop, because the button still emitting clicked is a child
        // of this bar.
        deleteLater();
    });
    m_row->addWidget(button, 0, Qt::AlignVCenter);
    // The label moves into the list only after its first call above; relabel needs it later.
    m_buttons.append({button, std::move(label)});
    return button;
}

void NoticeBar::relabel()
{
    m_message->setText(m_text());
    for (const auto &[button, label] : std::as_const(m_buttons))
        button->setText(label());
}

void NoticeBar::applyStyle()
{
    QPalette bar = palette();
    bar.setColor(QPalette::Window, TextStyle::calloutBackground(QWidget::palette()));
    setPalette(bar);
}

void NoticeBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ApplicationPaletteChange) {
        // Drops the bar's own Window colour first, so that applyStyle starts from the new
        // application palette. The resulting PaletteChange events don't match the test above, so
        // this does not recurse.
        setPalette(QPalette());
        applyStyle();
    }
}
