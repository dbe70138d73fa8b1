/*
 * Connects the HDR file structure to the common format interface. The loading operations check the
 * magic first, then build an HdrFileStruct inside Guarded, read header and resolution line in that
 * order, and take what they need from it. Pixel loading also chooses a codec before decoding.
 * Saving checks the channels and the size, then hands the plane to HdrFileStruct::Write.
 */
#include "formats/hdr/FileFormatHDR.h"

#include "cmm/engine/Profile.h"
#include "cmm/engine/ToneCurve.h"
#include "formats/framework/FileFormatError.h"
#include "formats/framework/FileSaveOptionsBase.h"
#include "formats/framework/PreviewDecoding.h"
#include "formats/framework/SoftwareText.h"
#include "formats/hdr/FileSaveOptionsHDR.h"
#include "formats/hdr/detail/HdrFileStruct.h"

#include <QCoreApplication>
#include <QIODevice>

namespace Orvex {
namespace Document {
namespace FileFormat {

using namespace DataStorage;

namespace {

// The header read into a structure: false (no error text) for an invalid resolution line.
bool readHead(HdrFileStruct& hdr)
{
    hdr.ReadHeader();
    return hdr.ReadResolution();
}

// Width and height are those of the turned picture, not of the raster. A null metadata pointer
// means the caller wants none.
void writeMeta(const HdrFileStruct& hdr, MetaData::ptr_t& metadata)
{
    if (!metadata)
        return;
    MetaData::ptr_t::Detach(metadata);
    if (MetaDataSection::ptr_t& ifd0 = metadata->GetSectionForEdit("/IFD0"))
        for (const auto& [key, value] : hdr.entries)
            ifd0->SetValue(key, value);
    SetFileHint(metadata, "FileFormat", QStringLiteral("HDR"));
    SetStdImageInfo(metadata, hdr.xResolution, hdr.yResolution, hdr.resolutionUnit, unsigned(hdr.width),
                    unsigned(hdr.height));
}

}  // namespace

// Reads the primaries that ReadHeader filled in, so it has to run after it. On null LoadPlane
// keeps the default profile, while LoadThumbnail passes the null on.
ProfilePtr FileFormatHDR::ProfileOf(const HdrFileStruct& hdr)
{
    if (hdr.DefaultColorimetry())
        return ProfilePtr();
    using namespace CMM;
    // the sRGB curve
    const float params[5] = {2.4f, float(1 / 1.055), float(0.055 / 1.055), float(1 / 12.92), 0.04045f};
    sToneCurve curves[3];
    for (sToneCurve& c : curves)
        buildParametricCurve(c, 1024, 4, params);
    // The header gives chromaticities without luminance, so white and primaries all get Y = 1.
    const sxyY white{hdr.white[0], hdr.white[1], 1.0f};
    sxyY primaries[3];
    for (int i = 0; i < 3; ++i)
        primaries[i] = sxyY{hdr.primaries[i][0], hdr.primaries[i][1], 1.0f};
    return cProfile::createRGB(&white, primaries, curves);
}

bool FileFormatHDR::CheckFormat(QIODevice* device)
{
    if (!OpenForReading(device))
        return false;
    // Refused before the magic test, because HasMagic seeks to the start and the later reads need
    // positions too.
    if (device->isSequential()) {
        SetLastError(QCoreApplication::translate("FileFormat", "File is sequential!"));
        return false;
    }
    if (HdrFileStruct::HasMagic(device))
        return true;
    SetLastError(QCoreApplication::translate("FileFormat", "Bad File Format"));
    return false;
}

// With a null info this is a plain test of whether header and resolution line can be read.
bool FileFormatHDR::GetImageInfo(QIODevice* device, ImageInfo* info)
{
    if (!CheckFormat(device))
        return false;
    bool valid = false;
    // Two results are kept apart: Guarded reports on the call as a whole, while valid records a
    // resolution line that readHead turned down without throwing.
    const bool ok = Guarded(nullptr, nullptr, [&] {
        HdrFileStruct hdr(device);
        valid = readHead(hdr);
        if (valid && info) {
            info->width = hdr.width;
            info->height = hdr.height;
            // The size of one stored RGBE byte; LoadPlane delivers 32-bit floats instead.
            info->bitsPerSample = 8;
            info->channelCount = 4;
            info->colorModel = 2;
        }
    });
    return ok && valid;
}

// Offers one size, that of the whole picture, and an empty list when the header cannot be read.
QList<QSize> FileFormatHDR::GetThumbnailSizes(QIODevice* device)
{
    QList<QSize> sizes;
    if (!CheckFormat(device))
        return sizes;
    Guarded(nullptr, nullptr, [&] {
        HdrFileStruct hdr(device);
        if (readHead(hdr))
            sizes << QSize(hdr.width, hdr.height);
    });
    return sizes;
}

bool FileFormatHDR::LoadMetaInfo(QIODevice* device, MetaData::ptr_t& metadata)
{
    if (!metadata || !CheckFormat(device))
        return false;
    bool valid = false;
    const bool ok = Guarded(nullptr, nullptr, [&] {
        HdrFileStruct hdr(device);
        valid = readHead(hdr);
        if (valid)
            writeMeta(hdr, metadata);
    });
    return ok && valid;
}

bool FileFormatHDR::LoadPlane(QIODevice* device, PixelPlane& plane, ProfilePtr& profile, MetaData::ptr_t& metadata,
                              QImage* preview, ProgressData* progress)
{
    if (!CheckFormat(device))
        return false;
    bool valid = false;
    const bool ok = Guarded("FileFormatHDR", "LoadPlane", [&] {
        HdrFileStruct hdr(device);
        hdr.ReadHeader();
        // The default goes in first and is replaced when the header describes its own colours, so
        // profile is set before the resolution line can fail.
        profile = GetDefaultProfile(2);
        if (ProfilePtr own = ProfileOf(hdr))
            profile = own;
        // Without the resolution line there is no picture: said, unlike the other operations.
        if (!hdr.ReadResolution())
            ThrowFileFormatError("Damaged file!");
        valid = true;
        // Must follow ReadResolution directly: the choice rests on the number of bytes left after
        // that line and on the first raster bytes.
        hdr.ChooseCodec();
        // The first function decodes the plane together with a preview planned for a side of 512,
        // the second the plane alone at factor 1.
        DecodeWithPreview(
            plane, profile, preview,
            [&](PixelPlane& p, PixelPlane& small) { hdr.DecodeWithPreview(p, small, 512, progress); },
            [&](PixelPlane& p) { hdr.DecodeReduced(p, 1, progress); });
        // Done last, so a decode that throws leaves the caller's metadata as it was.
        writeMeta(hdr, metadata);
    });
    return ok && valid;
}

bool FileFormatHDR::LoadThumbnail(QIODevice* device, QImage* image, int maxSide, ProgressData* progress)
{
    if (!CheckFormat(device))
        return false;
    bool drawn = false;
    const bool ok = Guarded(nullptr, nullptr, [&] {
        HdrFileStruct hdr(device);
        if (!readHead(hdr))
            return;
        hdr.ChooseCodec();
        PixelPlane plane;
        // The factor is worked out from the raster's sides, since decoding thins the raster first
        // and turns it afterwards.
        hdr.DecodeReduced(plane, ReductionFactor(hdr.scanlineLength, hdr.scanlines, maxSide), progress);
        drawn = DrawThumbnail(image, plane, ProfileOf(hdr), maxSide);
    });
    return ok && drawn;
}

SaveOptionsPtr FileFormatHDR::CreateSaveOptions(int, int, const ISize&, int used, int lost,
                                                const QString& settingsGroup)
{
    return SaveOptionsPtr(new FileSaveOptionsHDR(this, used, lost, settingsGroup, false));
}

SaveOptionsPtr FileFormatHDR::CreateSaveOptionsPage(int, int, const ISize&, int used, int lost,
                                                    const QString& settingsGroup)
{
    return SaveOptionsPtr(new FileSaveOptionsHDR(this, used, lost, settingsGroup, true));
}

bool FileFormatHDR::Save(const SaveOptionsPtr& base, ProgressData* progress)
{
    auto* options = OptionsAs<FileSaveOptionsHDR>(base);
    // Options of another kind or without a device end the save with no error text set here.
    if (!options || !options->device)
        return false;
    const PixelPlane& plane = options->plane;
    // The channel set GetNearestChannels asks for, 0x201C, has just 0x1C within the 0x1FFE range,
    // so a plane prepared that way fits this test.
    if (plane.channelMask(0x1FFEu) != 0x1Cu) {
        SetLastError(QCoreApplication::translate("FileFormat", "Unsupported color space!"));
        return false;
    }
    return Guarded("FileFormatHDR", "Save", [&] {
        // The same limit as GetMaxImageSide. It is also the longest scanline Write run-length
        // codes.
        if (plane.width() < 1 || plane.height() < 1 || plane.width() > 32767 || plane.height() > 32767)
            ThrowFileFormatError("Unsupported image size!");
        HdrFileStruct hdr(options->device);
        QByteArray software(SoftwareText());
        hdr.Write(plane, software, progress);
    });
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
