/*
 * Holds the pieces that the effect payloads share: blend options, contour and limited integers.
 * Each writer returns the sum of the counts its stream calls report, and each reader must consume
 * fields in exactly the order they were written.
 */
#include "filters/effects/payloads/EffectPayloads.h"

#include "formats/framework/FileFormatError.h"
#include "formats/native/OrvexPayloads.h"

#include <algorithm>
#include <cmath>

namespace Orvex::Document::Payloads {

LayerCombiner::ptr_t readEffectCombiner(BaseReadWrite& block)
{
    LayerCombiner::ptr_t c(new LayerCombiner());
    c->SetMode(int(block.ReadU32()));
    const float opacity = block.ReadFloat();
    // A NaN or infinite opacity becomes 1, fully opaque.
    c->SetOpacity(std::isfinite(opacity) ? opacity : 1.0f);
    return c;
}

qint64 writeEffectCombiner(BaseReadWrite& stream, const LayerCombiner* combiner)
{
    // A null combiner is written as a default one, so the mode and opacity fields are present
    // either way.
    const LayerCombiner fallback;
    const LayerCombiner& c = combiner ? *combiner : fallback;
    const qint64 n = stream.WriteU32(quint32(c.GetMode()));
    return n + stream.WriteFloat(c.GetOpacity());
}

void readEffectContour(BaseReadWrite& block, EffectContour& contour)
{
    contour.name = FileFormat::ReadWideString(block);
    contour.noise = std::min(int(std::min<quint32>(block.ReadU32(), 100u)), 100);
    contour.antialias = block.ReadU8() != 0;
    const quint32 count = block.ReadU32();
    // Each point takes two doubles and a flag byte, 17 bytes in all, so 3 points need 51 bytes
    // left. Checking before the allocation stops a damaged count from requesting huge memory, and
    // the 64-bit product cannot overflow.
    if (qint64(count) * 17 > FileFormat::BytesLeft(block))
        FileFormat::ThrowFileFormatError("Damaged file!");
    std::vector<EffectContour::Point> points(count);
    for (EffectContour::Point& p : points) {
        const double x = block.ReadDouble(), y = block.ReadDouble();
        p.x = std::isfinite(x) ? float(std::min(1.0, std::max(0.0, x))) : 0.0f;
        p.y = std::isfinite(y) ? float(std::min(1.0, std::max(0.0, y))) : 0.0f;
    }
    std::vector<unsigned char> flags(count);
    for (unsigned char& f : flags)
        f = block.ReadU8() != 0;
    // A curve needs two points; fewer keep the default line.
    if (count >= 2) {
        contour.points = std::move(points);
        contour.smooth = std::move(flags);
    }
}

qint64 writeEffectContour(BaseReadWrite& stream, const EffectContour& contour)
{
    qint64 n = FileFormat::WriteWideString(stream, contour.name);
    n += stream.WriteU32(quint32(std::max(contour.noise, 0)));
    n += stream.WriteU8(contour.antialias ? 1 : 0);
    n += stream.WriteU32(quint32(contour.points.size()));
    for (const EffectContour::Point& p : contour.points) {
        n += stream.WriteDouble(p.x);
        n += stream.WriteDouble(p.y);
    }
    // Writes one flag per point even when smooth is shorter than points, as the reader expects
    // equal counts.
    for (size_t i = 0; i < contour.points.size(); ++i)
        n += stream.WriteU8(i < contour.smooth.size() && contour.smooth[i] ? 1 : 0);
    return n;
}

int readEffectInt(BaseReadWrite& block, int low, int high)
{
    // Going through qint32 restores negative values: -30 is stored as 4294967266 and comes back as
    // -30. With limits 0 and 250, a stored 300 gives 250 and -1 gives 0.
    const qint64 v = qint32(block.ReadU32());
    return int(std::min<qint64>(high, std::max<qint64>(low, v)));
}

} // namespace Orvex::Document::Payloads
