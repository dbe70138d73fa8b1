#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Evens out the square steps where a fill's pieces of different tone meet.
//
// Each paste fills the unknown pixels of its square whatever they should show, so where two
// grounds of different tone meet inside a deep hole (the fronts from either side, the end of a
// stem) their border runs along the squares' sides: a staircase of steps about a patch side
// long, which the seam blend keeps, since its step is larger than any tonal mismatch. Here the
// border itself is moved. Every pixel about such a border is told to one side, the lighter or
// the darker, by the mean tone of its own piece beside it against the middle of the tones that
// meet there; that side map is smoothed with a Gaussian of sigma and cut at one half, which
// shortens the border the way a curve shrinks under its curvature: square steps go, a straight
// or gently curved border stays where it is. A rebuilt pixel that changes side takes the
// colour its nearest piece on its new side would give it (that piece's offset, from a usable
// photo pixel), so the pieces stay coherent copies and the blend after this sees their sources.
// A strip of one side narrower than about seven pixels (a stem, a thin line) does not move: the
// smoothing would shrink it away.
//
// Fields: width x height pixels, row-major; image 3 bytes a pixel; source per pixel the index
// (y * width + x) of the photo pixel copied there, -1 where the photo's own pixel stays; usable,
// non-zero where a photo pixel may be copied. Only rebuilt pixels change, image and source
// together; the work covers the bounding box of the rebuilt pixels and a margin. The work runs
// on the job pool in bands of rows; every pixel's result is its own, so the output is the same
// at any thread count. One call at a time per object.

namespace Orvex {
namespace DataStorage {

class StraightSeams
{
public:
    struct Field
    {
        int width = 0, height = 0;
        std::uint8_t* image = nullptr;
        std::int32_t* source = nullptr;
        const std::uint8_t* usable = nullptr;
    };

    // sigma: the smoothing of the side map (about the steps' length); minStep: the least
    // difference of two pieces' tones (0..255) whose border is evened out.
    StraightSeams(float sigma, float minStep);

    // Returns the number of pixels that took another piece.
    int straighten(const Field& field);

private:
    float m_sigma, m_minStep;
    // The working box: the rebuilt pixels' bounds and the margin the smoothing reads.
    int m_x0 = 0, m_y0 = 0, m_bw = 0, m_bh = 0;
    // Planes of the box, left unset when allocated: each is written whole by a pass in bands,
    // so its pages are first touched by the threads that fill them, not zeroed on this one.
    template <typename T>
    using Plane = std::unique_ptr<T[]>;
    Plane<std::int32_t> m_key;
    Plane<float> m_luma, m_tone;
    // Scratch of the Gaussians and of the dilations' row pass.
    Plane<float> m_scratch;
    Plane<std::uint8_t> m_rows;

    static constexpr std::int32_t kPhoto = INT32_MIN;
    static constexpr int kToneRadius = 3;
    // Strips of one side narrower than 2 kThinRadius + 1 stay as they are.
    static constexpr int kThinRadius = 3;

    bool findBox(const Field& f);
    void readBox(const Field& f);
    float toneOf(int bx, int by) const;
    void markTones();
    float toneAt(int bx, int by) const;
    bool markBorders(float* middle, float* weight, std::uint8_t* band) const;
    Plane<std::uint8_t> sides(const std::uint8_t* reads, const float* middle, const float* weight) const;
    // light, counted: planes the side map's smoothing may take.
    std::vector<std::size_t> turning(const std::uint8_t* band, const std::uint8_t* side, float* light,
                                     float* counted) const;
    std::size_t at(int bx, int by) const { return std::size_t(by) * std::size_t(m_bw) + std::size_t(bx); }
    bool takeNearest(const Field& f, int bx, int by, bool light, const std::uint8_t* side, const std::uint8_t* moving,
                     std::int32_t& newSource) const;
};

} // namespace DataStorage
} // namespace Orvex
