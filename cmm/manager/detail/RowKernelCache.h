#pragma once
// The engine's specialised rows for the manager's converters, where their bytes are the
// manager's own per-sample rules: 3-channel 8- or 16-bit input in plain order, 3- or 4-channel
// output without extra channels, float output only outside Lab (float input and float Lab use
// other roundings and encodings here). A run then goes through the transform whole instead of
// pixel by pixel through the working slots.
//
// The kernel copies tables out of the transform, so it is rebuilt when the transform cache
// exchanges the content (xformContentGeneration). Call get() holding the content lock shared.
#include "cmm/engine/RowKernels.h"
#include "cmm/engine/XForm.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace Orvex::DataStorage::Detail {

class cRowKernelCache
{
public:
    cRowKernelCache(quint32 inFormat, quint32 outFormat);
    ~cRowKernelCache();
    cRowKernelCache(const cRowKernelCache &) = delete;
    cRowKernelCache &operator=(const cRowKernelCache &) = delete;

    // The rows for the transform's current content; null when none fit. Runs shorter than
    // kMinimum do not build the tables (single colours stay on the per-pixel path).
    const CMM::sRowState *get(const CMM::cXForm &xf, int count) const;

    static constexpr int kMinimum = 64;

private:
    struct Entry {
        quint64 generation;
        std::unique_ptr<CMM::sRowState> rows;
    };
    quint32 m_in, m_out;
    bool m_fits;
    mutable std::atomic<const Entry *> m_current{nullptr};
    mutable std::mutex m_mutex;
    mutable std::vector<std::unique_ptr<Entry>> m_entries; // kept: a reader may still use one
};

} // namespace Orvex::DataStorage::Detail
