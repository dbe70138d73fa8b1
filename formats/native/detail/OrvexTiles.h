#pragma once
// Pixel payloads of the native format. Apart from constant channels (one stored value) all
// pixels lie in 64 x 64 tiles kept once per file in the tile tables at the root; channel blocks
// hold tile ids (unsigned base-128, lowest group first). Identical tiles of different channels,
// layers and documents are stored once and come back shared.
//
// TileStore (reading, one per load): the tile records of every tile table in root-directory
// order; a tile id is decoded once, later uses share the tile. TileWriter (writing, one per
// save): tiles queued by identity as channels are written, stored in runs of one codec kind at
// the end of the file.
//
// Refusals: "Damaged file!" (a type below -4, a channel set of 0 or more than 30 channels, fewer
// channel blocks than channels, channels of different sizes, a table of tile ids longer than its
// block), "Read error!" (a tile id beyond the tables, a tile that decodes short),
// "Read beyond of file!", "Canceled by user". Nothing is allocated before the block has shown
// that it can hold what it declares.

#include "formats/framework/FormatProgress.h"
#include "formats/native/OrvexFileStruct.h"
#include "storage/PixelPlane.h"

#include <map>
#include <unordered_map>

namespace Orvex {
namespace Document {
namespace FileFormat {

using DataStorage::DataChannel;
using DataStorage::PixelPlane;

// The codec of a kind (0 raw, 1 deflate, 2 deflate with prediction, 3 lossy) bound to the stream;
// other kinds bind nothing.
void BindCodecByKind(BaseReadWrite& stream, int kind);
// The kind of the codec bound to the stream.
int BoundCodecKind(const BaseReadWrite& stream);

class TileStore
{
public:
    // Lists the tile records of every table (tags 30 and 13) of the root directory.
    TileStore(BlockFileStruct& root, const BlockDirectory& directory, qint64 payloadBase);

    int Count() const { return int(m_records.size()); }
    // Tile `index` of the channel becomes tile `id` of the file.
    void LoadTile(DataChannel& channel, int index, quint64 id);
    // Every tile of a channel, tile i from ids[i], one progress step each.
    void LoadTiles(DataChannel& channel, const std::vector<quint64>& ids, ProgressRange& guard);

private:
    struct TileRecord
    {
        qint64 offset;
        int kind;
    };
    void readTileData(DataChannel& channel, int index, const TileRecord& record);

    BlockFileStruct& m_root;
    std::vector<TileRecord> m_records;
    int m_kind = -1;
    struct Done
    {
        DataChannel::ptr_t channel;  // null until the tile is read
        int index = 0;
    };
    // By id: a channel holding the decoded tile and its index there.
    std::vector<Done> m_done;
    // By id: the index of the tile in the channel being read, -1 when that channel lacks it.
    std::vector<int> m_inChannel;
};

// A channel block, current form (tag 25/26) or first form (2/5).
DataChannel::ptr_t ReadChannelBlock(BlockFileStruct& block, bool currentForm, TileStore& tiles,
                                    ProgressData* progress);
// A plane block; the plane's content is replaced.
void ReadPlaneBlock(BlockFileStruct& block, TileStore& tiles, PixelPlane& plane, ProgressData* progress);

class TileWriter
{
public:
    explicit TileWriter(BaseReadWrite& stream) : m_stream(stream) {}

    // A plane as a container block (uniform channels as one value); 0 for a plane without
    // channels.
    qint64 WritePlane(const PixelPlane& plane);
    // A channel in its tiled form; its new tiles are queued under the bound codec's kind.
    qint64 WriteChannel(const DataChannel& channel);
    // Every queued tile, one tile table per run of one kind, each entered in the root directory.
    // Tiles are coded on the job pool, then written in list order.
    void WriteTileStore(DirectoryWriter& root, ProgressData* progress);
    int QueuedTiles() const { return int(m_list.size()); }

private:
    struct Queued
    {
        DataStorage::TileRef tile;
        int kind;
        bool uniform;
        quint8 value[8];
    };
    static QByteArray encodeTile(const Queued& q);
    qint64 writeTile(const Queued& q, const QByteArray& coded);

    BaseReadWrite& m_stream;
    std::map<const DataStorage::Tile*, quint64> m_map;
    std::vector<Queued> m_list;
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
