/*
 * Splits a disc maximum or minimum over a large channel into tiles that fit one bounded buffer.
 * filterCircle deals with the trivial radius, refuses mismatched channels and picks a
 * vHGW_Circle_apply for the sample type. The inherited run then walks the tiles, asks
 * needsProcessing whether a tile must be filtered at all, and lets apply pass the buffer to
 * DiscFilter. The source is held as a snapshot from construction on, so a tile next to one already
 * written still reads unfiltered samples when both channels are the same.
 */
#include "algorithms/morphology/CircleFilter.h"

#include "algorithms/morphology/DiscFilter.h"
#include "foundation/ProgressData.h"
#include "foundation/RectRegion.h"
#include "storage/DataChannel.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

namespace Orvex {
namespace DataStorage {

namespace {

// Megatiles never need more than this many samples of work buffer.
constexpr std::int64_t kMaxWorkSamples = std::int64_t(1) << 28;

// Saturates instead of wrapping: 2147483647 + 1024 stays 2147483647, so tile steps and borders
// near the int limits keep their order.
int clampToInt(std::int64_t v)
{
    return int(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Cuts the area's bounding rectangle into megatiles of about Side x Side, reads each with a
// border of context into one buffer, lets apply filter it, and writes its piece back.
template <typename T, int Side>
class MegatileProcessing
{
public:
    MegatileProcessing(const DataChannel& source, DataChannel& destination, int border)
        : m_destination(&destination), m_source(source), m_border(border)
    {
    }
    MegatileProcessing(const MegatileProcessing&) = delete;
    MegatileProcessing& operator=(const MegatileProcessing&) = delete;

    virtual bool needsProcessing(const IRect& read, const IRect& piece)
    {
        (void)read;
        (void)piece;
        return true;
    }
    // Filters the buffer in place, rows packed at size.width samples; false means a cancel, and
    // run then drops the buffer unwritten.
    virtual bool apply(const ISize& size, T* buffer, ProgressData* progress) = 0;
    virtual ~MegatileProcessing() = default;

    // False when a cancel stopped the work.
    bool run(RectRegion& area, ProgressData* progress);

protected:
    DataChannel* m_destination;
    DataChannel m_source;  // snapshot sharing the caller's tiles: writes never reach what we read
    int m_border;
};

template <typename T, int Side>
bool MegatileProcessing<T, Side>::run(RectRegion& area, ProgressData* progress)
{
    const IRect& bounds = area.boundingRect();
    if (bounds.isEmpty())
        return true;
    const IRect channel = m_source.rect();
    const IRect B = bounds.intersected(channel);
    if (B.isEmpty())
        return true;

    const std::int64_t W = B.width(), H = B.height();
    // Rounds to the nearest tile count, so no thin last tile is left over. With Side 1024, a width
    // of 1500 gives one tile of 1500, while 2500 gives two of 1250.
    const std::int64_t nX = std::max<std::int64_t>(1, (W + Side / 2) / Side);
    const std::int64_t nY = std::max<std::int64_t>(1, (H + Side / 2) / Side);
    const int TW = int((W + nX - 1) / nX), TH = int((H + nY - 1) / nY);

    ProgressData::SubStageGuard guard(progress);

    // A read rectangle never leaves the channel, so neither does the buffer need to.
    const std::int64_t b = m_border;
    const std::int64_t bw = std::min<std::int64_t>(TW + 2 * b, channel.width());
    const std::int64_t bh = std::min<std::int64_t>(TH + 2 * b, channel.height());
    // Tested before the allocation and before the first tile is written. Tiles of 1024 x 1024 in a
    // huge channel just pass with a border of 7680 (16384 x 16384 samples).
    if (bw * bh > kMaxWorkSamples)
        throw std::bad_alloc();
    std::vector<T> buffer(std::size_t(bw * bh), T(0));

    // A saturated step ends the loop, because no bottom or right edge lies beyond the largest int.
    for (int ty = B.top; ty < B.bottom; ty = clampToInt(std::int64_t(ty) + TH)) {
        for (int tx = B.left; tx < B.right; tx = clampToInt(std::int64_t(tx) + TW)) {
            const IRect tile = IRect(tx, ty, clampToInt(std::int64_t(tx) + TW), clampToInt(std::int64_t(ty) + TH))
                                   .intersected(B);
            // intersect narrows the region in place, so each tile starts from a fresh copy of the
            // whole area.
            RectRegion part = area;
            part.intersect(tile);
            const IRect Q = part.boundingRect();
            if (Q.isEmpty())
                continue;
            // The sums are formed in 64 bits because the border is the caller's radius and may be
            // close to the int limit.
            const IRect R = IRect(clampToInt(std::int64_t(Q.left) - b), clampToInt(std::int64_t(Q.top) - b),
                                  clampToInt(std::int64_t(Q.right) + b), clampToInt(std::int64_t(Q.bottom) + b))
                                .intersected(channel);

            if (progress)
                progress->NextStage(double(Q.width()) * Q.height() / (double(W) * H));

            if (!needsProcessing(R, Q)) {
                m_destination->copyRect(m_source, Q, IPoint{Q.left, Q.top});
                continue;
            }
            // Rows are packed at R's own width, which changes from tile to tile; apply relies on
            // this and the write below reuses the same stride.
            const unsigned stride = unsigned(R.width()) * sizeof(T);
            getData(m_source, R, buffer.data(), stride);
            if (progress && progress->IsCanceled())
                return false;
            if (!apply(ISize(R.width(), R.height()), buffer.data(), progress))
                return false;
            // Skips the context border. Q.left = 1000 with a border of 10 starts 10 samples in; at
            // the channel's left edge R is clipped and the offset is 0.
            const T* piece = buffer.data() + std::size_t(Q.top - R.top) * R.width() + (Q.left - R.left);
            setData(*m_destination, Q, piece, stride);
            if (progress && progress->IsCanceled())
                return false;
        }
    }
    return true;
}

template <typename T, MorphologyOp<T> Op, int Side>
class vHGW_Circle_apply : public MegatileProcessing<T, Side>
{
public:
    vHGW_Circle_apply(const DataChannel& source, DataChannel& destination, int radius)
        : MegatileProcessing<T, Side>(source, destination, radius), m_filter(radius)
    {
    }

    // A read rectangle of one value filters to that value.
    bool needsProcessing(const IRect& read, const IRect& piece) override
    {
        (void)piece;
        // Tests the read rectangle rather than the piece, since a differing sample in the border
        // can still spread into a uniform piece.
        return !this->m_source.isUniform(read, nullptr);
    }

    bool apply(const ISize& size, T* buffer, ProgressData* progress) override
    {
        return m_filter.apply(size, buffer, progress);
    }

private:
    DiscFilter<T, Op> m_filter;  // line buffer, block array, padded buffer and radius
};

template <template <typename> class Choose>
void filterCircle(int radius, const DataChannel& source, DataChannel& destination, RectRegion& area,
                  ProgressData* progress)
{
    // Handled before the type switch, so this copy is not limited to the three sample types below.
    if (radius <= 0) {
        if (&source != &destination)
            destination.copyRects(source, area, IPoint{0, 0});
        return;
    }
    if (destination.size() != source.size() || destination.type() != source.type())
        return;
    switch (source.type()) {
    case ChannelU8: {
        vHGW_Circle_apply<std::uint8_t, Choose<std::uint8_t>::op, 1024> filter(source, destination, radius);
        filter.run(area, progress);
        break;
    }
    case ChannelU16: {
        vHGW_Circle_apply<std::uint16_t, Choose<std::uint16_t>::op, 1024> filter(source, destination, radius);
        filter.run(area, progress);
        break;
    }
    case ChannelF32: {
        vHGW_Circle_apply<float, Choose<float>::op, 1024> filter(source, destination, radius);
        filter.run(area, progress);
        break;
    }
    default:
        break;
    }
}

// Lets filterCircle take the operation as one template argument and bind it to a sample type only
// inside its switch.
template <typename T>
struct ChooseMax
{
    static constexpr MorphologyOp<T> op = &fmax<T>;
};

template <typename T>
struct ChooseMin
{
    static constexpr MorphologyOp<T> op = &fmin<T>;
};

} // namespace

void maxFilterCircle(int radius, const DataChannel& source, DataChannel& destination, RectRegion& area,
                     ProgressData* progress)
{
    filterCircle<ChooseMax>(radius, source, destination, area, progress);
}

void minFilterCircle(int radius, const DataChannel& source, DataChannel& destination, RectRegion& area,
                     ProgressData* progress)
{
    filterCircle<ChooseMin>(radius, source, destination, area, progress);
}

} // namespace DataStorage
} // namespace Orvex
