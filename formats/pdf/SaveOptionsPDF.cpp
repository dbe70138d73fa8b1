/*
 * Builds an options page that has a titled frame and no controls, then queries the options for
 * their lost features.
 */
#include "formats/pdf/SaveOptionsPDF.h"

#include "formats/pdf/FileSaveOptionsPDF.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

// The options must not be null; the pointer is used here and not kept.
SaveOptionsPDF::SaveOptionsPDF(FileSaveOptionsPDF* options)
{
    BuildFrame("SaveOptionsPDFClass", 375, 30, 0, 1, "Save as PDF:");
    options->GetLostFeatures();
}

SaveOptionsPDF::~SaveOptionsPDF() = default;

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
