// Texture objects: the size rule, lock paths and their failures, format fallbacks, the
// single-colour test and shared textures, the staging heap, row conversions, the mip filter and
// the pattern textures.
#include "gpu_test_support.h"

#include "gpu/soft/SoftAdapterConfig.h"
#include "gpu/soft/SoftTexture.h"
#include "gpu/texture/StagingHeap.h"
#include "gpu/texture/Texture.h"
#include "gpu/texture/TexturePatterns.h"
#include "gpu/texture/TextureRows.h"

#include <algorithm>
#include <cstring>

using namespace Orvex;
using namespace Orvex::GPU;

namespace {

// A shown widget made current for the test's lifetime.
struct Current
{
    // The constructor body makes the context current and the destructor body releases it before
    // this member is destroyed. A test declares Current ahead of its textures, so locals are
    // destroyed in reverse and the textures go first, while the context is still current.
    GpuTest::ShownWidget shown;
    explicit Current(int w = 16, int h = 16) : shown(w, h) { EXPECT_TRUE(shown.widget().MakeCurrent()); }
    ~Current() { shown.widget().DoneCurrent(); }
};

// Yields null when there is no device texture or it is of another class. Callers dereference the
// result without a check, so they call this only after an unlock or a pattern function has filled
// the texture.
const SoftTexture* softOf(const Texture& t) { return dynamic_cast<const SoftTexture*>(t.deviceTexture()); }

// Valid only for formats of four bytes per texel, since the column offset is x * 4. The bytes lie
// in memory as blue, green, red, alpha, so on a little-endian machine the value reads as
// 0xAARRGGBB.
uint32_t texel32(const Texture& t, int x, int y)
{
    const SoftTexture::Level& l = softOf(t)->level(0);
    uint32_t v;
    std::memcpy(&v, l.row(uint32_t(y)) + x * 4, 4);
    return v;
}

// rowBytes is the width in bytes of the texture's own format, not the pitch. Stepping by the pitch
// leaves any padding after a row untouched, and lock.rows makes the same helper work for rectangle
// locks.
void fill(TextureLock& lock, int rowBytes, uint8_t value)
{
    for (int y = 0; y < lock.rows; ++y)
        std::memset(lock.bits + size_t(y) * size_t(lock.pitch), value, size_t(rowBytes));
}

}  // namespace

TEST(Texture, SizesRoundDownToPowersOfTwoWithinTheLimit)
{
    GpuTest::resetGpuState();
    Current cur;
    Texture t;
    t.configure(100, 300, TextureL8, Texture::Clamp, false, 0, 0);
    EXPECT_EQ(t.width(), 64);
    EXPECT_EQ(t.height(), 256);
    EXPECT_EQ(t.levels(), 1);
    // The chain follows the longer side down to 1: 256, 128, 64, 32, 16, 8, 4, 2, 1 gives nine
    // levels, although the 64 side reaches 1 earlier.
    t.configure(100, 300, TextureL8, Texture::Clamp, true, 0, 0);
    EXPECT_EQ(t.levels(), 9);
    EXPECT_EQ(Texture::roundSize(1, 8192), 1);
    EXPECT_EQ(Texture::roundSize(9000, 4096), 4096);
    // Without a limit (no caps, or a maximum past the int range) the largest sizes still end.
    struct Case
    {
        int size, limit, want;
    };
    // A limit of 0 or -1 means no limit. The next power after 1 << 30 does not fit an int, so the
    // search has to stop there, and a negative size still gives 1.
    for (const Case& c : {Case{(1 << 30) + 1, 0, 1 << 30}, Case{2147483647, -1, 1 << 30}, Case{2147483647, 8192, 8192},
                          Case{-7, 0, 1}, Case{3, 2147483647, 2}})
        EXPECT_EQ(Texture::roundSize(c.size, c.limit), c.want) << c.size << " within " << c.limit;
}

TEST(Texture, LockFailuresAreReported)
{
    GpuTest::resetGpuState();
    Current cur;
    GpuTest::MessageCapture capture;
    Texture t;
    TextureLock lock;
    EXPECT_FALSE(t.lock(lock, false));
    EXPECT_TRUE(capture.contains(QStringLiteral("Texture not initialized")));
    t.configure(128, 128, TextureL8, Texture::Clamp, false, 0, 0);
    // Configuring alone creates no device texture, and a rectangle lock needs one to update. The
    // full lock and unlock below supply it.
    EXPECT_FALSE(t.lockRect(lock, IRect(0, 0, 16, 16), false));
    EXPECT_TRUE(capture.contains(QStringLiteral("Updated texture don't created")));
    ASSERT_TRUE(t.lock(lock, false));
    fill(lock, 128, 1);
    t.unlock(lock);
    // The right edge is one past the 128 width, the smallest overrun possible.
    EXPECT_FALSE(t.lockRect(lock, IRect(0, 0, 129, 64), false));
    EXPECT_TRUE(capture.contains(QStringLiteral("Invalid locked rectange")));
    // A rectangle lock of a direct texture writes into the surface at the rectangle.
    ASSERT_TRUE(t.lockRect(lock, IRect(8, 4, 12, 6), false));
    EXPECT_EQ(lock.direct, 1);
    fill(lock, 4, 200);
    t.unlock(lock);
    const SoftTexture::Level& l = softOf(t)->level(0);
    // The rectangle's right and bottom edges are exclusive: columns 8 to 11 of rows 4 and 5 become
    // 200, while row 6 and column 12 keep the 1 from the full fill.
    EXPECT_EQ(l.row(4)[8], 200);
    EXPECT_EQ(l.row(5)[11], 200);
    EXPECT_EQ(l.row(6)[8], 1);
    EXPECT_EQ(l.row(4)[12], 1);
}

TEST(Texture, SingleColourTexturesShareOneDeviceTexture)
{
    GpuTest::resetGpuState();
    Current cur;
    Texture a, b;
    for (Texture* t : {&a, &b}) {
        t->configure(128, 128, TextureL8, Texture::Clamp, false, 0, 0);
        TextureLock lock;
        // The second argument asks for the uniform test when the lock ends.
        ASSERT_TRUE(t->lock(lock, true));
        EXPECT_EQ(lock.direct, 0) << "the uniform test stages the pixels";
        fill(lock, 128, 77);
        t->unlock(lock);
    }
    ASSERT_TRUE(a.hasDeviceTexture());
    EXPECT_EQ(a.deviceTexture(), b.deviceTexture());
    EXPECT_EQ(a.sharing(), 1);
    EXPECT_EQ(cur.shown.context()->monotoneCache().size(), 1u);
    EXPECT_EQ(softOf(a)->level(0).row(100)[5], 77);
    // A transparent texture counts as -1 and shows the blank texture's key.
    Texture c;
    c.configure(128, 128, TextureA8, Texture::Clamp, false, 0, 0);
    TextureLock lock;
    ASSERT_TRUE(c.lock(lock, true));
    fill(lock, 128, 0);
    c.unlock(lock);
    EXPECT_EQ(c.sharing(), -1);
    EXPECT_LT(c.sharing(), 0) << "image modes skip it";
    // New content that is not uniform takes a device texture of its own again.
    ASSERT_TRUE(a.lock(lock, true));
    fill(lock, 128, 77);
    // One differing byte is enough to fail the uniform test. Only a leaves the shared texture; b
    // keeps it.
    lock.bits[5] = 78;
    a.unlock(lock);
    EXPECT_NE(a.deviceTexture(), b.deviceTexture());
    EXPECT_EQ(a.sharing(), Texture::kOwn);
}

TEST(Texture, UniformTestCodesAndKeys)
{
    struct Case
    {
        int format;
        std::vector<uint8_t> pixels;  // four pixels
        // 1 is a single visible colour, 0 is no match, -1 is one colour with zero alpha
        // throughout, and -2 is zero alpha throughout with differing colours. R5G6B5 gives 0 even
        // for equal pixels.
        int code;
        // For code 1 the key is the pixel widened to ARGB: A8L8 bytes 10 and 50 are luminance 0x0A
        // and alpha 0x32, hence 0x320A0A0A.
        uint32_t key;
    };
    const std::vector<Case> cases = {
        {TextureL8, {77, 77, 77, 77}, 1, 0xFF4D4D4Du},
        {TextureL8, {77, 77, 78, 77}, 0, 0},
        {TextureA8, {0, 0, 0, 0}, -1, 0u},
        {TextureA8, {9, 9, 9, 9}, 1, 0x09000000u},
        {TextureA8L8, {10, 50, 10, 50, 10, 50, 10, 50}, 1, 0x320A0A0Au},
        {TextureA8L8, {10, 0, 20, 0, 10, 0, 10, 0}, -2, 0x14140Au},
        {TextureA8L8, {10, 0, 10, 0, 10, 0, 10, 0}, -1, 0x0A0A0Au},
        {TextureA8L8, {10, 0, 10, 1, 10, 0, 10, 0}, 0, 0},
        {TextureA8R8G8B8, {1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4}, 1, 0x04030201u},
        {TextureA8R8G8B8, {1, 2, 3, 0, 5, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0}, -2, 0x00FFFFFFu},
        {TextureA8R8G8B8, {1, 2, 3, 0, 1, 2, 3, 9, 1, 2, 3, 0, 1, 2, 3, 0}, 0, 0},
        {TextureR5G6B5, {1, 2, 1, 2, 1, 2, 1, 2}, 0, 0},
    };
    for (const Case& c : cases) {
        // Preset to a value no case expects, so a key of 0 passes only if the function really
        // wrote it.
        uint32_t key = 0xDEADBEEF;
        EXPECT_EQ(testUniform(key, c.pixels.data(), ISize(2, 2), c.format), c.code) << "format " << c.format;
        if (c.code != 0) {
            EXPECT_EQ(key, c.key) << "format " << c.format;
        }
    }
}

TEST(Texture, MissingFormatsFallBackToWiderOnes)
{
    GpuTest::resetGpuState();
    // Narrowed before the context is created, so that L8, A8 and R5G6B5 all lack a device format
    // of their own here.
    softAdapterConfig().textureFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8};
    Current cur;
    Texture t;
    t.configure(8, 8, TextureL8, Texture::Clamp, false, 0, 0);
    TextureLock lock;
    ASSERT_TRUE(t.lock(lock, false));
    EXPECT_EQ(lock.deviceFormat, TextureA8R8G8B8);
    // The caller still writes the configured format, one byte per texel; the widening to 32 bits
    // happens by the time unlock returns. 77 is 0x4D, repeated in each colour channel with full
    // alpha.
    fill(lock, 8, 77);
    t.unlock(lock);
    EXPECT_EQ(softOf(t)->format(), D3DFMT_A8R8G8B8);
    EXPECT_EQ(texel32(t, 3, 3), 0xFF4D4D4Du);
    // A8 becomes white with its alpha; 16-bit formats have no conversion and show the blank texture.
    Texture a;
    a.configure(8, 8, TextureA8, Texture::Clamp, false, 0, 0);
    ASSERT_TRUE(a.lock(lock, false));
    fill(lock, 8, 60);
    a.unlock(lock);
    EXPECT_EQ(texel32(a, 0, 7), 0x3CFFFFFFu);
    GpuTest::MessageCapture capture;
    Texture r;
    r.configure(8, 8, TextureR5G6B5, Texture::Clamp, false, 0, 0);
    ASSERT_TRUE(r.lock(lock, false));
    fill(lock, 16, 0xFF);
    r.unlock(lock);
    EXPECT_TRUE(capture.contains(QStringLiteral("Convertion not found for texture format: 3")));
    // The failed conversion does not leave the texture empty: unlock falls back to the blank one,
    // whose texels read 0.
    EXPECT_EQ(r.sharing(), Texture::kBlank);
    EXPECT_EQ(texel32(r, 4, 4), 0u);
}

TEST(Texture, MipLevelsAreBoxFilteredHalves)
{
    GpuTest::resetGpuState();
    Current cur;
    Texture t;
    t.configure(4, 2, TextureL8, Texture::Clamp, true, Texture::LinearMip, 0);
    ASSERT_EQ(t.levels(), 3);
    TextureLock lock;
    ASSERT_TRUE(t.lock(lock, false));
    // The right half sums to 222, so its rounding term matters: 224 >> 2 is 56, where 222 >> 2
    // would be 55. The left half gives 142 >> 2 = 35.
    const uint8_t src[8] = {10, 20, 30, 41, 50, 60, 71, 80};
    for (int y = 0; y < 2; ++y)
        std::memcpy(lock.bits + y * lock.pitch, src + 4 * y, 4);
    t.unlock(lock);
    const SoftTexture* s = softOf(t);
    ASSERT_EQ(s->levelCount(), 3u);
    // (a + b + c + d + 2) >> 2, then pairs (a + b + 1) >> 1 once a side is 1.
    EXPECT_EQ(s->level(1).row(0)[0], (10 + 20 + 50 + 60 + 2) >> 2);
    EXPECT_EQ(s->level(1).row(0)[1], (30 + 41 + 71 + 80 + 2) >> 2);
    // Built from the already rounded level 1: (35 + 56 + 1) >> 1 = 46. Averaging the eight source
    // texels directly would give 45.
    EXPECT_EQ(s->level(2).row(0)[0], (((10 + 20 + 50 + 60 + 2) >> 2) + ((30 + 41 + 71 + 80 + 2) >> 2) + 1) >> 1);
}

TEST(Texture, RowConversionsFollowTheTable)
{
    // The threadsafe style runs the test again from its start in a child process, so the death
    // happens there and this process goes on.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case
    {
        int from, to;
        std::vector<uint8_t> in, out;
    };
    const std::vector<Case> cases = {
        {TextureA8, TextureA8L8, {7}, {255, 7}},
        {TextureL8, TextureA8L8, {7}, {7, 255}},
        {TextureX8R8G8B8, TextureA8R8G8B8, {1, 2, 3, 0}, {1, 2, 3, 255}},
        {TextureA8, TextureA8R8G8B8, {9}, {255, 255, 255, 9}},
        {TextureL8, TextureA8R8G8B8, {9}, {9, 9, 9, 255}},
        {TextureA8L8, TextureA8R8G8B8, {9, 4}, {9, 9, 9, 4}},
    };
    for (const Case& c : cases) {
        // 0xAA occurs in no expected output, so a byte the conversion skips shows up as a
        // mismatch.
        std::vector<uint8_t> out(c.out.size(), 0xAA);
        convertTextureRows(out.data(), c.to, int(out.size()), c.in.data(), ISize(1, 1), c.from);
        EXPECT_EQ(out, c.out) << c.from << " -> " << c.to;
    }
    uint8_t o[4], i[4] = {};
    EXPECT_DEATH(convertTextureRows(o, TextureA8, 1, i, ISize(1, 1), TextureA8R8G8B8),
                 "Unsupported convertion texture format \\(source: 7, destination: 0\\)");
}

TEST(Texture, StagingHeapReusesItsFourSlots)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    StagingHeap& heap = StagingHeap::instance();
    // The heap is one instance for the whole process, so every earlier lock must have given its
    // slot back.
    ASSERT_EQ(heap.slotsInUse(), 0);
    uint8_t* b[4];
    for (int i = 0; i < 4; ++i)
        b[i] = heap.allocate(size_t(1000 * (i + 1)));
    EXPECT_EQ(heap.slotsInUse(), 4);
    EXPECT_DEATH(heap.allocate(10), "Heap is full");
    heap.free(b[2]);
    // The other three slots are taken, and this one holds at least 3000 bytes. It is in use again
    // afterwards, so the loop below frees each pointer exactly once.
    EXPECT_EQ(heap.allocate(500), b[2]) << "a free slot large enough is reused without a new buffer";
    EXPECT_DEATH(heap.free(reinterpret_cast<uint8_t*>(&heap)), "Invalid heap pointer");
    for (uint8_t* p : b)
        heap.free(p);
    EXPECT_EQ(heap.slotsInUse(), 0);
    // The smallest free slot is replaced by a buffer of exactly the size asked for.
    size_t largest = 0;
    // Freed slots keep their buffers and capacities, so asking for one byte more than the largest
    // fits none of them and forces a replacement.
    for (int i = 0; i < StagingHeap::kSlots; ++i)
        largest = std::max(largest, heap.capacity(i));
    uint8_t* big = heap.allocate(largest + 1);
    int slot = -1;
    for (int i = 0; i < StagingHeap::kSlots; ++i)
        if (heap.buffer(i) == big)
            slot = i;
    ASSERT_GE(slot, 0);
    EXPECT_EQ(heap.capacity(slot), largest + 1);
    heap.free(big);
}

TEST(Texture, PatternTexturesHaveTheirCellsAndStripes)
{
    GpuTest::resetGpuState();
    Current cur;
    Texture checker, stripes;
    makeChecker(checker, 8, QColor(214, 214, 214), QColor(255, 255, 255));
    ASSERT_EQ(checker.width(), 256);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // The cell at the origin takes the second colour.
            const bool second = ((x / 8) + (y / 8)) % 2 == 0;
            ASSERT_EQ(texel32(checker, x, y), second ? 0xFFFFFFFFu : 0xFFD6D6D6u) << x << "," << y;
        }
    makeStripes(stripes, 4, Qt::white, Qt::black);
    // y - x is constant along a diagonal, and 255 keeps the sum from going negative. In row 0, x =
    // 3 gives 252 with bit 4 set, black; x = 4 gives 251 with it clear, white.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(texel32(stripes, x, y), ((y + 255 - x) & 4) ? 0xFF000000u : 0xFFFFFFFFu);
}

// Pattern sizes at the ends: below 2 one-texel cells, odd sizes their power of two below, and
// sizes up to INT_MAX the cap (128 for checker cells, 64 for stripes) without running past the
// int range while the power of two is found.
TEST(Texture, PatternSizesAtTheEndsTakeTheirCappedPowerOfTwo)
{
    struct Case
    {
        int size, cell, stripe;
    };
    const Case cases[] = {{-5, 1, 1},  {0, 1, 1},     {1, 1, 1},           {2, 2, 2},
                          {3, 2, 2},   {100, 64, 64}, {129, 128, 64},      {1 << 30, 128, 64},
                          {(1 << 30) + 1, 128, 64},   {2147483647, 128, 64}};
    GpuTest::resetGpuState();
    Current cur;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size);
        Texture checker, stripes;
        makeChecker(checker, c.size, QColor(214, 214, 214), QColor(255, 255, 255));
        makeStripes(stripes, c.size, Qt::white, Qt::black);
        // Mismatches are counted so that a bad size reports one failure instead of thousands.
        int wrong = 0;
        // The odd steps 3 and 5 share no factor with the power-of-two cells, so the samples do not
        // lock onto one position within a cell.
        for (int y = 0; y < 256; y += 3)
            for (int x = 0; x < 256; x += 5) {
                // For a power-of-two cell this bit test equals the parity of the cell indices.
                // With cell 64, x = 70 has the bit set and y = 3 does not, so the first colour is
                // expected.
                const bool second = ((x & c.cell) == 0) == ((y & c.cell) == 0);
                wrong += texel32(checker, x, y) != (second ? 0xFFFFFFFFu : 0xFFD6D6D6u);
                wrong += texel32(stripes, x, y) != (((y + 255 - x) & c.stripe) ? 0xFF000000u : 0xFFFFFFFFu);
            }
        EXPECT_EQ(wrong, 0);
    }
}
