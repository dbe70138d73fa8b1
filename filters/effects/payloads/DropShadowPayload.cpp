/*
 * Stores the drop shadow's body, whose later fields, the knock-out byte and the contour, are read
 * only from form 2 on. The writer puts them in every time, so its output has to be read back with
 * form 2 or higher.
 */
#include "filters/effects/Effect_DropShadow.h"
#include "filters/effects/payloads/EffectPayloads.h"
#include "formats/native/OrvexPayloads.h"

namespace Orvex::Document::Payloads {

void readDropShadow(BaseReadWrite& block, LayerEffect& effect, int form)
{
    DropShadow::EffectParams& p = static_cast<DropShadow&>(effect).params;
    p.combiner = readEffectCombiner(block);
    p.colour = FileFormat::ReadColorRecord(block);
    p.distance = readEffectInt(block, 0, 30000);
    p.angle = readEffectInt(block, -360, 360);
    p.spread = readEffectInt(block, 0, 100);
    p.size = readEffectInt(block, 0, 250);
    // A form 1 body ends after the size, so reading on would consume bytes that follow it.
    // layerKnocks and contour then keep the values the effect came with.
    if (form >= 2) {
        p.layerKnocks = block.ReadU8() != 0;
        readEffectContour(block, p.contour);
    }
}

qint64 writeDropShadow(BaseReadWrite& stream, const LayerEffect& effect)
{
    const DropShadow::EffectParams& p = static_cast<const DropShadow&>(effect).params;
    qint64 n = writeEffectCombiner(stream, p.combiner.get());
    n += FileFormat::WriteColorRecord(stream, p.colour);
    for (int v : {p.distance, p.angle, p.spread, p.size})
        n += stream.WriteU32(quint32(v));
    n += stream.WriteU8(p.layerKnocks ? 1 : 0);
    return n + writeEffectContour(stream, p.contour);
}

} // namespace Orvex::Document::Payloads
