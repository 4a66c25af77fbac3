#pragma once

#include "EditorView/FieldBar.h"

#include <QPointer>

class IndentingTextView;

// The small field under the code that asks for a markup abbreviation and wraps the view's
// selection in it (IndentingTextView::wrapSelection). Return wraps and closes; an abbreviation
// that is not valid is named in the bar, which stays open with the text untouched; Escape closes
// and changes nothing. The last abbreviation stays in the field for the next time.
class AbbreviationBar : public FieldBar
{
    Q_OBJECT
public:
    explicit AbbreviationBar(IndentingTextView *view, QWidget *parent = nullptr);
    ~AbbreviationBar() override;

    // Shows the bar and focuses its field, the last abbreviation selected.
    void open();
    // Return: wraps the selection; closes unless the abbreviation is not valid.
    void accept() override;
    // Escape: closes.
    void cancel() override;

private:
    void close();
    void relabel();

    QPointer<IndentingTextView> m_view;
};
