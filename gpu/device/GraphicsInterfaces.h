#pragma once
// The graphics system the view layer draws through: a process-wide system object (adapters,
// capabilities, format checks, device creation), the device (cooperative level, reset, scene,
// clear, viewport, transforms, render/stage/sampler states, textures, vertex buffers, drawing),
// textures and vertex buffers. The shape follows Direct3D 9's fixed-function device, because the
// viewport, painter and texture code are defined in its terms; the implementation is the software
// device (gpu/soft), and another backend may later sit behind the same interfaces.
//
// Ownership: every object is reference-counted (addRef/release return the new count; the object
// goes when it reaches 0). A resource keeps its device alive. Creation functions hand out one
// reference through their out-parameter.
//
// Threads: a device and its resources belong to the thread that created the device (the GUI
// thread); nothing is locked. Failures are result codes (GpuConstants.h); nothing throws.

#include "gpu/device/GpuRecords.h"
#include "foundation/RectT.h"

namespace Orvex::GPU {

class IGpuObject
{
public:
    virtual uint32_t addRef() = 0;
    virtual uint32_t release() = 0;

protected:
    virtual ~IGpuObject() = default;
};

class IDeviceTexture : public IGpuObject
{
public:
    virtual uint32_t levelCount() const = 0;
    virtual GpuResult levelDesc(uint32_t level, D3DSURFACE_DESC& desc) const = 0;
    // rect null: the whole level. One lock per level at a time.
    virtual GpuResult lockRect(uint32_t level, D3DLOCKED_RECT& locked, const IRect* rect, uint32_t flags) = 0;
    virtual GpuResult unlockRect(uint32_t level) = 0;
};

class IVertexBuffer : public IGpuObject
{
public:
    // sizeToLock 0 locks the whole buffer from offset.
    virtual GpuResult lock(uint32_t offsetToLock, uint32_t sizeToLock, void** data, uint32_t flags) = 0;
    virtual GpuResult unlock() = 0;
    virtual uint32_t length() const = 0;
};

class IRenderDevice : public IGpuObject
{
public:
    virtual GpuResult testCooperativeLevel() = 0;
    // INVALIDCALL while a default-pool resource lives.
    virtual GpuResult reset(D3DPRESENT_PARAMETERS& params) = 0;
    virtual GpuResult beginScene() = 0;
    virtual GpuResult endScene() = 0;
    // The back buffer becomes visible (the arguments of the original call are all null here).
    virtual GpuResult present() = 0;
    // rects null with count 0: the whole viewport.
    virtual GpuResult clear(uint32_t count, const D3DRECT* rects, uint32_t flags, uint32_t color, float z,
                            uint32_t stencil) = 0;
    virtual GpuResult setViewport(const D3DVIEWPORT9& viewport) = 0;
    virtual GpuResult getViewport(D3DVIEWPORT9& viewport) const = 0;
    virtual GpuResult setTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX& matrix) = 0;
    virtual GpuResult setRenderState(D3DRENDERSTATETYPE state, uint32_t value) = 0;
    virtual GpuResult getRenderState(D3DRENDERSTATETYPE state, uint32_t& value) const = 0;
    virtual GpuResult setTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t value) = 0;
    virtual GpuResult getTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t& value) const = 0;
    virtual GpuResult setSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t value) = 0;
    virtual GpuResult getSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t& value) const = 0;
    virtual GpuResult setTexture(uint32_t stage, IDeviceTexture* texture) = 0;
    virtual GpuResult lightEnable(uint32_t index, bool enable) = 0;
    virtual GpuResult setScissorRect(const IRect& rect) = 0;
    virtual GpuResult createTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                    D3DFORMAT format, D3DPOOL pool, IDeviceTexture** texture) = 0;
    virtual GpuResult createVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                                         IVertexBuffer** buffer) = 0;
    virtual GpuResult setFVF(uint32_t fvf) = 0;
    virtual GpuResult setStreamSource(uint32_t stream, IVertexBuffer* buffer, uint32_t offset, uint32_t stride) = 0;
    virtual GpuResult drawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex, uint32_t primitiveCount) = 0;
};

class IGraphicsSystem : public IGpuObject
{
public:
    virtual uint32_t adapterCount() const = 0;
    virtual GpuResult getAdapterIdentifier(uint32_t adapter, uint32_t flags, D3DADAPTER_IDENTIFIER9& id) = 0;
    virtual GpuResult getDeviceCaps(uint32_t adapter, D3DDEVTYPE type, D3DCAPS9& caps) = 0;
    virtual GpuResult checkDeviceFormat(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, uint32_t usage,
                                        D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) = 0;
    virtual GpuResult checkDepthStencilMatch(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                             D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) = 0;
    virtual GpuResult getAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE& mode) = 0;
    virtual GpuResult createDevice(uint32_t adapter, D3DDEVTYPE type, const void* window, uint32_t behaviourFlags,
                                   D3DPRESENT_PARAMETERS& params, IRenderDevice** device) = 0;
};

// The system object of the process's backend (the software device), created with the SDK
// version; null when the backend is not available. The caller receives one reference.
IGraphicsSystem* createGraphicsSystem(uint32_t sdkVersion);

}  // namespace Orvex::GPU
