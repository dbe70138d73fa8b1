#pragma once
// ProcessingBrightnessContrast<T>: the brightness/contrast kernel of one sample type (uint8_t,
// uint16_t or float), dst = gain x src + offset clamped to the sample range, run channel by channel
// with runProcessing2. 8- and 16-bit samples use the gain and offset scaled by 2000 and truncated
// (in 64 bits, so values read from settings far outside the panel's range saturate); a float NaN
// stays NaN. Every tile is classified: the identity shares the source tile, a gain of zero or a
// uniform source fills the tile with one value.
//
// Threads: stateless after construction; one run at a time as every kernel.

#include "filters/adjustments/detail/SampleRows.h"
#include "processing/BaseDataProcessing.h"
#include "processing/KernelSupport.h"
#include "storage/ChannelType.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace Orvex::Document {

template <typename T>
class ProcessingBrightnessContrast : public DataStorage::BaseDataProcessing
{
public:
    ProcessingBrightnessContrast(float gain, float offset)
        : gain_(gain), offset_(offset), scaledGain_(scaledByThousands(gain)), scaledOffset_(scaledByThousands(offset))
    {
    }

    int argumentType(int i) const override { return DataStorage::argumentTypeOf(i, {detail::sampleCode<T>(), detail::sampleCode<T>()}); }
    bool classifiesEveryTile() const override { return true; }
    bool processesTilesApart() const override { return true; }

    using BaseDataProcessing::classify;
    int classify(const void* uniform) override
    {
        if (std::fabs(gain_ - 1.0f) <= 1e-6f && std::fabs(offset_) <= 1e-6f)
            return 1;
        // One value for a tile of many only where no sample can be NaN or infinite: those stay
        // what the formula gives them, not the fill of their neighbours.
        return uniform || (std::fabs(gain_) <= 1e-6f && !std::is_same_v<T, float>) ? -1 : 0;
    }

    using BaseDataProcessing::process;
    void process(void* dst, const void* src, const ISize* size, int) override
    {
        DataStorage::forEachElement(*size, [this](T x) { return map(x); }, static_cast<T*>(dst),
                                    static_cast<const T*>(src));
    }

private:
    // v x 2000 truncated, held to 2^46: a 16-bit sample times that still fits 64 bits, and gains
    // far past the panel's keep their offset in step (32 bits would clamp the two apart).
    static constexpr double kScaledMost = 70368744177664.0;
    static int64_t scaledByThousands(float v)
    {
        const double s = double(v) * 2000;
        return s != s ? 0 : int64_t(std::clamp(s, -kScaledMost, kScaledMost));
    }

public:
    // The largest gain or offset the 8- and 16-bit samples take unclamped.
    static constexpr float kIntegerMost = float(kScaledMost / 2000);

    T map(T x) const
    {
        if constexpr (std::is_same_v<T, float>) {
            const float y = gain_ * x + offset_;
            return y > 1.0f ? 1.0f : (y < 0.0f ? 0.0f : y);
        } else {
            constexpr int64_t top = std::is_same_v<T, uint8_t> ? 255 : 65535;
            const int64_t v = (int64_t(x) * scaledGain_ + scaledOffset_) / 2000;
            return T(v < 0 ? 0 : (v > top ? top : v));
        }
    }

    float gain_, offset_;
    int64_t scaledGain_, scaledOffset_;
};

} // namespace Orvex::Document
