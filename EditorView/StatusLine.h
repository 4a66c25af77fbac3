#pragma once

#include "EditorCore/SourceLanguage.h"
#include "EditorCore/TextDecoding.h"

#include <QString>
#include <QWidget>

class QLabel;

// The line under the editor: where the caret is (line and column, counted in characters as
// the caret moves over them, from 1), how many characters are selected, the language at the
// caret, the file's line breaks and the encoding it was read with. Plain setters: the code
// editor tells it about the caret, the document window about the file.
class StatusLine : public QWidget
{
    Q_OBJECT
public:
    explicit StatusLine(QWidget *parent = nullptr);
    ~StatusLine() override;

    void setCaret(qint64 line, qint64 column);
    // 0 hides the selection field.
    void setSelectionLength(qint64 length);
    void setLanguage(SourceLanguage language);
    void setLineBreaks(LineBreakStyle breaks);
    // The name of the encoding, as the user knows it ("UTF-8", "Windows-1252"); empty hides it.
    void setEncoding(const QString &name);

    // The texts shown, for tests: position, selection, language, line breaks, encoding.
    QString positionText() const;
    QString selectionText() const;
    QString languageText() const;
    QString lineBreaksText() const;
    QString encodingText() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void relabel();

    QLabel *m_position;
    QLabel *m_selection;
    QLabel *m_language;
    QLabel *m_lineBreaks;
    QLabel *m_encoding;
    qint64 m_line = 1;
    qint64 m_column = 1;
    qint64 m_selectionLength = 0;
    SourceLanguage m_languageValue = SourceLanguage::Html;
    LineBreakStyle m_lineBreaksValue = LineBreakStyle::Lf;
};
