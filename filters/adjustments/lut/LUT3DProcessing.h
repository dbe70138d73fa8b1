#pragma once
// LUT3DProcessing<T>: red, green and blue of one sample type (uint8_t, uint16_t, float, double)
// through a 3D LUT table, tile by tile over the rectangles of a region: samples to 0..1, mapped,
// and stored back (integers rounded half away from zero and clamped, floats and doubles clamped
// to 0..1 with a NaN kept). All three are read before any is written, so source and destination
// may be one plane.
//
// Threads: the table is only read; the per-pixel operation runs on several threads at once.

#include "filters/adjustments/detail/SampleRows.h"
#include "filters/adjustments/lut/LutTable.h"
#include "storage/ChannelId.h"

#include <array>
#include <type_traits>

namespace Orvex::Document {

template <typename T>
class LUT3DProcessing
{
public:
    LUT3DProcessing(const cLUT_1D3_3D& table, bool trilinear) : table_(table), trilinear_(trilinear) {}

    void run(DataStorage::PixelPlane& destination, const DataStorage::PixelPlane& source, const RectRegion& region,
             DataStorage::ProgressData* progress) const
    {
        using DataStorage::ChannelId;
        detail::processRows<T, 3>(destination, source, region, {ChannelId(2), ChannelId(3), ChannelId(4)}, progress,
                                  [this](std::array<T*, 3>& s, int count) { mapPixels(s, count); });
    }

    // Floats clamped (a NaN passes), integers rounded half away from zero and clamped.
    static T stored(float v)
    {
        if constexpr (std::is_same_v<T, double>)
            return double(detail::storeSample<float>(v));
        else
            return detail::storeSample<T>(std::is_same_v<T, float> ? v : v * detail::sampleTop<T>());
    }

private:
    void mapPixels(std::array<T*, 3>& s, int count) const
    {
        const float top = detail::sampleTop<T>();
        for (int i = 0; i < count; ++i) {
            float px[3] = {float(s[0][i]) / top, float(s[1][i]) / top, float(s[2][i]) / top};
            table_.map(px, px, trilinear_);
            for (size_t c = 0; c < 3; ++c)
                s[c][i] = stored(px[c]);
        }
    }

    const cLUT_1D3_3D& table_;
    bool trilinear_;
};

} // namespace Orvex::Document
