#pragma once
// PsdLayerRecord, PsdChannelEntry: one layer record of a PSD or PSB file in memory, bottom layer
// first in the file's list. Additional-information blocks the reader does not interpret yet keep
// their bytes under their key (effects, type, placed data), so nothing of the record is lost.

#include "document/metadata/MetaInfoTree.h"
#include "storage/DataChannel.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>
#include <set>
#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {

struct PsdChannelEntry
{
    qint16 psdId = 0;       // -1 transparency, -2 user mask, -3 real user mask, 0 and up colours
    int systemId = 0;       // the plane's channel id (13 transparency, 14 user mask)
    quint64 length = 0;     // bytes in the file, the compression code included
    std::shared_ptr<DataStorage::DataChannel> data;
};

// The entry of a record's user mask, the channel the text-layer reader keeps as the layer's mask.
inline bool IsUserMaskEntry(const PsdChannelEntry& entry)
{
    return entry.systemId == 14;
}

struct PsdRect
{
    qint32 top = 0, left = 0, bottom = 0, right = 0;
    qint64 Width() const { return qint64(right) - left; }
    qint64 Height() const { return qint64(bottom) - top; }
};

struct PsdLayerRecord
{
    // The record's position in the file; records the reader adds have none.
    static constexpr quint32 NoIndex = 0xFFFFFFFFu;

    quint32 id = 0;
    quint32 index = NoIndex;
    int sectionType = 0;  // 1 open folder, 2 closed folder, 3 bounding section divider
    quint32 nameSource = 0;
    QString name;
    PsdRect rect;
    PsdRect maskRect;
    quint8 maskDefaultColor = 0;
    quint8 maskFlags = 0;  // 0x02 disabled, 0x08 drawn from the vector mask, 0x10 with parameters
    bool hasMask = false;
    // The user mask itself, when the stored one was drawn from other masks (mask flags 0x08): the
    // second part of the mask data.
    bool hasRealMask = false;
    PsdRect realMaskRect;
    quint8 realMaskDefaultColor = 0;
    quint8 realMaskFlags = 0;
    quint32 blendKey = 0x6E6F726Du;  // "norm"
    float opacity = 1.0f;
    float fillOpacity = 1.0f;
    quint8 clipping = 0;
    quint8 flags = 0;  // 0x02 hidden in the file's sense; see Visible()
    quint32 locks = 0;  // Layer::Lock* bits
    quint8 blendClipped = 1;  // "clbl"
    // Composite "Blend If": this layer's black start, black end, white start, white end, then
    // the underlying layer's.
    quint8 blendRanges[8] = {0, 0, 255, 255, 0, 0, 255, 255};
    std::vector<PsdChannelEntry> channels;
    std::set<quint32> excluded;            // "brst": PSD channel ids left out of blending
    std::map<quint32, QByteArray> blocks;  // additional information by key, not yet interpreted
    ContainerNode::ptr_t placed;           // the placed-layer block ("PlLd") of a smart object

    // The file's flag bit 0x02 marks a hidden layer.
    bool Visible() const { return !(flags & 0x02); }
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
