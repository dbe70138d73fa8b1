// Tile tables, channel and plane blocks of the native format: reading with shared tiles and
// writing with tiles de-duplicated by identity.
#include "formats/native/detail/OrvexTiles.h"

#include "formats/framework/FileFormatBase.h"
#include "formats/framework/FileFormatError.h"
#include "formats/native/detail/OrvexLossyCodec.h"
#include "formats/native/detail/OrvexZipCodec.h"
#include "storage/ChannelType.h"
#include "foundation/JobsPool.h"

#include <QBuffer>

#include <cstring>
#include <shared_mutex>

namespace Orvex {
namespace Document {
namespace FileFormat {

using namespace DataStorage;

namespace {

constexpr int TileElements = 4096;
constexpr quint8 ConstantMark = 77;  // 'M'
// A constant channel costs no pixels, only its table of tile references: bounded here.
constexpr qint64 MaxConstantTiles = qint64(1) << 22;

int elementSizeOf(int type)
{
    return type < 0 ? 1 << (-type - 1) : type;
}

qint64 tilesOf(quint32 width, quint32 height)
{
    return qint64((quint64(width) + 63) / 64) * qint64((quint64(height) + 63) / 64);
}

// One element of a negative type read by its scalar read, stored in host order.
void readElement(BaseReadWrite& s, int type, void* out)
{
    switch (type) {
    case -1: { quint8 v = s.ReadU8(); memcpy(out, &v, 1); break; }
    case -2: { quint16 v = s.ReadU16(); memcpy(out, &v, 2); break; }
    case -3: { float v = s.ReadFloat(); memcpy(out, &v, 4); break; }
    case -4: { double v = s.ReadDouble(); memcpy(out, &v, 8); break; }
    default: {
        const int e = type;
        if (s.ReadBytes(out, e) != e)
            ThrowFileFormatError("Read error!");
    }
    }
}

quint64 readTileId(BaseReadWrite& s)
{
    quint64 id = 0;
    for (int shift = 0;; shift += 7) {
        const quint8 b = s.ReadU8();
        if (shift > 56)
            ThrowFileFormatError("Damaged file!");
        id |= quint64(b & 0x7F) << shift;
        if (!(b & 0x80))
            return id;
    }
}

qint64 writeTileId(BaseReadWrite& s, quint64 id)
{
    quint8 bytes[10];
    int n = 0;
    do {
        quint8 b = quint8(id & 0x7F);
        id >>= 7;
        if (id)
            b |= 0x80;
        bytes[n++] = b;
    } while (id);
    return s.WriteBytes(bytes, n);
}

}  // namespace

void BindCodecByKind(BaseReadWrite& stream, int kind)
{
    switch (kind) {
    case 0: stream.SetCodec(std::make_shared<Codecs::BaseCodec>(&stream)); break;
    case 1: stream.SetCodec(std::make_shared<Codecs::OrvexZipCodec>(&stream)); break;
    case 2: stream.SetCodec(std::make_shared<Codecs::OrvexZipPredCodec>(&stream)); break;
    case 3: stream.SetCodec(std::make_shared<Codecs::OrvexLossyCodec>(&stream)); break;
    default: break;
    }
}

int BoundCodecKind(const BaseReadWrite& stream)
{
    const Codecs::BaseCodec* c = stream.GetCodec().get();
    if (dynamic_cast<const Codecs::OrvexZipPredCodec*>(c))
        return 2;
    if (dynamic_cast<const Codecs::OrvexLossyCodec*>(c))
        return 3;
    if (dynamic_cast<const Codecs::OrvexZipCodec*>(c))
        return 1;
    return 0;
}

// ---- Reading

namespace {

// Bytes of the root block read in large pieces: tile records are small and mostly follow one
// another, and a seek and read each would cost more than the data.
class RecordWindow
{
public:
    explicit RecordWindow(BlockFileStruct& root) : m_root(root) {}

    // n bytes at a root offset; beyond message when they pass the end of the root.
    const char* at(qint64 offset, qint64 n, const char* beyond)
    {
        if (offset < 0 || n < 0 || offset + n > m_root.GetSize())
            ThrowFileFormatError(beyond);
        if (offset < m_start || offset + n > m_start + qint64(m_bytes.size())) {
            const qint64 want = std::min(std::max(n, kPiece), m_root.GetSize() - offset);
            if (!m_root.SetPos(offset))
                ThrowFileFormatError("Read beyond of file!");
            m_bytes.resize(size_t(want));
            if (m_root.ReadBytes(m_bytes.data(), want) != want)
                ThrowFileFormatError("Read error!");
            m_start = offset;
        }
        return m_bytes.data() + (offset - m_start);
    }
    quint16 u16(qint64 offset)
    {
        const char* p = at(offset, 2, "Read beyond of file!");
        return quint16(quint8(p[0]) | (quint8(p[1]) << 8));
    }

private:
    static constexpr qint64 kPiece = 4 << 20;
    BlockFileStruct& m_root;
    std::vector<char> m_bytes;
    qint64 m_start = 0;
};

// The samples of one tile of a negative type decoded by the stream's codec; returns their count.
qint64 decodeTile(BaseReadWrite& s, int type, uint8_t* data)
{
    switch (type) {
    case -1: return s.DecodeBytes(data, TileElements);
    case -2: return s.DecodeU16s(reinterpret_cast<quint16*>(data), TileElements);
    case -3: return s.DecodeFloats(reinterpret_cast<float*>(data), TileElements);
    default: return s.DecodeDoubles(reinterpret_cast<double*>(data), TileElements);
    }
}

// Tiles are written whole, without first copying what they held; one left short is cleared so
// that nothing reads its unwritten bytes while the failed load unwinds.
[[noreturn]] void throwLeavingTileCleared(TileReadWrite& cursor, int elementSize)
{
    std::memset(cursor.data(), 0, size_t(TileElements) * size_t(elementSize));
    ThrowFileFormatError("Read error!");
}

}  // namespace

TileStore::TileStore(BlockFileStruct& root, const BlockDirectory& directory, qint64 payloadBase) : m_root(root)
{
    for (const BlockDirectoryEntry& e : directory) {
        if ((e.tag != OrvexTag::TileTable && e.tag != OrvexTag::TileTableV1) || e.length == 0)
            continue;
        std::unique_ptr<BlockFileStruct> table = root.Open(e, payloadBase);
        const int kind = e.tag == OrvexTag::TileTable ? table->ReadU8() : 2;
        const qint64 start = table->Start(), end = start + table->GetSize();
        RecordWindow window(root);
        for (qint64 pos = table->GetPos() + start; pos < end;) {
            m_records.push_back({pos, kind});
            if (pos + 2 > end)
                ThrowFileFormatError("Read beyond of file!");
            pos += 2 + window.u16(pos);
        }
    }
    m_done.resize(m_records.size());
    m_inChannel.assign(m_records.size(), -1);
}

void TileStore::LoadTile(DataChannel& channel, int index, quint64 id)
{
    if (id >= m_records.size())
        ThrowFileFormatError("Read error!");
    const Done& done = m_done[size_t(id)];
    if (done.channel) {
        if (done.channel->elementSize() != channel.elementSize())
            ThrowFileFormatError("Damaged file!");
        channel.shareTile(index, *done.channel, done.index);
        return;
    }
    const TileRecord& record = m_records[size_t(id)];
    if (record.kind != m_kind) {
        m_kind = record.kind;
        BindCodecByKind(m_root, record.kind);
    }
    readTileData(channel, index, record);
    m_done[size_t(id)] = Done{DataChannel::ptr_t(&channel), index};
}

void TileStore::readTileData(DataChannel& channel, int index, const TileRecord& record)
{
    if (!m_root.SetPos(record.offset))
        ThrowFileFormatError("Read beyond of file!");
    const quint16 n = m_root.ReadU16();
    const int type = channel.type();
    const int e = channel.elementSize();
    if (n == e) {
        quint8 value[256];
        readElement(m_root, type, value);
        channel.fillTile(index, value);
        return;
    }
    if (type >= 0)
        return;  // non-uniform tiles of user types are not decoded
    TileReadWrite cursor(&channel, index, 1);
    if (decodeTile(m_root, type, cursor.data()) < TileElements)
        ThrowFileFormatError("Read error!");
    cursor.commit();
}

namespace {

// Coded tiles of one channel gathered for decoding on the job pool: their bytes copied into an
// arena (at most 64 KiB each), decoded each with a codec of its own.
struct DecodeBatch
{
    struct Pending
    {
        int index;
        int kind;
        size_t offset;  // in the arena
        quint16 length;
    };
    std::vector<Pending> pending;
    std::vector<char> arena;
    int running = -1;  // the pool's batch while it decodes

    void add(int index, int kind, const char* bytes, quint16 n)
    {
        const size_t offset = arena.size();
        arena.resize(offset + n);
        if (n)  // an empty tile leaves the arena without storage (null data)
            std::memcpy(arena.data() + offset, bytes, n);
        pending.push_back({index, kind, offset, n});
    }
    void decode(DataChannel& channel, unsigned a, unsigned b) const;
    // Waits until the pool has decoded it (rethrowing what a decode threw) and empties it.
    void finish()
    {
        if (running >= 0) {
            const int batch = running;
            running = -1;
            JobsPool::instance().waitBatch(batch);
        }
        pending.clear();
        arena.clear();
    }
};

void DecodeBatch::decode(DataChannel& channel, unsigned a, unsigned b) const
{
    const int type = channel.type();
    const int e = channel.elementSize();
    // One memory stream per chunk, its codec rebound only when the kind changes.
    QBuffer buffer;
    BaseReadWrite memory(&buffer, BaseReadWrite::LittleEndianMark);
    int boundKind = -1;
    for (unsigned k = a; k < b; ++k) {
        const Pending& p = pending[k];
        if ((p.kind == 1 || p.kind == 2) && Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
            // Straight from the arena into the tile, with this thread's inflate state.
            TileReadWrite cursor(&channel, p.index, 0, true);
            const qint64 want = qint64(TileElements) * e;
            if (Codecs::InflateTile(arena.data() + p.offset, p.length, cursor.data(), want, p.kind == 2) < want)
                throwLeavingTileCleared(cursor, e);
            cursor.commit();
            continue;
        }
        const QByteArray bytes = QByteArray::fromRawData(arena.data() + p.offset, p.length);
        buffer.close();
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        if (p.kind != boundKind) {
            BindCodecByKind(memory, p.kind);
            boundKind = p.kind;
        }
        TileReadWrite cursor(&channel, p.index, 0, true);
        if (decodeTile(memory, type, cursor.data()) < TileElements)
            throwLeavingTileCleared(cursor, e);
        cursor.commit();
    }
}

}  // namespace

void TileStore::LoadTiles(DataChannel& channel, const std::vector<quint64>& ids, ProgressRange& guard)
{
    const int type = channel.type();
    const int e = channel.elementSize();
    // Records are read in order on this thread into one batch while the pool decodes the other.
    constexpr size_t kBatch = 512;
    constexpr unsigned kTilesPerChunk = 16;
    struct Batches
    {
        DecodeBatch slot[2];
        ~Batches()
        {
            // Unwinding: what the pool still decodes refers to these arenas.
            for (DecodeBatch& b : slot) {
                try {
                    b.finish();
                } catch (...) {
                }
            }
        }
    } batches;
    int filling = 0;
    const auto submit = [&] {
        DecodeBatch& b = batches.slot[filling];
        if (b.pending.empty())
            return;
        batches.slot[filling ^ 1].finish();  // one batch decodes while the next is read
        b.running = JobsPool::instance().submitBatch(
            [&b, &channel](uint64_t from, uint64_t to) { b.decode(channel, unsigned(from), unsigned(to)); }, 0,
            b.pending.size(), kTilesPerChunk);
        filling ^= 1;
    };
    std::vector<std::pair<int, int>> copies;  // (index, index of the same id in this channel)
    std::vector<quint64> firstInChannel;      // ids this channel reads itself
    // The marks of this channel are cleared however it ends, so that a later channel never sees them.
    struct ClearMarks
    {
        std::vector<int>& marks;
        const std::vector<quint64>& ids;
        ~ClearMarks()
        {
            for (const quint64 id : ids)
                marks[size_t(id)] = -1;
        }
    } clearMarks{m_inChannel, firstInChannel};
    RecordWindow window(m_root);
    for (size_t i = 0; i < ids.size(); ++i) {
        const quint64 id = ids[i];
        const int index = int(i);
        if (id >= m_records.size())
            ThrowFileFormatError("Read error!");
        if (m_done[size_t(id)].channel) {
            LoadTile(channel, index, id);
        } else if (const int same = m_inChannel[size_t(id)]; same >= 0) {
            copies.emplace_back(index, same);
        } else {
            const TileRecord& record = m_records[size_t(id)];
            const quint16 n = window.u16(record.offset);
            m_inChannel[size_t(id)] = index;
            firstInChannel.push_back(id);
            if (n == e || type >= 0) {
                readTileData(channel, index, record);
            } else if (record.kind == 0 && n == TileElements * e && (e == 1 || Q_BYTE_ORDER == Q_LITTLE_ENDIAN)) {
                // Raw little-endian samples: straight from the file into the tile.
                TileReadWrite cursor(&channel, index, 0, true);
                std::memcpy(cursor.data(), window.at(record.offset + 2, n, "Read error!"), n);
                cursor.commit();
            } else {
                DecodeBatch& b = batches.slot[filling];
                b.add(index, record.kind, window.at(record.offset + 2, n, "Read error!"), n);
                if (b.pending.size() == kBatch)
                    submit();
            }
        }
        ThrowIfCanceled(guard);
    }
    submit();
    batches.slot[0].finish();
    batches.slot[1].finish();
    for (const auto& [index, from] : copies)
        channel.shareTile(index, channel, from);
    const DataChannel::ptr_t holder(&channel);
    for (const quint64 id : firstInChannel)
        m_done[size_t(id)] = Done{holder, m_inChannel[size_t(id)]};
}

DataChannel::ptr_t ReadChannelBlock(BlockFileStruct& block, bool currentForm, TileStore& tiles, ProgressData* progress)
{
    if (!block.SetPos(0))
        ThrowFileFormatError("Read beyond of file!");
    const quint32 width = block.ReadU32();
    const quint32 height = block.ReadU32();
    const int type = qint8(block.ReadU8());
    if (type < -4 || type == 0 || width > quint32(DataChannel::MaxSide) || height > quint32(DataChannel::MaxSide))
        ThrowFileFormatError("Damaged file!");
    const int e = elementSizeOf(type);
    const bool constant = currentForm ? block.ReadU8() == ConstantMark : block.GetSize() == 9 + e;
    const qint64 count = tilesOf(width, height);
    // Every tile id takes at least one byte; a constant channel only a bounded table.
    if (constant ? count > MaxConstantTiles : count > block.Remaining())
        ThrowFileFormatError("Damaged file!");

    DataChannel::ptr_t channel(new DataChannel(ISize(int(width), int(height)), type));
    ProgressRange guard;
    if (constant) {
        BeginProgressRange(guard, progress, 1);
        quint8 value[256];
        readElement(block, type, value);
        channel->fillRect(channel->rect(), value);
        ThrowIfCanceled(guard);
        return channel;
    }
    std::vector<quint64> ids(static_cast<size_t>(count));
    for (quint64& id : ids)
        id = readTileId(block);
    BeginProgressRange(guard, progress, int(std::min<qint64>(count, 1 << 30)));
    tiles.LoadTiles(*channel, ids, guard);
    return channel;
}

void ReadPlaneBlock(BlockFileStruct& block, TileStore& tiles, PixelPlane& plane, ProgressData* progress)
{
    const BlockDirectory directory = ReadBlockDirectory(block);
    if (!block.SetPos(0))
        ThrowFileFormatError("Read beyond of file!");
    const quint32 set = block.ReadU32() & 0x7FFFFFFFu;
    const int bits = __builtin_popcount(set);
    if (set == 0 || bits > 30)
        ThrowFileFormatError("Damaged file!");
    PixelPlane result;
    if (directory.empty()) {
        const int type = qint8(block.ReadU8());
        if (type < -4 || type == 0)
            ThrowFileFormatError("Damaged file!");
        result = PixelPlane(set, ChannelType(type), ISize(0, 0));
        plane.swap(result);
        return;
    }
    const qint64 base = block.GetPos();
    ProgressRange guard;
    BeginProgressRange(guard, progress, bits);
    size_t cursor = 0;
    for (int j = 0; j <= 30; ++j) {
        if (!(set & (1u << j)))
            continue;
        while (cursor < directory.size() && directory[cursor].tag != OrvexTag::Channel &&
               directory[cursor].tag != OrvexTag::ChannelV1)
            ++cursor;
        if (cursor == directory.size())
            ThrowFileFormatError("Damaged file!");
        const BlockDirectoryEntry& e = directory[cursor++];
        std::unique_ptr<BlockFileStruct> sub = block.Open(e, base);
        DataChannel::ptr_t channel = ReadChannelBlock(*sub, e.tag == OrvexTag::Channel, tiles, progress);
        if (result.channelCount() > 0 && channel->size() != result.size())
            ThrowFileFormatError("Damaged file!");
        result.setChannel(ChannelId(j), *channel);
        ThrowIfCanceled(guard);
    }
    plane.swap(result);
}

// ---- Writing

qint64 TileWriter::WritePlane(const PixelPlane& plane)
{
    if (plane.channelCount() == 0)
        return 0;
    const unsigned mask = plane.channelMask(0x7FFFFFFEu);
    qint64 n = m_stream.WriteU32(mask & 0x7FFFFFFFu);
    DirectoryWriter dir;
    if (plane.width() <= 0 || plane.height() <= 0) {
        n += m_stream.WriteU8(quint8(qint8(plane.commonType())));
        return n + dir.Write(m_stream);
    }
    for (int j = 1; j <= 30; ++j) {
        if (!(mask & (1u << j)))
            continue;
        const DataChannel& c = *plane.channel(ChannelId(j));
        quint8 value[256];
        qint64 len = 0;
        if (c.tileCount() > 0 && c.isUniformAll(value)) {
            len += m_stream.WriteU32(quint32(c.width()));
            len += m_stream.WriteU32(quint32(c.height()));
            len += m_stream.WriteU8(quint8(qint8(c.type())));
            len += m_stream.WriteU8(ConstantMark);
            switch (int(c.type())) {
            case -1: len += m_stream.WriteU8(value[0]); break;
            case -2: { quint16 v; memcpy(&v, value, 2); len += m_stream.WriteU16(v); break; }
            case -3: { float v; memcpy(&v, value, 4); len += m_stream.WriteFloat(v); break; }
            case -4: { double v; memcpy(&v, value, 8); len += m_stream.WriteDouble(v); break; }
            default: len += m_stream.WriteBytes(value, c.elementSize()); break;
            }
        } else {
            len = WriteChannel(c);
        }
        dir.Add(OrvexTag::Channel, len);
    }
    return n + dir.Write(m_stream);
}

qint64 TileWriter::WriteChannel(const DataChannel& channel)
{
    const int count = channel.tileCount();
    if (count == 0)
        return 0;
    qint64 n = m_stream.WriteU32(quint32(channel.width()));
    n += m_stream.WriteU32(quint32(channel.height()));
    n += m_stream.WriteU8(quint8(qint8(channel.type())));
    n += m_stream.WriteU8(0);
    const int kind = BoundCodecKind(m_stream);
    for (int i = 0; i < count; ++i) {
        // Uniformity is decided (and the tile canonicalised) before its identity is taken.
        const bool uniform = channel.isTileUniform(i);
        TileRef ref;
        {
            std::shared_lock<DataChannel::RowLock> row(channel.rowLock(i / channel.sizeInTiles().width));
            ref = channel.tileEntry(i);
        }
        auto [it, added] = m_map.emplace(ref.get(), quint64(m_list.size()));
        if (added) {
            Queued q{ref, kind, uniform, {}};
            if (uniform && channel.elementSize() <= 8)
                channel.tileValue(i, q.value);
            m_list.push_back(std::move(q));
        }
        n += writeTileId(m_stream, it->second);
    }
    return n;
}

QByteArray TileWriter::encodeTile(const Queued& q)
{
    // Coded in memory with a codec of the tile's kind (the same bytes it gives on the file), so
    // tiles are coded in parallel and the file is written in one sequential pass.
    QByteArray bytes;
    Tile* tile = q.tile.get();
    const int es = tile->elementSize();
    if ((q.kind == 1 || q.kind == 2) && (es == 1 || es == 2 || es == 4 || es == 8)
        && Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        // The deflate codecs' bytes without a stream and codec per tile.
        tile->lock(Tile::ReadPin);
        try {
            Codecs::DeflateTile(tile->data(), qint64(TileElements) * es, q.kind == 2, bytes);
        } catch (...) {
            tile->unlock(Tile::ReadPin);
            throw;
        }
        tile->unlock(Tile::ReadPin);
        return bytes;
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    BaseReadWrite memory(&buffer, BaseReadWrite::LittleEndianMark);
    BindCodecByKind(memory, q.kind);
    tile->lock(Tile::ReadPin);
    switch (tile->elementSize()) {
    case 1: memory.EncodeBytes(tile->data(), TileElements); break;
    case 2: memory.EncodeU16s(reinterpret_cast<const quint16*>(tile->data()), TileElements); break;
    case 4: memory.EncodeFloats(reinterpret_cast<const float*>(tile->data()), TileElements); break;
    case 8: memory.EncodeDoubles(reinterpret_cast<const double*>(tile->data()), TileElements); break;
    default: break;
    }
    tile->unlock(Tile::ReadPin);
    return bytes;
}

qint64 TileWriter::writeTile(const Queued& q, const QByteArray& coded)
{
    const int s = q.tile.get()->elementSize();
    if (q.uniform) {
        m_stream.WriteU16(quint16(s));
        switch (s) {
        case 1: return 2 + m_stream.WriteU8(q.value[0]);
        case 2: { quint16 v; memcpy(&v, q.value, 2); return 2 + m_stream.WriteU16(v); }
        case 4: { float v; memcpy(&v, q.value, 4); return 2 + m_stream.WriteFloat(v); }
        case 8: { double v; memcpy(&v, q.value, 8); return 2 + m_stream.WriteDouble(v); }
        default: return 2;
        }
    }
    // A coded tile as long as one element would read as a uniform one; codecs never give that.
    if (coded.size() >= 0x10000 || coded.size() == s)
        ThrowFileFormatError("Write error!");
    m_stream.WriteU16(quint16(coded.size()));
    m_stream.WriteBytes(coded.constData(), coded.size());
    return 2 + coded.size();
}

void TileWriter::WriteTileStore(DirectoryWriter& root, ProgressData* progress)
{
    ProgressRange guard;
    BeginProgressRange(guard, progress, int(m_list.size()));
    qint64 run = 0;
    int kind = -1;
    constexpr size_t kBatch = 512;
    std::vector<QByteArray> coded(kBatch);
    for (size_t first = 0; first < m_list.size(); first += kBatch) {
        const size_t n = std::min(kBatch, m_list.size() - first);
        CheckCanceled(progress);
        JobsPool::parallelFor(0, unsigned(n), [&](unsigned a, unsigned b) {
            for (unsigned i = a; i < b; ++i) {
                const Queued& q = m_list[first + i];
                coded[i] = q.uniform ? QByteArray() : encodeTile(q);
            }
        });
        for (size_t i = 0; i < n; ++i) {
            const Queued& q = m_list[first + i];
            if (run == 0 || q.kind != kind) {
                root.Add(OrvexTag::TileTable, run);
                run = m_stream.WriteU8(quint8(q.kind));
                kind = q.kind;
            }
            run += writeTile(q, coded[i]);
            coded[i] = QByteArray();
            ThrowIfCanceled(guard);
        }
    }
    root.Add(OrvexTag::TileTable, run);
    BindCodecByKind(m_stream, kind);
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
