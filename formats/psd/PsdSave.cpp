// FileFormatPSD: saving. The layer records are made when the image or document is bound to the
// options; Save writes them with the sections around them.
#include "algorithms/resampling/QtImageFit.h"
#include "cmm/engine/Profile.h"
#include "document/data/DocumentData.h"
#include "document/layers/LayerGroup.h"
#include "formats/framework/FileFormatError.h"
#include "formats/framework/SoftwareText.h"
#include "formats/psd/FileFormatPSB.h"
#include "formats/psd/FileSaveOptionsPSD.h"
#include "formats/psd/detail/PsdFileWriter.h"
#include "formats/psd/detail/PsdLayerVisitor.h"
#include "formats/psd/detail/PsdMetadataResources.h"
#include "formats/psd/detail/PsdThumbnail.h"
#include "formats/psd/detail/PsdWhiteMatte.h"
#include "storage/ChannelId.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>

#include <algorithm>

namespace Orvex {
namespace Document {
namespace FileFormat {

using namespace DataStorage;

namespace {

// Version 2 is chosen by the format's dynamic type; anything else, a null pointer included, gives
// 1.
quint16 versionOf(const FileFormatPSD* format)
{
    return dynamic_cast<const FileFormatPSB*>(format) ? 2 : 1;
}

// An empty array stands for both no profile and a failed save, so a partly written profile is
// never returned.
QByteArray profileBytes(const ProfilePtr& profile)
{
    QByteArray bytes;
    if (!profile)
        return bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!profile->save(buffer))
        bytes.clear();
    return bytes;
}

// Returns early if the plane cannot be converted or encoded; thumbnailInfo is filled in only when
// there is data to describe.
void MakeThumbnailResource(PsdFileWriter& psd, const PixelPlane& plane)
{
    QImage image;
    if (!toQImage(image, plane, 160))
        return;
    psd.thumbnailData = EncodePsdThumbnail(image);
    if (psd.thumbnailData.isEmpty())
        return;
    PsdThumbnailInfo& t = psd.thumbnailInfo;
    t.format = 1;
    t.width = quint32(image.width());
    t.height = quint32(image.height());
    // Rows of 24-bit pixels are rounded up to whole 32-bit units: a width of 101 needs 303 bytes
    // and gets 304.
    t.widthBytes = (t.width * 24 + 31) / 32 * 4;
    t.totalSize = t.widthBytes * t.height;
    t.compressedSize = quint32(psd.thumbnailData.size());
    t.bitsPerPixel = 24;
    t.planes = 1;
}

// The one record of a flat image: its transparency's content rectangle.
PsdWriteRecord MakeFlatLayerRecord(const PixelPlane& plane, int channelType)
{
    PsdWriteRecord r;
    r.id = 1;
    r.name = QCoreApplication::translate("Document", "Layer %1").arg(1);
    r.nameSource = PsdKey("layr");
    r.flags = 0x08;
    IRect rect = plane.rect();
    // Without transparency the record covers the whole plane.
    if (const DataChannel* alpha = plane.channel(ChannelIds::Alpha))
        rect = channelContentBounds(*alpha, plane.rect());
    // A fully transparent image still gets a record that lists its channels, but with no data
    // behind them, so that no copies of an empty rectangle are made.
    if (rect.isEmpty()) {
        r.channels.push_back({-1, 13, 2, nullptr});
        qint16 psdId = 0;
        for (ChannelId id = 1; id <= 12; ++id)
            if (plane.hasChannel(id))
                r.channels.push_back({psdId++, int(id), 2, nullptr});
        return r;
    }
    r.rect.left = rect.left;
    r.rect.top = rect.top;
    r.rect.right = rect.right;
    r.rect.bottom = rect.bottom;
    // Cuts the content rectangle out into a channel of its own, starting at 0, 0, and converts it
    // only if its type differs from channelType. The source channel is dereferenced unchecked, so
    // callers test hasChannel first.
    auto part = [&](ChannelId id) {
        auto c = std::make_shared<DataChannel>(rect.size(), plane.channelType(id));
        c->copyRect(*plane.channel(id), rect, IPoint(0, 0));
        if (c->type() != channelType)
            c = std::make_shared<DataChannel>(*c, channelType);
        return c;
    };
    if (plane.hasChannel(ChannelIds::Alpha))
        r.channels.push_back({-1, 13, 0, part(ChannelIds::Alpha)});
    // Numbers are given in sequence to the channels that exist: channels 2, 3 and 4 are written as
    // 0, 1 and 2.
    qint16 psdId = 0;
    for (ChannelId id = 1; id <= 12; ++id)
        if (plane.hasChannel(id))
            r.channels.push_back({psdId++, int(id), 0, part(id)});
    return r;
}

// Types other than these two are written at 8 bits.
int depthOfType(int type)
{
    return type == ChannelU16 ? 16 : type == ChannelF32 ? 32 : 8;
}

}  // namespace

// Lets the base class judge first, then decides the OwnData bits anew. With empty metadata or a
// null result pointer the base class's answer stands.
void FileFormatPSD::GetImageFeatures(const PixelPlane& plane, const ProfilePtr& profile,
                                     const MetaData::ptr_t& metadata, int* used, int* lost)
{
    FileFormatBase::GetImageFeatures(plane, profile, metadata, used, lost);
    const MetaDataSection::ptr_t& root = metadata ? metadata->root() : MetaDataSection::NullHolder();
    if (!root || (root->subsections().empty() && root->entries().empty()) || !used || !lost)
        return;
    bool own = false;
    for (const MetaDataSection::ptr_t& s : root->subsections()) {
        if (!s)
            continue;
        const QByteArray& n = s->name();
        if (n == "EXIF" || n == "IPTC" || n == "XMP" || n == "GPS" || n == "STD" || n == "TMP")
            continue;
        // A section that holds nothing but guidelines does not count as own data, because Save
        // writes the guides as a resource. An empty section passes too, as all_of is true for no
        // entries.
        if (n == "ORVEX" && s->subsections().empty() &&
            std::all_of(s->entries().begin(), s->entries().end(),
                        [](const MetaDataSection::Entry& e) { return e.name == "Guidelines"; }))
            continue;
        own = true;
    }
    *used &= ~Feature::OwnData;
    *lost &= ~Lost::OwnData;
    // Own data counts as lost only if the format lacks the capability to keep it.
    if (own) {
        *used |= Feature::OwnData;
        if (!(GetCapabilities() & Feature::OwnData))
            *lost |= Lost::OwnData;
    }
}

int FileFormatPSD::GetNearestColorModel(int model) const
{
    return model >= 1 && model <= 4 ? model : 2;
}

// 64-bit floats go down to 32-bit floats; whatever else is not listed becomes 8-bit.
int FileFormatPSD::GetNearestSampleType(int type) const
{
    if (type == ChannelU16 || type == ChannelF32)
        return type;
    return type == ChannelF64 ? int(ChannelF32) : int(ChannelU8);
}

// Replaces the colour channels with the full set of the nearest model and keeps the alpha bit as
// it was asked for. The mask 0x1FFE covers channels 1 to 12; the sets returned are channel 1,
// channels 5 to 8, channels 9 to 11 and, by default, channels 2 to 4.
unsigned FileFormatPSD::GetNearestChannels(unsigned channelSet) const
{
    const unsigned alpha = channelSet & (1u << ChannelIds::Alpha);
    switch (ColorModelOfChannels(channelSet & 0x1FFEu)) {
    case 1: return 0x2u | alpha;
    case 3: return 0x1E0u | alpha;
    case 4: return 0xE00u | alpha;
    default: return 0x1Cu | alpha;
    }
}

SaveOptionsPtr FileFormatPSD::CreateSaveOptions(int, int sampleType, const ISize&, int used, int lost,
                                                const QString& settingsGroup)
{
    return SaveOptionsPtr(new FileSaveOptionsPSD(this, sampleType, used, lost, settingsGroup, versionOf(this), false));
}

// Differs from CreateSaveOptions only in the last argument.
SaveOptionsPtr FileFormatPSD::CreateSaveOptionsPage(int, int sampleType, const ISize&, int used, int lost,
                                                    const QString& settingsGroup)
{
    return SaveOptionsPtr(new FileSaveOptionsPSD(this, sampleType, used, lost, settingsGroup, versionOf(this), true));
}

void FileFormatPSD::SetSaveImage(const SaveOptionsPtr& base, const PixelPlane& plane, const ProfilePtr& profile,
                                 const MetaData::ptr_t& metadata)
{
    FileFormatBase::SetSaveImage(base, plane, profile, metadata);
    auto* options = OptionsAs<FileSaveOptionsPSD>(base);
    if (!options)
        return;
    // The same options may be bound more than once, so whatever an earlier image or document left
    // is dropped.
    options->layers.clear();
    options->selectedIds.clear();
    options->paths.clear();
    // Without kept transparency no record is made, and Save then writes just the merged image's
    // data.
    if (options->Kept() & Feature::Transparency) {
        options->layers.push_back(MakeFlatLayerRecord(plane, GetNearestSampleType(plane.commonType())));
        // Matches the id that MakeFlatLayerRecord gives its record.
        options->selectedIds.insert(1);
    }
}

void FileFormatPSD::SetSaveDocument(const SaveOptionsPtr& base, const DocumentList& list, const PixelPlane& plane)
{
    auto* options = OptionsAs<FileSaveOptionsPSD>(base);
    const DocumentList::Entry* entry = list.Current();
    // Without a current document there are no layers to visit, and the base class takes over.
    if (!options || !entry || !entry->document)
        return FileFormatBase::SetSaveDocument(base, list, plane);
    const DocumentData& d = *entry->document;
    FileFormatBase::SetSaveImage(base, plane, d.GetColorInfo(), d.GetMetaData());
    // The visitor's settings must all be in place before Accept, which fills its records and
    // selected ids from the layer tree.
    PsdLayerVisitor visitor;
    // Leaves only the colour channels 1 to 12; alpha and the channel after it are masked out.
    visitor.channelMask = d.GetChannelSet() & ~0x6000u & 0x1FFEu;
    visitor.imageRect = IRect(0, 0, d.GetSize().width, d.GetSize().height);
    visitor.selectedIds = d.GetActiveLayers().layerIds;
    // A document with no sample type of its own, given as 0, is treated as 8-bit.
    visitor.channelType = GetNearestSampleType(d.GetSampleType() == 0 ? ChannelU8 : d.GetSampleType());
    visitor.writeText = GetOptionFlags() & 0x2;
    visitor.writeShapes = GetOptionFlags() & 0x4;
    d.GetRoot().Accept(visitor);
    const int kept = options->Kept();
    // A lock on the first record is reason enough to write the layers, even if neither layers nor
    // transparency are kept. This has to be worked out before the records are moved away below.
    const bool keep = (kept & (Feature::Layers | Feature::Transparency)) ||
                      (!visitor.records.empty() && visitor.records.front().locks != 0);
    options->layers.clear();
    options->selectedIds.clear();
    options->paths.clear();
    if (keep) {
        options->layers = std::move(visitor.records);
        options->selectedIds = std::move(visitor.selectedRecordIds);
    }
    // Paths are kept independently of the layers.
    if (kept & Feature::Paths)
        options->paths = d.Paths();
}

bool FileFormatPSD::Save(const SaveOptionsPtr& base, ProgressData* progress)
{
    auto* options = OptionsAs<FileSaveOptionsPSD>(base);
    if (!options || !options->device)
        return false;
    const PixelPlane& plane = options->plane;
    // A negative mode means that the plane's colour channels match no mode that can be written;
    // this is refused before the writer is made.
    const int mode = PsdFileWriter::ColorModeOfChannels(plane.channelMask(0x1FFEu));
    if (mode < 0 || plane.width() < 1 || plane.height() < 1)
        return false;
    const int kept = options->Kept();
    // Alpha is written only if it is both kept and present; this flag governs the channel count,
    // the layer resources and the merged alpha below.
    const bool alpha = (kept & Feature::Transparency) && plane.hasChannel(ChannelIds::Alpha);
    return Guarded("FileFormatPSD", "Save", [&] {
        PsdFileWriter psd(options->device, options->version);
        psd.colorMode = quint16(mode);
        psd.colorKind = ColorModelOfChannels(plane.channelMask(0x1FFEu));
        psd.channelType = GetNearestSampleType(plane.commonType());
        psd.depth = quint16(depthOfType(psd.channelType));
        psd.width = quint32(plane.width());
        psd.height = quint32(plane.height());
        unsigned counted = plane.channelMask(alpha ? 0x3FFFEu : 0x1FFEu);
        psd.channels = 0;
        // Each pass clears the lowest set bit, so the loop counts channels: three colours and
        // alpha, 0x201C, give 4. With alpha the wider mask also lets in the channels above it.
        for (; counted; counted &= counted - 1)
            ++psd.channels;
        psd.channels &= 63;
        const Resolution res = ResolutionForSave(options->metadata);
        // Stored per inch; a unit other than inches is only the one shown.
        const double perInch = res.unit == 2 ? 1.0 : 2.54;
        // With a unit other than 2, a resolution of 100 is stored as 254 per inch.
        psd.xResolution = res.x * perInch;
        psd.yResolution = res.y * perInch;
        psd.resolutionUnit = res.unit;
        psd.software = QByteArray(SoftwareText());
        ProfilePtr profile = (kept & Feature::Profile) ? plane.profile() : ProfilePtr();
        // Covers both a profile that is not to be kept and a plane that has none.
        if (!profile)
            profile = GetDefaultProfile(psd.colorKind);
        psd.iccProfile = profileBytes(profile);
        const MetaData::ptr_t& metadata = options->metadata;
        psd.iptc = PsdIptcResource(metadata);
        psd.guides = PsdGuidesResource(metadata);
        psd.xmp = PsdXmpResource(metadata);
        // Only EXIF depends on the kept features; the three resources above are requested
        // regardless.
        if (kept & Feature::Exif)
            psd.exif = PsdExifResource(metadata, plane, mode, res.x, res.y, res.unit);
        // Alpha alone also asks for the layer resources, even when there are no records. The
        // records are copied rather than moved, so the options still hold them after the save.
        if (!options->layers.empty() || alpha) {
            psd.records = options->layers;
            psd.selectedRecordIds = options->selectedIds;
            psd.withLayerResources = true;
        }
        psd.docPaths = options->paths;
        if (alpha) {
            // Identifier 0 tells readers the colours are stored over white; a model we store as
            // it is (Lab, whose white no reader takes out) goes unmarked, its transparency the
            // unnamed extra channel that readers take as such.
            if (PsdMatteOf(psd.colorKind, psd.depth).colours != 0)
                psd.alphaIds.insert(0);
            psd.mergedAlpha = true;
        }
        // The channel data is packed on the job pool while the thumbnail is made.
        psd.StartChannelData(plane);
        // Must come before WriteImageResources, since the thumbnail is stored among the resources.
        // Jobs may still be reading the plane here, so it must not be changed.
        MakeThumbnailResource(psd, plane);
        // The file format fixes this order: header, colour mode data, image resources, layers and
        // masks, then the merged image.
        psd.WriteHeader();
        psd.WriteColorModeData();
        psd.WriteImageResources();
        psd.WriteLayerAndMaskInfo();
        const bool cmyk = psd.colorKind == 3;
        // The 32-bit case is tested first and has no inverted variant; CMYK is written inverted
        // only at 16 and 8 bits.
        if (psd.depth == 32)
            psd.WriteMergedImage32(plane, progress);
        else if (psd.depth == 16)
            cmyk ? psd.WriteMergedImage16Inverted(plane, progress) : psd.WriteMergedImage16(plane, progress);
        else
            cmyk ? psd.WriteMergedImage8Inverted(plane, progress) : psd.WriteMergedImage8(plane, progress);
    });
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
