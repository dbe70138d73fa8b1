/*
 * Averages each channel over a square window of radius r, counting only the pixels flagged in has.
 * Values and a count channel are summed along the rows, then those sums down the columns, and each
 * total is divided by its count. The cost per pixel therefore does not grow with r. The buffers
 * are members, so a reused object can keep their storage between calls.
 */
#include "restore/engines/core/detail/MaskedBoxMean.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace Orvex {
namespace DataStorage {

namespace {

// Sums of each row's window (the count as the last channel), as running sums along the row.
void rowSums(const std::vector<std::int32_t>& in, int w, int h, int c, int r, std::vector<std::int32_t>& out)
{
    // in and out must be different vectors: row[x - r] is still read after o[x] has been written.
    for (int y = 0; y < h; ++y) {
        const std::int32_t* row = &in[std::size_t(y) * w * c];
        std::int32_t* o = &out[std::size_t(y) * w * c];
        for (int k = 0; k < c; ++k) {
            std::int32_t s = 0;
            for (int x = 0; x <= std::min(w - 1, r); ++x)
                s += row[std::size_t(x) * c + k];
            for (int x = 0; x < w; ++x) {
                o[std::size_t(x) * c + k] = s;
                if (x + r + 1 < w)
                    s += row[std::size_t(x + r + 1) * c + k];
                // With r = 1 and a row 1 2 3 4 5, s starts at 3; after x = 0 it gains 3 to make 6,
                // and after x = 1 it gains 4 and loses 1 to make 9. Windows are cut at the ends,
                // not padded.
                if (x - r >= 0)
                    s -= row[std::size_t(x - r) * c + k];
            }
        }
    }
}

// The same down each column, a row at a time.
void columnSums(const std::vector<std::int32_t>& in, int w, int h, int c, int r, std::vector<std::int32_t>& out)
{
    const std::size_t stride = std::size_t(w) * c;
    std::vector<std::int32_t> s(stride, 0);
    const auto add = [&](int y, int sign) {
        const std::int32_t* row = &in[std::size_t(y) * stride];
        for (std::size_t k = 0; k < stride; ++k)
            s[k] += sign * row[k];
    };
    // s starts as the window of row 0, rows 0 to r, cut at the last row.
    for (int y = 0; y <= std::min(h - 1, r); ++y)
        add(y, 1);
    for (int y = 0; y < h; ++y) {
        std::copy(s.begin(), s.end(), out.begin() + std::ptrdiff_t(std::size_t(y) * stride));
        if (y + r + 1 < h)
            add(y + r + 1, 1);
        if (y - r >= 0)
            add(y - r, -1);
    }
}

} // namespace

std::vector<float> maskedBoxMean(const std::vector<std::int32_t>& values, const std::vector<unsigned char>& has, int w,
                                 int h, int channels, int r)
{
    MaskedBoxMean mean;
    return mean(values, has, w, h, channels, r);
}

const std::vector<float>& MaskedBoxMean::operator()(const std::vector<std::int32_t>& values,
                                                    const std::vector<unsigned char>& has, int w, int h, int channels,
                                                    int r)
{
    const std::size_t n = std::size_t(std::max(0, w)) * std::size_t(std::max(0, h));
    // The returned reference is to this member, so the next call overwrites the result.
    m_mean.assign(n * std::size_t(std::max(0, channels)), 0.f);
    if (n == 0 || channels <= 0)
        return m_mean;
    // Integer running sums: exact, and the same whatever the order.
    const int c = channels + 1;
    // Cleared because pixels without a value are skipped below and must add 0 to both sums and
    // count; the scratch needs no clearing, as rowSums writes every element.
    m_sums.assign(n * c, 0);
    m_scratch.resize(n * c);
    for (std::size_t i = 0; i < n; ++i)
        if (has[i]) {
            for (int k = 0; k < channels; ++k)
                m_sums[i * c + k] = values[i * channels + k];
            m_sums[i * c + channels] = 1;
        }
    r = std::max(0, r);
    rowSums(m_sums, w, h, c, r, m_scratch);
    columnSums(m_scratch, w, h, c, r, m_sums);
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t count = m_sums[i * c + channels];
        // A window with no flagged pixel keeps the mean 0 assigned above.
        if (count > 0)
            for (int k = 0; k < channels; ++k)
                m_mean[i * channels + k] = float(double(m_sums[i * c + k]) / count);
    }
    return m_mean;
}

} // namespace DataStorage
} // namespace Orvex
