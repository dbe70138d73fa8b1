#pragma once
// Rectangles of a plane to and from an interleaved pixel buffer laid out by a PixelFormat.
//
// The buffer's first byte is the unclipped rectangle's top-left pixel: pixel (x, y) lies at
// (y - top) * stride + (x - left) * pixel size, and a stride of 0 means pixel size times the
// unclipped width. Only the part inside the plane moves; bytes of outside pixels are untouched.
// Samples are converted between the entry types and the channel types. Reading a plane without
// an Alpha channel fills the alpha bytes with the full value; other absent ids (and entries with
// id 0) leave their bytes alone. Writing skips absent ids and leaves tiles that became uniform
// as shared uniform tiles.
//
// Threads: the tile rows run on the job pool in its default number of chunks, the last on the
// calling thread, which waits for all; an exception of a chunk reaches the caller. Channels are
// looked up under the plane's lock; the buffer is the caller's.

#include "storage/PixelPlane.h"

namespace Orvex {
namespace DataStorage {

void tGetData(const PixelPlane& plane, const IRect& rect, void* buffer, int stride, const PixelFormat& format);
void tSetData(PixelPlane& plane, const IRect& rect, const void* buffer, int stride, const PixelFormat& format);

namespace Detail {
// The same with at most maxChunks chunks of tile rows (0 = the pool's default, 1 = the calling
// thread alone): lets benchmarks compare against a single thread in one process.
void tGetDataChunked(const PixelPlane& plane, const IRect& rect, void* buffer, int stride, const PixelFormat& format,
                     unsigned maxChunks);
void tSetDataChunked(PixelPlane& plane, const IRect& rect, const void* buffer, int stride, const PixelFormat& format,
                     unsigned maxChunks);
}  // namespace Detail

}  // namespace DataStorage
}  // namespace Orvex
