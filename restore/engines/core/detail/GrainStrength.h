#pragma once

#include "restore/engines/core/detail/PatchSearch.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// How much contrast a source square carries, and how much a target deep in a hole is expected to
// carry, for PentimoreCore's matching (GrainTerm in PatchSearch.h).
//
// The sum of squared differences between two squares of unrelated grain grows with the contrast
// of both, so among squares that do not line up with the target the softest cost least: each
// front of a fill took the smoothest ground its window held and the fronts met in a straight seam
// where the grain changes across a hole (a band across a change of focus). The grain term makes a
// candidate softer than the target's expected contrast cost more.
//
// The contrast of a pixel is the least standard deviation of the luminance over the four
// quadrants of side R + 1 that meet at it, each over the pixels whose colour counts and only when
// they fill half of it: an edge or a line beside the pixel, which the squared differences see
// already, lies in some quadrants only. A rebuilt pixel takes the contrast of the pixel it was
// copied from. The expected contrast of a hole pixel is the membrane fill of the contrast of the
// pixels around the hole, left out those far sharper than the typical one there (an edge or an
// object on the rim), or than the rim's own where it is sharp all round (a ring of grain about
// the hole, smooth ground in the box's corners): each rim's own next to it, going over from one
// rim to the other across the hole. Plain values of one engine thread; the same result at every thread count.
//
// The fine kind measures the deviation of the luminance's Laplacian instead: the fine grain that
// tells a band in focus from soft ground of the same contrast. Its term holds only where a row or
// a column of the hole meets rims on both sides that are far finer than the fill of the whole rim
// asks for (a band in focus running across the hole): elsewhere the contrast term alone rates.

namespace Orvex {
namespace DataStorage {

class GrainStrength
{
public:
    // Pixels around the hole of more than this many times the median contrast there hold an edge
    // or an object, not the ground's grain: the expected contrast is solved over them as well.
    static constexpr float kOutlier = 2.0f;
    // A rim this many times the box's typical contrast on nearly every side is the hole's own
    // grain: the outliers are counted against it instead. Sectors of the rim, and the pixels a
    // sector needs to count.
    static constexpr float kAllRound = 1.5f;
    static constexpr int kSectors = 16, kSectorLeast = 8;
    // The fine kind's term holds where both rims across are this many times finer than expected.
    static constexpr float kFinerAcross = 1.5f;

    enum class Kind { Contrast, Fine };
    explicit GrainStrength(Kind kind = Kind::Contrast) : m_kind(kind) {}

    // Over a w x h field (image three bytes a pixel, content non-zero where the colour counts),
    // the contrast of every pixel, and the expected contrast over the box [x0, x1] x [y0, y1]
    // (the hole box), where hole(x, y) marks the pixels whose contrast is solved. weight scales
    // the term against the squared differences.
    template <class Hole>
    void build(const std::uint8_t* image, bool grey, const std::uint8_t* content, int w, int h, int R, int x0, int x1,
               int y0, int y1, float weight, Hole hole);
    bool empty() const { return m_source.empty(); }
    // The term a PatchField points to while this lives and keeps its size.
    const GrainTerm* term() const { return empty() ? nullptr : &m_term; }
    // Candidates are rated by next's term as well (next outlives this term's use).
    void alsoRate(const GrainTerm* next) { m_term.next = next; }
    // The contrast about (x, y) (negative: none) and the one expected there (inside the box).
    float contrast(int x, int y) const;
    float expected(int x, int y) const;
    bool inBox(int x, int y) const
    {
        return x >= m_term.x0 && y >= m_term.y0 && x < m_term.x0 + m_term.w && y < m_term.y0 + m_term.h;
    }
    // Targets where drop(x, y) holds get no grain term.
    template <class Drop>
    void dropWhere(Drop drop)
    {
        for (int y = 0; y < m_term.h; ++y)
            for (int x = 0; x < m_term.w; ++x)
                if (drop(x + m_term.x0, y + m_term.y0))
                    m_expected[std::size_t(y) * std::size_t(m_term.w) + std::size_t(x)] = -1.0f;
    }
    // The pixel (x, y) was rebuilt from (sx, sy): it carries that pixel's contrast.
    void copy(int x, int y, int sx, int sy)
    {
        m_source[std::size_t(y) * std::size_t(m_w) + std::size_t(x)] =
            m_source[std::size_t(sy) * std::size_t(m_w) + std::size_t(sx)];
    }

private:
    void measure(const std::uint8_t* image, bool grey, const std::uint8_t* content, int R);
    void levels(const std::uint8_t* image, bool grey, const std::uint8_t* content, std::vector<std::int32_t>& out) const;
    void expect(const std::vector<std::uint8_t>& solved);
    void keepFinerAcross(float* values, const std::vector<std::uint8_t>& solved) const;
    std::vector<float> acrossRims(const std::vector<std::uint8_t>& solved) const;
    float rimContrast(int x, int y, const std::vector<std::uint8_t>& solved) const;
    float outlierLimit(const std::vector<std::uint8_t>& solved) const;
    float allRoundRim(const std::vector<std::uint8_t>& solved) const;
    void toLogarithms();
    // The contrast at (x, y) of the expected box, while it is held plainly.
    float boxSource(int x, int y) const
    {
        return m_source[std::size_t(y + m_term.y0) * std::size_t(m_w) + std::size_t(x + m_term.x0)];
    }
    Kind m_kind;
    int m_w = 0, m_h = 0, m_R = 0;
    std::vector<float> m_source, m_expected;
    GrainTerm m_term;
};

template <class Hole>
void GrainStrength::build(const std::uint8_t* image, bool grey, const std::uint8_t* content, int w, int h, int R,
                          int x0, int x1, int y0, int y1, float weight, Hole hole)
{
    m_w = w;
    m_h = h;
    m_R = R;
    measure(image, grey, content, R);
    m_term = GrainTerm();
    m_term.source = m_source.data();
    m_term.weight = weight;
    // The box grown by a ring of pixels around the hole, whose contrast the fill starts from.
    x0 = std::max(0, x0 - R - 1);
    y0 = std::max(0, y0 - R - 1);
    x1 = std::min(w - 1, x1 + R + 1);
    y1 = std::min(h - 1, y1 + R + 1);
    m_term.x0 = x0;
    m_term.y0 = y0;
    m_term.w = std::max(0, x1 - x0 + 1);
    m_term.h = std::max(0, y1 - y0 + 1);
    std::vector<std::uint8_t> solved(std::size_t(m_term.w) * std::size_t(m_term.h));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            solved[std::size_t(y - y0) * std::size_t(m_term.w) + std::size_t(x - x0)] =
                hole(x, y) || !content[std::size_t(y) * std::size_t(w) + std::size_t(x)] ? 1 : 0;
    expect(solved);
    m_term.expected = m_expected.data();
    toLogarithms();
}

} // namespace DataStorage
} // namespace Orvex
