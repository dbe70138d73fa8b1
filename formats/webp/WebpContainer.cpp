#include "formats/webp/detail/WebpContainer.h"

#include "formats/framework/FileFormatError.h"
#include "formats/framework/LargestDocument.h"
#include "formats/webp/detail/WebpRiff.h"

#include <QtEndian>

#include <webp/decode.h>
#include <webp/mux.h>

namespace Orvex {
namespace Document {
namespace FileFormat {

WebpContainer::WebpContainer(const QByteArray& file)
{
    if (!WebpRiff::Walk(file.constData(), file.size()))
        ThrowFileFormatError("Damaged file!");
    // What follows the RIFF form is none of libwebp's business.
    const size_t riffEnd = 8 + size_t(qFromLittleEndian<quint32>(file.constData() + 4));
    const WebPData data = {reinterpret_cast<const uint8_t*>(file.constData()), riffEnd};
    m_mux = WebPMuxCreate(&data, 1);
    if (!m_mux)
        ThrowFileFormatError("Damaged file!");
    WebPMuxFrameInfo frame;
    if (WebPMuxGetFrame(m_mux, 1, &frame) != WEBP_MUX_OK)
        ThrowFileFormatError("Damaged file!");
    m_frame = QByteArray(reinterpret_cast<const char*>(frame.bitstream.bytes), int(frame.bitstream.size));
    WebPDataClear(&frame.bitstream);
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(reinterpret_cast<const uint8_t*>(m_frame.constData()), size_t(m_frame.size()), &features) !=
        VP8_STATUS_OK)
        ThrowFileFormatError("Damaged file!");
    m_width = features.width;
    m_height = features.height;
    m_alpha = features.has_alpha;
    LargestDocument::Check(m_width, m_height);
}

WebpContainer::~WebpContainer()
{
    WebPMuxDelete(m_mux);
}

std::unique_ptr<quint8[]> WebpContainer::DecodeRgba() const
{
    const size_t bytes = size_t(m_width) * size_t(m_height) * 4;
    std::unique_ptr<quint8[]> rgba(new quint8[bytes]);
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        ThrowFileFormatError("Damaged file!");
    config.output.colorspace = MODE_RGBA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = rgba.get();
    config.output.u.RGBA.stride = m_width * 4;
    config.output.u.RGBA.size = bytes;
    const VP8StatusCode status =
        WebPDecode(reinterpret_cast<const uint8_t*>(m_frame.constData()), size_t(m_frame.size()), &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK)
        ThrowFileFormatError("Damaged file!");
    return rgba;
}

QSize WebpContainer::CanvasSize() const
{
    int w = 0, h = 0;
    return WebPMuxGetCanvasSize(m_mux, &w, &h) == WEBP_MUX_OK ? QSize(w, h) : QSize();
}

QByteArray WebpContainer::Chunk(const char* fourcc) const
{
    WebPData chunk = {nullptr, 0};
    if (WebPMuxGetChunk(m_mux, fourcc, &chunk) != WEBP_MUX_OK || !chunk.bytes)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(chunk.bytes), int(chunk.size));
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
