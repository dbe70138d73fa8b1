// Transforms compared with Little CMS 2: its exact pipeline (no optimisation) is the reference,
// its own optimised transform sets the bar for lookup-table paths.
#include "LcmsOracle.h"

#include "cmm/engine/ColorFormat.h"
#include "cmm/engine/Processing.h"
#include "cmm/engine/XForm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

using namespace Orvex::CMM;
using cmmtest::ProfileSource;

namespace {

// Both ends of a transform use the same depth, and every case below is run at all three.
enum class Depth { U8, U16, F32 };
const char *depthName(Depth d) { return d == Depth::U8 ? "8-bit" : (d == Depth::U16 ? "16-bit" : "float"); }

// Pairs the engine's colour space number with Little CMS's format words for the same channels at 8
// bits, 16 bits and float. The lab and cmyk flags matter only for float samples, whose scale
// differs from the plain 0 to 1 in those spaces.
struct Space {
    int ourSpace;
    int channels;
    cmsUInt32Number t8, t16, tf;
    bool lab = false, cmyk = false;
};
const Space kRGB{cColorFormat::SpaceRGB, 3, TYPE_RGB_8, TYPE_RGB_16, TYPE_RGB_FLT};
const Space kGray{cColorFormat::SpaceGray, 1, TYPE_GRAY_8, TYPE_GRAY_16, TYPE_GRAY_FLT};
const Space kCMYK{cColorFormat::SpaceCMYK, 4, TYPE_CMYK_8, TYPE_CMYK_16, TYPE_CMYK_FLT, false, true};
const Space kLab{cColorFormat::SpaceLab, 3, TYPE_Lab_8, TYPE_Lab_16, TYPE_Lab_FLT, true, false};

quint32 ourFormat(const Space &s, Depth d)
{
    const int st = d == Depth::U8 ? cColorFormat::Byte : (d == Depth::U16 ? cColorFormat::Word : cColorFormat::Float);
    return cColorFormat::make(s.ourSpace, s.channels, 0, st);
}
cmsUInt32Number lcmsFormat(const Space &s, Depth d) { return d == Depth::U8 ? s.t8 : (d == Depth::U16 ? s.t16 : s.tf); }
// The sizes must match what toMemory and fraction copy per sample: a quint16 at 16 bits, a 4-byte
// float otherwise.
size_t sampleBytes(Depth d) { return d == Depth::U8 ? 1 : (d == Depth::U16 ? 2 : 4); }

// One conversion from an input profile to an output profile. The kind selects which bounds the
// test applies, so it has to fit the profiles and options of the case.
struct Case {
    const char *name;
    ProfileSource in;
    Space inSpace;
    ProfileSource out;
    Space outSpace;
    // Handed unchanged to both engines: 0 perceptual, 1 relative, 2 saturation, 3 absolute, as the
    // case names spell out.
    int intent;
    bool bpc;
    enum Kind {
        Shaper,       // matrix-shapers only: 1 code at 8 bits, 0.0015 of the range at 16 bits and float
        ShaperStaged, // matrix-shapers with a PCS stage (BPC, absolute): 1 code at 8 bits
        Lut,          // precalculated through a grid: like Little CMS's own optimised transform
        Lut4,         // CMYK to CMYK: a 4-D grid, as coarse as Little CMS's own, and the unprecalculated
                      // chain within a code of Little CMS's exact pipeline
        ReportOnly,   // the two engines define the result differently; printed for the record
    } kind;
};

// Lets GoogleTest print a failing case by its name instead of dumping the bytes of the struct.
std::ostream &operator<<(std::ostream &os, const Case &c) { return os << c.name; }

// Canonical 16-bit input colours: a grid with the corners and random values.
std::vector<quint16> inputColours(int channels)
{
    std::vector<quint16> v;
    // The grid grows as steps to the power of channels, so it is coarser with more channels: 256
    // grey levels, 9^3 = 729 RGB colours, 6^4 = 1296 CMYK colours. With 256 steps each level is a
    // multiple of 257, so every 8-bit code occurs.
    const int steps = channels == 4 ? 6 : (channels == 1 ? 256 : 9);
    int total = 1;
    for (int i = 0; i < channels; ++i)
        total *= steps;
    // Reads n as a number in base steps, one digit per channel, lowest digit first. With 9 steps,
    // n = 10 has the digits 1, 1, 0 and gives (8191, 8191, 0); the top digit 8 gives exactly
    // 65535, so the corners are included.
    for (int n = 0; n < total; ++n) {
        int r = n;
        for (int c = 0; c < channels; ++c) {
            v.push_back(quint16((r % steps) * 65535 / (steps - 1)));
            r /= steps;
        }
    }
    // A fixed seed gives the same colours on each run with a given standard library, so a reported
    // worst input can be found again.
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> dist(0, 65535);
    // Adds 6000 whole random pixels after the grid. The vector length stays a multiple of
    // channels, which the caller needs when it divides to get the pixel count.
    for (int n = 0; n < 6000 * channels; ++n)
        v.push_back(quint16(dist(rng)));
    return v;
}

// Encodes the canonical words as raw samples at depth d. Float Lab has no scaling here, because
// the cases use Lab only as an output space.
std::vector<quint8> toMemory(const std::vector<quint16> &canon, Depth d, bool lcmsCmykFloat)
{
    std::vector<quint8> m(canon.size() * sampleBytes(d));
    for (size_t i = 0; i < canon.size(); ++i) {
        if (d == Depth::U8) {
            // Rounds to the nearest 8-bit code, since 65535 = 255 * 257: 128 gives 0, 129 gives 1
            // and 65535 gives 255. The sum is computed as int, so adding 128 can't wrap.
            m[i] = quint8((canon[i] + 128) / 257);
        } else if (d == Depth::U16) {
            // Copied through memcpy because a byte buffer may not be accessed as quint16 or float
            // through a cast pointer.
            std::memcpy(&m[i * 2], &canon[i], 2);
        } else {
            float f = canon[i] / 65535.0f;
            // Little CMS takes float CMYK as ink percentages from 0 to 100, while the engine is
            // given 0 to 1.
            if (lcmsCmykFloat)
                f *= 100.0f;
            std::memcpy(&m[i * 4], &f, 4);
        }
    }
    return m;
}

// Output sample as a fraction of the channel's range.
double fraction(const std::vector<quint8> &m, size_t i, int channel, Depth d, const Space &s, bool lcmsSide)
{
    // Dividing by the full code range puts every depth on one scale, so errors at 8 bits, 16 bits
    // and float compare directly.
    if (d == Depth::U8)
        return m[i] / 255.0;
    if (d == Depth::U16) {
        quint16 w;
        std::memcpy(&w, &m[i * 2], 2);
        return w / 65535.0;
    }
    float f;
    std::memcpy(&f, &m[i * 4], 4);
    // Float Lab holds real L, a and b values, which are mapped onto 0 to 1 as the integer
    // encodings do: L = 50 gives 0.5, a = -128 gives 0 and a = 127 gives 1. This path returns
    // without clipping.
    if (s.lab)
        return channel == 0 ? f / 100.0 : (f + 128.0) / 255.0;
    // Only buffers written by Little CMS hold percentages. Scaling the engine's own output too
    // would shrink it a hundredfold.
    if (s.cmyk && lcmsSide)
        f /= 100.0f;
    return std::clamp<double>(f, 0.0, 1.0); // the engine works on 16-bit words, so it clips
}

// Running error figures for one group of samples. An empty group reports 0 for both worst and
// mean, so it passes any upper bound.
struct Stats {
    double worst = 0, sum = 0;
    size_t n = 0, at = 0;
    void add(double e, size_t index)
    {
        // The strict comparison keeps the first sample that reached the worst error. If all errors
        // are 0, at stays 0.
        if (e > worst) {
            worst = e;
            at = index;
        }
        sum += e;
        ++n;
    }
    double mean() const { return n ? sum / n : 0; }
};

// Samples whose exact value lies within 1% of the bottom of the range are kept apart: there the
// engine's 16-bit linear intermediates (1/65535, or 1/32768 for the XYZ words between PCS stages)
// are magnified by the output's inverse gamma, so one code there is worth up to 0.0065 (0.0088).
struct Split {
    // Each sample is counted in all and in exactly one of the other two groups.
    Stats all, body, nearBlack;
};

// Measures a against ref sample by sample. The reference is always read on Little CMS's scale;
// aIsLcms says whether a uses that scale as well, which makes a difference only for float CMYK.
Split compare(const std::vector<quint8> &a, bool aIsLcms, const std::vector<quint8> &ref, size_t samples, Depth d,
              const Space &s)
{
    Split st;
    for (size_t i = 0; i < samples; ++i) {
        // Samples are interleaved by pixel, so the remainder is the channel. Float Lab needs it,
        // because L is scaled differently from a and b.
        const int ch = int(i % size_t(s.channels));
        const double r = fraction(ref, i, ch, d, s, true);
        const double e = std::fabs(fraction(a, i, ch, d, s, aIsLcms) - r);
        // The reference value, not the tested one, picks the group, so a wrong result can't move
        // itself into the looser one. At 8 bits the codes 0 to 2 count as near black, since 2/255
        // is 0.0078 and 3/255 is 0.0118.
        st.all.add(e, i);
        (r < 0.01 ? st.nearBlack : st.body).add(e, i);
    }
    return st;
}

class CmmTransformVsLcms : public ::testing::TestWithParam<Case>
{
};

// Sends the same colours through four transforms per depth: the engine's default, the engine
// without precalculation, Little CMS's exact pipeline and its optimised one. The first, second and
// fourth are measured against the third, and the kind of the case then decides which figures must
// hold.
TEST_P(CmmTransformVsLcms, MatchesLittleCmsWithinBounds)
{
    const Case &c = GetParam();
    cProfile::ptr_t pin = cmmtest::ours(c.in), pout = cmmtest::ours(c.out);
    ASSERT_TRUE(pin && pout) << c.name;
    cmsHPROFILE lin = cmmtest::lcms(c.in), lout = cmmtest::lcms(c.out);
    ASSERT_TRUE(lin && lout) << c.name;
    const std::vector<quint16> canon = inputColours(c.inSpace.channels);
    const size_t pixels = canon.size() / size_t(c.inSpace.channels);
    const size_t outSamples = pixels * size_t(c.outSpace.channels);

    // These outlive one pass of the loop because the float pass is also judged by Little CMS's
    // 16-bit figures. U16 must therefore come before F32 in the list; in the other order the bound
    // would still be 0.
    double lcmsOptimised16Worst = 0, lcmsOptimised16Mean = 0;
    for (Depth d : {Depth::U8, Depth::U16, Depth::F32}) {
        const quint32 flags = c.bpc ? quint32(cXForm::BlackPointCompensation) : 0u;
        cXForm::ptr_t xf = CreateTransform(pin.get(), ourFormat(c.inSpace, d), pout.get(), ourFormat(c.outSpace, d),
                                           c.intent, flags);
        ASSERT_TRUE(xf->isValid()) << c.name << " " << depthName(d);
        // Differs from the first transform only by NoPrecalc, so its error shows what the chain
        // itself contributes and the rest is due to precalculation.
        cXForm::ptr_t exactOurs = CreateTransform(pin.get(), ourFormat(c.inSpace, d), pout.get(),
                                                  ourFormat(c.outSpace, d), c.intent, flags | cXForm::NoPrecalc);
        ASSERT_TRUE(exactOurs->isValid());
        const cmsUInt32Number lf = c.bpc ? cmsFLAGS_BLACKPOINTCOMPENSATION : 0;
        // The flag NOOPTIMIZE is what makes this transform the reference: without it Little CMS
        // may replace the pipeline by a resampled table, and the engine would be measured against
        // another approximation.
        cmsHTRANSFORM exact = cmsCreateTransform(lin, lcmsFormat(c.inSpace, d), lout, lcmsFormat(c.outSpace, d),
                                                 cmsUInt32Number(c.intent), lf | cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
        cmsHTRANSFORM opt = cmsCreateTransform(lin, lcmsFormat(c.inSpace, d), lout, lcmsFormat(c.outSpace, d),
                                               cmsUInt32Number(c.intent), lf | cmsFLAGS_NOCACHE);
        ASSERT_TRUE(exact && opt);

        // The two source buffers are identical except for float CMYK, where Little CMS's copy is
        // in percent.
        const std::vector<quint8> srcOurs = toMemory(canon, d, false);
        const std::vector<quint8> srcLcms = toMemory(canon, d, c.inSpace.cmyk && d == Depth::F32);
        std::vector<quint8> ours(outSamples * sampleBytes(d)), oursExact(ours.size()), ref(ours.size()),
            lopt(ours.size());
        // Both engines take a count of pixels, not of samples or bytes; the output buffers were
        // sized from outSamples to match.
        cInternalProcessing(xf).Process(srcOurs.data(), ours.data(), unsigned(pixels));
        cInternalProcessing(exactOurs).Process(srcOurs.data(), oursExact.data(), unsigned(pixels));
        cmsDoTransform(exact, srcLcms.data(), ref.data(), cmsUInt32Number(pixels));
        cmsDoTransform(opt, srcLcms.data(), lopt.data(), cmsUInt32Number(pixels));
        cmsDeleteTransform(exact);
        cmsDeleteTransform(opt);

        const Split sp = compare(ours, false, ref, outSamples, d, c.outSpace);
        const Stats &s = sp.all;
        const Stats se = compare(oursExact, false, ref, outSamples, d, c.outSpace).all;
        const Stats so = compare(lopt, true, ref, outSamples, d, c.outSpace).all;
        if (d == Depth::U16) {
            lcmsOptimised16Worst = so.worst;
            lcmsOptimised16Mean = so.mean();
        }
        // Errors are kept as fractions of the range; at 8 bits they are printed in codes, so 1/255
        // appears as 1.
        const double code = d == Depth::U8 ? 255.0 : 1.0;
        std::printf("[cmm-accuracy] %-34s %-6s ours worst %9.6f mean %9.6f | unprecalculated worst %9.6f mean %9.6f"
                    " | lcms-optimised worst %9.5f mean %9.6f (%s)\n",
                    c.name, depthName(d), s.worst * code, s.mean() * code, se.worst * code, se.mean() * code,
                    so.worst * code, so.mean() * code, d == Depth::U8 ? "8-bit codes" : "fraction of range");
        std::printf("[cmm-accuracy] %-34s %-6s ours away from black worst %9.6f, within 1%% of black worst %9.6f\n", c.name,
                    depthName(d), sp.body.worst * code, sp.nearBlack.worst * code);
        // Turns the worst output sample back into the input colour that caused it. For RGB to
        // CMYK, sample 10 belongs to pixel 2, whose input is canon[6] to canon[8]. The message
        // shows canonical 16-bit values at every depth.
        const size_t px = s.at / size_t(c.outSpace.channels);
        std::string where;
        for (int k = 0; k < c.inSpace.channels; ++k)
            where += std::to_string(canon[px * size_t(c.inSpace.channels) + size_t(k)]) + " ";
        switch (c.kind) {
        case Case::Shaper:
        case Case::ShaperStaged: {
            const bool staged = c.kind == Case::ShaperStaged;
            if (d == Depth::U8) {
                // The small addition absorbs floating-point rounding: an error of exactly one
                // code, divided by 255 and multiplied back, may come out just above 1.
                EXPECT_LE(sp.body.worst * 255.0, 1.0 + 1e-9) << c.name << " worst at input " << where;
                EXPECT_LE(sp.nearBlack.worst * 255.0, (staged ? 3.0 : 2.0) + 1e-9) << c.name << " near black";
            } else {
                // between PCS stages colours travel as 1.15 XYZ words: one code (1/32768) costs up to
                // 0.004 of the range at a 2% output level after a 2.2 gamma
                EXPECT_LE(sp.body.worst, staged ? 0.0045 : 0.0015)
                    << c.name << " " << depthName(d) << " worst at input " << where;
                // These bounds sit just above what one intermediate code can cost near black,
                // 0.0065 without and 0.0088 with a PCS stage.
                EXPECT_LE(sp.nearBlack.worst, staged ? 0.011 : 0.0066) << c.name << " " << depthName(d) << " near black";
            }
            break;
        }
        case Case::Lut:
            if (d == Depth::U8) {
                // On average the grid may cost less than half an 8-bit code, whatever Little CMS's
                // own table does; only the worst case is held to the other engine's figure.
                EXPECT_LT(s.mean() * 255.0, 0.5) << c.name;
                EXPECT_LE(s.worst, so.worst + 1e-9) << c.name << " 8-bit worst at input " << where;
            } else {
                // Little CMS samples its grid nodes in floating point, the engine on 16-bit words;
                // both grids have the same size, so their worst cases agree to about 1%.
                EXPECT_LE(s.worst, lcmsOptimised16Worst * 1.02) << c.name << " " << depthName(d) << " worst at input "
                                                                << where;
                EXPECT_LT(s.mean(), 0.5 / 255.0) << c.name << " " << depthName(d);
            }
            break;
        case Case::Lut4:
            if (d == Depth::U8) {
                EXPECT_LE(s.worst, so.worst + 1e-9) << c.name << " 8-bit worst at input " << where;
                // Holds the chain without a grid to one code. This way an error in the chain can't
                // hide behind the coarse 4-D grid, whose own bound is only relative to Little CMS.
                EXPECT_LE(se.worst * 255.0, 1.0 + 1e-9) << c.name << " unprecalculated, 8-bit";
            } else {
                EXPECT_LE(s.worst, lcmsOptimised16Worst * 1.02) << c.name << " " << depthName(d) << " worst at input "
                                                                << where;
                // The mean is compared with Little CMS's here, not with half a code as for Lut,
                // because a 4-D grid this coarse is judged only by its counterpart.
                EXPECT_LE(s.mean(), lcmsOptimised16Mean * 1.02) << c.name << " " << depthName(d);
                EXPECT_LE(se.worst, 0.0005) << c.name << " unprecalculated, " << depthName(d);
            }
            break;
        // Nothing about accuracy is asserted, but the profiles must still load and the transforms
        // must still be created.
        case Case::ReportOnly:
            break;
        }
    }
    // Closed only after the loop, since each depth creates new transforms from the same two
    // profiles.
    cmsCloseProfile(lin);
    cmsCloseProfile(lout);
}

// Must stay above the profile constants that use it: objects in one source file are initialised
// from top to bottom, before main runs.
const QString kUsr = QStringLiteral("/usr/share/color/icc/");
const ProfileSource kSRGB{"sRGB", kUsr + "sRGB.icc"};
const ProfileSource kAdobe{"AdobeRGB", kUsr + "compatibleWithAdobeRGB1998.icc"};
const ProfileSource kGrayP{"Gray", kUsr + "Gray.icc"};
const ProfileSource kCMYKBuiltin{"CMYK built-in", ":/profiles/cmyk.icc"};
const ProfileSource kTest1{"CMYK test1", cmmtest::testdataIcc("littlecms/test1.icc")};
const ProfileSource kLabP{"Lab", "lcms:lab"};
// CMYK output profile made by Argyll (all intents) and a scanner profile with A2B0 only
const ProfileSource kFogra{"CMYK FOGRA39 Argyll", cmmtest::testdataIcc("made/cmyk-fogra39-argyll-lowq-v2.icc")};
const ProfileSource kCGATS{"CMYK CGATS A2B0 only", cmmtest::testdataIcc("compact-icc/CGATS001Compat-v2-micro.icc")};
// grey with a Lab connection space
const ProfileSource kGrayLab{"Gray CIE L", kUsr + "Gray-CIE_L.icc"};

// The kind follows from the conversion. RGB and grey matrix profiles are Shaper, or ShaperStaged
// with black point compensation or absolute intent; a CMYK or Lab side makes it Lut, and CMYK on
// both sides Lut4. Absolute sRGB to Lab is the one case only reported.
const Case kCases[] = {
    {"sRGB->AdobeRGB perceptual", kSRGB, kRGB, kAdobe, kRGB, 0, false, Case::Shaper},
    {"sRGB->AdobeRGB relative", kSRGB, kRGB, kAdobe, kRGB, 1, false, Case::Shaper},
    {"sRGB->AdobeRGB relative+BPC", kSRGB, kRGB, kAdobe, kRGB, 1, true, Case::ShaperStaged},
    {"sRGB->AdobeRGB absolute", kSRGB, kRGB, kAdobe, kRGB, 3, false, Case::ShaperStaged},
    {"AdobeRGB->sRGB relative", kAdobe, kRGB, kSRGB, kRGB, 1, false, Case::Shaper},
    {"Gray->sRGB relative", kGrayP, kGray, kSRGB, kRGB, 1, false, Case::Shaper},
    {"Gray->sRGB relative+BPC", kGrayP, kGray, kSRGB, kRGB, 1, true, Case::ShaperStaged},
    {"sRGB->Gray relative", kSRGB, kRGB, kGrayP, kGray, 1, false, Case::Shaper},
    {"sRGB->Lab relative", kSRGB, kRGB, kLabP, kLab, 1, false, Case::Lut},
    {"sRGB->Lab absolute", kSRGB, kRGB, kLabP, kLab, 3, false, Case::ReportOnly},
    {"sRGB->CMYK built-in perceptual", kSRGB, kRGB, kCMYKBuiltin, kCMYK, 0, false, Case::Lut},
    {"sRGB->CMYK built-in relative", kSRGB, kRGB, kCMYKBuiltin, kCMYK, 1, false, Case::Lut},
    {"sRGB->CMYK built-in relative+BPC", kSRGB, kRGB, kCMYKBuiltin, kCMYK, 1, true, Case::Lut},
    {"sRGB->CMYK built-in saturation", kSRGB, kRGB, kCMYKBuiltin, kCMYK, 2, false, Case::Lut},
    {"sRGB->CMYK test1 perceptual", kSRGB, kRGB, kTest1, kCMYK, 0, false, Case::Lut},
    {"sRGB->CMYK test1 relative+BPC", kSRGB, kRGB, kTest1, kCMYK, 1, true, Case::Lut},
    {"CMYK built-in->sRGB perceptual", kCMYKBuiltin, kCMYK, kSRGB, kRGB, 0, false, Case::Lut},
    {"CMYK built-in->sRGB relative", kCMYKBuiltin, kCMYK, kSRGB, kRGB, 1, false, Case::Lut},
    {"CMYK built-in->sRGB relative+BPC", kCMYKBuiltin, kCMYK, kSRGB, kRGB, 1, true, Case::Lut},
    {"CMYK test1->sRGB perceptual", kTest1, kCMYK, kSRGB, kRGB, 0, false, Case::Lut},
    {"CMYK test1->sRGB relative", kTest1, kCMYK, kSRGB, kRGB, 1, false, Case::Lut},
    // between two outside CMYK tables, and through the A2B0 fallback of a one-table profile
    {"CMYK test1->CMYK FOGRA39 perceptual", kTest1, kCMYK, kFogra, kCMYK, 0, false, Case::Lut4},
    {"CMYK FOGRA39->CMYK test1 relative", kFogra, kCMYK, kTest1, kCMYK, 1, false, Case::Lut4},
    {"CMYK FOGRA39->sRGB saturation", kFogra, kCMYK, kSRGB, kRGB, 2, false, Case::Lut},
    {"sRGB->CMYK FOGRA39 relative+BPC", kSRGB, kRGB, kFogra, kCMYK, 1, true, Case::Lut},
    {"CMYK CGATS->sRGB relative (A2B0)", kCGATS, kCMYK, kSRGB, kRGB, 1, false, Case::Lut},
    {"CMYK FOGRA39->Gray CIE L perceptual", kFogra, kCMYK, kGrayLab, kGray, 0, false, Case::Lut},
};

// GoogleTest allows only letters, digits and underscores in these names, so the index is used and
// the readable name appears in the messages. A case inserted in the middle renumbers those after
// it.
INSTANTIATE_TEST_SUITE_P(Cases, CmmTransformVsLcms, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &i) { return "case" + std::to_string(i.index); });

// sRGB previewed through an outside printing profile, and checked against its gamut, as Little
// CMS's proofing transform does it (observer adaptation 0, the engine's). The preview passes
// through a 33-point Lab table and the gamut check through a grid, so colours differ by a few
// codes at the gamut's edge and pixels near it may be judged the other way (up to 7% without
// precalculation, where the check runs on a Lab grid).
struct ProofCase {
    const char *name;
    ProfileSource proof;
    int intent, proofIntent;
    // Extra flags for the engine alone, added to both its preview and its gamut transform; Little
    // CMS always runs unoptimised here.
    quint32 flags;
    // The worst error may equal its bound, while the mean must stay below its own.
    double worst, mean; // 8-bit codes against Little CMS's soft proof
};

std::ostream &operator<<(std::ostream &os, const ProofCase &c) { return os << c.name; }

class CmmProofVsLcms : public ::testing::TestWithParam<ProofCase>
{
};

std::vector<quint16> randomRGB16(int pixels)
{
    // The raw generator output is cut to its low 16 bits. The standard fixes the sequence of
    // mt19937, so these pixels are the same with every library.
    std::mt19937 rng(2);
    std::vector<quint16> v(size_t(pixels) * 3);
    for (quint16 &w : v)
        w = quint16(rng());
    return v;
}

// Checks the 8-bit preview sample by sample, then the 16-bit gamut alarm pixel by pixel. Each half
// also asserts that the proof had a real effect, so that agreement can't come from doing nothing.
TEST_P(CmmProofVsLcms, PreviewAndGamutAlarmMatchLittleCms)
{
    const ProofCase &c = GetParam();
    const ProfileSource srgb{"sRGB", kUsr + "sRGB.icc"};
    cProfile::ptr_t os = cmmtest::ours(srgb), op = cmmtest::ours(c.proof);
    cmsHPROFILE ls = cmmtest::lcms(srgb), lp = cmmtest::lcms(c.proof);
    ASSERT_TRUE(os && op && ls && lp) << c.name;
    // Little CMS's adaptation state is process-wide: set for this test only
    struct Adaptation {
        // The call sets the state and returns the previous one, which the destructor puts back
        // even when an ASSERT leaves the test early. It has to come before the Little CMS
        // transforms are created, and it bears on the absolute intent.
        cmsFloat64Number before = cmsSetAdaptationState(0);
        ~Adaptation() { cmsSetAdaptationState(before); }
    } adaptation;
    const quint32 rgb8 = cColorFormat::make(cColorFormat::SpaceRGB, 3, 0, cColorFormat::Byte);
    const quint32 rgb16 = cColorFormat::make(cColorFormat::SpaceRGB, 3, 0, cColorFormat::Word);
    const int n = 5000;
    const std::vector<quint16> in16 = randomRGB16(n);
    std::vector<quint8> in8(in16.size());
    // Keeps the high byte without rounding. That is enough here, because both engines receive the
    // same bytes.
    for (size_t i = 0; i < in16.size(); ++i)
        in8[i] = quint8(in16[i] >> 8);

    // the preview
    cXForm::ptr_t xf = CreateTransform(os.get(), rgb8, os.get(), rgb8, c.intent, cXForm::SoftProofing | c.flags,
                                       op.get(), c.proofIntent);
    cmsHTRANSFORM lx = cmsCreateProofingTransform(ls, TYPE_RGB_8, ls, TYPE_RGB_8, lp, cmsUInt32Number(c.intent),
                                                  cmsUInt32Number(c.proofIntent),
                                                  cmsFLAGS_SOFTPROOFING | cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    // The same conversion without the proofing profile, used only to measure how far the proof
    // shifts colours.
    cmsHTRANSFORM plain = cmsCreateTransform(ls, TYPE_RGB_8, ls, TYPE_RGB_8, cmsUInt32Number(c.intent),
                                             cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    ASSERT_TRUE(xf->isValid() && lx && plain) << c.name;
    std::vector<quint8> ours(in8.size()), ref(in8.size()), unproofed(in8.size());
    cInternalProcessing(xf).Process(in8.data(), ours.data(), unsigned(n));
    cmsDoTransform(lx, in8.data(), ref.data(), cmsUInt32Number(n));
    cmsDoTransform(plain, in8.data(), unproofed.data(), cmsUInt32Number(n));
    cmsDeleteTransform(lx);
    cmsDeleteTransform(plain);
    double worst = 0, sum = 0, moved = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        const double e = std::abs(int(ours[i]) - int(ref[i]));
        worst = std::max(worst, e);
        sum += e;
        // Measured between the two Little CMS results, so the engine's output can't influence it.
        // With a mean bound of 0.3 the proof has to move samples by more than 3 codes on average.
        moved += std::abs(int(unproofed[i]) - int(ref[i]));
    }
    std::printf("[cmm-accuracy] proof %-40s worst %4.0f mean %6.3f (the proof moves colours by %6.3f on average)\n",
                c.name, worst, sum / double(ours.size()), moved / double(ours.size()));
    EXPECT_LE(worst, c.worst) << c.name;
    EXPECT_LT(sum / double(ours.size()), c.mean) << c.name;
    // the bounds are far below what the proof changes: a preview left out would fail them
    EXPECT_GT(moved / double(ours.size()), 10 * c.mean) << c.name;

    // the gamut alarm, on 16-bit samples
    cXForm::ptr_t gx = CreateTransform(os.get(), rgb16, os.get(), rgb16, c.intent, cXForm::GamutCheck | c.flags,
                                       op.get(), c.proofIntent);
    // the alarm codes are process-wide as well: put back when the test ends
    struct AlarmCodes {
        // Saves the current codes before replacing them. The object lives to the end of the test,
        // so the new codes hold while the gamut transform is created and while it runs.
        cmsUInt16Number before[cmsMAXCHANNELS] = {};
        AlarmCodes()
        {
            cmsGetAlarmCodes(before);
            // The remaining entries are 0. The three set here are the value that alarmed looks for
            // in both outputs, so the engine must mark its pixels with the same colour.
            const cmsUInt16Number alarm[cmsMAXCHANNELS] = {0x8FFF, 0x8FFF, 0x8FFF};
            cmsSetAlarmCodes(alarm);
        }
        ~AlarmCodes() { cmsSetAlarmCodes(before); }
    } alarmCodes;
    cmsHTRANSFORM lg = cmsCreateProofingTransform(ls, TYPE_RGB_16, ls, TYPE_RGB_16, lp, cmsUInt32Number(c.intent),
                                                  cmsUInt32Number(c.proofIntent),
                                                  cmsFLAGS_GAMUTCHECK | cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    ASSERT_TRUE(gx->isValid() && lg) << c.name;
    std::vector<quint16> go(in16.size()), gr(in16.size());
    cInternalProcessing(gx).Process(in16.data(), go.data(), unsigned(n));
    cmsDoTransform(lg, in16.data(), gr.data(), cmsUInt32Number(n));
    cmsDeleteTransform(lg);
    cmsCloseProfile(ls);
    cmsCloseProfile(lp);
    // All three words must hold the alarm value, so a colour that has it in one channel doesn't
    // count.
    auto alarmed = [](const std::vector<quint16> &v, int i) {
        return v[size_t(i) * 3] == 0x8FFF && v[size_t(i) * 3 + 1] == 0x8FFF && v[size_t(i) * 3 + 2] == 0x8FFF;
    };
    int agree = 0, flagged = 0;
    for (int i = 0; i < n; ++i) {
        // Counts pixels both engines flag as well as pixels neither flags.
        agree += alarmed(go, i) == alarmed(gr, i);
        flagged += alarmed(gr, i);
    }
    std::printf("[cmm-accuracy] gamut %-40s alarm agrees on %d of %d pixels (%d out of gamut)\n", c.name, agree, n,
                flagged);
    // Gives the next check its force. With more than 500 of 5000 pixels flagged by Little CMS, an
    // engine that never raised the alarm would agree on at most 4499, below the 4500 required.
    EXPECT_GT(flagged, n / 10) << c.name;
    EXPECT_GE(agree, n * 90 / 100) << c.name;
}

// The two numbers after the profile are the intent and the proof intent, then come the engine
// flags and the worst and mean bounds in 8-bit codes. One row turns precalculation off to cover
// that path too.
const ProofCase kProofCases[] = {
    {"FOGRA39 Argyll, perceptual, proof relative", kFogra, 0, 1, 0, 12, 0.3},
    {"FOGRA39 Argyll, relative, proof absolute", kFogra, 1, 3, 0, 12, 0.3},
    {"FOGRA39 Argyll, relative, unprecalculated", kFogra, 1, 1, cXForm::NoPrecalc, 12, 0.3},
    {"test1, perceptual, proof relative", kTest1, 0, 1, 0, 12, 0.5},
    {"test1, relative, proof absolute", kTest1, 1, 3, 0, 12, 0.5},
};

INSTANTIATE_TEST_SUITE_P(Cases, CmmProofVsLcms, ::testing::ValuesIn(kProofCases),
                         [](const ::testing::TestParamInfo<ProofCase> &i) { return "case" + std::to_string(i.index); });

} // namespace
