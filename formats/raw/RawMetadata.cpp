/*
 * Copies what LibRaw has parsed from a RAW file into the document's metadata tree. Each helper
 * turns one part of libraw_data_t into a named container through Node, and FillRawMetaInfo hangs
 * the results under the caller's container. GPS and EXIF hold their values twice: once under
 * LibRaw's field names, whatever they are, and once under the EXIF tag names, where a value
 * appears only if it passes a test. Nothing here opens a file, so the processor must already have
 * read one.
 */
#include "formats/raw/detail/RawMetadata.h"

#include "formats/framework/XmpOrientation.h"

#include <QDateTime>
#include <QString>
#include <QVariantList>

#include <libraw/libraw.h>

#include <algorithm>
#include <cstring>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Raw {

namespace {

// LibRaw's fixed text fields, which need not end in a zero.
template <size_t N>
QString Text(const char (&field)[N])
{
    // strnlen stops at the first zero or at N, so a field filled to its last byte is read whole
    // and not past its end.
    return QString::fromUtf8(field, int(strnlen(field, N)));
}

// A container whose entries are set in the order of the calls; a name set twice keeps the last.
class Node
{
public:
    explicit Node(const char* name) : m_node(ContainerNode::Create(name)) {}
    // Returning the node lets entries be chained; each call works on the result of the one before,
    // so a chain runs from left to right.
    Node& operator()(const char* key, const QVariant& value)
    {
        m_node->SetDataNode(DataNode::CreateWithValue(key, value));
        return *this;
    }
    Node& child(const Node& c)
    {
        m_node->SetChild(c.m_node);
        return *this;
    }
    const ContainerNode::ptr_t& node() const { return m_node; }

private:
    ContainerNode::ptr_t m_node;
};

Node Makernotes(const libraw_makernotes_lens_t& m)
{
    Node n("makernotes");
    n("Adapter", Text(m.Adapter))("Attachment", Text(m.Attachment))("body", Text(m.body))("Lens", Text(m.Lens));
    n("LensFeatures_pre", Text(m.LensFeatures_pre))("LensFeatures_suf", Text(m.LensFeatures_suf));
    n("Teleconverter", Text(m.Teleconverter));
    n("AdapterID", qulonglong(m.AdapterID))("AttachmentID", qulonglong(m.AttachmentID))("CamID", qulonglong(m.CamID));
    n("LensID", qulonglong(m.LensID))("TeleconverterID", qulonglong(m.TeleconverterID));
    n("CameraFormat", int(m.CameraFormat))("CameraMount", int(m.CameraMount))("FocalType", int(m.FocalType));
    n("FocalUnits", int(m.FocalUnits))("LensFormat", int(m.LensFormat))("LensMount", int(m.LensMount));
    n("CurAp", m.CurAp)("CurFocal", m.CurFocal)("FocalLengthIn35mmFormat", m.FocalLengthIn35mmFormat);
    n("FocusRangeIndex", m.FocusRangeIndex)("LensFStops", m.LensFStops)("MaxAp", m.MaxAp);
    n("MaxAp4CurFocal", m.MaxAp4CurFocal)("MaxAp4MaxFocal", m.MaxAp4MaxFocal)("MaxAp4MinFocal", m.MaxAp4MinFocal);
    n("MaxFocal", m.MaxFocal)("MinAp", m.MinAp)("MinAp4CurFocal", m.MinAp4CurFocal);
    n("MinAp4MaxFocal", m.MinAp4MaxFocal)("MinAp4MinFocal", m.MinAp4MinFocal)("MinFocal", m.MinFocal);
    n("MinFocusDistance", m.MinFocusDistance);
    return n;
}

Node Lens(const libraw_lensinfo_t& lens)
{
    Node info("LensInfo");
    info("EXIF_MaxAp", lens.EXIF_MaxAp)("FocalLengthIn35mmFormat", int(lens.FocalLengthIn35mmFormat));
    info("InternalLensSerial", Text(lens.InternalLensSerial))("Lens", Text(lens.Lens));
    info("LensMake", Text(lens.LensMake))("LensSerial", Text(lens.LensSerial));
    info("MaxAp4MaxFocal", lens.MaxAp4MaxFocal)("MaxAp4MinFocal", lens.MaxAp4MinFocal);
    info("MaxFocal", lens.MaxFocal)("MinFocal", lens.MinFocal);
    Node dng("dng");
    dng("MaxAp4MaxFocal", lens.dng.MaxAp4MaxFocal)("MaxAp4MinFocal", lens.dng.MaxAp4MinFocal);
    dng("MaxFocal", lens.dng.MaxFocal)("MinFocal", lens.dng.MinFocal);
    Node nikon("nikon");
    nikon("EffectiveMaxAp", lens.nikon.EffectiveMaxAp)("LensFStops", int(lens.nikon.LensFStops));
    nikon("LensIDNumber", int(lens.nikon.LensIDNumber))("LensType", int(lens.nikon.LensType));
    nikon("MCUVersion", int(lens.nikon.MCUVersion));
    // Makernotes returns a temporary, which lives until the end of this statement, long enough for
    // child to pass its container on.
    return info.child(dng).child(Makernotes(lens.makernotes)).child(nikon);
}

// The sizes are the raw ones, margins included.
Node Std(const libraw_data_t& d)
{
    Node n("STD");
    n("Author", Text(d.other.artist))("Software", Text(d.idata.software))("Comment", Text(d.other.desc));
    // DateTime gets an invalid QVariant, so the name is there without a value; the time itself is
    // the count of seconds in CreationDate.
    n("CreationDate", qint64(d.other.timestamp))("DateTime", QVariant());
    n("Width", int(d.sizes.raw_width))("Height", int(d.sizes.raw_height));
    n("Make", Text(d.idata.make))("Model", Text(d.idata.model));
    return n;
}

Node Xmp(const libraw_data_t& d)
{
    // A missing packet or a length of 0 gives an empty array, which still goes through
    // UprightXmpPacket. Otherwise the text ends at the first zero byte within xmplen: 4096 bytes
    // with a zero at index 3000 give 3000 bytes.
    const QByteArray xmp = d.idata.xmpdata && d.idata.xmplen
                               ? QByteArray(d.idata.xmpdata, int(strnlen(d.idata.xmpdata, d.idata.xmplen)))
                               : QByteArray();
    Node n("XMP");
    // the development delivers the picture upright
    n("XMLPacket", QString::fromUtf8(UprightXmpPacket(xmp)));
    return n;
}

// Present with zeros when the file has no position.
Node Gps(const libraw_gps_info_t& gps)
{
    Node n("GPS");
    const struct
    {
        const char* name;
        const float* v;
    } triples[] = {{"Longitude", gps.longitude}, {"Latitude", gps.latitude}, {"gpstimestamp ", gps.gpstimestamp}};
    for (const auto& t : triples) {
        Node c(t.name);
        c("Deg", t.v[0])("min", t.v[1])("sec", t.v[2]);
        n.child(c);
    }
    // The reference letters go in as character codes here, so 'N' is 78; under the EXIF names
    // below it is a one-byte text.
    n("altitude", gps.altitude)("altref", int(gps.altref))("latref", int(gps.latref))("longref", int(gps.longref));
    n("gpsstatus", int(gps.gpsstatus))("gpsparsed", int(gps.gpsparsed));
    // The position under the EXIF tag names as well, which the writers copy.
    if (gps.gpsparsed) {
        const auto triple = [](const float* v) { return QVariantList{double(v[0]), double(v[1]), double(v[2])}; };
        // The array holds exactly one byte even when c is 0. The altitude reference needs this,
        // because 0 is a value of its own there: above sea level.
        const auto letter = [](char c) { return QByteArray(1, c); };
        // Without its letter a latitude could be north or south, so the two are set together or
        // not at all; the longitude is treated alike.
        if (gps.latref)
            n("GPSLatitudeRef", letter(gps.latref))("GPSLatitude", triple(gps.latitude));
        if (gps.longref)
            n("GPSLongitudeRef", letter(gps.longref))("GPSLongitude", triple(gps.longitude));
        if (gps.altitude != 0)
            n("GPSAltitudeRef", letter(gps.altref))("GPSAltitude", double(gps.altitude));
        // Three zeros count as no time, so a stamp of 0:00:00 is left out too.
        if (gps.gpstimestamp[0] != 0 || gps.gpstimestamp[1] != 0 || gps.gpstimestamp[2] != 0)
            n("GPSTimeStamp", triple(gps.gpstimestamp));
        if (gps.gpsstatus)
            n("GPSStatus", letter(gps.gpsstatus));
    }
    return n;
}

Node Exif(const libraw_data_t& d)
{
    Node n("EXIF");
    n("ExifColorSpace", d.color.ExifColorSpace)("UniqueCameraModel", Text(d.color.UniqueCameraModel));
    n("LocalizedCameraModel", Text(d.color.LocalizedCameraModel));
    // These go in as LibRaw gives them, zeros included, unlike the tag names further down.
    n("iso_speed", d.other.iso_speed)("shutter", d.other.shutter)("aperture", d.other.aperture);
    n("focal_len", d.other.focal_len)("timestamp", qint64(d.other.timestamp))("shot_order", d.other.shot_order);
    n("desc", Text(d.other.desc))("artist", Text(d.other.artist));
    n("width", int(d.sizes.raw_width))("height", int(d.sizes.raw_height))("flip", d.sizes.flip);
    n("pixel_aspect", d.sizes.pixel_aspect);
    n("make", Text(d.idata.make))("model", Text(d.idata.model))("normalized_make", Text(d.idata.normalized_make));
    n("normalized_model", Text(d.idata.normalized_model))("software", Text(d.idata.software));
    n("maker_index", d.idata.maker_index)("dng_version", d.idata.dng_version)("colors", d.idata.colors);
    // The shot under the EXIF tag names as well: the writers copy those, and the shot's date then
    // wins over the file's dates (LibRaw's timestamp is the camera's local time through mktime).
    if (d.other.shutter > 0)
        n("ExposureTime", double(d.other.shutter));
    if (d.other.aperture > 0)
        n("FNumber", double(d.other.aperture));
    // A 16-bit field: a faster speed is 65535 there, as cameras store it.
    if (d.other.iso_speed >= 1)
        n("ISOSpeedRatings", uint(std::min(d.other.iso_speed + 0.5f, 65535.0f)));
    if (d.other.focal_len > 0)
        n("FocalLength", double(d.other.focal_len));
    // fromSecsSinceEpoch gives local time, which undoes mktime in the same time zone, so the
    // reading of the camera's clock comes back. Without the test a missing timestamp of 0 would
    // become a date around the start of 1970.
    if (d.other.timestamp > 0)
        n("DateTimeOriginal", QDateTime::fromSecsSinceEpoch(qint64(d.other.timestamp)));
    return n;
}

}  // namespace

// The container must not be null. TMP has no entries of its own and only wraps LensInfo.
void FillRawMetaInfo(const ContainerNode::ptr_t& container, const LibRaw& processor)
{
    const libraw_data_t& d = processor.imgdata;
    Node tmp("TMP");
    tmp.child(Lens(d.lens));
    for (const Node& n : {tmp, Std(d), Xmp(d), Gps(d.other.parsed_gps), Exif(d)})
        container->SetChild(n.node());
}

}  // namespace Raw
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
