/*
 * Carries the JPEG choices from one save to the next through the settings, and derives libjpeg's
 * input colour space from the image's model, which is never stored.
 */
#include "formats/jpeg/FileSaveOptionsJpeg.h"

#include <algorithm>

namespace Orvex {
namespace Document {
namespace FileFormat {

FileSaveOptionsJpeg::FileSaveOptionsJpeg(FileFormatBase* format, int model, int used, int lost,
                                         const QString& settingsGroup, bool withPage)
    : FileSaveOptionsBase(format, used, lost, settingsGroup)
{
    LoadSettings();
    // Models other than 1 and 3 are saved as RGB, the same fallback as GetNearestColorModel.
    colorSpace = model == 1 ? 1 : model == 3 ? 4 : 2;
    if (withPage)
        MakePage();
}

FileSaveOptionsJpeg::~FileSaveOptionsJpeg()
{
    SaveSettings();
}

void FileSaveOptionsJpeg::LoadSettings()
{
    const SettingsGroupRW g = Settings("Jpeg");
    SetUseAlpha(false);
    SetUseProfile(g.value(QStringLiteral("UsedProfile"), true).toBool());
    SetUseExif(g.value(QStringLiteral("UsedExif"), true).toBool());
    // A stored value above the range is cut on loading, so 250 becomes 100.
    quality = std::min(g.value(QStringLiteral("Quality"), 90).toUInt(), 100u);
}

void FileSaveOptionsJpeg::SaveSettings() const
{
    SettingsGroupRW g = Settings("Jpeg");
    g.setValue(QStringLiteral("UsedProfile"), bool(choices & Feature::Profile));
    g.setValue(QStringLiteral("UsedExif"), bool(choices & Feature::Exif));
    g.setValue(QStringLiteral("Quality"), quality);
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
