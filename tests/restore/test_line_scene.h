#pragma once

// A work plane, its stroke map and the filter members around them for the tests of the line,
// spot and patch restorers, with copies of the starting state to compare with.

#include "foundation/ProgressData.h"
#include "restore/shared/RestoreContext.h"
#include "restore/shared/WorkBuffers.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"
#include "storage/PlaneTransfer.h"
#include "test_scene_state.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace retouch_test {

using namespace Orvex;
using namespace Orvex::DataStorage;
using Orvex::Document::Filters::RestoreContext;

constexpr unsigned kRgb = 0x1cu;
constexpr unsigned kRgba = 0x1cu | (1u << 13);
constexpr unsigned kGrey = 0x2u;
constexpr unsigned kGreyAlpha = 0x2u | (1u << 13);

// Colour sample of channel k (0..2 for R, G, B; grey uses 0) at (x, y), 0..1.
using ValueFn = std::function<double(int x, int y, int k)>;

// Stops the run at its n-th progress step.
class CancelAtStep : public ProgressData
{
public:
    explicit CancelAtStep(int n) : m_left(n) {}
    void step() override { step(1); }
    void step(int n) override
    {
        ProgressData::step(n);
        if (--m_left <= 0)
            setCanceled(true);
    }

private:
    int m_left;
};

struct Scene : SceneState
{
    std::vector<std::uint8_t> originalRgb;

    // Samples are stored in the plane's own type (16-bit and float keep values that 8 bits cannot
    // hold); alpha gets a pattern of its own.
    Scene(int w, int h, unsigned ids, ChannelType type, const ValueFn& value, const MarkFn& mark)
        : SceneState(w, h, ids, type)
    {
        std::vector<std::uint8_t> px(std::size_t(w) * h * native.pixelSize());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int e = 0; e < native.count(); ++e) {
                    const ChannelId id = native.id(e);
                    double v = 0.0;
                    if (id == ChannelIds::Alpha)
                        v = double((x * 7 + y * 13) % 256) / 255.0;
                    else
                        v = value(x, y, id == ChannelIds::Gray ? 0 : id - ChannelIds::Red);
                    std::uint8_t* dst = &px[(std::size_t(y) * w + x) * native.pixelSize() + native.offset(e)];
                    store(dst, native.type(e), v);
                }
        tSetData(plane, plane.rect(), px.data(), 0, native);
        originalPixels = pixels();
        originalRgb = rgb();
        setMarks(mark);
    }

    static void store(std::uint8_t* dst, ChannelType type, double v)
    {
        if (type == ChannelU8) {
            *dst = std::uint8_t(std::lround(std::min(1.0, std::max(0.0, v)) * 255.0));
        } else if (type == ChannelU16) {
            const std::uint16_t s = std::uint16_t(std::lround(std::min(1.0, std::max(0.0, v)) * 65535.0));
            std::memcpy(dst, &s, 2);
        } else {
            const float f = float(v);
            std::memcpy(dst, &f, 4);
        }
    }

    bool alphaUnchanged(const std::vector<std::uint8_t>& now) const
    {
        const int e = native.slot(ChannelIds::Alpha);
        if (e < 0)
            return true;
        const int ps = native.pixelSize(), off = native.offset(e), sz = native.type(e) == ChannelU8 ? 1 : (native.type(e) == ChannelU16 ? 2 : 4);
        for (std::size_t i = 0; i < std::size_t(w()) * h(); ++i)
            if (std::memcmp(&now[i * ps + off], &originalPixels[i * ps + off], sz) != 0)
                return false;
        return true;
    }
};

// One kind of plane for the tests run over every supported kind; `name` names the test case.
struct PlaneCase
{
    const char* name;
    unsigned ids;
    ChannelType type;
};

// Test case names from PlaneCase::name.
struct PlaneCaseName
{
    template <typename Info>
    std::string operator()(const Info& info) const
    {
        return std::string(info.param.name);
    }
};

// The two-value vertical stripes used by several tests: period p, first half dark.
inline ValueFn stripes(int period, double dark = 0.2, double light = 0.8)
{
    return [=](int x, int, int k) { return ((x % period) < period / 2 ? dark : light) + 0.02 * k; };
}

// Smooth colour with a little deterministic noise.
inline ValueFn noisyTexture(unsigned seed)
{
    return [seed](int x, int y, int k) {
        std::uint32_t n = (std::uint32_t(x) * 73856093u) ^ (std::uint32_t(y) * 19349663u) ^ (seed + 977u * k);
        n *= 2654435761u;
        const double noise = double((n >> 24) % 41) / 255.0;
        return 0.25 + 0.3 * std::sin(x * 0.11 + k) * std::cos(y * 0.07) * 0.5 + noise;
    };
}

} // namespace retouch_test
