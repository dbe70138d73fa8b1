// Gradient fill at the edges of its geometry, for every sample type: each of the five shapes
// against its parameter written here from the shape's definition, with points far off the plane
// and very far apart; and fills whose start and end coincide or are not numbers, which must
// still store one of the gradient's own values in every pixel.

#include "algorithms/gradient/GradientFill.h"
#include "foundation/ProgressData.h"
#include "storage/ChannelId.h"
#include "storage/PixelFormat.h"
#include "storage/PlaneTransfer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kW = 70, kH = 67;  // more than one tile each way

// The red channel on the 0..1 scale.
std::vector<double> redOf(const PixelPlane& plane, ChannelType type)
{
    const size_t n = size_t(plane.width()) * size_t(plane.height());
    std::vector<double> out(n);
    const PixelFormat f(1u << ChannelIds::Red, type);
    std::vector<uint8_t> raw(n * size_t(f.pixelSize()));
    tGetData(plane, plane.rect(), raw.data(), plane.width() * f.pixelSize(), f);
    for (size_t i = 0; i < n; ++i) {
        if (type == ChannelU8)
            out[i] = raw[i] / 255.0;
        else if (type == ChannelU16)
            out[i] = reinterpret_cast<const uint16_t*>(raw.data())[i] / 65535.0;
        else if (type == ChannelF32)
            out[i] = reinterpret_cast<const float*>(raw.data())[i];
        else
            out[i] = reinterpret_cast<const double*>(raw.data())[i];
    }
    return out;
}

// The parameter of each shape at pixel (x, y), from its definition.
double parameterOf(int shape, DPoint s, DPoint e, double x, double y)
{
    const double ax = e.x - s.x, ay = e.y - s.y, px = x - s.x, py = y - s.y;
    const double len = std::hypot(ax, ay);
    const double along = (px * (ax / len) + py * (ay / len)) / len;
    const double across = (px * (ay / len) - py * (ax / len)) / len;
    switch (shape) {
    case Linear: return along;
    case Radial: return std::hypot(px, py) / len;
    case Reflected: return std::fabs(along);
    case Diamond: return std::fabs(along) + std::fabs(across);
    default: {
        double t = (std::atan2(py, px) - std::atan2(ay, ax)) / (2 * M_PI);
        return t < 0 ? t + 1 : t;
    }
    }
}

double step(ChannelType type)
{
    return type == ChannelU8 ? 1 / 255.0 : type == ChannelU16 ? 1 / 65535.0 : 1e-6;
}

PixelPlane drawn(ChannelType type, int shape, DPoint start, DPoint end)
{
    PixelPlane plane(0x1C, type, ISize(kW, kH));
    GradientData g;  // black to white
    g.smooth = 0;
    GradientParams p;
    p.shape = shape;
    p.start = start;
    p.end = end;
    drawGradient(plane, g, p, RectRegion(plane.rect()));
    return plane;
}

struct PointsCase
{
    const char* what;
    DPoint start, end;
};

const ChannelType kTypes[] = {ChannelU8, ChannelU16, ChannelF32, ChannelF64};
const char* const kShapeNames[] = {"linear", "radial", "angle", "reflected", "diamond"};

} // namespace

// Straight black-to-white blends: the red channel is t held to 0..1, within a level of the type.
TEST(GradientFillEdges, ShapesWithFarAndWidePoints)
{
    const PointsCase cases[] = {
        {"inside the plane", DPoint(20.5, 30), DPoint(60, 41)},
        {"start far off the plane", DPoint(-1e6, 33), DPoint(35, 33)},
        {"both ends far apart", DPoint(-3e9, -1e9), DPoint(3e9, 1e9)},
        {"ends 1e15 apart", DPoint(-1e15, 0), DPoint(1e15, 0)},
        {"ends 1e200 apart", DPoint(-1e200, 0), DPoint(1e200, 0)},
        {"short axis", DPoint(35, 33), DPoint(35.001, 33)},
    };
    for (const PointsCase& c : cases)
        for (ChannelType type : kTypes)
            for (int shape = Linear; shape <= Diamond; ++shape) {
                const std::vector<double> red = redOf(drawn(type, shape, c.start, c.end), type);
                int wrong = 0;
                for (int y = 0; y < kH && wrong < 3; ++y)
                    for (int x = 0; x < kW && wrong < 3; ++x) {
                        const double t = parameterOf(shape, c.start, c.end, x, y);
                        const double want = std::isnan(t) ? 0.0 : std::fmin(1.0, std::fmax(0.0, t));
                        const double got = red[size_t(y * kW + x)];
                        if (!(std::fabs(got - want) <= step(type) * 1.01)) {
                            ++wrong;
                            ADD_FAILURE() << c.what << ", " << kShapeNames[shape] << ", type " << type << " at (" << x
                                          << ", " << y << "): " << got << " not " << want;
                        }
                    }
            }
}

// A gradient without length or with points that are not numbers has no parameter to speak of;
// every pixel still gets one of the two stops' colours, and never a value beyond them.
TEST(GradientFillEdges, DegeneratePointsStoreAStopColour)
{
    const PointsCase cases[] = {
        {"start on end", DPoint(30, 30), DPoint(30, 30)},
        {"start on end off the plane", DPoint(-5e8, 7e8), DPoint(-5e8, 7e8)},
        {"NaN end", DPoint(10, 10), DPoint(kNaN, 10)},
        {"NaN start", DPoint(kNaN, kNaN), DPoint(50, 10)},
        {"infinite end", DPoint(10, 10), DPoint(std::numeric_limits<double>::infinity(), 10)},
    };
    for (const PointsCase& c : cases)
        for (ChannelType type : kTypes)
            for (int shape = Linear; shape <= Diamond + 1; ++shape) {
                if (shape == Angle && std::isfinite(c.start.x) && std::isfinite(c.start.y))
                    continue;  // an angle about a point keeps its meaning whatever the axis
                const std::vector<double> red = redOf(drawn(type, shape, c.start, c.end), type);
                for (size_t i = 0; i < red.size(); ++i)
                    if (red[i] != 0.0 && red[i] != 1.0) {
                        ADD_FAILURE() << c.what << ", shape " << shape << ", type " << type << " at " << i << ": "
                                      << red[i];
                        break;
                    }
            }
}

// Dither in integer planes: inside the gradient each sample is the blend plus one of the noise
// levels -0.4 .. 0.4 of one step, rounded half up, so it lies within 0.9 of a step of the blend
// and some samples round the other way than without noise; at and beyond the end stop the stop's
// own value, undithered. Float planes are never dithered. Linear over 1025 pixels: t = (x + 5) /
// 1025 on a plane off the tile grid.
TEST(GradientFillEdges, DitherStaysWithinOneLevelOfTheBlend)
{
    const int w = 1030, h = 3;
    const DPoint start(-5, 1), end(1020, 1);
    for (ChannelType type : kTypes)
        for (bool dither : {false, true}) {
            PixelPlane plane(0x1C, type, ISize(w, h));
            GradientData g;
            g.smooth = 0;
            GradientParams p;
            p.shape = Linear;
            p.start = start;
            p.end = end;
            p.dither = dither;
            drawGradient(plane, g, p, RectRegion(plane.rect()));
            const double levels = type == ChannelU8 ? 255.0 : type == ChannelU16 ? 65535.0 : 1.0;
            const bool noisy = dither && (type == ChannelU8 || type == ChannelU16);
            const std::vector<double> red = redOf(plane, type);
            int offRounding = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const double t = (x + 5) / 1025.0;
                    const double blend = std::fmin(t, 1.0) * levels;
                    const double got = red[size_t(y * w + x)] * levels;
                    const double plain = type == ChannelF32 || type == ChannelF64 ? blend : std::floor(blend + 0.5);
                    if (t >= 1 || !noisy) {
                        EXPECT_NEAR(got, plain, type == ChannelF32 || type == ChannelF64 ? 1e-6 : 1e-9)
                            << "type " << type << " dither " << dither << " at " << x;
                        continue;
                    }
                    EXPECT_LE(std::fabs(got - blend), 0.9 + 1e-6) << "type " << type << " at " << x;
                    offRounding += got != plain;
                }
            if (noisy) {
                EXPECT_GT(offRounding, 0) << "type " << type << ": no sample dithered";
            }
        }
}

// A dithered fill is one picture however it is drawn: again, in pieces of the update area in any
// order, on another thread. The noise came from a generator that ran on from call to call, so a
// layer drawn again (under a new layer, for the saved file) came out differently from the view.
struct DrawnAs
{
    const char* name;
    std::function<void(PixelPlane&, const GradientData&, const GradientParams&)> draw;
};

TEST(GradientFillEdges, ADitheredFillIsOnePictureHoweverItIsDrawn)
{
    const ISize size(150, 70);  // tiles cut at both edges
    const auto whole = [](PixelPlane& p, const GradientData& g, const GradientParams& q) {
        drawGradient(p, g, q, RectRegion(p.rect()));
    };
    const DrawnAs ways[] = {
        {"again", whole},
        {"in two halves, right first",
         [](PixelPlane& p, const GradientData& g, const GradientParams& q) {
             drawGradient(p, g, q, RectRegion(IRect(75, 0, 150, 70)));
             drawGradient(p, g, q, RectRegion(IRect(0, 0, 75, 70)));
         }},
        {"row by row",
         [](PixelPlane& p, const GradientData& g, const GradientParams& q) {
             for (int y = 0; y < p.height(); ++y)
                 drawGradient(p, g, q, RectRegion(IRect(0, y, p.width(), y + 1)));
         }},
        {"on another thread",
         [&](PixelPlane& p, const GradientData& g, const GradientParams& q) {
             std::thread([&] { whole(p, g, q); }).join();
         }},
    };
    const GradientData g;  // black to white
    const GradientParams p{Radial, 100, 2, false, true, DPoint(20, 30), DPoint(160, 10)};
    for (ChannelType type : {ChannelU8, ChannelU16}) {
        PixelPlane first(0x201C, type, size);
        whole(first, g, p);
        for (const DrawnAs& way : ways) {
            PixelPlane other(0x201C, type, size);
            way.draw(other, g, p);
            for (ChannelId id : {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue, ChannelIds::Alpha}) {
                const PixelFormat f(1u << id, type);
                std::vector<uint8_t> a(size_t(size.width) * size.height * f.pixelSize()), b(a.size());
                tGetData(first, first.rect(), a.data(), size.width * f.pixelSize(), f);
                tGetData(other, other.rect(), b.data(), size.width * f.pixelSize(), f);
                EXPECT_TRUE(a == b) << way.name << ", type " << type << ", channel " << id;
            }
        }
    }
}

// An update area out to the ends of int draws what the plane's own rectangle draws, and its
// progress closes every stage it opens. The area's sides were taken in int, past the last one.
TEST(GradientFillEdges, AreaOutToTheEndsOfInt)
{
    const IRect huge(std::numeric_limits<int>::min(), std::numeric_limits<int>::min(),
                     std::numeric_limits<int>::max(), std::numeric_limits<int>::max());
    for (ChannelType type : kTypes)
        for (int shape = Linear; shape <= Diamond; ++shape) {
            PixelPlane plane(0x1C, type, ISize(kW, kH));
            GradientData g;
            g.smooth = 0;
            GradientParams p;
            p.shape = shape;
            p.start = DPoint(20.5, 30);
            p.end = DPoint(60, 41);
            ProgressData progress;
            drawGradient(plane, g, p, RectRegion(huge), nullptr, 0, &progress);
            EXPECT_EQ(progress.levelDepth(), 0);
            EXPECT_EQ(redOf(plane, type), redOf(drawn(type, shape, p.start, p.end), type))
                << kShapeNames[shape] << ", type " << type;
        }
}
