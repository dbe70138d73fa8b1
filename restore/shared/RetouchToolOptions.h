#pragma once

// The option values of the three restoring tools (Linear Retouch, Spot Remover, Patch Tool).
//
// The retouching filter keeps the values its panel last stored and hands each queued job a copy
// of the whole record, so a job runs with the values of the moment it was queued however the
// panel changes them meanwhile. Each integer option's default and range are declared once here:
// the panel's widgets and sanitized() both take them from these constants.

namespace Orvex {
namespace Document {
namespace Filters {

struct ToolOptionRange
{
    int minimum;
    int value; // the default
    int maximum;

    constexpr int clamp(int v) const { return v < minimum ? minimum : v > maximum ? maximum : v; }
};

constexpr ToolOptionRange kLineZoneRange{1, 4, 12};    // "Zone of Influence"
constexpr ToolOptionRange kLineRadiusRange{1, 2, 5};   // "Radius"
constexpr ToolOptionRange kSpotSizeRange{7, 30, 100};  // "Tool Size"
constexpr ToolOptionRange kPatchSizeRange{1, 16, 300}; // "Patch Size"
constexpr bool kLineGradientDefault = true;            // "Gradient"
constexpr bool kSpotEllipseDefault = true;             // "Is Ellipse"

struct RetouchToolOptions
{
    bool gradient = kLineGradientDefault;  // Linear Retouch fills each run from both ends and blends
    int zone = kLineZoneRange.value;       // Linear Retouch patch half-size
    int radius = kLineRadiusRange.value;   // Linear Retouch search half-window (gradient on)
    int spotSize = kSpotSizeRange.value;   // Spot Remover spot diameter
    bool spotEllipse = kSpotEllipseDefault; // Spot Remover heals the disc only
    int patchSize = kPatchSizeRange.value; // Patch Tool square half-size
    bool flipHorizontal = false;           // "Horizontal Flip": Patch Tool mirrors the source left to right
    bool flipVertical = false;             // "Vertical Flip": Patch Tool mirrors the source top to bottom

    // The values clamped into the panel's ranges: values set outside the panel must not turn
    // into empty patches or unbounded work.
    RetouchToolOptions sanitized() const;

    bool operator==(const RetouchToolOptions& o) const
    {
        return gradient == o.gradient && zone == o.zone && radius == o.radius && spotSize == o.spotSize &&
               spotEllipse == o.spotEllipse && patchSize == o.patchSize && flipHorizontal == o.flipHorizontal &&
               flipVertical == o.flipVertical;
    }
    bool operator!=(const RetouchToolOptions& o) const { return !(*this == o); }
};

} // namespace Filters
} // namespace Document
} // namespace Orvex
