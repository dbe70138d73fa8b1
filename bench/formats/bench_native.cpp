// The native layered format: save and load of a 10-layer 24 MP RGB document (every layer its own
// pixels) to and from a file on the build disk, beside writing and reading the same pixel bytes
// raw. Tile codecs: raw (0), deflate (1) and deflate with prediction (2, the default). The save
// ends with fsync as the format manager's does; loads read a file the page cache holds into new
// memory, as the raw read does. Counters: file bytes; items_processed counts the pixel bytes of
// the layers and the flattened image on every side.

#include "bench_photo.h"

#include "document/compositing/LayerCombiner.h"
#include "document/data/DocumentData.h"
#include "document/layers/RasterLayer.h"
#include "formats/framework/FileSaveOptionsBase.h"
#include "formats/native/FileFormatOrvex.h"
#include "formats/native/FileSaveOptionsOrvex.h"
#include "storage/PlaneTransfer.h"

#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <unistd.h>

using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;
using namespace formatbench;

namespace {

constexpr int kLayers = 10;

void countPixelBytes(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * int64_t(photoRgb().size()) * (kLayers + 1));
}

QString benchFile(const char* name)
{
    return QDir::current().filePath(QString::fromLatin1(name));
}

const DocumentList& tenLayers()
{
    static const DocumentList list = [] {
        DocumentData::ptr_t doc(new DocumentData());
        doc->SetChannelSet(0x1C);
        doc->SetSize(kWidth, kHeight);
        std::vector<unsigned char> rgb = photoRgb();
        for (int k = 0; k < kLayers; ++k) {
            for (size_t i = 0; i < rgb.size(); i += 7)
                rgb[i] = static_cast<unsigned char>(rgb[i] ^ (k + 1));
            PixelPlane::ptr_t plane(new PixelPlane(0x1Cu, ChannelU8, ISize(kWidth, kHeight)));
            tSetData(*plane, plane->rect(), rgb.data(), 0, PixelFormat(0x1Cu, ChannelU8));
            Layer::ptr_t layer(new RasterLayer());
            auto* r = static_cast<RasterLayer*>(layer.get());
            r->SetPlane(plane);
            r->SetChannels(0x1C);
            r->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
            doc->AddLayer(layer, 0, 0, 0);
        }
        DocumentList l;
        l.entries.push_back({doc, QString()});
        return l;
    }();
    return list;
}

qint64 save(const QString& path, int compression)
{
    FileFormatOrvex format;
    SaveOptionsPtr options = format.CreateSaveOptions(2, -1, ISize(kWidth, kHeight), 0x7FF, 0, QString());
    OptionsAs<FileSaveOptionsOrvex>(options)->compression = compression;
    format.SetSaveDocument(options, tenLayers(), photoPlane());
    QFile file(path);
    file.open(QIODevice::ReadWrite | QIODevice::Truncate);
    options->device = &file;
    if (!format.Save(options, nullptr))
        return -1;
    file.flush();
    ::fsync(file.handle());
    return file.size();
}

void NativeSave(benchmark::State& state)
{
    const int compression = int(state.range(0));
    tenLayers();
    const QString path = benchFile("bench_native_save.orvex");
    qint64 bytes = 0;
    for (auto _ : state)
        bytes = save(path, compression);
    countPixelBytes(state);
    state.counters["file_MB"] = double(bytes) / 1e6;
    QFile::remove(path);
}

void NativeLoad(benchmark::State& state)
{
    const QString path = benchFile("bench_native_load.orvex");
    const qint64 bytes = save(path, int(state.range(0)));
    for (auto _ : state) {
        FileFormatOrvex format;
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        DocumentList list;
        if (!format.LoadData(&file, list, nullptr))
            state.SkipWithError(format.GetLastError().toUtf8().constData());
        benchmark::DoNotOptimize(list.entries.size());
    }
    countPixelBytes(state);
    state.counters["file_MB"] = double(bytes) / 1e6;
    QFile::remove(path);
}

// The reference: the layers' pixel bytes (and the flattened image's) written and read raw.
void RawWrite(benchmark::State& state)
{
    const std::vector<unsigned char>& rgb = photoRgb();
    const QString path = benchFile("bench_native_raw.bin");
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        for (int k = 0; k <= kLayers; ++k)
            file.write(reinterpret_cast<const char*>(rgb.data()), qint64(rgb.size()));
        file.flush();
        ::fsync(file.handle());
    }
    countPixelBytes(state);
    state.counters["file_MB"] = double(rgb.size()) * (kLayers + 1) / 1e6;
    QFile::remove(path);
}

void RawRead(benchmark::State& state)
{
    const std::vector<unsigned char>& rgb = photoRgb();
    const QString path = benchFile("bench_native_raw.bin");
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        for (int k = 0; k <= kLayers; ++k)
            file.write(reinterpret_cast<const char*>(rgb.data()), qint64(rgb.size()));
    }
    for (auto _ : state) {
        // New buffers each time, as every load makes a new image.
        std::vector<std::vector<unsigned char>> layers(kLayers + 1);
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        for (auto& l : layers) {
            l.resize(rgb.size());
            file.read(reinterpret_cast<char*>(l.data()), qint64(l.size()));
        }
        benchmark::DoNotOptimize(layers.back().data());
    }
    countPixelBytes(state);
    QFile::remove(path);
}

}  // namespace

BENCHMARK(NativeSave)->Name("NativeSave10x24MP/ours_raw")->Arg(0)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NativeSave)->Name("NativeSave10x24MP/ours_deflate_pred")->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RawWrite)->Name("NativeSave10x24MP/raw_bytes")->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NativeLoad)->Name("NativeLoad10x24MP/ours_raw")->Arg(0)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NativeLoad)->Name("NativeLoad10x24MP/ours_deflate_pred")->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RawRead)->Name("NativeLoad10x24MP/raw_bytes")->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
