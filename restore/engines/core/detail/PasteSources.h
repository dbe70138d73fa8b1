#pragma once

#include "foundation/RectT.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// Which pixel each rebuilt pixel of PentimoreCore's fill was copied from, for the seam blend.
//
// A paste's cut decides alone which pixels of the placement take the patch; they are told by
// comparing the placement before and after: a pixel that was unknown, or whose colour changed,
// took it, and its source is the patch pixel put there (offsets past the field repeat its edge,
// as the paste reads them) or, where that pixel was itself pasted, the pixel it came from: deep
// fills copy mostly what they made, and a blend that read the copies' differences would keep
// every step between the pieces they were made of. A pixel the patch covered with its own colour
// keeps the source it had: both give it the same value. Sources are indices (y * width + x) into the field; -1 where
// nothing was pasted. Each pixel's depth counts the copies between it and that source: 0 for the
// photo's own, 1 for a copy of it, one more for each copy of a copy (up to 255). One field per
// instance; calling thread only, but for the counts of shown(), which searches run ahead may
// read meanwhile.

namespace Orvex {
namespace DataStorage {

class PasteSources
{
public:
    void reset(int width, int height);

    // Before a paste of the placement of radius q around (tx, ty): its labels and colours.
    void before(const std::uint8_t* image, const std::uint8_t* labels, int tx, int ty, int q);
    // After it, the patch having come from around (sx, sy).
    void after(const std::uint8_t* image, const std::uint8_t* labels, int sx, int sy);

    const std::int32_t* data() const { return m_source.data(); }
    // For the fill's last touches, which move pixels from one piece to another: the depths and
    // counts then no longer follow.
    std::int32_t* data() { return m_source.data(); }
    const std::uint8_t* depths() const { return m_depth.data(); }
    // How many rebuilt pixels show each photo pixel (by index, up to kMostShown). Written by the
    // calling thread alone; read relaxed.
    const std::atomic<std::uint16_t>* shown() const { return m_shown.get(); }
    static constexpr std::uint16_t kMostShown = 65535;

private:
    int m_w = 0, m_h = 0;
    int m_tx = 0, m_ty = 0, m_q = 0;
    IRect m_placement;
    std::vector<std::int32_t> m_source;
    std::vector<std::uint8_t> m_depth;
    std::unique_ptr<std::atomic<std::uint16_t>[]> m_shown;
    std::vector<std::uint8_t> m_labels, m_colours;
    struct Taken
    {
        std::int32_t target, source;
        std::uint8_t depth;
    };
    std::vector<Taken> m_taken;

    void show(std::int32_t origin);
    void unshow(std::int32_t origin);
};

} // namespace DataStorage
} // namespace Orvex
