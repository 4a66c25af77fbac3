#pragma once

#include "Preview/PreviewColumn.h"

#include <optional>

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
    void showCaretElement(const std::optional<MarkupElementPlace> &place, bool reveal) override
    {
        m_caretElement = place;
        m_revealsCaretElement = reveal;
        ++m_caretElementsTold;
    }
    void reloadPage() override { ++m_reloads; }
    // How often the page was reloaded.
    int reloads() const { return m_reloads; }
    // The caret's element as last told, whether to reveal it, and how often it was told.
    const std::optional<MarkupElementPlace> &caretElement() const { return m_caretElement; }
    bool revealsCaretElement() const { return m_revealsCaretElement; }
    int caretElementsTold() const { return m_caretElementsTold; }

private:
    QString m_html;
    QString m_documentPath;
    std::optional<MarkupElementPlace> m_caretElement;
    bool m_revealsCaretElement = false;
    int m_caretElementsTold = 0;
    int m_reloads = 0;
};
