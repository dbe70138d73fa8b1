/*
 * Holds the two tag dictionaries and the helpers for reading entry values. ExifTagTable::find
 * looks up a tag by binary search and so needs sorted rows. ExifElementSize gives the byte length
 * from which the parser works out where a value lies, and ExifElementList evens out the shapes a
 * value may have. Main and GPS rows are kept apart because the same number means different things
 * in them: 0x0001 is InteroperabilityIndex in one and GPSLatitudeRef in the other.
 */
#include "formats/webp/detail/ExifChunkTags.h"

#include <QStringList>

#include <algorithm>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

// Rows in rising tag order with no number twice; one out of order can make find() miss it or its
// neighbours. The columns are tag, node name, type, directory and whether the value is a document
// property. The parser uses the tag, the name and the last column. It takes the type from the
// file's entry, so an ImageWidth stored as SHORT is read as such although the row says LONG. The
// names become node names in the metadata tree, so renaming a row changes where its value is
// found.
const ExifTagRow kMainRows[] = {
    {0x0001, "InteroperabilityIndex", ExifType::ASCII, ExifDirectory::Exif, false},
    {0x0002, "InteroperabilityVersion", ExifType::UNDEFINED, ExifDirectory::Exif, false},
    {0x0100, "ImageWidth", ExifType::LONG, ExifDirectory::Ifd0, true},
    {0x0101, "ImageLength", ExifType::LONG, ExifDirectory::Ifd0, true},
    {0x0102, "BitsPerSample", ExifType::SHORT, ExifDirectory::Ifd0, false},
    {0x0103, "Compression", ExifType::SHORT, ExifDirectory::Ifd0, false},
    {0x0106, "PhotometricInterpretation", ExifType::SHORT, ExifDirectory::Ifd0, false},
    {0x010E, "ImageDescription", ExifType::ASCII, ExifDirectory::Ifd0, true},
    {0x010F, "Make", ExifType::ASCII, ExifDirectory::Ifd0, true},
    {0x0110, "Model", ExifType::ASCII, ExifDirectory::Ifd0, true},
    {0x0111, "StripOffsets", ExifType::LONG, ExifDirectory::Ifd0, false},
    {0x0112, "Orientation", ExifType::SHORT, ExifDirectory::Ifd0, false},
    {0x0115, "SamplesPerPixel", ExifType::SHORT, ExifDirectory::Ifd0, false},
    {0x0116, "RowsPerStrip", ExifType::LONG, ExifDirectory::Ifd0, false},
    {0x0117, "StripByteCounts", ExifType::LONG, ExifDirectory::Ifd0, false},
    {0x011A, "XResolution", ExifType::RATIONAL, ExifDirectory::Ifd0, true},
    {0x011B, "YResolution", ExifType::RATIONAL, ExifDirectory::Ifd0, true},
    {0x011C, "PlanarConfiguration", ExifType::SHORT, ExifDirectory::Ifd0, false},
    {0x011D, "PageName", ExifType::ASCII, ExifDirectory::Exif, false},
    {0x011E, "XPosition", ExifType::RATIONAL, ExifDirectory::Exif, false},
    {0x011F, "YPosition", ExifType::RATIONAL, ExifDirectory::Exif, false},
    {0x0122, "GrayResponseUnit", ExifType::SHORT, ExifDirectory::Exif, false},
    {0x0123, "GrayResponseCurve", ExifType::SHORT, ExifDirectory::Exif, false},
    {0x0128, "ResolutionUnit", ExifType::SHORT, ExifDirectory::Ifd0, true},
    {0x012D, "TransferFunction", ExifType::SHORT, ExifDirectory::Ifd0, false},
    {0x0131, "Software", ExifType::ASCII, ExifDirectory::Ifd0, true},
    {0x0132, "DateTime", ExifType::ASCII, ExifDirectory::Ifd0, true},
    {0x013B, "Artist", ExifType::ASCII, ExifDirectory::Ifd0, true},
    {0x013E, "WhitePoint", ExifType::RATIONAL, ExifDirectory::Ifd0, false},
    {0x013F, "PrimaryChromaticities", ExifType::RATIONAL, ExifDirectory::Ifd0, false},
    {0x0201, "JPEGInterchangeFormat", ExifType::LONG, ExifDirectory::Ifd0, false},
    {0x0202, "JPEGInterchangeFormatLength", ExifType::LONG, ExifDirectory::Ifd0, false},
    {0x0211, "YCbCrCoefficients", ExifType::RATIONAL, ExifDirectory::Ifd0, false},
    {0x0212, "YCbCrSubSampling", ExifType::SHORT, ExifDirectory::Ifd0, false},
    {0x0213, "YCbCrPositioning", ExifType::SHORT, ExifDirectory::Ifd0, false},
    {0x0214, "ReferenceBlackWhite", ExifType::RATIONAL, ExifDirectory::Ifd0, false},
    {0x4749, "ImageRating", ExifType::SSHORT, ExifDirectory::Exif, false},
    {0x8298, "Copyright", ExifType::ASCII, ExifDirectory::Ifd0, true},
    {0x829A, "ExposureTime", ExifType::RATIONAL, ExifDirectory::Exif, false},
    {0x829D, "FNumber", ExifType::RATIONAL, ExifDirectory::Exif, false},
    {0x8822, "ExposureProgram", ExifType::SHORT, ExifDirectory::Exif, false},
    {0x8824, "SpectralSensitivity", ExifType::ASCII, ExifDirectory::Exif, false},
    {0x8827, "PhotographicSensitivity", ExifType::SHORT, ExifDirectory::Exif, false},
    {0x8828, "OECF", ExifType::UNDEFINED, ExifDirectory::Exif, false},
    {0x8830, "SensitivityType", ExifType::SHORT, ExifDirectory::Exif, false},
    {0x8831, "StandardOutputSensitivity", ExifType::LONG, ExifDirectory::Exif, false},
    {0x8832, "RecommendedExposureIndex", ExifType::LONG, ExifDirectory::Exif, false},
    {0x8833, "ISOSpeed", ExifType::LONG, ExifDirectory::Exif, false},
    {0x8834, "ISOSpeedLatitudeyyy", ExifType::LONG, ExifDirectory::Exif, false},
    {0x8835, "ISOSpeedLatitudezzz", ExifType::LONG, ExifDirectory::Exif, false},
    {0x9000, "ExifVersion", ExifType::UNDEFINED, ExifDirectory::Exif, false},
    {0x9003, "DateTimeOriginal", ExifType::ASCII, ExifDirectory::Exif, true},
    {0x9004, "DateTimeDigitized", ExifType::ASCII, ExifDirectory::Exif, false},
    {0x9010, "OffsetTime", ExifType::ASCII, ExifDirectory::Exif, false},
    {0x9011, "OffsetTimeOriginal", ExifType::ASCII, ExifDirectory::Exif, false},
    {0x9012, "OffsetTimeDigitized", ExifType::ASCII, ExifDirectory::Exif, false},
    {0x9101, "ComponentsConfiguration", ExifType::UNDEFINED, ExifDirectory::Exif, false},
    {0x9102, "CompressedBitsPerPixel", ExifType::RATIONAL, ExifDirectory::Exif, false},
    {0x9201, "ShutterSpeedValue", ExifType::SRATIONAL, ExifDirectory::Exif, false},
    {0x9202, "ApertureValue", ExifType::RATIONAL, ExifDirectory::Exif, false},
    {0x9203, "BrightnessValue", ExifType::SRATIONAL, ExifDirectory::Exif, false},
    {0x9204, "ExposureBiasValue", ExifType::SRATIONAL, ExifDirectory::Exif, false},
    {0x9205, "MaxApertureValue", ExifType::RATIONAL, ExifDirectory::Exif, false},
    {0x9206, "SubjectDistance", ExifType::RATIONAL, ExifDirectory::Exif, false},
    {0x9207, "MeteringMode", ExifType::SHORT, ExifDirectory::Exif, false},
    {0x9208, "LightSource", ExifType::SHORT, ExifDirectory::Exif, false},
    {0x9209, "Flash", ExifType::SHORT, ExifDirectory::Exif, false},
    {0x920A, "FocalLength", ExifType::RATIONAL, ExifDirectory::Exif, false},
    {0x9214, "SubjectArea", ExifType::SHORT, ExifDirectory::Exif, false},
    {0x927C, "MakerNote", ExifType::UNDEFINED, ExifDirectory::Exif, false},
    {0x9286, "UserComment", ExifType::UNDEFINED, ExifDirectory::Exif, true},
    {0x9290, "SubSecTime", ExifType::ASCII, ExifDirectory::Exif, false},
    {0x9291, "SubSecTimeOriginal", ExifType::ASCII, ExifDirectory::Exif, false},
    {0x9292, "SubSecTimeDigitized", ExifType::ASCII, ExifDirectory::Exif, false},
    {0x9400, "Temperature", ExifType::SRATIONAL, ExifDirectory::Exif, false},
    {0x9401, "Humidity", ExifType::RATIONAL, ExifDirectory::Exif, false},
    {0x9402, "Pressure", ExifType::RATIONAL, ExifDirectory::Exif, false},
    {0x9403, "WaterDepth", ExifType::SRATIONAL, ExifDirectory::Exif, false},
    {0x9404, "Acceleration", ExifType::RATIONAL, ExifDirectory::Exif, false},
    {0x9405, "CameraElevationAngle", ExifType::SRATIONAL, ExifDirectory::Exif, false},
    {0xA000, "FlashpixVersion", ExifType::UNDEFINED, ExifDirectory::Exif, false},
    {0xA001, "ColorSpace", ExifType::SHORT, ExifDirectory::Exif, false},
    {0xA002, "PixelXDimension", ExifType::LONG, ExifDirectory::Exif, true},
    {0xA003, "PixelYDimension", ExifType::LONG, ExifDirectory::Exif, true},
    {0xA004, "RelatedSoundFile", ExifType::ASCII, ExifDirectory::Exif, false},
    {0xA20B, "FlashEnergy", ExifType::RATIONAL, ExifDirectory::Exif, false},
    {0xA20C, "SpatialFrequencyResponse", ExifType::UNDEFINED, ExifDirectory::Exif, false},
    {0xA20E, "FocalPlaneXResolution", ExifType::RATIONAL, ExifDirectory::Exif, false},
    {0xA20F, "FocalPlaneYResolution", ExifType::RATIONAL, ExifDirectory::Exif, false},
    {0xA210, "FocalPlaneResolutionUnit", ExifType::SHORT, ExifDirectory::Exif, false},
    {0xA214, "SubjectLocation", ExifType::SHORT, ExifDirectory::Exif, false},
    {0xA215, "ExposureIndex", ExifType::RATIONAL, ExifDirectory::Exif, false},
    {0xA217, "SensingMethod", ExifType::SHORT, ExifDirectory::Exif, false},
    {0xA300, "FileSource", ExifType::UNDEFINED, ExifDirectory::Exif, false},
    {0xA301, "SceneType", ExifType::UNDEFINED, ExifDirectory::Exif, false},
    {0xA302, "CFAPattern", ExifType::UNDEFINED, ExifDirectory::Exif, false},
    {0xA401, "CustomRendered", ExifType::SHORT, ExifDirectory::Exif, false},
    {0xA402, "ExposureMode", ExifType::SHORT, ExifDirectory::Exif, false},
    {0xA403, "WhiteBalance", ExifType::SHORT, ExifDirectory::Exif, false},
    {0xA404, "DigitalZoomRatio", ExifType::RATIONAL, ExifDirectory::Exif, false},
    {0xA405, "FocalLengthIn35mmFilm", ExifType::SHORT, ExifDirectory::Exif, false},
    {0xA406, "SceneCaptureType", ExifType::SHORT, ExifDirectory::Exif, false},
    {0xA407, "GainControl", ExifType::RATIONAL, ExifDirectory::Exif, false},
    {0xA408, "Contrast", ExifType::SHORT, ExifDirectory::Exif, false},
    {0xA409, "Saturation", ExifType::SHORT, ExifDirectory::Exif, false},
    {0xA40A, "Sharpness", ExifType::SHORT, ExifDirectory::Exif, false},
    {0xA40B, "DeviceSettingDescription", ExifType::UNDEFINED, ExifDirectory::Exif, false},
    {0xA40C, "SubjectDistanceRange", ExifType::SHORT, ExifDirectory::Exif, false},
    {0xA420, "ImageUniqueID", ExifType::ASCII, ExifDirectory::Exif, false},
    {0xA430, "CameraOwnerName", ExifType::ASCII, ExifDirectory::Exif, false},
    {0xA431, "BodySerialNumber", ExifType::ASCII, ExifDirectory::Exif, false},
    {0xA432, "LensSpecification", ExifType::RATIONAL, ExifDirectory::Exif, false},
    {0xA433, "LensMake", ExifType::ASCII, ExifDirectory::Exif, false},
    {0xA434, "LensModel", ExifType::ASCII, ExifDirectory::Exif, false},
    {0xA435, "LensSerialNumber", ExifType::ASCII, ExifDirectory::Exif, false},
    {0xA500, "Gamma", ExifType::RATIONAL, ExifDirectory::Exif, false},
};

// The GPS directory's own numbering. The rows run from 0x0000 to 0x001E without a gap, but find()
// searches by tag and does not index by it, so a gap would do no harm while a wrong order would.
// No row is marked as a document property; the parser's leaf() files these values under "GPS"
// without mirroring them into "STD". A tag past the end, such as 0x001F, is stored as "tag:001f".
const ExifTagRow kGpsRows[] = {
    {0x0000, "GPSVersionID", ExifType::BYTE, ExifDirectory::Gps, false},
    {0x0001, "GPSLatitudeRef", ExifType::ASCII, ExifDirectory::Gps, false},
    {0x0002, "GPSLatitude", ExifType::RATIONAL, ExifDirectory::Gps, false},
    {0x0003, "GPSLongitudeRef", ExifType::ASCII, ExifDirectory::Gps, false},
    {0x0004, "GPSLongitude", ExifType::RATIONAL, ExifDirectory::Gps, false},
    {0x0005, "GPSAltitudeRef", ExifType::BYTE, ExifDirectory::Gps, false},
    {0x0006, "GPSAltitude", ExifType::RATIONAL, ExifDirectory::Gps, false},
    {0x0007, "GPSTimeStamp", ExifType::RATIONAL, ExifDirectory::Gps, false},
    {0x0008, "GPSSatellites", ExifType::ASCII, ExifDirectory::Gps, false},
    {0x0009, "GPSStatus", ExifType::ASCII, ExifDirectory::Gps, false},
    {0x000A, "GPSMeasureMode", ExifType::ASCII, ExifDirectory::Gps, false},
    {0x000B, "GPSDOP", ExifType::RATIONAL, ExifDirectory::Gps, false},
    {0x000C, "GPSSpeedRef", ExifType::ASCII, ExifDirectory::Gps, false},
    {0x000D, "GPSSpeed", ExifType::RATIONAL, ExifDirectory::Gps, false},
    {0x000E, "GPSTrackRef", ExifType::ASCII, ExifDirectory::Gps, false},
    {0x000F, "GPSTrack", ExifType::RATIONAL, ExifDirectory::Gps, false},
    {0x0010, "GPSImgDirectionRef", ExifType::ASCII, ExifDirectory::Gps, false},
    {0x0011, "GPSImgDirection", ExifType::RATIONAL, ExifDirectory::Gps, false},
    {0x0012, "GPSMapDatum", ExifType::ASCII, ExifDirectory::Gps, false},
    {0x0013, "GPSDestLatitudeRef", ExifType::ASCII, ExifDirectory::Gps, false},
    {0x0014, "GPSDestLatitude", ExifType::RATIONAL, ExifDirectory::Gps, false},
    {0x0015, "GPSDestLongitudeRef", ExifType::ASCII, ExifDirectory::Gps, false},
    {0x0016, "GPSDestLongitude", ExifType::RATIONAL, ExifDirectory::Gps, false},
    {0x0017, "GPSDestBearingRef", ExifType::ASCII, ExifDirectory::Gps, false},
    {0x0018, "GPSDestBearing", ExifType::RATIONAL, ExifDirectory::Gps, false},
    {0x0019, "GPSDestDistanceRef", ExifType::ASCII, ExifDirectory::Gps, false},
    {0x001A, "GPSDestDistance", ExifType::RATIONAL, ExifDirectory::Gps, false},
    {0x001B, "GPSProcessingMethod", ExifType::UNDEFINED, ExifDirectory::Gps, false},
    {0x001C, "GPSAreaInformation", ExifType::UNDEFINED, ExifDirectory::Gps, false},
    {0x001D, "GPSDateStamp", ExifType::ASCII, ExifDirectory::Gps, false},
    {0x001E, "GPSDifferential", ExifType::SHORT, ExifDirectory::Gps, false},
};

}  // namespace

// The count comes from the array, so a new row is picked up without a second edit. A const at
// namespace scope is private to its file unless first declared extern, so the header's declaration
// is what lets the parser use this object.
const ExifTagTable ExifChunkTags = {kMainRows, int(sizeof kMainRows / sizeof kMainRows[0])};
// A separate table, so that GPS tag 0x0002 is not answered with InteroperabilityVersion.
const ExifTagTable ExifChunkGpsTags = {kGpsRows, int(sizeof kGpsRows / sizeof kGpsRows[0])};

// Gives the row of `tag`, or nullptr when the table has none. The pointer leads into the static
// rows, so it stays valid for the whole run and must not be freed. Callers test it unless the row
// is known to exist, as the parser does for the ISO and flash tags.
const ExifTagRow* ExifTagTable::find(quint16 tag) const
{
    const ExifTagRow* end = rows + count;
    // lower_bound gives the first row whose tag is not below `tag`, which need not be a match:
    // 0x0104 lands on 0x0106 in the main table.
    const ExifTagRow* it = std::lower_bound(rows, end, tag, [](const ExifTagRow& r, quint16 t) { return r.tag < t; });
    // The end test comes first because a tag above the last row, such as 0xA501, yields `end`,
    // which must not be dereferenced.
    return it != end && it->tag == tag ? it : nullptr;
}

// Takes the raw type from the file, which may be any 16-bit number. ExifBlock::value multiplies
// the result by the count to decide whether the value sits in the entry and how far it reaches, so
// a wrong size would misplace the read. Type 5 with a count of 3 makes 24 bytes, found through the
// offset.
int ExifElementSize(quint16 type)
{
    // Indexed by the type code itself; slot 0 is a filler that keeps the other codes in line.
    static const int sizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    // Codes 0 to 12 are in the array; 13 and above give 0, which the parser treats as an unknown
    // type.
    return type < sizeof sizes / sizeof sizes[0] ? sizes[type] : 0;
}

// Lets callers treat one value and several alike. A list comes back as it is, a string is cut at
// spaces, and other values become a list of one. storeIso can thus ask for a first and a second
// element however the value was held.
QVariantList ExifElementList(const QVariant& value)
{
    if (value.type() == QVariant::List)
        return value.toList();
    if (value.type() == QVariant::String) {
        QVariantList list;
        // Empty parts are skipped, so "100 200" gives two parts even with extra spaces, and an
        // empty string gives an empty list: callers check the size before taking element 0. The
        // parts stay strings, and converting them is left to the caller.
        for (const QString& part : value.toString().split(QLatin1Char(' '), Qt::SkipEmptyParts))
            list.append(part);
        return list;
    }
    // A null value is wrapped too, so the list has one element here; a byte array is kept whole.
    return QVariantList{value};
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
