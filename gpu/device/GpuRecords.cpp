/*
 * Supplies the matrix arithmetic and the two format size tables for the plain records, with no
 * shared state. Comparison is exact, element by element, and isIdentity rests on it, so a matrix
 * that is off by a rounding error is not an identity. The tables are not interchangeable:
 * D3DFMT_D16 takes 2 bytes per pixel, yet as a display format it falls to the default of 8 bits.
 */
#include "gpu/device/GpuRecords.h"

namespace Orvex::GPU {

bool D3DMATRIX::isIdentity() const { return *this == identity(); }

D3DMATRIX D3DMATRIX::multiply(const D3DMATRIX& a, const D3DMATRIX& b)
{
    // The product is built in a local, so a caller may assign the result back to a or b.
    D3DMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return r;
}

bool D3DMATRIX::operator==(const D3DMATRIX& o) const
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (m[i][j] != o.m[i][j])
                return false;
    return true;
}

int formatBytesPerPixel(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_A8:
    case D3DFMT_L8:
        return 1;
    case D3DFMT_A8L8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_D16:
        return 2;
    case D3DFMT_R8G8B8:
        return 3;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_D32:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
        return 4;
    default:
        return 0;
    }
}

int displayFormatBits(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_R8G8B8:
        return 24;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        return 32;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
        return 16;
    default:
        return 8;
    }
}

}  // namespace Orvex::GPU
