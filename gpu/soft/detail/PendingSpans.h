#pragma once
// The software device's queue of image-tile span jobs: submitted by the rasteriser, run together
// (over the job pool's threads when there is enough work) before anything else reads or writes
// the buffers or the textures. Jobs of one batch write disjoint rectangles; a job that would
// overlap a waiting one runs the batch first.

#include "foundation/JobsPool.h"
#include "gpu/soft/SoftRenderDevice.h"
#include "gpu/soft/detail/SoftRaster.h"

#include <algorithm>
#include <vector>

namespace Orvex::GPU {

class PendingSpans final : public Soft::SpanQueue
{
public:
    explicit PendingSpans(SoftRenderDevice& device) : d_(device) {}

    void submit(Soft::SpanJob&& job) override
    {
        for (const Soft::SpanJob& j : jobs_)
            if (rectsOverlap(j.pixels, job.pixels)) {
                flush();
                break;
            }
        pixels_ += uint64_t(job.pixels.width()) * uint64_t(std::max(0, job.pixels.height()));
        jobs_.push_back(std::move(job));
    }

    void flush() override
    {
        if (jobs_.empty())
            return;
        Soft::Target target;
        target.bits = d_.back_.bits();
        target.bytesPerLine = int(d_.back_.bytesPerLine());
        target.width = d_.back_.width();
        target.height = d_.back_.height();
        target.depth = d_.depth_.empty() ? nullptr : d_.depth_.data();
        std::vector<uint64_t> written(jobs_.size(), 0);
        const unsigned n = unsigned(jobs_.size());
        // Jobs write disjoint rectangles; large frames spread them over the job pool.
        if (n > 1 && pixels_ >= 65536)
            JobsPool::parallelFor(0, n, [&](unsigned start, unsigned stop) {
                for (unsigned i = start; i < stop; ++i)
                    written[i] = Soft::runSpanJob(jobs_[i], target);
            });
        else
            for (unsigned i = 0; i < n; ++i)
                written[i] = Soft::runSpanJob(jobs_[i], target);
        for (unsigned i = 0; i < n; ++i) {
            d_.pixelsWritten_ += written[i];
            d_.fastPathPixels_ += written[i];
            if (written[i]) {
                const IRect& r = jobs_[i].pixels;
                d_.noteWrite(r.left, r.top, r.right, r.bottom);
            }
        }
        jobs_.clear();
        pixels_ = 0;
    }

private:
    static bool rectsOverlap(const IRect& a, const IRect& b) { return !a.intersected(b).isEmpty(); }

    SoftRenderDevice& d_;
    std::vector<Soft::SpanJob> jobs_;
    uint64_t pixels_ = 0;
};

}  // namespace Orvex::GPU
