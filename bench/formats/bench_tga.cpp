// TGA run-length decode of the 24 MP photo (24-bit, rows from the bottom) from a file, single-
// threaded: ours through the format into a new tiled plane beside Pillow's Image.open + load of
// the same file. Pillow runs in one Python process that times its own decodes (the best of
// five); its figure is reported as manual time, so the interpreter's start is not counted.
// Items: pixels.

#include "bench_photo.h"

#include "formats/framework/FileSaveOptionsBase.h"
#include "formats/tga/FileFormatTGA.h"
#include "formats/tga/FileSaveOptionsTGA.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <benchmark/benchmark.h>

using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;
using namespace formatbench;

namespace {

const QString& photoTga()
{
    static const QString path = [] {
        const QString p = QDir::temp().filePath(QStringLiteral("orvex-bench-photo-rle.tga"));
        FileFormatTGA format;
        SaveOptionsPtr base = format.CreateSaveOptions(2, -1, photoPlane().size(), 0, 0, QString());
        auto* options = OptionsAs<FileSaveOptionsTGA>(base);
        options->compress = true;
        options->flipped = false;
        options->plane = photoPlane();
        QFile out(p);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        options->device = &out;
        format.Save(base, nullptr);
        return p;
    }();
    return path;
}

void TgaRleDecode_ours(benchmark::State& state)
{
    FileFormatTGA format;
    // Written before the timing starts: the first iteration would otherwise time the encode too,
    // and with one iteration over the minimum time that was all the figure showed.
    const QString& path = photoTga();
    for (auto _ : state) {
        QFile file(path);
        PixelPlane plane;
        ProfilePtr profile;
        MetaData::ptr_t metadata;
        if (!format.LoadPlane(&file, plane, profile, metadata, nullptr, nullptr))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(plane);
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(TgaRleDecode_ours)->Name("TgaRleDecode24MP/ours")->Unit(benchmark::kMillisecond)->UseRealTime();

// Seconds per decode as Pillow measures itself; negative when Pillow cannot run.
double pillowSeconds()
{
    static const double seconds = [] {
        const char* script =
            "import sys, time\nfrom PIL import Image\nbest = 1e9\n"
            "for _ in range(5):\n    t = time.perf_counter()\n    im = Image.open(sys.argv[1]); im.load()\n"
            "    best = min(best, time.perf_counter() - t)\nprint(best)\n";
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script), photoTga()});
        if (!p.waitForFinished(120000) || p.exitCode() != 0)
            return -1.0;
        return p.readAllStandardOutput().trimmed().toDouble();
    }();
    return seconds;
}

void TgaRleDecode_pillow(benchmark::State& state)
{
    const double s = pillowSeconds();
    for (auto _ : state) {
        if (s <= 0) {
            state.SkipWithError("Pillow missing");
            break;
        }
        state.SetIterationTime(s);
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(TgaRleDecode_pillow)->Name("TgaRleDecode24MP/pillow")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
