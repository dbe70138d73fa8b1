/*
 * Answers questions about models from one constant table indexed by type number, and picks tile
 * sizes and the CPU or GPU for a request. Lookups go through row, which gives null for a number
 * outside the table; strategy then throws, while the other lookups return a neutral value. The
 * sizing functions combine a row with a DeviceInfo, and their forms without one read the machine
 * anew at each call.
 */
#include "nn/ModelCatalogue.h"

#include "nn/FrameworkApi.h"
#include "nn/GpuAdapterCheck.h"
#include "nn/InferenceFramework.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

namespace Orvex {
namespace NN {

namespace {

// One model's fixed data. gpuCount says how many entries of gpu are filled, at most two; 0 in
// cpuTile or gpuCount means there is no size to offer.
struct ModelRow
{
    const char* name;
    const char* fileCpu;
    const char* fileGpu;
    int cpuTile;
    GpuSizeEntry gpu[2];
    int gpuCount;
    int overlap;
    int scale;
    int strategy; // -1: refused
};

// The position is the type number, matching ModelType and the constants 21 and 22 below, so new
// rows may go only at the end. GPU entries must rise in memory, as runModeFor stops at the first
// one the device cannot afford.
const ModelRow kModels[] = {
    {"Unknown", "Unknown", "Unknown", 0, {}, 0, 0, 1, -1},
    {"BWSRx4", "BWSRx4_f32_L48", "BWSRx4_f32_L48", 416, {{3, 384}}, 1, 12, 4, 0},
    {"Colorizer", "colorizer4", "colorizer4", 512, {{3, 512}}, 1, 0, 1, 2},
    {"Deblur", "Deblur01", "Deblur01", 512, {{3, 256}}, 1, 16, 1, 0},
    {"HardNoise", "HardNoise", "HardNoise", 640, {{3, 640}}, 1, 16, 1, 1},
    {"HardNoise_v2", "HardNoise_v2", "HardNoise_v2", 1024, {{3, 768}, {6, 1024}}, 2, 16, 1, 1},
    {"HardX2", "HardX2", "HardX2", 512, {{3, 256}}, 1, 16, 2, 0},
    {"HardX4", "HardX4", "HardX4", 320, {{3, 256}}, 1, 16, 4, 0},
    {"HardX8", "HardX8", "HardX8", 256, {{3, 160}, {4, 256}}, 2, 10, 8, 0},
    {"HighCompression", "HighCompression", "HighCompression", 640, {{3, 640}}, 1, 16, 1, 1},
    {"JpegNoise", "JpegNoise", "JpegNoise", 640, {{3, 640}}, 1, 16, 1, 1},
    {"JpegNoise_v2", "JpegNoise_v2", "JpegNoise_v2", 1024, {{3, 768}, {6, 1024}}, 2, 16, 1, 1},
    {"LowCompression", "LowCompression", "LowCompression", 640, {{3, 640}}, 1, 16, 1, 1},
    {"LowNoise", "LowNoise", "LowNoise", 768, {{3, 256}}, 1, 16, 1, 1},
    {"LowNoise_v2", "LowNoise_v2", "LowNoise_v2", 1024, {{3, 768}, {6, 1024}}, 2, 16, 1, 1},
    {"Mask_v4b", "Mask_v4b_f32", "Mask_v4b_f16", 1024, {{3, 1024}}, 1, 0, 1, 2},
    {"Mask_v5", "Mask_v5", "Mask_v5", 1024, {{3, 1024}}, 1, 0, 1, 2},
    {"Noisy", "noisy", "noisy", 640, {{3, 1024}}, 1, 16, 1, 1},
    {"PhotoX2", "PhotoX2", "PhotoX2", 512, {{3, 256}}, 1, 16, 2, 0},
    {"PhotoX4", "PhotoX4", "PhotoX4", 320, {{3, 256}}, 1, 16, 4, 0},
    {"PhotoX8", "PhotoX8", "PhotoX8", 160, {{3, 128}, {6, 256}}, 2, 10, 8, 0},
    {"StyleFirst", "StyleFirst_f32", "StyleFirst_f16", 0, {}, 0, 0, 1, 3},
    {"SD_TextEncoder", "text_encoder", "text_encoder", 0, {}, 0, 0, 0, -1},
    {"image_encoder", "image_encoder", "image_encoder", 0, {{3, 4096}}, 1, 0, 0, 2},
    {"core_module", "core_module", "core_module", 0, {{3, 4096}}, 1, 0, 0, 2},
    {"modelTrimap", "modelTrimap", "modelTrimap", 0, {{3, 4096}}, 1, 0, 0, 2},
    {"Inpaint", "Inpaint", "Inpaint", 512, {{3, 512}}, 1, 0, 1, -1},
    {"Uni_v3X2", "Uni_v3X2", "Uni_v3X2", 256, {{3, 256}}, 1, 16, 2, 1},
    {"UniX4", "UniX4", "UniX4", 256, {{3, 160}, {6, 256}}, 2, 16, 4, 1},
    {"Uni_v3X4", "Uni_v3X4", "Uni_v3X4", 256, {{3, 160}, {6, 256}}, 2, 16, 4, 1},
    {"Uni_v3X8", "Uni_v3X8", "Uni_v3X8", 256, {{3, 128}, {6, 192}}, 2, 10, 8, 1},
};
constexpr int kModelCount = int(sizeof kModels / sizeof kModels[0]);

const ModelRow* row(int type)
{
    return type >= 0 && type < kModelCount ? &kModels[type] : nullptr;
}

// Largest size, largest size2 and the memory they need, for type 21.
struct StyleFirstEntry
{
    short size;
    short size2;
    short gib;
};
// All rows are searched, so their order does not matter. A request of 1024 by 1100 fits {1024,
// 1280, 3} and can run with 3 GiB, while 1536 by 1792 fits only {1536, 1792, 8}.
const StyleFirstEntry kStyleFirst[] = {
    {512, 1792, 3},  {512, 2048, 4},  {768, 1280, 3},  {768, 1792, 4},  {768, 2048, 8},  {1024, 1280, 3},
    {1024, 2048, 8}, {1280, 1024, 3}, {1280, 1280, 4}, {1280, 2048, 8}, {1536, 512, 3},  {1536, 768, 4},
    {1536, 1792, 8}, {1792, 512, 3},  {1792, 768, 4},  {1792, 1536, 8}, {2048, 512, 4},  {2048, 1280, 8},
};

// The request forms keep answering without a framework (no run can happen then), as the
// inpainting and upscaling roads never throw.
DeviceInfo currentDevice()
{
    return isAvailable() ? deviceInfo() : DeviceInfo();
}

constexpr int kStyleFirstType = 21;
constexpr int kTextEncoderType = 22;

} // namespace

std::string_view modelTypeName(int type)
{
    const ModelRow* r = row(type);
    return r ? r->name : "";
}

std::string_view modelFileName(int type, int mode)
{
    const ModelRow* r = row(type);
    if (!r)
        return "";
    return mode == RunGpu ? r->fileGpu : r->fileCpu;
}

int cpuTileSize(int type)
{
    const ModelRow* r = row(type);
    return r ? r->cpuTile : 0;
}

int tileOverlap(int type)
{
    const ModelRow* r = row(type);
    return r ? r->overlap : 0;
}

int scaleFactor(int type)
{
    const ModelRow* r = row(type);
    return r ? r->scale : 1;
}

int strategy(int type)
{
    // Rows 0, 22 and 26 hold -1 and throw like an unknown number, so callers must not ask for the
    // strategy of Inpaint.
    const ModelRow* r = row(type);
    if (!r || r->strategy < 0)
        throw std::runtime_error(
            fmt::format("NN::strategy(): unexpected ModelType {:s} [{:d}]", modelTypeName(type), type));
    return r->strategy;
}

GpuSizeTable gpuSizeTable(int type)
{
    const ModelRow* r = row(type);
    return r ? GpuSizeTable{r->gpu, r->gpuCount} : GpuSizeTable{nullptr, 0};
}

DeviceInfo deviceInfo()
{
    DeviceInfo device;
    FrameworkApi* framework = api();
    device.framework = framework->framework_id();
    device.gpuUsable = framework->gpu_usable();
    device.videoMemoryGiB = int(bytesToGiB(qint64(adapterMemory().dedicatedVideoMemory)));
    return device;
}

int gpuTileSize(const DeviceInfo& device, int type)
{
    if (!device.gpuUsable || type == kStyleFirstType)
        return 0;
    // The largest affordable entry wins: type 8 gets 160 with 3 GiB, 256 with 4 and 0 with 2.
    int size = 0;
    const GpuSizeTable table = gpuSizeTable(type);
    for (int i = 0; i < table.count; ++i)
        if (table.entries[i].gib <= device.videoMemoryGiB)
            size = std::max(size, int(table.entries[i].size));
    return size;
}

int gpuTileSize(int type)
{
    return gpuTileSize(currentDevice(), type);
}

int tileSize(const DeviceInfo& device, int type)
{
    if (device.framework != int(FrameworkType::Onxxruntime))
        return 0;
    // A GPU size is taken even when the CPU one is larger: LowNoise gets 256 with 3 GiB of video
    // memory and 768 with less.
    const int gpu = gpuTileSize(device, type);
    return gpu ? gpu : cpuTileSize(type);
}

int tileSize(int type)
{
    return tileSize(currentDevice(), type);
}

int runModeFor(const DeviceInfo& device, int type, int size, int size2)
{
    if (device.framework != int(FrameworkType::Onxxruntime))
        return RunNone;
    if (!device.gpuUsable)
        return RunCpu;
    // Type 22 has no GPU entries, so without this early answer the empty table below would give
    // RunNone.
    if (type == kTextEncoderType)
        return RunGpu;
    // Type 3 may pass a second size, but it is ignored and the table decides by size alone.
    if (size2 > 0 && type != 3) {
        if (type != kStyleFirstType)
            throw std::runtime_error(fmt::format("Model {:s}, size2 = {:d}", modelTypeName(type), size2));
        for (const StyleFirstEntry& e : kStyleFirst)
            if (e.size >= size && e.size2 >= size2 && e.gib <= device.videoMemoryGiB)
                return RunGpu;
        return RunCpu;
    }
    const GpuSizeTable table = gpuSizeTable(type);
    // Reached only with a usable GPU: a type without entries, such as 21 without a size2, gets
    // RunNone here and not the CPU.
    if (table.count == 0)
        return RunNone;
    // Uni_v3X8 at size 192: with 4 GiB the first entry offers just 128 and the second needs 6, so
    // the CPU runs it; with 6 GiB the GPU does. A size above both entries, such as 256, also goes
    // to the CPU.
    for (int i = 0; i < table.count; ++i) {
        if (table.entries[i].gib > device.videoMemoryGiB)
            return RunCpu;
        if (table.entries[i].size >= size)
            return RunGpu;
    }
    return RunCpu;
}

int runModeFor(int type, int size, int size2)
{
    return runModeFor(currentDevice(), type, size, size2);
}

} // namespace NN
} // namespace Orvex
