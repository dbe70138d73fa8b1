#pragma once
// PsdFileWriter: one write of a PSD (version 1) or PSB (version 2) file: the header, the
// colour-mode data (the HDR toning block of 32-bit files), the image resources, the layer and
// mask information (8-bit layers in the layer info, 16- and 32-bit ones in an "Lr16" / "Lr32"
// block) and the merged image last: PackBits for 8 and 16 bits, raw for 32.
//
// Records are written twice: with reserved channel lengths, then, after the channel data, again
// in place with the lengths found, so no encoded channel is held in memory. Every section length
// is patched the same way. Stream failures are FileFormatError "Write error!". One thread; raw
// and PackBits rows of every channel are packed ahead on the job pool (PsdBandPipeline) from
// StartChannelData on, which comes before WriteLayerAndMaskInfo.

#include "document/layers/DocPath.h"
#include "formats/psd/detail/PsdFileStruct.h"
#include "formats/psd/detail/PsdWriteRecord.h"
#include "storage/ChannelId.h"

#include <memory>
#include <set>
#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {

class PsdBandPipeline;

class PsdFileWriter : public PsdFileStruct
{
public:
    PsdFileWriter(QIODevice* device, quint16 version);
    ~PsdFileWriter() override;

    // The colour mode of a plane's colour channels (1 grey, 3 RGB, 4 CMYK, 9 Lab); -1 for others.
    static int ColorModeOfChannels(unsigned channelSet);

    void WriteHeader();
    void WriteColorModeData();
    void WriteImageResources();
    // Starts packing the channel data of the records and of the merged image `plane`, once the
    // fields and records are set.
    void StartChannelData(const DataStorage::PixelPlane& plane);
    void WriteLayerAndMaskInfo();
    // The merged image by sample type: the plane's colour channels (CMYK inks inverted), then
    // its transparency when mergedAlpha; PackBits for 8 and 16 bits, raw for 32.
    void WriteMergedImage8(const DataStorage::PixelPlane& p, ProgressData* pr) { writeMergedImage(p, false, 1, pr); }
    void WriteMergedImage8Inverted(const DataStorage::PixelPlane& p, ProgressData* pr) { writeMergedImage(p, true, 1, pr); }
    void WriteMergedImage16(const DataStorage::PixelPlane& p, ProgressData* pr) { writeMergedImage(p, false, 1, pr); }
    void WriteMergedImage16Inverted(const DataStorage::PixelPlane& p, ProgressData* pr) { writeMergedImage(p, true, 1, pr); }
    void WriteMergedImage32(const DataStorage::PixelPlane& p, ProgressData* pr) { writeMergedImage(p, false, 0, pr); }

    // What the resources hold besides the fields of PsdFileStruct.
    QByteArray software;
    QByteArray iptc, guides, exif, xmp;
    bool withLayerResources = false;  // layer state and selection resources
    std::vector<PsdWriteRecord> records;
    std::set<quint32> selectedRecordIds;
    std::vector<DocPath::ptr_t> docPaths;  // the document's paths (1 the work path)

private:
    void writeResource(quint16 id, const QByteArray& data);
    void patch(qint64 at, quint64 value, int bytes);
    void writeLayerInfo(int compression);
    void WriteLayerRecords();
    void WriteRecordExtraData(const PsdWriteRecord& record);
    void WriteAdditionalInfo(const PsdWriteRecord& record);
    void WriteLayerInfoBlocks(const PsdWriteRecord& record) { WriteAdditionalInfo(record); }
    void writeBlock(const QByteArray& key, const QByteArray& data);
    void writePaddedBlock(const QByteArray& key, QByteArray data);
    // A shape's fill and stroke, and the vector mask.
    void writeVectorBlocks(const PsdWriteRecord& record);
    void WriteLayerChannels(int compression);
    quint64 WriteLayerChannel(const DataStorage::DataChannel& channel, bool inverted, int compression);
    // The members by sample type: the code and rows, CMYK inks inverted; the bytes written.
    quint64 WriteChannel8(const DataStorage::DataChannel& c, int compression) { return WriteLayerChannel(c, false, compression); }
    quint64 WriteChannel8Inverted(const DataStorage::DataChannel& c, int compression) { return WriteLayerChannel(c, true, compression); }
    quint64 WriteChannel16(const DataStorage::DataChannel& c, int compression) { return WriteLayerChannel(c, false, compression); }
    quint64 WriteChannel16Inverted(const DataStorage::DataChannel& c, int compression) { return WriteLayerChannel(c, true, compression); }
    quint64 WriteChannelFloat(const DataStorage::DataChannel& c, int compression) { return WriteLayerChannel(c, false, compression); }
    // The member for an entry's channel in the file's sample type.
    quint64 writeChannelOf(const PsdChannelEntry& entry, const DataStorage::DataChannel& channel, int compression);
    // The rows of a channel in the file's layout; row byte counts appended for PackBits.
    void writeRows(const DataStorage::DataChannel& channel, bool inverted, int compression,
                   std::vector<quint32>* counts, ProgressRange* guard);
    void writeZipRows(const DataStorage::DataChannel& channel, bool inverted, int compression,
                      ProgressRange* guard);
    void writeCounts(qint64 at, const std::vector<quint32>& counts);
    bool layerInverted(const PsdChannelEntry& entry) const;
    void writeMergedImage(const DataStorage::PixelPlane& plane, bool inverted, int compression,
                          ProgressData* progress);
    // The plane's colour channels, then its transparency when mergedAlpha.
    std::vector<DataStorage::ChannelId> mergedIds(const DataStorage::PixelPlane& plane) const;

    // The merged image's colours over white, when it carries transparency. Declared before the
    // pipeline, whose packers read it: they stop before it goes (a failed save unwinds here).
    std::unique_ptr<DataStorage::PixelPlane> m_matted;
    std::unique_ptr<PsdBandPipeline> m_pipeline;
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
