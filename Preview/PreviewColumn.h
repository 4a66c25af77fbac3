#pragma once

#include "EditorCore/MarkupElements.h"

#include <QString>
#include <QWidget>

#include <optional>

// What a document window needs of its preview column: the HTML to show, the document's location,
// where the editor's caret is, and from the page the edits made there (as the whole merged
// source) and the elements the reader clicked. The live preview is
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
    // The element of the HTML that holds the editor's caret (none: the caret is in no element
    // the page shows), to be marked in the page and, when `reveal`, scrolled into view.
    virtual void showCaretElement(const std::optional<MarkupElementPlace> &place, bool reveal)
    {
        Q_UNUSED(place);
        Q_UNUSED(reveal);
    }
    // Scrolls the page so that the element at `place` of the HTML is at the top of its view.
    virtual void scrollElementToTop(const MarkupElementPlace &place) { Q_UNUSED(place); }
    // Loads the page again from the HTML it was last given and the site's files on disk, past
    // every cache ("Vorschau neu laden").
    virtual void reloadPage() { }

Q_SIGNALS:
    // A text edit made in the page was merged into the source; `mergedSource` is the whole new
    // source, for the editor.
    void htmlChanged(const QString &mergedSource);
    // The reader clicked in the page, in the element at `place` of the HTML: in its own text
    // `text` at `offset` (UTF-16 units), or elsewhere in it (`text` empty, `offset` -1).
    void elementClicked(const MarkupElementPlace &place, const QString &text, qsizetype offset);
    // The reader scrolled the page; the element at `place` of the HTML is now at the top of its
    // view.
    void pageScrolledTo(const MarkupElementPlace &place);
    // The reader asked to see the source of a problem of the page: line `line` (from 1; 0 when
    // unknown) of the file at the absolute `filePath`, or of this document when `filePath` is
    // empty.
    void sourceRequested(const QString &filePath, int line);
};
