/*
 * Puts the controller's questions to the user with message boxes and file dialogs, and turns file
 * errors and file kinds into text. Questions with fixed answers mostly go through ask(), which
 * returns the index of the clicked choice; the caller maps that index to its own enum or to a
 * bool, so the order of the choices carries meaning. The questions block until answered, while
 * showError() returns at once. The file dialogs build their filters from the kinds HTMLDocument
 * lists, and saving puts the document's own kind first.
 */
#include "DocumentPrompts.h"

#include "Larkspur/ContentView.h"
#include "LarkspurDocument/FileError.h"
#include "LarkspurDocument/HTMLDocument.h"

#include "EditorCore/TextDecoding.h"
#include "DesignSystem/Sprache.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPushButton>

#include <array>

using namespace Qt::StringLiterals;

namespace {

// Known ids get a translated name. Other kinds fall back to the description in the system's MIME
// database, and to the bare id if that has none. The lookup runs on each call, so the names follow
// the interface language.
QString kindName(const ContentType &type)
{
    if (type.id == u"html")
        return t(u"HTML-Dokument"_s);
    if (type.id == u"css")
        return t(u"CSS-Stylesheet"_s);
    if (type.id == u"javascript")
        return t(u"JavaScript"_s);
    if (type.id == u"php")
        return t(u"PHP-Skript"_s);
    if (type.id == u"plaintext")
        return t(u"Reiner Text"_s);
    if (type.id == u"sourcecode")
        return t(u"Quelltext"_s);
    if (type.id == u"text")
        return t(u"Textdatei"_s);
    const QString comment = QMimeDatabase().mimeTypeForName(type.mimeType).comment();
    return comment.isEmpty() ? type.id : comment;
}

// The kind a file name belongs to among `types`, by its extension; the first kind otherwise.
qsizetype kindIndexOf(const QList<ContentType> &types, const QString &path)
{
    // Only the last extension counts, in lower case: "Seite.HTML" gives "html". A name without
    // extension skips the comparison and ends at index 0.
    const QString suffix = QFileInfo(path).suffix().toLower();
    for (qsizetype i = 0; i < types.size(); ++i) {
        if (!suffix.isEmpty() && types[i].suffixes.contains(suffix))
            return i;
    }
    return 0;
}

// The kinds a file can be saved as, the kind of `path` first, the others in their usual order.
QList<ContentType> saveKindsFor(const QString &path)
{
    QList<ContentType> types = HTMLDocument::writableContentTypes();
    // Moving keeps the order of the rest: with kinds A, B, C and a path of kind C the result is C,
    // A, B. A path of no known kind yields index 0 and changes nothing.
    types.move(kindIndexOf(types, path), 0);
    return types;
}

// The caller has to see to the deletion: ask() and confirmOpenLarge() delete the box after exec(),
// showError() lets it delete itself on closing. A parent alone would keep each box until the
// window goes.
QMessageBox *newBox(QWidget *parent, QMessageBox::Icon icon, const QString &text, const QString &detail)
{
    auto *box = new QMessageBox(parent);
    box->setIcon(icon);
    box->setWindowTitle(QGuiApplication::applicationDisplayName());
    box->setText(text);
    box->setInformativeText(detail);
    // Closing a box must not count as closing the last window, which could end the application.
    box->setAttribute(Qt::WA_QuitOnClose, false);
    // Blocks only the parent's window, so other documents stay usable. Without a parent there is
    // no window to tie the box to.
    if (parent)
        box->setWindowModality(Qt::WindowModal);
    return box;
}

// One button of a question: its label, its role and the object name tests find it by.
struct Choice
{
    QString label;
    QMessageBox::ButtonRole role;
    const char *name;
};

// Asks with a window-modal box and returns the index of the button clicked. The last choice is
// the one Escape takes; `preferred` is the default button.
qsizetype ask(QWidget *parent, QMessageBox::Icon icon, const QString &text, const QString &detail,
              const QList<Choice> &choices, qsizetype preferred)
{
    // `choices` must not be empty, as its last entry is used both for Escape and as the fallback
    // result.
    QMessageBox *box = newBox(parent, icon, text, detail);
    QList<QPushButton *> buttons;
    for (const Choice &choice : choices) {
        QPushButton *button = box->addButton(choice.label, choice.role);
        button->setObjectName(QString::fromLatin1(choice.name));
        buttons.append(button);
    }
    box->setDefaultButton(buttons.value(preferred));
    box->setEscapeButton(buttons.constLast());
    box->exec();
    // The index has to be read before the box is deleted, since the buttons belong to it.
    const qsizetype clicked = buttons.indexOf(qobject_cast<QPushButton *>(box->clickedButton()));
    delete box;
    // No recognised button counts as the last choice, so the result lies between 0 and size - 1
    // and callers can index an array with it unchecked.
    return clicked < 0 ? choices.size() - 1 : clicked;
}

} // namespace

QString reasonFor(const FileError &error)
{
    // Each kind with a fixed sentence returns from the switch; the two general ones, Unreadable
    // and Unwritable, leave it for the system's message below. With no detail from the system, the
    // path stands in for it.
    switch (error.kind) {
    case FileError::Kind::NotFound:
        return t(u"Die Datei gibt es nicht."_s);
    case FileError::Kind::NotRegularFile:
        return t(u"Das ist keine gewöhnliche Datei, sondern ein Ordner oder ein Gerät."_s);
    case FileError::Kind::NoPermission:
        return t(u"Dafür fehlt dir die Berechtigung."_s);
    case FileError::Kind::DiskFull:
        return t(u"Auf dem Datenträger ist nicht genug Platz."_s);
    case FileError::Kind::ReadOnly:
        return t(u"Der Datenträger ist schreibgeschützt."_s);
    case FileError::Kind::LinkLoop:
        return t(u"Die symbolischen Verknüpfungen führen im Kreis."_s);
    case FileError::Kind::FolderMissing:
        return t(u"Den Ordner gibt es nicht."_s);
    case FileError::Kind::NoTemporaryFile:
        return t(u"Im Ordner der Datei darf nichts angelegt werden."_s);
    case FileError::Kind::Unreadable:
    case FileError::Kind::Unwritable:
        break;
    }
    // The system's own words, where no sentence of ours fits.
    return t(u"Das System meldet: %@"_s, error.detail.isEmpty() ? error.path : error.detail);
}

QString nameFilter(const ContentType &type)
{
    // For the suffixes "html" and "htm" the patterns join to "(*.html *.htm)", the form in which
    // QFileDialog reads patterns out of a filter.
    QStringList patterns;
    for (const QString &suffix : type.suffixes)
        patterns.append(u"*."_s + suffix);
    if (patterns.isEmpty())
        patterns.append(u"*"_s);
    return kindName(type) + u" ("_s + patterns.join(u' ') + u')';
}

QStringList openNameFilters()
{
    QStringList filters;
    for (const ContentType &type : HTMLDocument::readableContentTypes())
        filters.append(nameFilter(type));
    // Comes last, so the dialog starts on a specific kind while files with other extensions can
    // still be reached.
    filters.append(t(u"Alle Dateien"_s) + u" (*)"_s);
    return filters;
}

QStringList saveNameFilters(const QString &path)
{
    QStringList filters;
    // Uses the same list as chooseSavePath(), which relies on filter and kind having the same
    // index.
    for (const ContentType &type : saveKindsFor(path))
        filters.append(nameFilter(type));
    return filters;
}

DocumentPrompts::~DocumentPrompts() = default;

DocumentPrompts::SaveChoice DocumentPrompts::askToSave(ContentView *window)
{
    // Must stay in the order of the choices below: index 1, "Nicht speichern", gives Discard.
    // Cancel is last, so Escape keeps the window's changes; Enter takes index 0 and saves.
    static constexpr std::array answers{SaveChoice::Save, SaveChoice::Discard, SaveChoice::Cancel};
    return answers[std::size_t(ask(window, QMessageBox::Warning,
                                   t(u"Sollen die Änderungen an „%@“ gespeichert werden?"_s, window->displayName()),
                                   t(u"Ohne Speichern gehen deine Änderungen verloren."_s),
                                   {{t(u"Speichern"_s), QMessageBox::AcceptRole, "save"},
                                    {t(u"Nicht speichern"_s), QMessageBox::DestructiveRole, "discard"},
                                    {t(u"Abbrechen"_s), QMessageBox::RejectRole, "cancel"}},
                                   0))];
}

QStringList DocumentPrompts::chooseFilesToOpen(QWidget *parent, const QString &folder)
{
    const QStringList filters = openNameFilters();
    // The static function takes all filters as one string, with ";;" between them. Cancelling
    // gives an empty list.
    return QFileDialog::getOpenFileNames(parent, t(u"Öffnen"_s), folder, filters.join(u";;"_s));
}

QString DocumentPrompts::chooseSavePath(ContentView *window, const QString &suggestion)
{
    // The document's own kind comes first as well as being selected: some desktops' dialogs
    // start on the first filter whatever is selected.
    const QList<ContentType> types = saveKindsFor(suggestion);
    const QStringList filters = saveNameFilters(suggestion);
    QFileDialog dialog(window, t(u"Speichern unter"_s));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.constFirst());
    // Set by hand for the first filter, as filterSelected reports only later choices by the user.
    // A kind without suffixes gives an empty string, and then no extension is added.
    dialog.setDefaultSuffix(types.constFirst().suffixes.value(0));
    // A name typed without extension takes the one of the chosen kind.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog, &types, &filters](const QString &filter) {
                         // A filter not in the list gives -1, for which value() returns an empty
                         // kind, so the default suffix is cleared instead of reading out of range.
                         const qsizetype index = filters.indexOf(filter);
                         dialog.setDefaultSuffix(types.value(index).suffixes.value(0));
                     });
    // The suggestion is split: its folder becomes the dialog's starting place, its file name the
    // text offered.
    dialog.setDirectory(QFileInfo(suggestion).absolutePath());
    dialog.selectFile(QFileInfo(suggestion).fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

bool DocumentPrompts::confirmRevert(ContentView *window)
{
    // The default is index 1, "Abbrechen", so neither Enter nor Escape discards changes; true
    // needs a click on "Zurückkehren", index 0.
    return ask(window, QMessageBox::Question,
               t(u"Zur gespeicherten Fassung von „%@“ zurückkehren?"_s, window->displayName()),
               t(u"Deine ungespeicherten Änderungen gehen verloren."_s),
               {{t(u"Zurückkehren"_s), QMessageBox::DestructiveRole, "revert"},
                {t(u"Abbrechen"_s), QMessageBox::RejectRole, "cancel"}},
               1)
        == 0;
}

DocumentPrompts::ChangedChoice DocumentPrompts::askToOverwriteChanged(ContentView *window)
{
    // Same order as the choices below. Cancel is both the default and the Escape answer, so
    // overwriting or reloading has to be chosen on purpose.
    static constexpr std::array answers{ChangedChoice::Overwrite, ChangedChoice::Reload, ChangedChoice::Cancel};
    return answers[std::size_t(ask(window, QMessageBox::Warning,
                                   t(u"„%@“ wurde außerhalb von Larkspur geändert."_s, window->displayName()),
                                   t(u"Überschreibst du die Datei, gehen diese Änderungen verloren."_s),
                                   {{t(u"Überschreiben"_s), QMessageBox::DestructiveRole, "overwrite"},
                                    {t(u"Neu laden"_s), QMessageBox::ActionRole, "reload"},
                                    {t(u"Abbrechen"_s), QMessageBox::RejectRole, "cancel"}},
                                   2))];
}

bool DocumentPrompts::confirmOpenLarge(QWidget *parent, const QString &path, qint64 bytes)
{
    QMessageBox *box = newBox(parent, QMessageBox::Question,
                              t(u"„%@“ ist %@ MB groß."_s, TextDecoding::readableFileName(QFileInfo(path).fileName()),
                                QString::number((bytes + 512 * 1024) / (1024 * 1024))),
                              t(u"So große Dateien öffnen langsam, und das Bearbeiten kann stocken."_s));
    QPushButton *open = box->addButton(t(u"Öffnen"_s), QMessageBox::AcceptRole);
    QPushButton *cancel = box->addButton(t(u"Abbrechen"_s), QMessageBox::RejectRole);
    open->setObjectName(u"open"_s);
    cancel->setObjectName(u"cancel"_s);
    // Opening loses nothing, so Enter agrees here, unlike in the questions about discarding or
    // overwriting.
    box->setDefaultButton(open);
    box->setEscapeButton(cancel);
    box->exec();
    // Compared before the box is deleted, as `open` is one of its buttons. Escape counts as
    // "Abbrechen" and gives false.
    const bool confirmed = box->clickedButton() == open;
    delete box;
    return confirmed;
}

bool DocumentPrompts::confirmSaveInPlace(ContentView *window)
{
    // Cancel is the default and the Escape answer, because a direct write that breaks off leaves a
    // damaged file.
    return ask(window, QMessageBox::Warning,
               t(u"Im Ordner von „%@“ kann keine Zwischendatei angelegt werden."_s, window->displayName()),
               t(u"Die Datei kann direkt überschrieben werden. Bricht das Schreiben ab, ist sie beschädigt."_s),
               {{t(u"Direkt überschreiben"_s), QMessageBox::DestructiveRole, "inPlace"},
                {t(u"Abbrechen"_s), QMessageBox::RejectRole, "cancel"}},
               1)
        == 0;
}

void DocumentPrompts::showError(QWidget *parent, const QString &text, const QString &detail)
{
    QMessageBox *box = newBox(parent, QMessageBox::Warning, text, detail);
    box->setStandardButtons(QMessageBox::Ok);
    // open() returns immediately and nobody keeps the pointer, so the box has to delete itself
    // once the user closes it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
