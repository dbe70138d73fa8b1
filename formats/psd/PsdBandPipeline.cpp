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
// workers busy while one is written.
constexpr size_t BandBytes = size_t(1) << 20;
constexpr size_t WindowBands = 16;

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
    std::vector<quint8> host, packed, out;  // out holds `used` bytes of the band's code
    size_t used = 0;
    std::vector<quint32> counts;
    int batch = -1;  // the job pool's batch packing it, -1 for none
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
    for (Slot& slot : m_slots)
        if (slot.batch >= 0 && pool) {
            try {
                pool->waitBatch(std::exchange(slot.batch, -1));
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
    m_slots.resize(std::min(WindowBands, std::max<size_t>(1, m_bands.size())));
    while (m_submitted < std::min(m_bands.size(), m_slots.size()))
        submit(m_submitted++);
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

void PsdBandPipeline::submit(size_t b)
{
    const Band& band = m_bands[b];
    Channel& c = m_channels[band.channel];
    const DataChannel& channel = source(c);
    Slot& slot = m_slots[b % m_slots.size()];
    const bool inverted = c.inverted;
    const int compression = c.compression, y0 = band.y0, y1 = band.y1;
    slot.batch = JobsPool::instance().submitBatch(
        [&channel, &slot, inverted, compression, y0, y1](uint64_t, uint64_t) {
            packBand(channel, y0, y1, inverted, compression, slot.host, slot.packed, slot.out, slot.used,
                     slot.counts);
        },
        0, 1, 1);
}

void PsdBandPipeline::WriteNext(BaseReadWrite& out, std::vector<quint32>* counts, ProgressRangeGuard* guard)
{
    if (m_nextChannel >= m_channels.size())
        ThrowFileFormatError("Write error!");
    Channel& c = m_channels[m_nextChannel++];
    JobsPool& pool = JobsPool::instance();
    for (; m_nextBand < c.endBand; ++m_nextBand) {
        Slot& slot = m_slots[m_nextBand % m_slots.size()];
        pool.waitBatch(std::exchange(slot.batch, -1));
        out.WriteBytes(slot.out.data(), qint64(slot.used));
        if (counts)
            counts->insert(counts->end(), slot.counts.begin(), slot.counts.end());
        if (guard) {
            const Band& band = m_bands[m_nextBand];
            for (int y = band.y0; y < band.y1; ++y)
                ThrowIfCanceled(*guard);
        }
        if (m_submitted < m_bands.size())
            submit(m_submitted++);
    }
    c.converted.reset();
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
