#pragma once
// D3D: the device context of one shown GPUWidget. It owns the device on the widget (presentation
// parameters, reset after resizing or loss), applies the default render states, keeps the
// viewport and projection with a stack for nesting, binds textures with a sampler-state cache,
// owns the stipple and single-colour texture caches, and the one dynamic vertex buffer through
// which every primitive of the painter goes (4,096 vertices; locks append with NOOVERWRITE and
// restart with DISCARD; at most 1,024 vertices per lock once the buffer is full).
//
// The widget makes the context current (ContextStack.h) before any drawing; everything here runs
// on the GUI thread. Failures are reported through GPUCaps::ReportError or logged on "lib.dv";
// unknown primitive types and texture format codes are fatal programming errors.

#include "gpu/context/GPUCaps.h"
#include "gpu/context/GPUFormat.h"
#include "gpu/device/GraphicsInterfaces.h"
#include "gpu/texture/MonotoneCache.h"

#include <map>
#include <vector>

namespace Orvex::GPU {

class GPUWidget;
class Texture;
struct TextureLock;

class D3D
{
public:
    static constexpr uint32_t kVertexCount = 4096;
    static constexpr uint32_t kMaxLock = 1024;
    static constexpr uint32_t kVertexBufferBytes = kVertexCount * 32;  // 131,072

    D3D(const GPUFormat& format, GPUWidget* widget);
    ~D3D();
    D3D(const D3D&) = delete;
    D3D& operator=(const D3D&) = delete;

    bool Create();
    void ChangeBackBufferSize(const GPUFormat& format);
    void DoCurrentContext();
    bool BeginScene();
    void EndScene(bool present);

    void SetViewport(const D3DVIEWPORT9& viewport, const D3DMATRIX& projection);
    void PushViewport();
    void PopViewport();
    const D3DVIEWPORT9& viewport() const { return viewport_; }
    const D3DMATRIX& projection() const { return projection_; }

    // Releases the vertex buffer; without onlyVRAM also the single-colour textures and the stipple
    // textures (their patterns are kept for the next default state).
    void ReleaseResources(bool onlyVRAM);
    // The full default state (vertex buffer first); rebuildStipples re-makes the stipple textures.
    void ApplyDefaultState(bool rebuildStipples);

    // The 256 x 1 texture of a stipple pattern, made and filled on first request.
    Texture* StippleTexture(uint32_t pattern);
    // Fill rule of stipple textures: bit j of the pattern (from bit 0, then again) gives r texels
    // (r = bits 16-23, 0 counting as 1, at most 16), opaque white when set, transparent when clear.
    static void fillStipple(uint32_t* texels, int width, uint32_t pattern);

    // ---- Vertex buffer
    sViewVertex* LockVertices(uint32_t n);
    void UnlockVertices();
    // first: index within the last locked range.
    void DrawVertices(D3DPRIMITIVETYPE type, uint32_t first, uint32_t n);
    void ReleaseVertexBuffer();
    static uint32_t primitiveCount(D3DPRIMITIVETYPE type, uint32_t vertices);

    // ---- Textures on the device
    // Binds the texture's device texture and its sampler modes; nothing without a device texture.
    void BindTexture(const Texture* texture, uint32_t stage);
    void UnbindTexture(uint32_t stage);
    // A managed texture of the shape (null and "Couldn't create texture\n" logged on failure).
    IDeviceTexture* CreateDeviceTexture(int width, int height, int levels, int format);
    // Sampler states of stages 0 .. 3 are sent only when they differ from the cache.
    void SetSamplerState(uint32_t stage, D3DSAMPLERSTATETYPE type, uint32_t value);
    MonotoneCache& monotoneCache() { return monotone_; }

    IRenderDevice* device() const { return device_; }
    GpuResult lastResult() const { return lastResult_; }
    uint32_t resetFlags() const { return resetFlags_; }
    void setResetFlags(uint32_t flags) { resetFlags_ = flags; }
    const GPUFormat& format() const { return format_; }
    GPUCaps* caps() const { return caps_.get(); }
    GPUWidget* widget() const { return widget_; }
    uint32_t behaviourFlags() const { return behaviourFlags_; }
    const D3DPRESENT_PARAMETERS& presentParameters() const { return params_; }
    bool inScene() const { return inScene_; }
    uint32_t verticesInUse() const { return used_; }
    IVertexBuffer* vertexBuffer() const { return vertexBuffer_; }
    const std::map<uint32_t, Texture*>& stippleCache() const { return stipples_; }

    // The depth-stencil format for a colour depth and depth and stencil bits (normalised in
    // place); false when none fits.
    static bool chooseDepthStencil(uint32_t adapter, int colorDepth, int32_t& depthBits, int32_t& stencilBits,
                                   D3DFORMAT& chosen);

private:
    void notifyCleanup(bool onlyVRAM);
    void createVertexBuffer();

    GPUWidget* widget_;
    GPUFormat format_;
    GPUCaps::ptr_t caps_;
    uint32_t behaviourFlags_ = 0;
    D3DPRESENT_PARAMETERS params_;
    IRenderDevice* device_ = nullptr;
    GpuResult lastResult_;
    uint32_t resetFlags_ = 2;
    D3DMATRIX world_;
    D3DVIEWPORT9 viewport_;
    D3DMATRIX projection_;
    std::vector<D3DVIEWPORT9> viewportStack_;
    std::vector<D3DMATRIX> projectionStack_;
    std::map<uint32_t, Texture*> stipples_;
    MonotoneCache monotone_;
    uint32_t firstLocked_ = 0;
    uint32_t used_ = 0;
    IVertexBuffer* vertexBuffer_ = nullptr;
    bool inScene_ = false;
    uint32_t samplers_[4][5] = {};
    IVertexBuffer* currentStream_ = nullptr;
};

}  // namespace Orvex::GPU
