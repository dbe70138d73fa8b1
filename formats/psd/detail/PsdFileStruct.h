#pragma once
// PsdFileStruct: one read of a PSD (version 1) or PSB (version 2) file over a big-endian stream:
// the 26-byte header, the colour-mode data, the image resources the reader uses (resolution,
// ICC profile, transparency index, alpha identifiers), the offset of the merged image past the
// layer and mask section, and the merged image itself.
//
// Sizes are checked against LargestDocument and the file before anything is allocated; sections
// that run past the file or their parent are "Damaged file!", a version other than 1 or 2 and
// channel counts outside 1..56 "Bad File Format". One thread at a time.

#include "formats/framework/BaseReadWrite.h"
#include "formats/framework/FormatProgress.h"
#include "formats/psd/detail/PsdLayerRecord.h"
#include "formats/psd/detail/PsdProgressEngine.h"
#include "storage/PixelPlane.h"

#include <QByteArray>

#include <cstdint>
#include <memory>

#include <set>
#include <vector>

namespace Orvex {
namespace Document {
class DocumentData;
class Layer;
namespace FileFormat {

class PsdRowSource;

// A four-character key as the big-endian number the file stores.
constexpr quint32 PsdKey(const char (&k)[5])
{
    return quint32(quint8(k[0])) << 24 | quint32(quint8(k[1])) << 16 | quint32(quint8(k[2])) << 8 | quint8(k[3]);
}

// The system's blend mode id of a layer record's four-character key; Normal for unknown keys.
int BlendKeyToMode(quint32 key);
inline int BlendModeFromLayerKey(quint32 key)
{
    return BlendKeyToMode(key);
}
// A layer's flags from its record: visible, clipped, clipped layers blended as a group.
uint32_t PsdLayerFlags(const PsdLayerRecord& record);

// The header of the thumbnail resource (1036) before its JPEG bytes.
struct PsdThumbnailInfo
{
    quint32 format = 0;  // 1 JPEG
    quint32 width = 0, height = 0;  // 0 when there is no thumbnail
    quint32 widthBytes = 0;  // of a 24-bit row padded to 4 bytes
    quint32 totalSize = 0, compressedSize = 0;
    quint16 bitsPerPixel = 0, planes = 0;
};

// A path of the image resources (1025 the work path, 2000 to 2998 saved paths): its records.
struct PsdPathResource
{
    quint16 id = 0;
    QString name;
    QByteArray records;
};

class PsdFileStruct : public BaseReadWrite
{
public:
    PsdFileStruct(QIODevice* device, quint16 version);
    ~PsdFileStruct() override;

    void ReadHeader();
    void ReadColorModeData();
    void ReadImageResources();
    // The resources a thumbnail needs (its JPEG, the ICC profile, the colour count, the
    // transparency index and the alpha identifiers) from the section at offset; stops quietly at
    // a block without the "8BIM" signature or one that runs past the section.
    void ScanThumbnailResources(quint64 offset);
    // Steps over the layer and mask information, which fixes where the merged image starts.
    void SkipLayerAndMaskInfo();
    // The layer records with the channel data of each (also from "Lr16", "Lr32" and "Layr"
    // blocks of 16- and 32-bit files), after SkipLayerAndMaskInfo.
    void ReadLayerAndMaskInfo();
    // Header to merged image offset: what a merged-image load needs.
    void ReadUpToImageData();
    // The merged image into a plane of the colour kind's channel set and the file's channel type,
    // with every factor-th row and column in preview when given (factor a power of two). Raw data,
    // RLE row counts or ZIP data that the file cannot hold are "Damaged file!" before a plane is
    // made.
    void ReadMergedImage(DataStorage::PixelPlane& plane, DataStorage::PixelPlane* preview, int factor);
    // The merged image into one plane reduced by factor (1 the full image), with no full-size plane.
    void ReadMergedImageReduced(DataStorage::PixelPlane& plane, int factor);
    // The full image and a preview at the reduction for a requested preview size.
    void ReadMergedImageWithPreview(DataStorage::PixelPlane& plane, DataStorage::PixelPlane& preview, int size);
    // The largest of 32, 16, 8, 4 and 2 at which the width or height still reaches size; else 1.
    int ReductionFactorFor(int size) const;

    // The channel set of the plane a colour kind is read into (transparency included).
    static unsigned ChannelSetOf(int colorKind);
    // Binds the channel-data codec of a compression code (0 raw, 1 PackBits, 2 ZIP, 3 ZIP with
    // prediction); any other code binds the raw codec and answers false.
    bool SetCompression(int compression);
    // 4 bytes in PSD, 8 in PSB.
    int LengthBytes() const { return version == 2 ? 8 : 4; }

    int colorKind = 0;    // 0 none, 1 grey, 2 RGB, 3 CMYK, 4 Lab
    int channelType = 0;  // -1 8-bit, -2 16-bit, -3 32-bit float
    quint16 version;
    quint16 channels = 0;
    quint32 height = 0;
    quint32 width = 0;
    quint16 depth = 0;
    quint16 colorMode = 0;
    // Resolution as resource 1005 holds it, always per inch; the unit (2 per inch, 3 per
    // centimetre) is only the one shown. StdResolution gives a value in that unit.
    double xResolution = 72.0;
    double yResolution = 72.0;
    int resolutionUnit = 2;
    double StdResolution(double perInch) const { return resolutionUnit == 2 ? perInch : perInch / 2.54; }
    quint64 resourcesOffset = 0;
    quint64 layerInfoOffset = 0;
    quint64 imageDataOffset = 0;
    std::vector<quint8> paletteRed, paletteGreen, paletteBlue;
    QByteArray colorModeData;
    QByteArray iccProfile;
    qint16 transparencyIndex = -1;
    quint16 indexedColorCount = 0xFFFF;
    PsdThumbnailInfo thumbnailInfo;
    QByteArray thumbnailData;     // its JPEG bytes
    // The thumbnail's JPEG decoded into plane (8-bit grey or RGB) when the larger side of the JPEG
    // reaches requestedSize; false otherwise, also when the JPEG does not read.
    bool ReadThumbnailResource(DataStorage::PixelPlane& plane, int requestedSize, ProgressData* progress);
    std::set<quint32> alphaIds;
    bool alphaChannelsNamed = false;  // resource 1006, 1045 or 1053 names or identifies extra channels
    bool mergedAlpha = false;
    double globalAngle = 30.0;    // the global light of the effects (resources 1037, 1049), degrees
    double globalAltitude = 0.0;
    std::vector<PsdLayerRecord> layers;
    std::vector<PsdPathResource> pathResources;
    quint16 targetLayer = 0;             // resource 1024: the target record's index in file order
    std::vector<quint16> layerGroupIds;  // resource 1026: the group id of each record in file order
    std::set<quint32> selectedLayerIds;  // resource 1069: the "lyid" ids of the selected records
    // Stepped once per decoded row or record; a ProgressEngine once SetProgress has a record.
    std::unique_ptr<BaseProgressEngine> progress = std::make_unique<BaseProgressEngine>();
    // Replaces the engine: a ProgressEngine over this stream for a record, the plain one for none.
    void SetProgress(ProgressData* record);
    void CreateProgressEngine(ProgressData* record) { SetProgress(record); }
    bool loadTextLayers = false;  // type tool records as text layers instead of their pixels
    // What the image resources carry of the document's metadata: "IPTC", the EXIF directories,
    // "XMP" and "ORVEX"/"Guidelines", to be merged at "/".
    ContainerNode::ptr_t metaInfo = ContainerNode::Create("");
    // The document's text-engine data (global block "Txt2") under "Txt2"; empty without one.
    ContainerNode::ptr_t globalTextData = ContainerNode::Create("");
    // "STD" of metaInfo: "Make", "Model", "Author" and "Copyright" from the EXIF directory.
    void MapStandardMetadata();

    // Brackets an adjustment record clipped to the record below it in a group of their own when
    // both blend their clipped layers as a group, so the adjustment acts inside that group only. Run
    // once the records are read; the list stays bottom first and its brackets balanced.
    void NormalizeLayerRecords();

    // The path resources as the document's paths, in file order.
    void AddDocumentPaths(DocumentData& document) const;
    // The records as the document's layer tree under the group groupId (0 the root), groups from
    // their divider and folder records; "Damaged file!" for a folder record without its divider.
    // The ids of the layers to select go to `selected` as their records are met (a group's when
    // its folder record is): those whose "lyid" id is listed, or with no list, the target's.
    void BuildLayerTree(DocumentData& document, std::vector<PsdLayerRecord>::iterator& it,
                        std::vector<uint32_t>& selected, uint32_t groupId);

private:
    void buildLayerTree(DocumentData& document, std::vector<PsdLayerRecord>::iterator& it,
                        std::vector<uint32_t>& selected, uint32_t groupId, int depth);
    bool isSelected(const PsdLayerRecord& record) const;
    void ApplyGroupRecord(DocumentData& document, PsdLayerRecord& record, uint32_t groupId);
    void BuildRasterLayer(DocumentData& document, PsdLayerRecord& record, uint32_t parentId);
    bool BuildAdjustLayer(DocumentData& document, PsdLayerRecord& record, uint32_t parentId);
    bool BuildShapesLayer(DocumentData& document, PsdLayerRecord& record, uint32_t parentId);
    bool BuildTextLayer(DocumentData& document, PsdLayerRecord& record, uint32_t parentId);
    uint32_t layerChannels(const DocumentData& document, const PsdLayerRecord& record, Layer& layer) const;
    void applyBlendOptions(const PsdLayerRecord& record, Layer& layer, bool blendIf) const;

    void readMergedImage(DataStorage::PixelPlane* plane, DataStorage::PixelPlane* preview, int factor);
    bool holdsGuessedTransparency(int compression, int n, qint64 channelBytes);
    void readLayerInfo(qint64 end);
    void readLayerRecord(PsdLayerRecord& record, qint64 end);
    void readLayerBlocks(PsdLayerRecord& record, qint64 end);
    void readRealMask(PsdLayerRecord& record, qint64 length);
    // The records of a layer info, then the channel data of every record, both before end.
    void ReadLayerRecords(qint64 end);
    void ReadLayerChannels(qint64 end);
    void ReadLayerChannelData(PsdLayerRecord& record, qint64 end);
    // One channel entry: its compression code and rows into a channel of its rectangle.
    void ReadChannel(PsdLayerRecord& record, PsdChannelEntry& entry, qint64 end);
    // The rows of channel from rows, CMYK inks inverted when asked.
    void ReadLayerChannel(PsdRowSource& rows, DataStorage::DataChannel& channel, bool inverted);
    // The global tagged blocks up to end; the layers of 16- and 32-bit files are in one of them.
    void ReadGlobalBlocks(qint64 end);
    quint64 readBlockLength(quint32 key);
    quint64 readLength();
    void readResource(quint16 id, const QByteArray& name, qint64 size);
    // Resources 1006, 1045, 1046, 1047 and 1053; false for other ids.
    bool readTransparencyResource(quint16 id, qint64 size);
    void ReadThumbnailHeader(qint64 size);
    void ReadAlphaIdentifiers(qint64 size);
    void ReadAlphaIds(qint64 size) { ReadAlphaIdentifiers(size); }
    void ReadIptcResource(qint64 size);
    void ReadGridAndGuides(qint64 size);
    void ReadExifResource(qint64 size);
    void ReadXmpResource(qint64 size);
    int colorChannelCount() const;
    // Whether the merged image's first extra channel is its transparency, once the resources are read.
    void deriveMergedAlpha();
    int channelIdOf(qint16 psdId) const;
    // The colour channel ids in file order, as the adjustment blocks number them from 1.
    std::vector<int> colorChannelIds() const;
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
