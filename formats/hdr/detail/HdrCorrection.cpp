/*
 * Works out a tone curve from the histogram of decoded samples and runs it over the colour
 * channels. ComputeHdrCorrection trims both ends of the distribution and picks an exponent;
 * ApplyHdrCorrection then passes these parameters to a kernel that works tile by tile.
 */
#include "formats/hdr/detail/HdrCorrection.h"

#include "processing/ProcessingRunner.h"
#include "storage/ChannelId.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {

using namespace DataStorage;

HdrCorrectionParams ComputeHdrCorrection(const HdrHistogram& histogram, qint64 samples)
{
    HdrCorrectionParams p;
    if (histogram.counts.size() < 2 || samples <= 0)
        return p;
    // The map has no order, and both walks below need the values sorted.
    std::vector<std::pair<float, qint64>> values(histogram.counts.begin(), histogram.counts.end());
    std::sort(values.begin(), values.end());
    const double mean = histogram.sum / double(samples);
    float lower = values.front().first;
    qint64 total = 0;
    // The walk stops at the value where the running count reaches 1/128 of the samples, or at the
    // first value not below the mean. With 1280 samples it stops once 10 are counted.
    for (const auto& [v, n] : values) {
        lower = v;
        if (double(v) >= mean)
            break;
        total += n;
        if (total * 128 >= samples)
            break;
    }
    float upper = values.back().first;
    total = 0;
    for (auto it = values.rbegin(); it != values.rend(); ++it) {
        upper = it->first;
        if (double(upper) <= mean)
            break;
        total += it->second;
        if (total * 128 >= samples)
            break;
    }
    p.apply = true;
    // Bounds that meet (fewer than 1/128 of the samples off one dominant value, as in a starfield)
    // leave no range to stretch: the samples are only clamped into 0..1, since values above 1
    // would wrap when the plane is shown in 8 bits.
    if (!(upper > lower))
        return p;
    double weighted = 0;
    qint64 inside = 0;
    for (const auto& [v, n] : values)
        if (v >= lower && v <= upper) {
            weighted += double(v) * double(n);
            inside += n;
        }
    const double mid = inside > 0 ? weighted / double(inside) : mean;
    p.lower = lower;
    p.range = upper - lower;
    // Solves ((mid - lower) / range)^exponent = 0.5. With range 4 and mid 1 above lower, ln 2 / ln
    // 4 = 0.5, and 0.25^0.5 is 0.5.
    p.exponent = mid - lower > 0 ? float(std::log(2.0) / std::log(double(p.range) / (mid - lower))) : 1.0f;
    // A mid at the top of the range makes the logarithm 0 and the quotient infinite; the curve
    // then stays linear.
    if (!std::isfinite(p.exponent))
        p.exponent = 1.0f;
    return p;
}

int HdrCorrection::argumentType(int) const
{
    return ChannelF32;
}

float HdrCorrection::Apply(float x) const
{
    // The range is above 0 here: either upper exceeded lower or the default 1 stands. With the
    // default parameters this is a plain clamp into 0..1.
    const float t = std::min(std::max(x - m_p.lower, 0.0f) / m_p.range, 1.0f);
    return std::pow(t, m_p.exponent);
}

void HdrCorrection::process(void* dst, const void* src, const ISize* size, int)
{
    auto* d = static_cast<float*>(dst);
    const auto* s = static_cast<const float*>(src);
    // Rows lie 64 floats apart in the buffer even when size->width is smaller.
    for (int y = 0; y < size->height; ++y)
        for (int x = 0; x < size->width; ++x)
            d[y * 64 + x] = Apply(s[y * 64 + x]);
}

void ApplyHdrCorrection(PixelPlane& plane, const HdrCorrectionParams& p)
{
    if (!p.apply)
        return;
    HdrCorrection kernel(p);
    for (ChannelId id : {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue}) {
        if (!plane.hasChannel(id))
            continue;
        DataChannel* c = plane.channelRW(id);
        ProcessingTarget t;
        t.channel = c;
        t.area = RectRegion(plane.rect());
        // Source and target are the same channel, which works because each result depends on its
        // own sample alone.
        runProcessing2(kernel, t, ProcessingSource{c, IPoint(0, 0)});
    }
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
