/*
 * Turns CSS colour text into red, green, blue and alpha bytes, writes a changed colour back in the
 * notation of the text it replaces, and finds the colour values in style sheets and HTML style
 * attributes. Searching walks the tokenizer's spans and context changes, hands the stretches of
 * plain CSS to scanCode, and lets parse decide whether a word, hash or function there is a colour.
 * Writing reads the original again, so that its units, separators, blanks and letter case can be
 * kept. No state is held between calls; the results carry offsets into the text that was passed
 * in.
 */
#include "EditorCore/CssColours.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>

// Colour values are read where a browser would read them: in declarations of style sheets and
// style attributes. The text around a value is read only as far as needed to tell a
// declaration from a selector, so that finding the values of the lines on screen stays cheap
// however long the style sheet.

using namespace Qt::StringLiterals;

namespace {

// A row of the lookup table, which serves both directions: parse searches it by name with a binary
// search, write walks it by colour value.
struct NamedColour
{
    // Lower case ASCII, since the lookup lowers the typed word and then compares bytes with
    // strcmp.
    const char *name;
    // Packed as 0xRRGGBB without alpha; parse adds an alpha of 255.
    std::uint32_t rgb;
};

// The named colours of CSS, in ascending order of their names.
constexpr NamedColour namedColours[] = {
    {"aliceblue", 0xf0f8ff},
    {"antiquewhite", 0xfaebd7},
    {"aqua", 0x00ffff},
    {"aquamarine", 0x7fffd4},
    {"azure", 0xf0ffff},
    {"beige", 0xf5f5dc},
    {"bisque", 0xffe4c4},
    {"black", 0x000000},
    {"blanchedalmond", 0xffebcd},
    {"blue", 0x0000ff},
    {"blueviolet", 0x8a2be2},
    {"brown", 0xa52a2a},
    {"burlywood", 0xdeb887},
    {"cadetblue", 0x5f9ea0},
    {"chartreuse", 0x7fff00},
    {"chocolate", 0xd2691e},
    {"coral", 0xff7f50},
    {"cornflowerblue", 0x6495ed},
    {"cornsilk", 0xfff8dc},
    {"crimson", 0xdc143c},
    {"cyan", 0x00ffff},
    {"darkblue", 0x00008b},
    {"darkcyan", 0x008b8b},
    {"darkgoldenrod", 0xb8860b},
    {"darkgray", 0xa9a9a9},
    {"darkgreen", 0x006400},
    {"darkgrey", 0xa9a9a9},
    {"darkkhaki", 0xbdb76b},
    {"darkmagenta", 0x8b008b},
    {"darkolivegreen", 0x556b2f},
    {"darkorange", 0xff8c00},
    {"darkorchid", 0x9932cc},
    {"darkred", 0x8b0000},
    {"darksalmon", 0xe9967a},
    {"darkseagreen", 0x8fbc8f},
    {"darkslateblue", 0x483d8b},
    {"darkslategray", 0x2f4f4f},
    {"darkslategrey", 0x2f4f4f},
    {"darkturquoise", 0x00ced1},
    {"darkviolet", 0x9400d3},
    {"deeppink", 0xff1493},
    {"deepskyblue", 0x00bfff},
    {"dimgray", 0x696969},
    {"dimgrey", 0x696969},
    {"dodgerblue", 0x1e90ff},
    {"firebrick", 0xb22222},
    {"floralwhite", 0xfffaf0},
    {"forestgreen", 0x228b22},
    {"fuchsia", 0xff00ff},
    {"gainsboro", 0xdcdcdc},
    {"ghostwhite", 0xf8f8ff},
    {"gold", 0xffd700},
    {"goldenrod", 0xdaa520},
    {"gray", 0x808080},
    {"green", 0x008000},
    {"greenyellow", 0xadff2f},
    {"grey", 0x808080},
    {"honeydew", 0xf0fff0},
    {"hotpink", 0xff69b4},
    {"indianred", 0xcd5c5c},
    {"indigo", 0x4b0082},
    {"ivory", 0xfffff0},
    {"khaki", 0xf0e68c},
    {"lavender", 0xe6e6fa},
    {"lavenderblush", 0xfff0f5},
    {"lawngreen", 0x7cfc00},
    {"lemonchiffon", 0xfffacd},
    {"lightblue", 0xadd8e6},
    {"lightcoral", 0xf08080},
    {"lightcyan", 0xe0ffff},
    {"lightgoldenrodyellow", 0xfafad2},
    {"lightgray", 0xd3d3d3},
    {"lightgreen", 0x90ee90},
    {"lightgrey", 0xd3d3d3},
    {"lightpink", 0xffb6c1},
    {"lightsalmon", 0xffa07a},
    {"lightseagreen", 0x20b2aa},
    {"lightskyblue", 0x87cefa},
    {"lightslategray", 0x778899},
    {"lightslategrey", 0x778899},
    {"lightsteelblue", 0xb0c4de},
    {"lightyellow", 0xffffe0},
    {"lime", 0x00ff00},
    {"limegreen", 0x32cd32},
    {"linen", 0xfaf0e6},
    {"magenta", 0xff00ff},
    {"maroon", 0x800000},
    {"mediumaquamarine", 0x66cdaa},
    {"mediumblue", 0x0000cd},
    {"mediumorchid", 0xba55d3},
    {"mediumpurple", 0x9370db},
    {"mediumseagreen", 0x3cb371},
    {"mediumslateblue", 0x7b68ee},
    {"mediumspringgreen", 0x00fa9a},
    {"mediumturquoise", 0x48d1cc},
    {"mediumvioletred", 0xc71585},
    {"midnightblue", 0x191970},
    {"mintcream", 0xf5fffa},
    {"mistyrose", 0xffe4e1},
    {"moccasin", 0xffe4b5},
    {"navajowhite", 0xffdead},
    {"navy", 0x000080},
    {"oldlace", 0xfdf5e6},
    {"olive", 0x808000},
    {"olivedrab", 0x6b8e23},
    {"orange", 0xffa500},
    {"orangered", 0xff4500},
    {"orchid", 0xda70d6},
    {"palegoldenrod", 0xeee8aa},
    {"palegreen", 0x98fb98},
    {"paleturquoise", 0xafeeee},
    {"palevioletred", 0xdb7093},
    {"papayawhip", 0xffefd5},
    {"peachpuff", 0xffdab9},
    {"peru", 0xcd853f},
    {"pink", 0xffc0cb},
    {"plum", 0xdda0dd},
    {"powderblue", 0xb0e0e6},
    {"purple", 0x800080},
    {"rebeccapurple", 0x663399},
    {"red", 0xff0000},
    {"rosybrown", 0xbc8f8f},
    {"royalblue", 0x4169e1},
    {"saddlebrown", 0x8b4513},
    {"salmon", 0xfa8072},
    {"sandybrown", 0xf4a460},
    {"seagreen", 0x2e8b57},
    {"seashell", 0xfff5ee},
    {"sienna", 0xa0522d},
    {"silver", 0xc0c0c0},
    {"skyblue", 0x87ceeb},
    {"slateblue", 0x6a5acd},
    {"slategray", 0x708090},
    {"slategrey", 0x708090},
    {"snow", 0xfffafa},
    {"springgreen", 0x00ff7f},
    {"steelblue", 0x4682b4},
    {"tan", 0xd2b48c},
    {"teal", 0x008080},
    {"thistle", 0xd8bfd8},
    {"tomato", 0xff6347},
    {"turquoise", 0x40e0d0},
    {"violet", 0xee82ee},
    {"wheat", 0xf5deb3},
    {"white", 0xffffff},
    {"whitesmoke", 0xf5f5f5},
    {"yellow", 0xffff00},
    {"yellowgreen", 0x9acd32},
};

// Compares code units against ASCII ranges, so digits of other scripts do not pass as they would
// with QChar::isDigit.
bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

// Expects a character that isHexDigit has accepted; for others the result means nothing.
int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u <= u'9')
        return u - u'0';
    // Setting bit 0x20 lowers an ASCII letter, so one formula serves both cases: 'F' (0x46)
    // becomes 'f' (0x66) and gives 15.
    return (u | 0x20) - u'a' + 10;
}

bool isLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

// ASCII digits only, as in CSS numbers.
bool isDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// A unit of a CSS identifier (a name, a number with its unit).
bool isWordChar(QChar c)
{
    return isLetter(c) || isDigit(c) || c == u'-' || c == u'_' || c.unicode() >= 0x80;
}

// The five characters CSS counts as white space; a no-break space is not among them and counts as
// a word character in isWordChar.
bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// Looks a word up in the table with case ignored; nullopt when it is no colour name. "transparent"
// is not in the table, parse handles it itself.
std::optional<std::uint32_t> namedColour(QStringView name)
{
    // The shortest names have 3 letters (red, tan) and the longest, lightgoldenrodyellow, has 20.
    // The check also keeps the copy below within its buffer, so a longer name in the table would
    // need both numbers raised.
    if (name.size() < 3 || name.size() > 20)
        return std::nullopt;
    // One more than the longest name, and zero-filled, so that the copied word always ends in the
    // zero strcmp needs.
    char lower[21] = {};
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (!isLetter(name[i]))
            return std::nullopt;
        // Correct only for ASCII letters, which the check before it guarantees.
        lower[i] = char(name[i].unicode() | 0x20);
    }
    const auto *end = std::end(namedColours);
    // The binary search relies on the table's ascending byte order; a row added out of place could
    // make itself or its neighbours impossible to find.
    const auto *found =
        std::lower_bound(std::begin(namedColours), end, lower,
                         [](const NamedColour &entry, const char *key) { return std::strcmp(entry.name, key) < 0; });
    // lower_bound gives the first name not less than the word, which need not be the word itself:
    // "blu" lands on "blue".
    if (found == end || std::strcmp(found->name, lower) != 0)
        return std::nullopt;
    return found->rgb;
}

// Clamps before rounding, so values out of range become 0 or 255 and halves round up: 127.5 gives
// 128. Reading and the trial reads while writing both go through here, which is why written text
// can be checked against its target.
int clampByte(double value)
{
    return int(std::lround(std::clamp(value, 0.0, 255.0)));
}

enum class Unit { None, Percent, Deg, Rad, Grad, Turn };

// A number of a colour function, kept as written: value is not converted, so 50% is 50 with
// Unit::Percent.
struct Component
{
    double value = 0;
    Unit unit = Unit::None;
    // The unit in its original spelling, put back unchanged on writing, so that "DEG" stays upper
    // case.
    QStringView unitText;
};

// A colour function as written: "name(" lead c0 sep c1 sep c2 [sep c3] trail ")".
struct FunctionForm
{
    // The views here and in the members below point into the text given to readFunction, which
    // must outlive the form.
    QStringView name;
    bool hsl = false;
    // True for the form with commas, rgb(1, 2, 3), false for the one with blanks, rgb(1 2 3 /
    // 0.5). It decides how an alpha that was not there before is added.
    bool commas = false;
    // The blanks just inside the brackets, kept so that "rgb( 1, 2, 3 )" comes back with the same
    // spacing.
    QStringView lead;
    QStringView trail;
    std::array<Component, 4> components;
    std::array<QStringView, 3> separators; // before components 1, 2 and 3
    // How many components are filled: 3 or 4 once readFunction has succeeded, where 4 means that
    // the alpha is written out.
    int count = 0;
};

// Tells a missing unit (Unit::None) from an unknown one (nullopt), so that "10px" makes the whole
// function unreadable instead of passing as 10.
std::optional<Unit> unitOf(QStringView text)
{
    if (text.isEmpty())
        return Unit::None;
    if (text == u"%")
        return Unit::Percent;
    if (text.compare(u"deg", Qt::CaseInsensitive) == 0)
        return Unit::Deg;
    if (text.compare(u"rad", Qt::CaseInsensitive) == 0)
        return Unit::Rad;
    if (text.compare(u"grad", Qt::CaseInsensitive) == 0)
        return Unit::Grad;
    if (text.compare(u"turn", Qt::CaseInsensitive) == 0)
        return Unit::Turn;
    return std::nullopt;
}

// A CSS number with its unit from `i`, advancing `i` past it.
std::optional<Component> readComponent(QStringView text, qsizetype &i)
{
    // On failure `i` may already have moved; readFunction gives up then and does not use it again.
    const qsizetype start = i;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    // Counts digits on both sides of the point, so ".5" is a number while "+" or "." alone is not.
    qsizetype digits = 0;
    while (i < text.size() && isDigit(text[i]))
        ++i, ++digits;
    if (i < text.size() && text[i] == u'.') {
        ++i;
        while (i < text.size() && isDigit(text[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    // An 'e' belongs to the number only if a digit, or a sign and a digit, follows. "1e3" is 1000,
    // but in "1em" the 'e' begins the unit.
    if (i + 1 < text.size() && (text[i] == u'e' || text[i] == u'E')
        && (isDigit(text[i + 1])
            || ((text[i + 1] == u'+' || text[i + 1] == u'-') && i + 2 < text.size() && isDigit(text[i + 2])))) {
        i += 2;
        while (i < text.size() && isDigit(text[i]))
            ++i;
    }
    bool ok = false;
    const double value = text.sliced(start, i - start).toDouble(&ok);
    // Turns down a number too large for a double, so that no infinity reaches the colour
    // arithmetic.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    const qsizetype unitStart = i;
    if (i < text.size() && text[i] == u'%')
        ++i;
    else
        while (i < text.size() && isLetter(text[i]))
            ++i;
    const QStringView unitText = text.sliced(unitStart, i - unitStart);
    const std::optional<Unit> unit = unitOf(unitText);
    if (!unit)
        return std::nullopt;
    return Component{value, *unit, unitText};
}

// Splits a whole function, from its name to the closing bracket, into components and the text
// between them, and checks that they fit together. "rgb(255 0 0 / 50%)" gives the separators " ",
// " " and " / " and a fourth component of 50 with Unit::Percent.
std::optional<FunctionForm> readFunction(QStringView value)
{
    const qsizetype open = value.indexOf(u'(');
    // Also catches a missing bracket, for which indexOf gives -1; a name shorter than "rgb" or
    // "hsl" cannot match.
    if (open < 3 || !value.endsWith(u')'))
        return std::nullopt;
    FunctionForm form;
    form.name = value.first(open);
    if (form.name.compare(u"rgb", Qt::CaseInsensitive) == 0 || form.name.compare(u"rgba", Qt::CaseInsensitive) == 0)
        form.hsl = false;
    else if (form.name.compare(u"hsl", Qt::CaseInsensitive) == 0
             || form.name.compare(u"hsla", Qt::CaseInsensitive) == 0)
        form.hsl = true;
    else
        return std::nullopt;
    // Drops the name with its opening bracket and the last character, which is the closing
    // bracket.
    const QStringView inner = value.sliced(open + 1, value.size() - open - 2);
    qsizetype i = 0;
    while (i < inner.size() && isBlank(inner[i]))
        ++i;
    form.lead = inner.first(i);
    bool slash = false;
    for (;;) {
        if (form.count == 4)
            return std::nullopt;
        const std::optional<Component> component = readComponent(inner, i);
        if (!component)
            return std::nullopt;
        form.components[form.count++] = *component;
        // Where the number ends. Blanks from here on belong to the separator, or to the trail if
        // nothing else follows.
        const qsizetype gap = i;
        while (i < inner.size() && isBlank(inner[i]))
            ++i;
        if (i == inner.size()) {
            form.trail = inner.sliced(gap);
            break;
        }
        qsizetype commas = 0;
        qsizetype slashes = 0;
        if (inner[i] == u',' || inner[i] == u'/') {
            (inner[i] == u',' ? commas : slashes) = 1;
            ++i;
            while (i < inner.size() && isBlank(inner[i]))
                ++i;
        } else if (i == gap) {
            return std::nullopt; // two numbers without anything between them
        }
        // Taken with the blanks around the comma or slash, so "1 , 2" gives " , " and keeps its
        // look when written again.
        const QStringView separator = inner.sliced(gap, i - gap);
        // The first separator settles which form this is; the later ones are held to it.
        if (form.count == 1)
            form.commas = commas == 1;
        // Commas stand between all components or none, and a slash only after the third component
        // of the form without commas. "rgb(1, 2 3)" and "rgb(1 / 2 3)" fail here.
        if (form.commas != (commas == 1) || (slashes == 1 && (form.commas || form.count != 3)))
            return std::nullopt;
        if (!form.commas && form.count == 3 && slashes == 0)
            return std::nullopt; // a fourth component needs its '/'
        slash = slash || slashes == 1;
        form.separators[form.count - 1] = separator;
    }
    if (form.count < 3 || (form.count == 4 && !form.commas && !slash))
        return std::nullopt;
    for (int k = 0; k < form.count; ++k) {
        const Unit unit = form.components[k].unit;
        const bool hue = form.hsl && k == 0;
        // A hue may be a plain number or an angle but no percentage; the other components may be
        // plain or a percentage but no angle.
        if (hue ? unit == Unit::Percent : (unit != Unit::None && unit != Unit::Percent))
            return std::nullopt;
    }
    return form;
}

// The alpha on a scale of 0 to 255, not yet rounded: 50% and 0.5 both give 127.5, which clampByte
// turns into 128.
double alphaOf(const Component &component)
{
    const double alpha = component.unit == Unit::Percent ? component.value / 100 : component.value;
    return std::clamp(alpha, 0.0, 1.0) * 255;
}

// Angles are brought to degrees, the scale fromHsl works in: 0.5turn and 200grad both give 180.
double degreesOf(const Component &hue)
{
    switch (hue.unit) {
    case Unit::Rad:
        return hue.value * 180 / M_PI;
    case Unit::Grad:
        return hue.value * 0.9;
    case Unit::Turn:
        return hue.value * 360;
    // Degrees and plain numbers, which CSS takes as degrees; readFunction has refused a
    // percentage.
    default:
        return hue.value;
    }
}

CssColour fromHsl(double hue, double saturation, double lightness, int alpha)
{
    // Brings the hue into one turn. fmod keeps the sign of its first argument, so -90 stays -90
    // and needs the added 360 to become 270.
    hue = std::fmod(hue, 360.0);
    if (hue < 0)
        hue += 360;
    saturation = std::clamp(saturation, 0.0, 100.0) / 100;
    lightness = std::clamp(lightness, 0.0, 100.0) / 100;
    // The closed formula of CSS for HSL: n picks the channel as an offset on a circle of twelve
    // steps of 30 degrees. With hue 120, saturation 100 and lightness 50, k is 4 for red, 0 for
    // green and 8 for blue, which gives 0, 255 and 0.
    const auto channel = [&](double n) {
        const double k = std::fmod(n + hue / 30, 12.0);
        const double a = saturation * std::min(lightness, 1 - lightness);
        return clampByte(255 * (lightness - a * std::max(-1.0, std::min({k - 3, 9 - k, 1.0}))));
    };
    // Offsets 0, 8 and 4 stand for red, green and blue, in that order.
    return {channel(0), channel(8), channel(4), alpha};
}

// Expects a form that readFunction accepted, with at least three components filled. writeFunction
// calls it too, to see what colour its rounded numbers give.
CssColour colourOf(const FunctionForm &form)
{
    const int alpha = form.count == 4 ? clampByte(alphaOf(form.components[3])) : 255;
    if (form.hsl)
        return fromHsl(degreesOf(form.components[0]), form.components[1].value, form.components[2].value, alpha);
    std::array<int, 3> rgb{};
    for (int k = 0; k < 3; ++k) {
        const Component &c = form.components[k];
        // Decided for each component by itself, so percentages and plain numbers may be mixed: 20%
        // gives 51, as does 51.
        rgb[k] = clampByte(c.unit == Unit::Percent ? c.value * 255 / 100 : c.value);
    }
    return {rgb[0], rgb[1], rgb[2], alpha};
}

// `value` with at most `decimals` decimals, without trailing zeros.
QString number(double value, int decimals)
{
    QString text = QString::number(value, 'f', decimals);
    // Without this check the zeros of a whole number would go as well, and 100 would become 1.
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    // A tiny negative value rounds to "-0", which is not wanted in a style sheet.
    if (text == u"-0")
        text = u"0"_s;
    return text;
}

// The shortest decimal form of `value` that `reads` maps back to `target`.
QString shortest(double value, int target, const std::function<int(double)> &reads)
{
    // Tries 0 to 3 decimals. For an alpha of 128 the value is 0.50196: "1" reads back as 255, then
    // "0.5" as 128, so "0.5" is written.
    for (int decimals = 0; decimals < 4; ++decimals) {
        const QString text = number(value, decimals);
        if (reads(text.toDouble()) == target)
            return text;
    }
    // Four decimals are the last resort and are not checked against the target.
    return number(value, 4);
}

// Two digits for a value from 0 to 255, with a leading zero where needed: 10 gives "0a".
QString hexByte(int value, bool upper)
{
    QString text = QString::number(value, 16).rightJustified(2, u'0');
    return upper ? text.toUpper() : text;
}

// Writes the colour with as many digits as the original where it can; `digits` counts those after
// the '#'. An alpha the original had stays even when it is 255, and one it lacked is added only
// when it is not 255.
QString writeHex(const CssColour &colour, qsizetype digits, bool upper)
{
    const bool withAlpha = digits == 4 || digits == 8 || colour.alpha != 255;
    std::array<int, 4> parts{colour.red, colour.green, colour.blue, colour.alpha};
    const int count = withAlpha ? 4 : 3;
    bool fitsShort = digits == 3 || digits == 4;
    // A short digit stands for itself doubled, which is its value times 17: 136 is 0x88 and can be
    // written "8". One part that is no multiple of 17 makes the whole value long, since the two
    // lengths cannot be mixed.
    for (int k = 0; k < count; ++k)
        fitsShort = fitsShort && parts[k] % 17 == 0;
    QString text = u"#"_s;
    // In the short form both digits of a byte are equal, so the last one is enough.
    for (int k = 0; k < count; ++k)
        text += fitsShort ? hexByte(parts[k], upper).right(1) : hexByte(parts[k], upper);
    return text;
}

// The reverse of fromHsl, with hue in degrees and the others in percent. For 51, 102, 153 the
// lightness is 0.4 and delta 0.4, which gives 210, 50 and 40.
std::array<double, 3> toHsl(const CssColour &colour)
{
    const double r = colour.red / 255.0;
    const double g = colour.green / 255.0;
    const double b = colour.blue / 255.0;
    const double high = std::max({r, g, b});
    const double low = std::min({r, g, b});
    const double lightness = (high + low) / 2;
    const double delta = high - low;
    // Greys have no hue. Leaving here also prevents divisions by zero: delta is a divisor below,
    // and the divisor of the saturation is zero only for black and white.
    if (delta == 0)
        return {0, 0, lightness * 100};
    const double saturation = delta / (1 - std::abs(2 * lightness - 1));
    double hue = 0;
    if (high == r)
        hue = std::fmod((g - b) / delta, 6.0);
    else if (high == g)
        hue = (b - r) / delta + 2;
    else
        hue = (r - g) / delta + 4;
    hue *= 60;
    // When red is highest and blue exceeds green, the hue comes out negative: 255, 0, 128 gives
    // about -30, which becomes 330.
    if (hue < 0)
        hue += 360;
    return {hue, saturation * 100, lightness * 100};
}

// Only the unit of `form` is used, to choose between a percentage and a number; its value is the
// old alpha and plays no part.
QString writeAlpha(const Component &form, int alpha)
{
    if (form.unit == Unit::Percent)
        return shortest(alpha * 100 / 255.0, alpha, [](double v) { return clampByte(v * 255 / 100); }) + u'%';
    return shortest(alpha / 255.0, alpha, [](double v) { return clampByte(v * 255); });
}

// Writes `colour` with the name, units and spacing of the original. An alpha appears if the
// original had one or if the colour is not opaque.
QString writeFunction(const FunctionForm &form, const CssColour &colour)
{
    const bool withAlpha = form.count == 4 || colour.alpha != 255;
    std::array<QString, 3> texts;
    if (form.hsl) {
        const std::array<double, 3> hsl = toHsl(colour);
        const Component &hue = form.components[0];
        // From degrees to the unit the hue was written in, the inverse of degreesOf.
        const double scale = hue.unit == Unit::Rad ? M_PI / 180
            : hue.unit == Unit::Grad               ? 1 / 0.9
            : hue.unit == Unit::Turn               ? 1 / 360.0
                                                   : 1;
        // The fewest decimals that give the colour back.
        for (int decimals = 0; decimals < 5; ++decimals) {
            FunctionForm trial = form;
            // A turn or a radian covers many degrees, 0.01turn being 3.6 of them, so these units
            // start with two more decimals.
            texts = {number(hsl[0] * scale, decimals + (hue.unit == Unit::Turn || hue.unit == Unit::Rad ? 2 : 0)),
                     number(hsl[1], decimals), number(hsl[2], decimals)};
            // The trial takes the numbers from the rounded texts and the units from the original,
            // so colourOf sees what a later parse would. If no round gives the colour back, the
            // texts of the last one stay.
            for (int k = 0; k < 3; ++k)
                trial.components[k].value = texts[k].toDouble();
            // Leaves the alpha out of the trial; it is written separately below.
            trial.count = 3;
            const CssColour back = colourOf(trial);
            if (back.red == colour.red && back.green == colour.green && back.blue == colour.blue)
                break;
        }
    } else {
        const std::array<int, 3> rgb{colour.red, colour.green, colour.blue};
        for (int k = 0; k < 3; ++k)
            texts[k] = form.components[k].unit == Unit::Percent
                ? shortest(rgb[k] * 100 / 255.0, rgb[k], [](double v) { return clampByte(v * 255 / 100); })
                : QString::number(rgb[k]);
    }
    QString name = form.name.toString();
    // With commas, a fourth component goes with the names rgba and hsla, so the letter is added in
    // the case of the name: "RGB" becomes "RGBA". The form with blanks keeps its name.
    if (withAlpha && form.commas && form.count == 3 && !name.endsWith(u'a', Qt::CaseInsensitive))
        name += name.back().isUpper() ? u'A' : u'a';
    QString text = name + u'(';
    text += form.lead;
    for (int k = 0; k < 3; ++k) {
        if (k > 0)
            text += form.separators[k - 1];
        text += texts[k];
        text += form.components[k].unitText;
    }
    if (withAlpha) {
        // A new alpha repeats the separator before the third component in the form with commas,
        // which keeps the spacing of the list, and takes " / " in the other form.
        const QStringView separator = form.count == 4 ? form.separators[2] : form.commas ? form.separators[1] : u" / ";
        // An empty Component has no unit, so a new alpha is written as a number such as 0.5, not
        // as a percentage.
        const Component alphaForm = form.count == 4 ? form.components[3] : Component{};
        text += separator;
        text += writeAlpha(alphaForm, colour.alpha);
    }
    text += form.trail;
    return text + u')';
}

// One upper case letter is enough to make the written value upper case; "#123" has none and counts
// as lower case.
bool hasUpperHexLetter(QStringView digits)
{
    return std::any_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'A' && c <= u'F'; });
}

// Whether the text after a value, up to `limit`, shows it in a selector (a '{' comes before
// any ';' or '}'). Strings and comments are not told apart: a selector holds neither as a rule.
bool inSelector(QStringView text, qsizetype from, qsizetype limit)
{
    // Far enough for any selector a person writes; beyond it, a value.
    limit = std::min(limit, from + 2000);
    // In "#add { color: red; }" the '{' after "#add" marks it as a selector, while "red" meets the
    // ';' first and is a value. Reaching the limit without a sign counts as a value.
    for (qsizetype i = from; i < limit; ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'{')
            return true;
        if (c == u';' || c == u'}')
            return false;
    }
    return false;
}

// The colour values that start in [from, to) of `text`, a stretch of CSS without comments or
// strings; whether a value is in a selector is read from the text up to `limit`.
void scanCode(QStringView text, qsizetype from, qsizetype to, qsizetype limit, QList<CssColourValue> &out)
{
    // `to` bounds where a value may start and `limit` how far it may be read, so a value that
    // begins just before `to` is still found whole.
    qsizetype i = from;
    while (i < to) {
        const QChar c = text[i];
        if (c == u'#') {
            // Takes the whole word after the '#', so "#header" is tried and dropped as one piece
            // and no part of it is read as a colour.
            qsizetype j = i + 1;
            while (j < limit && isWordChar(text[j]))
                ++j;
            const QStringView value = text.sliced(i, j - i);
            if (const std::optional<CssColour> colour = CssColours::parse(value); colour && !inSelector(text, j, limit))
                out.append({i, j - i, *colour});
            i = j;
            continue;
        }
        if (!isWordChar(c)) {
            ++i;
            continue;
        }
        // The word is taken whole, with hyphens and digits, so the "red" in "dark-red" is not
        // found.
        qsizetype j = i;
        while (j < limit && isWordChar(text[j]))
            ++j;
        const QChar before = i > 0 ? text[i - 1] : QChar();
        // Class names (.red), at-rules (@) and variables ($) are not colours, and neither are
        // words that begin with a digit or a hyphen.
        const bool named = before != u'.' && before != u'@' && before != u'$' && isLetter(c);
        if (j < limit && text[j] == u'(') {
            const QStringView name = text.sliced(i, j - i);
            if (name.compare(u"url", Qt::CaseInsensitive) == 0) {
                // A file name is no colour, whatever its words.
                const qsizetype close = text.first(limit).indexOf(u')', j);
                // Without a closing bracket the rest up to the limit counts as the address.
                i = close < 0 ? limit : close + 1;
                continue;
            }
            // The four functions parse knows have names of 3 or 4 letters; longer names need no
            // search for the bracket.
            if (named && name.size() <= 4) {
                const qsizetype close = text.first(limit).indexOf(u')', j);
                const qsizetype nested = text.first(limit).indexOf(u'(', j + 1);
                // A bracket opened before the first ')' means a nested call, as in rgb(var(--x),
                // 0, 0), whose components cannot be read here.
                if (close >= 0 && (nested < 0 || nested > close)) {
                    const QStringView value = text.sliced(i, close + 1 - i);
                    if (const std::optional<CssColour> colour = CssColours::parse(value);
                        colour && !inSelector(text, close + 1, limit)) {
                        out.append({i, close + 1 - i, *colour});
                        i = close + 1;
                        continue;
                    }
                }
            }
            // Goes on at the bracket and not behind the call, so the arguments are scanned too:
            // linear-gradient(red, blue) gives both colours.
            i = j;
            continue;
        }
        if (named) {
            const QStringView word = text.sliced(i, j - i);
            qsizetype k = j;
            while (k < limit && isBlank(text[k]))
                ++k;
            // A word followed by ':' is a property name or the start of a selector with a
            // pseudo-class, not a value.
            const bool property = k < limit && text[k] == u':';
            if (!property && before != u'#') {
                if (const std::optional<CssColour> colour = CssColours::parse(word);
                    colour && !inSelector(text, j, limit))
                    out.append({i, j - i, *colour});
            }
        }
        i = j;
    }
}

// Skips the comment or string that starts at `i` in CSS, if one does; returns where it ends.
qsizetype skipCommentOrString(QStringView css, qsizetype i)
{
    if (css[i] == u'/' && i + 1 < css.size() && css[i + 1] == u'*') {
        const qsizetype end = css.indexOf(u"*/", i + 2);
        return end < 0 ? css.size() : end + 2;
    }
    // A string ends at its closing quote or at a line break, so a forgotten quote costs one line
    // and not the rest of the sheet. A backslash takes the next character with it, which can carry
    // j past the end; hence the min.
    if (css[i] == u'"' || css[i] == u'\'') {
        qsizetype j = i + 1;
        while (j < css.size() && css[j] != css[i] && css[j] != u'\n')
            j += css[j] == u'\\' ? 2 : 1;
        return std::min(j + 1, css.size());
    }
    // Returning `i` itself means that nothing starts here. findInCss tests for that, and relies on
    // a larger result otherwise to move on.
    return i;
}

// The spans that find leaves out when it scans a style sheet; the text between them goes to
// scanCode in one piece.
bool isSkipped(SyntaxToken token)
{
    return token == SyntaxToken::Comment || token == SyntaxToken::String || token == SyntaxToken::Tag;
}

// The context in force at `position`. The changes must be in ascending order; one exactly at
// `position` already counts, and before the first one `start` holds.
SyntaxContext contextAt(const QList<SyntaxContextChange> &changes, SyntaxContext start, qsizetype position)
{
    const auto after =
        std::upper_bound(changes.begin(), changes.end(), position,
                         [](qsizetype p, const SyntaxContextChange &change) { return p < change.location; });
    return after == changes.begin() ? start : std::prev(after)->context;
}

// The quoted value of a `style` attribute, if the string span at `span` is one.
bool isStyleAttributeValue(QStringView text, const QList<SyntaxSpan> &spans, qsizetype index)
{
    const SyntaxSpan &span = spans[index];
    if (span.token != SyntaxToken::String || index == 0 || span.length < 2)
        return false;
    const QChar quote = text[span.location];
    if (quote != u'"' && quote != u'\'')
        return false;
    // The attribute name has to be the span directly before the string, with nothing but '=' and
    // blanks between. This needs the spans in text order and without overlap.
    const SyntaxSpan &name = spans[index - 1];
    if (name.token != SyntaxToken::Attribute
        || text.sliced(name.location, name.length).compare(u"style", Qt::CaseInsensitive) != 0)
        return false;
    const QStringView between = text.sliced(name.location + name.length, span.location - name.location - name.length);
    return between.trimmed() == u"=";
}

} // namespace

namespace CssColours {

// Takes exactly one value, without blanks around it, and gives nullopt for anything else. The
// first or last character chooses between hex, function and name.
std::optional<CssColour> parse(QStringView value)
{
    if (value.startsWith(u'#')) {
        const qsizetype digits = value.size() - 1;
        if ((digits != 3 && digits != 4 && digits != 6 && digits != 8)
            || !std::all_of(value.begin() + 1, value.end(), isHexDigit))
            return std::nullopt;
        // The preset alpha of 255 stays when there are only 3 or 6 digits.
        std::array<int, 4> parts{0, 0, 0, 255};
        const bool single = digits <= 4;
        // A single digit counts double: "#f80" gives 15 * 17 = 255, 8 * 17 = 136 and 0, the same
        // as "#ff8800".
        for (qsizetype k = 0; k < (single ? digits : digits / 2); ++k)
            parts[k] =
                single ? hexValue(value[1 + k]) * 17 : hexValue(value[1 + 2 * k]) * 16 + hexValue(value[2 + 2 * k]);
        return CssColour{parts[0], parts[1], parts[2], parts[3]};
    }
    if (value.endsWith(u')')) {
        const std::optional<FunctionForm> form = readFunction(value);
        if (!form)
            return std::nullopt;
        return colourOf(*form);
    }
    // The one keyword with an alpha below 255; it stands for transparent black.
    if (value.compare(u"transparent", Qt::CaseInsensitive) == 0)
        return CssColour{0, 0, 0, 0};
    if (const std::optional<std::uint32_t> rgb = namedColour(value))
        return CssColour{int(*rgb >> 16), int((*rgb >> 8) & 0xff), int(*rgb & 0xff), 255};
    return std::nullopt;
}

// Keeps to the notation of `original`: hex stays hex and a function stays a function, while a name
// stays a name only if one exists for the new colour. An original that cannot be read gives lower
// case hex.
QString write(QStringView original, const CssColour &colour)
{
    if (original.startsWith(u'#') && parse(original))
        return writeHex(colour, original.size() - 1, hasUpperHexLetter(original));
    if (original.endsWith(u')')) {
        if (const std::optional<FunctionForm> form = readFunction(original))
            return writeFunction(*form, colour);
    } else if (parse(original)) {
        // True only if the whole word is in upper case; "Red" counts as lower case.
        const bool upper = original.toString().toUpper() == original;
        const auto cased = [upper](const QString &name) { return upper ? name.toUpper() : name; };
        if (colour == CssColour{0, 0, 0, 0})
            return cased(u"transparent"_s);
        if (colour.alpha == 255) {
            // Keeps the spelling when the colour has not changed. Some colours have two names, and
            // the loop below would turn "grey" into "gray", the first in the table.
            if (parse(original) == colour)
                return original.toString();
            const std::uint32_t rgb =
                std::uint32_t(colour.red) << 16 | std::uint32_t(colour.green) << 8 | std::uint32_t(colour.blue);
            for (const NamedColour &entry : namedColours)
                if (entry.rgb == rgb)
                    return cased(QString::fromLatin1(entry.name));
        }
        // Reached when no name fits; writeHex goes to eight digits by itself if the colour is not
        // opaque.
        return writeHex(colour, 6, upper);
    }
    return writeHex(colour, 6, false);
}

// Splits the text into stretches between comments and strings and scans them one by one. Locations
// count from the start of `css`, so a caller that passes a part of a text has to shift them.
QList<CssColourValue> findInCss(QStringView css)
{
    QList<CssColourValue> out;
    qsizetype i = 0;
    while (i < css.size()) {
        qsizetype gapEnd = i;
        // skipCommentOrString returns its own position for ordinary characters, so this stops at
        // the next comment or string.
        while (gapEnd < css.size() && skipCommentOrString(css, gapEnd) == gapEnd)
            ++gapEnd;
        scanCode(css, i, gapEnd, gapEnd, out);
        i = gapEnd < css.size() ? skipCommentOrString(css, gapEnd) : gapEnd;
    }
    return out;
}

// Finds the values that overlap [from, to). Spans and changes must be in ascending order and
// belong to the whole of `text`, since their locations are used directly.
QList<CssColourValue> find(QStringView text, qsizetype from, qsizetype to, const QList<SyntaxSpan> &spans,
                           const QList<SyntaxContextChange> &changes, SyntaxContext start)
{
    QList<CssColourValue> out;
    from = std::clamp<qsizetype>(from, 0, text.size());
    // Comes after `from` is clamped, since std::clamp needs a lower bound that is not above the
    // upper one.
    to = std::clamp<qsizetype>(to, from, text.size());
    // A value overlapping `from` starts on its line, not far back (a minified sheet is one line).
    const qsizetype back = std::max<qsizetype>(0, from - 1000);
    // Starts after the last line break before `from`. Without one lastIndexOf gives -1, the sum is
    // `back`, and the scan starts at most 1000 characters early.
    const qsizetype scanFrom = back + text.sliced(back, from - back).lastIndexOf(u'\n') + 1;
    // Drops what the early start finds before `from`; a value that reaches into the range from the
    // left is kept.
    const auto keep = [&](const CssColourValue &value) {
        return value.location < to && value.location + value.length > from;
    };

    // The stretches [a, b) read as CSS, and where each reading ends.
    qsizetype position = scanFrom;
    // The first change after the start; the context already in force there comes from contextAt.
    auto nextChange =
        std::upper_bound(changes.begin(), changes.end(), scanFrom,
                         [](qsizetype p, const SyntaxContextChange &change) { return p < change.location; });
    // The first span that ends after the start, which may have begun before it.
    auto span = std::lower_bound(spans.begin(), spans.end(), scanFrom,
                                 [](const SyntaxSpan &s, qsizetype p) { return s.location + s.length <= p; });
    // Each round handles one stretch with a single context, cut off at `to`. Contexts other than
    // Style and Html are passed over.
    while (position < to) {
        const SyntaxContext context = contextAt(changes, start, position);
        const qsizetype segmentEnd = nextChange == changes.end() ? text.size() : qsizetype(nextChange->location);
        const qsizetype end = std::min(segmentEnd, to);
        if (context == SyntaxContext::Style) {
            // Between the comments, strings and tags of the style sheet; a value is told from a
            // selector by the text up to the next of them.
            qsizetype gap = position;
            // A copy, because `span` itself is moved on after the stretch for both contexts.
            auto skipped = span;
            for (;;) {
                while (skipped != spans.end() && skipped->location < end && !isSkipped(skipped->token))
                    ++skipped;
                const bool hit = skipped != spans.end() && skipped->location < end;
                // A span that began before the gap must not give an end that lies before its
                // start.
                const qsizetype gapEnd = hit ? std::max<qsizetype>(gap, skipped->location) : end;
                QList<CssColourValue> found;
                // In the last gap the selector test may read beyond `to` up to the end of the
                // context, so that a selector cut by the range is still recognised.
                scanCode(text, gap, gapEnd, hit ? gapEnd : segmentEnd, found);
                for (const CssColourValue &value : found)
                    if (keep(value))
                        out.append(value);
                if (!hit)
                    break;
                gap = std::max<qsizetype>(gap, skipped->location + skipped->length);
                ++skipped;
                if (gap >= end)
                    break;
            }
        } else if (context == SyntaxContext::Html) {
            for (; span != spans.end() && span->location < end; ++span) {
                if (!isStyleAttributeValue(text, spans, span - spans.begin()))
                    continue;
                const QStringView quoted = text.sliced(span->location, span->length);
                // While the closing quote is missing only the opening one is taken off, so the
                // last character still belongs to the CSS.
                const bool closed = quoted.size() >= 2 && quoted.back() == quoted.front();
                const QStringView inner = quoted.sliced(1, quoted.size() - (closed ? 2 : 1));
                for (CssColourValue value : findInCss(inner)) {
                    // From the inside of the quotes back to the whole text: the start of the
                    // string plus one for the opening quote.
                    value.location += span->location + 1;
                    if (keep(value))
                        out.append(value);
                }
            }
        }
        position = end;
        // Moves on only when the stretch reached the change; when `to` cut it short the loop ends
        // anyway.
        if (nextChange != changes.end() && nextChange->location <= position)
            ++nextChange;
        while (span != spans.end() && span->location + span->length <= position)
            ++span;
    }
    return out;
}

// For a text without spans at hand: tokenizes it whole, with the context changes collected in the
// same pass, and searches from end to end.
QList<CssColourValue> find(QStringView text, SyntaxContext start)
{
    QList<SyntaxContextChange> changes;
    const QList<SyntaxSpan> spans = SyntaxTokenizer::tokenize(text, start, nullptr, &changes);
    return find(text, 0, text.size(), spans, changes, start);
}

// Whether the text itself spells out an alpha, even a full one: "#ff0000ff" does, "red" does not.
bool writesAlpha(QStringView value)
{
    // The lengths include the '#': "#rgba" has 5 characters and "#rrggbbaa" 9.
    if (value.startsWith(u'#'))
        return value.size() == 5 || value.size() == 9;
    if (value.endsWith(u')')) {
        const std::optional<FunctionForm> form = readFunction(value);
        return form && form->count == 4;
    }
    return value.compare(u"transparent", Qt::CaseInsensitive) == 0;
}

// Both ends count, so a caret directly behind the last character still finds the value. Where two
// values touch, the first in the list wins.
std::optional<CssColourValue> at(const QList<CssColourValue> &values, qsizetype position)
{
    for (const CssColourValue &value : values)
        if (position >= value.location && position <= value.location + value.length)
            return value;
    return std::nullopt;
}

} // namespace CssColours
