#pragma once
// One packed big-endian row of PSD channel data as samples of the plane's type: bitmap bits
// expanded (a set bit is black), 16-bit and float samples in host order, CMYK inks inverted back.

#include <QtGlobal>

namespace Orvex {
namespace Document {
namespace FileFormat {

void UnpackPsdRow(const quint8* in, quint8* out, quint32 width, int depth, bool inverted);

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
