/*
 * Loads the WebP choices from the settings group at construction and writes the current ones back
 * from the destructor, so the next options object of the same group starts from them.
 */
#include "formats/webp/FileSaveOptionsWebp.h"

#include <algorithm>

namespace Orvex {
namespace Document {
namespace FileFormat {

FileSaveOptionsWebp::FileSaveOptionsWebp(FileFormatBase* format, int used, int lost, const QString& settingsGroup,
                                         bool withPage)
    : FileSaveOptionsBase(format, used, lost, settingsGroup)
{
    const SettingsGroupRW g = Settings("Webp");
    SetUseAlpha(true);
    SetUseProfile(g.value(QStringLiteral("UsedProfile"), true).toBool());
    SetUseExif(g.value(QStringLiteral("UsedExif"), true).toBool());
    lossless = g.value(QStringLiteral("Lostless"), false).toBool();
    // A stored 250 is read as 100.
    quality = std::min(g.value(QStringLiteral("Quality"), 75u).toUInt(), 100u);
    // The page copies these values into its widgets as it is built, so they are loaded first.
    if (withPage)
        MakePage();
}

FileSaveOptionsWebp::~FileSaveOptionsWebp()
{
    SettingsGroupRW g = Settings("Webp");
    g.setValue(QStringLiteral("UsedProfile"), bool(choices & Feature::Profile));
    g.setValue(QStringLiteral("UsedExif"), bool(choices & Feature::Exif));
    g.setValue(QStringLiteral("Quality"), quality);
    g.setValue(QStringLiteral("Lostless"), lossless);
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
