#include "restore/engines/spot/PentimoreSpot.h"

#include "foundation/ProgressData.h"
#include "restore/shared/RestoreContext.h"
#include "restore/shared/RestoreLog.h"
#include "restore/shared/RetouchToolOptions.h"
#include "storage/PixelPlane.h"
#include "storage/PlaneTransfer.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

namespace Orvex {
namespace Document {
namespace Filters {

using namespace DataStorage;

namespace {

constexpr int kSweeps = 251;
constexpr float kMaxPixelCost = 65025.0f; // 255^2 for each channel

inline int roundHalfUp(float v) { return int(std::floor(v + 0.5f)); }

// The generator of the ring's jitter: one draw is 0..32767.
class SpotRandom
{
public:
    explicit SpotRandom(std::uint32_t seed) : m_state(seed) {}
    int draw()
    {
        m_state = m_state * 214013u + 2531011u;
        return int((m_state >> 16) & 0x7fffu);
    }

private:
    std::uint32_t m_state;
};

inline bool cancelledOn(ProgressData* progress) { return progress && progress->IsCanceled(); }

} // namespace

float spotSquareCost(const IPoint& q, const IPoint& a, int r, int W, int H, int ch, const float* buffer)
{
    float sum = 0.0f;
    const float outside = float(ch) * kMaxPixelCost;
    for (int dy = -r; dy <= r; ++dy) {
        const int qy = q.y + dy, ay = a.y + dy;
        for (int dx = -r; dx <= r; ++dx) {
            const int qx = q.x + dx, ax = a.x + dx;
            if (qx < 0 || qy < 0 || qx >= W || qy >= H || ax < 0 || ay < 0 || ax >= W || ay >= H) {
                sum += outside;
                continue;
            }
            const float* c = buffer + (std::size_t(qy) * W + qx) * ch;
            const float* t = buffer + (std::size_t(ay) * W + ax) * ch;
            for (int k = 0; k < ch; ++k) {
                const float d = (c[k] - t[k]) * 255.0f;
                sum += d * d;
            }
        }
    }
    return sum;
}

IPoint findSpotSource(const IPoint& a, int r, int W, int H, int ch, const float* buffer, ProgressData* progress)
{
    ProgressData::SubStageGuard stage(progress);
    const int N = 4 * r;
    if (progress)
        progress->SetStepCount(N);
    IPoint result = a;
    if (N < 1)
        return result;
    const int g = roundHalfUp(3.0f * float(r)), l = roundHalfUp(1.5f * float(r));
    const int u = g - l, v = u / 2;
    const float A = float(l + g) * 0.5f;
    const float side = float(2 * r + 1);
    float best = side * side * (float(ch) * kMaxPixelCost) * 1000.0f;
    SpotRandom random(std::uint32_t(7) * std::uint32_t(a.x + a.y));
    auto jitter = [&]() { return u > 0 ? random.draw() % u - v : -v; };
    const float angleStep = float(6.283185307179586 / double(N));
    for (int k = 0; k < N; ++k) {
        const float theta = float(k) * angleStep;
        const float cs = std::cos(theta), sn = std::sin(theta);
        int j = jitter();
        bool found = false;
        IPoint candidate;
        for (int attempt = 0; attempt < 5; ++attempt) {
            const float rho = float(j) + A;
            const int D = a.x + roundHalfUp(cs * rho), C = a.y + roundHalfUp(sn * rho);
            if (D >= 0 && D < W && C >= 0 && C < H) {
                candidate = IPoint(D, C);
                found = true;
                break;
            }
            j = jitter();
        }
        if (!found)
            continue;
        const float cost = spotSquareCost(candidate, a, r, W, H, ch, buffer);
        if (cancelledOn(progress))
            return result;
        if (progress)
            progress->step();
        if (cost < best) {
            best = cost;
            result = candidate;
        }
    }
    return result;
}

void spotPoissonHeal(const IPoint& a, const IPoint& b, int r, bool disc, int W, int H, int ch, float* buffer,
                     ProgressData* progress, unsigned char* healed)
{
    ProgressData::SubStageGuard stage(progress);
    if (progress)
        progress->SetStepCount(kSweeps);
    const int ox = b.x - a.x, oy = b.y - a.y;
    const int y0 = std::max(a.y - r, 1), y1 = std::min(a.y + r, H - 2);
    const int x0 = std::max(a.x - r, 1), x1 = std::min(a.x + r, W - 2);
    const long long r2 = (long long)r * r;
    const std::size_t rowStep = std::size_t(W) * ch;
    auto inRegion = [&](int x, int y, int& sx, int& sy) {
        sx = x + ox;
        sy = y + oy;
        if (disc && (long long)(sx - b.x) * (sx - b.x) + (long long)(sy - b.y) * (sy - b.y) > r2)
            return false;
        return sx >= 1 && sx <= W - 2 && sy >= 1 && sy <= H - 2;
    };
    for (int sweep = 0; sweep < kSweeps; ++sweep) {
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                int sx, sy;
                if (!inRegion(x, y, sx, sy))
                    continue;
                float* T = buffer + (std::size_t(y) * W + x) * ch;
                const float* S = buffer + (std::size_t(sy) * W + sx) * ch;
                for (int c = 0; c < ch; ++c) {
                    const float around = (T[c + ch] + T[c - ch]) + T[c - rowStep] + T[c + rowStep];
                    const float source = (S[c - ch] + S[c + ch]) + S[c - rowStep] + S[c + rowStep];
                    T[c] = S[c] + 0.25f * (around - source);
                }
            }
        }
        if (cancelledOn(progress))
            return;
        if (progress)
            progress->step();
    }
    // Only the pixels the sweeps updated are clamped: pixels kept as boundary values may hold
    // float samples outside 0..1 that are not this engine's to change.
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            int sx, sy;
            if (!inRegion(x, y, sx, sy))
                continue;
            float* T = buffer + (std::size_t(y) * W + x) * ch;
            for (int c = 0; c < ch; ++c)
                T[c] = T[c] > 1.0f ? 1.0f : (T[c] < 0.0f ? 0.0f : T[c]);
            if (healed)
                healed[std::size_t(y) * W + x] = 1;
        }
    if (progress)
        progress->step();
}

bool PentimoreSpot(RestoreContext& filter, const IPoint& pt, const RetouchToolOptions& rawOptions)
{
    qCWarning(lcRestore, "PentimoreSpot(): pt = (%d,%d)\n", pt.x, pt.y);
    PixelPlane* plane = filter.snapshot;
    if (!plane || plane->width() <= 0 || plane->height() <= 0 || !plane->rect().contains(pt.x, pt.y))
        return false;
    const RetouchToolOptions options = rawOptions.sanitized();
    ProgressData* progress = &filter.progress();
    ProgressData::SubStageGuard stage(progress);

    const PixelFormat format(plane->channelMask(ChannelMasks::Color), ChannelF32);
    const int ch = format.count();
    const int r = options.spotSize / 2;
    const IRect spot = IRect(pt.x - r, pt.y - r, pt.x + r + 1, pt.y + r + 1).intersected(plane->rect());
    const IRect area =
        IRect(spot.left - 3 * r, spot.top - 3 * r, spot.right + 3 * r, spot.bottom + 3 * r).intersected(plane->rect());
    const int W = area.width(), H = area.height();
    const IPoint a(pt.x - area.left, pt.y - area.top);
    filter.dirtyTiles.clear();
    if (ch == 0) {
        // No colour channel: nothing to heal, the spot square stays as it is.
        filter.dirtyTiles.add(spot);
        return true;
    }

    std::vector<float> buffer;
    try {
        buffer.assign(std::size_t(W) * H * ch, 0.0f);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const int stride = ch * 4 * W;
    tGetData(*plane, area, buffer.data(), stride, format);

    IPoint b;
    {
        ProgressData::SubStageGuard nested(progress);
        progress->NextStage(0.2);
        b = findSpotSource(a, r, W, H, ch, buffer.data(), progress);
        if (progress->IsCanceled())
            return false;
        progress->NextStage(0.8);
        spotPoissonHeal(a, b, r, options.spotEllipse, W, H, ch, buffer.data(), progress);
    }
    if (progress->IsCanceled())
        return false;

    const float* first = buffer.data() + (std::size_t(spot.top - area.top) * W + (spot.left - area.left)) * ch;
    tSetData(*plane, spot, first, stride, format);
    filter.dirtyTiles.add(spot);
    return true;
}

bool PentimoreSpot(RestoreContext& filter, const IPoint& pt)
{
    return PentimoreSpot(filter, pt, RetouchToolOptions::current());
}

} // namespace Filters
} // namespace Document
} // namespace Orvex
