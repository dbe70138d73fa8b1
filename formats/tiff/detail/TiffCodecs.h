#pragma once
// The compressions of TIFF strips and tiles, one whole chunk at a time: none, LZW (MSB-first codes
// with the early width change), Deflate (zlib streams, whole chunks through libdeflate) and
// PackBits; and the two predictors. JPEG and the CCITT codings have their own files.
//
// Decoders fill at most `capacity` bytes and return how many they produced; a stream that cannot
// be decoded (a code not yet in the table, a broken zlib stream) throws FileFormatError
// "Read error!". A stream that ends early returns fewer bytes, data past the end is ignored.
// Encoders append one complete stream to `out`. Pure functions, any thread.

#include <QtGlobal>

#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace TiffCodecs {

size_t DecodeChunk(quint32 compression, const quint8* in, size_t size, quint8* out, size_t capacity);
// PackBits packs each row of rowBytes on its own: readers decode it row by row.
void EncodeChunk(quint32 compression, const quint8* in, size_t size, std::vector<quint8>& out, int deflateLevel,
                 size_t rowBytes);

size_t DecodeLzw(const quint8* in, size_t size, quint8* out, size_t capacity);
void EncodeLzw(const quint8* in, size_t size, std::vector<quint8>& out);
size_t DecodeDeflate(const quint8* in, size_t size, quint8* out, size_t capacity);
void EncodeDeflate(const quint8* in, size_t size, std::vector<quint8>& out, int level);
size_t DecodePackBits(const quint8* in, size_t size, quint8* out, size_t capacity);
void EncodePackBits(const quint8* in, size_t size, std::vector<quint8>& out);

// The most a chunk of `size` compressed bytes can expand to; 0 when there is no such bound
// (LZW). Lets a reader refuse a file whose data cannot fill its declared size before allocating.
size_t MaxExpansion(quint32 compression, size_t size);

// Horizontal differencing undone (Undo) or applied (Apply) on rows of `samplesPerRow` samples of
// `bytesPerSample` bytes in the file's byte order; `stride` samples per pixel.
void UndoHorizontal(quint8* data, size_t rows, size_t rowBytes, int stride, int bytesPerSample, bool bigEndian);
void ApplyHorizontal(quint8* data, size_t rows, size_t rowBytes, int stride, int bytesPerSample, bool bigEndian);
// The floating-point predictor: bytes split by significance, then differenced.
void UndoFloatingPoint(quint8* data, size_t rows, size_t rowBytes, int stride, int bytesPerSample, bool bigEndian);
void ApplyFloatingPoint(quint8* data, size_t rows, size_t rowBytes, int stride, int bytesPerSample, bool bigEndian);

}  // namespace TiffCodecs
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
