/*
 * Lays out five labels in a row, caret position and selection at the left, language, line breaks
 * and encoding at the right. The setters write their label through setFieldText(), which spares
 * the window a new layout. All but setEncoding() also keep their value in a member, from which
 * relabel() builds the texts again when Sprache reports a change or the font changes.
 */
#include "StatusLine.h"

#include "DesignSystem/Mass.h"
#include "DesignSystem/Sprache.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

using namespace Qt::StringLiterals;

StatusLine::StatusLine(QWidget *parent)
    : QWidget(parent), m_position(new QLabel(this)), m_selection(new QLabel(this)), m_language(new QLabel(this)),
      m_lineBreaks(new QLabel(this)), m_encoding(new QLabel(this))
{
    setObjectName(u"statusLine"_s);
    m_position->setObjectName(u"statusPosition"_s);
    m_selection->setObjectName(u"statusSelection"_s);
    m_language->setObjectName(u"statusLanguage"_s);
    m_lineBreaks->setObjectName(u"statusLineBreaks"_s);
    m_encoding->setObjectName(u"statusEncoding"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(int(Mass::klein), int(Mass::haar), int(Mass::klein), int(Mass::haar));
    row->setSpacing(int(Mass::gross));
    row->addWidget(m_position);
    row->addWidget(m_selection);
    row->addStretch(1);
    row->addWidget(m_language);
    row->addWidget(m_lineBreaks);
    row->addWidget(m_encoding);
    m_selection->hide();
    m_encoding->hide();
    connect(&Sprache::sitzung(), &Sprache::geaendert, this, &StatusLine::relabel);
    // Gives the labels their first texts and sizes from the members' defaults. setCaret(1, 1)
    // would not do it, since it returns early when line and column are unchanged.
    relabel();
}

StatusLine::~StatusLine() = default;

namespace {

// Sets a field's text without laying out the window again: the field keeps a fixed size, which
// only grows when a text needs more room (a label of fixed size does not ask its parents for a
// new layout, which would otherwise happen on every keystroke). Shrinks back on `refit`.
void setFieldText(QLabel *field, const QString &text, bool refit = false)
{
    // A refit goes on even with the same text, because a new font changes the size that text
    // needs.
    if (field->text() == text && !refit)
        return;
    field->setText(text);
    const QSize wanted = field->sizeHint();
    // setFixedSize() sets the minimum too, so minimumWidth() is the current fixed width. At 80
    // wide, a text wanting 72 keeps 80 and one wanting 90 grows the field to 90; a refit would
    // take 72. The height follows the text both ways.
    if (refit || wanted.width() > field->minimumWidth() || wanted.height() != field->minimumHeight())
        field->setFixedSize(refit ? wanted : QSize(std::max(wanted.width(), field->minimumWidth()), wanted.height()));
}

} // namespace

void StatusLine::setCaret(qint64 line, qint64 column)
{
    if (line == m_line && column == m_column)
        return;
    m_line = line;
    m_column = column;
    setFieldText(m_position, t(u"Zeile %@, Spalte %@"_s, QString::number(m_line), QString::number(m_column)));
}

void StatusLine::setSelectionLength(qint64 length)
{
    if (length == m_selectionLength)
        return;
    m_selectionLength = length;
    m_selection->setVisible(length > 0);
    // At 0 the label is hidden but keeps its old text, which is why selectionText() checks
    // isHidden() first.
    if (length > 0)
        setFieldText(m_selection, t(u"%@ ausgewählt"_s, QString::number(length)));
}

void StatusLine::setLanguage(SourceLanguage language)
{
    m_languageValue = language;
    setFieldText(m_language, sourceLanguageName(language));
}

void StatusLine::setLineBreaks(LineBreakStyle breaks)
{
    m_lineBreaksValue = breaks;
    setFieldText(m_lineBreaks, TextDecoding::lineBreakName(breaks));
}

void StatusLine::setEncoding(const QString &name)
{
    setFieldText(m_encoding, name);
    m_encoding->setVisible(!name.isEmpty());
}

QString StatusLine::positionText() const
{
    return m_position->text();
}
QString StatusLine::selectionText() const
{
    // isHidden() reports only an explicit hide, so the text can be read even before the window is
    // shown.
    return m_selection->isHidden() ? QString() : m_selection->text();
}
QString StatusLine::languageText() const
{
    return m_language->text();
}
QString StatusLine::lineBreaksText() const
{
    return m_lineBreaks->text();
}
QString StatusLine::encodingText() const
{
    return m_encoding->isHidden() ? QString() : m_encoding->text();
}

void StatusLine::relabel()
{
    setFieldText(m_position, t(u"Zeile %@, Spalte %@"_s, QString::number(m_line), QString::number(m_column)), true);
    if (m_selectionLength > 0)
        setFieldText(m_selection, t(u"%@ ausgewählt"_s, QString::number(m_selectionLength)), true);
    setFieldText(m_language, sourceLanguageName(m_languageValue), true);
    setFieldText(m_lineBreaks, TextDecoding::lineBreakName(m_lineBreaksValue), true);
    // No member holds the encoding's name, so the label's own text is passed back, just to be
    // measured again.
    setFieldText(m_encoding, m_encoding->text(), true);
    m_lineBreaks->setToolTip(t(u"Zeilenumbrüche"_s));
    m_encoding->setToolTip(t(u"Zeichenkodierung"_s));
    m_language->setToolTip(t(u"Sprache an der Einfügemarke"_s));
}

void StatusLine::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        relabel();
}
