#pragma once
// FileSaveOptionsJpeg: the JPEG choices of one save: quality (0..100) and libjpeg's input colour
// space (1 grey, 2 RGB, 4 CMYK), keep the profile, keep EXIF/IPTC. Read from "<group>/Jpeg"
// ("UsedProfile", "UsedExif" true, "Quality" 90) when made, written back when destroyed.

#include "formats/framework/FileSaveOptionsBase.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

class FileSaveOptionsJpeg : public FileSaveOptionsBase
{
public:
    FileSaveOptionsJpeg(FileFormatBase* format, int model, int used, int lost, const QString& settingsGroup,
                        bool withPage);
    ~FileSaveOptionsJpeg() override;

    void LoadSettings();
    void SaveSettings() const;

    quint32 quality = 90;
    int colorSpace = 2;
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
