#pragma once

#include "ClaudeAssistant/ClaudeAssistantViewModel.h"
#include "EditorCore/MarkupElements.h"
#include "Larkspur/EditorMenus.h"
#include "LarkspurDocument/Document.h"
#include "LarkspurDocument/HTMLDocument.h"
#include "Preview/PreviewColumn.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class AppSettings;
class CodeEditorView;
class EditorViewModel;
class IndentingTextView;
class NoticeBar;
class QAction;
class QSplitter;
class QTimer;
class QToolBar;
class QVBoxLayout;

// The assistant column: the assistant panel, or an empty column when no assistant state is given.
using AssistantColumn = QWidget;

// One document window: the code editor, the live preview and the assistant panel side by side in
// a splitter the user can resize, and a toolbar with reformat and the two pane toggles.
//
// The window is a view of its Document, which it owns: the document holds the file, the text that
// is saved, the modified state and what is known of the file on disk.
//
// It keeps three copies of the text in step: the document (what is saved), the editor's text, and
// previewHTML, the text the preview shows. Every change of the editor's text is written into the
// document (an equal text is not written again) and, 350 ms after the last change, into
// previewHTML, so that a burst of typing reloads the page once. An edit made in the preview comes
// back through onHTMLChange() and goes into the editor and previewHTML at once.
//
// The window is modified while its document is.
// Its menus are installed by the document controller; the window publishes its editor and pane
// flags to them through focusedValues().
class ContentView : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr int PreviewDebounceMs = 350;
    // The page is told where the code is scrolled at most once in this time: once a frame.
    static constexpr int ScrollFrameMs = 16;
    static constexpr int EditorMinimumWidth = 320;
    static constexpr int PreviewMinimumWidth = 320;
    static constexpr int AssistantMinimumWidth = 240;
    static constexpr int AssistantMaximumWidth = 340;

    // Builds the preview column of every new window: the live preview (PreviewPane) unless
    // replaced, as tests do to run without a web engine.
    using PreviewFactory = std::function<PreviewColumn *()>;
    static void setPreviewFactory(PreviewFactory factory);

    // Shows `document`, which the window takes over. `settings` (not owned, may be null)
    // supplies the editor's theme and font size and is followed on every change; `assistant`
    // (not owned, may be null) is what the assistant column shows.
    ContentView(Document *document, AppSettings *settings, ClaudeAssistantViewModel *assistant = nullptr,
                QWidget *parent = nullptr);
    // A window on a new Document of `contents`; `filePath` is empty for a document never saved.
    ContentView(const HTMLDocument &contents, const QString &filePath, AppSettings *settings,
                ClaudeAssistantViewModel *assistant = nullptr, QWidget *parent = nullptr);
    ~ContentView() override;

    Document *document() const { return m_document; }
    QString filePath() const { return m_document->path(); }
    // The name shown in the title and in prompts: the file name, or "Unbenannt" (numbered from the
    // second untitled window on).
    QString displayName() const;
    void setUntitledNumber(int number);
    int untitledNumber() const { return m_document->untitledNumber(); }

    bool isModified() const { return m_document->isModified(); }
    // The text last read or saved.
    const QString &savedText() const { return m_document->savedText(); }

    EditorViewModel *editorViewModel() const { return m_editorViewModel; }
    CodeEditorView *codeEditor() const { return m_codeEditor; }
    IndentingTextView *textView() const;

    bool isPreviewVisible() const { return m_isPreviewVisible; }
    void setPreviewVisible(bool visible);
    bool isAssistantVisible() const { return m_isAssistantVisible; }
    void setAssistantVisible(bool visible);

    const QString &previewHTML() const { return m_previewHTML; }
    bool isPreviewUpdatePending() const;
    // The preview column while it is shown, else null.
    PreviewColumn *previewPane() const { return m_previewPane; }
    AssistantColumn *assistantPane() const { return m_assistantPane; }
    QSplitter *splitter() const { return m_splitter; }

    // Shows `bar` (which the window takes over) across the window, above the panes, below the
    // bars shown before it.
    void showNotice(QWidget *bar);
    // The bar that offers "Syntax formatieren" while lines too long to colour are on screen.
    NoticeBar *longLineNotice() const;

    // The editor and the pane flags of this window, for its menu commands.
    FocusedValues focusedValues();

    // An edit made in the preview, with the whole merged source.
    void onHTMLChange(const QString &merged);
    // Brings the preview to the editor's text at once and reloads it from there and the disk,
    // past every cache ("Vorschau neu laden"); nothing while the preview is hidden.
    void reloadPreview();
    // Puts the caret at the start of line `line` (from 1; past the end: the last line) of the
    // editor, scrolled into view, and gives it the keyboard.
    void showSourceLine(int line);

    QToolBar *toolBar() const { return m_toolBar; }
    QAction *reformatAction() const { return m_reformatAction; }
    QAction *assistantAction() const { return m_assistantAction; }
    QAction *previewAction() const { return m_previewAction; }

    // Decides whether the window may close; the document controller asks to save here. Without
    // one the window closes.
    void setCloseHandler(std::function<bool(ContentView *)> handler);

    // Looks every interface text up again (menus do so themselves).
    void retranslate();

Q_SIGNALS:
    void previewHTMLChanged(const QString &html);
    // The document's text was written (not for an equal text).
    void documentChanged();
    void modificationChanged(bool modified);
    void previewVisibleChanged(bool visible);
    void assistantVisibleChanged(bool visible);
    // The window became the active window.
    void activated();
    // Local files were dropped on the window.
    void filesDropped(const QStringList &paths);
    void filePathChanged(const QString &path);
    // The preview asked to show line `line` (0: none) of the file at `path`, which is not this
    // window's document as the page knows it: the document controller opens it.
    void sourceRequested(const QString &path, int line);
    // The window is being destroyed (emitted while it still is a ContentView).
    void destroying(ContentView *window);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // The document path the preview addresses the page by.
    QString previewPath() const;
    void editorTextChanged(const QString &text);
    void documentTextChanged();
    void documentPathChanged();
    void setPreviewHTML(const QString &html);
    void updateTitle();
    void applySettings();
    void showFileFormatInStatusLine();
    void buildToolBar();
    void showLongLineNotice(bool shown);
    void showPreviewColumn();
    void showAssistantColumn();
    // Tells the preview which element holds the caret, soon (`reveal`: scrolled into view).
    void scheduleCaretElement(bool reveal);
    void showCaretElement();
    const MarkupElements &previewElements();
    // Scrolling along: the code's scrolling moves the page, at most once a frame
    // (`sendCodeTop`), and the reader's scrolling of the page moves the code.
    void codeScrolled();
    void sendCodeTop();
    void showPageTopInCode(const MarkupElementPlace &place);
    // The element at the top of the code's view, in the HTML the page shows.
    std::optional<MarkupElementPlace> elementAtCodeTop();
    // Moves the caret to the source of an element the reader clicked in the page.
    void showElementSource(const MarkupElementPlace &place, const QString &text, qsizetype offset);
    // Gives the column just added the width it had (`before`: the widths without it).
    void restoreColumnWidth(QWidget *column, int width, QList<int> before);
    // Deletes the column; returns the width it had.
    int removeColumn(QWidget *column);

    Document *m_document;
    QPointer<AppSettings> m_settings;
    QPointer<ClaudeAssistantViewModel> m_assistant;

    EditorViewModel *m_editorViewModel;
    CodeEditorView *m_codeEditor = nullptr;
    QSplitter *m_splitter = nullptr;
    QVBoxLayout *m_notices = nullptr;     // the bars above the splitter, then the splitter
    QPointer<NoticeBar> m_longLineNotice; // offers to format a page of very long lines
    QPointer<PreviewColumn> m_previewPane;
    QPointer<AssistantColumn> m_assistantPane;
    bool m_isPreviewVisible = true;
    bool m_isAssistantVisible = false;
    int m_previewWidth = 0;   // the preview's width when it was last hidden
    int m_assistantWidth = 0; // the same for the assistant

    QString m_previewHTML;
    QString m_pendingPreviewHTML;
    QTimer *m_previewDebounce;

    // The elements of previewHTML, read when first needed; and the caret's one as last told.
    std::optional<MarkupElements> m_previewElements;
    std::optional<MarkupElementPlace> m_caretElement;
    bool m_caretElementTold = false;
    bool m_revealCaretElement = false;
    QTimer *m_caretElementTimer;

    bool m_followsScroll = true;
    bool m_movingCode = false;     // the code scrolls to follow the page, or takes its edit
    bool m_codeTopWaiting = false; // the code scrolled since the page was last told
    QTimer *m_codeScrollFrame;     // runs for a frame after the page was told

    QToolBar *m_toolBar = nullptr;
    QAction *m_reformatAction = nullptr;
    QAction *m_assistantAction = nullptr;
    QAction *m_previewAction = nullptr;

    std::function<bool(ContentView *)> m_closeHandler;
};
