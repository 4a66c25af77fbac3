#include "PreviewPlaceholder.h"

#include <QPalette>

PreviewPlaceholder::PreviewPlaceholder(QWidget *parent) : PreviewColumn(parent)
{
    // The empty page: the colour a page has before it paints anything.
    setAutoFillBackground(true);
    QPalette page = palette();
    page.setColor(QPalette::Window, page.color(QPalette::Base));
    setPalette(page);
}
