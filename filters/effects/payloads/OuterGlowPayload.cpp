/*
 * Moves an outer glow's parameters to and from a flat run of fields told apart by position, so
 * both functions keep one order: combiner, colour, spread, range, size, contour.
 */
#include "filters/effects/Effect_OuterGlow.h"
#include "filters/effects/payloads/EffectPayloads.h"
#include "formats/native/OrvexPayloads.h"

namespace Orvex::Document::Payloads {

void readOuterGlow(BaseReadWrite& block, LayerEffect& effect, int form)
{
    OuterGlow::EffectParams& p = static_cast<OuterGlow&>(effect).params;
    p.combiner = readEffectCombiner(block);
    p.colour = FileFormat::ReadColorRecord(block);
    p.spread = readEffectInt(block, 0, 100);
    // Unlike spread and size, range has a lower bound of 1.
    p.range = readEffectInt(block, 1, 100);
    p.size = readEffectInt(block, 0, 250);
    if (form >= 2)
        readEffectContour(block, p.contour);
}

qint64 writeOuterGlow(BaseReadWrite& stream, const LayerEffect& effect)
{
    const OuterGlow::EffectParams& p = static_cast<const OuterGlow&>(effect).params;
    qint64 n = writeEffectCombiner(stream, p.combiner.get());
    n += FileFormat::WriteColorRecord(stream, p.colour);
    for (int v : {p.spread, p.range, p.size})
        n += stream.WriteU32(quint32(v));
    // The contour is written unconditionally, so this layout matches a read with form 2 or above.
    return n + writeEffectContour(stream, p.contour);
}

} // namespace Orvex::Document::Payloads
