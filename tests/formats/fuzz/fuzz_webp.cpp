// libFuzzer entry of the WebP reader: any bytes through the RIFF chunk walk, and what the walk
// admits through the container, the EXIF chunk's parse, the features and (for frames of at most
// 4 megapixels, as a compact bitstream can declare a huge frame) the decode into a plane. Refused
// with FileFormatError or decoded; the chunks the walk reports must lie inside the data.
#include "formats/framework/FileFormatError.h"
#include "formats/webp/detail/ExifChunk.h"
#include "formats/webp/detail/WebpContainer.h"
#include "formats/webp/detail/WebpRiff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Orvex::Document::FileFormat;
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    QList<WebpChunk> chunks;
    if (!WebpRiff::Walk(bytes.constData(), bytes.size(), &chunks))
        return 0;
    for (const WebpChunk& c : chunks)
        if (c.offset < 12 || c.size < 0 || c.offset + c.size > bytes.size())
            __builtin_trap();  // the walk let a chunk out of the data
    try {
        const WebpContainer webp(bytes);
        webp.Chunk("ICCP");
        const QByteArray exif = webp.Chunk("EXIF");
        ParseExifChunk(exif.constData(), exif.size());
        webp.CanvasSize();
        if (qint64(webp.Width()) * webp.Height() <= (1 << 22))
            webp.DecodeRgba();
    } catch (const FileFormatError&) {
    }
    return 0;
}
