/*
 * Derives label colours, callout backgrounds and fonts from the current palette and interface
 * size, and draws with them. The colour functions take a palette and return a new colour, so
 * nothing is cached. TonedLabel recomputes its tone on palette and parent changes, while Divider
 * reads its palette at each paint.
 */
#include "TextStyle.h"

#include "DesignSystem/Schrift.h"
#include "DesignSystem/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPalette>

namespace TextStyle {

QColor dimmed(const QPalette &palette, double opacity)
{
    QColor colour = palette.color(QPalette::WindowText);
    // Multiplying keeps a transparency the palette already has: window text at alpha 0.5 in the
    // secondary tone ends at 0.5 * 0.62 = 0.31.
    colour.setAlphaF(float(colour.alphaF() * opacity));
    return colour;
}

QColor ink(const QPalette &palette, Tone tone)
{
    switch (tone) {
    case Tone::Secondary:
        return dimmed(palette, secondaryOpacity);
    case Tone::Tertiary:
        return dimmed(palette, tertiaryOpacity);
    case Tone::Primary:
        break;
    }
    return palette.color(QPalette::WindowText);
}

QColor calloutBackground(const QPalette &palette)
{
    const QColor window = palette.color(QPalette::Window);
    const QColor text = palette.color(QPalette::WindowText);
    auto tinted = [](float a, float b) { return a + (b - a) * float(calloutTint); };
    // Each channel moves 8 percent of the way from window to text: white under black text gives
    // 0.92, black under white text 0.08.
    return QColor::fromRgbF(tinted(window.redF(), text.redF()), tinted(window.greenF(), text.greenF()),
                            tinted(window.blueF(), text.blueF()));
}

void setTextColour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    if (palette.color(QPalette::WindowText) == colour)
        return;
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

QFont largeTitle()
{
    return Theme::Typography::ui(2 * Schrift::grund(), QFont::DemiBold);
}
QFont title2()
{
    return Theme::Typography::ui(Schrift::grund() + 4, QFont::DemiBold);
}
QFont headline()
{
    return Theme::Typography::ui(Schrift::grund(), QFont::DemiBold);
}
QFont callout()
{
    return Theme::Typography::ui(Schrift::grund() - 1);
}
QFont caption()
{
    return Theme::Typography::ui(Schrift::grund() - 3);
}

TonedLabel::TonedLabel(const QString &text, Tone tone, QWidget *parent) : QLabel(text, parent), m_tone(tone)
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
    // Setting the palette in applyTone raises PaletteChange here again before it returns;
    // m_applying stops that recursion. A new parent matters because the base colour comes from it.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) && !m_applying)
        applyTone();
}

void TonedLabel::applyTone()
{
    // The base colour is the one this label would inherit; its own palette holds the tone.
    const QPalette base = parentWidget() ? parentWidget()->palette() : QApplication::palette(this);
    m_applying = true;
    // Starting from the label's own palette would dim it again on every change, 0.62 becoming
    // about 0.38.
    setTextColour(this, ink(base, m_tone));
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
    // A newly built policy has height-for-width off, and without it a layout would not ask how
    // tall the wrapped text is at a given width.
    label->setSizePolicy(policy);
    return label;
}

Divider::Divider(int inset, QWidget *parent) : QWidget(parent)
{
    setContentsMargins(inset, 0, inset, 0);
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(contentsRect(), dimmed(palette(), dividerOpacity));
}

}
