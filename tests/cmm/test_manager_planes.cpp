// Planes copied across colour spaces through the storage's conversion seam, end to end: the
// plane copy finds the colour manager's factory and converts tile by tile, alpha copied plainly.
#include "plain_rows.h"
#include "test_manager_env.h"

#include "cmm/engine/Processing.h"
#include "cmm/manager/ManagerCMM_Profile.h"
#include "cmm/manager/ProcessingFactory.h"
#include "storage/ColorProcessing.h"
#include "storage/PixelPlane.h"

#include <QBuffer>
#include <lcms2.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace Orvex;
using namespace Orvex::CMM;
using namespace Orvex::DataStorage;

namespace {

// Kept in a variable because the first test opens adobe.icc from this environment's profile
// folder. GoogleTest owns the object and sets it up before the tests.
managertest::Environment *g_world =
    static_cast<managertest::Environment *>(::testing::AddGlobalTestEnvironment(new managertest::Environment));

using managertest::PlainRows;

// With tiles of 64, 150 is two tiles and 22 pixels, and 70 is one tile and 6 rows.
const ISize kSize(150, 70); // whole tiles, row pieces and a partial last tile

// Reads the whole plane as samples of T. T has to match the channel type of f, as the vector is
// sized in samples, f.count() for each pixel.
template <class T>
std::vector<T> readPlane(const PixelPlane &p, const PixelFormat &f)
{
    std::vector<T> v(size_t(kSize.width) * size_t(kSize.height) * size_t(f.count()));
    p.getDataRect(p.rect(), v.data(), 0, PlainRows(f));
    return v;
}

// Returns an RGBA plane in the given profile and leaves the same bytes in rgba, which the tests
// use as the expected alpha and as the reference transform's input. The fixed seed gives each test
// the same image.
PixelPlane randomSource(const cProfile::ptr_t &profile, std::vector<quint8> &rgba)
{
    const PixelFormat f(0x201Cu, ChannelU8);
    PixelPlane src(f, kSize, profile);
    std::mt19937 rng(3);
    rgba.resize(size_t(kSize.width) * size_t(kSize.height) * 4);
    for (quint8 &b : rgba)
        b = quint8(rng());
    // one uniform tile: converted once for the whole tile
    for (int y = 0; y < 64; ++y)
        for (int x = 64; x < 128; ++x)
            std::memcpy(&rgba[(size_t(y) * size_t(kSize.width) + size_t(x)) * 4], "\x20\x90\xE0\x77", 4);
    src.setDataRect(src.rect(), rgba.data(), 0, PlainRows(f));
    return src;
}

} // namespace

TEST(ManagerPlanes, SrgbToAdobeRgbMatchesLittleCms)
{
    installColorProcessingFactory();
    cManagerCMM_Profile &m = *cManagerCMM_Profile::instance();
    const cProfile::ptr_t srgb = m.profile(QStringLiteral("*sRGB"));
    const cProfile::ptr_t adobe = m.profile(QStringLiteral("+Test Adobe RGB"));
    std::vector<quint8> rgba;
    const PixelPlane src = randomSource(srgb, rgba);
    PixelPlane dst(PixelFormat(0x201Cu, ChannelU16), kSize, adobe);
    dst.copyRect(src, src.rect(), IPoint(0, 0));
    const std::vector<quint16> out = readPlane<quint16>(dst, PixelFormat(0x201Cu, ChannelU16));

    // Little CMS reading the same two profiles
    QByteArray srgbBytes;
    {
        QBuffer b(&srgbBytes);
        b.open(QIODevice::WriteOnly);
        ASSERT_TRUE(srgb->save(b));
    }
    cmsHPROFILE lSrgb = cmsOpenProfileFromMem(srgbBytes.constData(), cmsUInt32Number(srgbBytes.size()));
    cmsHPROFILE lAdobe = cmsOpenProfileFromFile(qPrintable(g_world->profiles + QStringLiteral("/adobe.icc")), "r");
    ASSERT_TRUE(lSrgb && lAdobe);
    // Without cmsFLAGS_COPY_ALPHA Little CMS would leave the alpha samples of ref unwritten. The
    // intent and black point compensation have to be those of the plane copy, or the colours would
    // differ for that reason alone.
    cmsHTRANSFORM t = cmsCreateTransform(lSrgb, TYPE_RGBA_8, lAdobe, TYPE_RGBA_16, INTENT_PERCEPTUAL,
                                         cmsFLAGS_NOOPTIMIZE | cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_COPY_ALPHA);
    std::vector<quint16> ref(out.size());
    cmsDoTransform(t, rgba.data(), ref.data(), cmsUInt32Number(kSize.width * kSize.height));
    cmsDeleteTransform(t);
    cmsCloseProfile(lAdobe);
    cmsCloseProfile(lSrgb);

    int worst = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        if (i % 4 == 3) {
            // Widening by 257 repeats the byte: 0x77 becomes 0x7777 and 255 becomes 65535, so
            // opaque stays opaque.
            ASSERT_EQ(out[i], rgba[i] * 257) << "alpha copied plainly, pixel " << i / 4;
            continue;
        }
        // Near black the gamma's inverse is flat and out-of-gamut colours clip to 0: the two
        // engines settle such values differently, so only the rest is compared.
        if (std::min(out[i], ref[i]) < 655)
            continue;
        // Both values are at least 655 here, about 1% of the range. The limit of 98 is about 0.38
        // of an 8-bit level, which is 257 wide at 16 bits.
        worst = std::max(worst, std::abs(int(out[i]) - int(ref[i])));
        ASSERT_LE(std::abs(int(out[i]) - int(ref[i])), 98)
            << "pixel " << i / 4 << " channel " << i % 4 << " input " << int(rgba[i]);
    }
    std::printf("sRGB -> Adobe RGB 16-bit: largest difference from Little CMS %d\n", worst);
}

TEST(ManagerPlanes, CmykAndLabCopiesEqualTheirTransforms)
{
    installColorProcessingFactory();
    cManagerCMM_Profile &m = *cManagerCMM_Profile::instance();
    const cProfile::ptr_t srgb = m.profile(QStringLiteral("*sRGB"));
    std::vector<quint8> rgba;
    const PixelPlane src = randomSource(srgb, rgba);
    // The oracle's transform is asked for plain RGB, so its input drops each fourth byte: 42000
    // bytes become 31500.
    std::vector<quint8> rgb;
    for (size_t i = 0; i < rgba.size(); ++i)
        if (i % 4 != 3)
            rgb.push_back(rgba[i]);
    const int n = kSize.width * kSize.height;

    // mask and type lay out the plane, code the oracle's output. They have to describe the same
    // colour samples, or got and want could not be compared one to one.
    struct Target {
        unsigned mask;
        ChannelType type;
        QString profile;
        quint32 code;
    };
    for (const Target &t : {Target{0x21E0u, ChannelU8, QStringLiteral("*CMYK"), 0x80021},
                            Target{0x2E00u, ChannelU16, QStringLiteral("*LabD65"), 0x4001A},
                            Target{0x2E00u, ChannelF32, QStringLiteral("*LabD65"), 0x40018}}) {
        const cProfile::ptr_t profile = m.profile(t.profile);
        PixelPlane dst(PixelFormat(t.mask, t.type), kSize, profile);
        dst.copyRect(src, src.rect(), IPoint(0, 0));
        // 0x1FFE clears the alpha bit 0x2000 and leaves the colour: 0x21E0 becomes 0x1E0. The
        // oracle has no alpha to compare.
        const PixelFormat colours(t.mask & 0x1FFEu, t.type);
        std::vector<quint8> got(size_t(n) * size_t(colours.pixelSize())), want(got.size());
        dst.getDataRect(dst.rect(), got.data(), 0, PlainRows(colours));
        // the oracle: the same transform run by the engine's own processing over the whole image
        const cXForm::ptr_t x = CreateTransform(srgb.get(), 0x60019, profile.get(), t.code, 0,
                                                cXForm::BlackPointCompensation, nullptr, 3);
        cInternalProcessing(x).Process(rgb.data(), want.data(), n);
        if (t.type == ChannelF32) {
            // the engine's float Lab is in natural units, the storage's in its encoding
            const float *g = reinterpret_cast<const float *>(got.data());
            const float *w = reinterpret_cast<const float *>(want.data());
            for (int i = 0; i < n * 3; ++i) {
                // Undoes the storage's encoding: a stored 0.75 is L 75, and a stored 128 / 255 in
                // a or b is 0.
                const float natural = i % 3 == 0 ? g[i] * 100.0f : g[i] * 255.0f - 128.0f;
                ASSERT_NEAR(natural, w[i], 0.02f) << "pixel " << i / 3;
            }
        } else {
            // Integer results have to agree to the byte, so cutting the image into tiles and row
            // pieces, or converting the uniform tile once, may not change a value.
            ASSERT_EQ(got, want) << t.profile.toStdString();
        }
        std::vector<quint8> alpha(size_t(n) * size_t(elementSizeOf(t.type)));
        dst.getDataRect(dst.rect(), alpha.data(), 0, PlainRows(PixelFormat(0x2000u, t.type)));
        // Each depth is brought back to the 0 to 255 scale: at 16 bits 0x77 is stored as 30583,
        // and 30583 / 257 is 119. The tolerance is a hundredth of a level.
        for (int i = 0; i < n; ++i) {
            float a;
            if (t.type == ChannelU8)
                a = alpha[size_t(i)];
            else if (t.type == ChannelU16)
                a = reinterpret_cast<const quint16 *>(alpha.data())[i] / 257.0f;
            else
                a = reinterpret_cast<const float *>(alpha.data())[i] * 255.0f;
            ASSERT_NEAR(a, rgba[size_t(i) * 4 + 3], 0.01f) << "alpha " << i;
        }
    }
    // white stays white in Lab
    PixelPlane white(PixelFormat(0x1Cu, ChannelU8), ISize(1, 1), srgb);
    const quint8 px[3] = {255, 255, 255};
    white.setDataRect(white.rect(), px, 0, PlainRows(PixelFormat(0x1Cu, ChannelU8)));
    PixelPlane lab(PixelFormat(0xE00u, ChannelF32), ISize(1, 1), m.profile(QStringLiteral("*LabD65")));
    lab.copyRect(white, white.rect(), IPoint(0, 0));
    float l[3];
    lab.getDataRect(lab.rect(), l, 0, PlainRows(PixelFormat(0xE00u, ChannelF32)));
    // White is L 100 with a and b at 0, so the stored samples are about 1, 0.502 and 0.502.
    EXPECT_NEAR(l[0] * 100, 100.0, 0.5);
    EXPECT_NEAR(l[1] * 255 - 128, 0.0, 0.5);
    EXPECT_NEAR(l[2] * 255 - 128, 0.0, 0.5);
}

TEST(ManagerPlanes, SameProfileCopiesPlainly)
{
    installColorProcessingFactory();
    const cProfile::ptr_t srgb = cManagerCMM_Profile::instance()->profile(QStringLiteral("*sRGB"));
    std::vector<quint8> rgba;
    const PixelPlane src = randomSource(srgb, rgba);
    PixelPlane dst(PixelFormat(0x201Cu, ChannelU8), kSize, srgb);
    // No processing object means that no conversion is needed, and the plane copy then moves the
    // samples as they are. Both sides hold the same profile object, and the mask leaves alpha out
    // of the question.
    EXPECT_FALSE(makeColorProcessing(src.pixelFormat(0x1FFE), srgb, dst.pixelFormat(0x1FFE), srgb));
    dst.copyRect(src, src.rect(), IPoint(0, 0));
    EXPECT_EQ(readPlane<quint8>(dst, PixelFormat(0x201Cu, ChannelU8)), rgba);
    // and the seam's options reach the transform request
    ColorProcessingOptions o;
    o.intent = 1;
    // The models differ, so a conversion is needed here. The null target profile leaves the choice
    // to the working CMYK profile.
    EXPECT_TRUE(makeColorProcessing(src.pixelFormat(0x1FFE), srgb, PixelFormat(0x1E0u, ChannelU8), nullptr, o));
}
