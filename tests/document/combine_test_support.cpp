/*
 * Fills channels and planes with random samples, reads them back as fractions of full scale, and
 * computes the whole-colour blends in double precision as a reference to compare against. The
 * sample helpers share the caller's generator, so the order of calls decides which values each
 * channel gets. The RGB blend, and the CMYK one after turning inks into light, run through one
 * luma and chroma routine that swaps parts of the two colours and then pulls the result back into
 * the RGB range. The Lab blend works directly on its two colour axes instead.
 */
#include "combine_test_support.h"

#include <algorithm>
#include <cmath>

namespace DocTest {

using namespace Orvex;
using namespace Orvex::DataStorage;

// Any type other than 8 and 16 bits is read as float and passed on unscaled, so float samples
// outside 0 to 1 stay visible to the caller. An 8-bit 51 becomes 51 / 255 = 0.2.
std::vector<double> unitValues(const DataChannel& channel)
{
    const size_t n = size_t(channel.width()) * size_t(channel.height());
    std::vector<double> out(n);
    const unsigned stride = unsigned(channel.width() * channel.elementSize());
    switch (channel.type()) {
    case ChannelU8: {
        std::vector<uint8_t> v(n);
        getData(channel, channel.rect(), v.data(), stride);
        for (size_t i = 0; i < n; ++i)
            out[i] = v[i] / 255.0;
        break;
    }
    case ChannelU16: {
        std::vector<uint16_t> v(n);
        getData(channel, channel.rect(), v.data(), stride);
        for (size_t i = 0; i < n; ++i)
            out[i] = v[i] / 65535.0;
        break;
    }
    default: {
        std::vector<float> v(n);
        getData(channel, channel.rect(), v.data(), stride);
        for (size_t i = 0; i < n; ++i)
            out[i] = v[i];
        break;
    }
    }
    return out;
}

void fillRandom(DataChannel& channel, std::mt19937& rng)
{
    const size_t n = size_t(channel.width()) * size_t(channel.height());
    std::uniform_real_distribution<double> u(0.0, 1.0);
    // One sample in ten is exactly 0 and one in ten exactly 1, because blend formulas branch at
    // the ends and a uniform draw would hardly hit them. The draws don't depend on the sample
    // type, so one seed gives the same sequence at every depth, apart from rounding.
    auto value = [&] {
        const unsigned pick = rng() % 10;
        return pick == 0 ? 0.0 : pick == 1 ? 1.0 : u(rng);
    };
    const unsigned stride = unsigned(channel.width() * channel.elementSize());
    switch (channel.type()) {
    case ChannelU8: {
        std::vector<uint8_t> v(n);
        for (auto& x : v)
            x = uint8_t(std::lround(value() * 255));
        setData(channel, channel.rect(), v.data(), stride);
        break;
    }
    case ChannelU16: {
        std::vector<uint16_t> v(n);
        for (auto& x : v)
            x = uint16_t(std::lround(value() * 65535));
        setData(channel, channel.rect(), v.data(), stride);
        break;
    }
    default: {
        std::vector<float> v(n);
        for (auto& x : v)
            x = float(value());
        setData(channel, channel.rect(), v.data(), stride);
        break;
    }
    }
}

PixelPlane::ptr_t randomPlane(unsigned mask, int type, int width, int height, std::mt19937& rng)
{
    PixelPlane::ptr_t p(new PixelPlane(mask, type, ISize(width, height)));
    // The channels draw from one generator in the iterator's order, so each gets different samples
    // and a fixed seed reproduces the whole plane.
    for (ChannelIdIterator it(mask); !it.atEnd(); ++it)
        fillRandom(*p->channelRW(*it), rng);
    return p;
}

DataChannel::ptr_t randomChannel(int type, int width, int height, std::mt19937& rng)
{
    DataChannel::ptr_t c(new DataChannel(ISize(width, height), type));
    fillRandom(*c, rng);
    return c;
}

double sampleTolerance(int type)
{
    // One stored step for integers, with a sliver on top so that a difference of exactly one step
    // isn't rejected through rounding in the division.
    return type == ChannelU8 ? 1.0001 / 255.0 : type == ChannelU16 ? 1.0001 / 65535.0 : 2e-5;
}

// ---- Whole-colour blends from their formulas.

namespace {

double limit(double v)
{
    return v > 1.0 ? 1.0 : (v < 0.0 ? 0.0 : v);
}

void toYcc(const double* c, double& Y, double& Cb, double& Cr)
{
    // The luma weights add up to 1 and each chroma row adds up to 0, so a grey has its own value
    // as Y and no chroma.
    Y = 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
    Cb = -0.16874 * c[0] - 0.33126 * c[1] + 0.5 * c[2];
    Cr = 0.5 * c[0] - 0.41869 * c[1] - 0.08131 * c[2];
}

// Scales the chroma so that every RGB component of (Y, Cb, Cr) lies in [0, 1].
void clip(double Y, double& Cb, double& Cr)
{
    // Reads Cb and Cr by reference, so each later test sees the chroma already scaled by the
    // earlier ones. Both parts shrink by one factor, which keeps the hue angle. With Y in [0, 1] a
    // smaller chroma moves every component towards Y, so no step undoes another.
    auto g = [&] { return Y - 0.34414 * Cb - 0.71414 * Cr; };
    auto s = [&](double f) { Cb *= f, Cr *= f; };
    // Solves for the factor that puts green exactly on 0. With Y 0.2, Cb 0 and Cr 0.5 green is
    // -0.157; the factor 0.2 / 0.357 = 0.56 brings Cr to 0.28 and green to 0.
    if (g() < 0)
        s(Y / (0.71414 * Cr + 0.34414 * Cb));
    if (g() > 1)
        s((Y - 1) / (0.71414 * Cr + 0.34414 * Cb));
    if (Cb < -Y / 1.772)
        s(-Y / (1.772 * Cb));
    if (Cb > (1 - Y) / 1.772)
        s((1 - Y) / (1.772 * Cb));
    if (Cr < -Y / 1.402)
        s(-Y / (1.402 * Cr));
    if (Cr > (1 - Y) / 1.402)
        s((1 - Y) / (1.402 * Cr));
}

void yccBlend(Whole mode, const double* b, const double* l, double* out)
{
    double yb, cbb, crb, yl, cbl, crl;
    toYcc(b, yb, cbb, crb);
    toYcc(l, yl, cbl, crl);
    // This is already the Color result, backdrop luma with layer chroma; the other modes replace
    // parts of it.
    double Y = yb, Cb = cbl, Cr = crl;
    const double lenB = std::hypot(cbb, crb), lenL = std::hypot(cbl, crl);
    switch (mode) {
    case Whole::Color: break;
    case Whole::Luminosity: Y = yl, Cb = cbb, Cr = crb; break;
    case Whole::Hue:
        // A nearly grey layer has no usable angle, so its own tiny chroma is kept and the result
        // is nearly grey too.
        if (lenL > 0.0001) {
            const double t = std::atan2(crl, cbl);
            Cb = std::cos(t) * lenB, Cr = std::sin(t) * lenB;
        }
        break;
    // Darker and Lighter would also land here, so callers must deal with them first.
    default:  // saturation
        Cb = cbb, Cr = crb;
        if (lenB > 0.0001) {
            const double t = std::atan2(crb, cbb);
            Cb = std::cos(t) * lenL, Cr = std::sin(t) * lenL;
        }
        break;
    }
    clip(Y, Cb, Cr);
    out[0] = limit(1.402 * Cr + Y);
    out[1] = limit(Y - 0.34414 * Cb - 0.71414 * Cr);
    out[2] = limit(1.772 * Cb + Y);
}

double luma(const double* c)
{
    return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
}

} // namespace

void hslRgb(Whole mode, const double b[3], const double l[3], double out[3])
{
    if (mode == Whole::Darker || mode == Whole::Lighter) {
        // The comparison is strict, so at equal luma both modes take the layer.
        const bool backdrop = mode == Whole::Darker ? luma(l) > luma(b) : luma(b) > luma(l);
        for (int k = 0; k < 3; ++k)
            out[k] = limit(backdrop ? b[k] : l[k]);
        return;
    }
    yccBlend(mode, b, l, out);
}

void hslCmyk(Whole mode, const double b[4], const double l[4], double out[4])
{
    if (mode == Whole::Darker || mode == Whole::Lighter) {
        auto key = [](const double* c) {
            return (0.299 * (1 - c[0]) + 0.587 * (1 - c[1]) + 0.114 * (1 - c[2])) * (1 - c[3]);
        };
        const bool backdrop = mode == Whole::Darker ? key(l) > key(b) : key(b) > key(l);
        for (int k = 0; k < 4; ++k)
            out[k] = limit(backdrop ? b[k] : l[k]);
        return;
    }
    // Inks are turned into light without black, which takes no part in the mixing.
    const double rb[3] = {1 - b[0], 1 - b[1], 1 - b[2]}, rl[3] = {1 - l[0], 1 - l[1], 1 - l[2]};
    double rgb[3];
    yccBlend(mode, rb, rl, rgb);
    for (int k = 0; k < 3; ++k)
        out[k] = 1 - rgb[k];
    out[3] = l[3];  // black comes from the layer
}

void hslLab(Whole mode, const double b[3], const double l[3], double out[3])
{
    switch (mode) {
    case Whole::Color: out[0] = b[0], out[1] = l[1], out[2] = l[2]; return;
    case Whole::Luminosity: out[0] = l[0], out[1] = b[1], out[2] = b[2]; return;
    case Whole::Darker:
    case Whole::Lighter: {
        const bool backdrop = mode == Whole::Darker ? b[0] < l[0] : b[0] > l[0];
        for (int k = 0; k < 3; ++k)
            out[k] = limit(backdrop ? b[k] : l[k]);
        return;
    }
    default: break;
    }
    // Stretches the unit values to -120..120, where 0.5 is the neutral 0, so that length and angle
    // are measured from grey.
    const double ab = 240 * b[1] - 120, bb = 240 * b[2] - 120, al = 240 * l[1] - 120, bl = 240 * l[2] - 120;
    const double lenB = std::hypot(ab, bb), lenL = std::hypot(al, bl);
    double a, bs;
    if (mode == Whole::Hue) {
        a = al, bs = bl;
        if (lenL >= 0.9) {
            const double t = std::atan2(bl, al);
            a = std::cos(t) * lenB, bs = std::sin(t) * lenB;
        }
    } else {
        a = ab, bs = bb;
        // Below this length the backdrop counts as grey and keeps its own a and b instead of
        // taking on the layer's strength along an arbitrary angle.
        if (lenB >= 0.8) {
            const double t = std::atan2(bb, ab);
            a = std::cos(t) * lenL, bs = std::sin(t) * lenL;
        }
    }
    out[0] = limit(b[0]);
    // Rotation can leave the square: a corner colour has length 170, and turned onto an axis it
    // gives 290 / 240 = 1.2, which is cut to 1.
    out[1] = limit((a + 120) / 240);
    out[2] = limit((bs + 120) / 240);
}

} // namespace DocTest
