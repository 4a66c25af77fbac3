#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QWidget>

class QPalette;

// The text styles every window, pane and panel shares, beside the sizes of Schrift and the
// spacings of Mass: how strongly a text stands out (its tone), the fonts of headings, callouts
// and captions, and the divider line. Fonts are relative to the interface size
// Schrift::grund() (g) and read it afresh on every call, like Schrift.
namespace TextStyle {

// Primary is the palette's window text as it is; secondary and tertiary dim it.
enum class Tone { Primary, Secondary, Tertiary };

inline constexpr double secondaryOpacity = 0.62;
inline constexpr double tertiaryOpacity = 0.42;
inline constexpr double dividerOpacity = 0.16;
inline constexpr double calloutTint = 0.08;

// The window text of `palette` in `tone`: its own opacity times the tone's.
QColor ink(const QPalette &palette, Tone tone);
// The window text of `palette` at `opacity` times its own.
QColor dimmed(const QPalette &palette, double opacity);

// The background of a callout (a hint or notice bar): the palette's window colour with a tint of
// its text, so that it stands out in light and dark appearances alike.
QColor calloutBackground(const QPalette &palette);

// Sets the colour `widget` draws its text in; an equal colour leaves the palette untouched.
void setTextColour(QWidget *widget, const QColor &colour);

QFont largeTitle(); // 2g, semibold
QFont title2();     // g + 4, semibold
QFont headline();   // g, semibold
QFont callout();    // g - 1: explanatory lines, outcomes
QFont caption();    // g - 3: footnotes, captions, credit lines

// A label in a tone of the window text colour it would inherit, following palette changes (a
// switch to a dark appearance, say).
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

// A plain-text label whose text wraps onto as many lines as it needs and is never cut short.
TonedLabel *wrappingLabel(const QString &text, const QFont &font, Tone tone, QWidget *parent = nullptr);

// A horizontal hairline in the window text at dividerOpacity, `inset` points short of either
// end; it follows palette changes.
class Divider : public QWidget
{
    Q_OBJECT
public:
    explicit Divider(int inset = 0, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

}
