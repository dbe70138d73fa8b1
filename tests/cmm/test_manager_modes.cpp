// Mode changes of a plane between RGB, CMYK, Lab and grey with the working profiles, at 8, 16 and
// 32 bits, through the storage's conversion seam (what a document's mode change runs), against
// Little CMS 2 with the same profiles (written by the engine, read by Little CMS), the same
// intent (perceptual) and black point compensation.
#include "plain_rows.h"
#include "test_manager_env.h"

#include "cmm/manager/ManagerCMM_Profile.h"
#include "cmm/manager/ProcessingFactory.h"
#include "storage/ColorProcessing.h"
#include "storage/PixelPlane.h"

#include <QBuffer>
#include <lcms2.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

using namespace Orvex;
using namespace Orvex::CMM;
using namespace Orvex::DataStorage;

namespace {

managertest::Environment *g_world =
    static_cast<managertest::Environment *>(::testing::AddGlobalTestEnvironment(new managertest::Environment));

using managertest::PlainRows;

// One colour model as both engines address it. The storage uses mask, with one bit set for each
// channel (0x1C has three, 0x1E0 four); Little CMS takes lcms8, lcms16 or lcmsF, picked by depth.
// lab and cmyk mark the models whose floats Little CMS scales differently from the storage.
struct Model {
    const char *name;
    unsigned mask;
    int channels;
    const char *profile; // the working profile of the model
    cmsUInt32Number lcms8, lcms16, lcmsF;
    bool lab, cmyk;
};
const Model kRGB{"RGB", 0x1Cu, 3, "*sRGB", TYPE_RGB_8, TYPE_RGB_16, TYPE_RGB_FLT, false, false};
const Model kCMYK{"CMYK", 0x1E0u, 4, "*CMYK", TYPE_CMYK_8, TYPE_CMYK_16, TYPE_CMYK_FLT, false, true};
const Model kLab{"Lab", 0xE00u, 3, "*LabD65", TYPE_Lab_8, TYPE_Lab_16, TYPE_Lab_FLT, true, false};
const Model kGrey{"grey", 0x2u, 1, "*Gray_2.2", TYPE_GRAY_8, TYPE_GRAY_16, TYPE_GRAY_FLT, false, false};

struct Depth {
    const char *name;
    ChannelType type;
    int bytes;
};
// Float has to come last: the 16-bit row's Little CMS error is still held when the float row is
// checked and serves as its bar.
const Depth kDepths[] = {{"8-bit", ChannelU8, 1}, {"16-bit", ChannelU16, 2}, {"float", ChannelF32, 4}};

// Hands an engine profile to Little CMS by saving it to memory and opening those bytes. Returns
// null when saving or opening fails; the caller closes the handle. The bytes may go when the
// function returns, because Little CMS copies a memory block it opens for reading.
cmsHPROFILE lcmsOf(const cProfile::ptr_t &p)
{
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    if (!p->save(b))
        return nullptr;
    return cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
}

// A sample as a fraction of its channel's range, from the storage's or Little CMS's encoding.
double fraction(const std::vector<quint8> &m, size_t i, int channel, const Depth &d, const Model &s, bool lcms)
{
    if (d.bytes == 1)
        return m[i] / 255.0;
    if (d.bytes == 2) {
        quint16 w;
        std::memcpy(&w, &m[i * 2], 2);
        return w / 65535.0;
    }
    float f;
    std::memcpy(&f, &m[i * 4], 4);
    // Little CMS keeps float Lab in natural units, L from 0 to 100 and a, b from -128 to 127. A
    // neutral a of 0 becomes 128 / 255, about 0.502, the same place the storage's encoding gives
    // it.
    if (lcms && s.lab)
        return channel == 0 ? f / 100.0 : (f + 128.0) / 255.0;
    if (lcms && s.cmyk)
        f /= 100.0f;
    // Float results may run past the range; clipping them puts them on the terms of the integer
    // depths, which cannot hold such values.
    return std::clamp<double>(f, 0.0, 1.0);
}

// Device samples: a grid with the corners, then random ones. Lab samples are those of the RGB
// ones in sRGB (Little CMS's own, relative colorimetric), real colours that a screen shows.
std::vector<double> inputFractions(const Model &s);

// Gives the Lab inputs as fractions. The call into inputFractions is no endless loop: kRGB is not
// a Lab model, so that call builds its grid and does not come back here.
std::vector<double> labOfSrgb()
{
    const std::vector<double> rgb = inputFractions(kRGB);
    std::vector<double> lab(rgb.size());
    cmsHPROFILE srgb = cmsCreate_sRGBProfile(), l = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM t = cmsCreateTransform(srgb, TYPE_RGB_DBL, l, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsDoTransform(t, rgb.data(), lab.data(), cmsUInt32Number(rgb.size() / 3));
    cmsDeleteTransform(t);
    cmsCloseProfile(l);
    cmsCloseProfile(srgb);
    for (size_t i = 0; i < lab.size(); ++i)
        lab[i] = i % 3 == 0 ? lab[i] / 100.0 : (lab[i] + 128.0) / 255.0;
    return lab;
}

std::vector<double> inputFractions(const Model &s)
{
    if (s.lab)
        return labOfSrgb();
    std::vector<double> v;
    // Fewer steps for more channels keep the grid small: 6 to the 4th is 1296 pixels for CMYK, 9
    // cubed is 729 for RGB, and grey's 256 steps meet each 8-bit level.
    const int steps = s.channels == 4 ? 6 : (s.channels == 1 ? 256 : 9);
    int total = 1;
    for (int i = 0; i < s.channels; ++i)
        total *= steps;
    // n is read as a number in base steps, one digit a channel. For RGB, n = 10 has the digits 1,
    // 1, 0 and gives 0.125, 0.125, 0; digit 8 gives exactly 1.
    for (int n = 0; n < total; ++n)
        for (int c = 0, r = n; c < s.channels; ++c, r /= steps)
            v.push_back(double(r % steps) / (steps - 1));
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> any(0.0, 1.0);
    for (int n = 0; n < 3000 * s.channels; ++n)
        v.push_back(any(rng));
    return v;
}

// The inverse of fraction, rounding to the nearest level: 0.2 is 51 in 8 bits and 13107 in 16. The
// integer encodings are the same for both engines; lcms changes only float Lab and float CMYK.
std::vector<quint8> encode(const std::vector<double> &f, const Depth &d, const Model &s, bool lcms)
{
    std::vector<quint8> m(f.size() * size_t(d.bytes));
    for (size_t i = 0; i < f.size(); ++i) {
        const int ch = int(i % size_t(s.channels));
        if (d.bytes == 1) {
            m[i] = quint8(std::lround(f[i] * 255));
        } else if (d.bytes == 2) {
            const quint16 w = quint16(std::lround(f[i] * 65535));
            std::memcpy(&m[i * 2], &w, 2);
        } else {
            float x = float(f[i]);
            if (lcms && s.lab)
                x = ch == 0 ? x * 100.0f : x * 255.0f - 128.0f;
            else if (lcms && s.cmyk)
                x *= 100.0f;
            std::memcpy(&m[i * 4], &x, 4);
        }
    }
    return m;
}

struct Case {
    const Model *from, *to;
};
std::ostream &operator<<(std::ostream &os, const Case &c) { return os << c.from->name << " to " << c.to->name; }

class ManagerModes : public ::testing::TestWithParam<Case>
{
};

TEST_P(ManagerModes, MatchLittleCmsAtEveryDepth)
{
    installColorProcessingFactory();
    const Case &c = GetParam();
    cManagerCMM_Profile &m = *cManagerCMM_Profile::instance();
    const cProfile::ptr_t pin = m.profile(QString::fromLatin1(c.from->profile)),
                          pout = m.profile(QString::fromLatin1(c.to->profile));
    ASSERT_TRUE(pin && pout);
    cmsHPROFILE lin = lcmsOf(pin), lout = lcmsOf(pout);
    ASSERT_TRUE(lin && lout);
    const std::vector<double> in = inputFractions(*c.from);
    const int pixels = int(in.size()) / c.from->channels;
    const ISize size(pixels, 1);
    double lcmsOptimisedWorst = 0; // of the 8- and 16-bit rows; float transforms are not optimised
    for (const Depth &d : kDepths) {
        const PixelFormat fin(c.from->mask, d.type), fout(c.to->mask, d.type);
        PixelPlane src(fin, size, pin), dst(fout, size, pout);
        src.setDataRect(src.rect(), encode(in, d, *c.from, false).data(), 0, PlainRows(fin));
        dst.copyRect(src, src.rect(), IPoint(0, 0));
        std::vector<quint8> ours(size_t(pixels) * size_t(c.to->channels) * size_t(d.bytes)), exact(ours.size()),
            opt(ours.size());
        dst.getDataRect(dst.rect(), ours.data(), 0, PlainRows(fout));

        const cmsUInt32Number fi = d.bytes == 1 ? c.from->lcms8 : (d.bytes == 2 ? c.from->lcms16 : c.from->lcmsF);
        const cmsUInt32Number fo = d.bytes == 1 ? c.to->lcms8 : (d.bytes == 2 ? c.to->lcms16 : c.to->lcmsF);
        const std::vector<quint8> lcmsIn = encode(in, d, *c.from, true);
        // The first pass, without optimisation, fills exact, the reference for both comparisons.
        // The second fills opt, whose distance from exact shows how much optimising costs Little
        // CMS itself.
        for (bool optimised : {false, true}) {
            cmsHTRANSFORM t = cmsCreateTransform(lin, fi, lout, fo, INTENT_PERCEPTUAL,
                                                 cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOCACHE
                                                     | (optimised ? 0 : cmsFLAGS_NOOPTIMIZE));
            ASSERT_TRUE(t);
            cmsDoTransform(t, lcmsIn.data(), (optimised ? opt : exact).data(), cmsUInt32Number(pixels));
            cmsDeleteTransform(t);
        }
        double worst = 0, sum = 0, optWorst = 0, optSum = 0;
        size_t at = 0;
        const size_t samples = size_t(pixels) * size_t(c.to->channels);
        for (size_t i = 0; i < samples; ++i) {
            const int ch = int(i % size_t(c.to->channels));
            const double r = fraction(exact, i, ch, d, *c.to, true);
            const double e = std::fabs(fraction(ours, i, ch, d, *c.to, false) - r);
            optWorst = std::max(optWorst, std::fabs(fraction(opt, i, ch, d, *c.to, true) - r));
            optSum += std::fabs(fraction(opt, i, ch, d, *c.to, true) - r);
            sum += e;
            // Keeps the pixel of the worst sample, not the sample: for a CMYK target, sample 10
            // belongs to pixel 2. On a tie the first one stays.
            if (e > worst) {
                worst = e;
                at = i / size_t(c.to->channels);
            }
        }
        std::string where;
        for (int k = 0; k < c.from->channels; ++k)
            where += std::to_string(in[at * size_t(c.from->channels) + size_t(k)]) + " ";
        std::printf("[cmm-modes] %-12s %-6s worst %7.3f mean %6.3f levels of 255 | Little CMS optimised worst %7.3f"
                    " mean %6.3f | at %s\n",
                    (std::string(c.from->name) + "->" + c.to->name).c_str(), d.name, worst * 255, sum / samples * 255,
                    optWorst * 255, optSum / samples * 255, where.c_str());
        if (d.bytes != 4)
            lcmsOptimisedWorst = optWorst;
        // The loose limit is for CMYK on either side or Lab as the source; RGB to Lab and the
        // pairs of RGB and grey take the strict one below. It is never under 12 levels, 11 plus 1.
        if (c.from->cmyk || c.to->cmyk || c.from->lab) {
            // Precalculated through a grid, like Little CMS's optimised transform (whose worst case
            // sets the bar, plus a level); the CMYK black point is the darkest colorant where Little
            // CMS searches further, which under compensation moves black and the deepest shadows by
            // up to 11 levels and a grey ramp by 1.1 on average.
            EXPECT_LE(worst, std::max(lcmsOptimisedWorst, 11.0 / 255) + 1.0 / 255)
                << c << " " << d.name << " at " << where;
            EXPECT_LT(sum / samples * 255, 1.2) << c << " " << d.name;
        } else {
            // At 8 bits a difference of one level is exactly the limit; the 1e-6 keeps rounding in
            // the fractions from failing it.
            EXPECT_LE(worst * 255, 1.0 + 1e-6) << c << " " << d.name << " at " << where;
        }
    }
    cmsCloseProfile(lin);
    cmsCloseProfile(lout);
}

const Case kCases[] = {
    {&kRGB, &kCMYK}, {&kCMYK, &kRGB}, {&kRGB, &kLab}, {&kLab, &kRGB}, {&kRGB, &kGrey}, {&kGrey, &kRGB},
    {&kCMYK, &kLab}, {&kGrey, &kCMYK},
};
// The index names the case because GoogleTest takes only letters, digits and underscores in a test
// name, and the printed form, such as "RGB to CMYK", has spaces.
INSTANTIATE_TEST_SUITE_P(Cases, ManagerModes, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &i) { return "case" + std::to_string(i.index); });

} // namespace
