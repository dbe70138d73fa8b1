#pragma once
// sSoftAdapterConfig: what the software adapter reports and which of its calls fail. The defaults
// describe a capable adapter; tests change the process-wide record before the graphics system is
// created (and call resetGraphicsSystem, gpu/context/GraphicsSystem.h) to reach every branch of the
// capability check, device creation and format fallbacks with exact pixels.
//
// GUI thread; read when the system answers a query or creates a device.

#include "gpu/device/GpuConstants.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Orvex::GPU {

struct sSoftAdapterConfig
{
    // createGraphicsSystem answers null ("no Direct3D") when false.
    bool systemAvailable = true;
    GpuResult adapterIdentifierResult = D3D_OK;
    GpuResult deviceCapsResult = D3D_OK;
    GpuResult createDeviceResult = D3D_OK;
    GpuResult displayModeResult = D3D_OK;

    std::string description = "Orvex software rasteriser";
    std::string driver = "orvexsoft.so";
    std::string deviceName = "soft0";
    uint32_t driverVersionHigh = (1u << 16) | 0u;
    uint32_t driverVersionLow = (0u << 16) | 1u;

    uint32_t devCaps = D3DDEVCAPS_HWRASTERIZATION | D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE;
    uint32_t rasterCaps = D3DPRASTERCAPS_SCISSORTEST;
    uint32_t lineCaps = D3DLINECAPS_TEXTURE;
    uint32_t srcBlendCaps = D3DPBLENDCAPS_ZERO | D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_SRCALPHA |
                            D3DPBLENDCAPS_INVSRCALPHA | D3DPBLENDCAPS_DESTCOLOR | D3DPBLENDCAPS_INVDESTCOLOR;
    uint32_t destBlendCaps = srcBlendCaps;
    uint32_t maxTextureWidth = 8192;
    uint32_t maxTextureHeight = 8192;
    uint32_t maxSimultaneousTextures = 8;
    uint32_t maxAnisotropy = 16;
    uint32_t maxActiveLights = 8;
    // Textures the device can hold at once; -1 for no limit. Past it CreateTexture answers
    // D3DERR_OUTOFVIDEOMEMORY, as a full video memory does.
    int textureBudget = -1;

    // Texture formats the device samples (CheckDeviceFormat for textures).
    std::vector<D3DFORMAT> textureFormats = {D3DFMT_A8,       D3DFMT_L8,       D3DFMT_A8L8,
                                             D3DFMT_R5G6B5,   D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4,
                                             D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8};
    // Depth-stencil formats of surfaces (and the matching back buffers).
    std::vector<D3DFORMAT> depthFormats = {D3DFMT_D16, D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D32};
    // The desktop's mode: 32 gives X8R8G8B8, 16 gives R5G6B5.
    int displayBits = 32;
    uint32_t displayWidth = 1920, displayHeight = 1080;
};

// The process-wide record (edit it before the system is created).
sSoftAdapterConfig& softAdapterConfig();
// Back to the defaults.
void resetSoftAdapterConfig();

}  // namespace Orvex::GPU
