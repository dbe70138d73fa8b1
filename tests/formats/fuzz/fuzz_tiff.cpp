// libFuzzer entry of the TIFF path: any bytes through the header, the directory chain, the
// configuration of every directory and the decode of each, and a small decoded image written back
// and read again. Every input must be refused with FileFormatError or decoded, never touch memory
// outside its data, and never allocate more than its chunks can fill.
#include "formats/framework/FileFormatError.h"
#include "formats/tiff/detail/TiffFileStruct.h"
#include "fuzz/FuzzInput.h"

#include <QBuffer>

using namespace Orvex::DataStorage;
using namespace Orvex::Document::FileFormat;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes = quietFuzzInput(data, size);
    QBuffer dev(&bytes);
    dev.open(QIODevice::ReadOnly);
    try {
        TiffFileStruct tiff(&dev);
        tiff.ReadHeader();
        const std::vector<quint32> chain = tiff.DirectoryOffsets();
        for (size_t i = 0; i < chain.size() && i < 4; ++i) {
            try {
                tiff.ReadConfiguration(chain[i], 1);
                PixelPlane plane;
                tiff.ReadImage(plane, 1, nullptr);
                if (qint64(plane.width()) * plane.height() <= 4096) {
                    QByteArray out;
                    QBuffer sink(&out);
                    sink.open(QIODevice::ReadWrite);
                    TiffFileStruct w(&sink);
                    TiffWriteSettings s;
                    s.compression = size && (data[size - 1] & 1) ? 8 : 5;
                    s.tiled = size && (data[size - 1] & 2);
                    s.planar = size && (data[size - 1] & 4);
                    s.tileSide = 16;
                    s.alpha = true;
                    w.WriteImage(plane, s, nullptr);
                    sink.seek(0);
                    TiffFileStruct again(&sink);
                    again.ReadHeader();
                    again.ReadConfiguration(0, 1);
                    PixelPlane back;
                    again.ReadImage(back, 1, nullptr);
                }
            } catch (const FileFormatError&) {
            }
        }
    } catch (const FileFormatError&) {
    }
    return 0;
}
