/*
 * Ties the save choices to the stored settings: construction loads them, destruction writes them
 * back, and between the two they live as bits in choices.
 */
#include "formats/psd/FileSaveOptionsPSD.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

// Types 2 and -2 both give 16, 4 and -3 give 32, and the remaining values below 1, such as 0 and
// -1, give 8.
qint16 BitsOfChannelType(int type)
{
    if (type > 0)
        return qint16(8 * type);
    return type == -2 ? 16 : type == -3 ? 32 : 8;
}

FileSaveOptionsPSD::FileSaveOptionsPSD(FileFormatBase* format, int sampleType, int used, int lost,
                                       const QString& settingsGroup, quint16 version, bool withPage)
    : FileSaveOptionsBase(format, used, lost, settingsGroup), bitsPerChannel(BitsOfChannelType(sampleType)),
      version(version)
{
    // Loaded before the page is made, so that the page can start from the stored choices.
    LoadSettings();
    if (withPage)
        MakePage();
}

FileSaveOptionsPSD::~FileSaveOptionsPSD()
{
    // Runs however the options end, so the choices are stored even when no file was written.
    SaveSettings();
}

void FileSaveOptionsPSD::LoadSettings()
{
    const SettingsGroupRW g = Settings("PSD");
    SetUseAlpha(g.value(QStringLiteral("UsedAlpha"), true).toBool());
    SetUseProfile(g.value(QStringLiteral("UsedProfile"), true).toBool());
    SetUseExif(g.value(QStringLiteral("UsedExif"), true).toBool());
    SetUseLayers(g.value(QStringLiteral("UsedLayers"), true).toBool());
    SetUseDocPaths(g.value(QStringLiteral("UsedDocPaths"), true).toBool());
}

void FileSaveOptionsPSD::SaveSettings() const
{
    // The keys must match those in LoadSettings; a renamed one would read back as true.
    SettingsGroupRW g = Settings("PSD");
    g.setValue(QStringLiteral("UsedAlpha"), bool(choices & Feature::Transparency));
    g.setValue(QStringLiteral("UsedProfile"), bool(choices & Feature::Profile));
    g.setValue(QStringLiteral("UsedExif"), bool(choices & Feature::Exif));
    g.setValue(QStringLiteral("UsedLayers"), bool(choices & Feature::Layers));
    g.setValue(QStringLiteral("UsedDocPaths"), bool(choices & Feature::Paths));
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
