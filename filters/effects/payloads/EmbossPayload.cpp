/*
 * Stores the body shared by the emboss effects. Form 2 holds a combiner each for highlight and
 * shadow; the older layout holds one combiner and gives both opacities as percentages. The writer
 * produces the form 2 layout only.
 */
#include "filters/effects/Effect_BaseEmboss.h"
#include "filters/effects/payloads/EffectPayloads.h"
#include "formats/native/OrvexPayloads.h"

#include <cmath>

namespace Orvex::Document::Payloads {

namespace {

void readEmbossBody(BaseReadWrite& block, BaseEmboss::EffectParams& p)
{
    p.size = readEffectInt(block, 1, 250);
    p.smooth = readEffectInt(block, 0, 50);
    p.angle = readEffectInt(block, -360, 360);
    p.altitude = readEffectInt(block, 0, 90);
    p.depth = readEffectInt(block, 1, 1000);
    p.border = readEffectInt(block, 0, 100);
    p.gradient = readEffectInt(block, 0, 100);
}

// Stored 1 to 3 become 0 to 2. Any other byte, including the 0 written for a position out of
// range, leaves the current position as it is.
void readPosition(BaseReadWrite& block, BaseEmboss::EffectParams& p)
{
    const quint8 v = block.ReadU8();
    if (v >= 1 && v <= 3)
        p.position = v - 1;
}

} // namespace

void readEmboss(BaseReadWrite& block, LayerEffect& effect, int form)
{
    BaseEmboss::EffectParams& p = static_cast<BaseEmboss&>(effect).params;
    p.HighlightCombiner = readEffectCombiner(block);
    if (form >= 2) {
        p.ShadowCombiner = readEffectCombiner(block);
        p.highlightColor = FileFormat::ReadColorRecord(block);
        p.shadowColor = FileFormat::ReadColorRecord(block);
        readEmbossBody(block, p);
        p.isUp = block.ReadU8() != 0;
        readPosition(block, p);
        return;
    }
    p.highlightColor = FileFormat::ReadColorRecord(block);
    p.shadowColor = FileFormat::ReadColorRecord(block);
    // The percentage replaces the opacity just read with the combiner: 75 gives 0.75, and 140 is
    // limited to 100 and gives 1.
    const float highlight = float(readEffectInt(block, 0, 100)) / 100.0f;
    const float shadow = float(readEffectInt(block, 0, 100)) / 100.0f;
    p.HighlightCombiner->SetOpacity(highlight);
    // The older form stores no shadow mode, so the effect's present combiner supplies it and must
    // not be null. Working on a copy keeps the new opacity away from anything else that holds the
    // old combiner.
    LayerCombiner::ptr_t s(new LayerCombiner(*p.ShadowCombiner));
    s->SetOpacity(shadow);
    p.ShadowCombiner = s;
    // From here both forms agree except for isUp, which the older one lacks and which therefore
    // keeps its value.
    readEmbossBody(block, p);
    readPosition(block, p);
}

qint64 writeEmboss(BaseReadWrite& stream, const LayerEffect& effect)
{
    const BaseEmboss::EffectParams& p = static_cast<const BaseEmboss&>(effect).params;
    qint64 n = writeEffectCombiner(stream, p.HighlightCombiner.get());
    n += writeEffectCombiner(stream, p.ShadowCombiner.get());
    n += FileFormat::WriteColorRecord(stream, p.highlightColor);
    n += FileFormat::WriteColorRecord(stream, p.shadowColor);
    // The order must match readEmbossBody, since the seven values carry no tags. A negative angle
    // survives the cast to quint32 because readEffectInt turns it back.
    for (int v : {p.size, p.smooth, p.angle, p.altitude, p.depth, p.border, p.gradient})
        n += stream.WriteU32(quint32(v));
    n += stream.WriteU8(p.isUp ? 1 : 0);
    return n + stream.WriteU8(quint8(p.position >= 0 && p.position <= 2 ? p.position + 1 : 0));
}

} // namespace Orvex::Document::Payloads
