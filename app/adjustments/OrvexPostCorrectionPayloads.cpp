/*
 * Connects three adjustments to the native file format by registering, for each adjustment type, a
 * function that creates it, one that reads its parameters from a block and one that writes them.
 * RegisterPostCorrectionPayloads does this once per process, however often and from whichever
 * thread it is called. The readers pass their numbers through within, so the adjustments receive
 * finite values inside fixed limits.
 */
#include "app/adjustments/OrvexPostCorrectionPayloads.h"

#include "app/adjustments/Adjustment_BlackAndWhite.h"
#include "app/adjustments/Adjustment_BrightnessContrast.h"
#include "app/adjustments/Adjustment_HueSaturation.h"
#include "formats/native/OrvexPayloads.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace Orvex::Document {

using namespace FileFormat;

namespace {

// A stored value within what the panels give (a damaged file must not reach the kernels' integer
// arithmetic with a giant or a NaN); anything else becomes the fallback.
template <class F>
F within(F v, F low, F high, F fallback)
{
    // Infinities count as damage and give the fallback, not the nearest limit: with limits of -100
    // and 100, 150 becomes 100 but infinity becomes the fallback. All four arguments must have one
    // type, or F cannot be deduced.
    return std::isfinite(v) ? std::min(high, std::max(low, v)) : fallback;
}

constexpr float kPi = 3.14159265358979f;

// The colorize fields come first when the block has room for them (212 bytes as written).
constexpr qint64 kHueSaturationWithColorize = 197;

void readHueSaturation(BlockFileStruct& v, Adjustment& a)
{
    // The cast is unchecked and relies on the registration below, which pairs this reader with the
    // type that hs.create makes.
    Adjustment_HueSaturation::sParams& p = static_cast<Adjustment_HueSaturation&>(a).params;
    // The seven ranges alone take 7 * 7 * 4 = 196 bytes, so a larger block must start with the
    // colorize fields. Taking the wrong branch would shift all the floats that follow.
    if (v.GetSize() >= kHueSaturationWithColorize) {
        p.colorize = v.ReadU32() != 0;
        // Stored in hundredths of a degree: 3.6 is the full 360.
        p.hueColorize = within(v.ReadFloat(), 0.0f, 3.6f, 0.0f);
        p.saturationColorize = within(v.ReadFloat(), 0.0f, 1.0f, 0.25f);
        p.lightnessColorize = within(v.ReadFloat(), -1.0f, 1.0f, 0.0f);
    } else {
        // Set outright, so that values params held before do not survive a block without these
        // fields.
        p.colorize = false;
        p.hueColorize = 0;
        p.saturationColorize = 0.25f;
        p.lightnessColorize = 0;
    }
    for (Adjustment_HueSaturation::sRange& r : p.ranges) {
        r.hue = within(v.ReadFloat(), -kPi, kPi, 0.0f);
        // The limit of 1 also keeps the exponent 1.05 - saturation in the pixel code positive.
        r.saturation = within(v.ReadFloat(), -1.0f, 1.0f, 0.0f);
        r.lightness = within(v.ReadFloat(), -1.0f, 1.0f, 0.0f);
        // A bound that is not finite keeps the value it has, which in a newly created adjustment
        // is the default from initParams.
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
    // The fields carry no tags, so this order must match readHueSaturation exactly.
    for (const Adjustment_HueSaturation::sRange& r : p.ranges)
        for (float f : {r.hue, r.saturation, r.lightness, r.pH0, r.pH1, r.pH2, r.pH3})
            n += s.WriteFloat(f);
    return n;
}

void readBlackAndWhite(BlockFileStruct& v, Adjustment& a)
{
    Adjustment_BlackAndWhite::sParams& p = static_cast<Adjustment_BlackAndWhite&>(a).params;
    p.coloration = within(v.ReadFloat(), -100.0f, 100.0f, 0.0f);
    p.hue = within(v.ReadFloat(), -100.0f, 100.0f, 0.0f);
    p.saturation = within(v.ReadFloat(), -100.0f, 100.0f, 0.0f);
    // The weights' fallback is 0.5, unlike the 0 of the three fields before them.
    for (float& w : p.weights)
        w = within(v.ReadFloat(), -100.0f, 100.0f, 0.5f);
}

qint64 writeBlackAndWhite(BaseReadWrite& s, const Adjustment& a)
{
    const Adjustment_BlackAndWhite::sParams& p = static_cast<const Adjustment_BlackAndWhite&>(a).params;
    qint64 n = s.WriteFloat(p.coloration);
    n += s.WriteFloat(p.hue);
    n += s.WriteFloat(p.saturation);
    // Writes as many floats as p.weights has elements, and readBlackAndWhite reads as many, so
    // resizing the array changes the block's layout.
    for (float w : p.weights)
        n += s.WriteFloat(w);
    return n;
}

} // namespace

void RegisterPostCorrectionPayloads()
{
    static std::once_flag once;
    std::call_once(once, [] {
        OrvexAdjustmentPayload bc;
        bc.create = [] { return new Adjustment_BrightnessContrast(); };
        bc.read = [](BlockFileStruct& v, Adjustment& a) {
            auto& b = static_cast<Adjustment_BrightnessContrast&>(a);
            b.brightness = within(v.ReadDouble(), -100.0, 100.0, 0.0);
            b.contrast = within(v.ReadDouble(), -100.0, 100.0, 0.0);
        };
        bc.write = [](BaseReadWrite& s, const Adjustment& a) {
            const auto& b = static_cast<const Adjustment_BrightnessContrast&>(a);
            return s.WriteDouble(b.brightness) + s.WriteDouble(b.contrast);
        };
        // The temporary adjustment exists only to be asked for its type, the key under which the
        // three functions are registered.
        RegisterOrvexAdjustment(Adjustment_BrightnessContrast().GetAdjustmentType(), bc);

        OrvexAdjustmentPayload hs;
        hs.create = [] { return new Adjustment_HueSaturation(); };
        hs.read = readHueSaturation;
        hs.write = writeHueSaturation;
        RegisterOrvexAdjustment(Adjustment_HueSaturation().GetAdjustmentType(), hs);

        OrvexAdjustmentPayload bw;
        bw.create = [] { return new Adjustment_BlackAndWhite(); };
        bw.read = readBlackAndWhite;
        bw.write = writeBlackAndWhite;
        RegisterOrvexAdjustment(Adjustment_BlackAndWhite().GetAdjustmentType(), bw);
    });
}

} // namespace Orvex::Document
