/*
 * Ties the settings keys of the inner glow to the members of its parameters through one record,
 * which comparing, saving and loading go through, so a setting added only to the struct would be
 * neither stored nor compared. The drawing is inherited from GlowEffectOf, which works on a scaled
 * copy of the parameters.
 */
#include "filters/effects/Effect_InnerGlow.h"

#include "document/compositing/BlendModes.h"
#include "filters/effects/EffectRecord.h"

#include <QColor>

namespace Orvex::Document {

using namespace DataStorage;

InnerGlowParams::InnerGlowParams() : combiner(effectCombiner(ModeNormal, 0.35f)), colour(QColor(Qt::white)) {}

namespace {
const auto kRecord = effectRecord<InnerGlowParams>("InnerGlow", "GlowColor",
                                                numberField("Range", &InnerGlowParams::range, &repairedRange),
                                                numberField("Choke", &InnerGlowParams::choke),
                                                numberField("Size", &InnerGlowParams::size));
} // namespace

bool InnerGlowParams::operator==(const InnerGlowParams& o) const
{
    return kRecord.same(*this, o);
}

// Only size is in pixels; choke and range are shares, so they stay the same at every view scale.
void InnerGlowParams::scale(float factor)
{
    size = scaleEffectPixels(size, factor, 250);
}

void InnerGlow::SaveSettings(SettingsGroupRW& group) const
{
    kRecord.save(group, IsDisabled(), params);
}

void InnerGlow::LoadSettings(const SettingsGroupRO& group)
{
    SetDisabled(kRecord.load(group, params));
}

} // namespace Orvex::Document
