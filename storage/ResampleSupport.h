#pragma once
// Shared pieces of the resampling and reduction bodies: the tile walk, the progress sub-stage and
// the source-rectangle mapping. Internal to storage.

#include "foundation/ProgressData.h"
#include "foundation/RectT.h"
#include "storage/ChannelType.h"

#include <climits>
#include <cstdint>
#include <type_traits>

namespace Orvex {
namespace DataStorage {
namespace Detail {

// The tile columns or rows that [a, b) touches; at least one.
struct TileSpan
{
    int first, end;
    TileSpan(int a, int b) : first(a >> TileShift), end((b + TileMask) >> TileShift)
    {
        if (end == first)
            ++end;
    }
    int count() const { return end - first; }
};

inline IRect tileSquare(int tx, int ty)
{
    return IRect(tx << TileShift, ty << TileShift, (tx + 1) << TileShift, (ty + 1) << TileShift);
}

inline int tileIndex(int x, int y) { return ((y & TileMask) << TileShift) | (x & TileMask); }

// Calls f(tx, ty, part) for every tile that r touches, rows top to bottom, part the tile's share
// of r (never empty). A bool f stops the walk by returning false; the result says whether the
// walk ran to its end.
template <class F>
bool forTileParts(const IRect& r, F&& f)
{
    const TileSpan rows(r.top, r.bottom), cols(r.left, r.right);
    for (int ty = rows.first; ty < rows.end; ++ty) {
        for (int tx = cols.first; tx < cols.end; ++tx) {
            const IRect part = tileSquare(tx, ty).intersected(r);
            if (part.isEmpty())
                continue;
            if constexpr (std::is_same_v<decltype(f(tx, ty, part)), bool>) {
                if (!f(tx, ty, part))
                    return false;
            } else {
                f(tx, ty, part);
            }
        }
    }
    return true;
}

// Opens a nested stage of n steps on construction and closes it on every way out.
class ProgressStage
{
public:
    ProgressStage(ProgressData* p, long long n) : p_(p)
    {
        if (p_) {
            p_->BeginSubStage();
            p_->SetStepCount(int(n > INT_MAX ? INT_MAX : n));
        }
    }
    ~ProgressStage()
    {
        if (p_)
            p_->EndSubStage();
    }
    // Cancel test first, then the step: false means stop.
    bool step(int n = 1)
    {
        if (!p_)
            return true;
        if (p_->IsCanceled())
            return false;
        p_->step(n);
        return true;
    }
    ProgressStage(const ProgressStage&) = delete;
    ProgressStage& operator=(const ProgressStage&) = delete;

private:
    ProgressData* p_;
};

// The source rectangle that destination part p maps onto (d, s the unclipped rectangles), in
// 64-bit so large sides cannot overflow.
inline IRect mapToSource(const IRect& p, const IRect& d, const IRect& s)
{
    const int64_t dW = d.width(), dH = d.height(), sW = s.width(), sH = s.height();
    auto lo = [](int64_t off, int64_t sl, int64_t dl) { return off * sl / dl; };
    auto hi = [](int64_t off, int64_t sl, int64_t dl) { return (off * sl + dl - 1) / dl; };
    return IRect(int(s.left + lo(p.left - d.left, sW, dW)), int(s.top + lo(p.top - d.top, sH, dH)),
                 int(s.left + hi(p.right - d.left, sW, dW)), int(s.top + hi(p.bottom - d.top, sH, dH)));
}

inline long long area(const IRect& r) { return r.isEmpty() ? 0 : (long long)r.width() * r.height(); }

}  // namespace Detail
}  // namespace DataStorage
}  // namespace Orvex
