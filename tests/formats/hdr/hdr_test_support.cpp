/*
 * Decodes a file held in memory by running the file structure's steps in their fixed order:
 * header, resolution, codec, pixels. A step that throws leaves ok false and its message in error.
 */
#include "hdr_test_support.h"

#include "formats/format_test_support.h"

#include "formats/framework/FileFormatError.h"
#include "formats/hdr/detail/HdrFileStruct.h"

#include <QBuffer>

namespace hdrtest {

using namespace Orvex::Document::FileFormat;

Raw decodeRaw(const QByteArray& bytes)
{
    QByteArray copy = bytes;
    QBuffer dev(&copy);
    dev.open(QIODevice::ReadOnly);
    Raw r;
    r.error = formattest::errorOf([&] {
        HdrFileStruct hdr(&dev);
        hdr.ReadHeader();
        if (!hdr.ReadResolution())
            ThrowFileFormatError("Damaged file!");
        hdr.ChooseCodec();
        hdr.DecodeReduced(r.plane, 1, nullptr, true);
        r.ok = true;
    });
    return r;
}

}  // namespace hdrtest
