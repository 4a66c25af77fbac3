#include "CodeEditorView.h"

#include "EditorCore/CharacterView.h"
#include "EditorView/EditorDecorations.h"
#include "EditorView/EditorTheme.h"
#include "EditorView/FindBar.h"
#include "EditorView/AbbreviationBar.h"
#include "EditorView/GoToLineBar.h"
#include "EditorView/IndentingTextView.h"
#include "EditorView/LineNumberGutter.h"
#include "EditorView/StatusLine.h"
#include "EditorView/SyntaxHighlighter.h"

#include <QEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QFontMetricsF>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Puts the view's scroll bars back to a recorded origin, and the focus back when asked.
// Runs once the view is on screen, so that its scroll ranges are real.
class ViewStateRestorer : public QObject
{
public:
    ViewStateRestorer(IndentingTextView *view, std::optional<QPoint> origin, bool focus)
        : QObject(view), m_view(view), m_origin(origin), m_focus(focus)
    {
        // Queued: it runs after the current pass, once the new view is in place.
        QTimer::singleShot(0, this, [this] { attempt(); });
    }

private:
    void attempt()
    {
        if (!m_view->isVisible()) {
            // Not shown yet: try again right after it is.
            m_view->installEventFilter(this);
            return;
        }
        if (m_origin) {
            m_view->horizontalScrollBar()->setValue(m_origin->x());
            m_view->verticalScrollBar()->setValue(m_origin->y());
        }
        if (m_focus && m_view->window()->isActiveWindow())
            m_view->setFocus(Qt::OtherFocusReason);
        deleteLater();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_view && event->type() == QEvent::Show) {
            m_view->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] { attempt(); });
        }
        return false;
    }

    IndentingTextView *m_view;
    std::optional<QPoint> m_origin;
    bool m_focus;
};

QFont editorFont(double pointSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (pointSize > 0)
        font.setPointSizeF(pointSize);
    font.setWeight(QFont::Normal);
    // Code needs no ligatures or kerning; without them Qt lays out long lines in a fraction of
    // the time. Scripts that cannot be read unshaped are still shaped.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

} // namespace

CodeEditorView::CodeEditorView(EditorViewModel *model, const QString &themeID, double fontSize, bool wrapsLongLines,
                               QWidget *parent)
    : QWidget(parent), m_model(model), m_themeID(themeID), m_fontSize(fontSize), m_wrapsLongLines(wrapsLongLines)
{
    build();
}

CodeEditorView::~CodeEditorView() = default;

void CodeEditorView::build()
{
    m_textView = new IndentingTextView(this);
    m_textView->setUndoRedoEnabled(true);
    applyWrapping();
    m_textView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_textView->document()->setDocumentMargin(8);
    // The font before the text, so that the text is laid out once, in the right font.
    applyFont();
    m_lastFontSize = m_fontSize;

    if (m_model) {
        m_isApplyingProgrammaticChange = true;
        m_textView->setPlainText(m_model->text());
        m_isApplyingProgrammaticChange = false;
        m_model->setTextView(m_textView);
    }
    colour();

    m_findBar = new FindBar(m_textView, this);
    m_findBar->hide();
    m_goToLineBar = new GoToLineBar(m_textView, this);
    m_abbreviationBar = new AbbreviationBar(m_textView, this);
    m_statusLine = new StatusLine(this);
    m_gutter = new LineNumberGutter(m_textView);
    m_decorations = new EditorDecorations(m_textView, m_findBar);
    applyDecorationColours();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_textView, 1);
    layout->addWidget(m_findBar);
    layout->addWidget(m_goToLineBar);
    layout->addWidget(m_abbreviationBar);
    layout->addWidget(m_statusLine);
    setFocusProxy(m_textView);
    connect(m_textView, &IndentingTextView::goToLineRequested, this, &CodeEditorView::showGoToLine);
    connect(m_textView, &IndentingTextView::wrapWithAbbreviationRequested, m_abbreviationBar, &AbbreviationBar::open);
    connect(m_textView, &QPlainTextEdit::cursorPositionChanged, this, &CodeEditorView::updateStatusLine);
    connect(m_textView, &QPlainTextEdit::selectionChanged, this, &CodeEditorView::updateStatusLine);
    updateStatusLine();

    connect(m_textView, &QPlainTextEdit::textChanged, this, &CodeEditorView::textViewChanged);
    connect(m_textView, &QPlainTextEdit::cursorPositionChanged, this, &CodeEditorView::recordViewState);
    connect(m_textView, &QPlainTextEdit::selectionChanged, this, &CodeEditorView::recordViewState);
    connect(m_textView->verticalScrollBar(), &QScrollBar::valueChanged, this, &CodeEditorView::recordViewState);
    m_textView->installEventFilter(this);

    if (m_model) {
        m_textView->setFileLanguage(m_model->fileLanguage());
        updateStatusLine();
        connect(m_model, &EditorViewModel::fileLanguageChanged, this, [this](SourceLanguage language) {
            m_textView->setFileLanguage(language);
            updateStatusLine();
        });
        connect(m_model, &EditorViewModel::textChanged, this, &CodeEditorView::refresh);
        const bool rebuilt = m_model->hasHadTextView;
        m_model->hasHadTextView = true;
        if (rebuilt)
            restoreViewState();
    }
}

bool CodeEditorView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_textView) {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            recordViewState();
            break;
        case QEvent::PaletteChange:
        case QEvent::ApplicationPaletteChange:
            applyDecorationColours();
            break;
        default:
            break;
        }
    }
    // Alt with a letter is a menu's key, never text: one that opens no menu types nothing. Ctrl+Alt
    // stays text, since some keyboards write characters with it.
    if (event->type() == QEvent::KeyPress && watched == m_textView) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers mods = key->modifiers();
        if ((mods & Qt::AltModifier) && !(mods & Qt::ControlModifier) && !key->text().isEmpty()
            && key->text().front().isPrint())
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CodeEditorView::setLineNumbersShown(bool shown)
{
    m_lineNumbersShown = shown;
    m_gutter->setShown(shown);
}

void CodeEditorView::setWrapsLongLines(bool wraps)
{
    if (wraps == m_wrapsLongLines)
        return;
    m_wrapsLongLines = wraps;
    applyWrapping();
    m_textView->ensureCursorVisible();
}

void CodeEditorView::applyWrapping()
{
    m_textView->setLineWrapMode(m_wrapsLongLines ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    m_textView->setHorizontalScrollBarPolicy(m_wrapsLongLines ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

void CodeEditorView::showGoToLine()
{
    m_goToLineBar->open();
}

void CodeEditorView::applyDecorationColours()
{
    const DecorationColours colours = DecorationColours::of(EditorTheme::theme(m_themeID), m_textView->palette());
    m_decorations->setColours(colours);
    m_gutter->setColours(colours.gutter, colours.lineNumber, colours.currentLineNumber);
}

void CodeEditorView::updateStatusLine()
{
    // Return's line break with its indentation still to come: the next change brings the caret
    // to its place.
    if (m_textView->isAwaitingIndentation())
        return;
    const QTextCursor cursor = m_textView->textCursor();
    const QTextBlock block = cursor.block();
    const QString &text = m_textView->text();
    const qsizetype position = cursor.position();
    const qsizetype lineStart = block.position();
    m_statusLine->setCaret(block.blockNumber() + 1,
                           Characters::count(QStringView(text).mid(lineStart, position - lineStart)) + 1);
    const qsizetype from = cursor.selectionStart();
    m_statusLine->setSelectionLength(
        cursor.hasSelection() ? Characters::count(QStringView(text).mid(from, cursor.selectionEnd() - from)) : 0);
    m_statusLine->setLanguage(m_textView->languageAt(position));
}

void CodeEditorView::setThemeID(const QString &themeID)
{
    m_themeID = themeID;
    refresh();
}

void CodeEditorView::setFontSize(double fontSize)
{
    m_fontSize = fontSize;
    refresh();
}

void CodeEditorView::applyFont()
{
    const QFont font = editorFont(m_fontSize);
    m_textView->setFont(font);
    m_textView->setTabStopDistance(QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')) * LineEditing::tabWidth);
}

void CodeEditorView::colour()
{
    if (m_lastFontSize != m_fontSize)
        applyFont();
    m_textView->highlighter()->highlight(EditorTheme::theme(m_themeID));
    if (m_lastThemeID != m_themeID && m_decorations)
        applyDecorationColours();
    m_lastThemeID = m_themeID;
    m_lastFontSize = m_fontSize;
    m_lastHighlightedText = m_textView->text();
}

void CodeEditorView::refresh()
{
    // The model took the text from this view a moment ago: nothing to carry back.
    if (m_isWritingUserEdit || !m_model)
        return;
    m_model->setTextView(m_textView);
    const bool styleChanged = m_lastThemeID != m_themeID || m_lastFontSize != m_fontSize;

    const QString &current = m_textView->text();
    const QString &wanted = m_model->text();
    const bool same =
        current.isSharedWith(wanted) || current == wanted || current == IndentingTextView::normalizedLineBreaks(wanted);
    if (!same) {
        const int scrollX = m_textView->horizontalScrollBar()->value();
        const int scrollY = m_textView->verticalScrollBar()->value();
        const bool hadFocus = m_textView->isFirstResponder();

        if (m_textView->isReadOnly())
            return; // refused: the old text stays, and nothing is coloured either
        m_isApplyingProgrammaticChange = true;
        m_textView->replaceWholeText(wanted);
        m_isApplyingProgrammaticChange = false;
        m_textView->horizontalScrollBar()->setValue(scrollX);
        m_textView->verticalScrollBar()->setValue(scrollY);
        if (hadFocus)
            m_textView->focusInWindow();
    }

    if (styleChanged || !m_lastHighlightedText.isSharedWith(m_textView->text()))
        colour();
}

void CodeEditorView::textViewChanged()
{
    if (m_isApplyingProgrammaticChange || !m_model)
        return;
    // Return's line break with its indentation still to come: the model and the colours
    // follow once, with the indented line.
    if (m_textView->isAwaitingIndentation())
        return;
    m_isWritingUserEdit = true;
    m_model->setText(m_textView->text());
    m_isWritingUserEdit = false;
    recordViewState();
    // Coloured with the style of the last full colouring; a pending style change is the
    // next refresh's business.
    m_textView->highlighter()->highlight(EditorTheme::theme(m_lastThemeID));
    m_lastHighlightedText = m_textView->text();
}

void CodeEditorView::recordViewState()
{
    if (!m_model)
        return;
    m_model->persistedSelection = m_textView->selectedRange();
    m_model->persistedScrollOrigin =
        QPoint(m_textView->horizontalScrollBar()->value(), m_textView->verticalScrollBar()->value());
    m_model->hadFocus = m_textView->isFirstResponder();
}

void CodeEditorView::restoreViewState()
{
    // Taken before the selection is set, since setting it records the new view's state.
    const std::optional<QPoint> origin = m_model->persistedScrollOrigin;
    const bool focus = m_model->hadFocus;
    if (m_model->persistedSelection)
        m_textView->setSelectedRange(*m_model->persistedSelection);
    new ViewStateRestorer(m_textView, origin, focus);
}
