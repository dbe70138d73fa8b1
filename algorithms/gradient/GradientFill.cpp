#include "algorithms/gradient/GradientFill.h"

#include "storage/ChannelId.h"
#include "storage/TileReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

namespace Orvex::DataStorage {

namespace {

constexpr double kEps = 9.999999974752427e-7;
constexpr double kTwoPi = 6.283185307179586;

template <class T>
void store(T* p, double v)
{
    // A NaN from a file's stops would pass every clamp: it stores as 0.
    if (std::isnan(v))
        v = 0;
    if constexpr (std::is_integral_v<T>) {
        const float f = float(v);
        const float r = f < 0 ? f - 0.5f : f + 0.5f;
        const double q = std::clamp(double(std::trunc(r)), 0.0, double(std::numeric_limits<T>::max()));
        *p = T(q);
    } else if constexpr (std::is_same_v<T, float>) {
        *p = std::clamp(float(v), 0.0f, 1.0f);
    } else {
        *p = std::clamp(double(float(v)), 0.0, 1.0);
    }
}

// Whether a sum of squares kept its precision: neither overflowed nor fell below the normal range.
inline bool normalSquare(double s)
{
    return s >= std::numeric_limits<double>::min() && s <= std::numeric_limits<double>::max();
}

// A stop's colour as one sample per channel of the format.
template <class T>
void stopColour(const ColorExchange& colour, const PixelFormat& format, const ProfilePtr& profile, T* row)
{
    std::vector<uint8_t> pixel(size_t(format.pixelSize()) + 16, 0);
    colour.convertTo(format, profile, pixel.data());
    for (int c = 0; c < format.count(); ++c)
        std::memcpy(row + c, pixel.data() + format.offset(c), sizeof(T));
}

struct IndexPair
{
    int lo = 0, hi = 0;
};

// The context of one drawing into a plane of sample type T: one writer per channel, the mask
// reader, the stops' values converted once to T, the geometry, and the stop search's cache.
template <class T>
struct cGradientFill
{
    int tileX = 0, tileY = 0;
    IRect rect;
    int tileX1 = 0, tileY1 = 0, tileX2 = 0, tileY2 = 0;
    ProgressData* progress = nullptr;
    std::vector<TileWriter> writers;
    TileReader maskReader;
    GradientData gradient;
    GradientParams params;
    float smooth = 1.0f;
    int channelCount = 0;
    int alphaIndex = -1;
    std::vector<T> table;  // stop-major, one column per channel
    int tileOrigin[2] = {0, 0};
    IndexPair colorPair, opacityPair;
    int segment = -1;
    bool partialColor = false, partialOpacity = false;
    double direction[2] = {0.0, 0.0};
    double length = 0.0;
    double angle = 0.0;
    float scale = 1.0f;

    cGradientFill(PixelPlane& plane, const GradientData& g, const GradientParams& p, const DataChannel* mask,
                  int level, ProgressData* pd);
    // The writers finish their last tiles before the mask reader lets go of its tile.
    ~cGradientFill()
    {
        writers.clear();
        maskReader.reset();
    }
    cGradientFill(const cGradientFill&) = delete;
    cGradientFill& operator=(const cGradientFill&) = delete;

    double entry(int k, int c) const { return double(table[size_t(k) * size_t(channelCount) + size_t(c)]); }
    float position(int k) const { return gradient.stops[k].position; }
    int stopCount() const { return gradient.stops.size(); }

    template <class M>
    void fillRegion(const RectRegion& area, const IRect& bounds);
    template <class M>
    void fillTiles(const IRect& r);
    void fillPixel(unsigned pos);

    double parameter(double x, double y) const;
    void findSegment(double t);
    IndexPair pair(int i, double t, bool partial, bool GradientStop::*on) const;
    double weight(double t, IndexPair p) const;
};

template <class T>
cGradientFill<T>::cGradientFill(PixelPlane& plane, const GradientData& g, const GradientParams& p,
                                const DataChannel* mask, int level, ProgressData* pd)
    : progress(pd), maskReader(mask), gradient(g), params(p)
{
    smooth = float(g.smooth) * 0.01f;
    partialColor = !g.allColorEnabled();
    partialOpacity = !g.allOpacityEnabled();
    scale = level > 0 ? std::ldexp(1.0f, -level) : 1.0f;
    const PixelFormat format = plane.pixelFormat(ChannelMasks::AllIds);
    channelCount = format.count();
    const int n = stopCount();
    table.assign(size_t(n) * size_t(channelCount), T(0));
    alphaIndex = format.slot(ChannelIds::Alpha);
    for (int k = 0; k < n; ++k) {
        const GradientStop& s = gradient.stops[k];
        T* row = table.data() + size_t(k) * size_t(channelCount);
        stopColour(s.color, format, plane.profile(), row);
        if (alphaIndex >= 0) {
            // An opacity outside 0..100 (a damaged or foreign file) is held at its end before the
            // stops blend, so a float plane gets the gradient an integer one gets.
            const double o = std::clamp(s.opacity * 0.01, 0.0, 1.0);
            if constexpr (std::is_integral_v<T>)
                row[alphaIndex] = T(std::trunc(o * double(std::numeric_limits<T>::max())));
            else
                row[alphaIndex] = T(o);
        }
    }
    // Private channels that keep their content: the area and the mask may leave pixels unwritten.
    writers.reserve(size_t(channelCount));
    for (int c = 0; c < channelCount; ++c)
        writers.emplace_back(plane.channelRW(format.id(c)));
    const double dx = (p.end.x - p.start.x) * double(scale), dy = (p.end.y - p.start.y) * double(scale);
    const double L2 = dx * dx + dy * dy;
    length = std::sqrt(L2);
    direction[0] = L2 > 0 ? dx / L2 : 0.0;
    direction[1] = L2 > 0 ? dy / L2 : 0.0;
    if (!normalSquare(L2) && std::isfinite(dx) && std::isfinite(dy) && (dx != 0 || dy != 0)) {
        // An axis so long or short that its square overflows or underflows: the same quotients
        // in two steps, so that the points far apart still give their gradient.
        length = std::hypot(dx, dy);
        direction[0] = dx / length / length;
        direction[1] = dy / length / length;
    }
    angle = std::atan2(direction[1], direction[0]);
    colorPair = opacityPair = IndexPair{0, n - 1};
}

template <class T>
double cGradientFill<T>::parameter(double x, double y) const
{
    const double dx = x - params.start.x * double(scale), dy = y - params.start.y * double(scale);
    const double X = direction[0], Y = direction[1];
    double t = 0.0;
    switch (params.shape) {
    case Linear: t = dx * X + dy * Y; break;
    case Radial: {
        const double d2 = dx * dx + dy * dy;
        t = (normalSquare(d2) ? std::sqrt(d2) : std::hypot(dx, dy)) / length;
        break;
    }
    case Angle:
        t = (std::atan2(dy, dx) - angle) / kTwoPi;
        if (t < 0)
            t += 1.0;
        break;
    case Reflected: t = std::fabs(dx * X + dy * Y); break;
    case Diamond: t = std::fabs(dx * Y - dy * X) + std::fabs(dx * X + dy * Y); break;
    default: break;
    }
    return params.reverse ? 1.0 - t : t;
}

// The nearest stops with the flag at or below i and at or above i + 1; the end stops close it.
template <class T>
IndexPair cGradientFill<T>::pair(int i, double t, bool partial, bool GradientStop::*on) const
{
    IndexPair p{i, i + 1};
    if (!partial)
        return p;
    while (p.lo > 0 && (double(position(p.lo)) >= t || !(gradient.stops[p.lo].*on)))
        --p.lo;
    while (p.hi < stopCount() - 1 && (t > double(position(p.hi)) || !(gradient.stops[p.hi].*on)))
        ++p.hi;
    return p;
}

template <class T>
void cGradientFill<T>::findSegment(double t)
{
    const int n = stopCount();
    int i = segment;
    bool changed = false;
    if (i < 0)
        i = 0, changed = true;
    if (t > double(position(i))) {
        while (i < n - 2 && t > double(position(i + 1)))
            ++i, changed = true;
    } else {
        while (i > 0 && double(position(i)) >= t)
            --i, changed = true;
    }
    segment = i;
    if (changed) {
        colorPair = pair(i, t, partialColor, &GradientStop::colorEnabled);
        opacityPair = pair(i, t, partialOpacity, &GradientStop::opacityEnabled);
    }
}

// The blend weight between the pair's stops at t (0 < t < 1). Before the first stop and after
// the last one (a file's gradient need not span 0 to 1) the end stop's value holds, as in the
// editor's strip and the gradient map, instead of a colour extrapolated beyond both stops. Two
// stops at one place are an edge: past it the second one's value.
template <class T>
double cGradientFill<T>::weight(double t, IndexPair p) const
{
    const float span = position(p.hi) - position(p.lo);
    const double along = span != 0.0f ? (t - double(position(p.lo))) / double(span)
                                      : (t > double(position(p.lo)) ? 1.0 : 0.0);
    const double r = along >= 0.0 ? std::min(along, 1.0) : 0.0;
    const float tau = float(r);
    return double((3.0f - (tau + tau)) * tau * tau * smooth) + (1.0 - double(smooth)) * r;
}

template <class T>
void cGradientFill<T>::fillPixel(unsigned pos)
{
    const int x = tileOrigin[0] + int(pos & 63), y = tileOrigin[1] + int(pos >> 6);
    const double t = parameter(double(x), double(y));
    const bool inside = t > 0 && t < 1;
    const int last = stopCount() - 1;
    double uc = 0.0, ua = 0.0;
    IndexPair cp{0, 0}, ap{0, 0};
    if (inside) {
        findSegment(t);
        cp = colorPair, ap = opacityPair;
        uc = weight(t, cp);
        ua = alphaIndex >= 0 ? weight(t, ap) : 0.0;
    } else if (t >= 1) {
        cp = ap = IndexPair{last, last};
    }
    const bool dither = std::is_integral_v<T> && params.dither && inside;
    for (int c = 0; c < channelCount; ++c) {
        const bool a = c == alphaIndex;
        const IndexPair& p = a ? ap : cp;
        const double u = a ? ua : uc;
        double v = entry(p.lo, c) * (1.0 - u) + entry(p.hi, c) * u;
        if (dither)
            v += double(float(ditherDraw(x, y, c) % 11 - 5) / 5.0f * 0.4f);
        store(reinterpret_cast<T*>(writers[size_t(c)].data()) + pos, v);
    }
}

// A rectangle's area in double: the sides of a rectangle out to the ends of int do not fit one.
double areaOf(const IRect& a)
{
    return (double(a.right) - double(a.left)) * (double(a.bottom) - double(a.top));
}

template <class M>
bool maskSet(M v)
{
    return !(v == M(0));  // a float NaN counts as set
}

// One rectangle, row of tiles by row of tiles; a cancel stops after the current tile.
template <class T>
template <class M>
void cGradientFill<T>::fillTiles(const IRect& r)
{
    const bool masked = maskReader.cursor().channel() != nullptr;
    for (tileY = tileY1; tileY < tileY2; ++tileY) {
        for (tileX = tileX1; tileX < tileX2; ++tileX) {
            const int x0 = std::max(r.left, tileX * 64), x1 = std::min(r.right, tileX * 64 + 64);
            const int y0 = std::max(r.top, tileY * 64), y1 = std::min(r.bottom, tileY * 64 + 64);
            if (progress)
                progress->step(1);
            bool skip = x0 >= x1 || y0 >= y1;
            if (!skip && masked) {
                maskReader.switchTo(tileX, tileY);
                M v{};
                if (maskReader.tile() && maskReader.tile()->state() == Tile::Uniform) {
                    maskReader.cursor().tileValue(&v);
                    skip = !maskSet(v);
                }
            }
            if (!skip) {
                for (TileWriter& w : writers)
                    w.switchTo(tileX, tileY);
                tileOrigin[0] = tileX * 64, tileOrigin[1] = tileY * 64;
                for (int y = y0; y < y1; ++y) {
                    const M* m = masked ? maskReader.template row<M>(y) : nullptr;
                    for (int x = x0; x < x1; ++x)
                        if (!m || maskSet(m[x & 63]))
                            fillPixel(unsigned((y & 63) * 64 + (x & 63)));
                }
            }
            if (progress && progress->IsCanceled())
                return;
        }
    }
}

// The update area rectangle by rectangle: a stage per rectangle weighted by its area, a step
// per tile.
template <class T>
template <class M>
void cGradientFill<T>::fillRegion(const RectRegion& area, const IRect& bounds)
{
    double total = 0;
    for (const IRect& a : area)
        total += areaOf(a);
    const ProgressData::SubStageGuard stage(progress);
    for (const IRect& a : area) {
        if (progress) {
            if (progress->IsCanceled())
                return;
            progress->NextStage(total > 0 ? areaOf(a) / total : 0.0);
        }
        rect = a.intersected(bounds);
        tileX1 = rect.left >> 6, tileY1 = rect.top >> 6;
        tileX2 = std::max((rect.right + 63) >> 6, tileX1 + 1);
        tileY2 = std::max((rect.bottom + 63) >> 6, tileY1 + 1);
        ProgressData::BeginTileSubStage(progress, a);
        fillTiles<M>(rect);
        if (progress)
            progress->EndSubStage();
        if (progress && progress->IsCanceled())
            return;
    }
}

bool knownType(ChannelType t)
{
    return t == ChannelU8 || t == ChannelU16 || t == ChannelF32 || t == ChannelF64;
}

template <class T>
void drawAs(PixelPlane& plane, const GradientData& gradient, const GradientParams& params, const RectRegion& area,
            const DataChannel* mask, int level, ProgressData* progress)
{
    cGradientFill<T> f(plane, gradient, params, mask, level, progress);
    switch (mask ? mask->type() : ChannelU8) {
    case ChannelU8: f.template fillRegion<uint8_t>(area, plane.rect()); break;
    case ChannelU16: f.template fillRegion<uint16_t>(area, plane.rect()); break;
    case ChannelF32: f.template fillRegion<float>(area, plane.rect()); break;
    default: f.template fillRegion<double>(area, plane.rect()); break;
    }
}

} // namespace

int ditherDraw(int x, int y, int channel)
{
    uint32_t h = uint32_t(x) * 0x9E3779B1u ^ uint32_t(y) * 0x85EBCA77u ^ uint32_t(channel) * 0xC2B2AE3Du;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return int(h & 0x7FFFu);
}

double rectHalfExtent(double x1, double y1, double x2, double y2, double angleDegrees)
{
    const double a = angleDegrees * 0.017453292519943295;
    const double c = std::cos(a), s = std::sin(a);
    if (std::fabs(c) <= kEps)
        return std::fabs(s) <= kEps ? 0.0 : std::fabs((y2 - y1) * 0.5 / s);
    const double ex = std::fabs((x2 - x1) * 0.5 / c);
    return std::fabs(s) <= kEps ? ex : std::min(ex, std::fabs((y2 - y1) * 0.5 / s));
}

void placeGradient(GradientParams& out, const GradientPlacement& layout, const IRect& rect)
{
    out.shape = layout.shape;
    out.opacity = layout.opacity;
    out.blendMode = layout.blendMode;
    out.reverse = layout.reverse;
    out.dither = layout.dither;
    const double x1 = rect.left, y1 = rect.top, x2 = rect.right, y2 = rect.bottom;
    if (x2 <= x1 || y2 <= y1) {
        out.start = out.end = DPoint(0, 0);
        return;
    }
    const double a = layout.angle * 0.017453292519943295;
    const DPoint centre(layout.offsetX * (x2 - x1) + (x1 + x2) * 0.5, layout.offsetY * (y2 - y1) + (y1 + y2) * 0.5);
    const double h = rectHalfExtent(x1, y1, x2, y2, layout.angle) * layout.scale;
    const DPoint dir(std::cos(a), -std::sin(a));
    out.end = DPoint(centre.x + dir.x * h, centre.y + dir.y * h);
    out.start = layout.shape == Linear ? DPoint(centre.x - dir.x * h, centre.y - dir.y * h) : centre;
}

void drawGradient(PixelPlane& plane, const GradientData& gradient, const GradientParams& params,
                  const RectRegion& area, const DataChannel* mask, int level, ProgressData* progress)
{
    if (!knownType(plane.commonType()) || area.isEmpty() || gradient.stops.isEmpty())
        return;
    // A file's gradient of one stop is that stop's colour everywhere, as the editor shows it;
    // leaving the plane undrawn kept whatever it held.
    if (gradient.stops.size() == 1) {
        GradientData both = gradient;
        both.stops.append(both.stops.first());
        drawGradient(plane, both, params, area, mask, level, progress);
        return;
    }
    if (mask && (!knownType(mask->type()) || mask->size() != plane.size()))
        return;
    if (plane.pixelFormat(ChannelMasks::AllIds).count() == 0)
        return;
    switch (plane.commonType()) {
    case ChannelU8: drawAs<uint8_t>(plane, gradient, params, area, mask, level, progress); break;
    case ChannelU16: drawAs<uint16_t>(plane, gradient, params, area, mask, level, progress); break;
    case ChannelF32: drawAs<float>(plane, gradient, params, area, mask, level, progress); break;
    default: drawAs<double>(plane, gradient, params, area, mask, level, progress); break;
    }
}

} // namespace Orvex::DataStorage
