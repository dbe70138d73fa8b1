// Every effect with its stored parameters at the ends of their ranges, on the small and thin
// layers users meet (one pixel, one row, one column, a soft edge) in every sample type: nothing
// reads outside the layer, every sample stays inside its type's range, and a second run gives
// the same bytes. A shadow moved further than the layer is wide lies wholly off it.

#include "effect_render_support.h"
#include "effect_test_support.h"

#include "document_test_support.h"

#include "filters/effects/Effect_ColorOverlay.h"
#include "filters/effects/Effect_ColorStroke.h"
#include "filters/effects/Effect_DropShadow.h"
#include "filters/effects/Effect_EmbossKinds.h"
#include "filters/effects/Effect_InnerGlow.h"
#include "filters/effects/Effect_InnerShadow.h"
#include "filters/effects/Effect_OuterGlow.h"
#include "filters/effects/Effect_Satin.h"
#include "storage/ChannelId.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

using namespace Orvex;
using namespace Orvex::Document;
using namespace Orvex::DataStorage;
using namespace EffectTest;

namespace {

// Couples a label for failure messages with a recipe rather than a finished effect, so that each
// layer and sample type starts from a freshly built one.
struct Setting
{
    std::string name;
    // Hands back a new heap object that the caller owns; the test puts it straight into a
    // unique_ptr.
    std::function<LayerEffect*()> make;
};

// E must be written at the call, since it can't be deduced from a lambda. The effect is
// default-constructed before set runs, so fields that set leaves alone keep their defaults and an
// empty set tests the defaults themselves.
template <typename E>
Setting setting(std::string name, std::function<void(E&)> set)
{
    // Captures set by copy because the parameter is gone by the time make is called.
    return {std::move(name), [set] {
                auto* e = new E();
                set(*e);
                return static_cast<LayerEffect*>(e);
            }};
}

// The moved and blurred effects at one end of their distance, angle and size.
template <typename P>
void movedAt(P& p, bool high)
{
    // Both angle ends are whole turns, so they differ as numbers but not in direction.
    p.distance = high ? 30000 : 0, p.angle = high ? 360 : -360, p.size = high ? 250 : 0;
}

// Works on any parameter struct with these field names. The low end of range is 1, not 0, unlike
// size.
template <typename P>
void glowAt(P& p, bool high)
{
    p.range = high ? 100 : 1, p.size = high ? 250 : 0;
}

// Gives 24 settings: four effects at two ends each make 8, and the list below adds 16.
std::vector<Setting> settings()
{
    std::vector<Setting> v;
    for (bool high : {false, true}) {
        const std::string end = high ? ", high ends" : ", low ends";
        const int percent = high ? 100 : 0;
        // These lambdas run long after the loop has ended, so high and percent are captured by
        // value; references would dangle.
        v.push_back(setting<DropShadow>("drop shadow" + end, [=](DropShadow& e) {
            movedAt(e.params, high), e.params.spread = percent;
        }));
        v.push_back(setting<InnerShadow>("inner shadow" + end, [=](InnerShadow& e) {
            movedAt(e.params, high), e.params.choke = percent;
        }));
        v.push_back(setting<OuterGlow>("outer glow" + end, [=](OuterGlow& e) {
            glowAt(e.params, high), e.params.spread = percent;
        }));
        v.push_back(setting<InnerGlow>("inner glow" + end, [=](InnerGlow& e) {
            glowAt(e.params, high), e.params.choke = percent;
        }));
    }
    // Holds the untouched defaults and the effects whose fields or limits don't fit the two
    // helpers above.
    const std::vector<Setting> rest = {
        setting<DropShadow>("drop shadow, defaults", [](DropShadow&) {}),
        setting<OuterGlow>("outer glow, defaults", [](OuterGlow&) {}),
        setting<InnerShadow>("inner shadow, defaults", [](InnerShadow&) {}),
        setting<InnerGlow>("inner glow, defaults", [](InnerGlow&) {}),
        setting<Satin>("satin, defaults", [](Satin&) {}),
        setting<Satin>("satin, low ends", [](Satin& e) {
            e.params.distance = 0, e.params.angle = -360, e.params.size = 0;
        }),
        setting<Satin>("satin, high ends", [](Satin& e) {
            // Size goes up to 30000 here, where movedAt stops at 250, so satin sets its own ends.
            e.params.distance = 30000, e.params.angle = 360, e.params.size = 30000, e.params.invert = true;
        }),
        setting<ColorOverlay>("colour overlay", [](ColorOverlay&) {}),
        setting<ColorStroke>("stroke, defaults", [](ColorStroke&) {}),
        setting<ColorStroke>("stroke, low ends", [](ColorStroke& e) { e.params.size = 1, e.params.smooth = 0; }),
        setting<ColorStroke>("stroke, high ends inside", [](ColorStroke& e) {
            e.params.size = 250, e.params.smooth = 50, e.params.position = 0;
        }),
        setting<ColorStroke>("stroke, high ends outside", [](ColorStroke& e) {
            e.params.size = 250, e.params.smooth = 50, e.params.position = 2;
        }),
        setting<Bevel>("bevel, defaults", [](Bevel&) {}),
        setting<Bevel>("bevel, low ends", [](Bevel& e) {
            // Size and depth bottom out at 1, while the other fields go down to 0 or -360.
            e.params.size = 1, e.params.smooth = 0, e.params.angle = -360, e.params.altitude = 0, e.params.depth = 1,
            e.params.border = 0, e.params.gradient = 0;
        }),
        setting<Emboss>("emboss, high ends", [](Emboss& e) {
            e.params.size = 250, e.params.smooth = 50, e.params.angle = 360, e.params.altitude = 90,
            e.params.depth = 1000, e.params.border = 100, e.params.gradient = 100, e.params.isUp = false;
        }),
        setting<Scarf>("scarf, high ends", [](Scarf& e) {
            e.params.size = 250, e.params.smooth = 50, e.params.depth = 1000, e.params.border = 100;
        }),
    };
    v.insert(v.end(), rest.begin(), rest.end());
    return v;
}

struct Shape
{
    const char* name;
    int width, height;
    // Called once per pixel with the column first. The result may lie outside 0..1 or not be a
    // number.
    std::function<float(int x, int y)> alpha;
};

std::vector<Shape> shapes()
{
    // The order matters: the far shadow test picks the 5x5 entry by index 3. The soft layer climbs
    // from 0/8 at its top left to (6 + 2)/8 = 1 at its bottom right.
    return {
        {"1x1", 1, 1, [](int, int) { return 1.0f; }},
        {"1x9", 1, 9, [](int, int) { return 1.0f; }},
        {"9x1", 9, 1, [](int, int) { return 1.0f; }},
        {"one pixel in 5x5", 5, 5, [](int x, int y) { return x == 2 && y == 2 ? 1.0f : 0.0f; }},
        {"soft 7x3", 7, 3, [](int x, int y) { return float(x + y) / 8.0f; }},
        // What a float layer may hold; integer types take them clamped.
        {"odd float 6x4", 6, 4, [](int x, int y) {
             // Each row is six wide and so holds all six values, starting two further on than the
             // row above: row 1 begins at 1.5, row 2 at 1e-40, which is below the smallest normal
             // float.
             const float odd[] = {std::nanf(""), -0.5f, 1.5f, std::numeric_limits<float>::infinity(), 1e-40f, 0.5f};
             return odd[(x + 2 * y) % 6];
         }},
    };
}

DataChannel alphaOf(const Shape& s, int type)
{
    // cv::Mat takes rows before columns, so the 7x3 shape becomes 3 rows of 7, and at() likewise
    // wants y first.
    cv::Mat m(s.height, s.width, CV_32F);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            m.at<float>(y, x) = s.alpha(x, y);
    return DataChannel(channelOf(m), type);
}

// The first sample outside 0..1 on the unit scale (or not a number), or "".
std::string outOfRange(const PixelPlane& plane)
{
    for (ChannelId id : {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue, ChannelIds::Alpha}) {
        const cv::Mat m = unitMat(*plane.channel(id));
        for (int y = 0; y < m.rows; ++y)
            for (int x = 0; x < m.cols; ++x) {
                const float v = m.at<float>(y, x);
                // Written as a negation so that NaN is caught: both comparisons are false for it,
                // and a plain v < 0 || v > 1 would let it pass.
                if (!(v >= 0.0f && v <= 1.0f))
                    return "channel " + std::to_string(int(id)) + " at " + std::to_string(x) + "," +
                           std::to_string(y) + ": " + std::to_string(v);
            }
    }
    return "";
}

bool sameSamples(const PixelPlane& a, const PixelPlane& b)
{
    for (ChannelId id : {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue, ChannelIds::Alpha}) {
        const cv::Mat x = unitMat(*a.channel(id)), y = unitMat(*b.channel(id));
        // The largest absolute difference is zero only when no sample differs. cv::norm throws if
        // the two sizes or types don't match.
        if (cv::norm(x, y, cv::NORM_INF) != 0)
            return false;
    }
    return true;
}

// Both tests loop over this list, so a type added here is covered by each.
constexpr int kTypes[] = {ChannelU8, ChannelU16, ChannelF32};

} // namespace

TEST(EffectExtremes, SmallLayersStayInRangeAndRepeat)
{
    DocTest::ensureApp();
    for (const Setting& s : settings())
        for (const Shape& shape : shapes())
            for (int type : kTypes) {
                // Two expectations serve 24 x 6 x 3 = 432 combinations, so the trace is what tells
                // which one failed.
                SCOPED_TRACE(s.name + ", " + shape.name + ", type " + std::to_string(type));
                const std::unique_ptr<LayerEffect> fx(s.make());
                const DataChannel alpha = alphaOf(shape, type);
                const Rendered first = render(*fx, alpha, alpha.rect(), 1.0f, type);
                EXPECT_EQ(outOfRange(first.plane), "");
                // Uses the same effect object again, so anything the first render left behind in
                // it that alters the result shows up as a difference.
                const Rendered second = render(*fx, alpha, alpha.rect(), 1.0f, type);
                EXPECT_TRUE(sameSamples(first.plane, second.plane));
            }
}

// Moved 30000 pixels, a sharp drop shadow of a small layer falls nowhere on it.
TEST(EffectExtremes, FarDropShadowLeavesTheLayersRectangleEmpty)
{
    DocTest::ensureApp();
    for (int angle : {-360, -90, 0, 45, 135, 360})
        for (int type : kTypes) {
            SCOPED_TRACE("angle " + std::to_string(angle) + ", type " + std::to_string(type));
            DropShadow fx;
            // With size and spread at 0 there is no blur or growth to reach back to the layer. At
            // 45 degrees the move is still about 21213 pixels along each axis.
            fx.params.distance = 30000, fx.params.angle = angle, fx.params.size = 0, fx.params.spread = 0;
            // The 5x5 layer with a single opaque pixel in its middle.
            const DataChannel alpha = alphaOf(shapes()[3], type);
            const Rendered r = render(fx, alpha, alpha.rect(), 1.0f, type);
            // A largest value of exactly 0 means that no alpha sample holds even a trace of
            // shadow.
            EXPECT_EQ(cv::norm(unitMat(*r.plane.channel(ChannelIds::Alpha)), cv::NORM_INF), 0.0);
        }
}
