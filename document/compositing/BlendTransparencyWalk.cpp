#include "document/compositing/BlendTransparencyWalk.h"

#include "processing/ProcessingRunner.h"
#include "processing/TileAreaWalk.h"
#include "storage/DataChannel.h"

#include <iterator>

namespace Orvex::Document {

using namespace DataStorage;

namespace {

constexpr int MaxPairs = 8;
// The transparency walk hands 16 tiles or more to the job pool when its kernel allows threads.
constexpr int MaxSharedTiles = 15;
// Members of the area compared pairwise for a shared tile; more run the two walks.
constexpr int MaxMembers = 16;

// The tiles a rectangle meets, in tile coordinates.
IRect tilesOf(const IRect& m)
{
    return IRect(m.left >> TileShift, m.top >> TileShift, (m.right + TileMask) >> TileShift,
                 (m.bottom + TileMask) >> TileShift);
}

// No tile met by two members: a tile that two members share would see the transparency of the
// first written before the colour of the second reads it, which may change how the runner
// settles the second (a uniform tile no longer uniform).
bool membersApart(const RectRegion& area)
{
    if (area.size() > size_t(MaxMembers))
        return false;
    for (auto i = area.begin(); i != area.end(); ++i)
        for (auto j = std::next(i); j != area.end(); ++j)
            if (tilesOf(*i).intersects(tilesOf(*j)))
                return false;
    return true;
}

// Whether the transparency walk alone would keep to the calling thread: sharing the walk then
// costs it no threads.
bool transparencyAlone(BaseDataProcessing& alpha, const RectRegion& area)
{
    int tiles = 0;
    for (const IRect& m : area) {
        const IRect t = tilesOf(m);
        tiles += t.width() * t.height();
        if (tiles > MaxSharedTiles)
            return !alpha.processesTilesApart() && !alpha.copyForThread();
    }
    return true;
}

void colourWalk(const BlendTransparencyWalk& w, const RectRegion& area)
{
    runProcessing5Channels(w.colour, area, w.n, w.dst, w.x1, {w.a1, IPoint(0, 0)}, w.x2, w.layerOffset,
                           {w.a2, w.alphaOffset});
}

void transparencyWalk(const BlendTransparencyWalk& w, const RectRegion& area)
{
    ProcessingTarget t;
    t.channel = w.alphaDst;
    t.area = area;
    runProcessing3(w.alpha, t, {w.a1, IPoint(0, 0)}, {w.a2, w.alphaOffset});
}

// Both walks over one piece of the area, colour channel by channel (where the shared walk does
// not take a tile, the colour walk would not share it either), then transparency.
void twoWalks(const BlendTransparencyWalk& w, const RectRegion& piece)
{
    ProcessingTarget t;
    t.area = piece;
    for (int i = 0; i < w.n; ++i) {
        t.channel = w.dst[i];
        runProcessing5(w.colour, t, {w.x1[i], IPoint(0, 0)}, {w.a1, IPoint(0, 0)}, {w.x2[i], w.layerOffset},
                       {w.a2, w.alphaOffset});
    }
    transparencyWalk(w, piece);
}

bool typesFit(const BlendTransparencyWalk& w)
{
    const int colour[5] = {w.dst[0]->type(), w.x1[0]->type(), w.a1->type(), w.x2[0]->type(), w.a2->type()};
    for (int k = 0; k < 5; ++k)
        if (colour[k] != w.colour.argumentType(k))
            return false;  // the runners report it
    const int alpha[3] = {w.alphaDst->type(), w.a1->type(), w.a2->type()};
    for (int k = 0; k < 3; ++k)
        if (alpha[k] != w.alpha.argumentType(k))
            return false;
    for (int i = 0; i < w.n; ++i)
        if (w.dst[i]->type() != colour[0] || w.x1[i]->type() != colour[1] || w.x2[i]->type() != colour[3])
            return false;
    return true;
}

// Whether the pairs and the transparency may share one walk with the bytes of two.
bool fits(const BlendTransparencyWalk& w, const RectRegion& area)
{
    if (w.n < 1 || w.n > MaxPairs || !w.colour.handlesChannels() || !w.a1 || !w.a2 || !w.alphaDst)
        return false;
    if (!onTileGrid(w.layerOffset) || !onTileGrid(w.alphaOffset) || !membersApart(area) || !transparencyAlone(w.alpha, area))
        return false;
    for (int i = 0; i < w.n; ++i)
        if (!w.dst[i] || !w.x1[i] || !w.x2[i])
            return false;
    if (!typesFit(w))
        return false;
    const DataChannel* const alphaDst = w.alphaDst;
    if (alphaDst == w.a2 || alphaDst->size() != w.dst[0]->size())
        return false;
    for (int i = 0; i < w.n; ++i) {
        if (w.dst[i]->size() != w.dst[0]->size() || w.x1[i]->size() != w.x1[0]->size() ||
            w.x2[i]->size() != w.x2[0]->size())
            return false;
        if (w.dst[i] == w.a1 || w.dst[i] == w.a2 || w.dst[i] == alphaDst)
            return false;
        // The transparency destination is read by the colour pairs only as a1, element by element.
        if (w.x1[i] == alphaDst || w.x2[i] == alphaDst)
            return false;
        for (int j = 0; j < w.n; ++j)
            if (j != i && (w.dst[i] == w.dst[j] || w.dst[i] == w.x1[j] || w.dst[i] == w.x2[j]))
                return false;
    }
    return true;
}

class SharedWalk
{
public:
    explicit SharedWalk(const BlendTransparencyWalk& w) : w_(w) {}

    void execute(const RectRegion& area);

private:
    bool sharedTile(int tx, int ty);

    const BlendTransparencyWalk& w_;
};

void SharedWalk::execute(const RectRegion& area)
{
    const IRect inner = w_.dst[0]->rect()
                            .intersected(w_.x1[0]->rect())
                            .intersected(w_.a1->rect())
                            .intersected(placedAt(*w_.x2[0], w_.layerOffset))
                            .intersected(placedAt(*w_.a2, w_.alphaOffset))
                            .intersected(w_.alphaDst->rect());
    // Each tile belongs to one member; its elements are read by the colour kernels and then
    // written by the transparency kernel before the next tile, and no tile reads another's
    // transparency, so the tiles may take the transparency one by one.
    walkAreaTiles(
        area, inner, [this](int tx, int ty) { return sharedTile(tx, ty); },
        [this](const IRect& piece) { twoWalks(w_, RectRegion(piece)); });
}

// The whole tile (tx, ty) of every pair and of the transparency; false (nothing written) when a
// pair's classify asks for anything but element-wise work.
bool SharedWalk::sharedTile(int tx, int ty)
{
    auto uniformOf = [](const TileReadOnly& c) -> const void* {
        return c.tile()->checkUniform() != Tile::NotUniform ? c.data() : nullptr;
    };
    // The two transparencies, then each pair's backdrop and layer tile.
    CursorArray<TileReadOnly, 2 + 2 * MaxPairs> readCursors;
    TileReadOnly* const reads = readCursors.add(2 + 2 * w_.n);
    pinPairSources(tx, ty, w_.n, reads, w_.a1, IPoint(0, 0), w_.a2, w_.alphaOffset, w_.x1, w_.x2, w_.layerOffset);
    const TileReadOnly& a = reads[0];
    const TileReadOnly& b = reads[1];
    const void* ua = uniformOf(a);
    const void* ub = uniformOf(b);
    const bool always = w_.colour.classifiesEveryTile() || ua || ub;
    const void* p1[MaxPairs];
    const void* p3[MaxPairs];
    for (int i = 0; i < w_.n; ++i) {
        const TileReadOnly& c1 = reads[2 + 2 * i];
        const TileReadOnly& c3 = reads[3 + 2 * i];
        const void* u1 = uniformOf(c1);
        const void* u3 = uniformOf(c3);
        if ((always || u1 || u3) && w_.colour.classify(u1, ua, u3, ub) != 0)
            return false;
        p1[i] = c1.data();
        p3[i] = c3.data();
    }
    const int t = ty * w_.dst[0]->sizeInTiles().width + tx;
    const ISize size(TileElements, 1);
    // A transparency block settled without element-wise work (a source or one value) goes through
    // its own walk after the colour.
    const bool alphaWalk = (w_.alpha.classifiesEveryTile() || ua || ub) && w_.alpha.classify(ua, ub) != 0;
    // Where the colour kernel computes the transparency kernel's union on its way, it writes it
    // too. A backdrop transparency written in place stays pinned in a: its old tile (or its lanes
    // not yet written) is the source.
    float unionOpacity = 0.0f;
    TileReadWrite alphaOut;
    if (!alphaWalk && w_.alpha.unionForm(&unionOpacity))
        alphaOut = TileReadWrite(w_.alphaDst, t, 0, true);
    bool united = false;
    {
        // Every element of each destination tile is written from the pinned sources.
        CursorArray<TileReadWrite, MaxPairs> out;
        out.add(w_.n);
        void* d[MaxPairs];
        for (int i = 0; i < w_.n; ++i) {
            out[i] = TileReadWrite(w_.dst[i], t, 0, true);
            d[i] = out[i].data();
        }
        united = alphaOut.data() && w_.colour.processChannelsWithUnion(w_.n, d, p1, a.data(), p3, b.data(), &size, t,
                                                                       alphaOut.data(), unionOpacity);
        if (!united)
            w_.colour.processChannels(w_.n, d, p1, a.data(), p3, b.data(), &size, t);
    }
    if (united) {
        w_.alpha.unionWritten();
        return true;
    }
    // The transparency after every colour channel of the tile has read a1.
    if (alphaWalk) {
        transparencyWalk(w_, RectRegion(IRect(tx * TileSide, ty * TileSide, tx * TileSide + TileSide,
                                              ty * TileSide + TileSide)));
        return true;
    }
    if (!alphaOut.data())
        alphaOut = TileReadWrite(w_.alphaDst, t, 0, true);
    w_.alpha.process(alphaOut.data(), a.data(), b.data(), &size, t);
    return true;
}

} // namespace

void runBlendAndTransparency(const BlendTransparencyWalk& w, const RectRegion& area)
{
    if (area.isEmpty())
        return;
    if (fits(w, area))
        SharedWalk(w).execute(area);
    else
        runBlendThenTransparency(w, area);
}

void runBlendThenTransparency(const BlendTransparencyWalk& w, const RectRegion& area)
{
    if (w.n > 0)
        colourWalk(w, area);
    if (w.alphaDst)
        transparencyWalk(w, area);
}

} // namespace Orvex::Document
