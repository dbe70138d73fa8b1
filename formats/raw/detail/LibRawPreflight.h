#pragma once
// LibRawPreflight: what the file must not hold for it to be handed to LibRaw 0.20, whose TIFF
// parser fails on it with a crash instead of an error. So far one thing: a colour-filter pattern
// (CFAPattern) of the 36 cells of a six-by-six layout in a directory whose repeat
// (CFARepeatPatternDim) is not six by six, or absent. The directories of a TIFF-structured file
// (the chain from the header, their SubIFDs) are walked; other files pass.

#include <QByteArray>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Raw {

bool LibRawCanParse(const QByteArray& file);

}  // namespace Raw
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
