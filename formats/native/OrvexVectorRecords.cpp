// The records of shapes and text-on-path layers in the native format.
#include "formats/native/detail/OrvexVectorRecords.h"

#include "document/layers/LayerTransforms.h"
#include "formats/framework/FileFormatError.h"
#include "formats/native/OrvexPayloads.h"

#include <cmath>

namespace Orvex {
namespace Document {
namespace FileFormat {

using namespace DataStorage;

namespace {

// Pen numbers of the toolkit against their stored bytes.
int capOfByte(int b)
{
    // Any byte other than 2 or 3 reads as 0x00, which byteOfCap stores as 1. A stored 0 or 7
    // therefore loads without an error and comes out as 1 on the next save.
    return b == 2 ? 0x10 : b == 3 ? 0x20 : 0x00;
}

quint8 byteOfCap(int cap)
{
    return cap == 0x10 ? 2 : cap == 0x20 ? 3 : 1;
}

// Follows the same scheme as the caps with other pen numbers: 2 gives 0x40, 3 gives 0x80, and
// every other byte gives 0x00, written back as 1.
int joinOfByte(int b)
{
    return b == 2 ? 0x40 : b == 3 ? 0x80 : 0x00;
}

quint8 byteOfJoin(int join)
{
    return join == 0x40 ? 2 : join == 0x80 ? 3 : 1;
}

}  // namespace

// Reads mode, colour and alignment flag in the order WriteFillRecord puts them. Modes other than 1
// and 2 become 0. For mode 2, or when the colour has no alpha index, gradientParams.opacity keeps
// the value the caller had in it.
void ReadFillRecord(BaseReadWrite& v, sFillParams& fill)
{
    const int kind = v.ReadU8();
    fill.mode = kind == 1 || kind == 2 ? quint32(kind) : 0u;
    fill.color = ReadColorRecord(v);
    const int alpha = ColorAlphaIndex(fill.color);
    if (fill.mode != 2 && alpha >= 0) {
        // A plain fill keeps its opacity apart from its colour.
        const float opacity = std::isfinite(fill.color.component(alpha)) ? fill.color.component(alpha) : 1.0f;
        // The alpha is clamped to 0..1 and rounded to a whole percent: 0.5 gives 50, 0.503 also
        // gives 50, and 1.7 gives 100. A NaN or infinite alpha was already replaced by 1.0, so
        // lround gets a finite number.
        fill.gradientParams.opacity = qint32(std::lround(std::min(1.0f, std::max(0.0f, opacity)) * 100.0));
        // With the opacity now held as a percent, the colour is made opaque; leaving its alpha in
        // place would keep the same transparency in two fields.
        fill.color.setComponent(alpha, 1.0f);
    }
    fill.alignWithLayer = v.ReadU8() != 0 ? 1 : 0;
}

// Reverses the split made by ReadFillRecord and returns the number of bytes written, as the sum of
// what each write reports.
qint64 WriteFillRecord(BaseReadWrite& s, const sFillParams& fill)
{
    qint64 n = s.WriteU8(quint8(fill.mode <= 2 ? fill.mode : 0));
    // The opacity is folded into a copy, so the caller's fill keeps its opaque colour and separate
    // percent.
    ColorExchange colour = fill.color;
    const int alpha = ColorAlphaIndex(colour);
    if (fill.mode != 2 && alpha >= 0)
        colour.setComponent(alpha, float(std::min(1.0, std::max(0.0, fill.gradientParams.opacity / 100.0))));
    // The alpha written here is percent / 100, clamped to 0..1: 50 is stored as 0.5, and 130 as
    // 1.0.
    n += WriteColorRecord(s, colour);
    return n + s.WriteU8(fill.alignWithLayer ? 1 : 0);
}

// Unlike a fill, a stroke stores its opacity as a field of its own, so the colour's alpha passes
// through unchanged. The dash list follows only for pen style 6, which makes the style byte decide
// how long the record is.
void ReadStrokeRecord(BaseReadWrite& v, sStrokeParams& stroke)
{
    const int kind = v.ReadU8();
    stroke.mode = kind == 1 || kind == 2 ? quint32(kind) : 0u;
    stroke.capStyle = capOfByte(v.ReadU8());
    stroke.joinStyle = joinOfByte(v.ReadU8());
    stroke.width = qint32(v.ReadU32());
    stroke.color = ReadColorRecord(v);
    stroke.opacity = qint32(v.ReadU32());
    const int style = v.ReadU8();
    // Styles outside 2..6 become 1, a style without a dash list. The test below must use this
    // corrected value, as the writer does, or reader and writer would disagree on where the record
    // ends.
    stroke.penStyle = style >= 2 && style <= 6 ? quint32(style) : 1u;
    stroke.dashPattern.clear();
    if (stroke.penStyle == 6) {
        const quint32 count = v.ReadU32();
        // The count comes from the file, so it is checked against the remaining bytes before it
        // sizes the array. The product is taken in 64 bits because a count of 0x40000000 times 4
        // would wrap to 0 in 32 bits and pass.
        if (qint64(count) * 4 > BytesLeft(v))
            ThrowFileFormatError("Damaged file!");
        stroke.dashPattern.resize(count);
        v.ReadFloatArray(stroke.dashPattern.data(), qint32(count));
    }
}

qint64 WriteStrokeRecord(BaseReadWrite& s, const sStrokeParams& stroke)
{
    qint64 n = s.WriteU8(quint8(stroke.mode <= 2 ? stroke.mode : 0));
    n += s.WriteU8(byteOfCap(stroke.capStyle));
    n += s.WriteU8(byteOfJoin(stroke.joinStyle));
    n += s.WriteU32(quint32(stroke.width));
    n += WriteColorRecord(s, stroke.color);
    n += s.WriteU32(quint32(stroke.opacity));
    // The same correction as on reading, made before the byte is written, so that the dash list is
    // present exactly when the stored style is 6.
    const quint8 style = stroke.penStyle >= 2 && stroke.penStyle <= 6 ? quint8(stroke.penStyle) : 1;
    n += s.WriteU8(style);
    if (style == 6) {
        n += s.WriteU32(quint32(stroke.dashPattern.size()));
        n += s.WriteFloatArray(stroke.dashPattern.data(), qint32(stroke.dashPattern.size()));
    }
    return n;
}

void ReadGradient(BaseReadWrite& v, GradientData& gradient)
{
    gradient.smooth = int(qint32(v.ReadU32()));
    const quint32 count = v.ReadU32();
    if (count < 2)
        return;
    // A stop takes at least 12 bytes (its colour record two of them).
    if (qint64(count) * 12 > BytesLeft(v))
        ThrowFileFormatError("Damaged file!");
    // The stops are gathered aside and assigned after the loop. An exception thrown halfway leaves
    // gradient.stops as it was, although smooth has already been replaced.
    QList<GradientStop> stops;
    for (quint32 i = 0; i < count; ++i) {
        GradientStop stop;
        stop.position = v.ReadFloat();
        stop.colorEnabled = v.ReadU8() != 0;
        stop.opacityEnabled = v.ReadU8() != 0;
        stop.opacity = int(qint32(v.ReadU32()));
        stop.color = ReadColorRecord(v);
        stops.push_back(stop);
    }
    gradient.stops = stops;
}

// Writes the stop count ahead of the stops and returns the total bytes. Each stop's fields must
// stay in the order ReadGradient takes them, since nothing in the record marks where a stop
// begins.
qint64 WriteGradient(BaseReadWrite& s, const GradientData& gradient)
{
    qint64 n = s.WriteU32(quint32(gradient.smooth));
    n += s.WriteU32(quint32(gradient.stops.size()));
    for (const GradientStop& stop : gradient.stops) {
        n += s.WriteFloat(stop.position);
        n += s.WriteU8(stop.colorEnabled ? 1 : 0);
        n += s.WriteU8(stop.opacityEnabled ? 1 : 0);
        n += s.WriteU32(quint32(stop.opacity));
        n += WriteColorRecord(s, stop.color);
    }
    return n;
}

sGradientParams ReadFillStyleRecord(BaseReadWrite& v)
{
    sGradientParams p;
    p.opacity = qint32(v.ReadU32());
    p.interpolation = v.ReadU32();
    p.reverse = v.ReadU8() != 0 ? 1 : 0;
    p.dither = v.ReadU8() != 0 ? 1 : 0;
    const int shape = v.ReadU8();
    // Shapes above 4 become 0, and WriteFillStyleRecord applies the same limit to the type it
    // stores.
    p.type = shape <= 4 ? quint32(shape) : 0u;
    p.offsetX = v.ReadDouble();
    p.offsetY = v.ReadDouble();
    p.angle = v.ReadDouble();
    p.scale = v.ReadDouble();
    return p;
}

qint64 WriteFillStyleRecord(BaseReadWrite& s, const sGradientParams& p)
{
    qint64 n = s.WriteU32(quint32(p.opacity));
    n += s.WriteU32(p.interpolation);
    n += s.WriteU8(p.reverse ? 1 : 0);
    n += s.WriteU8(p.dither ? 1 : 0);
    n += s.WriteU8(quint8(p.type <= 4 ? p.type : 0));
    for (double d : {p.offsetX, p.offsetY, p.angle, p.scale})
        n += s.WriteDouble(d);
    return n;
}

// Nine numbers precede the paths: two doubles, a 32-bit float for the angle and six doubles, 68
// bytes in all. Reading the angle as a double would shift every later field by four bytes.
void ReadShapeGeometry(BaseReadWrite& v, ShapesLayer::sDataHolder& d)
{
    d.originX = v.ReadDouble();
    d.originY = v.ReadDouble();
    d.angle = v.ReadFloat();
    for (double* f : {&d.scaleX, &d.scaleY, &d.shearX, &d.shearY, &d.perspectiveX, &d.perspectiveY})
        *f = v.ReadDouble();
    ReadPathList(v, 4, d.paths);
}

// The older layout has neither origin nor perspective, so those members keep what the caller put
// in them. The form is passed on to ReadPathList, where the current layout passes 4.
void ReadOldShapeGeometry(BaseReadWrite& v, int form, ShapesLayer::sDataHolder& d)
{
    d.angle = v.ReadFloat();
    for (double* f : {&d.scaleX, &d.scaleY, &d.shearX, &d.shearY})
        *f = v.ReadDouble();
    ReadPathList(v, form, d.paths);
}

qint64 WriteShapeGeometry(BaseReadWrite& s, const ShapesLayer::sDataHolder& d)
{
    qint64 n = s.WriteDouble(d.originX);
    n += s.WriteDouble(d.originY);
    n += s.WriteFloat(d.angle);
    for (double f : {d.scaleX, d.scaleY, d.shearX, d.shearY, d.perspectiveX, d.perspectiveY})
        n += s.WriteDouble(f);
    return n + WriteVPaths(s, d.paths.get());
}

// Reads three layouts chosen by tag. V1 has a bare fill colour and no stroke; V2 has fill and
// stroke records but no start and end; TextOnPath has all of these. Members a layout lacks keep
// the caller's values. The result is the leading number of the two older layouts, or 0 for the
// current one.
quint32 ReadTextOnPathFields(BaseReadWrite& v, quint32 tag, TextOnPathLayer::sDataHolder& t)
{
    const bool older = tag == OrvexTag::TextOnPathV1 || tag == OrvexTag::TextOnPathV2;
    const quint32 linked = older ? v.ReadU32() : 0u;
    t.resolutionX = v.ReadDouble();
    t.resolutionY = v.ReadDouble();
    if (older) {
        // The older layouts hold two more doubles here that are not kept. They must still be read,
        // or the font name would be taken from the wrong place.
        v.ReadDouble();
        v.ReadDouble();
    }
    t.fontFamily = ReadWideString(v);
    t.fontSize = qint32(v.ReadU32());
    t.fontWeight = qint32(v.ReadU32());
    t.italic = v.ReadU8() != 0 ? 1 : 0;
    if (tag == OrvexTag::TextOnPathV1) {
        t.fill.mode = 1;
        t.fill.color = ReadColorRecord(v);
    }
    for (int32_t* f : {&t.capitalization, &t.verticalAlignment, &t.orientation})
        *f = qint32(v.ReadU32());
    t.antialias = v.ReadU8() != 0 ? 1 : 0;
    for (int32_t* f : {&t.alignment, &t.offset, &t.baselineShift, &t.letterSpacing})
        *f = qint32(v.ReadU32());
    if (tag != OrvexTag::TextOnPathV1) {
        ReadFillRecord(v, t.fill);
        ReadStrokeRecord(v, t.stroke);
    }
    if (tag == OrvexTag::TextOnPath) {
        t.start = v.ReadDouble();
        t.end = v.ReadDouble();
    }
    // Values the text engine cannot take become its defaults.
    const auto within = [](int32_t& v, int32_t low, int32_t high, int32_t fallback) {
        if (v < low || v > high)
            v = fallback;
    };
    // Out-of-range values are replaced by the fallback, not by the nearest limit: a weight of 120
    // becomes 50, not 99. This runs after the last read, so it has no effect on the stream
    // position.
    within(t.fontWeight, 0, 99, 50);
    within(t.capitalization, 0, 4, 0);
    within(t.verticalAlignment, 0, 2, 0);
    within(t.alignment, 0, 3, 0);
    return linked;
}

// Writes only the layout that ReadTextOnPathFields expects for the TextOnPath tag: no leading
// linked number, no two extra doubles, and start and end last. The caller has to store it under
// that tag.
qint64 WriteTextOnPathFields(BaseReadWrite& s, const TextOnPathLayer::sDataHolder& t)
{
    qint64 n = s.WriteDouble(t.resolutionX);
    n += s.WriteDouble(t.resolutionY);
    n += WriteWideString(s, t.fontFamily);
    n += s.WriteU32(quint32(t.fontSize));
    n += s.WriteU32(quint32(t.fontWeight));
    n += s.WriteU8(t.italic ? 1 : 0);
    for (int32_t f : {t.capitalization, t.verticalAlignment, t.orientation})
        n += s.WriteU32(quint32(f));
    n += s.WriteU8(t.antialias ? 1 : 0);
    for (int32_t f : {t.alignment, t.offset, t.baselineShift, t.letterSpacing})
        n += s.WriteU32(quint32(f));
    n += WriteFillRecord(s, t.fill);
    n += WriteStrokeRecord(s, t.stroke);
    n += s.WriteDouble(t.start);
    return n + s.WriteDouble(t.end);
}

// Gives the text the shape's path set with a matrix that reproduces the shape's placement. A shape
// without paths sets an empty path on the text.
void ShapePathForText(const ShapesLayer::sDataHolder& shape, TextOnPathLayer::sDataHolder& t, BufferMgr& buffers)
{
    if (!shape.paths) {
        t.SetPath(DocPath::ptr_t(), buffers);
        return;
    }
    // The shape places its set's box corner; the text's document path is placed from (0, 0).
    const DRect box = shape.paths->GetBounds(false);
    // The box corner is moved to the origin first, then the shape's own matrix applies. For a box
    // starting at (30, 20) the shift is (-30, -20); without it the text path would sit off the
    // shape by that amount, as transformed by the matrix.
    t.SetPath(shape.paths, Then(DAffineTransform::translation(-box.left, -box.top), shape.GetXForm(false).matrix),
              buffers);
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
