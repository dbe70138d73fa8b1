#pragma once
// Shared pieces of the resampling and reduction bodies: the progress sub-stage and the
// source-rectangle mapping, beside the tile walks of storage/TileWalk.h. Internal to resampling.

#include "foundation/ProgressData.h"
#include "foundation/RectT.h"
#include "storage/TileWalk.h"

#include <climits>
#include <cstdint>

namespace Orvex {
namespace DataStorage {
namespace Detail {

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
