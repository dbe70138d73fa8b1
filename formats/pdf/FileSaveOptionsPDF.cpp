/*
 * Sets up the options of a PDF save: the sample depth in bits, layers accepted, and the options
 * page if asked for.
 */
#include "formats/pdf/FileSaveOptionsPDF.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {
// The codes -1, -2 and -3 give 8, 16 and 32 bits. A positive value counts bytes, so 2 gives 16; 0
// and other negatives give 0.
quint16 bitsOf(int sampleType)
{
    return sampleType == -1 ? 8 : sampleType == -2 ? 16 : sampleType == -3 ? 32 : quint16(8 * std::max(sampleType, 0));
}
}  // namespace

FileSaveOptionsPDF::FileSaveOptionsPDF(FileFormatBase* format, int sampleType, int used, int lost,
                                       const QString& settingsGroup, bool withPage)
    : FileSaveOptionsBase(format, used, lost, settingsGroup), bitsPerSample(bitsOf(sampleType))
{
    SetUseLayers(true);
    if (withPage)
        MakePage();
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
