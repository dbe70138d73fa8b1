/*
 * Builds the objects that convert pixels between two formats and profiles. CreateColorProcessing
 * completes the profiles, gets a shared transform from the registry's cache and hands it to
 * CreateXFormProcessing, which picks a ready-made routine from the pair tables or falls back to
 * the dynamic one. CreateTextureProcessing takes a finished transform and knows only its own pair
 * list. At the end an adapter presents the result through the storage's interface. A null result
 * means no processing object, whether none is needed or none can be made.
 */
#include "cmm/manager/ProcessingFactory.h"

#include "cmm/engine/CmmLog.h"
#include "cmm/engine/ColorFormat.h"
#include "cmm/manager/ColorModels.h"
#include "cmm/manager/DefCMMProcessing.h"
#include "cmm/manager/ManagerCMM_Profile.h"
#include "cmm/manager/ManagerCMM_XForm.h"
#include "cmm/manager/ProcessingPairs.h"
#include "storage/ColorProcessing.h"

namespace Orvex::DataStorage {

using CMM::cColorFormat;
using CMM::cProcessing;
using CMM::cProfile;
using CMM::cXForm;

namespace {

cProcessing::ptr_t dynamicProcessing(const cXForm::ptr_t &xform)
{
    RefPtr<cDefCMMProcessing> p(new cDefCMMProcessing(xform));
    // a code without formatters (sample type above 2) would have nothing to run
    if (!p->isValid())
        return nullptr;
    return p;
}

// Index of a space in the pair lists: Lab, Gray, RGB, CMYK.
int spaceGroup(int space)
{
    // The order is part of the table layout: the result picks the row set in rowsOf and, for the
    // output side, the block of columns. -1 marks a space the tables lack.
    switch (space) {
    case cColorFormat::SpaceLab: return 0;
    case cColorFormat::SpaceGray: return 1;
    case cColorFormat::SpaceRGB: return 2;
    case cColorFormat::SpaceCMYK: return 3;
    default: return -1;
    }
}

// Group 3 and anything unexpected land in the default branch, so callers reject -1 first.
Detail::sPairRows rowsOf(int group)
{
    switch (group) {
    case 0: return Detail::pairRowsLab();
    case 1: return Detail::pairRowsGray();
    case 2: return Detail::pairRowsRGB();
    default: return Detail::pairRowsCMYK();
    }
}

} // namespace

cProcessing::ptr_t CreateXFormProcessing(const cXForm::ptr_t &xform)
{
    if (!xform || !xform->pixelRoutine) {
        CMM_CRIT() << "XForm not valid\n";
        return nullptr;
    }
    const cColorFormat in(xform->inputFormat), out(xform->outputFormat);
    constexpr quint32 refused = (1u << 12) | (1u << 13);
    // Joining both codes tests input and output at once; either bit on either side refuses the
    // transform.
    if ((in.code() | out.code()) & refused) {
        CMM_CRIT() << "Pixel format not supported\n";
        return nullptr;
    }
    // The table indexes below carry space, sample type and extra channel but no channel order, so
    // reordered layouts must leave here.
    if (in.reverse() || in.swapFirst() || out.reverse() || out.swapFirst())
        return dynamicProcessing(xform);
    const int inSample = in.sampleType(), outSample = out.sampleType();
    if (inSample > 2)
        return dynamicProcessing(xform);
    const bool floats = inSample == cColorFormat::Float;
    // The tables pair float with float, or byte and word in any mix; float against integer goes
    // the dynamic way.
    if (floats ? outSample != cColorFormat::Float : (outSample != cColorFormat::Byte && outSample != cColorFormat::Word))
        return dynamicProcessing(xform);
    const int gIn = spaceGroup(in.colorSpace()), gOut = spaceGroup(out.colorSpace());
    if (gIn < 0 || gOut < 0)
        return dynamicProcessing(xform);
    const bool aIn = in.extraChannels() == 1, aOut = out.extraChannels() == 1;
    const Detail::sPairRows rows = rowsOf(gIn);
    Detail::MakeProcessing make;
    if (floats) {
        // Two columns per output space: RGB (2) with an extra channel gives 2 * 2 + 1 = 5.
        make = rows.floats[aIn ? 1 : 0][2 * gOut + (aOut ? 1 : 0)];
    } else {
        // Bit 0 stands for word samples, bit 1 for the extra channel. With four columns per output
        // space, plain CMYK word output is 4 * 3 + 1 = 13.
        const int kIn = (aIn ? 2 : 0) + (inSample == cColorFormat::Word ? 1 : 0);
        const int kOut = (aOut ? 2 : 0) + (outSample == cColorFormat::Word ? 1 : 0);
        make = rows.integer[kIn][4 * gOut + kOut];
    }
    return cProcessing::ptr_t(make(xform));
}

// The output layout follows from the input's extra channels alone; the transform's own output
// format is not consulted.
cProcessing::ptr_t CreateTextureProcessing(const cXForm::ptr_t &xform)
{
    if (!xform || !xform->pixelRoutine)
        return nullptr;
    const cColorFormat in(xform->inputFormat);
    const bool extra = in.extraChannels() != 0;
    const quint32 out = extra ? Detail::kTextureBGRA : Detail::kTextureBGR;
    const int sample = in.sampleType() == 1 ? 1 : (in.sampleType() == 2 ? 2 : 0);
    int space = in.colorSpace();
    if (spaceGroup(space) < 0)
        return nullptr;
    const int colors = space == cColorFormat::SpaceGray ? 1 : (space == cColorFormat::SpaceCMYK ? 4 : 3);
    // The lookup code is rebuilt from few fields: several extra channels count as one, and a
    // sample type other than 1 or 2 becomes 0.
    quint32 code = cColorFormat::make(space, colors, extra ? 1 : 0, sample);
    if (code == 0x60099 && in.reverse())
        code = Detail::kTextureBGRA;
    const Detail::MakeProcessing make = Detail::texturePair(code, out);
    // An unlisted pair yields null; there is no dynamic fallback here.
    return make ? cProcessing::ptr_t(make(xform)) : nullptr;
}

cProcessing::ptr_t CreateColorProcessing(const PixelFormat &srcFormat, cProfile::ptr_t srcProfile,
                                         const PixelFormat &dstFormat, cProfile::ptr_t dstProfile, XFormOptions options)
{
    const int srcModel = CMM::colorModelOfMask(srcFormat.channelMask());
    const int dstModel = CMM::colorModelOfMask(dstFormat.channelMask());
    // Two empty profiles of one model also stop here, since both would resolve to the same working
    // profile. A difference in sample type alone does not lead to a conversion.
    if (srcProfile == dstProfile && srcModel == dstModel)
        return nullptr;
    cManagerCMM_Profile *manager = cManagerCMM_Profile::instance();
    if (!manager)
        return nullptr;
    // Model 0 has no working profile to fall back on, so an empty profile stays empty and is
    // rejected below.
    if (!srcProfile && srcModel != 0)
        srcProfile = manager->profile(manager->workingProfile(srcModel));
    if (!dstProfile && dstModel != 0)
        dstProfile = manager->profile(manager->workingProfile(dstModel));
    // Tested again because filling in can make the sides equal, as when an empty RGB source meets
    // the RGB working profile as destination.
    if ((srcProfile == dstProfile && srcModel == dstModel) || !srcProfile || !dstProfile)
        return nullptr;
    const quint32 srcCode = cColorFormat::fromChannelFormat(srcFormat);
    const quint32 dstCode = cColorFormat::fromChannelFormat(dstFormat);
    if (!srcCode || !dstCode)
        return nullptr;
    const cXForm::ptr_t xform =
        manager->xformManager()->getXForm(srcProfile, srcCode, dstProfile, dstCode, std::move(options));
    // Leaving here keeps a failed build quiet; CreateXFormProcessing would log it as critical.
    if (!xform || !xform->pixelRoutine)
        return nullptr;
    return CreateXFormProcessing(xform);
}

namespace {

// The storage's view of a processing object: its layouts are those of the codes it converts.
class cStorageColorProcessing final : public ColorProcessing
{
public:
    // Needs a non-empty object, as it is dereferenced at once.
    explicit cStorageColorProcessing(cProcessing::ptr_t p) : m_p(std::move(p))
    {
        // When a second transform is set, its codes describe the layouts instead of the first
        // one's.
        const cXForm *codes = m_p->secondXForm ? m_p->secondXForm : m_p->xform().get();
        m_in = cColorFormat::toChannelFormat(codes->inputFormat);
        m_out = cColorFormat::toChannelFormat(codes->outputFormat);
    }
    PixelFormat inputFormat() const override { return m_in; }
    PixelFormat outputFormat() const override { return m_out; }
    void process(const void *input, void *output, int count) const override { m_p->Process(input, output, count); }

private:
    cProcessing::ptr_t m_p;
    PixelFormat m_in, m_out;
};

ColorProcessing::ptr_t storageFactory(const PixelFormat &srcFormat, const ProfilePtr &srcProfile,
                                      const PixelFormat &dstFormat, const ProfilePtr &dstProfile,
                                      const ColorProcessingOptions &options)
{
    // Unset values pass through unchanged: getXForm replaces -1 and an empty proofing profile with
    // its defaults.
    XFormOptions o;
    o.intent = options.intent;
    o.flags = options.flags;
    o.proofProfile = options.proofProfile;
    o.proofIntent = options.proofIntent;
    cProcessing::ptr_t p = CreateColorProcessing(srcFormat, srcProfile, dstFormat, dstProfile, std::move(o));
    if (!p)
        return nullptr;
    return ColorProcessing::ptr_t(new cStorageColorProcessing(std::move(p)));
}

} // namespace

void installColorProcessingFactory() { setColorProcessingOptionsFactory(storageFactory); }

} // namespace Orvex::DataStorage
