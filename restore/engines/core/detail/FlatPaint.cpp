/*
 * Tallies the luminance steps between adjacent content pixels around a box, then judges from the
 * hard and soft counts whether the area is flat paint.
 */
#include "restore/engines/core/detail/FlatPaint.h"

#include "restore/engines/core/detail/GuideFilters.h"

#include <algorithm>
#include <cmath>

namespace Orvex {
namespace DataStorage {

namespace {

void countStep(PaintSteps& s, float step)
{
    // Steps below kSoftStep still count here, as they dilute the share of hard ones.
    ++s.pixels;
    if (step >= FlatPaint::kHardStep)
        ++s.hard;
    else if (step >= FlatPaint::kSoftStep)
        ++s.soft;
}

} // namespace

PaintSteps FlatPaint::steps(const std::uint8_t* image, bool grey, const std::uint8_t* content, int w, int h,
                            const HoleBox& box, int margin)
{
    PaintSteps s;
    if (box.isEmpty())
        return s;
    const int x0 = std::max(0, box.xMin - margin), x1 = std::min(w - 1, box.xMax + margin);
    const int y0 = std::max(0, box.yMin - margin), y1 = std::min(h - 1, box.yMax + margin);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
            if (!content[i])
                continue;
            const float l = rgb8Luminance(image + i * 3, grey);
            // Looking only right and down counts each pair once: a full 2 x 2 block gives 4 pairs.
            if (x < x1 && content[i + 1])
                countStep(s, std::fabs(rgb8Luminance(image + (i + 1) * 3, grey) - l));
            if (y < y1 && content[i + std::size_t(w)])
                countStep(s, std::fabs(rgb8Luminance(image + (i + std::size_t(w)) * 3, grey) - l));
        }
    return s;
}

bool FlatPaint::isFlat(const PaintSteps& s)
{
    // Without pairs both comparisons below would read 0 >= 0 and pass.
    if (s.pixels == 0)
        return false;
    // With 1000 pairs, 10 hard steps clear the share, but 6 soft ones fail the second test, as 10
    // < 12.
    return double(s.hard) >= kLeastHard * double(s.pixels) && double(s.hard) >= kHardOverSoft * double(s.soft);
}

} // namespace DataStorage
} // namespace Orvex
