// Packed n-bit samples taken from a row: the cases whose bits cross two and three bytes, and every
// width at every bit offset over random bytes against the bit string read one bit at a time.
#include "formats/tiff/detail/TiffFileStruct.h"
#include "formats/tiff/detail/TiffPackedSamples.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace Orvex::Document::FileFormat;

namespace {

quint32 bitString(const std::vector<quint8>& bytes, quint32 i, int n)
{
    quint32 v = 0;
    for (int b = 0; b < n; ++b) {
        const size_t at = size_t(i) * size_t(n) + size_t(b);
        v = v << 1 | ((bytes[at / 8] >> (7 - at % 8)) & 1u);
    }
    return v;
}

template <int N>
void sweep(const std::vector<quint8>& bytes)
{
    const quint32 samples = quint32((bytes.size() - 1) * 8 / N);
    for (quint32 i = 0; i < samples; ++i)
        ASSERT_EQ(ExtractPackedSample<N>(bytes.data(), i), bitString(bytes, i, N)) << N << " bits, sample " << i;
}

TEST(TiffPackedSamples, ValuesAcrossByteBoundaries)
{
    const quint8 seven[] = {0xFE, 0x00, 0x00};
    EXPECT_EQ(ExtractPackedSample<7>(seven, 0), 127u);
    EXPECT_EQ(ExtractPackedSample<7>(seven, 1), 0u);
    const quint8 tenHigh[] = {0xFF, 0xC0, 0x00, 0x00, 0x00, 0x00};
    const quint8 tenLow[] = {0x00, 0x00, 0x00, 0x03, 0xFF, 0x00};
    for (quint32 i = 0; i < 4; ++i) {
        EXPECT_EQ(ExtractPackedSample<10>(tenHigh, i), i == 0 ? 1023u : 0u);
        EXPECT_EQ(ExtractPackedSample<10>(tenLow, i), i == 3 ? 1023u : 0u);
    }
    // sample 2 of 11 bits takes its bits from bytes 2, 3 and 4
    const quint8 eleven[] = {0x00, 0x00, 0x01, 0xFF, 0xC0, 0x00};
    EXPECT_EQ(ExtractPackedSample<11>(eleven, 0), 0u);
    EXPECT_EQ(ExtractPackedSample<11>(eleven, 1), 0u);
    EXPECT_EQ(ExtractPackedSample<11>(eleven, 2), 1023u);
}

TEST(TiffPackedSamples, EveryWidthAndOffsetMatchesTheBitString)
{
    std::mt19937 random(52);
    std::vector<quint8> bytes(257);
    for (quint8& b : bytes)
        b = quint8(random());
    bytes.back() = 0;  // the spare byte past the data
    sweep<3>(bytes), sweep<5>(bytes), sweep<6>(bytes), sweep<7>(bytes), sweep<9>(bytes);
    sweep<10>(bytes), sweep<11>(bytes), sweep<13>(bytes), sweep<14>(bytes), sweep<15>(bytes);
}

TEST(TiffPackedSamples, ElementSizesOfChannelTypes)
{
    EXPECT_EQ(ChannelTypeElementSize(-1), 1);
    EXPECT_EQ(ChannelTypeElementSize(-2), 2);
    EXPECT_EQ(ChannelTypeElementSize(-3), 4);
    EXPECT_EQ(ChannelTypeElementSize(-4), 8);
    EXPECT_EQ(ChannelTypeElementSize(3), 3);  // a user type is its size
}

}  // namespace
