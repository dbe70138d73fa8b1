/*
 * Builds a page that is just a titled frame; the options argument stays unnamed because no control
 * here edits them.
 */
#include "formats/hdr/SaveOptionsHDR.h"

#include "formats/hdr/FileSaveOptionsHDR.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

SaveOptionsHDR::SaveOptionsHDR(FileSaveOptionsHDR*)
{
    BuildFrame("SaveOptionsHDRClass", 375, 30, 0, 1, "Save as HDR:");
}

SaveOptionsHDR::~SaveOptionsHDR() = default;

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
