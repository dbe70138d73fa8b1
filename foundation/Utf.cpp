/*
 * Converts UTF-16 to UTF-8 in one forward pass. The overloads for QString and ushort end in the
 * char16_t one, which joins or replaces surrogates and hands each code point to a helper that
 * writes its bytes.
 */
#include "foundation/Utf.h"

namespace Orvex {

namespace {

// The lead byte tells the length and each later byte carries six bits: U+20AC becomes E2 82 AC.
// There is no range check; the caller passes no surrogates and nothing above 0x10FFFF.
void appendCodePoint(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

bool isHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

} // namespace

std::string Utf16ToUtf8(const char16_t* begin, const char16_t* end)
{
    std::string out;
    if (!begin || end <= begin)
        return out;
    const std::size_t units = std::size_t(end - begin);
    // Enough for pure ASCII; other text can need up to three bytes a unit, and the string then
    // grows.
    if (units > 15)
        out.reserve(units);
    for (const char16_t* p = begin; p < end; ++p) {
        const char16_t u = *p;
        if (isHigh(u) && p + 1 < end && isLow(p[1])) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            appendCodePoint(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(p[1]) - 0xDC00));
            ++p;
        } else if (isHigh(u) || isLow(u)) {
            appendCodePoint(out, 0xFFFD);
        } else {
            appendCodePoint(out, u);
        }
    }
    return out;
}

std::string Utf16ToUtf8(const ushort* begin, const ushort* end)
{
    return Utf16ToUtf8(reinterpret_cast<const char16_t*>(begin), reinterpret_cast<const char16_t*>(end));
}

// The end comes from size(), so a NUL inside the text is converted like any other character.
std::string Utf16ToUtf8(const QString& text)
{
    return Utf16ToUtf8(text.utf16(), text.utf16() + text.size());
}

} // namespace Orvex
