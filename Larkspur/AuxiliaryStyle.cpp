#include "AuxiliaryStyle.h"

#include "DesignSystem/Schrift.h"
#include "DesignSystem/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>

using namespace Qt::StringLiterals;

namespace AuxiliaryStyle {

QFont largeTitle() { return Theme::Typography::ui(2 * Schrift::grund(), QFont::DemiBold); }
QFont title2() { return Theme::Typography::ui(Schrift::grund() + 4, QFont::DemiBold); }
QFont headline() { return Theme::Typography::ui(Schrift::grund(), QFont::DemiBold); }
QFont callout() { return Theme::Typography::ui(Schrift::grund() - 1); }
QFont footnote() { return Theme::Typography::ui(Schrift::grund() - 3); }

TonedLabel::TonedLabel(const QString &text, Tone tone, QWidget *parent)
    : QLabel(text, parent), m_tone(tone)
{
    applyTone();
}

void TonedLabel::setTone(Tone tone)
{
    m_tone = tone;
    applyTone();
}

void TonedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) && !m_applying)
        applyTone();
}

void TonedLabel::applyTone()
{
    // The base colour is the one this label would inherit; its own palette holds the tone.
    const QPalette base = parentWidget() ? parentWidget()->palette() : QApplication::palette(this);
    QPalette own = palette();
    QColor ink = base.color(QPalette::WindowText);
    if (m_tone == Tone::Secondary)
        ink.setAlphaF(0.62f);
    else if (m_tone == Tone::Tertiary)
        ink.setAlphaF(0.42f);
    if (own.color(QPalette::WindowText) == ink)
        return;
    own.setColor(QPalette::WindowText, ink);
    m_applying = true;
    setPalette(own);
    m_applying = false;
}

TonedLabel *wrappingLabel(const QString &text, const QFont &font, Tone tone, QWidget *parent)
{
    auto *label = new TonedLabel(text, tone, parent);
    label->setFont(font);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    return label;
}

QIcon symbol(std::initializer_list<const char *> names, QStyle::StandardPixmap fallback)
{
    for (const char *name : names) {
        const QString themed = QString::fromLatin1(name);
        if (QIcon::hasThemeIcon(themed))
            return QIcon::fromTheme(themed);
    }
    if (fallback != QStyle::SP_CustomBase)
        return QApplication::style()->standardIcon(fallback);
    return {};
}

SymbolLabel::SymbolLabel(const QIcon &icon, const QFont &font, Tone tone, QWidget *parent)
    : QWidget(parent), m_icon(new QLabel(this)), m_text(new TonedLabel(QString(), tone, this))
{
    m_text->setObjectName(u"symbolText"_s);
    m_text->setFont(font);
    m_text->setTextFormat(Qt::PlainText);
    const int side = QFontMetrics(font).height();
    if (!icon.isNull())
        m_icon->setPixmap(icon.pixmap(QSize(side, side), devicePixelRatioF()));
    m_icon->setVisible(!icon.isNull());
    m_icon->setAlignment(Qt::AlignTop);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
}

void SymbolLabel::setText(const QString &text)
{
    m_text->setText(text);
}

QWidget *divider(int inset, QWidget *parent)
{
    auto *holder = new QWidget(parent);
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(inset, 0, inset, 0);
    auto *line = new QFrame(holder);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    row->addWidget(line);
    return holder;
}

}
