#include "formats/raw/detail/RawMetadata.h"

#include <QString>

#include <libraw/libraw.h>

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
    return QString::fromUtf8(field, int(strnlen(field, N)));
}

class Sections
{
public:
    explicit Sections(MetaData& metadata) : m_metadata(metadata) {}
    void set(const char* path, const char* key, const QVariant& value)
    {
        MetaDataSection::ptr_t& section = m_metadata.GetSectionForEdit(path);
        if (section)
            section->SetValue(key, value);
    }

private:
    MetaData& m_metadata;
};

void FillLens(Sections& out, const libraw_lensinfo_t& lens)
{
    const char* info = "/TMP/LensInfo";
    out.set(info, "EXIF_MaxAp", lens.EXIF_MaxAp);
    out.set(info, "FocalLengthIn35mmFormat", int(lens.FocalLengthIn35mmFormat));
    out.set(info, "InternalLensSerial", Text(lens.InternalLensSerial));
    out.set(info, "Lens", Text(lens.Lens));
    out.set(info, "LensMake", Text(lens.LensMake));
    out.set(info, "LensSerial", Text(lens.LensSerial));
    out.set(info, "MaxAp4MaxFocal", lens.MaxAp4MaxFocal);
    out.set(info, "MaxAp4MinFocal", lens.MaxAp4MinFocal);
    out.set(info, "MaxFocal", lens.MaxFocal);
    out.set(info, "MinFocal", lens.MinFocal);
    const char* dng = "/TMP/LensInfo/dng";
    out.set(dng, "MaxAp4MaxFocal", lens.dng.MaxAp4MaxFocal);
    out.set(dng, "MaxAp4MinFocal", lens.dng.MaxAp4MinFocal);
    out.set(dng, "MaxFocal", lens.dng.MaxFocal);
    out.set(dng, "MinFocal", lens.dng.MinFocal);
}

void FillStd(Sections& out, const libraw_data_t& d)
{
    out.set("/STD", "Author", Text(d.other.artist));
    out.set("/STD", "Software", Text(d.idata.software));
    out.set("/STD", "Comment", Text(d.other.desc));
    if (d.other.timestamp > 0)
        out.set("/STD", "CreationDate", qint64(d.other.timestamp));
    out.set("/STD", "Make", Text(d.idata.make));
    out.set("/STD", "Model", Text(d.idata.model));
}

void FillGps(Sections& out, const libraw_gps_info_t& gps)
{
    if (!gps.gpsparsed)
        return;
    const struct
    {
        const char* path;
        const float* v;
    } triples[] = {{"/GPS/Longitude", gps.longitude}, {"/GPS/Latitude", gps.latitude}, {"/GPS/gpstimestamp", gps.gpstimestamp}};
    for (const auto& t : triples) {
        out.set(t.path, "Deg", t.v[0]);
        out.set(t.path, "min", t.v[1]);
        out.set(t.path, "sec", t.v[2]);
    }
    out.set("/GPS", "altitude", gps.altitude);
    out.set("/GPS", "altref", int(gps.altref));
    out.set("/GPS", "latref", int(gps.latref));
    out.set("/GPS", "longref", int(gps.longref));
    out.set("/GPS", "gpsstatus", int(gps.gpsstatus));
    out.set("/GPS", "gpsparsed", int(gps.gpsparsed));
}

void FillExif(Sections& out, const libraw_data_t& d)
{
    const char* e = "/EXIF";
    out.set(e, "ExifColorSpace", d.color.ExifColorSpace);
    out.set(e, "UniqueCameraModel", Text(d.color.UniqueCameraModel));
    out.set(e, "LocalizedCameraModel", Text(d.color.LocalizedCameraModel));
    out.set(e, "iso_speed", d.other.iso_speed);
    out.set(e, "shutter", d.other.shutter);
    out.set(e, "aperture", d.other.aperture);
    out.set(e, "focal_len", d.other.focal_len);
    out.set(e, "timestamp", qint64(d.other.timestamp));
    out.set(e, "shot_order", d.other.shot_order);
    out.set(e, "desc", Text(d.other.desc));
    out.set(e, "artist", Text(d.other.artist));
    out.set(e, "width", int(d.sizes.raw_width));
    out.set(e, "height", int(d.sizes.raw_height));
    out.set(e, "flip", d.sizes.flip);
    out.set(e, "pixel_aspect", d.sizes.pixel_aspect);
    out.set(e, "make", Text(d.idata.make));
    out.set(e, "model", Text(d.idata.model));
    out.set(e, "normalized_make", Text(d.idata.normalized_make));
    out.set(e, "normalized_model", Text(d.idata.normalized_model));
    out.set(e, "software", Text(d.idata.software));
    out.set(e, "maker_index", d.idata.maker_index);
    out.set(e, "dng_version", d.idata.dng_version);
    out.set(e, "colors", d.idata.colors);
}

}  // namespace

void FillRawMetaInfo(const LibRaw& processor, MetaData::ptr_t& metadata)
{
    if (!metadata)
        return;
    MetaData::ptr_t::Detach(metadata);
    const libraw_data_t& d = processor.imgdata;
    Sections out(*metadata);
    FillLens(out, d.lens);
    FillStd(out, d);
    const QByteArray xmp = d.idata.xmpdata && d.idata.xmplen
                               ? QByteArray(d.idata.xmpdata, int(strnlen(d.idata.xmpdata, d.idata.xmplen)))
                               : QByteArray();
    out.set("/XMP", "XMLPacket", QString::fromUtf8(xmp));
    FillGps(out, d.other.parsed_gps);
    FillExif(out, d);
}

}  // namespace Raw
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
