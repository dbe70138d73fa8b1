/*
 * Carries the TGA choices of one save between the stored settings and the code that uses them. The
 * constructor loads them and the destructor stores them, so edits made in between are remembered
 * even if no file is saved.
 */
#include "formats/tga/FileSaveOptionsTGA.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

FileSaveOptionsTGA::FileSaveOptionsTGA(FileFormatBase* format, int model, int used, int lost,
                                       const QString& settingsGroup, bool withPage)
    : FileSaveOptionsBase(format, used, lost, settingsGroup), colorModel(model)
{
    const SettingsGroupRW g = Settings("TGA");
    SetUseAlpha(g.value(QStringLiteral("UsedAlpha"), true).toBool());
    compress = g.value(QStringLiteral("Compress"), false).toBool();
    flipped = g.value(QStringLiteral("Flipped"), false).toBool();
    packed = g.value(QStringLiteral("Packed"), false).toBool();
    // Comes last because SaveOptionsTGA sets its boxes from these values when it is constructed.
    if (withPage)
        MakePage();
}

FileSaveOptionsTGA::~FileSaveOptionsTGA()
{
    // The base part is still alive in this body, so its choices can be read here.
    SettingsGroupRW g = Settings("TGA");
    g.setValue(QStringLiteral("UsedAlpha"), bool(choices & Feature::Transparency));
    g.setValue(QStringLiteral("Compress"), compress);
    g.setValue(QStringLiteral("Flipped"), flipped);
    g.setValue(QStringLiteral("Packed"), packed);
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
