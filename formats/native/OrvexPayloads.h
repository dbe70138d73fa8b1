#pragma once
// Parameter payloads of the native format shared by several blocks: the colour record, vector
// path records and path sets, document paths (also vector masks), and the registries through
// which the effect and adjustment classes give the format their parameter layouts.
//
// The format itself knows the effect and adjustment kinds, their block tags and codes; the body
// of each lives with its class, which registers a payload here once (any thread, before the
// first save or load that meets the kind). An effect or adjustment without a registered payload
// is not written, and one met in a file is passed over (an adjustment layer then has none).
//
// Refusals as in OrvexFileStruct.h: "Read beyond of file!" for a record reaching past its block,
// "Damaged file!" for a colour of an unknown kind or a path declaring more points than its block
// can hold.

#include "algorithms/paths/VPaths.h"
#include "cmm/manager/ColorExchange.h"
#include "document/layers/Adjustment.h"
#include "document/layers/DocPath.h"
#include "document/layers/LayerEffect.h"
#include "formats/native/OrvexFileStruct.h"

#include <QColor>
#include <functional>

namespace Orvex {
namespace Document {
namespace FileFormat {

// Bytes left in a bounded block (what a declared count is checked against).
qint64 BytesLeft(BaseReadWrite& block);

// ---- Colour record: length byte (counting itself), model (0 one named channel, 1 grey, 2 RGB,
// 3 CMYK, 4 Lab), for model 0 the channel id (13 to 16), the components as 32-bit floats in
// channel-id order, then the alpha when not 1 (never for model 0). Values are kept as stored.
DataStorage::ColorExchange ReadColorRecord(BaseReadWrite& block);
// An indexed colour, or a one-channel colour of a channel outside 13 to 16, is stored as RGB.
qint64 WriteColorRecord(BaseReadWrite& stream, const DataStorage::ColorExchange& colour);
// Where a colour's opacity sits among its components; -1 for a one-channel colour.
int ColorAlphaIndex(const DataStorage::ColorExchange& colour);

// ---- Vector paths. form 1 to 4 as stored; the writer produces form 4 only.
DataStorage::VPath::ptr_t ReadVPath(BaseReadWrite& block, int form);
qint64 WriteVPath(BaseReadWrite& stream, const DataStorage::VPath& path);
// A count, then that many paths of the form, appended to the set (made private first).
void ReadPathList(BaseReadWrite& block, int form, DataStorage::VPaths::ptr_t& set);
// Count and form-4 paths; a null set is stored as count 0.
qint64 WriteVPaths(BaseReadWrite& stream, const DataStorage::VPaths* set);

// ---- Document path (tags 39 and 40; also a vector mask, tag 41): name, the nine placement
// values, the path set.
DocPath::ptr_t ReadDocPath(BaseReadWrite& block);
qint64 WriteDocPath(BaseReadWrite& stream, const DocPath& path);

// ---- Registries.

// One effect class. The format reads and writes the "Disabled" byte; the payload does the rest
// of the entry (blend options, then the body). form: 1 the first, 2 the second stored form.
struct OrvexEffectPayload
{
    std::function<LayerEffect*()> create;
    std::function<void(BaseReadWrite& block, LayerEffect& effect, int form)> read;
    // Always the second (current) form.
    std::function<qint64(BaseReadWrite& stream, const LayerEffect& effect)> write;
};
void RegisterOrvexEffect(int type, const OrvexEffectPayload& payload);
const OrvexEffectPayload* FindOrvexEffect(int type);
// The block tag of an effect type in its current form, 0 for none; and back, with the form.
quint32 EffectTag(int type);
int EffectTypeOfTag(quint32 tag, int* form);

// One adjustment class, by its adjustment type (GetAdjustmentType).
struct OrvexAdjustmentPayload
{
    std::function<Adjustment*()> create;
    std::function<void(BlockFileStruct& block, Adjustment& adjustment)> read;
    std::function<qint64(BaseReadWrite& stream, const Adjustment& adjustment)> write;
};
void RegisterOrvexAdjustment(int type, const OrvexAdjustmentPayload& payload);
const OrvexAdjustmentPayload* FindOrvexAdjustment(int type);
// The stored code of an adjustment type (1 to 16), 0 for none; and back, -1 for none.
quint32 AdjustmentCode(int type);
int AdjustmentTypeOfCode(quint32 code);

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
