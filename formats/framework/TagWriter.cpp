// Writing tag directories: the writable-tag tables, one node as one 12-byte entry (values that do
// not fit go to the data area), the pointer entries of nested directories, whole directory blocks
// with absolute offsets, and the IIM datasets of the document's IPTC section.
#include "formats/framework/TagsFileStruct.h"

#include <QBuffer>
#include <QDateTime>

#include <boost/integer/common_factor_rt.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

// Each row gives the tag id, a type mask with one bit per type, the default value count and the
// node name. MakeTagEntry searches by name and stops at the first match, so row order has no
// effect on the output and a name must be spelled exactly as the node carries it. Where a text,
// byte or value count can be taken from the node, it replaces the count given here.
const TagTableEntry kTiffTagTable[] = {
    {254, 16, 1, "NewSubfileType"},
    {256, 16, 1, "ImageWidth"},
    {257, 16, 1, "ImageLength"},
    {258, 8, 0, "BitsPerSample"},
    {259, 8, 1, "Compression"},
    {262, 8, 1, "PhotometricInterpretation"},
    {263, 8, 1, "Thresholding"},
    {264, 8, 1, "CellWidth"},
    {265, 8, 1, "CellLength"},
    {266, 8, 1, "FillOrder"},
    {269, 4, 0, "DocumentName"},
    {270, 4, 0, "ImageDescription"},
    {271, 4, 0, "Make"},
    {272, 4, 0, "Model"},
    {273, 16, 0, "StripOffsets"},
    {274, 8, 1, "Orientation"},
    {277, 8, 1, "SamplesPerPixel"},
    {278, 16, 1, "RowsPerStrip"},
    {279, 16, 0, "StripByteCounts"},
    {280, 8, 0, "MinSampleValue"},
    {281, 8, 0, "MaxSampleValue"},
    {282, 32, 0, "XResolution"},
    {283, 32, 0, "YResolution"},
    {284, 8, 1, "PlanarConfiguration"},
    {285, 4, 0, "PageName"},
    {286, 32, 0, "XPosition"},
    {287, 32, 0, "YPosition"},
    {290, 8, 1, "GrayResponseUnit"},
    {296, 8, 1, "ResolutionUnit"},
    {305, 4, 0, "Software"},
    {306, 16384, 20, "DateTime"},
    {315, 4, 0, "Artist"},
    {316, 4, 0, "HostComputer"},
    {318, 32, 2, "WhitePoint"},
    {319, 32, 6, "PrimaryChromaticities"},
    {321, 8, 2, "HalftoneHints"},
    {322, 16, 1, "TileWidth"},
    {323, 16, 1, "TileLength"},
    {324, 16, 0, "TileOffsets"},
    {325, 16, 0, "TileByteCounts"},
    {332, 8, 1, "InkSet"},
    {333, 4, 0, "InkNames"},
    {334, 8, 1, "NumberOfInks"},
    {336, 10, 0, "DotRange"},
    {337, 4, 0, "TargetPrinter"},
    {338, 8, 0, "ExtraSamples"},
    {339, 8, 0, "SampleFormat"},
    {347, 128, 0, "JPEGTables"},
    {530, 8, 2, "YCbCrSubSampling"},
    {532, 32, 6, "ReferenceBlackWhite"},
    {700, 2, 0, "XMLPacket"},
    {33723, 128, 0, "IPTCNAA"},
    {33432, 4, 0, "Copyright"},
    {34665, 16, 1, "Exif IFD Pointer"},
    {34675, 128, 0, "InterColorProfile"},
    {34853, 16, 1, "GPSIFD"},
};
const TagTableEntry kExifTagTable[] = {
    {33434, 32, 1, "ExposureTime"},
    {33437, 32, 1, "FNumber"},
    {34850, 8, 1, "ExposureProgram"},
    {34852, 4, 0, "SpectralSensitivity"},
    {34855, 8, 0, "ISOSpeedRatings"},
    {34856, 128, 0, "OECF"},
    {36864, 128, 4, "ExifVersion"},
    {36867, 16384, 20, "DateTimeOriginal"},
    {36868, 16384, 20, "DateTimeDigitized"},
    {37377, 1024, 1, "ShutterSpeedValue"},
    {37378, 32, 1, "ApertureValue"},
    {37379, 1024, 1, "BrightnessValue"},
    {37380, 1024, 1, "ExposureBiasValue"},
    {37381, 32, 1, "MaxApertureValue"},
    {37382, 32, 1, "SubjectDistance"},
    {37383, 8, 1, "MeteringMode"},
    {37384, 8, 1, "LightSource"},
    {37385, 8, 1, "Flash"},
    {37386, 32, 1, "FocalLength"},
    {37396, 8, 0, "SubjectArea"},
    {37510, 128, 0, "UserComment"},
    {37520, 4, 0, "SubSecTime"},
    {37521, 4, 0, "SubSecTimeOriginal"},
    {37522, 4, 0, "SubSecTimeDigitized"},
    {40960, 128, 4, "FlashpixVersion"},
    {40961, 8, 1, "ColorSpace"},
    {40962, 24, 1, "PixelXDimension"},
    {40963, 24, 1, "PixelYDimension"},
    {40964, 4, 13, "RelatedSoundFile"},
    {40965, 8192, 1, "InteroperabilityIFD"},
    {41483, 32, 1, "FlashEnergy"},
    {41484, 128, 0, "SpatialFrequencyResponse"},
    {41486, 32, 1, "FocalPlaneXResolution"},
    {41487, 32, 1, "FocalPlaneYResolution"},
    {41488, 8, 1, "FocalPlaneResolutionUnit"},
    {41492, 8, 2, "SubjectLocation"},
    {41493, 32, 1, "ExposureIndex"},
    {41986, 8, 1, "ExposureMode"},
    {41987, 8, 1, "WhiteBalance"},
    {41988, 32, 1, "DigitalZoomRatio"},
    {41989, 8, 1, "FocalLengthIn35mmFilm"},
    {41990, 8, 1, "SceneCaptureType"},
    {41991, 8, 1, "GainControl"},
    {41992, 8, 1, "Contrast"},
    {41993, 8, 1, "Saturation"},
    {41994, 8, 1, "Sharpness"},
    {41995, 128, 0, "DeviceSettingDescription"},
    {41996, 8, 1, "SubjectDistanceRange"},
    {42016, 4, 33, "ImageUniqueID"},
};
const TagTableEntry kGpsTagTable[] = {
    {0, 2, 4, "GPSVersionID"},
    {1, 4, 2, "GPSLatitudeRef"},
    {2, 32, 3, "GPSLatitude"},
    {3, 4, 2, "GPSLongitudeRef"},
    {4, 32, 3, "GPSLongitude"},
    {5, 2, 1, "GPSAltitudeRef"},
    {6, 32, 1, "GPSAltitude"},
    {7, 32, 3, "GPSTimeStamp"},
    {8, 4, 0, "GPSSatellites"},
    {9, 4, 2, "GPSStatus"},
    {10, 4, 2, "GPSMeasureMode"},
    {11, 32, 1, "GPSDOP"},
    {12, 4, 2, "GPSSpeedRef"},
    {13, 32, 1, "GPSSpeed"},
    {14, 4, 2, "GPSTrackRef"},
    {15, 32, 1, "GPSTrack"},
    {16, 4, 2, "GPSImgDirectionRef"},
    {17, 32, 1, "GPSImgDirection"},
    {18, 4, 0, "GPSMapDatum"},
    {19, 4, 2, "GPSDestLatitudeRef"},
    {20, 32, 3, "GPSDestLatitude"},
    {21, 4, 2, "GPSDestLongitudeRef"},
    {22, 32, 3, "GPSDestLongitude"},
    {23, 4, 2, "GPSDestBearingRef"},
    {24, 32, 1, "GPSDestBearing"},
    {25, 4, 2, "GPSDestDistanceRef"},
    {26, 32, 1, "GPSDestDistance"},
    {27, 128, 0, "GPSProcessingMethod"},
    {28, 128, 0, "GPSAreaInformation"},
    {29, 4, 11, "GPSDateStamp"},
    {30, 8, 1, "GPSDifferential"},
    {31, 32, 1, "GPSHPositioningError"},
};
const TagTableEntry kInteropTagTable[] = {
    {1, 4, 0, "InteroperabilityIndex"},
    {2, 128, 4, "InteroperabilityVersion"},
    {4096, 4, 0, "RelatedImageFileFormat"},
    {4097, 24, 1, "RelatedImageWidth"},
    {4098, 24, 1, "RelatedImageLength"},
};

// An in-memory stream in the byte order of the file being written.
struct MemoryStream
{
    // The stream is built over the buffer and the buffer over bytes, so the members must stay
    // declared in this order: they are destroyed in reverse, and neither wrapper outlives what it
    // points to.
    explicit MemoryStream(quint16 byteOrder) : buffer(&bytes), stream(&buffer, byteOrder)
    {
        buffer.open(QIODevice::ReadWrite);
    }
    QByteArray bytes;
    QBuffer buffer;
    TagsFileStruct stream;
};

// Turns a table mask into the one type code written to the file. Masks that allow two types pick
// the wider one: 10 (2 and 8) becomes 3 and 24 (8 and 16) becomes 4. The date mask 16384 is stored
// as text, type 2. An unlisted mask gives 0, which makes MakeTagEntry refuse the row.
quint16 writtenType(quint16 mask)
{
    switch (mask) {
    case 2: return 1;
    case 4: return 2;
    case 8:
    case 10: return 3;
    case 16:
    case 24: return 4;
    case 32: return 5;
    case 64: return 6;
    case 128: return 7;
    case 256: return 8;
    case 512: return 9;
    case 1024: return 10;
    case 2048: return 11;
    case 4096: return 12;
    case 8192: return 13;
    case 16384: return 2;
    default: return 0;
    }
}

// Binary values pass through unchanged. Anything else goes by way of its text form, so the number
// 12 yields the two characters 1 and 2, not a byte of value 12.
QByteArray asBytes(const QVariant& v)
{
    if (v.type() == QVariant::ByteArray)
        return v.toByteArray();
    if (v.type() == QVariant::String)
        return v.toString().toUtf8();
    return v.toString().toUtf8();
}

// A UserComment held as text goes out with its character code (UserCommentBytes) in the byte
// order of the directory; the size is known before the order is.
constexpr quint16 kUserComment = 37510;

bool plainAscii(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// Must agree with the length UserCommentBytes produces, because the entry's count is fixed here
// before the bytes exist. Three ASCII letters give 8 + 3 = 11; a single accented letter gives 8 +
// 2 = 10. Empty text counts as ASCII and gives 8. The size is in UTF-16 units, so a character
// outside the basic plane takes four bytes.
quint32 userCommentSize(const QString& text)
{
    return 8u + quint32(text.size()) * (plainAscii(text) ? 1u : 2u);
}

// Byte i of the node's first value taken as bytes; 0 beyond its end.
int valueByte(const DataNode::ptr_t& node, int i)
{
    // The zero beyond the end is relied upon: it supplies the terminating NUL of text and fills
    // dates that are missing. The quint8 cast keeps a byte such as 0xFF at 255 instead of -1.
    const QByteArray b = node->GetValueAt(0).toByteArray();
    return i >= 0 && i < b.size() ? int(quint8(b[i])) : 0;
}

quint32 readU32At(BaseReadWrite& s, qint64 at)
{
    return s.ReadU32At(at);
}

// Overwrites four bytes in place and leaves the position just after them, so code that appends
// afterwards has to move to the end first.
void writeU32At(BaseReadWrite& s, qint64 at, quint32 value)
{
    s.SetPos(at);
    s.WriteU32(value);
}

// Values kept apart from their entries and nested directories begin on a word boundary.
void padToWord(BaseReadWrite& data)
{
    // Evenness is measured from the start of the data area. It carries over to the whole block
    // because the entry part in front of it, 2 + 12 * n + 4 bytes, is even for every n.
    if (data.GetSize() % 2 == 0)
        return;
    data.SetPos(data.GetSize());
    data.WriteU8(0);
}

// Readers take a directory's entries in ascending tag order (libtiff warns, others stop at the
// first one out of order), but nodes come in the tree's order and the pointers of nested
// directories last: the n entries after the count are sorted by tag, and the positions noted
// inside them move with their entries.
void sortEntries(QByteArray& bytes, BaseReadWrite& e, int n, std::vector<quint32>& inside, quint32& offsets,
                 quint32& counts)
{
    // Tags are read through the stream, so they compare as numbers in either byte order. The
    // second member remembers the old index.
    std::vector<std::pair<quint16, int>> tags;
    for (int k = 0; k < n; ++k) {
        qint64 at = 2 + 12 * k;
        tags.emplace_back(e.ReadU16At(at), k);
    }
    // A stable sort keeps entries that share a tag in the order they were written.
    std::stable_sort(tags.begin(), tags.end(),
                     [](const std::pair<quint16, int>& a, const std::pair<quint16, int>& b) { return a.first < b.first; });
    // Maps an entry's old index to its new one, which is what the position fix-up below needs; the
    // sorted tags give the opposite direction.
    std::vector<int> slot(std::size_t(n), 0);
    QByteArray sorted = bytes.left(2);
    for (int k = 0; k < n; ++k) {
        slot[std::size_t(tags[std::size_t(k)].second)] = k;
        sorted.append(bytes.mid(2 + 12 * tags[std::size_t(k)].second, 12));
    }
    // Copies into the existing array, not a new one, because the stream's buffer points at this
    // very object. The size does not change.
    std::memcpy(bytes.data(), sorted.constData(), std::size_t(sorted.size()));
    // A position keeps its offset within the entry and changes only the entry it belongs to. If
    // old entry 2 moves to the front, its value field at 2 + 24 + 8 = 34 becomes 2 + 0 + 8 = 10.
    // Positions outside the entries, including 0 for one that was never noted, are returned as
    // they are.
    const auto move = [&](quint32 p) {
        if (p < 2 || p >= quint32(2 + 12 * n))
            return p;
        return quint32(2 + 12 * slot[(p - 2) / 12] + (p - 2) % 12);
    };
    for (quint32& p : inside)
        p = move(p);
    offsets = move(offsets);
    counts = move(counts);
}

}  // namespace

// This and the three functions below hand out a static table and set rows to its length, taken
// from the array itself so that added rows are counted without further edits.
const TagTableEntry* TagsFileStruct::TiffTagTable(int& rows)
{
    rows = int(std::size(kTiffTagTable));
    return kTiffTagTable;
}

const TagTableEntry* TagsFileStruct::ExifTagTable(int& rows)
{
    rows = int(std::size(kExifTagTable));
    return kExifTagTable;
}

const TagTableEntry* TagsFileStruct::GpsTagTable(int& rows)
{
    rows = int(std::size(kGpsTagTable));
    return kGpsTagTable;
}

const TagTableEntry* TagsFileStruct::InteropTagTable(int& rows)
{
    rows = int(std::size(kInteropTagTable));
    return kInteropTagTable;
}

// Approximates x by adding unit fractions: each round takes the reciprocal of the remaining error,
// rounds it to an integer f and replaces a/b by a/b + 1/f. For 0.3 the first f is 3, giving 1/3;
// the error of about -0.0333 gives f = -30, so the sum is 27/90, reduced to 3/10.
void RationalFromDouble(double x, qint32& numerator, qint32& denominator)
{
    numerator = 0;
    denominator = 1;
    // NaN becomes 0/1; infinities and values too large for 32 bits are clamped to plus or minus
    // 2147483647 over 1. This has to precede the integer casts, which are undefined for such
    // values.
    if (!std::isfinite(x) || std::fabs(x) >= 2147483647.0) {
        numerator = std::isnan(x) ? 0 : x < 0 ? std::numeric_limits<qint32>::min() + 1 : std::numeric_limits<qint32>::max();
        return;
    }
    qint64 a = qint64(x);
    qint64 b = 1;
    // The tolerance is relative, one millionth of x. For x = 0 it is 0, but the error is 0 as
    // well, so the loop does not run and 0/1 stands.
    const double tol = std::fabs(x / 1000000.0);
    numerator = qint32(a);
    for (int round = 0; round < 64 && std::fabs(x - double(a) / double(b)) > tol; ++round) {
        const double d = x - double(a) / double(b);
        const double r = 1.0 / d;
        // An error too small for a 32-bit f cannot be improved on. A value such as 1e-10 therefore
        // ends as 0/1.
        if (!std::isfinite(r) || std::fabs(r) > 2147483647.0)
            break;
        const qint64 f = qint64(r < 0 ? r - 0.5 : r + 0.5);
        if (f == 0)
            break;
        // a and b fit 32 bits and f is bounded by the check above, so these products fit in 64
        // bits. For a negative f the sign moves to the numerator, which keeps the denominator
        // positive.
        qint64 na = a * f + b;
        if (f < 0)
            na = -na;
        qint64 nb = b * (f < 0 ? -f : f);
        const qint64 g = boost::integer::gcd(na < 0 ? -na : na, nb);
        if (g > 1) {
            na /= g;
            nb /= g;
        }
        // The last fraction whose parts fit 32 bits stands.
        if (na > std::numeric_limits<qint32>::max() || na < -std::numeric_limits<qint32>::max() ||
            nb > std::numeric_limits<qint32>::max())
            break;
        a = na;
        b = nb;
        numerator = qint32(a);
        denominator = qint32(b);
    }
    if (numerator < 0 && denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
}

// An eight-byte character code followed by the text: one byte per character for ASCII, otherwise
// UTF-16 units in the directory's byte order without a byte order mark. U+00E9 becomes 00 E9 in
// big-endian order and E9 00 in little-endian order. The explicit length 8 is needed because the
// codes contain NULs, at which a plain string constructor would stop.
QByteArray TagsFileStruct::UserCommentBytes(const QString& text, bool bigEndian)
{
    if (plainAscii(text))
        return QByteArray("ASCII\0\0\0", 8) + text.toLatin1();
    QByteArray out("UNICODE\0", 8);
    for (const QChar c : text) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}

// Translates a named node into one that WriteTagEntry can write, with Id, Type and Length
// attributes and values converted to the type. It returns false before touching the target when
// the name or its type is not in the table, so the caller can go on to try other forms.
bool TagsFileStruct::MakeTagEntry(const DataNode::ptr_t& source, const DataNode::ptr_t& target,
                                  const TagTableEntry* table, int rows)
{
    const TagTableEntry* row = nullptr;
    for (int i = 0; i < rows && !row; ++i)
        if (source->name() == table[i].name)
            row = &table[i];
    if (!row)
        return false;
    const quint16 type = writtenType(row->typeMask);
    if (!type)
        return false;
    target->SetAttribute("Id", int(row->id));
    target->setName(row->name);
    target->SetAttribute("Length", row->count);
    target->SetAttribute("Type", int(type));
    const int n = source->valueCount();
    if (row->typeMask == 16384) {
        const QDateTime t = source->GetValueAt(0).toDateTime();
        // The text is 19 characters long and the count is fixed at 20; the missing last byte is
        // read as 0 and serves as the terminator. An invalid date leaves no bytes, so twenty zeros
        // are written.
        target->SetValue(t.isValid() ? t.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toLocal8Bit() : QByteArray());
        target->SetAttribute("Length", 20u);
        return true;
    }
    switch (type) {
    case 1:
    case 2:
    case 6:
    case 7: {
        // The text stays a string here, since its encoding depends on the byte order;
        // WriteTagEntry replaces it with the final bytes.
        if (row->id == kUserComment && source->GetValueAt(0).type() == QVariant::String) {
            target->SetValue(source->GetValueAt(0));
            target->SetAttribute("Length", userCommentSize(source->GetValueAt(0).toString()));
            return true;
        }
        const QByteArray bytes = asBytes(source->GetValueAt(0));
        target->SetValue(bytes);
        // For type 2 the count includes the terminating NUL, added only if the bytes do not end in
        // one already. "abc" counts 4 and still fits in the entry, "abcd" counts 5 and goes to the
        // data area, and empty text counts 1.
        quint32 count = quint32(bytes.size());
        if (type == 2 && (bytes.isEmpty() || bytes.back() != '\0'))
            ++count;
        target->SetAttribute("Length", count);
        return true;
    }
    default: break;
    }
    // Without values the entry is still written, with the count from the table.
    if (n == 0)
        return true;
    for (const QVariant& v : source->values()) {
        switch (type) {
        case 3:
        case 4:
        case 13: target->AppendValue(v.toUInt()); break;
        case 8:
        case 9: target->AppendValue(v.toInt()); break;
        // Rationals are kept as doubles up to WriteTagEntry, which makes the fractions.
        default: target->AppendValue(v.toDouble()); break;
        }
    }
    target->SetAttribute("Length", quint32(n));
    return true;
}

// Appends exactly 12 bytes to entries. The result is 0 when the value sits in the entry itself;
// otherwise it is the position of the value field, which then holds an offset relative to the
// start of data. The caller must note that position and shift the offset once the place of the
// data area is known. A real position cannot be 0, since eight bytes of the entry precede the
// field.
quint32 TagsFileStruct::WriteTagEntry(const DataNode::ptr_t& node, BaseReadWrite& entries, BaseReadWrite& data)
{
    entries.SetPos(entries.GetSize());
    const quint16 type = quint16(node->GetAttribute("Type").toUInt());
    const quint32 count = node->GetAttribute("Length").toUInt();
    entries.WriteU16(quint16(node->GetAttribute("Id").toUInt()));
    entries.WriteU16(type);
    entries.WriteU32(count);
    const quint32 field = quint32(entries.GetPos());
    if (type == 7 && node->GetAttribute("Id").toUInt() == kUserComment &&
        node->GetValueAt(0).type() == QVariant::String)
        node->SetValue(UserCommentBytes(node->GetValueAt(0).toString(), entries.IsBigEndian()));
    const auto value = [&](quint32 i) { return node->GetValueAt(int(i)); };
    // Padding comes before the size is read, so the stored offset is that of the value and not of
    // the pad byte: with 5 bytes in data, one zero is added and the offset is 6. The position is
    // then left at the end for the caller to write the values.
    const auto outOfLine = [&]() {
        padToWord(data);
        entries.WriteU32(quint32(data.GetSize()));
        data.SetPos(data.GetSize());
        return field;
    };
    switch (type) {
    case 1:
    case 2:
    case 6:
    case 7: {
        // A byte array holds all the elements in the first value; otherwise every element is a
        // value of its own.
        const bool bytes = node->GetValueAt(0).type() == QVariant::ByteArray;
        const auto byteAt = [&](quint32 i) -> quint8 {
            if (bytes || type == 6)
                return quint8(valueByte(node, int(i)));
            return quint8(value(i).toUInt());
        };
        if (count <= 4) {
            // Short values fill the field from its first byte, and the rest stays zero.
            quint8 b[4] = {};
            for (quint32 i = 0; i < count; ++i)
                b[i] = byteAt(i);
            entries.WriteBytes(b, 4);
            return 0;
        }
        const quint32 at = outOfLine();
        QByteArray out(int(count), 0);
        for (quint32 i = 0; i < count; ++i)
            out[int(i)] = char(byteAt(i));
        data.WriteBytes(out.constData(), out.size());
        return at;
    }
    case 3:
    case 8:
        if (count <= 2) {
            // Two 16-bit writes, not one 32-bit write, keep the value in the first half of the
            // field in both byte orders: 3 in big-endian order is 00 03 00 00. Negative numbers
            // keep their two's complement bits through the cast.
            entries.WriteU16(quint16(value(0).toInt()));
            entries.WriteU16(count == 2 ? quint16(value(1).toInt()) : 0);
            return 0;
        }
        outOfLine();
        for (quint32 i = 0; i < count; ++i)
            data.WriteU16(quint16(value(i).toInt()));
        return field;
    case 4:
    case 9:
    case 13:
    case 11: {
        const auto word = [&](quint32 i) -> quint32 {
            if (type == 11) {
                // The float's bits are copied unchanged into an integer so that WriteU32 puts them
                // in the file's byte order.
                const float f = value(i).toFloat();
                quint32 w;
                std::memcpy(&w, &f, 4);
                return w;
            }
            return type == 9 ? quint32(value(i).toInt()) : value(i).toUInt();
        };
        if (count <= 1) {
            entries.WriteU32(word(0));
            return 0;
        }
        outOfLine();
        for (quint32 i = 0; i < count; ++i)
            data.WriteU32(word(i));
        return field;
    }
    case 5:
    case 10:
        // A fraction takes eight bytes, so even a single one cannot fit in the four-byte field.
        outOfLine();
        for (quint32 i = 0; i < count; ++i) {
            double x = value(i).toDouble();
            // Type 5 is unsigned, and a negative numerator would be read back as a huge positive
            // number.
            if (type == 5 && x < 0)
                x = 0;
            qint32 num, den;
            RationalFromDouble(x, num, den);
            data.WriteU32(quint32(num));
            data.WriteU32(quint32(den));
        }
        return field;
    case 12:
        outOfLine();
        for (quint32 i = 0; i < count; ++i)
            data.WriteDouble(value(i).toDouble());
        return field;
    default:
        // Not produced by MakeTagEntry: a zero value field.
        entries.WriteU32(0);
        return 0;
    }
}

// Appends a finished child directory to data and a pointer entry to entries. The child was built
// as if it started at 0, so its offsets are raised by the place it gets here, and their new
// positions are passed on for the parent to shift again. Returns the position of the pointer's
// value field, or 0 with nothing written when the name has no tag.
quint32 TagsFileStruct::WriteSubDirectoryEntry(const QByteArray& name, BaseReadWrite& child,
                                               const Relocations& childRelocations, BaseReadWrite& entries,
                                               BaseReadWrite& data, Relocations& dataRelocations)
{
    quint16 tag;
    if (name == "EXIF")
        tag = 34665;
    else if (name == "GPS")
        tag = 34853;
    else if (name == "Interoperability")
        tag = 40965;
    else if (name.startsWith("SubIFD"))
        tag = 330;
    else
        return 0;
    entries.SetPos(entries.GetSize());
    entries.WriteU16(tag);
    entries.WriteU16(4);
    entries.WriteU32(1);
    const quint32 field = quint32(entries.GetPos());
    padToWord(data);
    const quint32 base = quint32(data.GetSize());
    entries.WriteU32(base);
    // An offset of 30 in a child placed at 100 becomes 130, still relative to the parent's data
    // area. This must be done before the child's bytes are read out below.
    for (quint32 q : childRelocations) {
        writeU32At(child, q, readU32At(child, q) + base);
        dataRelocations.push_back(base + q);
    }
    child.SetPos(0);
    const QByteArray bytes = child.ReadAll();
    data.SetPos(data.GetSize());
    data.WriteBytes(bytes.constData(), bytes.size());
    return field;
}

// Returns the number of entries, or 0 if there was nothing to write, in which case out and
// nextFieldPos are left alone. Otherwise nextFieldPos is the position in out of the zeroed
// next-directory field, which the caller may fill in to chain another directory.
int TagsFileStruct::WriteDirectory(const ContainerNode::ptr_t& container, BaseReadWrite& out, Relocations& relocations,
                                   quint32& nextFieldPos)
{
    return writeDirectory(container, out, relocations, nextFieldPos, nullptr, nullptr);
}

int TagsFileStruct::WriteTiffDirectory(const ContainerNode::ptr_t& container, BaseReadWrite& out,
                                       Relocations& relocations, quint32& nextFieldPos, quint32& offsetsPos,
                                       quint32& countsPos)
{
    return writeDirectory(container, out, relocations, nextFieldPos, &offsetsPos, &countsPos);
}

// Entries and data grow in two separate streams because the data area can start only after the
// last entry, whose number is not known beforehand. Until then offsets count from the start of
// data, and entryRel and dataRel note where they are. Once the nodes and nested directories are
// done, the entries are sorted, the offsets raised to positions in out, and both parts appended as
// one block.
int TagsFileStruct::writeDirectory(const ContainerNode::ptr_t& container, BaseReadWrite& out,
                                   Relocations& relocations, quint32& nextFieldPos, quint32* offsetsPos,
                                   quint32* countsPos)
{
    const QByteArray& name = container->name();
    const bool isExif = name == "EXIF", isGps = name == "GPS", isInterop = name == "Interoperability";
    MemoryStream entries(out.ByteOrder()), data(out.ByteOrder());
    BaseReadWrite& e = entries.stream;
    BaseReadWrite& d = data.stream;
    Relocations entryRel, dataRel;
    // A placeholder for the entry count, filled in after sorting; sortEntries expects these two
    // bytes in front of the entries.
    e.WriteU16(0);
    int i = 0;
    int rows = 0;
    const TagTableEntry* table = isExif ? ExifTagTable(rows) : isGps ? GpsTagTable(rows)
                               : isInterop ? InteropTagTable(rows) : TiffTagTable(rows);
    bool inData = false;
    quint32 localOffsets = 0, localCounts = 0;
    const auto write = [&](const DataNode::ptr_t& node) {
        const quint32 at = WriteTagEntry(node, e, d);
        if (at)
            entryRel.push_back(at);
        ++i;
        const int id = node->GetAttribute("Id").toInt();
        if (offsetsPos && (id == 273 || id == 324)) {
            // For a value held in the entry WriteTagEntry returns 0, and the field is then the
            // last four bytes written.
            localOffsets = at ? at : quint32(e.GetSize() - 4);
            inData = at != 0;
        } else if (countsPos && (id == 279 || id == 325)) {
            localCounts = at ? at : quint32(e.GetSize() - 4);
        }
    };
    for (int k = 0; k < container->dataNodeCount(); ++k) {
        const DataNode::ptr_t src = container->GetDataNodeAt(k);
        DataNode::ptr_t dst = DataNode::CreateEmpty();
        if (isGps && src->name() == "GPSVersionID") {
            const QByteArray t = src->GetValueAt(0).toByteArray();
            QByteArray b(4, 0);
            for (int j = 0; j < 4; ++j)
                b[j] = 2 * j < t.size() ? char(t[2 * j] - '0') : 0;
            dst->SetAttribute("Id", 0);
            dst->SetAttribute("Type", 1);
            dst->SetAttribute("Length", 4);
            dst->SetValue(b);
            write(dst);
        } else if (MakeTagEntry(src, dst, table, rows)) {
            write(dst);
        } else if (!isExif && !isGps && !isInterop && src->name() == "JPEGInterchangeFormatArray") {
            const QByteArray thumb = src->GetValueAt(0).toByteArray();
            // The pointer is an ordinary number to WriteTagEntry, which returns 0 for it, so its
            // field is noted by hand: eight bytes into the entry about to be written.
            entryRel.push_back(quint32(e.GetSize() + 8));
            // The current end of data is the right offset only because neither of the two entries
            // adds anything to data before the thumbnail is appended.
            DataNode::ptr_t pointer = DataNode::CreateWithValue("JPEGInterchangeFormat", quint32(d.GetSize()));
            pointer->SetAttribute("Id", 513);
            pointer->SetAttribute("Length", 1);
            pointer->SetAttribute("Type", 4);
            WriteTagEntry(pointer, e, d);
            pointer->setName("JPEGInterchangeFormatLength");
            pointer->SetAttribute("Id", 514);
            pointer->SetValue(thumb.size());
            WriteTagEntry(pointer, e, d);
            d.SetPos(d.GetSize());
            d.WriteBytes(thumb.constData(), thumb.size());
            // These entries bypass the write lambda, so they are counted here; i must equal the
            // number of 12-byte entries, since sorting and the stored count depend on it.
            i += 2;
        }
    }
    for (int k = 0; k < container->childCount(); ++k) {
        const ContainerNode::ptr_t child = container->GetChildAt(k);
        MemoryStream childStream(out.ByteOrder());
        Relocations childRel;
        quint32 ignored = 0;
        // An empty child gets no pointer. The child writes into a fresh stream, so its offsets
        // count from its own first byte, as WriteSubDirectoryEntry expects, and its next-directory
        // field stays zero.
        if (writeDirectory(child, childStream.stream, childRel, ignored, nullptr, nullptr) == 0)
            continue;
        const quint32 at = WriteSubDirectoryEntry(child->name(), childStream.stream, childRel, e, d, dataRel);
        if (at) {
            entryRel.push_back(at);
            ++i;
        }
    }
    if (i == 0)
        return 0;
    // Sorting has to come before the noted positions are used below, as it changes them.
    sortEntries(entries.bytes, e, i, entryRel, localOffsets, localCounts);
    const quint32 v = quint32(out.GetSize());
    e.SetPos(0);
    e.WriteU16(quint16(i));
    e.SetPos(e.GetSize());
    nextFieldPos = v + quint32(e.GetSize());
    e.WriteU32(0);
    // Measured after the next-directory field has been added, because the data area follows it.
    // Three entries give 2 + 36 + 4 = 42.
    const quint32 E = quint32(e.GetSize());
    if (offsetsPos && inData) {
        writeU32At(e, localOffsets, readU32At(e, localOffsets) + E);
        writeU32At(e, localCounts, readU32At(e, localCounts) + E);
    }
    if (offsetsPos)
        *offsetsPos = v + localOffsets;
    if (countsPos)
        *countsPos = v + localCounts;
    // Turns offsets relative to data into positions in out. With the block at 8 and an entry part
    // of 42 bytes, an offset of 10 becomes 60. The positions reported in relocations let a caller
    // that moves the block shift the same fields again.
    for (quint32 s : entryRel) {
        writeU32At(e, s, v + E + readU32At(e, s));
        relocations.push_back(v + s);
    }
    // The same shift for offsets inside nested directories, which lie in the data area and so are
    // not affected by the sorting.
    for (quint32 p : dataRel) {
        writeU32At(d, p, readU32At(d, p) + E + v);
        relocations.push_back(v + E + p);
    }
    QByteArray block = entries.bytes;
    block.append(data.bytes);
    out.SetPos(out.GetSize());
    out.WriteBytes(block.constData(), block.size());
    return i;
}

// Builds a self-contained stream with its own header. The header is eight bytes long, so the
// directory appended after it lands at the offset 8 stored there. Offsets count from the start of
// this stream and need no further shift, which is why the relocations are dropped. An empty
// directory gives an empty array, not a bare header.
QByteArray TagsFileStruct::WriteExifStream(const ContainerNode::ptr_t& ifd0, quint16 byteOrder)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadWrite);
    TagsFileStruct tags(&buffer, byteOrder);
    tags.WriteU16(byteOrder);
    tags.WriteU16(42);
    tags.WriteU32(8);
    Relocations relocations;
    quint32 next = 0;
    if (tags.WriteDirectory(ifd0, tags, relocations, next) <= 0)
        return QByteArray();
    buffer.close();
    return bytes;
}

QByteArray TagsFileStruct::WriteIptc(const MetaData::ptr_t& metadata)
{
    if (!metadata)
        return QByteArray();
    const MetaDataSection::ptr_t& section = metadata->GetSection("IPTC");
    if (!section || section->entries().empty())
        return QByteArray();
    // IIM lengths are big-endian whatever the byte order of the surrounding document.
    MemoryStream memory(BigEndianMark);
    BaseReadWrite& s = memory.stream;
    // Writes the marker, record number, dataset number, two-byte length and the value. The id
    // holds the record above bit 16 and the dataset in its low byte: 65536 + 90 is record 1,
    // dataset 90.
    const auto dataset = [&](quint32 id, const QByteArray& bytes) {
        s.WriteU8(0x1C);
        s.WriteU8(quint8(id >> 16));
        s.WriteU8(quint8(id));
        // The short form only: longer values are cut to what it can carry.
        const int n = std::min(bytes.size(), 32767);
        s.WriteU16(quint16(n));
        s.WriteBytes(bytes.constData(), n);
    };
    const auto textOf = [](const QVariant& v) {
        if (v.type() == QVariant::ByteArray) {
            const QByteArray b = v.toByteArray();
            // Bytes are taken as UTF-8 up to the first NUL, so padding or a terminator does not
            // reach the output.
            const int zero = b.indexOf('\0');
            return QString::fromUtf8(zero < 0 ? b : b.left(zero));
        }
        return v.toString();
    };
    // Where the local code page is UTF-8, text that is not ASCII goes out as UTF-8 and says so:
    // without the designation every other reader takes the bytes for Latin-1.
    const auto needsDesignation = [&] {
        if (!LocalCodePageIsUtf8())
            return false;
        for (const MetaDataSection::Entry& entry : section->entries()) {
            quint32 id = 0;
            // Entries without a dataset are not written, so their text must not decide the
            // encoding.
            if (!IptcDatasetFromName(entry.name, id))
                continue;
            const QVariantList values =
                entry.value.type() == QVariant::List ? entry.value.toList() : QVariantList{entry.value};
            for (const QVariant& v : values)
                if (!plainAscii(textOf(v)))
                    return true;
        }
        return false;
    };
    const bool designated = section->HasValue("CodeCharacterSet") &&
                            section->GetValue("CodeCharacterSet").toByteArray() == "\x1b%G";
    const bool utf8 = designated || needsDesignation();
    // The designation goes first, ahead of the text it applies to. A section that already declares
    // UTF-8 keeps it even if the local code page is a different one.
    if (utf8)
        dataset(65536 + 90, QByteArray("\x1b%G", 3));
    const auto encode = [&](const QString& text) { return utf8 ? text.toUtf8() : text.toLocal8Bit(); };
    for (const MetaDataSection::Entry& entry : section->entries()) {
        quint32 id = 0;
        if (!IptcDatasetFromName(entry.name, id))
            continue;
        const QVariant& v = entry.value;
        switch (int(v.type())) {
        case QVariant::List:
            // Each list element becomes a dataset of its own under the same id, so a list of three
            // keywords gives three datasets.
            for (const QVariant& e : v.toList())
                dataset(id, encode(textOf(e)));
            break;
        case QVariant::Int: {
            // Numbers are stored as two big-endian bytes, 300 as 01 2C; only the low 16 bits are
            // kept.
            const quint16 n = quint16(v.toInt());
            dataset(id, QByteArray() + char(n >> 8) + char(n & 0xFF));
            break;
        }
        case QVariant::Date: dataset(id, v.toDate().toString(QStringLiteral("yyyyMMdd")).toLatin1()); break;
        case QVariant::Time:
            // The time is written as held, without conversion, followed by a zero offset from UTC.
            dataset(id, v.toTime().toString(QStringLiteral("HHmmss")).toLatin1() + "+0000");
            break;
        default: dataset(id, encode(textOf(v))); break;
        }
    }
    return memory.bytes;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
