/*
 * Passes the format, feature flags and settings group to the base class, ignores the model and
 * sample type, and turns layers on.
 */
#include "formats/svg/FileSaveOptionsSVG.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

FileSaveOptionsSVG::FileSaveOptionsSVG(FileFormatBase* format, int, int, int used, int lost,
                                       const QString& settingsGroup)
    : FileSaveOptionsBase(format, used, lost, settingsGroup)
{
    SetUseLayers(true);
}

FileSaveOptionsSVG::~FileSaveOptionsSVG() = default;

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
