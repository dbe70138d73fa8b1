/*
 * Draws a stroke in blocks. Each block loads the alpha with a margin, flags the border cells,
 * pushes distances from them and turns the distances into coverage, which goes to a scratch plane.
 * Once all blocks are done, that plane is optionally blurred and copied, with the stroke colour,
 * into the output. The margin is what makes blocks independent: it must exceed the distance that
 * an edge and the blur can act over, or seams would show. The cancel flag is polled between steps,
 * so a cancelled render may leave the output half updated.
 */
#include "filters/effects/stroke/StrokeMask.h"

#include "algorithms/blur/GaussianBlur.h"
#include "filters/effects/EffectFrame.h"
#include "filters/effects/stroke/DistancePropagation.h"
#include "storage/ChannelId.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace Orvex::Document {

using namespace DataStorage;

namespace {

constexpr int kBlock = 1024;
// Bits of the mask. Seed marks the side that distances are pushed into: opaque cells for the inner
// stroke, transparent ones for the others. Border is a separate bit, so an opaque cell can be a
// border too.
constexpr uint8_t kSeed = 1, kOpaque = 2, kBorder = 4;

template <typename T>
constexpr float fullOf()
{
    return std::is_same_v<T, uint8_t> ? 255.0f : std::is_same_v<T, uint16_t> ? 65535.0f : 1.0f;
}

struct Geometry
{
    int position;
    float w, f, limit;
    int reach, pad;
};

// For an outer stroke of size 3 without smoothing: w = 3, f = 3.5, reach = 5, pad = 6, limit =
// 12.25. The centred stroke of that size has half the width on each side: w = 1.5, f = 2, reach =
// 3, pad = 4, limit = 4.
Geometry geometryOf(const StrokeJob& j)
{
    Geometry g;
    g.position = j.position;
    g.w = j.position == 1 ? float(j.size) * 0.5f : float(j.size);
    g.f = g.w + 0.5f;
    g.reach = int(g.f + 0.5f) + 1;
    // Smoothing widens the margin, because blurred pixels draw on coverage that far away.
    g.pad = g.reach + j.smooth + 1;
    g.limit = g.f * g.f;
    return g;
}

// One block's buffers and the steps over them. The buffers are the owner's named blocks, kept from
// block to block and render to render; their old bytes are overwritten here before they are read.
template <typename T>
class StrokeBlock
{
public:
    // Keeps a reference to the geometry, which must outlive the block. The steps have a fixed
    // order: samples, flags, propagate, coverage.
    StrokeBlock(const Geometry& g, int n, int rows, BufferMgr& buffers) : g_(g), n_(n), rows_(rows)
    {
        cells_ = size_t(n) * size_t(rows);
        data_ = buffers.GetBuffer<T>(QStringLiteral("Data_buf"), cells_, true);
        mask_ = buffers.GetBuffer<uint8_t>(QStringLiteral("Mask_buf"), cells_, true);
        dist_ = buffers.GetBuffer<float>(QStringLiteral("Float_buf"), cells_, true);
    }

    // False when a buffer could not be had.
    bool ready() const { return data_ && mask_ && dist_; }
    T* data() { return data_; }

    // The inner stroke's frame of one transparent pixel around the block's samples.
    void clearFrame()
    {
        std::fill(data_, data_ + n_, T(0));
        std::fill(data_ + size_t(rows_ - 1) * size_t(n_), data_ + cells_, T(0));
        for (int y = 1; y < rows_ - 1; ++y) {
            data_[cell(0, y)] = T(0);
            data_[cell(n_ - 1, y)] = T(0);
        }
    }

    // Classifies each cell from its alpha, then finds the border cells. Opaque and clear need
    // exact values: an 8-bit alpha of 254 is a partial pixel.
    void flags()
    {
        const T full = T(fullOf<T>());
        // Cells that no push reaches keep the limit, whose root f lies past the band and so yields
        // no coverage.
        std::fill(dist_, dist_ + cells_, g_.limit);
        for (size_t i = 0; i < cells_; ++i) {
            const T v = data_[i];
            const bool opaque = v == full, clear = v == T(0);
            mask_[i] = g_.position == 0 ? (opaque ? kSeed : 0) : clear ? kSeed : (g_.position == 1 && opaque ? kOpaque : 0);
        }
        for (int y = 0; y < rows_; ++y)
            for (int x = 0; x < n_; ++x) {
                uint8_t& m = mask_[cell(x, y)];
                if (m & kSeed)
                    continue;
                // Masking with 3 drops border bits, so cells already marked in this pass do not
                // influence their neighbours.
                const uint8_t N = uint8_t((flag(x - 1, y) | flag(x + 1, y) | flag(x, y - 1) | flag(x, y + 1)) & 3);
                if (N & kSeed)
                    m |= kBorder;
                else if (m == 0 && (N & kOpaque))
                    m = kBorder;
            }
    }

    // The order of the border cells does not matter, since pushes keep the minimum and leave the
    // mask alone. It reads the samples for sub-pixel offsets, so it must run before coverage()
    // overwrites them.
    bool propagate(const std::atomic<int>& cancel)
    {
        for (int y = 0; y < rows_; ++y) {
            if (cancel.load(std::memory_order_relaxed))
                return false;
            for (int x = 0; x < n_; ++x)
                if (mask_[cell(x, y)] & kBorder)
                    push(x, y);
        }
        return true;
    }

    // Turns distances into coverage, written over the samples. A one-pixel ramp ends the band: for
    // an outer size of 3, distance 2 gives 1, 2.5 gives 0.5 and 3 gives 0. For a centred size of 3
    // the ramp runs from 1 to 2.
    void coverage()
    {
        const float full = fullOf<T>();
        for (size_t i = 0; i < cells_; ++i) {
            const float z = std::sqrt(dist_[i]);
            float c;
            // A centred stroke's partial pixel with no border flag is covered in full, whatever
            // its distance.
            if (g_.position == 1)
                c = mask_[i] == 0 ? 1.0f : z <= g_.w - 0.5f ? 1.0f : z < g_.f ? g_.f - z : 0.0f;
            else
                c = (mask_[i] & 3) == 0 ? 1.0f : z <= g_.w - 1.0f ? 1.0f : z < g_.w ? g_.w - z : 0.0f;
            if constexpr (std::is_same_v<T, float>)
                data_[i] = c;
            else
                data_[i] = T(int(c * full));
        }
    }

private:
    size_t cell(int x, int y) const { return size_t(y) * size_t(n_) + size_t(x); }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < n_ && y < rows_; }
    // Flags of a cell; outside the buffer: transparent for the centre and outer strokes.
    uint8_t flag(int x, int y) const
    {
        if (!inside(x, y))
            return g_.position == 0 ? 0 : kSeed;
        return mask_[cell(x, y)];
    }
    // Outside counts as blocked, which also keeps push() from aiming at a target beyond the
    // buffer.
    bool blocks(int x, int y) const { return !inside(x, y) || (mask_[cell(x, y)] & kBorder); }

    // The offset of the edge from the centre of border cell (x, y).
    void edgeOffset(int x, int y, float& ox, float& oy) const
    {
        const float a = float(data_[cell(x, y)]) / fullOf<T>();
        const int L = flag(x - 1, y) & 3, R = flag(x + 1, y) & 3, U = flag(x, y - 1) & 3, D = flag(x, y + 1) & 3;
        ox = oy = 0;
        if (g_.position != 1) {
            // The offset points to the seed neighbour. An outer border pixel with alpha 0.25 puts
            // the edge 0.25 toward its transparent side; for the inner stroke the same alpha gives
            // 0.75 toward the opaque side. With seeds on both sides, right and down win.
            const float v = g_.position == 0 ? 1.0f - a : a;
            ox = R ? v : L ? -v : 0.0f;
            oy = D ? v : U ? -v : 0.0f;
        } else if ((mask_[cell(x, y)] & 3) == 0) {
            // Partial pixel of a centred stroke: the edge moves toward transparency as alpha
            // grows. With alpha 0.75 and a transparent right neighbour it lies at +0.25; with an
            // opaque right neighbour, at -0.25.
            auto side = [a](int after, int before) {
                if (after)
                    return after == 1 ? a - 0.5f : 0.5f - a;
                if (before)
                    return before == 1 ? 0.5f - a : a - 0.5f;
                return 0.0f;
            };
            ox = side(R, L);
            oy = side(D, U);
        } else {
            // An opaque border pixel has its edge on the side it shares with the transparent
            // neighbour, half a pixel off its centre.
            ox = R == 1 ? 0.5f : L == 1 ? -0.5f : 0.0f;
            oy = D == 1 ? 0.5f : U == 1 ? -0.5f : 0.0f;
        }
    }

    // Spreads one border cell's contour point into four straight runs, up to four quadrants and
    // the cell itself. Directions that start on another border cell are skipped, since that cell
    // makes its own pushes there.
    void push(int x, int y)
    {
        float ox, oy;
        edgeOffset(x, y, ox, oy);
        float dx = float(x) + ox, dy = float(y) + oy;
        // A corner pixel has offsets on both axes; its point is pulled in, so offsets of (1, 1)
        // become about (0.785, 0.785). The straight runs below keep the unscaled offset of their
        // own axis.
        if (g_.position != 1 && std::fabs(ox) > 1e-6f && std::fabs(oy) > 1e-6f) {
            dx = float(x) + ox * 0.7853982f;
            dy = float(y) + oy * 0.7853982f;
        }
        const int x0 = std::max(x - g_.reach, 0), x1 = std::min(x + g_.reach, n_ - 1);
        const int y0 = std::max(y - g_.reach, 0), y1 = std::min(y + g_.reach, rows_ - 1);
        float* d = dist_;
        const uint8_t* m = mask_;
        const float lim = g_.limit;
        const bool bL = blocks(x - 1, y), bR = blocks(x + 1, y), bU = blocks(x, y - 1), bD = blocks(x, y + 1);
        if (!bU) {
            if (!bL && !blocks(x - 1, y - 1))
                propagateSquaredDistance(d, m, kBorder, x, y, dx, dy, n_, x0, y0, lim);
            if (y > 0)
                propagateSquaredDistance(d, m, kBorder, x, y, float(x), float(y) + oy, n_, x, y0, lim);
        }
        if (!bR && !bU && !blocks(x + 1, y - 1))
            propagateSquaredDistance(d, m, kBorder, x, y, dx, dy, n_, x1, y0, lim);
        if (!bL && x > 0)
            propagateSquaredDistance(d, m, kBorder, x, y, float(x) + ox, float(y), n_, x0, y, lim);
        propagateSquaredDistance(d, m, kBorder, x, y, dx, dy, n_, x, y, lim);
        if (!bR && x < n_ - 1)
            propagateSquaredDistance(d, m, kBorder, x, y, float(x) + ox, float(y), n_, x1, y, lim);
        if (!bD) {
            if (!bL && !blocks(x - 1, y + 1))
                propagateSquaredDistance(d, m, kBorder, x, y, dx, dy, n_, x0, y1, lim);
            if (y < rows_ - 1)
                propagateSquaredDistance(d, m, kBorder, x, y, float(x), float(y) + oy, n_, x, y1, lim);
        }
        if (!bR && !bD && !blocks(x + 1, y + 1))
            propagateSquaredDistance(d, m, kBorder, x, y, dx, dy, n_, x1, y1, lim);
    }

    const Geometry& g_;
    int n_, rows_;
    size_t cells_;
    T* data_;
    uint8_t* mask_;
    float* dist_;
};

template <typename T>
bool strokeBlock(const Geometry& g, const IRect& K, const IRect& layer, const DataChannel& alpha, DataChannel& T_,
                 const std::atomic<int>& cancel, BufferMgr& buffers)
{
    // Cutting Q out of the layer makes false edges at its sides. With pad larger than reach plus
    // smooth, their pushes end before K.
    const IRect Q = IRect(K.left - g.pad, K.top - g.pad, K.right + g.pad, K.bottom + g.pad).intersected(layer);
    const int frame = g.position == 0 ? 1 : 0;
    const int n = Q.width() + 2 * frame, rows = Q.height() + 2 * frame;
    StrokeBlock<T> b(g, n, rows, buffers);
    if (!b.ready())
        return false;
    if (frame)
        b.clearFrame();
    // The inner stroke's samples start one row and one column in, leaving the cleared frame around
    // them.
    getData(alpha, Q, b.data() + size_t(frame) * size_t(n) + size_t(frame), unsigned(size_t(n) * sizeof(T)));
    b.flags();
    if (!b.propagate(cancel))
        return false;
    b.coverage();
    if (cancel.load(std::memory_order_relaxed))
        return false;
    // Skips the margin and the frame, so that K's own pixels alone are stored.
    const size_t at = size_t(K.top - Q.top + frame) * size_t(n) + size_t(K.left - Q.left + frame);
    setData(T_, K, b.data() + at, unsigned(size_t(n) * sizeof(T)));
    return true;
}

template <typename T>
int strokeOver(const Geometry& g, const StrokeJob& job, const RectRegion& R, const RectRegion& reached,
               const DataChannel& alpha, PixelPlane& output, const std::atomic<int>& cancel, BufferMgr& buffers)
{
    const IRect layer = alpha.rect();
    RectRegion padded = grownRegion(R, g.pad);
    padded.intersect(layer);
    // The bounding rectangle may include pixels between separate parts of R; they are computed but
    // not copied to the output.
    const IRect E = padded.boundingRect();
    PixelPlane& scratch =
        buffers.GetTypedPlane(QStringLiteral("tmp_pp"), alpha.type(), alpha.size(), channelBit(ChannelIds::Alpha), true);
    DataChannel& T_ = *scratch.channelRW(ChannelIds::Alpha);
    // The blocks write all of E; the blur also reads around it, where an earlier render left its
    // coverage.
    clearRegion(T_, regionDifference(RectRegion(T_.rect()), RectRegion(E)));
    // Splits E evenly instead of leaving a narrow last block: a width of 2500 gives 3 columns of
    // 834, 834 and 832 pixels. R is not empty here, so neither count is zero.
    const int nx = (E.width() + kBlock - 1) / kBlock, ny = (E.height() + kBlock - 1) / kBlock;
    const int bw = (E.width() + nx - 1) / nx, bh = (E.height() + ny - 1) / ny;
    for (int by = 0; by < ny; ++by)
        for (int bx = 0; bx < nx; ++bx) {
            if (int c = cancel.load(std::memory_order_relaxed))
                return c;
            const IRect K =
                IRect(E.left + bx * bw, E.top + by * bh, E.left + (bx + 1) * bw, E.top + (by + 1) * bh).intersected(E);
            if (!strokeBlock<T>(g, K, layer, alpha, T_, cancel, buffers))
                return cancel.load(std::memory_order_relaxed);
        }
    if (job.smooth > 0) {
        // Smoothing is three sigmas wide: 6 gives a sigma of 2.
        const float sigma = float(job.smooth) / 3.0f;
        gaussianBlur(T_, T_, sigma, sigma, E, T_.rect(), nullptr, true);
        if (int c = cancel.load(std::memory_order_relaxed))
            return c;
    }
    fillEffectColour(output, job.colour, ChannelMasks::Color, R);
    if (int c = cancel.load(std::memory_order_relaxed))
        return c;
    DataChannel* outAlpha = output.channelRW(ChannelIds::Alpha);
    outAlpha->copyRects(T_, R, IPoint(0, 0));
    if (int c = cancel.load(std::memory_order_relaxed))
        return c;
    // Pixels the change could reach but which lie outside the requested area lose any alpha from
    // an earlier render.
    clearRegion(*outAlpha, regionDifference(reached, R));
    return 0;
}

} // namespace

int renderStrokeMask(const StrokeJob& job, const RectRegion& changes, IRect& area, const DataChannel& transparency,
                     PixelPlane& output, const std::atomic<int>& cancel, BufferMgr& buffers)
{
    const Geometry g = geometryOf(job);
    const IRect layer = transparency.rect().intersected(output.rect());
    // Grown before the early returns, so callers get the enlarged area in those cases too.
    area = IRect(area.left - g.pad, area.top - g.pad, area.right + g.pad, area.bottom + g.pad).intersected(layer);
    if (changes.isEmpty() || job.position < 0 || job.position > 2 || !output.channel(ChannelIds::Alpha))
        return 0;
    // A changed alpha pixel can alter the stroke up to pad pixels away, so the changed region
    // grows by that much before it is cut to the area.
    RectRegion reached = grownRegion(changes, g.pad);
    reached.intersect(layer);
    RectRegion R = reached;
    R.intersect(area);
    if (R.isEmpty())
        return 0;
    switch (transparency.type()) {
    case ChannelU8: return strokeOver<uint8_t>(g, job, R, reached, transparency, output, cancel, buffers);
    case ChannelU16: return strokeOver<uint16_t>(g, job, R, reached, transparency, output, cancel, buffers);
    case ChannelF32: return strokeOver<float>(g, job, R, reached, transparency, output, cancel, buffers);
    default: return 0;
    }
}

} // namespace Orvex::Document
