#pragma once

#include "restore/engines/core/detail/FillOrder.h"

#include <cstdint>

// Whether the ground about a hole is flat paint (sprayed letters, signs,
// drawings): a few flat colours met by hard outlines, with next to no steps in
// between. Photos step softly across their edges and carry texture.

namespace Orvex {
namespace DataStorage {

struct PaintSteps
{
    long long pixels = 0; // pairs of neighbours looked at
    long long hard = 0;   // steps of the luminance of at least kHardStep
    long long soft = 0;   // steps of at least kSoftStep, below kHardStep
};

class FlatPaint
{
public:
    static constexpr float kHardStep = 48.0f;
    static constexpr float kSoftStep = 14.0f;
    // Flat paint: at least this share of hard steps, and this many times more
    // hard than soft ones.
    static constexpr double kLeastHard = 0.005;
    static constexpr double kHardOverSoft = 2.0;

    // The steps between known neighbours (content non-zero) within margin of box,
    // over a w x h field of three bytes a pixel.
    static PaintSteps steps(const std::uint8_t* image, bool grey, const std::uint8_t* content, int w, int h,
                            const HoleBox& box, int margin);
    static bool isFlat(const PaintSteps& s);
};

} // namespace DataStorage
} // namespace Orvex
