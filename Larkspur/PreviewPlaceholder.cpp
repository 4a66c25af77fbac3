#include "PreviewPlaceholder.h"

#include <QPalette>

PreviewPlaceholder::PreviewPlaceholder(QWidget *parent) : QWidget(parent)
{
    // The empty page: the colour a page has before it paints anything.
    setAutoFillBackground(true);
    QPalette page = palette();
    page.setColor(QPalette::Window, page.color(QPalette::Base));
    setPalette(page);
}

void PreviewPlaceholder::setHtml(const QString &html)
{
    m_html = html;
}

void PreviewPlaceholder::setDocumentPath(const QString &path)
{
    m_documentPath = path;
}

AssistantPlaceholder::AssistantPlaceholder(QWidget *parent) : QWidget(parent) {}
