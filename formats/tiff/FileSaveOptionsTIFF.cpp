/*
 * Keeps the TIFF save choices across saves: the constructor fills the fields from the settings,
 * and the destructor stores whatever they hold by then. Both directions use the same group and key
 * names, so a key renamed in one must be renamed in the other.
 */
#include "formats/tiff/FileSaveOptionsTIFF.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

int knownCompression(int c)
{
    // A stored 7 loads as 5, while 32773 stays as it is.
    return c == 1 || c == 5 || c == 8 || c == 32773 ? c : 5;
}

}  // namespace

FileSaveOptionsTIFF::FileSaveOptionsTIFF(FileFormatBase* format, int used, int lost, const QString& settingsGroup,
                                         bool withPage)
    : FileSaveOptionsBase(format, used, lost, settingsGroup)
{
    // The stored choices are in place before the page is made.
    LoadSettings();
    if (withPage)
        MakePage();
}

FileSaveOptionsTIFF::~FileSaveOptionsTIFF()
{
    // Runs however the save ended, so the choices persist even after a failed one.
    SaveSettings();
}

void FileSaveOptionsTIFF::LoadSettings()
{
    const SettingsGroupRW g = Settings("TIFF");
    SetUseAlpha(g.value(QStringLiteral("UsedAlpha"), true).toBool());
    SetUseProfile(g.value(QStringLiteral("UsedProfile"), true).toBool());
    SetUseExif(g.value(QStringLiteral("UsedExif"), true).toBool());
    compression = knownCompression(g.value(QStringLiteral("Compression"), 5).toInt());
    predictor = g.value(QStringLiteral("Predictor"), false).toBool();
    tiled = g.value(QStringLiteral("Tiled"), false).toBool();
    planar = g.value(QStringLiteral("Planar"), false).toBool();
}

void FileSaveOptionsTIFF::SaveSettings() const
{
    SettingsGroupRW g = Settings("TIFF");
    // The cast stores true or false, the form LoadSettings reads back, instead of the flag's bit
    // value.
    g.setValue(QStringLiteral("UsedAlpha"), bool(choices & Feature::Transparency));
    g.setValue(QStringLiteral("UsedProfile"), bool(choices & Feature::Profile));
    g.setValue(QStringLiteral("UsedExif"), bool(choices & Feature::Exif));
    g.setValue(QStringLiteral("Compression"), compression);
    g.setValue(QStringLiteral("Predictor"), predictor);
    g.setValue(QStringLiteral("Tiled"), tiled);
    g.setValue(QStringLiteral("Planar"), planar);
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
