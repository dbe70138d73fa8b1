/*
 * Loads the user's two save choices from the settings into the feature flags, switches further
 * features on, and on destruction writes those two flags back, so that their last state becomes
 * the next default.
 */
#include "formats/native/FileSaveOptionsOrvex.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

// A negative sample type -n means 2^(n-1) bytes, so -3 gives 32 bits; a positive one counts bytes.
FileSaveOptionsOrvex::FileSaveOptionsOrvex(FileFormatBase* format, int model, int sampleType, int used, int lost,
                                           const QString& settingsGroup, bool withPage)
    : FileSaveOptionsBase(format, used, lost, settingsGroup),
      colorModel(model),
      bitsPerSample((sampleType < 0 ? 1 << (-sampleType - 1) : sampleType) * 8)
{
    const SettingsGroupRW g = Settings("Orvex");
    SetUseProfile(g.value(QStringLiteral("UsedProfile"), true).toBool());
    SetUseExif(g.value(QStringLiteral("UsedExif"), true).toBool());
    SetUseLayers(true);
    SetUseColorSpace(true);
    SetUseAlpha(true);
    SetUseDocPaths(true);
    SetUseSelections(true);
    if (withPage)
        MakePage();
}

FileSaveOptionsOrvex::~FileSaveOptionsOrvex()
{
    SettingsGroupRW g = Settings("Orvex");
    g.setValue(QStringLiteral("UsedProfile"), bool(choices & Feature::Profile));
    g.setValue(QStringLiteral("UsedExif"), bool(choices & Feature::Exif));
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
