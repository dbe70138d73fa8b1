/*
 * Connects the JPEG format to the document: it recognises files, reports their size and metadata,
 * loads planes and thumbnails, and saves through libjpeg. The reading methods begin with
 * CheckFormat, which rewinds the device, and then open a JpegFileStruct of their own, so no
 * decoder state passes from one call to the next. Within a call the order is fixed: markers and
 * header, metadata (which supplies the orientation), pixels, then the profile. Failures inside
 * libjpeg arrive as exceptions, and results are reported through a flag set at the end of the
 * work, so an early return counts as failure too. Save runs the other way: parameters, start,
 * metadata markers, profile, rows, finish.
 */
#include "formats/jpeg/FileFormatJpeg.h"

#include "algorithms/resampling/QtImageFit.h"
#include "cmm/engine/Profile.h"
#include "cmm/manager/ManagerCMM_Profile.h"
#include "formats/framework/BandTransfer.h"
#include "formats/framework/FileFormatError.h"
#include "formats/framework/FileSaveOptionsBase.h"
#include "formats/framework/FormatLog.h"
#include "formats/framework/SoftwareText.h"
#include "formats/jpeg/FileSaveOptionsJpeg.h"
#include "formats/jpeg/JpegFileStruct.h"
#include "storage/ChannelId.h"
#include "storage/PlaneTransfer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QIODevice>

namespace Orvex {
namespace Document {
namespace FileFormat {

using namespace DataStorage;

namespace {

// Valid once the header is read, when libjpeg has chosen its output space: YCbCr files then report
// RGB and YCCK files CMYK. These numbers are not the ones Save switches on, where CMYK is 4 rather
// than 3.
int modelOf(const jpeg_decompress_struct* c)
{
    switch (c->out_color_space) {
    case JCS_GRAYSCALE: return 1;
    case JCS_RGB: return 2;
    case JCS_CMYK: return 3;
    default: return 0;
    }
}

// A profile found in the Exif data wins; the ICC markers are put together only when there is none.
// The result may still be null, which the callers settle with MatchBuiltinProfile.
ProfilePtr fileProfile(JpegFileStruct& jpeg, const ContainerNode::ptr_t& tree)
{
    ProfilePtr profile;
    if (!JpegFileStruct::ReadIccFromExif(tree, profile))
        jpeg.AssembleIccProfile(profile);
    return profile;
}

void setIfdValue(const ContainerNode::ptr_t& ifd, const char* name, const QVariant& value)
{
    ifd->SetDataNode(DataNode::CreateWithValue(name, value));
}

// A JFIF density is 16 bits: a resolution past that is held at the largest, and one that is no
// number at all (a rational over zero in the file it came from) gives 0.
UINT16 jfifDensity(double resolution)
{
    // Written as a negated comparison so that NaN, which fails every comparison, is caught
    // together with negative values before the cast. Fractions are cut off later: 299.9 is stored
    // as 299.
    if (!(resolution >= 0))
        return 0;
    return resolution >= 65535.0 ? UINT16(65535) : UINT16(resolution);
}

}  // namespace

// The mask drops bit 0 and everything above bit 12 before comparing, so extra channels do not
// affect the choice. Gray alone and the four-channel set 0x1E0 map to themselves; any other set,
// even an empty one, becomes the three channels of 0x1C.
unsigned FileFormatJpeg::GetNearestChannels(unsigned channelSet) const
{
    const unsigned colour = channelSet & 0x1FFEu;
    if (colour == (1u << ChannelIds::Gray))
        return 0x2u;
    if (colour == 0x1E0u)
        return 0x1E0u;
    return 0x1Cu;
}

// libjpeg's message for a wrong signature goes on with the bytes it found, hence the search for a
// part of the text. Other messages are passed on unchanged.
void FileFormatJpeg::setJpegError(const QString& message)
{
    SetLastError(message.contains(QLatin1String("Not a JPEG file"))
                     ? QCoreApplication::translate("FileFormat", "Bad File Format")
                     : message);
}

bool FileFormatJpeg::CheckFormat(QIODevice* device)
{
    if (!OpenForReading(device))
        return false;
    try {
        JpegFileStruct jpeg(device, 0);
        // With FALSE, libjpeg returns a separate code for a stream that holds only tables instead
        // of raising an error. Such a stream has no picture and is refused below.
        if (jpeg_read_header(jpeg.Decompressor(), FALSE) == JPEG_HEADER_OK) {
            // The decoder has consumed part of the device, and the callers open a second one on it
            // that has to start at the first byte.
            device->seek(0);
            return true;
        }
        SetLastError(QCoreApplication::translate("FileFormat", "Bad File Format"));
    } catch (const FileFormatError& e) {
        setJpegError(e.message());
    } catch (...) {
        SetLastError(QCoreApplication::translate("FileFormat", "Unknown exception"));
    }
    return false;
}

bool FileFormatJpeg::GetImageInfo(QIODevice* device, ImageInfo* info)
{
    if (!CheckFormat(device))
        return false;
    bool known = false;
    const bool ok = Guarded(nullptr, nullptr, [&] {
        JpegFileStruct jpeg(device, 0);
        // Marker readers have to be in place before the header is read, because libjpeg calls them
        // while it passes the markers.
        jpeg.InstallMarkerReaders(false, true);
        if (jpeg_read_header(jpeg.Decompressor(), FALSE) != JPEG_HEADER_OK) {
            SetLastError(QCoreApplication::translate("FileFormat", "Bad File Format"));
            return;
        }
        // The tree is thrown away; the call is made for the Orientation it leaves in jpeg.
        // Orientations 5 to 8 swap the sides, so a stored 4000 × 3000 picture with orientation 6
        // is reported as 3000 × 4000.
        jpeg.ReadMetaInfo(ContainerNode::Create(""));
        const bool turned = jpeg.Orientation >= 5 && jpeg.Orientation <= 8;  // other values name no turn
        if (info) {
            info->width = int(turned ? jpeg.Height() : jpeg.Width());
            info->height = int(turned ? jpeg.Width() : jpeg.Height());
            info->bitsPerSample = 8;
            info->channelCount = jpeg.Decompressor()->num_components;
            info->colorModel = modelOf(jpeg.Decompressor());
        }
        // Guarded also succeeds when the work returns early, so this flag is what tells a complete
        // answer from a header without usable dimensions. It is set even when info is null, which
        // lets a caller just test the file.
        known = jpeg.Width() && jpeg.Height();
    });
    return ok && known;
}

QList<QSize> FileFormatJpeg::GetThumbnailSizes(QIODevice* device)
{
    QList<QSize> sizes;
    if (!CheckFormat(device))
        return sizes;
    try {
        JpegFileStruct jpeg(device, 0);
        if (jpeg.SaveMarkers(true, true) != JPEG_HEADER_OK)
            return sizes;
        const ContainerNode::ptr_t tree = ContainerNode::Create("");
        // Without metadata there can be no embedded thumbnail, so the picture's own size is the
        // only entry.
        if (!jpeg.ReadMetaInfo(tree))
            return {QSize(int(jpeg.Width()), int(jpeg.Height()))};
        return jpeg.ListThumbnailSizes(tree);
    } catch (const FileFormatError& e) {
        setJpegError(e.message());
    } catch (...) {
        SetLastError(QCoreApplication::translate("FileFormat", "Unknown exception"));
    }
    return {};
}

// Needs an existing metadata object to fill. A valid JPEG without metadata gives false as well,
// and the object is then left alone.
bool FileFormatJpeg::LoadMetaInfo(QIODevice* device, MetaData::ptr_t& metadata)
{
    if (!metadata || !CheckFormat(device))
        return false;
    bool found = false;
    const bool ok = Guarded(nullptr, nullptr, [&] {
        JpegFileStruct jpeg(device, 0);
        if (jpeg.SaveMarkers(true, true) != JPEG_HEADER_OK)
            return;
        const ContainerNode::ptr_t tree = ContainerNode::Create("");
        if (!jpeg.ReadMetaInfo(tree))
            return;
        jpeg.PublishMetaInfo(tree, metadata);
        found = true;
    });
    return ok && found;
}

bool FileFormatJpeg::LoadPlane(QIODevice* device, PixelPlane& plane, ProfilePtr& profile, MetaData::ptr_t& metadata,
                               QImage* preview, ProgressData* progress)
{
    if (!CheckFormat(device))
        return false;
    bool read = false;
    const bool ok = Guarded("FileFormatJpeg", "LoadPlane", [&] {
        JpegFileStruct jpeg(device, 0);
        if (jpeg.SaveMarkers(true, true) != JPEG_HEADER_OK)
            return;
        const ContainerNode::ptr_t tree = ContainerNode::Create("");
        jpeg.ReadDefaultResolution();
        jpeg.ReadMetaInfo(tree);
        const int model = modelOf(jpeg.Decompressor());
        jpeg.DecodeImage(plane, 1, true, jpeg.Orientation, progress);
        // Has to be asked before the preview is made, since that may read the file again through
        // the same decoder.
        const bool incomplete = jpeg.DataEndedEarly();
        profile = fileProfile(jpeg, tree);
        // May replace the profile, and tells whether the file came without a usable one. The
        // answer is kept as a hint in the metadata, so it is lost when the caller passes none.
        const bool missing = MatchBuiltinProfile(profile, model);
        if (metadata) {
            jpeg.PublishMetaInfo(tree, metadata);
            if (missing)
                SetFileHint(metadata, "MissingProfile", true);
            // libjpeg filled in what the file lacks: the user must know before saving over it
            if (incomplete)
                SetFileHint(metadata, "Incomplete", true);
        }
        if (preview) {
            PixelPlane small;
            // The embedded thumbnail is much cheaper than a second decode, so it is tried first.
            if (!jpeg.DecodeExifThumbnail(tree, small, 256, nullptr)) {
                // The full decode has used up the decompressor, so the header must be read again
                // before a second pass. A failure here throws before read is set, and the whole
                // load fails even though the plane is already filled.
                if (jpeg.SaveMarkers(true, false) != JPEG_HEADER_OK)
                    ThrowFileFormatError("Read error!");
                // The reduction is worked out for 512 while the preview is drawn at 256, which
                // leaves toQImage pixels to scale down from.
                const int d = ReductionFactor(plane.width(), plane.height(), 512);
                jpeg.DecodeImage(small, d, false, jpeg.Orientation, nullptr);
                small.setProfile(profile);
            }
            toQImage(*preview, small, 256);
        }
        MarkUniformTiles(plane);
        read = true;
    });
    return ok && read;
}

bool FileFormatJpeg::LoadThumbnail(QIODevice* device, QImage* image, int maxSide, ProgressData* progress)
{
    if (!CheckFormat(device))
        return false;
    bool drawn = false;
    const bool ok = Guarded(nullptr, nullptr, [&] {
        JpegFileStruct jpeg(device, 0);
        if (jpeg.SaveMarkers(true, true) != JPEG_HEADER_OK)
            return;
        const ContainerNode::ptr_t tree = ContainerNode::Create("");
        PixelPlane plane;
        // ReadMetaInfo must run first, as it fills the tree in which the thumbnail is looked up.
        // If either step fails, the picture itself is decoded below; the header need not be read
        // again, because no pass over the main image has started.
        if (jpeg.ReadMetaInfo(tree) && jpeg.DecodeExifThumbnail(tree, plane, maxSide, progress)) {
            // A null image makes the result false even when decoding worked.
            drawn = image && toQImage(*image, plane, maxSide);
            return;
        }
        const int model = modelOf(jpeg.Decompressor());
        const int d = ReductionFactor(int(jpeg.Width()), int(jpeg.Height()), maxSide);
        jpeg.DecodeImage(plane, d, false, jpeg.Orientation, progress);
        ProfilePtr profile = fileProfile(jpeg, tree);
        MatchBuiltinProfile(profile, model);
        plane.setProfile(profile);
        drawn = image && toQImage(*image, plane, maxSide);
    });
    return ok && drawn;
}

// Sample depth and size are ignored. CreateSaveOptionsPage differs only in the last flag it
// passes.
SaveOptionsPtr FileFormatJpeg::CreateSaveOptions(int model, int, const ISize&, int used, int lost,
                                                 const QString& settingsGroup)
{
    return SaveOptionsPtr(new FileSaveOptionsJpeg(this, model, used, lost, settingsGroup, false));
}

SaveOptionsPtr FileFormatJpeg::CreateSaveOptionsPage(int model, int, const ISize&, int used, int lost,
                                                     const QString& settingsGroup)
{
    return SaveOptionsPtr(new FileSaveOptionsJpeg(this, model, used, lost, settingsGroup, true));
}

bool FileFormatJpeg::Save(const SaveOptionsPtr& base, ProgressData* progress)
{
    auto* options = OptionsAs<FileSaveOptionsJpeg>(base);
    if (!options || !options->device)
        return false;
    const PixelPlane& plane = options->plane;
    J_COLOR_SPACE space;
    int components;
    switch (options->colorSpace) {
    case 1: space = JCS_GRAYSCALE, components = 1; break;
    case 2: space = JCS_RGB, components = 3; break;
    case 4: space = JCS_CMYK, components = 4; break;
    default:
        qCCritical(lcFileFormat, "FileFormatJpeg::Save() : Unsupported color space");
        SetLastError(QCoreApplication::translate("FileFormat", "Unsupported color space!"));
        return false;
    }
    const unsigned channels = plane.channelMask(0x1FFEu);
    // The colour channels must match the chosen space in number: a plane with the four channels
    // 0x1E0 is refused for RGB, which needs three. Bit 0 is masked out and does not count.
    if (__builtin_popcount(channels) != components) {
        SetLastError(QCoreApplication::translate("FileFormat", "Unsupported color space!"));
        return false;
    }
    return Guarded("FileFormatJpeg", "Save", [&] {
        const int W = plane.width(), H = plane.height();
        JpegFileStruct jpeg(options->device);
        jpeg_compress_struct* c = jpeg.Compressor();
        c->image_width = JDIMENSION(W);
        c->image_height = JDIMENSION(H);
        c->input_components = components;
        c->in_color_space = space;
        // libjpeg derives its defaults from the input colour space, so the input fields are set
        // before this call. It also resets the coding options, so the overrides have to follow it.
        jpeg.SetDefaults();
        c->optimize_coding = TRUE;
        jpeg.SetQuality(int(options->quality));
        c->write_Adobe_marker = TRUE;

        const bool keepExif = options->Kept() & Feature::Exif;
        const bool keepProfile = options->Kept() & Feature::Profile;
        const MetaData::ptr_t& metadata = options->metadata;
        const Resolution r = ResolutionForSave(metadata);
        const MetaDataSection::ptr_t& std = metadata ? metadata->GetSection("/STD") : MetaDataSection::NullHolder();
        QDateTime created;
        QByteArray make, model, author, copyright;
        // Without Exif these stay empty or invalid, and the tests further down leave the matching
        // tags out.
        if (std && keepExif) {
            created = std->GetValue("CreationDate").toDateTime();
            make = std->GetValue("Make").toString().toLocal8Bit();
            model = std->GetValue("Model").toString().toLocal8Bit();
            author = std->GetValue("Author").toString().toLocal8Bit();
            copyright = std->GetValue("Copyright").toString().toLocal8Bit();
        }
        // Exif unit 2 is the inch, which JFIF numbers 1; any other unit is written as centimetres,
        // JFIF 2. The density belongs to the file's first marker and must be set before
        // compression starts.
        c->density_unit = r.unit == 2 ? 1 : 2;
        c->X_density = jfifDensity(r.x);
        c->Y_density = jfifDensity(r.y);
        // The Exif, XMP, IPTC and ICC markers can be written only between this call and the first
        // row.
        jpeg.StartCompress(true);

        if (metadata) {
            const ContainerNode::ptr_t ifd0 = ContainerNode::Create("IFD0");
            // The rows are written as they lie in the plane, which loading has already turned
            // upright. Any other value would make a reader turn the picture a second time.
            setIfdValue(ifd0, "Orientation", 1);
            setIfdValue(ifd0, "XResolution", r.x);
            setIfdValue(ifd0, "YResolution", r.y);
            setIfdValue(ifd0, "ResolutionUnit", quint32(r.unit));
            if (keepExif) {
                setIfdValue(ifd0, "Software", QByteArray(SoftwareText()));
                setIfdValue(ifd0, "DateTime", QDateTime::currentDateTime());
                const struct
                {
                    const char* tag;
                    const QByteArray& value;
                } texts[] = {{"Make", make}, {"Model", model}, {"Artist", author}, {"Copyright", copyright}};
                for (const auto& t : texts)
                    if (!t.value.isEmpty())
                        setIfdValue(ifd0, t.tag, t.value);
                const ContainerNode::ptr_t exif = ContainerNode::Create("EXIF");
                // The document's entries are copied first and the tags that describe the new file
                // are set afterwards, so that old dimensions or an old colour space do not have
                // the last word.
                MetaInfoFromDocument(exif, metadata->GetSection("/EXIF").get());
                setIfdValue(exif, "ExifVersion", QByteArray("0230"));
                setIfdValue(exif, "PixelXDimension", W);
                setIfdValue(exif, "PixelYDimension", H);
                // In Exif 1 means sRGB and 0xFFFF uncalibrated. With a profile the start of its
                // description decides; without one RGB is taken as sRGB, and gray and CMYK as
                // uncalibrated.
                int colorSpace = space == JCS_RGB ? 1 : 0xFFFF;
                if (plane.profile())
                    colorSpace = plane.profile()->description().startsWith(QLatin1String("sRGB")) ? 1 : 0xFFFF;
                setIfdValue(exif, "ColorSpace", colorSpace);
                if (created.isValid())
                    setIfdValue(exif, "DateTimeOriginal", created);
                ifd0->SetChild(exif);
                const ContainerNode::ptr_t gps = ContainerNode::Create("GPS");
                MetaInfoFromDocument(gps, metadata->GetSection("GPS").get());
                ifd0->SetChild(gps);
            }
            // The second directory describes the thumbnail, with a resolution of its own;
            // compression 6 marks it as JPEG data. It is written even when the Exif data is not
            // kept, as long as there is metadata.
            const ContainerNode::ptr_t ifd1 = ContainerNode::Create("IFD1");
            setIfdValue(ifd1, "Orientation", 1);
            setIfdValue(ifd1, "XResolution", 72.0);
            setIfdValue(ifd1, "YResolution", 72.0);
            setIfdValue(ifd1, "ResolutionUnit", 2);
            setIfdValue(ifd1, "Compression", 6);
            setIfdValue(ifd1, "JPEGInterchangeFormatArray", JpegFileStruct::MakeExifThumbnail(plane));
            jpeg.WriteExif(ifd0, ifd1);
            if (keepExif) {
                const MetaDataSection::ptr_t& xmp = metadata->GetSection("XMP");
                if (xmp)
                    jpeg.WriteXmpMarker(xmp->GetValue("XMLPacket").toByteArray());
                jpeg.WriteIptcMarker(metadata);
            }
        }

        // When the profile is not kept or the plane has none, the manager's working profile for
        // this colour model is embedded instead. With no manager, or if the profile cannot be
        // serialised, the file is written without ICC markers and saving goes on.
        ProfilePtr profile = keepProfile ? plane.profile() : ProfilePtr();
        if (!profile)
            if (cManagerCMM_Profile* manager = cManagerCMM_Profile::instance())
                profile = manager->profile(manager->workingProfile(ColorModelOfChannels(channels)));
        if (profile) {
            QByteArray icc;
            QBuffer buffer(&icc);
            if (profile->save(buffer))
                jpeg.WriteIccMarkers(icc);
        }

        ProgressRange guard;
        BeginProgressRange(guard, progress, H);
        // The rows are requested as 8-bit samples whatever depth the plane has. All H rows must be
        // written before FinishCompress, because libjpeg raises an error when the image is closed
        // with rows still owed.
        jpeg.WritePlaneRows(plane, PixelFormat(channels, ChannelU8), space == JCS_CMYK, &guard);
        jpeg.FinishCompress();
    });
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
