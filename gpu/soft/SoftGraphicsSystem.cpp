/*
 * Plays a Direct3D 9 system with one adapter, number 0, and one device type, HAL, answering from
 * the configuration record. The queries check their arguments first, then the failure the record
 * asks for, and only then fill in the answer, so a bad argument gives D3DERR_INVALIDCALL whatever
 * failure is configured. createGraphicsSystem makes the system, and createDevice passes the same
 * record on to the software device.
 */
#include "gpu/soft/SoftGraphicsSystem.h"

#include "gpu/soft/SoftRenderDevice.h"

#include <algorithm>

namespace Orvex::GPU {

namespace {

bool contains(const std::vector<D3DFORMAT>& list, D3DFORMAT f) { return std::find(list.begin(), list.end(), f) != list.end(); }

bool isDepthFormat(D3DFORMAT f) { return f == D3DFMT_D16 || f == D3DFMT_D24S8 || f == D3DFMT_D24X8 || f == D3DFMT_D32; }

// The formats accepted for the display, render targets and back buffers alike; D3DFMT_UNKNOWN and
// formats with alpha are refused.
bool isBackBufferFormat(D3DFORMAT f) { return f == D3DFMT_X8R8G8B8 || f == D3DFMT_R5G6B5; }

}  // namespace

SoftGraphicsSystem::SoftGraphicsSystem(const sSoftAdapterConfig& config) : config_(config) {}

GpuResult SoftGraphicsSystem::getAdapterIdentifier(uint32_t adapter, uint32_t, D3DADAPTER_IDENTIFIER9& id)
{
    // Cleared before any check, so a failed query leaves default values and not those of an
    // earlier call.
    id = D3DADAPTER_IDENTIFIER9();
    if (adapter != 0)
        return D3DERR_INVALIDCALL;
    if (gpuFailed(config_.adapterIdentifierResult))
        return config_.adapterIdentifierResult;
    id.Description = config_.description;
    id.Driver = config_.driver;
    id.DeviceName = config_.deviceName;
    id.DriverVersionHighPart = config_.driverVersionHigh;
    id.DriverVersionLowPart = config_.driverVersionLow;
    return D3D_OK;
}

GpuResult SoftGraphicsSystem::getDeviceCaps(uint32_t adapter, D3DDEVTYPE type, D3DCAPS9& caps)
{
    caps = D3DCAPS9();
    if (adapter != 0 || type != D3DDEVTYPE_HAL)
        return D3DERR_INVALIDCALL;
    if (gpuFailed(config_.deviceCapsResult))
        return config_.deviceCapsResult;
    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.AdapterOrdinal = 0;
    caps.DevCaps = config_.devCaps;
    caps.RasterCaps = config_.rasterCaps;
    caps.LineCaps = config_.lineCaps;
    caps.SrcBlendCaps = config_.srcBlendCaps;
    caps.DestBlendCaps = config_.destBlendCaps;
    caps.MaxTextureWidth = config_.maxTextureWidth;
    caps.MaxTextureHeight = config_.maxTextureHeight;
    caps.MaxAnisotropy = config_.maxAnisotropy;
    // One setting feeds both limits, so blend stages and simultaneous textures cannot differ.
    caps.MaxTextureBlendStages = config_.maxSimultaneousTextures;
    caps.MaxSimultaneousTextures = config_.maxSimultaneousTextures;
    caps.MaxActiveLights = config_.maxActiveLights;
    caps.MaxPrimitiveCount = 0xFFFFF;
    caps.MaxStreams = 1;
    return D3D_OK;
}

GpuResult SoftGraphicsSystem::checkDeviceFormat(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                                uint32_t usage, D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat)
{
    if (adapter != 0 || type != D3DDEVTYPE_HAL || !isBackBufferFormat(adapterFormat))
        return D3DERR_INVALIDCALL;
    // The depth-stencil bit is tested first, so such a query on a texture is refused even if the
    // format is in the texture list. A colour format put into depthFormats is refused too, by
    // isDepthFormat.
    if (usage & D3DUSAGE_DEPTHSTENCIL)
        return resourceType == D3DRTYPE_SURFACE && isDepthFormat(checkFormat) && contains(config_.depthFormats, checkFormat)
                   ? D3D_OK
                   : D3DERR_NOTAVAILABLE;
    // Other usage bits do not change the answer for a texture; only the configured list counts.
    if (resourceType == D3DRTYPE_TEXTURE)
        return contains(config_.textureFormats, checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
    return D3DERR_NOTAVAILABLE;
}

GpuResult SoftGraphicsSystem::checkDepthStencilMatch(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                                     D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat)
{
    if (adapter != 0 || type != D3DDEVTYPE_HAL || !isBackBufferFormat(adapterFormat) ||
        !isBackBufferFormat(renderTargetFormat))
        return D3DERR_INVALIDCALL;
    // The depth list alone decides. Colour and depth bits are not compared, so D16 gets the same
    // answer with R5G6B5 as with X8R8G8B8.
    return contains(config_.depthFormats, depthStencilFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

GpuResult SoftGraphicsSystem::getAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE& mode)
{
    mode = D3DDISPLAYMODE();
    if (adapter != 0)
        return D3DERR_INVALIDCALL;
    if (gpuFailed(config_.displayModeResult))
        return config_.displayModeResult;
    mode.Width = config_.displayWidth;
    mode.Height = config_.displayHeight;
    mode.RefreshRate = 60;
    mode.Format = displayFormat();
    return D3D_OK;
}

// Apart from a null device pointer, each failure leaves *device null, because it is cleared before
// the remaining checks. The configured failure comes before the checks of params, so it hides a
// bad back buffer format.
GpuResult SoftGraphicsSystem::createDevice(uint32_t adapter, D3DDEVTYPE type, const void* window,
                                           uint32_t behaviourFlags, D3DPRESENT_PARAMETERS& params,
                                           IRenderDevice** device)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (adapter != 0 || type != D3DDEVTYPE_HAL || !window)
        return D3DERR_INVALIDCALL;
    if (gpuFailed(config_.createDeviceResult))
        return config_.createDeviceResult;
    if (!isBackBufferFormat(params.BackBufferFormat))
        return D3DERR_INVALIDCALL;
    // The depth format matters only when the device is to create the depth buffer itself;
    // otherwise its value is ignored.
    if (params.EnableAutoDepthStencil && !contains(config_.depthFormats, params.AutoDepthStencilFormat))
        return D3DERR_INVALIDCALL;
    *device = new SoftRenderDevice(this, config_, window, behaviourFlags, params);
    return D3D_OK;
}

// Reads the record at each call: null for another SDK version or while systemAvailable is false.
IGraphicsSystem* createGraphicsSystem(uint32_t sdkVersion)
{
    if (sdkVersion != D3D_SDK_VERSION || !softAdapterConfig().systemAvailable)
        return nullptr;
    return new SoftGraphicsSystem(softAdapterConfig());
}

}  // namespace Orvex::GPU
