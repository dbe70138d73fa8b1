/*
 * Supplies the specialised row kernel for a transform's current content and builds it on demand.
 * Whether the format pair fits is settled once in the constructor; get() then compares the
 * published entry's generation with the current one and takes the mutex only to build. Replaced
 * entries live as long as the cache, so rows handed out earlier stay valid.
 */
#include "cmm/manager/detail/RowKernelCache.h"

#include "cmm/engine/ColorFormat.h"
#include "cmm/manager/XFormContentLock.h"
#include "simd/SimdLevel.h"

namespace Orvex::DataStorage::Detail {

namespace {

bool rowsMatchManagerRules(quint32 inFormat, quint32 outFormat)
{
    using CMM::cColorFormat;
    const cColorFormat fi(inFormat), fo(outFormat);
    if (fi.reverse() || fi.swapFirst() || fo.reverse() || fo.swapFirst() || fi.extraChannels() || fo.extraChannels())
        return false;
    if (fi.colorChannels() != 3 || fi.colorSpace() == cColorFormat::SpaceLab)
        return false;
    if (fi.sampleType() != cColorFormat::Byte && fi.sampleType() != cColorFormat::Word)
        return false;
    // Float output passes here, its sample type being 0 (as in 0x60018); only float Lab is refused
    // below.
    if (fo.sampleType() > cColorFormat::Word)
        return false;
    return !(fo.colorSpace() == cColorFormat::SpaceLab && fo.sampleType() == cColorFormat::Float);
}

} // namespace

cRowKernelCache::cRowKernelCache(quint32 inFormat, quint32 outFormat)
    : m_in(inFormat), m_out(outFormat), m_fits(rowsMatchManagerRules(inFormat, outFormat))
{
}

cRowKernelCache::~cRowKernelCache() = default;

const CMM::sRowState *cRowKernelCache::get(const CMM::cXForm &xf, int count) const
{
    if (!m_fits)
        return nullptr;
    // Stable while the caller holds the content lock shared: it changes only under the exclusive one.
    const quint64 generation = xformContentGeneration();
    const Entry *e = m_current.load(std::memory_order_acquire);
    // The stored rows may be null, so the answer that no kernel fits is remembered too. As this
    // comes before the length test, a run of 10 still uses rows built by an earlier run of 64.
    if (e && e->generation == generation)
        return e->rows.get();
    if (count < kMinimum)
        return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Another thread may have built the entry while this one waited for the mutex.
    e = m_current.load(std::memory_order_acquire);
    if (e && e->generation == generation)
        return e->rows.get();
    auto fresh = std::make_unique<Entry>();
    fresh->generation = generation;
    fresh->rows = CMM::chooseRowKernel(xf, m_in, m_out, simdLevel());
    e = fresh.get();
    m_entries.push_back(std::move(fresh));
    m_current.store(e, std::memory_order_release);
    return e->rows.get();
}

} // namespace Orvex::DataStorage::Detail
