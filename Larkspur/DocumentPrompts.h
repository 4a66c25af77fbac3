#pragma once

#include <QString>
#include <QStringList>

class ContentView;
class QWidget;
struct ContentType;
struct FileError;

// The questions the document controller puts to the user, and its error messages. The default
// implementation uses message boxes and file dialogs; tests substitute their own answers.
class DocumentPrompts
{
public:
    enum class SaveChoice { Save, Discard, Cancel };
    enum class ChangedChoice { Overwrite, Reload, Cancel };

    virtual ~DocumentPrompts();

    // The window has unsaved changes and is about to close.
    virtual SaveChoice askToSave(ContentView *window);
    // Files to open; empty when the user cancelled.
    virtual QStringList chooseFilesToOpen(QWidget *parent, const QString &folder);
    // Where to save the window's document; empty when the user cancelled. `suggestion` is a
    // full path: the current location, or an untitled name in the last used folder.
    virtual QString chooseSavePath(ContentView *window, const QString &suggestion);
    // Whether to throw the unsaved changes away and read the file again.
    virtual bool confirmRevert(ContentView *window);
    // The file was changed by another program since it was read or saved: overwrite it with the
    // window's text, read it again instead, or leave both as they are.
    virtual ChangedChoice askToOverwriteChanged(ContentView *window);
    // No temporary file can be made beside the file: whether to write the file itself, which a
    // failure part-way would leave damaged.
    virtual bool confirmSaveInPlace(ContentView *window);
    // The file is so large (`bytes`) that opening it takes a while and editing may lag: whether
    // to open it all the same.
    virtual bool confirmOpenLarge(QWidget *parent, const QString &path, qint64 bytes);
    // A file could not be read or written. `text` names the file; `detail` gives the reason.
    // The message does not wait for an answer.
    virtual void showError(QWidget *parent, const QString &text, const QString &detail);
};

// Why a file could not be read or written, as one sentence in the interface language.
QString reasonFor(const FileError &error);

// The file dialogs' name filters, looked up in the current language: one per kind of file, in
// the order given, each as "name (*.a *.b)"; a kind without extensions matches every file.
QString nameFilter(const ContentType &type);
// The kinds that can be opened, then "all files".
QStringList openNameFilters();
// The kinds that can be saved as: the kind of `path` (by its extension) first, then the others
// in the order given; with no path, or one of no such kind, HTML first.
QStringList saveNameFilters(const QString &path = {});
