/*
 * Turns fragments and one-colour runs into pixels of the target, following Direct3D 9's
 * fixed-function order. selectSamplers has to run first, since it fixes the mip level, filter and
 * blend weight that sampling later reads from each stage. From there a single pixel goes through
 * shadePixel: depth test, stage combination, alpha test, depth write, blend and write mask. A run
 * that shares one depth and one final colour goes through shadeRun instead, which applies the same
 * tests once where they cannot vary along the run. depthSpans finds the parts of a row that pass
 * the depth test, and a caller that has done so can tell shadeRun to skip that test.
 */
#include "gpu/soft/detail/SoftShading.h"

#include "gpu/soft/SoftTexture.h"

#include <algorithm>
#include <cmath>

namespace Orvex::GPU::Soft {

namespace {

inline uint32_t channel(uint32_t c, int s) { return (c >> s) & 255u; }

inline uint32_t complementRGBA(uint32_t c) { return ~c; }

inline uint32_t replicateAlpha(uint32_t c)
{
    // The alpha byte is at most 255, so the product copies it into all four bytes without carries:
    // 0x80 gives 0x80808080.
    const uint32_t a = c >> 24;
    return a * 0x01010101u;
}

// The value of a stage argument with its modifiers.
inline uint32_t argument(uint32_t arg, uint32_t current, uint32_t diffuse, uint32_t texel, uint32_t factor)
{
    uint32_t v;
    // The mask strips the modifier bits so that the switch sees only the source; the modifiers are
    // applied to the chosen value afterwards.
    switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE:
        v = diffuse;
        break;
    case D3DTA_CURRENT:
        v = current;
        break;
    case D3DTA_TEXTURE:
        v = texel;
        break;
    case D3DTA_TFACTOR:
        v = factor;
        break;
    default:
        v = current;
        break;
    }
    if (arg & D3DTA_COMPLEMENT)
        v = complementRGBA(v);
    if (arg & D3DTA_ALPHAREPLICATE)
        v = replicateAlpha(v);
    return v;
}

// One operation over the channels of the mask (bytes at 0, 8, 16 or 24).
inline uint32_t operate(uint32_t op, uint32_t a1, uint32_t a2, uint32_t texAlpha, int firstShift, int lastShift)
{
    // Channels outside the shift range stay zero, so the caller can OR a colour result (shifts 0
    // to 16) with an alpha result (shift 24) without masking.
    uint32_t out = 0;
    for (int s = firstShift; s <= lastShift; s += 8) {
        const uint32_t x = channel(a1, s), y = channel(a2, s);
        uint32_t r;
        switch (op) {
        case D3DTOP_SELECTARG2:
            r = y;
            break;
        case D3DTOP_MODULATE:
            r = mul255(x, y);
            break;
        case D3DTOP_BLENDTEXTUREALPHA:
            r = mul255(x, texAlpha) + mul255(y, 255 - texAlpha);
            // A sum above 255 would spill into the next channel once shifted.
            if (r > 255)
                r = 255;
            break;
        case D3DTOP_SELECTARG1:
        // An operation not listed here passes the first argument through.
        default:
            r = x;
            break;
        }
        out |= r << s;
    }
    return out;
}

// The factor for one channel, 0 to 255: s and d are that channel's source and destination values,
// while srcAlpha is the same for all channels. An unlisted factor counts as one.
inline uint32_t blendFactor(uint32_t factor, uint32_t s, uint32_t d, uint32_t srcAlpha)
{
    switch (factor) {
    case D3DBLEND_ZERO:
        return 0;
    case D3DBLEND_ONE:
        return 255;
    case D3DBLEND_SRCCOLOR:
        return s;
    case D3DBLEND_INVSRCCOLOR:
        return 255 - s;
    case D3DBLEND_SRCALPHA:
        return srcAlpha;
    case D3DBLEND_INVSRCALPHA:
        return 255 - srcAlpha;
    case D3DBLEND_DESTALPHA:
        return 255;  // the back buffers have no alpha: it reads as 1
    case D3DBLEND_INVDESTALPHA:
        return 0;
    case D3DBLEND_DESTCOLOR:
        return d;
    case D3DBLEND_INVDESTCOLOR:
        return 255 - d;
    default:
        return 255;
    }
}

inline uint32_t sampleStage(const StageSetup& st, const Fragment& f, int i)
{
    // A stage without a usable texture reads as opaque black.
    if (!st.sampler.isValid())
        return 0xFF000000u;
    const uint32_t a = st.sampler.sample(f.u[i], f.v[i]);
    // With weight 0 selectSamplers leaves sampler2 empty, so it must not be sampled.
    if (st.mipWeight == 0)
        return a;
    const uint32_t b = st.sampler2.sample(f.u[i], f.v[i]);
    const uint32_t w = st.mipWeight;
    uint32_t out = 0;
    // The weight runs from 0 to 256, so 256 gives the second level exactly. Adding 128 rounds to
    // nearest: channels 100 and 200 at weight 64 give (19200 + 12800 + 128) >> 8 = 125.
    for (int s = 0; s < 32; s += 8)
        out |= (((channel(a, s) * (256 - w) + channel(b, s) * w) + 128) >> 8) << s;
    return out;
}

TexelSampler makeSampler(const StageSetup& st, uint32_t level, bool linear)
{
    TexelSampler s;
    const SoftTexture::Level& l = st.texture->level(level);
    // The sampler borrows the level's memory, so it is good only while the texture keeps that
    // storage in place.
    s.bits = l.bits.data();
    s.pitch = l.pitch;
    s.width = int(l.width);
    s.height = int(l.height);
    s.format = st.texture->format();
    s.bytesPerPixel = formatBytesPerPixel(s.format);
    // Every address mode other than clamp is treated as wrap.
    s.wrapU = st.addressU != D3DTADDRESS_CLAMP;
    s.wrapV = st.addressV != D3DTADDRESS_CLAMP;
    s.linear = linear;
    return s;
}

}  // namespace

// Returns 0x00RRGGBB for both formats. The top byte is always zero, which lets shadeRun compare
// the results directly.
uint32_t Target::readPixel(int x, int y) const
{
    if (rgb16) {
        const uint16_t v = reinterpret_cast<const uint16_t*>(bits + size_t(y) * size_t(bytesPerLine))[x];
        return (expand5((v >> 11) & 31) << 16) | (expand6((v >> 5) & 63) << 8) | expand5(v & 31);
    }
    return reinterpret_cast<const uint32_t*>(bits + size_t(y) * size_t(bytesPerLine))[x] & 0xFFFFFFu;
}

void Target::writePixel(int x, int y, uint32_t rgb)
{
    if (rgb16) {
        const uint32_t r = (rgb >> 16) & 255, g = (rgb >> 8) & 255, b = rgb & 255;
        // The low bits are cut off, not rounded: 0xFF8040 becomes 31, 32 and 8, stored as 0xFC08.
        reinterpret_cast<uint16_t*>(bits + size_t(y) * size_t(bytesPerLine))[x] =
            uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
    } else {
        reinterpret_cast<uint32_t*>(bits + size_t(y) * size_t(bytesPerLine))[x] = 0xFF000000u | rgb;
    }
}

// Inlined: the run loops test depth at every pixel.
template <typename T>
[[gnu::always_inline]] inline bool compareValues(uint32_t func, T value, T reference)
{
    // The incoming value is the left operand and the stored or reference value the right one, so
    // LESS passes what is nearer than the buffer. A NaN fails every ordered test and EQUAL but
    // passes NOTEQUAL. Functions not listed, ALWAYS among them, pass.
    switch (func) {
    case D3DCMP_NEVER:
        return false;
    case D3DCMP_LESS:
        return value < reference;
    case D3DCMP_EQUAL:
        return value == reference;
    case D3DCMP_LESSEQUAL:
        return value <= reference;
    case D3DCMP_GREATER:
        return value > reference;
    case D3DCMP_NOTEQUAL:
        return value != reference;
    case D3DCMP_GREATEREQUAL:
        return value >= reference;
    default:
        return true;
    }
}

bool compareFunc(uint32_t func, float value, float reference) { return compareValues(func, value, reference); }

bool compareFunc(uint32_t func, uint32_t value, uint32_t reference) { return compareValues(func, value, reference); }

// The derivatives are texture coordinate steps per pixel in x and y, one entry per stage. They are
// scaled by the size of level 0 to get texels per pixel, and the longer of the two steps decides.
// On a texture 256 texels wide, a dudx of 1/64 with the other steps zero moves 4 texels per pixel,
// so lod is 2.
void selectSamplers(PixelSetup& setup, const double dudx[], const double dudy[], const double dvdx[],
                    const double dvdy[])
{
    for (int i = 0; i < setup.stageCount; ++i) {
        StageSetup& st = setup.stages[i];
        // Cleared before the checks, so a stage that is skipped below does not keep the samplers
        // or weight of an earlier setup.
        st.sampler = TexelSampler();
        st.sampler2 = TexelSampler();
        st.mipWeight = 0;
        if (!st.readsTexture || !st.texture || st.texture->levelCount() == 0)
            continue;
        const SoftTexture::Level& l0 = st.texture->level(0);
        const double w = double(l0.width), h = double(l0.height);
        const double rx = std::hypot(dudx[i] * w, dvdx[i] * h);
        const double ry = std::hypot(dudy[i] * w, dvdy[i] * h);
        const double rho = std::max(rx, ry);
        // Exactly one texel per pixel counts as magnification, as on the hardware.
        const double lod = rho > 0.0 ? std::log2(rho) : -1.0;
        // The small margin keeps rounding noise around one texel per pixel from switching to the
        // minification filter.
        const bool minify = lod > 1e-9;
        const uint32_t filter = minify ? st.minFilter : st.magFilter;
        // Filters above linear, such as anisotropic, are sampled as linear.
        const bool linear = filter >= D3DTEXF_LINEAR;
        const uint32_t levels = st.texture->levelCount();
        uint32_t level = 0;
        if (minify && levels > 1 && st.mipFilter != D3DTEXF_NONE) {
            if (st.mipFilter == D3DTEXF_POINT) {
                // Rounds to the nearest level: lod 1.4 takes level 1 and 1.5 takes level 2. The
                // limit is applied while the value is still a double, because converting one that
                // is out of range to an integer is undefined.
                level = uint32_t(std::min<double>(std::floor(lod + 0.5), double(levels - 1)));
            } else {
                const double base = std::floor(lod);
                level = uint32_t(std::min<double>(base, double(levels - 1)));
                // On the last level there is nothing to blend with, so the weight stays 0.
                // Otherwise the fraction of lod becomes the weight: 1.25 gives level 1 with 64/256
                // of level 2.
                if (level + 1 < levels) {
                    st.mipWeight = uint32_t(std::lround((lod - base) * 256.0));
                    if (st.mipWeight > 256)
                        st.mipWeight = 256;
                    if (st.mipWeight > 0)
                        st.sampler2 = makeSampler(st, level + 1, linear);
                }
            }
        }
        st.sampler = makeSampler(st, level, linear);
    }
}

// Runs the stages in order on texels already fetched, one ARGB value per stage. The first stage
// sees the diffuse colour as its current value and each later one sees the previous result; with
// no stages the diffuse colour comes back unchanged.
uint32_t combineTexels(const PixelSetup& setup, uint32_t diffuse, const uint32_t texels[])
{
    uint32_t current = diffuse;
    for (int i = 0; i < setup.stageCount; ++i) {
        const StageSetup& st = setup.stages[i];
        const uint32_t texel = texels[i];
        const uint32_t texAlpha = texel >> 24;
        const uint32_t c1 = argument(st.colorArg1, current, diffuse, texel, setup.textureFactor);
        const uint32_t c2 = argument(st.colorArg2, current, diffuse, texel, setup.textureFactor);
        const uint32_t rgb = operate(st.colorOp, c1, c2, texAlpha, 0, 16);
        uint32_t alpha;
        // A disabled alpha operation passes the incoming alpha on while the colour operation still
        // applies.
        if (st.alphaOp == D3DTOP_DISABLE) {
            alpha = current & 0xFF000000u;
        } else {
            // Alpha arguments read the alpha channel only; replication changes nothing there.
            const uint32_t a1 = argument(st.alphaArg1 & ~D3DTA_ALPHAREPLICATE, current, diffuse, texel,
                                         setup.textureFactor);
            const uint32_t a2 = argument(st.alphaArg2 & ~D3DTA_ALPHAREPLICATE, current, diffuse, texel,
                                         setup.textureFactor);
            alpha = operate(st.alphaOp, a1, a2, texAlpha, 24, 24);
        }
        // Replaced only after both halves are made, so the alpha arguments read the same incoming
        // value as the colour arguments.
        current = alpha | rgb;
    }
    return current;
}

uint32_t combineStages(const PixelSetup& setup, const Fragment& f)
{
    uint32_t texels[kMaxActiveStages];
    // A stage that reads no texture gets opaque black, so each entry combineTexels looks at is
    // initialised.
    for (int i = 0; i < setup.stageCount; ++i)
        texels[i] = setup.stages[i].readsTexture ? sampleStage(setup.stages[i], f, i) : 0xFF000000u;
    return combineTexels(setup, f.diffuse, texels);
}

namespace {

// Depth clip and test of a fragment at (x, y); depth: its entry in the depth buffer, or null.
inline bool depthPasses(const PixelSetup& setup, const Target& target, int x, int y, float z, float*& depth)
{
    if (setup.zClip && (z < 0.0f || z > 1.0f))
        return false;
    depth = nullptr;
    if (target.depth) {
        // The depth buffer is indexed by pixels, with target.width entries per row. The pointer is
        // handed back even when the test is off; finishPixel checks zTest again before it writes.
        depth = target.depth + size_t(y) * size_t(target.width) + size_t(x);
        if (setup.zTest && !compareFunc(setup.zFunc, z, *depth))
            return false;
    }
    return true;
}

// The colour written over dest: blend, then the write mask.
inline uint32_t writtenRGB(const PixelSetup& setup, uint32_t rgb, uint32_t alpha, uint32_t dest)
{
    if (setup.blend) {
        uint32_t out = 0;
        for (int s = 0; s <= 16; s += 8) {
            const uint32_t sc = channel(rgb, s), dc = channel(dest, s);
            uint32_t r = mul255(sc, blendFactor(setup.srcBlend, sc, dc, alpha)) +
                         mul255(dc, blendFactor(setup.destBlend, sc, dc, alpha));
            if (r > 255)
                r = 255;
            out |= r << s;
        }
        rgb = out;
    }
    if ((setup.writeMask & 7u) != 7u) {
        // Mask bits 1, 2 and 4 enable red, green and blue. A channel whose bit is clear is taken
        // from dest after blending.
        uint32_t keep = 0;
        if (!(setup.writeMask & 1u))
            keep |= 0xFF0000u;
        if (!(setup.writeMask & 2u))
            keep |= 0x00FF00u;
        if (!(setup.writeMask & 4u))
            keep |= 0x0000FFu;
        rgb = (rgb & ~keep) | (dest & keep);
    }
    return rgb;
}

// When this is false, writtenRGB gives the same result for any dest, so callers can skip the read
// and pass 0.
inline bool readsDest(const PixelSetup& setup) { return setup.blend || (setup.writeMask & 7u) != 7u; }

// The pipeline after the stages: alpha test, depth write, blend, write mask.
bool finishPixel(const PixelSetup& setup, Target& target, int x, int y, float z, float* depth, uint32_t colour)
{
    const uint32_t alpha = colour >> 24;
    if (setup.alphaTest && !compareFunc(setup.alphaFunc, alpha, setup.alphaRef & 255u))
        return false;
    // The depth write waits for the alpha test, so a rejected fragment leaves the buffer alone. It
    // comes before the write mask check so that drawing with all colour writes off still fills
    // depth.
    if (depth && setup.zTest && setup.zWrite)
        *depth = z;
    if (setup.writeMask == 0)
        return false;
    const uint32_t dest = readsDest(setup) ? target.readPixel(x, y) : 0u;
    target.writePixel(x, y, writtenRGB(setup, colour & 0xFFFFFFu, alpha, dest));
    ++*target.pixelsWritten;
    target.noteDirty(x, y, x + 1, y + 1);
    return true;
}

}  // namespace

// Returns true only if a colour was written; a fragment that changed just the depth buffer gives
// false. pixelsWritten must point to a counter, while stageColours may be null.
bool shadePixel(const PixelSetup& setup, Target& target, int x, int y, const Fragment& f)
{
    const float z = float(f.z);
    float* depth = nullptr;
    if (!depthPasses(setup, target, x, y, z, depth))
        return false;
    // Counts fragments whose stages are evaluated, including those the alpha test then rejects.
    if (target.stageColours)
        ++*target.stageColours;
    return finishPixel(setup, target, x, y, z, depth, combineStages(setup, f));
}

namespace {

// The pixels of a run at one depth through the depth test and write; put(x) writes one colour.
template <typename Put>
void walkRun(const PixelSetup& setup, Target& target, int x0, int x1, int y, float z, bool depthPassed, Put put)
{
    float* depth = target.depth ? target.depth + size_t(y) * size_t(target.width) : nullptr;
    const bool writeZ = depth && setup.zTest && setup.zWrite;
    // With depthPassed the caller vouches that every pixel of the run passes, so the buffer is not
    // compared again, though it is still written when zWrite is on.
    const bool testZ = depth && setup.zTest && !depthPassed;
    const bool writes = setup.writeMask != 0;
    if (!writeZ && !writes)
        return;
    // Start values for an empty range; they are used only once a pixel has been written.
    int first = x1, last = x0;
    uint64_t written = 0;
    for (int x = x0; x < x1; ++x) {
        if (testZ && !compareValues(setup.zFunc, z, depth[x]))
            continue;
        if (writeZ)
            depth[x] = z;
        if (!writes)
            continue;
        put(x);
        ++written;
        first = std::min(first, x);
        last = x;
    }
    if (written) {
        *target.pixelsWritten += written;
        // One range from the first to the last written pixel is reported, so it may include pixels
        // between them that failed the depth test.
        target.noteDirty(first, y, last + 1, y + 1);
    }
}

}  // namespace

namespace {

// How many of the eight values from d pass (a loop the compiler makes wide).
template <typename Pass>
[[gnu::always_inline]] inline int passingOf8(const float* d, Pass pass)
{
    int n = 0;
    for (int j = 0; j < 8; ++j)
        n += pass(d[j]) ? 1 : 0;
    return n;
}

// Appends the passing stretches of [x0, x1) as half-open pairs, in ascending order and never
// touching each other. Blocks of eight are skipped while all fail or all pass, and single steps
// find the exact edges. If pixels 10 to 17 of 0 to 19 pass, the scan jumps to 8, steps to 10,
// takes a block to 18 and stores (10, 18).
template <typename Pass>
void collectSpans(const float* depth, int x0, int x1, Pass pass, std::vector<std::pair<int, int>>& spans)
{
    int x = x0;
    while (x < x1) {
        while (x + 8 <= x1 && passingOf8(depth + x, pass) == 0)
            x += 8;
        while (x < x1 && !pass(depth[x]))
            ++x;
        const int a = x;
        while (x + 8 <= x1 && passingOf8(depth + x, pass) == 8)
            x += 8;
        while (x < x1 && pass(depth[x]))
            ++x;
        if (x > a)
            spans.emplace_back(a, x);
    }
}

}  // namespace

namespace {

// Picks the comparison once per row, so the inner loop has no switch. It appends to spans without
// clearing, so callers must empty the list first; d points to the start of the row, not to x0.
void scanDepth(const PixelSetup& setup, const float* d, int x0, int x1, float z, std::vector<std::pair<int, int>>& spans)
{
    switch (setup.zFunc) {
    case D3DCMP_NEVER:
        return;
    case D3DCMP_LESS:
        return collectSpans(d, x0, x1, [z](float r) { return z < r; }, spans);
    case D3DCMP_EQUAL:
        return collectSpans(d, x0, x1, [z](float r) { return z == r; }, spans);
    case D3DCMP_LESSEQUAL:
        return collectSpans(d, x0, x1, [z](float r) { return z <= r; }, spans);
    case D3DCMP_GREATER:
        return collectSpans(d, x0, x1, [z](float r) { return z > r; }, spans);
    case D3DCMP_NOTEQUAL:
        return collectSpans(d, x0, x1, [z](float r) { return z != r; }, spans);
    case D3DCMP_GREATEREQUAL:
        return collectSpans(d, x0, x1, [z](float r) { return z >= r; }, spans);
    default:
        spans.emplace_back(x0, x1);
    }
}

}  // namespace

void depthSpans(const PixelSetup& setup, const Target& target, int x0, int x1, int y, float z,
                std::vector<std::pair<int, int>>& spans)
{
    spans.clear();
    if (x1 <= x0)
        return;
    // Without a depth test the whole run passes.
    if (!target.depth || !setup.zTest) {
        spans.emplace_back(x0, x1);
        return;
    }
    const float* d = target.depth + size_t(y) * size_t(target.width);
    DepthSpanCache* cache = target.depthSpans;
    const int c0 = std::max(0, setup.clip.left), c1 = std::min(target.width, setup.clip.right);
    // The cache serves only draws that leave depth unchanged, since a draw that writes it would
    // outdate the row's spans. Runs reaching outside the clipped row are scanned directly, because
    // cached rows cover just that range.
    if (!cache || setup.zWrite || size_t(y) >= cache->rows.size() || x0 < c0 || x1 > c1) {
        scanDepth(setup, d, x0, x1, z, spans);
        return;
    }
    DepthSpanCache::Row& row = cache->rows[size_t(y)];
    // A row is reused only for the same generation, function and depth, and if it covers the run.
    // Changing the cache's generation makes all rows stale at once, and a NaN depth never matches,
    // so it is scanned anew.
    if (row.generation != cache->generation || row.func != setup.zFunc || !(row.z == z) || x0 < row.x0 ||
        x1 > row.x1) {
        row.spans.clear();
        // Scans the full clipped width, not just this run, so that other runs on the row with the
        // same depth can use the result.
        scanDepth(setup, d, c0, c1, z, row.spans);
        row.generation = cache->generation;
        row.func = setup.zFunc;
        row.z = z;
        row.x0 = c0;
        row.x1 = c1;
    }
    for (const auto& [a, b] : row.spans) {
        // Cuts the cached spans to the run: (10, 50) for a run from 20 to 60 gives (20, 50).
        const int l = std::max(a, x0), r = std::min(b, x1);
        if (l < r)
            spans.emplace_back(l, r);
    }
}

// Draws [x0, x1) of row y with one depth and one finished stage colour. Pass depthPassed only if
// each pixel is known to pass, as within a span from depthSpans; depth clipping is still done
// here, since depthSpans does not apply it.
void shadeRun(const PixelSetup& setup, Target& target, int x0, int x1, int y, float z, uint32_t colour,
              bool depthPassed)
{
    if (setup.zClip && (z < 0.0f || z > 1.0f))
        return;
    const uint32_t alpha = colour >> 24;
    if (setup.alphaTest && !compareFunc(setup.alphaFunc, alpha, setup.alphaRef & 255u))
        return;  // after the depth test, which writes nothing: the run is left alone
    const uint32_t rgb = colour & 0xFFFFFFu;
    if (!readsDest(setup) && !target.rgb16) {
        // The common case: one value into a 32-bit row; a whole run when its depth passed.
        uint32_t* out = reinterpret_cast<uint32_t*>(target.bits + size_t(y) * size_t(target.bytesPerLine));
        // Fills colour and depth in whole rows and updates the same counter and dirty range as
        // walkRun would. An empty run falls through to walkRun, which then writes nothing.
        if (depthPassed && setup.writeMask != 0 && x1 > x0) {
            std::fill(out + x0, out + x1, 0xFF000000u | rgb);
            if (target.depth && setup.zTest && setup.zWrite)
                std::fill(target.depth + size_t(y) * size_t(target.width) + x0,
                          target.depth + size_t(y) * size_t(target.width) + x1, z);
            *target.pixelsWritten += uint64_t(x1 - x0);
            target.noteDirty(x0, y, x1, y + 1);
            return;
        }
        walkRun(setup, target, x0, x1, y, z, depthPassed, [&](int x) { out[x] = 0xFF000000u | rgb; });
        return;
    }
    // Remembers the last destination and its result, so neighbours with equal destinations are
    // blended once. The pair starts out matched, with the result for destination 0, so a first
    // pixel that reads 0 needs no special case.
    uint32_t lastDest = 0, lastOut = writtenRGB(setup, rgb, alpha, 0);
    walkRun(setup, target, x0, x1, y, z, depthPassed, [&](int x) {
        const uint32_t d = target.readPixel(x, y);
        if (d != lastDest) {
            lastDest = d;
            lastOut = writtenRGB(setup, rgb, alpha, d);
        }
        target.writePixel(x, y, lastOut);
    });
}

}  // namespace Orvex::GPU::Soft
