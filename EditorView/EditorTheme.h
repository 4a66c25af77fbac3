#pragma once

#include "EditorCore/SyntaxTokenizer.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>

class QPalette;

inline size_t qHash(SyntaxToken token, size_t seed = 0) noexcept
{
    return ::qHash(std::uint8_t(token), seed);
}

// A colour that follows the appearance: one variant for light and one for dark surroundings.
struct ThemeColor
{
    QColor light;
    QColor dark;

    QColor resolve(bool isDark) const { return isDark ? dark : light; }

    friend bool operator==(const ThemeColor &, const ThemeColor &) = default;
};

// True when the palette's window colour is dark, that is, the interface shows a dark appearance.
bool isDarkAppearance(const QPalette &palette);

// One colour scheme of the editor: a colour per token kind. Immutable once built.
class EditorTheme
{
public:
    EditorTheme(QString id, QHash<SyntaxToken, ThemeColor> colors);

    // The identifier stored in the settings ("dezent", "klassisch", "kontrast").
    const QString &id() const { return m_id; }
    const QHash<SyntaxToken, ThemeColor> &colors() const { return m_colors; }

    // The German display name, also the key of its translation (see EditorThemeNames::anzeige).
    QString anzeige() const;

    // The entry for `token`, if the theme has one.
    const ThemeColor *entry(SyntaxToken token) const;

    // The colour of `token` in the given appearance; without an entry, the application
    // palette's text colour.
    QColor color(SyntaxToken token, bool dark) const;
    // The same against a given palette: without an entry, that palette's text colour.
    QColor color(SyntaxToken token, const QPalette &palette) const;

    // The built-in themes, each built once on first use and shared afterwards.
    static const EditorTheme &dezent();
    static const EditorTheme &klassisch();
    static const EditorTheme &kontrast();
    // dezent, klassisch, kontrast: the order of EditorThemeNames::ids().
    static const QList<EditorTheme> &all();
    // The built-in theme whose id equals `id` exactly (case-sensitive), else dezent.
    static const EditorTheme &theme(const QString &id);

private:
    QString m_id;
    QHash<SyntaxToken, ThemeColor> m_colors;
};
