#include "algorithms/blur/detail/BlurDirection.h"

#include "algorithms/blur/detail/BlurLines.h"
#include "algorithms/blur/BoxBlurPass.h"
#include "algorithms/blur/BoxPassChain.h"
#include "algorithms/blur/GaussianBlurWorkspace.h"
#include "foundation/ProgressData.h"
#include "simd/SampleArithmetic.h"
#include "storage/DataChannel.h"

#include <xmmintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

namespace Orvex {
namespace DataStorage {

namespace {

constexpr float kWeightScale = 0.003921569f;  // 1 / 255
constexpr float kWeightScale16 = 1.5259022e-5f;  // 1 / 65535
constexpr float kRunTolerance = 1e-6f;
constexpr float kNormalisingFloor = 1e-6f;
constexpr long long kBandedBytes = 12ll << 20;
std::atomic<long long> bandedMinBytes{kBandedBytes};
// Most memory a column run a tile row at a time keeps: wider boxes keep more lines than the
// cache holds for all columns, and go a column at a time.
constexpr size_t kBandColumnBytes = size_t(128) << 10;

inline uint8_t toByte(float v, bool clamp)
{
    const int32_t i = Detail::truncToInt32(v < 0.0f ? v - 0.5f : v + 0.5f);
    if (clamp)
        return uint8_t(std::min(std::max(i, 0), 255));
    return uint8_t(uint32_t(i) & 255u);
}

inline uint16_t toWord(float v, bool clamp)
{
    const int32_t i = Detail::truncToInt32(v < 0.0f ? v - 0.5f : v + 0.5f);
    if (clamp)
        return uint16_t(std::min(std::max(i, 0), 65535));
    return uint16_t(uint32_t(i) & 65535u);
}

inline float toFloat(float v, bool clamp) { return clamp ? std::min(std::max(v, 0.0f), 1.0f) : v; }

template <typename In, typename Out>
class BlurDirection
{
    // Samples are weighted by a transparency of their own type.
    using Weight = In;

public:
    explicit BlurDirection(const BlurDirectionArgs& a)
        : a_(a), in_(*a.input), out_(*a.output), ws_(*a.workspace), p_(a.params), cursor_(a.input, -1),
          weightCursor_(a.weight, -1), ahead_(a.input, -1), edgeWriter_(a.output, -1, 1),
          wholeWriter_(a.output, -1, 1, true)
    {
        tc0_ = a.work.left >> TileShift;
        tc1_ = std::max((a.work.right + TileMask) >> TileShift, tc0_ + 1);
        tr0_ = a.work.top >> TileShift;
        tr1_ = std::max((a.work.bottom + TileMask) >> TileShift, tr0_ + 1);
        rows_ = tr1_ - tr0_;
        N_ = a.work.height();
        ws_.runTiles.assign(size_t(rows_), 0);
        ws_.shrunk.assign(size_t(rows_), 0);
        ws_.shrunkTwice.assign(size_t(rows_), 0);
        ws_.runValues.assign(size_t(rows_), 0.0f);
        pass_ = selectBoxBlurPass();
        chainStep_ = selectBoxChainStep();
        loadLine_ = selectLoadLine8();
        storeLine_ = selectStoreLine8();
        // Pass p works lag_ tile rows behind pass p - 1: far enough that it reads only rows the
        // earlier pass has finished, and that its writes into the block the earlier pass reads
        // from land behind that pass's reach. Loads lead the first pass by one pass's reach.
        lead_ = p_.onePassMargin;
        lag_ = p_.radius / TileSide + 2;
        // Rings of lines as deep as the wavefront reaches, so that the blocks stay in the cache.
        const long long window =
            (long long)(lead_ + (p_.passes - 1) * lag_ + p_.onePassMargin + 2) * TileSide;
        long long pow2 = TileSide;
        while (pow2 < window)
            pow2 *= 2;
        const int ring = pow2 < N_ && pow2 <= ws_.maxLines() ? int(pow2) : N_;
        ringA_ = LineRing{ws_.lineA(), N_, std::max(ring, 1), TileSide, 0};
        ringB_ = LineRing{ws_.lineB(), N_, std::max(ring, 1), TileSide, 0};
        // In step the passes need loads to lead by all passes' reach; ringA_ holds that and more.
        chained_ = boxPassChaining() && !p_.zero && p_.passes >= 1 &&
                   BoxPassChain::ringRows(p_, N_) <= ws_.chainLines() && ring >= std::min<long long>(N_, chainWindow());
        chainRings_ = chained_ ? ws_.chainRings(BoxPassChain::ringRows(p_, N_)) : nullptr;
        chained_ = chained_ && chainRings_;
    }

    bool run()
    {
        ProgressData* progress = a_.progress;
        ProgressData::SubStageGuard guard(progress);
        if (progress)
            progress->SetStepCount((tc1_ - tc0_) * rows_ * p_.passes);
        if (cancelled())
            return false;
        if (a_.work.isEmpty())
            return true;
        if (N_ > ws_.maxLines() || p_.passes > ws_.passes() || p_.passes < 1)
            return false;  // a workspace made for other bounds or fewer passes
        for (int tc = tc0_; tc < tc1_; ++tc)
            if (!column(tc))
                return false;
        return true;
    }

    // What run() checks before the columns: false when the workspace does not fit.
    bool fits() const { return N_ <= ws_.maxLines() && p_.passes <= ws_.passes() && p_.passes >= 1; }
    int stepCount() const { return (tc1_ - tc0_) * rows_ * p_.passes; }
    int firstColumn() const { return tc0_; }
    int endColumn() const { return tc1_; }
    bool runColumn(int tc) { return column(tc); }

    // Across the columns a tile row at a time, each column's chain and lines kept between tile
    // rows, so that the next direction can take each band of the output while it is in the cache.
    // False (nothing done) when a column cannot run chained or its memory cannot be had.
    bool beginRows()
    {
        if (!chained_ || a_.work.isEmpty() || !fits())
            return false;
        const long long window = chainWindow();
        long long pow2 = TileSide;
        while (pow2 < window)
            pow2 *= 2;
        const int ringA = pow2 < N_ ? int(pow2) : N_;
        const int ringChain = BoxPassChain::ringRows(p_, N_);
        const size_t floats = (size_t(ringA) + size_t(p_.passes - 1) * size_t(ringChain) + size_t(p_.passes)) * 64;
        if (floats * sizeof(float) > kBandColumnBytes)
            return false;
        columns_.resize(size_t(tc1_ - tc0_));
        for (int tc = tc0_; tc < tc1_; ++tc) {
            ColumnState& c = columns_[size_t(tc - tc0_)];
            c.runTiles.assign(size_t(rows_), 0);
            c.shrunk.assign(size_t(rows_), 0);
            c.shrunkTwice.assign(size_t(rows_), 0);
            c.runValues.assign(size_t(rows_), 0.0f);
            void* block = std::aligned_alloc(64, floats * sizeof(float));
            c.block.reset(static_cast<float*>(block));
            if (!block || !enterColumn(tc)) {
                columns_.clear();
                return false;
            }
            std::memset(block, 0, floats * sizeof(float));  // lanes past the column hold plain numbers
            c.ringA = LineRing{c.block.get(), N_, ringA, TileSide, 0};
            float* rings = c.block.get() + size_t(ringA) * 64;
            c.chain = std::make_unique<BoxPassChain>(p_, N_, lanes_, rings,
                                                     rings + size_t(p_.passes - 1) * size_t(ringChain) * 64, pass_,
                                                     chainStep_);
            swapState(c);
            analyseColumn();
            pinInputTiles();
            const bool runs = std::any_of(ws_.shrunk.begin(), ws_.shrunk.end(), [](uint8_t v) { return v != 0; });
            swapState(c);
            if (runs) {
                columns_.clear();
                return false;
            }
        }
        return true;
    }

    int rowsLead() const { return chainLead(); }
    int rowSteps() const { return rows_ + rowsLead(); }
    // Block rows every column has finished after rowsStep(t).
    int rowsDone(int t) const { return t - rowsLead() < 0 ? 0 : rowEnd(std::min(t - rowsLead(), rows_ - 1)); }

    // Step t of every column: tile row t loaded, tile row t - lead computed and stored. False when
    // cancelled.
    bool rowsStep(int t)
    {
        const int i = t - rowsLead();
        for (int tc = tc0_; tc < tc1_; ++tc) {
            ColumnState& c = columns_[size_t(tc - tc0_)];
            enterColumn(tc);
            swapState(c);
            if (t < rows_)
                loadBlurStrip(t);
            if (i >= 0 && i < rows_) {
                const LineRing out = directTarget(i, tileOut(i));
                c.chain->advance(passOutput(0), out, rowEnd(i));
                storeBlurStrip(i);
            }
            swapState(c);
            if (i >= 0 && i < rows_)
                for (int k = 0; k < p_.passes; ++k)
                    if (!step())
                        return false;
        }
        if (i == rows_ - 1)
            columns_.clear();  // the pinned input tiles go with them
        return true;
    }

private:
    // What a column run a tile row at a time keeps between tile rows.
    struct ColumnState
    {
        struct Free
        {
            void operator()(float* p) const { std::free(p); }
        };
        std::vector<uint8_t> runTiles, shrunk, shrunkTwice;
        std::vector<float> runValues;
        std::unique_ptr<float, Free> block;  // loaded lines, the chain's rings and sums
        std::unique_ptr<BoxPassChain> chain;
        LineRing ringA, tileInput;
        std::vector<DataChannel::TileReadOnly> pinned;
        std::vector<const float*> rowTiles;
        bool direct = false;
    };

    // The column's state in place of the workspace's and the members' (called again: back).
    void swapState(ColumnState& c)
    {
        std::swap(ws_.runTiles, c.runTiles);
        std::swap(ws_.shrunk, c.shrunk);
        std::swap(ws_.shrunkTwice, c.shrunkTwice);
        std::swap(ws_.runValues, c.runValues);
        std::swap(ringA_, c.ringA);
        std::swap(tileInput_, c.tileInput);
        std::swap(pinned_, c.pinned);
        std::swap(rowTiles_, c.rowTiles);
        std::swap(direct_, c.direct);
    }

    bool cancelled() const { return a_.progress && a_.progress->IsCanceled(); }
    // Lines of the loaded input the chained passes read at once: from the first row pass 1 reads
    // for a tile row ((n - 2) (r + 1) rows into it, r + 1 before it with one pass) to the end of
    // the tile row loaded all passes' reach after it. Three passes of radius up to 20 need two
    // tile rows: a ring of 128 lines per column when the columns go a tile row at a time.
    long long chainWindow() const
    {
        const long long before = std::max(0ll, (2ll - p_.passes) * (p_.radius + 1ll));
        return ((long long)chainLead() + 1) * TileSide + before;
    }
    // Tile rows the loads lead the chained passes by: pass 1 runs (n - 1) (r + 1) rows ahead of
    // the last and reads r rows further.
    int chainLead() const
    {
        return int(std::min<long long>(((long long)p_.passes * (p_.radius + 1) + TileMask) >> TileShift, 1 << 30));
    }
    // Block rows of tile row i of the column.
    int rowBegin(int i) const { return std::max(a_.work.top, (tr0_ + i) << TileShift) - a_.work.top; }
    int rowEnd(int i) const { return std::min(a_.work.bottom, (tr0_ + i + 1) << TileShift) - a_.work.top; }
    bool step()
    {
        if (a_.progress) {
            if (a_.progress->IsCanceled())
                return false;
            a_.progress->step();
        }
        return true;
    }

    // Column tc's lanes and output place; false when nothing of it reaches the output.
    bool enterColumn(int tc)
    {
        xa_ = std::max(a_.work.left, tc << TileShift);
        xb_ = std::min(a_.work.right, (tc + 1) << TileShift);
        lanes_ = xb_ - xa_;
        outY0_ = xa_ - a_.work.left + a_.outOffset.y;
        tc_ = tc;
        return !(lanes_ <= 0 || outY0_ + lanes_ <= a_.outClip.top || outY0_ >= a_.outClip.bottom);
    }

    bool column(int tc)
    {
        if (!enterColumn(tc)) {
            // Nothing of this column reaches the output.
            if (a_.progress)
                a_.progress->stepMany(rows_ * p_.passes);
            return !cancelled();
        }
        analyseColumn();
        pinInputTiles();
        const bool done = p_.zero ? copyColumn() : filterColumn();
        for (DataChannel::TileReadOnly& t : pinned_)
            t.switchTo(-1);
        return done;
    }

    // Run marks of the column's tile rows: a uniform input tile (and weight tile) whose value
    // continues the run above, or starts one.
    void analyseColumn()
    {
        const int across = in_.sizeInTiles().width;
        for (int i = 0; i < rows_; ++i) {
            const int n = (tr0_ + i) * across + tc_;
            bool run = false;
            float value = 0.0f;
            const bool inUniform = in_.isTileUniform(n);
            In v = In();
            if (inUniform)
                in_.tileValue(n, &v);
            if (a_.weight) {
                Weight w = 0;
                const bool wUniform = a_.weight->isTileUniform(n);
                if (wUniform)
                    a_.weight->tileValue(n, &w);
                if (wUniform && w == 0) {
                    run = true;
                } else if (wUniform && inUniform) {
                    run = true;
                    value = weightedRunValue(v, w);
                }
            } else if (inUniform) {
                run = true;
                value = float(v);
            }
            if (run && i > 0 && ws_.runTiles[size_t(i - 1)] &&
                !(std::fabs(value - ws_.runValues[size_t(i - 1)]) <= kRunTolerance))
                run = false;
            ws_.runTiles[size_t(i)] = run;
            ws_.runValues[size_t(i)] = value;
        }
        bitRowShrink(ws_.shrunk.data(), ws_.runTiles.data(), rows_, p_.allPassesMargin);
        bitRowShrink(ws_.shrunkTwice.data(), ws_.shrunk.data(), rows_, p_.onePassMargin);
    }

    // Float lines that need no weighting are read from the input tiles themselves when the
    // column's rows and lanes start on the tile grid: the first pass reads its lines there
    // instead of from a copy (a run tile holds its run value anyway).
    void pinInputTiles()
    {
        direct_ = false;
        if constexpr (std::is_same_v<In, float>) {
            if (a_.weight || p_.zero || (a_.work.top & TileMask) || (xa_ & TileMask))
                return;
            pinned_.resize(size_t(rows_));
            rowTiles_.assign(size_t(rows_), nullptr);
            const int across = in_.sizeInTiles().width;
            for (int i = 0; i < rows_; ++i) {
                if (ws_.shrunkTwice[size_t(i)])
                    continue;  // never read
                pinned_[size_t(i)] = DataChannel::TileReadOnly(&in_, (tr0_ + i) * across + tc_);
                rowTiles_[size_t(i)] = reinterpret_cast<const float*>(pinned_[size_t(i)].data());
                if (!rowTiles_[size_t(i)])
                    return;
            }
            tileInput_ = LineRing{nullptr, N_, N_, TileSide, 0, rowTiles_.data()};
            direct_ = true;
        }
    }

    static float weightFactor() { return std::is_same_v<In, uint8_t> ? kWeightScale : 1.0f; }
    static float weightedRunValue(In v, Weight w)
    {
        if constexpr (std::is_same_v<In, uint16_t>)
            return float(v) * float(w) / 65535.0f;
        else
            return float(v) * (float(w) * weightFactor());
    }

    // Tile row i into block A: loaded when not a run tile, filled with the run value when a run
    // tile the passes read, left alone deep inside a run.
    void loadBlurStrip(int i)
    {
        if (direct_)
            return;
        if (!ws_.runTiles[size_t(i)])
            loadBlurTile(i, ringA_);
        else if (!ws_.shrunkTwice[size_t(i)])
            fillRows(ringA_, i, ws_.runValues[size_t(i)]);
    }

    void fillRows(const LineRing& ring, int i, float value) const
    {
        for (int j = rowBegin(i); j < rowEnd(i); ++j)
            std::fill_n(ring.row(j), TileSide, value);
    }

    // Tile row i of the column into block rows, times the weight when there is one.
    void loadBlurTile(int i, const LineRing& ring)
    {
        const int across = in_.sizeInTiles().width;
        const int n = (tr0_ + i) * across + tc_;
        if (ahead_.tileNumber() == n)
            cursor_.swap(ahead_);
        else
            cursor_.switchTo(n);
        const In* src = reinterpret_cast<const In*>(cursor_.data());
        // The next tile row's tile comes from memory: fetch it row by row alongside this one,
        // so that its lines are cached when that tile row is loaded.
        const char* next = nullptr;
        if (i + 1 < rows_ && !ws_.runTiles[size_t(i + 1)]) {
            ahead_.switchTo(n + across);
            next = reinterpret_cast<const char*>(ahead_.data());
        }
        const Weight* w = nullptr;
        if (a_.weight) {
            weightCursor_.switchTo(n);
            w = reinterpret_cast<const Weight*>(weightCursor_.data());
        }
        const int y0 = a_.work.top + rowBegin(i), y1 = a_.work.top + rowEnd(i);
        const int lx = xa_ & TileMask;
        for (int y = y0; y < y1; ++y) {
            if (next)
                for (size_t b = 0; b < TileSide * sizeof(In); b += 64)
                    _mm_prefetch(next + (size_t(y & TileMask) << TileShift) * sizeof(In) + b, _MM_HINT_T0);
            const In* s = src + ((y & TileMask) << TileShift) + lx;
            float* d = ring.row(y - a_.work.top);
            const Weight* ws = w ? w + ((y & TileMask) << TileShift) + lx : nullptr;
            if constexpr (std::is_same_v<In, uint8_t>) {
                loadLine_(s, ws, d, lanes_);
            } else if constexpr (std::is_same_v<In, uint16_t>) {
                if (ws) {
                    for (int l = 0; l < lanes_; ++l)
                        d[l] = float(ws[l]) * float(s[l]) * kWeightScale16;
                } else {
                    for (int l = 0; l < lanes_; ++l)
                        d[l] = float(s[l]);
                }
            } else if (ws) {
                for (int l = 0; l < lanes_; ++l)
                    d[l] = s[l] * (float(ws[l]) * weightFactor());
            } else {
                std::memcpy(d, s, size_t(lanes_) * sizeof(float));
            }
        }
    }

    // The identity axis: a straight transposed copy keeps the samples exact.
    bool copyColumn()
    {
        for (int i = 0; i < rows_; ++i) {
            loadBlurStrip(i);
            if (!ws_.shrunk[size_t(i)])
                transposeLines(ringA_, tileOut(i), rowBegin(i), rowEnd(i), lanes_);
            storeBlurStrip(i);
            for (int k = 0; k < p_.passes; ++k)
                if (!step())
                    return false;
        }
        return true;
    }

    // Lines holding pass p's output (p = 0: the loaded lines); the last pass writes tile row i
    // transposed into one tile.
    const LineRing& passOutput(int p) const
    {
        if (p == 0 && direct_)
            return tileInput_;
        return (p & 1) ? ringB_ : ringA_;
    }
    LineRing tileOut(int i) const { return LineRing{ws_.lineC(), TileSide, TileSide, TileSide, rowBegin(i)}; }

    // Tile row i of pass p (1 .. n).
    void passRows(int p, int i)
    {
        const bool last = p == p_.passes;
        LineRing out = last ? tileOut(i) : passOutput(p);
        if (last && !ws_.shrunk[size_t(i)])
            out = directTarget(i, out);
        if (ws_.shrunk[size_t(i)]) {
            if (!last && !ws_.shrunkTwice[size_t(i)])
                fillRows(out, i, ws_.runValues[size_t(i)]);
            return;  // the running sums carry over the run unchanged
        }
        const LineRing& in = passOutput(p - 1);
        float* sums = ws_.sums(p - 1);
        if (!started_[size_t(p)]) {
            boxBlurInit(in, sums, p_, rowBegin(i), (lanes_ + 3) & ~3);
            started_[size_t(p)] = 1;
        }
        pass_(in, out, sums, p_, rowBegin(i), rowEnd(i), lanes_, last);
    }

    // The passes in step down the column, one tile row of the last pass at a time; loads lead
    // by all the passes' reach. Columns with run tiles the passes skip go pass by pass.
    bool chainColumn()
    {
        const int lead = chainLead();
        BoxPassChain chain(p_, N_, lanes_, chainRings_, ws_.sums(0), pass_, chainStep_);
        for (int t = 0; t < rows_ + lead; ++t) {
            if (t < rows_)
                loadBlurStrip(t);
            const int i = t - lead;
            if (i < 0)
                continue;
            chain.advance(passOutput(0), directTarget(i, tileOut(i)), rowEnd(i));
            storeBlurStrip(i);
            for (int k = 0; k < p_.passes; ++k)
                if (!step())
                    return false;
        }
        return true;
    }

    // The passes run as a wavefront down the column, so that the rows each pass reads are still
    // in the cache from the pass before.
    bool filterColumn()
    {
        if (chained_ && std::none_of(ws_.shrunk.begin(), ws_.shrunk.end(), [](uint8_t s) { return s != 0; }))
            return chainColumn();
        const int n = p_.passes;
        started_.assign(size_t(n) + 1, 0);
        const int span = rows_ + lead_ + (n - 1) * lag_;
        for (int t = 0; t < span; ++t) {
            if (t < rows_)
                loadBlurStrip(t);
            for (int p = 1; p <= n; ++p) {
                const int i = t - lead_ - (p - 1) * lag_;
                if (i < 0 || i >= rows_)
                    continue;
                passRows(p, i);
                if (p == n)
                    storeBlurStrip(i);
                if (!step())
                    return false;
            }
        }
        return true;
    }

    // Tile number of the output tile whose whole valid part r is, or -1.
    int wholeOutputTile(const IRect& r) const
    {
        if (r.isEmpty() || (r.left & TileMask) || (r.top & TileMask))
            return -1;
        const int n = out_.tileNumber(r.left >> TileShift, r.top >> TileShift);
        return out_.validTileRect(n) == r ? n : -1;
    }

    // Float results that need no further work go straight into the output tile that tile row i
    // fills wholly, instead of through the tile buffer and a copy.
    LineRing directTarget(int i, const LineRing& buffer)
    {
        directTile_ = false;
        if constexpr (std::is_same_v<Out, float>) {
            if (a_.normalising || a_.clamp)
                return buffer;
            const IRect full = outputRect(rowBegin(i), rowEnd(i));
            const int n = full == full.intersected(a_.outClip) ? wholeOutputTile(full) : -1;
            if (n < 0)
                return buffer;
            if (!openOutputTile(n))
                return buffer;
            directTile_ = true;
            return LineRing{reinterpret_cast<float*>(writer_->data()), TileSide, TileSide, TileSide, rowBegin(i)};
        }
        return buffer;
    }

    // Output tile n, whose whole valid part the caller writes, in writer_ (false: not writable).
    bool openOutputTile(int n)
    {
        const IRect v = out_.validTileRect(n);
        writer_ = v.width() == TileSide && v.height() == TileSide ? &wholeWriter_ : &edgeWriter_;
        writer_->switchTo(n);
        return writer_->data() != nullptr;
    }

    // Output rectangle of block rows [j0, j1) of the current column.
    IRect outputRect(int j0, int j1) const
    {
        return IRect(j0 + a_.outOffset.x, outY0_, j1 + a_.outOffset.x, outY0_ + lanes_);
    }

    // Tile row i of the result into the output: run tiles by their value, the rest from block C.
    void storeBlurStrip(int i)
    {
        const int j0 = rowBegin(i), j1 = rowEnd(i);
        if (directTile_) {
            writer_->commit();
            directTile_ = false;
            return;
        }
        const IRect r = outputRect(j0, j1).intersected(a_.outClip);
        if (r.isEmpty())
            return;
        if (!ws_.shrunk[size_t(i)]) {
            storeBlurTile(j0, j1, r);
            return;
        }
        float value = ws_.runValues[size_t(i)];
        if (a_.normalising) {
            float nv = 0.0f;
            if (!a_.normalising->isUniform(r, &nv)) {
                // Divided element by element like computed lines.
                float* block = ws_.lineC();
                for (int l = 0; l < lanes_; ++l)
                    std::fill_n(block + size_t(l) * TileSide, j1 - j0, value);
                storeBlurTile(j0, j1, r);
                return;
            }
            if (std::fabs(nv) > kNormalisingFloor)
                value /= nv;
        }
        if constexpr (std::is_same_v<Out, uint8_t>) {
            const uint8_t b = toByte(value, a_.clamp);
            out_.fillRect(r, &b);
        } else if constexpr (std::is_same_v<Out, uint16_t>) {
            const uint16_t u = toWord(value, a_.clamp);
            out_.fillRect(r, &u);
        } else {
            const float f = toFloat(value, a_.clamp);
            out_.fillRect(r, &f);
        }
    }

    // Lines of w values in rows of 64, divided by the normalising lines where given, converted.
    template <typename T, typename Convert>
    static void convertLines(const float* src, const float* norm, T* dst, int w, int h, Convert convert)
    {
        for (int l = 0; l < h; ++l) {
            const float* s = src + size_t(l) * TileSide;
            const float* q = norm ? norm + size_t(l) * TileSide : nullptr;
            T* o = dst + size_t(l) * TileSide;
            for (int j = 0; j < w; ++j) {
                float v = s[j];
                if (q && std::fabs(q[j]) > kNormalisingFloor)
                    v /= q[j];
                o[j] = convert(v);
            }
        }
    }

    // Computed lines of block rows [j0, j1) (at most one tile row) into r of the output.
    void storeBlurTile(int j0, int j1, const IRect& r)
    {
        const IRect full = outputRect(j0, j1);
        float* src = ws_.lineC() + size_t(r.top - full.top) * TileSide + size_t(r.left - full.left);
        const int w = r.width(), h = r.height();
        const float* norm = nullptr;
        if (a_.normalising) {
            getData(*a_.normalising, r, ws_.normalisingTile(), TileSide * sizeof(float));
            norm = ws_.normalisingTile();
        }
        if constexpr (std::is_same_v<Out, uint8_t>) {
            // A whole output tile is written in place; anything else through the staging block.
            const int n = wholeOutputTile(r);
            uint8_t* staging = n >= 0 && openOutputTile(n) ? writer_->data() : ws_.samples();
            for (int l = 0; l < h; ++l)
                storeLine_(src + size_t(l) * TileSide, norm ? norm + size_t(l) * TileSide : nullptr,
                           staging + size_t(l) * TileSide, w, a_.clamp);
            if (staging == ws_.samples())
                setData(out_, r, staging, TileSide);
            else
                writer_->commit();
        } else if constexpr (std::is_same_v<Out, uint16_t>) {
            uint16_t* staging = ws_.samples16();
            convertLines(src, norm, staging, w, h, [this](float v) { return toWord(v, a_.clamp); });
            setData(out_, r, staging, TileSide * sizeof(uint16_t));
        } else {
            if (norm || a_.clamp)
                convertLines(src, norm, src, w, h, [this](float v) { return toFloat(v, a_.clamp); });
            setData(out_, r, src, TileSide * sizeof(float));
        }
    }

    const BlurDirectionArgs& a_;
    const DataChannel& in_;
    DataChannel& out_;
    GaussianBlurWorkspace& ws_;
    BoxParams p_;
    DataChannel::TileReadOnly cursor_;
    DataChannel::TileReadOnly weightCursor_;
    DataChannel::TileReadOnly ahead_;  // the next tile row's input tile, being fetched
    // Full scan on commit: uniform results are shared. Whole output tiles are written wholly, so
    // an interior one that is still shared is replaced without copying what it held.
    DataChannel::TileReadWrite edgeWriter_;
    DataChannel::TileReadWrite wholeWriter_;
    DataChannel::TileReadWrite* writer_ = &edgeWriter_;
    bool directTile_ = false;
    BoxBlurPassFn pass_ = nullptr;
    BoxChainStepFn chainStep_ = nullptr;
    LoadLine8Fn loadLine_ = nullptr;
    StoreLine8Fn storeLine_ = nullptr;
    std::vector<uint8_t> started_;
    int tc0_ = 0, tc1_ = 0, tr0_ = 0, tr1_ = 0, rows_ = 0, N_ = 0;
    int lead_ = 1, lag_ = 2;
    LineRing ringA_, ringB_, tileInput_;
    bool direct_ = false;
    bool chained_ = false;
    float* chainRings_ = nullptr;
    std::vector<DataChannel::TileReadOnly> pinned_;
    std::vector<const float*> rowTiles_;
    std::vector<ColumnState> columns_;
    int tc_ = 0, xa_ = 0, xb_ = 0, lanes_ = 0, outY0_ = 0;
};

} // namespace

namespace {

bool acceptable(const BlurDirectionArgs& args)
{
    if (!args.input || !args.output || !args.workspace)
        return false;
    const ChannelType in = args.input->type(), out = args.output->type();
    const bool integer = in != ChannelF32 || out != ChannelF32;
    if (integer && !args.workspace->samples())
        return false;
    return !args.weight || (args.weight->type() == in && args.weight->size() == args.input->size());
}

// The first direction a tile row at a time across its columns; each band of the intermediate
// the second direction's column as soon as it is complete.
template <typename In, typename Out>
bool inBands(const BlurDirectionArgs& first, const BlurDirectionArgs& second, bool& ran)
{
    BlurDirection<In, float> d1(first);
    ran = d1.beginRows();
    if (!ran)
        return false;
    BlurDirection<float, Out> d2(second);
    ProgressData* progress = first.progress;
    if (progress)
        progress->NextStage(1.0);
    ProgressData::SubStageGuard guard(progress);
    if (progress)
        progress->SetStepCount(d1.stepCount() + d2.stepCount());
    if ((progress && progress->IsCanceled()) || !d2.fits())
        return false;
    const int rows = second.work.width();  // the intermediate's columns are the first direction's rows
    DataChannel& intermediate = *first.output;
    // A band the second direction has taken is dropped: its tiles' memory comes back, still in the
    // cache, for the next band's.
    auto band = [&](int tc) {
        if (!d2.runColumn(tc))
            return false;
        const float zero = 0.0f;
        intermediate.fillRect(IRect(tc << TileShift, 0, std::min((tc + 1) << TileShift, rows), second.work.bottom),
                              &zero);
        return true;
    };
    int tc = d2.firstColumn();
    for (int t = 0; t < d1.rowSteps(); ++t) {
        if (!d1.rowsStep(t))
            return false;
        const int done = d1.rowsDone(t);
        for (; tc < d2.endColumn() && std::min((tc + 1) << TileShift, rows) <= done; ++tc)
            if (!band(tc))
                return false;
    }
    for (; tc < d2.endColumn(); ++tc)
        if (!band(tc))
            return false;
    return true;
}

template <typename In>
bool inBandsTo(const BlurDirectionArgs& first, const BlurDirectionArgs& second, bool& ran)
{
    switch (second.output->type()) {
    case ChannelU8:
        return inBands<In, uint8_t>(first, second, ran);
    case ChannelU16:
        return inBands<In, uint16_t>(first, second, ran);
    case ChannelF32:
        return inBands<In, float>(first, second, ran);
    default:
        return false;
    }
}

} // namespace

long long bandedBlurMinBytes() { return bandedMinBytes.load(std::memory_order_relaxed); }

void setBandedBlurMinBytes(long long bytes)
{
    bandedMinBytes.store(bytes < 0 ? kBandedBytes : bytes, std::memory_order_relaxed);
}

bool boxBlurInBands(const BlurDirectionArgs& first, const BlurDirectionArgs& second, bool& ran)
{
    ran = false;
    if (!acceptable(first) || !acceptable(second) || first.output->type() != ChannelF32 ||
        second.input != first.output || second.work != first.output->rect() || !boxPassChaining())
        return false;
    if ((long long)first.output->width() * first.output->height() * (long long)sizeof(float) < bandedBlurMinBytes())
        return false;
    switch (first.input->type()) {
    case ChannelU8:
        return inBandsTo<uint8_t>(first, second, ran);
    case ChannelU16:
        return inBandsTo<uint16_t>(first, second, ran);
    case ChannelF32:
        return inBandsTo<float>(first, second, ran);
    default:
        return false;
    }
}

bool boxBlurAxisPass(const BlurDirectionArgs& args)
{
    if (!acceptable(args))
        return false;
    const ChannelType in = args.input->type(), out = args.output->type();
    if (in == ChannelU8 && out == ChannelF32)
        return BlurDirection<uint8_t, float>(args).run();
    if (in == ChannelU16 && out == ChannelF32)
        return BlurDirection<uint16_t, float>(args).run();
    if (in == ChannelF32 && out == ChannelU8)
        return BlurDirection<float, uint8_t>(args).run();
    if (in == ChannelF32 && out == ChannelU16)
        return BlurDirection<float, uint16_t>(args).run();
    if (in == ChannelF32 && out == ChannelF32)
        return BlurDirection<float, float>(args).run();
    return false;
}

} // namespace DataStorage
} // namespace Orvex
