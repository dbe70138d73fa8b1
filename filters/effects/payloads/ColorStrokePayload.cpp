/*
 * Stores the stroke as blend options, colour, four 32-bit values and a position byte, in the same
 * order for reading and writing.
 */
#include "filters/effects/Effect_ColorStroke.h"
#include "filters/effects/payloads/EffectPayloads.h"
#include "formats/native/OrvexPayloads.h"

namespace Orvex::Document::Payloads {

void readColorStroke(BaseReadWrite& block, LayerEffect& effect, int)
{
    ColorStroke::EffectParams& p = static_cast<ColorStroke&>(effect).params;
    p.combiner = readEffectCombiner(block);
    p.colour = FileFormat::ReadColorRecord(block);
    p.size = readEffectInt(block, 1, 250);
    // Skips a 32-bit value that the writer fills with 0; without this read, smooth would be taken
    // from the wrong place.
    block.ReadU32();
    p.smooth = readEffectInt(block, 0, 50);
    block.ReadU32();
    const quint8 position = block.ReadU8();
    // Stored positions count from 1: 1, 2 and 3 become 0, 1 and 2, and any other byte becomes 0.
    p.position = position == 2 ? 1 : position == 3 ? 2 : 0;
}

qint64 writeColorStroke(BaseReadWrite& stream, const LayerEffect& effect)
{
    const ColorStroke::EffectParams& p = static_cast<const ColorStroke&>(effect).params;
    qint64 n = writeEffectCombiner(stream, p.combiner.get());
    n += FileFormat::WriteColorRecord(stream, p.colour);
    for (int v : {p.size, 0, p.smooth, 0})
        n += stream.WriteU32(quint32(v));
    return n + stream.WriteU8(quint8(p.position == 1 ? 2 : p.position == 2 ? 3 : 1));
}

} // namespace Orvex::Document::Payloads
