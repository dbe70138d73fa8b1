/*
 * Applies a kernel to the part of an area that lies inside the destination and every placed
 * source. A run checks types, derives the clip and the source steps, then walks the tiles of each
 * member rectangle, on pool threads where that cannot change the result. A walker cuts each tile
 * into pieces that touch one tile per source and lets the kernel's classification choose between
 * skipping, filling, copying and computing. The clip, steps and types are fixed before the walk
 * starts, so during it threads share only the cancel flag, the progress record and, if the kernel
 * allows it, the kernel.
 */
#include "processing/ProcessingRunner.h"

#include "foundation/JobsPool.h"
#include "storage/DataChannel.h"
#include "storage/ElementFill.h"
#include "storage/SampleConversion.h"

#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>

namespace Orvex::DataStorage {

namespace {

// Sizes the per-source arrays below. Going beyond five sources also needs new cases in
// classifyBlock and processBlock and a larger MaxTilePieces.
constexpr int MaxSources = 5;

[[noreturn]] void reportTypeMismatch(int argument, int channelType, int kernelType)
{
    qFatal("Different type of argument%d ( DataChannel: %d, Function: %d )\n", argument, channelType, kernelType);
    std::abort();  // qFatal does not return; keeps the compiler informed
}

// Entries of u are null for sources that are not uniform at this block, otherwise they point to
// the uniform value. The default case reads five entries, so n must be 1 to 5.
int classifyBlock(BaseDataProcessing& k, const void* const* u, int n)
{
    switch (n) {
    case 1: return k.classify(u[0]);
    case 2: return k.classify(u[0], u[1]);
    case 3: return k.classify(u[0], u[1], u[2]);
    case 4: return k.classify(u[0], u[1], u[2], u[3]);
    default: return k.classify(u[0], u[1], u[2], u[3], u[4]);
    }
}

void processBlock(BaseDataProcessing& k, void* dst, const void* const* b, int n, const ISize* size, int tile)
{
    switch (n) {
    case 1: k.process(dst, b[0], size, tile); break;
    case 2: k.process(dst, b[0], b[1], size, tile); break;
    case 3: k.process(dst, b[0], b[1], b[2], size, tile); break;
    case 4: k.process(dst, b[0], b[1], b[2], b[3], size, tile); break;
    default: k.process(dst, b[0], b[1], b[2], b[3], b[4], size, tile); break;
    }
}

// A plain division would round −1 to tile 0; the shift gives −1, which keeps tile counts right for
// areas that start left of or above the origin.
inline int floorDiv64(int v)
{
    return v >> TileShift;  // arithmetic shift: floor division for negative values too
}

// Fewest tiles one thread of a run takes: below twice this a member rectangle runs on the calling
// thread alone.
constexpr unsigned MinTilesPerThread = 8;

// One run over n sources.
class Run
{
public:
    // Keeps references to the target and the source array without copying them, so both must
    // outlive the run.
    Run(BaseDataProcessing& kernel, const ProcessingTarget& target, const ProcessingSource* const* sources, int n,
        ProgressData* progress)
        : kernel_(kernel), target_(target), sources_(sources), n_(n), progress_(progress)
    {
    }

    void execute();

private:
    // What one thread of the run holds: the kernel it calls and its cursors on the source tiles.
    class Walker
    {
    public:
        // One walker serves one thread: cursors, uniform pointers and scratch sample are its own,
        // so walkers need no lock among themselves.
        Walker(const Run& run, BaseDataProcessing& kernel) : run_(run), kernel_(kernel) {}
        void processTile(const IRect& member, int tx, int ty);

    private:
        void processPiece(const IRect& p, int tileIndex);

        const Run& run_;
        BaseDataProcessing& kernel_;
        TileReadOnly cursors_[MaxSources];
        // Per source, the address of the uniform value at the current piece, or null. The next
        // piece also reads it to tell whether a tile that is still held was uniform.
        const void* uniform_[MaxSources] = {};
        alignas(16) unsigned char scratch_[16] = {};
    };

    // Whether tiles may go to several threads: the kernel allows it and no source reads the
    // destination anywhere but at the tile being written.
    bool tilesApart(int tiles) const;
    // The tiles of one member rectangle; false once a cancel stopped the run.
    bool walkMember(const IRect& m, bool apart);
    // The tiles first … last − 1 of m (row by row) with one kernel; false once cancelled.
    bool walkTiles(BaseDataProcessing& kernel, const IRect& m, unsigned first, unsigned last);

    BaseDataProcessing& kernel_;
    const ProcessingTarget& target_;
    const ProcessingSource* const* sources_;
    const int n_;
    ProgressData* const progress_;

    DataChannel* dst_ = nullptr;
    int dstType_ = 0;
    int elemSize_ = 0;
    bool always_ = false;
    bool allAligned_ = true;
    IRect clip_;
    IRect parts_[MaxSources];
    IPoint steps_[MaxSources];
    // Set by whichever thread first sees a cancel and read by all of them before each tile.
    std::atomic<bool> stopped_{false};
    // Steps one at a time, so that the value they publish never goes back.
    std::mutex stepMutex_;
};

void Run::execute()
{
    // A run cancelled beforehand returns even before the type checks.
    if (progress_ && progress_->IsCanceled())
        return;
    dst_ = target_.channel;
    dstType_ = dst_->type();
    if (dstType_ != kernel_.argumentType(0))
        reportTypeMismatch(0, dstType_, kernel_.argumentType(0));
    if (target_.area.isEmpty())
        return;

    const IRect r = target_.area.boundingRect();
    for (int k = 0; k < n_; ++k) {
        const int t = sources_[k]->channel->type();
        if (t != kernel_.argumentType(k + 1))
            reportTypeMismatch(k + 1, t, kernel_.argumentType(k + 1));
    }

    // How far R must move in on each side to lie inside the destination and every placed source.
    int ml = std::min(0, r.left), mt = std::min(0, r.top);
    // The left and top margins are never positive, the right and bottom ones never negative. With
    // r from −10 to 300 over a destination 256 wide, ml = −10 and mr = 44, so inner runs from 0 to
    // 256. Each source can only tighten this further.
    int mr = std::max(0, r.right - dst_->width()), mb = std::max(0, r.bottom - dst_->height());
    for (int k = 0; k < n_; ++k) {
        const DataChannel* s = sources_[k]->channel;
        const IPoint o = sources_[k]->offset;
        ml = std::min(ml, r.left - o.x);
        mt = std::min(mt, r.top - o.y);
        mr = std::max(mr, r.right - o.x - s->width());
        mb = std::max(mb, r.bottom - o.y - s->height());
    }
    const IRect inner(r.left - ml, r.top - mt, r.right - mr, r.bottom - mb);
    // Nothing can be processed here, and the outside fill is skipped as well.
    if (inner.isEmpty())
        return;

    // The area as given unless it must be clipped: a run over one tile should not copy it.
    const RectRegion* area = &target_.area;
    RectRegion clippedArea;
    bool clipped = false;
    if (r == inner) {
        clip_ = inner;
    } else {
        clipped = true;
        clippedArea = target_.area;
        clippedArea.inflate(-ml, -mt, -mr, -mb);
        clip_ = clippedArea.boundingRect();
        if (clip_.isEmpty())
            return;
        area = &clippedArea;
    }

    // A step is the negated offset: with an offset of 20, destination column 64 reads source
    // column 44. Offsets that are multiples of the tile side, negative ones included, keep all
    // tile grids in line, and then no tile has to be split.
    for (int k = 0; k < n_; ++k) {
        const IPoint o = sources_[k]->offset;
        parts_[k] = clip_.translated(-o.x, -o.y);
        steps_[k] = IPoint(-o.x, -o.y);
        allAligned_ = allAligned_ && (o.x & TileMask) == 0 && (o.y & TileMask) == 0;
    }

    int steps = 0;
    // Counts the tiles each member touches: columns 10 to 130 give (193 >> 6) − 0 = 3. A tile met
    // by two members counts twice, matching the walk, which visits it once per member.
    for (const IRect& m : *area)
        steps += (floorDiv64(m.right + TileMask) - floorDiv64(m.left)) *
                 (floorDiv64(m.bottom + TileMask) - floorDiv64(m.top));
    if (progress_)
        progress_->SetStepCount(steps);

    always_ = kernel_.classifiesEveryTile();
    elemSize_ = dst_->elementSize();
    const bool apart = tilesApart(steps);

    // Member rectangles one after another: a tile that two of them meet is written in their order.
    for (const IRect& m : *area)
        if (!walkMember(m, apart))
            return;

    // Only a clipped area has an outside. The 8-bit value is converted through a second buffer, so
    // that source and result do not overlap, and whatever the processed members leave of the
    // original area is filled.
    if (clipped && target_.fillOutside) {
        alignas(8) unsigned char value[8] = {};
        value[0] = target_.outsideValue;
        if (dstType_ != ChannelU8) {
            alignas(8) unsigned char converted[8] = {};
            convertSamples(converted, value, dstType_, ChannelU8, 1);
            std::copy(converted, converted + 8, value);
        }
        RectRegion outside = target_.area;
        for (const IRect& m : *area)
            outside.subtract(m);
        for (const IRect& m : outside)
            dst_->fillRect(m, value);
    }
}

bool Run::tilesApart(int tiles) const
{
    if (unsigned(tiles) < 2 * MinTilesPerThread)
        return false;
    // A source that is the destination at another offset would read tiles that other threads may
    // be writing. At offset (0, 0) each tile reads only itself, so order does not matter.
    for (int k = 0; k < n_; ++k)
        if (sources_[k]->channel == dst_ && steps_[k] != IPoint(0, 0))
            return false;
    // The copy made here only shows that the kernel can be copied; it is dropped at once, and each
    // parallel range makes its own.
    return kernel_.processesTilesApart() || kernel_.copyForThread();
}

bool Run::walkMember(const IRect& m, bool apart)
{
    const int tx0 = floorDiv64(m.left), ty0 = floorDiv64(m.top);
    const unsigned columns = unsigned(floorDiv64(m.right + TileMask) - tx0);
    const unsigned tiles = columns * unsigned(floorDiv64(m.bottom + TileMask) - ty0);
    // The total over all members may be large enough for threads while this one is not, so the
    // size is tested again per member.
    if (!apart || tiles < 2 * MinTilesPerThread)
        return walkTiles(kernel_, m, 0, tiles);
    // Each tile is written from its own source tiles only, so the threads' order does not matter.
    const bool share = kernel_.processesTilesApart();
    JobsPool::parallelFor(
        0, tiles,
        [&](unsigned first, unsigned last) {
            if (share) {
                walkTiles(kernel_, m, first, last);
            } else {
                const BaseDataProcessing::ptr_t copy = kernel_.copyForThread();
                walkTiles(*copy, m, first, last);
            }
        },
        MinTilesPerThread);
    // The results of walkTiles are lost inside the pool, so a cancel is read back from the shared
    // flag.
    return !stopped_.load();
}

bool Run::walkTiles(BaseDataProcessing& kernel, const IRect& m, unsigned first, unsigned last)
{
    const int tx0 = floorDiv64(m.left), ty0 = floorDiv64(m.top);
    const unsigned columns = unsigned(floorDiv64(m.right + TileMask) - tx0);
    Walker walker(*this, kernel);
    for (unsigned i = first; i < last; ++i) {
        if (stopped_.load(std::memory_order_relaxed))
            return false;
        // Tiles are numbered row by row: with 3 columns, i = 7 is column 1 of row 2.
        walker.processTile(m, tx0 + int(i % columns), ty0 + int(i / columns));
        if (progress_) {
            {
                const std::lock_guard<std::mutex> lock(stepMutex_);
                progress_->step();
            }
            // Tested after the tile is finished and counted, so a cancel never leaves a tile
            // partly processed.
            if (progress_->IsCanceled()) {
                stopped_.store(true);
                return false;
            }
        }
    }
    return true;
}

void Run::Walker::processTile(const IRect& member, int tx, int ty)
{
    const Run& run = run_;
    // Binds each cursor to its source without a tile, so the first piece has to load one and test
    // it for uniformity again.
    for (int k = 0; k < run.n_; ++k)
        cursors_[k] = TileReadOnly(run.sources_[k]->channel, -1);
    const int tileIndex = ty * run.dst_->sizeInTiles().width + tx;
    const IRect tileRect = IRect(tx * TileSide, ty * TileSide, tx * TileSide + TileSide, ty * TileSide + TileSide)
                               .intersected(run.clip_);
    IRect pieces[MaxTilePieces];
    int count = 0;
    if (run.allAligned_)
        pieces[count++] = tileRect;
    else
        splitToSourceTiles(tileRect, pieces, count, run.clip_, run.parts_, run.steps_, run.n_);
    // The pieces were cut from the clip, which bounds all members, so each is narrowed to this
    // member here; those outside it become empty.
    for (int i = 0; i < count; ++i) {
        const IRect p = pieces[i].intersected(member);
        if (!p.isEmpty())
            processPiece(p, tileIndex);
    }
    // Lets go of the source tiles, so none stays held between destination tiles.
    for (int k = 0; k < run.n_; ++k)
        cursors_[k].switchTo(-1);
}

void Run::Walker::processPiece(const IRect& p, int t)
{
    const Run& run = run_;
    DataChannel* const dst = run.dst_;
    const int dstType = run.dstType_, elemSize = run.elemSize_;
    bool flag = run.always_;
    const void* blocks[MaxSources];
    for (int k = 0; k < run.n_; ++k) {
        const DataChannel* s = run.sources_[k]->channel;
        const int x = p.left + run.steps_[k].x;
        const int y = p.top + run.steps_[k].y;
        // Each piece lies inside one tile of every source, so its top left element alone
        // determines the source tile.
        const int m = (y >> TileShift) * s->sizeInTiles().width + (x >> TileShift);
        bool uniform;
        if (cursors_[k].isOnTile() && cursors_[k].tileNumber() == m) {
            // The destination may have rewritten that tile for an earlier block.
            uniform = s != dst && uniform_[k] != nullptr;
        } else {
            cursors_[k] = TileReadOnly(s, m);
            uniform = cursors_[k].tile()->checkUniform() != Tile::NotUniform;
        }
        blocks[k] = cursors_[k].data() + (size_t((y & TileMask) * TileSide + (x & TileMask)) * s->elementSize());
        // Points at the piece's own first element, which in a uniform tile equals every other
        // element.
        uniform_[k] = uniform ? blocks[k] : nullptr;
        flag = flag || uniform;
    }

    const int w = p.width(), h = p.height();
    const bool full = w == TileSide && h == TileSide;
    const size_t offset = size_t((p.top & TileMask) * TileSide + (p.left & TileMask)) * elemSize;
    const std::ptrdiff_t pitch = std::ptrdiff_t(TileSide) * elemSize;
    // The piece becomes one destination sample: a whole tile is shared, a part written.
    auto fillPiece = [&](const void* value) {
        if (full) {
            dst->fillTile(t, value);
        } else {
            TileReadWrite out(dst, t, 0);
            fillElements(out.data() + offset, value, elemSize, w, h, pitch);
        }
    };

    // Without a uniform source, and unless the kernel wants every tile classified, classification
    // is skipped and the piece goes straight to processing. Results: −2 leaves the piece, −1 means
    // one value for all of it, k from 1 to n means source k as it is, and anything else falls
    // through to processing.
    if (flag) {
        const int r = classifyBlock(kernel_, uniform_, run.n_);
        if (r == -2)
            return;
        if (r == -1) {
            const ISize one(1, 1);
            // Runs the kernel on the first element of each block only and spreads that one result
            // over the piece.
            processBlock(kernel_, scratch_, blocks, run.n_, &one, t);
            fillPiece(scratch_);
            return;
        }
        if (r >= 1 && r <= run.n_) {
            const int k = r - 1;
            const DataChannel* s = run.sources_[k]->channel;
            const int sType = s->type();
            // The destination already holds this result, so no sample is copied; the tile is only
            // opened for writing.
            if (s == dst && cursors_[k].tileNumber() == t && run.steps_[k] == IPoint(0, 0)) {
                TileReadWrite inPlace(dst, t, 0);
                return;
            }
            // Comes before sharing and converting, because a uniform source needs just one sample
            // converted, whatever the piece's size.
            if (uniform_[k]) {
                const void* value = uniform_[k];
                if (sType != dstType) {
                    convertSamples(scratch_, uniform_[k], dstType, sType, 1);
                    value = scratch_;
                }
                fillPiece(value);
                return;
            }
            // A full piece inside one source tile must start at that tile's corner, so the entire
            // tile can be shared without copying samples.
            if (sType == dstType && full) {
                dst->shareTile(t, *s, cursors_[k].tileNumber());
                return;
            }
            // A converted whole tile replaces every element: a shared one is not copied first.
            TileReadWrite out(dst, t, 0, full);
            convertSamplesStrided(out.data() + offset, blocks[k], dstType, sType, w, h, elemSize, s->elementSize(),
                                  pitch, std::ptrdiff_t(TileSide) * s->elementSize());
            return;
        }
    }

    ISize size(w, h);
    // At full width the rows follow one another without gaps in the destination and in every
    // source tile, so a 64 × 10 piece is passed as 640 × 1. Narrower pieces keep their width and
    // height, since a row's end is not next to the following row's start.
    if (w == TileSide)
        size = ISize(TileSide * h, 1);
    TileReadWrite out(dst, t, 0);
    processBlock(kernel_, out.data() + offset, blocks, run.n_, &size, t);
}

// The list's pointer array lives until the caller's full expression ends, which covers the whole
// of execute().
void run(BaseDataProcessing& kernel, const ProcessingTarget& target, std::initializer_list<const ProcessingSource*> s,
         ProgressData* progress)
{
    Run(kernel, target, s.begin(), int(s.size()), progress).execute();
}

} // namespace

// The number in each runner's name counts the destination too, so this one takes a single source
// and must get a kernel with two arguments.
void runProcessing2(BaseDataProcessing& kernel, const ProcessingTarget& target, const ProcessingSource& s1,
                    ProgressData* progress)
{
    run(kernel, target, {&s1}, progress);
}

void runProcessing3(BaseDataProcessing& kernel, const ProcessingTarget& target, const ProcessingSource& s1,
                    const ProcessingSource& s2, ProgressData* progress)
{
    run(kernel, target, {&s1, &s2}, progress);
}

void runProcessing4(BaseDataProcessing& kernel, const ProcessingTarget& target, const ProcessingSource& s1,
                    const ProcessingSource& s2, const ProcessingSource& s3, ProgressData* progress)
{
    run(kernel, target, {&s1, &s2, &s3}, progress);
}

void runProcessing5(BaseDataProcessing& kernel, const ProcessingTarget& target, const ProcessingSource& s1,
                    const ProcessingSource& s2, const ProcessingSource& s3, const ProcessingSource& s4,
                    ProgressData* progress)
{
    run(kernel, target, {&s1, &s2, &s3, &s4}, progress);
}

void runProcessing6(BaseDataProcessing& kernel, const ProcessingTarget& target, const ProcessingSource& s1,
                    const ProcessingSource& s2, const ProcessingSource& s3, const ProcessingSource& s4,
                    const ProcessingSource& s5, ProgressData* progress)
{
    run(kernel, target, {&s1, &s2, &s3, &s4, &s5}, progress);
}

// Takes the largest rectangle from p's top left corner that stays in one tile of every source,
// then recurses on what is left. With one source at step (20, 0) and p covering columns 0 to 64,
// the source tile ends at destination column 44, giving pieces of 44 and 20 columns. p must lie
// inside clip: then q holds at least p's corner, and each recursion works on a smaller rectangle.
void splitToSourceTiles(const IRect& p, IRect* list, int& count, const IRect& clip, const IRect* sourceParts,
                        const IPoint* steps, int sourceCount)
{
    IRect q = p;
    for (int k = 0; k < sourceCount; ++k) {
        const int x = p.left + steps[k].x;
        const int y = p.top + steps[k].y;
        const int ux = x & ~TileMask, uy = y & ~TileMask;
        const IRect u = IRect(ux, uy, ux + TileSide, uy + TileSide)
                            .intersected(sourceParts[k])
                            .translated(-steps[k].x, -steps[k].y);
        if (!q.isEmpty())
            q.intersect(u);
    }
    if (!q.isEmpty())
        q.intersect(clip);
    // Keeps writes inside the caller's array, which must have room for MaxTilePieces entries.
    if (count < MaxTilePieces)
        list[count++] = q;
    IRect rest[4];
    const int n = p.subtract(q, rest);
    for (int i = 0; i < n; ++i)
        splitToSourceTiles(rest[i], list, count, clip, sourceParts, steps, sourceCount);
}

} // namespace Orvex::DataStorage
