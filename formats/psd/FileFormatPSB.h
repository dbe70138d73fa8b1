#pragma once
// FileFormatPSB: the large-document variant; everything but its identity is FileFormatPSD's.

#include "formats/psd/FileFormatPSD.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

class FileFormatPSB : public FileFormatPSD
{
public:
    const char* GetFormatKey() const override { return "psb"; }
    const char* GetFilter() const override { return "Large Document Photoshop Format (*.psb)"; }
    int GetMaxImageSide() const override { return 300000; }
    int GetFormatId() const override { return 7; }
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
