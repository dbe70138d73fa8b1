/*
 * Reads each tile of a float channel before touching it and writes only where a sample would
 * change. run() cuts the rectangle down to the channel's own, and the walk hands processTile() the
 * part of one tile at a time, with that tile's position in tileX and tileY.
 */
#include "restore/solver/ClampPass.h"

#include <cstring>

namespace Orvex {
namespace DataStorage {

ClampPass::ClampPass(DataChannel& channel, float min, float max, ProgressData* progress)
    : SolverTileWalk(progress), channel_(channel), min_(min), max_(max), reader_(channel), writer_(channel)
{
}

int ClampPass::run(const IRect& rect)
{
    if (channel_.type() != ChannelF32)
        return 0;
    begin(rect.intersected(channel_.rect()));
    const int result = walk([](const IRect&) { return false; }, [this](const IRect& r) { processTile(r); });
    writer_.commit();
    reader_.reset();
    return result;
}

void ClampPass::processTile(const IRect& r)
{
    const int n = channel_.tileNumber(tileX, tileY);
    if (channel_.isTileUniform(n)) {
        float value = 0.0f;
        channel_.tileValue(n, &value);
        const float clamped = clamp(value);
        // Bits are compared because a NaN is unequal to itself: with == a uniform NaN tile would
        // count as changed.
        if (std::memcmp(&clamped, &value, sizeof(float)) == 0)
            return;
        // A tile only partly inside the rectangle keeps its value outside it.
        if (r == channel_.validTileRect(n)) {
            channel_.fillTile(n, &clamped);
            return;
        }
    } else {
        reader_.switchTo(tileX, tileY);
        bool outOfRange = false;
        for (int y = r.top; y < r.bottom && !outOfRange; ++y) {
            const float* row = reader_.row<float>(y);
            for (int x = r.left; x < r.right; ++x) {
                // NaN fails both comparisons, as it does in clamp(), so it causes no write.
                // Columns are taken modulo 64: x = 130 is sample 2 of its tile's row.
                if (row[x & 63] > max_ || row[x & 63] < min_) {
                    outOfRange = true;
                    break;
                }
            }
        }
        reader_.reset();
        if (!outOfRange)
            return;
    }
    writer_.switchTo(tileX, tileY);
    for (int y = r.top; y < r.bottom; ++y) {
        float* row = writer_.row<float>(y);
        for (int x = r.left; x < r.right; ++x)
            row[x & 63] = clamp(row[x & 63]);
    }
}

} // namespace DataStorage
} // namespace Orvex
