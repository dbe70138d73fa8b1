#include "algorithms/gradient/GradientFill.h"

#include "storage/ChannelId.h"
#include "storage/PlaneTransfer.h"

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

// The dither's draw, 0..32767 like the C runtime's rand but without its lock: per thread.
int ditherDraw()
{
    thread_local uint32_t state = 0x2545F491u;
    state = state * 1103515245u + 12345u;
    return int((state >> 16) & 0x7FFFu);
}

template <class T>
void store(T* p, double v)
{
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

// The per-drawing context: stop positions, one row of channel values per stop, geometry.
struct cGradientFill
{
    PixelFormat format;
    std::vector<float> positions;
    std::vector<bool> colorOn, opacityOn;
    std::vector<double> table;  // stop-major, one column per format entry
    int columns = 0;
    int alphaColumn = -1;
    float smooth = 1.0f;
    GradientParams params;
    double scale = 1.0;
    double dirX = 0.0, dirY = 0.0, length = 0.0, angle = 0.0;
    bool partialColor = false, partialOpacity = false;
    int segment = -1;
    int colorLo = 0, colorHi = 0, opacityLo = 0, opacityHi = 0;

    double entry(int k, int c) const { return table[size_t(k) * size_t(columns) + size_t(c)]; }

    double parameter(double x, double y) const
    {
        const double dx = x - params.start.x * scale, dy = y - params.start.y * scale;
        double t = 0.0;
        switch (params.shape) {
        case GradientLinear: t = dx * dirX + dy * dirY; break;
        case GradientRadial: t = std::sqrt(dx * dx + dy * dy) / length; break;
        case GradientAngle:
            t = (std::atan2(dy, dx) - angle) / kTwoPi;
            if (t < 0)
                t += 1.0;
            break;
        case GradientReflected:
            t = dx * dirX + dy * dirY;
            if (t < 0)
                t = -t;
            break;
        case GradientDiamond: t = std::fabs(dx * dirY - dy * dirX) + std::fabs(dx * dirX + dy * dirY); break;
        default: break;
        }
        return params.reverse ? 1.0 - t : t;
    }

    void pair(int i, double t, bool partial, const std::vector<bool>& on, int& lo, int& hi) const
    {
        const int n = int(positions.size());
        lo = i, hi = i + 1;
        if (!partial)
            return;
        while (lo > 0 && (double(positions[size_t(lo)]) >= t || !on[size_t(lo)]))
            --lo;
        while (hi < n - 1 && (t > double(positions[size_t(hi)]) || !on[size_t(hi)]))
            ++hi;
    }

    void findSegment(double t)
    {
        const int n = int(positions.size());
        int i = segment;
        bool changed = false;
        if (i < 0)
            i = 0, changed = true;
        if (t > double(positions[size_t(i)])) {
            while (i < n - 2 && t > double(positions[size_t(i + 1)]))
                ++i, changed = true;
        } else {
            while (i > 0 && double(positions[size_t(i)]) >= t)
                --i, changed = true;
        }
        segment = i;
        if (changed) {
            pair(i, t, partialColor, colorOn, colorLo, colorHi);
            pair(i, t, partialOpacity, opacityOn, opacityLo, opacityHi);
        }
    }

    // The blend weight between the stops lo and hi at t (0 < t < 1).
    double weight(double t, int lo, int hi) const
    {
        const float span = positions[size_t(hi)] - positions[size_t(lo)];
        const double r = span != 0.0f ? (t - double(positions[size_t(lo)])) / double(span) : 0.0;
        const float tau = float(r);
        return double((3.0f - (tau + tau)) * tau * tau * smooth) + (1.0 - double(smooth)) * r;
    }

    // Writes the value of the pixel at (x, y) into every column of px.
    template <class T>
    void fillPixel(T* px, double x, double y, bool dither)
    {
        const double t = parameter(x, y);
        const bool inside = t > 0 && t < 1;
        if (inside)
            findSegment(t);
        const int last = int(positions.size()) - 1;
        const int clo = t <= 0 ? 0 : t >= 1 ? last : colorLo, chi = t <= 0 ? 0 : t >= 1 ? last : colorHi;
        const int alo = t <= 0 ? 0 : t >= 1 ? last : opacityLo, ahi = t <= 0 ? 0 : t >= 1 ? last : opacityHi;
        const double uc = inside ? weight(t, clo, chi) : 0.0;
        const double ua = inside && alphaColumn >= 0 ? weight(t, alo, ahi) : 0.0;
        for (int c = 0; c < columns; ++c) {
            const bool a = c == alphaColumn;
            const double u = a ? ua : uc;
            double v = entry(a ? alo : clo, c) * (1.0 - u) + entry(a ? ahi : chi, c) * u;
            if (dither && inside)
                v += double(float(ditherDraw() % 11 - 5) / 5.0f * 0.4f);
            store(px + c, v);
        }
    }
};

double readSample(const uint8_t* p, ChannelType type)
{
    switch (type) {
    case ChannelU8: return double(*p);
    case ChannelU16: { uint16_t v; std::memcpy(&v, p, 2); return double(v); }
    case ChannelF32: { float v; std::memcpy(&v, p, 4); return double(v); }
    case ChannelF64: { double v; std::memcpy(&v, p, 8); return v; }
    default: return 0.0;
    }
}

bool maskSet(const uint8_t* p, ChannelType type)
{
    switch (type) {
    case ChannelU8: return *p != 0;
    case ChannelU16: { uint16_t v; std::memcpy(&v, p, 2); return v != 0; }
    case ChannelF32: { float v; std::memcpy(&v, p, 4); return !(v == 0.0f); }
    case ChannelF64: { double v; std::memcpy(&v, p, 8); return !(v == 0.0); }
    default: return false;
    }
}

bool knownType(ChannelType t)
{
    return t == ChannelU8 || t == ChannelU16 || t == ChannelF32 || t == ChannelF64;
}

// One band of pixels (a row of tiles within a rectangle) in the plane's own layout (every entry
// of type T), masked pixels only.
template <class T>
void fillTiles(cGradientFill& f, const IRect& band, uint8_t* buffer, const uint8_t* mask, ChannelType maskType, bool dither)
{
    const int w = band.width(), h = band.height(), cols = f.columns;
    const int ms = mask ? elementSizeOf(maskType) : 0;
    T* px = reinterpret_cast<T*>(buffer);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x, px += cols) {
            if (mask && !maskSet(mask + (size_t(y) * size_t(w) + size_t(x)) * size_t(ms), maskType))
                continue;
            f.fillPixel(px, double(band.left + x), double(band.top + y), dither);
        }
    }
}

// The update area rectangle by rectangle, each in bands of one tile row so that every tile is
// written once: a stage per rectangle weighted by its area, a step per tile. A cancel stops
// before the next rectangle or band.
void fillRegion(cGradientFill& f, PixelPlane& plane, const RectRegion& area, const DataChannel* mask,
                ProgressData* progress)
{
    const ChannelType type = plane.commonType();
    const bool ditherOn = f.params.dither && (type == ChannelU8 || type == ChannelU16);
    const ChannelType maskType = mask ? mask->type() : ChannelU8;
    const int ps = f.format.pixelSize();
    const int ms = mask ? elementSizeOf(maskType) : 0;
    const auto canceled = [progress] { return progress && progress->IsCanceled(); };
    double total = 0;
    for (const IRect& r : area)
        total += double(r.width()) * double(r.height());
    const ProgressData::SubStageGuard stage(progress);
    std::vector<uint8_t> buffer, maskRow;
    for (const IRect& r0 : area) {
        if (canceled())
            return;
        if (progress)
            progress->NextStage(total > 0 ? double(r0.width()) * double(r0.height()) / total : 0.0);
        const IRect r = r0.intersected(plane.rect());
        ProgressData::BeginTileSubStage(progress, r0);
        for (int y0 = r.top; y0 < r.bottom && !canceled(); y0 = (y0 + 64) & ~63) {
            const IRect band(r.left, y0, r.right, std::min(r.bottom, (y0 + 64) & ~63));
            const int w = band.width(), h = band.height();
            buffer.assign(size_t(w) * size_t(h) * size_t(ps), 0);
            if (mask) {
                tGetData(plane, band, buffer.data(), w * ps, f.format);
                maskRow.assign(size_t(w) * size_t(h) * size_t(ms), 0);
                getData(*mask, band, maskRow.data(), unsigned(w * ms));
            }
            const uint8_t* maskData = mask ? maskRow.data() : nullptr;
            switch (type) {
            case ChannelU8: fillTiles<uint8_t>(f, band, buffer.data(), maskData, maskType, ditherOn); break;
            case ChannelU16: fillTiles<uint16_t>(f, band, buffer.data(), maskData, maskType, ditherOn); break;
            case ChannelF32: fillTiles<float>(f, band, buffer.data(), maskData, maskType, false); break;
            default: fillTiles<double>(f, band, buffer.data(), maskData, maskType, false); break;
            }
            tSetData(plane, band, buffer.data(), w * ps, f.format);
            if (progress)
                progress->step(((band.right + 63) >> 6) - (band.left >> 6));
        }
        if (progress)
            progress->EndSubStage();
    }
}

} // namespace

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
    out.start = layout.shape == GradientLinear ? DPoint(centre.x - dir.x * h, centre.y - dir.y * h) : centre;
}

void drawGradient(PixelPlane& plane, const GradientData& gradient, const GradientParams& params,
                  const RectRegion& area, const DataChannel* mask, int level, ProgressData* progress)
{
    if (!knownType(plane.commonType()) || area.isEmpty() || gradient.stops.size() < 2)
        return;
    if (mask && (!knownType(mask->type()) || mask->size() != plane.size()))
        return;

    cGradientFill f;
    f.format = plane.pixelFormat(ChannelMasks::AllIds);
    f.columns = f.format.count();
    if (f.columns == 0)
        return;
    f.params = params;
    f.smooth = float(gradient.smooth) * 0.01f;
    f.scale = level > 0 ? std::ldexp(1.0, -level) : 1.0;
    const int n = gradient.stops.size();
    f.table.assign(size_t(n) * size_t(f.columns), 0.0);
    f.alphaColumn = f.format.slot(ChannelIds::Alpha);
    std::vector<uint8_t> pixel(size_t(f.format.pixelSize()) + 16);
    for (int k = 0; k < n; ++k) {
        const GradientStop& s = gradient.stops[k];
        f.positions.push_back(s.position);
        f.colorOn.push_back(s.colorEnabled);
        f.opacityOn.push_back(s.opacityEnabled);
        f.partialColor = f.partialColor || !s.colorEnabled;
        f.partialOpacity = f.partialOpacity || !s.opacityEnabled;
        std::fill(pixel.begin(), pixel.end(), 0);
        s.color.convertTo(f.format, plane.profile(), pixel.data());
        for (int c = 0; c < f.columns; ++c)
            f.table[size_t(k) * size_t(f.columns) + size_t(c)] =
                readSample(pixel.data() + f.format.offset(c), f.format.type(c));
        if (f.alphaColumn >= 0) {
            const ChannelType at = f.format.type(f.alphaColumn);
            const double o = s.opacity * 0.01;
            f.table[size_t(k) * size_t(f.columns) + size_t(f.alphaColumn)] =
                at == ChannelU8 ? std::trunc(o * 255.0) : at == ChannelU16 ? std::trunc(o * 65535.0) : o;
        }
    }
    const double dx = (params.end.x - params.start.x) * f.scale, dy = (params.end.y - params.start.y) * f.scale;
    const double L2 = dx * dx + dy * dy;
    f.length = std::sqrt(L2);
    f.dirX = L2 > 0 ? dx / L2 : 0.0;
    f.dirY = L2 > 0 ? dy / L2 : 0.0;
    f.angle = std::atan2(f.dirY, f.dirX);
    f.colorHi = f.opacityHi = n - 1;

    fillRegion(f, plane, area, mask, progress);
}

} // namespace Orvex::DataStorage
