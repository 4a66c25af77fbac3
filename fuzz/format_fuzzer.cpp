// Formats arbitrary text. The formatter only moves text between lines, re-indents with tabs and
// shrinks white space, so its output holds no code unit that the input lacks apart from tab, line
// feed and space (space stands in for every collapsed run of white space).

#include "FuzzInput.h"

#include "EditorCore/HTMLFormatter.h"
#include "EditorCore/TextDecoding.h"

#include <bitset>

namespace {

// Code units that some reading of "white space" or "line break" could cover. Text without any of
// them and without '<' is one plain run and must come back as it stands.
bool mayBeSpace(char16_t c)
{
    return c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0x1680 || c == 0x180E || (c >= 0x2000 && c <= 0x200F)
        || (c >= 0x2028 && c <= 0x202F) || (c >= 0x205F && c <= 0x206F) || c == 0x3000 || c == 0xFEFF
        || QChar(c).isSpace();
}

// The bytes decoded straight into the formatter format as their text does when the editor reads it.
void checkUtf8(QByteArrayView bytes)
{
    QByteArray formatted;
    std::optional<LineBreakStyle> style;
    const auto outcome = HTMLFormatter::formatUtf8To(
        bytes, 64, [&](LineBreakStyle s) { style = s; },
        [&](QByteArrayView piece) {
            formatted += piece;
            return true;
        });
    const bool utf8 = TextDecoding::isUtf8(bytes);
    FuzzInput::check((outcome == HTMLFormatter::Utf8Outcome::NotUtf8) == !utf8,
                     "format: the bytes were taken as UTF-8 or refused wrongly");
    if (!utf8)
        return;
    const LineBreaks lines = TextDecoding::splitLineBreaks(TextDecoding::decode(bytes).text);
    const std::optional<QString> expected = HTMLFormatter::tryFormat(lines.text);
    FuzzInput::check(style == lines.style, "format: the UTF-8 bytes gave another line-break style");
    QByteArray saved = expected.value_or(QString()).toUtf8();
    if (lines.style == LineBreakStyle::CrLf)
        saved.replace('\n', "\r\n");
    else if (lines.style == LineBreakStyle::Cr)
        saved.replace('\n', '\r');
    FuzzInput::check(outcome == (expected ? HTMLFormatter::Utf8Outcome::Done : HTMLFormatter::Utf8Outcome::TooLong)
                         && formatted == saved,
                     "format: the UTF-8 bytes format otherwise than their decoded text");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    checkUtf8(FuzzInput::view(data, size));
    const QString text = FuzzInput::text(FuzzInput::view(data, size));
    const QString formatted = HTMLFormatter::format(text);
    FuzzInput::check(formatted == HTMLFormatterDetail::formatByCharacterView(text),
                     "format: the direct reading differs from the reading by characters");

    std::bitset<0x10000> present;
    bool plain = true;
    for (const QChar c : text) {
        present.set(c.unicode());
        if (c == u'<' || mayBeSpace(c.unicode()))
            plain = false;
    }
    present.set(u'\t');
    present.set(u'\n');
    present.set(u' ');
    for (const QChar c : formatted)
        FuzzInput::check(present.test(c.unicode()), "format: the result holds a character that the input lacks");

    if (text.isEmpty())
        FuzzInput::check(formatted.isEmpty(), "format: the empty text formats to something");
    if (plain)
        FuzzInput::check(formatted == text, "format: plain text without white space or tags changed");
    // A final line feed (not the end of a CR LF pair) is kept when there is any output.
    if (text.endsWith(u'\n') && !text.endsWith(u"\r\n") && !formatted.isEmpty())
        FuzzInput::check(formatted.endsWith(u'\n'), "format: the final line feed was lost");
    return 0;
}
