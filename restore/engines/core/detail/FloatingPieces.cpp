/*
 * Finds dark pixels inside a filled hole that no chain of dark pixels links to the dark ones
 * outside it. The image is reduced to luminance, a threshold is taken from the pixels outside the
 * hole, and a flood from the dark ones there leaves the floating pieces unreached. A negative
 * threshold means that no outline can be told, and the search then ends with nothing marked.
 */
#include "restore/engines/core/detail/FloatingPieces.h"

#include "restore/engines/core/detail/GuideFilters.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace Orvex {
namespace DataStorage {

namespace {

// The level below which a pixel is outline: halfway between the darkest paint
// about the hole (its kDarkShare quantile) and the middle of its luminance.
float outlineLevel(const std::vector<float>& lum, const std::uint8_t* hole)
{
    std::vector<float> known;
    for (std::size_t i = 0; i < lum.size(); ++i)
        if (!hole[i])
            known.push_back(lum[i]);
    // A hole that covers the whole field leaves nothing to take a level from.
    if (known.empty())
        return -1.0f;
    const auto at = [&](double q) {
        // With 1000 known pixels, q = 0.02 picks index 20. The reordering by nth_element does no
        // harm, as only the values matter.
        const std::size_t k = std::min(known.size() - 1, std::size_t(q * double(known.size())));
        std::nth_element(known.begin(), known.begin() + std::ptrdiff_t(k), known.end());
        return known[k];
    };
    const float darkest = at(FloatingPieces::kDarkShare), middle = at(0.5);
    // Darkest 20 and middle 120 give 70; 100 and 130 lie only 30 apart and give -1.
    return middle - darkest < FloatingPieces::kLeastSpread ? -1.0f : 0.5f * (darkest + middle);
}

// 1 for the outline pixels joined to outline outside the hole, 8-connected.
std::vector<std::uint8_t> joinedToOutside(const std::vector<float>& lum, const std::uint8_t* hole, float level, int w,
                                          int h)
{
    const std::size_t n = lum.size();
    std::vector<std::uint8_t> reached(n, 0);
    std::vector<std::size_t> stack;
    for (std::size_t i = 0; i < n; ++i)
        if (!hole[i] && lum[i] < level) {
            // Marked when pushed, so that no pixel enters the stack twice.
            reached[i] = 1;
            stack.push_back(i);
        }
    while (!stack.empty()) {
        const std::size_t i = stack.back();
        stack.pop_back();
        const int x = int(i % std::size_t(w)), y = int(i / std::size_t(w));
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= w || ny >= h)
                    continue;
                const std::size_t j = std::size_t(ny) * std::size_t(w) + std::size_t(nx);
                // The hole is not tested here: a line may run into it and out again and still
                // count as joined.
                if (!reached[j] && lum[j] < level) {
                    reached[j] = 1;
                    stack.push_back(j);
                }
            }
    }
    return reached;
}

} // namespace

long long FloatingPieces::find(const std::uint8_t* image, bool grey, const std::uint8_t* hole, int w, int h,
                               std::vector<std::uint8_t>& pieces)
{
    const std::size_t n = std::size_t(w) * std::size_t(h);
    // Sized and cleared before the early return, so the caller gets w * h zeros even then.
    pieces.assign(n, 0);
    std::vector<float> lum(n);
    for (std::size_t i = 0; i < n; ++i)
        lum[i] = rgb8Luminance(image + i * 3, grey);
    const float level = outlineLevel(lum, hole);
    if (level < 0)
        return 0;
    const std::vector<std::uint8_t> reached = joinedToOutside(lum, hole, level, w, h);
    const auto floating = [&](std::size_t i) { return hole[i] && lum[i] < level && !reached[i]; };
    long long marked = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
            if (!hole[i])
                continue;
            bool near = false;
            // Looks from each hole pixel for a piece nearby instead of spreading marks, so growth
            // cannot feed on itself: one lone pixel marks at most 5 x 5.
            for (int dy = -kGrow; dy <= kGrow && !near; ++dy)
                for (int dx = -kGrow; dx <= kGrow && !near; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    near = nx >= 0 && ny >= 0 && nx < w && ny < h &&
                           floating(std::size_t(ny) * std::size_t(w) + std::size_t(nx));
                }
            pieces[i] = near ? 1 : 0;
            marked += near ? 1 : 0;
        }
    return marked;
}

} // namespace DataStorage
} // namespace Orvex
