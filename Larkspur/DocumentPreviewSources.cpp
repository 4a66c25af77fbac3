/*
 * Serves a document's text to the preview from whichever window the controller finds for that
 * path, and passes on each change of a followed window, provided it has a file path, under its
 * resolved path.
 */
#include "DocumentPreviewSources.h"

#include "Larkspur/ContentView.h"
#include "Larkspur/DocumentController.h"
#include "PreviewCore/PreviewSite.h"

DocumentPreviewSources::DocumentPreviewSources(const DocumentController &controller, QObject *parent)
    : PreviewOpenDocuments(parent), m_controller(controller)
{
    setCurrent(this);
}

DocumentPreviewSources::~DocumentPreviewSources()
{
    // Another instance may have become current since; clearing the pointer then would withdraw
    // that one.
    if (current() == this)
        setCurrent(nullptr);
}

std::optional<QString> DocumentPreviewSources::textOf(const QString &resolvedPath) const
{
    if (ContentView *window = m_controller.documentForPath(resolvedPath))
        return window->previewHTML();
    return std::nullopt;
}

void DocumentPreviewSources::follow(ContentView *window)
{
    connect(window, &ContentView::previewHTMLChanged, this, [this, window] {
        if (!window->filePath().isEmpty())
            Q_EMIT textChanged(PreviewSite::resolvedPath(window->filePath()));
    });
}
