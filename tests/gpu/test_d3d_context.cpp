// The device context: creation and its failures, behaviour flags and presentation parameters,
// depth-stencil choice, the 16-bit screen, the vertex buffer's limits, the current-context stack,
// resizing, and loss and reset keeping managed textures.
#include "gpu_test_support.h"

#include "gpu/context/ContextStack.h"
#include "gpu/context/GraphicsSystem.h"
#include "gpu/soft/SoftAdapterConfig.h"
#include "gpu/soft/SoftVertexBuffer.h"
#include "gpu/texture/Texture.h"

#include <QApplication>

#include <functional>

using namespace Orvex;
using namespace Orvex::GPU;

namespace {

// A context of its own on a widget that is not shown.
struct Created
{
    // Declared before the context so that it is destroyed after it: the context holds a pointer to
    // this widget.
    GPUWidget widget;
    std::unique_ptr<D3D> context;
    bool ok = false;
    explicit Created(GPUFormat format = GPUFormat(), bool check = true)
    {
        widget.resize(32, 24);
        // Without this check the capabilities stay uninitialised after a reset, which is the state
        // one failure case needs.
        if (check)
            GPUCaps::CheckVideoCard(&widget);
        // A negative width is taken as a format left unset, which then gets the widget's size and
        // 32-bit colour.
        if (format.width < 0) {
            format.width = 32;
            format.height = 24;
            format.colorDepth = 32;
        }
        context = std::make_unique<D3D>(format, &widget);
        // The result is only stored, so tests that expect a failure can use this helper too.
        ok = context->Create();
    }
};

}  // namespace

TEST(D3DContext, CreationFailuresAreReportedWithTheirTexts)
{
    struct Case
    {
        const char* name;
        // Changes the adapter or the requested format to provoke one failure; it runs after the
        // reset and before the creation.
        std::function<void(sSoftAdapterConfig&, GPUFormat&)> setUp;
        bool check;
        QString text;
    };
    const std::vector<Case> cases = {
        {"capabilities not initialised", [](sSoftAdapterConfig&, GPUFormat&) {}, false,
         QStringLiteral("D3D::Create: D3D Extentions don't initialized")},
        {"no hardware rasterisation", [](sSoftAdapterConfig& c, GPUFormat&) { c.devCaps = 0; }, true,
         QStringLiteral("D3D::Create: HW rasterization is not found")},
        {"no depth-stencil format with stencil",
         [](sSoftAdapterConfig& c, GPUFormat& f) {
             // Neither format has stencil bits, so a request for 8 cannot be met. The expected
             // text shows the request as colour 32, depth 24 and stencil 8.
             c.depthFormats = {D3DFMT_D16, D3DFMT_D24X8};
             f.stencilBits = 8;
         },
         true, QStringLiteral("D3D::Create, Unsupported PixelFormat( [0] 32:24_8 )")},
        {"device creation refused", [](sSoftAdapterConfig& c, GPUFormat&) { c.createDeviceResult = D3DERR_OUTOFVIDEOMEMORY; },
         true, QStringLiteral("Can't D3D::CreateDevice\n[ 0x8876017c D3DERR_OUTOFVIDEOMEMORY ]")},
    };
    for (const Case& c : cases) {
        // The reset comes first because it restores the adapter configuration that setUp then
        // edits.
        GpuTest::resetGpuState();
        GPUFormat f;
        f.width = 32;
        f.height = 24;
        f.colorDepth = 32;
        c.setUp(softAdapterConfig(), f);
        // Installed before the creation, since the message is written while Create runs.
        GpuTest::MessageCapture capture;
        Created made(f, c.check);
        EXPECT_FALSE(made.ok) << c.name;
        EXPECT_EQ(made.context->device(), nullptr) << c.name;
        EXPECT_TRUE(capture.contains(c.text)) << c.name << ": " << capture.messages().join('|').toStdString();
    }
    // Without a window there is nothing to draw on.
    GpuTest::resetGpuState();
    QWidget w;
    // The capabilities are initialised here, so the null paint device is the only reason left for
    // the failure.
    GPUCaps::CheckVideoCard(&w);
    GpuTest::MessageCapture capture;
    D3D orphan(GPUFormat(), nullptr);
    EXPECT_FALSE(orphan.Create());
    EXPECT_TRUE(capture.contains(QStringLiteral("D3D::Create: Paint device cannot be null")));
}

TEST(D3DContext, BehaviourFlagsAndVertexBufferUsageFollowTheCaps)
{
    struct Case
    {
        // Device capabilities given to the adapter, then the creation flags and the vertex buffer
        // usage that must follow from them. The usage differs by 0x10 between software and
        // hardware vertex processing, and a pure device does not change it.
        uint32_t devCaps;
        uint32_t flags;
        uint32_t usage;
    };
    const Case cases[] = {
        {D3DDEVCAPS_HWRASTERIZATION, D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE, 0x218},
        {D3DDEVCAPS_HWRASTERIZATION | D3DDEVCAPS_HWTRANSFORMANDLIGHT,
         D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE, 0x208},
        {D3DDEVCAPS_HWRASTERIZATION | D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE,
         D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE | D3DCREATE_FPU_PRESERVE, 0x208},
    };
    for (const Case& c : cases) {
        GpuTest::resetGpuState();
        // Has to be set before Created, whose capability check and device creation read the
        // adapter.
        softAdapterConfig().devCaps = c.devCaps;
        Created made;
        ASSERT_TRUE(made.ok);
        EXPECT_EQ(made.context->behaviourFlags(), c.flags);
        const D3DPRESENT_PARAMETERS& pp = made.context->presentParameters();
        EXPECT_EQ(pp.SwapEffect, D3DSWAPEFFECT_COPY);
        EXPECT_EQ(pp.PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
        EXPECT_EQ(pp.BackBufferFormat, D3DFMT_X8R8G8B8);
        EXPECT_EQ(pp.AutoDepthStencilFormat, D3DFMT_D24X8);
        // The context is made current before the default state is applied, and the vertex buffer
        // is looked at after that. At the end the resources are released while the context is
        // still on the stack.
        pushContext(made.context.get());
        made.context->ApplyDefaultState(true);
        auto* vb = dynamic_cast<SoftVertexBuffer*>(made.context->vertexBuffer());
        ASSERT_NE(vb, nullptr);
        EXPECT_EQ(vb->usage(), c.usage);
        EXPECT_EQ(vb->length(), 131072u);
        EXPECT_EQ(vb->fvf(), 0x242u);
        made.context->ReleaseResources(false);
        popContext(made.context.get());
    }
}

TEST(D3DContext, DepthBufferIsLeftOutWhenNoFormatFitsWithoutStencil)
{
    GpuTest::resetGpuState();
    // The default request is 24 bits of depth without stencil, which D16 does not meet. Unlike the
    // stencil case above, creation then succeeds with no depth buffer at all.
    softAdapterConfig().depthFormats = {D3DFMT_D16};
    Created made;
    ASSERT_TRUE(made.ok);
    EXPECT_FALSE(made.context->presentParameters().EnableAutoDepthStencil);
    auto* soft = dynamic_cast<SoftRenderDevice*>(made.context->device());
    EXPECT_TRUE(soft->depthBuffer().empty());
}

TEST(D3DContext, SixteenBitScreenGivesR5G6B5AndASixteenBitDepthBuffer)
{
    GpuTest::resetGpuState();
    // Set before the widget exists, because its format and the message checked below come from
    // creating the device.
    softAdapterConfig().displayBits = 16;
    GpuTest::MessageCapture capture;
    GpuTest::ShownWidget shown(40, 30);
    ASSERT_TRUE(shown.widget().IsGPUValid());
    const GPUFormat& f = shown.widget().format();
    EXPECT_EQ(f.colorDepth, 16);
    EXPECT_EQ(f.redBits, 5);
    EXPECT_EQ(f.greenBits, 6);
    EXPECT_EQ(f.blueBits, 5);
    EXPECT_EQ(f.alphaBits, 0);
    const D3DPRESENT_PARAMETERS& pp = shown.context()->presentParameters();
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_R5G6B5);
    EXPECT_EQ(pp.AutoDepthStencilFormat, D3DFMT_D16);
    EXPECT_TRUE(capture.contains(QStringLiteral("Change Z-Buffer from 24 to 16 depth")));
    EXPECT_EQ(shown.device()->backBuffer().format(), QImage::Format_RGB16);
    // Colours are stored with 5, 6 and 5 bits.
    const QImage img = shown.draw([](GPUWidget&) {}, 0xFF0C0C0Cu);
    // 0x0C is 12. Five bits keep 12 >> 3 = 1, which expands to 8; six bits keep 12 >> 2 = 3, which
    // expands back to 12. So red and blue read 0x08 and green 0x0C.
    EXPECT_EQ(img.pixel(3, 3) & 0xFFFFFF, 0x080C08u);
}

TEST(D3DContext, VertexBufferDiscardsWhenFullAndRefusesLargeLocksThen)
{
    GpuTest::resetGpuState();
    Created made;
    ASSERT_TRUE(made.ok);
    D3D& c = *made.context;
    pushContext(&c);
    c.ApplyDefaultState(true);
    auto* vb = dynamic_cast<SoftVertexBuffer*>(c.vertexBuffer());
    // Brings a new vertex buffer to exactly the given number of used vertices, in draws of at most
    // 1000: 3500 takes three of 1000 and one of 500.
    auto fillTo = [&](uint32_t used) {
        c.ReleaseVertexBuffer();
        c.ApplyDefaultState(false);
        // The release drops the old buffer, so the pointer captured from outside has to be fetched
        // again after the state is re-applied.
        vb = dynamic_cast<SoftVertexBuffer*>(c.vertexBuffer());
        while (c.verticesInUse() < used) {
            const uint32_t n = std::min<uint32_t>(1000, used - c.verticesInUse());
            ASSERT_NE(c.LockVertices(n), nullptr);
            c.UnlockVertices();
            c.DrawVertices(D3DPT_POINTLIST, 0, n);
        }
        ASSERT_EQ(c.verticesInUse(), used);
    };
    fillTo(3500);
    // Read after the fill, so that only the next lock can add to it.
    const uint32_t discards = vb->discardLocks();
    // 3500 + 1024 = 4524 vertices do not fit behind the used ones, so the lock discards the
    // contents and starts over.
    sViewVertex* v = c.LockVertices(1024);
    ASSERT_NE(v, nullptr);
    c.UnlockVertices();
    EXPECT_EQ(vb->discardLocks(), discards + 1);
    c.DrawVertices(D3DPT_POINTLIST, 0, 1024);
    EXPECT_EQ(c.verticesInUse(), 1024u) << "the lock restarted at vertex 0";

    // The previous draw left 1024 vertices in use, so the buffer is filled again to make the next
    // lock overflow too.
    fillTo(3500);
    {
        GpuTest::MessageCapture capture;
        // One vertex more than the lock that succeeded above: when the buffer has to start over,
        // 1024 is the largest request accepted.
        EXPECT_EQ(c.LockVertices(1025), nullptr);
        EXPECT_TRUE(capture.contains(QStringLiteral("Too many locked vertices: 1025")));
    }
    fillTo(3071);
    // 3071 + 1025 = 4096 still fits, so no restart is needed and the limit of 1024 does not apply.
    EXPECT_NE(c.LockVertices(1025), nullptr);
    c.UnlockVertices();
    c.ReleaseResources(false);
    popContext(&c);
}

TEST(D3DContext, CurrentContextStackKeepsOneContextOnTop)
{
    GpuTest::resetGpuState();
    Created a, b;
    ASSERT_TRUE(a.ok && b.ok);
    pushContext(a.context.get());
    pushContext(b.context.get());
    // Pushing b replaced a at the top instead of stacking on it, so the size stays 1.
    EXPECT_EQ(contextStackSize(), 1);
    EXPECT_EQ(currentContext(), b.context.get());
    popContext(b.context.get());
    pushContext(a.context.get());
    pushContext(a.context.get());
    EXPECT_EQ(contextStackSize(), 1);
    // Pushing the context that is already on top raises its count and not the stack size, so it
    // takes two pops to remove it.
    EXPECT_EQ(currentContextCount(), 2u);
    popContext(a.context.get());
    // The first pop only lowers the count from 2 to 1.
    EXPECT_EQ(currentContext(), a.context.get());
    EXPECT_FALSE(popContext(b.context.get())) << "only the top is popped";
    popContext(a.context.get());
    EXPECT_EQ(contextStackSize(), 0);
}

TEST(D3DContext, ViewportStackRestoresViewportAndProjection)
{
    GpuTest::resetGpuState();
    Created made;
    ASSERT_TRUE(made.ok);
    D3D& c = *made.context;
    const D3DVIEWPORT9 a{0, 0, 32, 24, 0, 1}, b{4, 4, 10, 10, 0, 1};
    D3DMATRIX pa, pb;
    // Each matrix is changed in a different cell, so a mixed-up restore would show in the
    // comparison.
    pa.m[0][0] = 2.0f;
    pb.m[1][1] = 3.0f;
    c.SetViewport(a, pa);
    // Saves viewport a together with its projection; the later pop must bring back both.
    c.PushViewport();
    c.SetViewport(b, pb);
    EXPECT_TRUE(c.viewport() == b);
    c.PopViewport();
    EXPECT_TRUE(c.viewport() == a);
    EXPECT_TRUE(c.projection() == pa);
    c.PopViewport();  // empty stack: nothing
    EXPECT_TRUE(c.viewport() == a);
}

TEST(D3DContext, ResizingResetsOncePerSizeAndReappliesTheStates)
{
    GpuTest::resetGpuState();
    // before the widget: its destructor still reports a cleanup to the counters
    int vramCleanups = 0, fullCleanups = 0;
    bool forced = false;
    GpuTest::ShownWidget shown(50, 40);
    GPUWidget& w = shown.widget();
    // Handles the pending show and paint events and draws one frame, so the reset flags are 0 and
    // the counters connected next see only the resizes.
    QApplication::processEvents();
    w.RenderFrame();
    ASSERT_EQ(shown.context()->resetFlags(), 0u);
    // True asks for a cleanup of video memory only, false for a full one; a resize may cause only
    // the first kind.
    QObject::connect(&w, &GPUWidget::CleanupGPU, [&](bool onlyVRAM) { (onlyVRAM ? vramCleanups : fullCleanups)++; });
    QObject::connect(&w, &GPUWidget::TestPaintGPU, [&](bool force, int*, int*) { forced = force; });
    // The checks follow without running the event loop, so the reset and the repaint have to
    // happen inside this call.
    w.resize(70, 30);
    EXPECT_EQ(vramCleanups, 1);
    EXPECT_EQ(fullCleanups, 0);
    EXPECT_EQ(shown.device()->backBuffer().size(), QSize(70, 30));
    EXPECT_TRUE(forced) << "the frame after the reset repaints everything";
    EXPECT_EQ(shown.context()->resetFlags(), 0u) << "the frame re-applied the render states";
    w.resize(70, 30);
    EXPECT_EQ(vramCleanups, 1) << "the same size resets nothing";
}

TEST(D3DContext, LossSkipsFramesAndResetKeepsManagedTextures)
{
    GpuTest::resetGpuState();
    int tests = 0, vramCleanups = 0; // before the widget, whose destructor reports a cleanup
    GpuTest::ShownWidget shown(48, 32);
    GPUWidget& w = shown.widget();
    Texture texture;
    auto paint = [&](GPUWidget& g) {
        // A 32 x 16 quad with its corner at (4, 4), the same size as the texture, so one texel
        // covers one pixel.
        GPUPoint c[4] = {{4, 4}, {36, 4}, {36, 20}, {4, 20}};
        g.BeginPlainImage(1.0f, TextureA8R8G8B8);
        g.DrawImageTilePlainImage(c, GPUPoint{4, 4}, 32, 16, &texture);
        g.EndPlainImage();
    };
    // The texture is configured and filled while the context is current, then released again
    // before draw makes it current itself.
    ASSERT_TRUE(w.MakeCurrent());
    texture.configure(32, 16, TextureA8R8G8B8, Texture::Clamp, false, Texture::Point, Texture::Point);
    TextureLock lock;
    ASSERT_TRUE(texture.lock(lock, false));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            reinterpret_cast<uint32_t*>(lock.bits + y * lock.pitch)[x] = 0xFF000000u | uint32_t(x * 8 << 16) | uint32_t(y * 16);
    texture.unlock(lock);
    w.DoneCurrent();
    // Kept to compare after the reset: the same pointer means that the device texture was not
    // created anew.
    IDeviceTexture* deviceTexture = texture.deviceTexture();
    const QImage before = shown.draw(paint);

    // Connected only now, so the counters see the frames around the loss and nothing from the
    // setup.
    QObject::connect(&w, &GPUWidget::TestPaintGPU, [&](bool, int*, int*) { ++tests; });
    // Adds 1 for a cleanup of video memory only and 0 for a full one.
    QObject::connect(&w, &GPUWidget::CleanupGPU, [&](bool onlyVRAM) { vramCleanups += onlyVRAM; });
    shown.device()->simulateLoss();
    w.RenderFrame();
    EXPECT_EQ(tests, 0) << "a lost device skips the frame";
    // A lost device is not an invalid one: the widget keeps its context and waits for the reset.
    EXPECT_TRUE(w.IsGPUValid());
    shown.device()->endLoss();
    // One frame is enough for both steps: it resets the device, which cleans up video memory once,
    // and then paints.
    w.RenderFrame();
    EXPECT_EQ(vramCleanups, 1);
    EXPECT_EQ(tests, 1) << "the device was reset and drawing resumed";
    EXPECT_EQ(texture.deviceTexture(), deviceTexture) << "managed textures are not re-created";
    // The texture is not filled again, so the pixels can only come from the contents kept across
    // the reset.
    const QImage after = shown.draw(paint);
    EXPECT_EQ(before, after);
    // At the default offset of -0.5 texel (x, y) lands on pixel (4 + x, 4 + y).
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(after.pixel(4 + x, 4 + y) & 0xFFFFFF, uint32_t(x * 8 << 16) | uint32_t(y * 16)) << x << "," << y;
    // The loop checks only the quad; the golden also covers the background around it.
    EXPECT_TRUE(GpuTest::matchesGolden(after, QStringLiteral("loss_reset_managed_texture")));
}
