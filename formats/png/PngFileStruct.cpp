/*
 * Reads and writes PNG files at chunk level. ReadChunkDirectory indexes the chunks and fills the
 * header fields, and it must run before the other readers, which look up their chunk through
 * seekChunk and check it with a ChunkReader. ReadBytes presents the IDAT chunks as one continuous
 * stream, while WriteBytes gathers compressed data in idatBuffer and cuts it into IDAT chunks.
 * Both directions share chunkBytesLeft and chunkCrc: when reading, the first counts bytes still to
 * come, when writing, bytes held back. One object therefore serves one direction at a time.
 */
#include "formats/png/detail/PngFileStruct.h"

#include "cmm/engine/Colorimetry.h"
#include "cmm/engine/Profile.h"
#include "cmm/engine/ToneCurve.h"
#include "cmm/manager/ManagerCMM_Profile.h"
#include "formats/framework/FileFormatError.h"
#include "formats/framework/SoftwareText.h"

#include <QBuffer>
#include <QIODevice>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Orvex {
namespace Document {
namespace FileFormat {

using namespace DataStorage;

namespace {

constexpr quint8 kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
// Chunk types are kept as 32-bit numbers, so they compare directly with what ReadU32 returns.
constexpr quint32 IHDR = ChunkType("IHDR");
constexpr quint32 PLTE = ChunkType("PLTE");
constexpr quint32 IDAT = ChunkType("IDAT");
constexpr quint32 IEND = ChunkType("IEND");
constexpr quint32 tRNS = ChunkType("tRNS");
constexpr quint32 bKGD = ChunkType("bKGD");
constexpr quint32 pHYs = ChunkType("pHYs");
constexpr quint32 tIME = ChunkType("tIME");
constexpr quint32 iCCP = ChunkType("iCCP");
constexpr quint32 sRGB = ChunkType("sRGB");
constexpr quint32 cHRM = ChunkType("cHRM");
constexpr quint32 gAMA = ChunkType("gAMA");
constexpr quint32 CgBI = ChunkType("CgBI");
constexpr quint32 tEXt = ChunkType("tEXt");

void putU32(quint8* p, quint32 v)
{
    p[0] = quint8(v >> 24);
    p[1] = quint8(v >> 16);
    p[2] = quint8(v >> 8);
    p[3] = quint8(v);
}

// Takes the CRC so far and returns the continued one; start with 0. zlib does the inversions
// itself, so data may come in pieces of any size.
quint32 crcOf(quint32 crc, const void* data, qint64 n)
{
    return quint32(crc32(crc, static_cast<const Bytef*>(data), uInt(n)));
}

// A chunk's CRC covers its type and data but not its length, so each calculation starts from here.
quint32 crcOfType(quint32 type)
{
    quint8 b[4];
    putU32(b, type);
    return crcOf(0, b, 4);
}

// The deflate format's largest expansion (a length of 258 coded in two bits), plus headers.
constexpr qint64 kMaxInflateRatio = 1032;

}  // namespace

// One chunk read field by field, every field folded into the running CRC.
class PngFileStruct::ChunkReader
{
public:
    explicit ChunkReader(PngFileStruct& s) : m_s(s) {}

    // The offset is that of the length field, as the directory stores it. Afterwards the device
    // stands at the first data byte.
    void open(qint64 offset)
    {
        if (!m_s.SetPos(offset))
            ThrowFileFormatError("Read error!");
        length = m_s.ReadU32();
        type = m_s.ReadU32();
        crc = crcOfType(type);
    }
    void field(void* out, qint64 n)
    {
        if (n <= 0)
            return;
        // The base class is named on purpose: the ReadBytes of PngFileStruct delivers IDAT
        // contents, not the bytes at the current position.
        if (m_s.BaseReadWrite::ReadBytes(out, n) != n)
            ThrowFileFormatError("Read error!");
        crc = crcOf(crc, out, n);
    }
    quint8 u8()
    {
        quint8 v;
        field(&v, 1);
        return v;
    }
    quint16 u16()
    {
        quint8 b[2];
        field(b, 2);
        return quint16((b[0] << 8) | b[1]);
    }
    quint32 u32()
    {
        quint8 b[4];
        field(b, 4);
        return (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | b[3];
    }
    // Up to n bytes, never more than the device still holds.
    QByteArray bytes(qint64 n)
    {
        // The length comes from the file, so the buffer is limited to what the device can still
        // supply: a chunk that claims 2 GB in a file with 100 bytes left allocates 100.
        const qint64 room = std::max<qint64>(0, m_s.GetSize() - m_s.GetPos());
        QByteArray out(int(std::min(std::max<qint64>(n, 0), std::min<qint64>(room, 0x7FFFFFF0))), 0);
        field(out.data(), out.size());
        // The caller gets all n bytes or an exception, not a short array.
        if (out.size() < n)
            ThrowFileFormatError("Read error!");
        return out;
    }
    // Reads the stored CRC at the current position, so it gives a true answer only after the whole
    // of the chunk's data has passed through field().
    bool crcMatches() { return m_s.ReadU32() == crc; }

    quint32 length = 0;
    quint32 type = 0;
    quint32 crc = 0;

private:
    PngFileStruct& m_s;
};

PngFileStruct::PngFileStruct(QIODevice* device)
    : BaseReadWrite(device, BigEndianMark), idatBuffer(size_t(IdatBufferSize), 0)
{
}

PngFileStruct::~PngFileStruct() = default;

// Once the first seek has worked, the device is put back to the start whether or not the signature
// matches.
bool PngFileStruct::HasSignature(QIODevice* device)
{
    if (!device || !device->seek(0))
        return false;
    quint8 head[8];
    const bool match = device->read(reinterpret_cast<char*>(head), 8) == 8 && std::memcmp(head, kSignature, 8) == 0;
    device->seek(0);
    return match;
}

// Returns false and leaves the reader untouched if the directory has no such chunk.
bool PngFileStruct::seekChunk(quint32 type, ChunkReader& reader)
{
    const auto it = chunkDirectory.find(type);
    if (it == chunkDirectory.end())
        return false;
    reader.open(it->second);
    return true;
}

void PngFileStruct::ReadChunkDirectory()
{
    chunkDirectory.clear();
    idatBytes = 0;
    if (!SetPos(8))
        ThrowFileFormatError("Read error!");
    // Skips to IHDR. Chunks in front of it are ignored except CgBI, which marks a PNG variant
    // whose compressed data lacks the zlib wrapper. The 4 added to each length is the CRC.
    for (;;) {
        const qint64 pos = GetPos();
        const quint32 length = ReadU32();
        const quint32 type = ReadU32();
        if (type == CgBI)
            chunkDirectory.emplace(type, pos);
        if (!Skip(qint64(length) + 4))
            ThrowFileFormatError("Read error!");
        if (type == IHDR) {
            chunkDirectory.emplace(type, pos);
            break;
        }
    }
    const qint64 size = GetSize();
    while (GetPos() < size) {
        const qint64 pos = GetPos();
        const quint32 length = ReadU32();
        const quint32 type = ReadU32();
        chunkDirectory.emplace(type, pos);
        if (type == IEND)
            break;
        // Counts at most what the file can hold: a chunk at 100 that claims 5000 bytes in a file
        // of 1000 adds 1000 - 100 - 8 = 892. checkDeclaredSize relies on this sum.
        if (type == IDAT)
            idatBytes += std::min<qint64>(length, std::max<qint64>(0, size - pos - 8));
        // A chunk that cannot be skipped ends the scan before IEND is indexed, so the check below
        // refuses the file.
        if (!Skip(qint64(length) + 4))
            break;
    }
    if (!chunkDirectory.count(IDAT))
        ThrowFileFormatError("Missing 'IDAT' chunk!");
    if (!chunkDirectory.count(IEND))
        ThrowFileFormatError("Missing 'IEND' chunk!");

    // The header comes first because the rest depends on its fields, and the palette before the
    // colour model because the ramp test looks at it.
    readHeader();
    if (chunkDirectory.count(PLTE))
        readPalette();
    if (chunkDirectory.count(pHYs))
        readPhysicalSize();
    cgbi = chunkDirectory.count(CgBI) != 0;

    if (colorType & 1) {
        samplesPerPixel = 1;
        colorModel = 2;
        // A palette that merely lists evenly spaced greys counts as a grey image, unless iCCP or
        // cHRM describes its colours.
        if (!chunkDirectory.count(iCCP) && !chunkDirectory.count(cHRM) && !palette.empty()) {
            const int levels = 1 << std::min<int>(bitDepth, 16);
            // With 2 bits there are 4 levels and the step is 85, so the ramp is 0, 85, 170, 255. A
            // shorter palette is judged by the entries it has.
            const int step = 255 / (levels - 1);
            const size_t n = std::min(size_t(levels), palette.size());
            bool ramp = true;
            for (size_t i = 0; i < n && ramp; ++i) {
                const int v = int(i) * step;
                ramp = palette[i][0] == v && palette[i][1] == v && palette[i][2] == v;
            }
            if (ramp)
                colorModel = 1;
        }
    } else if (colorType & 2) {
        samplesPerPixel = 3;
        colorModel = 2;
    } else {
        samplesPerPixel = 1;
        colorModel = 1;
    }
    if (colorType & 4)
        ++samplesPerPixel;
    sampleType = bitDepth == 16 ? ChannelU16 : ChannelU8;

    idatOffsets.clear();
    for (auto [it, end] = chunkDirectory.equal_range(IDAT); it != end; ++it)
        idatOffsets.push_back(it->second);
    // The compressed stream runs on from chunk to chunk, so they must be read in file order.
    std::sort(idatOffsets.begin(), idatOffsets.end());
    // Zero bytes left makes the first ReadBytes open the first IDAT chunk.
    chunkBytesLeft = 0;
    nextIdat = 0;
    m_idatEnded = false;
}

void PngFileStruct::readHeader()
{
    ChunkReader r(*this);
    seekChunk(IHDR, r);
    const quint32 length = r.length;
    width = r.u32();
    height = r.u32();
    bitDepth = r.u8();
    colorType = r.u8();
    compressionMethod = r.u8();
    filterMethod = r.u8();
    interlaceMethod = r.u8();
    // The stored CRC follows directly after the fields, so it is read now, but a mismatch is
    // reported after the field checks: a bad width or depth gives its own message.
    const bool crcOk = r.crcMatches();
    if (length != 13)
        ThrowFileFormatError("Damaged file!");
    if (width == 0)
        ThrowFileFormatError("Image width is zero!");
    if (height == 0)
        ThrowFileFormatError("Image height is zero!");
    if (bitDepth != 1 && bitDepth != 2 && bitDepth != 4 && bitDepth != 8 && bitDepth != 16)
        ThrowFileFormatError("Invalid bit depth!");
    if (colorType != 0 && colorType != 2 && colorType != 3 && colorType != 4 && colorType != 6)
        ThrowFileFormatError("Invalid color type!");
    if (compressionMethod != 0)
        ThrowFileFormatError("Unknown compression method!");
    if (filterMethod != 0)
        ThrowFileFormatError("Unknown filter method!");
    if (interlaceMethod > 1)
        ThrowFileFormatError("Unknown interlace method!");
    if (!crcOk)
        ThrowFileFormatError("CRC error!");
    // combinations the PNG standard forbids: colour or alpha below 8 bits, palettes of 16 bits
    if ((colorType != 0 && colorType != 3 && bitDepth < 8) || (colorType == 3 && bitDepth == 16))
        ThrowFileFormatError("Invalid bit depth!");
    // Callers convert both sizes to int, so larger values must not get past this point.
    if (width > 0x7FFFFFFFu || height > 0x7FFFFFFFu)
        ThrowFileFormatError("Damaged file!");
}

void PngFileStruct::readPalette()
{
    ChunkReader r(*this);
    seekChunk(PLTE, r);
    // At most 256 entries of 3 bytes. If the length is not a multiple of 3, the odd bytes stay
    // unread and are taken for the CRC, which then fails to match.
    if (r.length > 768)
        ThrowFileFormatError("Invalid palette size!");
    palette.resize(r.length / 3);
    for (auto& e : palette)
        r.field(e.data(), 3);
    if (!r.crcMatches())
        ThrowFileFormatError("CRC error!");
}

void PngFileStruct::readPhysicalSize()
{
    ChunkReader r(*this);
    seekChunk(pHYs, r);
    const quint32 x = r.u32();
    const quint32 y = r.u32();
    const quint8 unit = r.u8();
    // A damaged chunk, or one whose unit is not the metre, is passed over without an error and the
    // resolution keeps its former value. 2835 per metre gives 2835 * 0.0254 = 72.009 per inch.
    if (r.crcMatches() && r.length == 9 && x != 0 && y != 0 && unit == 1) {
        xResolution = x * 0.0254;
        yResolution = y * 0.0254;
    }
}

// What is read depends on the colour type: one grey value, one RGB value, or alpha for the leading
// palette entries. On false the fields must not be used, as they may already have been filled when
// the CRC failed.
bool PngFileStruct::ReadTransparency()
{
    ChunkReader r(*this);
    if (colorType & 4)
        return false;  // an image with its own alpha channel ignores tRNS
    if (!seekChunk(tRNS, r))
        return false;
    switch (colorType & 3) {
    case 0:
        transparentGrey = r.u16();
        break;
    case 2:
        for (quint16& v : transparentRgb)
            v = r.u16();
        break;
    case 3:
        paletteAlpha.resize(std::min<quint32>(r.length, 256));
        r.field(paletteAlpha.data(), qint64(paletteAlpha.size()));
        // Bytes beyond the 256th have no use, but they must be read for the CRC to come out right.
        if (r.length > 256)
            r.bytes(qint64(r.length) - 256);
        break;
    default:
        return false;
    }
    return r.crcMatches();
}

bool PngFileStruct::ReadBackground()
{
    ChunkReader r(*this);
    if (!seekChunk(bKGD, r))
        return false;
    // The length alone tells the forms apart: 1 byte is a palette index, 2 a grey value, 6 an RGB
    // colour.
    switch (r.length) {
    case 1:
        backgroundIndex = r.u8();
        break;
    case 2:
        backgroundGrey = r.u16();
        break;
    case 6:
        for (quint16& v : backgroundRgb)
            v = r.u16();
        break;
    default:
        return false;
    }
    return r.crcMatches();
}

bool PngFileStruct::ReadTime()
{
    ChunkReader r(*this);
    if (!seekChunk(tIME, r))
        return false;
    const int year = r.u16();
    const int month = r.u8();
    const int day = r.u8();
    const int hour = r.u8();
    const int minute = r.u8();
    const int second = r.u8();
    // The length is checked after reading; a wrong one, a bad CRC or an impossible date leaves
    // chunkTime unchanged.
    if (!r.crcMatches() || r.length != 7)
        return false;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return false;
    // tIME is universal time; the rest of the system keeps local times
    chunkTime = QDateTime(date, time, Qt::UTC).toLocalTime();
    return chunkTime.isValid();
}

// Sources are tried in order of strength: iCCP, then sRGB, then cHRM with gAMA. If none applies,
// the caller's profile stays as it was. Needs colorModel and cgbi, hence the directory first.
void PngFileStruct::ReadColorProfile(ProfilePtr& profile)
{
    ChunkReader r(*this);
    if (seekChunk(iCCP, r)) {
        qint64 nameLength = 0;
        while (r.u8() != 0)
            ++nameLength;
        if (r.u8() != 0)
            ThrowFileFormatError("Unknown profile compression method!");
        // The 2 covers the zero after the name and the method byte: a chunk of 2600 bytes with a
        // name of 4 leaves 2594 compressed bytes.
        const QByteArray data = r.bytes(std::max<qint64>(0, qint64(r.length) - (nameLength + 2)));
        if (!r.crcMatches())
            ThrowFileFormatError("CRC error!");
        std::vector<quint8> icc;
        // Deflate cannot expand further than this, so 3000 compressed bytes may give 3000 * 1032 +
        // 4096 = 3100096 at most, and 256 MiB is the ceiling in any case.
        const size_t limit = std::min<size_t>(size_t(kMaxInflateRatio) * size_t(data.size()) + 4096, size_t(1) << 28);
        if (InflateBytes(reinterpret_cast<const quint8*>(data.constData()), size_t(data.size()), cgbi, icc, limit, true)) {
            ProfilePtr p(new CMM::cProfile);
            // Data that inflates but is no usable profile clears the result, whereas a failed
            // inflation leaves it alone.
            profile = !icc.empty() && p->fromMemoryBlock(icc.data(), qint64(icc.size())) ? p : ProfilePtr();
        }
        return;
    }
    if (seekChunk(sRGB, r) && colorModel == 2) {
        const quint8 intent = r.u8();
        if (!r.crcMatches())
            ThrowFileFormatError("CRC error!");
        if (cManagerCMM_Profile* manager = cManagerCMM_Profile::instance()) {
            // the chunk says the pixels are sRGB, whatever space the user works in
            const ProfilePtr srgb = manager->profile(cManagerCMM_Profile::defaultProfileName(2));
            if (srgb) {
                // the shared built-in stays as it is: the intent goes on a copy
                ProfilePtr copy(new CMM::cProfile(*srgb));
                copy->setRenderingIntent(intent);
                profile = copy;
            }
        }
        return;
    }
    // An sRGB chunk in a grey image is not applied, and it also keeps cHRM from being considered.
    if (chunkDirectory.count(sRGB) && colorModel != 2)
        return;
    if (!seekChunk(cHRM, r))
        return;
    double v[8];
    // Values are stored times 100000, so 31270 means 0.3127. The order is white, red, green, blue,
    // each as x and y.
    for (double& x : v)
        x = r.u32() / 100000.0;
    if (!r.crcMatches())
        ThrowFileFormatError("CRC error!");
    CMM::sxyY d65;
    CMM::WhitePointFromTemp(6504, d65);
    const double reference[8] = {d65.x, d65.y, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
    bool isSrgb = true;
    for (int i = 0; i < 8; ++i) {
        // The conversion drops the fraction, so differences below 0.003 count as equal.
        const long d = long((v[i] - reference[i]) * 1000.0);
        isSrgb = isSrgb && d >= -2 && d <= 2;
    }
    // Stays 0 without a gAMA chunk, and the test below then accepts the primaries alone as sRGB. A
    // stored 45000 is within 5 percent of 45455 and passes too; 100000 does not.
    quint32 g = 0;
    if (seekChunk(gAMA, r)) {
        g = r.u32();
        if (!r.crcMatches())
            ThrowFileFormatError("CRC error!");
    }
    // sRGB primaries over some other encoding gamma (1.0: linear light) are not sRGB
    if (isSrgb && (g == 0 || std::abs(g / 45455.0 - 1.0) <= 0.05))
        return;
    CMM::sToneCurve curve;
    bool gamma = false;
    if (g != 0) {
        // a gamma of 0 has no curve: the sRGB curve stands in
        const float p = float(g / 100000.0);
        // gAMA holds the encoding exponent: 45455 gives 0.45455, whose reciprocal of about 2.2 is
        // the decoding gamma.
        gamma = CMM::buildParametricCurve(curve, 1024, -1, &p);
    }
    if (!gamma) {
        const float params[5] = {2.4f, float(1 / 1.055), float(0.055 / 1.055), float(1 / 12.92), 0.04045f};
        CMM::buildParametricCurve(curve, 1024, 4, params);
    }
    const CMM::sxyY white{float(v[0]), float(v[1]), 1.0f};
    const CMM::sxyY primaries[3] = {
        {float(v[2]), float(v[3]), 1.0f}, {float(v[4]), float(v[5]), 1.0f}, {float(v[6]), float(v[7]), 1.0f}};
    const CMM::sToneCurve curves[3] = {curve, curve, curve};
    if (ProfilePtr made = CMM::cProfile::createRGB(&white, primaries, curves))
        profile = made;
}

// Fills the buffer across chunk borders: with chunks of 10 and 5 bytes, a request for 12 takes 10,
// checks that CRC, takes 2 and leaves 3. A result below n means the image data has ended.
qint64 PngFileStruct::ReadBytes(void* buf, qint64 n)
{
    auto* out = static_cast<quint8*>(buf);
    qint64 delivered = 0;
    while (delivered < n) {
        if (chunkBytesLeft == 0) {
            if (m_idatEnded || nextIdat >= idatOffsets.size())
                break;
            if (!SetPos(idatOffsets[nextIdat++])) {
                m_idatEnded = true;
                break;
            }
            chunkBytesLeft = ReadU32();
            chunkCrc = crcOfType(ReadU32());
            // An empty IDAT is legal; it has nothing but a CRC to check.
            if (chunkBytesLeft == 0) {
                if (ReadU32() != chunkCrc)
                    ThrowFileFormatError("CRC error!");
                continue;
            }
        }
        const qint64 want = std::min<qint64>(n - delivered, chunkBytesLeft);
        // Every indexed chunk lay whole before IEND: a file that ends inside one was cut while
        // it was read, and the rows still to come would repeat stale data.
        if (BaseReadWrite::ReadBytes(out + delivered, want) != want)
            ThrowFileFormatError("Read error!");
        chunkCrc = crcOf(chunkCrc, out + delivered, want);
        chunkBytesLeft -= quint32(want);
        delivered += want;
        // The CRC is checked as soon as a chunk's last byte is delivered, while the device stands
        // right before it.
        if (chunkBytesLeft == 0 && ReadU32() != chunkCrc)
            ThrowFileFormatError("CRC error!");
    }
    return delivered;
}

// Drains what the decoder left over, so the CRCs of the remaining IDAT chunks are checked as well;
// a mismatch throws.
void PngFileStruct::ReadRemainingIdat()
{
    quint8 rest[4096];
    while (ReadBytes(rest, sizeof rest) > 0) {
    }
}

void PngFileStruct::checkDeclaredSize() const
{
    // 100 pixels of 8-bit RGB make 300 bytes, plus 1 for the filter type. 1000 bytes of IDAT allow
    // 1036096, so 100 rows may have up to 10360 bytes and pass, while 10000 rows may have just 103
    // and are refused.
    const qint64 rowBytes = (qint64(bitDepth) * samplesPerPixel * qint64(width) + 7) / 8;
    // rows of 2^35 bytes times 2^31 rows pass 2^63: compared by division
    const qint64 limit = kMaxInflateRatio * idatBytes + 4096;
    if (height > 0 && rowBytes + 1 > limit / qint64(height))
        ThrowFileFormatError("Damaged file!");
}

// The length field counts the data alone, without type and CRC, and may be 0, in which case data
// can be null. The base class writes here, since this class's own WriteBytes would put the bytes
// into an IDAT.
void PngFileStruct::writeChunk(quint32 type, const quint8* data, qint64 n)
{
    quint8 head[8];
    putU32(head, quint32(n));
    putU32(head + 4, type);
    quint32 crc = crcOf(0, head + 4, 4);
    if (n > 0)
        crc = crcOf(crc, data, n);
    BaseReadWrite::WriteBytes(head, 8);
    if (n > 0)
        BaseReadWrite::WriteBytes(data, n);
    WriteU32(crc);
}

// The header fields must be set beforehand; they are written as they stand.
void PngFileStruct::WriteHeader()
{
    BaseReadWrite::WriteBytes(kSignature, 8);
    quint8 d[13];
    putU32(d, width);
    putU32(d + 4, height);
    d[8] = bitDepth;
    d[9] = colorType;
    d[10] = compressionMethod;
    d[11] = filterMethod;
    d[12] = interlaceMethod;
    writeChunk(IHDR, d, 13);
}

void PngFileStruct::WriteTime()
{
    if (!chunkTime.isValid())
        chunkTime = QDateTime::currentDateTime();
    // tIME is universal time, whatever zone the save ran in
    const QDateTime utc = chunkTime.toUTC();
    const QDate date = utc.date();
    const QTime time = utc.time();
    // The year takes two bytes, high one first: 2024 is 7 and 232.
    const quint8 d[7] = {quint8(date.year() >> 8), quint8(date.year()), quint8(date.month()), quint8(date.day()),
                         quint8(time.hour()), quint8(time.minute()), quint8(time.second())};
    writeChunk(tIME, d, 7);
}

void PngFileStruct::WriteSoftware()
{
    QByteArray d("Software");
    // The zero separates the keyword from the text.
    d.append('\0');
    d.append(SoftwareText());
    writeChunk(tEXt, reinterpret_cast<const quint8*>(d.constData()), d.size());
}

void PngFileStruct::WritePhysicalSize(quint32 x, quint32 y)
{
    quint8 d[9];
    putU32(d, x);
    putU32(d + 4, y);
    // Unit 1 is the metre, so x and y must be pixels per metre.
    d[8] = 1;
    writeChunk(pHYs, d, 9);
}

void PngFileStruct::WriteIccProfile(const ProfilePtr& profile)
{
    if (!profile)
        return;
    // The name is a PNG keyword: printable Latin-1 and single spaces, none at either end, at most
    // 79 bytes (a profile description such as "lcms generated  - sRGB" breaks them, and the
    // file fails pngcheck).
    QByteArray name;
    // Spaces, control codes and 127 to 160 become one space per run, and none is added at the
    // start.
    for (const char c : profile->description().toLatin1()) {
        const auto u = quint8(c);
        if ((u > 32 && u < 127) || u > 160)
            name.append(c);
        else if (!name.isEmpty() && !name.endsWith(' '))
            name.append(' ');
    }
    // The cut can leave a space at the end, so trimming comes after it.
    name = name.left(79).trimmed();
    if (name.isEmpty())
        name = "P";
    QByteArray icc;
    QBuffer buffer(&icc);
    // If saving or compressing fails, the chunk is left out and the image is still written.
    if (!profile->save(buffer))
        return;
    std::vector<quint8> compressed;
    if (!DeflateBytes(icc, compressed))
        return;
    QByteArray d = name;
    // The first zero ends the name, the second is compression method 0; ReadColorProfile expects
    // the same two bytes.
    d.append('\0');
    d.append('\0');
    d.append(reinterpret_cast<const char*>(compressed.data()), int(compressed.size()));
    writeChunk(iCCP, reinterpret_cast<const quint8*>(d.constData()), d.size());
}

// Does not look at idatBuffer: image data still held there has to go out through FlushIdat first.
void PngFileStruct::WriteEnd()
{
    writeChunk(IEND, nullptr, 0);
}

// Joins the held bytes and the tail in one chunk. chunkCrc must already cover both, and resetting
// the count makes the next WriteBytes start a new CRC.
void PngFileStruct::writeIdatChunk(const quint8* tail, qint64 n)
{
    const qint64 held = chunkBytesLeft;
    WriteU32(quint32(held + n));
    WriteU32(IDAT);
    if (held > 0)
        BaseReadWrite::WriteBytes(idatBuffer.data(), held);
    if (n > 0)
        BaseReadWrite::WriteBytes(tail, n);
    WriteU32(chunkCrc);
    chunkBytesLeft = 0;
}

qint64 PngFileStruct::WriteBytes(const void* buf, qint64 n)
{
    if (n <= 0)
        return 0;
    const auto* data = static_cast<const quint8*>(buf);
    if (chunkBytesLeft == 0)
        chunkCrc = crcOfType(IDAT);
    chunkCrc = crcOf(chunkCrc, data, n);
    // Data that no longer fits is not split: held and new bytes leave together, so a chunk can be
    // longer than IdatBufferSize.
    if (qint64(chunkBytesLeft) + n <= IdatBufferSize) {
        std::memcpy(idatBuffer.data() + chunkBytesLeft, data, size_t(n));
        chunkBytesLeft += quint32(n);
    } else {
        writeIdatChunk(data, n);
    }
    return n;
}

void PngFileStruct::FlushIdat()
{
    // With nothing held, no empty chunk is written.
    if (chunkBytesLeft > 0)
        writeIdatChunk(nullptr, 0);
}

bool PngFileStruct::DeflateBytes(const QByteArray& in, std::vector<quint8>& out)
{
    out.clear();
    z_stream z{};
    if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK)
        return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    z.avail_in = uInt(in.size());
    quint8 piece[4096];
    // Z_OK means the piece filled up and more output waits, so the loop goes on until the stream
    // ends.
    for (;;) {
        z.next_out = piece;
        z.avail_out = sizeof piece;
        const int r = deflate(&z, Z_FINISH);
        out.insert(out.end(), piece, piece + (sizeof piece - z.avail_out));
        if (r == Z_STREAM_END)
            break;
        if (r != Z_OK) {
            deflateEnd(&z);
            return false;
        }
    }
    deflateEnd(&z);
    return true;
}

bool PngFileStruct::InflateBytes(const quint8* in, size_t n, bool raw, std::vector<quint8>& out, size_t maxOut,
                                 bool profileSized)
{
    out.clear();
    z_stream z{};
    // Negative window bits tell zlib to expect bare deflate data without its header and checksum.
    if (inflateInit2(&z, raw ? -15 : 15) != Z_OK)
        return false;
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = uInt(n);
    quint8 piece[4096];
    // The largest value stands for no limit until the profile's size is known.
    size_t keep = std::numeric_limits<size_t>::max();
    for (;;) {
        z.next_out = piece;
        z.avail_out = sizeof piece;
        const int r = inflate(&z, Z_SYNC_FLUSH);
        const size_t produced = sizeof piece - z.avail_out;
        // Appends no more than is missing up to keep. Later output is dropped, but the stream is
        // still followed to its end.
        out.insert(out.end(), piece, piece + std::min(produced, keep - std::min(keep, out.size())));
        if (profileSized && keep == std::numeric_limits<size_t>::max() && out.size() >= 4) {
            // an ICC profile's first field is its size: bytes past it are no part of it
            keep = std::max<size_t>(128, (size_t(out[0]) << 24) | (size_t(out[1]) << 16) | (size_t(out[2]) << 8) | out[3]);
            if (out.size() > keep)
                out.resize(keep);
        }
        if (r == Z_STREAM_END)
            break;
        // Fails on a zlib error, on output beyond maxOut, dropped bytes included, and on input
        // that runs out while the piece still has room, which means a truncated stream. The output
        // may then hold a partial result.
        if ((r != Z_OK && r != Z_BUF_ERROR) || z.total_out > maxOut || (z.avail_in == 0 && z.avail_out != 0)) {
            inflateEnd(&z);
            return false;
        }
    }
    inflateEnd(&z);
    return true;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
