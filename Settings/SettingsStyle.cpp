/*
 * Styles and measures settings panes through their Qt layouts: paneForm installs the layout that
 * paneSize later measures, and fitPaneWidth turns that measurement into the pane's fixed width.
 */
#include "SettingsStyle.h"

#include "DesignSystem/Mass.h"
#include "DesignSystem/TextStyle.h"

#include <QFormLayout>
#include <QLabel>
#include <QLayout>

namespace SettingsStyle {

void makeSecondary(QLabel *label)
{
    // From the parent's palette: the label's own carries the colour set last time.
    const QWidget *source = label->parentWidget() ? label->parentWidget() : label;
    TextStyle::setTextColour(label, TextStyle::ink(source->palette(), TextStyle::Tone::Secondary));
}

QFormLayout *paneForm(QWidget *pane, int width)
{
    // The pane must have no layout yet: Qt does not install a second one.
    auto *form = new QFormLayout(pane);
    const int margin = int(Mass::rand);
    form->setContentsMargins(margin, margin, margin, margin);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    pane->setFixedWidth(width);
    return form;
}

QLabel *note(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QSize paneSize(const QWidget *pane, int width)
{
    const QLayout *layout = pane->layout();
    if (!layout)
        return {width, 0};
    // Widened before the height is taken, since wrapped text depends on it: 520 with a layout
    // minimum of 560 is measured at 560.
    width = qMax(width, layout->totalMinimumSize().width());
    const int height =
        layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
    return {width, height};
}

void fitPaneWidth(QWidget *pane, int width)
{
    // Starts from the caller's width, not the pane's current one, so a pane widened to 560 can
    // return to 520.
    pane->setFixedWidth(paneSize(pane, width).width());
}

}
