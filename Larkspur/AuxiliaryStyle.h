#pragma once

#include "DesignSystem/TextStyle.h"

#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QStyle>

#include <initializer_list>

// Small building blocks of the help and About windows; their text styles are TextStyle's.
namespace AuxiliaryStyle {

// The first icon of the desktop's theme among `names`, else the style's `fallback`.
QIcon symbol(std::initializer_list<const char *> names, QStyle::StandardPixmap fallback = QStyle::SP_CustomBase);

// A text with a symbol before it, in one row. The text label is reachable as `label` (object
// name "symbolText").
class SymbolLabel : public QWidget
{
    Q_OBJECT
public:
    SymbolLabel(const QIcon &icon, const QFont &font, TextStyle::Tone tone, QWidget *parent = nullptr);

    TextStyle::TonedLabel *label() const { return m_text; }
    QLabel *iconLabel() const { return m_icon; }
    void setText(const QString &text);

private:
    QLabel *m_icon;
    TextStyle::TonedLabel *m_text;
};

}
