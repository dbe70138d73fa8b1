#include "filters/adjustments/panels/ExposureProcessing.h"

#include "filters/adjustments/detail/SampleRows.h"
#include "storage/ChannelId.h"
#include "storage/TileReader.h"

#include <bitset>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

namespace Orvex::Document {

using namespace DataStorage;

namespace {

float clamped01(float x)
{
    return x > 1.0f ? 1.0f : (x >= 0.0f ? x : 0.0f); // a NaN becomes 0
}

// One run of the exposure curve over the channels ids of a plane, samples of type T.
template <typename T>
class ExposureJob
{
public:
    ExposureJob(const PixelPlane& source, PixelPlane& destination, unsigned ids, const ExposureParams& p);
    void processRegion(const RectRegion& region, ProgressData* progress);

private:
    void processRect(const IRect& rect);
    void processPixel(int index);
    // The elements first to end - 1 of the current tile through the values' curve.
    void processRun(int first, int end);
    T curve(T v) const;

    IRect rect_;
    int tx0_ = 0, ty0_ = 0, tx1_ = 0, ty1_ = 0;
    ProgressData* progress_ = nullptr;
    // The source channels between planes; none in place.
    std::vector<DataChannel::ptr_t> held_;
    std::vector<TileReader> readers_;
    std::vector<TileWriter> writers_;
    // The current tile's blocks of each channel.
    size_t count_ = 0;
    const T* from_[12] = {};
    T* to_[12] = {};
    IRect bounds_;
    float max_ = 1;
    float exposition_, offset_, gamma_, k_;
    // The offset curve: knee o, lift C at 0, the quadratic's B and A, shift m above the knee, the
    // black threshold T of a negative offset.
    float o_ = 0, C_ = 0, B_ = 0, A_ = 0, m_ = 0, T_ = 0;
    float invGamma_ = 1;
    unsigned channels_;
    // For 8- and 16-bit samples over a large area: the curve of every sample value, made once.
    std::vector<T> values_;
};

// The per-call state under the name of the kernels' context record.
template <typename T>
using ExposureContext = ExposureJob<T>;

template <typename T>
ExposureJob<T>::ExposureJob(const PixelPlane& source, PixelPlane& destination, unsigned ids, const ExposureParams& p)
    : max_(detail::sampleTop<T>()), exposition_(p.exposition), offset_(p.offset), gamma_(p.gamma), channels_(0)
{
    for (ChannelIdIterator it(ids); !it.atEnd(); ++it)
        if (source.channel(*it) && destination.channel(*it))
            channels_ |= 1u << *it;
    const size_t n = std::bitset<32>(channels_).count();
    count_ = n;
    readers_.reserve(n);
    writers_.reserve(n);
    bounds_ = IRect(destination.size());
    for (ChannelIdIterator it(channels_); !it.atEnd(); ++it) {
        // In place the writer's block is read (holding the channel, or pinning its tile with a
        // reader, would make every tile written a copy); between planes the source is held, as
        // writing the destination may replace a shared channel object.
        held_.emplace_back(&source == &destination ? nullptr : source.channel(*it));
        readers_.emplace_back(held_.back().get());
        writers_.emplace_back(destination.channelRW(*it));
        const DataChannel* from = held_.back() ? held_.back().get() : writers_.back().cursor().channel();
        bounds_ = bounds_.intersected(from->rect()).intersected(writers_.back().cursor().channel()->rect());
    }
    k_ = std::exp(0.31f * exposition_);
    const float d = std::fabs(offset_), e = 2 * d, g = std::pow(e, 0.33333334f), h = std::sqrt(d);
    C_ = ((1 - e) * 1.16f + e * 1.033f) * h;
    T_ = C_;
    m_ = d * 0.5f * 1.136f;
    o_ = (1 - m_) * g * 1.2f;
    // With no offset the knee is 0 and A and B are never used.
    if (o_ != 0) {
        B_ = ((o_ + m_ - C_) * 2) / o_ - 1;
        A_ = (1 - B_) / (2 * o_);
    }
    invGamma_ = gamma_ != 0 ? 1 / gamma_ : std::copysign(std::numeric_limits<float>::infinity(), gamma_);
}

template <typename T>
void ExposureJob<T>::processRegion(const RectRegion& region, ProgressData* progress)
{
    progress_ = progress;
    const bool staged = progress && !progress->isFlat();
    const ProgressData::SubStageGuard level(progress);
    double total = 0;
    for (const IRect& r : region)
        total += r.isEmpty() ? 0.0 : double(r.width()) * double(r.height());
    if constexpr (!std::is_floating_point_v<T>)
        if (total * double(readers_.size()) > max_ + 1) {
            values_.resize(size_t(max_) + 1);
            for (size_t v = 0; v < values_.size(); ++v)
                values_[v] = curve(T(v));
        }
    for (const IRect& r : region) {
        if (progress && progress->IsCanceled())
            break;
        if (staged)
            progress->NextStage(total > 0 && !r.isEmpty() ? double(r.width()) * double(r.height()) / total : 0.0);
        rect_ = r;
        tx0_ = r.left >> 6;
        ty0_ = r.top >> 6;
        tx1_ = (r.right + 63) >> 6;
        ty1_ = (r.bottom + 63) >> 6;
        if (tx1_ <= tx0_)
            tx1_ = tx0_ + 1;
        if (ty1_ <= ty0_)
            ty1_ = ty0_ + 1;
        if (staged)
            ProgressData::BeginTileSubStage(progress, r);
        processRect(r);
        if (staged)
            progress->EndSubStage();
    }
}

template <typename T>
void ExposureJob<T>::processRect(const IRect& rect)
{
    for (int ty = ty0_; ty < ty1_; ++ty)
        for (int tx = tx0_; tx < tx1_; ++tx) {
            // Clipped to the channels too: a rectangle beyond the plane reads and writes nothing there.
            const IRect part = rect.intersected(IRect(tx * 64, ty * 64, tx * 64 + 64, ty * 64 + 64)).intersected(bounds_);
            if (progress_)
                progress_->step();
            if (!part.isEmpty()) {
                for (size_t i = 0; i < readers_.size(); ++i) {
                    const bool inPlace = !held_[i];
                    if (!inPlace)
                        readers_[i].switchTo(tx, ty);
                    writers_[i].switchTo(tx, ty);
                    to_[i] = reinterpret_cast<T*>(writers_[i].data());
                    from_[i] = inPlace ? to_[i] : reinterpret_cast<const T*>(readers_[i].data());
                }
                // Rows of the whole tile width are one run of indices.
                const bool full = part.width() == 64;
                for (int y = part.top; y < (full ? part.top + 1 : part.bottom); ++y) {
                    const int first = (y & 63) * 64 + (part.left & 63);
                    const int end = first + (full ? 64 * part.height() : part.width());
                    if (values_.empty()) {
                        for (int index = first; index < end; ++index)
                            processPixel(index);
                    } else {
                        processRun(first, end);
                    }
                }
            }
            if (progress_ && progress_->IsCanceled())
                return;
        }
}

template <typename T>
void ExposureJob<T>::processPixel(int index)
{
    for (size_t i = 0; i < count_; ++i)
        to_[i][index] = curve(from_[i][index]);
}

template <typename T>
void ExposureJob<T>::processRun(int first, int end)
{
    const T* values = values_.data();
    for (size_t i = 0; i < count_; ++i) {
        const T* from = from_[i];
        T* to = to_[i];
        for (int index = first; index < end; ++index)
            to[index] = values[size_t(from[index])];
    }
}

template <typename T>
T ExposureJob<T>::curve(T v) const
{
    float x = float(v) / max_ * k_;
    if (offset_ > 0) {
        x = x < o_ ? ((x * A_) * x + x * B_) + C_ : x + m_;
    } else if (x <= T_) {
        return T(0);
    } else if (x < m_ + o_) {
        const float disc = B_ * B_ - (A_ * 4) * (C_ - x);
        if (!(disc >= 0))
            return T(0);
        x = (std::sqrt(disc) - B_) / (2 * A_);
    } else {
        x = x - m_;
    }
    const float y = clamped01(std::pow(clamped01(x), invGamma_));
    const float r = max_ * y;
    if constexpr (std::is_floating_point_v<T>)
        return T(r);
    else
        return T(r > max_ ? max_ : r); // truncated toward zero
}

template <typename T>
void runJob(const PixelPlane& source, PixelPlane& destination, unsigned ids, const ExposureParams& params,
            const RectRegion& region, ProgressData* progress)
{
    ExposureContext<T> job(source, destination, ids, params);
    job.processRegion(region, progress);
}

// The job of the source's common channel type over the channels ids.
void runExposure(const PixelPlane& source, PixelPlane& destination, unsigned ids, const ExposureParams& params,
                 const RectRegion& region, ProgressData* progress)
{
    switch (source.channelType(0)) {
    case ChannelU8:
        return runJob<uint8_t>(source, destination, ids, params, region, progress);
    case ChannelU16:
        return runJob<uint16_t>(source, destination, ids, params, region, progress);
    case ChannelF32:
        return runJob<float>(source, destination, ids, params, region, progress);
    case ChannelF64:
        return runJob<double>(source, destination, ids, params, region, progress);
    default:
        return;
    }
}

} // namespace

void ApplyExposure(const PixelPlane& source, PixelPlane& destination, const ExposureParams& params,
                   const RectRegion& region, ProgressData* progress)
{
    const unsigned colours = source.channelMask(0x7FFFFFFEu) & 0x1FFEu;
    if (colours == 0x2u)
        ApplyExposureGray(source, destination, params, region, progress);
    else if (colours == 0x1Cu)
        ApplyExposureRGB(source, destination, params, region, progress);
}

void ApplyExposureGray(const PixelPlane& source, PixelPlane& destination, const ExposureParams& params,
                       const RectRegion& region, ProgressData* progress)
{
    runExposure(source, destination, source.channelMask(0x2u), params, region, progress);
}

void ApplyExposureRGB(const PixelPlane& source, PixelPlane& destination, const ExposureParams& params,
                      const RectRegion& region, ProgressData* progress)
{
    runExposure(source, destination, source.channelMask(0x1FFEu), params, region, progress);
}

} // namespace Orvex::Document
