/*
 * Connects the PNG chunk code to the common file format interface. The reading methods first check
 * the signature, then make a PngFileStruct inside Guarded and call ReadChunkDirectory before
 * anything else, because sizes, colour model and chunk positions come from it. Save works the
 * other way round: it fills the header fields from the options and the plane, then emits the
 * chunks in file order.
 */
#include "formats/png/FileFormatPNG.h"

#include "algorithms/resampling/QtImageFit.h"
#include "cmm/manager/ManagerCMM_Profile.h"
#include "formats/framework/FileFormatError.h"
#include "formats/png/FileSaveOptionsPNG.h"
#include "formats/png/detail/PngFileStruct.h"
#include "storage/ChannelId.h"

#include <QCoreApplication>
#include <QIODevice>

#include <cmath>
#include <utility>

namespace Orvex {
namespace Document {
namespace FileFormat {

using namespace DataStorage;

namespace {

void writeMeta(const PngFileStruct& png, MetaData::ptr_t& metadata, bool missingProfile, bool hasTime)
{
    if (!metadata)
        return;
    // Unit 2 means per inch, which is what the chunk reader has already converted the resolution
    // to.
    SetStdImageInfo(metadata, png.xResolution, png.yResolution, 2, png.width, png.height);
    SetFileHint(metadata, "FileFormat", QStringLiteral("PNG"));
    if (missingProfile)
        SetFileHint(metadata, "MissingProfile", true);
    // chunkTime is meaningful only when ReadTime succeeded. Callers run ReadTime as an argument of
    // this call, so the value is in place by now.
    if (hasTime)
        if (MetaDataSection::ptr_t& ifd0 = metadata->GetSectionForEdit("/TMP/IFD0"))
            ifd0->SetValue("DateTime", png.chunkTime);
}

// The pHYs values of the document's resolution, in pixels per metre. PNG integers stop at
// 2^31 - 1 and a zero means none: a resolution outside that (or not a number) gives way to the
// default rather than wrapping into some other resolution.
std::pair<quint32, quint32> physicalSize(const MetaData::ptr_t& metadata)
{
    // Unit 2 is per inch, and other values count as per centimetre: 300 per inch gives 300 /
    // 0.0254 = 11811.02, stored as 11811.
    const auto perMetre = [](double v, int unit) { return v * (unit == 2 ? 1.0 / 0.0254 : 100.0); };
    // The limits follow llround: 0.5 rounds up to 1, so a zero cannot result, and anything below
    // 2147483647.5 rounds to at most 2^31 - 1. A NaN fails both comparisons.
    const auto fits = [](double m) { return m >= 0.5 && m < 2147483647.5; };
    Resolution r = ResolutionForSave(metadata);
    // One unusable axis replaces both, so a default is not paired with a stray value.
    if (!fits(perMetre(r.x, r.unit)) || !fits(perMetre(r.y, r.unit)))
        r = ResolutionForSave(MetaData::ptr_t());
    return {quint32(std::llround(perMetre(r.x, r.unit))), quint32(std::llround(perMetre(r.y, r.unit)))};
}

}  // namespace

unsigned FileFormatPNG::GetNearestChannels(unsigned channelSet) const
{
    // Grey alone stays grey; other sets, CMYK included, map to red, green and blue. Both results
    // add bit 13, which lies outside the colour mask.
    return (channelSet & 0x1FFEu) == (1u << ChannelIds::Gray) ? 0x2002u : 0x201Cu;
}

bool FileFormatPNG::CheckFormat(QIODevice* device)
{
    if (!OpenForReading(device))
        return false;
    if (PngFileStruct::HasSignature(device))
        return true;
    SetLastError(QCoreApplication::translate("FileFormat", "Bad File Format"));
    return false;
}

bool FileFormatPNG::GetImageInfo(QIODevice* device, ImageInfo* info)
{
    if (!CheckFormat(device))
        return false;
    return Guarded(nullptr, nullptr, [&] {
        PngFileStruct png(device);
        png.ReadChunkDirectory();
        // A null info still makes the call useful as a test of whether the directory and header
        // can be read.
        if (info) {
            info->width = int(png.width);
            info->height = int(png.height);
            info->bitsPerSample = png.bitDepth;
            info->channelCount = png.samplesPerPixel;
            info->colorModel = int(png.colorModel);
        }
    });
}

QList<QSize> FileFormatPNG::GetThumbnailSizes(QIODevice* device)
{
    QList<QSize> sizes;
    if (!CheckFormat(device))
        return sizes;
    Guarded(nullptr, nullptr, [&] {
        PngFileStruct png(device);
        png.ReadChunkDirectory();
        // The one size offered is that of the image itself; on failure the list stays empty.
        sizes << QSize(int(png.width), int(png.height));
    });
    return sizes;
}

bool FileFormatPNG::LoadMetaInfo(QIODevice* device, MetaData::ptr_t& metadata)
{
    if (!metadata || !CheckFormat(device))
        return false;
    return Guarded(nullptr, nullptr, [&] {
        PngFileStruct png(device);
        png.ReadChunkDirectory();
        writeMeta(png, metadata, false, png.ReadTime());
    });
}

bool FileFormatPNG::LoadPlane(QIODevice* device, PixelPlane& plane, ProfilePtr& profile, MetaData::ptr_t& metadata,
                              QImage* preview, ProgressData* progress)
{
    if (!CheckFormat(device))
        return false;
    return Guarded("FileFormatPNG", "LoadPlane", [&] {
        PngFileStruct png(device);
        png.ReadChunkDirectory();
        png.ReadColorProfile(profile);
        // The match uses the colour model found by the directory scan, so a palette that is a
        // plain grey ramp is matched as grey.
        const bool missing = MatchBuiltinProfile(profile, int(png.colorModel));
        if (preview) {
            PixelPlane small;
            png.ReadImage(plane, small, 512, progress);
            // The reduced copy needs the profile before toQImage turns it into the preview.
            small.setProfile(profile);
            toQImage(*preview, small, 256);
        } else {
            png.ReadReducedImage(plane, 1, progress);
        }
        // ReadTime moves the device, and the pixel reader continues from the current position
        // inside an IDAT chunk, so the date is read after the image.
        writeMeta(png, metadata, missing, png.ReadTime());
        MarkUniformTiles(plane);
    });
}

bool FileFormatPNG::LoadThumbnail(QIODevice* device, QImage* image, int maxSide, ProgressData* progress)
{
    if (!CheckFormat(device))
        return false;
    bool drawn = false;
    const bool ok = Guarded(nullptr, nullptr, [&] {
        PngFileStruct png(device);
        png.ReadChunkDirectory();
        ProfilePtr profile;
        png.ReadColorProfile(profile);
        PixelPlane plane;
        png.ReadReducedImage(plane, ReductionFactor(int(png.width), int(png.height), maxSide), progress);
        // Here the model comes from the channels actually decoded, so the match has to wait until
        // the plane is read.
        MatchBuiltinProfile(profile, ColorModelOfChannels(plane.channelMask(0x1FFEu)));
        plane.setProfile(profile);
        drawn = image && toQImage(*image, plane, maxSide);
    });
    // Success needs both a readable file and a drawn image; a null image pointer gives false.
    return ok && drawn;
}

SaveOptionsPtr FileFormatPNG::CreateSaveOptions(int model, int sampleType, const ISize&, int used, int lost,
                                                const QString& settingsGroup)
{
    // The last argument says whether the options also make their settings page.
    return SaveOptionsPtr(new FileSaveOptionsPNG(this, model, sampleType, used, lost, settingsGroup, false));
}

SaveOptionsPtr FileFormatPNG::CreateSaveOptionsPage(int model, int sampleType, const ISize&, int used, int lost,
                                                    const QString& settingsGroup)
{
    return SaveOptionsPtr(new FileSaveOptionsPNG(this, model, sampleType, used, lost, settingsGroup, true));
}

bool FileFormatPNG::Save(const SaveOptionsPtr& base, ProgressData* progress)
{
    auto* options = OptionsAs<FileSaveOptionsPNG>(base);
    if (!options || !options->device)
        return false;
    const PixelPlane& plane = options->plane;
    const bool alpha = options->Kept() & Feature::Transparency;
    // Without transparency the mask stops at the colour bits. The colour part is the same either
    // way, and sets other than grey or RGB are refused before a byte is written.
    const unsigned set = plane.channelMask(alpha ? 0x3FFFEu : 0x1FFEu);
    const unsigned colour = set & 0x1FFEu;
    if (colour != (1u << ChannelIds::Gray) && colour != 0x1Cu)
        return false;
    return Guarded("FileFormatPNG", "Save", [&] {
        PngFileStruct png(options->device);
        png.width = quint32(plane.width());
        png.height = quint32(plane.height());
        png.bitDepth = quint8(options->bitDepth);
        const bool grey = colour == (1u << ChannelIds::Gray);
        png.colorModel = grey ? 1 : 2;
        // PNG adds 2 for colour and 4 for alpha: RGB with alpha is type 6 with 4 samples, and
        // plain grey is type 0 with 1.
        png.colorType = quint8((grey ? 0 : 2) + (alpha ? 4 : 0));
        png.interlaceMethod = options->interlaced ? 1 : 0;
        png.samplesPerPixel = quint8((grey ? 1 : 3) + (alpha ? 1 : 0));
        // The header writes the signature too and must come first. Resolution and profile have to
        // precede the image data, and IEND closes the file.
        png.WriteHeader();
        png.chunkTime = QDateTime::currentDateTime();
        png.WriteTime();
        png.WriteSoftware();
        if (options->resolution) {
            const auto [x, y] = physicalSize(options->metadata);
            png.WritePhysicalSize(x, y);
        }
        // If the plane's own profile is not kept, the working profile for the colour model takes
        // its place. A null profile writes no chunk.
        ProfilePtr profile;
        if (options->Kept() & Feature::Profile)
            profile = plane.profile();
        else if (cManagerCMM_Profile* manager = cManagerCMM_Profile::instance())
            profile = manager->profile(manager->workingProfile(png.colorModel));
        png.WriteIccProfile(profile);
        // The depth chosen in the options decides, not the sample type of the plane.
        if (png.bitDepth == 16)
            png.WriteImage16(plane, alpha, options->compressionLevel, progress);
        else
            png.WriteImage8(plane, alpha, options->compressionLevel, progress);
        png.WriteEnd();
    });
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
