// The mask step of the drop shadow, outer glow, inner shadow and inner glow at small and middle
// sizes, with and without spread or choke, on a shape with straight edges, corners and a round
// end, in 8-bit, 16-bit and float: the radius round(size x percent / 100) hardens the shape and
// grows (spread) or shrinks (choke) it by a disc, the rest of the size blurs it with three
// extended boxes of sigma max(1, rest / 2.5), the inner effects invert it, the shadows move it by
// (round(-cos a x d), round(sin a x d)). The disc is a polygon, so a hardened shape is checked to
// lie between the discs one pixel smaller and one and a half larger; without one the match is
// exact.

#include "effect_render_support.h"
#include "effect_test_support.h"

#include "document/core/BufferMgr.h"
#include "filters/effects/Effect_DropShadow.h"
#include "filters/effects/Effect_InnerGlow.h"
#include "filters/effects/Effect_InnerShadow.h"
#include "filters/effects/Effect_OuterGlow.h"
#include "storage/ChannelId.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace Orvex;
using namespace Orvex::Document;
using namespace Orvex::DataStorage;
using namespace EffectTest;

namespace {

const int kSide = 110;

// A square with a round cap on its right side, antialiased nowhere.
cv::Mat shape()
{
    cv::Mat m(kSide, kSide, CV_64F, cv::Scalar(0));
    m(cv::Rect(34, 36, 30, 34)) = 1.0;
    cv::circle(m, cv::Point(64, 53), 17, cv::Scalar(1.0), cv::FILLED, cv::LINE_8);
    return m;
}

int halfAway(double v)
{
    return int(v < 0 ? v - 0.5 : v + 0.5);
}

// Grey dilation (grow) or erosion by the true disc x^2 + y^2 <= radius^2.
cv::Mat byDisc(const cv::Mat& m, double radius, bool grow)
{
    const int r = int(radius);
    if (r <= 0)
        return m.clone();
    cv::Mat k(2 * r + 1, 2 * r + 1, CV_8U, cv::Scalar(0));
    for (int y = -r; y <= r; ++y)
        for (int x = -r; x <= r; ++x)
            k.at<uint8_t>(y + r, x + r) = x * x + y * y <= radius * radius ? 1 : 0;
    cv::Mat out;
    if (grow)
        cv::dilate(m, out, k, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::Scalar(0));
    else
        cv::erode(m, out, k, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    return out;
}


struct Kind
{
    const char* name;
    bool grows, inner;
    int angle, distance;  // of the shadows; distance 0 for the glows
    std::function<LayerEffect*(int size, int percent)> make;
};

// A maker of the effect at a size, the rest of its parameters set by `set` from the percent.
template <class E, class Set>
std::function<LayerEffect*(int, int)> maker(Set set)
{
    return [set](int size, int percent) {
        auto* e = new E();
        e->params.size = size;
        set(e->params, percent);
        return e;
    };
}

std::vector<Kind> kinds()
{
    return {{"drop shadow", true, false, 135, 9,
             maker<DropShadow>([](auto& p, int v) { p.spread = v, p.distance = 9; })},
            {"drop shadow at 200 degrees", true, false, 200, 7,
             maker<DropShadow>([](auto& p, int v) { p.spread = v, p.distance = 7, p.angle = 200; })},
            {"outer glow", true, false, 0, 0, maker<OuterGlow>([](auto& p, int v) { p.spread = v, p.range = 100; })},
            {"inner shadow", false, true, 60, 8,
             maker<InnerShadow>([](auto& p, int v) { p.choke = v, p.distance = 8, p.angle = 60; })},
            {"inner glow", false, true, 0, 0, maker<InnerGlow>([](auto& p, int v) { p.choke = v, p.range = 100; })}};
}

// The effect's transparency step by step, with the disc radius changed by `slack`.
cv::Mat expected(const Kind& k, int size, int percent, double slack)
{
    const int r = halfAway(size * percent / 100.0), rest = size - r;
    cv::Mat m = shape();
    if (r >= 1)
        m = byDisc(m, r + slack, k.grows);
    if (rest >= 1) {
        const float sigma = std::max(1.0f, float(rest) / 2.5f);
        m = threeBoxes(m, sigma, sigma);
    }
    if (k.inner)
        m = 1.0 - m;
    const double a = k.angle * 0.017453292519943295;
    const int dx = halfAway(-std::cos(a) * k.distance), dy = halfAway(std::sin(a) * k.distance);
    if (k.inner)  // what moves in from outside the layer is empty, inverted full
        m = 1.0 - shifted(1.0 - m, dx, dy);
    else
        m = shifted(m, dx, dy);
    cv::Mat f;
    m.convertTo(f, CV_32F);
    return f;
}

} // namespace

TEST(EffectSpreadAndChoke, MaskFollowsRadiusBlurInversionAndOffset)
{
    cv::Mat base;
    shape().convertTo(base, CV_32F);
    for (int type : {ChannelU8, ChannelU16, ChannelF32}) {
        const DataChannel alpha(channelOf(base), type);
        const double tol = type == ChannelF32 ? 2e-5 : type == ChannelU16 ? 2.0 / 65535 : 1.0 / 255;
        for (const Kind& k : kinds())
            for (int size : {1, 2, 3, 7, 12})
                for (int percent : {0, 40, 100}) {
                    SCOPED_TRACE(std::string(k.name) + ", size " + std::to_string(size) + ", " +
                                 std::to_string(percent) + "%, type " + std::to_string(type));
                    const LayerEffect::ptr_t fx(k.make(size, percent));
                    const cv::Mat ours = unitMat(*render(*fx, alpha, alpha.rect(), 1.0f, type).plane.channel(ChannelIds::Alpha));
                    double worst = 0;
                    cv::Point at;
                    if (halfAway(size * percent / 100.0) < 1) {
                        cv::minMaxLoc(cv::abs(ours - expected(k, size, percent, 0)), nullptr, &worst, nullptr, &at);
                        EXPECT_LE(worst, tol) << "at " << at.x << "," << at.y;
                        continue;
                    }
                    // Growing the disc grows a spread shape and shrinks the inverted choked one. The
                    // polygons of some radii (12 among them) reach one sample past the radius along
                    // the axes, and a side there spans a pixel either way: r + 1.5 holds them.
                    const cv::Mat smaller = expected(k, size, percent, -1), larger = expected(k, size, percent, 1.5);
                    const cv::Mat lo = cv::min(smaller, larger), hi = cv::max(smaller, larger);
                    cv::minMaxLoc(lo - ours, nullptr, &worst, nullptr, &at);
                    EXPECT_LE(worst, tol) << "below the smaller disc's at " << at.x << "," << at.y;
                    cv::minMaxLoc(ours - hi, nullptr, &worst, nullptr, &at);
                    EXPECT_LE(worst, tol) << "above the larger disc's at " << at.x << "," << at.y;
                }
    }
}

// The compositor renders an effect area by area: a half-transparent shape spread or choked gives
// the same samples whether its area is rendered at once or in pieces, and the same as the shape
// hardened first (every sample above 0 taken as full), in every sample type.
TEST(EffectSpreadAndChoke, PiecesOfTheAreaGiveTheSameHardenedShape)
{
    cv::Mat soft;
    cv::Mat(shape() * 0.5).convertTo(soft, CV_32F);
    cv::Mat hard;
    shape().convertTo(hard, CV_32F);
    const IRect whole(0, 0, kSide, kSide);
    const std::vector<IRect> pieces{IRect(0, 0, 50, kSide), IRect(50, 0, kSide, 53), IRect(50, 53, kSide, kSide)};
    for (int type : {ChannelU8, ChannelU16, ChannelF32}) {
        const DataChannel softAlpha(channelOf(soft), type), hardAlpha(channelOf(hard), type);
        // The blur's running sums start where a piece's reach starts: a step of the type either way.
        const double step = type == ChannelU8 ? 1.01 / 255 : type == ChannelU16 ? 1.01 / 65535 : 1e-5;
        for (const Kind& k : kinds())
            for (int size : {5, 12}) {
                SCOPED_TRACE(std::string(k.name) + ", size " + std::to_string(size) + ", type " + std::to_string(type));
                const LayerEffect::ptr_t fx(k.make(size, 40));
                const cv::Mat once = unitMat(*render(*fx, softAlpha, whole, 1.0f, type).plane.channel(ChannelIds::Alpha));
                const cv::Mat hardened = unitMat(*render(*fx, hardAlpha, whole, 1.0f, type).plane.channel(ChannelIds::Alpha));
                double worst = 0;
                cv::Point at;
                cv::minMaxLoc(cv::abs(once - hardened), nullptr, &worst, nullptr, &at);
                EXPECT_LE(worst, 1e-6) << "once against hardened at " << at.x << "," << at.y;
                // Each piece with the whole layer changed, read inside the piece, with one scratch
                // owner as the compositor keeps it.
                ChannelRegions changes;
                changes.add(kRgba, whole);
                std::atomic<int> cancel{0};
                Document::BufferMgr buffers;
                for (const IRect& piece : pieces) {
                    PixelPlane plane(kRgba, type, softAlpha.size());
                    IRect area = piece;
                    fx->Apply(changes, softAlpha, 1.0f, plane, area, cancel, buffers);
                    const cv::Rect r(piece.left, piece.top, piece.width(), piece.height());
                    cv::minMaxLoc(cv::abs(unitMat(*plane.channel(ChannelIds::Alpha))(r) - once(r)), nullptr, &worst, nullptr, &at);
                    EXPECT_LE(worst, step) << "piece at " << piece.left << "," << piece.top << " against once at "
                                           << at.x + piece.left << "," << at.y + piece.top;
                }
            }
    }
}
