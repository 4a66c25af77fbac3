#pragma once

#include "Preview/PreviewOpenDocuments.h"

class ContentView;
class DocumentController;

// The open document windows as the preview sees them: a page's stylesheets and scripts that are
// open in a window are served from that window's text (as its preview has it, after its pause),
// and the page follows each change. Published as PreviewOpenDocuments::current() while it lives.
class DocumentPreviewSources : public PreviewOpenDocuments
{
    Q_OBJECT
public:
    explicit DocumentPreviewSources(const DocumentController &controller, QObject *parent = nullptr);
    ~DocumentPreviewSources() override;

    std::optional<QString> textOf(const QString &resolvedPath) const override;

    // Announces the window's text changes from now on.
    void follow(ContentView *window);

private:
    const DocumentController &m_controller;
};
