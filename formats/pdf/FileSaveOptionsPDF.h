#pragma once
// FileSaveOptionsPDF: a PDF save has no choices; layered documents are flattened into the page
// without a layer loss. Reads and writes no settings.

#include "formats/framework/FileSaveOptionsBase.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

class FileSaveOptionsPDF : public FileSaveOptionsBase
{
public:
    FileSaveOptionsPDF(FileFormatBase* format, int sampleType, int used, int lost, const QString& settingsGroup,
                       bool withPage);

    quint16 bitsPerSample;
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
