/*
 * Reads and writes an OpenDocument image package, a zip whose content.xml points at one PNG entry;
 * the pixel work is left to FileFormatPNG. Loading, image info and thumbnails go through
 * withImage, which checks the package type, finds the entry's name in content.xml and lends the
 * opened entry to a callback. Save packs a fixed content.xml, the PNG and the mimetype entry, and
 * for the image it points the caller's options at the zip entry for a while, so the options'
 * device must be put back afterwards.
 */
#include "formats/odi/FileFormatODI.h"

#include "formats/framework/FileFormatError.h"
#include "formats/framework/FileSaveOptionsBase.h"
#include "formats/framework/FormatLog.h"
#include "formats/odi/detail/ZipDevices.h"
#include "formats/png/FileFormatPNG.h"
#include "formats/png/FileSaveOptionsPNG.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QXmlStreamReader>

namespace Orvex {
namespace Document {
namespace FileFormat {

using namespace DataStorage;

namespace {

constexpr char kMimeType[] = "application/vnd.oasis.opendocument.image";
// The length of kMimeType without its terminating zero. Checking and saving both use it, so it has
// to change together with the string.
constexpr int kMimeSize = 40;
// ContentDocument spells this name out in its href; the two must stay equal, or a saved package
// would point at an entry it does not hold.
constexpr char kImageEntry[] = "Background.png";

bool writeEntry(zipFile zip, const char* name, int compression, const QByteArray& bytes)
{
    NewFileInZip entry(zip, name, compression);
    if (!entry.open(QIODevice::WriteOnly))
        return false;
    const bool ok = entry.write(bytes) == bytes.size();
    entry.close();
    return ok;
}

}  // namespace

// Only bits 1 to 12 decide. 0x2003 masks to 0x2 and gives 0x2002, while 0x2006 masks to 0x6 and
// gives 0x201C, as does an empty set.
unsigned FileFormatODI::GetNearestChannels(unsigned channelSet) const
{
    return (channelSet & 0x1FFEu) == 0x2u ? 0x2002u : 0x201Cu;
}

QByteArray FileFormatODI::ContentDocument()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<office:document-content office:version=\"1.2\"\n"
           " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\"\n"
           " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\"\n"
           " xmlns:xlink=\"http://www.w3.org/1999/xlink\">\n"
           "\t<office:body>\n"
           "\t\t<office:image>\n"
           "\t\t\t<draw:frame>\n"
           "\t\t\t\t<draw:image xlink:href=\"Background.png\"/>\n"
           "\t\t\t</draw:frame>\n"
           "\t\t</office:image>\n"
           "\t</office:body>\n"
           "</office:document-content>\n";
}

bool FileFormatODI::CheckFormat(QIODevice* device)
{
    if (!OpenForReading(device))
        return false;
    const QString bad = QCoreApplication::translate("FileFormat", "Bad File Format");
    // A zip is read from the directory at its end, so a device that cannot seek is refused before
    // the archive is opened.
    if (device->isSequential()) {
        SetLastError(bad);
        return false;
    }
    ZipArchive archive(device);
    const std::shared_ptr<QIODevice> mime = archive.openEntry("mimetype");
    // Only the first 40 bytes count: a line end after them is accepted.
    if (!mime || mime->read(kMimeSize) != QByteArray(kMimeType, kMimeSize)) {
        SetLastError(bad);
        return false;
    }
    return true;
}

// Follows the five nested element names down to draw:image and answers its href, or an empty name
// when there is none. Elements that do not match the next expected name are passed over, and
// parsing stops at the first href found.
QByteArray FileFormatODI::ImageEntryName(ZipArchive& archive)
{
    static const QString path[] = {QStringLiteral("office:document-content"), QStringLiteral("office:body"),
                                   QStringLiteral("office:image"), QStringLiteral("draw:frame"),
                                   QStringLiteral("draw:image")};
    const std::shared_ptr<QIODevice> content = archive.openEntry("content.xml");
    if (!content)
        return QByteArray();
    QXmlStreamReader xml(content.get());
    // Names are compared with their prefixes as written, so office:, draw: and xlink: must appear
    // literally.
    xml.setNamespaceProcessing(false);
    int i = 0;
    bool imageWithoutName = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType t = xml.readNext();
        // A damaged entry: the reader would ask its device again for ever.
        if (t == QXmlStreamReader::Invalid)
            return QByteArray();
        if (t == QXmlStreamReader::StartElement) {
            if (imageWithoutName)
                return QByteArray();
            if (i < 5 && xml.qualifiedName() == path[i]) {
                if (i == 4) {
                    const QString href = xml.attributes().value(QStringLiteral("xlink:href")).toString();
                    if (!href.isEmpty())
                        return href.toUtf8();
                    // Without an href the search is over: the next start or end tag returns the
                    // empty name.
                    imageWithoutName = true;
                }
                ++i;
            }
        } else if (t == QXmlStreamReader::EndElement) {
            // Closing the innermost matched element ends the search. With i at 4, the end of
            // draw:frame matches path[3], so a second frame is not tried.
            if (imageWithoutName || (i > 0 && xml.qualifiedName() == path[i - 1]))
                return QByteArray();
        }
    }
    return QByteArray();
}

// The entry lent to the callback is valid only during the call, because the archive behind it is
// local. The result is true only when nothing failed on the way and the callback itself answered
// true. With say false, a missing image gives false without setting a message here.
bool FileFormatODI::withImage(QIODevice* device, const char* operation, bool say,
                              const std::function<bool(QIODevice*)>& read)
{
    if (!CheckFormat(device))
        return false;
    bool answer = false;
    // Tells a missing image entry from a callback that failed, so that "Damaged file!" does not
    // replace the message the PNG reader left.
    bool found = false;
    const bool ok = Guarded(say ? "FileFormatODI" : nullptr, operation, [&] {
        ZipArchive archive(device);
        if (!archive.isOpen())
            ThrowFileFormatError("Not open zip file!");
        const QByteArray name = ImageEntryName(archive);
        const std::shared_ptr<QIODevice> image = name.isEmpty() ? nullptr : archive.openEntry(name);
        if (!image)
            return;
        found = true;
        answer = read(image.get());
        image->close();
    });
    // A package that names no readable image is damaged: a load says so.
    if (ok && !found && say)
        SetLastError(QCoreApplication::translate("FileFormat", "Damaged file!"));
    return ok && answer;
}

bool FileFormatODI::LoadPlane(QIODevice* device, PixelPlane& plane, ProfilePtr& profile, MetaData::ptr_t& metadata,
                              QImage* preview, ProgressData* progress)
{
    return withImage(device, "LoadPlane", true, [&](QIODevice* image) {
        FileFormatPNG png;
        const bool loaded = png.LoadPlane(image, plane, profile, metadata, preview, progress);
        // The PNG reader is a local object, so its message has to be copied before it goes away.
        if (!loaded)
            SetLastError(png.GetLastError());
        return loaded;
    });
}

bool FileFormatODI::LoadMetaInfo(QIODevice* device, MetaData::ptr_t& metadata)
{
    if (!metadata)
        return false;
    return withImage(device, "LoadMetaInfo", false,
                     [&](QIODevice* image) { return FileFormatPNG().LoadMetaInfo(image, metadata); });
}

bool FileFormatODI::GetImageInfo(QIODevice* device, ImageInfo* info)
{
    return withImage(device, "GetImageInfo", false,
                     [&](QIODevice* image) { return FileFormatPNG().GetImageInfo(image, info); });
}

// The callback's answer carries nothing here; any failure simply leaves the list empty.
QList<QSize> FileFormatODI::GetThumbnailSizes(QIODevice* device)
{
    QList<QSize> sizes;
    withImage(device, "GetThumbnailSizes", false, [&](QIODevice* image) {
        sizes = FileFormatPNG().GetThumbnailSizes(image);
        return true;
    });
    return sizes;
}

bool FileFormatODI::LoadThumbnail(QIODevice* device, QImage* image, int maxSide, ProgressData* progress)
{
    return withImage(device, "LoadThumbnail", false,
                     [&](QIODevice* entry) { return FileFormatPNG().LoadThumbnail(entry, image, maxSide, progress); });
}

// The options are of the PNG kind because Save requires that type and hands the same object on to
// FileFormatPNG. The page variant below differs only in the last argument.
SaveOptionsPtr FileFormatODI::CreateSaveOptions(int model, int sampleType, const ISize&, int used, int lost,
                                                const QString& settingsGroup)
{
    return SaveOptionsPtr(new FileSaveOptionsPNG(this, model, sampleType, used, lost, settingsGroup, false));
}

SaveOptionsPtr FileFormatODI::CreateSaveOptionsPage(int model, int sampleType, const ISize&, int used, int lost,
                                                    const QString& settingsGroup)
{
    return SaveOptionsPtr(new FileSaveOptionsPNG(this, model, sampleType, used, lost, settingsGroup, true));
}

bool FileFormatODI::Save(const SaveOptionsPtr& base, ProgressData* progress)
{
    auto* options = OptionsAs<FileSaveOptionsPNG>(base);
    if (!options || !options->device)
        return false;
    QIODevice* target = options->device;
    bool saved = false;
    const bool ok = Guarded("FileFormatODI", "Save", [&] {
        zlib_filefunc_def funcs = DeviceFileFuncs(target);
        zipFile zip = zipOpen2("device", APPEND_STATUS_CREATE, nullptr, &funcs);
        if (!zip)
            ThrowFileFormatError("File saving error");
        saved = writeEntry(zip, "content.xml", 1, ContentDocument());
        if (saved) {
            // The user's PNG choices (transparency, profile, compression) go with the image.
            NewFileInZip entry(zip, kImageEntry, 0);
            saved = entry.open(QIODevice::WriteOnly);
            if (saved) {
                FileFormatPNG png;
                // The PNG writer takes its target from the options, so they point at the zip entry
                // during this call and get the real device back before the entry is closed.
                options->device = &entry;
                saved = png.Save(base, progress);
                options->device = target;
                entry.close();
                if (!saved)
                    SetLastError(png.GetLastError());
            }
        }
        if (saved)
            saved = writeEntry(zip, "mimetype", 1, QByteArray(kMimeType, kMimeSize));
        // Runs after a failed write too, since closing also releases the zip handle.
        if (zipClose(zip, nullptr) != ZIP_OK)
            ThrowFileFormatError("File saving error");
        // A message copied from the PNG writer is kept; the general one serves failures that set
        // none.
        if (!saved && GetLastError().isEmpty())
            ThrowFileFormatError("Write error!");
    });
    // Repeats the restore for the case where an exception skipped the one above; otherwise the
    // caller's options would keep a pointer to an entry that no longer exists.
    options->device = target;
    return ok && saved;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
