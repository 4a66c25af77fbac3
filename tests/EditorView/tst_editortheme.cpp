/*
 * Checks the editor's colour themes in two stages: first as plain values, then as drawn by the
 * highlighter of a real text view. The value tests look up a theme by identifier, then ask it for
 * a token's colour in the light or dark variant, with the palette's text colour as the fallback.
 * The view tests set a text, hand a theme to the highlighter and read back the drawn colours or
 * the layout formats. Two of them change only a palette afterwards and expect the same theme to be
 * resolved again.
 */
#include "EditorTestSupport.h"

#include "EditorView/SyntaxHighlighter.h"
#include "EditorCore/EditorThemeNames.h"

#include <QApplication>

using namespace Qt::StringLiterals;

class TestEditorTheme : public QObject
{
    Q_OBJECT

    TestSupport::IsolatedHome home;

private Q_SLOTS:
    // Runs before the other slots. If the isolated home could not be set up, Qt Test skips them
    // instead of running them against the wrong settings.
    void initTestCase() { QVERIFY(home.isValid()); }

    void lookup_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("expected");
        QTest::newRow("exact: klassisch") << u"klassisch"_s << u"klassisch"_s;
        QTest::newRow("exact: kontrast") << u"kontrast"_s << u"kontrast"_s;
        QTest::newRow("exact: dezent") << u"dezent"_s << u"dezent"_s;
        // Lookup cannot fail: an identifier that matches no theme exactly, including one that
        // differs only in case, yields "dezent".
        QTest::newRow("fallback: empty identifier") << QString() << u"dezent"_s;
        QTest::newRow("fallback: wrong case") << u"Klassisch"_s << u"dezent"_s;
        QTest::newRow("fallback: unknown identifier") << u"solarized"_s << u"dezent"_s;
    }

    void lookup()
    {
        QFETCH(QString, id);
        QFETCH(QString, expected);
        QCOMPARE(EditorTheme::theme(id).id(), expected);
    }

    void displayNames_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("anzeige");
        QTest::newRow("dezent") << u"dezent"_s << u"Dezent (Standard)"_s;
        QTest::newRow("klassisch") << u"klassisch"_s << u"Klassisch"_s;
        QTest::newRow("kontrast") << u"kontrast"_s << u"Kontrast"_s;
        QTest::newRow("any other identifier reads as the default") << u"eigen"_s << u"Dezent (Standard)"_s;
    }

    void displayNames()
    {
        QFETCH(QString, id);
        QFETCH(QString, anzeige);
        // Built without entries, so the display name has to come from the identifier alone.
        QCOMPARE(EditorTheme(id, {}).anzeige(), anzeige);
    }

    void builtInThemes()
    {
        const QList<EditorTheme> &all = EditorTheme::all();
        QCOMPARE(all.size(), 3);
        QCOMPARE(all[0].id(), u"dezent"_s);
        QCOMPARE(all[1].id(), u"klassisch"_s);
        QCOMPARE(all[2].id(), u"kontrast"_s);
        // The names that the settings list without the colours are the same, in the same order.
        QStringList ids;
        for (const EditorTheme &theme : all)
            ids << theme.id();
        QCOMPARE(EditorThemeNames::ids(), ids);
        // Compares addresses, not values: dezent() must refer to the first element of the shared
        // list, so a reference to it stays the same object as the one in all().
        QCOMPARE(&EditorTheme::dezent(), &all[0]);
        for (const EditorTheme &theme : all) {
            for (SyntaxToken token : allSyntaxTokens) {
                // entry() returns a pointer that is null for a missing token. QVERIFY2 leaves the
                // test in that case, before the next lines dereference it, and prints the
                // identifier of the incomplete theme.
                QVERIFY2(theme.entry(token), qPrintable(theme.id()));
                // Alpha 255 means fully opaque; a translucent entry would be drawn mixed with the
                // background.
                QCOMPARE(theme.entry(token)->light.alpha(), 255);
                QCOMPARE(theme.entry(token)->dark.alpha(), 255);
            }
        }
        // Spot checks across the tables, light and dark.
        QCOMPARE(EditorTheme::dezent().color(SyntaxToken::Tag, false), QColor(74, 76, 78));
        QCOMPARE(EditorTheme::dezent().color(SyntaxToken::Tag, true), QColor(182, 184, 186));
        // Strings and numbers share one colour in the dark variant, so changing one without the
        // other fails here.
        QCOMPARE(EditorTheme::dezent().color(SyntaxToken::String, true),
                 EditorTheme::dezent().color(SyntaxToken::Number, true));
        QCOMPARE(EditorTheme::dezent().color(SyntaxToken::Attribute, false),
                 EditorTheme::dezent().color(SyntaxToken::Attribute, true));
        QCOMPARE(EditorTheme::klassisch().color(SyntaxToken::Keyword, false), QColor(139, 44, 168));
        QCOMPARE(EditorTheme::klassisch().color(SyntaxToken::Comment, true), QColor(108, 153, 85));
        QCOMPARE(EditorTheme::kontrast().color(SyntaxToken::Number, true), QColor(255, 178, 90));
        QCOMPARE(EditorTheme::kontrast().color(SyntaxToken::Attribute, false), QColor(0, 90, 90));
    }

    void missingEntryUsesPaletteText()
    {
        // Holds an entry for Tag alone, so asking for Comment takes the fallback path. The
        // overload with a palette falls back to that palette's text colour, here (1, 2, 3); the
        // overload with a bool has none to consult and uses the application's.
        const EditorTheme partial(u"teil"_s, {{SyntaxToken::Tag, {Qt::red, Qt::blue}}});
        QPalette palette;
        palette.setColor(QPalette::Text, QColor(1, 2, 3));
        QCOMPARE(partial.color(SyntaxToken::Comment, palette), QColor(1, 2, 3));
        QCOMPARE(partial.color(SyntaxToken::Comment, false), QApplication::palette().color(QPalette::Text));
        QCOMPARE(partial.color(SyntaxToken::Tag, true), QColor(Qt::blue));
    }

    void darkAppearance()
    {
        QPalette palette;
        // The window colour alone decides: (30, 30, 30) counts as dark and (236, 236, 236) as
        // light, while the other palette roles stay untouched.
        palette.setColor(QPalette::Window, QColor(30, 30, 30));
        QVERIFY(isDarkAppearance(palette));
        palette.setColor(QPalette::Window, QColor(236, 236, 236));
        QVERIFY(!isDarkAppearance(palette));
    }

    // The highlighter over a real view.
    void emptyTextHasNoFormats()
    {
        IndentingTextView view;
        view.highlighter()->highlight(EditorTheme::dezent());
        view.highlighter()->colourAllBlocks();
        // An empty document still has one block, so firstBlock() and its layout are valid here.
        QVERIFY(view.document()->firstBlock().layout()->formats().isEmpty());
        QCOMPARE(view.highlighter()->spanCount(), 0);
    }

    void highlightingTwiceEqualsOnce()
    {
        IndentingTextView view;
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.setPlainText(u"<p class=\"a\">x</p>\n<!-- c -->\n<script>var n = 1;</script>"_s);
        view.highlighter()->highlight(EditorTheme::klassisch());
        // Colours the whole document at once, so that the formats collected below do not depend on
        // which blocks have been painted.
        view.highlighter()->colourAllBlocks();
        QList<QList<QTextLayout::FormatRange>> once;
        for (QTextBlock b = view.document()->firstBlock(); b.isValid(); b = b.next())
            once.append(b.layout()->formats());
        // Baseline for the second pass: giving the same theme again must leave this counter where
        // it is, so no block may be coloured anew, even if the result would look the same.
        const qint64 recoloured = view.highlighter()->recolouredBlockCount();
        view.highlighter()->highlight(EditorTheme::klassisch());
        view.highlighter()->colourAllBlocks();
        QList<QList<QTextLayout::FormatRange>> twice;
        for (QTextBlock b = view.document()->firstBlock(); b.isValid(); b = b.next())
            twice.append(b.layout()->formats());
        QCOMPARE(twice, once);
        QCOMPARE(view.highlighter()->recolouredBlockCount(), recoloured);
        // A result of -1 means that no position differs from the theme.
        QCOMPARE(firstColourMismatch(&view, EditorTheme::klassisch()), -1);
    }

    void themeWithoutTokenLeavesPaletteText()
    {
        IndentingTextView view;
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.setPlainText(u"<!-- note --><b>x</b>"_s);
        // The comment fills positions 0 to 12, so 13 is the "<" of the tag and 14 its name.
        // Position 2 therefore tests a token without an entry and 14 one with an entry.
        const EditorTheme tagsOnly(u"tags"_s, {{SyntaxToken::Tag, {QColor(200, 0, 0), QColor(0, 200, 0)}}});
        view.highlighter()->highlight(tagsOnly);
        QCOMPARE(drawnColour(&view, 2), view.palette().color(QPalette::Text)); // inside the comment
        QCOMPARE(drawnColour(&view, 14), QColor(200, 0, 0));                   // the b of <b>
    }

    void appearanceChangeResolvesColoursAgain()
    {
        IndentingTextView view;
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QPalette light = view.palette();
        // Window and text colours are set explicitly, so the expected values hold whatever palette
        // the desktop supplies.
        light.setColor(QPalette::Window, QColor(240, 240, 240));
        light.setColor(QPalette::Text, Qt::black);
        view.setPalette(light);
        view.setPlainText(u"<em>x</em>"_s);
        view.highlighter()->highlight(EditorTheme::klassisch());
        // Position 1 is the "e" of the tag name; position 4, used further down, is the "x" between
        // the tags.
        QCOMPARE(drawnColour(&view, 1), QColor(11, 96, 200));

        QPalette dark = light;
        dark.setColor(QPalette::Window, QColor(20, 20, 20));
        dark.setColor(QPalette::Text, Qt::white);
        view.setPalette(dark); // no highlight() call: the palette change alone recolours
        QVERIFY(view.highlighter()->isDark());
        QCOMPARE(drawnColour(&view, 1), QColor(100, 168, 240));
        QCOMPARE(drawnColour(&view, 4), QColor(Qt::white)); // plain text follows the palette
        QCOMPARE(firstColourMismatch(&view, EditorTheme::klassisch()), -1);
    }

    void applicationPaletteChangeRecolours()
    {
        const QPalette saved = QApplication::palette();
        IndentingTextView view;
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.setPlainText(u"<em>x</em>"_s);
        // The view gets no palette of its own here, unlike in the test before, so it has to take
        // the change over from the application.
        QPalette light = saved;
        light.setColor(QPalette::Window, QColor(240, 240, 240));
        QApplication::setPalette(light);
        view.highlighter()->highlight(EditorTheme::kontrast());
        QCOMPARE(drawnColour(&view, 1), QColor(0, 0, 204));
        QPalette dark = saved;
        dark.setColor(QPalette::Window, QColor(10, 10, 10));
        QApplication::setPalette(dark);
        // The application palette reaches the widgets through the event loop.
        QTRY_COMPARE(drawnColour(&view, 1), QColor(122, 168, 255));
        // The application palette is shared by the whole process, so the saved one is put back.
        QApplication::setPalette(saved);
    }
};

QTEST_MAIN(TestEditorTheme)
#include "tst_editortheme.moc"
