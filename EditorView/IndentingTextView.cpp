#include "IndentingTextView.h"

#include "EditorView/ColourSwatches.h"
#include "EditorView/SyntaxHighlighter.h"
#include "EditorView/WrapIndentLayout.h"
#include "EditorCore/Abbreviations.h"
#include "EditorCore/IndentationEngine.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Characters that QTextCursor::insertText turns into a block separator.
constexpr char16_t frameStart = 0xFDD0;
constexpr char16_t frameEnd = 0xFDD1;

bool breaksBlock(char16_t c)
{
    return c == u'\r' || c == QChar::ParagraphSeparator || c == frameStart || c == frameEnd;
}

} // namespace

IndentingTextView::IndentingTextView(QWidget *parent) : QPlainTextEdit(parent)
{
    // A document of our own, laid out with indented continuation rows for wrapped lines.
    auto *own = new QTextDocument(this);
    own->setDocumentLayout(new WrapIndentLayout(own, viewport()));
    setDocument(own);
    connect(document(), &QTextDocument::contentsChange, this, &IndentingTextView::followChange);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &IndentingTextView::keepCaretOffPairHalves);
    // Every vertical scroll, also the caret's, which moves the text past scrollContentsBy().
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect &, int dy) {
        if (dy != 0)
            Q_EMIT scrolledVertically();
    });
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (!isTypingOver())
            endTypeOver();
    });
    connect(document(), &QTextDocument::contentsChange, this, [this](int position, int removed, int added) {
        if (std::exchange(m_tabStopsRevision, m_revision) != m_revision)
            m_tabStops.followChange(position, removed, added);
    });
    m_highlighter = new SyntaxHighlighter(this);
    m_colourSwatches = new ColourSwatches(this);
}

IndentingTextView::~IndentingTextView() = default;

const QString &IndentingTextView::text() const
{
    if (!m_textValid) {
        m_text = extractText();
        m_textValid = true;
    }
    return m_text;
}

QString IndentingTextView::extractText() const
{
    // toPlainText() would also turn no-break spaces into spaces; the raw text keeps every
    // character and only the block separators need converting.
    QString text = document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

void IndentingTextView::followChange(int position, int removed, int added)
{
    // Keeps the cached text in step with the document by splicing in the changed stretch, so
    // a keystroke costs one copy of the text instead of a walk over the whole document. The
    // reported stretch may be wider than the change (and include the document's final
    // separator); anything that does not add up drops the cache, to be extracted afresh.
    // Format-only changes (reported like replacements) leave text and revision alone.
    if (removed <= 0 && added <= 0)
        return;
    m_lineStates.textChanged(std::max(position, 0));
    if (!m_textValid) {
        ++m_revision;
        m_changes = {0, 0, 0, true, true};
        return;
    }
    const qsizetype oldLength = m_text.size();
    const qsizetype newLength = document()->characterCount() - 1;
    const auto dropCache = [this] {
        m_textValid = false;
        ++m_revision;
        m_changes = {0, 0, 0, true, true};
    };
    if (position < 0 || position > oldLength || position > newLength)
        return dropCache();
    const qsizetype cut = std::min<qsizetype>(std::max(removed, 0), oldLength - position);
    const qsizetype put = std::min<qsizetype>(std::max(added, 0), newLength - position);
    if (oldLength - cut + put != newLength)
        return dropCache();
    if (cut == 0 && put == 0)
        return;
    QString piece;
    if (put > 0) {
        QTextCursor cursor(document());
        cursor.setPosition(position);
        cursor.setPosition(int(position + put), QTextCursor::KeepAnchor);
        piece = cursor.selectedText();
        piece.replace(QChar::ParagraphSeparator, u'\n');
        if (piece.size() != put)
            return dropCache();
    }
    if (cut == put && QStringView(m_text).mid(position, cut) == piece)
        return;
    ++m_revision;
    noteChange(position, cut, put);
    if (m_text.isDetached()) {
        m_text.replace(position, cut, piece);
    } else {
        // Shared (with the model, typically): build the new text in one pass.
        QString next;
        next.reserve(newLength);
        next.append(QStringView(m_text).left(position));
        next.append(piece);
        next.append(QStringView(m_text).mid(position + cut));
        m_text = std::move(next);
    }
}

void IndentingTextView::noteChange(qsizetype position, qsizetype removed, qsizetype added)
{
    Changes &c = m_changes;
    if (c.whole)
        return;
    if (!c.any) {
        c = {position, position + added, added - removed, true, false};
        return;
    }
    // The stretch known so far, in the text before this change, moves or grows with it.
    qsizetype end = c.end;
    if (end > position)
        end = end >= position + removed ? end - removed + added : position + added;
    c.start = std::min(c.start, position);
    c.end = std::max(end, position + added);
    c.delta += added - removed;
}

IndentingTextView::Changes IndentingTextView::takeChanges()
{
    text(); // brings the cache, and with it the record of changes, up to date
    const Changes taken = m_changes;
    m_changes = {};
    return taken;
}

QString IndentingTextView::normalizedLineBreaks(const QString &text)
{
    const char16_t *begin = reinterpret_cast<const char16_t *>(text.constData());
    const char16_t *end = begin + text.size();
    const char16_t *first = std::find_if(begin, end, breaksBlock);
    if (first == end)
        return text;
    QString result;
    result.reserve(text.size());
    result.append(QStringView(begin, first));
    for (const char16_t *p = first; p != end; ++p) {
        if (*p == u'\r') {
            result.append(u'\n');
            if (p + 1 != end && p[1] == u'\n')
                ++p;
        } else if (breaksBlock(*p)) {
            result.append(u'\n');
        } else {
            result.append(QChar(*p));
        }
    }
    return result;
}

TextRange IndentingTextView::selectedRange() const
{
    const QTextCursor cursor = textCursor();
    return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

void IndentingTextView::setSelectedRange(TextRange range)
{
    const TextRange r = range.clamped(text().size());
    QTextCursor cursor(document());
    cursor.setPosition(int(r.location));
    cursor.setPosition(int(r.end()), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

bool IndentingTextView::insertTypedText(const QString &replacement, TextRange range)
{
    return insertTypedTexts({{range, replacement}});
}

bool IndentingTextView::insertTypedText(const QString &replacement)
{
    return insertTypedText(replacement, selectedRange());
}

bool IndentingTextView::insertTypedTexts(const QList<std::pair<TextRange, QString>> &replacements)
{
    if (isReadOnly())
        return false;
    if (replacements.isEmpty())
        return true;
    const qint64 length = text().size();
    // A copy of the caret: an edit block records where its cursor stood as the caret that undo
    // puts back (a cursor of its own would stand at the start of the text).
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    // From the last range to the first, so that earlier positions stay valid.
    for (auto it = replacements.crbegin(); it != replacements.crend(); ++it) {
        const TextRange r = it->first.clamped(length);
        cursor.setPosition(int(r.location));
        cursor.setPosition(int(r.end()), QTextCursor::KeepAnchor);
        cursor.insertText(it->second);
    }
    cursor.endEditBlock();
    // The caret goes after the first replacement, as after typing it.
    cursor.clearSelection();
    setTextCursor(cursor);
    return true;
}

bool IndentingTextView::applyLineEdit(const LineEdit &edit)
{
    QList<std::pair<TextRange, QString>> replacements;
    replacements.reserve(edit.edits.size());
    for (const TextEdit &e : edit.edits)
        replacements.append({TextRange{e.location, e.length}, e.text});
    if (!insertTypedTexts(replacements))
        return false;
    const qint64 length = text().size();
    QTextCursor cursor(document());
    cursor.setPosition(int(std::clamp<qint64>(edit.anchor, 0, length)));
    cursor.setPosition(int(std::clamp<qint64>(edit.position, 0, length)), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    return true;
}

bool IndentingTextView::replaceWholeText(const QString &replacement)
{
    if (isReadOnly())
        return false;
    const QString &current = text();
    const qsizetype shorter = std::min(current.size(), replacement.size());
    qsizetype head = 0;
    while (head < shorter && current[head] == replacement[head])
        ++head;
    qsizetype tail = 0;
    while (tail < shorter - head && current[current.size() - 1 - tail] == replacement[replacement.size() - 1 - tail])
        ++tail;
    // Never between the halves of a surrogate pair.
    if (head > 0 && current[head - 1].isHighSurrogate())
        --head;
    if (tail > 0 && current[current.size() - tail].isLowSurrogate())
        --tail;
    const qsizetype oldEnd = current.size() - tail;
    const qsizetype newEnd = replacement.size() - tail;
    if (head == oldEnd && head == newEnd)
        return true;

    // Where each end of the selection goes: by offset outside the changed range, by line and
    // column inside it (the lines before the range are the same in both texts).
    struct Spot
    {
        qsizetype offset;
        int line;
        int column;
        bool inside;
    };
    const auto spotOf = [&](int position) {
        const QTextBlock block = document()->findBlock(position);
        const bool inside = position > head && position < oldEnd;
        return Spot{position, block.blockNumber(), position - block.position(), inside};
    };
    const QTextCursor before = textCursor();
    const Spot anchor = spotOf(before.anchor());
    const Spot caret = spotOf(before.position());

    QTextCursor cursor(document());
    // Placed first: the block records this as the caret that undo puts back.
    cursor.setPosition(int(head));
    cursor.beginEditBlock();
    cursor.setPosition(int(oldEnd), QTextCursor::KeepAnchor);
    cursor.insertText(replacement.mid(head, newEnd - head));
    cursor.endEditBlock();

    const auto place = [&](const Spot &spot) -> int {
        if (!spot.inside)
            return int(spot.offset <= head ? spot.offset : spot.offset + (newEnd - oldEnd));
        QTextBlock block = document()->findBlockByNumber(spot.line);
        if (!block.isValid())
            block = document()->lastBlock();
        return block.position() + std::min(spot.column, block.length() - 1);
    };
    QTextCursor after(document());
    after.setPosition(place(anchor));
    after.setPosition(place(caret), QTextCursor::KeepAnchor);
    setTextCursor(after);
    return true;
}

void IndentingTextView::insertNewline()
{
    if (isReadOnly())
        return;
    const TextRange selection = selectedRange();
    const QString &current = text();
    QString indentation = m_lineStates.indentForNewLine(QStringView(current).left(selection.location));
    // In code, a closing bracket after the caret goes to the new line one level shallower; right
    // after its opening bracket, an indented empty line opens between the two.
    qsizetype blanks = 0;
    QString closingLine;
    if (languageAt(selection.location) != SourceLanguage::Html) {
        const QStringView rest = QStringView(current).sliced(selection.end());
        while (blanks < rest.size() && (rest[blanks] == u' ' || rest[blanks] == u'\t'))
            ++blanks;
        const qsizetype closer = blanks < rest.size() ? u"})]"_s.indexOf(rest[blanks]) : -1;
        if (closer >= 0) {
            const QString outdented = indentation.isEmpty() ? QString() : indentation.sliced(1);
            const QStringView before = QStringView(current).left(selection.location).trimmed();
            if (!before.isEmpty() && before.back() == u"{(["_s[closer])
                closingLine = u"\n"_s + outdented;
            else
                indentation = outdented;
        } else {
            blanks = 0;
        }
    }
    // The line break exactly as the plain Return key inserts it (replacing any selection).
    QKeyEvent lineBreak(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, u"\r"_s);
    m_awaitingIndentation = !indentation.isEmpty() || blanks > 0 || !closingLine.isEmpty();
    QPlainTextEdit::keyPressEvent(&lineBreak);
    if (!m_awaitingIndentation)
        return;
    m_awaitingIndentation = false;
    if (blanks > 0) {
        QTextCursor cursor = textCursor();
        cursor.setPosition(cursor.position() + int(blanks), QTextCursor::KeepAnchor);
        setTextCursor(cursor);
    }
    insertPlainText(indentation + closingLine);
    if (!closingLine.isEmpty()) {
        QTextCursor cursor = textCursor(); // back to the end of the indented line
        cursor.setPosition(cursor.position() - int(closingLine.size()));
        setTextCursor(cursor);
    }
}

void IndentingTextView::performFindAction(FindAction action)
{
    Q_EMIT findActionRequested(action);
}

void IndentingTextView::focusInWindow()
{
    setFocus(Qt::OtherFocusReason);
}

bool IndentingTextView::isFirstResponder() const
{
    // The window's focus widget, whether or not the window is active right now: a window in
    // the background keeps the widget that gets the keys when it comes back.
    const QWidget *top = window();
    return top && top->focusWidget() == this;
}

void IndentingTextView::forEachVisibleBlock(const std::function<void(const QTextBlock &)> &visit)
{
    const QPointF offset = contentOffset();
    const qreal bottom = viewport()->height();
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        if (!block.isVisible())
            continue;
        const QRectF bounds = blockBoundingGeometry(block).translated(offset);
        if (bounds.top() > bottom)
            break;
        visit(block);
    }
}

bool IndentingTextView::handleEditingKey(QKeyEvent *event)
{
    if (isReadOnly() || (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
        return false;
    const QTextCursor cursor = textCursor();
    const qsizetype anchor = cursor.anchor();
    const qsizetype position = cursor.position();
    if (event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier) && anchor == position
        && tabIntoAbbreviation())
        return true;
    if (anchor == position && event->text() == u">" && closeOnGreater())
        return true;
    if (anchor == position && event->text() == u"/" && moveIntoCloseTag())
        return true;
    std::optional<LineEdit> edit;
    if (event->key() == Qt::Key_Backtab || (event->key() == Qt::Key_Tab && (event->modifiers() & Qt::ShiftModifier))) {
        edit = LineEditing::outdentLines(text(), anchor, position);
        if (!edit)
            return true; // nothing to outdent; taken all the same, or the window would move the focus
    } else if (event->key() == Qt::Key_Tab) {
        edit = LineEditing::indentLines(text(), anchor, position);
    } else if (anchor == position && event->text() == u"/") {
        edit = LineEditing::closeTag(text(), position, m_fileLanguage, m_completesCloseTags);
    } else if (anchor == position && (event->text() == u"}" || event->text() == u")" || event->text() == u"]")) {
        edit = LineEditing::closeBrace(text(), position, m_fileLanguage, event->text().front());
    }
    if (!edit)
        return false;
    applyLineEdit(*edit);
    markCompletion(event->text(), *edit);
    ensureCursorVisible();
    return true;
}

TextRange IndentingTextView::visibleRange()
{
    qsizetype from = -1;
    qsizetype to = 0;
    const QPointF offset = contentOffset();
    const qreal width = viewport()->width();
    const qreal height = viewport()->height();
    forEachVisibleBlock([&](const QTextBlock &block) {
        qsizetype start = block.position();
        qsizetype end = block.position() + block.length() - 1;
        const QTextLayout *rows = block.layout();
        const int count = rows->lineCount();
        if (count > 1) {
            // Of a line of several rows, the rows on screen and the one above them, where what
            // reaches onto the screen may begin.
            const qreal top = blockBoundingGeometry(block).translated(offset).top();
            // The first row for which `before` is false; the rows are in order from the top.
            const auto firstRowNot = [count](const auto &before) {
                int low = 0;
                for (int high = count; low < high;) {
                    const int middle = low + (high - low) / 2;
                    if (before(middle))
                        low = middle + 1;
                    else
                        high = middle;
                }
                return low;
            };
            const int first = firstRowNot([&](int i) {
                const QTextLine row = rows->lineAt(i);
                return top + row.y() + row.height() <= 0;
            });
            const int last = firstRowNot([&](int i) { return top + rows->lineAt(i).y() < height; }) - 1;
            start += rows->lineAt(std::max(first - 1, 0)).textStart();
            if (last >= 0 && last + 1 < count)
                end = block.position() + rows->lineAt(last + 1).textStart();
        } else if (count == 1 && rows->lineAt(0).naturalTextWidth() > width) {
            // Of a line wider than the pane, the part on screen and a screen's width before it.
            const QTextLine row = rows->lineAt(0);
            start += row.xToCursor(-offset.x() - width);
            end = std::min<qsizetype>(end, block.position() + row.xToCursor(-offset.x() + width));
        }
        if (from < 0)
            from = start;
        to = end;
    });
    return from < 0 ? TextRange{} : TextRange{from, std::max<qsizetype>(to - from, 0)};
}

SourceLanguage IndentingTextView::languageAt(qsizetype position) const
{
    if (m_fileLanguage == SourceLanguage::Css || m_fileLanguage == SourceLanguage::JavaScript)
        return m_fileLanguage;
    return m_highlighter->languageAt(position);
}

void IndentingTextView::setLeftMargin(int width)
{
    setViewportMargins(width, 0, 0, 0);
}

bool IndentingTextView::splitsPair(int position) const
{
    return position > 0 && document()->characterAt(position).isLowSurrogate()
        && document()->characterAt(position - 1).isHighSurrogate();
}

void IndentingTextView::keepCaretOffPairHalves()
{
    QTextCursor cursor = textCursor();
    int position = cursor.position();
    int anchor = cursor.anchor();
    const bool positionSplits = splitsPair(position);
    const bool anchorSplits = cursor.hasSelection() && splitsPair(anchor);
    if (positionSplits)
        position += position < m_lastCaret ? -1 : 1;
    if (!cursor.hasSelection())
        anchor = position;
    else if (anchorSplits)
        anchor += anchor < position ? -1 : 1; // the selection takes in the whole pair
    m_lastCaret = position;
    if (!positionSplits && !anchorSplits)
        return;
    cursor.setPosition(anchor);
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

bool IndentingTextView::removeWholePair(QKeyEvent *event)
{
    // An overwriting key takes the character after the caret as Delete does, then types.
    const QString typed = event->text();
    const bool overwrites = overwriteMode() && !typed.isEmpty() && typed.front().isPrint();
    if (isReadOnly() || !(overwrites || event->matches(QKeySequence::Delete)))
        return false;
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection() || cursor.atBlockEnd())
        return false;
    QTextCursor stop = cursor;
    stop.movePosition(QTextCursor::NextCharacter);
    if (!splitsPair(stop.position()))
        return false;
    cursor.setPosition(stop.position() + 1, QTextCursor::KeepAnchor);
    cursor.insertText(overwrites ? typed : QString());
    setTextCursor(cursor);
    return true;
}

void IndentingTextView::markAutomaticText(TextRange range)
{
    const TextRange r = range.clamped(text().size());
    const QTextCursor cursor = textCursor();
    m_typeOver = {r.length > 0 && !cursor.hasSelection(), r.location, r.end(), cursor.position(), m_revision};
}

bool IndentingTextView::isTypingOver() const
{
    // Checked when asked rather than followed: whatever changed the text counted its revision,
    // whatever moved the caret left it elsewhere.
    const QTextCursor cursor = textCursor();
    return m_typeOver.active && m_typeOver.revision == m_revision && !cursor.hasSelection()
        && cursor.position() == m_typeOver.caret && m_typeOver.next < m_typeOver.end
        && m_typeOver.end <= document()->characterCount() - 1;
}

void IndentingTextView::markCompletion(const QString &typed, const LineEdit &edit)
{
    if (edit.edits.isEmpty() || edit.anchor != edit.position)
        return;
    const QString &inserted = edit.edits.constLast().text;
    const qsizetype added = inserted.size() - typed.size();
    if (typed.isEmpty() || added <= 0 || !inserted.startsWith(typed))
        return;
    if (QStringView(text()).sliced(0, edit.position).endsWith(QStringView(inserted).sliced(typed.size())))
        markAutomaticText({edit.position - added, added});
}

bool IndentingTextView::typeOver(const QKeyEvent *event)
{
    const QString typed = event->text();
    if (!m_typeOver.active || typed.isEmpty())
        return false; // a key without text (Shift on the way to '>') leaves type-over as it is
    const bool ctrl = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    if (ctrl || !isTypingOver() || !typed.front().isPrint()
        || QStringView(text()).sliced(m_typeOver.next).left(typed.size()) != typed) {
        endTypeOver();
        return false;
    }
    m_typeOver.next += typed.size();
    if (m_typeOver.caret < m_typeOver.next) {
        // Before the automatic text: the caret moves over what the key repeats.
        m_typeOver.caret = m_typeOver.next;
        QTextCursor cursor = textCursor();
        cursor.setPosition(int(m_typeOver.caret));
        setTextCursor(cursor);
    }
    if (m_typeOver.next >= m_typeOver.end)
        endTypeOver();
    return true;
}

void IndentingTextView::mousePressEvent(QMouseEvent *event)
{
    endTypeOver();
    QPlainTextEdit::mousePressEvent(event);
}

void IndentingTextView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        m_tabStops.clear();
    if (typeOver(event)) {
        event->accept();
        ensureCursorVisible();
        return;
    }
    if (removeWholePair(event)) {
        event->accept();
        return;
    }
    if (handleEditingKey(event)) {
        event->accept();
        return;
    }
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Shift+Return would otherwise insert a line separator inside the line.
    const auto extra = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (isReturn && extra == Qt::NoModifier && !isReadOnly()) {
        if (!openTagPair())
            insertNewline();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void IndentingTextView::changeEvent(QEvent *event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        m_highlighter->appearanceChanged();
}

void IndentingTextView::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    m_highlighter->colourVisibleBlocks();
}

void IndentingTextView::paintEvent(QPaintEvent *event)
{
    // Normally a no-op: the blocks on screen were brought up to date when they came into view.
    m_highlighter->colourVisibleBlocks();
    QPlainTextEdit::paintEvent(event);
    QPainter painter(viewport());
    painter.setClipRegion(event->region());
    m_colourSwatches->paint(painter);
}

void IndentingTextView::scrollContentsBy(int dx, int dy)
{
    QPlainTextEdit::scrollContentsBy(dx, dy);
    m_highlighter->colourVisibleBlocks();
}

void IndentingTextView::scrollBlockToTop(int blockNumber)
{
    // The vertical scroll bar counts laid-out lines: a wrapped block takes several.
    const QTextBlock block = document()->findBlockByNumber(std::clamp(blockNumber, 0, blockCount() - 1));
    verticalScrollBar()->setValue(block.firstLineNumber());
}

void IndentingTextView::setFileLanguage(SourceLanguage language)
{
    if (language == m_fileLanguage)
        return;
    m_fileLanguage = language;
    m_lineStates.setFileLanguage(language);
    viewport()->update();
}

bool IndentingTextView::closeOnGreater()
{
    if (!m_closesTagsOnGreater)
        return false;
    const std::optional<LineEdit> edit = LineEditing::closeOnGreater(text(), textCursor().position(), m_fileLanguage);
    // Not marked for type-over: the '<' of a tag typed next would step over the end tag's. The
    // end tag typed anyway is moved into by moveIntoCloseTag(), and typed over from there.
    if (!edit || !applyLineEdit(*edit))
        return false;
    ensureCursorVisible();
    return true;
}

bool IndentingTextView::openTagPair()
{
    const QTextCursor cursor = textCursor();
    if (cursor.hasSelection())
        return false;
    const std::optional<LineEdit> edit = LineEditing::openTagPair(text(), cursor.position(), m_fileLanguage);
    return edit && applyLineEdit(*edit);
}

bool IndentingTextView::moveIntoCloseTag()
{
    const std::optional<LineEdit> edit = LineEditing::moveIntoCloseTag(text(), textCursor().position(), m_fileLanguage);
    if (!edit || !applyLineEdit(*edit))
        return false;
    // The rest of the end tag, its name and '>', is typed over.
    const qsizetype greater = text().indexOf(u'>', edit->position);
    markAutomaticText({edit->position, greater + 1 - edit->position});
    ensureCursorVisible();
    return true;
}

bool IndentingTextView::tabIntoAbbreviation()
{
    QTextCursor cursor = textCursor();
    if (const std::optional<int> stop = m_tabStops.next(cursor.position())) {
        cursor.setPosition(*stop);
        setTextCursor(cursor);
        ensureCursorVisible();
        return true;
    }
    return expandAbbreviation();
}

bool IndentingTextView::expandAbbreviation()
{
    const qsizetype caret = textCursor().position();
    if (isReadOnly() || textCursor().hasSelection())
        return false;
    const std::optional<AbbreviationExpansion> expansion = Abbreviations::expandAt(text(), caret, m_fileLanguage);
    if (!expansion || !insertTypedText(expansion->text, {expansion->start, expansion->length}))
        return false;
    startTabStops(expansion->start, expansion->text, expansion->stops);
    return true;
}

bool IndentingTextView::wrapSelection(const QString &abbreviation)
{
    if (isReadOnly())
        return false;
    const TextRange selection = selectedRange();
    const std::optional<AbbreviationExpansion> expansion =
        Abbreviations::wrapAt(text(), selection.location, selection.end(), abbreviation, m_fileLanguage);
    if (!expansion || !insertTypedText(expansion->text, {expansion->start, expansion->length}))
        return false;
    startTabStops(expansion->start, expansion->text, expansion->stops);
    return true;
}

void IndentingTextView::startTabStops(qsizetype start, const QString &text, const QList<qsizetype> &stops)
{
    QList<int> positions;
    for (const qsizetype stop : stops)
        positions.append(int(start + stop));
    m_tabStops.start(document(), int(start), int(start + text.size()), positions);
    m_tabStopsRevision = m_revision;
    QTextCursor cursor = textCursor();
    cursor.setPosition(positions.isEmpty() ? int(start + text.size()) : positions.constFirst());
    setTextCursor(cursor);
    ensureCursorVisible();
}
