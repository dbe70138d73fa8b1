#pragma once
// The plain records exchanged with a graphics device: matrices, viewports, presentation
// parameters, the capability record, the adapter identity, display modes, locked memory and the
// view layer's vertex. Values only; nothing here talks to a device.

#include "gpu/device/GpuConstants.h"

#include <cstdint>
#include <string>

namespace Orvex::GPU {

// Row-vector 4 x 4 matrix: a point (x, y, z, 1) times the matrix.
struct D3DMATRIX
{
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    static D3DMATRIX identity() { return D3DMATRIX(); }
    static D3DMATRIX translation(float x, float y, float z = 0.0f)
    {
        D3DMATRIX r;
        r.m[3][0] = x;
        r.m[3][1] = y;
        r.m[3][2] = z;
        return r;
    }
    bool isIdentity() const;
    // a x b: a point is mapped by a first, then by b.
    static D3DMATRIX multiply(const D3DMATRIX& a, const D3DMATRIX& b);
    bool operator==(const D3DMATRIX& o) const;
    bool operator!=(const D3DMATRIX& o) const { return !(*this == o); }
};

struct D3DVIEWPORT9
{
    uint32_t X = 0, Y = 0, Width = 0, Height = 0;
    float MinZ = 0.0f, MaxZ = 1.0f;
    bool operator==(const D3DVIEWPORT9& o) const
    {
        return X == o.X && Y == o.Y && Width == o.Width && Height == o.Height && MinZ == o.MinZ && MaxZ == o.MaxZ;
    }
};

// Integer rectangle of Clear, right and bottom exclusive.
struct D3DRECT
{
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

struct D3DPRESENT_PARAMETERS
{
    uint32_t BackBufferWidth = 0;
    uint32_t BackBufferHeight = 0;
    D3DFORMAT BackBufferFormat = D3DFMT_UNKNOWN;
    uint32_t BackBufferCount = 1;
    uint32_t MultiSampleType = 0;
    uint32_t MultiSampleQuality = 0;
    D3DSWAPEFFECT SwapEffect = D3DSWAPEFFECT_COPY;
    const void* hDeviceWindow = nullptr;  // the widget that shows the front buffer
    bool Windowed = true;
    bool EnableAutoDepthStencil = false;
    D3DFORMAT AutoDepthStencilFormat = D3DFMT_UNKNOWN;
    uint32_t Flags = 0;
    uint32_t FullScreen_RefreshRateInHz = 0;
    uint32_t PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
};

// The capabilities the view layer reads; a zeroed record fails every test.
struct D3DCAPS9
{
    D3DDEVTYPE DeviceType = D3DDEVTYPE(0);
    uint32_t AdapterOrdinal = 0;
    uint32_t DevCaps = 0;
    uint32_t RasterCaps = 0;
    uint32_t SrcBlendCaps = 0;
    uint32_t DestBlendCaps = 0;
    uint32_t LineCaps = 0;
    uint32_t MaxTextureWidth = 0;
    uint32_t MaxTextureHeight = 0;
    uint32_t MaxAnisotropy = 0;
    uint32_t MaxTextureBlendStages = 0;
    uint32_t MaxSimultaneousTextures = 0;
    uint32_t MaxActiveLights = 0;
    uint32_t MaxPrimitiveCount = 0;
    uint32_t MaxStreams = 0;
};

struct D3DADAPTER_IDENTIFIER9
{
    std::string Driver;        // Latin-1
    std::string Description;   // local 8-bit encoding
    std::string DeviceName;    // Latin-1
    uint32_t DriverVersionHighPart = 0;  // product << 16 | version
    uint32_t DriverVersionLowPart = 0;   // sub-version << 16 | build
    uint32_t VendorId = 0, DeviceId = 0, SubSysId = 0, Revision = 0;
};

struct D3DDISPLAYMODE
{
    uint32_t Width = 0, Height = 0, RefreshRate = 0;
    D3DFORMAT Format = D3DFMT_UNKNOWN;
};

struct D3DLOCKED_RECT
{
    int32_t Pitch = 0;
    void* pBits = nullptr;
};

struct D3DSURFACE_DESC
{
    D3DFORMAT Format = D3DFMT_UNKNOWN;
    D3DPOOL Pool = D3DPOOL_DEFAULT;
    uint32_t Usage = 0;
    uint32_t Width = 0, Height = 0;
};

// The vertex of every primitive the view layer draws (FVF 0x242, 32 bytes).
struct sViewVertex
{
    float x, y, z;
    uint32_t diffuse;  // ARGB
    float u0, v0;      // set 0, stage 0
    float u1, v1;      // set 1, stage 1
};
static_assert(sizeof(sViewVertex) == 32, "the view vertex is 32 bytes");

// Bytes per pixel of a colour or depth format; 0 for formats the devices do not know.
int formatBytesPerPixel(D3DFORMAT format);
// Bits per pixel a display mode of the format stands for (24, 32, 16, else 8).
int displayFormatBits(D3DFORMAT format);

}  // namespace Orvex::GPU
