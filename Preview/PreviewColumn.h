#pragma once

#include <QString>
#include <QWidget>

// What a document window needs of its preview column: the HTML to show, the document's location,
// and the edits made in the page coming back as the whole merged source. The live preview is
// PreviewPane; a window without a web engine (tests, start-up measurements) uses a stand-in.
class PreviewColumn : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    // The HTML to show: the window's debounced copy of the editor's text.
    virtual void setHtml(const QString &html) = 0;
    virtual const QString &html() const = 0;
    // Where the document is saved, as an absolute path; empty for a document never saved.
    virtual void setDocumentPath(const QString &absolutePath) = 0;
    virtual const QString &documentPath() const = 0;

Q_SIGNALS:
    // A text edit made in the page was merged into the source; `mergedSource` is the whole new
    // source, for the editor.
    void htmlChanged(const QString &mergedSource);
};
