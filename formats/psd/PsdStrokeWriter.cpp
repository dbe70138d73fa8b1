// The "vstk" descriptor of shape layers.
#include "formats/psd/detail/PsdStrokeWriter.h"

#include "formats/framework/FormatLog.h"
#include "formats/psd/detail/PsdBytes.h"
#include "formats/psd/detail/PsdDescriptorWriter.h"
#include "formats/psd/detail/PsdEffectsWriter.h"

#include <QColor>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

// Qt's pen, cap and join numbers.
enum : int32_t
{
    PenSolid = 1,
    PenDash = 2,
    PenDot = 3,
    PenDashDot = 4,
    PenDashDotDot = 5,
    PenCustom = 6,
    CapSquare = 0x10,
    CapRound = 0x20,
    JoinBevel = 0x40,
    JoinRound = 0x80,
};

// Lengths that PsdStrokeReader.cpp compares with its own table to get the pen style back, so the
// two must change together. An empty result means that WriteVectorStroke() writes no dash list,
// which reads back as a solid pen.
std::vector<double> dashesOf(const sStrokeParams& s)
{
    switch (s.penStyle) {
    case PenDash: return {4, 2};
    case PenDot: return {1, 2};
    case PenDashDot: return {4, 2, 1, 2};
    case PenDashDotDot: return {4, 2, 1, 2, 1, 2};
    case PenCustom: {
        std::vector<double> out;
        // Entries under 0.01 go out as exact zeros; readDashes() lifts a zero to 0.001 when the
        // pattern comes back.
        for (float v : s.dashPattern)
            out.push_back(v < 0.01f ? 0.0 : double(v));
        return out;
    }
    case PenSolid: return {};
    default:
        // An unknown style is logged and written like a solid pen instead of failing the save.
        qCDebug(lcFileFormat) << "Unknown Pen Style: " << s.penStyle;
        return {};
    }
}

}  // namespace

// True when the block must be written. A filled shape with its stroke off but a width of 3 still
// needs it, or the width would be lost; a shape without fill needs it to say that fillEnabled is
// false.
bool PsdNeedsVectorStroke(const sFillParams& fill, const sStrokeParams& s)
{
    // Without the block readers draw the fill and no stroke: only a shape that is exactly that
    // (with the untouched stroke settings) may leave it out.
    const bool plain = s.mode == 0 && s.width == 1 && s.opacity == 100 &&
                       SameColor(s.color, DataStorage::ColorExchange(QColor(Qt::black))) && s.penStyle == PenSolid &&
                       s.capStyle == 0 && s.joinStyle == 0;
    return !(plain && fill.mode != 0);
}

// Converts the width from pixels to points, so the resolution has to be written beside it: 19 px
// at 150 ppi becomes 9.12 pt, and the reader multiplies by 150 / 72 to return to 19.
QByteArray WriteVectorStroke(const sFillParams& fill, const sStrokeParams& s, double resolution)
{
    const QByteArray cap = s.capStyle == CapSquare  ? "strokeStyleSquareCap"
                           : s.capStyle == CapRound ? "strokeStyleRoundCap"
                                                    : "strokeStyleButtCap";
    const QByteArray join = s.joinStyle == JoinBevel  ? "strokeStyleBevelJoin"
                            : s.joinStyle == JoinRound ? "strokeStyleRoundJoin"
                                                       : "strokeStyleMiterJoin";
    // The negated test also catches NaN, which would pass a plain "<= 0" check and spoil the width
    // division.
    if (!(resolution > 0.0))
        resolution = 72.0;
    PsdDescriptor d("strokeStyle");
    d.Long("strokeStyleVersion", 2)
        .Bool("strokeEnabled", s.mode != 0)
        .Bool("fillEnabled", fill.mode != 0)
        .Double("strokeStyleMiterLimit", 100.0)
        .Bool("strokeStyleScaleLock", false)
        .Bool("strokeStyleStrokeAdjust", false)
        .Double("strokeStyleResolution", resolution)
        .UnitFloat("strokeStyleLineWidth", "#Pnt", double(s.width) * 72.0 / resolution)
        .UnitFloat("strokeStyleLineDashOffset", "#Pnt", 0.0)
        .Enum("strokeStyleLineCapType", "strokeStyleLineCapType", cap)
        .Enum("strokeStyleLineJoinType", "strokeStyleLineJoinType", join)
        .Enum("strokeStyleLineAlignment", "strokeStyleLineAlignment", "strokeStyleAlignCenter");
    PsdDescriptor content("solidColorLayer");
    MakeNamedColorDescriptor(content, "Clr ", s.color);
    const std::vector<double> dashes = dashesOf(s);
    // The list is left out for a solid pen, since readDashes() keeps pen style 1 when it finds
    // none.
    if (!dashes.empty())
        d.UnitFloatList("strokeStyleLineDashSet", "#Nne", dashes);
    d.Enum("strokeStyleBlendMode", "BlnM", "Nrml")
        .UnitFloat("strokeStyleOpacity", "#Prc", double(s.opacity))
        .Object("strokeStyleContent", content);
    QByteArray out;
    // The descriptor version comes ahead of the descriptor; ReadPsdRecordStroke() has ReadBlock()
    // account for these bytes through VersionBytes().
    AppendU32(out, 16);
    out.append(d.WriteDescriptor());
    return out;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
