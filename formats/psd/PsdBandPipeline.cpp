#include "formats/psd/detail/PsdBandPipeline.h"

#include "formats/framework/BandTransfer.h"
#include "formats/framework/FileFormatError.h"
#include "formats/psd/detail/PsdRowPacking.h"
#include "foundation/JobsPool.h"
#include "storage/ChannelId.h"
#include "storage/PixelPlane.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace Orvex {
namespace Document {
namespace FileFormat {

using namespace DataStorage;

namespace {

// About a megabyte of rows a band: large writes, and enough bands in the window to keep the
// workers busy while one is written. Bands are submitted in groups, one batch each: a submit
// costs a wake of the pool, which under load is as long as packing a band.
constexpr size_t BandBytes = size_t(1) << 20;
constexpr size_t GroupBands = 4;
constexpr size_t WindowGroups = 4;

int sampleBytes(int type)
{
    return type == ChannelU16 ? 2 : type == ChannelF32 ? 4 : 1;
}

}  // namespace

struct PsdBandPipeline::Channel
{
    const DataChannel* channel;
    bool inverted;
    int compression;
    size_t firstBand, endBand;
    std::unique_ptr<DataChannel> converted;
};

struct PsdBandPipeline::Band
{
    size_t channel;
    int y0, y1;
};

// The buffers of one band in the window; kept from band to band, so that they are allocated
// (and their pages faulted in) once per save.
struct PsdBandPipeline::Slot
{
    const DataChannel* channel = nullptr;  // the band packed in it
    bool inverted = false;
    int compression = 0, y0 = 0, y1 = 0;
    std::vector<quint8> host, packed, out;  // out holds `used` bytes of the band's code
    size_t used = 0;
    std::vector<quint32> counts;
};

namespace {

// Grown, never shrunk: a vector zero-fills what it grows by, band after band otherwise.
void atLeast(std::vector<quint8>& v, size_t n)
{
    if (v.size() < n)
        v.resize(n);
}

}  // namespace

PsdBandPipeline::PsdBandPipeline(int channelType) : m_channelType(channelType) {}

PsdBandPipeline::~PsdBandPipeline()
{
    waitAll();
}

void PsdBandPipeline::waitAll() noexcept
{
    JobsPool* pool = JobsPool::exists() ? &JobsPool::instance() : nullptr;
    for (int& batch : m_batches)
        if (batch >= 0 && pool) {
            try {
                pool->waitBatch(std::exchange(batch, -1));
            } catch (...) {
            }
        }
}

void PsdBandPipeline::Add(const DataChannel& channel, bool inverted, int compression)
{
    const int W = channel.width(), H = channel.height();
    Channel c{&channel, inverted, compression, m_bands.size(), m_bands.size(), nullptr};
    if (W > 0 && H > 0) {
        const size_t rowBytes = size_t(W) * size_t(sampleBytes(m_channelType));
        const int rows = int(std::clamp<size_t>(BandBytes / rowBytes, 1, size_t(H)));
        for (int y = 0; y < H; y += rows)
            m_bands.push_back({m_channels.size(), y, std::min(H, y + rows)});
        c.endBand = m_bands.size();
    }
    m_channels.push_back(std::move(c));
}

void PsdBandPipeline::Start()
{
    m_slots.resize(GroupBands * WindowGroups);
    m_batches.assign(WindowGroups, -1);
    for (size_t g = 0; g < WindowGroups; ++g)
        submit(g);
}

const DataChannel& PsdBandPipeline::source(Channel& c)
{
    if (c.channel->type() == m_channelType)
        return *c.channel;
    if (!c.converted)
        c.converted = std::make_unique<DataChannel>(*c.channel, m_channelType);
    return *c.converted;
}

namespace {

// Rows y0..y1 of a channel in the file's layout: raw or PackBits (one count per row).
void packBand(const DataChannel& channel, int y0, int y1, bool inverted, int compression, std::vector<quint8>& host,
              std::vector<quint8>& packed, std::vector<quint8>& out, size_t& used, std::vector<quint32>& counts)
{
    const int W = channel.width(), k = sampleBytes(channel.type());
    const size_t rowBytes = size_t(W) * size_t(k);
    const PixelPlane plane(channel, ChannelId(1));
    const PlaneBandReader reader(plane, PixelFormat(0x2u, channel.type()));
    atLeast(host, rowBytes * size_t(y1 - y0));
    atLeast(packed, rowBytes);
    atLeast(out, (compression == 1 ? PackBitsBound(qint32(rowBytes)) : rowBytes) * size_t(y1 - y0));
    reader.Read(IRect(0, y0, W, y1), host.data(), int(rowBytes));
    used = 0;
    counts.clear();
    for (int y = y0; y < y1; ++y) {
        const quint8* row = host.data() + size_t(y - y0) * rowBytes;
        const quint8* bytes = row;
        if (k > 1 || inverted) {
            PackPsdRow(row, packed.data(), quint32(W), 8 * k, inverted);
            bytes = packed.data();
        }
        quint8* to = out.data() + used;
        if (compression == 1) {
            const qint64 n = PackBitsRow(bytes, qint32(rowBytes), to);
            counts.push_back(quint32(n));
            used += size_t(n);
        } else {
            std::memcpy(to, bytes, rowBytes);
            used += rowBytes;
        }
    }
}

}  // namespace

void PsdBandPipeline::submit(size_t group)
{
    const size_t first = group * GroupBands;
    if (first >= m_bands.size())
        return;
    const size_t end = std::min(m_bands.size(), first + GroupBands);
    for (size_t b = first; b < end; ++b) {
        const Band& band = m_bands[b];
        Channel& c = m_channels[band.channel];
        Slot& slot = m_slots[b % m_slots.size()];
        slot.channel = &source(c);
        slot.inverted = c.inverted;
        slot.compression = c.compression;
        slot.y0 = band.y0;
        slot.y1 = band.y1;
    }
    Slot* const slots = m_slots.data();
    const size_t count = m_slots.size();
    m_batches[group % WindowGroups] = JobsPool::instance().submitBatch(
        [slots, count, first](uint64_t from, uint64_t to) {
            for (uint64_t b = first + from; b < first + to; ++b) {
                Slot& s = slots[b % count];
                packBand(*s.channel, s.y0, s.y1, s.inverted, s.compression, s.host, s.packed, s.out, s.used,
                         s.counts);
            }
        },
        0, end - first, 1);
}

void PsdBandPipeline::WriteNext(BaseReadWrite& out, std::vector<quint32>* counts, ProgressRangeGuard* guard)
{
    if (m_nextChannel >= m_channels.size())
        ThrowFileFormatError("Write error!");
    Channel& c = m_channels[m_nextChannel++];
    JobsPool& pool = JobsPool::instance();
    for (; m_nextBand < c.endBand; ++m_nextBand) {
        const size_t group = m_nextBand / GroupBands;
        if (m_nextBand % GroupBands == 0)
            pool.waitBatch(std::exchange(m_batches[group % WindowGroups], -1));
        const Slot& slot = m_slots[m_nextBand % m_slots.size()];
        out.WriteBytes(slot.out.data(), qint64(slot.used));
        if (counts)
            counts->insert(counts->end(), slot.counts.begin(), slot.counts.end());
        if (guard)
            for (int y = slot.y0; y < slot.y1; ++y)
                ThrowIfCanceled(*guard);
        // The group's slots are free once its last band is out.
        if ((m_nextBand + 1) % GroupBands == 0 || m_nextBand + 1 == m_bands.size())
            submit(group + WindowGroups);
    }
    c.converted.reset();
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
