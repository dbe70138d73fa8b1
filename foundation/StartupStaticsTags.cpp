// The metadata reader's tag tables: EXIF, GPS, TIFF, interoperability and the private tags.

#include "foundation/StartupStatics.h"

namespace Orvex {

namespace {

// Turns the literal rows into the structs the tables hold. A row is tag, type flags, count, name,
// in that order. Tags must fit in 16 bits, so 65535 is the highest usable number. The types are a
// bit mask, which lets a row join two flags with |. Nothing here checks for duplicate tags or
// sorts the rows: a table keeps the order in which it is written.
std::vector<TagsFileStruct> makeTable(std::initializer_list<std::tuple<quint16, quint32, quint32, const char*>> rows)
{
    std::vector<TagsFileStruct> table;
    // The number of rows is known, so the vector is allocated once and does not move while it is
    // filled.
    table.reserve(rows.size());
    // Rows are bound by reference to avoid copying the tuples. The braces fill the struct by
    // position, so the order here must follow the order of its fields. Names are read as Latin-1,
    // one byte to a character, so a UTF-8 literal with other characters would come out garbled.
    for (const auto& [tag, types, count, name] : rows)
        table.push_back({tag, types, count, QString::fromLatin1(name)});
    return table;
}

} // namespace

// Tags 61441 to 61453 (0xF001 to 0xF00D) and 61472 to 61482 (0xF020 to 0xF02A), with unused
// numbers between the two groups. All lie above 32767, in the range TIFF leaves to private use, so
// they do not collide with the numbers in the other tables here. Files already written carry the
// numbers, so renumbering a row would cut their data off from its name.
const std::vector<TagsFileStruct>& privateTagTable()
{
    // Single-value rows such as LayerId have count 1, the two blend ranges have 4 bytes each and
    // the two back colours 5 signed rationals each. Rows whose length depends on the data, such as
    // the Description text, have count 0.
    static const std::vector<TagsFileStruct> table = makeTable({
        {61441, TagAscii, 0, "Description"},
        {61442, TagUndefined, 0, "LayerName"},
        {61443, TagLong, 1, "LayerId"},
        {61444, TagLong, 1, "LayerOwnerId"},
        {61445, TagLong, 1, "LayerType"},
        {61446, TagLong, 1, "LayerState"},
        {61447, TagLong, 1, "LayerLocks"},
        {61448, TagLong, 1, "LayerBlendModeKey"},
        {61449, TagByte, 0, "LayerBlendChannels"},
        {61450, TagRational, 1, "LayerOpacity"},
        {61451, TagByte, 4, "LayerBlendSourceRange"},
        {61452, TagByte, 4, "LayerBlendDestinationRange"},
        {61453, TagLong, 1, "LayerSelected"},
        {61472, TagLong, 1, "ArtisticBackType"},
        {61473, TagRational, 1, "ArtisticTextureScale"},
        {61474, TagRational, 1, "ArtisticTextureRough"},
        {61475, TagRational, 1, "ArtisticColorOpacity"},
        {61476, TagRational, 1, "ArtisticColorTrans"},
        {61477, TagSRational, 5, "ArtisticBackColor1"},
        {61478, TagSRational, 5, "ArtisticBackColor2"},
        {61479, TagByte, 0, "ArtisticPaintColor"},
        {61480, TagByte, 0, "ArtisticPaintBump"},
        {61481, TagByte, 0, "ArtisticPaintDamp"},
        {61482, TagByte, 0, "ArtisticTextureBump"},
    });
    return table;
}

// Rows of the Exif directory, in ascending tag order. Text counts include the closing NUL:
// DateTimeOriginal has 20, which is 19 characters of "YYYY:MM:DD HH:MM:SS" plus one, and
// ImageUniqueID has 33 for 32 hexadecimal digits plus one. ExifVersion is four characters with no
// NUL, hence TagUndefined with count 4 and not TagAscii.
const std::vector<TagsFileStruct>& exifTagTable()
{
    // Signed rationals stand where a value can go below zero. ShutterSpeedValue is logarithmic, so
    // an exposure of 2 seconds is stored as -1, and ExposureBiasValue is negative for a darker
    // picture. InteroperabilityIFD joins TagLong and TagIfd because its value is the offset of
    // another directory, the one interopTagTable() describes.
    static const std::vector<TagsFileStruct> table = makeTable({
        {33434, TagRational, 1, "ExposureTime"},
        {33437, TagRational, 1, "FNumber"},
        {34850, TagShort, 1, "ExposureProgram"},
        {34852, TagAscii, 0, "SpectralSensitivity"},
        {34855, TagShort, 0, "ISOSpeedRatings"},
        {34856, TagUndefined, 0, "OECF"},
        {36864, TagUndefined, 4, "ExifVersion"},
        {36867, TagDateTime, 20, "DateTimeOriginal"},
        {36868, TagDateTime, 20, "DateTimeDigitized"},
        {37377, TagSRational, 1, "ShutterSpeedValue"},
        {37378, TagRational, 1, "ApertureValue"},
        {37379, TagSRational, 1, "BrightnessValue"},
        {37380, TagSRational, 1, "ExposureBiasValue"},
        {37381, TagRational, 1, "MaxApertureValue"},
        {37382, TagRational, 1, "SubjectDistance"},
        {37383, TagShort, 1, "MeteringMode"},
        {37384, TagShort, 1, "LightSource"},
        {37385, TagShort, 1, "Flash"},
        {37386, TagRational, 1, "FocalLength"},
        {37396, TagShort, 0, "SubjectArea"},
        {37510, TagUndefined, 0, "UserComment"},
        {37520, TagAscii, 0, "SubSecTime"},
        {37521, TagAscii, 0, "SubSecTimeOriginal"},
        {37522, TagAscii, 0, "SubSecTimeDigitized"},
        {40960, TagUndefined, 4, "FlashpixVersion"},
        {40961, TagShort, 1, "ColorSpace"},
        {40962, TagShortOrLong, 1, "PixelXDimension"},
        {40963, TagShortOrLong, 1, "PixelYDimension"},
        {40964, TagAscii, 13, "RelatedSoundFile"},
        {40965, TagLong | TagIfd, 1, "InteroperabilityIFD"},
        {41483, TagRational, 1, "FlashEnergy"},
        {41484, TagUndefined, 0, "SpatialFrequencyResponse"},
        {41486, TagRational, 1, "FocalPlaneXResolution"},
        {41487, TagRational, 1, "FocalPlaneYResolution"},
        {41488, TagShort, 1, "FocalPlaneResolutionUnit"},
        {41492, TagShort, 2, "SubjectLocation"},
        {41493, TagRational, 1, "ExposureIndex"},
        {41986, TagShort, 1, "ExposureMode"},
        {41987, TagShort, 1, "WhiteBalance"},
        {41988, TagRational, 1, "DigitalZoomRatio"},
        {41989, TagShort, 1, "FocalLengthIn35mmFilm"},
        {41990, TagShort, 1, "SceneCaptureType"},
        {41991, TagRational, 1, "GainControl"},
        {41992, TagShort, 1, "Contrast"},
        {41993, TagShort, 1, "Saturation"},
        {41994, TagShort, 1, "Sharpness"},
        {41995, TagUndefined, 0, "DeviceSettingDescription"},
        {41996, TagShort, 1, "SubjectDistanceRange"},
        {42016, TagAscii, 33, "ImageUniqueID"},
    });
    return table;
}

// Tags run from 0 to 31 without a gap, so a row's index equals its tag; a row inserted out of
// place would end that. The numbers mean something only inside the GPS directory: 1 is
// GPSLatitudeRef here but InteroperabilityIndex in interopTagTable(), so the table must be chosen
// before the tag is looked up.
const std::vector<TagsFileStruct>& gpsTagTable()
{
    // A position takes two rows: the three rationals are degrees, minutes and seconds without a
    // sign, and the Ref row gives the hemisphere as one letter plus NUL, hence count 2.
    // GPSDateStamp has 11, for the ten characters of "YYYY:MM:DD" plus NUL.
    static const std::vector<TagsFileStruct> table = makeTable({
        {0, TagByte, 4, "GPSVersionID"},
        {1, TagAscii, 2, "GPSLatitudeRef"},
        {2, TagRational, 3, "GPSLatitude"},
        {3, TagAscii, 2, "GPSLongitudeRef"},
        {4, TagRational, 3, "GPSLongitude"},
        {5, TagByte, 1, "GPSAltitudeRef"},
        {6, TagRational, 1, "GPSAltitude"},
        {7, TagRational, 3, "GPSTimeStamp"},
        {8, TagAscii, 0, "GPSSatellites"},
        {9, TagAscii, 2, "GPSStatus"},
        {10, TagAscii, 2, "GPSMeasureMode"},
        {11, TagRational, 1, "GPSDOP"},
        {12, TagAscii, 2, "GPSSpeedRef"},
        {13, TagRational, 1, "GPSSpeed"},
        {14, TagAscii, 2, "GPSTrackRef"},
        {15, TagRational, 1, "GPSTrack"},
        {16, TagAscii, 2, "GPSImgDirectionRef"},
        {17, TagRational, 1, "GPSImgDirection"},
        {18, TagAscii, 0, "GPSMapDatum"},
        {19, TagAscii, 2, "GPSDestLatitudeRef"},
        {20, TagRational, 3, "GPSDestLatitude"},
        {21, TagAscii, 2, "GPSDestLongitudeRef"},
        {22, TagRational, 3, "GPSDestLongitude"},
        {23, TagAscii, 2, "GPSDestBearingRef"},
        {24, TagRational, 1, "GPSDestBearing"},
        {25, TagAscii, 2, "GPSDestDistanceRef"},
        {26, TagRational, 1, "GPSDestDistance"},
        {27, TagUndefined, 0, "GPSProcessingMethod"},
        {28, TagUndefined, 0, "GPSAreaInformation"},
        {29, TagAscii, 11, "GPSDateStamp"},
        {30, TagShort, 1, "GPSDifferential"},
        {31, TagRational, 1, "GPSHPositioningError"},
    });
    return table;
}

// Rows of the main image directory. They are not fully sorted: 33723 stands before 33432, so a
// binary search by tag would need a sorted copy first. The rows 34665 and 34853 hold offsets of
// the directories described by exifTagTable() and gpsTagTable(). Names are plain text and follow
// no single style, as "Exif IFD Pointer" beside "GPSIFD" shows, so a lookup by name needs the
// exact spelling.
const std::vector<TagsFileStruct>& tiffTagTable()
{
    // BitsPerSample has count 0 because it holds one value per sample, such as three for RGB, and
    // the strip and tile rows vary with the number of strips or tiles. Fixed counts follow from
    // the content: WhitePoint is one x, y pair, so 2, and PrimaryChromaticities is three such
    // pairs, so 6.
    static const std::vector<TagsFileStruct> table = makeTable({
        {254, TagLong, 1, "NewSubfileType"},
        {256, TagShortOrLong, 1, "ImageWidth"},
        {257, TagShortOrLong, 1, "ImageLength"},
        {258, TagShort, 0, "BitsPerSample"},
        {259, TagShort, 1, "Compression"},
        {262, TagShort, 1, "PhotometricInterpretation"},
        {263, TagShort, 1, "Thresholding"},
        {264, TagShort, 1, "CellWidth"},
        {265, TagShort, 1, "CellLength"},
        {266, TagShort, 1, "FillOrder"},
        {269, TagAscii, 0, "DocumentName"},
        {270, TagAscii, 0, "ImageDescription"},
        {271, TagAscii, 0, "Make"},
        {272, TagAscii, 0, "Model"},
        {273, TagShortOrLong, 0, "StripOffsets"},
        {274, TagShort, 1, "Orientation"},
        {277, TagShort, 1, "SamplesPerPixel"},
        {278, TagShortOrLong, 1, "RowsPerStrip"},
        {279, TagShortOrLong, 0, "StripByteCounts"},
        {280, TagShort, 0, "MinSampleValue"},
        {281, TagShort, 0, "MaxSampleValue"},
        {282, TagRational, 1, "XResolution"},
        {283, TagRational, 1, "YResolution"},
        {284, TagShort, 1, "PlanarConfiguration"},
        {285, TagAscii, 0, "PageName"},
        {286, TagRational, 1, "XPosition"},
        {287, TagRational, 1, "YPosition"},
        {290, TagShort, 1, "GrayResponseUnit"},
        {296, TagShort, 1, "ResolutionUnit"},
        {305, TagAscii, 0, "Software"},
        {306, TagDateTime, 20, "DateTime"},
        {315, TagAscii, 0, "Artist"},
        {316, TagAscii, 0, "HostComputer"},
        {318, TagRational, 2, "WhitePoint"},
        {319, TagRational, 6, "PrimaryChromaticities"},
        {321, TagShort, 2, "HalftoneHints"},
        {322, TagShortOrLong, 1, "TileWidth"},
        {323, TagShortOrLong, 1, "TileLength"},
        {324, TagLong, 0, "TileOffsets"},
        {325, TagShortOrLong, 0, "TileByteCounts"},
        {332, TagShort, 1, "InkSet"},
        {333, TagAscii, 0, "InkNames"},
        {334, TagShort, 1, "NumberOfInks"},
        {336, TagByteOrShort, 0, "DotRange"},
        {337, TagAscii, 0, "TargetPrinter"},
        {338, TagShort, 0, "ExtraSamples"},
        {339, TagShort, 0, "SampleFormat"},
        {347, TagUndefined, 0, "JPEGTables"},
        {530, TagShort, 2, "YCbCrSubSampling"},
        {532, TagRational, 6, "ReferenceBlackWhite"},
        {700, TagByte | TagUndefined, 0, "XMLPacket"},
        {33723, TagUndefined | TagLong, 0, "IPTCNAA"},
        {33432, TagAscii, 0, "Copyright"},
        {34665, TagLong | TagIfd, 1, "Exif IFD Pointer"},
        {34675, TagUndefined, 0, "InterColorProfile"},
        {34853, TagLong | TagIfd, 1, "GPSIFD"},
    });
    return table;
}

// The smallest table, for the directory that InteroperabilityIFD in exifTagTable() points to. Its
// tags 1 and 2 also occur in gpsTagTable() with other types and names, so merging the tables into
// one map keyed by tag alone would lose rows.
const std::vector<TagsFileStruct>& interopTagTable()
{
    static const std::vector<TagsFileStruct> table = makeTable({
        {1, TagAscii, 0, "InteroperabilityIndex"},
        {2, TagUndefined, 4, "InteroperabilityVersion"},
        {4096, TagAscii, 0, "RelatedImageFileFormat"},
        {4097, TagShortOrLong, 1, "RelatedImageWidth"},
        {4098, TagShortOrLong, 1, "RelatedImageLength"},
    });
    return table;
}

} // namespace Orvex
