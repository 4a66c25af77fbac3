#pragma once

#include <QObject>
#include <QString>

#include <optional>

// What the preview needs to know of the documents open in the program's windows: the current
// text of one (saved or not), and when it changes. Stylesheets and scripts of a site that are
// open are served from this text, and a page that uses one follows its changes. The shell
// provides it and publishes it with setCurrent(); without one every file comes from disk.
// Used on the application's thread.
class PreviewOpenDocuments : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~PreviewOpenDocuments() override;

    // The current text of the open document whose file is `resolvedPath` (absolute, standardized,
    // links resolved: PreviewSite::resolvedPath); none when no window has it open.
    virtual std::optional<QString> textOf(const QString &resolvedPath) const = 0;

    // The program's open documents; null when none were published (or they are gone).
    static PreviewOpenDocuments *current();
    static void setCurrent(PreviewOpenDocuments *documents);

Q_SIGNALS:
    // The text of the open document at `resolvedPath` changed, after its window's pause.
    void textChanged(const QString &resolvedPath);
};
