// The BMP codecs on 24 MP of rows (6000 x 4000) from memory, beside memcpy of the bytes they
// write: bit fields of 32 bits (8-8-8-8) and 16 bits (5-6-5) unpacked to BGRA, RLE8 and RLE4
// decoding of a graphic with runs and literals, RLE8 encoding (in bands on the job pool, as the
// writer encodes). Bytes processed: bytes written.

#include "formats/bmp/detail/BmpBitFields.h"
#include "formats/bmp/detail/BmpRle.h"
#include "formats/framework/BaseReadWrite.h"

#include <QBuffer>
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace Orvex::Document::FileFormat;

namespace {

constexpr int kW = 6000, kH = 4000;

// An 8-bit palette graphic: runs of a few to a few hundred pixels, stretches of noise.
std::vector<quint8> graphicRow(int y)
{
    std::vector<quint8> row(kW);
    uint32_t s = uint32_t(y) * 2654435761u + 1;
    for (int x = 0; x < kW;) {
        s = s * 1664525u + 1013904223u;
        const int len = 1 + int((s >> 20) % ((s >> 8) % 4 == 0 ? 9 : 300));
        const bool noisy = (s >> 4) % 5 == 0;
        for (int i = 0; i < len && x < kW; ++i, ++x)
            row[size_t(x)] = quint8(noisy ? (s >> (i % 24)) : (s >> 12));
    }
    return row;
}

const QByteArray& rle8Data()
{
    static const QByteArray data = [] {
        QByteArray out;
        QBuffer dev(&out);
        dev.open(QIODevice::WriteOnly);
        BaseReadWrite s(&dev, BaseReadWrite::LittleEndianMark);
        s.SetCodec(std::make_shared<Codecs::RLE8>(&s));
        for (int y = 0; y < kH; ++y) {
            const std::vector<quint8> row = graphicRow(y);
            s.EncodeBytes(row.data(), kW);
        }
        return out;
    }();
    return data;
}

// RLE4 rows of encoded runs (the nibble pairs of the graphic), each ended by an end of line.
const QByteArray& rle4Data()
{
    static const QByteArray data = [] {
        QByteArray out;
        for (int y = 0; y < kH; ++y) {
            const std::vector<quint8> row = graphicRow(y);
            for (int x = 0; x < 2 * kW;) {
                const int n = std::min(255, 2 * kW - x);
                const int len = std::min(n, 2 + (row[size_t(x / 2)] % 40));
                out.append(char(len)).append(char(row[size_t(x / 2)]));
                x += len;
            }
            out.append(char(0)).append(char(0));
        }
        return out;
    }();
    return data;
}

template <typename MakeCodec>
void decodeRows(benchmark::State& state, QByteArray data, int rowBytes, MakeCodec make)
{
    std::vector<quint8> row(static_cast<size_t>(rowBytes));
    for (auto _ : state) {
        QBuffer dev(&data);
        dev.open(QIODevice::ReadOnly);
        BaseReadWrite s(&dev, BaseReadWrite::LittleEndianMark);
        s.SetCodec(make(&s));
        for (int y = 0; y < kH; ++y)
            s.DecodeBytes(row.data(), rowBytes);
        benchmark::DoNotOptimize(row.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rowBytes) * kH);
}

void memcpyRows(benchmark::State& state, int rowBytes)
{
    std::vector<quint8> src(size_t(rowBytes) * kH, 7), dst(src.size());
    for (auto _ : state) {
        for (int y = 0; y < kH; ++y)
            std::memcpy(dst.data() + size_t(y) * rowBytes, src.data() + size_t(y) * rowBytes, size_t(rowBytes));
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rowBytes) * kH);
}

void BitFields32_ours(benchmark::State& state)
{
    QByteArray words(kW * kH * 4, 0);
    for (int i = 0; i < words.size(); ++i)
        words[i] = char(i * 31);
    decodeRows(state, words, kW * 4, [](BaseReadWrite* s) {
        return std::make_shared<Codecs::BitFields32>(s, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u);
    });
}
BENCHMARK(BitFields32_ours)->Name("BmpBitFields32Decode24MP/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(memcpyRows, bf32, kW * 4)->Name("BmpBitFields32Decode24MP/memcpy")->Unit(benchmark::kMillisecond)->UseRealTime();

void BitFields16_ours(benchmark::State& state)
{
    QByteArray words(kW * kH * 2, 0);
    for (int i = 0; i < words.size(); ++i)
        words[i] = char(i * 13);
    // each 2-byte word becomes 4 bytes: the row asked for is twice the file row
    decodeRows(state, words, kW * 4, [](BaseReadWrite* s) {
        return std::make_shared<Codecs::BitFields16>(s, 0xF800u, 0x07E0u, 0x001Fu, 0u);
    });
}
BENCHMARK(BitFields16_ours)->Name("BmpBitFields16Decode24MP/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(memcpyRows, bf16, kW * 4)->Name("BmpBitFields16Decode24MP/memcpy")->Unit(benchmark::kMillisecond)->UseRealTime();

void Rle8Decode_ours(benchmark::State& state)
{
    decodeRows(state, rle8Data(), kW, [](BaseReadWrite* s) { return std::make_shared<Codecs::RLE8>(s); });
    state.counters["ratio"] = double(kW) * kH / double(rle8Data().size());
}
BENCHMARK(Rle8Decode_ours)->Name("BmpRle8Decode24MP/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(memcpyRows, rle8, kW)->Name("BmpRle8Decode24MP/memcpy")->Unit(benchmark::kMillisecond)->UseRealTime();

void Rle4Decode_ours(benchmark::State& state)
{
    decodeRows(state, rle4Data(), kW, [](BaseReadWrite* s) { return std::make_shared<Codecs::RLE4>(s); });
}
BENCHMARK(Rle4Decode_ours)->Name("BmpRle4Decode24MP/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(memcpyRows, rle4, kW)->Name("BmpRle4Decode24MP/memcpy")->Unit(benchmark::kMillisecond)->UseRealTime();

// Bands of rows encoded on the job pool as the writer hands them over, or one row at a time on
// the calling thread (what the pool is measured against).
void rle8Encode(benchmark::State& state, bool bands)
{
    std::vector<std::vector<quint8>> rows;
    for (int y = 0; y < kH; ++y)
        rows.push_back(graphicRow(y));
    std::vector<const quint8*> order;
    for (const auto& row : rows)
        order.push_back(row.data());
    const int band = Codecs::RLE8::BandRows(kW);
    qint64 written = 0;
    for (auto _ : state) {
        QByteArray out;
        out.reserve(rle8Data().size() + 1024);
        QBuffer dev(&out);
        dev.open(QIODevice::WriteOnly);
        BaseReadWrite s(&dev, BaseReadWrite::LittleEndianMark);
        auto rle = std::make_shared<Codecs::RLE8>(&s);
        s.SetCodec(rle);
        for (int y = 0; y < kH; y += bands ? band : 1) {
            if (bands)
                rle->WriteRows(order.data() + y, std::min(band, kH - y), kW);
            else
                s.EncodeBytes(order[size_t(y)], kW);
        }
        written = out.size();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * written);
}
BENCHMARK_CAPTURE(rle8Encode, bands, true)->Name("BmpRle8Encode24MP/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(rle8Encode, rows, false)
    ->Name("BmpRle8Encode24MP/ours-row-by-row")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void Rle8EncodeMemcpy(benchmark::State& state)
{
    memcpyRows(state, int(rle8Data().size() / kH));
}
BENCHMARK(Rle8EncodeMemcpy)->Name("BmpRle8Encode24MP/memcpy")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
