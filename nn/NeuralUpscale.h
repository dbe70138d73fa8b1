#pragma once

#include <QString>

#include <vector>

// Enlarging a plane through an upscaling network, and running a model over a plane of any size in
// overlapping square tiles whose seams are blended away. Planes meet the models as three floats
// per pixel (0 to 1) in the order of the tensor layout, which NN_Upscale makes red, green, blue;
// a tile is a Float32 tensor of shape (1, height, width, 3).
//
// Threads: the calling thread; the model runs queue at the manager core.

namespace Orvex {
namespace DataStorage {
class PixelPlane;
class ProgressData;
} // namespace DataStorage

namespace NN {

struct TileImage
{
    int width = 0;
    int height = 0;
    std::vector<float> data; // width x height x 3, samples in the order of the tensor layout

    void resize(int w, int h);
    float* at(int x, int y) { return &data[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3]; }
    const float* at(int x, int y) const { return &data[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3]; }

    // Copies the rectangle [x0, x1) x [y0, y1) of source to (dx, dy), cut at this image's right
    // and bottom edges.
    void place(const TileImage& source, int x0, int y0, int x1, int y1, int dx, int dy);
    // Moves the pixels toward the rectangle of source placed at (dx, dy) by rowWeights[y - y0] x
    // columnWeights[x - x0]: 0 keeps them, 1 takes the source; cut like place.
    void blend(const TileImage& source, const std::vector<float>& columnWeights, const std::vector<float>& rowWeights,
               int x0, int y0, int x1, int y1, int dx, int dy);
};

// Enlarges source by factor into destination (width x factor, height x factor, rounded half away
// from zero). Factors up to 1.5 or family -1 resample; otherwise the family's network for a factor
// of 2, 4 or 8 runs tiled and the result is fitted to the target size. False with "Invalid
// parameters", a model's error text, or (unknown family, cancel) no text.
bool NN_Upscale(const DataStorage::PixelPlane& source, DataStorage::PixelPlane& destination, double factor,
                int family, QString& error, DataStorage::ProgressData* progress);
// The same step under the name the inpainting pipeline uses.
inline bool enlargePlane(const DataStorage::PixelPlane& source, DataStorage::PixelPlane& result, double factor,
                         int typeScale, QString& error, DataStorage::ProgressData* progress)
{
    return NN_Upscale(source, result, factor, typeScale, error, progress);
}

// source and result: channels 2, 3, 4 of floats; result of the source's size times the model's
// scale factor. tile and overlap in input pixels.
bool runTiled(DataStorage::PixelPlane& result, const DataStorage::PixelPlane& source, int modelType, int tile,
              int overlap, QString& error, DataStorage::ProgressData* progress);

// The k-th of n weights (k from 1): (3 - 2t) t^2 with t = k / (n + 1).
std::vector<float> overlapWeights(int n);

} // namespace NN
} // namespace Orvex
