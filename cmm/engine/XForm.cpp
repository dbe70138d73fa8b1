/*
 * Builds colour transforms and runs them one pixel at a time. CreateTransform fills an object
 * through build, which picks a table or matrix-shaper for each side, links them with PCS stages
 * and, where that pays, samples the whole chain into one device-link grid. Callers then go through
 * pixelRoutine, which points at the staged chain, the joined matrix-shaper or one of the link
 * evaluators. Refused input leaves that pointer null, and evalPlain16 calls it without a test, so
 * validity must be checked first.
 */
#include "cmm/engine/XForm.h"

#include "cmm/engine/CmmLog.h"
#include "cmm/engine/ColorFormat.h"
#include "cmm/engine/DerivedTables.h"
#include "cmm/engine/Profile.h"
#include "cmm/engine/Signatures.h"
#include "cmm/engine/XFormBuild.h"

namespace Orvex::CMM {

namespace {
// The observer adaptation state of absolute colorimetry; nothing in the system changes it.
const float kAdaptationState = 0.0f;

// These four adapters give tables and matrix-shapers the same signature, so fromDevice and
// toDevice can hold either kind and NormalPixel need not know which.
void InputTableToPCS(const cXForm &xf, const quint16 *in, quint16 *out) { xf.device2PCS.evaluate(in, out); }
void PCSToOutputTable(const cXForm &xf, const quint16 *in, quint16 *out) { xf.pcs2Device.evaluate(in, out); }
void InputMatShaperToPCS(const cXForm &xf, const quint16 *in, quint16 *out) { xf.inMatShaper.evaluate(in, out); }
void PCSToOutputMatShaper(const cXForm &xf, const quint16 *in, quint16 *out) { xf.outMatShaper.evaluate(in, out); }

inline bool allFFFF(const quint16 *w) { return w[0] == 0xFFFF && w[1] == 0xFFFF && w[2] == 0xFFFF; }
// Marks an out-of-gamut pixel with equal values in the first three words and none in the fourth.
// It writes four words whatever the output space, so the caller's buffer must hold at least four.
inline void alarm(quint16 *out)
{
    out[0] = out[1] = out[2] = 0x8FFF;
    out[3] = 0;
}
} // namespace

float processAdaptationState() { return kAdaptationState; }

cXForm::cXForm() : adaptationState(kAdaptationState) {}

cXForm::cXForm(const cXForm &o) = default;

cXForm::~cXForm() { pixelRoutine = nullptr; }

// Exchanges each data member but not the reference count, so existing ptr_t handles keep owning
// the same objects. A member added to the class must be added here too, or CreateFromList would
// lose it when it takes over a two-profile result.
void cXForm::Swap(cXForm &o) noexcept
{
    std::swap(flags, o.flags);
    std::swap(inputFormat, o.inputFormat);
    std::swap(outputFormat, o.outputFormat);
    std::swap(inputV4, o.inputV4);
    std::swap(outputV4, o.outputV4);
    std::swap(intent, o.intent);
    std::swap(proofIntent, o.proofIntent);
    std::swap(outputWhite, o.outputWhite);
    std::swap(entryColorSpace, o.entryColorSpace);
    std::swap(exitColorSpace, o.exitColorSpace);
    std::swap(pixelRoutine, o.pixelRoutine);
    std::swap(fromDevice, o.fromDevice);
    std::swap(stage1, o.stage1);
    std::swap(stage2, o.stage2);
    std::swap(toDevice, o.toDevice);
    device2PCS.swap(o.device2PCS);
    pcs2Device.swap(o.pcs2Device);
    gamut.swap(o.gamut);
    preview.swap(o.preview);
    deviceLink.swap(o.deviceLink);
    gamutCheck.swap(o.gamutCheck);
    inMatShaper.swap(o.inMatShaper);
    outMatShaper.swap(o.outMatShaper);
    smeltMatShaper.swap(o.smeltMatShaper);
    std::swap(phase1, o.phase1);
    std::swap(phase2, o.phase2);
    std::swap(phase3, o.phase3);
    std::swap(adaptationState, o.adaptationState);
}

// Must run after deviceLink and gamutCheck hold their final contents, since the choice is taken
// from their state. The gamut test comes first because the plain link routines would never look at
// the gamut table. The two direct grid routines hand over only grid parameters and nodes, hence
// the isBareGrid condition; other links go through the general evaluate.
void cXForm::SelectPixelRoutine()
{
    if ((flags & GamutCheck) && gamutCheck.isValid())
        pixelRoutine = GamutCheckPixel;
    else if (deviceLink.isBareGrid() && deviceLink.interp == gridTrilinear3)
        pixelRoutine = LinkTrilinearPixel;
    else if (deviceLink.isBareGrid() && deviceLink.interp == gridTetrahedral3)
        pixelRoutine = LinkTetrahedralPixel;
    else
        pixelRoutine = LinkPixel;
}

// The staged chain: device to PCS, stage1, optional gamut test, optional preview, stage2, PCS to
// device. An empty stage means both sides already agree, so the three PCS words are copied
// unchanged.
void cXForm::NormalPixel(const cXForm &xf, const quint16 *in, quint16 *out)
{
    quint16 P[16] = {}, Q[16] = {}, R[16] = {};
    xf.fromDevice(xf, in, P);
    if (xf.stage1.routine) {
        xf.stage1.routine(xf.stage1, P, Q);
        // Three full words after a stage stand for white, so the output white is written directly
        // and the remaining steps, including the gamut test, are skipped.
        if (allFFFF(Q)) {
            std::copy(xf.outputWhite, xf.outputWhite + 4, out);
            return;
        }
    } else {
        Q[0] = P[0], Q[1] = P[1], Q[2] = P[2];
    }
    // The gamut table reads the colour before the preview changes it; a first output word of 1 or
    // more already counts as out of gamut.
    if (xf.gamut.isValid()) {
        quint16 G[16] = {};
        xf.gamut.evaluate(Q, G);
        if (G[0] >= 1) {
            alarm(out);
            return;
        }
    }
    if (xf.preview.isValid()) {
        quint16 V[16] = {};
        xf.preview.evaluate(Q, V);
        Q[0] = V[0], Q[1] = V[1], Q[2] = V[2];
    }
    if (xf.stage2.routine) {
        xf.stage2.routine(xf.stage2, Q, R);
        if (allFFFF(R)) {
            std::copy(xf.outputWhite, xf.outputWhite + 4, out);
            return;
        }
    } else {
        R[0] = Q[0], R[1] = Q[1], R[2] = Q[2];
    }
    xf.toDevice(xf, R, out);
}

// Here the gamut table is indexed by the device input itself, unlike the one in NormalPixel, which
// takes PCS words. That allows the check to run ahead of the precalculated link.
void cXForm::GamutCheckPixel(const cXForm &xf, const quint16 *in, quint16 *out)
{
    quint16 G[16] = {};
    xf.gamutCheck.evaluate(in, G);
    if (G[0] != 0)
        alarm(out);
    else
        xf.deviceLink.evaluate(in, out);
}

void cXForm::LinkPixel(const cXForm &xf, const quint16 *in, quint16 *out) { xf.deviceLink.evaluate(in, out); }

void cXForm::LinkTrilinearPixel(const cXForm &xf, const quint16 *in, quint16 *out)
{
    gridTrilinear3(xf.deviceLink.gridParams, in, out, xf.deviceLink.grid.data());
}

void cXForm::LinkTetrahedralPixel(const cXForm &xf, const quint16 *in, quint16 *out)
{
    gridTetrahedral3(xf.deviceLink.gridParams, in, out, xf.deviceLink.grid.data());
}

void cXForm::SmeltedPixel(const cXForm &xf, const quint16 *in, quint16 *out) { xf.smeltMatShaper.evaluate(in, out); }

// The node count grows with the power of the channel count, so more inks get fewer points: by
// default 33 per axis for RGB gives 35937 nodes, and 17 for CMYK gives 83521. If both resolution
// flags are set, the high one wins.
int ReasonableGridPoints(quint32 colorSpace, quint32 flags)
{
    const int c = channelsOfColorSpace(colorSpace);
    if (flags & cXForm::HighResPrecalc)
        return c > 4 ? 7 : (c == 4 ? 23 : 49);
    if (flags & cXForm::LowResPrecalc)
        return c > 4 ? 6 : (c == 1 ? 33 : 17);
    return c > 4 ? 7 : (c == 4 ? 17 : 33);
}

void evalPlain16(const cXForm &xf, const quint16 *in, int nIn, quint16 *out, int nOut)
{
    // Zeroed 16-word buffers let the routine read or write more words than the caller's arrays
    // hold; only nOut words are copied back. Both counts must be at most 16.
    quint16 wi[16] = {}, wo[16] = {};
    if (nIn == 1)
        wi[0] = wi[1] = wi[2] = in[0];
    else
        std::copy(in, in + nIn, wi);
    xf.pixelRoutine(xf, wi, wo);
    std::copy(wo, wo + nOut, out);
}

namespace {
// Clears all four words first, so spaces with fewer channels end in zeros; channels beyond the
// fourth are not kept.
void setEndWhite(cXForm &xf, quint32 cs)
{
    const sEndPoints ep = endPointsOfColorSpace(cs);
    std::fill(xf.outputWhite, xf.outputWhite + 4, 0);
    for (int i = 0; i < ep.channels && i < 4; ++i)
        xf.outputWhite[i] = ep.white[i];
}

// A format whose colour space field is 0 accepts any profile.
bool formatSpaceDiffers(quint32 format, quint32 cs)
{
    const int space = cColorFormat(format).colorSpace();
    return space != 0 && space != colorSpaceType(cs);
}

// Records the request first, so even a refused transform reports its formats and intents. Each
// early return before pixelRoutine is set leaves the object invalid.
void build(cXForm &xf, const cProfile *input, quint32 inFmt, const cProfile *output, quint32 outFmt, int intent,
           quint32 flags, const cProfile *proof, int proofIntent)
{
    xf.flags = flags;
    xf.inputFormat = inFmt;
    xf.outputFormat = outFmt;
    xf.intent = intent;
    xf.proofIntent = proofIntent;
    xf.inputV4 = xf.outputV4 = false;
    // The unsigned cast also catches negatives: -1 becomes 4294967295. The check must stay ahead
    // of the tag arrays, which have four elements indexed by intent.
    if (quint32(intent) > 3 || quint32(proofIntent) > 3) {
        CMM_CRIT() << "CreateTransform: intent mismatch";
        return;
    }
    if (!input) {
        CMM_CRIT() << "Input profile cannot be nullptr!";
        return;
    }
    if (input->deviceClass() == sig("nmcl")) {
        CMM_CRIT() << "Named color not supported\n";
        return;
    }
    // Device links leave before the colour space checks below, because their PCS field names the
    // output device space and they need no output profile.
    if (input->deviceClass() == sig("link")) {
        detail::buildDeviceLink(xf, *input, output, proof);
        return;
    }
    if (formatSpaceDiffers(inFmt, input->colorSpace())) {
        CMM_CRIT() << "Input profile is operating on wrong colorspace\n";
        return;
    }
    xf.entryColorSpace = input->colorSpace();
    if (!output) {
        CMM_CRIT() << "Output profile cannot be null!";
        return;
    }
    if (output->deviceClass() == sig("nmcl")) {
        CMM_CRIT() << "Named color profiles are not supported as output\n";
        return;
    }
    if (formatSpaceDiffers(outFmt, output->colorSpace())) {
        CMM_CRIT() << "Output profile is operating on wrong colorspace\n";
        return;
    }
    xf.exitColorSpace = output->colorSpace();
    setEndWhite(xf, xf.exitColorSpace);
    xf.inputV4 = input->version() >= 0x04000000u;
    xf.outputV4 = output->version() >= 0x04000000u;
    xf.phase1 = pcsPhase(*input);
    xf.phase3 = pcsPhase(*output);

    // Falls back from the tag of the intent to A2B0, then to 0, which means the matrix-shaper
    // path.
    quint32 inputTag = detail::kDevice2PCS[intent];
    if (!input->hasTag(inputTag))
        inputTag = (intent != 0 && input->hasTag(sig("A2B0"))) ? sig("A2B0") : 0;
    quint32 outputTag = detail::kPCS2Device[intent];
    const sxyY d50 = XYZ2xyY(kD50);
    const cProfile::ptr_t lab = cProfile::createLab(&d50);

    // Soft proofing may replace outputTag, so this has to precede the search for the output tag. A
    // null result means the proof cannot be previewed, and the code below then builds without one.
    if (proof)
        proof = detail::prepareProofing(xf, proof, *lab, outputTag);

    if (flags & cXForm::MatrixOutput) {
        outputTag = 0;
    } else if (!output->hasTag(outputTag)) {
        // An abstract profile maps PCS to PCS and may carry just A2B0, so that tag is accepted as
        // its output table.
        outputTag = sig("B2A0");
        if (output->deviceClass() == sig("abst") && !output->hasTag(outputTag))
            outputTag = sig("A2B0");
        if (!output->hasTag(outputTag))
            outputTag = 0;
    }

    xf.pixelRoutine = cXForm::NormalPixel;
    // MatrixInput overrides an existing tag, yet inputTag itself stays set, so the condition below
    // still selects the staged chain.
    const bool useInputTag = inputTag && !(flags & cXForm::MatrixInput);
    if (inputTag || outputTag || proof || intent == 3 || xf.entryColorSpace != sig("RGB ")
        || xf.exitColorSpace != sig("RGB ") || (flags & cXForm::BlackPointCompensation)) {
        // A side the profile cannot serve leaves the transform without a routine.
        auto unsuitable = [&xf](const char *side) {
            CMM_CRIT() << "Profile is unsuitable for " << side;
            xf.pixelRoutine = nullptr;
        };
        if (useInputTag) {
            const cLUT *t = input->findLUT(inputTag);
            if (!t || !t->isValid())
                return unsuitable("input");
            xf.fromDevice = InputTableToPCS;
            xf.device2PCS = *t;
        } else {
            xf.inMatShaper = buildInputMatShaper(*input);
            if (!xf.inMatShaper.isValid())
                return unsuitable("input");
            xf.fromDevice = InputMatShaperToPCS;
            // A matrix-shaper delivers XYZ whatever PCS the profile header names, so the phase
            // read earlier is replaced; buildStages needs the corrected value.
            xf.phase1 = PCS::XYZ;
        }
        if (outputTag) {
            const cLUT *t = output->findLUT(outputTag);
            if (!t || !t->isValid())
                return unsuitable("output");
            xf.toDevice = PCSToOutputTable;
            xf.pcs2Device = *t;
        } else {
            xf.outMatShaper = buildOutputMatShaper(*output);
            if (!xf.outMatShaper.isValid())
                return unsuitable("output");
            xf.toDevice = PCSToOutputMatShaper;
            xf.phase3 = PCS::XYZ;
        }
    } else {
        // Reached only for RGB to RGB without tables, proof, absolute intent or black-point
        // compensation: both matrix-shapers merge into one.
        xf.pixelRoutine = cXForm::SmeltedPixel;
        xf.smeltMatShaper = buildSmeltedMatShaper(*input, *output);
        if (!xf.smeltMatShaper.isValid()) {
            CMM_CRIT() << "Unable to smelt shaper-matrix, required tags missing";
            xf.pixelRoutine = nullptr;
            return;
        }
        xf.phase1 = xf.phase3 = PCS::XYZ;
    }

    buildStages(xf, *input, *output, proof, *lab);

    // Black-point compensation that found nothing to compensate leaves two matrix-shapers with
    // nothing between them: join them, which skips the 1.15 XYZ words of the staged chain.
    if (xf.pixelRoutine == cXForm::NormalPixel && xf.fromDevice == InputMatShaperToPCS
        && xf.toDevice == PCSToOutputMatShaper && !xf.stage1.routine && !xf.stage2.routine && !proof
        && xf.entryColorSpace == sig("RGB ") && xf.exitColorSpace == sig("RGB ") && intent != 3) {
        // If joining fails, the staged chain set up above stays in use.
        sMatShaper joined = buildSmeltedMatShaper(*input, *output);
        if (joined.isValid()) {
            xf.smeltMatShaper.swap(joined);
            xf.pixelRoutine = cXForm::SmeltedPixel;
        }
    }

    // A chain of matrix-shapers alone is already one short evaluation per pixel, and exact to a
    // code; sampling it into a grid would only lose accuracy near black (up to 5 codes at 8 bits).
    const bool shapersOnly = xf.pixelRoutine == cXForm::SmeltedPixel
        || (xf.fromDevice == InputMatShaperToPCS && xf.toDevice == PCSToOutputMatShaper && !proof);
    if (!(flags & cXForm::NoPrecalc) && !shapersOnly) {
        cLUT T;
        // Black preservation applies only from CMYK to CMYK. If its table cannot be built, T stays
        // invalid and the ordinary sampling takes over.
        if (xf.entryColorSpace == sig("CMYK") && xf.exitColorSpace == sig("CMYK")
            && (flags & (cXForm::PreserveBlackInk | cXForm::PreserveBlackPlane)))
            detail::buildBlackPreservingTable(xf, *input, *output, *lab, T);
        if (!T.isValid())
            detail::precalculate(xf, T);
        if (proof && (flags & cXForm::GamutCheck))
            computeGamutLUT(xf.gamutCheck, input, *proof, intent, *lab);
        if (T.isValid()) {
            if (xf.entryColorSpace == sig("RGB ") || xf.entryColorSpace == sig("CMY "))
                T.setTetrahedral(true);
            // The link must be in place before whiteFixup patches its white node, and
            // SelectPixelRoutine comes last. Sampling had to happen earlier, while pixelRoutine
            // still ran the staged chain.
            xf.deviceLink.swap(T);
            if (intent != 3 && !(flags & cXForm::NoWhiteOnWhiteFixup))
                detail::whiteFixup(xf, proof);
            xf.SelectPixelRoutine();
        } else {
            xf.pixelRoutine = nullptr;
            CMM_CRIT() << QStringLiteral("Cannot precalculate %1->%2 channels transform!\n")
                              .arg(cColorFormat(inFmt).colorChannels())
                              .arg(cColorFormat(outFmt).colorChannels());
        }
    }
}
} // namespace

// The returned object exists even when build refuses the input; callers tell the difference with
// isValid.
cXForm::ptr_t CreateTransform(const cProfile *input, quint32 inputFormat, const cProfile *output,
                              quint32 outputFormat, int intent, quint32 flags, const cProfile *proof, int proofIntent)
{
    cXForm::ptr_t xf(new cXForm);
    build(*xf, input, inputFormat, output, outputFormat, intent, flags, proof, proofIntent);
    return xf;
}

} // namespace Orvex::CMM
