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

enum class Depth { U8, U16, F32 };
const char *depthName(Depth d) { return d == Depth::U8 ? "8-bit" : (d == Depth::U16 ? "16-bit" : "float"); }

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
size_t sampleBytes(Depth d) { return d == Depth::U8 ? 1 : (d == Depth::U16 ? 2 : 4); }

struct Case {
    const char *name;
    ProfileSource in;
    Space inSpace;
    ProfileSource out;
    Space outSpace;
    int intent;
    bool bpc;
    enum Kind {
        Shaper,       // matrix-shapers only: 1 code at 8 bits, 0.0015 of the range at 16 bits and float
        ShaperStaged, // matrix-shapers with a PCS stage (BPC, absolute): 1 code at 8 bits
        Lut,          // precalculated through a grid: like Little CMS's own optimised transform
        ReportOnly,   // the two engines define the result differently; printed for the record
    } kind;
};

std::ostream &operator<<(std::ostream &os, const Case &c) { return os << c.name; }

// Canonical 16-bit input colours: a grid with the corners and random values.
std::vector<quint16> inputColours(int channels)
{
    std::vector<quint16> v;
    const int steps = channels == 4 ? 6 : (channels == 1 ? 256 : 9);
    int total = 1;
    for (int i = 0; i < channels; ++i)
        total *= steps;
    for (int n = 0; n < total; ++n) {
        int r = n;
        for (int c = 0; c < channels; ++c) {
            v.push_back(quint16((r % steps) * 65535 / (steps - 1)));
            r /= steps;
        }
    }
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> dist(0, 65535);
    for (int n = 0; n < 6000 * channels; ++n)
        v.push_back(quint16(dist(rng)));
    return v;
}

std::vector<quint8> toMemory(const std::vector<quint16> &canon, Depth d, bool lcmsCmykFloat)
{
    std::vector<quint8> m(canon.size() * sampleBytes(d));
    for (size_t i = 0; i < canon.size(); ++i) {
        if (d == Depth::U8) {
            m[i] = quint8((canon[i] + 128) / 257);
        } else if (d == Depth::U16) {
            std::memcpy(&m[i * 2], &canon[i], 2);
        } else {
            float f = canon[i] / 65535.0f;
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
    if (d == Depth::U8)
        return m[i] / 255.0;
    if (d == Depth::U16) {
        quint16 w;
        std::memcpy(&w, &m[i * 2], 2);
        return w / 65535.0;
    }
    float f;
    std::memcpy(&f, &m[i * 4], 4);
    if (s.lab)
        return channel == 0 ? f / 100.0 : (f + 128.0) / 255.0;
    if (s.cmyk && lcmsSide)
        f /= 100.0f;
    return std::clamp<double>(f, 0.0, 1.0); // the engine works on 16-bit words, so it clips
}

struct Stats {
    double worst = 0, sum = 0;
    size_t n = 0, at = 0;
    void add(double e, size_t index)
    {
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
    Stats all, body, nearBlack;
};

Split compare(const std::vector<quint8> &a, bool aIsLcms, const std::vector<quint8> &ref, size_t samples, Depth d,
              const Space &s)
{
    Split st;
    for (size_t i = 0; i < samples; ++i) {
        const int ch = int(i % size_t(s.channels));
        const double r = fraction(ref, i, ch, d, s, true);
        const double e = std::fabs(fraction(a, i, ch, d, s, aIsLcms) - r);
        st.all.add(e, i);
        (r < 0.01 ? st.nearBlack : st.body).add(e, i);
    }
    return st;
}

class CmmTransformVsLcms : public ::testing::TestWithParam<Case>
{
};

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

    double lcmsOptimised16Worst = 0;
    for (Depth d : {Depth::U8, Depth::U16, Depth::F32}) {
        const quint32 flags = c.bpc ? quint32(cXForm::BlackPointCompensation) : 0u;
        cXForm::ptr_t xf = CreateTransform(pin.get(), ourFormat(c.inSpace, d), pout.get(), ourFormat(c.outSpace, d),
                                           c.intent, flags);
        ASSERT_TRUE(xf->isValid()) << c.name << " " << depthName(d);
        cXForm::ptr_t exactOurs = CreateTransform(pin.get(), ourFormat(c.inSpace, d), pout.get(),
                                                  ourFormat(c.outSpace, d), c.intent, flags | cXForm::NoPrecalc);
        ASSERT_TRUE(exactOurs->isValid());
        const cmsUInt32Number lf = c.bpc ? cmsFLAGS_BLACKPOINTCOMPENSATION : 0;
        cmsHTRANSFORM exact = cmsCreateTransform(lin, lcmsFormat(c.inSpace, d), lout, lcmsFormat(c.outSpace, d),
                                                 cmsUInt32Number(c.intent), lf | cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
        cmsHTRANSFORM opt = cmsCreateTransform(lin, lcmsFormat(c.inSpace, d), lout, lcmsFormat(c.outSpace, d),
                                               cmsUInt32Number(c.intent), lf | cmsFLAGS_NOCACHE);
        ASSERT_TRUE(exact && opt);

        const std::vector<quint8> srcOurs = toMemory(canon, d, false);
        const std::vector<quint8> srcLcms = toMemory(canon, d, c.inSpace.cmyk && d == Depth::F32);
        std::vector<quint8> ours(outSamples * sampleBytes(d)), oursExact(ours.size()), ref(ours.size()),
            lopt(ours.size());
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
        if (d == Depth::U16)
            lcmsOptimised16Worst = so.worst;
        const double code = d == Depth::U8 ? 255.0 : 1.0;
        std::printf("[cmm-accuracy] %-34s %-6s ours worst %9.6f mean %9.6f | unprecalculated worst %9.6f mean %9.6f"
                    " | lcms-optimised worst %9.5f mean %9.6f (%s)\n",
                    c.name, depthName(d), s.worst * code, s.mean() * code, se.worst * code, se.mean() * code,
                    so.worst * code, so.mean() * code, d == Depth::U8 ? "8-bit codes" : "fraction of range");
        std::printf("[cmm-accuracy] %-34s %-6s ours away from black worst %9.6f, within 1%% of black worst %9.6f\n", c.name,
                    depthName(d), sp.body.worst * code, sp.nearBlack.worst * code);
        const size_t px = s.at / size_t(c.outSpace.channels);
        std::string where;
        for (int k = 0; k < c.inSpace.channels; ++k)
            where += std::to_string(canon[px * size_t(c.inSpace.channels) + size_t(k)]) + " ";
        switch (c.kind) {
        case Case::Shaper:
        case Case::ShaperStaged: {
            const bool staged = c.kind == Case::ShaperStaged;
            if (d == Depth::U8) {
                EXPECT_LE(sp.body.worst * 255.0, 1.0 + 1e-9) << c.name << " worst at input " << where;
                EXPECT_LE(sp.nearBlack.worst * 255.0, (staged ? 3.0 : 2.0) + 1e-9) << c.name << " near black";
            } else {
                // between PCS stages colours travel as 1.15 XYZ words: one code (1/32768) costs up to
                // 0.004 of the range at a 2% output level after a 2.2 gamma
                EXPECT_LE(sp.body.worst, staged ? 0.0045 : 0.0015)
                    << c.name << " " << depthName(d) << " worst at input " << where;
                EXPECT_LE(sp.nearBlack.worst, staged ? 0.011 : 0.0066) << c.name << " " << depthName(d) << " near black";
            }
            break;
        }
        case Case::Lut:
            if (d == Depth::U8) {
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
        case Case::ReportOnly:
            break;
        }
    }
    cmsCloseProfile(lin);
    cmsCloseProfile(lout);
}

const QString kUsr = QStringLiteral("/usr/share/color/icc/");
const ProfileSource kSRGB{"sRGB", kUsr + "sRGB.icc"};
const ProfileSource kAdobe{"AdobeRGB", kUsr + "compatibleWithAdobeRGB1998.icc"};
const ProfileSource kGrayP{"Gray", kUsr + "Gray.icc"};
const ProfileSource kCMYKBuiltin{"CMYK built-in", ":/profiles/cmyk.icc"};
const ProfileSource kTest1{"CMYK test1", cmmtest::testdataIcc("littlecms/test1.icc")};
const ProfileSource kLabP{"Lab", "lcms:lab"};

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
};

INSTANTIATE_TEST_SUITE_P(Cases, CmmTransformVsLcms, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &i) { return "case" + std::to_string(i.index); });

} // namespace
