/*
 * Forwards each element read and write to the raw array operation of the stream the codec was made
 * for, so values arrive as stored apart from the byte order. A stream's Decode and Encode calls
 * come here through the bound codec. They must go on to the raw operations, since calling Decode
 * or Encode again would recurse without end.
 */
#include "formats/framework/BaseCodec.h"

#include "formats/framework/BaseReadWrite.h"

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Codecs {

BaseCodec::~BaseCodec() = default;

void BaseCodec::Restart() {}
// Nothing is held back here, so ending a unit has no bytes to report.
qint64 BaseCodec::Finish() { return 0; }
qint64 BaseCodec::ReadDoubles(double* buf, qint32 count) { return m_stream->ReadDoubleArray(buf, count); }
qint64 BaseCodec::ReadFloats(float* buf, qint32 count) { return m_stream->ReadFloatArray(buf, count); }
qint64 BaseCodec::ReadFloat24s(quint8* buf, qint32 count) { return m_stream->ReadFloat24Array(buf, count); }
qint64 BaseCodec::ReadHalfs(quint16* buf, qint32 count) { return m_stream->ReadHalfArray(buf, count); }
qint64 BaseCodec::ReadU64s(quint64* buf, qint32 count) { return m_stream->ReadU64Array(buf, count); }
qint64 BaseCodec::ReadU32s(quint32* buf, qint32 count) { return m_stream->ReadU32Array(buf, count); }
qint64 BaseCodec::ReadU24s(quint8* buf, qint32 count) { return m_stream->ReadU24Array(buf, count); }
qint64 BaseCodec::ReadU16s(quint16* buf, qint32 count) { return m_stream->ReadU16Array(buf, count); }
// Passes on the stream's raw result, so a failure can be -1 where the typed reads give 0.
qint64 BaseCodec::ReadBytes(void* buf, qint32 len) { return m_stream->ReadBytes(buf, len); }
qint64 BaseCodec::WriteDoubles(const double* buf, qint32 count) { return m_stream->WriteDoubleArray(buf, count); }
qint64 BaseCodec::WriteFloats(const float* buf, qint32 count) { return m_stream->WriteFloatArray(buf, count); }
qint64 BaseCodec::WriteU64s(const quint64* buf, qint32 count) { return m_stream->WriteU64Array(buf, count); }
qint64 BaseCodec::WriteU32s(const quint32* buf, qint32 count) { return m_stream->WriteU32Array(buf, count); }
qint64 BaseCodec::WriteU16s(const quint16* buf, qint32 count) { return m_stream->WriteU16Array(buf, count); }
qint64 BaseCodec::WriteBytes(const void* buf, qint32 len) { return m_stream->WriteBytes(buf, len); }

}  // namespace Codecs
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
