// The names of tag, GPS, private and IPTC nodes, and the value conversions some tags get while
// they are named (texts, dates, times, user comments, the GPS version).
#include "formats/framework/TagsFileStruct.h"

#include <QDateTime>

#include <algorithm>
#include <cstring>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

// One row of the name tables below. Ids are unique within a table, but names are not: kTagNames
// has "FlashEnergy" for both 37387 and 41483, so a name from there does not lead back to one id.
struct IdName
{
    quint32 id;
    // Points to a string literal, so it stays valid for the whole run and lookup() can return it
    // without a copy.
    const char* name;
};

// Tag names of TIFF, EXIF, DNG and Interoperability directories (by tag id).
const IdName kTagNames[] = {
    {1, "InteroperabilityIndex"}, {2, "InteroperabilityVersion"}, {254, "NewSubfileType"}, {255, "SubfileType"},
    {256, "ImageWidth"}, {257, "ImageLength"}, {258, "BitsPerSample"}, {259, "Compression"},
    {262, "PhotometricInterpretation"}, {263, "Thresholding"}, {264, "CellWidth"}, {265, "CellLength"},
    {266, "FillOrder"}, {269, "DocumentName"}, {270, "ImageDescription"}, {271, "Make"}, {272, "Model"},
    {273, "StripOffsets"}, {274, "Orientation"}, {277, "SamplesPerPixel"}, {278, "RowsPerStrip"},
    {279, "StripByteCounts"}, {280, "MinSampleValue"}, {281, "MaxSampleValue"}, {282, "XResolution"},
    {283, "YResolution"}, {284, "PlanarConfiguration"}, {285, "PageName"}, {286, "XPosition"}, {287, "YPosition"},
    {288, "FreeOffsets"}, {289, "FreeByteCounts"}, {290, "GrayResponseUnit"}, {291, "GrayResponseCurve"},
    {292, "T4Options"}, {293, "T6Options"}, {296, "ResolutionUnit"}, {297, "PageNumber"}, {300, "ColorResponseUnit"},
    {301, "TransferFunction"}, {305, "Software"}, {306, "DateTime"}, {315, "Artist"}, {316, "HostComputer"},
    {317, "Predictor"}, {318, "WhitePoint"}, {319, "PrimaryChromaticities"}, {320, "ColorMap"},
    {321, "HalftoneHints"}, {322, "TileWidth"}, {323, "TileLength"}, {324, "TileOffsets"}, {325, "TileByteCounts"},
    {326, "BadFaxLines"}, {327, "CleanFaxData"}, {328, "ConsecutiveBadFaxLines"}, {330, "SubIFDs"}, {332, "InkSet"},
    {333, "InkNames"}, {334, "NumberOfInks"}, {336, "DotRange"}, {337, "TargetPrinter"}, {338, "ExtraSamples"},
    {339, "SampleFormat"}, {340, "SMinSampleValue"}, {341, "SMaxSampleValue"}, {342, "TransferRange"},
    {343, "ClipPath"}, {344, "XClipPathUnits"}, {345, "YClipPathUnits"}, {346, "Indexed"}, {347, "JPEGTables"},
    {351, "OPIProxy"}, {400, "GlobalParametersIFD"}, {401, "ProfileType"}, {434, "DefaultImageColor"},
    {512, "JPEGProc"}, {513, "JPEGInterchangeFormat"}, {514, "JPEGInterchangeFormatLength"},
    {515, "JPEGRestartInterval"}, {517, "JPEGLosslessPredictors"}, {518, "JPEGPointTransforms"}, {519, "JPEGQTables"},
    {520, "JPEGDCTables"}, {521, "JPEGACTables"}, {529, "YCbCrCoefficients"}, {530, "YCbCrSubSampling"},
    {531, "YCbCrPositioning"}, {532, "ReferenceBlackWhite"}, {559, "StripRowCounts"}, {700, "XMLPacket"},
    {4096, "RelatedImageFileFormat"}, {4097, "RelatedImageWidth"}, {4098, "RelatedImageLength"}, {18246, "Rating"},
    {18249, "RatingPercent"}, {28688, "SonyCurve"}, {32781, "ImageID"}, {32953, "RefPts"}, {32954, "RegionTackPoint"},
    {32955, "RegionWarpCorners"}, {32956, "RegionAffine"}, {32995, "Matteing"}, {32996, "DataType"},
    {32997, "ImageDepth"}, {32998, "TileDepth"}, {33300, "ImageFullWidth"}, {33301, "ImageFullLength"},
    {33302, "TextureFormat"}, {33303, "WrapModes"}, {33304, "FovCot"}, {33305, "WorldToScreen"},
    {33306, "WorldToCamera"}, {33405, "WriterSerialNumber"}, {33421, "CFARepeatPatternDIM"}, {33422, "CFAPattern"},
    {33423, "BatteryLevel"}, {33424, "KodakDCRPrivateIFD"}, {33432, "Copyright"}, {33434, "ExposureTime"},
    {33437, "FNumber"}, {33723, "IPTCNAA"}, {34016, "IT8Site"}, {34017, "IT8ColorSequence"}, {34018, "IT8Header"},
    {34019, "IT8RasterPading"}, {34020, "IT8BitsPerRunLength"}, {34021, "IT8BitsPerExtendedRunLength"},
    {34022, "IT8ColorTable"}, {34023, "IT8ImageColorIndicator"}, {34024, "IT8BkgColorIndicator"},
    {34025, "IT8ImageColorValue"}, {34026, "IT8BkgColorValue"}, {34027, "IT8PixelIntensityRange"},
    {34028, "IT8TransparencyIndicator"}, {34029, "IT8ColorCharacterization"}, {34030, "IT8HCUsage"},
    {34031, "IT8TrapIndicator"}, {34032, "IT8CMYKEquivalent"}, {34232, "FrameCount"}, {34310, "LeafPKTS"},
    {34377, "ImageResources"}, {34665, "Exif IFD Pointer"}, {34675, "InterColorProfile"}, {34732, "ImageLayer"},
    {34750, "JBIGOptions"}, {34850, "ExposureProgram"}, {34852, "SpectralSensitivity"}, {34853, "GPSIFD"},
    {34855, "ISOSpeedRatings"}, {34856, "OECF"}, {34857, "Interlace"}, {34858, "TimeZoneOffset"},
    {34859, "SelfTimerMode"}, {34864, "SensitivityType"}, {34865, "StandardOutputSensitivity"},
    {34866, "RecommendedExposureIndex"}, {34867, "ISOSpeed"}, {34868, "ISOSpeedLatitudeyyy"},
    {34869, "ISOSpeedLatitudezzz"}, {34908, "FaxRecvParams"}, {34909, "FaxSubAddress"}, {34910, "FaxRecvTime"},
    {34911, "FaxDCS"}, {34929, "FedexEDR"}, {36864, "ExifVersion"}, {36867, "DateTimeOriginal"},
    {36868, "DateTimeDigitized"}, {36880, "OffsetTime"}, {36881, "OffsetTimeOriginal"},
    {36882, "OffsetTimeDigitized"}, {37121, "ComponentsConfiguration"}, {37122, "CompressedBitsPerPixel"},
    {37377, "ShutterSpeedValue"}, {37378, "ApertureValue"}, {37379, "BrightnessValue"}, {37380, "ExposureBiasValue"},
    {37381, "MaxApertureValue"}, {37382, "SubjectDistance"}, {37383, "MeteringMode"}, {37384, "LightSource"},
    {37385, "Flash"}, {37386, "FocalLength"}, {37387, "FlashEnergy"}, {37388, "SpatialFrequencyResponse"},
    {37389, "Noise"}, {37390, "FocalPlaneXResolution"}, {37391, "FocalPlaneYResolution"},
    {37392, "FocalPlaneResolutionUnit"}, {37393, "ImageNumber"}, {37394, "SecurityClassification"},
    {37395, "ImageHistory"}, {37396, "SubjectArea"}, {37397, "ExposureIndex"}, {37398, "TIFFEPStandardID"},
    {37399, "SensingMethod"}, {37439, "StoNits"}, {37500, "MakerNote"}, {37510, "UserComment"}, {37520, "SubSecTime"},
    {37521, "SubSecTimeOriginal"}, {37522, "SubSecTimeDigitized"}, {37724, "ImageSourceData"}, {40091, "XPTitle"},
    {40092, "XPComment"}, {40093, "XPAuthor"}, {40094, "XPKeywords"}, {40095, "XPSubject"},
    {40960, "FlashpixVersion"}, {40961, "ColorSpace"}, {40962, "PixelXDimension"}, {40963, "PixelYDimension"},
    {40964, "RelatedSoundFile"}, {40965, "InteroperabilityIFD"}, {41483, "FlashEnergy"},
    {41484, "SpatialFrequencyResponse"}, {41486, "FocalPlaneXResolution"}, {41487, "FocalPlaneYResolution"},
    {41488, "FocalPlaneResolutionUnit"}, {41492, "SubjectLocation"}, {41493, "ExposureIndex"},
    {41495, "SensingMethod"}, {41728, "FileSource"}, {41729, "SceneType"}, {41730, "CFAPattern"},
    {41985, "CustomRendered"}, {41986, "ExposureMode"}, {41987, "WhiteBalance"}, {41988, "DigitalZoomRatio"},
    {41989, "FocalLengthIn35mmFilm"}, {41990, "SceneCaptureType"}, {41991, "GainControl"}, {41992, "Contrast"},
    {41993, "Saturation"}, {41994, "Sharpness"}, {41995, "DeviceSettingDescription"}, {41996, "SubjectDistanceRange"},
    {42016, "ImageUniqueID"}, {42032, "CameraOwnerName"}, {42033, "BodySerialNumber"}, {42034, "LensSpecification"},
    {42035, "LensMake"}, {42036, "LensModel"}, {42037, "LensSerialNumber"}, {42240, "Gamma"}, {50341, "PrintIM"},
    {50706, "DNGVersion"}, {50707, "DNGBackwardVersion"}, {50708, "UniqueCameraModel"},
    {50709, "LocalizedCameraModel"}, {50710, "CFAPlaneColor"}, {50711, "CFALayout"}, {50712, "LinearizationTable"},
    {50713, "BlackLevelRepeatDim"}, {50714, "BlackLevel"}, {50715, "BlackLevelDeltaH"}, {50716, "BlackLevelDeltaV"},
    {50717, "WhiteLevel"}, {50718, "DefaultScale"}, {50719, "DefaultCropOrigin"}, {50720, "DefaultCropSize"},
    {50721, "ColorMatrix1"}, {50722, "ColorMatrix2"}, {50723, "CameraCalibration1"}, {50724, "CameraCalibration2"},
    {50725, "ReductionMatrix1"}, {50726, "ReductionMatrix2"}, {50727, "AnalogBalance"}, {50728, "AsShotNeutral"},
    {50729, "AsShotWhiteXY"}, {50730, "BaselineExposure"}, {50731, "BaselineNoise"}, {50732, "BaselineSharpness"},
    {50733, "BayerGreenSplit"}, {50734, "LinearResponseLimit"}, {50735, "CameraSerialNumber"}, {50736, "LensInfo"},
    {50737, "ChromaBlurRadius"}, {50738, "AntiAliasStrength"}, {50739, "ShadowScale"}, {50740, "DNGPrivateData"},
    {50741, "MakerNoteSafety"}, {50752, "RawImageSegmentation"}, {50778, "CalibrationIlluminant1"},
    {50779, "CalibrationIlluminant2"}, {50780, "BestQualityScale"}, {50781, "RawDataUniqueID"},
    {50827, "OriginalRawFileName"}, {50828, "OriginalRawFileData"}, {50829, "ActiveArea"}, {50830, "MaskedAreas"},
    {50831, "AsShotICCProfile"}, {50832, "AsShotPreprofileMatrix"}, {50833, "CurrentICCProfile"},
    {50834, "CurrentPreProfileMatrix"}, {50879, "ColorimetricReference"}, {50931, "CameraCalibrationSignature"},
    {50932, "ProfileCalibrationSignature"}, {50933, "ExtraCameraProfiles"}, {50934, "AsShotProfileName"},
    {50935, "NoiseReductionApplied"}, {50936, "ProfileName"}, {50937, "ProfileHueSatMapDims"},
    {50938, "ProfileHueSatMapData1"}, {50939, "ProfileHueSatMapData2"}, {50940, "ProfileToneCurve"},
    {50941, "ProfileEmbedPolicy"}, {50942, "ProfileCopyright"}, {50964, "ForwardMatrix1"}, {50965, "ForwardMatrix2"},
    {50966, "PreviewApplicationName"}, {50967, "PreviewApplicationVersion"}, {50968, "PreviewSettingsName"},
    {50969, "PreviewSettingsDigest"}, {50970, "PreviewColorSpace"}, {50971, "PreviewDateTime"},
    {50972, "RawImageDigest"}, {50973, "OriginalRawFileDigest"}, {50974, "SubTileBlockSize"},
    {50975, "RowInterleaveFactor"}, {50981, "ProfileLookTableDims"}, {50982, "ProfileLookTableData"},
    {51008, "OpcodeList1"}, {51009, "OpcodeList2"}, {51022, "OpcodeList3"}, {51041, "NoiseProfile"},
    {51043, "TimeCodes"}, {51044, "FrameRate"}, {51058, "TStop"}, {51071, "OrvexPrivateDirectory"},
    {51081, "ReelName"}, {51089, "OriginalDefaultFinalSize"}, {51090, "OriginalBestQualityFinalSize"},
    {51091, "OriginalDefaultCropSize"}, {51105, "CameraLabel"}, {51107, "ProfileHueSatMapEncoding"},
    {51108, "ProfileLookTableEncoding"}, {51109, "BaselineExposureOffset"}, {51110, "DefaultBlackRender"},
    {51111, "NewRawImageDigest"}, {51112, "RawToPreviewGain"}, {51113, "CacheBlob"}, {51114, "CacheVersion"},
    {51125, "DefaultUserCrop"}, {65024, "KodakKDCPrivateIFD"}, {65535, "DCSHueShiftValues"},
};
// GPS tags need a table of their own because their numbers overlap the general ones: id 1 is
// "GPSLatitudeRef" here and "InteroperabilityIndex" in kTagNames. The directory a node comes from
// must therefore decide which naming method is called; the id alone cannot.
const IdName kGpsNames[] = {
    {0, "GPSVersionID"}, {1, "GPSLatitudeRef"}, {2, "GPSLatitude"}, {3, "GPSLongitudeRef"}, {4, "GPSLongitude"},
    {5, "GPSAltitudeRef"}, {6, "GPSAltitude"}, {7, "GPSTimeStamp"}, {8, "GPSSatellites"}, {9, "GPSStatus"},
    {10, "GPSMeasureMode"}, {11, "GPSDOP"}, {12, "GPSSpeedRef"}, {13, "GPSSpeed"}, {14, "GPSTrackRef"},
    {15, "GPSTrack"}, {16, "GPSImgDirectionRef"}, {17, "GPSImgDirection"}, {18, "GPSMapDatum"},
    {19, "GPSDestLatitudeRef"}, {20, "GPSDestLatitude"}, {21, "GPSDestLongitudeRef"}, {22, "GPSDestLongitude"},
    {23, "GPSDestBearingRef"}, {24, "GPSDestBearing"}, {25, "GPSDestDistanceRef"}, {26, "GPSDestDistance"},
    {27, "GPSProcessingMethod"}, {28, "GPSAreaInformation"}, {29, "GPSDateStamp"}, {30, "GPSDifferential"},
    {31, "GPSHPositioningError"},
};
// IPTC datasets by record * 65536 + dataset.
const IdName kIptcNames[] = {
    {65536, "ModelVersion"}, {65541, "Destination"}, {65556, "FileFormat"}, {65558, "FileFormatVersion"},
    {65566, "ServiceIdentifier"}, {65576, "EnvelopeNumber"}, {65586, "ProductID"}, {65596, "EnvelopePriority"},
    {65606, "DateSent"}, {65616, "TimeSent"}, {65626, "CodeCharacterSet"}, {65636, "UNO"}, {65656, "ARMIdentifier"},
    {65658, "ARMVersion"}, {131072, "RecordVersion"}, {131075, "ObjectTypeReference"},
    {131076, "ObjectAttributeReference"}, {131077, "ObjectName"}, {131079, "EditStatus"}, {131080, "EditorialUpdate"},
    {131082, "Urgency"}, {131084, "SubjectReference"}, {131087, "Category"}, {131092, "SupplementalCategory"},
    {131094, "FixtureIdentifier"}, {131097, "Keywords"}, {131098, "ContentLocationCode"},
    {131099, "ContentLocationName"}, {131102, "ReleaseDate"}, {131107, "ReleaseTime"}, {131109, "ExpirationDate"},
    {131110, "ExpirationTime"}, {131112, "SpecialInstructions"}, {131114, "ActionAdvised"}, {131127, "DateCreated"},
    {131132, "TimeCreated"}, {131134, "DigitalCreationDate"}, {131135, "DigitalCreationTime"},
    {131137, "OriginatingProgram"}, {131142, "ProgramVersion"}, {131147, "ObjectCycle"}, {131152, "Creator"},
    {131157, "Creator's jobtitle"}, {131162, "City"}, {131164, "SubLocation"}, {131172, "Country code"},
    {131173, "Country"}, {131175, "OriginalTransmissionReference"}, {131177, "Headline"}, {131182, "Credit"},
    {131187, "Source"}, {131188, "CopyrightNotice"}, {131190, "Contact"}, {131192, "Caption"}, {131194, "Writer"},
    {131197, "RasterizedCaption"}, {131202, "ImageType"}, {131203, "ImageOrientation"},
    {131207, "LanguageIdentifier"}, {131222, "AudioType"}, {131223, "AudioSamplingRate"},
    {131224, "AudioSamplingResolution"}, {131225, "AudioDuration"}, {131226, "AudioOutcue"},
    {131272, "ObjDataPreviewFileFormat"}, {131273, "ObjDataPreviewFileFormatVer"}, {131274, "ObjDataPreviewData"},
};
// Names for the private tags, with a gap between 61453 and 61472. None of these ids occurs in
// kTagNames, so NamePrivateTag() can search this table first without hiding a general name. A new
// row should keep to that.
const IdName kPrivateNames[] = {
    {61441, "Description"}, {61442, "LayerName"}, {61443, "LayerID"}, {61444, "LayerOwnerId"}, {61445, "LayerType"},
    {61446, "LayerState"}, {61447, "LayerLocks"}, {61448, "LayerBlendModeKey"}, {61449, "LayerBlendChannels"},
    {61450, "LayerOpacity"}, {61451, "LayerBlendSourceRange"}, {61452, "LayerBlendDestinationRange"},
    {61453, "LayerSelected"}, {61472, "ArtisticBackType"}, {61473, "ArtisticTextureScale"},
    {61474, "ArtisticTextureRough"}, {61475, "ArtisticColorOpacity"}, {61476, "ArtisticColorTrans"},
    {61477, "ArtisticBackColor1"}, {61478, "ArtisticBackColor2"}, {61479, "ArtisticPaintColor"},
    {61480, "ArtisticPaintBump"}, {61481, "ArtisticPaintDamp"}, {61482, "ArtisticTextureBump"},
};

// Searches from the top and returns the first match, so rows need no particular order. The array
// size is deduced from the argument, and a new row needs no count to be changed with it.
template <size_t N>
const char* lookup(const IdName (&table)[N], quint32 id)
{
    for (const IdName& e : table)
        if (e.id == id)
            return e.name;
    // Null means the id is not in the table: nameFrom() then makes up a name, and NamePrivateTag()
    // tries the general tags instead.
    return nullptr;
}

// Names the node whether or not the id is known. Id 256 from kTagNames gives "ImageWidth", while
// an id without a row, such as 9999, gives "Unknown (9999)", which keeps the number visible.
template <size_t N>
void nameFrom(const IdName (&table)[N], const DataNode::ptr_t& node, quint32 id)
{
    const char* name = lookup(table, id);
    node->setName(name ? QByteArray(name) : "Unknown (" + QByteArray::number(id) + ")");
}

// Cuts a stored text at its first zero byte, since TIFF and EXIF texts carry a terminator and
// sometimes padding inside their count. "Lake\0\0" becomes "Lake"; bytes without a zero come back
// whole, and an empty array stays empty.
QByteArray untilZero(const QByteArray& bytes)
{
    const int zero = bytes.indexOf('\0');
    return zero < 0 ? bytes : bytes.left(zero);
}

// Replaces the text of a date tag with one QDateTime. The text has to match the pattern exactly,
// colons in the date part included; anything else, such as blanks or dashes, stores an invalid
// QDateTime instead of the original text.
void toDateTime(const DataNode::ptr_t& node)
{
    // The count of the stored text covered its characters; after the conversion the node holds a
    // single value.
    node->SetAttribute("Length", 1u);
    // The terminator has to go first, because a trailing zero character would keep the text from
    // matching the pattern.
    const QString text = QString::fromLatin1(untilZero(node->GetValueAt(0).toByteArray()));
    node->SetValue(QDateTime::fromString(text, QStringLiteral("yyyy:MM:dd HH:mm:ss")));
}

}  // namespace

// Names a node from the general table and then, for a few ids, reads the raw bytes at index 0 and
// stores a converted value in the same node. The node must already have its "Id" attribute and its
// value. Tags that are not in the switch get a name and nothing else. NamePrivateTag() also ends
// here for ids it does not know.
void TagsFileStruct::GetTagName(const DataNode::ptr_t& node)
{
    const quint32 id = node->GetAttribute("Id").toUInt();
    nameFrom(kTagNames, node, id);
    switch (id) {
    case 269:
    case 270:
    case 285:
    case 305:
    case 315:
    case 316:
    case 333:
    case 337:
    case 33432: {
        // Only what stands before the first zero is kept. The cut comes before decoding, while the
        // value is still plain bytes.
        QByteArray text = untilZero(node->GetValueAt(0).toByteArray());
        // The UTF-8 byte order mark is not part of the text: EF BB BF 41 becomes "A", and a value
        // that holds just the mark becomes an empty string.
        if (text.startsWith("\xEF\xBB\xBF"))
            text.remove(0, 3);
        // Plain ASCII reads the same as UTF-8. Bytes that are not valid UTF-8 do not fail; Qt puts
        // replacement characters in their place.
        node->SetValue(QString::fromUtf8(text));
        break;
    }
    case 306:
        // Tag 306 also has its "Type" attribute changed; 36867 and 36868 go through the same date
        // conversion but keep theirs.
        node->SetAttribute("Type", 14);
        toDateTime(node);
        break;
    case 36867:
    case 36868: toDateTime(node); break;
    // A user comment starts with an 8-byte character code that tells how the rest is encoded. A
    // value shorter than 8 bytes matches neither code below, because left(8) returns what there
    // is, and so it stays as it was read. The same holds for a code not handled here, such as JIS.
    case 37510: {
        const QByteArray bytes = node->GetValueAt(0).toByteArray();
        const QByteArray code = bytes.left(8);
        const QByteArray comment = bytes.mid(8);
        // The length is passed because the code contains zero bytes; without it the array would
        // end after "ASCII" and never equal the 8 bytes taken from the value.
        if (code == QByteArray("ASCII\0\0\0", 8)) {
            // Decoded with the system's local 8-bit encoding, so bytes above 127 can read
            // differently from one system to another.
            node->SetValue(QString::fromLocal8Bit(untilZero(comment)));
        } else if (code == QByteArray("UNICODE\0", 8)) {
            QString text;
            // Two bytes make one UTF-16 unit, and the division drops an odd last byte: 7 bytes
            // give 3 units.
            const int units = comment.size() / 2;
            text.reserve(units);
            for (int i = 0; i < units; ++i) {
                // The casts keep bytes from 0x80 up positive. Where char is signed, such a byte
                // would otherwise be sign-extended and spoil the other half of the unit.
                const quint8 a = quint8(comment[2 * i]), b = quint8(comment[2 * i + 1]);
                // The byte order is the one of the tag structure. In a big-endian one the bytes 00
                // 41 give 0x0041, "A"; in a little-endian one 41 00 gives the same. untilZero()
                // cannot be used on this text, since ordinary Latin letters contain a zero byte.
                text.append(QChar(IsBigEndian() ? char16_t(a << 8 | b) : char16_t(b << 8 | a)));
            }
            node->SetValue(text);
        }
        break;
    }
    default: break;
    }
}

// The counterpart of GetTagName() for nodes of a GPS directory. The value is changed for id 0
// alone; the rest keep what was read.
void TagsFileStruct::NameGpsTag(const DataNode::ptr_t& node)
{
    const quint32 id = node->GetAttribute("Id").toUInt();
    nameFrom(kGpsNames, node, id);
    if (id == 0) {
        const QByteArray b = node->GetValueAt(0).toByteArray();
        QByteArray text;
        for (int i = 0; i < 4; ++i) {
            if (i)
                text += '.';
            text += QByteArray::number(i < b.size() ? int(quint8(b[i])) : 0);
        }
        node->SetValue(text);
    }
}

// Expects "Id" to hold the record and the dataset in one number, as kIptcNames does, so dataset 55
// of record 2 is 2 * 65536 + 55 = 131127, "DateCreated". Dates and times of record 2 are
// converted; "DateSent" and "TimeSent" of record 1 are named but keep their values.
void TagsFileStruct::NameIptcDataset(const DataNode::ptr_t& node)
{
    const quint32 id = node->GetAttribute("Id").toUInt();
    nameFrom(kIptcNames, node, id);
    switch (id) {
    // Release, expiration, creation and digital creation date. The eight digits become one QDate,
    // hence the length of 1; a text of another form becomes an invalid QDate.
    case 2 * 65536 + 30:
    case 2 * 65536 + 37:
    case 2 * 65536 + 55:
    case 2 * 65536 + 62:
        node->SetAttribute("Length", 1u);
        node->SetValue(QDate::fromString(node->GetValueAt(0).toString(), QStringLiteral("yyyyMMdd")));
        break;
    // The times that belong to the four dates above, in the same order.
    case 2 * 65536 + 35:
    case 2 * 65536 + 38:
    case 2 * 65536 + 60:
    case 2 * 65536 + 63:
        node->SetAttribute("Length", 1u);
        // An IPTC time carries a zone offset after its six digits. "134500+0200" is cut to
        // "134500" and gives 13:45:00; the offset is not kept, and with it the text would not
        // match the pattern.
        node->SetValue(QTime::fromString(node->GetValueAt(0).toString().left(6), QStringLiteral("HHmmss")));
        break;
    default: break;
    }
}

// Tries the private names first and leaves the value of such a tag unchanged. An id without a
// private name is handled as a general tag, which includes the text and date conversions, so
// ordinary tags may stand in a private directory.
void TagsFileStruct::NamePrivateTag(const DataNode::ptr_t& node)
{
    const quint32 id = node->GetAttribute("Id").toUInt();
    if (const char* name = lookup(kPrivateNames, id))
        node->setName(name);
    else
        GetTagName(node);
}

// The reverse of the naming in NameIptcDataset(): "Keywords" gives 131097, which is 2 * 65536 +
// 25. The comparison is exact, including case and spaces as in "Country code". On false, id is
// left unchanged, so the caller must test the result before using it.
bool TagsFileStruct::IptcDatasetFromName(const QByteArray& name, quint32& id)
{
    // Answered as not found although the table has it under 65626, so this dataset can be named
    // when read but not looked up by its name.
    if (name == "CodeCharacterSet")
        return false;
    // The first match ends the search, so names in kIptcNames must stay unique, unlike those in
    // kTagNames. Made-up names such as "Unknown (7)" are not in the table and end in false.
    for (const IdName& e : kIptcNames)
        if (name == e.name) {
            id = e.id;
            return true;
        }
    return false;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
