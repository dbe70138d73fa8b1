/*
 * Binds the outer glow's settings keys to its parameters in a single record, shared by comparing,
 * saving and loading, so that the three cannot disagree about which fields count. GlowEffectOf
 * does the drawing and calls scale on a copy, at full resolution too, which is how the size limit
 * always applies.
 */
#include "filters/effects/Effect_OuterGlow.h"

#include "document/compositing/BlendModes.h"
#include "filters/effects/EffectRecord.h"

#include <QColor>

namespace Orvex::Document {

using namespace DataStorage;

OuterGlowParams::OuterGlowParams() : combiner(effectCombiner(ModeNormal, 0.35f)), colour(QColor(Qt::white)) {}

namespace {
const auto kRecord = effectRecord<OuterGlowParams>("OuterGlow", "GlowColor",
                                                numberField("Range", &OuterGlowParams::range, &repairedRange),
                                                numberField("Spread", &OuterGlowParams::spread),
                                                numberField("Size", &OuterGlowParams::size));
} // namespace

bool OuterGlowParams::operator==(const OuterGlowParams& o) const
{
    return kRecord.same(*this, o);
}

// Spread and range are shares rather than pixel counts, so only size follows the view.
void OuterGlowParams::scale(float factor)
{
    size = scaleEffectPixels(size, factor, 250);
}

void OuterGlow::SaveSettings(SettingsGroupRW& group) const
{
    kRecord.save(group, IsDisabled(), params);
}

void OuterGlow::LoadSettings(const SettingsGroupRO& group)
{
    SetDisabled(kRecord.load(group, params));
}

} // namespace Orvex::Document
