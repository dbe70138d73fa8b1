/*
 * Turns screen-space triangles, rectangles, lines and points into shaded pixels. Positions are
 * fixed point with 256 steps per pixel, and pixel centres lie on whole coordinates. For each
 * primitive with pixels to shade, selectSamplers() sets up the stages from the texture gradients
 * before any texel is read. Rectangles try a queued span job first, then runs of equal colour,
 * then single pixels; the other primitives go pixel by pixel. Whatever writes directly to the
 * buffers flushes the queue first, so that draws land in the order they were made.
 */
#include "gpu/soft/detail/SoftRaster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Orvex::GPU::Soft {

namespace {

constexpr int64_t kOne = 256;  // one pixel in fixed point

// Rounds towards minus infinity, where C++ division rounds towards zero, so positions left of or
// above the screen snap the same way as those on it. floorDiv(-300, 256) is -2, and ceilDiv(-300,
// 256) is -1.
inline int64_t floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}
inline int64_t ceilDiv(int64_t a, int64_t b) { return -floorDiv(-a, b); }

inline double px(int64_t f) { return double(f) / double(kOne); }

// A value that changes linearly over the screen: a0 at the point (x0, y0), plus a slope per pixel
// in x and in y.
struct Plane
{
    double a0 = 0, dx = 0, dy = 0, x0 = 0, y0 = 0;
    double at(double x, double y) const { return a0 + dx * (x - x0) + dy * (y - y0); }
};

// Solves for the plane through three vertices; det is twice the signed area and must not be 0.
// Points (0,0), (4,0), (0,2) with values 0, 8, 6 have det 8 and give dx = 16 / 8 = 2 and dy = 24 /
// 8 = 3.
Plane planeOf(double x0, double y0, double x1, double y1, double x2, double y2, double a0, double a1, double a2,
              double det)
{
    Plane p;
    p.a0 = a0;
    p.x0 = x0;
    p.y0 = y0;
    p.dx = ((a1 - a0) * (y2 - y0) - (a2 - a0) * (y1 - y0)) / det;
    p.dy = ((a2 - a0) * (x1 - x0) - (a1 - a0) * (x2 - x0)) / det;
    return p;
}

// Mixes the four 8-bit channels separately. The clamp is needed because line() can pass a t
// slightly outside 0 to 1, when a pixel centre lies just beyond an end point.
inline uint32_t lerpColour(uint32_t c0, uint32_t c1, double t)
{
    uint32_t out = 0;
    for (int s = 0; s < 32; s += 8) {
        const double a = double((c0 >> s) & 255), b = double((c1 >> s) & 255);
        long v = std::lround(a + (b - a) * t);
        v = std::clamp(v, 0L, 255L);
        out |= uint32_t(v) << s;
    }
    return out;
}

// Compares exactly, without tolerance, since rectangle() takes a coordinate to be constant along
// an edge on the strength of it.
bool sameAttributes(const PixelSetup& setup, const ScreenVertex& a, const ScreenVertex& b, bool checkU,
                    bool checkV)
{
    for (int i = 0; i < setup.stageCount; ++i) {
        if (checkU && a.u[i] != b.u[i])
            return false;
        if (checkV && a.v[i] != b.v[i])
            return false;
    }
    return true;
}

}  // namespace

// Keeps references to setup and target, so both must outlive the object; setup is also changed
// with every primitive as samplers are selected.
Rasterizer::Rasterizer(PixelSetup& setup, Target& target, int fastStage, uint64_t* fastPixels, SpanQueue* queue,
                       bool pointRuns)
    : setup_(setup), target_(target), fastStage_(fastStage), fastPixels_(fastPixels), queue_(queue), pointRuns_(pointRuns)
{
}

// ---------------------------------------------------------------- triangles

void Rasterizer::triangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, uint32_t flatDiffuse)
{
    // Triangles write straight to the buffers, so rectangles queued earlier have to be drawn
    // before them.
    if (queue_)
        queue_->flush();
    // Below 2^29, which is 2^21 pixels, coordinate differences stay under 2^30 and the sum of two
    // products under 2^61, which fits 64 bits. Positions farther out can reach 1e15 and need the
    // 128-bit version.
    constexpr int64_t kSafe = int64_t(1) << 29;
    auto small = [&](const ScreenVertex& v) { return std::llabs(v.fx) < kSafe && std::llabs(v.fy) < kSafe; };
    if (small(a) && small(b) && small(c))
        fillTriangle<int64_t>(a, b, c, flatDiffuse);
    else
        fillTriangle<__int128>(a, b, c, flatDiffuse);
}

template <typename Acc>
void Rasterizer::fillTriangle(const ScreenVertex& a0, const ScreenVertex& b0, const ScreenVertex& c0,
                              uint32_t flatDiffuse)
{
    const ScreenVertex* p[3] = {&a0, &b0, &c0};
    // Twice the signed area. Zero covers no pixel and would divide by zero in planeOf(). A
    // negative area swaps two vertices so that the inside is positive for either winding; the flat
    // colour comes in separately and is not affected.
    Acc area = Acc(p[1]->fx - p[0]->fx) * Acc(p[2]->fy - p[0]->fy) - Acc(p[1]->fy - p[0]->fy) * Acc(p[2]->fx - p[0]->fx);
    if (area == 0)
        return;
    if (area < 0)
        std::swap(p[1], p[2]);

    // Pixel bounds, clipped.
    const int64_t minX = std::min({p[0]->fx, p[1]->fx, p[2]->fx}), maxX = std::max({p[0]->fx, p[1]->fx, p[2]->fx});
    const int64_t minY = std::min({p[0]->fy, p[1]->fy, p[2]->fy}), maxY = std::max({p[0]->fy, p[1]->fy, p[2]->fy});
    // The first whole coordinate at or after the left end, up to one past the last at or before
    // the right end: 100 to 1024 gives columns 1 to 4. The edge tests then decide on each of them.
    const int64_t x0 = std::max<int64_t>(ceilDiv(minX, kOne), setup_.clip.left);
    const int64_t x1 = std::min<int64_t>(floorDiv(maxX, kOne) + 1, setup_.clip.right);
    const int64_t y0 = std::max<int64_t>(ceilDiv(minY, kOne), setup_.clip.top);
    const int64_t y1 = std::min<int64_t>(floorDiv(maxY, kOne) + 1, setup_.clip.bottom);
    if (x0 >= x1 || y0 >= y1)
        return;

    // Edge functions of p[i] -> p[i+1], positive inside; bias -1 for edges that are neither top
    // nor left so that a centre on them stays out.
    Acc e[3], stepX[3], stepY[3];
    for (int i = 0; i < 3; ++i) {
        const ScreenVertex& s = *p[i];
        const ScreenVertex& t = *p[(i + 1) % 3];
        const Acc dx = Acc(t.fx - s.fx), dy = Acc(t.fy - s.fy);
        const bool topLeft = (dy == 0 && dx > 0) || dy < 0;
        // Value at the centre of the first pixel. The numbers are integers, so taking 1 off turns
        // the later test for >= 0 into > 0, and two triangles sharing an edge do not both draw a
        // centre on it.
        e[i] = dx * (Acc(y0 * kOne) - Acc(s.fy)) - dy * (Acc(x0 * kOne) - Acc(s.fx)) - (topLeft ? 0 : 1);
        // One pixel to the right adds stepX and one row down adds stepY. Both are exact integers,
        // so nothing drifts over a long walk.
        stepX[i] = -dy * kOne;
        stepY[i] = dx * kOne;
    }

    // Attribute planes in pixel units.
    const double X0 = px(p[0]->fx), Y0 = px(p[0]->fy), X1 = px(p[1]->fx), Y1 = px(p[1]->fy), X2 = px(p[2]->fx),
                 Y2 = px(p[2]->fy);
    const double det = (X1 - X0) * (Y2 - Y0) - (X2 - X0) * (Y1 - Y0);
    auto plane = [&](double A0, double A1, double A2) { return planeOf(X0, Y0, X1, Y1, X2, Y2, A0, A1, A2, det); };
    const int n = setup_.stageCount;
    Plane pu[kMaxActiveStages], pv[kMaxActiveStages];
    double dudx[kMaxActiveStages], dudy[kMaxActiveStages], dvdx[kMaxActiveStages], dvdy[kMaxActiveStages];
    for (int i = 0; i < n; ++i) {
        pu[i] = plane(p[0]->u[i], p[1]->u[i], p[2]->u[i]);
        pv[i] = plane(p[0]->v[i], p[1]->v[i], p[2]->v[i]);
        dudx[i] = pu[i].dx;
        dudy[i] = pu[i].dy;
        dvdx[i] = pv[i].dx;
        dvdy[i] = pv[i].dy;
    }
    // The gradients are the same all over a triangle, so one choice of samplers serves all its
    // pixels.
    selectSamplers(setup_, dudx, dudy, dvdx, dvdy);
    const Plane pz = plane(p[0]->z, p[1]->z, p[2]->z);
    // Equal depths skip the plane: its rounding could shift z a little and upset a depth test for
    // equality.
    const bool constantZ = p[0]->z == p[1]->z && p[1]->z == p[2]->z;
    Plane pc[4];
    if (!setup_.flat)
        for (int k = 0; k < 4; ++k)
            pc[k] = plane(double((p[0]->diffuse >> (8 * k)) & 255), double((p[1]->diffuse >> (8 * k)) & 255),
                          double((p[2]->diffuse >> (8 * k)) & 255));

    Fragment f;
    f.diffuse = flatDiffuse;
    f.z = p[0]->z;
    for (int64_t y = y0; y < y1; ++y) {
        Acc w[3] = {e[0], e[1], e[2]};
        for (int64_t x = x0; x < x1; ++x) {
            if (w[0] >= 0 && w[1] >= 0 && w[2] >= 0) {
                const double fxp = double(x), fyp = double(y);
                for (int i = 0; i < n; ++i) {
                    f.u[i] = pu[i].at(fxp, fyp);
                    f.v[i] = pv[i].at(fxp, fyp);
                }
                if (!constantZ)
                    f.z = pz.at(fxp, fyp);
                if (!setup_.flat) {
                    uint32_t c = 0;
                    for (int k = 0; k < 4; ++k) {
                        // Rounding in the plane can step slightly outside 0 to 255 at the edges,
                        // which would spill into the next channel without the clamp.
                        long v = std::lround(pc[k].at(fxp, fyp));
                        c |= uint32_t(std::clamp(v, 0L, 255L)) << (8 * k);
                    }
                    f.diffuse = c;
                }
                shadePixel(setup_, target_, int(x), int(y), f);
            }
            for (int i = 0; i < 3; ++i)
                w[i] += stepX[i];
        }
        for (int i = 0; i < 3; ++i)
            e[i] += stepY[i];
    }
}

// ---------------------------------------------------------------- rectangles

bool Rasterizer::rectangle(const ScreenVertex v[4], uint32_t flatDiffuse)
{
    // Expects strip order: v[0] and v[1] on one horizontal edge, v[2] and v[3] on the other, v[2]
    // in line with v[0]. True means the shape is dealt with, even if no pixel was drawn; false
    // means the caller must draw the two triangles.
    if (v[0].fy != v[1].fy || v[2].fy != v[3].fy || v[0].fx != v[2].fx || v[1].fx != v[3].fx)
        return false;
    if (v[0].fx == v[1].fx || v[0].fy == v[2].fy)
        return true;  // no area: the two triangles cover nothing either
    // u follows x only, v follows y only; z and colour are constant.
    if (!sameAttributes(setup_, v[0], v[2], true, false) || !sameAttributes(setup_, v[1], v[3], true, false) ||
        !sameAttributes(setup_, v[0], v[1], false, true) || !sameAttributes(setup_, v[2], v[3], false, true))
        return false;
    if (v[0].z != v[1].z || v[0].z != v[2].z || v[0].z != v[3].z)
        return false;
    // In flat mode the second triangle takes its colour from v[1], so only v[0] and v[1] have to
    // agree. Otherwise all four must, as one colour is used throughout.
    if (setup_.flat ? v[0].diffuse != v[1].diffuse
                    : (v[0].diffuse != v[1].diffuse || v[0].diffuse != v[2].diffuse || v[0].diffuse != v[3].diffuse))
        return false;

    // The corners may be mirrored either way, so the edges are sorted first. Edges at 128 and
    // 1024, that is 0.5 and 4.0, give columns 1 to 3.
    const int64_t l = std::min(v[0].fx, v[1].fx), r = std::max(v[0].fx, v[1].fx);
    const int64_t t = std::min(v[0].fy, v[2].fy), b = std::max(v[0].fy, v[2].fy);
    // Left and top edges take centres that lie on them, right and bottom ones do not.
    IRect pixels(int(std::clamp<int64_t>(ceilDiv(l, kOne), INT32_MIN / 2, INT32_MAX / 2)),
                 int(std::clamp<int64_t>(ceilDiv(t, kOne), INT32_MIN / 2, INT32_MAX / 2)),
                 int(std::clamp<int64_t>(ceilDiv(r, kOne), INT32_MIN / 2, INT32_MAX / 2)),
                 int(std::clamp<int64_t>(ceilDiv(b, kOne), INT32_MIN / 2, INT32_MAX / 2)));
    pixels.intersect(setup_.clip);
    if (pixels.isEmpty())
        return true;
    shadeRect(pixels, v, setup_.flat ? flatDiffuse : v[0].diffuse);
    return true;
}

// Relies on the checks of rectangle(): the sides have length, u depends on x alone and v on y
// alone. Coordinates can therefore be worked out once per column and once per row.
void Rasterizer::shadeRect(const IRect& pixels, const ScreenVertex v[4], uint32_t diffuse)
{
    const int n = setup_.stageCount;
    const double xL = px(v[0].fx), xR = px(v[1].fx), yT = px(v[0].fy), yB = px(v[2].fy);
    double dudx[kMaxActiveStages], dudy[kMaxActiveStages] = {}, dvdx[kMaxActiveStages] = {}, dvdy[kMaxActiveStages];
    for (int i = 0; i < n; ++i) {
        // xL belongs to v[0] and may be the right edge; the signs cancel. With u 1 at x 10 and u 0
        // at x 2, ku is 0.125, and column 4 gets 1 + 0.125 * (4 - 10) = 0.25.
        const double ku = (v[1].u[i] - v[0].u[i]) / (xR - xL);
        const double kv = (v[2].v[i] - v[0].v[i]) / (yB - yT);
        dudx[i] = ku;
        dvdy[i] = kv;
        colU_[i].resize(size_t(pixels.width()));
        rowV_[i].resize(size_t(pixels.height()));
        for (int x = pixels.left; x < pixels.right; ++x)
            colU_[i][size_t(x - pixels.left)] = v[0].u[i] + ku * (double(x) - xL);
        for (int y = pixels.top; y < pixels.bottom; ++y)
            rowV_[i][size_t(y - pixels.top)] = v[0].v[i] + kv * (double(y) - yT);
    }
    selectSamplers(setup_, dudx, dudy, dvdx, dvdy);

    SpanJob job;
    // makeSpanJob() can still refuse, for instance when two mip levels are to be blended, so the
    // slower ways below must cope with a valid fast stage too.
    if (fastStage_ >= 0 &&
        makeSpanJob(setup_, pixels, colU_[fastStage_].data(), rowV_[fastStage_].data(), fastStage_, v[0].z, job)) {
        if (queue_) {
            // The job carries its own copies of the coordinates, so colU_ and rowV_ are free for
            // the next rectangle. Its pixels are counted and its area is noted when the queue runs
            // it.
            queue_->submit(std::move(job));
        } else {
            const uint64_t written = runSpanJob(job, target_);
            *target_.pixelsWritten += written;
            *fastPixels_ += written;
            if (written)
                target_.noteDirty(pixels.left, pixels.top, pixels.right, pixels.bottom);
        }
        return;
    }
    if (queue_)
        queue_->flush();
    // A refusal comes before any pixel is written, so the loop below can start from scratch.
    if (pointRuns_ && shadePointRect(pixels, v[0].z, diffuse))
        return;

    Fragment f;
    f.z = v[0].z;
    f.diffuse = diffuse;
    for (int y = pixels.top; y < pixels.bottom; ++y) {
        for (int i = 0; i < n; ++i)
            f.v[i] = rowV_[i][size_t(y - pixels.top)];
        for (int x = pixels.left; x < pixels.right; ++x) {
            for (int i = 0; i < n; ++i)
                f.u[i] = colU_[i][size_t(x - pixels.left)];
            shadePixel(setup_, target_, x, y, f);
        }
    }
}

// Shades a rectangle whose sampled stages read single texels from one mip level; returns false for
// anything else. Colours are built per texel row and shared between screen rows.
bool Rasterizer::shadePointRect(const IRect& pixels, double z, uint32_t diffuse)
{
    const int n = setup_.stageCount;
    const TexelSampler* sampler[kMaxActiveStages] = {};
    uint32_t texels[kMaxActiveStages];
    for (int i = 0; i < n; ++i) {
        const StageSetup& st = setup_.stages[i];
        texels[i] = 0xFF000000u;  // what a stage without a texture reads
        if (!st.readsTexture || !st.sampler.isValid())
            continue;
        if (st.sampler.linear || st.mipWeight != 0)
            return false;
        const TexelSampler& s = st.sampler;
        sampler[i] = &s;
        columnOf_[i].resize(size_t(pixels.width()));
        rowOffset_[i].resize(size_t(pixels.height()));
        // The range of texel columns in use. Columns 128 to 135 give lo 128 and 8 texels to decode
        // per row. Where wrapping joins both ends of the texture, the range grows to its full
        // width.
        size_t lo = size_t(s.width), hi = 0;
        for (size_t k = 0; k < columnOf_[i].size(); ++k) {
            const size_t c = size_t(s.addressU(texelSteps(colU_[i][k] * s.width) >> 8));
            columnOf_[i][k] = c;
            lo = std::min(lo, c);
            hi = std::max(hi, c);
        }
        // Texel columns from here on count from the first one the rectangle reads.
        for (size_t& c : columnOf_[i])
            c -= lo;
        firstColumn_[i] = lo;
        rowTexels_[i].resize(hi - lo + 1);
        // Stores the byte offset of the texel row, which also serves as the cache key below.
        for (size_t k = 0; k < rowOffset_[i].size(); ++k)
            rowOffset_[i][k] = size_t(s.addressV(texelSteps(rowV_[i][k] * s.height) >> 8)) * size_t(s.pitch);
    }
    // Rows on the same texel rows of every stage have the same colours (a magnified tile over the
    // checker pattern repeats them): the last few are kept. Along a row only the pixels through
    // the depth test are looked at (a partial frame's mask over a view-wide tile leaves out most
    // of it), and runs of one colour go through the rest of the pipeline together.
    const size_t w = size_t(pixels.width());
    const float zf = float(z);
    size_t next = 0;
    // The cache outlives the call, but its rows belong to the columns and textures of an earlier
    // rectangle.
    for (CachedRow& c : rowCache_)
        c.valid = false;
    // From here on colour always matches the values in texels, so it is recomputed only when one
    // of them changes.
    uint32_t colour = combineTexels(setup_, diffuse, texels);  // of the texels last read
    for (int y = pixels.top; y < pixels.bottom; ++y) {
        depthSpans(setup_, target_, pixels.left, pixels.right, y, zf, spans_);
        if (spans_.empty())
            continue;
        // The range from the first to the last visible column, gaps between the spans included.
        size_t lo = size_t(spans_.front().first - pixels.left), hi = size_t(spans_.back().second - pixels.left);
        size_t key[kMaxActiveStages] = {};
        for (int i = 0; i < n; ++i)
            key[i] = sampler[i] ? rowOffset_[i][size_t(y - pixels.top)] : 0;
        CachedRow* row = nullptr;
        for (CachedRow& c : rowCache_)
            if (c.valid && std::equal(key, key + n, c.key)) {
                row = &c;
                break;
            }
        if (!row) {
            // The texels of the row each stage reads, decoded once; a row reading the same ones
            // has the same colours.
            for (int i = 0; i < n; ++i) {
                if (!sampler[i])
                    continue;
                const TexelSampler& st = *sampler[i];
                const uint8_t* line = st.bits + key[i] + firstColumn_[i] * size_t(st.bytesPerPixel);
                for (size_t c = 0; c < rowTexels_[i].size(); ++c)
                    rowTexels_[i][c] = decodeTexel(st.format, line + c * size_t(st.bytesPerPixel));
            }
            // Second search, by content: different texel rows often hold the same texels, as in an
            // evenly coloured area.
            for (CachedRow& c : rowCache_) {
                bool same = c.valid;
                for (int i = 0; i < n && same; ++i)
                    same = !sampler[i] || c.texels[i] == rowTexels_[i];
                if (same) {
                    row = &c;
                    break;
                }
            }
            if (row) {
                // Takes over the new key, so the next screen row on these texels is found without
                // decoding.
                std::copy(key, key + kMaxActiveStages, row->key);
            } else {
                // Replaces the cached rows in turn. The swap hands over the decoded texels and
                // leaves an old buffer of any size in rowTexels_, hence the resize after it. An
                // empty lo to hi range marks that no colours are made yet.
                row = &rowCache_[next];
                next = (next + 1) % rowCache_.size();
                row->valid = true;
                std::copy(key, key + kMaxActiveStages, row->key);
                for (int i = 0; i < n; ++i)
                    row->texels[i].swap(rowTexels_[i]);
                for (int i = 0; i < n; ++i)
                    rowTexels_[i].resize(row->texels[i].size());
                row->colours.resize(w);
                row->lo = row->hi = 0;
            }
        }
        if (row->lo < row->hi && lo >= row->lo && hi <= row->hi) {
            lo = hi;  // made already
        } else if (row->lo < row->hi) {
            // The finished colours must form one unbroken range, so the union is made anew: 10 to
            // 20 on hand and 15 to 30 wanted gives 10 to 30.
            lo = std::min(lo, row->lo);
            hi = std::max(hi, row->hi);
        }
        if (lo < hi) {
            row->lo = lo;
            row->hi = hi;
            for (size_t k = lo; k < hi; ++k) {
                bool changed = false;
                for (int i = 0; i < n; ++i) {
                    if (!sampler[i])
                        continue;
                    const uint32_t t = row->texels[i][columnOf_[i][k]];
                    changed = changed || t != texels[i];
                    texels[i] = t;
                }
                if (changed) {
                    colour = combineTexels(setup_, diffuse, texels);
                    if (target_.stageColours)
                        ++*target_.stageColours;
                }
                row->colours[k] = colour;
            }
        }
        const uint32_t* colours = row->colours.data();
        for (const auto& [a, b] : spans_) {
            size_t k0 = size_t(a - pixels.left);
            const size_t end = size_t(b - pixels.left);
            // Closes a run at the span's end or where the colour changes. The end test comes
            // first, because colours[end] may lie outside the row.
            for (size_t k = k0 + 1; k <= end; ++k)
                if (k == end || colours[k] != colours[k0]) {
                    shadeRun(setup_, target_, pixels.left + int(k0), pixels.left + int(k), y, zf, colours[k0], true);
                    k0 = k;
                }
        }
    }
    return true;
}

// ---------------------------------------------------------------- lines and points

void Rasterizer::line(const ScreenVertex& a, const ScreenVertex& b, uint32_t flatDiffuse)
{
    if (queue_)
        queue_->flush();
    const int64_t dxf = b.fx - a.fx, dyf = b.fy - a.fy;
    // The line is walked along its longer axis, one pixel per step, so it has no gaps; the minor
    // coordinate follows from it.
    const bool xMajor = std::llabs(dxf) >= std::llabs(dyf);
    const int64_t major0 = xMajor ? a.fx : a.fy, major1 = xMajor ? b.fx : b.fy;
    const int64_t minor0 = xMajor ? a.fy : a.fx, minor1 = xMajor ? b.fy : b.fx;
    const int64_t dMajor = major1 - major0;
    const int n = setup_.stageCount;

    // Texel footprint of one step along the line.
    double dudx[kMaxActiveStages] = {}, dudy[kMaxActiveStages] = {}, dvdx[kMaxActiveStages] = {},
           dvdy[kMaxActiveStages] = {};
    // A line without length has no steps; the gradients then stay 0 instead of dividing by zero.
    const double steps = std::fabs(px(dMajor));
    for (int i = 0; i < n; ++i) {
        const double du = steps > 0 ? (b.u[i] - a.u[i]) / steps : 0.0;
        const double dv = steps > 0 ? (b.v[i] - a.v[i]) / steps : 0.0;
        dudx[i] = du;
        dvdx[i] = dv;
    }
    selectSamplers(setup_, dudx, dudy, dvdx, dvdy);

    // Major coordinates of the covered pixels: from the pixel whose diamond the line leaves first
    // to the one that holds its end (left out without LASTPIXEL).
    int64_t first, end, step;
    if (dMajor >= 0) {
        first = floorDiv(major0 + kOne / 2, kOne);
        end = floorDiv(major1 + kOne / 2, kOne);
        step = 1;
    } else {
        first = ceilDiv(major0 - kOne / 2, kOne);
        end = ceilDiv(major1 - kOne / 2, kOne);
        step = -1;
    }
    // end is exclusive. From 0 to 2560 the walk covers 0 to 9, and with the last pixel 0 to 10;
    // from 2560 back to 0 it covers 10 down to 1, and with the last pixel down to 0.
    if (setup_.lastPixel)
        end += step;
    if (first == end)
        return;

    const int clipMajor0 = xMajor ? setup_.clip.left : setup_.clip.top;
    const int clipMajor1 = xMajor ? setup_.clip.right : setup_.clip.bottom;
    const int clipMinor0 = xMajor ? setup_.clip.top : setup_.clip.left;
    const int clipMinor1 = xMajor ? setup_.clip.bottom : setup_.clip.right;
    // Only the part of the range inside the clip is walked.
    int64_t lo = std::min(first, end - step), hi = std::max(first, end - step);
    lo = std::max<int64_t>(lo, clipMajor0);
    hi = std::min<int64_t>(hi, clipMajor1 - 1);
    if (lo > hi)
        return;

    Fragment f;
    f.diffuse = flatDiffuse;
    for (int64_t m = lo; m <= hi; ++m) {
        // The fraction of the way from a to b at this pixel centre. A line without length, drawn
        // only for its last pixel, takes everything from a.
        const double t = dMajor != 0 ? (double(m * kOne - major0)) / double(dMajor) : 0.0;
        const int64_t minorFixed = minor0 + int64_t(std::llround(t * double(minor1 - minor0)));
        const int64_t minor = floorDiv(minorFixed + kOne / 2, kOne);
        // Only the major axis was clipped beforehand, so the other one is checked for every pixel.
        if (minor < clipMinor0 || minor >= clipMinor1)
            continue;
        for (int i = 0; i < n; ++i) {
            f.u[i] = a.u[i] + t * (b.u[i] - a.u[i]);
            f.v[i] = a.v[i] + t * (b.v[i] - a.v[i]);
        }
        f.z = a.z + t * (b.z - a.z);
        if (!setup_.flat)
            f.diffuse = lerpColour(a.diffuse, b.diffuse, t);
        const int x = int(xMajor ? m : minor), y = int(xMajor ? minor : m);
        shadePixel(setup_, target_, x, y, f);
    }
}

void Rasterizer::point(const ScreenVertex& a)
{
    if (queue_)
        queue_->flush();
    // Picks the nearest pixel centre, with halves going to the left and up: 2.5 is 640, and (640 -
    // 128) / 256 gives 2.
    const int64_t x = ceilDiv(a.fx - kOne / 2, kOne), y = ceilDiv(a.fy - kOne / 2, kOne);
    if (x < setup_.clip.left || x >= setup_.clip.right || y < setup_.clip.top || y >= setup_.clip.bottom)
        return;
    // A single pixel has no gradient to measure.
    double zero[kMaxActiveStages] = {};
    selectSamplers(setup_, zero, zero, zero, zero);
    Fragment f;
    f.z = a.z;
    f.diffuse = a.diffuse;
    for (int i = 0; i < setup_.stageCount; ++i) {
        f.u[i] = a.u[i];
        f.v[i] = a.v[i];
    }
    shadePixel(setup_, target_, int(x), int(y), f);
}

}  // namespace Orvex::GPU::Soft
