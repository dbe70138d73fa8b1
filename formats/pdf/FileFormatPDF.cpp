/*
 * Recognises PDF files by their signature and saves an image as a single page; loading is refused.
 * The two option factories build the same FileSaveOptionsPDF and differ only in whether it makes
 * its page. Save takes the plane, metadata and device from those options and drives PDF::Writer
 * from SetInfo to Finish.
 */
#include "formats/pdf/FileFormatPDF.h"

#include "formats/framework/FileSaveOptionsBase.h"
#include "formats/framework/FormatSettings.h"
#include "formats/pdf/FileSaveOptionsPDF.h"
#include "formats/pdf/detail/PdfWriter.h"
#include "storage/ChannelId.h"

#include <QCoreApplication>
#include <QIODevice>

namespace Orvex {
namespace Document {
namespace FileFormat {

using namespace DataStorage;

unsigned FileFormatPDF::GetNearestChannels(unsigned channelSet) const
{
    // Bit 0 and the bits from 13 up do not affect the choice, so 0x21E0 is matched as 0x1E0. The
    // rest must match exactly; a mixed or empty colour set falls through to 0x201C.
    const unsigned colour = channelSet & 0x1FFEu;
    if (colour == (1u << ChannelIds::Gray))
        return 0x2002u;
    if (colour == 0x1E0u)
        return 0x1E0u;
    return 0x201Cu;
}

bool FileFormatPDF::CheckFormat(QIODevice* device)
{
    if (!OpenForReading(device))
        return false;
    // The signature must stand at the very start. A file shorter than five bytes gives a shorter
    // peek and fails the comparison, and peeking leaves the position at 0.
    if (device->seek(0) && device->peek(5) == "%PDF-")
        return true;
    SetLastError(QCoreApplication::translate("FileFormat", "Bad File Format"));
    return false;
}

bool FileFormatPDF::LoadPlane(QIODevice*, PixelPlane&, ProfilePtr&, MetaData::ptr_t&, QImage*, ProgressData*)
{
    SetLastError(QStringLiteral("Unsupported loading"));
    return false;
}

SaveOptionsPtr FileFormatPDF::CreateSaveOptions(int, int sampleType, const ISize&, int used, int lost,
                                                const QString& settingsGroup)
{
    return SaveOptionsPtr(new FileSaveOptionsPDF(this, sampleType, used, lost, settingsGroup, false));
}

SaveOptionsPtr FileFormatPDF::CreateSaveOptionsPage(int, int sampleType, const ISize&, int used, int lost,
                                                    const QString& settingsGroup)
{
    return SaveOptionsPtr(new FileSaveOptionsPDF(this, sampleType, used, lost, settingsGroup, true));
}

// Null metadata, a missing value, or an XResolution that is not a positive number keeps the screen
// resolution.
double FileFormatPDF::PageResolution(const MetaData::ptr_t& metadata)
{
    double resolution = screenResolution();
    if (!metadata)
        return resolution;
    const MetaDataSection::ptr_t& std = metadata->GetSection("/STD");
    if (std && std->HasValue("XResolution") && std->HasValue("ResolutionUnit")) {
        bool ok = false;
        const double x = std->GetValue("XResolution").toDouble(&ok);
        // Unit 3 is per centimetre, so 100 becomes 254 per inch; other units except 1 are taken as
        // per inch.
        const int unit = std->GetValue("ResolutionUnit").toInt();
        // Unit 1 (TIFF and EXIF: no absolute unit) makes the numbers an aspect ratio: a unitless
        // 1 per pixel was a page of an inch for every pixel.
        if (ok && x > 0 && unit != 1)
            resolution = unit == 3 ? x * 2.54 : x;
    }
    return resolution;
}

bool FileFormatPDF::Save(const SaveOptionsPtr& base, ProgressData*)
{
    auto* options = OptionsAs<FileSaveOptionsPDF>(base);
    if (!options || !options->device)
        return false;
    // The lambda returns nothing, so the result depends on whether Guarded sees it finish or
    // throw. Finish comes last, after the page has been closed.
    return Guarded("FileFormatPDF", "Save", [&] {
        const PixelPlane& plane = options->plane;
        PDF::Writer writer(options->device);
        writer.SetInfo(options->metadata);
        writer.BeginPage(plane.size());
        writer.SetPageResolution(PageResolution(options->metadata));
        writer.DrawImage(plane, IPoint(0, 0));
        writer.EndPage();
        writer.Finish();
    });
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
