/*
 * Keeps the built-in colour schemes in one table and answers which colour a token kind gets. A
 * lookup goes through entry() and takes the light or the dark variant of what it finds; a token
 * kind without an entry falls back to the palette's text colour. The named accessors and theme()
 * return references into the list that all() builds on first use, so callers may hold on to them
 * while the program runs.
 */
#include "EditorTheme.h"

#include "EditorCore/EditorThemeNames.h"

#include <QGuiApplication>
#include <QPalette>

using namespace Qt::StringLiterals;

// Lightness runs from 0 to 1: a grey of 50 gives about 0.2 and counts as dark, white gives 1;
// exactly 0.5 counts as light.
bool isDarkAppearance(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

EditorTheme::EditorTheme(QString id, QHash<SyntaxToken, ThemeColor> colors)
    : m_id(std::move(id)), m_colors(std::move(colors))
{ }

QString EditorTheme::anzeige() const
{
    return EditorThemeNames::anzeige(m_id);
}

const ThemeColor *EditorTheme::entry(SyntaxToken token) const
{
    const auto it = m_colors.constFind(token);
    return it == m_colors.cend() ? nullptr : &it.value();
}

QColor EditorTheme::color(SyntaxToken token, bool dark) const
{
    if (const ThemeColor *c = entry(token))
        return c->resolve(dark);
    return QGuiApplication::palette().color(QPalette::Text);
}

QColor EditorTheme::color(SyntaxToken token, const QPalette &palette) const
{
    if (const ThemeColor *c = entry(token))
        return c->resolve(isDarkAppearance(palette));
    return palette.color(QPalette::Text);
}

namespace {

struct Rgb
{
    int r, g, b;
};

// One appearance-dependent colour: the light variant first, then the dark one.
ThemeColor dyn(Rgb light, Rgb dark)
{
    return {QColor::fromRgb(light.r, light.g, light.b), QColor::fromRgb(dark.r, dark.g, dark.b)};
}

EditorTheme makeTheme(QString id, ThemeColor tag, ThemeColor attribute, ThemeColor string, ThemeColor comment,
                      ThemeColor keyword, ThemeColor number)
{
    return EditorTheme(std::move(id),
                       {{SyntaxToken::Tag, tag},
                        {SyntaxToken::Attribute, attribute},
                        {SyntaxToken::String, string},
                        {SyntaxToken::Comment, comment},
                        {SyntaxToken::Keyword, keyword},
                        {SyntaxToken::Number, number}});
}

} // namespace

const EditorTheme &EditorTheme::dezent()
{
    // The indexes 0, 1 and 2 here and below depend on the order of the list in all().
    return all().at(0);
}

const EditorTheme &EditorTheme::klassisch()
{
    return all().at(1);
}

const EditorTheme &EditorTheme::kontrast()
{
    return all().at(2);
}

const QList<EditorTheme> &EditorTheme::all()
{
    // Each theme lists tag, attribute, string, comment, keyword and number in makeTheme()'s order.
    // All are of the same type, so swapped arguments would still compile.
    static const QList<EditorTheme> themes{
        makeTheme(u"dezent"_s, dyn({74, 76, 78}, {182, 184, 186}), dyn({142, 144, 146}, {142, 144, 146}),
                  dyn({111, 157, 0}, {132, 189, 0}), dyn({176, 178, 180}, {90, 92, 94}),
                  dyn({44, 46, 48}, {216, 218, 220}), dyn({111, 157, 0}, {132, 189, 0})),
        makeTheme(u"klassisch"_s, dyn({11, 96, 200}, {100, 168, 240}), dyn({14, 126, 126}, {76, 194, 194}),
                  dyn({196, 26, 22}, {252, 106, 93}), dyn({23, 117, 0}, {108, 153, 85}),
                  dyn({139, 44, 168}, {208, 139, 224}), dyn({178, 89, 0}, {240, 160, 69})),
        makeTheme(u"kontrast"_s, dyn({0, 0, 204}, {122, 168, 255}), dyn({0, 90, 90}, {58, 220, 220}),
                  dyn({184, 0, 0}, {255, 122, 122}), dyn({90, 90, 90}, {168, 168, 168}),
                  dyn({106, 0, 168}, {224, 139, 255}), dyn({154, 74, 0}, {255, 178, 90})),
    };
    return themes;
}

const EditorTheme &EditorTheme::theme(const QString &id)
{
    for (const EditorTheme &candidate : all()) {
        if (candidate.id() == id)
            return candidate;
    }
    // An unknown id ends here, so the caller gets a usable theme even for a stale setting.
    return dezent();
}
