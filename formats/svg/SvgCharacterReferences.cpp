/*
 * Replaces character references in markup text with the characters they name.
 * decodeCharacterReferences goes from one ampersand to the next, copies the text between, and lets
 * referencedCodePoint judge the name; a result of 0 leaves the ampersand as it stands. Decoded
 * output is not scanned again, so "&amp;lt;" becomes "&lt;" and not "<".
 */
#include "formats/svg/SvgCharacterReferences.h"

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace SVG {

namespace {

// The longest reference kept to: "&#x10FFFF;" with some leading zeros.
constexpr int MaxReferenceLength = 16;

bool allowedCodePoint(uint c)
{
    if (c == 0x9 || c == 0xA || c == 0xD)
        return true;
    // Refusing control codes also refuses 0, which frees 0 to mean "not decoded".
    if (c < 0x20 || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF)
        return false;
    return c <= 0x10FFFF;
}

// The code point of the reference name between '&' and ';', or 0 when it is none we decode.
uint referencedCodePoint(const QStringRef& name)
{
    if (name == QLatin1String("amp"))
        return '&';
    if (name == QLatin1String("lt"))
        return '<';
    if (name == QLatin1String("gt"))
        return '>';
    if (name == QLatin1String("quot"))
        return '"';
    if (name == QLatin1String("apos"))
        return '\'';
    if (name.size() < 2 || name.at(0) != QLatin1Char('#'))
        return 0;
    const bool hex = name.at(1) == QLatin1Char('x');
    const QStringRef digits = name.mid(hex ? 2 : 1);
    // toUInt would accept a leading sign, which a reference may not have.
    if (digits.isEmpty() || digits.at(0) == QLatin1Char('+') || digits.at(0) == QLatin1Char('-'))
        return 0;
    bool ok = false;
    const uint c = digits.toUInt(&ok, hex ? 16 : 10);
    return ok && allowedCodePoint(c) ? c : 0;
}

}  // namespace

QString decodeCharacterReferences(const QString& text)
{
    int amp = text.indexOf(QLatin1Char('&'));
    if (amp < 0)
        return text;
    QString out;
    out.reserve(text.size());
    int from = 0;
    for (; amp >= 0; amp = text.indexOf(QLatin1Char('&'), from)) {
        out.append(text.midRef(from, amp - from));
        const int semicolon = text.indexOf(QLatin1Char(';'), amp + 1);
        const uint c = semicolon > amp && semicolon - amp <= MaxReferenceLength
                           ? referencedCodePoint(text.midRef(amp + 1, semicolon - amp - 1))
                           : 0;
        if (c == 0) {
            out.append(QLatin1Char('&'));
            // Scanning resumes just after the kept ampersand, so in "&&lt;" the second one is
            // still decoded, giving "&<".
            from = amp + 1;
            continue;
        }
        // Code points above 0xFFFF become a surrogate pair here.
        out.append(QString::fromUcs4(&c, 1));
        from = semicolon + 1;
    }
    out.append(text.midRef(from));
    return out;
}

}  // namespace SVG
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
