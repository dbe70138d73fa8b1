// libFuzzer entry of the native format's tile codecs: any bytes read as deflated units, tagged
// tiles and lossy tiles of every element type, in both byte orders. Refused with FileFormatError
// or decoded; nothing outside the data or the caller's buffers is touched.
#include "formats/framework/BaseReadWrite.h"
#include "formats/framework/FileFormatError.h"
#include "formats/native/detail/OrvexLossyCodec.h"
#include "formats/native/detail/OrvexZipCodec.h"

#include <QBuffer>

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Orvex::Document::FileFormat;
    if (size < 2)
        return 0;
    QByteArray bytes(reinterpret_cast<const char*>(data + 1), int(size - 1));
    QBuffer dev(&bytes);
    dev.open(QIODevice::ReadOnly);
    BaseReadWrite s(&dev, (data[0] & 1) ? BaseReadWrite::BigEndianMark : BaseReadWrite::LittleEndianMark);
    const int kind = (data[0] >> 1) % 3;
    std::shared_ptr<Codecs::BaseCodec> codec;
    if (kind == 0)
        codec = std::make_shared<Codecs::OrvexZipCodec>(&s);
    else if (kind == 1)
        codec = std::make_shared<Codecs::OrvexZipPredCodec>(&s);
    else
        codec = std::make_shared<Codecs::OrvexLossyCodec>(&s);
    s.SetCodec(codec);
    const int count = kind == 2 || (data[0] & 8) ? 4096 : 1 + (data[0] >> 4) * 300;
    const size_t n = static_cast<size_t>(count);
    std::vector<quint8> b(n);
    std::vector<quint16> w(n);
    std::vector<float> f(n);
    std::vector<double> d(n);
    try {
        for (int unit = 0; unit < 8 && !dev.atEnd(); ++unit) {
            switch (unit % 4) {
            case 0: s.DecodeBytes(b.data(), count); break;
            case 1: s.DecodeU16s(w.data(), count); break;
            case 2: s.DecodeFloats(f.data(), count); break;
            default: s.DecodeDoubles(d.data(), count); break;
            }
        }
    } catch (const FileFormatError&) {
    }
    return 0;
}
