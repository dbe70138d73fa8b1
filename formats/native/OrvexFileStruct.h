#pragma once
// The container of the native layered format: the 8-byte magic, blocks that end with a block
// directory (entries of tag and length, a CRC-32 over the entries, the directory length last),
// the bounded block view through which every block is read, the shared string encodings and the
// block tags. Every value is little-endian.
//
// Reading: OrvexFileStruct over the device, CheckHeader, the root view BlockFileStruct(file, 8,
// size - 8), ReadBlockDirectory on it; sub-block i begins at the payload base (the position after
// the block's fixed fields) plus the lengths of the entries before it. Nothing is repaired: the
// first fault throws FileFormatError ("CRC error!", "Read beyond of file!", "Invalid block size!",
// "Read error!", "Damaged file!").
//
// Threads: one thread per file; a view and its parent share the device position and the codec.

#include "formats/framework/BaseReadWrite.h"

#include <QString>
#include <memory>
#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace OrvexTag {
constexpr quint32 ChannelV1 = 2;
constexpr quint32 IccProfile = 3;
constexpr quint32 MetaValue = 4;
constexpr quint32 MaskV1 = 5;
constexpr quint32 TextOnPathText = 6;
constexpr quint32 TextHtml = 7;
constexpr quint32 CanvasPaintV1 = 9;
constexpr quint32 CanvasHeightV1 = 10;
constexpr quint32 CanvasThirdV1 = 11;
constexpr quint32 CanvasTextureV1 = 12;
constexpr quint32 TextFont = 8;
constexpr quint32 TileTableV1 = 13;
constexpr quint32 Channel = 25;
constexpr quint32 Mask = 26;
constexpr quint32 CanvasHeight = 27;
constexpr quint32 CanvasThird = 28;
constexpr quint32 CanvasTexture = 29;
constexpr quint32 TileTable = 30;
constexpr quint32 Gradient = 31;
constexpr quint32 GradientSettings = 32;
constexpr quint32 ShapePathsV1 = 33;
constexpr quint32 AdjustParams = 34;
constexpr quint32 CanvasPaint = 35;
constexpr quint32 ShapePathsV2 = 36;
constexpr quint32 ShapePathsV3 = 37;
constexpr quint32 ShapeGeometry = 38;
constexpr quint32 DocPath = 39;
constexpr quint32 WorkPath = 40;
constexpr quint32 VectorMask = 41;
constexpr quint32 TextWarp = 42;
// The layer mask's offset in the document (2 x int32), only for a mask off the origin; older
// readers pass the entry over and place the mask at the origin.
constexpr quint32 MaskOffset = 51;
constexpr quint32 FlatImage = 0x800001;
constexpr quint32 LayerPlane = 0x800002;
constexpr quint32 JpegThumbnail = 0x800003;
constexpr quint32 DocumentMeta = 0x800004;
constexpr quint32 MetaContainer = 0x800005;
constexpr quint32 Group = 0x800006;
constexpr quint32 Raster = 0x800007;
constexpr quint32 TextV1 = 0x800009;
constexpr quint32 Adjust = 0x80000a;
constexpr quint32 Shapes = 0x80000b;
constexpr quint32 Canvas = 0x80000c;
constexpr quint32 DocumentV1 = 0x80000d;
constexpr quint32 Selection = 0x80000e;
constexpr quint32 FileMeta = 0x80000f;
constexpr quint32 Effects = 0x800010;
constexpr quint32 TextV2 = 0x800011;
constexpr quint32 Preview = 0x800013;
constexpr quint32 TextOnPathV1 = 0x800014;
constexpr quint32 TextOnPathV2 = 0x800015;
constexpr quint32 TextOnPath = 0x800016;
constexpr quint32 Document = 0x800017;
constexpr quint32 Text = 0x800018;
constexpr quint32 SmartObject = 0x800019;
constexpr quint32 SmartSource = 0x800020;
constexpr quint32 SmartTransformed = 0x800021;
constexpr quint32 SmartFilters = 0x800022;
constexpr quint32 SmartFilter = 0x800023;
}  // namespace OrvexTag

// "Orvex\r\n" and a 0 byte.
extern const char OrvexMagic[8];

struct BlockDirectoryEntry
{
    quint32 tag = 0;
    quint64 offset = 0;  // from the payload base
    quint64 length = 0;
};
using BlockDirectory = std::vector<BlockDirectoryEntry>;

class OrvexFileStruct : public BaseReadWrite
{
public:
    // Little endian, the deflate-with-prediction codec bound. The device is open and seekable.
    explicit OrvexFileStruct(QIODevice* device);
    ~OrvexFileStruct() override;
    // Whether the first 8 bytes are the magic; the position is 8 afterwards.
    bool CheckHeader();
};

class BlockFileStruct : public BaseReadWrite
{
public:
    // Start clamped to the parent's size - 1, length to what is left; "Invalid block size!" when
    // nothing is left. Shares the parent's codec and moves the parent to the start.
    BlockFileStruct(BaseReadWrite& parent, qint64 start, qint64 length);
    ~BlockFileStruct() override;

    qint64 GetSize() override { return m_length; }
    qint64 GetPos() override;
    // False (not moved) for p >= the length: the end itself is out of reach.
    bool SetPos(qint64 p) override;
    // "Read beyond of file!" when the value would pass the block's end.
    quint8 ReadU8() override;
    quint16 ReadU16() override;
    quint32 ReadU32() override;
    quint64 ReadU64() override;
    float ReadFloat() override;
    double ReadDouble() override;

    BaseReadWrite& Parent() const { return m_parent; }
    qint64 Start() const { return m_start; }
    // Bytes from the position to the end of the block (0 when the position lies outside).
    qint64 Remaining();
    // The sub-block of an entry: a view at payload base + the entry's offset.
    std::unique_ptr<BlockFileStruct> Open(const BlockDirectoryEntry& entry, qint64 payloadBase);

private:
    void need(int width);

    BaseReadWrite& m_parent;
    qint64 m_start;
    qint64 m_length;
};

// The directory at the end of the stream's block; "CRC error!" when its checksum is wrong.
BlockDirectory ReadBlockDirectory(BaseReadWrite& block);
// The first entry of the tag, or null.
const BlockDirectoryEntry* FindEntry(const BlockDirectory& directory, quint32 tag);

// UTF-16 units up to the first 0 unit.
QString ReadWideString(BaseReadWrite& block);
// Bytes up to the first 0 byte.
QByteArray ReadByteString(BaseReadWrite& block);
qint64 WriteWideString(BaseReadWrite& stream, const QString& text);
qint64 WriteByteString(BaseReadWrite& stream, const QByteArray& text);

// A block's directory while it is written: (tag, length) in write order.
struct DirectoryWriter
{
    std::vector<std::pair<quint32, quint64>> entries;
    qint64 payload = 0;
    // Adds the entry of a sub-block just written, when something was written.
    void Add(quint32 tag, qint64 length)
    {
        if (length > 0) {
            entries.emplace_back(tag, quint64(length));
            payload += length;
        }
    }
    // The directory (12-byte entries from 2^32 on), its CRC and length. Returns the bytes of the
    // sub-blocks added and of the directory: with the fixed fields, the block's length.
    qint64 Write(BaseReadWrite& stream);
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
