#pragma once
// TiffFileStruct: the working context of one TIFF read or write. A byte-order stream over the
// file's device with the tag-directory machinery, and the configuration of the directory being
// decoded or written.
//
// Reading: ReadHeader takes the byte order and the first directory offset; DirectoryOffsets walks
// the main chain (a link back to a directory already seen ends the chain, as libtiff treats it);
// ReadConfiguration fills the fields below from one directory's entries, every count and offset
// checked against the file before anything is allocated for it; ReadImage decodes the strips or
// tiles into a plane (TiffSamples.cpp).
// Writing (TiffWriter.cpp): WriteImage writes one classic little-endian TIFF with one directory.
//
// Failures: FileFormatError with the format's messages ("Bad File Format", "Image width is zero!",
// "Invalid bit depth!", "Unsupported compression: %1", "Unsupported color space!", "Unsupported
// bit depth!", "Read error!", ...). One thread at a time.

#include "formats/framework/FormatProgress.h"
#include "formats/framework/TagsFileStruct.h"
#include "storage/PixelPlane.h"

#include <QByteArray>

#include <utility>
#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {

// The colour model of a TIFF or PSD image; every decoded plane gets the kind's channels and alpha.
enum ColorKind
{
    ColorKindNone = 0,  // not supported
    ColorKindGrey = 1,
    ColorKindRGB = 2,
    ColorKindCMYK = 3,
    ColorKindLab = 4,
    ColorKindIndexed = 5,  // PSD only
};

// The size in bytes of one element of a channel type: 1, 2, 4 and 8 for -1 to -4; a positive type
// is a size already.
constexpr int ChannelTypeElementSize(DataStorage::ChannelType type)
{
    return DataStorage::elementSizeOf(type);
}

class TiffDirectoryWriter;

struct ColorMapEntry
{
    quint16 red = 0, green = 0, blue = 0;
};

// What a writer is asked to store.
struct TiffWriteSettings
{
    int compression = 5;   // 1 none, 5 LZW, 8 Deflate, 32773 PackBits
    int predictor = 1;     // 1 none, 2 horizontal, 3 floating point
    bool tiled = false;
    bool planar = false;
    int rowsPerStrip = 0;  // 0: about 64 KB per strip
    int tileSide = 256;
    bool alpha = false;
    int deflateLevel = 6;
    double xResolution = 72, yResolution = 72;
    int resolutionUnit = 2;
    QByteArray iccProfile;
    // Metadata: the EXIF and GPS directories (written when they hold entries), the XMP packet,
    // the IPTC block and ASCII tags of the image directory (tag, text).
    ContainerNode::ptr_t exif, gps;
    QByteArray xmp, iptc;
    std::vector<std::pair<quint16, QByteArray>> texts;
};

class TiffFileStruct : public TagsFileStruct
{
public:
    explicit TiffFileStruct(QIODevice* device);
    ~TiffFileStruct() override;

    // The byte order and the first directory's offset; "Bad File Format" for anything that is not
    // a classic TIFF header, "BigTIFF files are not supported!" for BigTIFF.
    void ReadHeader();
    // Offsets of the main chain's directories in order; ends at 0, at an offset outside the file
    // and at a directory already listed.
    std::vector<quint32> DirectoryOffsets();
    // The configuration of the directory at offset (the first directory for 0).
    void ReadConfiguration(quint32 offset, quint32 defaultOrientation);
    ColorKind GetColorKind() const;
    // The channel set a decoded plane of the directory gets (alpha always included).
    static unsigned ColorKindChannels(ColorKind kind);
    // The directory's image in a new plane of the kind's channels, Orientation applied; factor
    // above 1: every factor-th pixel of every factor-th row, the plane ⌈W/f⌉ × ⌈H/f⌉.
    void ReadImage(DataStorage::PixelPlane& plane, unsigned factor, ProgressData* progress);
    // The same, and in the same pass a preview of every G-th pixel of every G-th row, G the largest
    // of 8, 4 and 2 at which a side still reaches minPreviewSide (else 1).
    void ReadImageWithPreview(DataStorage::PixelPlane& plane, DataStorage::PixelPlane& preview,
                              unsigned minPreviewSide, ProgressData* progress);
    // The decoders behind them: new planes of the kind's channels, Orientation not applied.
    void DecodeSamples(ColorKind kind, DataStorage::PixelPlane& plane, unsigned factor, ProgressData* progress);
    void DecodeSamplesWithPreview(ColorKind kind, DataStorage::PixelPlane& image, DataStorage::PixelPlane& preview,
                                  unsigned minPreviewSide, ProgressData* progress);

    // One directory with the plane's colour channels (and alpha) as settings ask: the header, the
    // EXIF and GPS directories, the image directory with placeholder offset arrays, the strips or
    // tiles, then the arrays patched.
    void WriteImage(const DataStorage::PixelPlane& plane, const TiffWriteSettings& settings, ProgressData* progress);
    // The directory with ⌈height / rows per strip⌉ (or tile count) zero offsets and byte counts
    // (times the channels when planar), the samples, then the recorded arrays in their place.
    void WriteStrips(TiffDirectoryWriter& directory, const DataStorage::PixelPlane& plane, bool alpha,
                     quint32 planar, quint32 rowsPerStrip, ProgressData* progress);
    void WriteTiles(TiffDirectoryWriter& directory, const DataStorage::PixelPlane& plane, bool alpha,
                    quint32 planar, quint32 tileWidth, quint32 tileLength, ProgressData* progress);
    // The plane's colour channels (and alpha when asked for and present) as 8-bit, 16-bit or float
    // samples through Compression (and Predictor when set), chunky or planar (2: every strip or
    // tile of the first channel, then the next); 8- and 16-bit Lab a and b signed, floats within
    // 0..1. Appends each strip's or tile's offset and byte count to ChunkOffsets and
    // ChunkByteCounts; RowsPerStrip ends as the last strip's row count.
    void EncodeStrips(const DataStorage::PixelPlane& plane, bool alpha, quint32 planar, quint32 rowsPerStrip,
                      ProgressData* progress);
    void EncodeTiles(const DataStorage::PixelPlane& plane, bool alpha, quint32 planar, quint32 tileWidth,
                     quint32 tileLength, ProgressData* progress);

    // The name of a compression scheme for messages.
    static QString CompressionName(quint32 compression);

    quint32 ImageWidth = 0;
    quint32 ImageLength = 0;
    quint32 Compression = 1;
    quint32 SamplesPerPixel = 1;
    quint32 PhotometricInterpretation = 1;
    quint32 SampleFormat = 1;
    quint32 Predictor = 1;
    quint32 TileWidth = 0;
    quint32 TileLength = 0;
    // The next strip or tile to be read, an index of ChunkOffsets; each decode starts it at 0.
    quint32 chunkIndex = 0;
    quint32 RowsPerStrip = 0;
    // Rows already decoded from the current strip.
    quint32 rowsInStrip = 0;
    std::vector<quint32> ChunkOffsets;
    std::vector<quint32> ChunkByteCounts;
    quint32 Orientation = 1;
    quint32 BitsPerSample = 1;
    quint32 TileDepth = 1;
    std::vector<quint32> ExtraSamples;
    quint32 PlanarConfiguration = 1;
    quint32 InkSet = 1;
    quint16 YCbCrSubSampling[2] = {2, 2};
    quint32 FillOrder = 1;
    bool Tiled = false;
    std::vector<ColorMapEntry> ColorMap;
    double XResolution = 72.0;
    double YResolution = 72.0;
    quint16 ResolutionUnit = 2;
    QByteArray IccProfile;
    quint32 SubIfdCount = 0;
    float YCbCrCoefficients[3] = {0.299f, 0.587f, 0.114f};
    float ReferenceBlackWhite[6] = {0, 255, 128, 255, 128, 255};
    QByteArray JpegTables;
    quint32 T4Options = 0;
    quint32 T6Options = 0;

private:
    struct Entry
    {
        quint16 tag = 0, type = 0;
        quint32 count = 0;
        qint64 valueAt = 0;  // where the values lie
    };
    std::vector<Entry> readEntries(quint32 offset);
    std::vector<quint32> readValues(const Entry& e, quint32 limit);
    double readRational(const Entry& e);
    // Up to n rational (or float) values; fewer when the entry holds fewer.
    std::vector<double> readRationals(const Entry& e, quint32 n);
    QByteArray readBytes(const Entry& e);
    void applyEntry(const Entry& e);
    void checkChunks();
    // The kind, "Unsupported color space!" when there is none.
    ColorKind decodableColorKind() const;
    // The decode of both variants: the full image and a copy reduced by factor, each when given.
    void decodeSamples(ColorKind kind, DataStorage::PixelPlane* full, DataStorage::PixelPlane* reduced, int factor,
                       ProgressData* progress);
    // A sub-directory at the end of the file; its offset, 0 when it has no entries.
    quint32 writeSubDirectory(const ContainerNode::ptr_t& container);
    void writeDirectory(TiffDirectoryWriter& directory);
    void patchArray(const TiffDirectoryWriter& directory, quint16 tag, const std::vector<quint32>& values);

    quint32 m_firstDirectory = 0;
    int m_deflateLevel = 6;
    bool m_hasPhotometric = false;
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
