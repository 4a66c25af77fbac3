#pragma once

#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QStyle>

#include <initializer_list>

// Fonts, text tones and small building blocks shared by the help and About windows.
namespace AuxiliaryStyle {

// Text styles relative to the interface size Schrift::grund() (g): the large title 2g semibold,
// title 2 g + 4 semibold, the headline g semibold, callout g - 1, footnote g - 3. Read afresh on
// every call, like Schrift.
QFont largeTitle();
QFont title2();
QFont headline();
QFont callout();
QFont footnote();

// How strongly a text stands out: the palette's window text, at 62 % (secondary) or 42 %
// (tertiary) opacity.
enum class Tone { Primary, Secondary, Tertiary };

// A label drawn in a tone of the window text colour that follows palette changes (a switch to a
// dark appearance, say).
class TonedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit TonedLabel(const QString &text, Tone tone = Tone::Primary, QWidget *parent = nullptr);

    Tone tone() const { return m_tone; }
    void setTone(Tone tone);

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyTone();

    Tone m_tone;
    bool m_applying = false;
};

// A label whose text wraps onto as many lines as it needs and is never cut short.
TonedLabel *wrappingLabel(const QString &text, const QFont &font, Tone tone, QWidget *parent = nullptr);

// The first icon of the desktop's theme among `names`, else the style's `fallback`.
QIcon symbol(std::initializer_list<const char *> names,
             QStyle::StandardPixmap fallback = QStyle::SP_CustomBase);

// A text with a symbol before it, in one row. The text label is reachable as `label` (object
// name "symbolText").
class SymbolLabel : public QWidget
{
    Q_OBJECT
public:
    SymbolLabel(const QIcon &icon, const QFont &font, Tone tone, QWidget *parent = nullptr);

    TonedLabel *label() const { return m_text; }
    QLabel *iconLabel() const { return m_icon; }
    void setText(const QString &text);

private:
    QLabel *m_icon;
    TonedLabel *m_text;
};

// A horizontal line with `inset` points of space on its left and right.
QWidget *divider(int inset = 0, QWidget *parent = nullptr);

}
