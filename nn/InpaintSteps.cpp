/*
 * Prepares image data for a neural inpainting run and brings the answer back: it fills transparent
 * pixels with blurred colour, packs pixels and mask into the network's input, unpacks the output,
 * scales it to the wanted size and blends it into the image under the mask. The packing steps
 * share one layout, four floats a pixel going in and three coming out, and the unpacking reads the
 * mark that the packing wrote. Progress may be null. Cancelling is noticed between tiles, rows or
 * channels, and several steps then return without a sign, so the caller must ask the progress
 * object itself.
 */
#include "nn/InpaintSteps.h"

#include "algorithms/blur/PlaneGaussianBlur.h"
#include "foundation/ProgressData.h"
#include "foundation/StageWeights.h"
#include "nn/NeuralUpscale.h"
#include "nn/Resample.h"
#include "storage/ChannelId.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"
#include "storage/TileCursor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace Orvex {
namespace NN {

using namespace DataStorage;

namespace {

bool cancelled(const ProgressData* progress)
{
    return progress && progress->IsCanceled();
}

// The colour channels present (ids 1 to 12), ascending.
std::vector<ChannelId> colourIds(const PixelPlane& plane)
{
    std::vector<ChannelId> ids;
    for (ChannelId id = 1; id <= 12; ++id)
        if (plane.hasChannel(id))
            ids.push_back(id);
    return ids;
}

// Transparency x (1 - mask): marked pixels count as transparent. For 8-bit transparency
// ((255 - m) x a + 127) / 255 in integers, likewise for 16-bit; float scales by 1 - m / 255.
template <typename T>
void invertMul(DataChannel& alpha, const DataChannel& mask)
{
    // Both buffers are packed, one row directly after the other, so one index serves both. The
    // mask has to deliver 8-bit samples over the whole rectangle of alpha.
    const std::size_t n = std::size_t(alpha.width()) * std::size_t(alpha.height());
    std::vector<T> a(n);
    std::vector<std::uint8_t> m(n);
    getData(alpha, alpha.rect(), a.data(), unsigned(alpha.width() * int(sizeof(T))));
    getData(mask, alpha.rect(), m.data(), unsigned(alpha.width()));
    for (std::size_t i = 0; i < n; ++i) {
        // Adding 127 rounds to the nearest value: a = 200 with m = 128 gives (127 x 200 + 127) /
        // 255 = 25527 / 255 = 100. A mark of 0 gives a back exactly and 255 gives 0.
        if constexpr (std::is_same_v<T, float>)
            a[i] *= 1.0f - float(m[i]) / 255.0f;
        else
            a[i] = T((std::uint64_t(255u - m[i]) * a[i] + 127u) / 255u);
    }
    setData(alpha, alpha.rect(), a.data(), unsigned(alpha.width() * int(sizeof(T))));
}

// False means a sample type without a formula; alpha is then untouched and fillZeroData gives up.
bool invertMulByType(DataChannel& alpha, const DataChannel& mask)
{
    switch (alpha.type()) {
    case ChannelU8: invertMul<std::uint8_t>(alpha, mask); return true;
    case ChannelU16: invertMul<std::uint16_t>(alpha, mask); return true;
    case ChannelF32: invertMul<float>(alpha, mask); return true;
    default: return false;
    }
}

// Only the target's type picks the instance; copyZeroTiles itself refuses channels of another
// type.
bool copyZeroByType(const DataChannel& alpha, const DataChannel& source, DataChannel& target, ProgressData* progress)
{
    switch (target.type()) {
    case ChannelU8: return copyZeroTiles<std::uint8_t>(alpha, source, target, target.rect(), progress);
    case ChannelU16: return copyZeroTiles<std::uint16_t>(alpha, source, target, target.rect(), progress);
    case ChannelF32: return copyZeroTiles<float>(alpha, source, target, target.rect(), progress);
    default: return false;
    }
}

} // namespace

// Takes the sample of source wherever alpha is exactly 0 and leaves the rest of target alone.
// False means mismatched channels, with nothing written, or a cancel, after which the tiles
// already handled stay changed.
template <typename T>
bool copyZeroTiles(const DataChannel& alpha, const DataChannel& source, DataChannel& target, const IRect& rect,
                   ProgressData* progress)
{
    // The sample walk below reads the transparency as T: only a channel of the target's type can
    // be tested that way.
    if (alpha.type() != target.type() || source.type() != target.type())
        return false;
    // Tiles are matched by number: the three channels must share one tile grid.
    if (!(alpha.size() == target.size()) || !(source.size() == target.size()))
        return false;
    // An empty intersection is no failure: the sub-stage is opened and closed and the result is
    // true.
    const IRect r = rect.intersected(target.rect()).intersected(alpha.rect()).intersected(source.rect());
    ProgressData::BeginTileSubStage(progress, r);
    bool completed = true;
    if (!r.isEmpty()) {
        TileReadOnly tested(&alpha, -1), blurred(&source, -1);
        TileReadWrite writer(&target, -1);
        // Tiles are 64 samples wide and high, hence the shift by 6. Using bottom - 1 keeps an edge
        // on a tile border from adding a row: bottom 128 gives 127 >> 6 = 1, so rows 0 and 1 are
        // visited.
        for (int ty = r.top >> 6; ty <= (r.bottom - 1) >> 6 && completed; ++ty) {
            for (int tx = r.left >> 6; tx <= (r.right - 1) >> 6; ++tx) {
                const int n = target.tileNumber(tx, ty);
                // One value decides a uniform tile: at 0 the target shares the source's tile
                // instead of copying samples, at any other value it keeps its own.
                if (alpha.isTileUniform(n)) {
                    T value{};
                    alpha.tileValue(n, &value);
                    if (value == T(0)) {
                        writer.commit(); // the writer may sit on this tile
                        target.shareTile(n, source, n);
                    }
                } else {
                    tested.switchTo(n);
                    blurred.switchTo(n);
                    writer.switchTo(n);
                    const IRect part = target.tileRect(n).intersected(r);
                    for (int y = part.top; y < part.bottom; ++y)
                        for (int x = part.left; x < part.right; ++x) {
                            // Only exact zero counts, so a nearly transparent pixel, such as 1 of
                            // 255, keeps its own colour.
                            const T* a = reinterpret_cast<const T*>(tested.element(x, y));
                            if (*a == T(0))
                                *reinterpret_cast<T*>(writer.element(x, y)) =
                                    *reinterpret_cast<const T*>(blurred.element(x, y));
                        }
                }
                if (progress)
                    progress->step();
                if (cancelled(progress)) {
                    // The break leaves only the inner loop; the cleared flag ends the outer one.
                    completed = false;
                    break;
                }
            }
        }
    }
    // Reached after a cancel too, so the sub-stage is always closed; the early refusals above
    // return before it is opened.
    if (progress)
        progress->EndSubStage();
    return completed;
}

// The template's body is in this source file, so other files can link only against the three types
// instantiated here.
template bool copyZeroTiles<std::uint8_t>(const DataChannel&, const DataChannel&, DataChannel&, const IRect&,
                                          ProgressData*);
template bool copyZeroTiles<std::uint16_t>(const DataChannel&, const DataChannel&, DataChannel&, const IRect&,
                                           ProgressData*);
template bool copyZeroTiles<float>(const DataChannel&, const DataChannel&, DataChannel&, const IRect&, ProgressData*);

// Gives the fully transparent pixels of plane colours from a wide blur of the image. The mask
// changes only the transparency of the copy that is blurred; which pixels are replaced depends on
// the plane's own transparency. Without transparency, or with a sample type other than the three
// handled, plane stays as it was; a cancel during the last stage leaves some channels filled and
// others not.
void fillZeroData(PixelPlane& plane, const DataChannel& mask, ProgressData* progress)
{
    ProgressData::SubStageGuard guard(progress);
    StageWeights weights;
    weights.setWeight(QStringLiteral("invert_mul"), 1);
    weights.setWeight(QStringLiteral("bluring"), 1);
    weights.setWeight(QStringLiteral("copyZero"), 1);
    // The copy shares the plane's tiles; writing its transparency leaves the plane's own intact.
    PixelPlane copy(plane);
    if (progress)
        progress->NextStage(weights.share(QStringLiteral("invert_mul")));
    DataChannel* weight = copy.channelRW(ChannelIds::Alpha);
    if (!weight || !invertMulByType(*weight, mask) || cancelled(progress))
        return;
    const ChannelType type = copy.commonType();
    if (type != ChannelU8 && type != ChannelU16 && type != ChannelF32)
        return;
    if (progress)
        progress->NextStage(weights.share(QStringLiteral("bluring")));
    // Both axes use the longer side, so the blur is equally wide in each direction: a 900 x 600
    // plane gets 300 and 300.
    const float sigma[2] = {float(std::max(plane.width(), plane.height())) / 3.0f,
                            float(std::max(plane.width(), plane.height())) / 3.0f};
    constexpr unsigned kAllChannels = 0x7FFFFFFEu; // ids 1 to 30
    if (!gaussianBlurPlane(copy, copy, sigma, copy.rect(), kAllChannels, copy.rect(), progress, true, true) ||
        cancelled(progress))
        return;
    const std::vector<ChannelId> colours = colourIds(copy);
    // The original transparency, not the masked one in the copy. The null check on the copy's
    // channel covers this dereference, since the copy was made from this plane.
    const DataChannel& alpha = *plane.channel(ChannelIds::Alpha);
    for (ChannelId id : colours) {
        if (progress)
            progress->NextStage(weights.share(QStringLiteral("copyZero")) / double(colours.size()));
        if (!copyZeroByType(alpha, *copy.channel(id), *plane.channelRW(id), progress))
            return;
    }
}

// Writes four floats a pixel, a mark followed by three colours. An unmarked pixel gets 0.5 and its
// colours moved from 0..1 to -1..1, so 0.2 becomes 2 x 0.2 - 1 = -0.6; a marked one gets -0.5 and
// three zeros. The plane needs three float channels with consecutive ids from Red, and the mask
// must have the plane's size.
void prepareInput(const PixelPlane& rgb, const DataChannel& mask, std::vector<float>& input, ProgressData* progress)
{
    const int w = rgb.width(), h = rgb.height();
    const std::size_t n = std::size_t(w) * std::size_t(h);
    // Clears a reused vector as well, which the marked pixels rely on for their zero colours.
    input.assign(n * 4, 0.0f);
    std::vector<float> planes[3];
    for (int c = 0; c < 3; ++c) {
        planes[c].resize(n);
        getData(*rgb.channel(ChannelIds::Red + c), rgb.rect(), planes[c].data(), unsigned(w * sizeof(float)));
    }
    std::vector<std::uint8_t> marks(n);
    getData(mask, mask.rect(), marks.data(), unsigned(w));
    ProgressData::SubStageGuard guard(progress);
    if (progress)
        progress->SetStepCount(h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
            float* px = &input[i * 4];
            // Any nonzero mark counts in full here, even 1, whereas mixScaledData uses the mark as
            // a weight.
            if (marks[i]) {
                px[0] = -0.5f;
                continue; // colours stay 0
            }
            px[0] = 0.5f;
            for (int c = 0; c < 3; ++c)
                px[1 + c] = 2.0f * planes[c][i] - 1.0f;
        }
        if (progress)
            progress->step();
        if (cancelled(progress))
            return;
    }
}

// Keeps the original colours where the input's mark is positive and takes the network's elsewhere.
// It rewrites output in place, so it must run only once on each result: a second pass would map
// the network's colours again.
void prepareOutput(PixelPlane& rgb, const std::vector<float>& input, std::vector<float>& output, ProgressData* progress)
{
    const int w = rgb.width(), h = rgb.height();
    ProgressData::SubStageGuard guard(progress);
    if (progress)
        progress->SetStepCount(h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
            const float* in = &input[i * 4];
            float* out = &output[i * 3];
            for (int c = 0; c < 3; ++c) {
                // Undoes the mapping of prepareInput: the stored -0.6 returns as -0.6 x 0.5 + 0.5
                // = 0.2. The network may overshoot, so 1.3 becomes 1.15 and is clamped to 1.
                const float v = (in[0] > 0 ? in[1 + c] : out[c]) * 0.5f + 0.5f;
                out[c] = v > 1.0f ? 1.0f : (v < 0.0f ? 0.0f : v);
            }
        }
        if (progress)
            progress->step();
        if (cancelled(progress))
            return;
    }
    // A cancel returns before this point, so rgb either keeps its old pixels or receives complete
    // channels.
    std::vector<float> plane(std::size_t(w) * std::size_t(h));
    for (int c = 0; c < 3; ++c) {
        for (std::size_t i = 0; i < plane.size(); ++i)
            plane[i] = output[i * 3 + std::size_t(c)];
        setData(*rgb.channelForOverwrite(ChannelIds::Red + c), rgb.rect(), plane.data(), unsigned(w * sizeof(float)));
    }
}

bool scaleToOrigin(const PixelPlane& source, PixelPlane& destination, int typeScale, QString& error,
                   ProgressData* progress)
{
    // The larger ratio makes the enlarged image cover the destination on both sides: 512 x 512
    // going to 1000 x 600 uses 1000 / 512 = 1.953125 and becomes 1000 x 1000, which still needs
    // the second step. Both sides of source must be nonzero.
    const double s = std::max(double(destination.height()) / double(source.height()),
                              double(destination.width()) / double(source.width()));
    const ISize enlarged(int(std::lround(source.width() * s)), int(std::lround(source.height() * s)));
    ProgressData::SubStageGuard guard(progress);
    // The share of progress kept for the second step, 0 when the expected size already fits.
    const double last = enlarged == destination.size() ? 0.0 : 0.1;
    if (progress)
        progress->NextStage(1.0 - last);
    // The enlargement goes into a separate plane, so a failure leaves destination unchanged and
    // only sets error.
    PixelPlane result;
    QString text;
    if (!enlargePlane(source, result, s, typeScale, text, progress)) {
        error = text;
        return false;
    }
    // Tests the size actually delivered, not the one predicted above. On a match the planes are
    // swapped, which saves a pass of resampling.
    if (result.size() == destination.size()) {
        destination.swap(result);
        return true;
    }
    if (progress)
        progress->NextStage(last);
    rescaleBSpline<float>(&result, &destination, progress, true);
    return true;
}

// Blends result into work with the mask as weight: 0 keeps work, 255 takes result. Each colour
// channel of work must also exist in result with the same size and sample type, because it is
// dereferenced and read as work's type without a test.
void mixScaledData(const PixelPlane& result, const DataChannel& mask, PixelPlane& work, ProgressData* progress)
{
    ProgressData::SubStageGuard guard(progress);
    const int w = work.width(), h = work.height();
    const std::size_t n = std::size_t(w) * std::size_t(h);
    std::vector<std::uint8_t> m(n);
    getData(mask, mask.rect(), m.data(), unsigned(w));
    const std::vector<ChannelId> colours = colourIds(work);
    for (ChannelId id : colours) {
        if (progress)
            progress->NextStage(1.0 / double(colours.size()));
        const DataChannel& r = *result.channel(id);
        DataChannel& o = *work.channelRW(id);
        // The argument only carries the sample type; its value is not used.
        const auto blend = [&](auto sample) {
            using T = decltype(sample);
            std::vector<T> a(n), b(n);
            getData(o, o.rect(), a.data(), unsigned(w * sizeof(T)));
            getData(r, r.rect(), b.data(), unsigned(w * sizeof(T)));
            for (std::size_t i = 0; i < n; ++i) {
                // The integer form rounds to nearest: a = 100, b = 200 and m = 128 give (25600 +
                // 12700 + 127) / 255 = 38427 / 255 = 150.
                if constexpr (std::is_same_v<T, float>)
                    a[i] = a[i] + (b[i] - a[i]) * (float(m[i]) / 255.0f);
                else
                    a[i] = T((std::uint64_t(b[i]) * m[i] + std::uint64_t(a[i]) * (255u - m[i]) + 127u) / 255u);
            }
            setData(o, o.rect(), a.data(), unsigned(w * sizeof(T)));
        };
        switch (o.type()) {
        case ChannelU8: blend(std::uint8_t()); break;
        case ChannelU16: blend(std::uint16_t()); break;
        case ChannelF32: blend(float()); break;
        default: break;
        }
        // Asked only after a channel is written back, so a cancel never leaves a channel half
        // blended, though earlier channels stay blended and later ones do not.
        if (cancelled(progress))
            return;
    }
}

} // namespace NN
} // namespace Orvex
