// The software device on its own: coverage rules against a brute-force oracle, texel decoding
// against the formats' bit layouts, the image-tile span loop against the per-pixel pipeline, blend
// arithmetic, the pixel counter, and loss and reset keeping managed textures.
#include "gpu_test_support.h"

#include "gpu/soft/SoftAdapterConfig.h"
#include "gpu/soft/SoftTexture.h"
#include "gpu/soft/detail/SoftSpans.h"
#include "gpu/soft/detail/SoftTexels.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace Orvex;
using namespace Orvex::GPU;

namespace {

// Its address serves as the window handle for createDevice, so no widget has to exist.
int g_window = 0;

// A device of its own (no widget), pixel projection, one vertex buffer.
class Rig
{
public:
    // Each Rig starts from a reset GPU state and ends black, with vertex colours going straight to
    // the target. Tests change only the states they are about, and a new Rig per case or pass
    // keeps those changes from leaking into the next.
    explicit Rig(int w = 64, int h = 48, bool depth = true, D3DFORMAT back = D3DFMT_X8R8G8B8)
    {
        GpuTest::resetGpuState();
        system_ = createGraphicsSystem(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS pp;
        pp.BackBufferWidth = uint32_t(w);
        pp.BackBufferHeight = uint32_t(h);
        pp.BackBufferFormat = back;
        pp.EnableAutoDepthStencil = depth;
        pp.AutoDepthStencilFormat = depth ? D3DFMT_D24X8 : D3DFMT_UNKNOWN;
        IRenderDevice* d = nullptr;
        EXPECT_EQ(system_->createDevice(0, D3DDEVTYPE_HAL, &g_window, 0, pp, &d), D3D_OK);
        dev_ = static_cast<SoftRenderDevice*>(d);
        // Room for 4096 vertices of 32 bytes: x, y, z, the colour and two pairs of texture
        // coordinates, four bytes each. The same 32 is the stream's stride and the factor in
        // draw(), so a change to sViewVertex must reach all three.
        EXPECT_EQ(dev_->createVertexBuffer(4096 * 32, D3DUSAGE_DYNAMIC, kViewVertexFVF, D3DPOOL_MANAGED, &vb_), D3D_OK);
        D3DMATRIX proj;
        // Maps view pixels to clip space: with w = 64, x = 0 goes to -1, 32 to 0 and 64 to 1. The
        // y scale is negative because rows grow downwards while clip space grows upwards. The
        // offsets sit in row 3, as Direct3D multiplies row vectors.
        proj.m[0][0] = 2.0f / float(w);
        proj.m[1][1] = -2.0f / float(h);
        proj.m[3][0] = -1.0f;
        proj.m[3][1] = 1.0f;
        dev_->setTransform(D3DTS_PROJECTION, proj);
        // Test triangles wind either way, the random fans above all, so culling would drop some of
        // them.
        dev_->setRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev_->setRenderState(D3DRS_LIGHTING, 0);
        // The depth test stays off even when a depth buffer exists; the tests that draw a mask
        // turn it on themselves.
        dev_->setRenderState(D3DRS_ZENABLE, 0);
        dev_->setRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
        dev_->setRenderState(D3DRS_LASTPIXEL, 0);
        // With stage 0 disabled the vertex colour is the pixel's colour. Textured tests set the
        // stages again.
        dev_->setTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
        dev_->setTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        dev_->setFVF(kViewVertexFVF);
        dev_->setStreamSource(0, vb_, 0, 32);
        // Untouched pixels read 0 from at(), which the line and coverage tests rely on. This clear
        // also adds to the pixel counter, hence the resetCounters() calls before counting.
        dev_->clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    }
    // The stream and all eight texture stages are unbound before anything is released, so the
    // device keeps no binding to an object that goes away. The device then goes after its buffer,
    // and the system last.
    ~Rig()
    {
        dev_->setStreamSource(0, nullptr, 0, 0);
        for (uint32_t s = 0; s < 8; ++s)
            dev_->setTexture(s, nullptr);
        vb_->release();
        dev_->release();
        system_->release();
    }
    SoftRenderDevice& dev() { return *dev_; }
    // Writes the vertices to the start of the one buffer and draws them at once. The list must
    // hold at most 4096 vertices and enough for one primitive: the counts are unsigned, so n - 2
    // would wrap for a single vertex. A failed ASSERT leaves this method, not the test that called
    // it.
    void draw(D3DPRIMITIVETYPE type, const std::vector<sViewVertex>& v)
    {
        void* p = nullptr;
        ASSERT_EQ(vb_->lock(0, uint32_t(v.size() * 32), &p, D3DLOCK_DISCARD), D3D_OK);
        std::memcpy(p, v.data(), v.size() * 32);
        vb_->unlock();
        // Three vertices make 3 points, 1 separate line (the third is left over), 2 strip lines or
        // 1 triangle. Strips and fans gain a triangle with each vertex after the second, so the
        // four corners of a rectangle give 2.
        uint32_t prims = 0;
        const uint32_t n = uint32_t(v.size());
        switch (type) {
        case D3DPT_POINTLIST: prims = n; break;
        case D3DPT_LINELIST: prims = n / 2; break;
        case D3DPT_LINESTRIP: prims = n - 1; break;
        case D3DPT_TRIANGLELIST: prims = n / 3; break;
        default: prims = n - 2; break;
        }
        ASSERT_EQ(dev_->drawPrimitive(type, 0, prims), D3D_OK);
    }
    // The top byte is masked off, so expected values are plain RGB whatever the target holds as
    // alpha.
    QRgb at(int x, int y) const { return dev_->backBuffer().pixel(x, y) & 0xFFFFFFu; }

private:
    // All three are owned by the Rig and released in its destructor; dev() lends the device out,
    // so a reference to it must not outlive the Rig.
    IGraphicsSystem* system_ = nullptr;
    SoftRenderDevice* dev_ = nullptr;
    IVertexBuffer* vb_ = nullptr;
};

sViewVertex vtx(float x, float y, uint32_t c = 0xFFFFFFFFu, float u = 0, float v = 0)
{
    // Both texture stages get the same u and v. Tests whose pattern follows the view pixels build
    // their vertices themselves.
    return sViewVertex{x, y, 0.0f, c, u, v, u, v};
}

// Whether the pixel centre lies in the triangle by the top-left rule, in exact rationals of the
// 1/256 grid (an independent statement of the rule).
bool oracleCovers(double ax, double ay, double bx, double by, double cx, double cy, int px, int py)
{
    auto snap = [](double v) { return std::llround(v * 256.0); };
    long long x[3] = {snap(ax), snap(bx), snap(cx)}, y[3] = {snap(ay), snap(by), snap(cy)};
    // Twice the signed area. With y growing downwards a positive value means clockwise on the
    // screen; the swap below brings the other winding to that form, so one set of edge tests
    // serves both.
    long long area = (x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]);
    if (area == 0)
        return false;
    if (area < 0) {
        std::swap(x[1], x[2]);
        std::swap(y[1], y[2]);
    }
    // Pixel centres lie at whole coordinates here, without a half-pixel offset, as in Direct3D 9.
    const long long X = px * 256LL, Y = py * 256LL;
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        const long long dx = x[j] - x[i], dy = y[j] - y[i];
        // Positive on the inner side of the edge, zero on it. For (0, 0), (4, 0), (0, 4) the pixel
        // (2, 2) gives zero on the slanted edge, which is neither top nor left, so it is out; (0,
        // 0) gives zero on the top and left edges and is in.
        const long long e = dx * (Y - y[i]) - dy * (X - x[i]);
        // Going clockwise, a top edge is level and runs right, and a left edge runs up the screen.
        const bool top = dy == 0 && dx > 0, left = dy < 0;
        if (e < 0 || (e == 0 && !(top || left)))
            return false;
    }
    return true;
}

// The viewport's 16 x 16 checker of 8-pixel squares.
IDeviceTexture* checkerPattern(Rig& rig)
{
    IDeviceTexture* pattern = nullptr;
    EXPECT_EQ(rig.dev().createTexture(16, 16, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &pattern), D3D_OK);
    D3DLOCKED_RECT lr;
    EXPECT_EQ(pattern->lockRect(0, lr, nullptr, 0), D3D_OK);
    // Rows are found through the pitch in bytes, which may be more than 16 texels. Texel (0, 0) is
    // grey, (8, 0) white and (8, 8) grey again.
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * uint32_t(lr.Pitch))[x] =
                ((x / 8 + y / 8) % 2) ? 0xFFFFFFu : 0xD6D6D6u;
    pattern->unlockRect(0);
    // The caller owns the texture and has to release it before its Rig ends; finishPass does this
    // for the tests that use it.
    return pattern;
}

// What a pass of a comparison left (pixels written, colours, depths); its textures unbound and
// released.
struct PassResult
{
    uint64_t written = 0;
    QImage image;
    std::vector<float> depths;
};

PassResult finishPass(Rig& rig, IDeviceTexture* tex, IDeviceTexture* pattern)
{
    // The results are read before the textures go, and the image is a deep copy, because the Rig
    // is destroyed at the end of the pass. Both textures are released, so pattern must be a real
    // one even where it was not bound.
    PassResult r{rig.dev().pixelsWritten(), rig.dev().backBuffer().copy(), rig.dev().depthBuffer()};
    rig.dev().setTexture(0, nullptr);
    rig.dev().setTexture(1, nullptr);
    tex->release();
    pattern->release();
    return r;
}

// A tile of w x h texels, every third one half transparent, its blue byte x * xStep + y * yStep.
IDeviceTexture* thirdsTile(Rig& rig, uint32_t w, uint32_t h, uint32_t xStep, uint32_t yStep)
{
    IDeviceTexture* tex = nullptr;
    EXPECT_EQ(rig.dev().createTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
    D3DLOCKED_RECT lr;
    EXPECT_EQ(tex->lockRect(0, lr, nullptr, 0), D3D_OK);
    // The steps must keep x * xStep + y * yStep below 256, or the sum runs into green. The 16 x 8
    // tile with steps 16 and 1 reaches 247, the 8 x 4 one with 30 and 7 reaches 231, and no two
    // texels of either share a value, so a wrong texel shows up as a wrong colour.
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * uint32_t(lr.Pitch))[x] =
                ((x + y) % 3 ? 0xFF000000u : 0x80000000u) | (x * xStep + y * yStep);
    tex->unlockRect(0);
    return tex;
}

// The pattern on stage 0, stage 1's tile blended over it by its alpha (the base image's setup).
void setTileOverPattern(Rig& rig, IDeviceTexture* pattern)
{
    rig.dev().setTexture(0, pattern);
    rig.dev().setTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    rig.dev().setTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    rig.dev().setTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    rig.dev().setTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    // Colour is tile * a + pattern * (1 - a), with a from stage 1's own texture. An opaque texel
    // hides the pattern and a clear one leaves it as it is.
    rig.dev().setTextureStageState(1, D3DTSS_COLOROP, D3DTOP_BLENDTEXTUREALPHA);
    rig.dev().setTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    rig.dev().setTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    // Alpha is carried on from stage 0, so the tile's own alpha mixes the colours and goes no
    // further. The caller still has to bind the tile to stage 1.
    rig.dev().setTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    rig.dev().setTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
}

// The tile over the pattern (stage 1), or alone on stage 0 with its alpha (times half the texture
// factor's when modulated); returns the tile's stage.
uint32_t bindTile(Rig& rig, IDeviceTexture* tile, IDeviceTexture* pattern, bool modulated)
{
    // With a pattern the modulated flag has no effect; the texture factor counts only for a tile
    // alone.
    if (pattern) {
        setTileOverPattern(rig, pattern);
    } else {
        rig.dev().setTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        rig.dev().setTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        rig.dev().setTextureStageState(0, D3DTSS_ALPHAOP, modulated ? D3DTOP_MODULATE : D3DTOP_SELECTARG1);
        rig.dev().setTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        rig.dev().setTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
        // The factor's alpha is 0x80, so an opaque texel ends at about 128 of 255. Without
        // modulation, SELECTARG1 ignores both the second argument and this factor.
        rig.dev().setRenderState(D3DRS_TEXTUREFACTOR, 0x80FFFFFFu);
    }
    const uint32_t stage = pattern ? 1 : 0;
    rig.dev().setTexture(stage, tile);
    // Samplers are set per stage, so callers need to know where the tile went.
    return stage;
}

}  // namespace

TEST(SoftDevice, TrianglesFollowTheTopLeftRuleAndShareEdgesWithoutOverlap)
{
    Rig rig(40, 40);
    std::mt19937 rng(7);
    // The range goes 4 pixels past the 40 x 40 target on each side, so that clipped triangles are
    // tested too.
    std::uniform_real_distribution<double> coord(-4.0, 44.0);
    // Additive blending: a pixel covered twice would read 2 * step.
    rig.dev().setRenderState(D3DRS_ALPHABLENDENABLE, 1);
    rig.dev().setRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    rig.dev().setRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    for (int round = 0; round < 40; ++round) {
        rig.dev().clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        // A fan of triangles around a centre: inner edges are shared by two triangles. Half of the
        // rounds use integer and half-integer coordinates, where the rule decides.
        auto pick = [&] {
            // Odd rounds snap to halves: 12.3 becomes 24.6, rounds to 25 and gives 12.5. Pixel
            // centres then often fall exactly on an edge.
            const double v = coord(rng);
            return round % 2 ? std::round(v * 2) / 2 : v;
        };
        const double cx = pick(), cy = pick();
        std::vector<std::pair<double, double>> ring;
        for (int k = 0; k < 6; ++k)
            ring.emplace_back(pick(), pick());
        // The centre and six ring points make five triangles; the ring is not closed, which is why
        // the expected count also stops at k + 1 < 6. The points are random, so the triangles can
        // overlap and wind either way, and a pixel may rightly be covered several times.
        std::vector<sViewVertex> v;
        v.push_back(vtx(float(cx), float(cy), 0xFF101010u));
        for (auto& p : ring)
            v.push_back(vtx(float(p.first), float(p.second), 0xFF101010u));
        rig.draw(D3DPT_TRIANGLEFAN, v);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                int expected = 0;
                for (int k = 0; k + 1 < 6; ++k)
                    expected += oracleCovers(cx, cy, ring[k].first, ring[k].second, ring[k + 1].first,
                                             ring[k + 1].second, x, y);
                // Five layers of 0x10 give at most 0x50 in a channel, so the sum neither saturates
                // nor carries into the next channel, and the colour tells the exact number of
                // layers.
                ASSERT_EQ(rig.at(x, y), uint32_t(0x101010 * expected))
                    << "round " << round << " pixel " << x << "," << y;
            }
    }
}

// A vertex that is NaN, infinite or far past the target (what a caller's bad geometry makes) in
// every primitive type: the device writes no pixel outside the target and nothing past its memory
// (the sanitizer build also checks every float-to-int conversion on the way).
TEST(SoftDevice, NonFiniteAndFarVerticesStayInsideTheTarget)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const struct
    {
        const char* name;
        float x, y;
    } bad[] = {{"NaN", nan, 5}, {"NaN y", 5, nan}, {"infinite", inf, 5}, {"minus infinite", -inf, -inf},
               {"far", 3e9f, -3e9f}, {"float max", 3.4e38f, 10}};
    const D3DPRIMITIVETYPE types[] = {D3DPT_POINTLIST, D3DPT_LINELIST, D3DPT_LINESTRIP, D3DPT_TRIANGLELIST,
                                      D3DPT_TRIANGLESTRIP, D3DPT_TRIANGLEFAN};
    // The bad vertex comes first in the list, which makes it part of the first primitive of every
    // type, and the fan's centre.
    for (const auto& b : bad)
        for (D3DPRIMITIVETYPE type : types) {
            SCOPED_TRACE(testing::Message() << b.name << ", primitive type " << int(type));
            Rig rig(24, 16);
            // Drops the 24 x 16 pixels that the constructor's clear has counted; with them the
            // bound below would already be used up.
            rig.dev().resetCounters();
            const uint32_t red = 0xFFFF0000u;
            rig.draw(type, {vtx(b.x, b.y, red), vtx(20, 3, red), vtx(4, 12, red)});
            uint64_t written = rig.dev().pixelsWritten();
            // An upper bound only: which pixels such a primitive lights is left open.
            EXPECT_LE(written, 24u * 16u);
            if (type == D3DPT_POINTLIST)
                EXPECT_LE(written, 2u) << "only the two good points";
        }
}

TEST(SoftDevice, LinesLeaveOutTheirLastPixelUnlessAsked)
{
    struct Case
    {
        // The order of the end points matters: from 2 to 6 pixel 6 is left out, from 6 to 2 it is
        // pixel 2. A line without length lights nothing, as its first pixel is also its last.
        float x0, y0, x1, y1;
        bool lastPixel;
        std::vector<QPoint> lit;
    };
    const std::vector<Case> cases = {
        {2, 5, 6, 5, false, {{2, 5}, {3, 5}, {4, 5}, {5, 5}}},
        {2, 5, 6, 5, true, {{2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}}},
        {6, 5, 2, 5, false, {{6, 5}, {5, 5}, {4, 5}, {3, 5}}},
        {3, 1, 3, 4, false, {{3, 1}, {3, 2}, {3, 3}}},
        {1, 1, 4, 4, false, {{1, 1}, {2, 2}, {3, 3}}},
        {5, 5, 5, 5, false, {}},
    };
    for (const Case& c : cases) {
        Rig rig(10, 10);
        rig.dev().setRenderState(D3DRS_LASTPIXEL, c.lastPixel);
        rig.draw(D3DPT_LINELIST, {vtx(c.x0, c.y0), vtx(c.x1, c.y1)});
        // The number of lit pixels and the colour of each listed one together prove that no other
        // pixel is lit, so stray pixels need no list of their own.
        int lit = 0;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                lit += rig.at(x, y) != 0;
        EXPECT_EQ(lit, int(c.lit.size())) << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
        for (const QPoint& p : c.lit)
            EXPECT_EQ(rig.at(p.x(), p.y()), 0xFFFFFFu) << p.x() << "," << p.y();
    }
}

TEST(SoftDevice, ClosedLineStripDrawsEveryOutlinePixelOnce)
{
    Rig rig(20, 20);
    rig.dev().setRenderState(D3DRS_ALPHABLENDENABLE, 1);
    rig.dev().setRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    rig.dev().setRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    // With additive blending a pixel drawn twice would read 0x404040. Each segment leaves out its
    // end, which the next one draws as its start; the last leaves out (3, 4), drawn by the first.
    const uint32_t c = 0xFF202020u;
    rig.draw(D3DPT_LINESTRIP, {vtx(3, 4, c), vtx(12, 4, c), vtx(12, 15, c), vtx(3, 15, c), vtx(3, 4, c)});
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool onOutline = ((y == 4 || y == 15) && x >= 3 && x <= 12) || ((x == 3 || x == 12) && y >= 4 && y <= 15);
            EXPECT_EQ(rig.at(x, y), onOutline ? 0x202020u : 0u) << x << "," << y;
        }
}

TEST(SoftDevice, TexelsDecodeAsTheFormatsDefine)
{
    struct Case
    {
        D3DFORMAT format;
        // In memory order, the low byte of a 16-bit texel first.
        std::vector<uint8_t> bytes;
        uint32_t argb;
    };
    auto r5g6b5 = [](unsigned r, unsigned g, unsigned b) {
        const unsigned v = (r << 11) | (g << 5) | b;
        return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8)};
    };
    // Replicated high bits: 5-bit 21 (10101b) is 10101101b.
    const std::vector<Case> cases = {
        {D3DFMT_A8, {0x7F}, 0x7F000000u},
        {D3DFMT_L8, {0x4D}, 0xFF4D4D4Du},
        {D3DFMT_A8L8, {0x20, 0x90}, 0x90202020u},
        {D3DFMT_R5G6B5, r5g6b5(31, 0, 21), 0xFFFF00ADu},
        {D3DFMT_R5G6B5, r5g6b5(0, 63, 1), 0xFF00FF08u},
        {D3DFMT_A1R5G5B5, {0x00, 0xFC}, 0xFFFF0000u},
        {D3DFMT_A1R5G5B5, {0x1F, 0x00}, 0x000000FFu},
        {D3DFMT_A4R4G4B4, {0x21, 0x93}, 0x99332211u},
        {D3DFMT_X8R8G8B8, {1, 2, 3, 0}, 0xFF030201u},
        {D3DFMT_A8R8G8B8, {1, 2, 3, 4}, 0x04030201u},
    };
    // Narrow channels widen by repeating their high bits: A4R4G4B4 bytes 0x21, 0x93 are the word
    // 0x9321 and give 0x99332211. Channels a format lacks get fixed values: A8 has black colour,
    // L8 and X8R8G8B8 have alpha 255, even where the unused byte is 0. The single alpha bit gives
    // 0 or 255.
    for (const Case& c : cases)
        EXPECT_EQ(Soft::decodeTexel(c.format, c.bytes.data()), c.argb) << "format " << c.format;
}

TEST(SoftDevice, TileSpanLoopMatchesThePerPixelPipeline)
{
    std::mt19937 rng(11);
    struct Format
    {
        D3DFORMAT f;
        int bpp;
    };
    const Format formats[] = {{D3DFMT_X8R8G8B8, 4}, {D3DFMT_A8R8G8B8, 4}, {D3DFMT_L8, 1}};
    std::uniform_real_distribution<double> pos(-20.0, 90.0), size(3.0, 70.0);
    // The divisors make round a counter over 3 formats, 2 filters, 2 address modes and 2 setups,
    // 24 combinations, so 48 rounds see each of them twice with different rectangles.
    for (int round = 0; round < 48; ++round) {
        const Format fmt = formats[round % 3];
        const bool linear = (round / 3) % 2 == 1;
        const bool clamp = (round / 6) % 2 == 1;
        const bool overPattern = (round / 12) % 2 == 1;
        QImage images[2];
        uint64_t fast[2] = {};
        for (int pass = 0; pass < 2; ++pass) {
            Rig rig(80, 70);
            // Seeded by the round inside the pass, so both passes fill the tile with the same
            // bytes. A generator shared by the passes would give them different textures.
            std::mt19937 bytes{uint32_t(round)};
            IDeviceTexture* tex = nullptr;
            const uint32_t tw = 32, th = 16;
            ASSERT_EQ(rig.dev().createTexture(tw, th, 1, 0, fmt.f, D3DPOOL_MANAGED, &tex), D3D_OK);
            D3DLOCKED_RECT lr;
            ASSERT_EQ(tex->lockRect(0, lr, nullptr, 0), D3D_OK);
            for (uint32_t y = 0; y < th; ++y)
                for (uint32_t x = 0; x < tw * uint32_t(fmt.bpp); ++x)
                    static_cast<uint8_t*>(lr.pBits)[y * uint32_t(lr.Pitch) + x] = uint8_t(bytes());
            tex->unlockRect(0);
            IDeviceTexture* pattern = nullptr;
            ASSERT_EQ(rig.dev().createTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pattern), D3D_OK);
            // The format with alpha is drawn alone on stage 0 even in pattern rounds; X8R8G8B8 and
            // L8 go over the pattern.
            const uint32_t stage = overPattern && fmt.f != D3DFMT_A8R8G8B8 ? 1 : 0;
            if (stage == 1) {
                setTileOverPattern(rig, pattern);
            } else {
                rig.dev().setTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
                rig.dev().setTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
                rig.dev().setTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
                rig.dev().setTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
            }
            rig.dev().setTexture(stage, tex);
            rig.dev().setSamplerState(stage, D3DSAMP_MINFILTER, linear ? D3DTEXF_LINEAR : D3DTEXF_POINT);
            rig.dev().setSamplerState(stage, D3DSAMP_MAGFILTER, linear ? D3DTEXF_LINEAR : D3DTEXF_POINT);
            rig.dev().setSamplerState(stage, D3DSAMP_ADDRESSU, clamp ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP);
            rig.dev().setSamplerState(stage, D3DSAMP_ADDRESSV, clamp ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP);
            // Pass 0 may use the span loop, pass 1 must take the per-pixel pipeline; all else is
            // the same in both.
            rig.dev().setFastPathEnabled(pass == 0);
            // The same seed is used again after the passes to work out the rectangle, so the
            // numbers must be drawn in the same order there: x0, y0, width, height.
            std::mt19937 geo(uint32_t(round) * 31u);
            const float x0 = float(pos(geo)), y0 = float(pos(geo));
            const float x1 = x0 + float(size(geo)), y1 = y0 + float(size(geo));
            // u leaves 0 to 1 at both ends and v at the lower one, so wrapping and clamping give
            // different texels.
            const float u0 = -0.3f, u1 = 1.7f, v0 = 0.1f, v1 = 1.2f;
            // Corner order of image tiles: top left, top right, bottom left, bottom right.
            rig.draw(D3DPT_TRIANGLESTRIP, {vtx(x0, y0, 0xFFFFFFFFu, u0, v0), vtx(x1, y0, 0xFFFFFFFFu, u1, v0),
                                           vtx(x0, y1, 0xFFFFFFFFu, u0, v1), vtx(x1, y1, 0xFFFFFFFFu, u1, v1)});
            images[pass] = rig.dev().backBuffer().copy();
            fast[pass] = rig.dev().fastPathPixels();
            rig.dev().setTexture(0, nullptr);
            rig.dev().setTexture(1, nullptr);
            tex->release();
            pattern->release();
        }
        // Shows that pass 1 really took the other way; otherwise the images would compare the span
        // loop with itself.
        EXPECT_EQ(fast[1], 0u);
        std::mt19937 geo(uint32_t(round) * 31u);
        const double x0 = float(pos(geo)), y0 = float(pos(geo));
        const double x1 = x0 + float(size(geo)), y1 = y0 + float(size(geo));
        // The first column covered is ceil(x0) and the last is ceil(x1) - 1, since a left edge
        // takes its pixel and a right edge does not. A tile from -15.2 to -0.5 ends at ceil(-0.5)
        // = 0, has no column inside the target and must leave the fast counter at 0.
        const bool visible = std::min(std::ceil(x1), 80.0) > std::max(std::ceil(x0), 0.0) &&
                             std::min(std::ceil(y1), 70.0) > std::max(std::ceil(y0), 0.0);
        EXPECT_EQ(fast[0] > 0, visible) << "the span loop runs for every visible tile, round " << round;
        for (int y = 0; y < 70; ++y)
            for (int x = 0; x < 80; ++x)
                ASSERT_EQ(images[0].pixel(x, y), images[1].pixel(x, y))
                    << "round " << round << " format " << fmt.f << " linear " << linear << " clamp " << clamp
                    << " at " << x << "," << y;
    }
}

// Rectangles sampled by point (magnified tiles at a high zoom) are shaded by runs of one colour;
// every setup the viewport uses, and others, gives what the per-pixel pipeline gives: tiles
// with transparency over the pattern, blended images under the alpha test, texture factors,
// write masks, a depth mask drawn first and tested after, a 16-bit target, magnified and
// minified tiles, wrapped and clamped. The pixel counts agree too.
TEST(SoftDevice, PointSampledRectanglesMatchThePerPixelPipeline)
{
    std::uniform_real_distribution<double> pos(-20.0, 60.0), size(2.0, 90.0), coord(-1.5, 2.5);
    // Two choices each for pattern, blend, mask, factor and write mask, and three for target and
    // addressing, make 96 combinations, each seen once. Round 13 is a pattern with a mask and
    // clamping, without blending. The 16-bit target is always wrapped, as rgb16 and clamp come
    // from the same remainder.
    for (int round = 0; round < 96; ++round) {
        const bool overPattern = round % 2 == 1;
        const bool blend = (round / 2) % 2 == 1;
        const bool masked = (round / 4) % 2 == 1;
        const bool rgb16 = (round / 8) % 3 == 2;
        const bool clamp = (round / 8) % 3 == 1;
        const bool factor = (round / 24) % 2 == 1;
        const bool partialWrite = (round / 48) % 2 == 1;
        PassResult passes[2];
        for (int pass = 0; pass < 2; ++pass) {
            Rig rig(80, 70, true, rgb16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8);
            rig.dev().setFastPathEnabled(pass == 0);
            rig.dev().clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x336699u, 1.0f, 0);
            // One generator serves the mask and then the tile, so masked rounds place the tile by
            // later numbers. Both passes draw the same amount from it and stay in step.
            std::mt19937 geo(uint32_t(round) * 17u + 5u);
            // A depth mask of a few rectangles (nearer than the tile), colour writes off.
            if (masked) {
                rig.dev().setRenderState(D3DRS_ZENABLE, 1);
                rig.dev().setRenderState(D3DRS_ZWRITEENABLE, 1);
                rig.dev().setRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
                // Only depth is written: the mask must leave no colour, or it would show in the
                // image where the tile fails the test.
                rig.dev().setRenderState(D3DRS_COLORWRITEENABLE, 0);
                for (int k = 0; k < 3; ++k) {
                    const float x0 = float(pos(geo)), y0 = float(pos(geo));
                    const float x1 = x0 + float(size(geo)) / 2, y1 = y0 + float(size(geo)) / 2;
                    auto at = [](float x, float y) { return sViewVertex{x, y, 0.25f, 0u, 0, 0, 0, 0}; };
                    rig.draw(D3DPT_TRIANGLESTRIP, {at(x0, y0), at(x1, y0), at(x0, y1), at(x1, y1)});
                }
                rig.dev().setRenderState(D3DRS_COLORWRITEENABLE, 0xF);
                // Every third round lets the tile write its depth as well, so that the depth
                // buffers differ from the bare mask when they are compared.
                rig.dev().setRenderState(D3DRS_ZWRITEENABLE, round % 3 == 0 ? 1 : 0);
                // The tile at 0.5 passes where the mask put 0.25 and fails against the cleared
                // 1.0, so it appears inside the mask rectangles only.
                rig.dev().setRenderState(D3DRS_ZFUNC, D3DCMP_GREATER);
            }
            IDeviceTexture* tex = nullptr;
            // Widths 8 to 12 and heights 6 to 8 bring in sizes that are no power of two, where
            // wrapping cannot be done by masking bits.
            const uint32_t tw = 8 + uint32_t(round % 5), th = 6 + uint32_t(round % 3);
            ASSERT_EQ(rig.dev().createTexture(tw, th, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
            D3DLOCKED_RECT lr;
            ASSERT_EQ(tex->lockRect(0, lr, nullptr, 0), D3D_OK);
            std::mt19937 bytes{uint32_t(round)};
            for (uint32_t y = 0; y < th; ++y)
                for (uint32_t x = 0; x < tw; ++x) {
                    uint8_t* p = static_cast<uint8_t*>(lr.pBits) + y * uint32_t(lr.Pitch) + 4 * x;
                    const uint32_t r = bytes();
                    for (int c = 0; c < 3; ++c)
                        p[c] = uint8_t(r >> (8 * c));
                    // A quarter of the top byte's values become clear and a quarter opaque; the
                    // rest stay as they are: 70 leaves remainder 2 and remains alpha 70.
                    const uint32_t a = (r >> 24) % 4;  // clear, opaque and in between
                    p[3] = uint8_t(a == 0 ? 0 : a == 1 ? 255 : (r >> 24));
                }
            tex->unlockRect(0);
            IDeviceTexture* pattern = checkerPattern(rig);
            const uint32_t stage = bindTile(rig, tex, overPattern ? pattern : nullptr, factor);
            rig.dev().setSamplerState(stage, D3DSAMP_ADDRESSU, clamp ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP);
            rig.dev().setSamplerState(stage, D3DSAMP_ADDRESSV, clamp ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP);
            if (blend) {
                // The alpha test drops fully clear pixels before they are written, so they must be
                // missing from the pixel count of both paths too.
                rig.dev().setRenderState(D3DRS_ALPHATESTENABLE, 1);
                rig.dev().setRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
                rig.dev().setRenderState(D3DRS_ALPHAREF, 0);
                rig.dev().setRenderState(D3DRS_ALPHABLENDENABLE, 1);
                rig.dev().setRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
                rig.dev().setRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
            }
            // 0x5 lets red and blue through; green keeps what the target had.
            if (partialWrite)
                rig.dev().setRenderState(D3DRS_COLORWRITEENABLE, 0x5);
            // Leaves the clear and the mask out of the comparison, so the counts are those of the
            // tile alone.
            rig.dev().resetCounters();
            const float x0 = float(pos(geo)), y0 = float(pos(geo));
            const float x1 = x0 + float(size(geo)), y1 = y0 + float(size(geo));
            // The ends are drawn independently, so u0 may lie above u1 and the tile is then
            // mirrored.
            const float u0 = float(coord(geo)), u1 = float(coord(geo)), v0 = float(coord(geo)), v1 = float(coord(geo));
            // The pattern follows the view pixels, 16 to the texture, as the viewport lays it.
            auto corner = [&](float x, float y, float u, float v) {
                // The first pair of coordinates feeds stage 0 and the second stage 1. Without a
                // pattern the tile is on stage 0 and needs its own u, v in the first pair; with
                // one, the first pair is replaced by the view position.
                sViewVertex c{x, y, 0.5f, 0xFFFFFFFFu, u, v, u, v};
                if (overPattern) {
                    c.u0 = x / 16.0f;
                    c.v0 = y / 16.0f;
                }
                return c;
            };
            rig.draw(D3DPT_TRIANGLESTRIP,
                     {corner(x0, y0, u0, v0), corner(x1, y0, u1, v0), corner(x0, y1, u0, v1), corner(x1, y1, u1, v1)});
            passes[pass] = finishPass(rig, tex, pattern);
        }
        SCOPED_TRACE(testing::Message() << "round " << round << " pattern " << overPattern << " blend " << blend
                                        << " mask " << masked << " rgb16 " << rgb16 << " clamp " << clamp);
        EXPECT_EQ(passes[0].written, passes[1].written);
        // Depths are compared as a whole and without tolerance, so the runs must write exactly the
        // values that the per-pixel path does.
        EXPECT_TRUE(passes[0].depths == passes[1].depths);
        ASSERT_TRUE(passes[0].image == passes[1].image);
    }
}

// A tile magnified 64 times over the checker pattern (a view at 6400 %) makes its colours once
// per run of pixels on the same texels, not once per pixel: a view-wide frame costs little more
// than writing its pixels.
TEST(SoftDevice, MagnifiedTileMakesItsColoursOncePerRun)
{
    constexpr int w = 640, h = 400;
    for (const bool overPattern : {false, true}) {
        Rig rig(w, h);
        IDeviceTexture* tex = thirdsTile(rig, 16, 8, 16, 1);
        IDeviceTexture* pattern = checkerPattern(rig);
        bindTile(rig, tex, overPattern ? pattern : nullptr, false);
        if (!overPattern) {
            rig.dev().setRenderState(D3DRS_ALPHABLENDENABLE, 1);
            rig.dev().setRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            rig.dev().setRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        }
        rig.dev().resetCounters();
        auto corner = [&](float x, float y, float u, float v) {
            if (!overPattern)
                return sViewVertex{x, y, 0.5f, 0xFFFFFFFFu, u, v, u, v};
            return sViewVertex{x, y, 0.5f, 0xFFFFFFFFu, x / 16.0f, y / 16.0f, u, v};
        };
        // 10 x 6.25 texels of the tile on the view
        rig.draw(D3DPT_TRIANGLESTRIP, {corner(0, 0, 0, 0), corner(w, 0, w / 1024.0f, 0), corner(0, h, 0, h / 512.0f),
                                       corner(w, h, w / 1024.0f, h / 512.0f)});
        SCOPED_TRACE(overPattern);
        // No alpha test is set, so half transparent texels count as written too: all 256000
        // pixels.
        EXPECT_EQ(rig.dev().pixelsWritten(), uint64_t(w) * h);
        // The bound is 12800 colours. Over the pattern, one colour for each 8-pixel square would
        // be 80 a row and 32000 in 400 rows, so colours must also be reused between rows or runs.
        EXPECT_LT(rig.dev().stageColours(), uint64_t(w) * h / 20);  // per pixel: w * h
        rig.dev().setTexture(0, nullptr);
        rig.dev().setTexture(1, nullptr);
        tex->release();
        pattern->release();
    }
}

// A magnified tile over the checker pattern drawn through a partial frame's depth mask (rectangles
// apart on the same rows, one on the view's edge, one a pixel wide) under every depth function,
// in two nodes, after a clear of part of the mask and after a new mask rectangle: the runs, which look only at the pixels through
// the test (kept while the depth buffer stays), give the per-pixel path's colours, depths and
// counts.
TEST(SoftDevice, MaskedMagnifiedTileEqualsThePerPixelPath)
{
    constexpr int w = 300, h = 160;
    const IRect mask[] = {{10, 20, 60, 90}, {200, 40, 230, 150}, {280, 0, 300, 160}, {120, 70, 121, 71}};
    // The tile at 0.5 meets all three relations: nearer mask (0.0), equal mask (0.5) and the
    // cleared 1.0. Each function therefore passes a different set of pixels.
    const D3DCMPFUNC funcs[] = {D3DCMP_NEVER,   D3DCMP_LESS,     D3DCMP_EQUAL,        D3DCMP_LESSEQUAL,
                                D3DCMP_GREATER, D3DCMP_NOTEQUAL, D3DCMP_GREATEREQUAL, D3DCMP_ALWAYS};
    for (const D3DCMPFUNC func : funcs) {
        PassResult passes[2];
        for (int pass = 0; pass < 2; ++pass) {
            Rig rig(w, h);
            rig.dev().setFastPathEnabled(pass == 0);
            rig.dev().clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x336699u, 1.0f, 0);
            rig.dev().setRenderState(D3DRS_ZENABLE, 1);
            rig.dev().setRenderState(D3DRS_ZWRITEENABLE, 1);
            rig.dev().setRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
            rig.dev().setRenderState(D3DRS_COLORWRITEENABLE, 0);
            for (const IRect& r : mask) {
                // half of them at the tile's own depth
                const float z = &r - mask == 1 || &r - mask == 3 ? 0.5f : 0.0f;
                auto at = [z](int x, int y) { return sViewVertex{float(x), float(y), z, 0u, 0, 0, 0, 0}; };
                rig.draw(D3DPT_TRIANGLESTRIP, {at(r.left, r.top), at(r.right, r.top), at(r.left, r.bottom),
                                               at(r.right, r.bottom)});
            }
            rig.dev().setRenderState(D3DRS_COLORWRITEENABLE, 0xF);
            rig.dev().setRenderState(D3DRS_ZFUNC, func);
            // Under LESS the tile also writes depth. Where it passed, 1.0 becomes 0.5 and the next
            // draw fails there, so a kept test result would be wrong unless it follows the tile's
            // own writes.
            rig.dev().setRenderState(D3DRS_ZWRITEENABLE, func == D3DCMP_LESS ? 1 : 0);
            IDeviceTexture* tex = thirdsTile(rig, 8, 4, 30, 7);
            IDeviceTexture* pattern = checkerPattern(rig);
            bindTile(rig, tex, pattern, false);
            rig.dev().resetCounters();
            // 64 view pixels a texel; the depth between the mask's and the cleared one. Two nodes
            // side by side through the same mask, then the mask changed and the tile drawn again.
            auto tile = [&](float x0, float x1, float shift) {
                auto corner = [&](float x, float y) {
                    // The tile is 8 x 4 texels: 512 / 8 and 256 / 4 both give 64 pixels a texel.
                    // The shift moves the tile over the unchanged mask, 0.3 being 2.4 texels, so
                    // that kept pixels are paired with new texels.
                    return sViewVertex{x, y, 0.5f, 0xFFFFFFFFu, x / 16.0f, y / 16.0f, x / 512.0f + shift, y / 256.0f};
                };
                rig.draw(D3DPT_TRIANGLESTRIP, {corner(x0, 0), corner(x1, 0), corner(x0, h), corner(x1, h)});
            };
            // The nodes meet at column 150, inside a texel (150 / 64 is 2.3) and inside a checker
            // square, so a run has to end at the node's edge as well.
            tile(0, 150, 0);
            tile(150, w, 0);
            // Columns 0 to 99 go back to 1.0, which removes the first mask rectangle and leaves
            // the other three.
            const D3DRECT gone{0, 0, 100, h};
            rig.dev().clear(1, &gone, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
            tile(0, w, 0.3f);
            // The mask states come back for one more rectangle at depth 0; the colour mask, the
            // function and the depth write flag must all be restored before the tile is drawn
            // again.
            rig.dev().setRenderState(D3DRS_ZWRITEENABLE, 1);
            rig.dev().setRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
            rig.dev().setRenderState(D3DRS_COLORWRITEENABLE, 0);
            auto at = [](int x, int y) { return sViewVertex{float(x), float(y), 0.0f, 0u, 0, 0, 0, 0}; };
            rig.draw(D3DPT_TRIANGLESTRIP, {at(100, 100), at(180, 100), at(100, 140), at(180, 140)});
            rig.dev().setRenderState(D3DRS_COLORWRITEENABLE, 0xF);
            rig.dev().setRenderState(D3DRS_ZFUNC, func);
            rig.dev().setRenderState(D3DRS_ZWRITEENABLE, func == D3DCMP_LESS ? 1 : 0);
            tile(0, w, 0.6f);
            passes[pass] = finishPass(rig, tex, pattern);
        }
        SCOPED_TRACE(int(func));
        EXPECT_EQ(passes[0].written, passes[1].written);
        EXPECT_TRUE(passes[0].depths == passes[1].depths);
        EXPECT_TRUE(passes[0].image == passes[1].image);
        // The nodes write 50 * 70 and 20 * 160, the draw after the clear 20 * 160, and the last
        // one 20 * 160 plus the new 80 * 40: 16300 in all. Rectangles at the tile's own depth add
        // nothing, as 0.5 is not greater than 0.5. This fixed sum catches an error that both paths
        // share.
        if (func == D3DCMP_GREATER) {
            // the nearer rectangles; the one on the edge after the clear; with the new one
            EXPECT_EQ(passes[0].written, uint64_t(50 * 70 + 20 * 160 + 20 * 160 + 20 * 160 + 80 * 40));
        }
    }
}

TEST(SoftDevice, BlendFactorsFollowTheirFormulas)
{
    struct Case
    {
        D3DBLEND src, dst;
        uint32_t source;  // ARGB
        uint32_t dest;    // RGB
    };
    // Products are scaled by 255 and rounded to the nearest, so 255 keeps a value as it is.
    auto mul = [](unsigned a, unsigned b) { return unsigned(std::lround(double(a) * double(b) / 255.0)); };
    // Takes the factor, source channel, target channel and source alpha. Factors not listed give
    // 0, so a new case with another one needs its own line here.
    auto factor = [](D3DBLEND f, unsigned, unsigned d, unsigned a) -> unsigned {
        switch (f) {
        case D3DBLEND_ZERO: return 0;
        case D3DBLEND_ONE: return 255;
        case D3DBLEND_SRCALPHA: return a;
        case D3DBLEND_INVSRCALPHA: return 255 - a;
        case D3DBLEND_DESTCOLOR: return d;
        case D3DBLEND_INVDESTCOLOR: return 255 - d;
        default: return 0;
        }
    };
    const std::vector<Case> cases = {
        {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0x80FF4020u, 0x102030u},
        {D3DBLEND_DESTCOLOR, D3DBLEND_ONE, 0xFFFFFFFFu, 0x70A010u},
        {D3DBLEND_ZERO, D3DBLEND_DESTCOLOR, 0xFFFFFFFFu, 0x80C040u},
        {D3DBLEND_INVDESTCOLOR, D3DBLEND_ZERO, 0xFFFFFFFFu, 0x00FF33u},
        {D3DBLEND_ONE, D3DBLEND_ONE, 0xFF908070u, 0x909090u},
    };
    for (const Case& c : cases) {
        Rig rig(4, 4);
        rig.dev().clear(0, nullptr, D3DCLEAR_TARGET, c.dest, 1.0f, 0);
        rig.dev().setRenderState(D3DRS_ALPHABLENDENABLE, 1);
        rig.dev().setRenderState(D3DRS_SRCBLEND, c.src);
        rig.dev().setRenderState(D3DRS_DESTBLEND, c.dst);
        rig.draw(D3DPT_POINTLIST, {vtx(1, 1, c.source)});
        unsigned expected = 0;
        // Blue, green and red in turn. In the first case red is 255 * 128 / 255 = 128 plus 16 *
        // 127 / 255, rounded to 8, which gives 136.
        for (int s = 0; s <= 16; s += 8) {
            const unsigned sc = (c.source >> s) & 255, dc = (c.dest >> s) & 255, a = c.source >> 24;
            // Each product is rounded before the sum, and the sum is capped at 255: in the second
            // case green is 0xA0 twice, 320, and ends at 255.
            const unsigned v = std::min(255u, mul(sc, factor(c.src, sc, dc, a)) + mul(dc, factor(c.dst, sc, dc, a)));
            expected |= v << s;
        }
        EXPECT_EQ(rig.at(1, 1), expected) << "src " << c.src << " dst " << c.dst;
    }
}

TEST(SoftDevice, CountsThePixelsItWrites)
{
    Rig rig(30, 30);
    rig.dev().resetCounters();
    const D3DRECT r{2, 3, 12, 8};
    rig.dev().clear(1, &r, D3DCLEAR_TARGET, 0x123456, 1.0f, 0);
    // The right and bottom edges are left out: 10 columns by 5 rows.
    EXPECT_EQ(rig.dev().pixelsWritten(), 50u);
    rig.draw(D3DPT_TRIANGLESTRIP, {vtx(4.5f, 9.5f), vtx(9.5f, 9.5f), vtx(4.5f, 12.5f), vtx(9.5f, 12.5f)});
    // Columns 5 to 9 and rows 10 to 12 have their centres inside, 15 pixels. The pixels on the
    // diagonal between the two triangles count once.
    EXPECT_EQ(rig.dev().pixelsWritten(), 50u + 15u);
    // Nothing outside the viewport is written or counted.
    D3DVIEWPORT9 vp{0, 0, 5, 5, 0.0f, 1.0f};
    rig.dev().setViewport(vp);
    rig.dev().resetCounters();
    rig.dev().clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    // A clear without rectangles stops at the 5 x 5 viewport instead of filling the 30 x 30
    // target.
    EXPECT_EQ(rig.dev().pixelsWritten(), 25u);
}

TEST(SoftDevice, LossAndResetKeepManagedTextures)
{
    Rig rig(16, 16);
    SoftRenderDevice& d = rig.dev();
    IDeviceTexture* tex = nullptr;
    ASSERT_EQ(d.createTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(tex->lockRect(0, lr, nullptr, 0), D3D_OK);
    // Writes the 16 texels as one block, which needs a pitch of exactly 16 bytes for a row of
    // four. Each texel gets its own value, so a moved or lost one is noticed after the reset.
    for (int i = 0; i < 16; ++i)
        static_cast<uint32_t*>(lr.pBits)[i] = 0xFF000000u | uint32_t(i * 0x010203);
    tex->unlockRect(0);
    IVertexBuffer* dynamic = nullptr;
    // Exists to block the reset: default-pool objects must be gone before it, while the Rig's own
    // buffer is managed and may stay.
    ASSERT_EQ(d.createVertexBuffer(1024, D3DUSAGE_DYNAMIC, kViewVertexFVF, D3DPOOL_DEFAULT, &dynamic), D3D_OK);

    d.simulateLoss();
    EXPECT_EQ(d.testCooperativeLevel(), D3DERR_DEVICELOST);
    d.resetCounters();
    d.clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFF, 1.0f, 0);
    EXPECT_EQ(d.pixelsWritten(), 0u) << "a lost device draws nothing";
    D3DPRESENT_PARAMETERS pp = d.presentParameters();
    // While the loss lasts, reset itself reports the lost device; it cannot succeed before
    // endLoss().
    EXPECT_EQ(d.reset(pp), D3DERR_DEVICELOST);
    d.endLoss();
    // The device is back but not usable until a reset succeeds.
    EXPECT_EQ(d.testCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // The refused reset leaves the device as it was, so the same call works once the buffer is
    // released.
    EXPECT_EQ(d.reset(pp), D3DERR_INVALIDCALL) << "a default-pool buffer still lives";
    dynamic->release();
    EXPECT_EQ(d.reset(pp), D3D_OK);
    EXPECT_EQ(d.testCooperativeLevel(), D3D_OK);
    // The texture was neither released nor filled again, so its texels must come from the managed
    // copy.
    ASSERT_EQ(tex->lockRect(0, lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(static_cast<uint32_t*>(lr.pBits)[i], 0xFF000000u | uint32_t(i * 0x010203));
    tex->unlockRect(0);
    tex->release();
}

TEST(SoftDevice, ATextureBudgetRefusesTexturesPastItUntilOneIsReleased)
{
    Rig rig(8, 8);
    SoftRenderDevice& d = rig.dev();
    // Counted from the textures already alive, so the test does not depend on how many the device
    // starts with.
    d.setTextureBudget(d.liveTextures() + 2);
    IDeviceTexture* t[3] = {};
    ASSERT_EQ(d.createTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t[0]), D3D_OK);
    // Zero levels asks for the full mipmap chain, here 8, 4, 2 and 1. It still takes one place in
    // the budget, not four.
    ASSERT_EQ(d.createTexture(8, 8, 0, 0, D3DFMT_L8, D3DPOOL_MANAGED, &t[1]), D3D_OK);
    EXPECT_EQ(d.createTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t[2]), D3DERR_OUTOFVIDEOMEMORY);
    // A refused texture leaves a null pointer, so there is nothing to release.
    EXPECT_EQ(t[2], nullptr);
    // The place is free as soon as the last reference goes, and the same request then succeeds.
    t[0]->release();
    ASSERT_EQ(d.createTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t[2]), D3D_OK);
    // A negative budget lifts the limit: the next texture is the third alive, one more than was
    // allowed before.
    d.setTextureBudget(-1);
    IDeviceTexture* more = nullptr;
    EXPECT_EQ(d.createTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &more), D3D_OK);
    // t[0] was released above and must not be released again.
    for (IDeviceTexture* x : {t[1], t[2], more})
        x->release();
}

TEST(SoftDevice, LogsAStateItCannotHonourOnce)
{
    Rig rig(4, 4);
    // Starts after the Rig is built, so messages from its setup are not counted.
    GpuTest::MessageCapture capture;
    rig.dev().setRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    rig.dev().setRenderState(D3DRS_FILLMODE, D3DFILL_POINT);
    rig.dev().setRenderState(D3DRS_FOGENABLE, 0);
    rig.dev().setRenderState(D3DRS_ZFUNC, D3DCMP_GREATER);
    // State 8 is D3DRS_FILLMODE. Two unsupported values give one message, and the space after the
    // number keeps states such as 80 from matching.
    EXPECT_EQ(capture.count(QStringLiteral("render state 8 ")), 1);
    // The fog and depth function calls, which the device can honour, add no message.
    EXPECT_EQ(capture.messages().size(), 1);
}

TEST(SoftDevice, SpanRowsAgreeInTheirScalarAndSse2Forms)
{
    std::mt19937 rng(3);
    for (int round = 0; round < 200; ++round) {
        // Up to 130 texels and 97 columns, mostly no multiple of four, so the packed loop has to
        // finish its leftover columns correctly, down to a row of one.
        const int width = 1 + int(rng() % 130), count = 1 + int(rng() % 97);
        std::vector<uint32_t> r0(static_cast<size_t>(width)), r1(static_cast<size_t>(width));
        for (size_t i = 0; i < r0.size(); ++i) {
            r0[i] = rng();
            r1[i] = round % 5 == 0 ? 0xFF000000u : rng();
        }
        std::vector<Soft::Taps> taps(static_cast<size_t>(count));
        for (Soft::Taps& t : taps) {
            // Both taps must stay below width, as they index r0 and r1 directly.
            t.i0 = int(rng() % unsigned(width));
            // Neighbours mostly; the clamped edge and wrapped taps too.
            t.i1 = rng() % 4 == 0 ? int(rng() % unsigned(width)) : std::min(t.i0 + 1, width - 1);
            // Weights are in 256ths and end at 255, so the second tap never counts in full. Zero,
            // where the first tap alone counts, is made common on purpose, as is fy below.
            t.w = rng() % 4 == 0 ? 0u : rng() % 256;
        }
        std::vector<uint8_t> keep(static_cast<size_t>(count));
        for (uint8_t& k : keep)
            k = uint8_t(rng() % 3 != 0);
        const uint32_t fy = round % 7 == 0 ? 0u : rng() % 256;
        // A null mask stands for no mask; the other pass leaves out about a third of the columns.
        for (const uint8_t* mask : {static_cast<const uint8_t*>(nullptr), static_cast<const uint8_t*>(keep.data())}) {
            // Both rows start with the same filler, so a column that one form writes and the other
            // skips shows up as a difference.
            std::vector<uint32_t> a(static_cast<size_t>(count), 0x12345678u), b(static_cast<size_t>(count), 0x12345678u);
            const int na = Soft::linearRow32Scalar(a.data(), r0.data(), r1.data(), taps.data(), count, fy, mask);
            const int nb = Soft::linearRow32Sse2(b.data(), r0.data(), r1.data(), taps.data(), count, fy, mask);
            // The returned counts must agree as well as the pixels.
            ASSERT_EQ(na, nb);
            for (int i = 0; i < count; ++i)
                ASSERT_EQ(a[size_t(i)], b[size_t(i)]) << "round " << round << " column " << i << " taps " << taps[size_t(i)].i0
                                                      << "," << taps[size_t(i)].i1 << " w " << taps[size_t(i)].w << " fy " << fy;
        }
    }
    // The packed arithmetic against the formula per channel.
    for (int k = 0; k < 1000; ++k) {
        const uint32_t c[4] = {uint32_t(rng()), uint32_t(rng()), uint32_t(rng()), uint32_t(rng())};
        const uint32_t fx = rng() % 256, fy = rng() % 256;
        const uint32_t v = Soft::bilinearARGB(c[0], c[1], c[2], c[3], fx, fy);
        for (int s = 0; s < 32; s += 8) {
            auto ch = [&](int i) { return (c[i] >> s) & 255u; };
            // Adding 128 before the shift rounds to the nearest: 0 and 255 at fx = 128 give (32640
            // + 128) >> 8 = 128. Each row is rounded first and the mix of the two rows again;
            // rounding once at the end could differ by one.
            const uint32_t top = (ch(0) * (256 - fx) + ch(1) * fx + 128) >> 8;
            const uint32_t bottom = (ch(2) * (256 - fx) + ch(3) * fx + 128) >> 8;
            ASSERT_EQ((v >> s) & 255u, (top * (256 - fy) + bottom * fy + 128) >> 8);
        }
    }
}
