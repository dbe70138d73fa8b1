/*
 * Lowers the values of a squared-distance buffer by walking away from one start pixel and
 * measuring each visited pixel against a fixed contour point. The signs of target minus start
 * choose the walk: no direction updates the start alone, one direction is a straight run, two are
 * a quadrant sweep. Repeated calls on one buffer combine in any order, since a value is replaced
 * only by a smaller one.
 */
#include "filters/effects/stroke/DistancePropagation.h"

#include <cstddef>

namespace Orvex::Document {

namespace {

int sign(int d)
{
    return d > 0 ? 1 : d < 0 ? -1 : 0;
}

// Updates (x, y); its squared distance.
inline float update(float* distance, int stride, int x, int y, float px, float py)
{
    const float dx = float(x) - px, dy = float(y) - py;
    const float d2 = dx * dx + dy * dy;
    float& v = distance[size_t(y) * size_t(stride) + size_t(x)];
    if (v > d2)
        v = d2;
    return d2;
}

template <class IsStop>
void run(float* distance, const uint8_t* mask, int x0, int y0, float px, float py, int stride, int xT, int yT,
         float limit, IsStop isStop)
{
    const int sx = sign(xT - x0), sy = sign(yT - y0);
    // Begins one step past the start pixel, which would otherwise stop the run when it carries the
    // stop flag itself.
    for (int x = x0 + sx, y = y0 + sy;; x += sx, y += sy) {
        if (isStop(mask[size_t(y) * size_t(stride) + size_t(x)]))
            return;
        if (update(distance, stride, x, y, px, py) > limit || (x == xT && y == yT))
            return;
    }
}

} // namespace

void propagateSquaredDistance(float* distance, const uint8_t* mask, uint8_t stop, int x0, int y0, float px, float py,
                              int stride, int xT, int yT, float limit)
{
    const int sx = sign(xT - x0), sy = sign(yT - y0);
    if (!sx && !sy) {
        update(distance, stride, x0, y0, px, py);
        return;
    }
    if (!sx || !sy) {
        run(distance, mask, x0, y0, px, py, stride, xT, yT, limit, [stop](uint8_t m) { return (m & stop) != 0; });
        return;
    }
    // The sweep leaves out the start's own row and column; straight runs have to cover those.
    for (int x = x0 + sx;; x += sx) {
        for (int y = y0 + sy;; y += sy) {
            if (mask[size_t(y) * size_t(stride) + size_t(x)] & stop)
                return;
            // Passing the limit ends this column only; the next one starts again beside the start
            // row.
            if (update(distance, stride, x, y, px, py) > limit || y == yT)
                break;
        }
        if (x == xT)
            return;
    }
}

void propagateSquaredDistanceEdge(float* distance, const uint8_t* mask, int x0, int y0, float px, float py,
                                  int stride, int xT, int yT, float limit)
{
    const int sx = sign(xT - x0), sy = sign(yT - y0);
    if (!sx && !sy) {
        update(distance, stride, x0, y0, px, py);
        return;
    }
    if (!sx || !sy) {
        run(distance, mask, x0, y0, px, py, stride, xT, yT, limit, [](uint8_t m) { return m == 2; });
        return;
    }
    // Zero-based indexes of the last column and row still open. They shrink while the sweep runs.
    int lastCol = (xT - x0) * sx - 1, lastRow = (yT - y0) * sy - 1;
    for (int c = 0; c <= lastCol; ++c) {
        const int x = x0 + sx * (c + 1);
        for (int r = 0; r <= lastRow; ++r) {
            const int y = y0 + sy * (r + 1);
            const float d2 = update(distance, stride, x, y, px, py);
            if (mask[size_t(y) * size_t(stride) + size_t(x)] == 2) {
                // An edge pixel closes what lies behind it along its longer axis. At c = 0, r = 3
                // later columns end at row 3; at c = 2, r = 0 no column after 2 is visited; on the
                // diagonal both bounds close.
                if (c <= r)
                    lastRow = r;
                if (c >= r)
                    lastCol = c;
            }
            if (d2 > limit)
                break;
        }
    }
}

} // namespace Orvex::Document
