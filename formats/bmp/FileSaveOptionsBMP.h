#pragma once
// FileSaveOptionsBMP: the BMP choices of one save: bits per pixel (8 grey, 24 RGB, 32 with
// transparency), RLE8 (grey only) and the top-row-first order. Read from "<group>/BMP"
// ("UsedAlpha" true, "Compress" false, "Flipped" false) when made, written back when destroyed.

#include "formats/framework/FileSaveOptionsBase.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

class FileSaveOptionsBMP : public FileSaveOptionsBase
{
public:
    FileSaveOptionsBMP(FileFormatBase* format, int model, int used, int lost, const QString& settingsGroup,
                       bool withPage);
    ~FileSaveOptionsBMP() override;

    // 32 with transparency kept, else 8 for grey and 24 for the other models; 0 for none.
    int DepthFor(bool alpha) const;

    int bitsPerPixel = 24;
    bool compress = false;
    bool flipped = false;
    bool compressAllowed = false;
    int colorModel = 2;
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
