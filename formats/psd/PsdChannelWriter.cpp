// PsdFileWriter: channel image data of the layer records and the merged image.
#include "formats/framework/BandTransfer.h"
#include "formats/framework/FileFormatError.h"
#include "formats/psd/detail/PsdFileWriter.h"
#include "formats/psd/detail/PsdRowPacking.h"
#include "foundation/JobsPool.h"
#include "storage/ChannelId.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace Orvex {
namespace Document {
namespace FileFormat {

using namespace DataStorage;

namespace {

constexpr int BandRows = 64;
constexpr int AheadBands = 24;

int sampleBytes(int type)
{
    return type == ChannelU16 ? 2 : type == ChannelF32 ? 4 : 1;
}

// One deflate stream over all rows of a channel.
class Deflater
{
public:
    Deflater()
    {
        if (deflateInit(&m_z, 1) != Z_OK)
            ThrowFileFormatError("Write error!");
    }
    ~Deflater() { deflateEnd(&m_z); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    void Add(const quint8* data, size_t n, bool finish, std::vector<quint8>& out)
    {
        m_z.next_in = const_cast<Bytef*>(data);
        m_z.avail_in = uInt(n);
        int rc;
        do {
            quint8 chunk[65536];
            m_z.next_out = chunk;
            m_z.avail_out = sizeof chunk;
            rc = deflate(&m_z, finish ? Z_FINISH : Z_NO_FLUSH);
            if (rc == Z_STREAM_ERROR)
                ThrowFileFormatError("Write error!");
            out.insert(out.end(), chunk, chunk + (sizeof chunk - m_z.avail_out));
        } while (m_z.avail_out == 0 || (finish && rc != Z_STREAM_END));
    }

private:
    z_stream m_z{};
};

}  // namespace

namespace {

// Rows y0..y1 of a channel in the file's layout: raw or PackBits (one count per row).
void packBand(const DataChannel& channel, int y0, int y1, bool inverted, int compression, PsdBandBuffers& band)
{
    const int W = channel.width(), k = sampleBytes(channel.type());
    const size_t rowBytes = size_t(W) * size_t(k);
    const PixelPlane plane(channel, ChannelId(1));
    const PlaneBandReader reader(plane, PixelFormat(0x2u, channel.type()));
    // Grown, never shrunk: a vector zero-fills what it grows by, row after row otherwise.
    const auto atLeast = [](std::vector<quint8>& v, size_t n) {
        if (v.size() < n)
            v.resize(n);
    };
    atLeast(band.host, rowBytes * size_t(y1 - y0));
    atLeast(band.packed, rowBytes);
    atLeast(band.out, PackBitsBound(qint32(rowBytes)) * size_t(y1 - y0));
    reader.Read(IRect(0, y0, W, y1), band.host.data(), int(rowBytes));
    band.used = 0;
    band.counts.clear();
    for (int y = y0; y < y1; ++y) {
        const quint8* row = band.host.data() + size_t(y - y0) * rowBytes;
        const quint8* bytes = row;
        if (k > 1 || inverted) {
            PackPsdRow(row, band.packed.data(), quint32(W), 8 * k, inverted);
            bytes = band.packed.data();
        }
        quint8* to = band.out.data() + band.used;
        if (compression == 1) {
            const qint64 n = PackBitsRow(bytes, qint32(rowBytes), to);
            band.counts.push_back(quint32(n));
            band.used += size_t(n);
        } else {
            std::memcpy(to, bytes, rowBytes);
            band.used += rowBytes;
        }
    }
}

}  // namespace

void PsdFileWriter::writeRows(const DataChannel& channel, bool inverted, int compression,
                              std::vector<quint32>* counts, ProgressRangeGuard* guard)
{
    const int W = channel.width(), H = channel.height();
    if (W < 1 || H < 1)
        return;
    if (compression >= 2) {
        writeZipRows(channel, inverted, compression, guard);
        return;
    }
    // A window of bands packed ahead on the job pool, written in order as each is done; the
    // writer packs the band it waits for itself when no worker has taken it yet.
    const int bands = (H + BandRows - 1) / BandRows;
    const int window = std::min(bands, AheadBands);
    if (int(m_bands.size()) < window)
        m_bands.resize(size_t(window));
    JobsPool& pool = JobsPool::instance();
    const auto submit = [&](int b) {
        PsdBandBuffers& band = m_bands[size_t(b % window)];
        band.batch = pool.submitBatch(
            [&, b](uint64_t, uint64_t) {
                const int y0 = b * BandRows;
                packBand(channel, y0, std::min(H, y0 + BandRows), inverted, compression, band);
            },
            0, 1, 1);
    };
    try {
        for (int b = 0; b < window; ++b)
            submit(b);
        for (int b = 0; b < bands; ++b) {
            PsdBandBuffers& band = m_bands[size_t(b % window)];
            pool.waitBatch(std::exchange(band.batch, -1));
            WriteBytes(band.out.data(), qint64(band.used));
            if (counts)
                counts->insert(counts->end(), band.counts.begin(), band.counts.end());
            if (guard)
                for (int y = b * BandRows; y < std::min(H, (b + 1) * BandRows); ++y)
                    ThrowIfCanceled(*guard);
            if (b + window < bands)
                submit(b + window);
        }
    } catch (...) {
        // Bands in flight finish before their buffers may go.
        for (PsdBandBuffers& band : m_bands)
            if (band.batch >= 0) {
                try {
                    pool.waitBatch(std::exchange(band.batch, -1));
                } catch (...) {
                }
            }
        throw;
    }
}

// One deflate stream over the rows, with or without prediction.
void PsdFileWriter::writeZipRows(const DataChannel& channel, bool inverted, int compression, ProgressRangeGuard* guard)
{
    const int W = channel.width(), H = channel.height();
    const int k = sampleBytes(channel.type());
    const PixelPlane plane(channel, ChannelId(1));
    const PlaneBandReader reader(plane, PixelFormat(0x2u, channel.type()));
    const size_t rowBytes = size_t(W) * size_t(k);
    std::vector<quint8> host(rowBytes * BandRows), packed(rowBytes), out, scratch;
    Deflater zip;
    for (int y0 = 0; y0 < H; y0 += BandRows) {
        const int y1 = std::min(H, y0 + BandRows);
        reader.Read(IRect(0, y0, W, y1), host.data(), int(rowBytes));
        out.clear();
        for (int y = y0; y < y1; ++y) {
            PackPsdRow(host.data() + size_t(y - y0) * rowBytes, packed.data(), quint32(W), 8 * k, inverted);
            if (compression == 3)
                PredictPsdRow(packed.data(), quint32(W), 8 * k, scratch);
            zip.Add(packed.data(), rowBytes, false, out);
            if (guard)
                ThrowIfCanceled(*guard);
        }
        if (y1 == H)
            zip.Add(nullptr, 0, true, out);
        WriteBytes(out.data(), qint64(out.size()));
    }
}

void PsdFileWriter::writeCounts(qint64 at, const std::vector<quint32>& counts)
{
    const qint64 back = GetPos();
    if (!SetPos(at))
        ThrowFileFormatError("Write error!");
    std::vector<quint8> table(counts.size() * (version == 2 ? 4 : 2));
    quint8* p = table.data();
    for (quint32 n : counts) {
        // PSD counts a row in 16 bits; a longer packed row has no PSD form.
        if (version != 2 && n > 0xFFFFu)
            ThrowFileFormatError("Write error!");
        if (version == 2) {
            *p++ = quint8(n >> 24);
            *p++ = quint8(n >> 16);
        }
        *p++ = quint8(n >> 8);
        *p++ = quint8(n);
    }
    WriteBytes(table.data(), qint64(table.size()));
    if (!SetPos(back))
        ThrowFileFormatError("Write error!");
}

quint64 PsdFileWriter::writeLayerChannel(const DataChannel& channel, bool inverted, int compression)
{
    const qint64 start = GetPos();
    WriteU16(quint16(compression));
    if (compression == 1) {
        const qint64 table = GetPos();
        const std::vector<quint8> zeros(size_t(channel.height()) * (version == 2 ? 4 : 2));
        WriteBytes(zeros.data(), qint64(zeros.size()));
        std::vector<quint32> counts;
        writeRows(channel, inverted, 1, &counts, nullptr);
        writeCounts(table, counts);
    } else {
        writeRows(channel, inverted, compression, nullptr, nullptr);
    }
    return quint64(GetPos() - start);
}

void PsdFileWriter::writeLayerChannels(int compression)
{
    for (PsdWriteRecord& r : records)
        for (PsdChannelEntry& e : r.channels) {
            if (!e.data) {
                WriteU16(0);
                e.length = 2;
                continue;
            }
            const bool inverted = colorKind == 3 && depth != 32 && e.systemId != 13 && e.systemId != 14;
            if (e.data->type() != channelType) {
                const DataChannel converted(*e.data, channelType);
                e.length = writeLayerChannel(converted, inverted, compression);
            } else {
                e.length = writeLayerChannel(*e.data, inverted, compression);
            }
        }
}

void PsdFileWriter::WriteMergedImage(const PixelPlane& plane, ProgressData* progress)
{
    std::vector<ChannelId> ids;
    const unsigned colors = plane.channelMask(0x1FFEu);
    for (ChannelId id = 1; id <= 12; ++id)
        if (colors & (1u << id))
            ids.push_back(id);
    if (mergedAlpha)
        ids.push_back(ChannelIds::Alpha);
    const int H = int(height);
    const int compression = depth == 32 ? 0 : 1;
    ProgressRangeGuard guard;
    BeginProgressRange(guard, progress, int(ids.size()) * H);
    WriteU16(quint16(compression));
    const qint64 table = GetPos();
    if (compression == 1) {
        const std::vector<quint8> zeros(ids.size() * size_t(H) * (version == 2 ? 4 : 2));
        WriteBytes(zeros.data(), qint64(zeros.size()));
    }
    std::vector<quint32> counts;
    for (ChannelId id : ids) {
        const DataChannel* c = plane.channel(id);
        if (!c)
            ThrowFileFormatError("Write error!");
        const bool inverted = colorKind == 3 && depth != 32 && id != ChannelIds::Alpha;
        if (c->type() != channelType) {
            const DataChannel converted(*c, channelType);
            writeRows(converted, inverted, compression, &counts, &guard);
        } else {
            writeRows(*c, inverted, compression, &counts, &guard);
        }
    }
    if (compression == 1)
        writeCounts(table, counts);
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
