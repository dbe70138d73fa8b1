/*
 * Guards and prepares the transforming resamplers: it refuses unusable transforms, channel types
 * and identical channels with a logged warning, and works out how many source samples one
 * destination pixel averages. acceptTransform yields the inverse that analyseBlocks takes as its
 * second map, and the resulting BlockAnalysis tells widenToBlocks how large a source area must be
 * read.
 */
#include "algorithms/resampling/detail/ResampleCommon.h"

#include "storage/StorageLog.h"

#include <algorithm>

namespace Orvex {
namespace DataStorage {
namespace Detail {

namespace {

bool finite(const tAffineTransform<double>& t)
{
    for (double e : t.m)
        if (!std::isfinite(e))
            return false;
    return true;
}

} // namespace

BlockAnalysis analyseBlocks(const tAffineTransform<double>& toSource, const tAffineTransform<double>& toDestination)
{
    BlockAnalysis a;
    // A perspective map never averages blocks: its scale changes across the plane.
    a.projective = !linearPart(toSource);
    if (!a.projective) {
        double sx = 0, sy = 0;
        toDestination.scaleFactors(sx, sy);
        // The footprint is the inverse of the scale: a scale of 0.4 gives px = 2.5 and blocks of
        // 2, while a scale of 2 gives px = 0.5 and blocks of 1, so enlarging never reduces. A
        // scale near zero counts as 1 to avoid the division.
        a.px = std::fabs(sx) <= kGeomEps ? 1.0 : 1.0 / sx;
        a.py = std::fabs(sy) <= kGeomEps ? 1.0 : 1.0 / sy;
    }
    // Footprints beyond the int range are cut; the transform checks keep them finite.
    const double limit = double(1 << 30);
    a.bx = std::max(1, int(std::min(limit, std::fabs(a.px))));
    a.by = std::max(1, int(std::min(limit, std::fabs(a.py))));
    return a;
}

bool acceptTransform(const char* who, const tAffineTransform<double>& toSource, tAffineTransform<double>& inverse)
{
    if (!finite(toSource)) {
        qCWarning(lcStorage, "%s: the transform has an element that is not finite", who);
        return false;
    }
    // The caller's inverse is overwritten even when the transform is then refused.
    inverse = tAffineTransform<double>::inverted(toSource);
    // A singular matrix gives an infinite or undefined inverse.
    if (!finite(inverse)) {
        qCWarning(lcStorage, "%s: the transform is singular", who);
        return false;
    }
    return true;
}

bool acceptDistinct(const char* who, const void* source, const void* destination)
{
    if (source != destination)
        return true;
    qCWarning(lcStorage, "%s: source and destination are the same", who);
    return false;
}

bool acceptType(int argument, ChannelType channelType, ChannelType expected)
{
    if (channelType == expected)
        return true;
    qCWarning(lcStorage, "Different type of argument%d ( DataChannel: %d, Function: %d )", argument, channelType,
              expected);
    return false;
}

void refuseMissingChannel(const char* who, int id)
{
    qCWarning(lcStorage, "%s: the destination has no channel %d", who, id);
}

IRect widenToBlocks(const IRect& s, int margin, const BlockAnalysis& a)
{
    // In 64 bits and cut to +-2^30 like the mapped bounds, so that huge blocks cannot overflow.
    auto cut = [](long long v) {
        const long long limit = 1LL << 30;
        return int(std::max(-limit, std::min(limit, v)));
    };
    const long long mx = (long long)margin * a.bx, my = (long long)margin * a.by;
    IRect e(cut(s.left - mx), cut(s.top - my), cut(s.right + mx), cut(s.bottom + my));
    if (a.reduce()) {
        auto down = [](int& v, int g) {
            // Rounds down to a multiple of g: with margin 2 and blocks of 4, a left edge of 10
            // becomes 2, then 0. A negative edge has no positive remainder and stays as it is.
            if (g >= 2 && v % g > 0)
                v -= v % g;
        };
        auto up = [](int& v, int g) {
            // Adds at most g - 1, so an edge cut to 2^30 still fits an int with blocks of up to
            // 2^30.
            if (g >= 2 && v % g > 0)
                v += g - v % g;
        };
        down(e.left, a.bx);
        up(e.right, a.bx);
        down(e.top, a.by);
        up(e.bottom, a.by);
    }
    return e;
}

} // namespace Detail
} // namespace DataStorage
} // namespace Orvex
