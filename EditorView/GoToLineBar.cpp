#include "GoToLineBar.h"

#include "DesignSystem/Sprache.h"
#include "EditorCore/CharacterView.h"
#include "EditorView/IndentingTextView.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>

#include <algorithm>

using namespace Qt::StringLiterals;

std::optional<GoToLineBar::Target> GoToLineBar::parse(const QString &input)
{
    // The limit of 12 digits keeps both numbers within qint64. A colon needs digits after it, so
    // "12:" on the way to "12:5" does not match.
    static const QRegularExpression form(u"^\\s*(\\d{1,12})\\s*(?::\\s*(\\d{1,12})\\s*)?$"_s);
    const QRegularExpressionMatch m = form.match(input);
    if (!m.hasMatch())
        return std::nullopt;
    Target target;
    target.line = m.captured(1).toLongLong();
    if (m.hasCaptured(2) && !m.captured(2).isEmpty())
        target.column = m.captured(2).toLongLong();
    return target;
}

GoToLineBar::GoToLineBar(IndentingTextView *view, QWidget *parent) : FieldBar(u"goToLine"_s, parent), m_view(view)
{
    connect(m_field, &QLineEdit::textEdited, this, &GoToLineBar::follow);
    connect(&Sprache::sitzung(), &Sprache::geaendert, this, &GoToLineBar::relabel);
    relabel();
}

GoToLineBar::~GoToLineBar() = default;

void GoToLineBar::relabel()
{
    m_label->setText(t(u"Gehe zu Zeile:"_s));
    m_field->setPlaceholderText(t(u"Zeile oder Zeile:Spalte"_s));
    fitField();
    if (!m_message->text().isEmpty())
        follow();
}

void GoToLineBar::open()
{
    if (!m_view)
        return;
    // Opening a bar that is already showing keeps the first recorded place, so Escape still
    // returns to where the caret was before any preview.
    if (isHidden()) {
        const QTextCursor cursor = m_view->textCursor();
        m_anchor = cursor.anchor();
        m_position = cursor.position();
        m_scrollX = m_view->horizontalScrollBar()->value();
        m_scrollY = m_view->verticalScrollBar()->value();
        m_field->clear();
        m_message->clear();
    }
    show();
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->selectAll();
}

void GoToLineBar::follow()
{
    if (!m_view)
        return;
    const QString input = m_field->text();
    m_message->clear();
    if (input.trimmed().isEmpty())
        return;
    const std::optional<Target> target = parse(input);
    if (!target) {
        m_message->setText(t(u"Eine Zeile (12) oder Zeile und Spalte (12:5) eingeben"_s));
        return;
    }
    const int lines = m_view->blockCount();
    // Checked before the cast to int below, since 12 digits can exceed an int.
    if (target->line < 1 || target->line > lines) {
        m_message->setText(t(u"Die Zeilen reichen von 1 bis %@."_s, QString::number(lines)));
        return;
    }
    const QTextBlock block = m_view->document()->findBlockByNumber(int(target->line - 1));
    qsizetype offset = 0;
    // Column 0 or 1, or none, means the start of the line.
    if (target->column && *target->column > 1) {
        // Columns count characters as the caret steps over them.
        const QString text = block.text();
        const CharacterView characters(text);
        // Column 5 steps over 4 characters; in a line of 3 characters k becomes 3, its end.
        const qsizetype k = std::min<qsizetype>(*target->column - 1, characters.size());
        offset = characters.offset(k);
    }
    m_view->setSelectedRange({block.position() + offset, 0});
    m_view->centerCursor();
}

void GoToLineBar::close()
{
    hide();
    m_message->clear();
    if (m_view)
        m_view->focusInWindow();
}

void GoToLineBar::accept()
{
    // Text set by setText() emits no textEdited, so the input is evaluated once more here. Empty
    // input gives no message and closes the bar too.
    follow();
    if (!m_message->text().isEmpty())
        return; // the message stays; nothing moved
    close();
}

void GoToLineBar::cancel()
{
    if (m_view) {
        QTextCursor cursor(m_view->document());
        // The character count includes the final block separator: "abc" counts 4, and 3 is the
        // last valid position. Clamping to it covers a text that became shorter meanwhile.
        const int end = m_view->document()->characterCount() - 1;
        cursor.setPosition(std::min(m_anchor, end));
        cursor.setPosition(std::min(m_position, end), QTextCursor::KeepAnchor);
        m_view->setTextCursor(cursor);
        // Set after the cursor, because setting the cursor can itself scroll the view.
        m_view->horizontalScrollBar()->setValue(m_scrollX);
        m_view->verticalScrollBar()->setValue(m_scrollY);
    }
    close();
}

bool GoToLineBar::eventFilter(QObject *watched, QEvent *event)
{
    // Leaving the field any other way keeps the place, as Return does.
    if (watched == m_field && event->type() == QEvent::FocusOut && !isHidden()) {
        const auto *focus = static_cast<QFocusEvent *>(event);
        if (focus->reason() == Qt::MouseFocusReason || focus->reason() == Qt::TabFocusReason)
            hide();
    }
    return FieldBar::eventFilter(watched, event);
}

void GoToLineBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fitField();
}

void GoToLineBar::fitField()
{
    // As wide as its placeholder (in the language of the day) or a long "line:column", whichever
    // is wider, and no wider. What the field draws around its text (frame, margins) is what its
    // size hint adds to the width of the seventeen "x" it is made for.
    const QFontMetrics metrics = m_field->fontMetrics();
    const int around = m_field->sizeHint().width() - metrics.horizontalAdvance(u'x') * 17;
    const int text =
        std::max(metrics.horizontalAdvance(m_field->placeholderText()), metrics.horizontalAdvance(u"0000000:0000"_s));
    // A character's width more, so that the text does not touch the frame and the caret fits.
    m_field->setFixedWidth(text + around + metrics.averageCharWidth());
}
