/*
 * Resamples the channels that two planes have in common from one rectangle into another.
 * resamplePlaneRect clips the rectangles, turns away pairs it can't handle and then takes one of
 * two paths. Where alpha varies over the source rectangle, resampleWeighted sends each colour
 * through float scratch channels: multiply, resample, divide. Otherwise the common channels go
 * straight through resampleRect, after a uniform alpha has been filled in. Both paths read through
 * one source reference, which is a snapshot when source and destination are the same plane.
 */
#include "algorithms/resampling/PlaneResample.h"

#include "algorithms/resampling/PremultiplyChannel.h"
#include "algorithms/resampling/Resample.h"
#include "foundation/StageWeights.h"
#include "storage/SampleConversion.h"

#include <QString>

#include <optional>

namespace Orvex {
namespace DataStorage {

namespace {

bool cancelled(const ProgressData* progress)
{
    return progress && progress->IsCanceled();
}

void nextStage(ProgressData* progress, double weight)
{
    if (progress)
        progress->NextStage(weight);
}

int idCount(unsigned mask)
{
    return __builtin_popcount(mask);
}

// Colour ids premultiplied by alpha, resampled, and divided by the resampled alpha.
bool resampleWeighted(PixelPlane& destination, const IRect& D, const PixelPlane& source, const IRect& S,
                      unsigned colours, ProgressData* progress)
{
    // One alpha pass plus three steps per colour: with 3 colours the weights are 1, 3, 3 and 3,
    // and dividing a colour step's share by n below gives each colour its part.
    const int n = idCount(colours);
    StageWeights weights;
    weights.setWeight(QStringLiteral("alphaScale"), 1.0);
    weights.setWeight(QStringLiteral("colorMul"), n);
    weights.setWeight(QStringLiteral("colorScale"), n);
    weights.setWeight(QStringLiteral("colorDiv"), n);

    const DataChannel& srcAlpha = *source.channel(ChannelIds::Alpha);
    DataChannel* dstAlpha = destination.channelRW(D, ChannelIds::Alpha);
    // The scratch channels are float because resampleRect refuses channels of different types;
    // turning colours back into the destination's type is left to unpremultiplyChannel. They have
    // the full size of their plane's alpha, so S and D address them without an offset.
    DataChannel As(srcAlpha, ChannelF32);
    DataChannel Ad(dstAlpha->size(), ChannelF32);
    DataChannel Cs(srcAlpha.size(), ChannelF32);
    DataChannel Cd(dstAlpha->size(), ChannelF32);

    // Alpha must come first: Ad, the resampled alpha, is the divisor for each colour in the loop.
    nextStage(progress, weights.share(QStringLiteral("alphaScale")));
    if (!resampleRect(Ad, As, D, S, progress) || cancelled(progress))
        return false;
    dstAlpha->copyRect(Ad, D, D.topLeft());

    for (ChannelIdIterator it(colours); !it.atEnd(); ++it) {
        const DataChannel& srcColour = *source.channel(*it);
        DataChannel& dstColour = *destination.channelRW(D, *it);
        nextStage(progress, weights.share(QStringLiteral("colorMul")) / n);
        // Cs and Cd are reused from colour to colour, so all three steps have to finish for one
        // colour before the next begins.
        premultiplyChannel(srcColour.type(), S, progress, srcColour, As, Cs);
        if (cancelled(progress))
            return false;
        nextStage(progress, weights.share(QStringLiteral("colorScale")) / n);
        if (!resampleRect(Cd, Cs, D, S, progress))
            return false;
        nextStage(progress, weights.share(QStringLiteral("colorDiv")) / n);
        unpremultiplyChannel(dstColour.type(), D, progress, Cd, Ad, dstColour);
        if (cancelled(progress))
            return false;
    }
    return true;
}

}  // namespace

bool resamplePlaneRect(PixelPlane& destination, const IRect& dstRect, const PixelPlane& sourcePlane,
                       const IRect& srcRect, bool alphaWeighted, ProgressData* progress)
{
    if (srcRect.isEmpty() || dstRect.isEmpty())
        return true;
    const IRect S = srcRect.intersected(sourcePlane.rect());
    const IRect D = dstRect.intersected(destination.rect());
    if (S.isEmpty() || D.isEmpty())
        return true;
    const bool samePlane = &destination == &sourcePlane;
    // Tested on the clipped rectangles, so an overlap outside the plane does not count.
    if (samePlane && S.intersects(D))
        return false;
    if (sourcePlane.pixelFormat(ChannelMasks::Color) != destination.pixelFormat(ChannelMasks::Color))
        return false;
    unsigned m = sourcePlane.channelMask(ChannelMasks::AllIds) & destination.channelMask(ChannelMasks::AllIds);
    if (m == 0)
        return false;

    // Within one plane the written channels must not be the ones read: a snapshot shares the
    // channel objects, so the writes below get copies of their own (tiles still shared).
    std::optional<PixelPlane> snapshot;
    if (samePlane)
        snapshot.emplace(sourcePlane);
    const PixelPlane& source = snapshot ? *snapshot : sourcePlane;

    // Opened after the refusals above, so those leave the progress record untouched.
    ProgressData::SubStageGuard stage(progress);
    const unsigned alphaBit = channelBit(ChannelIds::Alpha);
    // Weighting needs alpha and at least one colour in common; alpha alone takes the plain loop
    // below. Alpha's bit is cleared because both branches here write alpha themselves.
    if (alphaWeighted && (m & alphaBit) && idCount(m) >= 2) {
        m &= ~alphaBit;
        const DataChannel& srcAlpha = *source.channel(ChannelIds::Alpha);
        if (!isStandardType(srcAlpha.type()))
            return false;
        // Room for one sample of up to double width.
        alignas(8) uint8_t value[8] = {};
        if (!srcAlpha.isUniform(S, value))
            return resampleWeighted(destination, D, source, S, m, progress);
        // Uniform alpha weights every colour alike: fill it and resample the colours plainly.
        DataChannel* dstAlpha = destination.channelRW(D, ChannelIds::Alpha);
        // fillRect is given a sample in the channel's own type, so alpha of another type is
        // converted first.
        alignas(8) uint8_t converted[8] = {};
        if (dstAlpha->type() == srcAlpha.type())
            dstAlpha->fillRect(D, value);
        else if (convertSamples(converted, value, dstAlpha->type(), srcAlpha.type(), 1))
            dstAlpha->fillRect(D, converted);
        else
            return false;
    }
    // Never zero: m was non-zero, and the alpha branch removes one bit of at least two.
    const int count = idCount(m);
    for (ChannelIdIterator it(m); !it.atEnd(); ++it) {
        nextStage(progress, 1.0 / count);
        const DataChannel* src = source.channel(*it);
        DataChannel* dst = destination.channelRW(D, *it);
        if (!src || !dst || !resampleRect(*dst, *src, D, S, progress) || cancelled(progress))
            return false;
    }
    return true;
}

}  // namespace DataStorage
}  // namespace Orvex
