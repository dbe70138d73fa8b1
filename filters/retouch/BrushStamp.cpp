/*
 * Fills a square of 16-bit coverage values with a hard or soft brush shape. makeSoft and makeHard
 * size and clear the square, derive the shape's geometry, sample the elements, then mirror and
 * measure the result. Element centres are turned into the shape's own axes, so the inside tests
 * work on an unrotated ellipse or rectangle. The order matters: prepare sets the width and height
 * from which geometry takes the centre, and mirrorAndMeasure completes the rows left out for large
 * radii. configure can build again from the stored radii.
 */
#include "filters/retouch/BrushStamp.h"

#include "restore/pens/PenStroke.h"

#include <algorithm>
#include <cmath>

namespace Orvex::Document::Filters {

namespace {

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
int rnd(float v) { return int(v < 0 ? std::ceil(v - 0.5f) : std::floor(v + 0.5f)); }

// Smoothstep falloff, 1 at the core edge, 0 at the rim.
float falloff(float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    return 2 * t * t * t - 3 * t * t + 1;
}

// Rounded, then clamped to the 16-bit range: a coverage of 0.5 is 32767.5 and becomes 32768.
uint16_t toSample(float coverage) { return uint16_t(std::clamp(rnd(coverage * 65535.0f), 0, 65535)); }

} // namespace

// The shape in element units for one radius: r is the long half-axis and minor the short one,
// whichever way aspect lays them. It is valid only for the square's current size and the current
// aspect and angle.
struct BrushStamp::Geometry
{
    float r = 0, minor = 0, u = 1;
    float hx = 0, hy = 0;      // half extents (rectangle)
    float f1x = 0, f1y = 0;    // foci (ellipse)
    float f2x = 0, f2y = 0;
    float sx = 1, sy = 1;      // scales that turn the ellipse into a circle of radius r
    float cx = 0, cy = 0;
    float cosA = 1, sinA = 0;
    bool rotated = false;

    // Turns a point about the centre in place. Both offsets are taken before y and x are
    // overwritten, as each result needs both.
    void rotate(float& x, float& y) const
    {
        if (!rotated)
            return;
        const float dx = x - cx, dy = y - cy;
        y = cosA * dy + sinA * dx + cy;
        x = cosA * dx - sinA * dy + cx;
    }
    // Half the sum of the distances to the foci, which equals r exactly on the ellipse's edge and
    // is smaller inside.
    float focalMean(float x, float y) const
    {
        return (std::hypot(x - f1x, y - f1y) + std::hypot(x - f2x, y - f2y)) * 0.5f;
    }
    // Distance from the centre after the short axis is stretched to r, so the soft rim can be
    // computed as if on a circle.
    float scaledDistance(float x, float y) const
    {
        const float dy = (y - cy) * sy, dx = (x - cx) * sx;
        return std::sqrt(dy * dy + dx * dx);
    }
    // The mean of sample(x, y) over 9 x 9 rotated points inside element (row i, column j).
    template <class Sample>
    float subsampled(int i, int j, Sample sample) const
    {
        float sum = 0;
        for (int a = 0; a < 9; ++a)
            for (int b = 0; b < 9; ++b) {
                float x = float(j) + (float(b) + 0.5f) / 9.0f;
                float y = float(i) + (float(a) + 0.5f) / 9.0f;
                rotate(x, y);
                sum += sample(x, y);
            }
        return sum / 81.0f;
    }
};

BrushStamp::Geometry BrushStamp::geometry(float r) const
{
    Geometry g;
    g.r = r;
    g.minor = aspect <= 1.0f ? aspect * r : r / aspect;
    // Keeps a thin shape at least one element from centre to edge, or r if that is less: r = 10
    // with aspect 0.05 gives 1 instead of 0.5.
    g.minor = std::max(g.minor, std::min(r, 1.0f));
    // u also carries the orientation: r = 40 with aspect 0.5 gives minor 20 and u = 0.5 (wide),
    // aspect 2 gives minor 20 and u = 2 (tall).
    if (r > 0 && g.minor > 0)
        g.u = aspect <= 1.0f ? g.minor / r : r / g.minor;
    g.cx = float(width) * 0.5f;
    g.cy = float(height) * 0.5f;
    // Distance of the foci from the centre: r = 5 and minor = 3 give 4. The max guards the root
    // against a negative rounding error.
    const float c = std::sqrt(std::max(0.0f, r * r - g.minor * g.minor));
    if (g.u <= 1.0f) {
        g.hx = r;
        g.hy = g.minor;
        g.f1x = g.cx - c, g.f2x = g.cx + c, g.f1y = g.f2y = g.cy;
    } else {
        g.hx = g.minor;
        g.hy = r;
        g.f1y = g.cy - c, g.f2y = g.cy + c, g.f1x = g.f2x = g.cx;
    }
    g.sx = std::max(g.u, 1.0f);
    g.sy = g.u < 1.0f ? 1.0f / g.u : 1.0f;
    g.rotated = angle != 0.0f;
    g.cosA = std::cos(angle);
    g.sinA = std::sin(angle);
    return g;
}

void BrushStamp::prepare(float r)
{
    // A rectangle turned by 45 degrees reaches √2 times further along the axes. For r = 10 the
    // side is 24, or 32 for a rotated rectangle.
    const float k = (ellipse || angle == 0.0f) ? 1.0f : 1.4142135f;
    const int side = std::max(4, rnd(2.0f * k * r) + 4);
    width = height = side;
    buffer.resize(size_t(side) * size_t(side));
    // resize keeps old values, and the builders skip elements outside the shape, so the previous
    // stamp would show through without this.
    std::fill(buffer.begin(), buffer.end(), uint16_t(0));
}

void BrushStamp::makeSoft(float inner, float outer)
{
    type = kSoft;
    innerRadius = inner;
    outerRadius = outer;
    const float r = std::max(0.0f, outer);
    prepare(r);
    const Geometry geo = geometry(r);

    float g = r - inner;
    // Half-width of the band around the edge that is averaged over 81 points. With m = 0 no
    // element falls into the band and each gets a single sample. It is chosen from the rim's width
    // before the widening below.
    const float m = (aspect * g <= 10.0f && r >= 1.0f) ? 0.71f : 0.0f;
    // A rim too narrow for a smooth edge is widened inwards: inner = outer = 20 with aspect 1
    // gives g = 2 and a core of 18.
    if (g < 2.0f && aspect * r >= 10.0f)
        g = 2.0f;
    else if (g < 1.0f)
        g = std::min(r, 1.0f);
    const float core = r - g;
    // The limit of 32 must match the one in mirrorAndMeasure. An odd height rounds up so that the
    // middle row is computed here, since the mirroring does not write it.
    const int rows = r > 32.0f ? (height + 1) / 2 : height;

    if (ellipse) {
        const auto sampleCoverage = [&](float s) -> float {
            if (s <= core)
                return 1.0f;
            return g > 0 ? falloff((s - core) / g) : 0.0f;
        };
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < width; ++j) {
                float x = float(j) + 0.5f, y = float(i) + 0.5f;
                geo.rotate(x, y);
                const float q = geo.focalMean(x, y);
                if (q > r + m)
                    continue;
                float coverage = 0;
                if (q > r - m) {
                    coverage = geo.subsampled(i, j, [&](float sx, float sy) {
                        const float s = geo.scaledDistance(sx, sy);
                        return s < r ? sampleCoverage(s) : 0.0f;
                    });
                } else {
                    coverage = sampleCoverage(geo.scaledDistance(x, y));
                }
                buffer[size_t(i) * size_t(width) + size_t(j)] = toSample(coverage);
            }
    } else {
        // Rim width scaled to the short half-axis: r = 40, minor = 20 and g = 10 give w = 5, so
        // the core's half extents are 35 and 15.
        const float w = r > 0 ? g * geo.minor / r : 0.0f;
        const float ix = geo.hx - w, iy = geo.hy - w;
        // Distance outside the core rectangle. Beyond a corner it is the straight distance to that
        // corner, which rounds the soft corners.
        const auto edgeDistance = [&](float x, float y) {
            const float dx = std::fabs(x - geo.cx) - ix, dy = std::fabs(y - geo.cy) - iy;
            if (dx <= 0 && dy <= 0)
                return 0.0f;
            if (dx <= 0)
                return dy;
            if (dy <= 0)
                return dx;
            return std::sqrt(dx * dx + dy * dy);
        };
        const auto distanceCoverage = [&](float d) -> float {
            if (d >= w)
                return 0.0f;
            return d <= 0 ? 1.0f : falloff(d / w);
        };
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < width; ++j) {
                float x = float(j) + 0.5f, y = float(i) + 0.5f;
                geo.rotate(x, y);
                const float ex = std::fabs(x - geo.cx), ey = std::fabs(y - geo.cy);
                if (ex > geo.hx + m || ey > geo.hy + m)
                    continue;
                float coverage = 0;
                if (ex > geo.hx - m || ey > geo.hy - m) {
                    coverage = geo.subsampled(i, j, [&](float sx, float sy) {
                        const float d = edgeDistance(sx, sy);
                        return d < w ? (d <= 0 ? 1.0f : falloff(d / w)) : 0.0f;
                    });
                } else {
                    coverage = distanceCoverage(edgeDistance(x, y));
                }
                buffer[size_t(i) * size_t(width) + size_t(j)] = toSample(coverage);
            }
    }
    mirrorAndMeasure(r);
}

void BrushStamp::makeHard(float radius)
{
    type = kHard;
    innerRadius = outerRadius = radius;
    const float r = std::max(0.0f, radius);
    prepare(r);
    const Geometry geo = geometry(r);
    const int rows = r > 32.0f ? (height + 1) / 2 : height;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < width; ++j) {
            float x = float(j) + 0.5f, y = float(i) + 0.5f;
            geo.rotate(x, y);
            // One test at the element's centre, edge included, so a hard stamp holds only 0 and
            // 65535.
            const bool inside = ellipse ? geo.focalMean(x, y) * 2.0f <= 2.0f * r
                                        : std::fabs(x - geo.cx) <= geo.hx && std::fabs(y - geo.cy) <= geo.hy;
            if (inside)
                buffer[size_t(i) * size_t(width) + size_t(j)] = 65535;
        }
    mirrorAndMeasure(r);
}

void BrushStamp::mirrorAndMeasure(float r)
{
    if (r > 32.0f)
        for (int j = 0; j < height / 2; ++j) {
            // Row and column are both reversed; a plain top-to-bottom flip would be wrong for a
            // rotated shape.
            const uint16_t* src = &buffer[size_t(j) * size_t(width)];
            uint16_t* dst = &buffer[size_t(height - 1 - j) * size_t(width)];
            for (int l = 0; l < width; ++l)
                dst[width - 1 - l] = src[l];
        }
    // The box starts as the single centre element, so an empty mask still measures 1 x 1.
    int x1 = width / 2, x2 = width / 2 + 1, y1 = height / 2, y2 = height / 2 + 1;
    for (int i = 0; i < height; ++i)
        for (int j = 0; j < width; ++j)
            if (buffer[size_t(i) * size_t(width) + size_t(j)] != 0) {
                x1 = std::min(x1, j);
                x2 = std::max(x2, j + 1);
                y1 = std::min(y1, i);
                y2 = std::max(y2, i + 1);
            }
    extentWidth = x2 - x1;
    extentHeight = y2 - y1;
}

// Without rebuild the mask keeps its old shape until the next build. A stamp that was never built
// stays empty even with rebuild.
void BrushStamp::configure(bool isEllipse, float shapeAspect, float shapeAngle, bool rebuild)
{
    ellipse = isEllipse;
    aspect = shapeAspect;
    angle = shapeAngle;
    if (!rebuild)
        return;
    if (type == kHard)
        makeHard(outerRadius);
    else if (type == kSoft)
        makeSoft(innerRadius, outerRadius);
}

void BrushStamp::toPenBrush(PenBrush& brush) const
{
    brush.mode = type == kHard ? PenBrush::kHardMask : PenBrush::kSoftMask;
    brush.maskWidth = width;
    brush.maskHeight = height;
    brush.mask = buffer;
    brush.footprintWidth = extentWidth;
    brush.footprintHeight = extentHeight;
}

} // namespace Orvex::Document::Filters
