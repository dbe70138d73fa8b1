// PSD with layers, about 100 MB: a 3000 x 2000 RGB document of four photo layers with
// transparency (made once from the test photo) saved by us and loaded layered by us beside
// ImageMagick's reading of every layer of the same file ("convert file.psd info:", timed around
// the process as manual time). Saving beside writing the same number of bytes raw to a file.
// Items: layer pixels (four layers of 6 MP) on every side.

#include "bench_photo.h"

#include "document/compositing/LayerCombiner.h"
#include "document/data/DocumentData.h"
#include "document/layers/RasterLayer.h"
#include "document/workspace/DocumentCompositor.h"
#include "formats/framework/FileSaveOptionsBase.h"
#include "formats/psd/FileFormatPSD.h"
#include "formats/psd/detail/PsdRowPacking.h"
#include "storage/ChannelId.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <benchmark/benchmark.h>

using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;
using namespace formatbench;

namespace {

constexpr int W = 3000, H = 2000, Layers = 4;
// Widened before multiplying; the result is 24,000,000 pixels an iteration.
constexpr int64_t LayerPixels = int64_t(W) * H * Layers;


// Builds the four-layer document on the first call and then returns the same one, so every save
// and the composite work from identical layers.
const DocumentData::ptr_t& document()
{
    static const DocumentData::ptr_t doc = [] {
        DocumentData::ptr_t d(new DocumentData());
        // 0x201C has bits 2, 3, 4 and 13 set: the three colour channels copied below, and alpha.
        d->SetChannelSet(0x201Cu);
        d->SetSampleType(ChannelU8);
        d->SetSize(W, H);
        const PixelPlane& photo = photoPlane();
        const int modes[Layers] = {2, 11, 21, 30};
        for (int i = 0; i < Layers; ++i) {
            PixelPlane::ptr_t plane(new PixelPlane(0x201Cu, ChannelU8, ISize(W, H)));
            // Each layer takes its own quarter of the photo: i = 3 gives (3000, 2000) to (6000,
            // 4000). Four quarters use up the 6000 x 4000 picture exactly, so a larger W or H
            // would read past its edge.
            const IRect from((i % 2) * W, (i / 2) * H, (i % 2) * W + W, (i / 2) * H + H);
            for (ChannelId id = 2; id <= 4; ++id)
                plane->channelForOverwrite(id)->copyRect(*photo.channel(id), from, IPoint(0, 0));
            // The transparency of a layer is its red channel: real content, not a flat value.
            plane->channelForOverwrite(ChannelIds::Alpha)->copyRect(*photo.channel(2), from, IPoint(0, 0));
            // The first layer is opaque. The fill has to come after the copy above, whose red
            // values it replaces.
            if (i == 0)
                plane->channelForOverwrite(ChannelIds::Alpha)->fillRectMax(IRect(0, 0, W, H));
            Layer::ptr_t layer(new RasterLayer());
            static_cast<RasterLayer*>(layer.get())->SetPlane(plane);
            layer->SetName(QStringLiteral("Photo %1").arg(i + 1));
            LayerCombiner::ptr_t c(new LayerCombiner());
            // Each layer gets a different mode number, so the document does not rest on a single
            // way of combining.
            c->SetMode(modes[i]);
            layer->SetCombiner(c);
            layer->SetChannels(0x201Cu);
            d->AddLayer(layer, 0, 0, 1);
        }
        return d;
    }();
    return doc;
}

bool savePsd(const QString& path)
{
    // Flattened once, on the first call, and kept, so that later saves do not include the cost of
    // compositing.
    static PixelPlane composite = [] {
        PixelPlane p;
        Orvex::Document::Detail::CompositeDocument(*document(), p, nullptr);
        return p;
    }();
    FileFormatPSD format;
    SaveOptionsPtr options =
        format.CreateSaveOptions(2, ChannelU8, ISize(W, H), Feature::Transparency | Feature::Layers, 0, "PsdBench");
    options->SetUseAlpha(true);
    options->SetUseLayers(true);
    DocumentList list;
    list.entries.push_back({document(), QString()});
    // The order matters: the options receive the document and composite first, the conversion
    // works on them, and Save then writes the result. All three steps count towards the timed
    // save.
    format.SetSaveDocument(options, list, composite);
    format.ConvertForSave(options);
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate))
        return false;
    // The options only borrow the file. It is declared after them and so destroyed first, which is
    // why the pointer is cleared again once Save returns.
    options->device = &file;
    const bool ok = format.Save(options, nullptr);
    options->device = nullptr;
    return ok;
}

// Writes the layered file on the first call and afterwards only returns its path. That first call
// also builds the document and its composite. A file left by an earlier run is overwritten.
const QString& layeredPsd()
{
    static const QString path = [] {
        const QString p = QDir::temp().filePath(QStringLiteral("orvex-bench-layers.psd"));
        savePsd(p);
        return p;
    }();
    return path;
}

void PsdLayeredLoad_ours(benchmark::State& state)
{
    FileFormatPSD format;
    for (auto _ : state) {
        QFile file(layeredPsd());
        DocumentList list;
        if (!format.LoadData(&file, list, nullptr))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(list);
    }
    state.SetItemsProcessed(state.iterations() * LayerPixels);
    state.counters["MB"] = double(QFile(layeredPsd()).size()) / 1e6;
}
BENCHMARK(PsdLayeredLoad_ours)->Name("PsdLayeredLoad100MB/ours")->Unit(benchmark::kMillisecond)->UseRealTime();

void PsdLayeredLoad_magick(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer t;
        // The clock starts before the process does, so launching ImageMagick is part of its time.
        t.start();
        QProcess p;
        p.start(QStringLiteral("convert"), {layeredPsd(), QStringLiteral("info:")});
        // Waits up to five minutes. The wait also fails when the program cannot be started, so a
        // machine without ImageMagick reports an error here instead of a time.
        if (!p.waitForFinished(300000) || p.exitCode() != 0) {
            state.SkipWithError("ImageMagick could not read the file");
            break;
        }
        // Manual timing needs a value in seconds for every iteration; the output is read after the
        // clock has been taken.
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        benchmark::DoNotOptimize(p.readAllStandardOutput());
    }
    state.SetItemsProcessed(state.iterations() * LayerPixels);
}
BENCHMARK(PsdLayeredLoad_magick)->Name("PsdLayeredLoad100MB/magick")->Unit(benchmark::kMillisecond)->UseManualTime();

void PsdSave_ours(benchmark::State& state)
{
    const QString path = QDir::temp().filePath(QStringLiteral("orvex-bench-save.psd"));
    layeredPsd();  // the document and its composite are made outside the timing
    // Each pass truncates and rewrites the same file. There is no fsync here or in the raw writer
    // below, so both measure handing bytes to the system, not reaching the disk.
    for (auto _ : state)
        if (!savePsd(path))
            state.SkipWithError("save failed");
    state.SetItemsProcessed(state.iterations() * LayerPixels);
    QFile::remove(path);
}
BENCHMARK(PsdSave_ours)->Name("PsdSave100MB/ours")->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes written raw, in 4 MB blocks.
void PsdSave_raw(benchmark::State& state)
{
    // The length comes from the real PSD, so both sides write equally many bytes.
    const qint64 size = QFile(layeredPsd()).size();
    const QByteArray block(4 << 20, '\x5a');
    const QString path = QDir::temp().filePath(QStringLiteral("orvex-bench-raw.bin"));
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        // The last block is cut to what is left: 100,000,000 bytes would take 23 full blocks of
        // 4,194,304 and one of 3,531,008.
        for (qint64 left = size; left > 0; left -= block.size())
            file.write(block.constData(), std::min<qint64>(left, block.size()));
        file.close();
    }
    state.SetItemsProcessed(state.iterations() * LayerPixels);
    QFile::remove(path);
}
BENCHMARK(PsdSave_raw)->Name("PsdSave100MB/raw")->Unit(benchmark::kMillisecond)->UseRealTime();

// PackBits alone over the red rows of the photo (3000 bytes a row, as the layers above).
void PsdPackBits(benchmark::State& state)
{
    const std::vector<unsigned char>& rgb = photoRgb();
    std::vector<quint8> rows(size_t(W) * H);
    // Gathers every third byte of the top left 3000 x 2000 quarter into tight rows, before the
    // timing, so the loop below measures packing alone.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            rows[size_t(y) * W + x] = rgb[(size_t(y) * kWidth + x) * 3];
    // Room for the longest result one row can give. Every row is packed into the same place, and
    // only the lengths are added up.
    std::vector<quint8> out(PackBitsBound(W));
    size_t bytes = 0;
    for (auto _ : state) {
        // Reset in each pass, so the ratio describes one image and not the sum over all
        // iterations.
        bytes = 0;
        for (int y = 0; y < H; ++y)
            bytes += size_t(Orvex::Document::FileFormat::PackBitsRow(rows.data() + size_t(y) * W, W, out.data()));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(rows.size()));
    // Packed size over raw size: 4,500,000 bytes from 6,000,000 would show as 0.75, and a value
    // above 1 means the rows grew.
    state.counters["ratio"] = double(bytes) / double(rows.size());
}
BENCHMARK(PsdPackBits)->Name("PsdPackBits6MP")->Unit(benchmark::kMillisecond);

}  // namespace
