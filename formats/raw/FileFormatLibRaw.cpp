#include "formats/raw/FileFormatLibRaw.h"

#include "algorithms/resampling/QtImageFit.h"
#include "cmm/engine/Profile.h"
#include "formats/framework/ExifOrientation.h"
#include "formats/framework/FileFormatError.h"
#include "formats/framework/FileSaveOptionsBase.h"
#include "formats/framework/FormatLog.h"
#include "formats/framework/LargestDocument.h"
#include "formats/raw/detail/CameraSensor.h"
#include "formats/raw/detail/DevelopmentRecord.h"
#include "formats/raw/detail/LibRawPreflight.h"
#include "formats/raw/detail/RawCalibration.h"
#include "formats/raw/detail/RawColorSpace.h"
#include "formats/raw/detail/RawDeveloper.h"
#include "formats/raw/detail/RawKernels.h"
#include "formats/raw/detail/RawMetadata.h"
#include "formats/raw/detail/RawProcessor.h"
#include "formats/raw/detail/RawScale.h"
#include "formats/raw/detail/SensorLevels.h"
#include "storage/ChannelId.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QTransform>

#include <libraw/libraw.h>

#include <climits>
#include <cmath>
#include <memory>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

struct Recycle
{
    void operator()(Raw::RawProcessor* p) const
    {
        p->recycle();
        delete p;
    }
};
using Processor = std::unique_ptr<Raw::RawProcessor, Recycle>;

// The whole device; empty when it cannot be held in one buffer.
QByteArray ReadAll(QIODevice* device)
{
    device->seek(0);
    if (device->size() <= 0 || device->size() >= INT_MAX)
        return {};
    return device->readAll();
}

// An open and unpacked processor over data, which must outlive it; throws the format's error after
// logging the step.
Processor Open(QByteArray&& data, const char* operation, bool unpack = true) = delete;
Processor Open(const QByteArray& data, const char* operation, bool unpack = true)
{
    if (data.isEmpty()) {
        qCCritical(lcFileFormat, "%s: Bad buffer size", operation);
        ThrowFileFormatError("Bad File Format");
    }
    if (!Raw::LibRawCanParse(data)) {
        qCCritical(lcFileFormat, "%s: rawProcessor->open_buffer: %s", operation, "a directory LibRaw cannot parse");
        ThrowFileFormatError("Bad File Format");
    }
    Processor p(new Raw::RawProcessor(0));
    int code = p->open_buffer(const_cast<char*>(data.constData()), size_t(data.size()));
    if (code != LIBRAW_SUCCESS) {
        qCCritical(lcFileFormat, "%s: rawProcessor->open_buffer: %s", operation, libraw_strerror(code));
        ThrowFileFormatError("Bad File Format");
    }
    const auto& s = p->imgdata.sizes;
    LargestDocument::Check(s.raw_width, s.raw_height);
    if (!unpack)
        return p;
    code = p->unpack();
    if (code != LIBRAW_SUCCESS) {
        qCCritical(lcFileFormat, "%s: rawProcessor->unpack: %s", operation, libraw_strerror(code));
        ThrowFileFormatError("Read error!");
    }
    return p;
}

void LogUnexpectedThumbnail(int format)
{
    static const char* const names[] = {"LIBRAW_THUMBNAIL_UNKNOWN", "LIBRAW_THUMBNAIL_JPEG",
                                        "LIBRAW_THUMBNAIL_BITMAP",  "LIBRAW_THUMBNAIL_BITMAP16",
                                        "LIBRAW_THUMBNAIL_LAYER",   "LIBRAW_THUMBNAIL_ROLLEI",
                                        "LIBRAW_THUMBNAIL_H265",    "LIBRAW_THUMBNAIL_JPEGXL"};
    if (format < 1 || format > 6)
        qCDebug(lcFileFormat, "Unknown thumbnail format = %d", format);
    else
        qCDebug(lcFileFormat, "Unexpected thumbnail format: %s", names[format]);
}

// Whether the thumbnail's bytes lie inside the file: LibRaw hands over what it could read of one
// that runs past the end, the rest left as it was allocated.
bool ThumbnailInsideFile(LibRaw& processor)
{
    const libraw_thumbnail_t& t = processor.imgdata.thumbnail;
    if (t.tformat != LIBRAW_THUMBNAIL_JPEG && t.tformat != LIBRAW_THUMBNAIL_BITMAP)
        return true;  // assembled by LibRaw from other data
    const internal_data_t& in = processor.get_internal_data_pointer()->internal_data;
    return in.input && in.toffset >= 0 && in.toffset + INT64(t.tlength) <= in.input->size();
}

// LibRaw's flip code as an EXIF orientation: bit 0 mirrors the columns, bit 1 the rows, bit 2
// transposes (LibRaw reads the EXIF codes 2, 4, 5 and 7 of mirrored files as 1, 2, 4 and 7).
quint16 OrientationOfFlip(int flip)
{
    static const quint16 orientation[8] = {1, 2, 4, 3, 5, 8, 6, 7};
    return flip >= 0 && flip < 8 ? orientation[flip] : 1;
}

// The reader of the sensor's layout, which names the failures of reading its samples.
const char* ReaderName(const Raw::CameraSensor& s)
{
    if (s.fullColor)
        return "ReadFullColorImage";
    if (s.fujiWidth > 0)
        return s.raf.layout ? "ReadRafImage" : "ReadDirectRafImage";
    return s.gmcy ? "ReadGMCYImage" : "ReadBayerImage";
}

// The unpacked samples; none, after logging why, when LibRaw holds none or too few.
Raw::SensorSamples SamplesOf(const LibRaw& p, const Raw::CameraSensor& s)
{
    const auto& raw = p.imgdata.rawdata;
    Raw::SensorSamples samples;
    const int pitchBytes = int(raw.sizes.raw_pitch);
    if (!s.fullColor || s.monochrome) {
        samples.data = raw.raw_image;
        samples.valuesPerSite = 1;
    } else if (raw.color4_image) {
        samples.data = &raw.color4_image[0][0];
        samples.valuesPerSite = 4;
    } else if (raw.color3_image) {
        samples.data = &raw.color3_image[0][0];
        samples.valuesPerSite = 3;
    }
    samples.pitch = pitchBytes / 2;
    if (!samples.data) {
        if (s.fullColor)
            qCCritical(lcFileFormat, "ReadFullColorImage: rawdata and color4_image are null");
        else
            qCCritical(lcFileFormat, "%s: rawdata -> raw image is null", ReaderName(s));
    } else if (s.fullColor && !s.monochrome && samples.valuesPerSite < (s.gmcy ? 4 : 3)) {
        qCCritical(lcFileFormat, "ReadFullColorImage: empty data-source");
        samples.data = nullptr;
    } else if (samples.pitch < s.rawWidth * samples.valuesPerSite) {
        // Rows shorter than the raw width would be read past LibRaw's buffer.
        qCCritical(lcFileFormat, "%s: Access violation in read image", ReaderName(s));
        samples.data = nullptr;
    }
    return samples;
}

void CheckVisibleArea(const Raw::CameraSensor& s)
{
    if (s.fujiWidth > 0 && !s.fullColor) {
        // The staggered plane was checked against the stored samples.
        LargestDocument::Check(s.raf.width, s.raf.height);
        LargestDocument::Check(s.width, s.height);
        return;
    }
    if (s.width < 1 || s.height < 1 || s.leftMargin < 0 || s.topMargin < 0 || s.leftMargin + s.width > s.rawWidth ||
        s.topMargin + s.height > s.rawHeight)
        ThrowFileFormatError("Bad File Format");
    LargestDocument::Check(s.width, s.height);
}

// Samples that have no range between the black and the white level develop to one flat value
// whatever they hold.
void CheckLevels(const Raw::CameraSensor& s)
{
    const int colours = s.monochrome ? 1 : s.gmcy ? 4 : 3;
    for (int c = 0; c < colours; ++c)
        if (!(s.black[size_t(c)] < float(s.whiteLevel))) {
            qCCritical(lcFileFormat, "LoadPlane: the black level %g is not below the white level %u",
                       double(s.black[size_t(c)]), s.whiteLevel);
            ThrowFileFormatError("Bad File Format");
        }
}

// The profile of the space the development ends in, as a file would embed it; the editor's own
// sRGB stands for it as it does for every file that embeds an sRGB profile.
ProfilePtr DevelopedProfile()
{
    int32_t size = 0;
    const unsigned char* data = nullptr;
    ProfilePtr profile(new CMM::cProfile);
    if (!DataStorage::ColorSpace_sRGB::Instance().iccProfile(size, data) || !profile->fromMemoryBlock(data, size))
        profile = ProfilePtr();
    MatchBuiltinProfile(profile, 2);
    return profile;
}

// The developed size of an opened file: the visible area stretched for non-square pixels, turned.
QSize OutputSize(const LibRaw& p)
{
    Raw::CameraSensor s;
    QString reason;
    if (p.imgdata.rawdata.ioparams.fuji_width > 0 && s.FillFromLibRaw(p, &reason))
        return QSize(s.width, s.height);
    const ISize scaled = Raw::ScaledSize(p.imgdata.sizes.width, p.imgdata.sizes.height,
                                         Raw::PixelAspectFactors(float(p.imgdata.sizes.pixel_aspect)));
    const QSize size(scaled.width, scaled.height);
    const int flip = p.imgdata.sizes.flip;
    return flip >= 0 && flip < 8 && (flip & 4) ? size.transposed() : size;
}

}  // namespace

const char* FileFormatLibRaw::GetFilter() const
{
    return "RAW Images(*.3fr *.arq *.arw *.cr2 *.cr3 *.crw *.dcr *.dng *.erf *.fff *.iiq *.kdc *.mdc *.mef *.mos "
           "*.mrw *.nef *.nrw *.orf *.ori *.pef *.raf *.raw *.rw2 *.rwl *.sr2 *.srf *.srw *.x3f)";
}

SaveOptionsPtr FileFormatLibRaw::CreateSaveOptions(int, int, const ISize&, int, int, const QString&)
{
    return {};
}

SaveOptionsPtr FileFormatLibRaw::CreateSaveOptionsPage(int, int, const ISize&, int, int, const QString&)
{
    return {};
}

bool FileFormatLibRaw::CheckFormat(QIODevice* device)
{
    if (!OpenForReading(device))
        return false;
    if (device->isSequential()) {
        SetLastError(QCoreApplication::translate("FileFormat", "File is sequential!"));
        return false;
    }
    const QByteArray data = ReadAll(device);
    if (!data.isEmpty() && Raw::LibRawCanParse(data)) {
        LibRaw processor(0);
        const int code = processor.open_buffer(const_cast<char*>(data.constData()), size_t(data.size()));
        processor.recycle();
        if (code == LIBRAW_SUCCESS) {
            device->seek(0);
            return true;
        }
    }
    SetLastError(QCoreApplication::translate("FileFormat", "Bad File Format"));
    return false;
}

bool FileFormatLibRaw::Develop(QIODevice* device, PixelPlane& plane, bool linear, ProgressData* progress,
                               MetaData::ptr_t* record)
{
    ProgressRange range;
    BeginProgressRange(range, progress, 3);
    const QByteArray data = ReadAll(device);
    Processor p = Open(data, "LoadPlane");
    if (record && *record) {
        const ContainerNode::ptr_t tree = ContainerNode::Create("");
        Raw::FillRawMetaInfo(tree, *p);
        MergeMetaInfo(*record, tree);
    }
    ThrowIfCanceled(range);
    Raw::CameraSensor sensor;
    QString reason;
    if (!sensor.FillFromLibRaw(*p, &reason)) {
        qCCritical(lcFileFormat, "%s", qPrintable(reason));
        qCCritical(lcFileFormat, "LoadPlane: error reading image ");
        ThrowFileFormatError("Unsupported color space!");
    }
    CheckVisibleArea(sensor);
    CheckLevels(sensor);
    const Raw::SensorSamples samples = SamplesOf(*p, sensor);
    if (!samples.data) {
        qCCritical(lcFileFormat, "LoadPlane: error reading image ");
        ThrowFileFormatError("Read error!");
    }
    Raw::MeasureLevelRatios(sensor, samples);
    Raw::BuildLinearizationTable(sensor);
    Raw::BuildToneCurveTable(sensor);
    // a four-colour sensor whose file gives no neutral is balanced on the measured one
    if (sensor.gmcy && sensor.asShotNeutral.empty() && Raw::IsUsableNeutral(sensor, sensor.levelRatios))
        sensor.asShotNeutral = sensor.levelRatios;
    Raw::SetupWhiteBalance(sensor);
    ThrowIfCanceled(range);
    const Raw::ScaleFactors scale = Raw::PixelAspectFactors(sensor.pixelAspect);
    sensor.scaleH = scale.horizontal;
    sensor.scaleV = scale.vertical;
    {
        ProgressData::SubStageGuard stage(range.progress());
        Raw::RawDeveloper(sensor, samples, linear).Develop(plane, scale, range.progress());
    }
    ApplyOrientation(plane, OrientationOfFlip(sensor.flip));
    if (record)
        Raw::WriteDevelopmentRecord(sensor, *record);
    ThrowIfCanceled(range);
    return true;
}

bool FileFormatLibRaw::LoadPlane(QIODevice* device, PixelPlane& plane, ProfilePtr& profile, MetaData::ptr_t& metadata,
                                 QImage* preview, ProgressData* progress)
{
    if (!CheckFormat(device))
        return false;
    return Guarded("FileFormatLibRaw", "LoadPlane", [&] {
        Develop(device, plane, false, progress, &metadata);
        qCDebug(lcFileFormat, "LoadPlane: without raw-data");  // the linear plane is never kept
        // The development ends in sRGB whatever profile the camera embeds.
        profile = DevelopedProfile();
        plane.setProfile(profile);
        SetStdImageInfo(metadata, 72, 72, 2, unsigned(plane.width()), unsigned(plane.height()));
        SetFileHint(metadata, "FileFormat", QStringLiteral("RAW"));
        if (preview)
            toQImage(*preview, plane, 256);
        MarkUniformTiles(plane);
    });
}

bool FileFormatLibRaw::LoadMetaInfo(QIODevice* device, MetaData::ptr_t& metadata)
{
    if (!CheckFormat(device) || !metadata)
        return false;
    return Guarded(nullptr, nullptr, [&] {
        const QByteArray data = ReadAll(device);  // LibRaw reads from it until the processor goes
        Processor p = Open(data, "LoadMetaInfo");
        const ContainerNode::ptr_t tree = ContainerNode::Create("");
        Raw::FillRawMetaInfo(tree, *p);
        // The development record of what the file says, without developing it.
        Raw::CameraSensor sensor;
        QString reason;
        sensor.FillFromLibRaw(*p, &reason);
        const auto& sizes = p->imgdata.rawdata.sizes;
        const bool fuji = p->imgdata.rawdata.ioparams.fuji_width >= 1;
        sensor.width = fuji ? sizes.raw_width : sizes.width;
        sensor.height = fuji ? sizes.raw_height : sizes.height;
        MergeMetaInfo(metadata, tree);
        Raw::WriteDevelopmentRecord(sensor, metadata);
    });
}

bool FileFormatLibRaw::GetImageInfo(QIODevice* device, ImageInfo* info)
{
    if (!CheckFormat(device))
        return false;
    return Guarded(nullptr, nullptr, [&] {
        const QByteArray data = ReadAll(device);  // LibRaw reads from it until the processor goes
        Processor p = Open(data, "GetImageInfo", false);
        if (!info)
            return;
        const QSize size = OutputSize(*p);
        info->width = size.width();
        info->height = size.height();
        info->bitsPerSample = 16;
        info->channelCount = 0;
        info->colorModel = 2;
    });
}

QList<QSize> FileFormatLibRaw::GetThumbnailSizes(QIODevice* device)
{
    QList<QSize> sizes;
    if (!CheckFormat(device))
        return sizes;
    Guarded(nullptr, nullptr, [&] {
        const QByteArray data = ReadAll(device);  // LibRaw reads from it until the processor goes
        Processor p = Open(data, "GetThumbnailSizes", false);
        const auto& t = p->imgdata.thumbnail;
        if (t.twidth > 0 && t.theight > 0)
            sizes << QSize(t.twidth, t.theight);
    });
    return sizes;
}

QImage FileFormatLibRaw::DecodeThumbnail(Raw::RawProcessor& processor, int side, int flip)
{
    if (processor.LayeredThumbnail()) {
        LogUnexpectedThumbnail(LIBRAW_THUMBNAIL_LAYER);
        return {};
    }
    int code = processor.unpack_thumb();
    if (code != LIBRAW_SUCCESS) {
        qCDebug(lcFileFormat, "Open thumbnail: %s", libraw_strerror(code));
        return {};
    }
    libraw_processed_image_t* mem = processor.dcraw_make_mem_thumb(&code);
    if (!mem) {
        qCDebug(lcFileFormat, "Null thumbnail, error code = %d", code);
        return {};
    }
    // Held only to be freed: the pixels are read from the processor's thumbnail record.
    std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> held(
        mem, [](libraw_processed_image_t* m) { LibRaw::dcraw_clear_mem(m); });
    const libraw_thumbnail_t& t = processor.imgdata.thumbnail;
    if (!t.thumb) {
        qCDebug(lcFileFormat, "thumbData.thumb is nullptr");
        return {};
    }
    if (!ThumbnailInsideFile(processor)) {
        qCDebug(lcFileFormat, "Open thumbnail: the thumbnail runs past the end of the file");
        return {};
    }
    QImage image;
    if (t.tformat == LIBRAW_THUMBNAIL_JPEG) {
        image.loadFromData(reinterpret_cast<const uchar*>(t.thumb), int(std::min<unsigned>(t.tlength, INT_MAX)));
    } else if (t.tformat == LIBRAW_THUMBNAIL_BITMAP) {
        if (t.tcolors != 1 && t.tcolors != 3) {
            qCDebug(lcFileFormat, "thumbData.tcolors = %d", t.tcolors);
            return {};
        }
        const qint64 row = qint64(t.twidth) * t.tcolors;
        if (t.twidth < 1 || t.theight < 1 || row * t.theight > qint64(t.tlength))
            return {};
        image = QImage(t.twidth, t.theight, t.tcolors == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
        for (int y = 0; y < t.theight; ++y)
            memcpy(image.scanLine(y), t.thumb + row * y, size_t(row));
    } else {
        LogUnexpectedThumbnail(t.tformat);
        return {};
    }
    if (image.isNull())
        return image;
    return TurnedByFlip(image.scaled(side, side, Qt::KeepAspectRatio, Qt::FastTransformation), flip);
}

QImage FileFormatLibRaw::TurnedByFlip(const QImage& image, int flip)
{
    // as the developed plane is turned: the columns mirrored, the rows mirrored, then transposed
    const quint16 orientation = OrientationOfFlip(flip);
    const bool transpose = orientation >= 5;
    const bool mirrorColumns = orientation == 2 || orientation == 3 || orientation == 7 || orientation == 8;
    const bool mirrorRows = orientation == 3 || orientation == 4 || orientation == 6 || orientation == 7;
    QImage turned = mirrorColumns || mirrorRows ? image.mirrored(mirrorColumns, mirrorRows) : image;
    if (transpose)  // a turn by 90 degrees clockwise, then the columns mirrored
        turned = turned.transformed(QTransform().rotate(90), Qt::FastTransformation).mirrored(true, false);
    return turned;
}

bool FileFormatLibRaw::LoadThumbnail(QIODevice* device, QImage* image, int maxSide, ProgressData* progress)
{
    if (!CheckFormat(device))
        return false;
    bool drawn = false;
    const bool ok = Guarded(nullptr, nullptr, [&] {
        {
            const QByteArray data = ReadAll(device);  // LibRaw reads from it until the processor goes
            Processor p = Open(data, "LoadThumbnail", false);
            QImage thumb = DecodeThumbnail(*p, maxSide, p->imgdata.sizes.flip);
            if (!thumb.isNull()) {
                if (image)
                    *image = thumb;
                drawn = true;
                return;
            }
        }
        // No embedded thumbnail: the developed image itself.
        PixelPlane plane;
        Develop(device, plane, false, progress);
        plane.setProfile(DevelopedProfile());
        drawn = image && toQImage(*image, plane, maxSide);
    });
    return ok && drawn;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
