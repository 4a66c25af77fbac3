#pragma once

#include <QString>
#include <QWidget>

// Stands in the preview column until the live preview exists. It offers what the document window
// uses of the preview pane: the HTML to show, the document's location, and the signal that
// carries an edit made in the page back as the whole merged source.
class PreviewPlaceholder : public QWidget
{
    Q_OBJECT
public:
    explicit PreviewPlaceholder(QWidget *parent = nullptr);

    void setHtml(const QString &html);
    void setDocumentPath(const QString &path);
    const QString &html() const { return m_html; }
    const QString &documentPath() const { return m_documentPath; }

Q_SIGNALS:
    void htmlChanged(const QString &merged);

private:
    QString m_html;
    QString m_documentPath;
};

// Stands in the assistant column until the assistant panel exists.
class AssistantPlaceholder : public QWidget
{
    Q_OBJECT
public:
    explicit AssistantPlaceholder(QWidget *parent = nullptr);
};
