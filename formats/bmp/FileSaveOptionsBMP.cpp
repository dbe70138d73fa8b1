/*
 * Seeds the BMP choices of one save from the stored settings, then narrows them to what the colour
 * model allows before a page is made.
 */
#include "formats/bmp/FileSaveOptionsBMP.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

FileSaveOptionsBMP::FileSaveOptionsBMP(FileFormatBase* format, int model, int used, int lost,
                                       const QString& settingsGroup, bool withPage)
    : FileSaveOptionsBase(format, used, lost, settingsGroup), colorModel(model)
{
    const SettingsGroupRW g = Settings("BMP");
    SetUseAlpha(g.value(QStringLiteral("UsedAlpha"), true).toBool());
    compress = g.value(QStringLiteral("Compress"), false).toBool();
    flipped = g.value(QStringLiteral("Flipped"), false).toBool();
    compressAllowed = model == 1;
    if (!compressAllowed)
        compress = false;
    // The depth follows the transparency still kept, so this comes after SetUseAlpha.
    bitsPerPixel = DepthFor(Kept() & Feature::Transparency);
    if (withPage)
        MakePage();
}

FileSaveOptionsBMP::~FileSaveOptionsBMP()
{
    SettingsGroupRW g = Settings("BMP");
    g.setValue(QStringLiteral("UsedAlpha"), bool(choices & Feature::Transparency));
    g.setValue(QStringLiteral("Compress"), compress);
    g.setValue(QStringLiteral("Flipped"), flipped);
}

int FileSaveOptionsBMP::DepthFor(bool alpha) const
{
    // FileFormatBMP::Save refuses a depth of 0, so a model outside 1 to 5 cannot be written.
    if (colorModel < 1 || colorModel > 5)
        return 0;
    if (alpha)
        return 32;
    return colorModel == 1 ? 8 : 24;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
