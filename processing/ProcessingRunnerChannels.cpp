// runProcessing5Channels: the tile walk of runProcessing5 shared by several channel pairs, so
// that the sources they share are pinned and tested for uniformity once per tile, not per channel.

#include "processing/ProcessingRunner.h"
#include "processing/TileAreaWalk.h"

#include "storage/DataChannel.h"

#include <algorithm>

namespace Orvex::DataStorage {

namespace {

constexpr int MaxPairs = 8;

void eachChannel(BaseDataProcessing& kernel, const RectRegion& area, int n, DataChannel* const* dst,
                 const DataChannel* const* s1, const ProcessingSource& s2, const DataChannel* const* s3,
                 IPoint s3Offset, const ProcessingSource& s4)
{
    for (int i = 0; i < n; ++i) {
        ProcessingTarget t;
        t.channel = dst[i];
        t.area = area;
        runProcessing5(kernel, t, {s1[i], IPoint(0, 0)}, s2, {s3[i], s3Offset}, s4);
    }
}

class ChannelsRun
{
public:
    ChannelsRun(BaseDataProcessing& kernel, int n, DataChannel* const* dst, const DataChannel* const* s1,
                const ProcessingSource& s2, const DataChannel* const* s3, IPoint s3Offset, const ProcessingSource& s4)
        : kernel_(kernel), n_(n), dst_(dst), s1_(s1), s2_(s2), s3_(s3), s3Offset_(s3Offset), s4_(s4)
    {
    }

    // False when the pairs cannot share a walk (the caller runs them one by one).
    bool fits() const;
    void execute(const RectRegion& area);

private:
    void perChannel(const RectRegion& area) const;
    bool sharedTile(int tx, int ty);

    BaseDataProcessing& kernel_;
    const int n_;
    DataChannel* const* dst_;
    const DataChannel* const* s1_;
    const ProcessingSource& s2_;
    const DataChannel* const* s3_;
    const IPoint s3Offset_;
    const ProcessingSource& s4_;
    IRect inner_;
};

bool ChannelsRun::fits() const
{
    if (n_ < 2 || n_ > MaxPairs || !kernel_.handlesChannels() || !s2_.channel || !s4_.channel)
        return false;
    if (!onTileGrid(s2_.offset) || !onTileGrid(s3Offset_) || !onTileGrid(s4_.offset))
        return false;
    const int types[5] = {dst_[0]->type(), s1_[0]->type(), s2_.channel->type(), s3_[0]->type(), s4_.channel->type()};
    for (int k = 0; k < 5; ++k)
        if (types[k] != kernel_.argumentType(k))
            return false;  // the per-channel runs report it
    for (int i = 0; i < n_; ++i) {
        if (!dst_[i] || !s1_[i] || !s3_[i] || dst_[i]->type() != types[0] || s1_[i]->type() != types[1] ||
            s3_[i]->type() != types[3] || dst_[i]->size() != dst_[0]->size() || s1_[i]->size() != s1_[0]->size() ||
            s3_[i]->size() != s3_[0]->size())
            return false;
        if (dst_[i] == s2_.channel || dst_[i] == s4_.channel)
            return false;
        // A destination read by another pair would see that pair's tiles in a different order.
        for (int j = 0; j < n_; ++j)
            if (j != i && (dst_[i] == dst_[j] || dst_[i] == s1_[j] || dst_[i] == s3_[j]))
                return false;
    }
    return true;
}

void ChannelsRun::perChannel(const RectRegion& area) const
{
    eachChannel(kernel_, area, n_, dst_, s1_, s2_, s3_, s3Offset_, s4_);
}

void ChannelsRun::execute(const RectRegion& area)
{
    inner_ = dst_[0]->rect()
                 .intersected(s1_[0]->rect())
                 .intersected(placedAt(*s2_.channel, s2_.offset))
                 .intersected(placedAt(*s3_[0], s3Offset_))
                 .intersected(placedAt(*s4_.channel, s4_.offset));
    walkAreaTiles(
        area, inner_, [this](int tx, int ty) { return sharedTile(tx, ty); },
        [this](const IRect& piece) { perChannel(RectRegion(piece)); });
}

// The whole tile (tx, ty) of every pair; false (nothing written) when a pair's classify asks for
// anything but element-wise work.
bool ChannelsRun::sharedTile(int tx, int ty)
{
    auto uniformOf = [](const TileReadOnly& c) -> const void* {
        return c.tile()->checkUniform() != Tile::NotUniform ? c.data() : nullptr;
    };
    CursorArray<TileReadOnly, 2 + 2 * MaxPairs> readCursors;
    TileReadOnly* const reads = readCursors.add(2 + 2 * n_);
    pinPairSources(tx, ty, n_, reads, s2_.channel, s2_.offset, s4_.channel, s4_.offset, s1_, s3_, s3Offset_);
    const TileReadOnly& a = reads[0];
    const TileReadOnly& b = reads[1];
    const void* ua = uniformOf(a);
    const void* ub = uniformOf(b);
    const bool always = kernel_.classifiesEveryTile() || ua || ub;
    const void* p1[MaxPairs];
    const void* p3[MaxPairs];
    for (int i = 0; i < n_; ++i) {
        const TileReadOnly& c1 = reads[2 + 2 * i];
        const TileReadOnly& c3 = reads[3 + 2 * i];
        const void* u1 = uniformOf(c1);
        const void* u3 = uniformOf(c3);
        // A case that classify leaves for process is the same for every pair (only the shared
        // sources differ from the first pair's); anything else goes tile by tile per channel.
        if ((always || u1 || u3) && kernel_.classify(u1, ua, u3, ub) != 0)
            return false;
        p1[i] = c1.data();
        p3[i] = c3.data();
    }
    CursorArray<TileReadWrite, MaxPairs> out;
    out.add(n_);
    void* d[MaxPairs];
    const int t = ty * dst_[0]->sizeInTiles().width + tx;
    // Every element of each destination tile is written from the sources, which the cursors above
    // hold (a destination that is its own backdrop keeps its shared tile pinned in c1): a shared
    // destination tile is replaced by a new one, not copied first.
    for (int i = 0; i < n_; ++i) {
        out[i] = TileReadWrite(dst_[i], t, 0, true);
        d[i] = out[i].data();
    }
    const ISize size(TileElements, 1);
    kernel_.processChannels(n_, d, p1, a.data(), p3, b.data(), &size, t);
    return true;
}

} // namespace

void runProcessing5Channels(BaseDataProcessing& kernel, const RectRegion& area, int n, DataChannel* const* dst,
                            const DataChannel* const* s1, const ProcessingSource& s2, const DataChannel* const* s3,
                            IPoint s3Offset, const ProcessingSource& s4)
{
    if (n <= 0 || area.isEmpty())
        return;
    ChannelsRun run(kernel, n, dst, s1, s2, s3, s3Offset, s4);
    if (run.fits())
        run.execute(area);
    else
        eachChannel(kernel, area, n, dst, s1, s2, s3, s3Offset, s4);
}

} // namespace Orvex::DataStorage
