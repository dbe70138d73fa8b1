#pragma once

// Resizing of channels and planes to and from the fixed sizes of the networks.
//
// rescaleChannel picks the method by the ratio of the sizes: an exact integer reduction is a box
// mean (reduceByFactors), another reduction in both directions an area average (reduceChannelArea),
// everything else a separable cubic convolution (Keys, a = -0.75, five taps, no prefilter), after
// an area pre-reduction when one side shrinks by two or more while the other grows. T is unsigned
// char, unsigned short or float, the source's sample type; 8- and 16-bit results are rounded half
// away from zero and clamped to their range, float results clamped to [0, 1] only with clamp.
// The destination is made by the caller at the target size; the plane forms resample every
// channel of the source with an id from 1 to 30 into the same id of the destination. A cancel
// leaves the destination partly written.

#include <vector>

namespace Orvex {
namespace DataStorage {

class DataChannel;
class PixelPlane;
class ProgressData;

struct BicubicEntry
{
    float weights[5];
    int base;
    bool edge; // base <= 1 or base >= source length - 2: taps are clamped
};

// One entry per destination position, for n source and m destination samples.
std::vector<BicubicEntry> bicubicTable(int n, int m);

template <typename T>
void rescaleChannel(const DataChannel* src, DataChannel* dst, ProgressData* progress, bool clamp);
template <typename T>
void rescalePlane(const PixelPlane* src, PixelPlane* dst, ProgressData* progress, bool clamp);

template <typename T>
void reduceChannelArea(const DataChannel& src, DataChannel& dst, ProgressData* progress, bool clamp);
// On a plane with transparency (id 13) the other channels are averaged with it as weight.
template <typename T>
void reducePlaneArea(const PixelPlane& src, PixelPlane& dst, ProgressData* progress, bool clamp);

template <typename T>
void reduceByFactors(const DataChannel* src, DataChannel* dst, int fx, int fy, ProgressData* progress);

// The same operations under the names the inpainting steps use.
using ResampleTaps = BicubicEntry;
inline void buildResampleTaps(std::vector<ResampleTaps>& taps, int n, int m)
{
    taps = bicubicTable(n, m);
}
template <typename T>
void rescaleBSpline(const DataChannel* src, DataChannel* dst, ProgressData* progress, bool clamp)
{
    rescaleChannel<T>(src, dst, progress, clamp);
}
template <typename T>
void rescaleBSpline(const PixelPlane* src, PixelPlane* dst, ProgressData* progress, bool clamp)
{
    rescalePlane<T>(src, dst, progress, clamp);
}
template <typename T>
void rescaleSumming(const DataChannel& src, DataChannel& dst, ProgressData* progress, bool clamp)
{
    reduceChannelArea<T>(src, dst, progress, clamp);
}
template <typename T>
void rescaleSumming(const PixelPlane& src, PixelPlane& dst, ProgressData* progress, bool clamp)
{
    reducePlaneArea<T>(src, dst, progress, clamp);
}
template <typename T>
void reduceBoxed(const DataChannel* src, DataChannel* dst, int fx, int fy, ProgressData* progress)
{
    reduceByFactors<T>(src, dst, fx, fy, progress);
}

// The plane resize by the plane's common sample type; false for another type.
bool rescalePlaneByType(const PixelPlane& src, PixelPlane& dst, ProgressData* progress, bool clampFloat);

} // namespace DataStorage
} // namespace Orvex
