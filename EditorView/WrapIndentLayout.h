#pragma once

#include <QPlainTextDocumentLayout>
#include <QPointer>

// The layout of the code editor's document: a wrapped line's continuation rows start at the
// line's own indentation (its leading tabs and spaces, at most half the width), so that wrapped
// code keeps its shape. A line longer than SyntaxHighlighter::longLineLength keeps its glyphs
// from one layout to the next use, until its text changes, so that a keystroke in it costs one
// pass over the line; where it is wrapped, this layout lays it out itself, in that one pass, in
// a time that grows with its length only (see layOutLongLine). Everything else is the
// plain-text layout's.
class WrapIndentLayout : public QPlainTextDocumentLayout
{
    Q_OBJECT
public:
    // `viewport` is where the document is shown: its width is the width of the rows.
    WrapIndentLayout(QTextDocument *document, QWidget *viewport);
    ~WrapIndentLayout() override;

    QRectF blockBoundingRect(const QTextBlock &block) const override;

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    // Whether `block` is a long line that this layout lays out itself: a long line that is
    // wrapped, or one too wide to be shown on one row.
    bool laysOutItself(const QTextBlock &block) const;
    // Lays out such a line in rows, continuation rows indented. True when its number of rows
    // changed.
    bool layOutLongLine(const QTextBlock &block) const;
    // Lays `block` out again with indented continuation rows, where it is not yet. True when its
    // number of rows changed.
    bool indentContinuations(const QTextBlock &block) const;
    // Tells the new size of the document, at once or (announceSize) after the current pass.
    void tellSize() const;
    void announceSize() const;

    QPointer<QWidget> m_viewport;
    mutable bool m_sizeAnnouncementPending = false;
    mutable bool m_tellingSize = false;
    // The number of blocks after the last change, as the plain-text layout counts them.
    int m_blockCount = -1;
};
