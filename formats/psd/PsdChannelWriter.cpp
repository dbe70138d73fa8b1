// PsdFileWriter: channel image data of the layer records and the merged image.
#include "formats/framework/BandTransfer.h"
#include "formats/framework/FileFormatError.h"
#include "formats/psd/detail/PsdBandPipeline.h"
#include "formats/psd/detail/PsdFileWriter.h"
#include "formats/psd/detail/PsdRowPacking.h"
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
        if (deflateInit(&m_z, Z_DEFAULT_COMPRESSION) != Z_OK)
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

// The rows of a channel in the file's layout: raw and PackBits ones from the pipeline, which
// holds them in the order they are written; ZIP ones here.
void PsdFileWriter::writeRows(const DataChannel& channel, bool inverted, int compression,
                              std::vector<quint32>* counts, ProgressRangeGuard* guard)
{
    if (compression >= 2) {
        if (channel.width() >= 1 && channel.height() >= 1)
            writeZipRows(channel, inverted, compression, guard);
        return;
    }
    if (!m_pipeline)
        ThrowFileFormatError("Write error!");
    m_pipeline->WriteNext(*this, counts, guard);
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

quint64 PsdFileWriter::WriteLayerChannel(const DataChannel& channel, bool inverted, int compression)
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

void PsdFileWriter::WriteLayerChannels(int compression)
{
    for (PsdWriteRecord& r : records)
        for (PsdChannelEntry& e : r.channels) {
            if (!e.data) {
                WriteU16(0);
                e.length = 2;
                continue;
            }
            if (compression < 2 || e.data->type() == channelType) {
                e.length = writeChannelOf(e, *e.data, compression);
            } else {
                const DataChannel converted(*e.data, channelType);
                e.length = writeChannelOf(e, converted, compression);
            }
        }
}

quint64 PsdFileWriter::writeChannelOf(const PsdChannelEntry& e, const DataChannel& channel, int compression)
{
    const bool inverted = layerInverted(e);
    if (channelType == ChannelF32)
        return WriteChannelFloat(channel, compression);
    if (channelType == ChannelU16)
        return inverted ? WriteChannel16Inverted(channel, compression) : WriteChannel16(channel, compression);
    return inverted ? WriteChannel8Inverted(channel, compression) : WriteChannel8(channel, compression);
}

bool PsdFileWriter::layerInverted(const PsdChannelEntry& e) const
{
    return colorKind == 3 && depth != 32 && e.systemId != 13 && !IsUserMaskEntry(e);
}

std::vector<ChannelId> PsdFileWriter::mergedIds(const PixelPlane& plane) const
{
    std::vector<ChannelId> ids;
    const unsigned colors = plane.channelMask(0x1FFEu);
    for (ChannelId id = 1; id <= 12; ++id)
        if (colors & (1u << id))
            ids.push_back(id);
    if (mergedAlpha)
        ids.push_back(ChannelIds::Alpha);
    return ids;
}

void PsdFileWriter::StartChannelData(const PixelPlane& plane)
{
    m_pipeline = std::make_unique<PsdBandPipeline>(channelType);
    // The same channels, in the same order, as WriteLayerChannels and WriteMergedImage take them.
    if (depth == 8)
        for (const PsdWriteRecord& r : records)
            for (const PsdChannelEntry& e : r.channels)
                if (e.data)
                    m_pipeline->Add(*e.data, layerInverted(e), 1);
    const int compression = depth == 32 ? 0 : 1;
    for (ChannelId id : mergedIds(plane)) {
        const DataChannel* c = plane.channel(id);
        if (!c)
            break;
        m_pipeline->Add(*c, colorKind == 3 && depth != 32 && id != ChannelIds::Alpha, compression);
    }
    m_pipeline->Start();
}

void PsdFileWriter::WriteMergedImage(const PixelPlane& plane, ProgressData* progress)
{
    const std::vector<ChannelId> ids = mergedIds(plane);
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
        writeRows(*c, inverted, compression, &counts, &guard);
    }
    if (compression == 1)
        writeCounts(table, counts);
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
