// Construction rules of transforms: which chain a request takes, device links, profile lists,
// proofing, gamut check, black preservation and the specialised rows.
#include "LcmsOracle.h"

#include "cmm/engine/ColorFormat.h"
#include "cmm/engine/DerivedTables.h"
#include "cmm/engine/MatShaper.h"
#include "cmm/engine/PCSStages.h"
#include "cmm/engine/Processing.h"
#include "cmm/engine/Profile.h"
#include "cmm/engine/Signatures.h"
#include "cmm/engine/XForm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>

using namespace Orvex::CMM;

namespace {

// Builds transforms with chosen profiles, formats, intents and flags, then looks at their members
// to see which route was taken: the pixel routine, the conversion stages and the tables that were
// filled. Where the route alone does not settle the matter, a few pixels are run and compared with
// worked values or with the generic loop. Small helpers load the profiles, and each test keeps the
// returned pointers alive while transforms made from them are in use. Pixel routines are called
// directly on 16-bit values; cInternalProcessing adds the unpacking and packing of the formats.
cProfile::ptr_t load(const QString &path)
{
    cProfile::ptr_t p(new cProfile);
    return p->loadFile(path) ? p : cProfile::ptr_t();
}
cProfile::ptr_t srgb() { return load("/usr/share/color/icc/sRGB.icc"); }
cProfile::ptr_t adobe() { return load("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc"); }
cProfile::ptr_t cmyk() { return cProfile::loadBuiltinCMYK(); }
cProfile::ptr_t lab()
{
    const sxyY d50 = XYZ2xyY(kD50);
    return cProfile::createLab(&d50);
}
// The low three bits give the bytes per sample, the next four the channels, and the bits from 16
// up the colour space. 0x60019 is thus 1 byte, 3 channels, space 6, and 0x80022 is 2 bytes, 4
// channels, space 8.
const quint32 RGB8 = 0x60019, RGB16 = 0x6001A, CMYK16 = 0x80022;

TEST(CmmTransformChoice, MatrixShapersSmeltAndStagesWhenNeeded)
{
    auto s = srgb(), a = adobe();
    auto x = CreateTransform(s.get(), RGB8, a.get(), RGB8, 1, 0);
    EXPECT_EQ(x->pixelRoutine, &cXForm::SmeltedPixel);
    x = CreateTransform(s.get(), RGB8, a.get(), RGB8, 1, cXForm::NoPrecalc);
    // NoPrecalc makes no difference for this pair: the two matrix-shapers are merged either way.
    EXPECT_EQ(x->pixelRoutine, &cXForm::SmeltedPixel);
    // absolute colorimetric never smelts and gets no white fix-up
    x = CreateTransform(s.get(), RGB8, a.get(), RGB8, 3, 0);
    EXPECT_EQ(x->pixelRoutine, &cXForm::NormalPixel);
    // a format naming no colour space is accepted with any profile; a wrong one is refused
    EXPECT_TRUE(CreateTransform(s.get(), Formats::plain16(3), a.get(), RGB16, 1, 0)->isValid());
    // The format's colour space has to match the profile on its own side: first the input is
    // wrong, then the output.
    EXPECT_FALSE(CreateTransform(s.get(), CMYK16, a.get(), RGB16, 1, 0)->isValid());
    EXPECT_FALSE(CreateTransform(s.get(), RGB16, a.get(), 0x4001A, 1, 0)->isValid());
    // refused requests leave an invalid transform instead of ending the process
    EXPECT_FALSE(CreateTransform(nullptr, RGB8, a.get(), RGB8, 1, 0)->isValid());
    // A missing output profile is an error here because the input is an ordinary profile; a device
    // link may go without one.
    EXPECT_FALSE(CreateTransform(s.get(), RGB8, nullptr, RGB8, 1, 0)->isValid());
    // Intents run from 0 to 3, so the values just outside both ends are tried.
    EXPECT_FALSE(CreateTransform(s.get(), RGB8, a.get(), RGB8, 4, 0)->isValid());
    EXPECT_FALSE(CreateTransform(s.get(), RGB8, a.get(), RGB8, -1, 0)->isValid());
    auto named = load(cmmtest::testdataIcc("colord/x11-colors.icc"));
    EXPECT_FALSE(named); // its B2A0 cannot be parsed
}

TEST(CmmTransformChoice, TagFallbacksByIntent)
{
    auto c = cmyk(), s = srgb();
    // the CGATS profile has A2B0 only: intent 1 falls back to A2B0
    auto scanner = load(cmmtest::testdataIcc("compact-icc/CGATS001Compat-v2-micro.icc"));
    ASSERT_TRUE(scanner);
    // NoPrecalc keeps the transform on its chain, where the choice of tag can be seen.
    auto x = CreateTransform(scanner.get(), CMYK16, s.get(), RGB16, 1, cXForm::NoPrecalc);
    ASSERT_TRUE(x->isValid());
    // The expected value comes from a transform of the built-in CMYK profile, so the fallback has
    // to end in the same device step as that profile takes.
    EXPECT_EQ(x->fromDevice, CreateTransform(c.get(), CMYK16, s.get(), RGB16, 1, cXForm::NoPrecalc)->fromDevice);
    // a matrix-shaper profile under intent 0 without A2B0 uses its matrix-shaper
    x = CreateTransform(s.get(), RGB16, c.get(), CMYK16, 0, cXForm::NoPrecalc);
    ASSERT_TRUE(x->isValid());
    // The two ways in exclude each other here: the matrix-shaper is filled and the device table
    // stays empty.
    EXPECT_TRUE(x->inMatShaper.isValid());
    EXPECT_FALSE(x->device2PCS.isValid());
}

TEST(CmmTransformChoice, MatrixShaperDetails)
{
    // linear TRCs drop the curves; a colorant matrix near the identity drops the matrix
    sToneCurve lin;
    // Two entries from 0 to 65535 form a straight line, the shortest table that changes nothing.
    lin.table = {0, 65535};
    const sToneCurve curves[3] = {lin, lin, lin};
    sMatShaper m;
    ASSERT_TRUE(m.alloc({1, 0, 0, 0, 1.000001f, 0, 0, 0, 1}, curves, sMatShaper::Input));
    // Equality with Input alone shows that neither a matrix nor a curve flag is set, although one
    // element is off by 0.000001.
    EXPECT_EQ(m.flags, quint32(sMatShaper::Input));
    // XYZ of 2.0 or more stores 0xFFFF, negative results store 0
    ASSERT_TRUE(m.alloc({3, 0, 0, 0, -1, 0, 0, 0, 1}, curves, sMatShaper::Input));
    // The first channel gives 3 * 1.0, beyond the encodable range, and the second -1 * 1.0, below
    // zero. Both must be clamped, as wrapping round would give an unrelated colour.
    const quint16 in[3] = {0xFFFF, 0xFFFF, 0x8000};
    quint16 out[3];
    m.evaluate(in, out);
    EXPECT_EQ(out[0], 0xFFFF);
    EXPECT_EQ(out[1], 0);
    // a grey output profile writes Y / Iy: grey through XYZ and back is the identity
    auto g = load("/usr/share/color/icc/Gray.icc");
    ASSERT_TRUE(g);
    auto x = CreateTransform(g.get(), Formats::plain16(1), g.get(), Formats::plain16(1), 1, cXForm::NoPrecalc);
    ASSERT_TRUE(x->isValid());
    for (quint16 v : {quint16(0), quint16(5000), quint16(40000), quint16(65535)}) {
        quint16 o[1];
        evalPlain16(*x, &v, 1, o, 1);
        // Rounding on the way to XYZ and back may cost up to 8 of 65535 steps.
        EXPECT_NEAR(o[0], v, 8) << v;
    }
}

TEST(CmmPCSStages, ConversionsAndBlackPointCompensation)
{
    auto s = srgb(), l = lab();
    // relative XYZ -> Lab keeps its routine with the identity matrix
    const sPCSConversion c = buildConversion(false, {PCS::XYZ, s.get()}, {PCS::Lab, l.get()}, false, 0, nullptr, nullptr);
    EXPECT_EQ(c.routine, &PCS::XYZ2Lab);
    // 0x10000 is 1.0 in 16.16 fixed point, the first diagonal element of the identity.
    EXPECT_EQ(c.matrix[0], 0x10000);
    const quint16 zero[3] = {0, 0, 0};
    quint16 o[3];
    c.evaluate(zero, o);
    EXPECT_EQ(o[0], 0);
    // The a and b axes are signed, so their zero is encoded as 0x8000; XYZ black has to come out
    // as L 0 and neutral.
    EXPECT_EQ(o[1], 0x8000);
    EXPECT_EQ(o[2], 0x8000);
    // same-phase identity conversions are dropped
    EXPECT_EQ(buildConversion(false, {PCS::XYZ, s.get()}, {PCS::XYZ, s.get()}, false, 0, nullptr, nullptr).routine,
              nullptr);
    // a v4 profile with perceptual intent switches compensation on by itself
    auto v4 = load(cmmtest::testdataIcc("compact-icc/sRGB-v4.icc"));
    auto c4 = cmyk();
    auto x = CreateTransform(v4.get(), RGB16, c4.get(), CMYK16, 0, cXForm::NoPrecalc);
    ASSERT_TRUE(x->isValid());
    // No compensation flag was passed, yet the matrix scales: a first element other than 1.0 shows
    // that black point compensation was applied.
    EXPECT_NE(x->stage1.matrix[0], 0x10000);
    // equal black points switch it off again
    auto same = CreateTransform(s.get(), RGB16, s.get(), RGB16, 1, cXForm::BlackPointCompensation | cXForm::NoPrecalc);
    // With sRGB on both ends there is no black point difference to correct, and a null routine
    // means that the conversion is left out.
    EXPECT_EQ(same->stage1.routine, nullptr);
}

TEST(CmmPrecalculation, GridsWhiteFixupAndRowsMatchTheChain)
{
    // The table size is the grid points to the power of the channels, so more channels get fewer
    // points: 33^3 = 35937 nodes, 17^4 = 83521, 6^6 = 46656.
    EXPECT_EQ(ReasonableGridPoints(sig("RGB "), 0), 33);
    EXPECT_EQ(ReasonableGridPoints(sig("CMYK"), 0), 17);
    // When both resolution flags are given, the high one wins.
    EXPECT_EQ(ReasonableGridPoints(sig("CMYK"), cXForm::HighResPrecalc | cXForm::LowResPrecalc), 23);
    // Grey keeps 33 points even when low resolution is asked for.
    EXPECT_EQ(ReasonableGridPoints(sig("GRAY"), cXForm::LowResPrecalc), 33);
    EXPECT_EQ(ReasonableGridPoints(sig("6CLR"), cXForm::LowResPrecalc), 6);

    auto s = srgb(), c = cmyk();
    auto x = CreateTransform(s.get(), RGB16, c.get(), CMYK16, 1, 0);
    ASSERT_TRUE(x->isValid());
    EXPECT_EQ(x->pixelRoutine, &cXForm::LinkTetrahedralPixel);
    const quint16 white[3] = {0xFFFF, 0xFFFF, 0xFFFF};
    quint16 out[4];
    // The routine takes the transform as an argument and works on 16-bit values, so no format
    // conversion takes part in this check.
    x->pixelRoutine(*x, white, out);
    // Compared as vectors of int so that a failure prints the four inks together. One stray step
    // of ink would tint the paper in white areas.
    EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{0, 0, 0, 0})) << "white maps to paper white";
    // For the absolute intent just the construction is checked; zero ink for white is not required
    // there.
    auto abs = CreateTransform(s.get(), RGB16, c.get(), CMYK16, 3, 0);
    ASSERT_TRUE(abs->isValid());

    // an RGB chain whose neutral response is the identity gets no prelinearisation curves
    auto id = CreateTransform(s.get(), RGB16, s.get(), RGB16, 1, cXForm::BlackPointCompensation);
    ASSERT_TRUE(id->isValid());
    // 9 grid points, 3 inputs, 3 outputs. The table starts without curves, so the flag tested
    // below could only come from computePrelinearization.
    cLUT t(9, 3, 3);
    computePrelinearization(t, {id.get()}, sig("RGB "), sig("RGB "));
    EXPECT_FALSE(t.flags & cLUT::HasInputCurves);
}

// The specialised rows must give exactly the generic loop's bytes.
TEST(CmmPrecalculation, SpecialisedRowsEqualTheGenericLoop)
{
    auto s = srgb(), a = adobe(), c = cmyk(), l = lab();
    // Holds plain pointers; the four profiles above own the objects and outlive the loops.
    struct Pair {
        cProfile *in, *out;
        int space;
        int channels;
    } pairs[] = {{s.get(), a.get(), 6, 3}, {s.get(), c.get(), 8, 4}, {s.get(), l.get(), 4, 3}};
    // The fixed seed makes a failure repeatable.
    std::mt19937 rng(3);
    for (const Pair &p : pairs)
        for (int si : {0, 1, 2})
            for (int so : {0, 1, 2}) {
                auto x = CreateTransform(p.in, cColorFormat::make(6, 3, 0, si), p.out,
                                         cColorFormat::make(p.space, p.channels, 0, so), 1, 0);
                ASSERT_TRUE(x->isValid());
                cInternalProcessing proc(x);
                EXPECT_TRUE(proc.usesSpecialisedRows()) << p.space << " " << si << " " << so;
                const unsigned n = 4099; // odd, and long enough for the specialised rows
                // Sample type 0 means float, which takes 4 bytes; for 1 and 2 the type is the
                // size.
                const int inSize = si == 0 ? 4 : si, outSize = so == 0 ? 4 : so;
                // The extra byte leaves room to start the source at offset 1.
                std::vector<quint8> src(n * 3 * size_t(inSize) + 1), fast(n * size_t(p.channels * outSize)), slow(fast.size());
                for (size_t i = 0; i < n * 3; ++i) {
                    // Each seventh sample is an end of the range, depending on whether i is odd: i
                    // = 7 gives 0xFFFF and i = 14 gives 0.
                    const quint16 w = quint16(i % 7 == 0 ? (i % 2 ? 0xFFFF : 0) : rng());
                    if (si == 1)
                        src[i + 1] = quint8(w);
                    else if (si == 2)
                        std::memcpy(&src[1 + i * 2], &w, 2);
                    else {
                        // Some floats lie above 1, so both paths have to limit them in the same
                        // way.
                        const float f = (i % 11 == 0) ? 1.25f : w / 65535.0f;
                        // Copied bytewise because the address is odd, where storing through a
                        // float pointer would be undefined.
                        std::memcpy(&src[1 + i * 4], &f, 4);
                    }
                }
                proc.Process(src.data() + 1, fast.data(), n); // unaligned source rows
                // The generic loop is the reference; both calls read the same bytes and write
                // separate buffers of equal size.
                proc.processGeneric(src.data() + 1, slow.data(), n);
                for (size_t i = 0; i < fast.size(); ++i)
                    if (fast[i] != slow[i]) {
                        ADD_FAILURE() << "space " << p.space << " in " << si << " out " << so << " first difference at byte "
                                      << i << " (pixel " << i / size_t(p.channels * outSize) << "): " << int(fast[i])
                                      << " vs " << int(slow[i]);
                        // One report per combination is enough, as a real difference tends to
                        // repeat along the row.
                        break;
                    }
            }
}

TEST(CmmProcessing, OneTransformServesManyThreads)
{
    auto s = srgb(), c = cmyk();
    auto x = CreateTransform(s.get(), RGB16, c.get(), CMYK16, 1, 0);
    ASSERT_TRUE(x->isValid());
    // A single const object is shared by all threads, so whatever it builds on first use has to be
    // guarded inside it.
    const cInternalProcessing proc(x);
    const unsigned n = 20000;
    std::vector<quint16> src(n * 3);
    std::mt19937 rng(5);
    for (auto &v : src)
        v = quint16(rng());
    std::vector<quint16> expected(n * 4);
    // Calling Process here instead would build the fast rows early and take away the race under
    // test.
    proc.processGeneric(src.data(), expected.data(), n); // the threads race to build the fast rows
    std::vector<std::vector<quint16>> results(6, std::vector<quint16>(n * 4));
    std::vector<std::thread> threads;
    // Each thread writes to its own vector. The references stay good because results is not
    // resized after this.
    for (auto &r : results)
        threads.emplace_back([&proc, &src, &r] {
            for (int k = 0; k < 5; ++k)
                proc.Process(src.data(), r.data(), n);
        });
    // The results may be read only after the join; until then the threads are still writing them.
    for (auto &t : threads)
        t.join();
    for (const auto &r : results)
        EXPECT_EQ(r, expected);
}

TEST(CmmProcessing, ExtraChannelsAndOrder)
{
    auto s = srgb();
    auto x = CreateTransform(s.get(), 0x60019, s.get(), 0x60099, 1, cXForm::NoPrecalc);
    cInternalProcessing p(x);
    // Two packed 3-byte pixels go in and two 4-byte pixels come out. As the source has no extra
    // channel, the fourth byte of each is filled with 255.
    const quint8 in[6] = {10, 20, 30, 200, 100, 0};
    quint8 out[8];
    p.Process(in, out, 2);
    EXPECT_EQ(out[3], 255);
    EXPECT_EQ(out[7], 255);
    auto y = CreateTransform(s.get(), 0x60C99, s.get(), 0x60099, 1, cXForm::NoPrecalc);
    cInternalProcessing q(y);
    const quint8 bgra[4] = {10, 20, 30, 40};
    q.Process(bgra, out, 1);
    // First and third channel change places, 10, 20, 30 becoming about 30, 20, 10, within one step
    // of rounding. The fourth byte is carried over unchanged, not converted and not set to 255.
    EXPECT_NEAR(out[0], 30, 1);
    EXPECT_NEAR(out[2], 10, 1);
    EXPECT_EQ(out[3], 40);
}

cProfile::ptr_t rgbLink()
{
    cProfile::ptr_t p(new cProfile);
    p->setDeviceClass(sig("link"));
    p->setColorSpace(sig("RGB "));
    p->setPCS(sig("RGB "));
    // Two points per axis are enough: inversion is linear, so interpolating between the 8 corners
    // gives it exactly.
    cLUT inv(2, 3, 3);
    inv.sample([](const quint16 *i, quint16 *o, void *) {
        for (int k = 0; k < 3; ++k)
            o[k] = quint16(65535 - i[k]);
        return 1;
    }, nullptr, 0);
    p->setLUTTag(sig("A2B0"), inv);
    return p;
}

TEST(CmmDeviceLinks, LinksAloneInListsAndRefused)
{
    auto link = rgbLink();
    // A link holds both ends of the conversion, so no output profile is passed.
    auto x = CreateTransform(link.get(), RGB16, nullptr, RGB16, 0, 0);
    ASSERT_TRUE(x->isValid());
    EXPECT_EQ(x->pixelRoutine, &cXForm::LinkTrilinearPixel); // chosen before the switch to tetrahedral
    const quint16 in[3] = {1000, 30000, 65535};
    quint16 out[3];
    x->pixelRoutine(*x, in, out);
    // 65535 - 1000 = 64535, and full input gives 0.
    EXPECT_EQ(out[0], 64535);
    EXPECT_EQ(out[2], 0);

    auto s = srgb();
    // A link at the head of a list followed by an ordinary profile is refused, while the same link
    // between two ordinary profiles is accepted below.
    EXPECT_FALSE(cXForm::CreateFromList({link.get(), s.get()}, RGB16, RGB16, 0, 0)->isValid());
    auto list = cXForm::CreateFromList({s.get(), link.get(), s.get()}, RGB16, RGB16, 1, 0);
    ASSERT_TRUE(list->isValid());
    list->pixelRoutine(*list, in, out);
    // The wide margin, 300 of 65535 or about 0.5 %, leaves room for the profile conversions on
    // both sides of the link.
    EXPECT_NEAR(out[0], 64535, 300);
    EXPECT_NEAR(out[1], 35535, 300);

    cProfile::ptr_t empty(new cProfile);
    empty->setDeviceClass(sig("link"));
    // The class alone does not make a link: without a table there is nothing to apply.
    EXPECT_FALSE(CreateTransform(empty.get(), RGB16, nullptr, RGB16, 0, 0)->isValid());
    // two ordinary profiles in a list: the plain transform
    EXPECT_TRUE(cXForm::CreateFromList({s.get(), adobe().get()}, RGB16, RGB16, 1, 0)->isValid());
}

TEST(CmmProofing, PreviewGamutAndAlarm)
{
    auto s = srgb(), c = cmyk(), a = adobe();
    // soft proof through the press profile
    auto x = CreateTransform(s.get(), RGB16, a.get(), RGB16, 1, cXForm::SoftProofing, c.get(), 1);
    ASSERT_TRUE(x->isValid());
    EXPECT_TRUE(x->preview.isValid());
    // a proofing profile without previewing capability: ordinary transform
    auto noCap = CreateTransform(s.get(), RGB16, a.get(), RGB16, 1, cXForm::SoftProofing | cXForm::NoPrecalc,
                                 cProfile::createGray(nullptr, nullptr).get(), 1);
    EXPECT_TRUE(noCap->isValid());
    // The unsuitable proofing profile is ignored, which shows in a preview table that stays empty.
    EXPECT_FALSE(noCap->preview.isValid());
    // gamut check: precalculated uses its own table and pixel routine, unprecalculated the chain
    auto g = CreateTransform(s.get(), RGB16, a.get(), RGB16, 1, cXForm::GamutCheck, c.get(), 1);
    ASSERT_TRUE(g->isValid());
    EXPECT_EQ(g->pixelRoutine, &cXForm::GamutCheckPixel);
    auto gn = CreateTransform(s.get(), RGB16, a.get(), RGB16, 1, cXForm::GamutCheck | cXForm::NoPrecalc, c.get(), 1);
    ASSERT_TRUE(gn->isValid());
    EXPECT_TRUE(gn->gamut.isValid());
    const quint16 blue[3] = {0, 0, 65535}, grey[3] = {30000, 30000, 30000};
    quint16 out[4];
    // The same two colours go through both forms, so the precalculated table and the chain have to
    // agree on what is in gamut.
    for (auto *t : {g.get(), gn.get()}) {
        t->pixelRoutine(*t, blue, out);
        // 0x8FFF in the first channel is the mark for out of gamut; the other channels are not
        // checked.
        EXPECT_EQ(out[0], 0x8FFF) << "saturated blue is out of the press gamut";
        t->pixelRoutine(*t, grey, out);
        EXPECT_NE(out[0], 0x8FFF) << "a mid grey is printable";
    }
    // absolute soft proofing builds the relative table
    cLUT r, abs;
    auto l = lab();
    computeSoftProofLUT(r, *c, 1, *l);
    computeSoftProofLUT(abs, *c, 3, *l);
    // Compares whole tables, so intents 1 and 3 must agree at each node.
    EXPECT_EQ(r.grid, abs.grid);
}

TEST(CmmBlackPreservation, PureBlackStaysBlackInk)
{
    auto c = cmyk();
    auto other = load(cmmtest::testdataIcc("littlecms/test1.icc"));
    ASSERT_TRUE(other);
    for (quint32 f : {quint32(cXForm::PreserveBlackInk), quint32(cXForm::PreserveBlackPlane)}) {
        auto x = CreateTransform(c.get(), CMYK16, other.get(), CMYK16, 0, f);
        ASSERT_TRUE(x->isValid());
        cInternalProcessing p(x);
        for (quint16 k : {quint16(0x4000), quint16(0x8000), quint16(0xFFFF)}) {
            const quint16 in[4] = {0, 0, 0, k};
            quint16 out[4];
            p.Process(in, out, 1);
            // Exactly zero is required, since even a trace of colour ink would turn pure black
            // text into a four-ink print.
            EXPECT_EQ(out[0], 0);
            EXPECT_EQ(out[1], 0);
            EXPECT_EQ(out[2], 0);
            // The amount of black may change between the two presses, so it just has to be more
            // than nothing.
            EXPECT_GT(out[3], 0);
        }
        // without preservation the same black is built from all four inks
        auto plain = CreateTransform(c.get(), CMYK16, other.get(), CMYK16, 0, 0);
        const quint16 in[4] = {0, 0, 0, 0x8000};
        quint16 out[4];
        cInternalProcessing(plain).Process(in, out, 1);
        // The sum is computed as int and cannot overflow 16 bits. It shows that the zeros above
        // come from the preservation flags and not from the profiles.
        EXPECT_GT(out[0] + out[1] + out[2], 0);
    }
}

} // namespace
