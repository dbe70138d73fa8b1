#pragma once
// FileSaveOptionsWebp: the WebP choices of one save (keep the profile, keep EXIF and XMP, lossless
// coding, lossy quality 0..100), read from "<group>/Webp" when made and written back when
// destroyed. Transparency is always kept. Keys: "UsedProfile", "UsedExif" (default true),
// "Lostless" (false; the stored key is spelt so), "Quality" (75, at most 100).

#include "formats/framework/FileSaveOptionsBase.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

class FileSaveOptionsWebp : public FileSaveOptionsBase
{
public:
    FileSaveOptionsWebp(FileFormatBase* format, int used, int lost, const QString& settingsGroup, bool withPage);
    ~FileSaveOptionsWebp() override;

    quint32 quality = 75;
    bool lossless = false;
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
