/*
 * Ties the PNG save choices to the stored settings: the constructor loads them and the destructor
 * stores them, so the values last set on the object become the defaults of the next save.
 */
#include "formats/png/FileSaveOptionsPNG.h"

#include <algorithm>

namespace Orvex {
namespace Document {
namespace FileFormat {

FileSaveOptionsPNG::FileSaveOptionsPNG(FileFormatBase* format, int, int sampleType, int used, int lost,
                                       const QString& settingsGroup, bool withPage)
    : FileSaveOptionsBase(format, used, lost, settingsGroup)
{
    LoadSettings();
    // Depth follows the sample type of the image, -2 meaning 16 bits, and is not a stored setting.
    bitDepth = sampleType == -2 ? 16 : 8;
    // The page is made last, when all choices already have their values.
    if (withPage)
        MakePage();
}

FileSaveOptionsPNG::~FileSaveOptionsPNG()
{
    SaveSettings();
}

void FileSaveOptionsPNG::LoadSettings()
{
    const SettingsGroupRW g = Settings("PNG");
    SetUseAlpha(g.value(QStringLiteral("UsedAlpha"), true).toBool());
    SetUseProfile(g.value(QStringLiteral("UsedProfile"), true).toBool());
    interlaced = g.value(QStringLiteral("Interlaced"), false).toBool();
    resolution = g.value(QStringLiteral("Resolution"), true).toBool();
    // A stored 12 becomes 9 and -3 becomes 0, so zlib gets a valid level.
    compressionLevel = std::clamp(g.value(QStringLiteral("Compression"), 6).toInt(), 0, 9);
}

void FileSaveOptionsPNG::SaveSettings() const
{
    SettingsGroupRW g = Settings("PNG");
    g.setValue(QStringLiteral("UsedAlpha"), bool(choices & Feature::Transparency));
    g.setValue(QStringLiteral("UsedProfile"), bool(choices & Feature::Profile));
    g.setValue(QStringLiteral("Interlaced"), interlaced);
    g.setValue(QStringLiteral("Resolution"), resolution);
    g.setValue(QStringLiteral("Compression"), compressionLevel);
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
