/*
 * Parses SVG lengths into a number and a unit, and later resolves them to user units. Parsing
 * needs no context, so percentages, em and ex stay relative until ToUserUnits is given the
 * reference and the font size; physical units are folded into inches and wait for the resolution.
 * Unreadable text gives unit None, which the list parser drops and ToUserUnits turns into 0.
 */
#include "formats/svg/SvgLength.h"

#include "formats/svg/SvgFileStruct.h"
#include "formats/svg/SvgTransformList.h"

#include <QList>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace SVG {

namespace {

// A suffix, the unit it is stored as, and what its number is divided by: "36pt" becomes 36 / 72 =
// 0.5 inch.
struct Suffix
{
    const char* text;
    qint32 unit;
    double divisor;
};

// Tested in this order; the first that ends the text wins.
const Suffix kSuffixes[] = {
    {"em", Length::Em, 1},       {"ex", Length::Ex, 1},   {"pt", Length::Inch, 72},
    {"pc", Length::Inch, 6},     {"in", Length::Inch, 1}, {"cm", Length::Inch, 2.54},
    {"mm", Length::Inch, 25.4},  {"%", Length::Percent, 1}, {"px", Length::Px, 1},
};

}  // namespace

int LengthTypeId()
{
    static const int id = qRegisterMetaType<Length>("Orvex::Document::FileFormat::SVG::Length");
    return id;
}

bool IsLength(const QVariant& value)
{
    return value.userType() == LengthTypeId();
}

Length parseSvgLength(const QByteArray& text, qint32 defaultUnit)
{
    const QByteArray t = text.simplified();
    double number = 0;
    for (const Suffix& s : kSuffixes) {
        if (!t.endsWith(s.text))
            continue;
        // A known suffix behind an unreadable number ends the search with unit None; the default
        // unit is not tried.
        if (!readNumber(t.left(t.size() - int(qstrlen(s.text))), number))
            return {};
        return {s.unit, number / s.divisor};
    }
    if (!readNumber(t, number))
        return {};
    return {defaultUnit, number};
}

QVariant parseSvgLengths(const QByteArray& text)
{
    QByteArray t = text;
    for (char& c : t) {
        if (c == '\r' || c == '\n' || c == '\t' || c == ',')
            c = ' ';
    }
    QVariantList kept;
    for (const QByteArray& piece : t.simplified().split(' ')) {
        const Length length = parseSvgLength(piece);
        // A dropped piece leaves no gap, so the lengths after it move up in the list.
        if (length.unit != Length::None)
            kept.append(QVariant::fromValue(length));
    }
    if (kept.isEmpty())
        return {};
    if (kept.size() == 1)
        return kept.front();
    return kept;
}

Length parseStopOffset(const QByteArray& text)
{
    QByteArray t = text.simplified();
    const bool percent = t.endsWith('%');
    if (percent)
        t.chop(1);
    double number = 0;
    if (!readNumber(t, number))
        return {};
    // "0.25" and "25%" both give 25. Offsets outside 0 to 100 pass through unclamped.
    return {Length::Percent, percent ? number : number * 100};
}

}  // namespace SVG

double SvgFileStruct::ToUserUnits(const QVariant& value, double reference, double fontSize) const
{
    if (SVG::IsLength(value)) {
        const SVG::Length length = value.value<SVG::Length>();
        switch (length.unit) {
        case SVG::Length::Px:
            return length.value;
        case SVG::Length::Inch:
            // At a resolution of 96, half an inch gives 48 user units; resolutionY serves
            // horizontal lengths as well.
            return length.value * resolutionY;
        case SVG::Length::Percent:
            return length.value * reference / 100;
        case SVG::Length::Em:
            return length.value * fontSize;
        case SVG::Length::Ex:
            return length.value * fontSize / 2;  // the x-height taken as half the em, without font metrics
        default:
            return 0;
        }
    }
    // A list has no single size, so the caller has to pick one of its lengths first.
    if (value.type() == QVariant::List)
        return 0;
    bool ok = false;
    const double number = value.toDouble(&ok);
    // Bare numbers, such as the initial "stroke-width" of 1, are user units already.
    return ok ? number : 0;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
