/*
 * Builds RGB colour spaces from a primaries matrix and serialises a matching ICC profile into
 * memory. SetPrimaries has to run before SetProfile, because the profile's colorants are read from
 * the matrix it stores. Each concrete space does both in its constructor and is shared through a
 * single constant instance.
 */
#include "formats/raw/detail/RawColorSpace.h"

#include "cmm/engine/Profile.h"
#include "cmm/engine/Signatures.h"
#include "cmm/engine/ToneCurve.h"

#include <QBuffer>

#include <vector>

namespace Orvex {
namespace DataStorage {

using namespace Document::FileFormat::Raw;

RawColorSpace::~RawColorSpace() = default;

bool RawColorSpace::iccProfile(int32_t& size, const unsigned char*& data) const
{
    size = int32_t(m_icc.size());
    // The pointer borrows m_icc's storage and must not outlive it; with no profile the caller gets
    // null, size 0 and false.
    data = m_icc.isEmpty() ? nullptr : reinterpret_cast<const unsigned char*>(m_icc.constData());
    return !m_icc.isEmpty();
}

void RawColorSpace::SetProfile(const char* description, double gamma)
{
    using CMM::sig;
    CMM::cProfile profile;
    profile.setDeviceClass(sig("mntr"));
    profile.setColorSpace(sig("RGB "));
    profile.setPCS(sig("XYZ "));
    profile.setVersion(0x02100000u);
    profile.setText(sig("desc"), QString::fromLatin1(description));
    profile.setText(sig("cprt"), CMM::cProfile::makerAddress());
    const Vec3 white = PcsWhiteXYZ();
    profile.setXYZ(sig("wtpt"), {float(white[0]), float(white[1]), float(white[2])});
    const quint32 colorants[3] = {sig("rXYZ"), sig("gXYZ"), sig("bXYZ")};
    // Each colorant is a column of m_toPcs, the XYZ of one full primary.
    for (int c = 0; c < 3; ++c)
        profile.setXYZ(colorants[c], {float(m_toPcs.m[0][c]), float(m_toPcs.m[1][c]), float(m_toPcs.m[2][c])});
    CMM::sToneCurve curve;
    if (gamma > 0) {
        const float params[1] = {float(gamma)};
        CMM::buildParametricCurve(curve, 1024, 1, params);
    } else {
        std::vector<float> decoded(1024);
        // Samples the decoding direction, encoded to linear; dividing by 1023 puts the last of the
        // 1024 points exactly at 1.
        for (size_t i = 0; i < decoded.size(); ++i)
            decoded[i] = float(gammaFunction().evaluateInverse(double(i) / 1023));
        curve = CMM::curveFromFloats(decoded.data(), int(decoded.size()), 1.0f);
    }
    for (quint32 tag : {sig("rTRC"), sig("gTRC"), sig("bTRC")})
        profile.setCurve(tag, curve);
    QBuffer buffer(&m_icc);
    buffer.open(QIODevice::WriteOnly);
    // Drops whatever a failed save wrote, so iccProfile reports no profile instead of a partial
    // one.
    if (!profile.save(buffer))
        m_icc.clear();
}

void RawColorSpace::SetPrimaries(const Mat3& primaries)
{
    // The row sums are the XYZ of RGB (1, 1, 1). Scaling each row makes that white land on the PCS
    // white despite rounded primaries; the first sRGB row sums to 0.9643. No row may sum to zero.
    const Vec3 w = primaries * Vec3{1, 1, 1};
    const Vec3 pcs = PcsWhiteXYZ();
    m_toPcs = Mat3::Diagonal({pcs[0] / w[0], pcs[1] / w[1], pcs[2] / w[2]}) * primaries;
    m_fromPcs = Invert(m_toPcs);
}

ColorSpace_ProPhoto::ColorSpace_ProPhoto()
{
    SetPrimaries({{{0.7977, 0.1352, 0.0313}, {0.2880, 0.7119, 0.0001}, {0, 0, 0.8249}}});
    SetProfile("ProPhoto RGB", 1.8);
}

const ColorSpace_ProPhoto& ColorSpace_ProPhoto::Instance()
{
    // Built on first use, once even when several threads call.
    static const ColorSpace_ProPhoto space;
    return space;
}

ColorSpace_sRGB::ColorSpace_sRGB()
{
    SetPrimaries({{{0.4361, 0.3851, 0.1431}, {0.2225, 0.7169, 0.0606}, {0.0139, 0.0971, 0.7141}}});
    // A gamma of 0 selects the curve sampled from gammaFunction instead of a pure power.
    SetProfile("sRGB IEC61966-2.1", 0);
}

const ColorSpace_sRGB& ColorSpace_sRGB::Instance()
{
    static const ColorSpace_sRGB space;
    return space;
}

}  // namespace DataStorage
}  // namespace Orvex
