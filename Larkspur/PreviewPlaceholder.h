#pragma once

#include "Preview/PreviewColumn.h"

// A preview column without a web engine: it keeps what the window gives it and shows an empty
// page. Tests of the document window use it, so that they need no web engine.
class PreviewPlaceholder : public PreviewColumn
{
    Q_OBJECT
public:
    explicit PreviewPlaceholder(QWidget *parent = nullptr);

    void setHtml(const QString &html) override { m_html = html; }
    const QString &html() const override { return m_html; }
    void setDocumentPath(const QString &path) override { m_documentPath = path; }
    const QString &documentPath() const override { return m_documentPath; }

private:
    QString m_html;
    QString m_documentPath;
};
