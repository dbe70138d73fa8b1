#pragma once
// FileSaveOptionsTGA: the TGA choices of one save (keep transparency, run-length coding, rows
// from the top, RGB without alpha in 16 bits), read from "<group>/TGA" when made and written back
// when destroyed. Keys: "UsedAlpha" (default true), "Compress", "Flipped", "Packed" (false).

#include "formats/framework/FileSaveOptionsBase.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

class FileSaveOptionsTGA : public FileSaveOptionsBase
{
public:
    FileSaveOptionsTGA(FileFormatBase* format, int model, int used, int lost, const QString& settingsGroup,
                       bool withPage);
    ~FileSaveOptionsTGA() override;

    bool compress = false;
    bool flipped = false;
    bool packed = false;
    int colorModel;
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
