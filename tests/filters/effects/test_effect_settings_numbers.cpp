// Layer effects loading integer settings stored as doubles that are no ints (NaN, infinities,
// +-1e300): the non-finite ones give the field's default, the huge ones the int's end (or what the
// field's repair makes of it); before, the conversion to int was undefined. A double that is an
// int, and a word (0, as before), still read as they did.

#include "filters/effects/EffectContour.h"
#include "filters/effects/Effect_ColorStroke.h"
#include "filters/effects/Effect_DropShadow.h"
#include "filters/effects/Effect_EmbossKinds.h"
#include "filters/effects/Effect_InnerGlow.h"
#include "foundation/SettingsGroup.h"
#include "foundation/SettingsMap.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>

using namespace Orvex;
using namespace Orvex::Document;

namespace {

using Read = std::function<int(const SettingsGroupRO&)>;

template <class Effect, class Get>
Read field(Get get)
{
    return [get](const SettingsGroupRO& g) {
        Effect e;
        e.LoadSettings(g);
        return get(e);
    };
}

} // namespace

TEST(EffectSettingsNumbers, IntegersStoredAsDoublesThatAreNoIntsReadTheirDefaultOrTheIntsEnd)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const auto opacity = [](const Emboss& e) { return int(std::lround(e.params.HighlightCombiner->GetOpacity() * 100)); };
    struct Field
    {
        const char* key;
        Read read;
        int notFinite, high, low, word; // what NaN or an infinity, +1e300, -1e300 and "abc" read as
    };
    const DropShadow shadow;
    const Emboss emboss;
    const ColorStroke stroke;
    const Field fields[] = {
        {"DropShadow/Distance", field<DropShadow>([](const DropShadow& e) { return e.params.distance; }),
         shadow.params.distance, INT_MAX, INT_MIN, 0},
        {"DropShadow/Contour/Noise", field<DropShadow>([](const DropShadow& e) { return e.params.contour.noise; }), 0,
         INT_MAX, INT_MIN, 0},
        // outside 1..100 a range is repaired to 100
        {"InnerGlow/Range", field<InnerGlow>([](const InnerGlow& e) { return e.params.range; }), 50, 100, 100, 100},
        {"ColorStroke/Size", field<ColorStroke>([](const ColorStroke& e) { return e.params.size; }), stroke.params.size,
         INT_MAX, INT_MIN, 0},
        {"ColorStroke/Position", field<ColorStroke>([](const ColorStroke& e) { return e.params.position; }),
         stroke.params.position, INT_MAX, INT_MIN, 0},
        {"Emboss/Depth", field<Emboss>([](const Emboss& e) { return e.params.depth; }), emboss.params.depth, INT_MAX,
         INT_MIN, 0},
        // a present percentage without a number sets 100; the combiner holds it to 0..100
        {"Emboss/HighlightOpacity", field<Emboss>(opacity), 100, 100, 0, 0},
    };
    for (const Field& f : fields) {
        const struct
        {
            QVariant stored;
            int want;
        } cases[] = {
            {nan, f.notFinite}, {inf, f.notFinite}, {-inf, f.notFinite}, {1e300, f.high},
            {-1e300, f.low},    {7.0, 7},           {QStringLiteral("abc"), f.word},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(f.key) + " = " + c.stored.toString().toStdString());
            SettingsMap store;
            store.setValue(QStringLiteral("E/") + QLatin1String(f.key), c.stored);
            EXPECT_EQ(f.read(SettingsGroupRO(&store, QStringLiteral("E"))), c.want);
        }
    }
}
