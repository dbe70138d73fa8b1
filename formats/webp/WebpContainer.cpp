/*
 * Opens a WebP file through libwebp and decodes its first frame. The constructor checks the chunk
 * layout, builds the mux, copies out the first frame's bitstream and records its size, alpha and
 * coding. The other methods work from that copy and the mux alone, so the file's bytes need not
 * stay alive. Input that fails a check ends in an exception, so a constructed object has a mux and
 * a readable frame header.
 */
#include "formats/webp/detail/WebpContainer.h"

#include "formats/framework/FileFormatError.h"
#include "formats/framework/LargestDocument.h"
#include "formats/webp/detail/WebpRiff.h"

#include <QtEndian>

#include <algorithm>
#include <memory>

#include <webp/decode.h>
#include <webp/mux.h>

namespace Orvex {
namespace Document {
namespace FileFormat {

WebpContainer::WebpContainer(const QByteArray& file)
{
    QList<WebpChunk> chunks;
    QSize declared;
    if (!WebpRiff::Walk(file.constData(), file.size(), &chunks) ||
        !WebpRiff::FramesSound(file.constData(), chunks, &declared))
        ThrowFileFormatError("Damaged file!");
    // What follows the RIFF form is none of libwebp's business.
    const size_t riffEnd = 8 + size_t(qFromLittleEndian<quint32>(file.constData() + 4));
    const WebPData data = {reinterpret_cast<const uint8_t*>(file.constData()), riffEnd};
    // Owned here until every check has passed: a throw leaves no destructor to free it.
    std::unique_ptr<WebPMux, void (*)(WebPMux*)> mux(WebPMuxCreate(&data, 1), WebPMuxDelete);
    // The 1 passed to WebPMuxCreate makes libwebp copy the bytes, so the mux does not depend on
    // `file` afterwards.
    if (!mux)
        ThrowFileFormatError("Damaged file!");
    WebPMuxFrameInfo frame;
    if (WebPMuxGetFrame(mux.get(), 1, &frame) != WEBP_MUX_OK)
        ThrowFileFormatError("Damaged file!");
    m_frame = QByteArray(reinterpret_cast<const char*>(frame.bitstream.bytes), int(frame.bitstream.size));
    // libwebp allocated these bytes for the caller; m_frame already has its own copy.
    WebPDataClear(&frame.bitstream);
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(reinterpret_cast<const uint8_t*>(m_frame.constData()), size_t(m_frame.size()), &features) !=
        VP8_STATUS_OK)
        ThrowFileFormatError("Damaged file!");
    m_width = features.width;
    m_height = features.height;
    m_alpha = features.has_alpha;
    m_lossless = features.format == 2;
    // A frame whose bitstream is not the size its "ANMF" chunk declares is no sound frame.
    if (declared.isValid() && declared != QSize(m_width, m_height))
        ThrowFileFormatError("Damaged file!");
    // Before release(), so a throw here still frees the mux.
    LargestDocument::Check(m_width, m_height);
    m_mux = mux.release();
}

WebpContainer::~WebpContainer()
{
    WebPMuxDelete(m_mux);
}

LargeBuffer WebpContainer::DecodeRgba() const
{
    // Widened before multiplying: 30000 x 30000 x 4 is 3600000000, too large for an int.
    const size_t bytes = size_t(m_width) * size_t(m_height) * 4;
    LargeBuffer rgba(bytes);
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        ThrowFileFormatError("Damaged file!");
    config.output.colorspace = MODE_RGBA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = rgba.data();
    config.output.u.RGBA.stride = m_width * 4;
    config.output.u.RGBA.size = bytes;
    const VP8StatusCode status =
        WebPDecode(reinterpret_cast<const uint8_t*>(m_frame.constData()), size_t(m_frame.size()), &config);
    // The pixels are external memory, so this leaves `rgba` alone. It runs before the status check
    // so that a throw does not skip it.
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK)
        ThrowFileFormatError("Damaged file!");
    return rgba;
}

// Calls band(first row, row after the last, pixels of the first row, stride) from top to bottom. A
// lossless frame arrives as one RGBA band; a lossy one comes as RGBA with alpha and as RGB
// without. A damaged frame may throw after some bands have been delivered.
void WebpContainer::DecodeBands(const std::function<void(int, int, const quint8*, int)>& band) const
{
    if (m_lossless) {
        const LargeBuffer rgba = DecodeRgba();
        band(0, m_height, rgba.data(), m_width * 4);
        return;
    }
    // The decoder reads the frame in place (WebPIUpdate): appending would copy what it holds on
    // every piece.
    constexpr size_t kPiece = 65536;
    const int channels = m_alpha ? 4 : 3;
    const size_t bytes = size_t(m_width) * size_t(m_height) * size_t(channels);
    LargeBuffer out(bytes);
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        ThrowFileFormatError("Damaged file!");
    config.output.colorspace = m_alpha ? MODE_RGBA : MODE_RGB;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = out.data();
    config.output.u.RGBA.stride = m_width * channels;
    config.output.u.RGBA.size = bytes;
    // The decoder keeps a pointer to `config`, which must stay in place until WebPIDelete.
    WebPIDecoder* idec = WebPIDecode(nullptr, 0, &config);
    if (!idec)
        ThrowFileFormatError("Damaged file!");
    const auto* data = reinterpret_cast<const uint8_t*>(m_frame.constData());
    const size_t size = size_t(m_frame.size());
    size_t fed = 0;
    int done = 0;
    VP8StatusCode status = VP8_STATUS_SUSPENDED;
    try {
        while (status == VP8_STATUS_SUSPENDED && fed < size) {
            // WebPIUpdate takes the total length so far: a frame of 100000 bytes is passed as
            // 65536, then 100000.
            fed += std::min(kPiece, size - fed);
            status = WebPIUpdate(idec, data, fed);
            int last = 0, w = 0, h = 0, stride = 0;
            const uint8_t* rows = WebPIDecGetRGB(idec, &last, &w, &h, &stride);
            // A piece may complete no new row. When `last` goes from 16 to 48, the band is rows 16
            // to 47.
            if (rows && last > done && last <= m_height) {
                band(done, last, rows + size_t(done) * size_t(stride), stride);
                done = last;
            }
        }
    } catch (...) {
        WebPIDelete(idec);
        WebPFreeDecBuffer(&config.output);
        throw;
    }
    WebPIDelete(idec);
    WebPFreeDecBuffer(&config.output);
    // A truncated frame is still suspended when its bytes run out.
    if (status != VP8_STATUS_OK || done != m_height)
        ThrowFileFormatError("Damaged file!");
}

QSize WebpContainer::CanvasSize() const
{
    int w = 0, h = 0;
    return WebPMuxGetCanvasSize(m_mux, &w, &h) == WEBP_MUX_OK ? QSize(w, h) : QSize();
}

QByteArray WebpContainer::Chunk(const char* fourcc) const
{
    WebPData chunk = {nullptr, 0};
    // The bytes belong to the mux, so they are copied and not freed. An absent chunk and an empty
    // one both give an empty array.
    if (WebPMuxGetChunk(m_mux, fourcc, &chunk) != WEBP_MUX_OK || !chunk.bytes)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(chunk.bytes), int(chunk.size));
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
