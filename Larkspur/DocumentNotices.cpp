/*
 * Shows the window's notice bars about its document's file. Document signals bring up or take down
 * the bars about the disk, while the remaining public methods are called from outside for reading,
 * ownership and backup notices. New bars go through show(), which records them in m_bars and hands
 * them to the window. The disk bar and the backup bar each have a pointer of their own, so at most
 * one of each kind is tracked at a time. These pointers are QPointers, because a bar can be
 * destroyed elsewhere and must then read as null.
 */
#include "DocumentNotices.h"

#include "Larkspur/ContentView.h"
#include "LarkspurDocument/Document.h"
#include "Larkspur/DocumentController.h"
#include "Larkspur/DocumentPrompts.h"
#include "Larkspur/NoticeBar.h"
#include "LarkspurDocument/FileError.h"

#include "DesignSystem/Sprache.h"

using namespace Qt::StringLiterals;

DocumentNotices::DocumentNotices(ContentView *window, DocumentController *controller)
    : QObject(window), m_window(window), m_controller(controller)
{
    // of() finds the object by this name, so the two strings must stay equal.
    setObjectName(u"documentNotices"_s);
    Document *document = window->document();
    connect(document, &Document::changedOnDisk, this, &DocumentNotices::changedOnDisk);
    connect(document, &Document::removedFromDisk, this, &DocumentNotices::removedFromDisk);
    // Read again or written: what the bars about the disk said is over.
    const auto settled = [this] {
        // Deleted later rather than at once: a button of this very bar may have started the reload
        // that led here, and its handler must be able to finish.
        if (m_diskBar)
            m_diskBar->deleteLater();
    };
    connect(document, &Document::saved, this, settled);
    connect(document, &Document::reverted, this, settled);
}

DocumentNotices *DocumentNotices::of(const ContentView *window)
{
    // Looks at direct children only, so a nested object of the same name is not picked up. A null
    // window gives null.
    return window ? window->findChild<DocumentNotices *>(u"documentNotices"_s, Qt::FindDirectChildrenOnly) : nullptr;
}

QList<NoticeBar *> DocumentNotices::bars() const
{
    QList<NoticeBar *> shown;
    for (const QPointer<NoticeBar> &bar : m_bars) {
        // Entries whose bar was destroyed are null and skipped. isVisibleTo() asks whether the bar
        // would show once the window does, so the answer also holds while the window itself is
        // hidden.
        if (bar && bar->isVisibleTo(m_window))
            shown.append(bar);
    }
    return shown;
}

NoticeBar *DocumentNotices::show(NoticeBar *bar, bool goesWithSave)
{
    // Drops the entries of bars destroyed since the last call; without this the list would grow
    // for as long as the window lives.
    m_bars.removeAll(nullptr);
    m_bars.append(bar);
    if (goesWithSave) {
        QPointer<NoticeBar> shown(bar);
        // The bar is the context object, so the connection ends with it and a later save calls
        // nothing for a bar that is gone.
        connect(m_window->document(), &Document::saved, bar, [shown] {
            if (shown)
                shown->deleteLater();
        });
    }
    m_window->showNotice(bar);
    return bar;
}

void DocumentNotices::replaceDiskBar(NoticeBar *bar)
{
    // Deleted at once, so the old bar is out of the window before the new one goes in. A file that
    // is first changed and then removed leaves only the bar about the removal.
    if (m_diskBar)
        delete m_diskBar;
    m_diskBar = show(bar, true);
}

void DocumentNotices::showHowTheFileWasRead()
{
    const Document *document = m_window->document();
    if (document->isUntitled())
        return;
    // Damaged bytes take precedence over the encoding, so one of these two bars shows at most. The
    // line break bar below is independent and can come in addition.
    if (document->invalidBytes() > 0) {
        // The count is copied into the message, so it keeps the number found on reading whatever
        // happens to the document later.
        const qsizetype count = document->invalidBytes();
        auto *bar = new NoticeBar([count] {
            return t(
                u"%@ Bytes dieser Datei sind kein gültiges UTF-8. Sie werden als „�“ gezeigt und so gespeichert."_s,
                QString::number(count));
        });
        bar->addButton([] { return t(u"Als Windows-1252 öffnen"_s); },
                       [this] {
                           openAsWindows1252();
                           return true;
                       });
        show(bar, true);
    } else if (document->encoding() != TextEncoding::Utf8) {
        const QString encoding = TextDecoding::encodingName(document->encoding());
        show(new NoticeBar([encoding] {
                 return t(u"Diese Datei ist in %@ kodiert. Beim Speichern wird sie als UTF-8 geschrieben."_s, encoding);
             }),
             true);
    }
    if (document->hadMixedLineBreaks()) {
        const QString style = TextDecoding::lineBreakName(document->lineBreaks());
        show(
            new NoticeBar([style] {
                return t(
                    u"Diese Datei hat gemischte Zeilenumbrüche. Beim Speichern bekommt jede Zeile %@, wie die meisten jetzt."_s,
                    style);
            }),
            true);
    }
}

void DocumentNotices::openAsWindows1252()
{
    // Reading again replaces the text, so unsaved changes need the user's consent first. Without
    // changes no question is asked. If the user declines, the document is left alone.
    Document *document = m_window->document();
    if (document->isModified() && !m_controller->prompts()->confirmRevert(m_window))
        return;
    if (const auto error = document->reload(TextEncoding::Windows1252)) {
        m_controller->prompts()->showError(
            m_window, t(u"Die Datei „%@“ konnte nicht geöffnet werden."_s, m_window->displayName()), reasonFor(*error));
        return;
    }
    // The new reading can call for other bars than the first one did, so they are worked out again
    // from the document.
    showHowTheFileWasRead();
}

void DocumentNotices::changedOnDisk()
{
    const QString name = m_window->displayName();
    auto *bar = new NoticeBar([name] {
        return t(u"„%@“ wurde außerhalb von Larkspur geändert. Deine Änderungen sind noch nicht gespeichert."_s, name);
    });
    bar->setObjectName(u"changedOnDisk"_s);
    // The button handlers outlive this call, so they check a guarded pointer instead of relying on
    // the window still being there.
    QPointer<ContentView> window(m_window);
    bar->addButton([] { return t(u"Neu laden"_s); },
                   [this, window] {
                       if (!window)
                           return true;
                       // A failed read is reported and gives false, unlike the other outcomes,
                       // which give true.
                       if (const auto error = window->document()->reload()) {
                           m_controller->prompts()->showError(
                               window, t(u"Die Datei „%@“ konnte nicht geöffnet werden."_s, window->displayName()),
                               reasonFor(*error));
                           return false;
                       }
                       return true;
                   });
    bar->addButton([] { return t(u"Behalten"_s); },
                   [window] {
                       if (window)
                           window->document()->keepOwnText();
                       return true;
                   });
    replaceDiskBar(bar);
}

void DocumentNotices::removedFromDisk()
{
    const QString name = m_window->displayName();
    auto *bar = new NoticeBar([name] {
        return t(
            u"„%@“ wurde gelöscht oder verschoben. Der Text bleibt hier; beim Speichern wird die Datei neu angelegt."_s,
            name);
    });
    bar->setObjectName(u"removedFromDisk"_s);
    replaceDiskBar(bar);
}

void DocumentNotices::ownershipNotKept()
{
    const QString name = m_window->displayName();
    auto *bar = new NoticeBar([name] {
        return t(
            u"„%@“ ist gespeichert, konnte aber Eigentümer und Gruppe nicht behalten: Die Datei gehört jetzt dir."_s,
            name);
    });
    bar->addButton([] { return t(u"Ausblenden"_s); }, [] { return true; });
    // Not tied to the next save, since it reports on a save that did succeed; the button is there
    // to dismiss it.
    show(bar, false);
}

void DocumentNotices::backupFailed(const QString &folder, const FileError &error)
{
    // Folder and error are captured by value: the message is built whenever the bar asks for it,
    // after the caller's references may have ended.
    NoticeBar::Text message = [folder, error] {
        return t(
            u"Wiederherstellung nicht möglich: Ungesicherte Änderungen können nicht in „%@“ gesichert werden. %@"_s,
            folder, reasonFor(error));
    };
    // Backups can fail again and again, so an existing bar gets the new message instead of a
    // second bar being stacked below it.
    if (m_backupBar) {
        m_backupBar->setMessage(std::move(message));
        return;
    }
    m_backupBar = show(new NoticeBar(std::move(message)), false);
    m_backupBar->setObjectName(u"backupFailed"_s);
}

void DocumentNotices::backupSettled()
{
    // Without a bar this does nothing, so it can be called after every successful backup. Once the
    // bar is gone the pointer is null and the next failure makes a new one.
    if (m_backupBar)
        m_backupBar->deleteLater();
}
