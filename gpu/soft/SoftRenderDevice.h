#pragma once
// SoftRenderDevice: the software device behind IRenderDevice. A fixed-function rasteriser over a
// QImage back buffer (X8R8G8B8 as QImage::Format_RGB32, or R5G6B5 as Format_RGB16), a float depth
// buffer and a stencil byte buffer; present() copies the area written since the last present from
// the back buffer into the front buffer (one persistent image the widget blits with QPainter, so
// what no draw touched stays right in both).
//
// Pipeline: vertices through world x view x projection and the viewport, snapped to 1/256 pixel;
// Direct3D 9's rules (pixel centres on integer coordinates, top-left fill rule, one-pixel lines
// that leave out their last pixel unless LASTPIXEL); per pixel scissor -> depth test -> stages ->
// alpha test -> depth write -> blend -> colour write mask. Textures are decoded as Direct3D 9
// samples them; the level of detail is chosen once per primitive. Axis-aligned quads whose stages
// reduce to one opaque texture (image tiles) take a specialised span loop with the same results.
//
// Render states are all stored. Honoured: Z enable, write and function; alpha test, function and
// reference; blend enable and factors (ONE, ZERO, SRCALPHA, INVSRCALPHA, DESTCOLOR,
// INVDESTCOLOR); colour write mask; scissor test; texture factor; last pixel; shade mode. A value
// the device cannot honour is logged once per state.
//
// Lost devices: simulateLoss() makes the device lost (draws do nothing, testCooperativeLevel says
// DEVICELOST); endLoss() lets it be reset (DEVICENOTRESET); reset() then fails with INVALIDCALL
// while any default-pool resource lives. Managed textures survive all of it.
//
// GUI thread only; no locks. Errors are result codes; nothing throws.

#include "gpu/device/GraphicsInterfaces.h"
#include "gpu/soft/SoftAdapterConfig.h"
#include "gpu/soft/detail/SoftObject.h"

#include <QImage>

#include <memory>
#include <set>
#include <vector>

namespace Orvex::GPU {

class SoftGraphicsSystem;
class SoftTexture;
class SoftVertexBuffer;

namespace Soft {
struct DrawContext;
struct DepthSpanCache;
}
class PendingSpans;

class SoftRenderDevice final : public Soft::SoftObject<IRenderDevice>
{
public:
    SoftRenderDevice(SoftGraphicsSystem* system, const sSoftAdapterConfig& config, const void* window,
                     uint32_t behaviourFlags, const D3DPRESENT_PARAMETERS& params);

    // ---- IRenderDevice
    GpuResult testCooperativeLevel() override;
    GpuResult reset(D3DPRESENT_PARAMETERS& params) override;
    GpuResult beginScene() override;
    GpuResult endScene() override;
    GpuResult present() override;
    GpuResult clear(uint32_t count, const D3DRECT* rects, uint32_t flags, uint32_t color, float z,
                    uint32_t stencil) override;
    GpuResult setViewport(const D3DVIEWPORT9& viewport) override;
    GpuResult getViewport(D3DVIEWPORT9& viewport) const override;
    GpuResult setTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX& matrix) override;
    GpuResult setRenderState(D3DRENDERSTATETYPE state, uint32_t value) override;
    GpuResult getRenderState(D3DRENDERSTATETYPE state, uint32_t& value) const override;
    GpuResult setTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t value) override;
    GpuResult getTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t& value) const override;
    GpuResult setSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t value) override;
    GpuResult getSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t& value) const override;
    GpuResult setTexture(uint32_t stage, IDeviceTexture* texture) override;
    GpuResult lightEnable(uint32_t index, bool enable) override;
    GpuResult setScissorRect(const IRect& rect) override;
    GpuResult createTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, D3DFORMAT format,
                            D3DPOOL pool, IDeviceTexture** texture) override;
    GpuResult createVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                                 IVertexBuffer** buffer) override;
    GpuResult setFVF(uint32_t fvf) override;
    GpuResult setStreamSource(uint32_t stream, IVertexBuffer* buffer, uint32_t offset, uint32_t stride) override;
    GpuResult drawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex, uint32_t primitiveCount) override;

    // ---- Test seams and counters
    void simulateLoss();
    void endLoss();
    const QImage& frontBuffer() const { return front_; }
    // What the last present copied into the front buffer (empty when nothing was written).
    IRect presentedRect() const { return presented_; }
    const QImage& backBuffer() const;
    // Empty without a depth buffer; row-major, back-buffer size.
    const std::vector<float>& depthBuffer() const;
    const std::vector<uint8_t>& stencilBuffer() const { return stencil_; }
    // Colour pixels written by clears and draws since the last resetCounters.
    uint64_t pixelsWritten() const;
    // Of those, the ones the image-tile span loop wrote.
    uint64_t fastPathPixels() const;
    // Colours the texture stages made (once a pixel on the per-pixel path; once a run of pixels
    // on the same texels in a rectangle sampled by point).
    uint64_t stageColours() const { return stageColours_; }
    // Image tiles wait as span jobs and run together (on the job pool's threads) before anything
    // else touches the buffers or textures; this runs the waiting ones now.
    void flushSpans() const;
    uint64_t drawCalls() const { return drawCalls_; }
    uint64_t presents() const { return presents_; }
    void resetCounters();
    // Off: every primitive takes the general per-pixel path (tests compare both).
    void setFastPathEnabled(bool enabled) { fastPathEnabled_ = enabled; }
    bool fastPathEnabled() const { return fastPathEnabled_; }
    uint32_t behaviourFlags() const { return behaviourFlags_; }
    const D3DPRESENT_PARAMETERS& presentParameters() const { return params_; }
    bool isLightEnabled(uint32_t index) const { return lights_.count(index) != 0; }
    const D3DMATRIX& transform(D3DTRANSFORMSTATETYPE state) const;
    IDeviceTexture* texture(uint32_t stage) const;
    int liveDefaultPoolResources() const { return defaultPoolResources_; }
    int liveTextures() const { return liveTextures_; }
    // The textureBudget of the adapter record, changed on a live device.
    void setTextureBudget(int textures) { config_.textureBudget = textures; }
    void textureCreated() { ++liveTextures_; }
    void textureDestroyed() { --liveTextures_; }
    bool inScene() const { return inScene_; }

    // Resources report their lives (default-pool ones block reset).
    void resourceCreated(D3DPOOL pool);
    void resourceDestroyed(D3DPOOL pool);

private:
    friend struct Soft::DrawContext;
    friend class PendingSpans;
    enum class Loss { None, Lost, NotReset };

    ~SoftRenderDevice() override;
    void createBuffers();
    void setDefaultStates();
    bool isUsable() const { return loss_ == Loss::None; }
    void noteWrite(int x0, int y0, int x1, int y1);
    void logIgnoredRenderState(D3DRENDERSTATETYPE state, uint32_t value);

    SoftGraphicsSystem* system_;
    sSoftAdapterConfig config_;
    const void* window_;
    uint32_t behaviourFlags_;
    D3DPRESENT_PARAMETERS params_;
    Loss loss_ = Loss::None;
    bool inScene_ = false;
    int defaultPoolResources_ = 0;
    int liveTextures_ = 0;

    QImage back_, front_;
    std::vector<float> depth_;
    std::vector<uint8_t> stencil_;
    std::unique_ptr<Soft::DepthSpanCache> depthSpans_;
    // Written area since the last present (what present copies).
    int dirtyX0_ = 0, dirtyY0_ = 0, dirtyX1_ = 0, dirtyY1_ = 0;
    IRect presented_;

    uint32_t renderStates_[D3DRS_COUNT] = {};
    uint32_t stageStates_[kMaxStages][D3DTSS_COUNT] = {};
    uint32_t samplerStates_[kMaxStages][D3DSAMP_COUNT] = {};
    IDeviceTexture* textures_[kMaxStages] = {};
    D3DMATRIX world_, view_, projection_, textureTransforms_[kMaxStages];
    D3DVIEWPORT9 viewport_;
    IRect scissor_;
    std::set<uint32_t> lights_;
    std::set<uint32_t> loggedStates_;
    uint32_t fvf_ = 0;
    SoftVertexBuffer* stream_ = nullptr;
    uint32_t streamOffset_ = 0, streamStride_ = 0;

    bool fastPathEnabled_ = true;
    std::unique_ptr<PendingSpans> spans_;
    uint64_t pixelsWritten_ = 0, fastPathPixels_ = 0, drawCalls_ = 0, presents_ = 0, stageColours_ = 0;
};

}  // namespace Orvex::GPU
