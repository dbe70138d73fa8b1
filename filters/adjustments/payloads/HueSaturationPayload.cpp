// Hue and saturation: the colorize fields (when the block has room for them), then the seven
// ranges of seven floats each.
#include "filters/adjustments/Adjustment_HueSaturation.h"
#include "filters/adjustments/payloads/AdjustmentPayloads.h"

namespace Orvex::Document::Payloads {

namespace {

constexpr float kPi = 3.14159265358979f;

// The colorize fields come first when the block has room for them (212 bytes as written).
constexpr qint64 kHueSaturationWithColorize = 197;

} // namespace

void readHueSaturation(BlockFileStruct& v, Adjustment& a)
{
    Adjustment_HueSaturation::sParams& p = static_cast<Adjustment_HueSaturation&>(a).params;
    if (v.GetSize() >= kHueSaturationWithColorize) {
        p.colorize = v.ReadU32() != 0;
        p.hueColorize = within(v.ReadFloat(), 0.0f, 3.6f, 0.0f);
        p.saturationColorize = within(v.ReadFloat(), 0.0f, 1.0f, 0.25f);
        p.lightnessColorize = within(v.ReadFloat(), -1.0f, 1.0f, 0.0f);
    } else {
        p.colorize = false;
        p.hueColorize = 0;
        p.saturationColorize = 0.25f;
        p.lightnessColorize = 0;
    }
    for (Adjustment_HueSaturation::sRange& r : p.ranges) {
        r.hue = within(v.ReadFloat(), -kPi, kPi, 0.0f);
        r.saturation = within(v.ReadFloat(), -1.0f, 1.0f, 0.0f);
        r.lightness = within(v.ReadFloat(), -1.0f, 1.0f, 0.0f);
        for (float* f : {&r.pH0, &r.pH1, &r.pH2, &r.pH3})
            *f = within(v.ReadFloat(), -2 * kPi, 2 * kPi, *f);
    }
}

qint64 writeHueSaturation(BaseReadWrite& s, const Adjustment& a)
{
    const Adjustment_HueSaturation::sParams& p = static_cast<const Adjustment_HueSaturation&>(a).params;
    qint64 n = s.WriteU32(p.colorize ? 1 : 0);
    for (float f : {p.hueColorize, p.saturationColorize, p.lightnessColorize})
        n += s.WriteFloat(f);
    for (const Adjustment_HueSaturation::sRange& r : p.ranges)
        for (float f : {r.hue, r.saturation, r.lightness, r.pH0, r.pH1, r.pH2, r.pH3})
            n += s.WriteFloat(f);
    return n;
}

} // namespace Orvex::Document::Payloads
