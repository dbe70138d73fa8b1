#pragma once
// Documents of the native format: the document block (name, size, channel set, sample type, the
// active selection and path), its metadata, ICC profile, layer tree, selections and paths, and
// the layer blocks (a common header, the kind's fixed fields, then its sub-blocks: plane, mask and
// its offset, vector mask, effects, text, shapes and text on a path, adjustment parameters,
// smart-object planes and filters, children). Reading
// builds DocumentData objects; writing takes the records below, which SetSaveImage and
// SetSaveDocument fill.
//
// Layers are written from a group's last child to its first and read back by adding each at the
// front of its group, so the order comes back unchanged. Layer kinds and sub-blocks a reader
// does not know are passed over. Refusals as in OrvexTiles.h, plus "Damaged file!" for a
// document without its root group, a raster layer without its plane, a layer tree or metadata
// nested deeper than 64 levels, and a layer the document cannot take.

#include "document/data/DocumentData.h"
#include "document/layers/AdjustLayer.h"
#include "document/layers/LayerVisitor.h"
#include "document/layers/ShapesLayer.h"
#include "document/layers/SmartObjectLayer.h"
#include "document/layers/TextLayer.h"
#include "document/layers/TextOnPathLayer.h"
#include "formats/framework/FileFormatBase.h"
#include "formats/native/detail/OrvexTiles.h"

#include <QFont>

#include <memory>

namespace Orvex {
namespace Document {
namespace FileFormat {

// One layer to store; initial values as a new record starts.
struct OrvexLayerStruct
{
    using ptr_t = std::shared_ptr<OrvexLayerStruct>;

    quint32 layerId = 0;
    QString name;
    quint32 tag = 0;
    quint32 stateFlags = 1;
    quint32 locks = 0;
    qint32 x = 0, y = 0, width = 0, height = 0;
    quint32 channelSet = 0;
    qint32 blendMode = 2;
    float opacity = 1.0f;
    quint8 blendIf[8] = {0, 0, 255, 255, 0, 0, 255, 255};
    const PixelPlane* pixels = nullptr;  // the raster layer's plane (the layer keeps it alive)
    PixelPlane::ptr_t ownPixels;         // or a plane the record holds itself
    bool selected = false;
    DataChannel::ptr_t mask;
    qint32 maskX = 0, maskY = 0;  // the mask's pixel offset in the document
    DocPath::ptr_t vectorMask;
    std::vector<LayerEffect::ptr_t> effects;
    TextLayer::sDataHolder::ptr_t text;
    ShapesLayer::DataPtr shapes;
    TextOnPathLayer::DataPtr textOnPath;
    Adjustment::ptr_t adjustment;
    SmartObjectLayer::ptr_t smartObject;  // a copy sharing the layer's planes
    std::vector<ptr_t> children;
};

struct OrvexDocumentStruct
{
    QString name;
    qint32 width = 0, height = 0;
    quint32 channelSet = 0;
    qint8 sampleType = -1;
    MetaData::ptr_t metadata;
    ProfilePtr profile;
    OrvexLayerStruct::ptr_t root;
    quint32 activeSelection = 0;
    std::vector<Selection::ptr_t> selections;
    quint32 activePath = 0;
    std::vector<DocPath::ptr_t> paths;
};

// Turns a layer tree into records: groups first, children from the last to the first.
class OrvexLayerVisitor : public LayerVisitor
{
public:
    explicit OrvexLayerVisitor(const std::vector<uint32_t>* selectedIds);
    ~OrvexLayerVisitor() override;

    void EnterGroup(LayerGroup& group) override;
    void LeaveGroup(LayerGroup& group) override;
    void VisitRasterLayer(RasterLayer& layer) override;
    void VisitTextLayer(TextLayer& layer) override;
    void VisitAdjustLayer(AdjustLayer& layer) override;
    void VisitSmartObjectLayer(SmartObjectLayer& layer) override;
    void VisitShapesLayer(ShapesLayer& layer) override;
    void VisitTextOnPathLayer(TextOnPathLayer& layer) override;

    void FillCommon(OrvexLayerStruct& record, const Layer& layer) const;
    OrvexLayerStruct::ptr_t Root() const { return m_root; }

private:
    // A record of the kind filled with the common fields, appended to the current group.
    OrvexLayerStruct* addRecord(quint32 tag, const Layer& layer);

    const std::vector<uint32_t>* m_selected;
    std::vector<std::vector<OrvexLayerStruct::ptr_t>*> m_stack;
    OrvexLayerStruct::ptr_t m_root;
};

// ---- Reading

// A document block (tag 0x800017 or 0x80000d) appended to the list.
void ReadDocument(BlockFileStruct& view, quint32 tag, TileStore& tiles, DocumentList& list, ProgressData* progress);
// The fixed fields only; false for a sample type below -4.
bool ReadDocumentInfo(BlockFileStruct& view, ImageInfo& info);
// The profile and (when metadata is not null) the document metadata.
void ReadDocumentMetaInfo(BlockFileStruct& view, quint32 tag, ProfilePtr& profile, MetaData::ptr_t* metadata);
// A metadata container block merged into the metadata; false when it held nothing readable.
bool ReadMetaBlock(BlockFileStruct& view, MetaData::ptr_t& metadata);
// The profile of an ICC block; null when the data does not parse.
ProfilePtr ReadIccProfile(BlockFileStruct& view);

// Records the layer readers share.
// Font: family, size (points, fractions kept), weight, capitalization, flags (bit 0 italic, 1 underline,
// 2 strike-out, 3 antialiasing preferred). A family that is not available gives the default font.
QFont ReadFont(BaseReadWrite& block);
// Selection (tag 0x80000e): name, visibility, position, bounds (recomputed), the mask channel.
void ReadSelection(BlockFileStruct& block, TileStore& tiles, Selection& selection);
// Smart-filter list (tag 0x800022): its entries tagged 0x800023 in order (others passed over),
// each with flag, name, description, settings, blend mode and opacity, and the mask selection
// of its first 0x80000e sub-block. "Damaged file!" for settings longer than their entry.
std::vector<SmartObjectLayer::sSmartFilter> ReadSmartFilterEntries(BlockFileStruct& block, TileStore& tiles);
// The list of the layer block's first 0x800022 sub-block, when there is one, replaces the
// layer's smart filters.
void ReadSmartFilters(BlockFileStruct& view, SmartObjectLayer& layer, TileStore& tiles, const BlockDirectory& dir,
                      qint64 base);

// ---- Writing

class OrvexWriter
{
public:
    explicit OrvexWriter(BaseReadWrite& stream) : m_stream(stream), m_tiles(stream) {}

    TileWriter& Tiles() { return m_tiles; }
    // Every top-level section but "TMP" (the EXIF, IPTC, GPS and XMP ones only with keepExif)
    // that holds something; 0 when none does.
    qint64 WriteMetadata(const MetaData::ptr_t& metadata, bool keepExif);
    qint64 WriteDocument(const OrvexDocumentStruct& document, bool keepExif, bool keepProfile);
    qint64 WriteLayer(const OrvexLayerStruct& record, int depth = 0);
    qint64 WriteProfile(const ProfilePtr& profile);
    qint64 WriteSelection(const Selection::ptr_t& selection);

private:
    qint64 writeTextBlocks(const TextLayer::sDataHolder& text, DirectoryWriter& dir);
    qint64 writeGradientBlocks(const sFillParams& fill, DirectoryWriter& dir);
    qint64 writeSmartFields(const SmartObjectLayer& smart);
    qint64 writeSmartFilters(const SmartObjectLayer& smart);
    qint64 writeEffects(const std::vector<LayerEffect::ptr_t>& effects);
    qint64 writeSection(const MetaDataSection& section);
    qint64 writeValue(const QByteArray& name, const QVariant& value);
    qint64 writeLayerHeader(const OrvexLayerStruct& record);

    BaseReadWrite& m_stream;
    TileWriter m_tiles;
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
