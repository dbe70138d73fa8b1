// Radiance header parsing against the number of its lines: a header of n distinct keys (each a
// metadata entry) read by the file structure. The time per line should not grow with n.
// Items: header lines.

#include "formats/hdr/detail/HdrFileStruct.h"

#include <QBuffer>
#include <benchmark/benchmark.h>

using namespace Orvex::Document::FileFormat;

namespace {

QByteArray headerOfKeys(int n)
{
    QByteArray bytes = "#?RADIANCE\n";
    for (int i = 0; i < n; ++i)
        bytes += "KEY" + QByteArray::number(i) + "=value\n";
    return bytes + "\n-Y 1 +X 1\n" + QByteArray(4, '\0');
}

void HdrHeaderOfManyKeys(benchmark::State& state)
{
    QByteArray bytes = headerOfKeys(int(state.range(0)));
    for (auto _ : state) {
        QBuffer dev(&bytes);
        dev.open(QIODevice::ReadOnly);
        HdrFileStruct hdr(&dev);
        hdr.ReadHeader();
        benchmark::DoNotOptimize(hdr.entries.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}

BENCHMARK(HdrHeaderOfManyKeys)->RangeMultiplier(8)->Range(1 << 9, 1 << 18)->Complexity()->Unit(benchmark::kMillisecond);

}  // namespace
