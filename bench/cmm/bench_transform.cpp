// Throughput of colour transforms over 1M pixels, single-threaded: the engine ("ours", its SSE2
// rows where the processor has them; "ours_portable" its portable rows) against Little CMS 2's
// default (optimised) transform ("lcms") on the same profiles and formats.
#include "cmm/engine/ColorFormat.h"
#include "cmm/engine/Processing.h"
#include "cmm/engine/Profile.h"
#include "cmm/engine/XForm.h"
#include "simd/SimdLevel.h"

#include <QFile>
#include <benchmark/benchmark.h>

#ifdef ORVEX_HAVE_LCMS2
#include <lcms2.h>
#endif

#include <cstring>
#include <random>
#include <vector>

using namespace Orvex::CMM;

namespace {

constexpr int kPixels = 1 << 20;

enum Depth { U8, U16, F32 };
enum Target { AdobeRGB, CMYK, Lab };

const char *kSRGB = "/usr/share/color/icc/sRGB.icc";
const char *kAdobe = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";

// Gives an empty array when the file can't be opened. Resource paths starting with ":/" work too,
// which cmykBytes relies on.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray cmykBytes()
{
    cProfile::loadBuiltinCMYK(); // registers the resource
    return fileBytes(QStringLiteral(":/profiles/cmyk.icc"));
}

// Bytes per sample. Together with outChannels it sizes the buffers: 16-bit CMYK output takes
// 1048576 * 4 * 2 = 8388608 bytes.
int sampleSize(Depth d) { return d == U8 ? 1 : (d == U16 ? 2 : 4); }
int outChannels(Target t) { return t == CMYK ? 4 : 3; }

// Random RGB samples packed as bytes, whatever the depth. The fixed seed gives both engines the
// same input for a given depth.
std::vector<quint8> input(Depth d)
{
    std::vector<quint8> v(size_t(kPixels) * 3 * size_t(sampleSize(d)));
    std::mt19937 rng(1);
    for (size_t i = 0; i < size_t(kPixels) * 3; ++i) {
        const quint32 r = rng();
        if (d == U8)
            v[i] = quint8(r);
        else if (d == U16)
            std::memcpy(&v[i * 2], &r, 2);
        else {
            // The low 16 bits are scaled to 0..1, both ends included: 32768 becomes about 0.50001.
            // The value is copied in bytewise because the buffer is an array of bytes.
            const float f = (r & 0xFFFF) / 65535.0f;
            std::memcpy(&v[i * 4], &f, 4);
        }
    }
    return v;
}

// The last argument is the sample size in bytes for the integer depths, but 0 for float, so
// sampleSize can't stand in for it.
quint32 ourFormat(int space, int channels, Depth d)
{
    return cColorFormat::make(space, channels, 0, d == U8 ? 1 : (d == U16 ? 2 : 0));
}

// The destination profile for a target. Lab gets the D50 white point, turned from XYZ into the xyY
// form that createLab takes.
cProfile::ptr_t ourTarget(Target t)
{
    if (t == CMYK)
        return cProfile::loadBuiltinCMYK();
    if (t == Lab) {
        const sxyY d50 = XYZ2xyY(kD50);
        return cProfile::createLab(&d50);
    }
    cProfile::ptr_t p(new cProfile);
    p->loadFile(kAdobe);
    return p;
}

void BM_ours(benchmark::State &state, Target t, Depth d, bool portable)
{
    cProfile::ptr_t src(new cProfile);
    src->loadFile(kSRGB);
    cProfile::ptr_t dst = ourTarget(t);
    // Space and channel count must both fit the target profile: CMYK has four channels, Lab and
    // RGB three.
    const int space = t == CMYK ? cColorFormat::SpaceCMYK : (t == Lab ? cColorFormat::SpaceLab : cColorFormat::SpaceRGB);
    cXForm::ptr_t xf = CreateTransform(src.get(), ourFormat(cColorFormat::SpaceRGB, 3, d), dst.get(),
                                       ourFormat(space, outChannels(t), d), 1, 0);
    if (!xf->isValid()) {
        state.SkipWithError("transform not built");
        return;
    }
    cInternalProcessing proc(xf);
    const std::vector<quint8> in = input(d);
    std::vector<quint8> out(size_t(kPixels) * size_t(outChannels(t)) * size_t(sampleSize(d)));
    // the rows take their form when they are first built
    Orvex::DataStorage::setSimdLevelOverride(portable ? 0 : -1);
    // An untimed run while the override is in force: it fixes which rows the transform uses and
    // keeps their building out of the measurement.
    proc.Process(in.data(), out.data(), kPixels);
    // Put back at once, so that a portable run does not change the benchmarks after it. The rows
    // already built keep their form.
    Orvex::DataStorage::setSimdLevelOverride(-1);
    for (auto _ : state) {
        proc.Process(in.data(), out.data(), kPixels);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

#ifdef ORVEX_HAVE_LCMS2
void BM_lcms(benchmark::State &state, Target t, Depth d)
{
    const QByteArray s = fileBytes(kSRGB);
    cmsHPROFILE src = cmsOpenProfileFromMem(s.constData(), cmsUInt32Number(s.size()));
    cmsHPROFILE dst;
    QByteArray db;
    if (t == Lab) {
        // A null white point means D50 in Little CMS, the same white that ourTarget passes.
        dst = cmsCreateLab4Profile(nullptr);
    } else {
        db = t == CMYK ? cmykBytes() : fileBytes(kAdobe);
        dst = cmsOpenProfileFromMem(db.constData(), cmsUInt32Number(db.size()));
    }
    // The input is RGB for each target; an RGB target reuses this format for its output.
    const cmsUInt32Number inT = d == U8 ? TYPE_RGB_8 : (d == U16 ? TYPE_RGB_16 : TYPE_RGB_FLT);
    cmsUInt32Number outT;
    if (t == CMYK)
        outT = d == U8 ? TYPE_CMYK_8 : (d == U16 ? TYPE_CMYK_16 : TYPE_CMYK_FLT);
    else if (t == Lab)
        outT = d == U8 ? TYPE_Lab_8 : (d == U16 ? TYPE_Lab_16 : TYPE_Lab_FLT);
    else
        outT = inT;
    // NOCACHE turns off the library's memory of the last pixel converted, so the loop measures
    // conversion alone.
    cmsHTRANSFORM x = cmsCreateTransform(src, inT, dst, outT, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    const std::vector<quint8> in = input(d);
    std::vector<quint8> out(size_t(kPixels) * size_t(outChannels(t)) * size_t(sampleSize(d)));
    for (auto _ : state) {
        cmsDoTransform(x, in.data(), out.data(), kPixels);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
    cmsDeleteTransform(x);
    cmsCloseProfile(src);
    cmsCloseProfile(dst);
}
#endif

// Registers each target at each depth: 3 * 3 pairs with two variants of the engine, plus one for
// Little CMS where it is built in, so 27 benchmarks or 18. A name reads like
// sRGB_CMYK_lut_16/ours_portable.
void registerAll()
{
    const struct {
        const char *name;
        Target t;
    } targets[] = {{"sRGB_AdobeRGB", AdobeRGB}, {"sRGB_CMYK_lut", CMYK}, {"sRGB_Lab", Lab}};
    const struct {
        const char *name;
        Depth d;
    } depths[] = {{"8", U8}, {"16", U16}, {"float", F32}};
    for (const auto &t : targets)
        for (const auto &d : depths) {
            const std::string base = std::string(t.name) + "_" + d.name;
            benchmark::RegisterBenchmark((base + "/ours").c_str(), BM_ours, t.t, d.d, false)->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((base + "/ours_portable").c_str(), BM_ours, t.t, d.d, true)
                ->Unit(benchmark::kMillisecond);
#ifdef ORVEX_HAVE_LCMS2
            benchmark::RegisterBenchmark((base + "/lcms").c_str(), BM_lcms, t.t, d.d)->Unit(benchmark::kMillisecond);
#endif
        }
}

// Initialising this constant runs registerAll during static initialisation, so the benchmarks are
// on the list before main runs them. The comma expression only supplies a value to store.
const bool registered = (registerAll(), true);

} // namespace
