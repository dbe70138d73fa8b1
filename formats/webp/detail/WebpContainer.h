#pragma once
// WebpContainer: one WebP file in memory, opened by libwebp's container library after the RIFF
// walk: the first frame's features and pixels (RGBA), the canvas size and the payload of a named
// chunk. Throws FileFormatError: "Damaged file!" for a container or bitstream libwebp refuses,
// the largest-document refusal for a frame too large to open. Owns its libwebp objects.

#include "formats/framework/LargeBuffer.h"

#include <QByteArray>
#include <QSize>

#include <functional>
#include <memory>

struct WebPMux;

namespace Orvex {
namespace Document {
namespace FileFormat {

class WebpContainer
{
public:
    explicit WebpContainer(const QByteArray& file);
    ~WebpContainer();
    WebpContainer(const WebpContainer&) = delete;
    WebpContainer& operator=(const WebpContainer&) = delete;

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    bool HasAlpha() const { return m_alpha; }
    // The first frame as RGBA rows of Width() * 4 bytes. The buffer's pages are mapped when
    // touched, so a short stream that declares a huge frame fails before they are.
    LargeBuffer DecodeRgba() const;
    // The first frame in bands of rows, handed over as libwebp finishes them (while they are in
    // the cache): band(first row, end row, bytes of the first, stride), RGBA when BandsHaveAlpha,
    // else RGB. Lossless frames come in one band: a damaged one may still hold transparent pixels.
    void DecodeBands(const std::function<void(int, int, const quint8*, int)>& band) const;
    bool BandsHaveAlpha() const { return m_alpha || m_lossless; }
    // The canvas (of an animation: larger than its first frame), or an invalid size.
    QSize CanvasSize() const;
    // The payload of a chunk such as "ICCP"; empty when absent.
    QByteArray Chunk(const char* fourcc) const;

private:
    WebPMux* m_mux = nullptr;
    QByteArray m_frame;  // the first frame's bitstream
    bool m_lossless = false;
    int m_width = 0;
    int m_height = 0;
    bool m_alpha = false;
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
