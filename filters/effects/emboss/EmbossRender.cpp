/*
 * Renders an emboss as two coloured halves in one plane: the highlight with the usual alpha, the
 * shadow with extra channels of its own. Each tile marks the shape's edge, spreads distances from
 * it, and lights the slope of the smoothed distance field. The tiles write their results into a
 * shared scratch plane, which is softened as a whole before highlight and shadow are weighed
 * against each other. Buffers are fetched by name and used again between tiles and in the last
 * step, so a tile must store its results before the next one starts.
 */
#include "filters/effects/emboss/EmbossRender.h"

#include "algorithms/blur/PlaneGaussianBlur.h"
#include "filters/effects/EffectFrame.h"
#include "filters/effects/stroke/DistancePropagation.h"
#include "storage/ChannelId.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace Orvex::Document {

using namespace DataStorage;

namespace {

// Longest side of a tile's own part; the box it computes on is larger by the distance and gradient
// margins.
constexpr int kBlock = 1024;

// The job's numbers after limiting, in the units the pixel loops need. It is built once per render
// for a sample type and shared by the tiles.
struct Setup
{
    // g is the radius of the gradient smoothing, G the full margin around a change, and R the
    // whole-pixel radius over which an edge pixel spreads its distance.
    int position, g, G, R, size, smooth;
    // M is the width of the relief on one side of the edge and limit its square; N is the edge
    // threshold in sample units; kappa flattens the relief as it grows; Lx, Ly and Lz are the
    // direction to the light.
    float M, limit, N, kappa, Lx, Ly, Lz;
    bool isUp;
    // One half of each symmetric kernel, w for smoothing and d for the derivative; only the first
    // n entries are used.
    float w[13], d[13];
    int n;
};

// Full scale of a sample type: 255, 65535, 1.0.
template <class T>
constexpr float fullOf()
{
    return std::is_same_v<T, float> ? 1.0f : float(std::numeric_limits<T>::max());
}

template <class T>
Setup setupOf(const EmbossJob& j)
{
    Setup s;
    s.position = j.position;
    s.size = std::min(std::max(j.size, 1), 250);
    s.smooth = std::min(std::max(j.smooth, 0), 50);
    s.g = std::min(std::max(s.smooth, 2), 15);
    s.G = s.size + s.smooth + s.g + 1;
    // A centred relief is split over both sides of the edge: size 20 gives M = 10.5, R = 11 and a
    // limit of 110.25. In the other positions M is 20.
    s.M = j.position == 1 ? float(s.size + 1) * 0.5f : float(s.size);
    s.R = int(s.M + 0.5f);
    s.limit = s.M * s.M;
    // A border of 50 gives 127.5 for 8-bit samples, so 128 is the first value inside the shape.
    s.N = float(j.border) * 0.01f * fullOf<T>();
    // A depth of 0 would make the relief infinitely steep.
    s.kappa = 1.0f / (float(std::max(j.depth, 1)) * 0.1f);
    // Angle 135 with altitude 30 gives about (0.61, 0.61, 0.5), a light from the upper left, as
    // rows count downwards. The vector has length one.
    const float a = float(double(j.angle) * 3.14159265358979323846 / 180.0);
    const float e = float(double(90 - j.altitude) * 3.14159265358979323846 / 180.0);
    s.Lx = -std::cos(a) * std::sin(e);
    s.Ly = std::sin(a) * std::sin(e);
    s.Lz = std::cos(e);
    s.isUp = j.isUp;
    const float sigma = float(s.g) / 3.0f, two = 2.0f * sigma * sigma;
    s.n = 13;
    for (int k = 0; k < 13; ++k) {
        const float kf = float(k);
        // Each weight averages the Gaussian at k and half a pixel to either side. A g of 2 gives a
        // sigma of 0.67 and n = 4; wide kernels stop at the 13 entries.
        s.w[k] = (std::exp(-kf * kf / two) + std::exp(-(kf + 0.5f) * (kf + 0.5f) / two) +
                  std::exp(-(kf - 0.5f) * (kf - 0.5f) / two)) /
                 3.0f;
        s.d[k] = -kf * std::exp(-kf * kf / two) / (sigma * sigma);
        if (s.w[k] < 1e-5f && s.n == 13)
            s.n = k;
    }
    return s;
}

// A shading value as a sample: integers are truncated and limited to the full scale (so the
// softening blur sees what the 8-bit or 16-bit plane holds), floats limited to 0..1.
template <class T>
T sampleOf(float unit, float c)
{
    if constexpr (std::is_same_v<T, float>) {
        return std::min(c * unit, 1.0f);
    } else {
        // Half light at full coverage is 127.5 in 8 bits and is stored as 127. The test for v > 0
        // also sends NaN to 0.
        const float v = unit * fullOf<T>() * c;
        return v > 0.0f ? T(std::min(v, fullOf<T>())) : T(0);
    }
}

// One tile's buffers over its box: the owner's named blocks, kept from tile to tile and render to
// render; every cell a step reads is written first. "Data_buf" and "Data_buf2" hold samples of
// the layer's type.
template <class T>
class EmbossBox
{
public:
    // Keeps a reference to the setup, which must outlive the box. The steps depend on each other:
    // check ready, fill alpha, then call mask, propagate and shade once each, in that order.
    EmbossBox(const Setup& s, const IRect& box, BufferMgr& buffers) : s_(s), box_(box), w_(box.width()), h_(box.height())
    {
        cells_ = size_t(w_) * size_t(h_);
        a_ = buffers.GetBuffer<T>(QStringLiteral("Data_buf"), cells_, true);
        sh_ = buffers.GetBuffer<T>(QStringLiteral("Data_buf2"), cells_, true);
        mask_ = buffers.GetBuffer<uint8_t>(QStringLiteral("Mask_buf"), cells_, true);
        dist_ = buffers.GetBuffer<float>(QStringLiteral("Float_buf"), cells_, true);
        gx_ = buffers.GetBuffer<float>(QStringLiteral("Float_buf2"), cells_, true);
        gy_ = buffers.GetBuffer<float>(QStringLiteral("Float_buf3"), cells_, true);
        s4_ = buffers.GetBuffer<float>(QStringLiteral("Float_buf4"), cells_, true);
        s5_ = buffers.GetBuffer<float>(QStringLiteral("Float_buf5"), cells_, true);
    }

    // False when a buffer could not be had.
    bool ready() const { return a_ && sh_ && mask_ && dist_ && gx_ && gy_ && s4_ && s5_; }
    // The transparency, after shade the highlight.
    T* alpha() { return a_; }
    // The same memory as alpha: shade overwrites the transparency, but only at the pixels it was
    // given, so other cells still hold transparency.
    T* highlight() { return a_; }
    T* shadow() { return sh_; }

    // Marks cells as 0 for outside, 1 for inside and 2 for inside with a direct neighbour outside.
    // In position 2 the roles are swapped, so the marked side is the transparent one.
    void mask()
    {
        // Distances are kept squared and start at the limit, so a cell that no edge reaches ends
        // up exactly M away.
        std::fill(dist_, dist_ + cells_, s_.limit);
        for (size_t i = 0; i < cells_; ++i) {
            if constexpr (std::is_same_v<T, float>)
                a_[i] = a_[i] > 0.0f ? a_[i] : 0.0f;  // NaN counts as transparent
            const float a = float(a_[i]);
            mask_[i] = s_.position == 2 ? (a < s_.N) : (a >= s_.N);
        }
        // Marking in place works because the test looks for zeros only, and turning a 1 into a 2
        // neither makes nor removes one.
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x)
                if (mask_[at(x, y)] == 1 && (m(x - 1, y) == 0 || m(x + 1, y) == 0 || m(x, y - 1) == 0 || m(x, y + 1) == 0))
                    mask_[at(x, y)] = 2;
    }

    // Lets each edge cell lower the squared distances around it. Returns false on a cancel, which
    // is checked once per row and leaves the distances incomplete.
    bool propagate(const std::atomic<int>& cancel)
    {
        for (int y = 0; y < h_; ++y) {
            if (cancel.load(std::memory_order_relaxed))
                return false;
            for (int x = 0; x < w_; ++x)
                if (mask_[at(x, y)] == 2)
                    push(x, y);
        }
        return true;
    }

    // Signed distance, its smoothed gradient, the shading of the pixels of O (box coordinates).
    void shade(const RectRegion& O)
    {
        float* D = dist_;
        for (size_t i = 0; i < cells_; ++i) {
            // The sign is positive inside the shape in all positions, the swapped mask of position
            // 2 included. When isUp is false the whole field is turned over, so light and dark
            // sides change places. The squared distances are replaced in place, so a second call
            // would take roots of roots.
            const bool inside = mask_[i] != 0;
            const bool positive = s_.position == 2 ? !inside : inside;
            D[i] = std::sqrt(dist_[i]) * (positive ? 1.0f : -1.0f) * (s_.isUp ? 1.0f : -1.0f);
        }
        smoothedDistanceGradient(O);
        for (const IRect& r : O)
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x) {
                    const size_t i = at(x, y);
                    // shadeOne returns early for unlit pixels, so both results start at 0. It
                    // reads the mask and not the transparency, which is why a_ can be overwritten
                    // here.
                    a_[i] = sh_[i] = T(0);
                    shadeOne(x, y, D[i], gx_[i], gy_[i], a_[i], sh_[i]);
                }
    }

private:
    size_t at(int x, int y) const { return size_t(y) * size_t(w_) + size_t(x); }
    size_t clampAt(int x, int y) const { return at(std::min(std::max(x, 0), w_ - 1), std::min(std::max(y, 0), h_ - 1)); }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w_ && y < h_; }
    // Mask of a direct neighbour; beyond the box the outside value.
    int m(int x, int y) const { return inside(x, y) ? mask_[at(x, y)] : (s_.position == 2 ? 1 : 0); }
    // Diagonal neighbours beyond the box count as edge pixels.
    int diag(int x, int y) const { return inside(x, y) ? mask_[at(x, y)] : 2; }

    // Where the threshold lies between a cell and its neighbour, as a fraction of a pixel. With
    // 200 here, 50 next to it and a threshold of 127.5 it is 72.5 / 150, about 0.48. Equal samples
    // give no finite fraction, and the middle is taken.
    float crossing(int x, int y, int nx, int ny) const
    {
        const float a = float(a_[at(x, y)]), an = inside(nx, ny) ? float(a_[at(nx, ny)]) : 0.0f;
        const float t = (a - s_.N) / (a - an);
        return std::isfinite(t) ? std::min(std::max(t, 0.0f), 1.0f) : 0.5f;
    }

    // Places the edge point of one edge cell with subpixel precision, then spreads the distance to
    // that point over the cells around. If both neighbours along an axis are outside, or neither
    // is, that axis gets no offset.
    void push(int x, int y)
    {
        const int L = m(x - 1, y), Rr = m(x + 1, y), U = m(x, y - 1), Dn = m(x, y + 1);
        float ox = 0, oy = 0;
        if (L == 0 && Rr != 0)
            ox = -crossing(x, y, x - 1, y);
        else if (L != 0 && Rr == 0)
            ox = crossing(x, y, x + 1, y);
        if (U == 0 && Dn != 0)
            oy = -crossing(x, y, x, y - 1);
        else if (U != 0 && Dn == 0)
            oy = crossing(x, y, x, y + 1);
        // With crossings on both axes the edge is the line through them, and the nearest point is
        // the foot of the perpendicular from the cell's centre: offsets of 0.5 and 0.5 become 0.25
        // and 0.25.
        if (std::fabs(ox) > 1e-6f && std::fabs(oy) > 1e-6f) {
            const float q = ox * ox + oy * oy;
            const float fx = ox * oy * oy / q, fy = oy * ox * ox / q;
            ox = fx;
            oy = fy;
        }
        const float px = float(x) + ox, py = float(y) + oy;
        const int xl = std::max(x - s_.R, 0), xr = std::min(x + s_.R, w_ - 1);
        const int yt = std::max(y - s_.R, 0), yb = std::min(y + s_.R, h_ - 1);
        float* d = dist_;
        const uint8_t* mk = mask_;
        auto go = [&](int tx, int ty) { propagateSquaredDistanceEdge(d, mk, x, y, px, py, w_, tx, ty, s_.limit); };
        // A diagonal direction is skipped if one of the three neighbours on that side is an edge
        // cell, which spreads its own distances. Beyond the box diag gives 2, which stops the
        // corners there.
        if (U != 2 && L != 2 && diag(x - 1, y - 1) != 2)
            go(xl, yt);
        // m never gives 2 beyond the box, so the straight directions need their own test against
        // the border.
        if (U != 2 && y > 0)
            go(x, yt);
        if (U != 2 && Rr != 2 && diag(x + 1, y - 1) != 2)
            go(xr, yt);
        if (L != 2 && x > 0)
            go(xl, y);
        go(x, y);
        if (Rr != 2 && x < w_ - 1)
            go(xr, y);
        if (Dn != 2 && L != 2 && diag(x - 1, y + 1) != 2)
            go(xl, yb);
        if (Dn != 2 && y < h_ - 1)
            go(x, yb);
        if (Dn != 2 && Rr != 2 && diag(x + 1, y + 1) != 2)
            go(xr, yb);
    }

    void shadeOne(int x, int y, float D, float xg, float yg, T& hi, T& sh) const
    {
        const float delta = std::fabs(D), M = s_.M;
        const bool in = mask_[at(x, y)] != 0;
        float c = 0;
        if (s_.position == 1 || in) {
            // The relief is fully covered up to M - 1 and fades over its last pixel: with M = 20 a
            // distance of 19.25 gives 0.75. On the unmarked side of positions 0 and 2 only the
            // first pixel is drawn, which softens the edge.
            if (delta < M)
                c = delta > M - 1 ? std::max(M - delta, 0.0f) : 1.0f;
        } else if (delta < 1) {
            c = 1 - delta;
        }
        if (s_.position < 0 || s_.position > 2 || c <= 0)
            return;
        const float gx = xg / float(s_.g), gy = yg / float(s_.g), q = gx * gx + gy * gy;
        // Beyond 1 the root below would have no real value.
        if (q > 1)
            return;
        const float nz = std::sqrt(1 - q) * s_.kappa;
        // The cosine between surface and light. On flat ground kappa cancels out and Lz remains,
        // 0.5 at an altitude of 30. A negative value faces away from the light and goes to the
        // shadow, so at most one of the two results is above 0.
        const float s = (gx * s_.Lx + gy * s_.Ly + nz * s_.Lz) / std::sqrt(q + nz * nz);
        hi = sampleOf<T>(std::max(s, 0.0f), c);
        sh = sampleOf<T>(std::max(-s, 0.0f), c);
    }

    // The signed distance smoothed along y and x, then its x and y gradient over O.
    void smoothedDistanceGradient(const RectRegion& O)
    {
        const float* D = dist_;
        float norm = s_.w[0];
        for (int k = 1; k < s_.n; ++k)
            norm += 2 * s_.w[k];
        // Smooths the whole box and not just O, because the gradient reads neighbours outside O.
        // Dividing by norm makes the weights sum to one, and reads past the box repeat its border
        // cells.
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                float a = s_.w[0] * D[at(x, y)], b = a;
                for (int k = 1; k < s_.n; ++k) {
                    a += s_.w[k] * (D[clampAt(x, y - k)] + D[clampAt(x, y + k)]);
                    b += s_.w[k] * (D[clampAt(x - k, y)] + D[clampAt(x + k, y)]);
                }
                s4_[at(x, y)] = a / norm;
                s5_[at(x, y)] = b / norm;
            }
        for (const IRect& r : O)
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x) {
                    float gx = 0, gy = 0;
                    for (int k = 1; k < s_.n; ++k) {
                        // The x gradient uses the field smoothed along y, and the y gradient the
                        // one smoothed along x, so each is smoothed across its own direction. The
                        // result grows with g, which shadeOne divides out: a slope of one per
                        // pixel at g = 2 comes to about 0.83.
                        gx += s_.d[k] * (s4_[clampAt(x - k, y)] - s4_[clampAt(x + k, y)]);
                        gy += s_.d[k] * (s5_[clampAt(x, y - k)] - s5_[clampAt(x, y + k)]);
                    }
                    gx_[at(x, y)] = gx;
                    gy_[at(x, y)] = gy;
                }
    }

    const Setup& s_;
    IRect box_;
    int w_, h_;
    size_t cells_;
    T *a_, *sh_;
    uint8_t* mask_;
    float *dist_, *gx_, *gy_, *s4_, *s5_;
};

// The colour ids of the plane's model (the compositor counts the shadow channels over them).
unsigned modelMask(unsigned colours)
{
    // Picks the group that holds all the colours present, so that a channel keeps its place in the
    // model when others are absent. Colours 0x14 give 0x1c, which makes bit 4 the third place
    // although it is the second channel present.
    for (unsigned m : {0x2u, 0x1cu, 0x1e0u, 0xe00u, 0x1000u})
        if (colours && (colours & m) == colours)
            return m;
    return colours;
}

// Computes one tile and stores its highlight and shadow. An empty part counts as success; false
// means a cancel or a buffer that could not be had, and the caller then ends the render.
template <class T>
bool tile(const Setup& s, const IRect& part, const RectRegion& C, const IRect& layer, const DataChannel& alpha,
          DataChannel& hiF, DataChannel& shF, const std::atomic<int>& cancel, BufferMgr& buffers)
{
    RectRegion O = C;
    O.intersect(part);
    if (O.isEmpty())
        return true;
    // The box reaches past the tile so that edges outside it still give their distances: a part
    // 834 wide with size 20 and g = 5 needs up to 884.
    RectRegion Os = grownRegion(grownRegion(O, s.g), s.size);
    Os.intersect(layer);
    const IRect box = Os.boundingRect();
    EmbossBox<T> b(s, box, buffers);
    if (!b.ready())
        return false;
    const unsigned stride = unsigned(size_t(box.width()) * sizeof(T));
    getData(alpha, box, b.alpha(), stride);
    b.mask();
    if (!b.propagate(cancel))
        return false;
    b.shade(movedRegion(O, -box.left, -box.top));
    if (cancel.load(std::memory_order_relaxed))
        return false;
    for (const IRect& r : O) {
        // Index of the rectangle's first pixel in the box; the stride stays that of the box, as
        // the rows lie there.
        const size_t off = size_t(r.top - box.top) * size_t(box.width()) + size_t(r.left - box.left);
        setData(hiF, r, b.highlight() + off, stride);
        setData(shF, r, b.shadow() + off, stride);
    }
    return true;
}

// Highlight where it outweighs the shadow, shadow where it outweighs the highlight, both 0 where
// they are equal, in the samples' own arithmetic; h and sv hold the rectangle's rows.
template <class T>
void splitHighlightShadow(const IRect& r, DataChannel& hiF, DataChannel& shF, T* h, T* sv)
{
    using Wide = std::conditional_t<std::is_same_v<T, float>, float, int>;
    const size_t n = size_t(r.width()) * size_t(r.height());
    const unsigned stride = unsigned(size_t(r.width()) * sizeof(T));
    getData(hiF, r, h, stride);
    getData(shF, r, sv, stride);
    for (size_t i = 0; i < n; ++i) {
        // After shading a pixel has light or shade, but the softening blur can mix the two. 90
        // against 60 leaves 30 of highlight and no shadow. The int holds differences of either
        // sign.
        const Wide d = Wide(h[i]) - Wide(sv[i]);
        h[i] = d > 0 ? T(d) : T(0);
        sv[i] = d < 0 ? T(-d) : T(0);
    }
    setData(hiF, r, h, stride);
    setData(shF, r, sv, stride);
}

// The shadow colour into channels 18 + k, the highlight colour into the colour channels.
void fillColours(PixelPlane& out, const EmbossJob& job, unsigned mask, const RectRegion& V)
{
    const unsigned colours = out.channelMask(ChannelMasks::Color);
    fillEffectColour(out, job.highlight, mask, V);
    const PixelFormat format = out.pixelFormat(colours);
    alignas(16) unsigned char pixel[12 * 8];
    std::memset(pixel, 0, sizeof pixel);
    job.shadow.convertTo(format, out.profile(), pixel);
    const int element = out.channel(ChannelIdIterator(colours).id())->elementSize();
    // k counts the places of the model and names the target channel, while present counts the
    // existing channels and finds the value in the converted pixel, which holds just those.
    int k = 0, present = 0;
    for (ChannelIdIterator it(modelMask(colours)); !it.atEnd(); ++it, ++k) {
        if (!(colours & channelBit(*it)))
            continue;
        if (mask & channelBit(*it))
            if (DataChannel* c = out.channelRW(ChannelIds::User0 + k))
                for (const IRect& r : V)
                    c->fillRect(r, pixel + size_t(present) * size_t(element));
        ++present;
    }
}

} // namespace

// The same sum as G in setupOf, for sizes and smoothings within its limits: 20 and 5 give 20 + 5 +
// 5 + 1 = 31. The two must change together.
int embossMargin(int size, int smooth)
{
    return size + smooth + std::min(std::max(smooth, 2), 15) + 1;
}

namespace {

template <class T>
void renderEmbossOf(const EmbossJob& job, const ChannelRegions& changes, IRect& area, const DataChannel& transparency,
                    PixelPlane& output, const std::atomic<int>& cancel, BufferMgr& buffers)
{
    const Setup s = setupOf<T>(job);
    const IRect layer = transparency.rect().intersected(output.rect());
    // The area is widened before the early returns, so the caller gets the relief's full extent
    // even when nothing has to be redrawn.
    area = IRect(area.left - s.G, area.top - s.G, area.right + s.G, area.bottom + s.G).intersected(layer);
    const RectRegion U = changes.unitedRegion();
    if (U.isEmpty())
        return;
    // V is what gets redrawn, and C adds what the softening reads around it. With size 20 and
    // smooth 5 a change over 100..200 gives V = 69..231 and C = 64..236, before clipping.
    RectRegion V = grownRegion(U, s.G);
    V.intersect(area);
    if (V.isEmpty())
        return;
    RectRegion C = grownRegion(V, s.smooth);
    C.intersect(layer);
    const IRect B = C.boundingRect();
    // Highlight in 10 and shadow in 11, in the layer's sample type: written over C tile by tile,
    // zero around it, where the blur reads.
    PixelPlane& scratch = buffers.GetTypedPlane(QStringLiteral("tmp_pp"), transparency.type(), transparency.size(),
                                                channelBit(10) | channelBit(11), true);
    DataChannel& hiF = *scratch.channelRW(10);
    DataChannel& shF = *scratch.channelRW(11);
    const RectRegion rest = regionDifference(RectRegion(hiF.rect()), C);
    clearRegion(hiF, rest);
    clearRegion(shF, rest);
    // Splits evenly instead of leaving a narrow last tile: a width of 2500 gives three tiles of
    // 834, the last one cut at the border by the intersection.
    const int nx = std::max(1, (B.width() + kBlock - 1) / kBlock), ny = std::max(1, (B.height() + kBlock - 1) / kBlock);
    const int bw = (B.width() + nx - 1) / nx, bh = (B.height() + ny - 1) / ny;
    for (int by = 0; by < ny; ++by)
        for (int bx = 0; bx < nx; ++bx) {
            if (cancel.load(std::memory_order_relaxed))
                return;
            const IRect part(B.left + bx * bw, B.top + by * bh, B.left + (bx + 1) * bw, B.top + (by + 1) * bh);
            if (!tile<T>(s, part.intersected(B), C, layer, transparency, hiF, shF, cancel, buffers))
                return;
        }
    // Runs after the last tile, so the blur crosses tile borders without seams.
    if (s.smooth > 0) {
        const float sigma = float(s.smooth) / 3.0f;
        gaussianBlur(scratch, scratch, sigma, sigma, B, channelBit(10) | channelBit(11), layer, nullptr, true, false);
        if (cancel.load(std::memory_order_relaxed))
            return;
    }
    // The shadow half's channels: transparency 16 and one colour channel per id of the model.
    const ChannelType type = output.channel(ChannelIds::Alpha)->type();
    if (!output.hasChannel(ChannelIds::Extra))
        output.addChannel(ChannelIds::Extra, type);
    const unsigned colours = output.channelMask(ChannelMasks::Color);
    int k = 0;
    for (ChannelIdIterator it(modelMask(colours)); !it.atEnd(); ++it, ++k)
        if ((colours & channelBit(*it)) && !output.hasChannel(ChannelIds::User0 + k))
            output.addChannel(ChannelIds::User0 + k, output.channel(*it)->type());
    // Rows of the largest rectangle of V, taken before the plane is touched.
    size_t most = 0;
    for (const IRect& r : V)
        most = std::max(most, size_t(r.width()) * size_t(r.height()));
    // These names return to the memory the tiles used, whose results are in the scratch plane by
    // now.
    T* h = buffers.GetBuffer<T>(QStringLiteral("Data_buf"), most, true);
    T* sv = buffers.GetBuffer<T>(QStringLiteral("Data_buf2"), most, true);
    if (!h || !sv)
        return;
    fillColours(output, job, changes.mask(), V);
    // In place: the rectangles of V do not overlap.
    for (const IRect& r : V)
        splitHighlightShadow<T>(r, hiF, shF, h, sv);
    if (cancel.load(std::memory_order_relaxed))
        return;
    DataChannel* o13 = output.channelRW(ChannelIds::Alpha);
    DataChannel* o16 = output.channelRW(ChannelIds::Extra);
    // Pixels of the area outside V keep their earlier values; beyond the area both alphas are
    // cleared, so nothing of a wider earlier relief remains.
    o13->copyRects(hiF, V, IPoint(0, 0));
    o16->copyRects(shF, V, IPoint(0, 0));
    const RectRegion outside = regionDifference(RectRegion(output.rect()), RectRegion(area));
    clearRegion(*o13, outside);
    clearRegion(*o16, outside);
}

} // namespace

// Chooses the sample type to compute in from the transparency. If the type is not rendered or the
// output has no alpha, area and output stay unchanged.
void renderEmboss(const EmbossJob& job, const ChannelRegions& changes, IRect& area, const DataChannel& transparency,
                  PixelPlane& output, const std::atomic<int>& cancel, BufferMgr& buffers)
{
    if (!effectRenders(transparency.type()) || !output.channel(ChannelIds::Alpha))
        return;
    switch (transparency.type()) {
    case ChannelU8:
        return renderEmbossOf<unsigned char>(job, changes, area, transparency, output, cancel, buffers);
    case ChannelU16:
        return renderEmbossOf<unsigned short>(job, changes, area, transparency, output, cancel, buffers);
    default:
        return renderEmbossOf<float>(job, changes, area, transparency, output, cancel, buffers);
    }
}

} // namespace Orvex::Document
