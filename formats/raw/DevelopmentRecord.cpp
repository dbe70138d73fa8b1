/*
 * Writes the sensor's settings into one metadata section as keyed values. Develop calls it last,
 * once white balance, scale and matrices are settled, while LoadMetaInfo records a sensor that was
 * not developed. Null metadata or a missing section leaves nothing written.
 */
#include "formats/raw/detail/DevelopmentRecord.h"

#include <QVariantList>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Raw {

void WriteDevelopmentRecord(const CameraSensor& s, MetaData::ptr_t& metadata)
{
    if (!metadata)
        return;
    // Detaching comes first because record refers into the object that metadata points at;
    // detaching later could leave the writes in another object.
    MetaData::ptr_t::Detach(metadata);
    MetaDataSection::ptr_t& record = metadata->GetSectionForEdit("/TMP/FILTER_Raw");
    if (!record)
        return;
    auto set = [&](const char* key, const QVariant& value) { record->SetValue(key, value); };
    set("Type", QStringLiteral("Orvex::Document::Filters::PostProcessing"));
    set("Orientation", s.flip);
    set("BitsPerSample", s.bitsPerSample);
    for (int c = 0; c < (s.gmcy ? 4 : 3); ++c)
        set(QByteArray("WhiteBalance").append(char('0' + c)), s.multipliers[size_t(c)]);
    set("ExposureTime", s.exposureTime);
    set("ColorTempAsShot", s.asShotTemperature);
    set("TintAsShot", s.asShotTint);
    set("ISO", s.iso);
    set("FocalLength", s.focalLength);
    set("ApertureValue", s.aperture);
    set("FNumber", s.aperture);
    set("Make", s.make);
    set("Model", s.model);
    set("DefaultScaleH", s.scaleH);
    set("DefaultScaleV", s.scaleV);
    set("MosaicType", 0);
    if (s.shotCount)
        set("ShutterCount", s.shotCount);
    // rows, columns: a four-colour camera's matrix takes its four colours to the three of the PCS
    QVariantList matrix;
    // Flattened row by row, so the entry at row r, column c is at r * columns + c: row 1, column 2
    // of a 3x4 matrix is entry 6.
    auto rows = [&](const auto& m) {
        for (const auto& row : m)
            for (double v : row)
                matrix << v;
    };
    set("CameraToPCS_Size", QVariantList{3, s.gmcy ? 4 : 3});
    if (s.gmcy)
        rows(s.cameraToPcs4.m);
    else
        rows(s.cameraToPcs.m);
    set("CameraToPCS", matrix);
}

}  // namespace Raw
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
