#pragma once
// TableKernel<T, Lut>: a per-channel kernel of one sample type (uint8_t, uint16_t or float) that
// reads every sample through one table object (Lut::table and Lut::lookup(T) const), run channel
// by channel with runProcessing2. A uniform source tile gives one value for the tile. For
// integer samples over a large area every sample value is looked up once first (one plain lookup
// per sample, 8-bit runs through a table of sample pairs); the results are those of the table's
// own lookup.
//
// Threads: reads its tables only, so a run may hand it tiles on several threads; one run at a
// time as every kernel. The table must outlive it.

#include "filters/adjustments/detail/ChannelMap.h"
#include "filters/adjustments/detail/SampleRows.h"
#include "processing/BaseDataProcessing.h"
#include "processing/KernelSupport.h"

#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

namespace Orvex::Document::detail {

template <typename T, class Lut>
class TableKernel : public DataStorage::BaseDataProcessing
{
public:
    // samples: about how many samples the kernel will map (the area of the run).
    explicit TableKernel(const Lut* lut, uint64_t samples = 0) : lut_(lut)
    {
        if constexpr (!std::is_same_v<T, float>) {
            const bool direct = sizeof(T) == 1 && lut->table.size() == 256;
            if (direct || samples >= (uint64_t(1) << 16)) {
                if (!direct)
                    every_ = sampleTable<T>([lut](T v) { return lut->lookup(v); });
                runs_ = std::make_unique<RunTable<T>>(direct ? lut->table.data() : every_.data(), samples);
            }
        }
    }

    int argumentType(int i) const override
    {
        return DataStorage::argumentTypeOf(i, {sampleCode<T>(), sampleCode<T>()});
    }

    bool processesTilesApart() const override { return true; }

    using BaseDataProcessing::process;
    void process(void* dst, const void* src, const ISize* size, int) override
    {
        if constexpr (!std::is_same_v<T, float>)
            if (runs_) {
                T* d = static_cast<T*>(dst);
                const T* s = static_cast<const T*>(src);
                for (int y = 0; y < size->height; ++y, d += DataStorage::KernelRowPitch, s += DataStorage::KernelRowPitch) {
                    if (d != s)
                        std::memcpy(d, s, size_t(size->width) * sizeof(T));
                    runs_->run(d, size->width);
                }
                return;
            }
        const Lut* lut = lut_;
        DataStorage::forEachElement(*size, [lut](T x) { return lut->lookup(x); }, static_cast<T*>(dst),
                                    static_cast<const T*>(src));
    }

private:
    const Lut* lut_;
    std::vector<T> every_;
    // Integer samples only; the float kernel never makes one.
    std::unique_ptr<RunTable<std::conditional_t<std::is_same_v<T, float>, uint16_t, T>>> runs_;
};

} // namespace Orvex::Document::detail
