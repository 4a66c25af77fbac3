/*
 * Finds symbols in the desktop's icon theme, with the widget style as a fallback, and lays such a
 * symbol out in a row with a text.
 */
#include "AuxiliaryStyle.h"

#include "DesignSystem/Mass.h"

#include <QApplication>
#include <QHBoxLayout>

using namespace Qt::StringLiterals;

namespace AuxiliaryStyle {

QIcon symbol(std::initializer_list<const char *> names, QStyle::StandardPixmap fallback)
{
    // The order of the names is the order of preference. SP_CustomBase means that no fallback is
    // wanted; the result is then a null icon.
    for (const char *name : names) {
        const QString themed = QString::fromLatin1(name);
        if (QIcon::hasThemeIcon(themed))
            return QIcon::fromTheme(themed);
    }
    if (fallback != QStyle::SP_CustomBase)
        return QApplication::style()->standardIcon(fallback);
    return {};
}

SymbolLabel::SymbolLabel(const QIcon &icon, const QFont &font, TextStyle::Tone tone, QWidget *parent)
    : QWidget(parent), m_icon(new QLabel(this)), m_text(new TextStyle::TonedLabel(QString(), tone, this))
{
    m_text->setObjectName(u"symbolText"_s);
    m_text->setFont(font);
    m_text->setTextFormat(Qt::PlainText);
    // The symbol is as high as a line of the text, so it lines up with the first line when the
    // text wraps.
    const int side = QFontMetrics(font).height();
    if (!icon.isNull())
        m_icon->setPixmap(icon.pixmap(QSize(side, side), devicePixelRatioF()));
    // A hidden label takes no room in the row, so without a symbol the text starts at the left
    // edge.
    m_icon->setVisible(!icon.isNull());
    m_icon->setAlignment(Qt::AlignTop);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(int(Mass::knapp));
    row->addWidget(m_icon, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
}

void SymbolLabel::setText(const QString &text)
{
    m_text->setText(text);
}

}
