#pragma once
// The CCITT bilevel codings of TIFF strips and tiles: modified Huffman rows (compression 2, byte
// aligned; 32771, word aligned), T.4 with end-of-line codes, one- or two-dimensional rows
// (compression 3, T4Options bit 0) and T.6 (compression 4). Rows come out packed MSB first, a
// coded black pixel as 1. A code that the coding has no entry for, a row whose runs do not end
// at its width or data that ends before the rows are complete throws FileFormatError
// "Read error!". Pure functions, any thread.

#include <QtGlobal>

#include <cstddef>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace TiffCcitt {

void Decode(quint32 compression, quint32 options, const quint8* in, size_t size, quint32 width, quint32 rows,
            quint8* out, size_t rowBytes);

}  // namespace TiffCcitt
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
