#include "nn/InpaintSteps.h"

#include "foundation/ProgressData.h"
#include "foundation/StageWeights.h"
#include "nn/NeuralUpscale.h"
#include "nn/Resample.h"
#include "storage/ChannelId.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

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

template <typename T>
std::vector<float> channelFloats(const DataChannel& c, float scale)
{
    std::vector<T> raw(std::size_t(c.width()) * std::size_t(c.height()));
    getData(c, c.rect(), raw.data(), unsigned(c.width() * sizeof(T)));
    std::vector<float> v(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i)
        v[i] = float(raw[i]) / scale;
    return v;
}

std::vector<float> channelAsUnit(const DataChannel& c)
{
    switch (c.type()) {
    case ChannelU8: return channelFloats<std::uint8_t>(c, 255.0f);
    case ChannelU16: return channelFloats<std::uint16_t>(c, 65535.0f);
    default: return channelFloats<float>(c, 1.0f);
    }
}

template <typename T>
void storeWhereZero(DataChannel& c, const std::vector<float>& unit, const std::vector<float>& alpha, float scale)
{
    std::vector<T> raw(unit.size());
    getData(c, c.rect(), raw.data(), unsigned(c.width() * sizeof(T)));
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (alpha[i] != 0.0f)
            continue;
        if constexpr (std::is_same_v<T, float>) {
            raw[i] = unit[i];
        } else {
            const float v = std::min(1.0f, std::max(0.0f, unit[i])) * scale + 0.5f;
            raw[i] = T(v);
        }
    }
    setData(c, c.rect(), raw.data(), unsigned(c.width() * sizeof(T)));
}

// One box pass of radius r along rows (stride 1) or columns (stride w), zeros beyond the edges.
void boxPass(std::vector<float>& v, int w, int h, int r, bool rows)
{
    const int n = rows ? w : h, lines = rows ? h : w;
    const std::size_t step = rows ? 1 : std::size_t(w);
    std::vector<float> line(static_cast<std::size_t>(n)), prefix(static_cast<std::size_t>(n) + 1);
    for (int l = 0; l < lines; ++l) {
        const std::size_t start = rows ? std::size_t(l) * std::size_t(w) : std::size_t(l);
        prefix[0] = 0;
        for (int i = 0; i < n; ++i)
            prefix[std::size_t(i) + 1] = prefix[std::size_t(i)] + v[start + std::size_t(i) * step];
        for (int i = 0; i < n; ++i) {
            const int a = std::max(0, i - r), b = std::min(n, i + r + 1);
            line[std::size_t(i)] = (prefix[std::size_t(b)] - prefix[std::size_t(a)]) / float(2 * r + 1);
        }
        for (int i = 0; i < n; ++i)
            v[start + std::size_t(i) * step] = line[std::size_t(i)];
    }
}

// Three box passes each way: a Gaussian of the given sigma within a few percent.
void gaussLike(std::vector<float>& v, int w, int h, float sigma)
{
    const int r = std::max(1, int(std::lround((std::sqrt(4.0f * sigma * sigma + 1.0f) - 1.0f) / 2.0f)));
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(v, w, h, r, true);
        boxPass(v, w, h, r, false);
    }
}

} // namespace

void fillZeroData(PixelPlane& plane, const DataChannel& mask, ProgressData* progress)
{
    ProgressData::SubStageGuard guard(progress);
    StageWeights weights;
    weights.setWeight(QStringLiteral("invert_mul"), 1);
    weights.setWeight(QStringLiteral("bluring"), 1);
    weights.setWeight(QStringLiteral("copyZero"), 1);
    const int w = plane.width(), h = plane.height();
    if (progress)
        progress->NextStage(weights.share(QStringLiteral("invert_mul")));
    const std::vector<float> alpha = channelAsUnit(*plane.channel(ChannelIds::Alpha));
    const std::vector<float> marks = channelAsUnit(mask);
    std::vector<float> weight(alpha.size());
    for (std::size_t i = 0; i < weight.size(); ++i)
        weight[i] = alpha[i] * (1.0f - marks[i]); // marked pixels count as transparent
    const ChannelType type = plane.commonType();
    if (cancelled(progress) || (type != ChannelU8 && type != ChannelU16 && type != ChannelF32))
        return;
    if (progress)
        progress->NextStage(weights.share(QStringLiteral("bluring")));
    const float sigma = float(std::max(w, h)) / 3.0f;
    std::vector<float> norm = weight;
    gaussLike(norm, w, h, sigma);
    const std::vector<ChannelId> colours = colourIds(plane);
    for (ChannelId id : colours) {
        if (progress)
            progress->NextStage(weights.share(QStringLiteral("copyZero")) / double(colours.size()));
        std::vector<float> c = channelAsUnit(*plane.channel(id));
        for (std::size_t i = 0; i < c.size(); ++i)
            c[i] *= weight[i];
        gaussLike(c, w, h, sigma);
        for (std::size_t i = 0; i < c.size(); ++i)
            c[i] = norm[i] > 1e-12f ? c[i] / norm[i] : 0.0f;
        DataChannel* target = plane.channelRW(id);
        switch (type) {
        case ChannelU8: storeWhereZero<std::uint8_t>(*target, c, alpha, 255.0f); break;
        case ChannelU16: storeWhereZero<std::uint16_t>(*target, c, alpha, 65535.0f); break;
        default: storeWhereZero<float>(*target, c, alpha, 1.0f); break;
        }
        if (cancelled(progress))
            return;
    }
}

void prepareInput(const PixelPlane& rgb, const DataChannel& mask, std::vector<float>& input, ProgressData* progress)
{
    const int w = rgb.width(), h = rgb.height();
    const std::size_t n = std::size_t(w) * std::size_t(h);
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
                const float v = (in[0] > 0 ? in[1 + c] : out[c]) * 0.5f + 0.5f;
                out[c] = v > 1.0f ? 1.0f : (v < 0.0f ? 0.0f : v);
            }
        }
        if (progress)
            progress->step();
        if (cancelled(progress))
            return;
    }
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
    const double s = std::max(double(destination.height()) / double(source.height()),
                              double(destination.width()) / double(source.width()));
    const ISize enlarged(int(std::lround(source.width() * s)), int(std::lround(source.height() * s)));
    ProgressData::SubStageGuard guard(progress);
    const double last = enlarged == destination.size() ? 0.0 : 0.1;
    if (progress)
        progress->NextStage(1.0 - last);
    PixelPlane result;
    QString text;
    if (!NN_Upscale(source, result, s, typeScale, text, progress)) {
        error = text;
        return false;
    }
    if (result.size() == destination.size()) {
        destination.swap(result);
        return true;
    }
    if (progress)
        progress->NextStage(last);
    rescaleBSpline<float>(&result, &destination, progress, true);
    return true;
}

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
        const auto blend = [&](auto sample) {
            using T = decltype(sample);
            std::vector<T> a(n), b(n);
            getData(o, o.rect(), a.data(), unsigned(w * sizeof(T)));
            getData(r, r.rect(), b.data(), unsigned(w * sizeof(T)));
            for (std::size_t i = 0; i < n; ++i) {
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
        if (cancelled(progress))
            return;
    }
}

} // namespace NN
} // namespace Orvex
