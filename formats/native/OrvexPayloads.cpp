// Shared parameter payloads of the native format: colours, vector paths, document paths and the
// effect and adjustment registries.
#include "formats/native/OrvexPayloads.h"

#include "formats/framework/FileFormatError.h"

#include <QMutex>
#include <algorithm>
#include <cmath>
#include <map>

namespace Orvex {
namespace Document {
namespace FileFormat {

using namespace DataStorage;

qint64 BytesLeft(BaseReadWrite& block)
{
    return block.GetSize() - block.GetPos();
}

namespace {

// This is bit 13, the same bit that channel id 13 gives in a one-channel colour, so the mask has
// to be read together with the model.
constexpr quint32 TransparencyBit = 0x2000;

// The colour channels of each stored model and how many floats they take.
struct StoredModel {
    quint32 channels;
    int count;
};

// Indexed by the stored model number. The bits set in a mask match its count, except in entry 0,
// whose mask is built from the channel id in the record.
constexpr StoredModel StoredModels[] = {{0, 1}, {0x2, 1}, {0x1C, 3}, {0x1E0, 4}, {0xE00, 3}};

bool namedChannel(int id) { return id >= 13 && id <= 16; }

}  // namespace

// The opacity follows the colour components, so its index equals their count: 3 for RGB, 4 for
// CMYK.
int ColorAlphaIndex(const ColorExchange& colour)
{
    const int model = colour.colorModel();
    return model >= 1 && model <= 4 ? StoredModels[model].count : -1;
}

// The record does not flag an alpha; its length byte reveals it. An RGB record without alpha takes
// 1 + 1 + 3 * 4 = 14 bytes, so a length of 18 means that one more float follows.
ColorExchange ReadColorRecord(BaseReadWrite& v)
{
    const qint64 start = v.GetPos();
    const int length = v.ReadU8();
    if (start + length > v.GetSize())
        ThrowFileFormatError("Read beyond of file!");
    const int model = v.ReadU8();
    if (model > 4)
        ThrowFileFormatError("Damaged file!");
    quint32 channels = StoredModels[model].channels;
    if (model == 0) {
        const int id = v.ReadU8();
        if (!namedChannel(id))
            ThrowFileFormatError("Damaged file!");
        channels = 1u << id;
    }
    // Five is the largest case: four CMYK components and an alpha.
    float values[5] = {0, 0, 0, 0, 0};
    int count = StoredModels[model].count;
    for (int k = 0; k < count; ++k)
        values[k] = v.ReadFloat();
    if (model != 0 && v.GetPos() - start < length) {
        values[count++] = v.ReadFloat();
        channels |= TransparencyBit;
    }
    return ColorExchange(PixelFormat(channels, ChannelF32), CMM::cProfile::ptr_t(), values);
}

// Colours that the record cannot hold go through QColor and a second call. That call ends only
// because the converted colour has a model of 1 to 4.
qint64 WriteColorRecord(BaseReadWrite& s, const ColorExchange& colour)
{
    int model = colour.colorModel();
    const bool oneChannel = model == 0 && namedChannel(colour.channelId());
    if (!oneChannel && (model < 1 || model > 4))
        return WriteColorRecord(s, ColorExchange(colour.toQColor()));
    const qint64 start = s.GetPos();
    // Placeholder for the length, which is known only after the floats are written. The stream
    // must therefore be seekable.
    s.WriteU8(0);
    s.WriteU8(quint8(model));
    float values[5];
    int count = StoredModels[model].count;
    for (int k = 0; k < count; ++k)
        values[k] = colour.component(k);
    // The channel id has to precede the float, as ReadColorRecord expects. An alpha of exactly 1
    // is left out, so the colour reads back without the transparency bit.
    if (oneChannel) {
        s.WriteU8(quint8(colour.channelId()));
    } else if (colour.component(count) != 1.0f) {
        values[count] = colour.component(count);
        ++count;
    }
    s.WriteFloatArray(values, count);
    const qint64 length = s.GetPos() - start;
    // Patch the length, then return to the end of the record so that the next write does not
    // overwrite it. The longest record, CMYK with alpha, has 22 bytes and fits the length byte.
    s.SetPos(start);
    s.WriteU8(quint8(length));
    s.SetPos(start + length);
    return length;
}

// Later forms add fields to form 1: form 2 the id, form 3 the group, two doubles and the winding
// byte, form 4 the trailing byte string. Fields that are not kept must still be read, or the
// following ones would shift.
VPath::ptr_t ReadVPath(BaseReadWrite& v, int form)
{
    VPath::ptr_t path(new VPath());
    if (form >= 3)
        path->group = qint32(v.ReadU32());
    if (form >= 2)
        v.ReadU32();  // id: paths are numbered by their set
    if (form >= 3) {
        v.ReadDouble();
        v.ReadDouble();
    }
    const int mode = v.ReadU8();
    // An unknown mode is not refused; the path keeps the operation it was created with.
    if (mode <= 2)
        path->operation = mode;
    path->flags = 0;
    if (v.ReadU8())
        path->flags |= VPath::Convex;
    // The form is tested first because older forms have no such byte, and reading one would eat
    // into the point count.
    if (form >= 3 && v.ReadU8())
        path->flags |= VPath::WindingFill;
    // A point takes 8 + 8 + 1 = 17 bytes. With 1000 bytes left at most 58 points pass, so a
    // damaged count is refused before reserve allocates for it. The product is formed in 64 bits
    // and cannot wrap.
    const quint32 count = v.ReadU32();
    if (qint64(count) * 17 > BytesLeft(v))
        ThrowFileFormatError("Damaged file!");
    path->points.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        const double x = v.ReadDouble();
        const double y = v.ReadDouble();
        const int kind = v.ReadU8();
        path->points.emplace_back(x, y, kind >= 1 && kind <= 3 ? kind : 0);
    }
    // The file keeps no start of the last subpath: it is that subpath's move.
    for (size_t i = path->points.size(); i-- > 0;)
        if (path->points[i].kind == VPathPoint::MoveTo) {
            path->subpathStart = int32_t(i);
            break;
        }
    if (form >= 4)
        path->auxBytes = ReadByteString(v);
    path->SetStale(true);
    return path;
}

// Field order and widths must match form 4 in ReadVPath. The reader discards the id and the two
// doubles, so constants are written for them.
qint64 WriteVPath(BaseReadWrite& s, const VPath& path)
{
    qint64 n = s.WriteU32(quint32(path.group));
    n += s.WriteU32(0);
    n += s.WriteDouble(0.5);
    n += s.WriteDouble(0.5);
    n += s.WriteU8(quint8(path.operation >= 0 && path.operation <= 2 ? path.operation : 0));
    n += s.WriteU8((path.flags & VPath::Convex) ? 1 : 0);
    n += s.WriteU8((path.flags & VPath::WindingFill) ? 1 : 0);
    n += s.WriteU32(quint32(path.points.size()));
    for (const VPathPoint& p : path.points) {
        n += s.WriteDouble(p.x);
        n += s.WriteDouble(p.y);
        n += s.WriteU8(quint8(p.kind >= 0 && p.kind <= 3 ? p.kind : 0));
    }
    // Works on a copy, so the path keeps its bytes. Only the part before the first zero byte is
    // stored.
    QByteArray name = path.auxBytes;
    const int end = name.indexOf('\0');
    if (end >= 0)
        name.truncate(end);
    return n + WriteByteString(s, name);
}

void ReadPathList(BaseReadWrite& v, int form, VPaths::ptr_t& set)
{
    if (!set)
        set = VPaths::ptr_t(new VPaths());
    VPaths* paths = VPaths::Detach(set);
    // The smallest record is an empty form 1 path: mode, convex byte and point count, 1 + 1 + 4
    // bytes.
    const quint32 count = v.ReadU32();
    // Even the smallest record takes 6 bytes.
    if (qint64(count) * 6 > BytesLeft(v))
        ThrowFileFormatError("Damaged file!");
    for (quint32 i = 0; i < count; ++i)
        paths->push_back(ReadVPath(v, form));
}

qint64 WriteVPaths(BaseReadWrite& s, const VPaths* set)
{
    qint64 n = s.WriteU32(set ? quint32(set->size()) : 0u);
    if (set)
        for (const VPath::ptr_t& p : *set)
            if (p)
                n += WriteVPath(s, *p);
    return n;
}

// The fields are read in the order WriteDocPath stores them, and the path set is always form 4.
DocPath::ptr_t ReadDocPath(BaseReadWrite& v)
{
    DocPath::ptr_t path(new DocPath());
    path->SetName(ReadWideString(v));
    DocPath::sDataHolder& d = *path->GetDataForEdit();
    d.originX = v.ReadDouble();
    d.originY = v.ReadDouble();
    d.angle = v.ReadFloat();
    d.scaleX = v.ReadDouble();
    d.scaleY = v.ReadDouble();
    d.shearX = v.ReadDouble();
    d.shearY = v.ReadDouble();
    d.perspectiveX = v.ReadDouble();
    d.perspectiveY = v.ReadDouble();
    d.paths = VPaths::ptr_t(new VPaths());
    ReadPathList(v, 4, d.paths);
    // The coverage raster is derived: drawn again when the placed paths stay within 65536 pixels
    // without perspective (a damaged placement must not ask for a giant raster), else left stale.
    const DRect b = d.paths->GetBounds(true);
    // Besides these limits, twice the scaled extent plus offset must fit. A width of 1000 at scale
    // 2 and origin 500 gives (2000 + 500) * 2 = 5000 and passes. A scale below 1 does not reduce
    // the estimate.
    const double limit = 65536;
    // Infinite and NaN values fail here, and a bound of 0 accepts only an exact 0, which is how
    // perspective is excluded.
    const auto within = [](double v, double bound) { return std::isfinite(v) && std::fabs(v) <= bound; };
    if (within(b.left, limit) && within(b.top, limit) && within(b.right, limit) && within(b.bottom, limit)
        && within(d.originX, limit) && within(d.originY, limit) && within(d.scaleX, 16) && within(d.scaleY, 16)
        && within(d.shearX, 16) && within(d.shearY, 16) && within(d.perspectiveX, 0) && within(d.perspectiveY, 0)
        && std::isfinite(d.angle)
        && (std::fabs(b.right - b.left) * std::max(1.0, std::fabs(d.scaleX)) + std::fabs(d.originX)) * 2 <= limit
        && (std::fabs(b.bottom - b.top) * std::max(1.0, std::fabs(d.scaleY)) + std::fabs(d.originY)) * 2 <= limit)
        d.Render(nullptr);
    // Set after both GetBounds and Render, so the bounds end up marked stale whether or not the
    // raster was drawn.
    d.boundsStale = true;
    return path;
}

qint64 WriteDocPath(BaseReadWrite& s, const DocPath& path)
{
    qint64 n = WriteWideString(s, path.GetName());
    // Stands in when the path has no data, so a full record with default placement is still
    // written. It must be declared before d, which may refer to it.
    const DocPath::sDataHolder empty;
    const DocPath::sDataHolder& d = path.GetData() ? *path.GetData() : empty;
    n += s.WriteDouble(d.originX);
    n += s.WriteDouble(d.originY);
    n += s.WriteFloat(d.angle);
    n += s.WriteDouble(d.scaleX);
    n += s.WriteDouble(d.scaleY);
    n += s.WriteDouble(d.shearX);
    n += s.WriteDouble(d.shearY);
    n += s.WriteDouble(d.perspectiveX);
    n += s.WriteDouble(d.perspectiveY);
    return n + WriteVPaths(s, d.paths.get());
}

// ---- Registries

namespace {

// find hands out a pointer that is used after the lock is released. Map nodes do not move when
// others are added, so it stays valid, but registering the same type again would overwrite the
// payload under its user.
template <class Payload>
struct Registry
{
    QMutex mutex;
    std::map<int, Payload> payloads;

    void add(int type, const Payload& p)
    {
        QMutexLocker lock(&mutex);
        payloads[type] = p;
    }
    const Payload* find(int type)
    {
        QMutexLocker lock(&mutex);
        auto it = payloads.find(type);
        return it == payloads.end() ? nullptr : &it->second;
    }
};

// A function-local static is built on first call, so classes may register from static initialisers
// in any order.
Registry<OrvexEffectPayload>& effects()
{
    static Registry<OrvexEffectPayload> r;
    return r;
}

Registry<OrvexAdjustmentPayload>& adjustments()
{
    static Registry<OrvexAdjustmentPayload> r;
    return r;
}

// Effect type -> (first-form tag, second-form tag); 0 where a type has one form only.
struct EffectTags
{
    quint32 first, second;
};
// The position in the table is the effect type, so inserting or reordering entries would change
// the tags of existing types.
constexpr EffectTags kEffectTags[] = {
    {18, 44},  // emboss
    {14, 0},   // colour overlay
    {16, 49},  // drop shadow
    {21, 46},  // inner shadow
    {24, 50},  // satin
    {22, 48},  // outer glow
    {20, 47},  // inner glow
    {15, 0},   // colour stroke
    {17, 43},  // bevel
    {19, 45},  // scarf
};

// Adjustment type -> stored code.
constexpr quint32 kAdjustmentCodes[] = {1, 2, 4, 10, 5, 3, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16};

}  // namespace

void RegisterOrvexEffect(int type, const OrvexEffectPayload& payload)
{
    effects().add(type, payload);
}

const OrvexEffectPayload* FindOrvexEffect(int type)
{
    return effects().find(type);
}

quint32 EffectTag(int type)
{
    if (type < 0 || type >= int(std::size(kEffectTags)))
        return 0;
    // The second form wins where there is one: type 0 gives 44, while type 1 has only the first
    // and gives 14.
    return kEffectTags[type].second ? kEffectTags[type].second : kEffectTags[type].first;
}

// Both forms lead to the same type: tag 49 gives type 2 with form 2, tag 16 gives type 2 with form
// 1. For an unknown tag the form is left unset.
int EffectTypeOfTag(quint32 tag, int* form)
{
    for (int t = 0; t < int(std::size(kEffectTags)); ++t) {
        if (kEffectTags[t].first == tag || kEffectTags[t].second == tag) {
            if (form)
                *form = kEffectTags[t].second == tag ? 2 : 1;
            return t;
        }
    }
    return -1;
}

void RegisterOrvexAdjustment(int type, const OrvexAdjustmentPayload& payload)
{
    adjustments().add(type, payload);
}

const OrvexAdjustmentPayload* FindOrvexAdjustment(int type)
{
    return adjustments().find(type);
}

// Codes do not follow type order: type 3 is stored as 10, and AdjustmentTypeOfCode(10) leads back
// to 3.
quint32 AdjustmentCode(int type)
{
    return type >= 0 && type < int(std::size(kAdjustmentCodes)) ? kAdjustmentCodes[type] : 0;
}

// Code 0 is not in the table, so the "none" of AdjustmentCode comes back as -1.
int AdjustmentTypeOfCode(quint32 code)
{
    for (int t = 0; t < int(std::size(kAdjustmentCodes)); ++t)
        if (kAdjustmentCodes[t] == code)
            return t;
    return -1;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
