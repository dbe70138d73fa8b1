#pragma once
// Reference helpers shared by the disc filter tests: the window of a radius built from its
// polygon's segments, a progress record that cancels itself at a given step, and a channel's
// samples read and written as one row-major array.

#include "algorithms/morphology/DiscFilter.h"
#include "foundation/ProgressData.h"
#include "storage/DataChannel.h"

#include <set>
#include <utility>
#include <vector>

namespace MorphologyTest {

using Offset = std::pair<int, int>;

// The window of a radius: every sum of one point k*v (|k| <= the class's half-length) from each
// segment of the radius's polygon.
inline std::vector<Offset> discWindow(int radius)
{
    const Orvex::DataStorage::DiscPolygon p = Orvex::DataStorage::discPolygon(radius);
    struct Segment
    {
        int dx, dy, L;
    };
    std::vector<Segment> segments = {{1, 0, p.L0}, {0, 1, p.L0}};
    if (p.type == 8 || p.type == 16 || p.type == 24)
        segments.insert(segments.end(), {{1, 1, p.L1}, {-1, 1, p.L1}});
    if (p.type == 12 || p.type == 16 || p.type == 24)
        segments.insert(segments.end(), {{2, 1, p.L2}, {1, 2, p.L2}, {2, -1, p.L2}, {1, -2, p.L2}});
    if (p.type == 24)
        segments.insert(segments.end(), {{4, 1, p.L3}, {1, 4, p.L3}, {4, -1, p.L3}, {1, -4, p.L3}});
    std::set<Offset> window = {{0, 0}};
    for (const Segment& s : segments) {
        std::set<Offset> grown;
        for (const Offset& o : window)
            for (int k = -s.L; k <= s.L; ++k)
                grown.insert({o.first + k * s.dx, o.second + k * s.dy});
        window.swap(grown);
    }
    return {window.begin(), window.end()};
}

// Raises the cancel flag inside the step that reaches cancelAt (passes may step many lines at once).
class CancellingProgress : public Orvex::DataStorage::ProgressData
{
public:
    int steps = 0;
    int cancelAt = -1;
    void step() override { step(1); }
    void step(int n) override
    {
        const bool reached = steps < cancelAt && steps + n >= cancelAt;
        steps += n;
        if (reached)
            Cancel();
        Orvex::DataStorage::ProgressData::step(n);
    }
};

template <typename T>
std::vector<T> readAll(const Orvex::DataStorage::DataChannel& c)
{
    std::vector<T> v(std::size_t(c.width()) * c.height());
    Orvex::DataStorage::getData(c, c.rect(), v.data(), unsigned(c.width() * sizeof(T)));
    return v;
}

template <typename T>
void writeAll(Orvex::DataStorage::DataChannel& c, const std::vector<T>& v)
{
    Orvex::DataStorage::setData(c, c.rect(), v.data(), unsigned(c.width() * sizeof(T)));
}

} // namespace MorphologyTest
