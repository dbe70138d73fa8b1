#include "nn/NeuralUpscale.h"

#include "foundation/ProgressData.h"
#include "foundation/StageWeights.h"
#include "nn/FrameworkApi.h"
#include "nn/ManagerCore.h"
#include "nn/ModelCatalogue.h"
#include "nn/Resample.h"
#include "nn/TensorLayout.h"
#include "storage/ChannelId.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <algorithm>
#include <cmath>

namespace Orvex {
namespace NN {

using namespace DataStorage;

namespace {

constexpr unsigned kRgbMask = (1u << ChannelIds::Red) | (1u << ChannelIds::Green) | (1u << ChannelIds::Blue);

bool cancelled(const ProgressData* progress)
{
    return progress && progress->IsCanceled();
}

bool isRgb(const PixelPlane& plane)
{
    return plane.channelMask(ChannelMasks::Color) == kRgbMask;
}

void readRect(const PixelPlane& plane, const IRect& r, TileImage& out, int ox, int oy)
{
    std::vector<float> line(std::size_t(r.width()) * std::size_t(r.height()));
    const PixelFormat layout = tensorLayout();
    for (int c = 0; c < 3; ++c) {
        getData(*plane.channel(layout.id(c)), r, line.data(), unsigned(r.width() * sizeof(float)));
        for (int y = 0; y < r.height(); ++y)
            for (int x = 0; x < r.width(); ++x)
                out.at(ox + x, oy + y)[c] = line[std::size_t(y) * std::size_t(r.width()) + std::size_t(x)];
    }
}

// Reads rect; with pad, the part beyond the plane mirrors the inside part (edge pixels repeated).
void readTile(TileImage& tile, const PixelPlane& plane, const IRect& rect, bool pad)
{
    tile.resize(rect.width(), rect.height());
    const IRect inside(rect.left, rect.top, std::min(rect.right, plane.width()), std::min(rect.bottom, plane.height()));
    readRect(plane, inside, tile, 0, 0);
    const int fw = inside.width(), fh = inside.height();
    if (!pad || (fw == rect.width() && fh == rect.height()))
        return;
    const auto fold = [](int v, int f) { return (v / f) % 2 == 0 ? v % f : f - 1 - v % f; };
    for (int y = 0; y < tile.height; ++y)
        for (int x = 0; x < tile.width; ++x)
            if (x >= fw || y >= fh)
                std::copy_n(tile.at(fold(x, fw), fold(y, fh)), 3, tile.at(x, y));
}

bool runTile(TileImage& result, TileImage& input, int modelType, QString& error)
{
    const int mode = runModeFor(modelType, input.width, 0);
    const int f = scaleFactor(modelType);
    std::vector<Tensor> inputs;
    inputs.emplace_back(TensorInfo{DataType::Float32, DataShape{1, input.height, input.width, 3}}, input.data.data());
    RunResult run = ManagerCore::instance().runType(mode, modelType, inputs);
    if (!run.ok()) {
        error = QString::fromStdString(run.error());
        return false;
    }
    result.resize(input.width * f, input.height * f);
    const Tensor& out = run.value().front();
    if (std::int64_t(result.data.size()) != out.shape().element_count() || out.type() != DataType::Float32) {
        // a short answer would leave part of the tile unset
        error = QStringLiteral("Too small buffer (%1) for result (%2)")
                    .arg(result.data.size())
                    .arg(QString::fromStdString(out.shape().to_string()));
        return false;
    }
    if (!out.shape().is_interleaved_image(result.height, result.width, 3)) {
        // the same number of floats in another order would be painted as garbage
        error = QStringLiteral("The model's answer %1 is not %2 x %3 x 3 floats")
                    .arg(QString::fromStdString(out.shape().to_string()))
                    .arg(result.height)
                    .arg(result.width);
        return false;
    }
    out.save_as(result.data.data(), out.info());
    // the clamp below would turn NaN into silent black
    if (std::any_of(result.data.begin(), result.data.end(), [](float v) { return std::isnan(v); })) {
        error = QStringLiteral("The model's answer holds values that are not numbers");
        return false;
    }
    // and infinity into silent white, or black once the cross-fade has made it NaN
    if (std::any_of(result.data.begin(), result.data.end(), [](float v) { return std::isinf(v); })) {
        error = QStringLiteral("The model's answer holds infinite values");
        return false;
    }
    return true;
}

void writeRows(PixelPlane& plane, const TileImage& strip, int rows, int outY)
{
    rows = std::min(rows, plane.height() - outY);
    if (rows <= 0)
        return;
    const int w = std::min(strip.width, plane.width());
    std::vector<float> line(std::size_t(w) * std::size_t(rows));
    const PixelFormat layout = tensorLayout();
    for (int c = 0; c < 3; ++c) {
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < w; ++x)
                line[std::size_t(y) * std::size_t(w) + std::size_t(x)] =
                    std::min(1.0f, std::max(0.0f, strip.at(x, y)[c]));
        setData(*plane.channelRW(layout.id(c)), IRect(0, outY, w, outY + rows), line.data(),
                unsigned(w * sizeof(float)));
    }
}

PixelPlane tensorPlane(const ISize& size)
{
    return PixelPlane(tensorLayout(), size);
}

} // namespace

void TileImage::place(const TileImage& source, int x0, int y0, int x1, int y1, int dx, int dy)
{
    if (x1 - x0 + dx > width)
        x1 = width - dx + x0;
    if (y1 - y0 + dy > height)
        y1 = height - dy + y0;
    if (x1 <= x0)
        return;
    for (int y = y0; y < y1; ++y)
        std::copy_n(source.at(x0, y), std::size_t(x1 - x0) * 3, at(dx, dy + y - y0));
}

void TileImage::blend(const TileImage& source, const std::vector<float>& columnWeights,
                      const std::vector<float>& rowWeights, int x0, int y0, int x1, int y1, int dx, int dy)
{
    // never past this image, should a caller's rectangle reach beyond it
    x1 = std::min(x1, width - dx + x0);
    y1 = std::min(y1, height - dy + y0);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const float w = rowWeights[std::size_t(y - y0)] * columnWeights[std::size_t(x - x0)];
            const float* s = source.at(x, y);
            float* d = at(dx + x - x0, dy + y - y0);
            for (int c = 0; c < 3; ++c)
                d[c] = (s[c] - d[c]) * w + d[c];
        }
}

void TileImage::resize(int w, int h)
{
    width = w;
    height = h;
    data.assign(std::size_t(w) * std::size_t(h) * 3, 0.0f);
}

std::vector<float> overlapWeights(int n)
{
    std::vector<float> w(std::size_t(std::max(0, n)));
    for (int k = 1; k <= n; ++k) {
        const float t = float(k) / float(n + 1);
        w[std::size_t(k - 1)] = (3.0f - 2.0f * t) * t * t;
    }
    return w;
}

bool runTiled(PixelPlane& result, const PixelPlane& source, int modelType, int tile, int overlap, QString& error,
              ProgressData* progress)
{
    const int strat = strategy(modelType);
    if (strat != 0 && strat != 1)
        return false;
    const int f = scaleFactor(modelType);
    const int w = source.width(), h = source.height();
    if (w <= 0 || h <= 0 || tile <= overlap)
        return false;
    TileImage in, out;
    if (w <= tile && h <= tile) {
        if (progress)
            progress->SetStepCount(1);
        readTile(in, source, strat == 1 ? IRect(0, 0, tile, tile) : IRect(0, 0, w, h), strat == 1);
        if (!runTile(out, in, modelType, error))
            return false;
        writeRows(result, out, out.height, 0);
        return true;
    }
    const int s = tile - overlap, fc = f * overlap;
    // a side no longer than the overlap still needs its one row or column of tiles
    const int nx = std::max(1, (w + s - overlap - 1) / s), ny = std::max(1, (h + s - overlap - 1) / s);
    if (progress)
        progress->SetStepCount(nx * ny);
    const std::vector<float> weights = overlapWeights(fc);
    const std::vector<float> ones(std::size_t(std::max(result.width(), result.height())) + 1, 1.0f);
    TileImage a, b;
    int outY = 0;
    for (int j = 0; j < ny; ++j) {
        b.resize(result.width(), tile * f);
        int xpos = 0, stripHeight = 0;
        for (int i = 0; i < nx; ++i) {
            IRect r(i * s, j * s, i * s + tile, j * s + tile);
            int dx = 0, dy = 0;
            if (strat == 1) {
                if (i > 0 && r.right > w)
                    dx = r.right - w;
                if (j > 0 && r.bottom > h)
                    dy = r.bottom - h;
                r = IRect(r.left - dx, r.top - dy, r.right - dx, r.bottom - dy);
                readTile(in, source, r, r.right > w || r.bottom > h);
            } else {
                readTile(in, source, IRect(r.left, r.top, std::min(r.right, w), std::min(r.bottom, h)), false);
            }
            if (!runTile(out, in, modelType, error))
                return false;
            const int sx = dx * f, sy = dy * f;
            if (i == 0) {
                b.place(out, sx, sy, out.width, out.height, xpos, 0);
                stripHeight = out.height - sy;
            } else {
                b.blend(out, weights, ones, sx, sy, sx + fc, out.height, xpos, 0);
                b.place(out, sx + fc, sy, out.width, out.height, xpos + fc, 0);
            }
            xpos += out.width - sx - fc;
            if (cancelled(progress))
                return false;
            if (progress)
                progress->step();
        }
        if (stripHeight == 0)
            return false;
        b.height = stripHeight;
        if (j == 0) {
            std::swap(a, b);
        } else {
            a.blend(b, ones, weights, 0, 0, b.width, fc, 0, 0);
            a.place(b, 0, fc, b.width, stripHeight, 0, fc);
            a.height = stripHeight;
        }
        const bool lastRow = j == ny - 1;
        const int rows = lastRow ? a.height : a.height - fc;
        writeRows(result, a, rows, outY);
        outY += rows;
        if (!lastRow) {
            TileImage carried;
            carried.resize(a.width, tile * f);
            carried.place(a, 0, rows, a.width, rows + fc, 0, 0);
            a = std::move(carried);
        }
        if (cancelled(progress))
            return false;
    }
    return true;
}

bool NN_Upscale(const PixelPlane& source, PixelPlane& destination, double factor, int family, QString& error,
                ProgressData* progress)
{
    const int w = source.width(), h = source.height();
    const ISize target(int(std::lround(w * factor)), int(std::lround(h * factor)));
    if (factor <= 1.5 || family == -1) {
        if (factor <= 0 || w < 1 || h < 1 || target.width < 1 || target.height < 1) {
            error = QStringLiteral("Invalid parameters");
            return false;
        }
        destination = PixelPlane(source.pixelFormat(ChannelMasks::RegionIds | ChannelMasks::Unconverted), target,
                                 source.profile());
        ProgressData::SubStageGuard guard(progress);
        rescalePlaneByType(source, destination, progress, false);
        return !cancelled(progress);
    }
    const int f = factor <= 2.5 && family != 1 ? 2 : (factor <= 5 ? 4 : 8);
    static const int table[3][3] = {{ModelPhotoX2, ModelPhotoX4, ModelPhotoX8},
                                    {ModelHardX2, ModelHardX4, ModelHardX8},
                                    {ModelUniV3X2, ModelUniV3X4, ModelUniV3X8}};
    if (family < 0 || family > 2)
        return false;
    const int type = table[family][f == 2 ? 0 : (f == 4 ? 1 : 2)];
    const int tile = tileSize(type), overlap = tileOverlap(type);
    const bool finalResize = target.width != w * f || target.height != h * f;
    const bool hasAlpha = source.hasChannel(ChannelIds::Alpha);
    const bool alphaVaries = hasAlpha && !source.channel(ChannelIds::Alpha)->isUniformAll(nullptr);
    ProgressData::SubStageGuard guard(progress);
    StageWeights weights;
    weights.setWeight(QStringLiteral("make"), 10);
    weights.setWeight(QStringLiteral("spline"), finalResize ? 3 : 0);
    weights.setWeight(QStringLiteral("alpha"), alphaVaries ? 1 : 0);
    useRgbLayout();
    PixelPlane work = tensorPlane(source.size());
    PixelPlane result = tensorPlane(ISize(w * f, h * f));
    if (isRgb(source))
        work.copyChannelsRect(source, kRgbMask, source.rect(), IPoint(0, 0));
    else
        work.copyRect(source, source.rect(), IPoint(0, 0));
    if (cancelled(progress))
        return false;
    if (progress)
        progress->NextStage(weights.share(QStringLiteral("make")));
    if (!runTiled(result, work, type, tile, overlap, error, progress) || cancelled(progress))
        return false;
    if (finalResize) {
        if (progress)
            progress->NextStage(weights.share(QStringLiteral("spline")));
        PixelPlane fitted = tensorPlane(target);
        rescalePlane<float>(&result, &fitted, progress, true);
        if (cancelled(progress))
            return false;
        result.swap(fitted);
    }
    destination = PixelPlane(source.pixelFormat(ChannelMasks::RegionIds | ChannelMasks::Unconverted), target,
                             source.profile());
    if (isRgb(source))
        destination.copyChannelsRect(result, kRgbMask, result.rect(), IPoint(0, 0));
    else
        destination.copyRect(result, result.rect(), IPoint(0, 0));
    if (cancelled(progress))
        return false;
    if (hasAlpha) {
        const DataChannel& alpha = *source.channel(ChannelIds::Alpha);
        DataChannel* out = destination.channelForOverwrite(ChannelIds::Alpha);
        if (alphaVaries) {
            if (progress)
                progress->NextStage(weights.share(QStringLiteral("alpha")));
            switch (alpha.type()) {
            case ChannelU8: rescaleChannel<unsigned char>(&alpha, out, progress, false); break;
            case ChannelU16: rescaleChannel<unsigned short>(&alpha, out, progress, false); break;
            case ChannelF32: rescaleChannel<float>(&alpha, out, progress, false); break;
            default: break;
            }
            if (cancelled(progress))
                return false;
        } else {
            float value[2] = {};
            alpha.isUniformAll(value);
            out->fillRect(out->rect(), value);
        }
    }
    return true;
}

} // namespace NN
} // namespace Orvex
