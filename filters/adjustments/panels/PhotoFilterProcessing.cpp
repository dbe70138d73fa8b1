#include "filters/adjustments/panels/PhotoFilterProcessing.h"

#include "filters/adjustments/color/ColorFunctions.h"
#include "filters/adjustments/detail/ChannelMap.h"
#include "filters/adjustments/detail/TileWalk.h"

#include <cstdint>
#include <type_traits>
#include <vector>

namespace Orvex::Document {

using namespace DataStorage;

namespace {

enum class Path { Rgb, Lab, Inks };

float clampTo(float v, float top)
{
    return v > top ? top : (v >= 0 ? v : 0.0f); // a NaN becomes 0
}

// One run of the filter over the N channels of a path, samples of type T, in place.
template <typename T, size_t N>
class PhotoFilterJob
{
public:
    PhotoFilterJob(PixelPlane& plane, Path path, ChannelId first, const PhotoFilterParams& p)
        : walk_(plane, first), path_(path), max_(detail::sampleTop<T>()), d_(float(p.density) / 100.0f),
          preserve_(p.preserveLuminosity)
    {
        const auto f = Color::PhotoFilterXyz(p.isFilter, p.filterType, float(p.color.red()), float(p.color.green()),
                                             float(p.color.blue()));
        const float k = 1 - d_;
        for (size_t c = 0; c < 3; ++c)
            scale_[c] = d_ * f[c] + k;
    }

    void processRegion(const RectRegion& region, ProgressData* progress)
    {
        if (!walk_.valid())
            return;
        if constexpr (!std::is_floating_point_v<T>)
            if (path_ != Path::Lab && double(detail::areaOf(region)) * 3 > double(max_) + 1) {
                // The linear value of every sample value, the same as RgbToXyz's.
                linear_.resize(size_t(max_) + 1);
                for (size_t v = 0; v < linear_.size(); ++v)
                    linear_[v] = Color::RgbToLinear(float(v) / max_);
            }
        walk_.processRegion(region, progress, [this](T* const* px, int first, int end) {
            for (int index = first; index < end; ++index)
                processPixel(px, index);
        });
    }

private:
    void processPixel(T* const* px, int index) const
    {
        if (path_ == Path::Lab)
            return lab(px, index);
        // Inks as their complements.
        float rgb[3];
        for (size_t c = 0; c < 3; ++c)
            rgb[c] = path_ == Path::Inks ? max_ - float(px[c][index]) : float(px[c][index]);
        float out[3];
        filter(rgb, out, preserve_ || path_ == Path::Inks);
        for (size_t c = 0; c < 3; ++c) {
            float v = out[c];
            if (path_ == Path::Inks)
                v = clampTo(max_ - v / max_ * max_, max_);
            px[c][index] = stored(v);
        }
        if constexpr (N == 4)
            px[3][index] = stored(float(px[3][index]));
    }

    // RGB of full scale max_ through the filter, clamped; with kept luma the input's.
    void filter(const float in[3], float out[3], bool keepLuma) const
    {
        float X, Y, Z;
        if (!linear_.empty())
            Color::LinearToXyz(linear_[size_t(in[0])], linear_[size_t(in[1])], linear_[size_t(in[2])], X, Y, Z);
        else
            Color::RgbToXyz(in[0], in[1], in[2], max_, X, Y, Z);
        float R, G, B;
        Color::XyzToRgb(scale_[0] * X, scale_[1] * Y, scale_[2] * Z, max_, R, G, B);
        R = clampTo(R, max_);
        G = clampTo(G, max_);
        B = clampTo(B, max_);
        if (keepLuma) {
            float y, cb, cr;
            Color::RgbToYCbCr(R, G, B, y, cb, cr);
            y = 0.299f * in[0] + 0.587f * in[1] + 0.114f * in[2];
            Color::ClipChroma(y, cb, cr, max_);
            Color::YCbCrToRgb(y, cb, cr, R, G, B);
        }
        out[0] = clampTo(R, max_);
        out[1] = clampTo(G, max_);
        out[2] = clampTo(B, max_);
    }

    void lab(T* const* px, int index) const
    {
        const float L = float(px[0][index]) / max_ * 100, a = float(px[1][index]) / max_ * 240 - 120,
                    b = float(px[2][index]) / max_ * 240 - 120;
        float x, y, z;
        Color::LabToXyz(L, a, b, x, y, z);
        float L2, a2, b2;
        Color::XyzToLab(scale_[0] * x, scale_[1] * y, scale_[2] * z, L2, a2, b2);
        if (preserve_)
            L2 = L;
        const float out[3] = {L2 / 100, (a2 + 120) / 240, (b2 + 120) / 240};
        for (size_t c = 0; c < 3; ++c)
            px[c][index] = stored(std::is_floating_point_v<T> ? out[c] : out[c] * max_);
    }

    // Clamped to [0, max_]; 8- and 16-bit truncated toward zero.
    T stored(float v) const { return T(clampTo(v, max_)); }

    detail::TileWalk<T, N> walk_;
    Path path_;
    float max_;
    float d_;
    // The factors d * f + (1 - d) of X, Y and Z.
    float scale_[3];
    bool preserve_;
    // For 8- and 16-bit RGB and inks over a large area: the linear value of every sample value.
    std::vector<float> linear_;
};

template <size_t N>
void runJob(PixelPlane& plane, Path path, ChannelId first, const PhotoFilterParams& params, const RectRegion& region,
            ProgressData* progress)
{
    detail::forSampleType(plane.channelType(first), [&](auto sample) {
        PhotoFilterJob<decltype(sample), N> job(plane, path, first, params);
        job.processRegion(region, progress);
    });
}

// The path's channels filtered, after the plain channels: in place in the destination, or for a
// source with a colour profile, or a working model of other colour channels (mask), in a working
// copy of the region without a profile (the working profile of its model), converted back.
template <size_t N>
void filterModel(const PixelPlane& source, PixelPlane& destination, Path path, ChannelId first, unsigned mask,
                 const PhotoFilterParams& params, const RectRegion& region, ProgressData* progress)
{
    if (!detail::copyPlainChannels(source, destination, region, progress))
        return;
    if (!source.profile() && mask == source.channelMask(ChannelMasks::Color)) {
        detail::takeColours(source, destination, ChannelMasks::Color, region);
        return runJob<N>(destination, path, first, params, region, progress);
    }
    PixelPlane work(mask, source.commonType(), source.size());
    work.copyRegion(source, region, IPoint(0, 0));
    runJob<N>(work, path, first, params, region, progress);
    destination.copyRegion(work, region, IPoint(0, 0));
}

} // namespace

void ApplyPhotoFilter(const PixelPlane& source, PixelPlane& destination, const PhotoFilterParams& params,
                      const RectRegion& region, ProgressData* progress)
{
    detail::byColourModel(
        source, [&] { ApplyPhotoFilterRGB(source, destination, params, region, progress); },
        [&] { ApplyPhotoFilterCMYK(source, destination, params, region, progress); },
        [&] { ApplyPhotoFilterLab(source, destination, params, region, progress); });
}

void ApplyPhotoFilterRGB(const PixelPlane& source, PixelPlane& destination, const PhotoFilterParams& params,
                         const RectRegion& region, ProgressData* progress)
{
    filterModel<3>(source, destination, Path::Rgb, 2, 0x1Cu, params, region, progress);
}

void ApplyPhotoFilterLab(const PixelPlane& source, PixelPlane& destination, const PhotoFilterParams& params,
                         const RectRegion& region, ProgressData* progress)
{
    filterModel<3>(source, destination, Path::Lab, 9, 0xE00u, params, region, progress);
}

void ApplyPhotoFilterCMYK(const PixelPlane& source, PixelPlane& destination, const PhotoFilterParams& params,
                          const RectRegion& region, ProgressData* progress)
{
    // Without kept luminosity the inks are filtered as the working RGB.
    if (params.preserveLuminosity)
        filterModel<4>(source, destination, Path::Inks, 5, 0x1E0u, params, region, progress);
    else
        filterModel<3>(source, destination, Path::Rgb, 2, 0x1Cu, params, region, progress);
}

} // namespace Orvex::Document
