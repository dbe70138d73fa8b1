/*
 * Reads and writes WebP pictures between a QIODevice and an 8-bit RGB plane with transparency. A
 * read first passes CheckFormat, takes the whole file into a WebpContainer, decodes its bands into
 * a plane, turns that upright and adds the profile and metadata from the ICCP, EXIF and "XMP "
 * chunks. A save runs the other way: plane to RGBA rows, rows to a libwebp bitstream, then
 * bitstream and chunks through a mux into one block written to the device. Helpers report failure
 * by throwing, inside the Guarded call of the public method. Each ThrowIfCanceled also counts a
 * progress step, so the step totals must match the calls made.
 */
#include "formats/webp/FileFormatWebp.h"

#include "algorithms/resampling/QtImageFit.h"
#include "cmm/engine/Profile.h"
#include "formats/framework/BandTransfer.h"
#include "formats/framework/ExifOrientation.h"
#include "formats/framework/FileFormatError.h"
#include "formats/framework/FormatLog.h"
#include "formats/framework/TagsFileStruct.h"
#include "formats/framework/XmpOrientation.h"
#include "formats/webp/FileSaveOptionsWebp.h"
#include "formats/webp/detail/ExifChunk.h"
#include "formats/webp/detail/WebpContainer.h"
#include "formats/webp/detail/WebpMetadata.h"
#include "formats/webp/detail/WebpRiff.h"
#include "storage/ChannelId.h"
#include "storage/PlaneTransfer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QIODevice>

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace Orvex {
namespace Document {
namespace FileFormat {

using namespace DataStorage;

namespace {

const PixelFormat& rgbaFormat()
{
    static const PixelFormat format(0x201Cu, ChannelU8);
    return format;
}

// The whole file: a memory buffer's bytes as they are, any other device read once.
QByteArray fileBytes(QIODevice* device)
{
    // The returned QByteArray shares the buffer's data, so nothing is copied and the buffer's read
    // position stays where it was.
    if (auto* buffer = qobject_cast<QBuffer*>(device))
        return buffer->data();
    // readAll starts at the current position, so the rewind is what makes this the whole file.
    // CheckFormat has already refused sequential devices, which cannot seek.
    device->seek(0);
    return device->readAll();
}

// The file read, one step of the range.
QByteArray fileBytes(QIODevice* device, ProgressRange& range)
{
    QByteArray bytes = fileBytes(device);
    ThrowIfCanceled(range);
    return bytes;
}

// A stage that stands for several of the read's steps: one cancel check, then all of them.
void countSteps(ProgressRange& range, int steps)
{
    // The check itself counts one step, so only steps - 1 are added below: for 3 steps, one here
    // and two more.
    ThrowIfCanceled(range);
    if (range.progress() && steps > 1)
        range.progress()->step(steps - 1);
}

// The first frame as a plane; seven steps of the range: the container's three (opened, first
// frame, features), the plane, the decoder set up and run, the rows in place.
PixelPlane planeOf(const WebpContainer& webp, ProgressRange& range)
{
    countSteps(range, 3);
    // The list of channel ids ends with -1. Its order is the byte order of a decoded row without
    // alpha, three bytes a pixel.
    static const ChannelId rgbIds[] = {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue, -1};
    static const PixelFormat rgb(rgbIds, ChannelU8);
    PixelPlane plane(0x201Cu, ChannelU8, ISize(webp.Width(), webp.Height()));
    ThrowIfCanceled(range);
    const bool alpha = webp.BandsHaveAlpha();
    // The format has to agree with what DecodeBands delivers: four bytes a pixel when
    // BandsHaveAlpha is true, otherwise three. A mismatch would shift every pixel after the first.
    PlaneBandWriter writer(plane, alpha ? rgbaFormat() : rgb);
    webp.DecodeBands([&](int first, int end, const quint8* rows, int stride) {
        // y counts rows of the whole picture, while rows points at the band's own first row and
        // moves on by the stride that the decoder gives.
        for (int y = first; y < end; ++y, rows += stride)
            writer.WriteRow(y, rows);
    });
    countSteps(range, 2);
    writer.Flush();
    // Without alpha in the file the transparency is one uniform tile value.
    const quint8 opaque = 255;
    // The plane has an alpha channel in either case, but the three-channel writer does not fill
    // it, so it is set to 255 here.
    if (!alpha)
        plane.channelForOverwrite(ChannelIds::Alpha)->fillRect(plane.rect(), &opaque);
    ThrowIfCanceled(range);
    return plane;
}

// Returns null both when the file has no ICCP chunk and when the chunk cannot be read as a
// profile. LoadThumbnail tells the two apart by looking at the chunk again.
ProfilePtr profileOf(const WebpContainer& webp)
{
    const QByteArray icc = webp.Chunk("ICCP");
    if (icc.isEmpty())
        return ProfilePtr();
    ProfilePtr p(new CMM::cProfile);
    return p->fromMemoryBlock(icc.constData(), icc.size()) ? p : ProfilePtr();
}

// The EXIF orientation of the file (2 to 8 turn the picture), 1 without one.
quint16 orientationOf(const WebpContainer& webp)
{
    const QByteArray exif = webp.Chunk("EXIF");
    if (exif.isEmpty())
        return 1;
    const ContainerNode::ptr_t parsed = ParseExifChunk(exif.constData(), exif.size());
    const DataNode::ptr_t node = parsed->FindPath("EXIF")->FindDataNode("Orientation");
    // A node with an empty name means that the tag is absent. Values outside 2 to 8 fall back to 1
    // below, so 0 or 9 leaves the picture as stored.
    const uint o = node->name().isEmpty() ? 1u : node->GetValueAt(0).toUInt();
    return o >= 2 && o <= 8 ? quint16(o) : quint16(1);
}

// The pixels turned upright as the file's EXIF orientation says, as for JPEG and TIFF.
void turnUpright(const WebpContainer& webp, PixelPlane& plane)
{
    ApplyOrientation(plane, orientationOf(webp));
}

// Builds a separate tree from the EXIF chunk, the XMP packet and the canvas size, and merges it
// into the document's metadata at the end. A null metadata is accepted and nothing is done. The
// orientation is read from the file again, not from the plane, so the result is the same for
// LoadMetaInfo, which decodes no pixels.
void collectMeta(const WebpContainer& webp, MetaData::ptr_t& metadata)
{
    if (!metadata)
        return;
    const ContainerNode::ptr_t root = ContainerNode::Create("");
    const QByteArray exif = webp.Chunk("EXIF");
    // The document is upright (turnUpright): its orientation says so, in EXIF and XMP alike.
    const bool turned = orientationOf(webp) != 1;
    if (!exif.isEmpty()) {
        // GPS stays out of the document.
        const ContainerNode::ptr_t parsed = ParseExifChunk(exif.constData(), exif.size());
        // This must come before the sections are handed to root. With the old value kept, a reader
        // of the document would turn the upright pixels a second time.
        if (turned)
            parsed->FindPath("EXIF")->FindDataNode("Orientation")->SetValue(1);
        // Only these two sections are taken over; whatever else the chunk holds is dropped with
        // the parsed tree.
        for (const char* name : {"STD", "EXIF"}) {
            const ContainerNode::ptr_t child = parsed->FindChild(name);
            if (child && !child->name().isEmpty())
                root->SetChild(child);
        }
    }
    const QByteArray xmp = webp.Chunk("XMP ");
    if (!xmp.isEmpty())
        ImportXmpChunk(root, turned ? UprightXmpPacket(xmp) : xmp);
    const QSize stored = webp.CanvasSize();
    // Orientations 5 to 8 include a quarter turn, which swaps the sides: a stored 4000 × 3000
    // canvas with orientation 6 is recorded as 3000 × 4000. Orientations 2 to 4 keep the size.
    const QSize canvas = orientationOf(webp) >= 5 ? stored.transposed() : stored;
    if (canvas.isValid()) {
        const ContainerNode::ptr_t std = ChildContainer(root, "STD");
        std->SetDataNode(DataNode::CreateWithValue("Width", canvas.width()));
        std->SetDataNode(DataNode::CreateWithValue("Height", canvas.height()));
    }
    // With nothing collected the caller's metadata is left untouched.
    if (root->childCount() || root->dataNodeCount())
        MergeMetaInfo(metadata, root);
}

// The metadata with the size of the picture saved: the document's sizes may be the ones the file
// had before the reader turned it (a JPEG keeps its stored size), or before a crop.
MetaData::ptr_t withSavedSize(const MetaData::ptr_t& metadata, const PixelPlane& plane)
{
    // The two places where a size may be recorded, each with its own key names.
    const struct
    {
        const char* section;
        const char* width;
        const char* height;
    } sizes[] = {{"/STD", "Width", "Height"}, {"/EXIF", "PixelXDimension", "PixelYDimension"}};
    MetaData::ptr_t copy;
    for (const auto& s : sizes) {
        const MetaDataSection::ptr_t& section = metadata->GetSection(s.section);
        // A section with neither value is skipped, so no size is added where there was none. One
        // value is enough for both to be written.
        if (!section || (!section->HasValue(s.width) && !section->HasValue(s.height)))
            continue;
        // The copy is made at the first section that needs a change and reused for the next, so
        // the document's own metadata is never edited. For a plane cropped to 800 × 600, both
        // sections of the copy say 800 and 600.
        if (!copy)
            copy = MetaData::ptr_t(new MetaData(*metadata));
        MetaDataSection::ptr_t& edit = copy->GetSectionForEdit(s.section);
        edit->SetValue(s.width, plane.width());
        edit->SetValue(s.height, plane.height());
    }
    return copy ? copy : metadata;
}

// The "XMP " payload of a save: the document's packet, text or bytes (at most 65503 of them).
QByteArray xmpPacketOf(const MetaData::ptr_t& metadata)
{
    // The null holder lets missing metadata and a missing section go through the same test below.
    const MetaDataSection::ptr_t& xmp = metadata ? metadata->GetSection("/XMP") : MetaDataSection::NullHolder();
    if (!xmp)
        return QByteArray();
    const QVariant v = xmp->GetValue("XMLPacket");
    if (v.type() == QVariant::String)
        return v.toString().toUtf8();
    const QByteArray bytes = v.toByteArray();
    // A longer byte packet is dropped whole, not cut: 65503 bytes are kept, 65504 give an empty
    // result, for which setChunk writes no chunk.
    return bytes.size() <= 65503 ? bytes : QByteArray();
}

// Adds one metadata chunk, or nothing for an empty payload. The last argument 0 of WebPMuxSetChunk
// means that the mux keeps a pointer to the payload instead of copying it, so the QByteArray must
// stay alive and unchanged until WebPMuxAssemble has run. The fourcc needs four characters, hence
// the space in "XMP ".
void setChunk(WebPMux* mux, const char* fourcc, const QByteArray& payload)
{
    const WebPData data = {reinterpret_cast<const uint8_t*>(payload.constData()), size_t(payload.size())};
    if (!payload.isEmpty() && WebPMuxSetChunk(mux, fourcc, &data, 0) != WEBP_MUX_OK)
        ThrowFileFormatError("Write error!");
}

// The plane as RGBA rows; other colour models through a converting copy first.
std::vector<quint8> rgbaOf(const PixelPlane& plane)
{
    // The width is widened to size_t before multiplying, because the product can pass the range of
    // int: 30000 × 30000 × 4 is 3,600,000,000.
    std::vector<quint8> rgba(size_t(plane.width()) * size_t(plane.height()) * 4, 0);
    // The mask 0x1FFE leaves out the bit 0x2000 of a 0x201C plane, so that channel has no say in
    // which colour model is found.
    if (ColorModelOfChannels(plane.channelMask(0x1FFEu)) == 2) {
        qCDebug(lcFileFormat, "colorSpace == RGB");
        tGetData(plane, plane.rect(), rgba.data(), plane.width() * 4, rgbaFormat());
        return rgba;
    }
    qCDebug(lcFileFormat, "colorSpace convert to RGB");
    // copyRect does the conversion, as the target plane is RGB with 8-bit samples. The plane's
    // profile is not carried over to this copy, which is why Save leaves it out for such planes.
    PixelPlane rgb(0x201Cu, ChannelU8, plane.size());
    rgb.copyRect(plane, plane.rect(), IPoint(0, 0));
    tGetData(rgb, rgb.rect(), rgba.data(), plane.width() * 4, rgbaFormat());
    return rgba;
}

// Lets a unique_ptr own the mux, so that it is also freed when a step of the save throws.
struct MuxDeleter
{
    void operator()(WebPMux* mux) const { WebPMuxDelete(mux); }
};

// The assembled file, freed on every way out.
struct Assembled
{
    WebPData data = {nullptr, 0};
    Assembled() = default;
    ~Assembled() { WebPDataClear(&data); }
    Assembled(const Assembled&) = delete;
    Assembled& operator=(const Assembled&) = delete;
};

// libwebp's encode as one step of a range: its percent moves the bar through the step and a
// cancel aborts it. The steps after it keep their size (the range is re-counted behind it).
class EncodeStep
{
public:
    // stepsDone is the number of steps already counted before the encode. With 5 of 14 done, 14 -
    // 5 - 1 = 8 steps remain after it.
    EncodeStep(ProgressRange& range, int stepsDone, int stepsAll)
        : m_range(range), m_stepsAfter(stepsAll - stepsDone - 1)
    {
        if (!range.progress())
            return;
        // One step's share of the bar, 1/14 in a save, is opened as a nested range of 100 steps,
        // so one percent from libwebp is one nested step.
        SetProgressFraction(range, 1.0 / stepsAll);
        BeginProgressRange(m_percent, range.progress(), 100);
    }

    // Runs the encode with the progress hook attached when there is progress to report, then
    // closes the nested range and gives the outer one its remaining steps. Returns false for a
    // failed and for a cancelled encode; the caller tells them apart by the picture's error code.
    bool Encode(const WebPConfig& config, WebPPicture& picture)
    {
        if (m_range.progress()) {
            picture.progress_hook = &EncodeStep::hook;
            picture.user_data = this;
        }
        const bool ok = WebPEncode(&config, &picture) != 0;
        // The picture outlives this object, which is a temporary in encode(), so the hook that
        // points back to it is taken off.
        picture.progress_hook = nullptr;
        if (m_range.progress()) {
            // The nested range is closed before the outer one gets back its full fraction and its
            // count of remaining steps.
            BeginProgressRange(m_percent, nullptr, 0);
            SetProgressFraction(m_range, 1.0);
            m_range.SetStepCount(m_stepsAfter);
        }
        return ok;
    }

private:
    // On the saving thread, from inside WebPEncode: 0 stops the encode.
    static int hook(int percent, const WebPPicture* picture)
    {
        auto* self = static_cast<EncodeStep*>(picture->user_data);
        ProgressData* progress = self->m_range.progress();
        const int now = std::min(percent, 100);
        // Only a rise is passed on, so repeated or lower values add nothing: after 20, a report of
        // 35 adds 15 and a second 35 adds none. With the cap at 100 the nested range cannot be
        // overrun.
        if (now > self->m_reported) {
            progress->step(now - self->m_reported);
            self->m_reported = now;
        }
        // A return of 0 makes WebPEncode fail with VP8_ENC_ERROR_USER_ABORT, the code that
        // encode() looks for.
        return progress->IsCanceled() ? 0 : 1;
    }

    ProgressRange& m_range;
    ProgressRange m_percent;
    int m_stepsAfter;
    int m_reported = 0;
};

// One check in Save before encode(), four inside it, the libwebp encode itself, and eight checks
// after it: 1 + 4 + 1 + 8. A check added or removed changes this total, and before the encode also
// the 5 passed to EncodeStep.
constexpr int kSaveSteps = 14;

// Frees the picture's pixels on every way out.
struct Picture
{
    WebPPicture picture;
    // The zeroes matter when WebPPictureInit fails: the destructor still calls WebPPictureFree,
    // which must then find null pointers.
    Picture() { std::memset(&picture, 0, sizeof picture); }
    ~Picture() { WebPPictureFree(&picture); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
};

// The encoded bitstream of the plane, six steps of the save's range (the encode the sixth);
// throws on a refused or cancelled encode.
QByteArray encode(const PixelPlane& plane, const FileSaveOptionsWebp& options, ProgressRange& range)
{
    WebPConfig config;
    if (!WebPConfigInit(&config)) {
        qCDebug(lcFileFormat, "Bad config");
        ThrowFileFormatError("Write error!");
    }
    config.lossless = options.lossless ? 1 : 0;
    // In lossless mode libwebp reads quality as compression effort, not as fidelity, so the user's
    // quality applies to lossy saves only.
    config.quality = options.lossless ? 100.0f : float(options.quality);
    config.method = 6;
    // Keeps the colour values under fully transparent pixels, which libwebp may otherwise change
    // to compress better.
    config.exact = 1;
    config.sns_strength = 0;
    config.filter_sharpness = 7;
    WebPValidateConfig(&config);
    ThrowIfCanceled(range);
    Picture held;
    WebPPicture& picture = held.picture;
    if (!WebPPictureInit(&picture)) {
        qCDebug(lcFileFormat, "Bad picture init");
        ThrowFileFormatError("Write error!");
    }
    // This flag and the size must be set before the import: with use_argb at 0,
    // WebPPictureImportRGBA would convert the pixels to YUV and a lossless save would lose exact
    // colours.
    picture.use_argb = 1;
    picture.width = plane.width();
    picture.height = plane.height();
    ThrowIfCanceled(range);
    const std::vector<quint8> rgba = rgbaOf(plane);
    ThrowIfCanceled(range);
    const bool imported = WebPPictureImportRGBA(&picture, rgba.data(), plane.width() * 4) != 0;
    ThrowIfCanceled(range);
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    bool ok = false;
    if (imported) {
        picture.writer = WebPMemoryWrite;
        picture.custom_ptr = &writer;
        // The 5 counts the steps taken so far: one in Save and four in this function.
        ok = EncodeStep(range, 5, kSaveSteps).Encode(config, picture);
    }
    // A cancel is kept apart from other failures because it is reported with its own message.
    const bool aborted = picture.error_code == VP8_ENC_ERROR_USER_ABORT;
    QByteArray out;
    if (ok)
        out = QByteArray(reinterpret_cast<const char*>(writer.mem), int(writer.size));
    // The writer's memory has no owning object, so the bytes are copied out first and it is
    // cleared before either throw below.
    WebPMemoryWriterClear(&writer);
    if (aborted)
        ThrowFileFormatError("Canceled by user");
    if (!ok) {
        qCDebug(lcFileFormat, "bad webp Encode");
        ThrowFileFormatError("Write error!");
    }
    return out;
}

}  // namespace

// Tests only the first 12 bytes, and a shorter file fails. The device is put back to its start
// whether or not the signature fits.
bool FileFormatWebp::CheckFormat(QIODevice* device)
{
    if (!OpenForReading(device))
        return false;
    if (device->isSequential()) {
        SetLastError(QCoreApplication::translate("FileFormat", "File is sequential!"));
        return false;
    }
    char head[12] = {};
    const bool ok = device->seek(0) && device->read(head, 12) == 12 && WebpRiff::HasSignature(head, 12);
    device->seek(0);
    if (ok)
        return true;
    SetLastError(QCoreApplication::translate("FileFormat", "Bad File Format"));
    return false;
}

// The container is opened even when info is null, so the result still tells whether the file can
// be read.
bool FileFormatWebp::GetImageInfo(QIODevice* device, ImageInfo* info)
{
    if (!CheckFormat(device))
        return false;
    return Guarded(nullptr, nullptr, [&] {
        const WebpContainer webp(fileBytes(device));
        if (!info)
            return;
        info->width = webp.Width();
        info->height = webp.Height();
        info->bitsPerSample = 8;
        info->channelCount = webp.HasAlpha() ? 4 : 3;
        info->colorModel = 2;
    });
}

// A device that fails CheckFormat gives an empty list, while a file with the right signature but a
// container that is refused gives one entry of 0 × 0.
QList<QSize> FileFormatWebp::GetThumbnailSizes(QIODevice* device)
{
    QList<QSize> sizes;
    if (!CheckFormat(device))
        return sizes;
    QSize size(0, 0);
    Guarded(nullptr, nullptr, [&] {
        const WebpContainer webp(fileBytes(device));
        size = QSize(webp.Width(), webp.Height());
    });
    return sizes << size;
}

// Needs existing metadata to merge into; a null pointer is refused before the device is touched.
bool FileFormatWebp::LoadMetaInfo(QIODevice* device, MetaData::ptr_t& metadata)
{
    if (!metadata || !CheckFormat(device))
        return false;
    return Guarded(nullptr, nullptr, [&] { collectMeta(WebpContainer(fileBytes(device)), metadata); });
}

bool FileFormatWebp::LoadPlane(QIODevice* device, PixelPlane& plane, ProfilePtr& profile, MetaData::ptr_t& metadata,
                               QImage* preview, ProgressData* progress)
{
    if (!CheckFormat(device))
        return false;
    return Guarded("FileFormatWebp", "LoadPlane", [&] {
        ProgressRange range;
        // One step for the file, seven in planeOf and five checks below make 13.
        BeginProgressRange(range, progress, 13);
        const WebpContainer webp(fileBytes(device, range));
        PixelPlane decoded = planeOf(webp, range);
        turnUpright(webp, decoded);
        profile = profileOf(webp);
        ThrowIfCanceled(range);
        SetFileHint(metadata, "FileFormat", QStringLiteral("WEBP"));
        // This comes before setProfile, so that the plane carries the profile as it stands after
        // the call.
        if (MatchBuiltinProfile(profile, 2))
            SetFileHint(metadata, "MissingProfile", true);
        ThrowIfCanceled(range);
        decoded.setProfile(profile);
        // The caller's plane is assigned only after decoding, turning and setting the profile, so
        // a failure up to here leaves it as it was. A later cancel does not undo the assignment.
        plane = decoded;
        ThrowIfCanceled(range);
        collectMeta(webp, metadata);
        ThrowIfCanceled(range);
        // Drawn from the finished plane, so the preview is upright and has the profile set.
        if (preview)
            toQImage(*preview, plane, 256);
        MarkUniformTiles(plane);
        ThrowIfCanceled(range);
    });
}

bool FileFormatWebp::LoadThumbnail(QIODevice* device, QImage* image, int maxSide, ProgressData* progress)
{
    if (!CheckFormat(device))
        return false;
    bool drawn = false;
    const bool ok = Guarded(nullptr, nullptr, [&] {
        ProgressRange range;
        // One step for the file, seven in planeOf and three checks below make 11.
        BeginProgressRange(range, progress, 11);
        const WebpContainer webp(fileBytes(device, range));
        PixelPlane plane = planeOf(webp, range);
        turnUpright(webp, plane);
        // No built-in profile stands in here: a thumbnail is drawn as its samples say.
        const ProfilePtr profile = profileOf(webp);
        if (!profile && !webp.Chunk("ICCP").isEmpty())
            qCCritical(lcFileFormat, "imgProfile.Load(): false");
        ThrowIfCanceled(range);
        plane.setProfile(profile);
        ThrowIfCanceled(range);
        drawn = image && toQImage(*image, plane, maxSide);
        ThrowIfCanceled(range);
    });
    // Both are needed: a null image or a failed drawing leaves drawn false after a good decode,
    // and a cancel after the drawing makes ok false.
    return ok && drawn;
}

// Model, sample type and size are ignored, since rgbaOf brings the plane to 8-bit RGBA when it is
// saved. The page variant below differs only in the last flag.
SaveOptionsPtr FileFormatWebp::CreateSaveOptions(int, int, const ISize&, int used, int lost,
                                                 const QString& settingsGroup)
{
    return SaveOptionsPtr(new FileSaveOptionsWebp(this, used, lost, settingsGroup, false));
}

SaveOptionsPtr FileFormatWebp::CreateSaveOptionsPage(int, int, const ISize&, int used, int lost,
                                                     const QString& settingsGroup)
{
    return SaveOptionsPtr(new FileSaveOptionsWebp(this, used, lost, settingsGroup, true));
}

bool FileFormatWebp::Save(const SaveOptionsPtr& base, ProgressData* progress)
{
    auto* options = OptionsAs<FileSaveOptionsWebp>(base);
    if (!options || !options->device)
        return false;
    const PixelPlane& plane = options->plane;
    return Guarded("FileFormatWebp", "Save", [&] {
        ProgressRange range;
        BeginProgressRange(range, progress, kSaveSteps);
        // The profile goes in only if the plane is RGB already. Other models are converted by
        // rgbaOf, and their profile would no longer describe the saved pixels.
        const bool withProfile = (options->choices & Feature::Profile) && plane.profile() &&
                                 ColorModelOfChannels(plane.channelMask(0x1FFEu)) == 2;
        ThrowIfCanceled(range);
        const QByteArray bitstream = encode(plane, *options, range);
        std::unique_ptr<WebPMux, MuxDeleter> mux(WebPMuxNew());
        const WebPData image = {reinterpret_cast<const uint8_t*>(bitstream.constData()), size_t(bitstream.size())};
        // The mux refers to the bitstream without copying it, so bitstream has to live until the
        // file is assembled.
        if (!mux || WebPMuxSetImage(mux.get(), &image, 0) != WEBP_MUX_OK)
            ThrowFileFormatError("Write error!");
        ThrowIfCanceled(range);
        QByteArray exif, xmp;
        // The Exif choice governs both chunks: without it neither EXIF nor XMP is written.
        if ((options->choices & Feature::Exif) && options->metadata) {
            QString errors;
            BuildExifChunk(withSavedSize(options->metadata, plane), exif, errors, ExifFromStd);
            // Rows that could not be written do not stop the save.
            SetLastError(GetLastError() + errors);
            xmp = xmpPacketOf(options->metadata);
        }
        ThrowIfCanceled(range);
        QByteArray icc;
        if (withProfile) {
            QBuffer buffer(&icc);
            buffer.open(QIODevice::WriteOnly);
            // A profile that cannot be written is left out and the save goes on; clearing removes
            // any bytes already put into icc.
            if (!plane.profile()->save(buffer))
                icc.clear();
        }
        ThrowIfCanceled(range);
        setChunk(mux.get(), "EXIF", exif);
        ThrowIfCanceled(range);
        setChunk(mux.get(), "XMP ", xmp);
        ThrowIfCanceled(range);
        setChunk(mux.get(), "ICCP", icc);
        ThrowIfCanceled(range);
        Assembled assembled;
        if (WebPMuxAssemble(mux.get(), &assembled.data) != WEBP_MUX_OK) {
            qCDebug(lcFileFormat, "writtenBytes <=0");
            ThrowFileFormatError("Write error!");
        }
        ThrowIfCanceled(range);
        const qint64 size = qint64(assembled.data.size);
        const bool whole =
            options->device->write(reinterpret_cast<const char*>(assembled.data.bytes), size) == size;
        if (!whole)
            ThrowFileFormatError("Write error!");
        ThrowIfCanceled(range);
    });
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
