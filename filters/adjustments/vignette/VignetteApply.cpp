/*
 * Builds an 8-bit vignette mask, converts the vignette colour into the source's colour channels
 * and lays it over the destination through the mask. Unless both planes have transparency, a
 * channel is mixed by interpolation; otherwise a blend also reads the source's transparency, which
 * is itself blended after the colours. The destination is not written until the mask is complete,
 * so a false result means it was not altered.
 */
#include "filters/adjustments/vignette/VignetteApply.h"

#include "filters/adjustments/vignette/VignetteMask.h"
#include "cmm/manager/ColorExchange.h"
#include "foundation/ProgressData.h"
#include "processing/ProcessingFactories.h"
#include "processing/ProcessingRunner.h"
#include "storage/PixelPlane.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace Orvex::Document {

using namespace DataStorage;

namespace {

bool processable(ChannelType type)
{
    return type == ChannelU8 || type == ChannelU16 || type == ChannelF32;
}

} // namespace

bool applyVignette(const VignetteParams& params, const PixelPlane& source, PixelPlane& destination,
                   const RectRegion& region, ProgressData* progress)
{
    const ChannelType type = destination.commonType();
    if (!processable(type))
        return false;

    if (progress)
        progress->NextStage(0.5);
    DataChannel mask(source.size(), ChannelU8);
    {
        ProgressData::SubStageGuard stage(progress);
        if (!buildVignetteMask(mask, params, region, progress))
            return false;
    }
    if (progress && progress->IsCanceled())
        return false;
    if (progress)
        progress->NextStage(0.5);

    // The sign of the amount has no effect here: -40 and 40 both give 0.4.
    const float opacity = float(std::abs(params.amount)) / 100.0f;
    const unsigned colorMask = source.channelMask(ChannelMasks::Color);
    const PixelFormat colorFormat(colorMask, type);
    std::vector<std::uint8_t> samples(std::size_t(elementSizeOf(type)) * 16, 0);
    QColor opaque = params.color;
    // The strength comes from the mask and the opacity; the alpha of the given colour is ignored.
    opaque.setAlpha(255);
    ColorExchange(opaque).convertTo(colorFormat, source.profile(), samples.data());

    DataChannel colour(destination.size(), type);
    ProcessingTarget target;
    target.area = region;
    const bool transparent = destination.hasChannel(ChannelIds::Alpha) && source.hasChannel(ChannelIds::Alpha);
    // the blend takes the transparency underneath in the colour's type
    DataChannel alphaCopy;
    const DataChannel* sourceAlpha = nullptr;

    int index = 0;
    // The index advances over skipped channels too, since samples has a value for each source
    // colour: when the destination lacks the second channel, the third still reads sample 2, at
    // byte 4 for 16-bit.
    for (ChannelIdIterator id(colorMask); !id.atEnd(); ++id, ++index) {
        if (!destination.hasChannel(*id))
            continue;
        DataChannel* out = destination.channelRW(*id);
        const DataChannel* in = source.channel(*id);
        if (!out || !in)
            continue;
        colour.fillRect(colour.rect(), samples.data() + std::size_t(index) * std::size_t(elementSizeOf(type)));
        target.channel = out;
        BaseDataProcessing::ptr_t kernel;
        if (!transparent) {
            kernel = createIpol3Processing(out->type(), in->type(), colour.type(), mask.type());
            if (!kernel)
                continue;
            if (opacity < 1.0f)
                kernel->setOpacity(opacity);
            runProcessing4(*kernel, target, {in, {}}, {&colour, {}}, {&mask, {}});
            continue;
        }
        // Converts the transparency once and reuses it for following channels of the same type.
        // alphaCopy is declared outside the loop because sourceAlpha keeps pointing at it.
        if (!sourceAlpha || sourceAlpha->type() != in->type()) {
            const DataChannel* alpha = source.channel(ChannelIds::Alpha);
            if (alpha->type() == in->type()) {
                sourceAlpha = alpha;
            } else {
                alphaCopy = DataChannel(*alpha, in->type());
                sourceAlpha = &alphaCopy;
            }
        }
        kernel = createBlendProcessing(out->type(), in->type(), colour.type(), mask.type());
        // A type combination without a kernel leaves this channel as it was, and the result stays
        // true.
        if (!kernel)
            continue;
        if (opacity < 1.0f)
            kernel->setOpacity(opacity);
        runProcessing5(*kernel, target, {in, {}}, {sourceAlpha, {}}, {&colour, {}}, {&mask, {}});
    }

    // Runs after the colours, because source and destination may be one plane and the blends above
    // need the transparency as it was.
    if (transparent) {
        DataChannel* out = destination.channelRW(ChannelIds::Alpha);
        const DataChannel* in = source.channel(ChannelIds::Alpha);
        BaseDataProcessing::ptr_t kernel = createAlphaBlendProcessing(out->type(), in->type(), mask.type());
        if (kernel) {
            if (opacity < 1.0f)
                kernel->setOpacity(opacity);
            target.channel = out;
            runProcessing3(*kernel, target, {in, {}}, {&mask, {}});
        }
    }
    return true;
}

} // namespace Orvex::Document
