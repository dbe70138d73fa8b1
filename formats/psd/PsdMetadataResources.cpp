/*
 * Builds the metadata blocks of a PSD file as byte arrays: an Exif stream, an IPTC block, an XMP
 * packet and a list of guides. The functions share no state and can be called in any order; each
 * reads the document's metadata sections and returns an empty array when there is no metadata at
 * all. Exif and IPTC go through the TIFF-style tag writer, the XMP packet is passed on as stored,
 * and the guides are parsed from text and packed here.
 */
#include "formats/psd/detail/PsdMetadataResources.h"

#include "cmm/engine/Profile.h"
#include "document/metadata/MetaInfoTree.h"
#include "formats/framework/SoftwareText.h"
#include "formats/framework/TagsFileStruct.h"
#include "formats/psd/detail/PsdBytes.h"

#include <QDateTime>
#include <QStringList>

#include <cmath>
#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

void set(const ContainerNode::ptr_t& ifd, const char* name, const QVariant& value)
{
    ifd->SetDataNode(DataNode::CreateWithValue(name, value));
}

// A missing section reads as an empty value, so callers only test for emptiness. Characters
// outside ASCII go through the system's locale encoding.
QByteArray text(const MetaDataSection::ptr_t& std, const char* key)
{
    return std ? std->GetValue(key).toString().toLocal8Bit() : QByteArray();
}

}  // namespace

// IFD0 is the root of the tag tree. In it and in EXIF, the stored tags are copied first, then the
// fields that describe the image being written are set from the plane and the arguments.
QByteArray PsdExifResource(const MetaData::ptr_t& metadata, const DataStorage::PixelPlane& plane, int colorMode,
                           double xResolution, double yResolution, int resolutionUnit)
{
    if (!metadata)
        return QByteArray();
    const MetaDataSection::ptr_t& std = metadata->GetSection("/STD");
    const ContainerNode::ptr_t ifd0 = ContainerNode::Create("IFD0");
    MetaInfoFromDocument(ifd0, metadata->GetSection("/TMP/IFD0").get());
    for (const char* key : {"Make", "Model"})
        if (!text(std, key).isEmpty())
            set(ifd0, key, text(std, key));
    set(ifd0, "Orientation", 1);
    set(ifd0, "Software", QByteArray(SoftwareText()));
    set(ifd0, "DateTime", QDateTime::currentDateTime());
    set(ifd0, "XResolution", xResolution);
    set(ifd0, "YResolution", yResolution);
    set(ifd0, "ResolutionUnit", quint32(resolutionUnit));
    if (!text(std, "Author").isEmpty())
        set(ifd0, "Artist", text(std, "Author"));
    if (!text(std, "Copyright").isEmpty())
        set(ifd0, "Copyright", text(std, "Copyright"));
    const ContainerNode::ptr_t exif = ContainerNode::Create("EXIF");
    MetaInfoFromDocument(exif, metadata->GetSection("/EXIF").get());
    set(exif, "ExifVersion", QByteArray("0230"));
    set(exif, "PixelXDimension", quint32(plane.width()));
    set(exif, "PixelYDimension", quint32(plane.height()));
    // Exif uses 1 for sRGB and 0xFFFF for uncalibrated. The colour mode decides only when the
    // plane has no profile: mode 3 gives 1 then, but 0xFFFF with a profile whose description does
    // not start with "sRGB".
    int colorSpace = colorMode == 3 ? 1 : 0xFFFF;
    if (plane.profile())
        colorSpace = plane.profile()->description().startsWith(QLatin1String("sRGB")) ? 1 : 0xFFFF;
    set(exif, "ColorSpace", colorSpace);
    const QDateTime created = std ? std->GetValue("CreationDate").toDateTime() : QDateTime();
    // A missing or unparsable creation date is invalid, and no original date is set from it.
    if (created.isValid())
        set(exif, "DateTimeOriginal", created);
    ifd0->SetChild(exif);
    const ContainerNode::ptr_t gps = ContainerNode::Create("GPS");
    MetaInfoFromDocument(gps, metadata->GetSection("GPS").get());
    ifd0->SetChild(gps);

    return TagsFileStruct::WriteExifStream(ifd0, BaseReadWrite::BigEndianMark);
}

QByteArray PsdIptcResource(const MetaData::ptr_t& metadata)
{
    return metadata ? TagsFileStruct::WriteIptc(metadata) : QByteArray();
}

QByteArray PsdXmpResource(const MetaData::ptr_t& metadata)
{
    if (!metadata)
        return QByteArray();
    const MetaDataSection::ptr_t& xmp = metadata->GetSection("XMP");
    return xmp ? xmp->GetValue("XMLPacket").toByteArray() : QByteArray();
}

// Horizontal guides (angle 0 or 180) by their y, then vertical ones (90) by their x, in 1/32 px.
QByteArray PsdGuidesResource(const MetaData::ptr_t& metadata)
{
    const MetaDataSection::ptr_t& own = metadata ? metadata->GetSection("/ORVEX") : MetaDataSection::NullHolder();
    if (!own)
        return QByteArray();
    std::vector<double> horizontal, vertical;
    // Guides are stored as "x:y:angle" entries separated by semicolons. A malformed entry is
    // skipped alone; the rest are still read.
    for (const QString& part : own->GetValue("Guidelines").toString().split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList v = part.split(QLatin1Char(':'));
        bool okX = false, okY = false, okA = false;
        if (v.size() != 3)
            continue;
        const double x = v[0].toDouble(&okX), y = v[1].toDouble(&okY);
        double angle = v[2].toDouble(&okA);
        if (!okX || !okY || !okA || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(angle))
            continue;
        angle = std::fmod(angle, 360.0);  // a huge angle would never come down 360 at a time
        // fmod leaves a value between -360 and 360, so one turn at most brings it into -180 to
        // 180: 270 becomes -90, whose absolute value 90 marks a vertical guide.
        while (angle < -180)
            angle += 360;
        while (angle > 180)
            angle -= 360;
        const double a = std::fabs(angle);
        // Rounds to six significant digits, so 12.3456789 becomes 12.3457.
        const auto sixDigits = [](double p) { return QString::number(p, 'g', 6).toDouble(); };
        // The resource holds 32-bit counts of 1/32 pixel; a guide beyond them has no place in it.
        const auto fits = [](double p) { return std::fabs(p * 32) < 2147483647.0; };
        // The range test uses the rounded position, the one stored, so the later cast to 32 bits
        // cannot overflow. Slanted guides match neither branch and are dropped.
        if ((a < 1e-6 || std::fabs(a - 180) < 1e-6) && fits(sixDigits(y)))
            horizontal.push_back(sixDigits(y));
        else if (std::fabs(a - 90) < 1e-6 && fits(sixDigits(x)))
            vertical.push_back(sixDigits(x));
    }
    if (horizontal.empty() && vertical.empty())
        return QByteArray();
    QByteArray b;
    AppendU32(b, 1);
    AppendU32(b, 576);
    AppendU32(b, 576);
    // The count must equal the entries written below, each a position and a direction byte, 1 for
    // horizontal and 0 for vertical.
    AppendU32(b, quint32(horizontal.size() + vertical.size()));
    for (double p : horizontal) {
        // The cast drops the fraction: 10.7 * 32 = 342.4 is stored as 342. Going through qint32
        // keeps negative positions defined, as two's complement: -1.5 becomes -48, or 0xFFFFFFD0.
        AppendU32(b, quint32(qint32(p * 32)));
        b.append(char(1));
    }
    for (double p : vertical) {
        AppendU32(b, quint32(qint32(p * 32)));
        b.append(char(0));
    }
    return b;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
