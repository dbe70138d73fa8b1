#pragma once

#include "restore/engines/core/detail/PatchSearch.h"
#include "restore/solver/MembraneFill.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

// Which way the stripes of a texture run about each pixel, and which way a target deep in a hole
// is expected to find them, for PentimoreCore's matching (LeanTerm in PatchSearch.h).
//
// Where stripes turn across a hole (wood rings, fur changing direction) no square around it bends
// as they do inside; neighbouring copies that leaned different ways met in seams where every
// stripe broke off. The term makes a candidate whose stripes lean away from the direction expected
// at the target cost more, so that neighbouring copies lean alike and follow the turn.
//
// The direction about a pixel is the structure tensor of the luminance's central differences over
// the square of radius R, as the double angle (cos 2a, sin 2a) times its coherence, the ground's
// faint noise counted as flat; a rebuilt pixel takes the direction of the pixel it was copied
// from. The expected direction of a hole pixel is the membrane fill of the directions' angle
// around the hole where they turn smoothly all round it (a whorl's winding about a point in the
// hole or on its rim taken out and added back), else of the directions themselves; where
// the rim's directions disagree (noise, petals, flat ground) the fill's coherence stays low and the
// target has no term. The directions are measured in bands of rows on the job pool; the same
// result at every thread count.

namespace Orvex {
namespace DataStorage {

class StripeLean
{
public:
    // Expected directions of less coherence than this leave their targets without a term.
    static constexpr float kCoherent = 0.8f;
    // The same where the rim's directions turn smoothly all round the hole: their angle is then
    // known to be followed, and fine strands (fur) read 0.7-0.75 in a patch's square, short of
    // kCoherent, which left their targets without a term and their fronts meeting in seams.
    static constexpr float kCoherentTurn = 0.6f;
    // The mean squared gradient (levels) counted as flat: the tensor's trace is taken this much larger.
    static constexpr float kFlat = 16.0f;
    // The side of the cells the expected direction is solved on.
    static constexpr int kCell = 4;
    // The most the double angle may turn from a known cell to the next for the angle to be filled.
    static constexpr double kTurnStep = 1.2;
    // One pair of neighbouring known cells in this many may step further, up to twice kTurnStep.
    static constexpr int kStrayShare = 200;

    // The term points into the buffers: a move keeps them, a copy would not.
    StripeLean() = default;
    StripeLean(StripeLean&&) = default;
    StripeLean& operator=(StripeLean&&) = default;
    StripeLean(const StripeLean&) = delete;
    StripeLean& operator=(const StripeLean&) = delete;

    // Over a w x h field (image three bytes a pixel, content non-zero where the colour counts), the
    // direction about every pixel, and the expected direction over the box [x0, x1] x [y0, y1],
    // where hole(x, y) marks the pixels it is solved for. weight scales the term.
    template <class Hole>
    void build(const std::uint8_t* image, bool grey, const std::uint8_t* content, int w, int h, int R, int x0, int x1,
               int y0, int y1, float weight, Hole hole)
    {
        // The box reaches past the hole's own, so that the whole rim about it has its say.
        const int pad = 2 * R + 2;
        x0 = std::max(0, x0 - pad);
        y0 = std::max(0, y0 - pad);
        x1 = std::min(w - 1, x1 + pad);
        y1 = std::min(h - 1, y1 + pad);
        std::vector<std::uint8_t> solved;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                solved.push_back(hole(x, y) ? 1 : 0);
        make(Picture{image, content, grey, R}, w, h, solved, x0, x1, y0, y1, weight);
    }
    // No term, as before any build; the buffers are given back.
    void clear()
    {
        m_any = false;
        m_allRound = false;
        release(m_source);
        release(m_expected);
    }
    // The bytes the buffers hold.
    std::size_t heldBytes() const
    {
        return (m_source.capacity() + m_expected.capacity()) * sizeof(float) + m_measured.capacity();
    }
    bool empty() const { return m_source.empty(); }
    // The term a PatchField points to while this lives and keeps its size (none: nullptr, also
    // when no target of the box expects coherent stripes).
    const LeanTerm* term() const { return m_any ? &m_term : nullptr; }
    // The term's directions turn smoothly all round the hole, without winding about a point: the
    // rim's texture is oriented throughout, and the expected directions follow its turn.
    bool turnsAllRound() const { return m_any && m_allRound; }
    // The pixel (x, y) was rebuilt from (sx, sy): it carries that pixel's direction.
    void copy(int x, int y, int sx, int sy)
    {
        const std::size_t to = (std::size_t(y) * std::size_t(m_w) + std::size_t(x)) * 2;
        const std::size_t from = (std::size_t(sy) * std::size_t(m_w) + std::size_t(sx)) * 2;
        m_source[to] = m_source[from];
        m_source[to + 1] = m_source[from + 1];
    }

private:
    struct Picture
    {
        const std::uint8_t* image;
        const std::uint8_t* content;
        bool grey;
        int R;
    };
    void make(const Picture& p, int w, int h, const std::vector<std::uint8_t>& solved, int x0, int x1, int y0, int y1,
              float weight);
    // Two floats a pixel over rows of w pixels, the first at (x0, y0) of the field.
    struct Grid
    {
        float* data;
        int x0, y0, w;
    };
    // The directions about the pixels of [x0, x1] x [y0, y1] (none where that is empty), into out.
    void measure(const Picture& p, const Grid& out, int x0, int x1, int y0, int y1);
    void measureRows(const Picture& p, const Grid& out, int x0, int x1, int y0, int y1);
    struct Box;
    void readLevels(const Picture& p, Box box);
    // From the box's directions (near, over m_box), the expected ones where solved marks the box.
    void expect(const std::vector<float>& near, const std::vector<std::uint8_t>& solved, float weight);
    // A winding of the double angle about (x, y) of the box, `turns` times a whole turn of the
    // direction (0: none).
    struct Winding
    {
        double x = 0, y = 0;
        int turns = 0;
        double at(double u, double v) const { return turns ? 2.0 * turns * std::atan2(v - y, u - x) : 0.0; }
        // About the point itself the directions have no course.
        bool near(double u, double v) const { return turns && std::hypot(u - x, v - y) < 2.0 * kCell; }
    };
    // A direction's double angle as cos and sin parts.
    struct Turned
    {
        double u, v;
    };
    static Turned unwound(const MembraneValues* part, int c, const Winding& w);
    static Turned unwoundSum(const MembraneValues* part, const std::vector<int>& rim, const Winding& w);
    void fillAngle(MembraneValues& angle, MembraneValues& strength, const MembraneMask& mask,
                   const std::vector<std::uint8_t>& solved, const Winding& wound);
    // The winding the rim's directions take out, if any; mask gains the known cells the winding
    // leaves without a course.
    static bool windsAbout(const MembraneValues* part, MembraneMask& mask, MembraneValues& angle,
                           MembraneValues& strength, Winding& wound);
    // The most cells tried as a whorl's centre.
    static constexpr int kCentreTries = 1024;
    // inHole: the centres tried are the hole's cells, else the rim's.
    static Winding windingCentre(const MembraneValues* part, const MembraneMask& mask, int turns, bool inHole);
    static bool unwrapAngles(const MembraneValues* part, const MembraneMask& mask, MembraneValues& angle,
                             MembraneValues& strength);
    static double cellRead(const MembraneValues& cells, int x, int y);
    template <class T>
    static void release(std::vector<T>& v)
    {
        std::vector<T>().swap(v);
    }
    struct Box
    {
        int x0 = 0, y0 = 0, w = 0, h = 0;
        bool holds(int x, int y) const { return x >= x0 && y >= y0 && x < x0 + w && y < y0 + h; }
    };

    int m_w = 0, m_h = 0;
    bool m_any = false;
    bool m_allRound = false;
    std::vector<float> m_source, m_expected;
    Box m_box;                            // the box the expected direction is solved over
    std::vector<std::uint8_t> m_measured; // while building: its pixels whose direction was measured
    std::vector<std::uint8_t> m_levels;   // while measuring: the rounded luminance over m_levelBox
    Box m_levelBox;
    LeanTerm m_term;
};

} // namespace DataStorage
} // namespace Orvex
