#pragma once
// The two working colour spaces of RAW development, ProPhoto (linear work) and sRGB (the output):
// their RGB -> XYZ D50 matrices scaled so that RGB white lands on the PCS white, the inverses, and
// their encoding functions. One shared instance each, immutable, read from any thread. Neither
// carries ICC profile bytes: the developed plane takes the program's sRGB profile instead.

#include "formats/raw/detail/RawColorMath.h"
#include "formats/raw/detail/RawFunctions.h"

namespace Orvex {
namespace DataStorage {

class RawColorSpace
{
public:
    using Mat3 = Document::FileFormat::Raw::Mat3;

    virtual ~RawColorSpace();
    const Mat3& toPcs() const { return m_toPcs; }
    const Mat3& fromPcs() const { return m_fromPcs; }
    virtual const raw_1d_function& gammaFunction() const = 0;
    // False, with size 0 and no data, when the space carries no profile.
    virtual bool iccProfile(int32_t& size, const unsigned char*& data) const;

protected:
    void SetPrimaries(const Mat3& primaries);

private:
    Mat3 m_toPcs, m_fromPcs;
};

class ColorSpace_ProPhoto final : public RawColorSpace
{
public:
    ColorSpace_ProPhoto();
    const raw_1d_function& gammaFunction() const override { return raw_function_GammaEncode_1_8::Instance(); }
    static const ColorSpace_ProPhoto& Instance();
};

class ColorSpace_sRGB final : public RawColorSpace
{
public:
    ColorSpace_sRGB();
    const raw_1d_function& gammaFunction() const override { return raw_function_GammaEncode_sRGB::Instance(); }
    static const ColorSpace_sRGB& Instance();
};

}  // namespace DataStorage
}  // namespace Orvex
