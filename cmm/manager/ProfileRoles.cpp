/*
 * Decides by trial whether a profile can serve a colour model. After checking the colour space,
 * profileServesModel has builds create a transform from the model's 16-bit code to Lab and another
 * one back. Both must be valid, and both are discarded at once.
 */
#include "cmm/manager/ProfileRoles.h"

#include "cmm/engine/ColorFormat.h"
#include "cmm/engine/Colorimetry.h"
#include "cmm/engine/XForm.h"
#include "cmm/manager/ColorModels.h"

namespace Orvex::DataStorage {

using CMM::cColorFormat;

namespace {
// Models other than 1 to 3 give 0, which profileServesModel answers with false.
quint32 deviceCode(int model)
{
    switch (model) {
    case 1: return cColorFormat::make(cColorFormat::SpaceGray, 1, 0, cColorFormat::Word);
    case 2: return cColorFormat::make(cColorFormat::SpaceRGB, 3, 0, cColorFormat::Word);
    case 3: return cColorFormat::make(cColorFormat::SpaceCMYK, 4, 0, cColorFormat::Word);
    default: return 0;
    }
}

bool builds(const CMM::cProfile *in, quint32 inCode, const CMM::cProfile *out, quint32 outCode)
{
    // unprecalculated: only whether the chain exists matters here
    const CMM::cXForm::ptr_t x = CMM::CreateTransform(in, inCode, out, outCode, 0, CMM::cXForm::NoPrecalc);
    return x && x->isValid();
}
} // namespace

bool profileServesModel(const CMM::cProfile *profile, int model)
{
    const quint32 code = deviceCode(model);
    // The null test must stay ahead of the colour space query, which dereferences the profile.
    if (!profile || !code || CMM::ColorModelFromSignature(profile->colorSpace()) != model)
        return false;
    const CMM::sxyY d50 = CMM::XYZ2xyY(CMM::kD50);
    const CMM::cProfile::ptr_t lab = CMM::cProfile::createLab(&d50);
    return lab && builds(profile, code, lab.get(), CMM::Formats::Lab16)
        && builds(lab.get(), CMM::Formats::Lab16, profile, code);
}

} // namespace Orvex::DataStorage
