// libFuzzer entry of the BMP path: any bytes through the reader itself (headers, palette, profile,
// the full decode with a preview and a reduced decode), then through the row loop of the codec
// harness (header, palette, the codec the compression calls for, one row per request), and the
// decoded rows run through the RLE8 encoder and back. Refused with FileFormatError or decoded.
#include "bmp/bmp_codec_harness.h"
#include "formats/bmp/detail/BmpFileStruct.h"
#include "fuzz/FuzzInput.h"

namespace {

using namespace Orvex::DataStorage;
using namespace Orvex::Document::FileFormat;

void readFile(QByteArray& bytes, int factor)
{
    QBuffer dev(&bytes);
    dev.open(QIODevice::ReadOnly);
    try {
        BmpFileStruct bmp(&dev);
        bmp.ReadHeader();
        ProfilePtr profile;
        bmp.ReadProfile(profile);
        // run-length rows may stop at once and leave a huge image at index 0: keep runs short
        const bool rle = bmp.header.compression == 1 || bmp.header.compression == 2;
        if (rle && qint64(bmp.Width()) * bmp.Height() > (qint64(1) << 22))
            return;
        PixelPlane plane, preview;
        bmp.DecodeWithPreview(plane, preview, 16, nullptr);
        BmpFileStruct again(&dev);
        again.ReadHeader();
        PixelPlane reduced;
        again.Decode(reduced, factor, nullptr);
    } catch (const FileFormatError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes = quietFuzzInput(data, size);
    readFile(bytes, size ? 1 << (data[size - 1] & 3) : 1);
    try {
        bmptest::Decoded d;
        if (bmptest::decodeWithCodecs(bytes, d, qint64(1) << 22) != bmptest::Result::Decoded)
            return 0;
        // the decoded red bytes as 8-bit rows through the encoder and the decoder
        QByteArray coded;
        QBuffer dev(&coded);
        dev.open(QIODevice::ReadWrite);
        BaseReadWrite s(&dev, BaseReadWrite::LittleEndianMark);
        auto rle = std::make_shared<Codecs::RLE8>(&s);
        s.SetCodec(rle);
        std::vector<quint8> row(size_t(d.width));
        const int rows = std::min(d.height, 64);
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < d.width; ++x)
                row[size_t(x)] = d.rgba[(size_t(y) * size_t(d.width) + size_t(x)) * 4];
            s.EncodeBytes(row.data(), d.width);
        }
        dev.seek(0);
        auto back = std::make_shared<Codecs::RLE8>(&s);
        s.SetCodec(back);
        std::vector<quint8> decoded(size_t(d.width));
        for (int y = 0; y < rows; ++y) {
            s.DecodeBytes(decoded.data(), d.width);
            for (int x = 0; x < d.width; ++x)
                if (decoded[size_t(x)] != d.rgba[(size_t(y) * size_t(d.width) + size_t(x)) * 4])
                    __builtin_trap();  // the encoder lost a byte
        }
    } catch (const FileFormatError&) {
    }
    return 0;
}
