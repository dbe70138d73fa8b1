/*
 * Stores a satin effect as positional fields and restores it: combiner, colour, three integers,
 * one byte for the invert flag, then the contour. Reader and writer must change together.
 */
#include "filters/effects/Effect_Satin.h"
#include "filters/effects/payloads/EffectPayloads.h"
#include "formats/native/OrvexPayloads.h"

namespace Orvex::Document::Payloads {

void readSatin(BaseReadWrite& block, LayerEffect& effect, int form)
{
    Satin::EffectParams& p = static_cast<Satin&>(effect).params;
    p.combiner = readEffectCombiner(block);
    p.colour = FileFormat::ReadColorRecord(block);
    p.distance = readEffectInt(block, 0, 30000);
    p.angle = readEffectInt(block, -360, 360);
    // As far as the distance: a PSD file brings blurs above the panel's 250.
    p.size = readEffectInt(block, 0, 30000);
    // The flag is one byte, unlike the integers before it, and any nonzero value counts as set.
    p.invert = block.ReadU8() != 0;
    if (form >= 2)
        readEffectContour(block, p.contour);
}

qint64 writeSatin(BaseReadWrite& stream, const LayerEffect& effect)
{
    const Satin::EffectParams& p = static_cast<const Satin&>(effect).params;
    qint64 n = writeEffectCombiner(stream, p.combiner.get());
    n += FileFormat::WriteColorRecord(stream, p.colour);
    // A negative angle is stored as its unsigned 32-bit pattern: -90 goes out as 4294967206.
    for (int v : {p.distance, p.angle, p.size})
        n += stream.WriteU32(quint32(v));
    n += stream.WriteU8(p.invert ? 1 : 0);
    return n + writeEffectContour(stream, p.contour);
}

} // namespace Orvex::Document::Payloads
