/*
 * Builds German web pages and scripts of a requested size from word lists and a seeded
 * pseudo-random sequence, and turns text into Windows-1252 bytes. A page comes from one Writer,
 * whose helpers append to a single string: the head, then top-level sections until the size target
 * is met, then the footer. The helpers share one Random, so the number and order of draws decide
 * what follows, and an extra draw changes the rest of the page. script() follows the same scheme
 * with a generator of its own, adding whole modules.
 */
#include "PageGenerator.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

using namespace Qt::StringLiterals;

namespace {

// xorshift64*: small, fast and the same on every machine.
class Random
{
public:
    // The seed must not be zero: shifts and XORs keep a zero state at zero, and next() would then
    // return 0 for ever.
    explicit Random(std::uint64_t seed) : m_state(seed) { }

    std::uint64_t next()
    {
        m_state ^= m_state >> 12;
        m_state ^= m_state << 25;
        m_state ^= m_state >> 27;
        return m_state * 0x2545F4914F6CDD1DULL;
    }
    // 0 .. n-1
    std::size_t below(std::size_t n) { return std::size_t(next() % n); }
    // True once in n calls on average, and it uses up one number either way. n must be at least 1,
    // since below() takes a remainder by it.
    bool oneIn(std::size_t n) { return below(n) == 0; }

    template <typename T, std::size_t N>
    const T &pick(const std::array<T, N> &items)
    {
        return items[below(N)];
    }

private:
    std::uint64_t m_state;
};

// script() picks from this list too. An entry added or removed changes the divisor of those picks,
// so both the page and the script come out different.
constexpr std::array<std::string_view, 48> words{"der",           "die",
                                                 "das",           "und",
                                                 "mit",           "für",
                                                 "über",          "Straße",
                                                 "Grüße",         "Größe",
                                                 "schön",         "fünf",
                                                 "Übersicht",     "Öffnungszeiten",
                                                 "Äpfel",         "Küche",
                                                 "Bücher",        "Garten",
                                                 "Haus",          "Stadt",
                                                 "Woche",         "Termin",
                                                 "Projekt",       "Angebot",
                                                 "Preis",         "Anfrage",
                                                 "Kunden",        "heute",
                                                 "morgen",        "immer",
                                                 "später",        "gemütlich",
                                                 "natürlich",     "Zusammenarbeit",
                                                 "Veranstaltung", "Wetter",
                                                 "Sommer",        "Winter",
                                                 "Bahnhof",       "Rathaus",
                                                 "Museum",        "Führung",
                                                 "Kaffee",        "Kuchen",
                                                 "Brücke",        "Ufer",
                                                 "See",           "Weg"};

constexpr std::array<std::string_view, 10> entities{"&amp;", "&nbsp;", "&copy;",  "&#8364;", "&lt;",
                                                    "&gt;",  "&quot;", "&ndash;", "&auml;",  "&#x2014;"};

constexpr std::array<std::string_view, 6> inlineTags{"strong", "em", "span", "b", "i", "code"};

constexpr std::array<std::string_view, 5> blockTags{"div", "section", "article", "aside", "div"};

constexpr std::array<std::string_view, 4> emoji{"😀", "🎉", "👍", "☕"};

class Writer
{
public:
    Writer(std::size_t target) : m_target(target), m_random(0x5EED1234ABCDULL) { m_out.reserve(target + 4096); }

    // Works once per Writer, because the finished string is moved out at the end. The size is
    // checked only between top-level sections, so a section is never cut off, and the page can run
    // past the target by the rest of its last section and the footer.
    std::string page()
    {
        head();
        m_out += "<body class=\"seite\">\n";
        line(1, "<!-- Kopfbereich -->");
        line(1,
             "<header id=\"kopf\"><nav><ul><li><a href=\"/\">Start</a></li><li><a href=\"/über-uns.html\">Über "
             "uns</a></li></ul></nav></header>");
        bool editPlaced = false;
        std::size_t section = 0;
        while (m_out.size() < m_target) {
            // Taken at the first section boundary at or beyond half the target: with a target of
            // 100000 bytes, the first pass that finds 50000 or more. editPlaced keeps later passes
            // from adding a second paragraph.
            if (!editPlaced && m_out.size() >= m_target / 2) {
                line(1, "<div class=\"messung\">");
                line(2, "<p id=\"mitte\">" + PageGenerator::editSentence().toStdString() + "</p>");
                line(1, "</div>");
                editPlaced = true;
            }
            block(1, section++, 0);
        }
        line(1, "<footer>&copy; 2024 Larkspur &ndash; „Alle Rechte vorbehalten“</footer>");
        m_out += "</body>\n</html>\n";
        return std::move(m_out);
    }

private:
    // Each call uses one draw, even when it writes nothing. At depth 3 the result is three tabs,
    // six spaces, twelve spaces or nothing. depth must not be negative, as the cast to std::size_t
    // would make it huge.
    void indent(int depth)
    {
        // Source indentation as people leave it: tabs, spaces, sometimes none.
        switch (m_random.below(4)) {
        case 0:
            m_out.append(std::size_t(depth), '\t');
            break;
        case 1:
            m_out.append(std::size_t(depth) * 2, ' ');
            break;
        case 2:
            m_out.append(std::size_t(depth) * 4, ' ');
            break;
        default:
            break;
        }
    }

    void line(int depth, std::string_view text)
    {
        indent(depth);
        m_out += text;
        m_out += '\n';
    }

    void head()
    {
        m_out += "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n";
        line(1, "<meta charset=\"utf-8\">");
        line(1, "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">");
        line(1, "<title>Übersicht – Veranstaltungen & Termine</title>");
        line(1, "<link rel=\"stylesheet\" href=\"css/seite.css\">");
        line(1, "<style>");
        for (int r = 0; r < 12; ++r)
            cssRule(2, r);
        line(1, "</style>");
        script(1);
        m_out += "</head>\n";
    }

    // The colour has six hex digits for the values of n used here, 0 to 11: 100 + 0 * 7 gives
    // 100a0f and 100 + 11 * 7 gives 177a0f.
    void cssRule(int depth, int n)
    {
        line(depth, ".karte-" + std::to_string(n) + " > p, #block" + std::to_string(n) + ":hover {");
        line(depth + 1, "margin: " + std::to_string(n % 4) + "px 1.5em;");
        line(depth + 1, "color: #" + std::to_string(100 + n * 7) + "a0f;");
        // The brace inside the comment does not end the rule; a reader that merely counts braces
        // would stop too early.
        line(depth + 1, "font-family: \"Helvetica Neue\", sans-serif; /* Schrift } */");
        line(depth, "}");
    }

    void script(int depth)
    {
        // Drawn once and kept, so that the comment and the function name carry the same number.
        const std::string n = std::to_string(m_random.below(1000));
        line(depth, "<script>");
        line(depth + 1, "// Öffnet und schließt die Karte " + n);
        line(depth + 1, "function umschalten" + n + "(element, offen) {");
        line(depth + 2, "const text = \"Karte {\" + element.id + \"} geöffnet\";");
        line(depth + 2, "if (offen && element.dataset.zahl > 0x1F) {");
        line(depth + 3, "element.classList.add('offen'); /* { */");
        line(depth + 3, "for (let i = 0; i < 10; i++) { element.style.opacity = i / 10; }");
        line(depth + 2, "} else {");
        line(depth + 3, "return `Vorlage ${text}`;");
        line(depth + 2, "}");
        line(depth + 1, "}");
        line(depth, "</script>");
    }

    void php(int depth)
    {
        if (m_random.oneIn(2)) {
            line(depth, "<p>Hallo <?= htmlspecialchars($name) ?>, willkommen zurück!</p>");
            return;
        }
        line(depth, "<?php");
        line(depth + 1, "$eintraege = ['Führung' => 12, 'Kaffee' => 3.5];");
        line(depth + 1, "foreach ($eintraege as $titel => $preis) {");
        line(depth + 2, "# Preis in Euro");
        line(depth + 2, "echo \"<li>{$titel}: \" . number_format($preis, 2) . \" €</li>\";");
        line(depth + 1, "}");
        line(depth, "?>");
    }

    // Fills 6 to 17 slots, each with a word, a tagged or quoted word, a link or an entity. The
    // tests form a chain and each makes a fresh draw, so a later one is reached only when the
    // earlier ones fail: a link comes up in 11/12 * 1/25 of the slots, about 3.7 percent, not 4.
    void sentence()
    {
        const std::size_t n = 6 + m_random.below(12);
        for (std::size_t w = 0; w < n; ++w) {
            if (w > 0)
                m_out += m_random.oneIn(20) ? "\n" : " ";
            if (m_random.oneIn(12)) {
                const std::string_view tag = m_random.pick(inlineTags);
                m_out += '<';
                m_out += tag;
                m_out += '>';
                m_out += m_random.pick(words);
                m_out += "</";
                m_out += tag;
                m_out += '>';
            } else if (m_random.oneIn(25)) {
                m_out += "<a href=\"/seiten/" + std::to_string(m_random.below(500)) + ".html\" title=\"Mehr zu ";
                m_out += m_random.pick(words);
                m_out += "\">";
                m_out += m_random.pick(words);
                m_out += "</a>";
            } else if (m_random.oneIn(30)) {
                m_out += m_random.pick(entities);
            } else if (m_random.oneIn(40)) {
                m_out += "„";
                m_out += m_random.pick(words);
                m_out += "“";
            } else if (m_random.oneIn(60)) {
                m_out += "“";
                m_out += m_random.pick(words);
                m_out += "” –";
            } else {
                m_out += m_random.pick(words);
            }
        }
        m_out += m_random.oneIn(8) ? "…" : ".";
        if (m_random.oneIn(40)) {
            m_out += ' ';
            m_out += m_random.pick(emoji);
        }
    }

    // Holds one to three sentences. It uses indent() and not line(), because sentence() appends to
    // m_out directly, between the two tags.
    void paragraph(int depth)
    {
        indent(depth);
        m_out += "<p>";
        const std::size_t n = 1 + m_random.below(3);
        for (std::size_t s = 0; s < n; ++s) {
            if (s > 0)
                m_out += ' ';
            sentence();
        }
        m_out += "</p>\n";
    }

    void list(int depth)
    {
        // One draw decides both the opening and the closing tag, so they match.
        const bool ordered = m_random.oneIn(2);
        line(depth, ordered ? "<ol>" : "<ul class=\"liste\">");
        const std::size_t n = 2 + m_random.below(5);
        for (std::size_t k = 0; k < n; ++k) {
            indent(depth + 1);
            m_out += "<li>";
            sentence();
            m_out += "</li>\n";
        }
        line(depth, ordered ? "</ol>" : "</ul>");
    }

    void table(int depth)
    {
        line(depth, "<table class=\"preise\">");
        line(depth + 1, "<thead><tr><th>Angebot</th><th>Preis</th></tr></thead>");
        line(depth + 1, "<tbody>");
        const std::size_t n = 2 + m_random.below(4);
        for (std::size_t r = 0; r < n; ++r) {
            line(depth + 2, "<tr>");
            indent(depth + 3);
            m_out += "<td>";
            m_out += m_random.pick(words);
            // The draw gives the whole euros and the cents are fixed: a 7 prints as 7,50.
            m_out += "</td><td>" + std::to_string(m_random.below(100)) + ",50&nbsp;&euro;</td>\n";
            line(depth + 2, "</tr>");
        }
        line(depth + 1, "</tbody>");
        line(depth, "</table>");
    }

    // Writes one element and calls itself for nested ones. With 2 to 6 parts, 4 on average, and 2
    // chances in 12 for nesting, a block has about 0.67 child blocks, so the recursion tends to
    // die out by itself; the nesting limit bounds it at five levels, 0 to 4.
    void block(int depth, std::size_t number, int nesting)
    {
        // The top level skips the pick and so uses no draw. The view points into string literals,
        // so it is still valid for the closing tag after the recursion.
        const std::string_view tag = nesting == 0 ? std::string_view("section") : m_random.pick(blockTags);
        indent(depth);
        m_out += '<';
        m_out += tag;
        // Section 25 gets the class karte-1, which one of the twelve rules written by head()
        // covers, while the id keeps the full number.
        m_out += " class=\"karte-" + std::to_string(number % 12) + "\" id=\"block" + std::to_string(number) + "\">\n";
        if (nesting == 0)
            line(depth + 1, "<h2>Abschnitt " + std::to_string(number) + ": Grüße aus der Stadt</h2>");
        const std::size_t parts = 2 + m_random.below(5);
        for (std::size_t k = 0; k < parts; ++k) {
            switch (m_random.below(12)) {
            case 0:
                list(depth + 1);
                break;
            case 1:
                table(depth + 1);
                break;
            case 2:
                php(depth + 1);
                break;
            case 3:
                script(depth + 1);
                break;
            case 4:
                line(depth + 1, "<!-- Hinweis: Inhalt wird später ergänzt -->");
                break;
            case 5:
                line(depth + 1, "<style>");
                cssRule(depth + 2, int(number % 12));
                line(depth + 1, "</style>");
                break;
            case 6:
            case 7:
                // At nesting 4 this falls through to a paragraph, which raises the chance of one
                // there from 4 in 12 to 6 in 12.
                if (nesting < 4) {
                    block(depth + 1, number, nesting + 1);
                    break;
                }
                [[fallthrough]];
            default:
                paragraph(depth + 1);
                break;
            }
        }
        if (m_random.oneIn(6))
            line(depth + 1, "<img src=\"bilder/foto.jpg\" alt=\"Ein Foto\"><br>");
        indent(depth);
        m_out += "</";
        m_out += tag;
        m_out += ">\n";
        if (m_random.oneIn(3))
            m_out += "\n";
    }

    std::size_t m_target;
    Random m_random;
    std::string m_out;
};

} // namespace

namespace PageGenerator {

QByteArray utf8Page(std::size_t utf8Bytes)
{
    const std::string page = Writer(utf8Bytes).page();
    return QByteArray(page.data(), qsizetype(page.size()));
}

QString script(std::size_t utf8Bytes)
{
    // One module of functions per step; the names and numbers vary, the shapes repeat.
    Random random(11);
    std::string out = "'use strict';\n/* Generated for the benchmarks: { ( [ in a comment. */\n";
    // The size is tested between modules only, so the brackets a module opens are closed again
    // before the text ends. A size no larger than the two opening lines gives no module at all.
    for (std::size_t module = 0; out.size() < utf8Bytes; ++module) {
        const std::string n = std::to_string(module);
        out += "const modul" + n + " = (function () {\n";
        // The brackets sit in a character class and the escaped slash does not end the expression,
        // so none of them opens or closes a block.
        out += "\tconst muster = /^[({\\[]+\\/?$/g; // brackets { in a regular expression\n";
        out += "\tclass Teil" + n + " {\n\t\tconstructor(wert) {\n\t\t\tthis.wert = wert;\n\t\t}\n";
        const std::size_t methods = 2 + random.below(4);
        for (std::size_t m = 0; m < methods; ++m) {
            const std::string k = std::to_string(m);
            out += "\t\tmethode" + k + "(liste, optionen = {}) {\n";
            out += "\t\t\tconst text = `Teil ${this.wert} { von ${liste.length} }`;\n";
            out += "\t\t\tfor (let i = 0; i < liste.length; i++) {\n";
            out += "\t\t\t\tif (muster.test(liste[i]) && liste[i] !== '}') {\n";
            out += "\t\t\t\t\tberechne(liste[i], {\n\t\t\t\t\t\tfaktor: " + std::to_string(random.below(100))
                + ",\n\t\t\t\t\t\tname: \"(" + std::string(words[random.below(words.size())]) + "\",\n";
            out += "\t\t\t\t\t});\n\t\t\t\t}\n\t\t\t}\n";
            out += "\t\t\treturn text.length / 2 + [1, 2, 3].map((x) => x * " + k + ").length;\n\t\t}\n";
        }
        out += "\t}\n\treturn { Teil" + n + " };\n})();\n\n";
    }
    return QString::fromStdString(out);
}

QString editSentence()
{
    return u"Der Messwert liegt heute bei vierzig Einheiten."_s;
}
// Differs from editSentence() in one word of the same length in UTF-16 units, so text positions
// after it stay put; in UTF-8 the ü makes it one byte longer.
QString editedSentence()
{
    return u"Der Messwert liegt heute bei fünfzig Einheiten."_s;
}

// Goes through the UTF-16 units and writes at most one byte for each, so reserving text.size() is
// enough. Units below 0x80 and from 0xA0 to 0xFF have the same value in both encodings: ü, U+00FC,
// becomes byte 0xFC.
QByteArray windows1252(const QString &text)
{
    struct Mapping
    {
        char16_t unit;
        char byte;
    };
    // Characters that Windows-1252 puts between 0x80 and 0x9F, where the byte differs from the
    // Unicode value. A character in neither this table nor the ranges copied unchanged is written
    // as a question mark.
    static constexpr std::array<Mapping, 12> special{{{0x20AC, '\x80'},
                                                      {0x201A, '\x82'},
                                                      {0x201E, '\x84'},
                                                      {0x2026, '\x85'},
                                                      {0x2018, '\x91'},
                                                      {0x2019, '\x92'},
                                                      {0x201C, '\x93'},
                                                      {0x201D, '\x94'},
                                                      {0x2022, '\x95'},
                                                      {0x2013, '\x96'},
                                                      {0x2014, '\x97'},
                                                      {0x2122, '\x99'}}};
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out += char(c);
            continue;
        }
        char byte = '?';
        for (const Mapping &m : special) {
            if (m.unit == c)
                byte = m.byte;
        }
        // A character beyond U+FFFF takes two units; skipping the second gives 😀 one question
        // mark, not two. The bounds test comes before the look ahead, so a high surrogate at the
        // very end causes no read past the text.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        out += byte;
    }
    return out;
}

} // namespace PageGenerator
