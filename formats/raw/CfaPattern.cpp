/*
 * Handles colour-pattern tables and the histogram statistics behind an automatic neutral. The
 * quantile helpers find the bins that cut off 1/256 of the counts at either end, and
 * AutoNeutralFromHistograms turns the high ones into relative colour levels. ShiftCfaPattern
 * rewrites a sensor's table to start at its margins.
 */
#include "formats/raw/detail/CfaPattern.h"

#include "formats/raw/detail/CameraSensor.h"

#include <algorithm>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Raw {

namespace {

constexpr size_t kLargestPattern = 36;

// The bin walking down from the top at which the count reaches 1/256 of the total.
int64_t HistogramHighQuantile(const std::vector<int32_t>& h)
{
    int64_t total = 0;
    for (int32_t n : h)
        total += std::max(n, 0);
    if (total == 0 || h.size() <= 2)
        return 0;
    int64_t sum = 0;
    // The walk never picks bins 0 and 1, and stopping at 2 keeps the unsigned index from wrapping.
    // With a total of 2560 it ends once 10 counts are seen.
    for (size_t i = h.size() - 1; i >= 2; --i) {
        sum += std::max(h[i], 0);
        if (256 * sum >= total)
            return int64_t(i);
    }
    return int64_t(h.size() - 1);
}

}  // namespace

CfaPattern::CfaPattern(const uint8_t* bytes, size_t count)
    : m_bytes(std::max(count, kLargestPattern), uint8_t(255))
{
    std::copy_n(bytes, count, m_bytes.begin());
    m_data = m_bytes.data();
}

void ShiftCfaPattern(CameraSensor& sensor)
{
    // The old table is read while the new one is built: with left 1 an RG row becomes GR. The
    // margins are kept, so a second call would shift again.
    const CfaPattern old(sensor.cfa);
    const uint32_t top = uint32_t(std::max(sensor.topMargin, 0)), left = uint32_t(std::max(sensor.leftMargin, 0));
    std::array<uint8_t, 16> shifted{};
    for (uint32_t r = 0; r < 8; ++r)
        for (uint32_t c = 0; c < 2; ++c)
            shifted[r * 2 + c] = old.colorAt8x2(c + left, r + top);
    sensor.cfa = shifted;
}

uint32_t HistogramLowQuantile(const std::vector<int32_t>& histogram, int64_t total)
{
    int64_t sum = 0;
    for (size_t i = 0; i < histogram.size(); ++i) {
        sum += std::max(histogram[i], 0);
        if (256 * sum >= total)
            return uint32_t(i);
    }
    return 0;
}

std::vector<double> AutoNeutralFromHistograms(const std::vector<std::vector<int32_t>>& histograms,
                                              const std::vector<uint16_t>& blackLevels)
{
    const size_t colours = std::min<size_t>(histograms.size(), 4);
    std::vector<double> v(colours);
    double largest = 0;
    for (size_t i = 0; i < colours; ++i) {
        const int64_t black = i < blackLevels.size() ? blackLevels[i] : 0;
        v[i] = double(std::max<int64_t>(HistogramHighQuantile(histograms[i]) - black, 0));
        largest = std::max(largest, v[i]);
    }
    // High bins 1100, 2100, 1600 over black 100 give 0.5, 1, 0.75; when no level is above black,
    // each colour gets 1.0.
    for (double& x : v)
        x = largest > 0 ? x / largest : 1.0;
    return v;
}

}  // namespace Raw
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
