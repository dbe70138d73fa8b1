#pragma once
// SoftGraphicsSystem: the system object of the software device (one adapter). It answers from a
// copy of sSoftAdapterConfig taken at creation: identity, capabilities, format checks, the display
// mode, and creates SoftRenderDevices. GUI thread only.

#include "gpu/device/GraphicsInterfaces.h"
#include "gpu/soft/SoftAdapterConfig.h"
#include "gpu/soft/detail/SoftObject.h"

namespace Orvex::GPU {

class SoftGraphicsSystem final : public Soft::SoftObject<IGraphicsSystem>
{
public:
    explicit SoftGraphicsSystem(const sSoftAdapterConfig& config);

    uint32_t adapterCount() const override { return 1; }
    GpuResult getAdapterIdentifier(uint32_t adapter, uint32_t flags, D3DADAPTER_IDENTIFIER9& id) override;
    GpuResult getDeviceCaps(uint32_t adapter, D3DDEVTYPE type, D3DCAPS9& caps) override;
    GpuResult checkDeviceFormat(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, uint32_t usage,
                                D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
    GpuResult checkDepthStencilMatch(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                     D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override;
    GpuResult getAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE& mode) override;
    GpuResult createDevice(uint32_t adapter, D3DDEVTYPE type, const void* window, uint32_t behaviourFlags,
                           D3DPRESENT_PARAMETERS& params, IRenderDevice** device) override;

    const sSoftAdapterConfig& config() const { return config_; }
    D3DFORMAT displayFormat() const { return config_.displayBits == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8; }

private:
    ~SoftGraphicsSystem() override = default;

    sSoftAdapterConfig config_;
};

}  // namespace Orvex::GPU
