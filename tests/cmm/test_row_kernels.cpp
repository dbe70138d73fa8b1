// The SSE2 and portable forms of the specialised rows give the same bytes, on every shape they
// serve, on rows of any length and alignment, and on the inputs where integer rules are easiest to
// get wrong: the ends of the range, equal channels (ties in the tetrahedral choice), falling grids
// (negative interpolation numerators) and float samples outside 0..1.
#include "cmm/engine/ColorFormat.h"
#include "cmm/engine/Processing.h"
#include "cmm/engine/Profile.h"
#include "cmm/engine/RowKernels.h"
#include "cmm/engine/ToneCurve.h"
#include "cmm/engine/XForm.h"
#include "simd/SimdLevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace Orvex::CMM;

namespace {

cProfile::ptr_t load(const char *path)
{
    cProfile::ptr_t p(new cProfile);
    return p->loadFile(QString::fromLatin1(path)) ? p : cProfile::ptr_t();
}

int sampleBytes(int st) { return st == 0 ? 4 : st; }

// Random rows with the awkward values mixed in: 0, 0xFFFF, equal channels; floats beyond 0..1,
// NaN, infinities and values just either side of a rounding half.
std::vector<quint8> makeRow(int st, size_t pixels, quint32 seed)
{
    std::mt19937 rng(seed);
    std::vector<quint8> row(pixels * 3 * size_t(sampleBytes(st)));
    const float specials[] = {0.0f, 1.0f, -0.0f, -0.25f, 1.5f, 1e30f, -1e30f, std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                              1e-40f, 0.5f / 65535.0f, 32767.5f / 65535.0f, std::nextafter(0.5f / 65535.0f, 1.0f)};
    for (size_t p = 0; p < pixels; ++p) {
        quint32 w[3] = {quint32(rng() & 0xFFFF), quint32(rng() & 0xFFFF), quint32(rng() & 0xFFFF)};
        switch (rng() % 8) {
        case 0: w[1] = w[0]; break;                          // x and y tie
        case 1: w[2] = w[1]; break;                          // y and z tie
        case 2: w[1] = w[2] = w[0]; break;                   // grey
        case 3: w[rng() % 3] = (rng() & 1) ? 0xFFFF : 0; break; // an end of the range
        default: break;
        }
        for (int c = 0; c < 3; ++c) {
            quint8 *s = row.data() + (p * 3 + size_t(c)) * size_t(sampleBytes(st));
            if (st == 1) {
                *s = quint8(w[c] >> 8);
            } else if (st == 2) {
                const quint16 v = quint16(w[c]);
                std::memcpy(s, &v, 2);
            } else {
                float f = w[c] / 65535.0f;
                if (rng() % 5 == 0)
                    f = std::nextafter(f, (rng() & 1) ? 2.0f : -2.0f);
                if (rng() % 7 == 0)
                    f = (w[c] + 0.5f) / 65535.0f; // near a half
                if (rng() % 11 == 0)
                    f = specials[rng() % (sizeof(specials) / sizeof(specials[0]))];
                std::memcpy(s, &f, 4);
            }
        }
    }
    return row;
}

struct Shape {
    const char *name;
    cProfile::ptr_t in, out;
    int space, channels;
};

std::vector<Shape> shapes()
{
    const sxyY d50 = XYZ2xyY(kD50);
    return {{"AdobeRGB", load("/usr/share/color/icc/sRGB.icc"), load("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc"),
             cColorFormat::SpaceRGB, 3},
            {"CMYK", load("/usr/share/color/icc/sRGB.icc"), cProfile::loadBuiltinCMYK(), cColorFormat::SpaceCMYK, 4},
            {"Lab", load("/usr/share/color/icc/sRGB.icc"), cProfile::createLab(&d50), cColorFormat::SpaceLab, 3}};
}

// Runs both forms over the same rows (several lengths, source and destination misaligned) and
// reports the first byte where they part.
void expectFormsAgree(const cXForm &xf, const std::string &label)
{
    const cColorFormat fi(xf.inputFormat), fo(xf.outputFormat);
    const std::unique_ptr<sRowState> scalar = chooseRowKernel(xf, xf.inputFormat, xf.outputFormat, 0);
    const std::unique_ptr<sRowState> vector = chooseRowKernel(xf, xf.inputFormat, xf.outputFormat, 1);
    ASSERT_TRUE(scalar && vector) << label;
    const int inPixel = 3 * sampleBytes(fi.sampleType());
    const int outPixel = fo.colorChannels() * sampleBytes(fo.sampleType());
    quint32 seed = 11;
    for (const unsigned n : {1u, 2u, 3u, 5u, 63u, 64u, 65u, 130u, 4099u}) {
        for (const int shift : {0, 1, 3}) {
            const std::vector<quint8> row = makeRow(fi.sampleType(), n, ++seed);
            std::vector<quint8> src(row.size() + 4);
            std::memcpy(src.data() + shift, row.data(), row.size());
            std::vector<quint8> a(size_t(n) * size_t(outPixel) + 8, 0xA5), b(a.size(), 0xA5);
            scalar->run(src.data() + shift, a.data() + shift, n);
            vector->run(src.data() + shift, b.data() + shift, n);
            for (size_t i = 0; i < a.size(); ++i)
                if (a[i] != b[i]) {
                    const size_t pixel = (i - size_t(shift)) / size_t(outPixel);
                    QString in;
                    for (int k = 0; k < inPixel; ++k)
                        in += QString::number(row[pixel * size_t(inPixel) + size_t(k)], 16) + ' ';
                    ADD_FAILURE() << label << ": " << n << " pixels, shift " << shift << ", first difference at byte " << i
                                  << " (pixel " << pixel << ", input bytes " << in.toStdString() << "): portable "
                                  << int(a[i]) << ", SSE2 " << int(b[i]);
                    return;
                }
        }
    }
}

bool haveSSE2()
{
    return Orvex::DataStorage::simdLevel() >= 1;
}

TEST(CmmRowKernels, SSE2AndPortableFormsAgreeOnEveryShape)
{
    if (!haveSSE2())
        GTEST_SKIP() << "no SSE2 on this processor";
    for (const Shape &s : shapes())
        for (int si : {1, 2, 0})
            for (int so : {1, 2, 0}) {
                auto x = CreateTransform(s.in.get(), cColorFormat::make(cColorFormat::SpaceRGB, 3, 0, si), s.out.get(),
                                         cColorFormat::make(s.space, s.channels, 0, so), 1, 0);
                ASSERT_TRUE(x->isValid()) << s.name;
                expectFormsAgree(*x, std::string(s.name) + " in " + std::to_string(si) + " out " + std::to_string(so));
            }
}

// Rows of equal pixel size may be converted in place: each block is read before it is written.
TEST(CmmRowKernels, InPlaceRowsEqualCopiedRows)
{
    for (const Shape &s : shapes()) {
        if (s.channels != 3)
            continue;
        for (int st : {1, 2, 0}) {
            auto x = CreateTransform(s.in.get(), cColorFormat::make(cColorFormat::SpaceRGB, 3, 0, st), s.out.get(),
                                     cColorFormat::make(s.space, 3, 0, st), 1, 0);
            ASSERT_TRUE(x->isValid());
            for (int level : {0, 1}) {
                const std::unique_ptr<sRowState> rows = chooseRowKernel(*x, x->inputFormat, x->outputFormat, level);
                ASSERT_TRUE(rows);
                const unsigned n = 1001;
                std::vector<quint8> row = makeRow(st, n, 7), copied(row.size());
                rows->run(row.data(), copied.data(), n);
                rows->run(row.data(), row.data(), n);
                EXPECT_EQ(row, copied) << s.name << " samples " << st << " level " << level;
            }
        }
    }
}

// A link with prelinearisation curves in front of its grid takes the curves in both forms, and
// both still equal the transform's own pixel routine.
TEST(CmmRowKernels, LinkWithInputCurvesAgreesWithItsPixelRoutine)
{
    auto s = load("/usr/share/color/icc/sRGB.icc");
    auto c = cProfile::loadBuiltinCMYK();
    for (int si : {1, 2, 0})
        for (int so : {1, 2, 0}) {
            auto x = CreateTransform(s.get(), cColorFormat::make(cColorFormat::SpaceRGB, 3, 0, si), c.get(),
                                     cColorFormat::make(cColorFormat::SpaceCMYK, 4, 0, so), 1, 0);
            ASSERT_TRUE(x->isValid());
            sToneCurve curves[3];
            const float gamma[3][1] = {{1.8f}, {0.6f}, {2.4f}};
            for (int k = 0; k < 3; ++k)
                ASSERT_TRUE(buildParametricCurve(curves[k], 1024 + 1000 * k, 1, gamma[k])); // resampled to the first
            x->deviceLink.setCurves(1, curves);
            x->pixelRoutine = cXForm::LinkPixel;
            ASSERT_EQ(x->deviceLink.flags, quint32(cLUT::HasGrid | cLUT::HasInputCurves));
            if (haveSSE2())
                expectFormsAgree(*x, "curves in " + std::to_string(si) + " out " + std::to_string(so));

            cInternalProcessing proc(x);
            ASSERT_TRUE(proc.usesSpecialisedRows());
            const unsigned n = 3001;
            const std::vector<quint8> row = makeRow(si, n, 99);
            std::vector<quint8> fast(n * 4 * size_t(sampleBytes(so))), slow(fast.size());
            proc.Process(row.data(), fast.data(), int(n));
            proc.processGeneric(row.data(), slow.data(), n);
            for (size_t i = 0; i < fast.size(); ++i)
                if (fast[i] != slow[i]) {
                    const size_t pixel = i / (4 * size_t(sampleBytes(so)));
                    float f[3];
                    std::memcpy(f, row.data() + pixel * 12, 12);
                    ADD_FAILURE() << "in " << si << " out " << so << " pixel " << pixel << " " << f[0] << " " << f[1] << " " << f[2];
                    break;
                }
        }
}

} // namespace
