#pragma once
// CfaPattern: the colour code of each sensor cell, read from a pattern of 4 x 4, 6 x 6 or 8 x 2
// cells repeated over the sensor; and the level estimates the readers take from per-colour
// histograms (bin index = sample value).

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Raw {

struct CameraSensor;

class CfaPattern
{
public:
    // Cells past the given bytes read as 255 (no colour), so a lookup never leaves the pattern.
    CfaPattern(const uint8_t* bytes, size_t count);
    template <size_t N>
    explicit CfaPattern(const std::array<uint8_t, N>& bytes) : CfaPattern(bytes.data(), N)
    {
    }
    CfaPattern(const CfaPattern& other) : CfaPattern(other.m_bytes.data(), other.m_bytes.size()) {}
    CfaPattern& operator=(const CfaPattern& other)
    {
        m_bytes = other.m_bytes;
        m_data = m_bytes.data();
        return *this;
    }

    // Negative positions taken as uint32 still land on their cell for the 4 x 4 and 8 x 2 repeats.
    uint8_t colorAt4x4(uint32_t column, uint32_t row) const { return m_data[row % 4 * 4 + column % 4]; }
    uint8_t colorAt6x6(uint32_t column, uint32_t row) const { return m_data[row % 6 * 6 + column % 6]; }
    uint8_t colorAt8x2(uint32_t column, uint32_t row) const { return m_data[row % 8 * 2 + column % 2]; }

private:
    std::vector<uint8_t> m_bytes;
    const uint8_t* m_data;
};

// The record's 8 x 2 pattern as seen from its top and left margins (the first cell read).
void ShiftCfaPattern(CameraSensor& sensor);

// The first bin at which the count from bin 0 reaches 1/256 of total; 0 when none does.
uint32_t HistogramLowQuantile(const std::vector<int32_t>& histogram, int64_t total);

// Per colour (at most four), the upper 1/256 quantile of its histogram less its black level,
// relative to the largest of them. A difference below 0 counts as 0; with no positive difference
// every colour gets 1.
std::vector<double> AutoNeutralFromHistograms(const std::vector<std::vector<int32_t>>& histograms,
                                              const std::vector<uint16_t>& blackLevels);

}  // namespace Raw
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
