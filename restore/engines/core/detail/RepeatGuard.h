#pragma once

#include "foundation/RectT.h"

#include <cstdint>
#include <vector>

// Which photo pixels a target's surroundings already show, for PentimoreCore's random search.
//
// Deep in a hole the squares that carry a texture's grain are few (a strip along the rim), and
// the search took them again and again, straight or through the copies just made of them: one
// small mark of the grain came back every 15-20 pixels across the fill, a regular repeat the eye
// finds at once. A candidate whose centre shows a photo pixel (its own, or the one it was copied
// from) that pixels near the target already show at kShown other shifts than the candidate's
// would lay one more of a row of repeats; one at the same shift goes on from them and is none.
// A single repeat is left alone: smooth ground copied a short way along repeats itself unseen,
// and rating each one moved whole clouds and veins (Storm, Blinds). Read-only once gathered, so
// a search's parts may ask it from any thread.
//
// Where the target expects a faint grain (kFaintFrom-kFaintBelow levels) the marks are so faint
// that the plain penalty was a tenth to a third of a cost: over FreshFlower's petal the fill still
// showed a few photo pixels 100-200 times each, carried through copies of copies. There a square
// copied from the fill costs the more the more other shifts show its pixel (up to kMostShown): the
// most shown fell from 198 to 49. Over smoother ground (Dune's sky) the growth drove the search
// onto a stalk head, laid two or three times side by side; over coarser grain it lost up to
// 0.4 dB (RainDrops, GreenMeadow, Blinds).
//
// Told to refuse (refuseRepeats), the guard puts a repeat of a grain the eye sees behind every
// other candidate: for a target whose neighbours' runs would all lay one more tile of a grid.
// Fainter grain (kSeen) repeats unseen; refused there too, the fill lost up to 1.1 dB (RainDrops).
// Over coarse grain (kCoarse: fur, about 8 levels) the plain penalty holds the repeats off, and
// the few refused there broke a whorl's strands.

namespace Orvex {
namespace DataStorage {

class RepeatGuard
{
public:
    // A repeating candidate costs this many times the squared contrast it carries for each
    // known pixel of the target square more: a repeat of smooth ground is not seen.
    static constexpr double kWeight = 2.0;
    // Contrasts up to this (levels) are flat: their repeats cost nothing.
    static constexpr double kFlat = 1e-3;
    // A photo pixel shown near the target at this many other shifts makes a row of repeats.
    static constexpr int kShown = 4;
    // Other shifts counted at most: the penalty of a faint repeat grows up to this.
    static constexpr int kMostShown = 16;
    // Expected contrasts (levels) in [kFaintFrom, kFaintBelow) are faint grain.
    static constexpr float kFaintFrom = 1.2f;
    static constexpr float kFaintBelow = 1.5f;

    // Notes every step-th pixel (both ways) within reach of (tx, ty) whose colour counts: the
    // photo pixel it shows (sources: index of the pixel a rebuilt one was copied from, -1 for the
    // photo's own) and its shift from it. Shifts and origins within near count as the same.
    // contrast: ln(contrast + floor) about each pixel (negative: none), as GrainTerm::source;
    // known: the known pixels of the target square.
    void gather(const std::int32_t* sources, const std::uint8_t* content, int w, int h, int tx, int ty, int reach,
                int step, int near, const float* contrast, float floor, int known);
    // The pixels gather() reads of sources and content (exclusive right and bottom): wider than a
    // small search window, so a search run beside the fill must be fenced off it as well.
    static IRect span(int w, int h, int tx, int ty, int reach);
    // Where the target expects a grain the eye sees but finer than coarse (kSeen to kCoarse
    // levels), a repeating candidate that carries a seen grain as well then costs kRefused more,
    // behind every other valid one. Gathering keeps it.
    void refuseRepeats() { m_refuse = true; }
    static constexpr double kRefused = 1e9;
    static constexpr float kSeen = 2.0f;
    static constexpr float kCoarse = 5.0f;
    // The target expects such a grain, and the candidate repeats and carries one.
    bool refuses(int sx, int sy) const;
    // An expected contrast (levels) is a grain the eye sees, short of coarse.
    static bool seen(float expected) { return expected >= kSeen && expected < kCoarse; }
    // The contrast (levels) the target is expected to carry; negative: none. Gathering keeps it.
    void expectGrain(float contrast) { m_expected = contrast; }
    // The candidate centred on (sx, sy) would show again what noted pixels show at kShown other
    // shifts.
    bool repeats(int sx, int sy) const;
    // How many other shifts noted pixels show the candidate's photo pixel at (up to kMostShown).
    int otherShifts(int sx, int sy) const;
    // What a repeating candidate costs more (0 for any other).
    double penalty(int sx, int sy) const;

private:
    struct Seen
    {
        std::int64_t cell;
        int ox, oy, dx, dy;
    };
    // The cell (cx, cy) of side m_near over the origins.
    std::int64_t cellKey(int cx, int cy) const;
    // What a repeat of the candidate costs per unit of the plain penalty, shown at n other shifts.
    double growth(int sx, int sy, int n) const;
    // The target expects a seen grain short of coarse, and a candidate's contrast c (levels) is seen.
    bool seenGrain(double c) const { return seen(m_expected) && c >= kSeen; }

    const std::int32_t* m_sources = nullptr;
    const float* m_contrast = nullptr;
    float m_floor = 0.0f;
    float m_expected = -1.0f;
    bool m_refuse = false;
    int m_known = 0;
    int m_w = 0, m_tx = 0, m_ty = 0, m_near = 1;
    std::vector<Seen> m_seen; // by cell
};

} // namespace DataStorage
} // namespace Orvex
