#include "formats/raw/detail/RawColorSpace.h"

namespace Orvex {
namespace DataStorage {

using namespace Document::FileFormat::Raw;

RawColorSpace::~RawColorSpace() = default;

bool RawColorSpace::iccProfile(int32_t& size, const unsigned char*& data) const
{
    size = 0;
    data = nullptr;
    return false;
}

void RawColorSpace::SetPrimaries(const Mat3& primaries)
{
    const Vec3 w = primaries * Vec3{1, 1, 1};
    const Vec3 pcs = PcsWhiteXYZ();
    m_toPcs = Mat3::Diagonal({pcs[0] / w[0], pcs[1] / w[1], pcs[2] / w[2]}) * primaries;
    m_fromPcs = Invert(m_toPcs);
}

ColorSpace_ProPhoto::ColorSpace_ProPhoto()
{
    SetPrimaries({{{0.7977, 0.1352, 0.0313}, {0.2880, 0.7119, 0.0001}, {0, 0, 0.8249}}});
}

const ColorSpace_ProPhoto& ColorSpace_ProPhoto::Instance()
{
    static const ColorSpace_ProPhoto space;
    return space;
}

ColorSpace_sRGB::ColorSpace_sRGB()
{
    SetPrimaries({{{0.4361, 0.3851, 0.1431}, {0.2225, 0.7169, 0.0606}, {0.0139, 0.0971, 0.7141}}});
}

const ColorSpace_sRGB& ColorSpace_sRGB::Instance()
{
    static const ColorSpace_sRGB space;
    return space;
}

}  // namespace DataStorage
}  // namespace Orvex
