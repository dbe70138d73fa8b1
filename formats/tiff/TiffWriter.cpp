// TiffFileStruct's writer: one classic little-endian TIFF of one directory. The header comes
// first with a placeholder for the directory offset, then every strip or tile as it is encoded,
// then the directory with its value area; the header's link is patched last.
#include "formats/tiff/detail/TiffFileStruct.h"

#include "formats/framework/BandTransfer.h"
#include "formats/framework/FileFormatError.h"
#include "formats/framework/TagsFileStruct.h"
#include "formats/tiff/detail/TiffCodecs.h"
#include "formats/tiff/detail/TiffFloatSamples.h"
#include "storage/ChannelId.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace Orvex {
namespace Document {
namespace FileFormat {

using namespace DataStorage;

namespace {

struct Field
{
    quint16 type = 3;
    quint32 count = 0;
    QByteArray bytes;  // little-endian values
};

class Directory
{
public:
    void shorts(quint16 tag, const std::vector<quint32>& v) { add(tag, 3, v, 2); }
    void longs(quint16 tag, const std::vector<quint32>& v) { add(tag, 4, v, 4); }
    void one(quint16 tag, quint32 v) { v > 0xFFFF ? longs(tag, {v}) : shorts(tag, {v}); }
    void rational(quint16 tag, double x)
    {
        qint32 num = 0, den = 1;
        RationalFromDouble(x, num, den);
        add(tag, 5, {quint32(num), quint32(den)}, 4);
        fields[tag].count = 1;
    }
    void undefined(quint16 tag, const QByteArray& data, quint16 type = 7)
    {
        Field& f = fields[tag];
        f.type = type, f.count = quint32(data.size()), f.bytes = data;
    }
    void ascii(quint16 tag, const QByteArray& text)
    {
        undefined(tag, text + '\0', 2);
    }

    // The directory and its value area at the device position (an even offset).
    quint32 write(BaseReadWrite& s)
    {
        qint64 at = s.GetPos();
        if (at & 1) {
            s.WriteU8(0);
            ++at;
        }
        const quint32 start = quint32(at);
        quint32 area = start + 2 + quint32(fields.size()) * 12 + 4;
        QByteArray entries, values;
        auto put16 = [](QByteArray& b, quint16 v) { b.append(char(v & 0xFF)).append(char(v >> 8)); };
        auto put32 = [&](QByteArray& b, quint32 v) { put16(b, quint16(v)), put16(b, quint16(v >> 16)); };
        put16(entries, quint16(fields.size()));
        for (const auto& [tag, f] : fields) {
            put16(entries, tag);
            put16(entries, f.type);
            put32(entries, f.count);
            if (f.bytes.size() <= 4) {
                QByteArray inline4 = f.bytes;
                inline4.append(QByteArray(4 - inline4.size(), '\0'));
                entries.append(inline4);
            } else {
                put32(entries, area + quint32(values.size()));
                values.append(f.bytes);
                if (values.size() & 1)
                    values.append('\0');
            }
        }
        put32(entries, 0);
        s.WriteBytes(entries.constData(), entries.size());
        s.WriteBytes(values.constData(), values.size());
        return start;
    }

private:
    void add(quint16 tag, quint16 type, const std::vector<quint32>& v, int size)
    {
        Field& f = fields[tag];
        f.type = type, f.count = quint32(v.size()), f.bytes.clear();
        for (quint32 x : v)
            for (int b = 0; b < size; ++b)
                f.bytes.append(char((x >> (8 * b)) & 0xFF));
    }

    std::map<quint16, Field> fields;
};

struct Model
{
    unsigned colour;
    quint32 photometric;
};

Model modelOf(const PixelPlane& plane)
{
    const unsigned set = plane.channelMask(ChannelMasks::Color);
    if (set == 0x2u)
        return {set, 1};
    if (set == 0x1Cu)
        return {set, 2};
    if (set == 0x1E0u)
        return {set, 5};
    if (set == 0xE00u)
        return {set, 8};
    ThrowFileFormatError("Unsupported color space!");
}

// Float samples are written within 0..1, NaN as it is.
void clampUnit(std::vector<quint8>& bytes)
{
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        float v;
        std::memcpy(&v, bytes.data() + i, 4);
        v = ClampUnitFloat(v);
        std::memcpy(bytes.data() + i, &v, 4);
    }
}

}  // namespace

quint32 TiffFileStruct::writeSubDirectory(const ContainerNode::ptr_t& container)
{
    if (!container)
        return 0;
    SetPos(GetSize());
    if (GetPos() & 1)
        WriteU8(0);
    const quint32 at = quint32(GetPos());
    Relocations relocations;
    quint32 next = 0;
    return WriteDirectory(container, *this, relocations, next) > 0 ? at : 0;
}

void TiffFileStruct::WriteImage(const PixelPlane& plane, const TiffWriteSettings& settings, ProgressData* progress)
{
    const Model model = modelOf(plane);
    const ChannelType type = plane.channelType(ChannelIdIterator(model.colour).id());
    const int bytes = type == ChannelU8 ? 1 : type == ChannelU16 ? 2 : type == ChannelF32 ? 4 : 0;
    if (!bytes)
        ThrowFileFormatError("Unsupported bit depth!");
    const bool alpha = settings.alpha && plane.hasChannel(ChannelIds::Alpha);
    const PixelFormat format(model.colour | (alpha ? channelBit(ChannelIds::Alpha) : 0u), type);
    const int k = format.count();
    const quint32 W = quint32(plane.width()), H = quint32(plane.height());
    const bool planar = settings.planar && k > 1;
    const int samples = planar ? 1 : k;
    const int planes = planar ? k : 1;
    quint32 cw, ch;
    if (settings.tiled) {
        cw = ch = quint32(std::max(16, settings.tileSide / 16 * 16));
    } else {
        // an empty plane writes no strip
        cw = std::max<quint32>(W, 1);
        const quint32 rowBytes = W * quint32(samples * bytes);
        ch = settings.rowsPerStrip > 0 ? quint32(settings.rowsPerStrip) : std::max<quint32>(1, 65536 / std::max<quint32>(1, rowBytes));
        ch = std::max<quint32>(1, std::min(ch, H));
    }
    const quint32 across = (W + cw - 1) / cw, down = (H + ch - 1) / ch;
    const bool isFloat = type == ChannelF32;
    const int predictor = settings.compression == 1 || settings.compression == 32773 ? 1
                          : settings.predictor == 3 && !isFloat ? 2
                          : settings.predictor == 2 && isFloat ? 3
                                                              : settings.predictor;

    SetByteOrder(LittleEndianMark);
    SetPos(0);
    const quint8 header[8] = {'I', 'I', 42, 0, 0, 0, 0, 0};
    WriteBytes(header, 8);

    const size_t rowBytes = size_t(cw) * size_t(samples) * size_t(bytes);
    std::vector<quint8> pixels(size_t(cw) * ch * size_t(k) * size_t(bytes));
    std::vector<quint8> chunk(rowBytes * ch), encoded;
    std::vector<quint32> offsets, counts;
    const PlaneBandReader reader(plane, format);
    ProgressRangeGuard guard;
    BeginProgressRange(guard, progress, int(across * down));
    const bool lab = model.photometric == 8;
    for (quint32 i = 0; i < across * down; ++i) {
        const quint32 tx = (i % across) * cw, ty = (i / across) * ch;
        const quint32 cols = std::min(cw, W - tx), rows = std::min(ch, H - ty);
        std::fill(pixels.begin(), pixels.end(), 0);
        reader.Read(IRect(int(tx), int(ty), int(tx + cols), int(ty + rows)), pixels.data(),
                    int(size_t(cw) * size_t(k) * size_t(bytes)));
        if (isFloat)
            clampUnit(pixels);
        if (lab)
            for (quint32 r = 0; r < rows; ++r)
                for (quint32 x = 0; x < cols; ++x)
                    for (int c = 1; c < 3; ++c) {
                        quint8* p = pixels.data() + ((size_t(r) * cw + x) * size_t(k) + size_t(c)) * size_t(bytes);
                        if (bytes == 1)
                            p[0] = quint8(p[0] - 128);
                        else if (bytes == 2)
                            p[1] = quint8(p[1] - 128);
                    }
        const quint32 chunkRows = settings.tiled ? ch : rows;
        for (int p = 0; p < planes; ++p) {
            if (!planar) {
                std::memcpy(chunk.data(), pixels.data(), rowBytes * chunkRows);
            } else {
                for (size_t e = 0; e < size_t(cw) * chunkRows; ++e)
                    std::memcpy(chunk.data() + e * size_t(bytes), pixels.data() + (e * size_t(k) + size_t(p)) * size_t(bytes),
                                size_t(bytes));
            }
            if (predictor == 2)
                TiffCodecs::ApplyHorizontal(chunk.data(), chunkRows, rowBytes, samples, bytes, false);
            else if (predictor == 3)
                TiffCodecs::ApplyFloatingPoint(chunk.data(), chunkRows, rowBytes, samples, bytes, false);
            encoded.clear();
            TiffCodecs::EncodeChunk(quint32(settings.compression), chunk.data(), rowBytes * chunkRows, encoded,
                                    settings.deflateLevel, rowBytes);
            if (GetPos() & 1)
                WriteU8(0);
            offsets.push_back(quint32(GetPos()));
            counts.push_back(quint32(encoded.size()));
            WriteBytes(encoded.data(), qint64(encoded.size()));
        }
        ThrowIfCanceled(guard);
    }
    // planar chunks were written tile by tile; the table lists plane 0's first
    if (planar) {
        std::vector<quint32> o(offsets.size()), c(counts.size());
        const size_t n = size_t(across) * down;
        for (size_t i = 0; i < n; ++i)
            for (int p = 0; p < planes; ++p) {
                o[size_t(p) * n + i] = offsets[i * size_t(planes) + size_t(p)];
                c[size_t(p) * n + i] = counts[i * size_t(planes) + size_t(p)];
            }
        offsets.swap(o);
        counts.swap(c);
    }

    Directory d;
    d.one(256, W);
    d.one(257, H);
    d.shorts(258, std::vector<quint32>(size_t(k), quint32(bytes * 8)));
    d.one(259, quint32(settings.compression));
    d.one(262, model.photometric);
    d.longs(settings.tiled ? 324 : 273, offsets);
    d.one(277, quint32(k));
    if (!settings.tiled)
        d.one(278, ch);
    d.longs(settings.tiled ? 325 : 279, counts);
    d.rational(282, settings.xResolution);
    d.rational(283, settings.yResolution);
    d.one(284, planar ? 2 : 1);
    d.one(296, quint32(settings.resolutionUnit));
    if (predictor != 1)
        d.one(317, quint32(predictor));
    if (settings.tiled) {
        d.one(322, cw);
        d.one(323, ch);
    }
    if (alpha)
        d.one(338, 2);
    if (isFloat)
        d.shorts(339, std::vector<quint32>(size_t(k), 3));
    if (!settings.iccProfile.isEmpty())
        d.undefined(34675, settings.iccProfile);
    for (const auto& [tag, text] : settings.texts)
        d.ascii(tag, text);
    if (!settings.xmp.isEmpty())
        d.undefined(700, settings.xmp, 1);
    if (!settings.iptc.isEmpty())
        d.undefined(33723, settings.iptc);
    if (const quint32 exif = writeSubDirectory(settings.exif))
        d.longs(34665, {exif});
    if (const quint32 gps = writeSubDirectory(settings.gps))
        d.longs(34853, {gps});
    SetPos(GetSize());
    const quint32 at = d.write(*this);
    qint64 link = 4;
    SetPos(link);
    WriteU32(at);
    SetPos(GetSize());
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
