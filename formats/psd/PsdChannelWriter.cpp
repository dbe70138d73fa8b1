// PsdFileWriter: channel image data of the layer records and the merged image.
#include "formats/framework/BandTransfer.h"
#include "formats/framework/BaseCodec.h"
#include "formats/framework/FileFormatError.h"
#include "formats/psd/detail/PsdBandPipeline.h"
#include "formats/psd/detail/PsdFileWriter.h"
#include "formats/psd/detail/PsdWhiteMatte.h"
#include "storage/ChannelId.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

namespace Orvex {
namespace Document {
namespace FileFormat {

using namespace DataStorage;

namespace {

// Channels encoded here go through a buffer of at most 64 rows, so memory use depends on the width
// and not the height. A channel of 150 rows is taken as rows 0-63, 64-127 and 128-149.
constexpr int BandRows = 64;

// The rows of a band through the bound codec, CMYK inks inverted first.
template <typename T>
void encodeBand(BaseReadWrite& stream, T* rows, int width, int count, bool inverted)
{
    // Inversion is the largest value of the type minus the sample: 200 becomes 55 in 8 bits, and 0
    // becomes 65535 in 16 bits. Floats never take this branch, whatever the flag says.
    const T top = T(sizeof(T) == 2 ? 65535 : 255);
    for (int y = 0; y < count; ++y) {
        T* row = rows + size_t(y) * size_t(width);
        if constexpr (std::is_integral_v<T>) {
            if (inverted)
                for (int x = 0; x < width; ++x)
                    row[x] = T(top - row[x]);
        }
        if constexpr (std::is_same_v<T, float>)
            stream.EncodeFloats(row, width);
        else if constexpr (sizeof(T) == 2)
            stream.EncodeU16s(row, width);
        else
            stream.EncodeBytes(row, width);
    }
}

// Reads a channel band by band and hands each row to the codec that is already selected, so the
// caller must set the compression first and finish the codec afterwards. T must match the
// channel's own type, because the reader fills the band in that type.
template <typename T>
void encodeChannel(BaseReadWrite& stream, const DataChannel& channel, bool inverted, ProgressRange* guard)
{
    const int W = channel.width(), H = channel.height();
    // The lone channel is wrapped as a plane under id 1, and the format's mask 0x2 is the bit of
    // that id (1 << 1). The two must stay in step for the reader to pick the channel up.
    const PixelPlane plane(channel, ChannelId(1));
    const PlaneBandReader reader(plane, PixelFormat(0x2u, channel.type()));
    std::vector<T> band(size_t(W) * BandRows);
    for (int y0 = 0; y0 < H; y0 += BandRows) {
        const int y1 = std::min(H, y0 + BandRows);
        reader.Read(IRect(0, y0, W, y1), band.data(), int(size_t(W) * sizeof(T)));
        // Inversion overwrites the band in place. That is harmless to the channel, since the next
        // band is read afresh from it.
        encodeBand(stream, band.data(), W, y1 - y0, inverted);
        // One call per row, matching the total of channels times rows that writeMergedImage gives
        // its progress range.
        if (guard)
            for (int y = y0; y < y1; ++y)
                ThrowIfCanceled(*guard);
    }
}

}  // namespace

// The rows of a channel in the file's layout: raw and PackBits ones from the pipeline, which
// holds them in the order they are written; ZIP ones here.
void PsdFileWriter::writeRows(const DataChannel& channel, bool inverted, int compression,
                              std::vector<quint32>* counts, ProgressRange* guard)
{
    if (compression >= 2) {
        // An empty channel writes no zlib stream at all; only the compression mark put out by the
        // caller remains.
        if (channel.width() >= 1 && channel.height() >= 1)
            writeZipRows(channel, inverted, compression, guard);
        return;
    }
    // Raw and PackBits rows exist only in the pipeline, so StartChannelData must have run before.
    // The channel argument is not used on this path: WriteNext delivers whatever was queued next,
    // so calls must follow the queueing order.
    if (!m_pipeline)
        ThrowFileFormatError("Write error!");
    m_pipeline->WriteNext(*this, counts, guard);
}

// One zlib stream over the rows, with or without prediction, through the channel's codec.
void PsdFileWriter::writeZipRows(const DataChannel& channel, bool inverted, int compression, ProgressRange* guard)
{
    SetCompression(compression);
    if (channel.type() == ChannelU16)
        encodeChannel<quint16>(*this, channel, inverted, guard);
    else if (channel.type() == ChannelF32)
        encodeChannel<float>(*this, channel, false, guard);
    else
        encodeChannel<quint8>(*this, channel, inverted, guard);
    // Finish writes the tail that zlib still holds back. It has to run while the ZIP codec is
    // still selected, before the switch back to 0, or the stream would lack its end.
    GetCodec()->Finish();
    SetCompression(0);
}

// Fills in the row table that was reserved with zeros at `at`, then returns to the end of the data
// so that writing can go on. There must be as many counts as rows reserved, or the table would run
// into the pixel data behind it.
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
        // Counts are stored high byte first, in four bytes for version 2 and two otherwise. A
        // packed row of 300 bytes gives 00 00 01 2C or 01 2C.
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

// Writes the compression mark, for PackBits the row table, and then the rows. The returned length
// covers all of these, the two bytes of the mark included.
quint64 PsdFileWriter::WriteLayerChannel(const DataChannel& channel, bool inverted, int compression)
{
    const qint64 start = GetPos();
    WriteU16(quint16(compression));
    if (compression == 1) {
        const qint64 table = GetPos();
        // Packed sizes are known only once the rows are written, so the table's place is held with
        // zeros: 100 rows take 200 bytes, or 400 in version 2.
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
            // An entry without data still gets a compression mark of 0, which makes its length 2.
            // StartChannelData skips such entries too, so the pipeline's order is not disturbed.
            if (!e.data) {
                WriteU16(0);
                e.length = 2;
                continue;
            }
            // ZIP rows are encoded from the channel itself in its own type, so one of another type
            // is converted first. Below 2 the rows come from the pipeline, which was created with
            // channelType.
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

// Used both when StartChannelData queues rows and when ZIP rows are encoded, so the two paths
// agree on which channels are inverted. Masks and 32-bit data keep their values.
bool PsdFileWriter::layerInverted(const PsdChannelEntry& e) const
{
    return colorKind == 3 && depth != 32 && e.systemId != 13 && !IsUserMaskEntry(e);
}

std::vector<ChannelId> PsdFileWriter::mergedIds(const PixelPlane& plane) const
{
    std::vector<ChannelId> ids;
    // The mask 0x1FFE has bits 1 to 12 set, the same ids the loop tests. A plane with ids 1, 2 and
    // 3 yields those in rising order, followed by Alpha when merged alpha is on.
    const unsigned colors = plane.channelMask(0x1FFEu);
    for (ChannelId id = 1; id <= 12; ++id)
        if (colors & (1u << id))
            ids.push_back(id);
    if (mergedAlpha)
        ids.push_back(ChannelIds::Alpha);
    return ids;
}

void PsdFileWriter::StartChannelData(const PixelPlane& source)
{
    // Readers that show the merged image without its transparency show it on white.
    m_pipeline.reset();
    // The matted plane is kept in a member because writeMergedImage must later walk the same plane
    // that is queued here.
    m_matted.reset(mergedAlpha ? new PixelPlane(WithWhiteMatte(source, PsdMatteOf(colorKind, depth))) : nullptr);
    const PixelPlane& plane = m_matted ? *m_matted : source;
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
        // Queueing ends at a missing channel; writeMergedImage throws on reaching that same
        // channel, before asking the pipeline for its rows.
        if (!c)
            break;
        m_pipeline->Add(*c, colorKind == 3 && depth != 32 && id != ChannelIds::Alpha, compression);
    }
    m_pipeline->Start();
}

// Unlike layer channels, the merged image has a single compression mark and a single row table for
// all its channels, followed by the channels one after another.
void PsdFileWriter::writeMergedImage(const PixelPlane& source, bool inverted, int compression,
                                     ProgressData* progress)
{
    const PixelPlane& plane = m_matted ? *m_matted : source;
    const std::vector<ChannelId> ids = mergedIds(plane);
    const int H = int(height);
    ProgressRange guard;
    BeginProgressRange(guard, progress, int(ids.size()) * H);
    WriteU16(quint16(compression));
    const qint64 table = GetPos();
    if (compression == 1) {
        const std::vector<quint8> zeros(ids.size() * size_t(H) * (version == 2 ? 4 : 2));
        WriteBytes(zeros.data(), qint64(zeros.size()));
    }
    // Counts pile up across the channels and are written once: 4 channels of 100 rows fill 400
    // entries.
    std::vector<quint32> counts;
    for (ChannelId id : ids) {
        const DataChannel* c = plane.channel(id);
        if (!c)
            ThrowFileFormatError("Write error!");
        writeRows(*c, inverted && id != ChannelIds::Alpha, compression, &counts, &guard);
    }
    if (compression == 1)
        writeCounts(table, counts);
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
