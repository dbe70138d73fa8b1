#pragma once
// The two working colour spaces of RAW development, ProPhoto (linear work) and sRGB (the output):
// their RGB -> XYZ D50 matrices scaled so that RGB white lands on the PCS white, the inverses, and
// their encoding functions and their ICC profiles (version 2.1 display profiles: the D50 white,
// the matrix's columns as colorants and the space's decoding curve). One shared instance each,
// immutable, read from any thread.

#include "formats/raw/detail/RawColorMath.h"
#include "formats/raw/detail/RawFunctions.h"

#include <QByteArray>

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
    // The profile's bytes, alive as long as the space; false, with size 0 and no data, when the
    // space carries no profile.
    virtual bool iccProfile(int32_t& size, const unsigned char*& data) const;

protected:
    void SetPrimaries(const Mat3& primaries);
    // description: the profile's "desc"; gamma > 0: a pure power curve, else a 1024-entry table of
    // the inverse of gammaFunction().
    void SetProfile(const char* description, double gamma);

private:
    Mat3 m_toPcs, m_fromPcs;
    QByteArray m_icc;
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
