#pragma once
// FileSaveOptionsPNG: the PNG choices of one save (bit depth, zlib level, Adam7, the pHYs chunk,
// keep transparency, keep the profile), read from "<group>/PNG" when made and written back when
// destroyed, whether or not the save took place. Keys: "UsedAlpha", "UsedProfile" (default true),
// "Interlaced" (false), "Resolution" (true), "Compression" (6, clamped to 0..9).

#include "formats/framework/FileSaveOptionsBase.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

class FileSaveOptionsPNG : public FileSaveOptionsBase
{
public:
    FileSaveOptionsPNG(FileFormatBase* format, int model, int sampleType, int used, int lost,
                       const QString& settingsGroup, bool withPage);
    ~FileSaveOptionsPNG() override;

    void LoadSettings();
    void SaveSettings() const;

    int bitDepth = 8;  // 16 for 16-bit planes
    int compressionLevel = 6;
    bool interlaced = false;
    bool resolution = false;
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
