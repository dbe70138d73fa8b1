/*
 * Turns SVG colour text into QColor values and attribute values into paints. ParsePaint trims the
 * text and sorts it into a url reference, the word currentColor, or a colour for parseSvgColor,
 * which tries keywords, then hex, then rgb(). Failures travel as an invalid QColor instead of an
 * error. CurrentColor later resolves the kept word against the node where it paints.
 */
#include "formats/svg/SvgColor.h"

#include "formats/svg/SvgFileStruct.h"

#include <QList>
#include <QStringList>

#include <cctype>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace SVG {

namespace {

QColor hexColor(const QByteArray& text)
{
    QByteArray digits;
    // Six digits are taken and later ones ignored. The short form doubles each digit: "#f80"
    // becomes ff8800, which is 255, 136, 0.
    if (text.size() >= 7) {
        digits = text.mid(1, 6);
    } else {
        for (int i = 1; i < qMin(text.size(), 4); ++i)
            digits.append(text[i]).append(text[i]);
    }
    if (digits.isEmpty())
        return {};
    // Each character is checked first because toUInt would also accept forms such as a "0x"
    // prefix.
    for (char c : digits) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return {};
    }
    const uint value = digits.toUInt(nullptr, 16);
    return QColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

// One component of rgb(): an unsigned integer, or a percentage of 255; -1 when unreadable.
int rgbComponent(const QByteArray& part)
{
    QByteArray t = part.simplified();
    const bool percent = t.endsWith('%');
    if (percent)
        t.chop(1);
    bool ok = false;
    const uint n = t.toUInt(&ok, 10);
    if (!ok)
        return -1;
    // The cap keeps n * 255 within 32 bits. "50%" gives 12750 / 100 = 127, and 256 stands for any
    // value too large.
    if (percent)
        return n > 100000 ? 256 : static_cast<int>(n * 255 / 100);
    return n > 255 ? 256 : static_cast<int>(n);
}

QColor rgbColor(const QByteArray& text)
{
    QByteArray inner = text.mid(4);
    const int close = inner.indexOf(')');
    if (close >= 0)
        inner.truncate(close);
    const QList<QByteArray> parts = inner.split(',');
    if (parts.size() < 3)
        return {};
    int rgb[3];
    for (int i = 0; i < 3; ++i) {
        rgb[i] = rgbComponent(parts[i]);
        // One bad component, -1 or above 255, voids the whole colour; nothing is clamped.
        if (rgb[i] < 0 || rgb[i] > 255)
            return {};
    }
    return QColor(rgb[0], rgb[1], rgb[2]);
}

}  // namespace

const std::map<QByteArray, QColor>& svgColorKeywords()
{
    // Qt's named colours are the SVG keywords, plus "transparent", which is not one.
    static const std::map<QByteArray, QColor> table = [] {
        std::map<QByteArray, QColor> t;
        for (const QString& name : QColor::colorNames()) {
            if (name != QLatin1String("transparent"))
                t[name.toLatin1()] = QColor(name);
        }
        return t;
    }();
    return table;
}

QColor parseSvgColor(const QByteArray& text)
{
    if (text.isEmpty())
        return {};
    const auto& keywords = svgColorKeywords();
    const auto it = keywords.find(text);
    if (it != keywords.end())
        return it->second;
    if (text.startsWith('#'))
        return hexColor(text);
    if (text.startsWith("rgb("))
        return rgbColor(text);
    return {};
}

}  // namespace SVG

QVariant SvgFileStruct::ParsePaint(const QVariant& value)
{
    // Attribute values come untrimmed; fill=" red" or "url(#g) " still name their paint.
    const QByteArray text = value.toByteArray().trimmed();
    if (text.startsWith("url(") && text.endsWith(')'))
        return text.mid(4, text.indexOf(')') - 4).trimmed();
    // Kept as a word and resolved where it paints: chart exports stroke their axes with it.
    if (text == "currentColor")
        return QByteArray("currentColor");
    return SVG::parseSvgColor(text);
}

bool SvgFileStruct::IsCurrentColor(const QVariant& paint)
{
    // A url reference is also a byte array, so both the type and the word must match.
    return paint.userType() == QMetaType::QByteArray && paint.toByteArray() == "currentColor";
}

QColor SvgFileStruct::CurrentColor(const SvgNodeData* node)
{
    for (const SvgNodeData* n = node; n; n = n->parent) {
        const QVariant color = n->LookupAttribute("color");
        if (!color.isValid())
            continue;
        // A colour that does not parse, including "currentColor" itself, leaves the search to go
        // on with the parent; black is the last resort.
        const QColor c = SVG::parseSvgColor(AttributeText(color).trimmed());
        if (c.isValid())
            return c;
    }
    return QColor(0, 0, 0);
}
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
