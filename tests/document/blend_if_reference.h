#pragma once
// The "Blend If" weights written from their formulas, floor by floor: the tested value of a pixel
// (grey or L, the RGB luma, the CMYK luma) and the transparency after one range, in stored units
// for 8-bit and 16-bit and as floats for float samples.

#include "document/compositing/LayerCombinerFilter.h"
#include "simd/SampleTypes.h"

#include <cmath>
#include <cstdint>

namespace BlendIfReference {

using Range = Orvex::Document::LayerCombinerFilter::sRange;

// model: 1 grey, 2 RGB, 3 CMYK, 4 Lab; c: unit values of the tested channels.
inline double testedValue(int model, int type, const double* c)
{
    if (type == Orvex::DataStorage::ChannelF32) {
        if (model == 1 || model == 4)
            return float(c[0]);
        if (model == 2)
            return (299.0f * float(c[0]) + 587.0f * float(c[1]) + 114.0f * float(c[2])) / 1000.0f;
        return ((1.0f - float(c[0])) * 299.0f + (1.0f - float(c[1])) * 587.0f + (1.0f - float(c[2])) * 114.0f) /
               1000.0f * (1.0f - float(c[3]));
    }
    const uint64_t F = type == Orvex::DataStorage::ChannelU8 ? 255 : 65535;
    uint64_t v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = uint64_t(std::llround(c[i] * double(F)));
    if (model == 1 || model == 4)
        return double(v[0]);
    if (model == 2)
        return double((299 * v[0] + 587 * v[1] + 114 * v[2]) / 1000);
    const uint64_t t = (F * 1000 - 299 * v[0] - 587 * v[1] - 114 * v[2]) / 1000;
    return double(t * (F - v[3]) / F);
}

// The alpha after one range; alpha and result in stored units (integers) or as a float.
inline double weighed(const Range& r, int type, double v, double alpha)
{
    if (type == Orvex::DataStorage::ChannelF32) {
        const float b0 = r.MinBeg * (1.0f / 255.0f), b1 = r.MinEnd * (1.0f / 255.0f);
        const float b2 = r.MaxBeg * (1.0f / 255.0f), b3 = r.MaxEnd * (1.0f / 255.0f);
        const float fv = float(v), a = float(alpha);
        if (fv < b0 || fv > b3)
            return 0.0;
        if (b0 != b1 && fv <= b1)
            return a * ((fv - b0) / (b1 - b0));
        if (b2 != b3 && fv >= b2)
            return (1.0f - (fv - b2) / (b3 - b2)) * a;
        return a;
    }
    const uint64_t F = type == Orvex::DataStorage::ChannelU8 ? 255 : 65535, scale = type == Orvex::DataStorage::ChannelU8 ? 1 : 257;
    const uint64_t b0 = r.MinBeg * scale, b1 = r.MinEnd * scale, b2 = r.MaxBeg * scale, b3 = r.MaxEnd * scale;
    const uint64_t iv = uint64_t(v), a = uint64_t(alpha);
    if (iv < b0 || iv > b3)
        return 0.0;
    uint64_t w = F;
    if (b0 != b1 && iv <= b1)
        w = (iv - b0) * F / (b1 - b0);
    else if (b2 != b3 && iv >= b2)
        w = F - (iv - b2) * F / (b3 - b2);
    return double((w * a + F / 2) / F);
}

} // namespace BlendIfReference
