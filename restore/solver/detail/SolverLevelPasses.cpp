#include "restore/solver/detail/SolverLevelPasses.h"

#include <algorithm>

namespace Orvex {
namespace DataStorage {

namespace {

constexpr int kRowPitch = 64;
constexpr int kLastRow = 63 * 64;

// The blocks of a tile and of its four side neighbours (null where the grid ends).
template <typename T>
struct Around
{
    const T* c = nullptr;
    const T* up = nullptr;
    const T* left = nullptr;
    const T* right = nullptr;
    const T* down = nullptr;
};

template <typename T>
Around<T> around(const TileNeighbourhood& n)
{
    auto block = [](const DataChannel::TileReadOnly& t) { return reinterpret_cast<const T*>(t.data()); };
    return {block(n.centre()), block(n.above()), block(n.left()), block(n.right()), block(n.below())};
}

// Neighbours of element p = ly * 64 + lx, read from the adjacent block on a tile edge. The caller
// asks only for neighbours inside the level.
template <typename T>
inline T upOf(const Around<T>& a, int p, int ly)
{
    return ly > 0 ? a.c[p - kRowPitch] : a.up[p + kLastRow];
}
template <typename T>
inline T leftOf(const Around<T>& a, int p, int lx)
{
    return lx > 0 ? a.c[p - 1] : a.left[p + 63];
}
template <typename T>
inline T rightOf(const Around<T>& a, int p, int lx)
{
    return lx < 63 ? a.c[p + 1] : a.right[p - 63];
}
template <typename T>
inline T downOf(const Around<T>& a, int p, int ly)
{
    return ly < 63 ? a.c[p + kRowPitch] : a.down[p - kLastRow];
}

// Which neighbours of global pixel (gx, gy) lie inside a level of the given size.
struct Inside
{
    bool up, left, right, down;
    int count() const { return int(up) + int(left) + int(right) + int(down); }
};
inline Inside insideAt(int gx, int gy, const ISize& level)
{
    return {gy > 0, gx > 0, gx + 1 < level.width, gy + 1 < level.height};
}

// Calls f(at) for each neighbour of element p (local lx, ly) that lies inside the level, in the
// order up, left, right, down; at(blocks) reads that neighbour from an Around of any type.
template <class F>
inline void forInside(int p, int lx, int ly, Inside in, F&& f)
{
    if (in.up)
        f([&](const auto& a) { return upOf(a, p, ly); });
    if (in.left)
        f([&](const auto& a) { return leftOf(a, p, lx); });
    if (in.right)
        f([&](const auto& a) { return rightOf(a, p, lx); });
    if (in.down)
        f([&](const auto& a) { return downOf(a, p, ly); });
}

inline float divideByCount(float sum, int k)
{
    switch (k) {
    case 4:
        return sum * 0.25f;
    case 2:
        return sum * 0.5f;
    default:
        return sum / float(k);
    }
}

// Visits the pixels of tile rectangle r (tile tx, ty) row by row, left to right. Pixels whose four
// neighbours lie in the same block and inside the level go to inner(ly, lxBegin, lxEnd) as one
// run per row; every other pixel goes to edge(lx, ly, inside).
template <class Edge, class Inner>
void forTilePixels(const IRect& r, int tx, int ty, const ISize& level, Edge&& edge, Inner&& inner)
{
    const int ox = tx << 6;
    const int oy = ty << 6;
    const int lx0 = r.left - ox;
    const int lx1 = r.right - ox;
    const int ly0 = r.top - oy;
    const int ly1 = r.bottom - oy;
    const int ix0 = std::max(lx0, 1);
    const int ix1 = std::min({lx1, 63, level.width - 1 - ox});
    auto edgeRun = [&](int ly, int a, int b) {
        for (int lx = a; lx < b; ++lx)
            edge(lx, ly, insideAt(ox + lx, oy + ly, level));
    };
    for (int ly = ly0; ly < ly1; ++ly) {
        const bool innerRow = ly >= 1 && ly <= 62 && oy + ly + 1 < level.height;
        if (!innerRow || ix0 >= ix1) {
            edgeRun(ly, lx0, lx1);
            continue;
        }
        edgeRun(ly, lx0, ix0);
        inner(ly, ix0, ix1);
        edgeRun(ly, ix1, lx1);
    }
}

template <typename T>
inline T* writable(TileWriter& w)
{
    return reinterpret_cast<T*>(w.data());
}

} // namespace

// ---- RhsPass

RhsPass::RhsPass(const DataChannel& values, const DataChannel& mask, DataChannel& rhs, ProgressData* progress)
    : SolverTileWalk(progress), size_(values.size()), values_(values), mask_(mask), rhs_(rhs)
{
}

int RhsPass::run(const IRect& rect)
{
    return walkAndRelease(
        rect, skipNone, [this](const IRect& r) { processTile(r); }, rhs_, values_, mask_);
}

void RhsPass::processTile(const IRect& r)
{
    mask_.switchTo(tileX, tileY);
    const MaskTileKind kind = maskTileKind(mask_.centre().tile());
    if (kind == MaskTileKind::Fixed)
        return;
    values_.switchTo(tileX, tileY);
    rhs_.switchTo(tileX, tileY);
    const Around<float> v = around<float>(values_);
    const Around<uint8_t> m = around<uint8_t>(mask_);
    float* out = writable<float>(rhs_);
    const bool allFree = kind == MaskTileKind::Free;

    forTilePixels(
        r, tileX, tileY, size_,
        [&](int lx, int ly, Inside in) {
            const int p = ly * kRowPitch + lx;
            if (!allFree && m.c[p])
                return;
            const float vi = v.c[p];
            float s = 0.0f;
            forInside(p, lx, ly, in, [&](auto at) {
                if (!at(m))
                    s += vi - at(v);
            });
            out[p] = s;
        },
        [&](int ly, int a, int b) {
            const int row = ly * kRowPitch;
            for (int p = row + a; p < row + b; ++p) {
                if (!allFree && m.c[p])
                    continue;
                const float vi = v.c[p];
                float s = 0.0f;
                if (!m.c[p - kRowPitch])
                    s += vi - v.c[p - kRowPitch];
                if (!m.c[p - 1])
                    s += vi - v.c[p - 1];
                if (!m.c[p + 1])
                    s += vi - v.c[p + 1];
                if (!m.c[p + kRowPitch])
                    s += vi - v.c[p + kRowPitch];
                out[p] = s;
            }
        });
}

// ---- MixedRhsPass

namespace {
// The larger of the two differences; equal magnitudes take the guide's.
inline float strongerDifference(float a, float c)
{
    return a * a > c * c ? a : c;
}
} // namespace

MixedRhsPass::MixedRhsPass(const DataChannel& values, const DataChannel& guide, const DataChannel& mask,
                           DataChannel& rhs, ProgressData* progress)
    : SolverTileWalk(progress), size_(values.size()), values_(values), guide_(guide), mask_(mask), rhs_(rhs)
{
}

int MixedRhsPass::run(const IRect& rect)
{
    return walkAndRelease(
        rect, skipNone, [this](const IRect& r) { processTile(r); }, rhs_, values_, guide_, mask_);
}

void MixedRhsPass::processTile(const IRect& r)
{
    mask_.switchTo(tileX, tileY);
    const MaskTileKind kind = maskTileKind(mask_.centre().tile());
    if (kind == MaskTileKind::Fixed)
        return;
    values_.switchTo(tileX, tileY);
    guide_.switchTo(tileX, tileY);
    rhs_.switchTo(tileX, tileY);
    const Around<float> v = around<float>(values_);
    const Around<float> g = around<float>(guide_);
    const Around<uint8_t> m = around<uint8_t>(mask_);
    float* out = writable<float>(rhs_);
    const bool allFree = kind == MaskTileKind::Free;

    forTilePixels(
        r, tileX, tileY, size_,
        [&](int lx, int ly, Inside in) {
            const int p = ly * kRowPitch + lx;
            if (!allFree && m.c[p])
                return;
            const float vi = v.c[p];
            const float gi = g.c[p];
            float s = 0.0f;
            forInside(p, lx, ly, in, [&](auto at) {
                if (!at(m))
                    s += strongerDifference(vi - at(v), gi - at(g));
            });
            out[p] = s;
        },
        [&](int ly, int a, int b) {
            const int row = ly * kRowPitch;
            for (int p = row + a; p < row + b; ++p) {
                if (!allFree && m.c[p])
                    continue;
                const float vi = v.c[p];
                const float gi = g.c[p];
                float s = 0.0f;
                for (int d : {-kRowPitch, -1, 1, kRowPitch}) {
                    if (!m.c[p + d])
                        s += strongerDifference(vi - v.c[p + d], gi - g.c[p + d]);
                }
                out[p] = s;
            }
        });
}

// ---- ResidualPass

ResidualPass::ResidualPass(const DataChannel& values, const DataChannel& rhs, const DataChannel& mask,
                           DataChannel& residual, ProgressData* progress)
    : SolverTileWalk(progress), size_(values.size()), values_(values), rhs_(rhs), mask_(mask), residual_(residual)
{
}

int ResidualPass::run(const IRect& rect)
{
    return walkAndRelease(
        rect, skipNone, [this](const IRect& r) { processTile(r); }, residual_, values_, rhs_, mask_);
}

void ResidualPass::processTile(const IRect& r)
{
    mask_.switchTo(tileX, tileY);
    const MaskTileKind kind = maskTileKind(mask_.tile());
    if (kind == MaskTileKind::Fixed)
        return;
    values_.switchTo(tileX, tileY);
    rhs_.switchTo(tileX, tileY);
    residual_.switchTo(tileX, tileY);
    const Around<float> v = around<float>(values_);
    const uint8_t* m = mask_.data();
    const float* b = reinterpret_cast<const float*>(rhs_.data());
    float* out = writable<float>(residual_);
    const bool allFree = kind == MaskTileKind::Free;

    forTilePixels(
        r, tileX, tileY, size_,
        [&](int lx, int ly, Inside in) {
            const int p = ly * kRowPitch + lx;
            if (!allFree && m[p])
                return;
            float s = b[p];
            forInside(p, lx, ly, in, [&](auto at) { s += at(v); });
            out[p] = s - float(in.count()) * v.c[p];
        },
        [&](int ly, int a, int e) {
            const int row = ly * kRowPitch;
            for (int p = row + a; p < row + e; ++p) {
                if (!allFree && m[p])
                    continue;
                out[p] = b[p] + v.c[p - kRowPitch] + v.c[p - 1] + v.c[p + 1] + v.c[p + kRowPitch] - 4.0f * v.c[p];
            }
        });
}

// ---- RelaxPass

RelaxPass::RelaxPass(DataChannel& values, const DataChannel& rhs, const DataChannel& mask, ProgressData* progress)
    : SolverTileWalk(progress), size_(values.size()), values_(values), writer_(values), rhs_(rhs), mask_(mask)
{
}

int RelaxPass::run(const IRect& rect)
{
    return walkAndRelease(
        rect, skipNone, [this](const IRect& r) { processTile(r); }, writer_, values_, rhs_, mask_);
}

void RelaxPass::processTile(const IRect& r)
{
    mask_.switchTo(tileX, tileY);
    const MaskTileKind kind = maskTileKind(mask_.tile());
    if (kind == MaskTileKind::Fixed)
        return;
    // The writer first: it may replace a shared tile by a private copy, and the neighbourhood's
    // centre must be that very copy so that the sweep reads what it has just written.
    values_.reset();
    writer_.switchTo(tileX, tileY);
    values_.switchTo(tileX, tileY);
    rhs_.switchTo(tileX, tileY);
    Around<float> v = around<float>(values_);
    float* c = writable<float>(writer_);
    v.c = c;
    const uint8_t* m = mask_.data();
    const float* b = reinterpret_cast<const float*>(rhs_.data());
    const bool allFree = kind == MaskTileKind::Free;

    forTilePixels(
        r, tileX, tileY, size_,
        [&](int lx, int ly, Inside in) {
            const int p = ly * kRowPitch + lx;
            if (!allFree && m[p])
                return;
            const int k = in.count();
            if (k == 0)
                return;
            float s = b[p];
            forInside(p, lx, ly, in, [&](auto at) { s += at(v); });
            c[p] = divideByCount(s, k);
        },
        [&](int ly, int a, int e) {
            const int row = ly * kRowPitch;
            if (allFree) {
                for (int p = row + a; p < row + e; ++p)
                    c[p] = (b[p] + c[p - kRowPitch] + c[p - 1] + c[p + 1] + c[p + kRowPitch]) * 0.25f;
                return;
            }
            for (int p = row + a; p < row + e; ++p) {
                if (!m[p])
                    c[p] = (b[p] + c[p - kRowPitch] + c[p - 1] + c[p + 1] + c[p + kRowPitch]) * 0.25f;
            }
        });
}

} // namespace DataStorage
} // namespace Orvex
