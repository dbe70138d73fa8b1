#pragma once
// Rows of samples as PSD channel data: host-order samples to the file's big-endian bytes (CMYK
// inks inverted) and PackBits of one row.

#include <QtGlobal>

#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {

void PackPsdRow(const quint8* in, quint8* out, quint32 width, int depth, bool inverted);
// Appends the PackBits code of len bytes to out; returns the bytes appended.
qint64 PackBitsRow(const quint8* in, qint32 len, std::vector<quint8>& out);
// The same into out, which holds at least PackBitsBound(len) bytes.
qint64 PackBitsRow(const quint8* in, qint32 len, quint8* out);
// The longest code of len bytes: one header byte per 128 literals.
inline size_t PackBitsBound(qint32 len)
{
    return size_t(len) + size_t(len) / 128 + 2;
}
// The first j in [from, end) where three equal bytes start (in[j + 2] readable), else end: the
// SSE2 kernel or its scalar twin.
qint32 FindTripleForTest(const quint8* in, qint32 from, qint32 end, bool sse2);

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
