#pragma once

#include "EditorView/CodeEditorView.h"
#include "EditorView/EditorTheme.h"
#include "EditorView/EditorViewModel.h"
#include "EditorView/IndentingTextView.h"
#include "EditorCore/SourceLanguage.h"
#include "EditorCore/SyntaxTokenizer.h"
#include "TestSupport/IsolatedHome.h"

#include <QLineEdit>
#include <QPalette>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

// The colour the view draws at `position`, read from the block layouts as they stand (nothing
// is coloured on the way).
inline QColor drawnColour(IndentingTextView *view, qsizetype position)
{
    const QTextBlock block = view->document()->findBlock(int(position));
    QColor colour = view->palette().color(QPalette::Text);
    const int offset = int(position - block.position());
    for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
        if (offset >= range.start && offset < range.start + range.length
            && range.format.hasProperty(QTextFormat::ForegroundBrush))
            colour = range.format.foreground().color();
    }
    return colour;
}

// The colour a full colouring of the view's current text, read in its file's language, gives at
// every position.
inline QList<QColor> fullColouring(IndentingTextView *view, const EditorTheme &theme)
{
    const QString text = view->text();
    const QColor plain = view->palette().color(QPalette::Text);
    QList<QColor> colours(text.size(), plain);
    for (const SyntaxSpan &span : SyntaxTokenizer::tokenize(text, startContext(view->fileLanguage()), nullptr)) {
        const QColor c = theme.color(span.token, view->palette());
        for (qsizetype i = span.location; i < span.location + span.length && i < text.size(); ++i)
            colours[i] = c;
    }
    return colours;
}

// The first position on screen whose drawn colour differs from a full colouring, or -1.
// Line breaks are not drawn and are skipped. -2 when the view is not shown: what is on screen
// then depends on a size the view was never laid out at, and nothing would be compared.
inline qsizetype firstColourMismatch(IndentingTextView *view, const EditorTheme &theme)
{
    if (!view->isVisible() || view->viewport()->height() <= 0)
        return -2;
    const QList<QColor> expected = fullColouring(view, theme);
    const QString text = view->text();
    qsizetype mismatch = -1;
    view->forEachVisibleBlock([&](const QTextBlock &block) {
        if (mismatch >= 0)
            return;
        const qsizetype end = block.position() + block.length() - 1;
        for (qsizetype p = block.position(); p < end; ++p) {
            if (text[p] != u'\n' && drawnColour(view, p) != expected[p]) {
                mismatch = p;
                return;
            }
        }
    });
    return mismatch;
}

// A text with its selection marked: '^' the anchor, '|' the caret (an anchor without its own
// mark sits at the caret). The marks are not part of the text.
struct Marked
{
    QString text;
    int anchor = 0;
    int position = 0;
};

inline Marked unmark(QString text)
{
    Marked m;
    const qsizetype caret = text.indexOf(u'|');
    const qsizetype anchor = text.indexOf(u'^');
    m.position = int(caret - (anchor >= 0 && anchor < caret ? 1 : 0));
    m.anchor = anchor < 0 ? m.position : int(anchor - (anchor > caret ? 1 : 0));
    text.remove(u'|');
    text.remove(u'^');
    m.text = text;
    return m;
}

// The view's text with its selection marked as unmark() reads it.
inline QString marked(IndentingTextView *view)
{
    const QTextCursor cursor = view->textCursor();
    QString text = view->text();
    const int anchor = cursor.anchor();
    const int position = cursor.position();
    if (anchor == position)
        return text.insert(position, u'|');
    if (anchor < position)
        return text.insert(position, u'|').insert(anchor, u'^');
    return text.insert(anchor, u'^').insert(position, u'|');
}

inline void select(IndentingTextView *view, const Marked &m)
{
    QTextCursor cursor(view->document());
    cursor.setPosition(m.anchor);
    cursor.setPosition(m.position, QTextCursor::KeepAnchor);
    view->setTextCursor(cursor);
}

// A window with a code editor pane and a line edit that can take the focus away from it.
struct EditorWindow
{
    explicit EditorWindow(const QString &text = {}, const QString &themeID = QStringLiteral("dezent"))
        : model(std::make_unique<EditorViewModel>(text))
    {
        window.resize(800, 600);
        layout = new QVBoxLayout(&window);
        other = new QLineEdit(&window);
        layout->addWidget(other);
        rebuild(themeID);
    }

    // Replaces the pane by a new one for the same model, as a rebuild of the window would.
    void rebuild(const QString &themeID = QStringLiteral("dezent"), double fontSize = 13)
    {
        delete pane;
        pane = new CodeEditorView(model.get(), themeID, fontSize, true, &window);
        layout->addWidget(pane, 1);
        if (window.isVisible())
            pane->show();
    }

    bool showActive()
    {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }

    IndentingTextView *view() const { return pane->textView(); }

    QWidget window;
    QVBoxLayout *layout = nullptr;
    QLineEdit *other = nullptr;
    std::unique_ptr<EditorViewModel> model;
    CodeEditorView *pane = nullptr;
};
