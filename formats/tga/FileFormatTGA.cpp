/*
 * Loads, inspects and saves TGA images for the format framework, leaving the byte layout to
 * TgaFileStruct. The four reading methods start with CheckFormat, then build a TgaFileStruct on
 * the device and call ReadHeader before anything else, because later steps depend on the header's
 * fields. Errors thrown while parsing or writing stay within Guarded, whose result decides what
 * the caller gets. Save runs the other way: it derives the header fields from the plane and the
 * options, then writes header, rows and footer in file order.
 */
#include "formats/tga/FileFormatTGA.h"

#include "formats/framework/FileFormatError.h"
#include "formats/framework/FileSaveOptionsBase.h"
#include "formats/framework/PreviewDecoding.h"
#include "formats/tga/FileSaveOptionsTGA.h"
#include "formats/tga/detail/TgaFileStruct.h"
#include "storage/ChannelId.h"

#include <QCoreApplication>
#include <QFileDevice>
#include <QIODevice>

namespace Orvex {
namespace Document {
namespace FileFormat {

using namespace DataStorage;

// The mask drops bits 0 and 13 before the comparison, so they don't affect the choice: 0x2002, the
// grey mask used when decoding, reduces to 0x0002 and counts as grey. Any other set, even an empty
// one, gets 0x201C.
unsigned FileFormatTGA::GetNearestChannels(unsigned channelSet) const
{
    return (channelSet & 0x1FFEu) == (1u << ChannelIds::Gray) ? 0x2u : 0x201Cu;
}

namespace {

// TGA has no signature, but its second byte, the colour-map type, is 0 or 1 in every TGA file,
// and never in the signatures of the other formats (PNG, JPEG, BMP, TIFF, RIFF). A file named
// .tga that fails this is some other image: refusing it lets the next format read it, instead of
// stopping the search with an error about a header that was never a TGA header.
bool MayBeTga(QIODevice* device)
{
    // A sequential device can't be rewound, so its bytes are left unread and the suffix alone
    // decides.
    if (device->isSequential())
        return true;
    const qint64 back = device->pos();
    char head[2];
    const bool read = device->seek(0) && device->read(head, 2) == 2;
    // The position is restored even when the read failed, so the check leaves the device where it
    // was. A file shorter than two bytes is refused.
    device->seek(back);
    return read && quint8(head[1]) <= 1;
}

}  // namespace

// A file is taken by its suffix, unless its header cannot be a TGA header.
bool FileFormatTGA::CheckFormat(QIODevice* device)
{
    // Opening comes first because MayBeTga needs a readable device. A device that isn't a
    // QFileDevice, such as a memory buffer, has no file name to test and is refused.
    if (!OpenForReading(device))
        return false;
    const auto* file = qobject_cast<const QFileDevice*>(device);
    if (file && file->fileName().endsWith(QLatin1String(".tga"), Qt::CaseInsensitive) && MayBeTga(device))
        return true;
    SetLastError(QCoreApplication::translate("FileFormat", "Bad File Format"));
    return false;
}

bool FileFormatTGA::GetImageInfo(QIODevice* device, ImageInfo* info)
{
    if (!CheckFormat(device))
        return false;
    return Guarded(nullptr, nullptr, [&] {
        TgaFileStruct tga(device);
        tga.ReadHeader();
        // A null info still has the header read, so the result tells whether it could be parsed.
        if (!info)
            return;
        info->width = tga.width;
        info->height = tga.height;
        info->bitsPerSample = 8;
        info->channelCount = tga.PixelBytes();
        info->colorModel = tga.colorModel;
    });
}

QList<QSize> FileFormatTGA::GetThumbnailSizes(QIODevice* device)
{
    QList<QSize> sizes;
    if (!CheckFormat(device))
        return sizes;
    Guarded(nullptr, nullptr, [&] {
        TgaFileStruct tga(device);
        tga.ReadHeader();
        // Reached only once the header has been read, so a failure leaves the list empty.
        sizes << QSize(tga.width, tga.height);
    });
    return sizes;
}

bool FileFormatTGA::LoadPlane(QIODevice* device, PixelPlane& plane, ProfilePtr& profile, MetaData::ptr_t& metadata,
                              QImage* preview, ProgressData* progress)
{
    if (!CheckFormat(device))
        return false;
    return Guarded("FileFormatTGA", "LoadPlane", [&] {
        TgaFileStruct tga(device);
        tga.ReadHeader();
        tga.ReadFooter();
        // Colour-mapped images count as RGB, since their rows are expanded through the map to red,
        // green, blue and alpha.
        const int model = tga.colorModel == 1 && !tga.Mapped() ? 1 : 2;
        SetFileHint(metadata, "FileFormat", QStringLiteral("TGA"));
        if (MatchBuiltinProfile(profile, model))
            SetFileHint(metadata, "MissingProfile", true);
        // The first callback fills the image and its preview in one pass over the file; the second
        // decodes the full image alone, since factor 1 means no reduction.
        DecodeWithPreview(
            plane, profile, preview,
            [&](PixelPlane& p, PixelPlane& small) { tga.ReadRows(p, small, 512, progress); },
            [&](PixelPlane& p) { tga.ReadReduced(p, 1, progress); });
    });
}

bool FileFormatTGA::LoadThumbnail(QIODevice* device, QImage* image, int maxSide, ProgressData* progress)
{
    if (!CheckFormat(device))
        return false;
    bool drawn = false;
    const bool ok = Guarded(nullptr, nullptr, [&] {
        TgaFileStruct tga(device);
        tga.ReadHeader();
        tga.ReadFooter();
        PixelPlane plane;
        tga.ReadReduced(plane, ReductionFactor(tga.width, tga.height, maxSide), progress);
        // Kept apart from Guarded's result: decoding may succeed while drawing fails, and both
        // must succeed.
        drawn = DrawThumbnail(image, plane, ProfilePtr(), maxSide);
    });
    return ok && drawn;
}

SaveOptionsPtr FileFormatTGA::CreateSaveOptions(int model, int, const ISize&, int used, int lost,
                                                const QString& settingsGroup)
{
    return SaveOptionsPtr(new FileSaveOptionsTGA(this, model, used, lost, settingsGroup, false));
}

SaveOptionsPtr FileFormatTGA::CreateSaveOptionsPage(int model, int, const ISize&, int used, int lost,
                                                    const QString& settingsGroup)
{
    return SaveOptionsPtr(new FileSaveOptionsTGA(this, model, used, lost, settingsGroup, true));
}

bool FileFormatTGA::Save(const SaveOptionsPtr& base, ProgressData* progress)
{
    auto* options = OptionsAs<FileSaveOptionsTGA>(base);
    if (!options || !options->device)
        return false;
    const PixelPlane& plane = options->plane;
    const unsigned colour = plane.channelMask(0x1FFEu);
    const bool grey = colour == (1u << ChannelIds::Gray);
    // 0x1C is the three RGB bits without alpha; transparency is judged separately below.
    if (!grey && colour != 0x1Cu) {
        SetLastError(QCoreApplication::translate("FileFormat", "Unsupported color space!"));
        return false;
    }
    return Guarded("FileFormatTGA", "Save", [&] {
        const int W = plane.width(), H = plane.height();
        // Width and height are 16-bit header fields, so 65535 is the largest value they hold. The
        // check precedes the first write, so a refused image leaves the device without a partial
        // header.
        if (W < 1 || H < 1 || W > 65535 || H > 65535)
            ThrowFileFormatError("Unsupported image size!");
        // Alpha is written only if the user keeps it and the plane has it.
        const bool alpha = (options->Kept() & Feature::Transparency) && plane.hasChannel(ChannelIds::Alpha);
        TgaFileStruct tga(options->device);
        tga.colorModel = grey ? 1 : 2;
        // Plain types are 2 for RGB and 3 for grey; adding 8 marks run-length coding, giving 10
        // and 11.
        tga.imageType = quint8((grey ? 3 : 2) + (options->compress ? 8 : 0));
        tga.fromTop = options->flipped;
        tga.width = W;
        tga.height = H;
        tga.yOrigin = options->flipped ? H : 0;
        // Packing applies only to RGB without alpha. Grey with alpha also takes 16 bits, and
        // WriteRows tells the two apart by colorModel.
        tga.pixelDepth = quint8(grey ? (alpha ? 16 : 8) : alpha ? 32 : options->packed ? 16 : 24);
        // The low bits give the number of alpha bits per pixel, and 0x20 says the top row comes
        // first; it must agree with fromTop, which sets the order WriteRows uses.
        tga.descriptor = quint8((alpha ? 8 : 0) | (options->flipped ? 0x20 : 0));
        tga.WriteHeader();
        tga.WriteRows(plane, progress);
        tga.WriteFooter();
    });
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
