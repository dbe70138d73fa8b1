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
// The tile size tiled inference uses: 0 unless the framework is ONNX Runtime.
int tileSize(int type);
// 0 unless the framework is ONNX Runtime; 1 (CPU) while the GPU is not usable; otherwise the
// GPU size table decides. size2 above 0 for other types than 3 and 21 throws "Model {name},
// size2 = {size2}".
int runModeFor(int type, int size, int size2);

} // namespace NN
} // namespace Orvex
