#include "formats/tiff/FileFormatTIFF.h"

#include "algorithms/resampling/QtImageFit.h"
#include "cmm/engine/Profile.h"
#include "cmm/manager/ManagerCMM_Profile.h"
#include "formats/framework/FileFormatError.h"
#include "formats/framework/SoftwareText.h"
#include "formats/framework/XmpOrientation.h"
#include "formats/tiff/FileSaveOptionsTIFF.h"
#include "formats/tiff/detail/TiffFileStruct.h"
#include "storage/ChannelId.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QIODevice>

#include <algorithm>
#include <utility>

namespace Orvex {
namespace Document {
namespace FileFormat {

using namespace DataStorage;

namespace {

// The header and the first directory's configuration.
void openFirst(TiffFileStruct& tiff)
{
    tiff.ReadHeader();
    tiff.ReadConfiguration(0, 1);
}

// ASCII tags of the image directory and the "/STD" names they go by.
const struct
{
    quint16 tag;
    const char* ifdName;
    const char* stdName;
} kTexts[] = {{271, "Make", "Make"}, {272, "Model", "Model"}, {315, "Artist", "Author"}, {33432, "Copyright", "Copyright"}};

QString trimmedText(const QVariant& v)
{
    QByteArray b = v.toByteArray();
    const int zero = b.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? b : b.left(zero)).trimmed();
}

// The directories (EXIF, GPS, XMP and IPTC included) into the document's metadata, the image
// directory's texts also under "/STD". A directory that cannot be read keeps what came before.
void readTags(TiffFileStruct& tiff, MetaData::ptr_t& metadata)
{
    const ContainerNode::ptr_t tree = ContainerNode::Create("");
    try {
        tiff.ReadDirectory(tree);
    } catch (const FileFormatError&) {
    }
    // The decode turns the pixels as the directory says; the packet must not turn them again.
    if (tiff.Orientation >= 2 && tiff.Orientation <= 8)
        MakeXmpUpright(tree);
    const ContainerNode::ptr_t ifd0 = tree->FindPath("TMP/IFD0");
    const ContainerNode::ptr_t std = ChildContainer(tree, "STD");
    for (const auto& t : kTexts) {
        const DataNode::ptr_t n = ifd0->FindDataNode(t.ifdName);
        if (!n->name().isEmpty() && !trimmedText(n->GetValueAt(0)).isEmpty())
            std->SetDataNode(DataNode::CreateWithValue(t.stdName, trimmedText(n->GetValueAt(0))));
    }
    MergeMetaInfo(metadata, tree);
}

// Whether the decoded plane is the file's image turned by a quarter: rows become columns.
bool turned(const TiffFileStruct& tiff)
{
    return tiff.Orientation > 4;
}

// The resolution of the decoded plane. A unit of 1 gives the pixels no size, only an aspect
// ratio: such a file (every tifffile save, many scientific programs) has no resolution, as a
// PNG without a unit has none, and is not taken for one of a pixel per inch.
Resolution resolutionOf(const TiffFileStruct& tiff)
{
    Resolution r;
    if (tiff.ResolutionUnit == 1)
        return r;
    r.unit = tiff.ResolutionUnit == 3 ? 3 : 2;
    r.x = tiff.XResolution > 0 ? tiff.XResolution : 72;
    r.y = tiff.YResolution > 0 ? tiff.YResolution : 72;
    if (turned(tiff))
        std::swap(r.x, r.y);
    return r;
}

void writeMeta(TiffFileStruct& tiff, MetaData::ptr_t& metadata, bool missingProfile)
{
    if (!metadata)
        return;
    readTags(tiff, metadata);
    const Resolution r = resolutionOf(tiff);
    const bool quarter = turned(tiff);
    SetStdImageInfo(metadata, r.x, r.y, r.unit, quarter ? tiff.ImageLength : tiff.ImageWidth,
                    quarter ? tiff.ImageWidth : tiff.ImageLength);
    SetFileHint(metadata, "FileFormat", QStringLiteral("TIFF"));
    if (missingProfile)
        SetFileHint(metadata, "MissingProfile", true);
}

QSize noJpegSize(BaseReadWrite&, quint32)
{
    return QSize();
}

// The pages and reduced copies of the file that the reader can decode, in the catalogue's order
// (pages first, by page number), each with its directory's offset.
std::vector<EmbeddedImage> decodableImages(TiffFileStruct& tiff)
{
    const ContainerNode::ptr_t tree = ContainerNode::Create("");
    try {
        tiff.ReadDirectory(tree);
    } catch (const FileFormatError&) {
    }
    std::vector<EmbeddedImage> images;
    for (const EmbeddedImage& r : tiff.ListEmbeddedImages(tree, &noJpegSize))
        if ((r.kind & 3) && r.width > 0 && r.height > 0 && r.offset > 0 && r.compression != 6)
            images.push_back(r);
    return images;
}

// The size an image of the catalogue is drawn at: turned by its directory's orientation.
QSize orientedSize(TiffFileStruct& tiff, const EmbeddedImage& image)
{
    bool quarter = false;
    try {
        tiff.ReadConfiguration(quint32(image.offset), 1);
        quarter = turned(tiff);
    } catch (const FileFormatError&) {
    }
    return quarter ? QSize(image.height, image.width) : QSize(image.width, image.height);
}

// The directory a thumbnail of maxSide is drawn from: the smallest image that still covers the
// side, else the largest.
quint32 thumbnailDirectory(const std::vector<EmbeddedImage>& images, int maxSide)
{
    const EmbeddedImage* best = nullptr;
    const EmbeddedImage* largest = nullptr;
    for (const EmbeddedImage& r : images) {
        const int side = std::max(r.width, r.height);
        if (!largest || side > std::max(largest->width, largest->height))
            largest = &r;
        if (side >= maxSide && (!best || side < std::max(best->width, best->height)))
            best = &r;
    }
    const EmbeddedImage* chosen = best ? best : largest;
    return chosen ? quint32(chosen->offset) : 0;
}

ProfilePtr profileOf(const TiffFileStruct& tiff)
{
    if (tiff.IccProfile.isEmpty())
        return ProfilePtr();
    ProfilePtr p(new CMM::cProfile);
    return p->fromMemoryBlock(tiff.IccProfile.constData(), tiff.IccProfile.size()) ? p : ProfilePtr();
}

}  // namespace

unsigned FileFormatTIFF::GetNearestChannels(unsigned channelSet) const
{
    const unsigned alpha = channelSet & channelBit(ChannelIds::Alpha);
    switch (FormatColorModel(channelSet & ChannelMasks::Color)) {
    case 1: return 0x2u | alpha;
    case 3: return 0x1E0u | alpha;
    case 4: return 0xE00u | alpha;
    default: return 0x1Cu | alpha;
    }
}

bool FileFormatTIFF::CheckFormat(QIODevice* device)
{
    if (!OpenForReading(device))
        return false;
    // directories and chunks are read by offset, which a pipe cannot give
    if (device->isSequential()) {
        SetLastError(QCoreApplication::translate("FileFormat", "File is sequential!"));
        return false;
    }
    // the header is at the start, wherever an earlier read left the device
    const QByteArray head = device->seek(0) ? device->peek(4) : QByteArray();
    if (head == QByteArray("II\x2A\0", 4) || head == QByteArray("MM\0\x2A", 4) || head == QByteArray("II\x2B\0", 4) ||
        head == QByteArray("MM\0\x2B", 4))
        return true;
    SetLastError(QCoreApplication::translate("FileFormat", "Bad File Format"));
    return false;
}

bool FileFormatTIFF::GetImageInfo(QIODevice* device, ImageInfo* info)
{
    if (!CheckFormat(device))
        return false;
    return Guarded(nullptr, nullptr, [&] {
        TiffFileStruct tiff(device);
        openFirst(tiff);
        if (info) {
            // the size the image loads at, Orientation applied
            info->width = int(turned(tiff) ? tiff.ImageLength : tiff.ImageWidth);
            info->height = int(turned(tiff) ? tiff.ImageWidth : tiff.ImageLength);
            info->bitsPerSample = int(tiff.BitsPerSample);
            info->channelCount = int(tiff.SamplesPerPixel);
            info->colorModel = tiff.GetColorKind();
        }
    });
}

QList<QSize> FileFormatTIFF::GetThumbnailSizes(QIODevice* device)
{
    QList<QSize> sizes;
    if (!CheckFormat(device))
        return sizes;
    Guarded(nullptr, nullptr, [&] {
        TiffFileStruct tiff(device);
        openFirst(tiff);
        const bool first = turned(tiff);
        for (const EmbeddedImage& r : decodableImages(tiff))
            sizes << orientedSize(tiff, r);
        if (sizes.isEmpty())
            sizes << (first ? QSize(int(tiff.ImageLength), int(tiff.ImageWidth))
                            : QSize(int(tiff.ImageWidth), int(tiff.ImageLength)));
    });
    return sizes;
}

bool FileFormatTIFF::LoadMetaInfo(QIODevice* device, MetaData::ptr_t& metadata)
{
    if (!metadata || !CheckFormat(device))
        return false;
    return Guarded(nullptr, nullptr, [&] {
        TiffFileStruct tiff(device);
        openFirst(tiff);
        writeMeta(tiff, metadata, false);
    });
}

bool FileFormatTIFF::LoadPlane(QIODevice* device, PixelPlane& plane, ProfilePtr& profile, MetaData::ptr_t& metadata,
                               QImage* preview, ProgressData* progress)
{
    if (!CheckFormat(device))
        return false;
    return Guarded("FileFormatTIFF", "LoadPlane", [&] {
        TiffFileStruct tiff(device);
        openFirst(tiff);
        PixelPlane small;
        if (preview)
            tiff.ReadImageWithPreview(plane, small, 512, progress);
        else
            tiff.ReadImage(plane, 1, progress);
        profile = profileOf(tiff);
        const bool missing = MatchBuiltinProfile(profile, tiff.GetColorKind());
        plane.setProfile(profile);
        if (preview) {
            small.setProfile(profile);
            toQImage(*preview, small, 256);
        }
        writeMeta(tiff, metadata, missing);
        MarkUniformTiles(plane);
    });
}

bool FileFormatTIFF::LoadThumbnail(QIODevice* device, QImage* image, int maxSide, ProgressData* progress)
{
    if (!CheckFormat(device))
        return false;
    bool drawn = false;
    const bool ok = Guarded(nullptr, nullptr, [&] {
        TiffFileStruct tiff(device);
        openFirst(tiff);
        PixelPlane plane;
        const quint32 chosen = thumbnailDirectory(decodableImages(tiff), maxSide);
        try {
            tiff.ReadConfiguration(chosen, 1);
            tiff.ReadImage(plane, 1, progress);
        } catch (const FileFormatError& e) {
            // a reduced copy that cannot be read leaves the first image
            if (chosen == 0 || e.message() == QCoreApplication::translate("FileFormat", "Canceled by user"))
                throw;
            tiff.ReadConfiguration(0, 1);
            tiff.ReadImage(plane, 1, progress);
        }
        ProfilePtr profile = profileOf(tiff);
        MatchBuiltinProfile(profile, tiff.GetColorKind());
        plane.setProfile(profile);
        drawn = image && toQImage(*image, plane, maxSide);
    });
    return ok && drawn;
}

SaveOptionsPtr FileFormatTIFF::CreateSaveOptions(int, int, const ISize&, int used, int lost,
                                                 const QString& settingsGroup)
{
    return SaveOptionsPtr(new FileSaveOptionsTIFF(this, used, lost, settingsGroup));
}

SaveOptionsPtr FileFormatTIFF::CreateSaveOptionsPage(int, int, const ISize&, int used, int lost,
                                                     const QString& settingsGroup)
{
    return SaveOptionsPtr(new FileSaveOptionsTIFF(this, used, lost, settingsGroup, true));
}

namespace {

// The EXIF directory of a TIFF: the document's EXIF without the pixel dimensions, which EXIF
// records for compressed images only (a TIFF has its own width and length, and TIFF readers flag
// the pair; after a crop or resize the copied values were wrong besides).
ContainerNode::ptr_t exifForTiff(const MetaDataSection* section)
{
    ContainerNode::ptr_t all = ContainerNode::Create("EXIF");
    MetaInfoFromDocument(all, section);
    ContainerNode::ptr_t kept = ContainerNode::Create("EXIF");
    for (int i = 0; i < all->childCount(); ++i)
        kept->SetChild(all->GetChildAt(i));
    for (int i = 0; i < all->dataNodeCount(); ++i) {
        const DataNode::ptr_t node = all->GetDataNodeAt(i);
        if (node->name() != "PixelXDimension" && node->name() != "PixelYDimension")
            kept->SetDataNode(node);
    }
    return kept;
}

// The metadata a save keeps: the image directory's texts, EXIF, GPS, XMP and IPTC.
void metadataForSave(const MetaData::ptr_t& metadata, TiffWriteSettings& settings)
{
    if (!metadata)
        return;
    settings.texts.emplace_back(305, QByteArray(SoftwareText()));
    settings.texts.emplace_back(306, QDateTime::currentDateTime().toString("yyyy:MM:dd HH:mm:ss").toLatin1());
    if (const MetaDataSection::ptr_t& std = metadata->GetSection("/STD"))
        for (const auto& t : kTexts) {
            const QByteArray text = std->GetValue(t.stdName).toString().toUtf8();
            if (!text.isEmpty())
                settings.texts.emplace_back(t.tag, text);
        }
    settings.exif = exifForTiff(metadata->GetSection("/EXIF").get());
    settings.gps = ContainerNode::Create("GPS");
    MetaInfoFromDocument(settings.gps, metadata->GetSection("GPS").get());
    if (const MetaDataSection::ptr_t& xmp = metadata->GetSection("XMP"))
        settings.xmp = xmp->GetValue("XMLPacket").toByteArray();
    settings.iptc = TagsFileStruct::WriteIptc(metadata);
}

}  // namespace

bool FileFormatTIFF::Save(const SaveOptionsPtr& base, ProgressData* progress)
{
    auto* options = OptionsAs<FileSaveOptionsTIFF>(base);
    if (!options || !options->device)
        return false;
    const PixelPlane& plane = options->plane;
    return Guarded("FileFormatTIFF", "Save", [&] {
        TiffWriteSettings settings;
        settings.compression = options->compression;
        settings.predictor = options->predictor ? (plane.commonType() == ChannelF32 ? 3 : 2) : 1;
        settings.tiled = options->tiled;
        settings.planar = options->planar;
        settings.alpha = options->Kept() & Feature::Transparency;
        if (options->Kept() & Feature::Exif)
            metadataForSave(options->metadata, settings);
        const Resolution r = ResolutionForSave(options->metadata);
        settings.xResolution = r.x, settings.yResolution = r.y, settings.resolutionUnit = r.unit;
        ProfilePtr profile;
        if (options->Kept() & Feature::Profile)
            profile = plane.profile();
        if (profile) {
            QBuffer buffer(&settings.iccProfile);
            if (!profile->save(buffer))
                settings.iccProfile.clear();
        }
        TiffFileStruct tiff(options->device);
        tiff.WriteImage(plane, settings, progress);
    });
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
