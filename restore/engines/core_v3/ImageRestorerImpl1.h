#pragma once

#include "restore/engines/core_v3/RestorerRecords.h"

#include <cstdint>
#include <functional>
#include <vector>

// ImageRestorerImpl1, the pixel-by-pixel restorer behind PentimoreCore_v3: rebuilds the unknown
// pixels of a 32-bit matching image one at a time, always the one with the most known
// surroundings first (Gaussian-weighted), copying a known pixel of the same image. A pixel first
// tries to continue what its filled neighbours copied (coherence); when none of those fits, a
// bounded search picks the source: every known pixel of a box around it, else the nearest ones
// beyond and a thinning sample farther out. While it fills, a match also answers to a coarse tone
// guide of the hole (detail/ToneGuide.h), the more the deeper its target lies: there the window
// holds only the fill's own pixels. Where the guide continues a straight structure that the rim
// shows on both sides, the pixels along its run go first once a little of their window is known,
// and try the known pixels around their neighbours' copies too, so that a band crossing the hole
// is laid before the fronts beside it close over it. Once all are filled, a few passes judge
// each filled pixel again with its whole window known (and half the guide's say) and let it take
// a neighbour's continuation, or a source drawn near its best, where that fits better (fewer
// seams where fronts met, no front's drifted tone spread across them), then as many passes over
// a 7 x 7 window that spans both rims of a scratch (on pixels up to 32 px from the photo), and as many
// over a close 5 x 5 one (fewer mosaics of single pixels from many sources; deeper than 32 px in
// its first pass only: there its window holds only the fill's own pixels, and each further pass
// smoothed the grain). In a thin hole (scratches, small spots) the 7 x 7 round also judges every
// known pixel of a box around the pixel, so that an edge running inside a scratch keeps its
// course instead of a ragged line. The result is the list of (source, target) pairs in fill
// order, which the caller (or the live display) applies to the document's plane at full depth
// with applyPixelPairs().
// Pixels the mask protects (kMaskExcluded) are left alone and treated as unknown for matching.
//
// The working state (node array, working mask, kernel, threshold, generator) is process-wide, as
// the entry configures it before constructing a restorer: only one restorer may be prepared at a
// time. A restorer whose prepare() found another one prepared, or whose inputs were missing,
// refuses to run (status 2). Two runs on the same input give the same pairs.
//
// Threads: construct, prepare, run and destroy on one thread (the filter's worker). Only the
// next-pixel search, while more than 1024 pixels remain, is split into two scan tasks; with
// setPoolScan(true) they run on the job pool as a blocking loop of two chunks, and both have
// ended before the search returns. A full search of many candidates may be judged in parts
// (restore/shared/PooledPathChooser.h decides), with the same pairs: by this thread and the
// loops of a crew (restore/engines/core/detail/AheadWorkers.h) that runs on the job pool while
// the fill lasts and the passes after it; its parts have ended before it returns, the crew before
// run() returns. The crew also builds ahead the candidate lists of the full searches of nodes
// beside each fill (detail/StagesAhead.h): a list depends only on the node's place and the
// caller's known pixels, so the search takes it as it would have built it; the builds have
// ended before the passes start. The nearest candidates of a search in parts are judged in order
// by one thread while the crew judges the others, each part reading the limit they set so far;
// how far they had got when a part read it changes what the parts computed, never the pairs.
// The passes judge the hole tile by tile (detail/ColouredTiles.h), the tiles of one colour side by side on the crew and this thread: a tile judges its targets in fill order,
// each target's window seeing what the targets before it in the tile wrote, while what may lie
// anywhere (the candidates' windows, the repeat pass's counts of copies) is read as it stood at
// the colour's start (detail/PassLanes.h); each tile draws from a stream of its own. So the
// pairs are the same at any thread count.
// (Judging the steps of the serial order ahead and taking each only where nothing it read had
// changed was slower than one thread: 3 in 4 consecutive steps lie within each other's window.)
// The cancel flag of the progress record may be set from any thread.
//
// Failures: run() returns 2 when cancelled or refused, 3 when every pixel is filled, and throws
// std::runtime_error("Too few known pixels") when a pixel finds no candidate at all; the live
// batch is not flushed then, the destructor still releases the state.

class QElapsedTimer;

namespace Orvex {
namespace ns_Pentimore_v3 {

struct PassLane;
struct PassWindow;

class ImageRestorerImpl
{
public:
    ImageRestorerImpl() = default;
    ImageRestorerImpl(const ImageRestorerImpl&) = delete;
    ImageRestorerImpl& operator=(const ImageRestorerImpl&) = delete;
    virtual ~ImageRestorerImpl();

    virtual void prepare() = 0;
    virtual std::int32_t run() = 0;
};

class ImageRestorerImpl1 : public ImageRestorerImpl
{
public:
    // params is not owned and must outlive the restorer.
    explicit ImageRestorerImpl1(RestoreParams* params);
    ~ImageRestorerImpl1() override;

    void prepare() override;
    std::int32_t run() override;

    // (source, target) pairs in fill order, image coordinates.
    const std::vector<PixelPair>& pairs() const { return m_pairs; }

    // ---- Process-wide settings the entry makes before constructing a restorer. They persist
    // until replaced; the threshold is 107 at program start.
    static void setThresholdPercent(std::int32_t percent);
    static std::int32_t thresholdPercent();
    static void setKnownMarker(std::uint8_t marker);
    static void setUnknownCount(std::int32_t count);
    // Number of prepared restorers (0 or 1).
    static std::int32_t activeRestorers();
    // Whether the two halves of the next-pixel scan go to the job pool (a blocking loop of two
    // chunks) or run one after the other on the calling thread; the choice is the same either way.
    // Off by default: each half reads a few hundred block summaries (well under a microsecond),
    // while handing one half to a pool thread costs a round trip per pixel, more than the halves
    // themselves, however many pixels remain.
    static void setPoolScan(bool on);
    static bool poolScan();
    // Whether the nearest candidates of a full search judged in parts (its head) come after
    // the parts instead of before them: the parts then rate their candidates without the head's
    // limit, as when the head is slow. The pairs are the same either way. Off by default; for
    // tests.
    static void setSearchHeadLast(bool on);
    // The most passes of each round over the filled hole after the fill (6 unless changed; 0
    // leaves the fill as first made, for measuring what the passes do).
    static void setRefinePasses(int passes);
    static int refinePasses();

private:
    void fill(int nodeIndex, int sx, int sy, double score);
    // Fills, before the search begins, the nodes that have a copy a whole rim period away.
    // false when cancelled.
    bool layPeriodCopies(QElapsedTimer& timer, const std::function<bool()>& cancelled);
    // Starts a stage of the progress record of the given weight (cut to what is left) and step
    // count; nothing for a null or flat record.
    void beginProgressStage(double weight, int steps);
    // The passes over the filled hole (RestorerState::refine): a round over the fill's window,
    // then one over a middle window and one over a close window; false when cancelled.
    bool refineFill(QElapsedTimer& timer, const std::function<bool()>& cancelled);
    // Up to passes passes judging by the given distance plus toneShare times the fill's tone
    // term the filled nodes that only marks (all when null), reporting progress over share;
    // boxHalf > 0: pixels of thin holes also judge every known pixel of that box around them;
    // pixels beyond the middle round's reach are judged in the first deepPasses passes only.
    struct Passes;
    bool refineRound(Passes& run, const PassWindow& window, int stage, double toneShare, int boxHalf,
                     const std::vector<std::uint8_t>* only, int passes, double share, QElapsedTimer& timer,
                     const std::function<bool()>& cancelled, int deepPasses);
    // One pass of judgements over the tiles of the hole, one colour of tiles after another, the
    // tiles of a colour on the crew and this thread, each drawing from a stream of the stage,
    // the pass and the tile; moved(k, old source) follows for each pair whose source changed,
    // on this thread, once the colour is over; with steps, a progress step for each pixel judged.
    // False when cancelled.
    enum Judged { kNotJudged, kKept, kMoved };
    using Verdict = std::function<Judged(PassLane&, int node)>;
    using Moved = std::function<void(std::size_t k, int ox, int oy)>;
    bool judgeTiles(Passes& run, const PassWindow& window, int stage, int pass, const Verdict& verdict,
                    const Moved& moved, const std::function<bool()>& cancelled, bool steps);
    // Passes over the filled hole that judge again the deep pixels whose source is crowded with
    // copies or slips off a neighbour's continuation (RestorerState::unrepeat()); false when
    // cancelled.
    bool breakRepeats(Passes& run, QElapsedTimer& timer, const std::function<bool()>& cancelled);
    // The passes that let deep targets on a course of the rim's strands continue a neighbour
    // along it (RestorerState::joinStrands()), until one moves nothing; false when cancelled.
    bool joinStrandRuns(Passes& run, QElapsedTimer& timer, const std::function<bool()>& cancelled);
    // The joining passes again and the close round over the targets on a course (markCourses())
    // alone, a few times; false when cancelled.
    bool mendStrands(Passes& run, const PassWindow& close, int passes, QElapsedTimer& timer,
                     const std::function<bool()>& cancelled);
    // What a pass that keeps the copies counted does for each pair whose source changed.
    Moved movedCounted(QElapsedTimer& timer);
    // Pair k takes its node's new source: listed, and in live mode batched.
    void takeSource(std::size_t k, QElapsedTimer& timer);
    // Adds the 64 x 64 tile of image pixel (x, y) to the update list, once until it is shown.
    void listTile(int x, int y);
    void flushBatch();
    void emitLiveUpdate();

    RestoreParams* m_params;
    std::vector<PixelPair> m_pairs;
    std::vector<PixelPair> m_batch; // live mode: pairs not yet in the plane
    std::vector<int> m_filledNodes; // node of each pair
    bool m_owner = false;           // this restorer took the process-wide state
};

// The first node of greatest priority in the task's walking order (see s_scanTask); reads the
// process-wide node array only.
void scanForBestPriority(s_scanTask& task);

} // namespace ns_Pentimore_v3
} // namespace Orvex
