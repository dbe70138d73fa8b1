#include "formats/tiff/FileFormatTIFF.h"

#include "algorithms/resampling/QtImageFit.h"
#include "cmm/engine/Profile.h"
#include "cmm/manager/ManagerCMM_Profile.h"
#include "formats/framework/FileFormatError.h"
#include "formats/tiff/FileSaveOptionsTIFF.h"
#include "formats/tiff/detail/TiffFileStruct.h"
#include "storage/ChannelId.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QIODevice>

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

void writeMeta(const TiffFileStruct& tiff, MetaData::ptr_t& metadata, bool missingProfile)
{
    if (!metadata)
        return;
    const int unit = tiff.ResolutionUnit == 3 ? 3 : 2;
    const double x = tiff.XResolution > 0 ? tiff.XResolution : 72, y = tiff.YResolution > 0 ? tiff.YResolution : 72;
    SetStdImageInfo(metadata, x, y, unit, tiff.ImageWidth, tiff.ImageLength);
    SetFileHint(metadata, "FileFormat", QStringLiteral("TIFF"));
    if (missingProfile)
        SetFileHint(metadata, "MissingProfile", true);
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
    const QByteArray head = device->peek(4);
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
            info->width = int(tiff.ImageWidth);
            info->height = int(tiff.ImageLength);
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
        sizes << QSize(int(tiff.ImageWidth), int(tiff.ImageLength));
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
        tiff.ReadImage(plane, progress);
        profile = profileOf(tiff);
        const bool missing = MatchBuiltinProfile(profile, tiff.GetColorKind());
        plane.setProfile(profile);
        if (preview)
            toQImage(*preview, plane, 256);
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
        tiff.ReadImage(plane, progress);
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

SaveOptionsPtr FileFormatTIFF::CreateSaveOptionsPage(int model, int sampleType, const ISize& size, int used, int lost,
                                                     const QString& settingsGroup)
{
    return CreateSaveOptions(model, sampleType, size, used, lost, settingsGroup);
}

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
