/*
 * Wraps libjpeg for reading and writing. A reader sets up the error hooks, attaches a source,
 * reads the header and then decodes rows into a tiled plane; a writer attaches a destination,
 * takes its parameters and codes rows taken from a plane. The libjpeg object, its error manager
 * and its source or destination belong to the same instance, so the callbacks can keep their
 * findings there. Errors leave the C library as exceptions, while warnings are logged and may mark
 * the data as cut short.
 */
#include "formats/jpeg/JpegFileStruct.h"

#include "formats/framework/BandTransfer.h"
#include "foundation/JobsPool.h"
#include "formats/framework/ExifOrientation.h"
#include "formats/framework/FileFormatError.h"
#include "formats/framework/LargestDocument.h"
#include "formats/framework/FormatLog.h"
#include "formats/framework/FormatProgress.h"
#include "formats/jpeg/detail/JpegMarkers.h"

#include <QIODevice>

#include <jerror.h>

#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {

using namespace DataStorage;

namespace {

// libjpeg's failures leave it through this exception; the caller's scope destroys the object.
[[noreturn]] void errorExit(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX] = {};
    (*cinfo->err->format_message)(cinfo, text);
    // libjpeg requires that error_exit does not return; the throw also takes the message out of
    // this frame's buffer.
    throw FileFormatError(QString::fromLatin1(text));
}

// libjpeg's warnings (corrupt data it can go on with) go to the log, not to stderr.
void outputMessage(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX] = {};
    (*cinfo->err->format_message)(cinfo, text);
    qCWarning(lcFileFormat, "libjpeg: %s", text);
}

}  // namespace

// Every warning passes here (the standard routine prints only the first); one that says a scan's
// data stopped early is remembered.
void JpegFileStruct::emitMessage(j_common_ptr cinfo, int level)
{
    // The cast relies on pub being the first member of ErrorManager, so both share one address.
    auto* error = reinterpret_cast<ErrorManager*>(cinfo->err);
    // Negative levels are warnings; levels from 0 up are trace messages, which must not set the
    // flag.
    if (level < 0 && cinfo->err->msg_code == JWRN_HIT_MARKER)
        error->scanCutShort = true;
    error->standardEmit(cinfo, level);
}

// libjpeg's progress hook, called as it consumes the input: the place to stop a file of endless scans.
void JpegFileStruct::limitScans(j_common_ptr cinfo)
{
    // Scan 500 still passes and scan 501 ends the decode.
    if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > MaxScans)
        ThrowFileFormatError("Damaged file!");
}

bool JpegFileStruct::DataEndedEarly() const
{
    return m_error.scanCutShort || (m_source && m_source->ranOut());
}

namespace Detail {

bool JpegSizeFitsData(quint64 pixels, qint64 bytes, bool arithmetic)
{
    if (bytes < 0)
        return true;
    // small images always pass; beyond that, what the coded bytes can describe at the least
    const quint64 slack = quint64(1) << 20;
    // One bit a block makes 8 blocks of 64 pixels a byte, hence 512. A 12000 x 12000 image has
    // 144000000 pixels; less the slack of 1048576 that needs at least 279202 bytes of Huffman
    // data.
    const quint64 perByte = arithmetic ? (quint64(1) << 20) : 512;
    return pixels <= slack + perByte * quint64(bytes);
}

}  // namespace Detail

void JpegFileStruct::createDecompressor()
{
    m_decompressor = std::make_unique<jpeg_decompress_struct>();
    // jpeg_std_error fills in the whole table, so the hooks go in after it, and the standard emit
    // routine is saved before its replacement. err must be set before jpeg_create_decompress,
    // which can already fail through it.
    m_decompressor->err = jpeg_std_error(&m_error.pub);
    m_error.pub.error_exit = &errorExit;
    m_error.pub.output_message = &outputMessage;
    m_error.standardEmit = m_error.pub.emit_message;
    m_error.pub.emit_message = &emitMessage;
    jpeg_create_decompress(m_decompressor.get());
    m_decompressor->client_data = this;
    // Set after jpeg_create_decompress, because that call clears the structure except for err and
    // client_data.
    m_scanLimit.progress_monitor = &limitScans;
    m_decompressor->progress = &m_scanLimit;
}

JpegFileStruct::JpegFileStruct(BaseReadWrite* stream, quint32 baseOffset) : BaseReadWrite(nullptr, BigEndianMark)
{
    createDecompressor();
    m_source = std::make_unique<ExternalJpegSourceMgr>(stream, baseOffset);
    stream->SetPos(baseOffset);
    m_decompressor->src = m_source->LibjpegSource();
}

JpegFileStruct::JpegFileStruct(QIODevice* device, int) : BaseReadWrite(device, BigEndianMark)
{
    if (!device)
        ThrowFileFormatError("Can not create JpegFileStruct!");
    createDecompressor();
    m_source = std::make_unique<FileJpegSourceMgr>(device);
    device->seek(0);
    m_decompressor->src = m_source->LibjpegSource();
}

JpegFileStruct::JpegFileStruct(QIODevice* device) : BaseReadWrite(nullptr, BigEndianMark)
{
    m_compressor = std::make_unique<jpeg_compress_struct>();
    m_compressor->err = jpeg_std_error(&m_error.pub);
    m_error.pub.error_exit = &errorExit;
    m_error.pub.output_message = &outputMessage;
    jpeg_create_compress(m_compressor.get());
    m_compressor->client_data = this;
    m_destination = std::make_unique<JpegDestinationMgr>(device);
    m_compressor->dest = &m_destination->pub;
}

JpegFileStruct::~JpegFileStruct()
{
    // This body runs before the members are destroyed, so the error manager and the source or
    // destination still exist while libjpeg releases its memory.
    if (m_decompressor)
        jpeg_destroy(reinterpret_cast<j_common_ptr>(m_decompressor.get()));
    if (m_compressor)
        jpeg_destroy(reinterpret_cast<j_common_ptr>(m_compressor.get()));
}

// Must run before the header is read: libjpeg skips these markers when no reader is installed for
// them. On a writer it does nothing.
void JpegFileStruct::InstallMarkerReaders(bool keepIcc, bool keepMeta)
{
    if (!m_decompressor)
        return;
    if (keepIcc)
        jpeg_set_marker_processor(m_decompressor.get(), JPEG_APP0 + 2, &Detail::JpegReadApp2);
    if (keepMeta) {
        jpeg_set_marker_processor(m_decompressor.get(), JPEG_APP0 + 1, &Detail::JpegReadApp1);
        jpeg_set_marker_processor(m_decompressor.get(), JPEG_COM, &Detail::JpegReadCom);
        jpeg_set_marker_processor(m_decompressor.get(), JPEG_APP0 + 13, &Detail::JpegReadApp13);
    }
}

int JpegFileStruct::SaveMarkers(bool keepIcc, bool keepMeta)
{
    InstallMarkerReaders(keepIcc, keepMeta);
    // With keepIcc set, a file holding only tables throws; without it the call returns 2 and the
    // size stays 0 x 0.
    return jpeg_read_header(m_decompressor.get(), keepIcc ? TRUE : FALSE);
}

unsigned JpegFileStruct::Width() const
{
    return m_decompressor ? m_decompressor->image_width : 0;
}

unsigned JpegFileStruct::Height() const
{
    return m_decompressor ? m_decompressor->image_height : 0;
}

QSize JpegFileStruct::HeaderSize(BaseReadWrite& stream, quint32 offset)
{
    // Moves the position of stream, and throws when the data at offset is no JPEG.
    JpegFileStruct jpeg(&stream, offset);
    jpeg.SaveMarkers(false, false);
    return QSize(int(jpeg.Width()), int(jpeg.Height()));
}

// Needs a header that has been read. A failure before the swap leaves the caller's plane as it
// was; a later one leaves the new plane with the rows written so far.
void JpegFileStruct::DecodeImage(PixelPlane& plane, int denominator, bool withTransparency, quint16 orientation,
                                 ProgressData* progress)
{
    jpeg_decompress_struct* c = m_decompressor.get();
    if (!c)
        ThrowFileFormatError("Read error!");
    // Both size checks come before jpeg_start_decompress, which allocates for the declared size
    // and reads through all scans of a progressive file.
    if (!Detail::JpegSizeFitsData(quint64(c->image_width) * c->image_height, m_source->BytesLeft(), c->arith_code))
        ThrowFileFormatError("Damaged file!");
    LargestDocument::Check(c->image_width, c->image_height);  // a picture too large to open gets no thumbnail either
    c->scale_num = 1;
    c->scale_denom = unsigned(std::max(denominator, 1));
    jpeg_start_decompress(c);
    // The output size is known only after the start and is rounded up: 1001 columns at 1/8 give
    // 126.
    const int W = int(c->output_width);
    const int H = int(c->output_height);
    const int C = c->output_components;

    ProgressRange guard;
    BeginProgressRange(guard, progress, H);

    unsigned colour = 0;
    // Bit n of the mask stands for channel n, so 0x1C is channels 2 to 4 and 0x1E0 is channels 5
    // to 8.
    switch (c->out_color_space) {
    case JCS_GRAYSCALE: colour = 0x2; break;
    case JCS_RGB: colour = 0x1C; break;
    case JCS_CMYK: colour = 0x1E0; break;
    default: break;
    }
    // The number of channels must equal the bytes per pixel, or the rows would not fit the plane's
    // format.
    if (!colour || __builtin_popcount(colour) != C)
        ThrowFileFormatError("Unsupported color space!");
    const bool cmyk = c->out_color_space == JCS_CMYK;

    {
        PixelPlane fresh(colour | (withTransparency ? channelBit(ChannelIds::Alpha) : 0u), ChannelU8, ISize(W, H));
        plane.swap(fresh);
    }
    // Only the colour channels are in the format, since libjpeg's rows carry no transparency; that
    // channel is filled after the loop.
    const PixelFormat format = plane.pixelFormat(ChannelMasks::Color);
    PlaneBandWriter writer(plane, format);
    const size_t rowBytes = size_t(W) * size_t(C);

    // a few rows per call, each then straight into the tiles of its tile row; the plane keeps
    // what was decoded
    constexpr int kBatch = 8;
    std::vector<JSAMPLE> lines(rowBytes * kBatch);
    JSAMPROW rows[kBatch];
    for (int j = 0; j < kBatch; ++j)
        rows[j] = lines.data() + rowBytes * size_t(j);
    while (c->output_scanline < c->output_height) {
        const int y = int(c->output_scanline);
        // libjpeg may return fewer rows than asked for, so the loop advances by output_scanline.
        // With H = 20 the requests are at most 8, 8 and 4 rows if each is met in full.
        const int want = std::min(kBatch, H - y);
        const int got = int(jpeg_read_scanlines(c, rows, JDIMENSION(want)));
        if (got <= 0)
            ThrowFileFormatError("Read error!");
        for (int j = 0; j < got; ++j) {
            JSAMPROW row = rows[j];
            if (cmyk)
                for (size_t i = 0; i < rowBytes; ++i)
                    row[i] = JSAMPLE(~row[i]);
            writer.WriteRow(y + j, row);
            // Flushed before the throw below, so that a cancelled decode keeps its finished rows.
            if (guard.progress() && guard.progress()->IsCanceled())
                writer.Flush();
            ThrowIfCanceled(guard);
        }
    }
    writer.Flush();

    if (withTransparency) {
        const quint8 opaque = 255;
        plane.channelRW(ChannelIds::Alpha)->fillRect(plane.rect(), &opaque);
    }
    // Valid only once every row has been read, which the loop ensures. The orientation comes last
    // because the rows arrive in the file's own order.
    jpeg_finish_decompress(c);
    ApplyOrientation(plane, orientation);
}

// The caller must have set the compressor's input colour space first, since the defaults depend on
// it. Call this before SetQuality, as it resets both the quality and the sampling.
void JpegFileStruct::SetDefaults()
{
    jpeg_set_defaults(m_compressor.get());
}

void JpegFileStruct::SetQuality(int quality)
{
    jpeg_set_quality(m_compressor.get(), quality, TRUE);
    // For colour images libjpeg's default samples the first component 2 x 2; at 1 x 1 the colour
    // components keep full resolution. comp_info exists only after SetDefaults.
    m_compressor->comp_info[0].h_samp_factor = 1;
    m_compressor->comp_info[0].v_samp_factor = 1;
}

void JpegFileStruct::StartCompress(bool writeAllTables)
{
    jpeg_start_compress(m_compressor.get(), writeAllTables ? TRUE : FALSE);
}

JDIMENSION JpegFileStruct::WriteScanlines(JSAMPARRAY rows, JDIMENSION count)
{
    return jpeg_write_scanlines(m_compressor.get(), rows, count);
}

void JpegFileStruct::WritePlaneRows(const PixelPlane& plane, const PixelFormat& format, bool invert,
                                    ProgressRange* guard)
{
    const int W = plane.width(), H = plane.height();
    const PlaneBandReader reader(plane, format);
    const size_t rowBytes = size_t(W) * size_t(m_compressor->input_components);
    // Two buffers take turns: one is coded while the other is filled.
    std::vector<JSAMPLE> bands[2] = {std::vector<JSAMPLE>(rowBytes * TileSide), std::vector<JSAMPLE>(rowBytes * TileSide)};
    const auto readBand = [&](int y0, std::vector<JSAMPLE>& band) {
        reader.Read(IRect(0, y0, W, std::min(H, y0 + TileSide)), band.data(), int(rowBytes));
        // In a short last band the rows beyond the image are inverted too, but they are never
        // coded.
        if (invert)
            for (JSAMPLE& b : band)
                b = JSAMPLE(255 - b);
    };
    if (H <= 0)
        return;
    readBand(0, bands[0]);
    // With 150 rows and bands of 64, the rounds start at 0, 64 and 128 and code 64, 64 and 22
    // rows; the last one submits no job.
    for (int y0 = 0, k = 0; y0 < H; y0 += TileSide, k ^= 1) {
        // The next band is taken out of the tiles while this one is coded.
        const int next = y0 + TileSide;
        int batch = -1;
        JobsPool* pool = next < H ? &JobsPool::instance() : nullptr;
        // next and k are captured by value, as they belong to this round.
        if (pool)
            batch = pool->submitBatch([&, next, k](uint64_t, uint64_t) { readBand(next, bands[k ^ 1]); }, 0, 1, 1);
        try {
            const int n = std::min(TileSide, H - y0);
            for (int j = 0; j < n; ++j) {
                JSAMPROW p = bands[k].data() + rowBytes * size_t(j);
                jpeg_write_scanlines(m_compressor.get(), &p, 1);
                if (guard)
                    ThrowIfCanceled(*guard);
            }
        } catch (...) {
            if (pool)
                pool->waitBatch(batch);  // the band being read refers to this frame
            throw;
        }
        if (pool)
            pool->waitBatch(batch);
    }
}

void JpegFileStruct::FinishCompress()
{
    // Fails if fewer rows were written than the image height; it also writes the end marker and
    // flushes the destination.
    jpeg_finish_compress(m_compressor.get());
}

qint64 JpegFileStruct::GetPos()
{
    return m_source ? m_source->Pos() : BaseReadWrite::GetPos();
}

bool JpegFileStruct::SetPos(qint64 pos)
{
    return m_source ? m_source->Seek(pos) : BaseReadWrite::SetPos(pos);
}

quint8 JpegFileStruct::ReadU8()
{
    if (!m_source)
        return BaseReadWrite::ReadU8();
    // A reader over a stream has no device in its base class, so bytes must come from the source.
    char ch = 0;
    if (!m_source->GetChar(&ch))
        ThrowFileFormatError("Read error!");
    return quint8(ch);
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
