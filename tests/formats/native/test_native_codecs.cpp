// The native format's deflate and lossy tile codecs, checked with zlib's own uncompress: complete
// units, exact stopping points, the tile tag, byte orders, the lossy coefficient layout and range.
#include "format_test_support.h"

#include "formats/framework/BaseReadWrite.h"
#include "formats/framework/FileFormatError.h"
#include "formats/native/detail/OrvexLossyCodec.h"
#include "formats/native/detail/OrvexZipCodec.h"

#include <QBuffer>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

using namespace Orvex::Document::FileFormat;
using namespace Orvex::Document::FileFormat::Codecs;

namespace {

// zlib's own inflate of a whole buffer (the oracle); empty on failure.
QByteArray inflateAll(const QByteArray& z, int expected)
{
    QByteArray out(expected + 16, 0);
    uLongf len = uLongf(out.size());
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(z.constData()),
                   uLong(z.size())) != Z_OK)
        return QByteArray();
    out.resize(int(len));
    return out;
}

QByteArray deflateAll(const QByteArray& raw)
{
    uLongf len = compressBound(uLong(raw.size()));
    QByteArray out(int(len), 0);
    compress(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(raw.constData()),
             uLong(raw.size()));
    out.resize(int(len));
    return out;
}

struct Memory
{
    QByteArray data;
    QBuffer dev{&data};
    BaseReadWrite stream;
    explicit Memory(quint16 order = BaseReadWrite::LittleEndianMark) : stream(&dev, order)
    {
        dev.open(QIODevice::ReadWrite);
    }
    template <typename C>
    std::shared_ptr<C> bind()
    {
        auto c = std::make_shared<C>(&stream);
        stream.SetCodec(c);
        return c;
    }
};

}  // namespace

TEST(NativeZipCodec, EveryCallIsOneCompleteZlibStream)
{
    Memory m;
    m.bind<OrvexZipCodec>();
    const qint64 empty = m.stream.EncodeBytes("", 0);
    EXPECT_EQ(empty, m.data.size());
    EXPECT_GT(empty, 0);
    EXPECT_EQ(inflateAll(m.data, 0), QByteArray());
    EXPECT_FALSE(inflateAll(m.data, 0).isNull());

    // units back to back read back one after the other, each stopping at its own end
    std::vector<quint16> a(3000), b(777);
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = quint16(i * 37);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = quint16(65535 - i);
    const qint64 na = m.stream.EncodeU16s(a.data(), int(a.size()));
    const qint64 nb = m.stream.EncodeU16s(b.data(), int(b.size()));
    const QByteArray tail("TAIL");
    m.stream.WriteBytes(tail.constData(), 4);
    m.stream.SetPos(empty);
    std::vector<quint16> ra(a.size()), rb(b.size() + 10);
    EXPECT_EQ(m.stream.DecodeU16s(ra.data(), int(ra.size())), qint64(a.size()));
    EXPECT_EQ(m.stream.GetPos(), empty + na);
    EXPECT_EQ(m.stream.DecodeU16s(rb.data(), int(rb.size())), qint64(b.size()));
    EXPECT_EQ(m.stream.GetPos(), empty + na + nb);
    EXPECT_EQ(ra, a);
    rb.resize(b.size());
    EXPECT_EQ(rb, b);
    char t[4];
    EXPECT_EQ(m.stream.ReadBytes(t, 4), 4);
    EXPECT_EQ(QByteArray(t, 4), tail);
}

TEST(NativeZipCodec, ElementsFollowTheStreamByteOrder)
{
    const quint16 v16[2] = {0x0102, 0x0304};
    const double v64[1] = {1.0};
    for (quint16 order : {BaseReadWrite::BigEndianMark, BaseReadWrite::LittleEndianMark}) {
        const bool be = order == BaseReadWrite::BigEndianMark;
        Memory m(order);
        m.bind<OrvexZipCodec>();
        const qint64 n16 = m.stream.EncodeU16s(v16, 2);
        m.stream.EncodeDoubles(v64, 1);
        const QByteArray raw16 = inflateAll(m.data.left(int(n16)), 4);
        EXPECT_EQ(raw16, be ? QByteArray("\x01\x02\x03\x04", 4) : QByteArray("\x02\x01\x04\x03", 4));
        m.stream.SetPos(0);
        quint16 r16[2];
        double r64[1];
        EXPECT_EQ(m.stream.DecodeU16s(r16, 2), 2);
        EXPECT_EQ(m.stream.DecodeDoubles(r64, 1), 1);
        EXPECT_EQ(r16[1], 0x0304);
        EXPECT_EQ(r64[0], 1.0);
    }
}

TEST(NativeZipCodec, DamagedStreamsReportZlibsMessage)
{
    Memory m;
    m.data = QByteArray("\x12\x34 this is not deflate", 22);
    m.bind<OrvexZipCodec>();
    char out[64];
    try {
        m.stream.DecodeBytes(out, 64);
        FAIL() << "no error";
    } catch (const FileFormatError& e) {
        EXPECT_FALSE(e.message().isEmpty());
    }
    // a stream cut short is no error: the count tells
    QByteArray whole = deflateAll(QByteArray(5000, 'x') + QByteArray::number(12345));
    Memory cut;
    cut.data = whole.left(whole.size() - 6);
    cut.bind<OrvexZipCodec>();
    std::vector<char> big(6000);
    const qint64 got = cut.stream.DecodeBytes(big.data(), int(big.size()));
    EXPECT_GE(got, 0);
    EXPECT_LT(got, 5005);
}

TEST(NativeZipPredCodec, WholeTilesCarryATagByte)
{
    std::vector<quint16> tile(4096);
    for (int i = 0; i < 4096; ++i)
        tile[size_t(i)] = quint16(i * 13);
    Memory m(BaseReadWrite::BigEndianMark);
    m.bind<OrvexZipPredCodec>();
    const qint64 n1 = m.stream.EncodeU16s(tile.data(), 4096);
    const qint64 n2 = m.stream.EncodeU16s(tile.data(), 4095);
    const QByteArray tagged = inflateAll(m.data.left(int(n1)), 8193);
    ASSERT_EQ(tagged.size(), 8193);
    EXPECT_EQ(tagged[0], 0);
    EXPECT_EQ(quint8(tagged[1 + 2 * 5]), (5 * 13) >> 8);  // big endian: high byte first
    EXPECT_EQ(quint8(tagged[2 + 2 * 5]), (5 * 13) & 0xFF);
    EXPECT_EQ(inflateAll(m.data.mid(int(n1), int(n2)), 8190).size(), 8190);

    m.stream.SetPos(0);
    std::vector<quint16> back(4096);
    EXPECT_EQ(m.stream.DecodeU16s(back.data(), 4096), 4096);
    EXPECT_EQ(back, tile);
    std::vector<quint16> back2(4095);
    EXPECT_EQ(m.stream.DecodeU16s(back2.data(), 4095), 4095);
    EXPECT_TRUE(std::equal(back2.begin(), back2.end(), tile.begin()));

    // a tile whose data is the tag alone holds no elements
    Memory only;
    only.data = deflateAll(QByteArray(1, 0));
    only.bind<OrvexZipPredCodec>();
    EXPECT_EQ(only.stream.DecodeU16s(back.data(), 4096), 0);
    std::vector<quint8> bytes(4096);
    only.stream.SetPos(0);
    EXPECT_EQ(only.stream.DecodeBytes(bytes.data(), 4096), 0);
}

// Tiles coded in memory on the job pool must give the very bytes of the streaming codecs (so a
// file does not depend on how many threads wrote it), and read back what zlib itself wrote
// (older files), a damaged stream included.
TEST(NativeZipCodec, TilesCodedInMemoryMatchTheStreamingCodecs)
{
    std::mt19937 rng(7);
    QByteArray tile(4096, 0);
    for (int i = 0; i < tile.size(); ++i)
        tile[i] = char(i % 64 < 40 ? (i / 64) * 3 : int(rng() % 256));
    for (bool tagged : {false, true}) {
        SCOPED_TRACE(tagged ? "prediction codec" : "deflate codec");
        Memory m;
        if (tagged)
            m.bind<OrvexZipPredCodec>();
        else
            m.bind<OrvexZipCodec>();
        m.stream.EncodeBytes(tile.constData(), tile.size());
        QByteArray coded;
        DeflateTile(tile.constData(), tile.size(), tagged, coded);
        EXPECT_EQ(coded, m.data);
        // zlib reads it: the tag byte, then the tile.
        EXPECT_EQ(inflateAll(coded, 4097), (tagged ? QByteArray(1, '\0') : QByteArray()) + tile);

        QByteArray back(4096, 0);
        EXPECT_EQ(InflateTile(coded.constData(), coded.size(), back.data(), back.size(), tagged), 4096);
        EXPECT_EQ(back, tile);
        const QByteArray byZlib = deflateAll((tagged ? QByteArray(1, '\0') : QByteArray()) + tile);
        EXPECT_EQ(coded, byZlib) << "zlib at its default level, as the streaming codecs";
        back.fill(0);
        EXPECT_EQ(InflateTile(byZlib.constData(), byZlib.size(), back.data(), back.size(), tagged), 4096);
        EXPECT_EQ(back, tile);
        // Cut short: what inflates before the cut, as the streaming codec gives it.
        back.fill(0);
        const qint64 got = InflateTile(byZlib.constData(), byZlib.size() / 2, back.data(), back.size(), tagged);
        EXPECT_GT(got, 0);
        EXPECT_LT(got, 4096);
        EXPECT_EQ(back.left(int(got)), tile.left(int(got)));
        // Damaged: zlib's message.
        QByteArray bad = byZlib;
        bad[2] = char(0xFF);
        EXPECT_NE(formattest::errorOf([&] { InflateTile(bad.constData(), bad.size(), back.data(), back.size(), tagged); }),
                  "(no error)");
    }
}

TEST(NativeLossyCodec, ConstantTilesAreDcOnlyInTheScanOrder)
{
    struct Case
    {
        int value;
        int dc;  // quantised DC: 16 * (v - 128) / 16
    };
    for (const Case c : {Case{128, 0}, Case{200, 72}, Case{40, -88}}) {
        Memory m;
        m.bind<OrvexLossyCodec>();
        std::vector<quint8> tile(4096, quint8(c.value));
        m.stream.EncodeBytes(tile.data(), 4096);
        const QByteArray coeffs = inflateAll(m.data, 4096);
        ASSERT_EQ(coeffs.size(), 4096);
        for (int k = 0; k < 4096; ++k) {
            // the first 16 x 136 bytes are the low frequencies, block by block, DC first
            const bool dc = k < 16 * 136 && k % 136 == 0;
            ASSERT_EQ(int(qint8(coeffs[k])), dc ? c.dc : 0) << "value " << c.value << " at " << k;
        }
        m.stream.SetPos(0);
        std::vector<quint8> back(4096);
        EXPECT_EQ(m.stream.DecodeBytes(back.data(), 4096), 4096);
        for (quint8 v : back)
            ASSERT_NEAR(int(v), c.value, 1);
    }
}

namespace {

// The coder written out in double precision from its definition: a 16 x 16 orthonormal DCT-II
// per block (u the vertical, v the horizontal frequency), quantised by 16 + 4n, 45 + 5(n - 7),
// 100 over n = u + v, rounded half away from zero, wrapped to a signed byte, then rebuilt.
std::vector<double> modelRoundTrip(const std::vector<double>& samples)
{
    auto a = [](int u) { return u == 0 ? 0.25 : std::sqrt(0.125); };
    auto F = [&](int u, int j) { return a(u) * std::cos(u * (2 * j + 1) * M_PI / 32.0); };
    auto Q = [](int n) { return n <= 6 ? 16 + 4 * n : n <= 18 ? 45 + 5 * (n - 7) : 100; };
    std::vector<double> out(4096);
    for (int R = 0; R < 64; R += 16)
        for (int C = 0; C < 64; C += 16) {
            double X[16][16];
            for (int u = 0; u < 16; ++u)
                for (int v = 0; v < 16; ++v) {
                    double sum = 0;
                    for (int m = 0; m < 16; ++m)
                        for (int n = 0; n < 16; ++n)
                            sum += F(u, m) * F(v, n) * samples[size_t((R + m) * 64 + C + n)];
                    const double q = sum / Q(u + v);
                    const long r = long(q >= 0 ? std::trunc(q + 0.5) : std::trunc(q - 0.5));
                    X[u][v] = double(qint8(quint8(r & 0xFF))) * Q(u + v);
                }
            for (int m = 0; m < 16; ++m)
                for (int n = 0; n < 16; ++n) {
                    double sum = 0;
                    for (int u = 0; u < 16; ++u)
                        for (int v = 0; v < 16; ++v)
                            sum += F(u, m) * F(v, n) * X[u][v];
                    out[size_t((R + m) * 64 + C + n)] = sum;
                }
        }
    return out;
}

}  // namespace

TEST(NativeLossyCodec, TilesFollowTheTransformAndStayInRange)
{
    std::mt19937 rng(3);
    std::vector<float> smooth(4096), noise(4096);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            smooth[size_t(y * 64 + x)] = 0.5f + 0.4f * std::sin(x * 0.09f) * std::cos(y * 0.07f);
    for (float& v : noise)
        v = (rng() & 1) ? 1.0f : 0.0f;  // the hardest tile: overshoot must be clamped
    Memory m;
    m.bind<OrvexLossyCodec>();
    m.stream.EncodeFloats(smooth.data(), 4096);
    m.stream.EncodeFloats(noise.data(), 4096);
    std::vector<quint16> n16(4096);
    for (int i = 0; i < 4096; ++i)
        n16[size_t(i)] = noise[size_t(i)] ? 65535 : 0;
    m.stream.EncodeU16s(n16.data(), 4096);
    m.stream.SetPos(0);

    std::vector<double> y(4096);
    for (int i = 0; i < 4096; ++i)
        y[size_t(i)] = double(smooth[size_t(i)]) * 255.0 - 128.0;
    const std::vector<double> model = modelRoundTrip(y);
    std::vector<float> back(4096);
    EXPECT_EQ(m.stream.DecodeFloats(back.data(), 4096), 4096);
    for (int i = 0; i < 4096; ++i) {
        const double expected = std::clamp((model[size_t(i)] + 128.0) / 255.0, 0.0, 1.0);
        ASSERT_NEAR(back[size_t(i)], expected, 0.5 / 255.0) << "element " << i;
    }
    EXPECT_EQ(m.stream.DecodeFloats(back.data(), 4096), 4096);
    for (float v : back)
        ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << v;
    std::vector<quint16> b16(4096);
    EXPECT_EQ(m.stream.DecodeU16s(b16.data(), 4096), 4096);  // 16-bit clamps too (no wrap-around)
    int far = 0;
    for (int i = 0; i < 4096; ++i)
        far += std::abs(int(b16[size_t(i)]) - int(n16[size_t(i)])) > 40000;
    EXPECT_LT(far, 400);

    std::vector<quint8> small(100);
    EXPECT_THROW(m.stream.EncodeBytes(small.data(), 100), FileFormatError);
}

TEST(NativeLossyCodec, VerticalFrequencyComesBeforeHorizontalInTheScan)
{
    // a cosine down the rows of every block: only X[1][0] (and the DC) is non-zero
    std::vector<quint8> tile(4096);
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c)
            tile[size_t(r * 64 + c)] = quint8(128 + std::lround(60 * std::cos((2 * (r % 16) + 1) * M_PI / 32.0)));
    Memory m;
    m.bind<OrvexLossyCodec>();
    m.stream.EncodeBytes(tile.data(), 4096);
    const QByteArray coeffs = inflateAll(m.data, 4096);
    ASSERT_EQ(coeffs.size(), 4096);
    EXPECT_NE(int(qint8(coeffs[1])), 0);  // scan position 1: (row 1, column 0)
    EXPECT_EQ(int(qint8(coeffs[2])), 0);  // scan position 2: (row 0, column 1)
    EXPECT_NE(int(qint8(coeffs[136 + 1])), 0);
}

// A lossy unit cut short would still rebuild a smooth tile from the coefficients it kept: its
// count tells the reader the tile is short. Whole units, and every sample type, give 4096.
TEST(NativeLossyCodec, AUnitCutShortIsReportedShort)
{
    std::vector<quint8> tile(4096);
    for (int i = 0; i < 4096; ++i)
        tile[size_t(i)] = quint8((i * 37) ^ (i >> 6) * 11);  // busy: many coefficients
    Memory coded;
    coded.bind<OrvexLossyCodec>();
    coded.stream.EncodeBytes(tile.data(), 4096);
    const QByteArray whole = coded.data;
    ASSERT_EQ(inflateAll(whole, 4096).size(), 4096);
    struct Case
    {
        int keep;  // bytes of the unit left
        bool complete;
    };
    for (const Case c : {Case{0, false}, Case{2, false}, Case{int(whole.size()) / 2, false},
                         Case{int(whole.size()), true}}) {
        SCOPED_TRACE(c.keep);
        for (int type : {-1, -2, -3, -4}) {
            Memory m;
            m.data = whole.left(c.keep);
            m.bind<OrvexLossyCodec>();
            std::vector<double> out(4096);
            qint64 got = 0;
            switch (type) {
            case -1: got = m.stream.DecodeBytes(out.data(), 4096); break;
            case -2: got = m.stream.DecodeU16s(reinterpret_cast<quint16*>(out.data()), 4096); break;
            case -3: got = m.stream.DecodeFloats(reinterpret_cast<float*>(out.data()), 4096); break;
            default: got = m.stream.DecodeDoubles(out.data(), 4096); break;
            }
            EXPECT_EQ(got == 4096, c.complete) << "type " << type << ": " << got;
        }
    }
}
