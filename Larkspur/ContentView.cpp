/*
 * Ties a code editor and a live page preview together in one document window. Typed text goes to
 * the document at once and to the page after a pause; an edit made in the page goes to the editor
 * and from there to the document; text read from disk enters through the document and then takes
 * the typed path. m_previewHTML is the text the page shows, and caret, clicks and scrolling are
 * matched through elements parsed from it, which is why the caret and scroll links rest while the
 * pause runs. m_movingCode marks scrolling done by the program, not the reader.
 */
#include "ContentView.h"

#include "Larkspur/NoticeBar.h"
#include "Larkspur/ShellIcons.h"

#include "EditorCore/TextDecoding.h"
#include "DesignSystem/Sprache.h"
#include "EditorCore/CharacterView.h"
#include "EditorView/CodeEditorView.h"
#include "EditorView/EditorViewModel.h"
#include "EditorView/IndentingTextView.h"
#include "EditorView/StatusLine.h"
#include "EditorView/SyntaxHighlighter.h"
#include "EditorCore/SourceLanguage.h"
#include "PreviewCore/PreviewLog.h"
#include "ClaudeAssistant/ClaudeAssistantView.h"
#include "Preview/PreviewPane.h"
#include "Settings/AppSettings.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr int ToolButtonWidth = 52;

// Links to web addresses are left out, so a drag of one file and one link gives one path. An empty
// list, also for null data, tells the callers that the drag is not theirs.
QStringList localFiles(const QMimeData *data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    return paths;
}

QString themeOf(const AppSettings *settings)
{
    return settings ? settings->editorThemeID() : u"dezent"_s;
}

double fontSizeOf(const AppSettings *settings)
{
    return settings ? settings->editorFontSize() : 13.0;
}

ContentView::PreviewFactory &previewFactory()
{
    static ContentView::PreviewFactory factory = [] { return new PreviewPane; };
    return factory;
}

} // namespace

// Holds for preview columns built from now on. The factory must return a new widget each time,
// because removeColumn() deletes it.
void ContentView::setPreviewFactory(PreviewFactory factory)
{
    previewFactory() = std::move(factory);
}

ContentView::ContentView(const HTMLDocument &contents, const QString &filePath, AppSettings *settings,
                         ClaudeAssistantViewModel *assistant, QWidget *parent)
    : ContentView(new Document(contents, filePath), settings, assistant, parent)
{ }

// The order matters: the toolbar must exist before retranslate(), which labels its actions, and
// the editor before applySettings(), which writes to it. The text handed to the editor's model
// here raises no textChanged in this window, since that signal is connected further down.
ContentView::ContentView(Document *document, AppSettings *settings, ClaudeAssistantViewModel *assistant,
                         QWidget *parent)
    : QMainWindow(parent), m_document(document), m_settings(settings), m_assistant(assistant),
      // The editor starts with the document's text, so that the first undo step is the user's.
      m_editorViewModel(new EditorViewModel(document->text(), this)), m_previewHTML(document->text()),
      m_previewDebounce(new QTimer(this)), m_caretElementTimer(new QTimer(this)), m_codeScrollFrame(new QTimer(this))
{
    m_document->setParent(this);
    connect(m_document, &Document::textChanged, this, &ContentView::documentTextChanged);
    connect(m_document, &Document::pathChanged, this, &ContentView::documentPathChanged);
    connect(m_document, &Document::modificationChanged, this, [this](bool modified) {
        setWindowModified(modified);
        Q_EMIT modificationChanged(modified);
    });
    setWindowModified(m_document->isModified());

    // An accepted close destroys the window, so pointers to it kept elsewhere have to be guarded
    // or dropped on destroying().
    setAttribute(Qt::WA_DeleteOnClose);
    setAcceptDrops(true);

    m_previewDebounce->setSingleShot(true);
    m_previewDebounce->setInterval(PreviewDebounceMs);
    connect(m_previewDebounce, &QTimer::timeout, this, [this] { setPreviewHTML(m_pendingPreviewHTML); });
    // Once for a burst of caret moves.
    m_caretElementTimer->setSingleShot(true);
    m_caretElementTimer->setInterval(0);
    connect(m_caretElementTimer, &QTimer::timeout, this, &ContentView::showCaretElement);
    m_codeScrollFrame->setSingleShot(true);
    m_codeScrollFrame->setInterval(ScrollFrameMs);
    connect(m_codeScrollFrame, &QTimer::timeout, this, [this] {
        if (m_codeTopWaiting)
            sendCodeTop();
    });

    auto *central = new QWidget(this);
    m_notices = new QVBoxLayout(central);
    m_notices->setContentsMargins(0, 0, 0, 0);
    m_notices->setSpacing(0);
    m_splitter = new QSplitter(Qt::Horizontal, central);
    m_splitter->setChildrenCollapsible(false);
    m_editorViewModel->setFileLanguage(sourceLanguageOfFile(filePath()));
    m_codeEditor = new CodeEditorView(m_editorViewModel, themeOf(settings), fontSizeOf(settings),
                                      !settings || settings->wrapLongLines(), m_splitter);
    if (settings) {
        m_codeEditor->textView()->setCompletesCloseTags(settings->completeCloseTags());
        m_codeEditor->textView()->setClosesTagsOnGreater(settings->closeTagsOnGreater());
    }
    m_codeEditor->setMinimumWidth(EditorMinimumWidth);
    m_splitter->addWidget(m_codeEditor);
    // The splitter is the last entry and the only one that stretches; showNotice() relies on this
    // to put bars above it.
    m_notices->addWidget(m_splitter, 1);
    setCentralWidget(central);
    // Called directly and not through setPreviewVisible(): that one touches m_previewAction, which
    // buildToolBar() makes only later.
    if (m_isPreviewVisible)
        showPreviewColumn();

    connect(m_editorViewModel, &EditorViewModel::textChanged, this, &ContentView::editorTextChanged);
    connect(m_editorViewModel, &EditorViewModel::reformatRefused, this, [this] {
        statusBar()->showMessage(t(u"Die Seite ist so tief verschachtelt, dass sie formatiert nicht in den "
                                   u"Speicher passt. Der Text bleibt unverändert."_s));
    });
    if (IndentingTextView *view = textView()) {
        // A scroll area gets its drag events at the viewport, so a filter on the view itself would
        // miss them.
        view->viewport()->installEventFilter(this);
        view->setReadOnly(m_document->readError().has_value());
        connect(view->highlighter(), &SyntaxHighlighter::uncolouredLinesShownChanged, this,
                &ContentView::showLongLineNotice);
        showLongLineNotice(view->highlighter()->showsUncolouredLines());
        // While typing, the page follows after the pause, and so does its outline.
        connect(view, &QPlainTextEdit::cursorPositionChanged, this, [this] {
            if (!isPreviewUpdatePending())
                scheduleCaretElement(true);
        });
        connect(view, &IndentingTextView::scrolledVertically, this, &ContentView::codeScrolled);
    }

    if (settings) {
        connect(settings, &AppSettings::changed, this, &ContentView::applySettings);
        applySettings();
    }
    showFileFormatInStatusLine();
    connect(m_document, &Document::fileFormatChanged, this, &ContentView::showFileFormatInStatusLine);

    buildToolBar();
    retranslate();
    connect(&Sprache::sitzung(), &Sprache::geaendert, this, &ContentView::retranslate);

    resize(1180, 760);
    m_splitter->setSizes({590, 590});
    m_codeEditor->setFocus();
}

ContentView::~ContentView()
{
    // Sent from this destructor, the signal reaches its receivers while the members still exist;
    // by the time of QObject::destroyed they are gone.
    Q_EMIT destroying(this);
}

IndentingTextView *ContentView::textView() const
{
    return m_codeEditor ? m_codeEditor->textView() : nullptr;
}

void ContentView::documentPathChanged()
{
    // Language, page address and title are brought up to date before the signal, so its receivers
    // find the window in agreement with the new path.
    m_editorViewModel->setFileLanguage(sourceLanguageOfFile(filePath()));
    if (m_previewPane)
        m_previewPane->setDocumentPath(previewPath());
    updateTitle();
    Q_EMIT filePathChanged(filePath());
}

QString ContentView::previewPath() const
{
    // The page's own text is served from here, not read from disk: a name's stray bytes shown as
    // U+FFFD give the page an address the web engine takes (a lone surrogate would make it refuse
    // the page).
    return TextDecoding::readableFileName(filePath());
}

QString ContentView::displayName() const
{
    if (!filePath().isEmpty())
        return TextDecoding::readableFileName(QFileInfo(filePath()).fileName());
    if (untitledNumber() <= 1)
        return t(u"Unbenannt"_s);
    return t(u"Unbenannt %@"_s, QString::number(untitledNumber()));
}

void ContentView::setUntitledNumber(int number)
{
    m_document->setUntitledNumber(number);
    updateTitle();
}

void ContentView::editorTextChanged(const QString &text)
{
    // The document's change comes back through documentTextChanged, which finds the editor equal.
    m_document->setText(text);
    m_pendingPreviewHTML = text;
    // start() on a running timer begins the wait anew, so the page is loaded once after a burst of
    // keys, not once per key.
    m_previewDebounce->start();
}

void ContentView::documentTextChanged()
{
    // Read again from disk: the editor takes the text as one undoable replacement of the range
    // that differs, and its change flows on to the preview. A file that could not be read shows
    // nothing to edit until it is read after all.
    if (IndentingTextView *view = textView())
        view->setReadOnly(m_document->readError().has_value());
    m_editorViewModel->setText(m_document->text());
    Q_EMIT documentChanged();
}

// An edit made in the page. The document gets it through the editor's textChanged, as typed text
// does, but the preview's text is set at once, so the element positions fit the page without
// waiting for the pause.
void ContentView::onHTMLChange(const QString &merged)
{
    if (lcPreview().isInfoEnabled())
        qCInfo(lcPreview, "editor receives %ld chars from the preview", long(Characters::count(merged)));
    m_previewDebounce->stop();
    {
        // What the page's edit scrolls in the code is no scrolling of the reader's.
        const QScopedValueRollback moving(m_movingCode, true);
        m_editorViewModel->setText(merged);
    }
    setPreviewHTML(merged);
    if (lcPreview().isInfoEnabled())
        qCInfo(lcPreview, "editor text is now %ld chars", long(Characters::count(m_editorViewModel->text())));
}

void ContentView::setPreviewHTML(const QString &html)
{
    m_previewHTML = html;
    // Text, parsed elements and the caret flag change together: old elements would give positions
    // in a text that is gone, and a page loaded anew has no outline yet. Without a pane the text
    // is stored all the same, for showPreviewColumn() to use.
    m_previewElements.reset();
    m_caretElementTold = false;
    if (m_previewPane) {
        m_previewPane->setHtml(m_previewHTML);
        scheduleCaretElement(false);
    }
    Q_EMIT previewHTMLChanged(m_previewHTML);
}

// Parsed on first demand and kept until setPreviewHTML() discards it. Pointers into the result, as
// find() returns them, must not be kept beyond that.
const MarkupElements &ContentView::previewElements()
{
    if (!m_previewElements)
        m_previewElements.emplace(m_previewHTML);
    return *m_previewElements;
}

void ContentView::scheduleCaretElement(bool reveal)
{
    // A wish to reveal survives later calls without one: true followed by false before the timer
    // fires still reveals.
    m_revealCaretElement = m_revealCaretElement || reveal;
    m_caretElementTimer->start();
}

void ContentView::showCaretElement()
{
    // The wish is used up even when the method returns early, so it does not make a later,
    // unrelated call scroll the page.
    const bool reveal = std::exchange(m_revealCaretElement, false);
    IndentingTextView *view = textView();
    // The page shows previewHTML; the editor's text is ahead of it until the pause is over.
    if (!m_previewPane || !view || isPreviewUpdatePending())
        return;
    const std::optional<MarkupElementPlace> place = previewElements().placeAt(view->textCursor().position());
    // No place is a valid answer too, so the flag is needed to tell an outline already cleared
    // from one not yet reported.
    if (m_caretElementTold && place == m_caretElement)
        return;
    m_caretElementTold = true;
    m_caretElement = place;
    m_previewPane->showCaretElement(place, reveal);
}

void ContentView::showElementSource(const MarkupElementPlace &place, const QString &text, qsizetype offset)
{
    IndentingTextView *view = textView();
    const MarkupElements::Element *element = previewElements().find(place);
    if (!view || !element)
        return;
    // In the clicked text where the source has it as it stands, else at the element's content.
    qsizetype position = element->contentStart;
    // With the content starting at 3 and reading Hello world, a click at offset 2 of the text
    // world finds it at 9 and gives position 11. Text the source spells differently, such as with
    // an entity, is not found, and a hit reaching past the element's end belongs to another place;
    // both leave the caret at the content's start.
    if (!text.isEmpty()) {
        const qsizetype found = m_previewHTML.indexOf(text, element->contentStart);
        if (found >= 0 && found + text.size() <= element->end)
            position = found + std::clamp<qsizetype>(offset, 0, text.size());
    }
    QTextCursor cursor = view->textCursor();
    // The editor may hold a shorter text than the page shows. The last legal position is one less
    // than characterCount(), which includes the final block's end.
    cursor.setPosition(int(std::min<qsizetype>(position, view->document()->characterCount() - 1)));
    // The keyboard stays with the page, and so does the page: the code scrolls to the click.
    const QScopedValueRollback moving(m_movingCode, true);
    view->setTextCursor(cursor);
    view->ensureCursorVisible();
}

void ContentView::codeScrolled()
{
    if (m_movingCode || !m_followsScroll || !m_previewPane)
        return;
    // The first move is sent at once and starts the frame timer. Moves that follow within the
    // frame only set the flag, and the timer then sends one place, the latest.
    m_codeTopWaiting = true;
    if (!m_codeScrollFrame->isActive())
        sendCodeTop();
}

void ContentView::sendCodeTop()
{
    // Cleared first, so that a move met during typing is dropped and not sent later from an old
    // wish.
    m_codeTopWaiting = false;
    // While typing, the editor's text is ahead of the page, and the page follows the caret once
    // it has caught up.
    if (!m_previewPane || isPreviewUpdatePending())
        return;
    if (const std::optional<MarkupElementPlace> place = elementAtCodeTop()) {
        m_previewPane->scrollElementToTop(*place);
        m_codeScrollFrame->start();
    }
}

std::optional<MarkupElementPlace> ContentView::elementAtCodeTop()
{
    IndentingTextView *view = textView();
    if (!view)
        return std::nullopt;
    const QTextBlock block = view->firstVisibleBlock();
    const QString line = block.text();
    qsizetype lead = 0;
    // Stops at the line's end for a blank line. With a line at position 40 and four leading
    // spaces, start is 44.
    while (lead < line.size() && line.at(lead).isSpace())
        ++lead;
    const qsizetype start = block.position() + lead;
    const MarkupElements &elements = previewElements();
    // A line in an element's content stands for that element; a blank line or one that starts
    // with an end tag for the element that follows, not for the one that it closes, which
    // began further up.
    const bool endTag = QStringView(line).sliced(lead).startsWith(u"</");
    if (lead < line.size() && !endTag) {
        if (std::optional<MarkupElementPlace> place = elements.placeAt(start))
            return place;
    }
    const std::vector<MarkupElements::Element> &all = elements.elements();
    // Needs the elements in ascending order of tagStart. With tags at 0, 10 and 30 and a start of
    // 12, the next element is the one at 30; a tag exactly at start counts as next.
    const auto next =
        std::lower_bound(all.begin(), all.end(), start,
                         [](const MarkupElements::Element &element, qsizetype at) { return element.tagStart < at; });
    if (next != all.end())
        return next->place;
    return elements.placeAt(start);
}

void ContentView::showPageTopInCode(const MarkupElementPlace &place)
{
    IndentingTextView *view = textView();
    if (!m_followsScroll || !view || isPreviewUpdatePending())
        return;
    const MarkupElements::Element *element = previewElements().find(place);
    if (!element)
        return;
    const QTextBlock block = view->document()->findBlock(int(element->tagStart));
    if (!block.isValid() || block == view->firstVisibleBlock())
        return;
    // The guard keeps codeScrolled() from sending this move back to the page, which would set the
    // two scrolling each other.
    const QScopedValueRollback moving(m_movingCode, true);
    view->scrollBlockToTop(block.blockNumber());
}

void ContentView::reloadPreview()
{
    if (!m_previewPane)
        return;
    // The page is loaded from the text as it is now, not as it was at the last pause.
    if (isPreviewUpdatePending()) {
        // Stopped first, or the timer would load the same text a second time shortly after.
        m_previewDebounce->stop();
        setPreviewHTML(m_pendingPreviewHTML);
    }
    m_previewPane->reloadPage();
}

void ContentView::showSourceLine(int line)
{
    IndentingTextView *view = textView();
    if (!view)
        return;
    QTextDocument *text = view->document();
    // Lines count from 1, blocks from 0, and out-of-range lines go to the nearest end: in a text
    // of 50 lines, 0 leads to block 0 and 99 to block 49.
    const QTextBlock block = text->findBlockByNumber(std::clamp(line, 1, text->blockCount()) - 1);
    QTextCursor cursor(block);
    view->setTextCursor(cursor);
    view->centerCursor();
    activateWindow();
    view->setFocus(Qt::OtherFocusReason);
}

// The timer itself is the state: while it runs, the editor's text is ahead of m_previewHTML, and
// positions in the one need not fit the other.
bool ContentView::isPreviewUpdatePending() const
{
    return m_previewDebounce->isActive();
}

void ContentView::updateTitle()
{
    // Qt shows an asterisk in place of [*] while the window is marked modified, and nothing
    // otherwise.
    setWindowTitle(displayName() + u"[*]"_s);
    setWindowFilePath(filePath());
}

void ContentView::applySettings()
{
    if (!m_settings)
        return;
    m_codeEditor->setThemeID(m_settings->editorThemeID());
    m_codeEditor->setFontSize(m_settings->editorFontSize());
    m_codeEditor->textView()->setCompletesCloseTags(m_settings->completeCloseTags());
    m_codeEditor->textView()->setClosesTagsOnGreater(m_settings->closeTagsOnGreater());
    m_codeEditor->setLineNumbersShown(m_settings->showLineNumbers());
    m_codeEditor->setWrapsLongLines(m_settings->wrapLongLines());
    m_followsScroll = m_settings->previewFollowsScroll();
}

void ContentView::showFileFormatInStatusLine()
{
    m_codeEditor->statusLine()->setLineBreaks(m_document->lineBreaks());
    m_codeEditor->statusLine()->setEncoding(TextDecoding::encodingName(m_document->encoding()));
}

// --- Panes ---

void ContentView::showPreviewColumn()
{
    m_previewPane = previewFactory()();
    m_previewPane->setMinimumWidth(PreviewMinimumWidth);
    m_previewPane->setDocumentPath(previewPath());
    m_previewPane->setHtml(m_previewHTML);
    connect(m_previewPane, &PreviewColumn::htmlChanged, this, &ContentView::onHTMLChange);
    connect(m_previewPane, &PreviewColumn::elementClicked, this, &ContentView::showElementSource);
    connect(m_previewPane, &PreviewColumn::pageScrolledTo, this, &ContentView::showPageTopInCode);
    // An empty path means this document's own page, where lines below 1 are ignored; other files
    // are passed on to whoever listens.
    connect(m_previewPane, &PreviewColumn::sourceRequested, this, [this](const QString &path, int line) {
        if (!path.isEmpty())
            Q_EMIT sourceRequested(path, line);
        else if (line > 0)
            showSourceLine(line);
    });
    // Right after the editor, so the preview stands before the assistant whichever was opened
    // first.
    m_splitter->insertWidget(1, m_previewPane);
    m_caretElementTold = false;
    scheduleCaretElement(false);
}

void ContentView::showAssistantColumn()
{
    m_assistantPane = m_assistant ? new ClaudeAssistantView(m_assistant) : new QWidget;
    m_assistantPane->setMinimumWidth(AssistantMinimumWidth);
    m_assistantPane->setMaximumWidth(AssistantMaximumWidth);
    m_splitter->addWidget(m_assistantPane);
}

void ContentView::setPreviewVisible(bool visible)
{
    if (visible == m_isPreviewVisible)
        return;
    m_isPreviewVisible = visible;
    // Hiding removes the pane with everything it holds; showing builds a new one from previewHTML,
    // at the width the old one had.
    if (visible) {
        // Taken before the insertion, which makes the splitter share out the widths anew.
        const QList<int> before = m_splitter->sizes();
        showPreviewColumn();
        restoreColumnWidth(m_previewPane, m_previewWidth, before);
    } else {
        m_previewWidth = removeColumn(m_previewPane);
    }
    // setChecked() does not emit triggered, so the button follows without toggling again.
    m_previewAction->setChecked(visible);
    Q_EMIT previewVisibleChanged(visible);
}

void ContentView::setAssistantVisible(bool visible)
{
    if (visible == m_isAssistantVisible)
        return;
    m_isAssistantVisible = visible;
    if (visible) {
        const QList<int> before = m_splitter->sizes();
        showAssistantColumn();
        restoreColumnWidth(m_assistantPane, m_assistantWidth, before);
    } else {
        m_assistantWidth = removeColumn(m_assistantPane);
    }
    m_assistantAction->setChecked(visible);
    Q_EMIT assistantVisibleChanged(visible);
}

void ContentView::restoreColumnWidth(QWidget *column, int width, QList<int> before)
{
    // A column that was never shown in this window starts where the splitter puts it.
    const int index = m_splitter->indexOf(column);
    // Only a remembered width, a single added column and a visible splitter give sizes that can be
    // worked with; index 0 is the editor, -1 an unknown widget.
    if (width <= 0 || index < 1 || before.size() + 1 != m_splitter->count() || !m_splitter->isVisible())
        return;
    // The editor gives up what the column and its handle take; the other columns keep their widths.
    const int editor = before[0] - m_splitter->handleWidth();
    // Example with sizes {800}, a 5-pixel handle, a remembered width of 300 and assumed minimum
    // widths of 200 for the column and 300 for the editor: the editor has 795 to share, the column
    // gets 300 of the 495 it may take, and 495 remain. The inner qMax keeps the upper bound from
    // falling under the lower one.
    before.insert(index,
                  qBound(column->minimumWidth(), width, qMax(column->minimumWidth(), editor - EditorMinimumWidth)));
    before[0] = qMax(EditorMinimumWidth, editor - before[index]);
    m_splitter->setSizes(before);
}

int ContentView::removeColumn(QWidget *column)
{
    // The editor takes the column's room; the other columns keep their widths.
    const int width = column->width();
    QList<int> sizes = m_splitter->sizes();
    const int index = m_splitter->indexOf(column);
    delete column;
    if (index >= 1 && index < sizes.size()) {
        // The reverse of restoreColumnWidth(): {495, 300} with a handle of 5 becomes {800}.
        sizes[0] += sizes.takeAt(index) + m_splitter->handleWidth();
        m_splitter->setSizes(sizes);
    }
    return width;
}

void ContentView::showNotice(QWidget *bar)
{
    // Just above the splitter, so a new bar appears below the ones already there.
    m_notices->insertWidget(m_notices->count() - 1, bar);
}

NoticeBar *ContentView::longLineNotice() const
{
    return m_longLineNotice;
}

void ContentView::showLongLineNotice(bool shown)
{
    if (!shown) {
        // Later: this may run inside the bar's own button.
        if (m_longLineNotice)
            m_longLineNotice->deleteLater();
        // Cleared at once, so a notice due before the deferred deletion gets a bar of its own.
        m_longLineNotice = nullptr;
        return;
    }
    if (m_longLineNotice)
        return;
    m_longLineNotice = new NoticeBar([] {
        return t(u"Diese Seite besteht aus sehr langen Zeilen. Sie werden nicht eingefärbt, und das Bearbeiten "
                 u"kann stocken."_s);
    });
    m_longLineNotice->setObjectName(u"longLineNotice"_s);
    m_longLineNotice->addButton([] { return t(u"Syntax formatieren"_s); },
                                [this] {
                                    m_editorViewModel->reformatIndentation();
                                    return true;
                                });
    showNotice(m_longLineNotice);
}

FocusedValues ContentView::focusedValues()
{
    // The values may outlive the window. The guarded pointer then makes the switches read false
    // and ignore changes.
    QPointer<ContentView> self(this);
    FocusedValues values;
    values.editor = m_editorViewModel;
    values.previewVisible = {[self] { return self && self->isPreviewVisible(); },
                             [self](bool on) {
                                 if (self)
                                     self->setPreviewVisible(on);
                             }};
    values.assistantVisible = {[self] { return self && self->isAssistantVisible(); },
                               [self](bool on) {
                                   if (self)
                                       self->setAssistantVisible(on);
                               }};
    values.settings = m_settings;
    return values;
}

// --- Toolbar ---

void ContentView::buildToolBar()
{
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(u"documentToolBar"_s);
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The main window's context menu would offer to hide the toolbar; this policy stops the
    // request here instead of passing it up.
    m_toolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    addToolBar(Qt::TopToolBarArea, m_toolBar);

    // The buttons stand at the trailing end, above the panes they toggle.
    auto *spacer = new QWidget(m_toolBar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolBar->addWidget(spacer);

    m_reformatAction = m_toolBar->addAction(ShellIcons::reformat(), QString());
    connect(m_reformatAction, &QAction::triggered, m_editorViewModel, &EditorViewModel::reformatIndentation);

    m_assistantAction = m_toolBar->addAction(ShellIcons::assistant(), QString());
    m_assistantAction->setCheckable(true);
    m_assistantAction->setChecked(m_isAssistantVisible);
    // Goes by the member, not by the button's checked state, which the click has already flipped.
    connect(m_assistantAction, &QAction::triggered, this, [this] { setAssistantVisible(!m_isAssistantVisible); });

    m_previewAction = m_toolBar->addAction(ShellIcons::previewPane(), QString());
    m_previewAction->setCheckable(true);
    m_previewAction->setChecked(m_isPreviewVisible);
    connect(m_previewAction, &QAction::triggered, this, [this] { setPreviewVisible(!m_isPreviewVisible); });

    for (QAction *action : {m_reformatAction, m_assistantAction, m_previewAction}) {
        if (auto *button = qobject_cast<QToolButton *>(m_toolBar->widgetForAction(action))) {
            button->setAutoRaise(true);
            button->setMinimumWidth(ToolButtonWidth);
        }
    }
}

void ContentView::retranslate()
{
    const QString reformat = t(u"Syntax formatieren"_s);
    const QString assistant = t(u"Claude-Assistent ein-/ausblenden"_s);
    const QString preview = t(u"Vorschau ein-/ausblenden"_s);
    m_reformatAction->setText(reformat);
    m_reformatAction->setToolTip(reformat);
    m_assistantAction->setText(assistant);
    m_assistantAction->setToolTip(assistant);
    m_previewAction->setText(preview);
    m_previewAction->setToolTip(preview);
    m_toolBar->setWindowTitle(t(u"Symbolleiste"_s));
    updateTitle();
}

// --- Window events ---

void ContentView::setCloseHandler(std::function<bool(ContentView *)> handler)
{
    m_closeHandler = std::move(handler);
}

void ContentView::closeEvent(QCloseEvent *event)
{
    // A handler that returns false keeps the window open; with no handler set it closes unasked.
    if (m_closeHandler && !m_closeHandler(this)) {
        event->ignore();
        return;
    }
    m_previewDebounce->stop();
    event->accept();
}

bool ContentView::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        Q_EMIT activated();
    return QMainWindow::event(event);
}

bool ContentView::eventFilter(QObject *watched, QEvent *event)
{
    // Files dragged onto the editor open; the text view would insert their paths instead.
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        // Drags without local files go on to the text view, so dragged text can still be dropped
        // into the code.
        if (localFiles(drag->mimeData()).isEmpty())
            break;
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const QStringList paths = localFiles(drop->mimeData());
        if (paths.isEmpty())
            break;
        drop->acceptProposedAction();
        Q_EMIT filesDropped(paths);
        return true;
    }
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

// Takes drags over the parts of the window outside the editor's viewport, which the event filter
// serves.
void ContentView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!localFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void ContentView::dropEvent(QDropEvent *event)
{
    const QStringList paths = localFiles(event->mimeData());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    Q_EMIT filesDropped(paths);
}
