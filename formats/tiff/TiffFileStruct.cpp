/*
 * Reads the header, the directory chain and the tags of a classic TIFF and turns one directory
 * into plain image settings. ReadHeader has to come first, as it sets the byte order and the
 * offset of the first directory. ReadConfiguration then resets the settings, passes the entries of
 * one directory to applyEntry in file order, and checks or completes the result. An entry carries
 * only type, count and file position; its values are fetched from the device when its tag is
 * applied. GetColorKind answers from the settings left by the last ReadConfiguration.
 */
#include "formats/tiff/detail/TiffFileStruct.h"

#include "formats/framework/FileFormatError.h"

#include <QCoreApplication>
#include <QIODevice>

#include <algorithm>
#include <set>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

// Bytes of one value of each TIFF field type (0 for types a classic file does not have).
int typeSize(quint16 type)
{
    static const int sizes[14] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    // Types 0 and 14 upwards give 0, which readEntries takes as the sign to empty the entry.
    return type < 14 ? sizes[type] : 0;
}

// A directory holds far fewer entries; more means the offset points into image data.
constexpr quint32 MaxEntries = 4096;

}  // namespace

TiffFileStruct::TiffFileStruct(QIODevice* device) : TagsFileStruct(device, LittleEndianMark)
{
    if (!device)
        ThrowFileFormatError("Can not create TiffFileStruct!");
}

TiffFileStruct::~TiffFileStruct() = default;

// Unlisted codes come back as their number, so 99 gives "99". The list is wider than what
// ReadConfiguration accepts, because its error message names the rejected scheme.
QString TiffFileStruct::CompressionName(quint32 compression)
{
    switch (compression) {
    case 1: return QStringLiteral("None");
    case 2: return QStringLiteral("CCITT RLE");
    case 3: return QStringLiteral("CCITT Group 3");
    case 4: return QStringLiteral("CCITT Group 4");
    case 5: return QStringLiteral("LZW");
    case 6: return QStringLiteral("Old-style JPEG");
    case 7: return QStringLiteral("JPEG");
    case 8: case 32946: return QStringLiteral("Deflate");
    case 32773: return QStringLiteral("PackBits");
    case 32809: return QStringLiteral("ThunderScan");
    case 34676: return QStringLiteral("SGILog");
    case 34677: return QStringLiteral("SGILog24");
    case 34925: return QStringLiteral("LZMA");
    case 50000: return QStringLiteral("ZSTD");
    case 50001: return QStringLiteral("WEBP");
    default: return QString::number(compression);
    }
}

void TiffFileStruct::ReadHeader()
{
    qint64 at = 0;
    quint8 head[8];
    if (GetSize() < 8 || ReadBytesAt(head, 8, at) != 8)
        ThrowFileFormatError("Bad File Format");
    // Both bytes of a valid mark are the same letter (II or MM), so it can be put together before
    // the byte order is known.
    const quint16 mark = quint16(head[0] | (head[1] << 8));
    if (mark != LittleEndianMark && mark != BigEndianMark)
        ThrowFileFormatError("Bad File Format");
    SetByteOrder(mark);
    const bool big = IsBigEndian();
    const quint16 version = big ? quint16((head[2] << 8) | head[3]) : quint16(head[2] | (head[3] << 8));
    if (version == 43)
        ThrowFileFormatError("BigTIFF files are not supported!");
    if (version != 42)
        ThrowFileFormatError("Bad File Format");
    // Each byte is widened to quint32 before the shift, as a byte of 0x80 or more shifted by 24
    // would overflow int. Big-endian bytes 00 00 00 08 give offset 8.
    m_firstDirectory = big ? (quint32(head[4]) << 24) | (quint32(head[5]) << 16) | (quint32(head[6]) << 8) | head[7]
                           : quint32(head[4]) | (quint32(head[5]) << 8) | (quint32(head[6]) << 16) | (quint32(head[7]) << 24);
}

std::vector<quint32> TiffFileStruct::DirectoryOffsets()
{
    std::vector<quint32> chain;
    std::set<quint32> seen;
    const qint64 size = GetSize();
    quint32 next = m_firstDirectory;
    // Offset 0 ends the chain, and an offset met before ends it too, so directories that link in a
    // circle cannot loop forever.
    while (next != 0 && qint64(next) + 2 <= size && seen.insert(next).second) {
        chain.push_back(next);
        qint64 at = next;
        const quint16 count = ReadU16At(at);
        // The link follows the two-byte count and 12 bytes per entry: a directory at 8 with 10
        // entries has it at 8 + 2 + 120 = 130. If it is cut off, the directory stays in the list
        // as the last one.
        qint64 link = qint64(next) + 2 + qint64(count) * 12;
        if (link + 4 > size)
            break;
        next = ReadU32At(link);
    }
    return chain;
}

std::vector<TiffFileStruct::Entry> TiffFileStruct::readEntries(quint32 offset)
{
    const qint64 size = GetSize();
    if (offset == 0 || qint64(offset) + 2 > size)
        ThrowFileFormatError("Bad File Format");
    qint64 at = offset;
    const quint16 count = ReadU16At(at);
    if (count == 0 || count > MaxEntries || at + qint64(count) * 12 > size)
        ThrowFileFormatError("Bad File Format");
    std::vector<Entry> entries(count);
    for (Entry& e : entries) {
        const qint64 start = at;
        e.tag = ReadU16At(at);
        e.type = ReadU16At(at);
        e.count = ReadU32At(at);
        // Computed in 64 bits, since a count near the 32-bit limit times 8 would wrap and pass the
        // size check below.
        const qint64 bytes = qint64(typeSize(e.type)) * e.count;
        // Up to four bytes sit in the entry itself, after tag, type and count (2 + 2 + 4 bytes);
        // larger values are reached through an offset stored there. Two values of type 3 are
        // inline, three are not.
        if (bytes <= 4) {
            e.valueAt = start + 8;
        } else {
            e.valueAt = ReadU32At(at);
            // values that do not lie in the file are dropped, never read
            if (e.valueAt + bytes > size)
                e.count = 0;
        }
        // The two branches leave the position at different places, so it is set anew for the next
        // 12-byte entry.
        at = start + 12;
        if (typeSize(e.type) == 0)
            e.count = 0;
    }
    return entries;
}

namespace {

// n values of a table, read in one go: a palette or a strip table of many entries read a value at
// a time took a seek and a read for each.
template <typename T, typename ReadArray>
std::vector<quint32> readTable(quint32 n, qint64 at, ReadArray read)
{
    std::vector<T> raw(n);
    // An empty entry skips the read and yields an empty table; a short read throws instead of
    // returning zeros.
    if (n && read(raw.data(), qint32(n), at) != qint64(n))
        ThrowFileFormatError("Read error!");
    return std::vector<quint32>(raw.begin(), raw.end());
}

}  // namespace

// Returns at most limit values widened to quint32. Signed 16-bit and 32-bit values keep their bit
// pattern, so -1 of type 8 becomes 65535. Types that are not integers give an empty list, which
// makes callers use their fallback.
std::vector<quint32> TiffFileStruct::readValues(const Entry& e, quint32 limit)
{
    const quint32 n = std::min(e.count, limit);
    qint64 at = e.valueAt;
    if (e.type == 3 || e.type == 8)
        return readTable<quint16>(n, at, [this](quint16* b, qint32 c, qint64& a) { return ReadU16ArrayAt(b, c, a); });
    if (e.type == 4 || e.type == 9 || e.type == 13)
        return readTable<quint32>(n, at, [this](quint32* b, qint32 c, qint64& a) { return ReadU32ArrayAt(b, c, a); });
    std::vector<quint32> values;
    values.reserve(n);
    for (quint32 i = 0; i < n; ++i) {
        switch (e.type) {
        case 1: case 6: case 7: values.push_back(ReadU8At(at)); break;
        default: return values;
        }
    }
    return values;
}

double TiffFileStruct::readRational(const Entry& e)
{
    if (e.count == 0)
        return 0;
    qint64 at = e.valueAt;
    if (e.type == 5) {
        // Declarators are evaluated left to right, so the numerator is read first and the position
        // has moved on to the denominator.
        const quint32 num = ReadU32At(at), den = ReadU32At(at);
        return den ? double(num) / double(den) : 0;
    }
    if (e.type == 11)
        return ReadFloatAt(at);
    if (e.type == 12)
        return ReadDoubleAt(at);
    const std::vector<quint32> v = readValues(e, 1);
    return v.empty() ? 0 : v[0];
}

std::vector<double> TiffFileStruct::readRationals(const Entry& e, quint32 n)
{
    std::vector<double> values;
    const qint64 size = typeSize(e.type);
    for (quint32 i = 0; i < std::min(e.count, n); ++i) {
        Entry one = e;
        one.count = 1;
        // Each value is read through a one-value copy of the entry; for type 5 the third value
        // lies at valueAt + 16.
        one.valueAt = e.valueAt + qint64(i) * size;
        values.push_back(readRational(one));
    }
    return values;
}

// The count is taken as bytes whatever the type, which stays inside the range readEntries checked,
// as known types have at least one byte per value. Oversized entries and short reads give an empty
// array.
QByteArray TiffFileStruct::readBytes(const Entry& e)
{
    QByteArray bytes;
    if (e.count == 0 || e.count > MaxEntryBytes)
        return bytes;
    qint64 at = e.valueAt;
    bytes.resize(int(e.count));
    if (ReadBytesAt(bytes.data(), e.count, at) != qint64(e.count))
        bytes.clear();
    return bytes;
}

void TiffFileStruct::applyEntry(const Entry& e)
{
    auto first = [&](quint32 fallback) {
        const std::vector<quint32> v = readValues(e, 1);
        return v.empty() ? fallback : v[0];
    };
    // a table needs at most one entry per row of the image, or per tile
    const quint32 chunkLimit = 1u << 24;
    switch (e.tag) {
    case 256: ImageWidth = first(0); break;
    case 257: ImageLength = first(0); break;
    case 258: BitsPerSample = first(1); break;
    case 259: Compression = first(1); break;
    // An emptied entry counts as missing, so ReadConfiguration derives the value instead.
    case 262: PhotometricInterpretation = first(1); m_hasPhotometric = e.count > 0; break;
    case 266: FillOrder = first(1); break;
    // Strips and tiles share these tables; Tiled tells which layout they describe.
    case 273: case 324: ChunkOffsets = readValues(e, chunkLimit); break;
    case 274: Orientation = first(Orientation); break;
    case 277: SamplesPerPixel = first(1); break;
    case 278: RowsPerStrip = first(0); break;
    case 279: case 325: ChunkByteCounts = readValues(e, chunkLimit); break;
    case 282: XResolution = readRational(e); break;
    case 283: YResolution = readRational(e); break;
    case 284: PlanarConfiguration = first(1); break;
    case 296: ResolutionUnit = quint16(first(2)); break;
    case 317: Predictor = first(1); break;
    // The map is stored as three runs, one per component. With 768 values n is 256, and entry 5
    // takes v[5], v[261] and v[517].
    case 320: {
        const std::vector<quint32> v = readValues(e, 3u << 16);
        const size_t n = v.size() / 3;
        ColorMap.assign(n, ColorMapEntry());
        for (size_t i = 0; i < n; ++i)
            ColorMap[i] = {quint16(v[i]), quint16(v[n + i]), quint16(v[2 * n + i])};
        break;
    }
    case 322: TileWidth = first(0); Tiled = true; break;
    case 323: TileLength = first(0); break;
    case 330: SubIfdCount = e.count; break;
    case 332: InkSet = first(1); break;
    case 338: {
        // Values above 2 are dropped and so do not count as extra samples when the colour channels
        // are worked out.
        ExtraSamples.clear();
        for (quint32 v : readValues(e, 64))
            if (v <= 2)
                ExtraSamples.push_back(v);
        break;
    }
    case 339: SampleFormat = first(1); break;
    case 292: T4Options = first(0); break;
    case 293: T6Options = first(0); break;
    case 347: JpegTables = readBytes(e); break;
    case 529: {
        const std::vector<double> v = readRationals(e, 3);
        // An incomplete set or a zero middle coefficient leaves the defaults in place.
        if (v.size() == 3 && v[1] != 0)
            for (int i = 0; i < 3; ++i)
                YCbCrCoefficients[i] = float(v[size_t(i)]);
        break;
    }
    case 532: {
        const std::vector<double> v = readRationals(e, 6);
        if (v.size() == 6)
            for (int i = 0; i < 6; ++i)
                ReferenceBlackWhite[i] = float(v[size_t(i)]);
        break;
    }
    case 530: {
        const std::vector<quint32> v = readValues(e, 2);
        if (v.size() == 2)
            YCbCrSubSampling[0] = quint16(v[0]), YCbCrSubSampling[1] = quint16(v[1]);
        break;
    }
    case 32998: TileDepth = first(1); break;
    case 34675: IccProfile = readBytes(e); break;
    default: break;
    }
}

// Offset 0 selects the first directory. Settings are overwritten before the checks, so after a
// throw they belong to no valid image.
void TiffFileStruct::ReadConfiguration(quint32 offset, quint32 defaultOrientation)
{
    ImageWidth = ImageLength = 0;
    Compression = 1, SamplesPerPixel = 1, PhotometricInterpretation = 1, SampleFormat = 1, Predictor = 1;
    TileWidth = TileLength = 0, RowsPerStrip = 0, BitsPerSample = 1, TileDepth = 1;
    PlanarConfiguration = 1, InkSet = 1, FillOrder = 1, Tiled = false, SubIfdCount = 0;
    YCbCrSubSampling[0] = YCbCrSubSampling[1] = 2;
    static const float luma[3] = {0.299f, 0.587f, 0.114f}, blackWhite[6] = {0, 255, 128, 255, 128, 255};
    std::copy(luma, luma + 3, YCbCrCoefficients);
    std::copy(blackWhite, blackWhite + 6, ReferenceBlackWhite);
    JpegTables.clear();
    T4Options = T6Options = 0;
    ResolutionUnit = 2;
    Orientation = defaultOrientation;
    ColorMap.clear();
    // tables of another directory must not stand in for missing ones
    ChunkOffsets.clear();
    ChunkByteCounts.clear();
    ExtraSamples.clear();
    IccProfile.clear();
    m_hasPhotometric = false;
    bool tileLength = false;
    for (const Entry& e : readEntries(offset ? offset : m_firstDirectory)) {
        applyEntry(e);
        tileLength = tileLength || e.tag == 323;
    }
    // Tiled needs both tile tags, which may come in either order, so it is settled after the loop.
    Tiled = Tiled && tileLength;
    if (ImageWidth == 0)
        ThrowFileFormatError("Image width is zero!");
    if (ImageLength == 0)
        ThrowFileFormatError("Image height is zero!");
    if (BitsPerSample < 1 || BitsPerSample > 64)
        ThrowFileFormatError("Invalid bit depth!");
    // A missing or oversized value means the whole image is one strip.
    if (RowsPerStrip == 0 || RowsPerStrip > ImageLength)
        RowsPerStrip = ImageLength;
    if (!m_hasPhotometric) {
        // Four samples with one extra leave 3 colour channels, so 2 is chosen; two samples with
        // one extra leave 1. The min keeps the unsigned subtraction from wrapping when extras
        // outnumber samples.
        const quint32 colour = SamplesPerPixel - std::min<quint32>(SamplesPerPixel, quint32(ExtraSamples.size()));
        PhotometricInterpretation = !ColorMap.empty() ? 3 : colour >= 3 ? 2 : 1;
    }
    switch (Compression) {
    case 1: case 2: case 3: case 4: case 5: case 7: case 8: case 32946: case 32771: case 32773: break;
    default:
        throw FileFormatError(QCoreApplication::translate("FileFormat", "Unsupported compression: %1")
                                  .arg(CompressionName(Compression)));
    }
    if (Orientation < 1 || Orientation > 8)
        Orientation = 1;
}

ColorKind TiffFileStruct::GetColorKind() const
{
    switch (PhotometricInterpretation) {
    case 0: case 1: case 4: return ColorKindGrey;
    // Palette images (3) count as RGB because their indices stand for colour map entries.
    case 2: case 3: return ColorKindRGB;
    // inks other than CMYK have no colour model here
    case 5: return InkSet == 1 ? ColorKindCMYK : ColorKindNone;
    // the YCbCr codecs deliver RGB
    case 6: return Compression == 1 || Compression == 5 || Compression == 7 ? ColorKindRGB : ColorKindNone;
    case 8: return ColorKindLab;
    default: return ColorKindNone;
    }
}

unsigned TiffFileStruct::ColorKindChannels(ColorKind kind)
{
    // Indexed by the value of ColorKind, so the order must follow that enum.
    static const unsigned sets[6] = {0, 0x2002, 0x201C, 0x21E0, 0x2E00, 0x1000};
    return kind >= 0 && kind < 6 ? sets[kind] : 0;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
