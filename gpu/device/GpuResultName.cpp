/*
 * Turns a result code into text by scanning a small constant table from the top and stopping at
 * the first match. The texts are string literals, so the returned pointer is never null, stays
 * valid for the whole run and must not be freed.
 */
#include "gpu/device/GpuResultName.h"

namespace Orvex::GPU {

const char* gpuResultName(GpuResult code)
{
    struct Entry
    {
        GpuResult code;
        const char* name;
    };
    // D3D_OK is reported as S_OK. If two constants had the same value, the earlier row would win.
    static constexpr Entry kNames[] = {
        {D3D_OK, "S_OK"},
        {S_FALSE_RESULT, "S_FALSE"},
        {E_FAIL_RESULT, "E_FAIL"},
        {E_OUTOFMEMORY_RESULT, "E_OUTOFMEMORY"},
        {E_INVALIDARG_RESULT, "E_INVALIDARG"},
        {E_NOTIMPL_RESULT, "E_NOTIMPL"},
        {D3DERR_WRONGTEXTUREFORMAT, "D3DERR_WRONGTEXTUREFORMAT"},
        {D3DERR_UNSUPPORTEDCOLOROPERATION, "D3DERR_UNSUPPORTEDCOLOROPERATION"},
        {D3DERR_CONFLICTINGRENDERSTATE, "D3DERR_CONFLICTINGRENDERSTATE"},
        {D3DERR_DRIVERINTERNALERROR, "D3DERR_DRIVERINTERNALERROR"},
        {D3DERR_NOTFOUND, "D3DERR_NOTFOUND"},
        {D3DERR_MOREDATA, "D3DERR_MOREDATA"},
        {D3DERR_DEVICELOST, "D3DERR_DEVICELOST"},
        {D3DERR_DEVICENOTRESET, "D3DERR_DEVICENOTRESET"},
        {D3DERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE"},
        {D3DERR_OUTOFVIDEOMEMORY, "D3DERR_OUTOFVIDEOMEMORY"},
        {D3DERR_INVALIDDEVICE, "D3DERR_INVALIDDEVICE"},
        {D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL"},
        {D3DERR_WASSTILLDRAWING, "D3DERR_WASSTILLDRAWING"},
    };
    for (const Entry& e : kNames)
        if (e.code == code)
            return e.name;
    return "Unknown";
}

}  // namespace Orvex::GPU
