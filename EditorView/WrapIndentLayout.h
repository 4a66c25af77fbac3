#pragma once

#include <QPlainTextDocumentLayout>

// The layout of the code editor's document: a wrapped line's continuation rows start at the
// line's own indentation (its leading tabs and spaces, at most half the width), so that wrapped
// code keeps its shape. A line longer than SyntaxHighlighter::longLineLength keeps its glyphs
// from one layout to the next use, until its text changes, so that a keystroke in it costs one
// pass over the line. Everything else is the plain-text layout's.
class WrapIndentLayout : public QPlainTextDocumentLayout
{
    Q_OBJECT
public:
    explicit WrapIndentLayout(QTextDocument *document);
    ~WrapIndentLayout() override;

    QRectF blockBoundingRect(const QTextBlock &block) const override;

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    // Lays `block` out again with indented continuation rows, where it is not yet. True when its
    // number of rows changed.
    bool indentContinuations(const QTextBlock &block) const;
    void announceSize() const;

    mutable bool m_sizeAnnouncementPending = false;
};
