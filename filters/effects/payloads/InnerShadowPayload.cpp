/*
 * Moves an inner shadow's parameters between a LayerEffect and a flat run of fields. The reader
 * relies on the writer's order: combiner, colour, distance, angle, choke, size, contour. A change
 * to one side needs the same change in the other.
 */
#include "filters/effects/Effect_InnerShadow.h"
#include "filters/effects/payloads/EffectPayloads.h"
#include "formats/native/OrvexPayloads.h"

namespace Orvex::Document::Payloads {

void readInnerShadow(BaseReadWrite& block, LayerEffect& effect, int form)
{
    InnerShadow::EffectParams& p = static_cast<InnerShadow&>(effect).params;
    p.combiner = readEffectCombiner(block);
    p.colour = FileFormat::ReadColorRecord(block);
    p.distance = readEffectInt(block, 0, 30000);
    p.angle = readEffectInt(block, -360, 360);
    p.choke = readEffectInt(block, 0, 100);
    p.size = readEffectInt(block, 0, 250);
    // A form below 2 carries no contour to read, so the effect keeps the one it already holds.
    if (form >= 2)
        readEffectContour(block, p.contour);
}

qint64 writeInnerShadow(BaseReadWrite& stream, const LayerEffect& effect)
{
    const InnerShadow::EffectParams& p = static_cast<const InnerShadow&>(effect).params;
    qint64 n = writeEffectCombiner(stream, p.combiner.get());
    n += FileFormat::WriteColorRecord(stream, p.colour);
    for (int v : {p.distance, p.angle, p.choke, p.size})
        n += stream.WriteU32(quint32(v));
    return n + writeEffectContour(stream, p.contour);
}

} // namespace Orvex::Document::Payloads
