/*
 * Cuts a work rectangle around the mark out of the caller's plane, takes that copy through the
 * network's square and back, and writes to the plane only as the last act. Colours pass from
 * workPlane to netPlane to rgbPlane, are packed into floats and answered by the model through
 * ManagerCore; the answer is enlarged into result and mixed over workPlane. Cancelling is checked
 * between the steps, so leaving early only drops local copies. The order matters: fully
 * transparent pixels are filled while alpha is still there, and alpha is dropped before the RGB
 * conversion.
 */
#include "nn/InpaintingService.h"

#include "algorithms/region/ContentBounds.h"
#include "foundation/ProgressData.h"
#include "foundation/StageWeights.h"
#include "nn/FrameworkApi.h"
#include "nn/InferenceFramework.h"
#include "nn/InpaintSteps.h"
#include "nn/ManagerCore.h"
#include "nn/ModelCatalogue.h"
#include "nn/ModelFiles.h"
#include "nn/Resample.h"
#include "storage/ChannelId.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace Orvex {
namespace NN {

using namespace DataStorage;

namespace {

constexpr unsigned kRgbMask = (1u << ChannelIds::Red) | (1u << ChannelIds::Green) | (1u << ChannelIds::Blue);
constexpr std::size_t kOutputFloats = std::size_t(kNetSide) * kNetSide * 3;

// The mark's bounds widened by the margin and shaped to no thinner than a third of its length.
IRect workRect(const IRect& bounds, int boundExpand, const ISize& image)
{
    const IRect whole(0, 0, image.width, image.height);
    IRect r = bounds;
    // A margin outside 0 to 1000 counts as 50. It is a percentage of the mark's shorter side: a
    // 900 x 60 mark with 50 gets 30 pixels on each side and becomes 960 x 120 if the image has
    // room.
    const int e = boundExpand >= 0 && boundExpand <= 1000 ? boundExpand : 50;
    if (e != 0) {
        const int m = int(std::lround(e * std::min(bounds.width(), bounds.height()) / 100.0));
        r = IRect(r.left - m, r.top - m, r.right + m, r.bottom + m).intersected(whole);
    }
    // The shorter side grows evenly both ways to a third of the longer one: at 960 x 120 the gap
    // is 320 - 120 = 200, so 100 rows are added above and below. An odd gap leaves it one short.
    const int w = r.width(), h = r.height();
    if (h < w / 3) {
        const int g = (w / 3 - h) / 2;
        r = IRect(r.left, r.top - g, r.right, r.bottom + g);
    } else if (w < h / 3) {
        const int g = (h / 3 - w) / 2;
        r = IRect(r.left - g, r.top, r.right + g, r.bottom);
    }
    // The growth above can pass the image's edge, so the rectangle is clipped again and may stay
    // thinner than a third there.
    return r.intersected(whole);
}

// Gives each step of a run its share of the progress by relative weights. The keys passed to start
// must match those set in the constructor. With a null progress nothing is reported and cancelled
// stays false. The progress object is borrowed and must outlive this one.
class Stages
{
public:
    Stages(ProgressData* progress, bool alphaVaries) : progress_(progress)
    {
        weights_.setWeight(QStringLiteral("scale_to_nn_data"), 4);
        weights_.setWeight(QStringLiteral("scale_to_nn_mask"), 1);
        weights_.setWeight(QStringLiteral("fill_zero_data"), alphaVaries ? 1 : 0);
        weights_.setWeight(QStringLiteral("prepare_input"), 1);
        weights_.setWeight(QStringLiteral("request_to_AI"), 4);
        weights_.setWeight(QStringLiteral("prepare_output"), 1);
        weights_.setWeight(QStringLiteral("scale_to_origin"), 4);
        weights_.setWeight(QStringLiteral("mix_scaled_data"), 4);
    }
    void start(const char* key)
    {
        if (progress_)
            progress_->NextStage(weights_.share(QString::fromLatin1(key)));
    }
    bool cancelled() const { return progress_ && progress_->IsCanceled(); }

private:
    ProgressData* progress_;
    StageWeights weights_;
};

// Copies between the network plane and the RGB float plane: plain for RGB, converting otherwise.
void copyPlane(PixelPlane& to, const PixelPlane& from, bool rgb)
{
    if (rgb)
        to.copyChannelsRect(from, kRgbMask, from.rect(), IPoint(0, 0));
    else
        to.copyRect(from, from.rect(), IPoint(0, 0));
}

bool finite(const std::vector<float>& values)
{
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

// Runs the model on the packed input; the output buffer on success, else the error text.
bool requestToAi(std::vector<float>& input, std::vector<float>& output, QString& error)
{
    ManagerCore& core = ManagerCore::instance();
    // The device is chosen for a size of 512: with a usable GPU that takes at least 3 GiB of video
    // memory, otherwise the CPU runs it.
    const int device = runDevice(ModelInpaint, kNetSide, 0);
    std::vector<Tensor> inputs;
    inputs.emplace_back(TensorInfo{DataType::Float32, DataShape{1, kNetSide, kNetSide, 4}}, input.data());
    RunResult result = core.run(device, modelFileName(ModelInpaint, device), inputs);
    if (!result.ok()) {
        error = QStringLiteral("NN_RemoveSubject: ") + QString::fromStdString(result.error());
        return false;
    }
    const std::vector<Tensor>& outputs = result.value();
    const Tensor* first = outputs.empty() ? nullptr : &outputs.front();
    // Checked before anything is copied: no tensor at all, or more elements than the buffer would
    // hold. A smaller answer passes here and is caught by the shape check below.
    if (!first || std::size_t(first->shape().element_count()) > kOutputFloats) {
        error = QString::fromStdString(fmt::format("NN_RemoveSubject: too small out buffer ({:d}) for {:s}",
                                                   kOutputFloats, first ? first->shape().to_string() : "[]"));
        return false;
    }
    // a shorter answer or another element type would leave part of the square unpainted, and a
    // planar one of the same size would be read as garbled colours
    if (!first->shape().is_interleaved_image(kNetSide, kNetSide, 3) || first->type() != DataType::Float32) {
        error = QString::fromStdString(fmt::format("NN_RemoveSubject: the model's answer {:s} {:s} is not 512 x 512 x 3 floats",
                                                   data_type_name(first->type()), first->shape().to_string()));
        return false;
    }
    output.assign(kOutputFloats, 0.0f);
    first->save_as(output.data(), first->info());
    if (!finite(output)) {
        error = QStringLiteral("NN_RemoveSubject: the model's answer holds values that are not numbers");
        return false;
    }
    return true;
}

} // namespace

bool inpaintingAvailable()
{
    return inpaintingReadiness() == InpaintingReadiness::Ready;
}

// Asks for the runtime first, then for the file. modelPath is written before the file is looked
// for, so NoModel comes with the path; without ONNX Runtime it stays as it was. An exception on
// the way is answered as NoRuntime.
InpaintingReadiness inpaintingReadiness(std::string* modelPath)
{
    try {
        if (currentFrameworkType() != int(FrameworkType::Onxxruntime))
            return InpaintingReadiness::NoRuntime;
        const std::filesystem::path path = locate_model(modelFileName(ModelInpaint, RunCpu));
        if (modelPath)
            *modelPath = path.string();
        std::error_code ec;
        return std::filesystem::is_regular_file(path, ec) ? InpaintingReadiness::Ready : InpaintingReadiness::NoModel;
    } catch (const std::exception&) {
        return InpaintingReadiness::NoRuntime;
    }
}

bool NN_RemoveSubject(PixelPlane& plane, const DataChannel& mask, int boundExpand, int typeScale, QString& error,
                      ProgressData* progress)
{
    if (plane.width() <= 0 || plane.height() <= 0 || !(mask.size() == plane.size()) || mask.type() != ChannelU8) {
        error = QStringLiteral("Invalid input data");
        return false;
    }
    const IRect bounds = contentBounds(mask, mask.rect());
    // An empty mark is settled before the model is touched, so it succeeds even when no runtime is
    // there.
    if (bounds.isEmpty())
        return true;
    const IRect work = workRect(bounds, boundExpand, plane.size());
    const unsigned ids = ChannelMasks::RegionIds | ChannelMasks::Unconverted;
    PixelPlane workPlane(plane.pixelFormat(ids), work.size(), plane.profile());
    workPlane.copyChannelsRect(plane, ids, work, IPoint(0, 0));
    DataChannel workMask(work.size(), ChannelU8);
    workMask.copyRect(mask, work, IPoint(0, 0));
    if (progress && progress->IsCanceled())
        return false;
    const bool hasAlpha = workPlane.hasChannel(ChannelIds::Alpha) && workPlane.channelCount() > 1;
    const bool alphaVaries = hasAlpha && !workPlane.channel(ChannelIds::Alpha)->isUniformAll(nullptr);
    const int longer = std::max(work.width(), work.height());

    ProgressData::SubStageGuard guard(progress);
    Stages stages(progress, alphaVaries);
    const ISize net(kNetSide, kNetSide);
    PixelPlane netPlane(workPlane.pixelFormat(ids), net, workPlane.profile());
    DataChannel netMask(net, ChannelU8);
    stages.start("scale_to_nn_data");
    if (!rescalePlaneByType(workPlane, netPlane, progress, true) || stages.cancelled())
        return false;
    stages.start("scale_to_nn_mask");
    rescaleBSpline<unsigned char>(&workMask, &netMask, progress, false);
    if (stages.cancelled())
        return false;
    if (alphaVaries) {
        stages.start("fill_zero_data");
        fillZeroData(netPlane, netMask, progress);
        if (stages.cancelled())
            return false;
    }
    // fillZeroData was the last step to need alpha. Both planes lose it, so that result, a copy of
    // workPlane, is made without it like netPlane.
    if (hasAlpha) {
        workPlane.removeChannel(ChannelIds::Alpha);
        netPlane.removeChannel(ChannelIds::Alpha);
    }
    const bool rgb = workPlane.channelMask(ChannelMasks::Color) == kRgbMask;
    PixelPlane rgbPlane(kRgbMask, ChannelF32, net);
    copyPlane(rgbPlane, netPlane, rgb);
    if (stages.cancelled())
        return false;
    std::vector<float> input;
    stages.start("prepare_input");
    prepareInput(rgbPlane, netMask, input, progress);
    if (stages.cancelled())
        return false;
    stages.start("request_to_AI");
    if (progress)
        progress->setIndeterminate(true);
    std::vector<float> output;
    const bool ran = requestToAi(input, output, error);
    if (progress)
        progress->setIndeterminate(false);
    // A failed run has put its text in error; cancelling after a good run returns false with error
    // untouched.
    if (!ran || stages.cancelled())
        return false;
    stages.start("prepare_output");
    prepareOutput(rgbPlane, input, output, progress);
    if (stages.cancelled())
        return false;
    copyPlane(netPlane, rgbPlane, rgb);
    if (stages.cancelled())
        return false;
    PixelPlane result(workPlane);
    stages.start("scale_to_origin");
    // Below 768, an enlargement of less than 1.5 times, netPlane is resampled in its own format.
    // From 768 on, the float RGB answer is enlarged by scaleToOrigin with the caller's typeScale
    // and converted only afterwards. A 600 x 400 work area takes the first way, 1000 x 400 the
    // second.
    if (longer < 768) {
        if (!rescalePlaneByType(netPlane, result, progress, true) || stages.cancelled())
            return false;
    } else {
        PixelPlane large(kRgbMask, ChannelF32, work.size());
        if (!scaleToOrigin(rgbPlane, large, typeScale, error, progress))
            return false;
        if (stages.cancelled())
            return false;
        copyPlane(result, large, rgb);
        if (stages.cancelled())
            return false;
    }
    stages.start("mix_scaled_data");
    mixScaledData(result, workMask, workPlane, progress);
    if (stages.cancelled())
        return false;
    // This is the first write to the caller's plane and comes after the last check for cancelling,
    // so a run that stops early leaves the plane as it was. The copy carries no alpha when
    // hasAlpha is set; alpha then goes to its maximum over the whole work rectangle, not just
    // under the mask.
    plane.copyChannelsRect(workPlane, ids, workPlane.rect(), work.topLeft());
    if (hasAlpha)
        plane.channelRW(ChannelIds::Alpha)->fillRectMax(work);
    return true;
}

} // namespace NN
} // namespace Orvex
