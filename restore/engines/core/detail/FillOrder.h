#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// The order in which PentimoreCore fills its hole: each unknown pixel gets a priority
// that grows with the confidence of the known pixels around it and is scaled by the structure
// (gradient energy) among them, so that edges reach into the hole before flat areas are filled.
// The confidence of a known pixel starts as the blurred known mask (the weight); a pixel filled by
// a paste takes the confidence of the target it was filled for, so the confidence falls with the
// depth of the fill at the pace of the front, not with the distance to the hole's first edge. The
// next target is the unknown pixel of highest priority, the first in row order among equals.
//
// Buffers are the engine's work-area buffers (w x h, row-major), borrowed; one engine thread.

namespace Orvex {
namespace DataStorage {

// Inclusive bounds of the unknown pixels; empty reads xMin = w, xMax = -1, yMin = h, yMax = -1.
struct HoleBox
{
    int xMin = 0, xMax = -1, yMin = 0, yMax = -1;
    bool isEmpty() const { return xMax < xMin || yMax < yMin; }
};

struct FillField
{
    int width = 0;
    int height = 0;
    const std::uint8_t* known = nullptr; // non-zero = known
    const float* weight = nullptr;       // confidence of known pixels, see above
    const float* energy = nullptr;       // squared gradient magnitude
    float* priority = nullptr;           // -1 for known pixels
    // weight and priority may cover only the rectangle of guideW x guideH pixels at (guideX,
    // guideY), row-major with guideW a row, as long as it holds every unknown pixel: known pixels
    // outside it get no priority. guideW < 0: both cover the whole field.
    int guideX = 0, guideY = 0, guideW = -1, guideH = -1;
    // energy may cover only the rectangle at (energyX, energyY), energyW a row, as long as it holds
    // every known pixel within a window of an unknown one. energyW < 0: the whole field.
    int energyX = 0, energyY = 0, energyW = -1;
    // weight may cover only the rectangle at (weightX, weightY), weightW a row; known pixels outside
    // it count with full confidence. weightW < 0: weight covers what priority covers.
    int weightX = 0, weightY = 0, weightW = -1, weightH = 0;

    // Where the stripes about the hole run coherently: the unit double-angle direction of the
    // gradient expected over the box at (alongX, alongY), alongW x alongH, two floats a pixel
    // ((0, 0): none), and rebuilt (width x height, non-zero where a paste filled the pixel). A target
    // that continues rebuilt stripes along themselves ranks higher (see updatePriorities).
    const float* along = nullptr;
    int alongX = 0, alongY = 0, alongW = 0, alongH = 0;
    const std::uint8_t* rebuilt = nullptr;

    bool guideIsWhole() const { return guideW < 0; }
    // The weight of pixel (x, y), 1 where weight does not reach.
    float weightAt(int x, int y) const
    {
        if (weightW < 0) {
            if (!guideIsWhole() && (x < guideX || y < guideY || x >= guideX + guideW || y >= guideY + guideH))
                return 1.0f;
            return weight[guideIndex(x, y)];
        }
        if (x < weightX || y < weightY || x >= weightX + weightW || y >= weightY + weightH)
            return 1.0f;
        return weight[std::size_t(y - weightY) * std::size_t(weightW) + std::size_t(x - weightX)];
    }
    std::size_t guideIndex(int x, int y) const
    {
        return guideW < 0 ? std::size_t(y) * std::size_t(width) + std::size_t(x)
                          : std::size_t(y - guideY) * std::size_t(guideW) + std::size_t(x - guideX);
    }
};

// Over [x0, x1] x [y0, y1] (inclusive; clipped to the field and its guide rectangle): a known pixel gets -1; an unknown
// one with k known pixels of energy sum e in its window of radius a gets 0 when k = 0, else
// confidence * (scale * 0.007 * e / k + 10), the confidence being fillConfidence(). The structure
// scales the count rather than adding to it: added, it is outweighed by the jump of the count at
// every concave corner of the front, and the hole fills in shells whose fronts meet in seams.
//
// With along set, a target whose expected stripe runs on, within kAlongReach either way, through
// more than kAlongShare of rebuilt pixels gains kAlongBoost times that share: a stripe is then
// completed from the end it was begun at, rather than met from both ends by fronts whose stripes
// lie out of phase. Its priority reads pixels up to kAlongReach away.
constexpr int kAlongReach = 5;
void updatePriorities(const FillField& field, float scale, int x0, int x1, int y0, int y1, int a);

// The confidence of unknown pixel (x, y): the sum of the weights of the known pixels in its window
// of radius a, over the window's size (clipped to the field), at least 1e-30 when any is known. A
// paste hands it to the pixels it fills for (x, y).
float fillConfidence(const FillField& field, int x, int y, int a);

// The unknown pixel of [x0, x1] x [y0, y1] whose priority beats all before it (starting from
// -1), in row order, and the number of unknown pixels there. False when there is none.
bool pickNextTarget(const FillField& field, int x0, int x1, int y0, int y1, int& x, int& y, long long& unknown);

// The bounding box of the unknown pixels inside box; their number to count when not null.
HoleBox holeBounds(const FillField& field, const HoleBox& box, long long* count = nullptr);

// pickNextTarget over a hole box, with the best pixel of every row kept between calls: a pick
// then costs one look per row plus a rescan of what changed since. Each row is held as blocks of
// kBlock columns, each with its best pixel, so a change of a few columns rescans only their
// blocks. Gives exactly the pixel pickNextTarget gives, as long as every pixel whose known or
// priority value changed is marked with invalidate() (or its row with invalidateRows()) and the
// box always holds every unknown pixel.
class TargetPicker
{
public:
    static constexpr int kBlock = 64;

    explicit TargetPicker(const FillField& field);

    void invalidateRows(int y0, int y1);
    // Pixels [x0, x1] x [y0, y1] (inclusive, clipped) changed.
    void invalidate(int x0, int x1, int y0, int y1);
    // False when no unknown pixel of priority above -1 is left in the box.
    bool pick(const HoleBox& box, int& x, int& y);
    // pick() among the pixels outside every rectangle of excluded (inclusive bounds, as HoleBox):
    // the target that comes next if the pastes at those rectangles leave the priorities
    // elsewhere as they are.
    bool pickOutside(const HoleBox& box, const std::vector<HoleBox>& excluded, int& x, int& y);
    // pickOutside() again and again, each pick's window(x, y) added to excluded before take(x, y)
    // is told of it, until take returns false or nothing is left; cheaper than as many calls,
    // since the rows no window crosses keep their best between picks.
    using Window = std::function<HoleBox(int x, int y)>;
    using Take = std::function<bool(int x, int y)>;
    void pickInTurn(const HoleBox& box, std::vector<HoleBox>& excluded, const Window& window, const Take& take);

private:
    void rescan(int y);
    bool excludedAt(int x) const;
    bool bestOutside(int v, const std::vector<HoleBox>& excluded, float& best, int& x);
    void rankTurnChunk(std::size_t chunk);

    FillField m_field;
    int m_x0 = 0, m_columns = 0, m_blocks = 0; // the columns that can hold unknown pixels
    std::vector<float> m_rowBest, m_blockBest;
    std::vector<int> m_rowX, m_blockX;
    std::vector<int> m_dirtyLo, m_dirtyHi; // per row, the changed blocks (lo > hi: none)
    std::vector<const HoleBox*> m_across;   // pickOutside: the excluded rectangles over a row
    std::vector<float> m_turnBest;          // pickInTurn: per row, its best or a bound above it
    std::vector<int> m_turnX;
    std::vector<std::uint8_t> m_turnExact;
    // pickInTurn: per chunk of kTurnChunk rows, the row of the highest value in m_turnBest (the
    // first of equal ones), so that a pick looks at the chunks and one chunk's rows rather than
    // at every row.
    static constexpr std::size_t kTurnChunk = 32;
    std::vector<int> m_turnChunkRow;
};

// How many unknown pixels each row and each column of a field holds, kept up to date around every
// change, so that the bounding box of the unknown pixels costs a look per row and column instead
// of a scan of the box.
class UnknownCounts
{
public:
    UnknownCounts(const std::uint8_t* known, int w, int h);
    // Around a change of the known values inside [x0, x1] x [y0, y1] (inclusive, clipped): forget
    // what that rectangle held before (remove() gives the bounds of its unknown pixels), then count
    // what it holds after.
    HoleBox remove(const std::uint8_t* known, int x0, int x1, int y0, int y1) { return add(known, x0, x1, y0, y1, -1); }
    void count(const std::uint8_t* known, int x0, int x1, int y0, int y1) { add(known, x0, x1, y0, y1, 1); }
    // holeBounds(field, box) for a box that holds every unknown pixel.
    HoleBox bounds(const HoleBox& box) const;

private:
    HoleBox add(const std::uint8_t* known, int x0, int x1, int y0, int y1, int sign);

    int m_w, m_h;
    std::vector<int> m_rows, m_columns;
};

} // namespace DataStorage
} // namespace Orvex
