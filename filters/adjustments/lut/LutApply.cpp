#include "filters/adjustments/lut/LutApply.h"

#include "filters/adjustments/detail/ChannelMap.h"

namespace Orvex::Document {

using namespace DataStorage;

namespace {

// Floats clamped (a NaN passes), integers rounded half away from zero and clamped.
template <typename T>
T stored(float v)
{
    return detail::storeSample<T>(std::is_same_v<T, float> ? v : v * detail::sampleTop<T>());
}

} // namespace

void applyLutTable(PixelPlane& destination, const PixelPlane& source, const RectRegion& region,
                   const cLUT_1D3_3D& table, bool trilinear)
{
    detail::forSampleType(destination.channelType(0), [&](auto sample) {
        using T = decltype(sample);
        const float top = detail::sampleTop<T>();
        detail::processRows<T, 3>(destination, source, region, {ChannelId(2), ChannelId(3), ChannelId(4)},
                                  [&](std::array<T*, 3>& s, int count) {
                                      for (int i = 0; i < count; ++i) {
                                          float px[3] = {float(s[0][i]) / top, float(s[1][i]) / top,
                                                         float(s[2][i]) / top};
                                          table.map(px, px, trilinear);
                                          for (int c = 0; c < 3; ++c)
                                              s[size_t(c)][i] = stored<T>(px[c]);
                                      }
                                  });
    });
}

} // namespace Orvex::Document
