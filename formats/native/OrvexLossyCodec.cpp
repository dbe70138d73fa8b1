/*
 * Codes a tile of 64 x 64 samples lossily: writing shifts the samples to a signed range,
 * transforms and quantises sixteen 16 x 16 blocks and deflates one byte per coefficient; reading
 * runs these steps backwards. The typed reads and writes funnel into readTile and writeTile, where
 * only toSample and fromSample depend on the sample type. forward and inverse pass data through
 * the member buffers m_plane, m_work and m_coefficients, so one codec object cannot serve two
 * threads at once. The transform, quantiser and scan tables are built once and shared by the codec
 * objects.
 */
#include "formats/native/detail/OrvexLossyCodec.h"

#include "formats/framework/FileFormatError.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Codecs {

namespace {

constexpr int N = 16;
constexpr int Side = 64;

struct Tables
{
    float F[N][N];  // F[u][j]: the orthonormal 16-point DCT-II
    int Q[N][N];
    int scan[4096];  // scan position k -> tile element index

    Tables()
    {
        const double pi = 3.14159265358979323846;
        for (int u = 0; u < N; ++u)
            for (int j = 0; j < N; ++j) {
                // 0.25 is sqrt(1/16) and the other factor sqrt(2/16), which give the rows of F
                // unit length, so its transpose undoes it. A flat block of value c then has one
                // non-zero coefficient, 16 * c.
                const double a = u == 0 ? 0.25 : std::sqrt(0.125);
                F[u][j] = float(a * std::cos(u * (2 * j + 1) * pi / 32.0));
            }
        for (int u = 0; u < N; ++u)
            for (int v = 0; v < N; ++v) {
                // The quantiser step grows with n: 16 at 0, 40 at 6, 45 at 7, 100 from 18 on.
                // Files store multiples of these steps, so a changed step would alter how existing
                // files decode.
                const int n = u + v;
                Q[u][v] = n <= 6 ? 16 + 4 * n : n <= 18 ? 45 + 5 * (n - 7) : 100;
            }
        // The first loops give 136 positions per block and the second 120, so k ends at 16 * (136
        // + 120) = 4096 and scan visits each tile element once.
        int k = 0;
        // low frequencies of every block first, then the high ones, each anti-diagonal from its
        // bottom-left end to its top-right end
        for (int R = 0; R < Side; R += N)
            for (int C = 0; C < Side; C += N)
                for (int d = 0; d < N; ++d)
                    for (int m = 0; m <= d; ++m)
                        scan[k++] = (R + d - m) * Side + C + m;
        for (int R = 0; R < Side; R += N)
            for (int C = 0; C < Side; C += N)
                for (int d = N; d <= 2 * N - 2; ++d)
                    for (int m = 0; m <= 2 * N - 2 - d; ++m)
                        scan[k++] = (R + N - 1 - m) * Side + C + d - (N - 1) + m;
    }
};

const Tables& tables()
{
    static const Tables t;
    return t;
}

float toSample(quint8 v) { return float(v) - 128.0f; }
// 65535 / 257 is 255, so 16-bit samples land on the same -128 to 127 range as 8-bit ones.
float toSample(quint16 v) { return float(v) / 257.0f - 128.0f; }
float toSample(float v) { return v * 255.0f - 128.0f; }
float toSample(double v) { return float(v * 255.0 - 128.0); }

void fromSample(float y, quint8& out)
{
    // The fraction is dropped, not rounded: y = 72.9 gives 200. The clamp comes before the cast
    // because quantised coefficients can rebuild values outside the sample range.
    const float v = std::trunc(y + 128.0f);
    out = quint8(std::clamp(v, 0.0f, 255.0f));
}
void fromSample(float y, quint16& out)
{
    const float v = std::trunc((y + 128.0f) * 257.0f);
    out = quint16(std::clamp(v, 0.0f, 65535.0f));
}
void fromSample(float y, float& out) { out = std::clamp((y + 128.0f) / 255.0f, 0.0f, 1.0f); }
void fromSample(float y, double& out) { out = double(std::clamp((y + 128.0f) / 255.0f, 0.0f, 1.0f)); }

void requireTile(qint32 count)
{
    if (count != 4096)
        ThrowFileFormatError("Invalid block size!");
}

}  // namespace

OrvexLossyCodec::OrvexLossyCodec(BaseReadWrite* stream)
    : OrvexZipCodec(stream), m_coefficients(4096), m_plane(4096), m_work(4096)
{
    // The result is not needed; the call builds the tables before the first tile is coded.
    tables();
}

void OrvexLossyCodec::forward()
{
    const Tables& t = tables();
    qint8 placed[4096];
    for (int R = 0; R < Side; R += N)
        for (int C = 0; C < Side; C += N) {
            // H[v][m] = sum_n F[v][n] Y[m][n], kept transposed
            for (int m = 0; m < N; ++m)
                for (int v = 0; v < N; ++v) {
                    float s = 0;
                    for (int n = 0; n < N; ++n)
                        s += t.F[v][n] * m_plane[(R + m) * Side + C + n];
                    m_work[(R + v) * Side + C + m] = s;
                }
            for (int u = 0; u < N; ++u)
                for (int v = 0; v < N; ++v) {
                    float s = 0;
                    for (int m = 0; m < N; ++m)
                        s += t.F[u][m] * m_work[(R + v) * Side + C + m];
                    // A flat block of -128 to 127 gives s from -2048 to 2032; divided by the step
                    // of 16 that is -128 to 127, which just fills a signed byte.
                    const float x = s / float(t.Q[u][v]);
                    float r = x >= 0 ? std::trunc(x + 0.5f) : std::trunc(x - 0.5f);
                    // The comparison is negated so that NaN, which compares false, enters too: it
                    // becomes 0, while infinite or huge values become 1e9 with their sign.
                    if (!(std::fabs(r) < 1e9f))
                        r = std::isnan(r) ? 0.0f : std::copysign(1e9f, r);  // keeps the cast defined
                    // the low 8 bits, unclamped
                    placed[(R + u) * Side + C + v] = qint8(quint8(qint64(r) & 0xFF));
                }
        }
    for (int k = 0; k < 4096; ++k)
        m_coefficients[size_t(k)] = placed[t.scan[k]];
}

void OrvexLossyCodec::inverse()
{
    const Tables& t = tables();
    for (int k = 0; k < 4096; ++k)
        m_plane[size_t(t.scan[k])] = float(m_coefficients[size_t(k)]);
    for (int R = 0; R < Side; R += N)
        for (int C = 0; C < Side; C += N) {
            for (int u = 0; u < N; ++u)
                for (int v = 0; v < N; ++v)
                    m_plane[(R + u) * Side + C + v] *= float(t.Q[u][v]);
            // T[j][u] = sum_v X[u][v] F[v][j], kept transposed
            for (int u = 0; u < N; ++u)
                for (int j = 0; j < N; ++j) {
                    float s = 0;
                    for (int v = 0; v < N; ++v)
                        s += m_plane[(R + u) * Side + C + v] * t.F[v][j];
                    m_work[(R + j) * Side + C + u] = s;
                }
            // m_work holds the whole block by now, so its coefficients in m_plane can be
            // overwritten with samples.
            for (int i = 0; i < N; ++i)
                for (int j = 0; j < N; ++j) {
                    float s = 0;
                    for (int u = 0; u < N; ++u)
                        s += t.F[u][i] * m_work[(R + j) * Side + C + u];
                    m_plane[(R + i) * Side + C + j] = s;
                }
        }
}

template <typename T>
qint64 OrvexLossyCodec::writeTile(const T* buf, qint32 count)
{
    requireTile(count);
    for (int i = 0; i < 4096; ++i)
        m_plane[size_t(i)] = toSample(buf[i]);
    forward();
    return DeflateUnit(m_coefficients.data(), 4096);
}

// The result counts samples, not bytes: 4096, or 0 for a short unit, in which case buf is left as
// it was.
template <typename T>
qint64 OrvexLossyCodec::readTile(T* buf, qint32 count, int bytesPerElement)
{
    requireTile(count);
    // the unit may hold more than the 4096 bytes used (float reads ask for count x 4)
    m_coefficients.assign(size_t(count) * size_t(bytesPerElement), 0);
    // A unit cut short would still rebuild a plausible (blurred or flat) tile; it is reported
    // short instead, so that a damaged file is not shown as whole.
    if (InflateUnit(m_coefficients.data(), qint64(m_coefficients.size())) < 4096)
        return 0;
    inverse();
    for (int i = 0; i < 4096; ++i)
        fromSample(m_plane[size_t(i)], buf[i]);
    return 4096;
}

qint64 OrvexLossyCodec::ReadDoubles(double* buf, qint32 count) { return readTile(buf, count, 4); }
qint64 OrvexLossyCodec::ReadFloats(float* buf, qint32 count) { return readTile(buf, count, 4); }
qint64 OrvexLossyCodec::ReadU16s(quint16* buf, qint32 count) { return readTile(buf, count, 1); }
qint64 OrvexLossyCodec::ReadBytes(void* buf, qint32 len) { return readTile(static_cast<quint8*>(buf), len, 1); }
qint64 OrvexLossyCodec::WriteDoubles(const double* buf, qint32 count) { return writeTile(buf, count); }
qint64 OrvexLossyCodec::WriteFloats(const float* buf, qint32 count) { return writeTile(buf, count); }
qint64 OrvexLossyCodec::WriteU16s(const quint16* buf, qint32 count) { return writeTile(buf, count); }
qint64 OrvexLossyCodec::WriteBytes(const void* buf, qint32 len)
{
    return writeTile(static_cast<const quint8*>(buf), len);
}

}  // namespace Codecs
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
