#pragma once

#include <string_view>

// The fixed table of the models the system knows: names, model file names, tile sizes, overlaps,
// scale factors and tiling strategies by ModelType (0 to 30), and the run mode of a request.

namespace Orvex {
namespace NN {

enum ModelType : int {
    ModelUnknown = 0,
    ModelHardX2 = 6,
    ModelHardX4 = 7,
    ModelHardX8 = 8,
    ModelPhotoX2 = 18,
    ModelPhotoX4 = 19,
    ModelPhotoX8 = 20,
    ModelInpaint = 26,
    ModelUniV3X2 = 27,
    ModelUniV3X4 = 29,
    ModelUniV3X8 = 30,
};

// Empty above 30.
std::string_view modelTypeName(int type);
// The file name without extension; types 15 and 21 differ on the GPU (mode 2).
std::string_view modelFileName(int type, int mode);
int cpuTileSize(int type);
int tileOverlap(int type);
int scaleFactor(int type);
// 0 to 3; throws std::runtime_error "NN::strategy(): unexpected ModelType {name} [{type}]".
int strategy(int type);

// A minimum of dedicated video memory and the tile size it allows on the GPU.
struct GpuSizeEntry
{
    short gib;
    short size;
};
struct GpuSizeTable
{
    const GpuSizeEntry* entries;
    int count;
};
// The type's entries in ascending order of memory; none above 30.
GpuSizeTable gpuSizeTable(int type);

// What the run-mode choice knows of the machine.
struct DeviceInfo
{
    int framework = 0;
    bool gpuUsable = false;
    int videoMemoryGiB = 0;
};
// The current framework (throws "FrameworkApi not inited!" without one) and the first adapter's
// dedicated memory; read at each call, as the framework may be restarted.
DeviceInfo deviceInfo();

// The largest tile the GPU allows for the type with the device's memory; 0 when none, for type 21
// and while the GPU is not usable.
int gpuTileSize(const DeviceInfo& device, int type);
int gpuTileSize(int type);
// The tile size tiled inference uses: 0 unless the framework is ONNX Runtime; the GPU size
// whenever it allows one, else the CPU size.
int tileSize(const DeviceInfo& device, int type);
int tileSize(int type);
// 0 unless the framework is ONNX Runtime; 1 (CPU) while the GPU is not usable; 2 for type 22;
// otherwise the GPU size table decides (the StyleFirst table for type 21 with a size2). size2
// above 0 for other types than 3 and 21 throws "Model {name}, size2 = {size2}". The forms
// without a DeviceInfo answer as for no framework while none exists.
int runModeFor(const DeviceInfo& device, int type, int size, int size2);
int runModeFor(int type, int size, int size2);
// The same choice under the name the pipelines use.
inline int runDevice(int type, int size, int size2)
{
    return runModeFor(type, size, size2);
}

} // namespace NN
} // namespace Orvex
