/*
 * Works on one row at a time through a single buffer: each row of the clipped rectangle is read,
 * tested, patched if needed and written back.
 */
#include "restore/solver/NonFiniteFill.h"

#include "storage/DataChannel.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Orvex {
namespace DataStorage {

bool fillNonFinite(DataChannel& channel, const IRect& rect, float low, float high)
{
    const IRect r = rect.intersected(channel.rect());
    if (channel.type() != ChannelF32 || r.isEmpty())
        return false;
    std::vector<float> row(std::size_t(r.width()));
    bool replaced = false;
    for (int y = r.top; y < r.bottom; ++y) {
        const IRect line(r.left, y, r.right, y + 1);
        getData(channel, line, row.data(), unsigned(row.size() * sizeof(float)));
        // A row of finite samples is skipped before setData, so it is never written.
        if (std::all_of(row.begin(), row.end(), [](float v) { return std::isfinite(v); }))
            continue;
        // NaN fails the comparison with 0 and so takes low together with -inf.
        for (float& v : row)
            if (!std::isfinite(v))
                v = v > 0.0f ? high : low;
        setData(channel, line, row.data(), unsigned(row.size() * sizeof(float)));
        replaced = true;
    }
    return replaced;
}

} // namespace DataStorage
} // namespace Orvex
