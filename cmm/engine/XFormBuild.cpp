// Device links, proofing preparation, black preservation, precalculation, white fix-up and
// transforms from profile lists.
#include "cmm/engine/CmmLog.h"
#include "cmm/engine/ColorFormat.h"
#include "cmm/engine/DerivedTables.h"
#include "cmm/engine/Profile.h"
#include "cmm/engine/Signatures.h"
#include "cmm/engine/XFormBuild.h"

namespace Orvex::CMM {
namespace detail {

// Indexed by rendering intent, which callers must have limited to 0..3. Absolute colorimetric, 3,
// shares the tags of relative colorimetric, 1, since ICC profiles hold no separate absolute
// tables.
const quint32 kDevice2PCS[4] = {sig("A2B0"), sig("A2B1"), sig("A2B2"), sig("A2B1")};
const quint32 kPCS2Device[4] = {sig("B2A0"), sig("B2A1"), sig("B2A2"), sig("B2A1")};
const quint32 kPreview[4] = {sig("pre0"), sig("pre1"), sig("pre2"), sig("pre1")};

namespace {
bool spaceDiffers(quint32 format, quint32 cs)
{
    const int space = cColorFormat(format).colorSpace();
    return space != 0 && space != colorSpaceType(cs);
}

void setWhite(cXForm &xf, quint32 cs)
{
    const sEndPoints ep = endPointsOfColorSpace(cs);
    std::fill(xf.outputWhite, xf.outputWhite + 4, 0);
    for (int i = 0; i < ep.channels && i < 4; ++i)
        xf.outputWhite[i] = ep.white[i];
}

// Holds plain pointers without ownership, so whoever fills it must keep the transforms alive until
// sampling ends.
struct sChainCargo {
    std::vector<const cXForm *> stages;
};

// Grid callback that sends one node through all stages in order. Channel counts come from the
// stages' formats, and each output count becomes the next input count, as in 4, 3, 3 for CMYK to
// Lab to RGB. The list must not be empty, and a stage without a routine ends with 0, which reports
// failure.
int chainSampler(const quint16 *in, quint16 *out, void *cargo)
{
    auto *c = static_cast<sChainCargo *>(cargo);
    quint16 a[16] = {}, b[16] = {};
    int n = cColorFormat(c->stages.front()->inputFormat).colorChannels();
    std::copy(in, in + n, a);
    for (const cXForm *xf : c->stages) {
        if (!xf->isValid())
            return 0;
        const int m = cColorFormat(xf->outputFormat).colorChannels();
        evalPlain16(*xf, a, n, b, m);
        std::copy(b, b + m, a);
        n = m;
    }
    std::copy(a, a + n, out);
    return 1;
}

// Folds a missing tag and an unusable table into one null result; the pointer still belongs to the
// profile.
const cLUT *validLUT(const cProfile &p, quint32 tag)
{
    const cLUT *t = p.findLUT(tag);
    return t && t->isValid() ? t : nullptr;
}
} // namespace

// Uses the link's A2B0 table as the complete transform. The link's PCS field is its output colour
// space, so it is checked against the output format and becomes exitColorSpace.
void buildDeviceLink(cXForm &xf, const cProfile &link, const cProfile *output, const cProfile *proof)
{
    if (spaceDiffers(xf.inputFormat, link.colorSpace())) {
        CMM_CRIT() << "Device link is operating on wrong colorspace on input\n";
        return;
    }
    if (spaceDiffers(xf.outputFormat, link.pcs())) {
        CMM_CRIT() << "Device link is operating on wrong colorspace on output\n";
        return;
    }
    // A proof or output profile is only logged here; the link is still built without it.
    if (proof)
        CMM_CRIT() << "Proofing not supported on device link transforms\n";
    if (output)
        CMM_CRIT() << "Output Profile profile should be nullptr, since this is a device-link transform\n";
    const cLUT *t = validLUT(link, sig("A2B0"));
    if (!t) {
        CMM_CRIT() << "Noncompliant device-link profile\n";
        return;
    }
    xf.deviceLink = *t;
    // No PCS is crossed between two profiles, so there are no phases to convert.
    xf.phase1 = xf.phase2 = xf.phase3 = -1;
    xf.SelectPixelRoutine();
    xf.entryColorSpace = link.colorSpace();
    xf.exitColorSpace = link.pcs();
    setWhite(xf, xf.exitColorSpace);
    xf.inputV4 = xf.outputV4 = link.version() >= 0x04000000u;
    if (xf.entryColorSpace == sig("RGB ") || xf.entryColorSpace == sig("CMY "))
        xf.deviceLink.setTetrahedral(true);
}

// Expects flags and both intents to be set in xf already. It may change outputTag, phase2, preview
// and gamut, and returns the proof to go on with, or null when no preview can be had.
const cProfile *prepareProofing(cXForm &xf, const cProfile *proof, const cProfile &lab, quint32 &outputTag)
{
    if (xf.flags & cXForm::SoftProofing) {
        // With soft proofing, intent governs the way into the proof's simulation, while
        // proofIntent picks the table that takes the result to the output device.
        outputTag = kPCS2Device[xf.proofIntent];
        xf.phase2 = PCS::Lab;
        computeSoftProofLUT(xf.preview, *proof, xf.intent, lab);
        if (!xf.preview.isValid()) {
            // When the computed preview is not usable, the profile's own preview tag is tried,
            // first for the intent and then pre0. That table works in the proof's PCS, so phase2
            // follows it instead of staying Lab.
            const cLUT *t = proof->findLUT(kPreview[xf.intent]);
            if (!t && xf.intent != 0)
                t = proof->findLUT(sig("pre0"));
            if (t && t->isValid()) {
                xf.preview = *t;
                xf.phase2 = pcsPhase(*proof);
            } else {
                xf.preview = cLUT();
                CMM_CRIT() << "Sorry, the proof profile has not previewing capabilities\n";
                return nullptr;
            }
        }
    }
    // This PCS-side gamut table serves only NormalPixel. With precalculation on, build makes a
    // device-side table for GamutCheckPixel instead.
    if ((xf.flags & cXForm::GamutCheck) && (xf.flags & cXForm::NoPrecalc)) {
        xf.phase2 = PCS::Lab;
        computeGamutLUT(xf.gamut, nullptr, *proof, xf.intent, lab);
        if (!xf.gamut.isValid()) {
            if (const cLUT *t = validLUT(*proof, sig("gamt")))
                xf.gamut = *t;
            else
                CMM_CRIT() << "Sorry, the proof profile has not gamut checking capabilities\n";
        }
    }
    return proof;
}

// Samples xf itself into T, with xf as the only stage of the chain. It must therefore run while
// pixelRoutine still points at the staged chain, and before deviceLink is replaced.
bool precalculate(cXForm &xf, cLUT &T)
{
    cLUT gamutAside;
    // Emptying gamut during sampling keeps alarm values out of the grid, where interpolation would
    // smear them into neighbouring colours. The second swap puts it back.
    gamutAside.swap(xf.gamut);
    const int nIn = channelsOfColorSpace(xf.entryColorSpace), nOut = channelsOfColorSpace(xf.exitColorSpace);
    T = cLUT(ReasonableGridPoints(xf.entryColorSpace, xf.flags), nIn, nOut);
    const quint32 inFmt = xf.inputFormat, outFmt = xf.outputFormat;
    // chainSampler reads channel counts from the formats, so these are set to the plain counts of
    // the two spaces for the time of sampling; the caller's formats return afterwards, on failure
    // too.
    xf.inputFormat = Formats::plain16(nIn);
    xf.outputFormat = Formats::plain16(nOut);
    sChainCargo cargo{{&xf}};
    if (!(xf.flags & cXForm::NoPrelinearization))
        computePrelinearization(T, cargo.stages, xf.entryColorSpace, xf.exitColorSpace);
    if (!xf.isValid() || !T.sample(chainSampler, &cargo, T.flags))
        T = cLUT();
    xf.inputFormat = inFmt;
    xf.outputFormat = outFmt;
    gamutAside.swap(xf.gamut);
    return T.isValid();
}

// Sets the grid node of the input white to the exact output white, so paper stays free of stray
// ink after rounding. Absolute colorimetry is left alone because there the tint of the source
// white is meant to show. A space with no known end points is skipped.
void whiteFixup(cXForm &xf, const cProfile *proof)
{
    if (!xf.deviceLink.isValid() || xf.intent == 3 || (proof && xf.proofIntent == 3))
        return;
    const sEndPoints in = endPointsOfColorSpace(xf.entryColorSpace);
    const sEndPoints out = endPointsOfColorSpace(xf.exitColorSpace);
    if (!in.channels || !out.channels)
        return;
    xf.deviceLink.patchNode(in.white, out.white, out.channels);
}

namespace {
// Shared by the three samplers below. maxInk starts at 0 and is raised by inkLimitSampler, so that
// pass must finish before blackPlaneSampler reads it.
struct sBlackCargo {
    sToneCurve kCurve;
    cXForm::ptr_t cmyk2cmyk, cmyk2lab, roundTrip;
    cLUT outTable;
    qint32 maxInk = 0;
};

quint16 kOf(const sBlackCargo &c, quint16 k) { return evalCurve(c.kCurve, k); }

// Keeps only pure black pure: nodes without C, M and Y get K from the tone curve and no other ink.
// Other nodes take the normal transform.
int blackInkSampler(const quint16 *in, quint16 *out, void *cargo)
{
    auto *c = static_cast<sBlackCargo *>(cargo);
    if (in[0] == 0 && in[1] == 0 && in[2] == 0) {
        out[0] = out[1] = out[2] = 0;
        out[3] = kOf(*c, in[3]);
        return 1;
    }
    evalPlain16(*c->cmyk2cmyk, in, 4, out, 4);
    return 1;
}

// Keeps the K plane at every node: K comes from the curve alone, and C, M and Y are solved again
// to match the colour with that K.
int blackPlaneSampler(const quint16 *in, quint16 *out, void *cargo)
{
    auto *c = static_cast<sBlackCargo *>(cargo);
    const quint16 k = kOf(*c, in[3]);
    if (in[0] == 0 && in[1] == 0 && in[2] == 0) {
        out[0] = out[1] = out[2] = 0;
        out[3] = k;
        return 1;
    }
    evalPlain16(*c->cmyk2cmyk, in, 4, out, 4);
    // The normal transform already gave the wanted K, so the reverse search can be skipped.
    if (out[3] == k)
        return 1;
    quint16 lab[4];
    evalPlain16(*c->cmyk2lab, in, 4, lab, 3);
    // The fourth target word fixes K for the reverse search, leaving C, M and Y to be found. The
    // normal result serves as the starting hint.
    lab[3] = k;
    quint16 hint[4] = {out[0], out[1], out[2], out[3]};
    quint16 result[4] = {out[0], out[1], out[2], k};
    c->outTable.EvalReverse(lab, result, hint);
    // K is set again so that it holds the curve value whatever the search wrote.
    result[3] = k;
    const float S = float(result[0]) + float(result[1]) + float(result[2]);
    const float T = S + float(result[3]);
    // Total ink is brought down to maxInk by scaling C, M and Y alone. With C, M, Y of 40000,
    // 30000, 20000, K of 30000 and a limit of 100000, the ratio is 1 - 20000/90000, about 0.778,
    // giving 31111, 23333, 15556 and a total of 100000. If K alone exceeds the limit, the ratio
    // stops at 0; S > 0 prevents a division by zero.
    if (T > float(c->maxInk) && S > 0) {
        const float ratio = std::max(0.0f, 1.0f - (T - float(c->maxInk)) / S);
        for (int i = 0; i < 3; ++i)
            result[i] = saturateWord(double(result[i]) * ratio);
    }
    std::copy(result, result + 4, out);
    return 1;
}

// Finds the heaviest ink sum the output profile produces when its own colours make a round trip
// through the PCS. The sum is at most 262140, which fits qint32. Nothing is written to out, as the
// pass only inspects.
int inkLimitSampler(const quint16 *in, quint16 *out, void *cargo)
{
    auto *c = static_cast<sBlackCargo *>(cargo);
    quint16 r[4];
    evalPlain16(*c->roundTrip, in, 4, r, 4);
    c->maxInk = std::max<qint32>(c->maxInk, qint32(r[0]) + r[1] + r[2] + r[3]);
    Q_UNUSED(out);
    return 1;
}

// Relates input K to output K by lightness: each profile's K ramp is measured through Lab, and the
// two ramps are joined. An empty curve means that this was not possible.
sToneCurve kToneCurve(const cXForm &xf, const cProfile &in, const cProfile &out, const cProfile &lab)
{
    sToneCurve curves[2];
    const cProfile *ps[2] = {&in, &out};
    for (int p = 0; p < 2; ++p) {
        cXForm::ptr_t t = CreateTransform(ps[p], Formats::plain16(4), &lab, Formats::plain16(3), xf.intent,
                                          xf.flags | cXForm::NoPrecalc);
        if (!t->isValid())
            return {};
        curves[p].table.resize(256);
        for (int i = 0; i < 256; ++i) {
            // Spreads 256 steps over the full word range: i = 128 gives 32896 and i = 255 gives
            // 65535.
            const quint16 cmyk[4] = {0, 0, 0, quint16(roundHalfAway(double(float(i) * 65535.0f / 255.0f)))};
            quint16 labW[3];
            evalPlain16(*t, cmyk, 4, labW, 3);
            // Inverting L makes the curve rise with ink: white, 65535, becomes 0.
            curves[p].table[size_t(i)] = quint16(65535 - labW[0]);
        }
    }
    sToneCurve joined = joinCurves(curves[0], curves[1]);
    // A joined curve that is not monotonic is refused, and the caller then falls back to ordinary
    // precalculation.
    if (!curveIsMonotonic(joined))
        return {};
    return joined;
}
} // namespace

bool buildBlackPreservingTable(cXForm &xf, const cProfile &in, const cProfile &out, const cProfile &lab, cLUT &T)
{
    const cLUT *outTable = validLUT(out, kDevice2PCS[xf.intent]);
    if (!outTable)
        return false;
    sBlackCargo cargo;
    cargo.kCurve = kToneCurve(xf, in, out, lab);
    if (cargo.kCurve.table.empty())
        return false;
    // The helper transforms drop the black-preserving flags and are not precalculated, so they
    // give plain staged results and never re-enter this function.
    const quint32 f = cXForm::NoPrecalc | (xf.flags & cXForm::BlackPointCompensation);
    cargo.cmyk2cmyk = CreateTransform(&in, Formats::plain16(4), &out, Formats::plain16(4), xf.intent, f);
    cargo.cmyk2lab = CreateTransform(&in, Formats::plain16(4), &lab, Formats::plain16(3), xf.intent, f);
    cargo.roundTrip = CreateTransform(&out, Formats::plain16(4), &out, Formats::plain16(4), xf.intent, cXForm::NoPrecalc);
    if (!cargo.cmyk2cmyk->isValid() || !cargo.cmyk2lab->isValid() || !cargo.roundTrip->isValid())
        return false;
    cargo.outTable = *outTable;
    T = cLUT(ReasonableGridPoints(xf.entryColorSpace, xf.flags), 4, 4);
    // Two passes over the same grid: the first only gathers maxInk, the second fills the nodes. If
    // both preserving flags are set, the ink variant is used.
    bool ok = T.sample(inkLimitSampler, &cargo, cLUT::InspectOnly);
    if (ok)
        ok = T.sample((xf.flags & cXForm::PreserveBlackInk) ? blackInkSampler : blackPlaneSampler, &cargo, T.flags);
    if (!ok)
        T = cLUT();
    return T.isValid();
}

} // namespace detail

// Joins a list of profiles into one device link. Two profiles of ordinary device classes go to
// CreateTransform; three or more become a chain of stages sampled into one grid. A refusal returns
// the object without a pixel routine.
cXForm::ptr_t cXForm::CreateFromList(const std::vector<const cProfile *> &profiles, quint32 inFmt, quint32 outFmt,
                                     int intent, quint32 flags)
{
    ptr_t xf(new cXForm);
    xf->flags = flags;
    xf->inputFormat = inFmt;
    xf->outputFormat = outFmt;
    xf->intent = intent;
    if (quint32(intent) > 3) {
        CMM_CRIT() << "CreateTransform: intent mismatch";
        return xf;
    }
    for (const cProfile *p : profiles)
        if (!p) {
            CMM_CRIT() << "Input profile cannot be nullptr!";
            return xf;
        }
    auto deviceClassOk = [](const cProfile *p) {
        const quint32 c = p->deviceClass();
        return c == sig("mntr") || c == sig("prtr") || c == sig("scnr") || c == sig("spac");
    };
    if (profiles.size() == 2) {
        if (deviceClassOk(profiles[0]) && deviceClassOk(profiles[1])) {
            ptr_t t = CreateTransform(profiles[0], inFmt, profiles[1], outFmt, intent, flags);
            xf->Swap(*t);
        }
        return xf;
    }
    if (profiles.size() < 3)
        return xf;
    const cProfile &first = *profiles.front(), &last = *profiles.back();
    if (detail::spaceDiffers(inFmt, first.colorSpace())) {
        CMM_CRIT() << "Input profile is operating on wrong colorspace\n";
        return xf;
    }
    xf->entryColorSpace = first.colorSpace();
    if (detail::spaceDiffers(outFmt, last.colorSpace())) {
        CMM_CRIT() << "Output profile is operating on wrong colorspace\n";
        return xf;
    }
    xf->exitColorSpace = last.colorSpace();
    detail::setWhite(*xf, xf->exitColorSpace);
    xf->inputV4 = first.version() >= 0x04000000u;
    xf->outputV4 = last.version() >= 0x04000000u;

    // The inner transforms stay unsampled, so interpolation error enters once, in the final grid,
    // and not at each stage.
    const quint32 inner = flags | NoPrecalc;
    const sxyY d50 = XYZ2xyY(kD50);
    const cProfile::ptr_t xyz = cProfile::createXYZ();
    const cProfile::ptr_t lab = cProfile::createLab(&d50);
    // Keeps the stages alive while cargo refers to them by plain pointer; both end with this call,
    // since the finished grid no longer needs them.
    std::vector<ptr_t> owned;
    detail::sChainCargo cargo;
    // Each neighbouring pair adds two stages, device to PCS and PCS to device. Three ordinary
    // profiles A, B, C thus give four: A to PCS, PCS to B, B to PCS, PCS to C.
    for (size_t i = 0; i + 1 < profiles.size(); ++i) {
        const cProfile &P = *profiles[i], &N = *profiles[i + 1];
        const bool labPCS = P.pcs() == sig("Lab ");
        const cProfile &pcsProfile = labPCS ? *lab : *xyz;
        const int nP = channelsOfColorSpace(P.colorSpace()), nPcs = channelsOfColorSpace(P.pcs());
        if (P.deviceClass() == sig("link")) {
            // a device link maps device values on its own: from its colour space to its PCS field
            ptr_t a = CreateTransform(&P, Formats::plain16(nP), nullptr, Formats::plain16(nPcs), intent, inner);
            owned.push_back(a);
            cargo.stages.push_back(a.get());
            continue;
        }
        if (N.deviceClass() == sig("link")) {
            // the device values of P go into the link as they are; a PCS step could not reach a link
            if (N.colorSpace() != P.colorSpace()) {
                CMM_CRIT() << "Device link is operating on wrong colorspace on input\n";
                return xf;
            }
            continue;
        }
        ptr_t a = CreateTransform(&P, Formats::plain16(nP), &pcsProfile, Formats::plain16(3), intent, inner);
        ptr_t b = CreateTransform(&pcsProfile, Formats::plain16(3), &N, Formats::plain16(channelsOfColorSpace(N.colorSpace())),
                                  intent, inner);
        owned.push_back(a);
        owned.push_back(b);
        cargo.stages.push_back(a.get());
        cargo.stages.push_back(b.get());
    }
    if (cargo.stages.empty())
        return xf;
    const int nIn = channelsOfColorSpace(xf->entryColorSpace), nOut = channelsOfColorSpace(xf->exitColorSpace);
    cLUT T(ReasonableGridPoints(xf->entryColorSpace, flags), nIn, nOut);
    // Has to precede sampling, since sample fills the nodes of the table as prelinearization
    // leaves it.
    if (!(flags & NoPrelinearization))
        computePrelinearization(T, cargo.stages, xf->entryColorSpace, xf->exitColorSpace);
    if (!T.sample(detail::chainSampler, &cargo, T.flags) || !T.isValid())
        return xf;
    if (xf->entryColorSpace == sig("RGB ") || xf->entryColorSpace == sig("CMY "))
        T.setTetrahedral(true);
    xf->pixelRoutine = NormalPixel;
    xf->deviceLink.swap(T);
    // The same finishing order as in build: the white node is patched in the installed link, then
    // the routine is chosen from its final state.
    if (intent != 3 && !(flags & NoWhiteOnWhiteFixup))
        detail::whiteFixup(*xf, nullptr);
    xf->SelectPixelRoutine();
    return xf;
}

} // namespace Orvex::CMM
