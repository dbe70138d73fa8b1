#pragma once
// FileSaveOptionsTIFF: the TIFF choices of one save (compression, predictor, strips or tiles,
// chunky or planar samples, keep transparency, the profile and the EXIF, GPS, XMP and IPTC data),
// read from "<group>/TIFF" when made and written back when destroyed. Keys: "UsedAlpha",
// "UsedProfile", "UsedExif" (default true), "Compression" (5 LZW; 1 none, 8 Deflate, 32773
// PackBits), "Predictor" (false), "Tiled" (false), "Planar" (false).

#include "formats/framework/FileSaveOptionsBase.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

class FileSaveOptionsTIFF : public FileSaveOptionsBase
{
public:
    FileSaveOptionsTIFF(FileFormatBase* format, int used, int lost, const QString& settingsGroup,
                        bool withPage = false);
    ~FileSaveOptionsTIFF() override;

    void LoadSettings();
    void SaveSettings() const;

    int compression = 5;
    bool predictor = false;
    bool tiled = false;
    bool planar = false;
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
