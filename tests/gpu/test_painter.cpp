// The painter on the software device: golden images at tolerance 0 for areas, stipples, contrast
// ink, clip masks, the seven image modes and long strips, each also checked against a formula
// written here; batch limits, state restoration and the device-capability fallbacks.
#include "gpu_test_support.h"

#include "gpu/soft/SoftAdapterConfig.h"
#include "gpu/soft/SoftVertexBuffer.h"
#include "gpu/texture/Texture.h"
#include "gpu/texture/TexturePatterns.h"

#include <cmath>
#include <cstring>
#include <functional>

using namespace Orvex;
using namespace Orvex::GPU;

namespace {

// Multiplies two 8-bit levels where 255 stands for one, rounding to nearest: 64 times 128 gives
// 32.1 and so 32. The expected pixels are compared exactly, so another rounding here would break
// the tests that use it.
unsigned mul255(unsigned a, unsigned b) { return unsigned(std::lround(double(a) * double(b) / 255.0)); }

// Reads the lowest byte alone, which gives the level only if the pixel's three channels are equal.
unsigned grey(QRgb p) { return p & 0xFF; }

// Drops the alpha byte, so that pixels compare directly with six-digit colour literals.
QRgb rgb(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFFu; }

// Clears each column x to the grey level of the function (a ramp to ink over).
void rampBackground(GPUWidget& g, int width, int height, const std::function<unsigned(int)>& level)
{
    for (int x = 0; x < width; ++x) {
        // The rectangle's right and bottom are exclusive, so it is one column wide. Clearing
        // through the device keeps the background independent of the painter's own drawing.
        const D3DRECT r{x, 0, x + 1, height};
        // Multiplying by 0x010101 copies the level into the three colour channels, which works for
        // levels up to 255: 0x42 becomes 0x424242.
        const unsigned v = level(x);
        g.currentContext()->device()->clear(1, &r, D3DCLEAR_TARGET, v * 0x010101u, 1.0f, 0);
    }
}

// Gives the grey level that contrast ink must leave over the level d, with or without
// destination-colour blending.
unsigned contrastInk(unsigned d, bool destColour)
{
    // Doubling with saturation and then squaring eight times pushes levels apart around the
    // middle. Level 130 doubles past 255, stays at 255 and ends as ink 0. Level 126 becomes 252,
    // which the squarings bring down to 12, so the ink is 243. The products are rounded at each
    // step, so a single power function would not give the same numbers.
    if (destColour) {
        d = std::min(255u, mul255(255, d) + mul255(d, 255));
        for (int i = 0; i < 8; ++i)
            d = mul255(d, d);
    }
    // Without destination colour d is still the background level, and the ink is its plain
    // inverse: 162 gives 93.
    return mul255(255, 255 - d);
}

// A 32 x 32 tile: red rising to the right, blue downwards, alpha by rows of 4 (0, 36, ... 252)
// with the last row fully opaque.
void fillTile(Texture& t)
{
    // Point filtering and clamping keep neighbouring texels from mixing, so a pixel can be
    // compared with exactly one texel.
    t.configure(32, 32, TextureA8R8G8B8, Texture::Clamp, false, Texture::Point, Texture::Point);
    TextureLock lock;
    // A failed ASSERT leaves only this function, not the test that called it.
    ASSERT_TRUE(t.lock(lock, false));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Row 9 falls in the third band and gets alpha 72. From row 28 the formula would give
            // 252, so those rows are set to 255 to have a fully opaque case.
            const uint32_t a = y >= 28 ? 255u : uint32_t(y / 4) * 36u;
            // Rows are stepped by the pitch in bytes, which may be larger than 32 texels of four
            // bytes.
            reinterpret_cast<uint32_t*>(lock.bits + y * lock.pitch)[x] =
                (a << 24) | (uint32_t(x * 8) << 16) | (0x40u << 8) | uint32_t(y * 8);
        }
    t.unlock(lock);
}

// Gives the texel that fillTile writes at this place. The two formulas must change together, or
// the image-mode tests compare against the wrong tile.
uint32_t tileTexel(int x, int y)
{
    const uint32_t a = y >= 28 ? 255u : uint32_t(y / 4) * 36u;
    return (a << 24) | (uint32_t(x * 8) << 16) | (0x40u << 8) | uint32_t(y * 8);
}

}  // namespace

TEST(Painter, AreaAtTheHalfPixelOffsetCoversExactlyItsRectangle)
{
    GpuTest::resetGpuState();
    GpuTest::ShownWidget w(48, 48);
    const QImage img = w.draw([](GPUWidget& g) {
        const GPUPoint c[4] = {{10, 20}, {31, 20}, {31, 41}, {10, 41}};
        g.DrawArea(c, Qt::red);
    });
    // The right and bottom edges belong to the outside: columns 10 to 30 and rows 20 to 40 are
    // red, 21 by 21 pixels.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x)
            ASSERT_EQ(rgb(img, x, y), (x >= 10 && x < 31 && y >= 20 && y < 41) ? 0xFF0000u : 0u) << x << "," << y;
    EXPECT_TRUE(GpuTest::matchesGolden(img, QStringLiteral("area_half_pixel")));
}

TEST(Painter, StipplesRepeatTheirBitsAlongTheLine)
{
    struct Case
    {
        // The low 16 bits are the dash bits, lowest first, and the bits above them say how many
        // texels each one lasts. 0x3000F lights four bits of three texels, so 12 of every 48.
        uint32_t pattern;
        const char* golden;
        // Takes a position already wrapped to the 256 texels of the stipple.
        std::function<bool(int texel)> lit;
    };
    const Case cases[] = {
        {0x1000F, "stipple_1000F", [](int t) { return t % 16 < 4; }},
        // Three texels per bit: a 48-texel cycle, cut short after 256 texels.
        {0x3000F, "stipple_3000F", [](int t) { return t % 48 < 12; }},
    };
    for (const Case& c : cases) {
        GpuTest::resetGpuState();
        GpuTest::ShownWidget w(300, 8);
        const QImage img = w.draw([&](GPUWidget& g) {
            const GPUPoint line[2] = {{0, 3}, {300, 3}};
            g.DrawLines(line, 2, false, Qt::white, c.pattern, 1.0f);
            // The same line with a joint at 150 must look like the unbroken one. For 0x1000F pixel
            // 150 is the seventh of its cycle and dark; a phase that started again at the joint
            // would light it.
            const GPUPoint strip[3] = {{0, 6}, {150, 6}, {300, 6}};
            g.DrawLines(strip, 3, true, Qt::white, c.pattern, 1.0f);
        });
        for (int x = 0; x < 300; ++x) {
            // The wrap at 256 shows with the 48-texel cycle. Five cycles end at 240, the sixth
            // lights 240 to 251, and after only four dark texels pixel 256 starts the pattern
            // afresh.
            const bool on = c.lit(x % 256);
            EXPECT_EQ(rgb(img, x, 3), on ? 0xFFFFFFu : 0u) << std::hex << c.pattern << std::dec << " x " << x;
            EXPECT_EQ(rgb(img, x, 6), on ? 0xFFFFFFu : 0u) << "strip " << std::hex << c.pattern << std::dec << " x " << x;
        }
        EXPECT_TRUE(GpuTest::matchesGolden(img, QLatin1String(c.golden)));
    }
    // The fill rule itself: repeat 0 counts as 1, above 16 as 16.
    uint32_t texels[256];
    // With a repeat of 0 each bit takes one texel, so bits 0 and 1 light texels 0 and 1 and texel
    // 2 is dark.
    D3D::fillStipple(texels, 256, 0x0003u);
    EXPECT_EQ(texels[0], 0xFFFFFFFFu);
    EXPECT_EQ(texels[2], 0u);
    // The repeat of 255 is cut to 16, so the single lit bit covers texels 0 to 15.
    D3D::fillStipple(texels, 256, 0xFF0001u);
    EXPECT_EQ(texels[15], 0xFFFFFFFFu);
    EXPECT_EQ(texels[16], 0u);
}

TEST(Painter, StippledLinesTakeTheirColour)
{
    struct Case
    {
        QColor colour;
        QRgb background;
        QRgb on;
    };
    // Black over white shows that the dash replaces the background rather than being added to it,
    // and the last colour has three different channels, so a swapped pair would show.
    const Case cases[] = {
        {Qt::black, 0xFFFFFFu, 0x000000u},
        {Qt::white, 0x000000u, 0xFFFFFFu},
        {QColor(255, 0, 0), 0x808080u, 0xFF0000u},
        {QColor(10, 200, 30), 0x000000u, 0x0AC81Eu},
    };
    for (const Case& c : cases) {
        GpuTest::resetGpuState();
        GpuTest::ShownWidget w(40, 4);
        const QImage img = w.draw(
            [&](GPUWidget& g) {
                const GPUPoint line[2] = {{0, 1}, {40, 1}};
                g.DrawLines(line, 2, false, c.colour, 0x1000F, 1.0f);
            },
            0xFF000000u | c.background);
        // The gaps must keep the background exactly, so the dark bits of the pattern may not paint
        // anything.
        for (int x = 0; x < 40; ++x)
            EXPECT_EQ(rgb(img, x, 1), x % 16 < 4 ? c.on : c.background) << c.colour.name().toStdString() << " " << x;
    }
}

TEST(Painter, SolidLinesDrawTheSameAtAnyWidthAndTextureOnlyWhenWide)
{
    GpuTest::resetGpuState();
    GpuTest::ShownWidget w(32, 32);
    const GPUPoint line[3] = {{2, 3}, {29, 17}, {5, 30}};
    const QImage thin = w.draw([&](GPUWidget& g) { g.DrawLines(line, 3, true, Qt::yellow, 0x1FFFF, 1.0f); });
    // This has to be checked before the wide line is drawn, since that line puts the pattern in
    // the cache.
    EXPECT_EQ(w.context()->stippleCache().count(0x1FFFF), 0u);
    const QImage wide = w.draw([&](GPUWidget& g) { g.DrawLines(line, 3, true, Qt::yellow, 0x1FFFF, 2.0f); });
    EXPECT_EQ(w.context()->stippleCache().count(0x1FFFF), 1u) << "a wide line goes through the stipple texture";
    EXPECT_EQ(thin, wide) << "and is still one pixel wide";
}

TEST(Painter, NothingToDrawChangesNoState)
{
    GpuTest::resetGpuState();
    GpuTest::ShownWidget w(16, 16);
    // The calls below go to the widget directly instead of through draw, so the context is made
    // current here and released at the end of the test.
    ASSERT_TRUE(w.widget().MakeCurrent());
    // Puts the device in the default state first, so that both snapshots are measured from a known
    // start.
    w.context()->ApplyDefaultState(true);
    SoftRenderDevice* d = w.device();
    // Takes a snapshot as one flat list: first the render states, each at the index of its own
    // number, then four settings for each of two texture stages, then whether each stage has a
    // texture. The test later relies on that order to index a render state directly.
    auto states = [&] {
        std::vector<uint32_t> v;
        for (uint32_t s = 0; s < D3DRS_COUNT; ++s) {
            // Starting from 0 gives a state that the call does not fill in the same value in both
            // snapshots.
            uint32_t x = 0;
            d->getRenderState(D3DRENDERSTATETYPE(s), x);
            v.push_back(x);
        }
        // A reset stage has no texture and disabled operations; its arguments may stay.
        for (uint32_t st = 0; st < 2; ++st)
            for (auto t : {D3DTSS_COLOROP, D3DTSS_ALPHAOP, D3DTSS_TEXCOORDINDEX, D3DTSS_TEXTURETRANSFORMFLAGS}) {
                uint32_t x = 0;
                d->getTextureStageState(st, t, x);
                v.push_back(x);
            }
        for (uint32_t st = 0; st < 2; ++st)
            v.push_back(d->texture(st) ? 1u : 0u);
        return v;
    };
    const std::vector<uint32_t> before = states();
    // Counting starts after the defaults are applied, so the draw calls counted come from the
    // painter calls below.
    d->resetCounters();
    const GPUPoint line[2] = {{1, 1}, {10, 10}};
    const GPUPoint quad[4] = {{1, 1}, {9, 1}, {9, 9}, {1, 9}};
    // Three ways to have nothing to draw: a pattern with no bits, a line colour with alpha 0 and
    // an area colour with alpha 0. Each must return before it touches the device.
    w.widget().DrawLines(line, 2, false, Qt::red, 0, 1.0f);
    w.widget().DrawLines(line, 2, false, QColor(255, 0, 0, 0), 0x1FFFF, 1.0f);
    w.widget().DrawArea(quad, QColor(0, 0, 0, 0));
    EXPECT_EQ(d->drawCalls(), 0u);
    EXPECT_EQ(states(), before);
    // Every operation restores what it changed.
    w.widget().DrawLines(line, 2, true, QColor(20, 40, 60, 100), 0x2F0F3, 3.0f);
    w.widget().DrawContrastLines(line, 2, false, 0x1000F);
    w.widget().DrawContrastDots(line, 2, 1.0f);
    w.widget().DrawArea(quad, QColor(1, 2, 3, 90));
    w.widget().DrawPie(line[0], quad, 4, QColor(9, 9, 9, 9));
    Texture stripes;
    makeStripes(stripes, 4, Qt::white, Qt::black);
    w.widget().DrawTexturedLines(line, 2, true, &stripes, Qt::red);
    // Guards the comparison that follows, which would also hold if none of these calls had drawn.
    EXPECT_GT(d->drawCalls(), 0u);
    std::vector<uint32_t> after = states();
    // The texture factor is the colour of the last call: it is set where a stage reads it.
    after[D3DRS_TEXTUREFACTOR] = before[D3DRS_TEXTUREFACTOR];
    EXPECT_EQ(after, before);
    w.widget().DoneCurrent();
}

TEST(Painter, ContrastInkIsBlackOverLightAndWhiteOverDark)
{
    for (bool destColour : {true, false}) {
        GpuTest::resetGpuState();
        // The capability is removed after the reset and before the widget is created, so that the
        // widget's device is set up without it and the fallback ink is used.
        if (!destColour)
            softAdapterConfig().destBlendCaps &= ~D3DPBLENDCAPS_DESTCOLOR;
        GpuTest::ShownWidget w(64, 12);
        // The levels run from 2 to 254 in steps of 4. The middle is crossed between column 31 at
        // 126 and column 32 at 130.
        auto level = [](int x) { return unsigned(x * 4 + 2); };
        const QImage img = w.draw([&](GPUWidget& g) {
            // The ramp has to be drawn before the ink, because the ink depends on what is already
            // in the target.
            rampBackground(g, 64, 12, level);
            const GPUPoint line[2] = {{0, 3}, {64, 3}};
            g.DrawContrastLines(line, 2, false, 0x1FFFF);
            // Dots of size 1 must cover one pixel each, so column 40 is inked while column 41
            // keeps its level of 166.
            const GPUPoint dots[3] = {{5, 8}, {40, 8}, {63, 8}};
            g.DrawContrastDots(dots, 3, 1.0f);
        });
        for (int x = 0; x < 64; ++x) {
            const unsigned expected = contrastInk(level(x), destColour);
            ASSERT_EQ(grey(img.pixel(x, 3)), expected) << "destcolour " << destColour << " x " << x;
            ASSERT_EQ(grey(img.pixel(x, 1)), level(x)) << "untouched";
        }
        EXPECT_EQ(grey(img.pixel(40, 8)), contrastInk(level(40), destColour));
        EXPECT_EQ(grey(img.pixel(41, 8)), level(41));
        if (destColour) {
            // These two levels are stated outright, so they do not depend on contrastInk: column
            // 20 has level 82 and column 50 has level 202.
            EXPECT_EQ(grey(img.pixel(20, 3)), 255u) << "dark parts get white ink";
            EXPECT_EQ(grey(img.pixel(50, 3)), 0u) << "light parts get black ink";
            EXPECT_TRUE(GpuTest::matchesGolden(img, QStringLiteral("contrast_ink")));
        }
    }
}

TEST(Painter, ClipMaskShowsDrawingInsideOrOutsideItsShapes)
{
    for (bool inside : {true, false}) {
        GpuTest::resetGpuState();
        GpuTest::ShownWidget w(40, 40);
        const QImage img = w.draw([&](GPUWidget& g) {
            // With 1 later drawing shows inside the shapes, with 0 outside them. The shapes go
            // between the begin and end calls, and the mask then applies until it is disabled.
            g.BeginClipMask(true, inside ? 1.0f : 0.0f);
            const GPUPoint a[4] = {{5, 5}, {20, 5}, {20, 25}, {5, 25}};
            g.DrawArea(a, Qt::black);
            // Areas and mask rectangles add to the same mask, so the expected region is the union
            // of both shapes.
            g.DrawMaskRects({IRect(25, 25, 35, 30)});
            g.EndClipMask();
            const GPUPoint all[4] = {{0, 0}, {40, 0}, {40, 40}, {0, 40}};
            g.DrawArea(all, Qt::red);
            // The green corner lies outside both shapes, so in the inside case it appears only if
            // the mask has really been switched off.
            g.DisableClipMask();
            const GPUPoint corner[4] = {{36, 0}, {40, 0}, {40, 4}, {36, 4}};
            g.DrawArea(corner, Qt::green);
        });
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                const bool inMask = (x >= 5 && x < 20 && y >= 5 && y < 25) || (x >= 25 && x < 35 && y >= 25 && y < 30);
                // One comparison serves both runs: a pixel is red when its being in the mask
                // matches the side that is shown.
                QRgb expected = inMask == inside ? 0xFF0000u : 0u;
                if (x >= 36 && y < 4)
                    expected = 0x00FF00u;
                ASSERT_EQ(rgb(img, x, y), expected) << (inside ? "inside " : "outside ") << x << "," << y;
            }
        EXPECT_TRUE(GpuTest::matchesGolden(img, inside ? QStringLiteral("clip_mask_inside")
                                                       : QStringLiteral("clip_mask_outside")));
    }
    // Without a depth buffer the mask changes nothing.
    GpuTest::resetGpuState();
    // With no depth format to choose from, the widget gets no depth buffer. The mask calls must
    // then do nothing rather than block the drawing that follows.
    softAdapterConfig().depthFormats = {};
    GpuTest::ShownWidget w(20, 20);
    const QImage img = w.draw([&](GPUWidget& g) {
        g.BeginClipMask(true, 1.0f);
        const GPUPoint a[4] = {{5, 5}, {8, 5}, {8, 8}, {5, 8}};
        g.DrawArea(a, Qt::black);
        g.EndClipMask();
        const GPUPoint all[4] = {{0, 0}, {20, 0}, {20, 20}, {0, 20}};
        g.DrawArea(all, Qt::red);
    });
    // Pixel 1,1 lies outside the shape, so a working mask would have kept the red away from it.
    EXPECT_EQ(rgb(img, 1, 1), 0xFF0000u);
}

TEST(Painter, MaskRectanglesGoInBatchesOf256)
{
    GpuTest::resetGpuState();
    GpuTest::ShownWidget w(32, 32);
    std::vector<IRect> rects;
    // Lays 300 single-pixel squares in rows of 30, which fills columns 0 to 29 of rows 0 to 9
    // without overlap.
    for (int i = 0; i < 300; ++i)
        rects.push_back(IRect(i % 30, i / 30, i % 30 + 1, i / 30 + 1));
    uint32_t locks = 0;
    uint64_t calls = 0;
    w.draw([&](GPUWidget& g) {
        auto* vb = dynamic_cast<SoftVertexBuffer*>(g.currentContext()->vertexBuffer());
        // Both kinds of lock are added up, because a batch may take either. The count is taken as
        // a difference, so locks made earlier do not matter.
        const uint32_t before = vb->discardLocks() + vb->noOverwriteLocks();
        w.device()->resetCounters();
        g.BeginClipMask(true, 1.0f);
        g.DrawMaskRects(rects);
        g.EndClipMask();
        // Both counts are read before the mask is disabled, so they cover only the mask's own
        // work.
        locks = vb->discardLocks() + vb->noOverwriteLocks() - before;
        calls = w.device()->drawCalls();
        g.DisableClipMask();
    });
    EXPECT_EQ(locks, 2u) << "256 and 44 rectangles";
    // Batching saves buffer locks, not draw calls: each rectangle is still drawn by a call of its
    // own.
    EXPECT_EQ(calls, 300u);
    // Reads the mask itself rather than its effect: depth is 0 where a rectangle was drawn and 1
    // elsewhere.
    const std::vector<float>& depth = w.device()->depthBuffer();
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(depth[size_t(y * 32 + x)], (x < 30 && y < 10) ? 0.0f : 1.0f) << x << "," << y;
}

TEST(Painter, LongStripsGoInBatchesThatShareTheirJoints)
{
    GpuTest::resetGpuState();
    GpuTest::ShownWidget w(100, 100);
    // A snake of 2,500 points: 50 rows of 50 points two pixels apart, rows two pixels apart.
    std::vector<GPUPoint> snake;
    // Odd rows run backwards, so each row starts right under the end of the one before. Row 0 ends
    // at 99,1 and row 1 starts at 99,3, which makes every segment two pixels long and parallel to
    // an axis.
    for (int r = 0; r < 50; ++r)
        for (int k = 0; k < 50; ++k)
            snake.push_back(GPUPoint{float(r % 2 ? 49 - k : k) * 2 + 1, float(r * 2 + 1)});
    uint64_t calls = 0;
    const QImage solid = w.draw([&](GPUWidget& g) {
        w.device()->resetCounters();
        g.DrawLines(snake.data(), int(snake.size()), true, Qt::white, 0x1FFFF, 1.0f);
        calls = w.device()->drawCalls();
    });
    // The total is 2,502 for 2,500 points, because the last vertex of a batch is repeated as the
    // first of the next, at two joints.
    EXPECT_EQ(calls, 3u) << "1,024 + 1,024 + 454 vertices";
    // Every pixel of the path is drawn: no joint is lost between batches.
    int lit = 0, pathLength = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            lit += rgb(solid, x, y) != 0;
    // Adding the two differences gives the length, since each segment changes only x or only y:
    // 2,499 segments of two pixels make 4,998.
    for (size_t i = 0; i + 1 < snake.size(); ++i)
        pathLength += int(std::fabs(snake[i + 1].x - snake[i].x) + std::fabs(snake[i + 1].y - snake[i].y));
    // The strip's very last point is not lit, so the number of lit pixels equals the length and
    // not one more. A segment lost between batches would make it smaller.
    EXPECT_EQ(lit, pathLength);
    const QImage stippled = w.draw([&](GPUWidget& g) {
        // Each bit lasts two texels here, so 8 of every 32 are lit.
        g.DrawLines(snake.data(), int(snake.size()), true, Qt::white, 0x2000F, 1.0f);
    });
    // The stipple phase runs on along the whole strip: the pixel at path length L is lit when
    // texel (L mod 256) is (cycle of 32, 8 on).
    double length = 0.0;
    int checked = 0;
    for (size_t i = 0; i + 1 < snake.size(); ++i) {
        const double seg = std::hypot(snake[i + 1].x - snake[i].x, snake[i + 1].y - snake[i].y);
        const int steps = int(seg);
        for (int s = 0; s < steps; ++s) {
            const double L = length + s;
            // The half moves the sample to the pixel's centre. At length 2,046, where the second
            // batch begins, the texel is 254, the 31st of its cycle and dark; a phase restarted
            // with the batch would light it.
            const int texel = int(std::floor(std::fmod(L + 0.5, 256.0)));
            const int x = int(snake[i].x + (snake[i + 1].x - snake[i].x) * s / seg);
            const int y = int(snake[i].y + (snake[i + 1].y - snake[i].y) * s / seg);
            ASSERT_EQ(rgb(stippled, x, y) != 0, texel % 32 < 8) << "L " << L << " at " << x << "," << y;
            ++checked;
        }
        // Adds the real segment length rather than the number of steps, so the phase stays correct
        // over the whole strip.
        length += seg;
    }
    // Shows that the loop visited the full path, so the checks above cannot pass by being skipped.
    EXPECT_EQ(checked, 4998);
    EXPECT_TRUE(GpuTest::matchesGolden(stippled, QStringLiteral("strip_2500_points")));
}

TEST(Painter, PieFanUsesAtMost1023RingPoints)
{
    GpuTest::resetGpuState();
    GpuTest::ShownWidget w(40, 40);
    std::vector<GPUPoint> ring;
    // The first 1,023 points sweep the upper half, the rest the lower half.
    for (int i = 0; i < 2000; ++i) {
        // Point 1,022 ends the first sweep at half a turn, and the remaining 977 points carry on
        // from there to a full turn. Since y grows downwards, subtracting the sine puts the first
        // sweep in the upper half.
        const double a = i < 1023 ? M_PI * i / 1022.0 : M_PI + M_PI * (i - 1023) / 976.0;
        ring.push_back(GPUPoint{float(20 + 15 * std::cos(a)), float(20 - 15 * std::sin(a))});
    }
    const QImage img = w.draw([&](GPUWidget& g) { g.DrawPie(GPUPoint{20, 20}, ring.data(), 2000, Qt::cyan); });
    EXPECT_EQ(rgb(img, 20, 10), 0x00FFFFu);
    // A fan using the whole ring would have coloured this pixel too.
    EXPECT_EQ(rgb(img, 20, 30), 0u) << "points past 1,023 are dropped";
}

TEST(Painter, TexturedLinesSlideWithTheAnimationTime)
{
    GpuTest::resetGpuState();
    GpuTest::ShownWidget w(260, 4);
    Texture stripes;
    auto drawAt = [&](uint64_t t) {
        return w.draw([&](GPUWidget& g) {
            // The texture is made inside the first draw, while the device is in use, and kept for
            // the second, so both images sample the same stripes.
            if (!stripes.hasDeviceTexture())
                makeStripes(stripes, 16, Qt::white, Qt::black);
            g.SetAnimationTime(t);
            const GPUPoint line[2] = {{0, 1}, {260, 1}};
            g.DrawTexturedLines(line, 2, false, &stripes, Qt::white);
        });
    };
    // The second image is drawn at time 15,000, which is three half widths or 384 texels. Over a
    // texture of 256 that is the same as a shift of 128, and being half the texture it looks alike
    // in either direction.
    const QImage t0 = drawAt(0), t5000 = drawAt(15000);
    int dark = 0;
    for (int x = 0; x < 120; ++x) {
        // Half a texture width (128 texels) every 5,000 units: u = x / 256 - 0.5.
        ASSERT_EQ(rgb(t5000, x, 1), rgb(t0, x + 128, 1)) << x;
        dark += rgb(t0, x, 1) == 0;
    }
    // A line of one colour would pass the shifted comparison as well, so enough dark pixels must
    // be seen to prove that there are stripes.
    EXPECT_GT(dark, 20);
    // Without line texturing the outline is drawn in solid contrast ink.
    GpuTest::resetGpuState();
    softAdapterConfig().lineCaps = 0;
    GpuTest::ShownWidget plain(20, 4);
    const QImage img = plain.draw([&](GPUWidget& g) {
        const GPUPoint line[2] = {{0, 1}, {20, 1}};
        // On this path no texture is needed. The expected white comes from the contrast with the
        // black background.
        g.DrawTexturedLines(line, 2, false, nullptr, Qt::white);
    });
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ(rgb(img, x, 1), 0xFFFFFFu) << "white ink over black, x " << x;
}

// ---------------------------------------------------------------- image modes

TEST(Painter, SevenImageModes)
{
    // Each mode is run in three steps, begin, tile and end, as the painter expects them. The pixel
    // function then computes the result from the tile's texel, independently of the golden image.
    struct Case
    {
        const char* golden;
        std::function<bool(GPUWidget&, const Texture*)> begin;
        std::function<void(GPUWidget&, const GPUPoint*, const GPUPoint&, int, int, const Texture*)> tile;
        std::function<void(GPUWidget&)> end;
        // Expected pixel from the tile texel and the background (checker pattern is 0xD6/0xFF).
        std::function<QRgb(uint32_t texel, QRgb background, QRgb checker)> pixel;
    };
    // Blends one colour over another with an alpha of 0 to 255, channel by channel from blue up to
    // red. Each product is rounded before the sum, and rounding only the total could differ by one
    // level.
    auto over = [](uint32_t top, uint32_t a, QRgb under) {
        QRgb out = 0;
        for (int s = 0; s <= 16; s += 8)
            out |= (std::min(255u, mul255((top >> s) & 255, a) + mul255((under >> s) & 255, 255 - a))) << s;
        return out;
    };
    const QColor mask(255, 0, 0, 128);
    const std::vector<Case> cases = {
        {"mode_image_over_pattern", [](GPUWidget& g, const Texture* p) { return g.BeginImageOverPattern(p); },
         [](GPUWidget& g, const GPUPoint* c, const GPUPoint& o, int uw, int uh, const Texture* t) {
             g.DrawImageTileImageOverPattern(c, o, uw, uh, t);
         },
         [](GPUWidget& g) { g.EndImageOverPattern(); },
         [&](uint32_t t, QRgb, QRgb checker) { return over(t & 0xFFFFFF, t >> 24, checker); }},
        {"mode_pattern_through_alpha",
         [](GPUWidget& g, const Texture* p) { return g.BeginPatternThroughAlpha(p, 1.0f); },
         [](GPUWidget& g, const GPUPoint* c, const GPUPoint& o, int uw, int uh, const Texture* t) {
             g.DrawImageTilePatternThroughAlpha(c, o, uw, uh, t);
         },
         [](GPUWidget& g) { g.EndPatternThroughAlpha(); },
         [&](uint32_t t, QRgb bg, QRgb checker) { return (t >> 24) ? over(checker, t >> 24, bg) : bg; }},
        {"mode_plain_image", [](GPUWidget& g, const Texture*) { return g.BeginPlainImage(0.5f, TextureA8R8G8B8); },
         [](GPUWidget& g, const GPUPoint* c, const GPUPoint& o, int uw, int uh, const Texture* t) {
             g.DrawImageTilePlainImage(c, o, uw, uh, t);
         },
         [](GPUWidget& g) { g.EndPlainImage(); },
         [&](uint32_t t, QRgb bg, QRgb) {
             // An opacity of 0.5 counts as 128 on the 8-bit scale and scales the texel's own
             // alpha: 72 becomes 36.
             const uint32_t a = mul255(t >> 24, 128);
             return a ? over(t & 0xFFFFFF, a, bg) : bg;
         }},
        {"mode_alpha_as_grey", [](GPUWidget& g, const Texture*) { return g.BeginAlphaAsGrey(); },
         [](GPUWidget& g, const GPUPoint* c, const GPUPoint& o, int uw, int uh, const Texture* t) {
             g.DrawImageTileAlphaAsGrey(c, o, uw, uh, t);
         },
         [](GPUWidget& g) { g.EndAlphaAsGrey(); }, [](uint32_t t, QRgb, QRgb) { return (t >> 24) * 0x010101u; }},
        {"mode_three_tone_mask", [](GPUWidget& g, const Texture*) { return g.BeginThreeToneMask(); },
         [](GPUWidget& g, const GPUPoint* c, const GPUPoint& o, int uw, int uh, const Texture* t) {
             g.DrawImageTileThreeToneMask(c, o, uw, uh, t);
         },
         [](GPUWidget& g) { g.EndThreeToneMask(); },
         [](uint32_t t, QRgb, QRgb) {
             // Only the two extremes keep a tone of their own. The tile has alpha 0 in its first
             // four rows and 255 in its last four, so all three tones appear.
             const uint32_t a = t >> 24;
             return a == 0 ? 0x000000u : a == 255 ? 0xFFFFFFu : 0x808080u;
         }},
        {"mode_colour_overlay_inverted",
         [&](GPUWidget& g, const Texture* p) { return g.BeginColourOverlay(p, mask, false); },
         [](GPUWidget& g, const GPUPoint* c, const GPUPoint& o, int uw, int uh, const Texture* t) {
             g.DrawImageTileColourOverlay(c, o, uw, uh, t);
         },
         [](GPUWidget& g) { g.EndColourOverlay(); },
         [&](uint32_t t, QRgb bg, QRgb) {
             // The overlay is strongest where the texel is transparent: alpha 0 gives 128 and
             // alpha 255 leaves the background untouched.
             const uint32_t a = mul255(255 - (t >> 24), 128);
             return a ? over(0xFF0000u, a, bg) : bg;
         }},
        {"mode_colour_overlay_direct",
         [&](GPUWidget& g, const Texture* p) { return g.BeginColourOverlay(p, QColor(0, 0, 255, 40), true); },
         [](GPUWidget& g, const GPUPoint* c, const GPUPoint& o, int uw, int uh, const Texture* t) {
             g.DrawImageTileColourOverlay(c, o, uw, uh, t);
         },
         [](GPUWidget& g) { g.EndColourOverlay(); },
         [&](uint32_t t, QRgb bg, QRgb) {
             const uint32_t a = mul255(t >> 24, 128);  // the colour made at least half opaque
             return a ? over(0x0000FFu, a, bg) : bg;
         }},
        {"mode_contrast_mask", [](GPUWidget& g, const Texture*) { return g.BeginContrastMask(); },
         [](GPUWidget& g, const GPUPoint* c, const GPUPoint& o, int uw, int uh, const Texture* t) {
             g.DrawImageTileContrastMask(c, o, uw, uh, t);
         },
         [](GPUWidget& g) { g.EndContrastMask(); }, nullptr},
    };
    for (const Case& c : cases) {
        GpuTest::resetGpuState();
        GpuTest::ShownWidget w(48, 48);
        Texture pattern, tile;
        const QRgb bg = 0x305070u;
        const QImage img = w.draw(
            [&](GPUWidget& g) {
                makeChecker(pattern, 8, QColor(214, 214, 214), QColor(255, 255, 255));
                fillTile(tile);
                // The quad and the tile are both 32 by 32, so each pixel shows exactly one texel.
                const GPUPoint q[4] = {{8, 8}, {40, 8}, {40, 40}, {8, 40}};
                // A failed ASSERT leaves only this lambda. It keeps the tile from being drawn in a
                // mode that did not begin.
                ASSERT_TRUE(c.begin(g, &pattern));
                c.tile(g, q, GPUPoint{8, 8}, 32, 32, &tile);
                c.end(g);
            },
            0xFF000000u | bg);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x) {
                // The pixels around the tile must keep the background, so a mode may not paint
                // beyond its quad.
                if (x < 8 || x >= 40 || y < 8 || y >= 40) {
                    ASSERT_EQ(rgb(img, x, y), bg) << c.golden << " outside the tile at " << x << "," << y;
                    continue;
                }
                // The contrast mask has no formula here, so inside the tile it is checked by the
                // golden image alone.
                if (!c.pixel)
                    continue;
                const int tx = x - 8, ty = y - 8;
                // Squares are 8 texels wide and white where the column and row squares are both
                // even or both odd. Texel 0,0 is white and texel 8,0 is 0xD6.
                const QRgb checker = ((tx & 8) == 0) == ((ty & 8) == 0) ? 0xFFFFFFu : 0xD6D6D6u;
                ASSERT_EQ(rgb(img, x, y), c.pixel(tileTexel(tx, ty), bg, checker)) << c.golden << " at " << x << "," << y;
            }
        EXPECT_TRUE(GpuTest::matchesGolden(img, QLatin1String(c.golden)));
    }
}

TEST(Painter, PlainImageOpacityUsesTexelAlphaOnlyWhereTheFormatHasIt)
{
    // The same bytes are drawn in both formats, so the difference in the result comes only from
    // whether the format has an alpha channel.
    for (int format : {TextureX8R8G8B8, TextureA8R8G8B8}) {
        GpuTest::resetGpuState();
        GpuTest::ShownWidget w(8, 8);
        Texture tile;
        const QImage img = w.draw(
            [&](GPUWidget& g) {
                tile.configure(8, 8, format, Texture::Clamp, false, 0, 0);
                TextureLock lock;
                ASSERT_TRUE(tile.lock(lock, false));
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x)
                        reinterpret_cast<uint32_t*>(lock.bits + y * lock.pitch)[x] = 0x40FF0000u;
                tile.unlock(lock);
                const GPUPoint q[4] = {{0, 0}, {8, 0}, {8, 8}, {0, 8}};
                ASSERT_TRUE(g.BeginPlainImage(0.5f, format));
                g.DrawImageTilePlainImage(q, GPUPoint{0, 0}, 8, 8, &tile);
                g.EndPlainImage();
            },
            0xFF0000FFu);
        // With alpha the texel's 0x40 is scaled by 128 to 32. Without it that byte is ignored and
        // the opacity alone gives 128.
        const unsigned a = format == TextureA8R8G8B8 ? mul255(0x40, 128) : 128u;
        // Red over blue puts the two shares in separate channels: 32 and 223 with texel alpha, 128
        // and 127 without.
        EXPECT_EQ(rgb(img, 3, 3), (mul255(255, a) << 16) | mul255(255, 255 - a)) << "format " << format;
    }
    // Nothing is drawn below an opacity of 1e-5.
    GpuTest::resetGpuState();
    GpuTest::ShownWidget w(8, 8);
    ASSERT_TRUE(w.widget().MakeCurrent());
    // A begin that returns false has started no mode, so no end call follows it.
    EXPECT_FALSE(w.widget().BeginPlainImage(0.000001f, TextureA8R8G8B8));
    EXPECT_FALSE(w.widget().BeginPatternThroughAlpha(nullptr, -1.0f));
    w.widget().DoneCurrent();
}

TEST(Painter, WithoutTheHalfPixelOffsetTilesAndAreasShift)
{
    GpuTest::resetGpuState();
    // The setting is written after the reset and before the widget is created, so that the widget
    // is set up without the half-pixel offset.
    GpuTest::settings().setValue(QStringLiteral("WorkSpace/Viewport/brushError"), 0.0);
    GpuTest::ShownWidget w(16, 16);
    Texture tile;
    const QImage img = w.draw([&](GPUWidget& g) {
        tile.configure(4, 4, TextureL8, Texture::Clamp, false, 0, 0);
        TextureLock lock;
        ASSERT_TRUE(tile.lock(lock, false));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                lock.bits[y * lock.pitch + x] = uint8_t(40 * (x + 1));
        tile.unlock(lock);
        const GPUPoint q[4] = {{4, 4}, {8, 4}, {8, 8}, {4, 8}};
        g.BeginPlainImage(1.0f, TextureL8);
        g.DrawImageTilePlainImage(q, GPUPoint{4, 4}, 4, 4, &tile);
        g.EndPlainImage();
    });
    // Pixel centres sit on texel edges: each pixel takes the texel to its left (clamped at 0).
    EXPECT_EQ(grey(img.pixel(4, 5)), 40u);
    // Pixels 4 and 5 both show the first texel, one by clamping and one by the shift, and the last
    // level, 160, does not appear.
    EXPECT_EQ(grey(img.pixel(5, 5)), 40u);
    EXPECT_EQ(grey(img.pixel(6, 5)), 80u);
    EXPECT_EQ(grey(img.pixel(7, 5)), 120u);
    // The quad still ends at column 8: the texels move inside it, but its covered pixels do not.
    EXPECT_EQ(grey(img.pixel(8, 5)), 0u);
}
