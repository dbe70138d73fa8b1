/*
 * Gives the view layer compile-time numbers for results, resource formats and device state. The
 * state enums name a slot to set, and the smaller enums beside them hold the values for such
 * slots. Enum members are alternatives, while the usage, lock, clear, creation and caps constants
 * are bits to be combined. The numbers are sparse, so tables indexed by them need the COUNT
 * constants and not the number of names.
 */
#pragma once
// The numbers of the Direct3D 9 fixed-function model that the view layer speaks: result codes,
// formats, pools, usages, lock flags, render and stage states, caps bits. They are ours (the
// device behind them is the software device of gpu/soft), but keep the published values so that
// logs and tests read as the view layer's own design describes them.

#include <cstdint>

namespace Orvex::GPU {

using GpuResult = int32_t;  // HRESULT-shaped: negative is a failure

constexpr GpuResult D3D_OK = 0;
// Positive, so gpuSucceeded accepts it; a comparison with D3D_OK would not.
constexpr GpuResult S_FALSE_RESULT = 1;
// The cast keeps the bit pattern: 0x80004005 becomes -2147467259, and its sign is what gpuFailed
// tests.
constexpr GpuResult E_FAIL_RESULT = int32_t(0x80004005u);
constexpr GpuResult E_OUTOFMEMORY_RESULT = int32_t(0x8007000Eu);
constexpr GpuResult E_INVALIDARG_RESULT = int32_t(0x80070057u);
constexpr GpuResult E_NOTIMPL_RESULT = int32_t(0x80004001u);
// The Direct3D codes share the upper half 0x8876, and the lower half is the error number:
// 0x8876086C is number 2156.
constexpr GpuResult D3DERR_WRONGTEXTUREFORMAT = int32_t(0x88760818u);
constexpr GpuResult D3DERR_UNSUPPORTEDCOLOROPERATION = int32_t(0x88760819u);
constexpr GpuResult D3DERR_CONFLICTINGRENDERSTATE = int32_t(0x88760821u);
constexpr GpuResult D3DERR_DRIVERINTERNALERROR = int32_t(0x88760827u);
constexpr GpuResult D3DERR_NOTFOUND = int32_t(0x88760866u);
constexpr GpuResult D3DERR_MOREDATA = int32_t(0x88760867u);
// A lost device cannot be reset yet; D3DERR_DEVICENOTRESET means that a reset can now be tried.
constexpr GpuResult D3DERR_DEVICELOST = int32_t(0x88760868u);
constexpr GpuResult D3DERR_DEVICENOTRESET = int32_t(0x88760869u);
constexpr GpuResult D3DERR_NOTAVAILABLE = int32_t(0x8876086Au);
constexpr GpuResult D3DERR_OUTOFVIDEOMEMORY = int32_t(0x8876017Cu);
constexpr GpuResult D3DERR_INVALIDDEVICE = int32_t(0x8876086Bu);
constexpr GpuResult D3DERR_INVALIDCALL = int32_t(0x8876086Cu);
// Tells the caller to try again later, yet it is negative, so gpuFailed reports it like a real
// error.
constexpr GpuResult D3DERR_WASSTILLDRAWING = int32_t(0x8876021Cu);

constexpr bool gpuSucceeded(GpuResult r) { return r >= 0; }
constexpr bool gpuFailed(GpuResult r) { return r < 0; }

constexpr uint32_t D3D_SDK_VERSION = 32;

// Surface and texture formats (D3DFORMAT).
enum D3DFORMAT : uint32_t {
    D3DFMT_UNKNOWN = 0,
    D3DFMT_R8G8B8 = 20,
    // Names list the channels from the highest bits down, so on a little-endian machine the bytes
    // of this format lie in memory as B, G, R, A.
    D3DFMT_A8R8G8B8 = 21,
    // The X bits are padding: they take up space but carry no alpha.
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_R5G6B5 = 23,
    D3DFMT_X1R5G5B5 = 24,
    D3DFMT_A1R5G5B5 = 25,
    D3DFMT_A4R4G4B4 = 26,
    D3DFMT_A8 = 28,
    D3DFMT_X4R4G4B4 = 30,
    D3DFMT_L8 = 50,
    D3DFMT_A8L8 = 51,
    D3DFMT_D32 = 71,
    D3DFMT_D24S8 = 75,
    D3DFMT_D24X8 = 77,
    D3DFMT_D16 = 80,
};

enum D3DDEVTYPE : uint32_t { D3DDEVTYPE_HAL = 1, D3DDEVTYPE_REF = 2, D3DDEVTYPE_SW = 3 };
enum D3DRESOURCETYPE : uint32_t { D3DRTYPE_SURFACE = 1, D3DRTYPE_TEXTURE = 3, D3DRTYPE_VERTEXBUFFER = 6 };
// In Direct3D 9, default-pool resources must be released before a device reset and created again,
// while managed ones survive it.
enum D3DPOOL : uint32_t { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1, D3DPOOL_SYSTEMMEM = 2, D3DPOOL_SCRATCH = 3 };

// Usage bits.
constexpr uint32_t D3DUSAGE_RENDERTARGET = 0x1;
constexpr uint32_t D3DUSAGE_DEPTHSTENCIL = 0x2;
constexpr uint32_t D3DUSAGE_WRITEONLY = 0x8;
constexpr uint32_t D3DUSAGE_SOFTWAREPROCESSING = 0x10;
constexpr uint32_t D3DUSAGE_DYNAMIC = 0x200;

// Lock flags.
constexpr uint32_t D3DLOCK_READONLY = 0x10;
// A promise not to touch data that earlier draws still use, so the buffer can be appended to
// without waiting.
constexpr uint32_t D3DLOCK_NOOVERWRITE = 0x1000;
// Gives up the old contents, so the whole buffer has to be written again.
constexpr uint32_t D3DLOCK_DISCARD = 0x2000;

// Clear flags.
constexpr uint32_t D3DCLEAR_TARGET = 0x1;
constexpr uint32_t D3DCLEAR_ZBUFFER = 0x2;
constexpr uint32_t D3DCLEAR_STENCIL = 0x4;

// Device creation behaviour flags.
constexpr uint32_t D3DCREATE_FPU_PRESERVE = 0x2;
constexpr uint32_t D3DCREATE_MULTITHREADED = 0x4;
constexpr uint32_t D3DCREATE_PUREDEVICE = 0x10;
// Software and hardware vertex processing are alternatives, although they are separate bits.
constexpr uint32_t D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
constexpr uint32_t D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;

enum D3DSWAPEFFECT : uint32_t { D3DSWAPEFFECT_DISCARD = 1, D3DSWAPEFFECT_FLIP = 2, D3DSWAPEFFECT_COPY = 3 };
constexpr uint32_t D3DPRESENT_INTERVAL_DEFAULT = 0;
// Uses the top bit, so the value must stay unsigned.
constexpr uint32_t D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u;

// Flexible vertex format bits: the view layer uses one format, position + diffuse + two sets.
constexpr uint32_t D3DFVF_XYZ = 0x2;
constexpr uint32_t D3DFVF_DIFFUSE = 0x40;
// The number of coordinate sets is a field starting at bit 8, so this is 2 << 8 and not an
// independent flag.
constexpr uint32_t D3DFVF_TEX2 = 0x200;

// Capability bits.
constexpr uint32_t D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x10000;
constexpr uint32_t D3DDEVCAPS_HWRASTERIZATION = 0x80000;
constexpr uint32_t D3DDEVCAPS_PUREDEVICE = 0x100000;
constexpr uint32_t D3DLINECAPS_TEXTURE = 0x1;
constexpr uint32_t D3DPRASTERCAPS_SCISSORTEST = 0x1000;
// Each bit is 1 shifted by the matching D3DBLEND value less one: D3DBLEND_SRCALPHA is 5, and 1 <<
// 4 is 0x10.
constexpr uint32_t D3DPBLENDCAPS_ZERO = 0x1;
constexpr uint32_t D3DPBLENDCAPS_ONE = 0x2;
constexpr uint32_t D3DPBLENDCAPS_SRCALPHA = 0x10;
constexpr uint32_t D3DPBLENDCAPS_INVSRCALPHA = 0x20;
constexpr uint32_t D3DPBLENDCAPS_DESTCOLOR = 0x100;
constexpr uint32_t D3DPBLENDCAPS_INVDESTCOLOR = 0x200;

enum D3DTRANSFORMSTATETYPE : uint32_t {
    D3DTS_VIEW = 2,
    D3DTS_PROJECTION = 3,
    D3DTS_TEXTURE0 = 16,
    // Texture matrices are numbered by stage, so stage n uses D3DTS_TEXTURE0 + n.
    D3DTS_TEXTURE1 = 17,
    D3DTS_WORLD = 256,
};

// The type fixes how many vertices n primitives take: 2n for a line list, n + 1 for a line strip,
// 3n for a triangle list, n + 2 for a triangle strip or fan. Three triangles need 9 vertices as a
// list but 5 as a strip.
enum D3DPRIMITIVETYPE : uint32_t {
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};

enum D3DRENDERSTATETYPE : uint32_t {
    D3DRS_ZENABLE = 7,
    D3DRS_FILLMODE = 8,
    D3DRS_SHADEMODE = 9,
    D3DRS_ZWRITEENABLE = 14,
    D3DRS_ALPHATESTENABLE = 15,
    // When off, a line omits its end pixel, so joined segments do not paint the shared pixel
    // twice, which would show with inverting blends.
    D3DRS_LASTPIXEL = 16,
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_CULLMODE = 22,
    D3DRS_ZFUNC = 23,
    D3DRS_ALPHAREF = 24,
    D3DRS_ALPHAFUNC = 25,
    D3DRS_DITHERENABLE = 26,
    D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_FOGENABLE = 28,
    D3DRS_SPECULARENABLE = 29,
    D3DRS_FOGCOLOR = 34,
    D3DRS_FOGTABLEMODE = 35,
    // Fog start, end and density, like the point size, are floats passed by bit pattern: 1.0f is
    // sent as 0x3F800000, not as 1.
    D3DRS_FOGSTART = 36,
    D3DRS_FOGEND = 37,
    D3DRS_FOGDENSITY = 38,
    D3DRS_RANGEFOGENABLE = 48,
    D3DRS_STENCILENABLE = 52,
    D3DRS_STENCILFAIL = 53,
    D3DRS_STENCILZFAIL = 54,
    D3DRS_STENCILPASS = 55,
    D3DRS_STENCILFUNC = 56,
    D3DRS_STENCILREF = 57,
    D3DRS_STENCILMASK = 58,
    D3DRS_STENCILWRITEMASK = 59,
    D3DRS_TEXTUREFACTOR = 60,
    D3DRS_CLIPPING = 136,
    D3DRS_LIGHTING = 137,
    D3DRS_AMBIENT = 139,
    D3DRS_FOGVERTEXMODE = 140,
    D3DRS_COLORVERTEX = 141,
    D3DRS_LOCALVIEWER = 142,
    D3DRS_NORMALIZENORMALS = 143,
    D3DRS_DIFFUSEMATERIALSOURCE = 145,
    D3DRS_SPECULARMATERIALSOURCE = 146,
    D3DRS_AMBIENTMATERIALSOURCE = 147,
    D3DRS_EMISSIVEMATERIALSOURCE = 148,
    D3DRS_VERTEXBLEND = 151,
    D3DRS_CLIPPLANEENABLE = 152,
    D3DRS_POINTSIZE = 154,
    D3DRS_COLORWRITEENABLE = 168,
    D3DRS_SCISSORTESTENABLE = 174,
};
// Exceeds the highest state listed, 174, so each of them can index a table of this size.
constexpr uint32_t D3DRS_COUNT = 256;

constexpr uint32_t D3DZB_FALSE = 0;
constexpr uint32_t D3DZB_TRUE = 1;
enum D3DFILLMODE : uint32_t { D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3 };
enum D3DSHADEMODE : uint32_t { D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2 };
enum D3DCULL : uint32_t { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };
enum D3DFOGMODE : uint32_t { D3DFOG_NONE = 0, D3DFOG_EXP = 1, D3DFOG_EXP2 = 2, D3DFOG_LINEAR = 3 };
enum D3DSTENCILOP : uint32_t { D3DSTENCILOP_KEEP = 1, D3DSTENCILOP_ZERO = 2 };
enum D3DMATERIALCOLORSOURCE : uint32_t { D3DMCS_MATERIAL = 0, D3DMCS_COLOR1 = 1, D3DMCS_COLOR2 = 2 };
constexpr uint32_t D3DVBF_DISABLE = 0;

// The value less one is a set of three bits: 1 for less, 2 for equal, 4 for greater. LESSEQUAL is
// 4, and 3 is less plus equal.
enum D3DCMPFUNC : uint32_t {
    D3DCMP_NEVER = 1,
    D3DCMP_LESS = 2,
    D3DCMP_EQUAL = 3,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8,
};

// SRCALPHA with INVSRCALPHA gives ordinary transparency; INVDESTCOLOR with ZERO inverts the target
// under a white source.
enum D3DBLEND : uint32_t {
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTALPHA = 7,
    D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9,
    D3DBLEND_INVDESTCOLOR = 10,
};

enum D3DTEXTURESTAGESTATETYPE : uint32_t {
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
    D3DTSS_TEXCOORDINDEX = 11,
    D3DTSS_TEXTURETRANSFORMFLAGS = 24,
};
// Larger than the highest stage state listed, 24.
constexpr uint32_t D3DTSS_COUNT = 33;

enum D3DTEXTUREOP : uint32_t {
    // Disabling the colour operation of a stage also ends the chain, so later stages have no
    // effect.
    D3DTOP_DISABLE = 1,
    D3DTOP_SELECTARG1 = 2,
    D3DTOP_SELECTARG2 = 3,
    D3DTOP_MODULATE = 4,
    // Mixes by the texture's alpha: with alpha 0.25, arguments 0.8 and 0.4 give 0.2 + 0.3 = 0.5.
    D3DTOP_BLENDTEXTUREALPHA = 13,
};

// Stage arguments and their modifier bits.
constexpr uint32_t D3DTA_SELECTMASK = 0x0F;
constexpr uint32_t D3DTA_DIFFUSE = 0x0;
constexpr uint32_t D3DTA_CURRENT = 0x1;
constexpr uint32_t D3DTA_TEXTURE = 0x2;
constexpr uint32_t D3DTA_TFACTOR = 0x3;
constexpr uint32_t D3DTA_COMPLEMENT = 0x10;
constexpr uint32_t D3DTA_ALPHAREPLICATE = 0x20;

enum D3DTEXTURETRANSFORMFLAGS : uint32_t { D3DTTFF_DISABLE = 0, D3DTTFF_COUNT2 = 2 };

enum D3DSAMPLERSTATETYPE : uint32_t {
    D3DSAMP_ADDRESSU = 1,
    D3DSAMP_ADDRESSV = 2,
    D3DSAMP_MAGFILTER = 5,
    D3DSAMP_MINFILTER = 6,
    D3DSAMP_MIPFILTER = 7,
    D3DSAMP_MAXANISOTROPY = 10,
};
// Larger than the highest sampler state listed, 10.
constexpr uint32_t D3DSAMP_COUNT = 14;

enum D3DTEXTUREADDRESS : uint32_t { D3DTADDRESS_WRAP = 1, D3DTADDRESS_MIRROR = 2, D3DTADDRESS_CLAMP = 3 };
// NONE is meant for the mip filter, where it keeps sampling on a single level.
enum D3DTEXTUREFILTERTYPE : uint32_t { D3DTEXF_NONE = 0, D3DTEXF_POINT = 1, D3DTEXF_LINEAR = 2 };

// Stages and samplers the devices expose (the caps may report fewer).
constexpr int kMaxStages = 8;

// The one vertex layout of the view layer: x y z, diffuse ARGB, two coordinate sets (32 bytes).
constexpr uint32_t kViewVertexFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2;  // 0x242

}  // namespace Orvex::GPU
