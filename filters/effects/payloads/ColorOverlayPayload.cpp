/*
 * Reads and writes the colour overlay's body as blend options followed by the colour; the unnamed
 * form argument is ignored because both forms are read alike.
 */
#include "filters/effects/Effect_ColorOverlay.h"
#include "filters/effects/payloads/EffectPayloads.h"
#include "formats/native/OrvexPayloads.h"

namespace Orvex::Document::Payloads {

void readColorOverlay(BaseReadWrite& block, LayerEffect& effect, int)
{
    ColorOverlay::EffectParams& p = static_cast<ColorOverlay&>(effect).params;
    p.combiner = readEffectCombiner(block);
    p.colour = FileFormat::ReadColorRecord(block);
}

qint64 writeColorOverlay(BaseReadWrite& stream, const LayerEffect& effect)
{
    const ColorOverlay::EffectParams& p = static_cast<const ColorOverlay&>(effect).params;
    // Kept as a separate statement so that the combiner is written before the colour; inside one
    // sum the order of the two calls would be unspecified.
    const qint64 n = writeEffectCombiner(stream, p.combiner.get());
    return n + FileFormat::WriteColorRecord(stream, p.colour);
}

} // namespace Orvex::Document::Payloads
