#pragma once
// OrvexLossyCodec (codec number 3 of the native container): one 64 x 64 tile per call, coded as
// 16 blocks of a 16 x 16 orthonormal DCT-II with a fixed quantisation that grows with the
// frequency, one signed byte per coefficient in a low-frequency-first scan, deflated as one zlib
// stream. The native writer uses it for the preview image. Every call must pass exactly 4096
// elements (anything else throws FileFormatError "Invalid block size!"); reads always rebuild
// and return the whole tile, whatever part of the coefficients arrived (the rest reads as 0).
// Decoded samples are clamped to their type's range (0..255, 0..65535, 0..1).
//
// The transform and quantisation tables are built once and shared read-only; a codec object is
// used by one thread.

#include "formats/native/detail/OrvexZipCodec.h"

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Codecs {

class OrvexLossyCodec : public OrvexZipCodec
{
public:
    explicit OrvexLossyCodec(BaseReadWrite* stream);

    qint64 ReadDoubles(double* buf, qint32 count) override;
    qint64 ReadFloats(float* buf, qint32 count) override;
    qint64 ReadU16s(quint16* buf, qint32 count) override;
    qint64 ReadBytes(void* buf, qint32 len) override;
    qint64 WriteDoubles(const double* buf, qint32 count) override;
    qint64 WriteFloats(const float* buf, qint32 count) override;
    qint64 WriteU16s(const quint16* buf, qint32 count) override;
    qint64 WriteBytes(const void* buf, qint32 len) override;

private:
    template <typename T>
    qint64 writeTile(const T* buf, qint32 count);
    template <typename T>
    qint64 readTile(T* buf, qint32 count, int bytesPerElement);
    void forward();   // m_plane samples -> quantised coefficient bytes in m_coefficients (scanned)
    void inverse();   // m_coefficients (scanned) -> m_plane samples

    std::vector<qint8> m_coefficients;
    std::vector<float> m_plane;
    std::vector<float> m_work;
};

}  // namespace Codecs
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
