#include "formats/psd/detail/PsdBandPipeline.h"

#include "formats/framework/BandTransfer.h"
#include "formats/framework/FileFormatError.h"
#include "formats/psd/detail/PsdRowPacking.h"
#include "foundation/JobsPool.h"
#include "storage/ChannelId.h"
#include "storage/PixelPlane.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

namespace Orvex {
namespace Document {
namespace FileFormat {

using namespace DataStorage;

namespace {

// About a megabyte of rows a band: large writes, and enough bands in the window to keep the
// packers busy while one is written.
constexpr size_t BandBytes = size_t(1) << 20;
constexpr size_t WindowBands = 16;
constexpr int Packers = 8;
// Wakes are given without the lock, so that the writer never waits for a packer that holds it
// (under load, one preempted there stalls the writer for its time slice). A wake can so be
// missed, rarely: a sleeper looks again after this at the latest.
constexpr std::chrono::microseconds WakeBound{500};

int sampleBytes(int type)
{
    return type == ChannelU16 ? 2 : type == ChannelF32 ? 4 : 1;
}

// Grown, never shrunk: a vector zero-fills what it grows by, band after band otherwise.
void atLeast(std::vector<quint8>& v, size_t n)
{
    if (v.size() < n)
        v.resize(n);
}

}  // namespace

struct PsdBandPipeline::Channel
{
    const DataChannel* channel;
    bool inverted;
    int compression;
    size_t endBand;
    std::unique_ptr<std::once_flag> once;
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
    std::atomic<size_t> done{0};  // 1 + the band last packed in it
};

PsdBandPipeline::PsdBandPipeline(int channelType) : m_channelType(channelType) {}

PsdBandPipeline::~PsdBandPipeline()
{
    stop();
}

void PsdBandPipeline::stop() noexcept
{
    m_stop.store(true);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
    }
    m_changed.notify_all();
    m_done.notify_all();
    if (m_batch >= 0) {
        try {
            JobsPool::instance().waitBatch(std::exchange(m_batch, -1));
        } catch (...) {
        }
    }
}

void PsdBandPipeline::Add(const DataChannel& channel, bool inverted, int compression)
{
    const int W = channel.width(), H = channel.height();
    if (W > 0 && H > 0) {
        const size_t rowBytes = size_t(W) * size_t(sampleBytes(m_channelType));
        const int rows = int(std::clamp<size_t>(BandBytes / rowBytes, 1, size_t(H)));
        for (int y = 0; y < H; y += rows)
            m_bands.push_back({m_channels.size(), y, std::min(H, y + rows)});
    }
    m_channels.push_back({&channel, inverted, compression, m_bands.size(), std::make_unique<std::once_flag>(), nullptr});
}

void PsdBandPipeline::Start()
{
    m_slotCount = std::min(WindowBands, std::max<size_t>(1, m_bands.size()));
    m_slots.reset(new Slot[m_slotCount]);
    if (m_bands.empty())
        return;
    JobsPool& pool = JobsPool::instance();
    const int packers = std::min({Packers, pool.threadCount(), int(std::min<size_t>(m_bands.size(), 64))});
    m_batch = pool.submitBatch([this](uint64_t, uint64_t) { packerLoop(); }, 0, uint64_t(std::max(1, packers)), 1);
}

// Takes the next band while the window has room, until every band is taken or the pipeline stops.
void PsdBandPipeline::packerLoop()
{
    for (;;) {
        size_t b = m_claimed.load();
        if (m_stop.load() || b >= m_bands.size())
            return;
        if (b >= m_written.load() + m_slotCount) {
            std::unique_lock<std::mutex> lock(m_mutex);
            ++m_sleepingPackers;
            m_changed.wait_for(lock, WakeBound, [&] { return m_stop.load() || b < m_written.load() + m_slotCount; });
            --m_sleepingPackers;
            continue;
        }
        if (!m_claimed.compare_exchange_weak(b, b + 1))
            continue;
        try {
            pack(b);
        } catch (...) {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_error)
                m_error = std::current_exception();
            m_stop.store(true);
        }
        if (m_writerSleeping.load())
            m_done.notify_all();
    }
}

bool PsdBandPipeline::claim(size_t b)
{
    size_t expected = b;
    return m_claimed.compare_exchange_strong(expected, b + 1);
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

void PsdBandPipeline::pack(size_t b)
{
    const Band& band = m_bands[b];
    Channel& c = m_channels[band.channel];
    const DataChannel* source = c.channel;
    if (source->type() != m_channelType) {
        std::call_once(*c.once, [&] { c.converted = std::make_unique<DataChannel>(*c.channel, m_channelType); });
        source = c.converted.get();
    }
    Slot& slot = m_slots[b % m_slotCount];
    packBand(*source, band.y0, band.y1, c.inverted, c.compression, slot.host, slot.packed, slot.out, slot.used,
             slot.counts);
    slot.done.store(b + 1);
}

// Packed by a packer, or here when none has taken it.
void PsdBandPipeline::awaitBand(size_t b)
{
    Slot& slot = m_slots[b % m_slotCount];
    if (slot.done.load() == b + 1)
        return;
    if (claim(b)) {
        pack(b);
        return;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    m_writerSleeping.store(true);
    while (!m_done.wait_for(lock, WakeBound, [&] { return slot.done.load() == b + 1 || m_error; })) {
    }
    m_writerSleeping.store(false);
    if (slot.done.load() != b + 1)
        std::rethrow_exception(m_error);
}

void PsdBandPipeline::WriteNext(BaseReadWrite& out, std::vector<quint32>* counts, ProgressRange* guard)
{
    if (!m_slots || m_nextChannel >= m_channels.size())
        ThrowFileFormatError("Write error!");
    Channel& c = m_channels[m_nextChannel++];
    for (size_t b = m_written.load(); b < c.endBand; ++b) {
        awaitBand(b);
        const Slot& slot = m_slots[b % m_slotCount];
        out.WriteBytes(slot.out.data(), qint64(slot.used));
        if (counts)
            counts->insert(counts->end(), slot.counts.begin(), slot.counts.end());
        if (guard)
            for (int y = m_bands[b].y0; y < m_bands[b].y1; ++y)
                ThrowIfCanceled(*guard);
        // A band of room: one sleeping packer is enough, and none is woken while all are busy.
        m_written.store(b + 1);
        if (m_sleepingPackers.load() > 0)
            m_changed.notify_one();
    }
    c.converted.reset();
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
