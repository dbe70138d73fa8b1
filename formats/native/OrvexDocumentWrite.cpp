// Writing the documents of a native file: the layer records made from a layer tree, and the
// document, metadata, profile, selection and layer blocks.
#include "formats/native/detail/OrvexDocument.h"

#include "cmm/engine/Profile.h"
#include "document/compositing/LayerCombiner.h"
#include "document/layers/LayerEffect.h"
#include "document/layers/RasterLayer.h"
#include "formats/native/OrvexPayloads.h"
#include "formats/native/detail/OrvexZipCodec.h"
#include "formats/native/detail/OrvexVectorRecords.h"

#include <QBuffer>
#include <QColor>
#include <algorithm>
#include <cmath>

namespace Orvex {
namespace Document {
namespace FileFormat {

using namespace DataStorage;

// ---- Records from a layer tree

OrvexLayerVisitor::OrvexLayerVisitor(const std::vector<uint32_t>* selectedIds)
    : LayerVisitor(true, false), m_selected(selectedIds)
{
}

OrvexLayerVisitor::~OrvexLayerVisitor() = default;

// Copies what all layer kinds share into the record; EnterGroup and addRecord both call it. A
// field is left as the record had it when the layer has no combiner or combiner filter, so a
// caller's preset survives in that case.
void OrvexLayerVisitor::FillCommon(OrvexLayerStruct& r, const Layer& layer) const
{
    r.layerId = layer.GetId();
    r.name = layer.GetName();
    r.stateFlags = layer.GetFlags();
    r.locks = layer.GetLocks();
    // The position is floored, not truncated, so fractional positions round the same way on both
    // sides of zero: -0.5 becomes -1, where a plain cast would give 0.
    r.x = qint32(std::floor(layer.GetPosition().x));
    r.y = qint32(std::floor(layer.GetPosition().y));
    const ISize size = layer.GetPixelPlane().size();
    r.width = size.width;
    r.height = size.height;
    r.channelSet = layer.GetChannels();
    if (const LayerCombiner* c = layer.GetCombiner().get()) {
        r.blendMode = c->GetMode();
        r.opacity = c->GetOpacity();
    }
    if (const LayerCombinerFilter* f = layer.GetCombinerFilter().get()) {
        // Flattens two ranges of four values into eight bytes. ThisLayer fills indexes 0 to 3 and
        // UnderlyingLayer 4 to 7, so UnderlyingLayer's MaxBeg lands at 1 * 4 + 2 = 6.
        // writeLayerHeader writes the array as it stands, so this order is the stored order.
        const LayerCombinerFilter::sRange* ranges[2] = {&f->ThisLayer, &f->UnderlyingLayer};
        for (int i = 0; i < 2; ++i) {
            r.blendIf[i * 4 + 0] = ranges[i]->MinBeg;
            r.blendIf[i * 4 + 1] = ranges[i]->MinEnd;
            r.blendIf[i * 4 + 2] = ranges[i]->MaxBeg;
            r.blendIf[i * 4 + 3] = ranges[i]->MaxEnd;
        }
    }
    // Depends on layerId having been set above. Without a list of selected ids no layer is marked
    // as selected.
    r.selected = m_selected && std::find(m_selected->begin(), m_selected->end(), r.layerId) != m_selected->end();
    r.mask = layer.GetMask();
    r.maskX = layer.GetMaskPixelOffset().x;
    r.maskY = layer.GetMaskPixelOffset().y;
    r.vectorMask = layer.GetVectorMask();
    r.effects = layer.GetEffects();
}

// Opens a record for the group and makes its child list the target of the layers visited next. A
// group with id 0, or one met while no group is open, becomes the root; any other is appended to
// the innermost open group.
void OrvexLayerVisitor::EnterGroup(LayerGroup& group)
{
    auto record = std::make_shared<OrvexLayerStruct>();
    record->tag = OrvexTag::Group;
    // Set before FillCommon so that it is only a default: a group with a combiner gets the
    // combiner's mode, one without keeps 1.
    record->blendMode = 1;
    FillCommon(*record, group);
    if (group.GetId() == 0 || m_stack.empty())
        m_root = record;
    else
        m_stack.back()->push_back(record);
    // The stack holds plain pointers into the records' child lists. The record is on the heap and
    // is kept alive by its parent's list or by m_root, so the address outlasts the local shared
    // pointer.
    m_stack.push_back(&record->children);
}

// Closes the innermost group, so that later layers go to its parent. Each EnterGroup pushes
// exactly one entry, which this call takes off again; the check makes an unmatched call harmless.
void OrvexLayerVisitor::LeaveGroup(LayerGroup&)
{
    if (!m_stack.empty())
        m_stack.pop_back();
}

// Creates the record for a layer that is not a group and appends it to the innermost open group.
// The returned pointer is not owning, since the parent's child list holds the record; it is null
// when no group is open, so each visit method tests it before adding its own data.
OrvexLayerStruct* OrvexLayerVisitor::addRecord(quint32 tag, const Layer& layer)
{
    if (m_stack.empty())
        return nullptr;
    auto record = std::make_shared<OrvexLayerStruct>();
    record->tag = tag;
    FillCommon(*record, layer);
    m_stack.back()->push_back(record);
    return record.get();
}

void OrvexLayerVisitor::VisitRasterLayer(RasterLayer& layer)
{
    // The record stores a bare pointer to the plane, not a share in it. The plane must therefore
    // stay alive and in place until WriteLayer has written the record.
    if (OrvexLayerStruct* r = addRecord(OrvexTag::Raster, layer))
        r->pixels = layer.GetPlane().get();
}

void OrvexLayerVisitor::VisitTextLayer(TextLayer& layer)
{
    if (OrvexLayerStruct* r = addRecord(OrvexTag::Text, layer))
        r->text = layer.GetData();
}

void OrvexLayerVisitor::VisitAdjustLayer(AdjustLayer& layer)
{
    if (OrvexLayerStruct* r = addRecord(OrvexTag::Adjust, layer))
        r->adjustment = layer.GetAdjustment();
}

void OrvexLayerVisitor::VisitSmartObjectLayer(SmartObjectLayer& layer)
{
    // The record gets its own SmartObjectLayer, copy-constructed from the visited one, because
    // WriteLayer later needs several of its planes, its filters and its transform fields together.
    if (OrvexLayerStruct* r = addRecord(OrvexTag::SmartObject, layer))
        r->smartObject = SmartObjectLayer::ptr_t(new SmartObjectLayer(layer));
}

void OrvexLayerVisitor::VisitShapesLayer(ShapesLayer& layer)
{
    if (OrvexLayerStruct* r = addRecord(OrvexTag::Shapes, layer))
        r->shapes = layer.GetData();
}

void OrvexLayerVisitor::VisitTextOnPathLayer(TextOnPathLayer& layer)
{
    if (OrvexLayerStruct* r = addRecord(OrvexTag::TextOnPath, layer))
        r->textOnPath = layer.GetData();
}

// ---- Blocks

namespace {

bool sectionHoldsSomething(const MetaDataSection& s)
{
    return !s.entries().empty() || !s.subsections().empty();
}

}  // namespace

// Writes the metadata tree and returns the number of bytes written, or 0 when nothing is kept. As
// with the other block writers here, the caller enters the returned length in its directory, so it
// has to match what went into the stream.
qint64 OrvexWriter::WriteMetadata(const MetaData::ptr_t& metadata, bool keepExif)
{
    if (!metadata || !metadata->root())
        return 0;
    // The sections are chosen before the first byte is written. If filtering leaves none, the
    // function can still return 0 with the stream untouched, which would be impossible once the
    // root name had gone out.
    std::vector<const MetaDataSection*> kept;
    for (const MetaDataSection::ptr_t& s : metadata->root()->subsections()) {
        if (!s || !sectionHoldsSomething(*s))
            continue;
        const QByteArray& name = s->name();
        if (name == "TMP")
            continue;
        // The filter looks only at the sections directly below the root; a section of the same
        // name deeper down is written along with its parent.
        if (!keepExif && (name == "EXIF" || name == "IPTC" || name == "GPS" || name == "XMP"))
            continue;
        kept.push_back(s.get());
    }
    if (kept.empty())
        return 0;
    qint64 n = WriteByteString(m_stream, "/");
    DirectoryWriter dir;
    // The argument is evaluated first, so the section's bytes go to the stream here and Add only
    // notes their tag and length. The directory itself follows all the payloads when Write is
    // called.
    for (const MetaDataSection* s : kept)
        dir.Add(OrvexTag::MetaContainer, writeSection(*s));
    return n + dir.Write(m_stream);
}

// Writes the name, then the subsections depth first, then the section's own values, and last the
// directory that covers both. The returned length includes all nested sections, so one entry in
// the parent spans the whole subtree.
qint64 OrvexWriter::writeSection(const MetaDataSection& section)
{
    if (!sectionHoldsSomething(section))
        return 0;
    qint64 n = WriteByteString(m_stream, section.name());
    DirectoryWriter dir;
    for (const MetaDataSection::ptr_t& sub : section.subsections())
        if (sub)
            dir.Add(OrvexTag::MetaContainer, writeSection(*sub));
    for (const MetaDataSection::Entry& e : section.entries())
        dir.Add(OrvexTag::MetaValue, writeValue(e.name, e.value));
    return n + dir.Write(m_stream);
}

namespace {

// Maps a variant's type to the code stored ahead of the value; 0 means the type cannot be stored.
// The numbers are part of the file format and must agree with the switch in writeValue.
// ColorExchange is a registered custom type, compared through its meta type id, and shares code 15
// with QColor.
int codeOf(const QVariant& v)
{
    switch (int(v.userType())) {
    case QMetaType::Bool: return 1;
    case QMetaType::QChar: return 2;
    case QMetaType::Int: return 6;
    case QMetaType::UInt: return 7;
    case QMetaType::LongLong: return 8;
    case QMetaType::ULongLong: return 9;
    case QMetaType::Double: return 11;
    case QMetaType::QByteArray: return 13;
    case QMetaType::QString: return 14;
    case QMetaType::QColor: return 15;
    default: return v.userType() == qMetaTypeId<DataStorage::ColorExchange>() ? 15 : 0;
    }
}

// A colour value as stored: a QColor keeps its CMYK when it was given as CMYK.
DataStorage::ColorExchange storedColour(const QVariant& v)
{
    if (v.userType() == qMetaTypeId<DataStorage::ColorExchange>())
        return v.value<DataStorage::ColorExchange>();
    const QColor c = v.value<QColor>();
    if (c.spec() != QColor::Cmyk)
        return DataStorage::ColorExchange(c);
    DataStorage::ColorExchange cmyk(3);
    // Components 0 to 3 are cyan, magenta, yellow and black, and 4 is alpha, all as fractions from
    // 0 to 1. Going through RGB instead would lose the original ink split.
    const qreal parts[5] = {c.cyanF(), c.magentaF(), c.yellowF(), c.blackF(), c.alphaF()};
    for (int k = 0; k < 5; ++k)
        cmyk.setComponent(k, float(parts[k]));
    return cmyk;
}

}  // namespace

// Stores a single value or a list under one type code. A list sets bit 0x8000 in the code and adds
// a 16-bit count: three ints give 0x8006, the count 3 and three 32-bit values, while a single int
// gives 6 and one value.
qint64 OrvexWriter::writeValue(const QByteArray& name, const QVariant& value)
{
    const bool isList = value.userType() == QMetaType::QVariantList;
    const QVariantList list = isList ? value.toList() : QVariantList{value};
    // An empty list has no first element to take a type from, and more than 65535 elements would
    // not fit the 16-bit count. Both are dropped here, before the name is written, so no partial
    // entry is left in the stream.
    if (list.isEmpty() || list.size() > 0xFFFF)
        return 0;
    // The first element sets the type for the whole list. Later elements are converted to it by
    // the QVariant accessors below, so a list of mixed types does not keep its types.
    const int code = codeOf(list.front());
    if (code == 0)
        return 0;
    qint64 n = WriteByteString(m_stream, name);
    n += m_stream.WriteU16(quint16(isList ? code | 0x8000 : code));
    if (isList)
        n += m_stream.WriteU16(quint16(list.size()));
    for (const QVariant& v : list) {
        switch (code) {
        case 1: case 2: n += m_stream.WriteU8(quint8(code == 2 ? v.toChar().unicode() : v.toInt())); break;
        case 6: case 7: n += m_stream.WriteU32(code == 6 ? quint32(v.toInt()) : v.toUInt()); break;
        case 8: case 9: n += m_stream.WriteU64(code == 8 ? quint64(v.toLongLong()) : v.toULongLong()); break;
        case 11: n += m_stream.WriteDouble(v.toDouble()); break;
        case 13: n += WriteByteString(m_stream, v.toByteArray()); break;
        case 14: n += WriteWideString(m_stream, v.toString()); break;
        case 15: n += WriteColorRecord(m_stream, storedColour(v)); break;
        default: break;
        }
    }
    return n;
}

// Serialises the profile into memory first, because its size is stored ahead of the data. A
// missing profile, a failed save or an empty result returns 0 before the stream or its codec has
// been touched.
qint64 OrvexWriter::WriteProfile(const ProfilePtr& profile)
{
    if (!profile)
        return 0;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!profile->save(buffer) || buffer.data().isEmpty())
        return 0;
    // The stream's codec is swapped for this block alone and put back before returning; otherwise
    // the tiles written afterwards would use the profile's codec.
    const std::shared_ptr<Codecs::BaseCodec> kept = m_stream.GetCodec();
    m_stream.SetCodec(std::make_shared<Codecs::OrvexZipPredCodec>(&m_stream));
    const qint64 start = m_stream.GetPos();
    m_stream.WriteU32(quint32(buffer.data().size()));
    m_stream.EncodeBytes(buffer.data().constData(), buffer.data().size());
    // Encoding changes the number of bytes, so the length comes from the stream position. The
    // stored 32-bit size is that of the unencoded profile.
    const qint64 n = m_stream.GetPos() - start;
    m_stream.SetCodec(kept);
    return n;
}

// Writes one selection: name, visibility, floored position, bounds, and a directory holding the
// mask channel if there is one. It serves both the document's selections and the masks of smart
// filters. A null selection writes nothing and returns 0.
qint64 OrvexWriter::WriteSelection(const Selection::ptr_t& selection)
{
    if (!selection)
        return 0;
    Selection& s = *Selection::ptr_t::Detach(const_cast<Selection::ptr_t&>(selection));
    qint64 n = WriteWideString(m_stream, s.GetName());
    n += m_stream.WriteU32(s.IsVisible() ? 1u : 0u);
    // The cast goes through qint32 because converting a negative floating-point value straight to
    // an unsigned type is undefined in C++. This way -3 is stored as 0xFFFFFFFD and reads back as
    // -3.
    n += m_stream.WriteU32(quint32(qint32(std::floor(s.GetPosition().x))));
    n += m_stream.WriteU32(quint32(qint32(std::floor(s.GetPosition().y))));
    const IRect b = s.GetBounds();
    n += m_stream.WriteU32(quint32(b.left));
    n += m_stream.WriteU32(quint32(b.top));
    n += m_stream.WriteU32(quint32(b.right));
    n += m_stream.WriteU32(quint32(b.bottom));
    DirectoryWriter dir;
    if (s.GetMask())
        dir.Add(OrvexTag::Channel, m_tiles.WriteChannel(*s.GetMask()));
    return n + dir.Write(m_stream);
}

// The header common to all layer kinds, with no tags or counts between its fields, so order and
// widths are the format. Apart from the name it takes 49 bytes: nine 32-bit integers, a float,
// eight blend range bytes and the selected flag.
qint64 OrvexWriter::writeLayerHeader(const OrvexLayerStruct& r)
{
    qint64 n = m_stream.WriteU32(r.layerId);
    n += WriteWideString(m_stream, r.name);
    n += m_stream.WriteU32(r.stateFlags);
    n += m_stream.WriteU32(r.locks);
    n += m_stream.WriteU32(quint32(r.x));
    n += m_stream.WriteU32(quint32(r.y));
    n += m_stream.WriteU32(quint32(r.width));
    n += m_stream.WriteU32(quint32(r.height));
    n += m_stream.WriteU32(r.channelSet & 0x7FFFFFFFu);
    n += m_stream.WriteU32(quint32(r.blendMode));
    n += m_stream.WriteFloat(r.opacity);
    n += m_stream.WriteBytes(r.blendIf, 8);
    n += m_stream.WriteU8(r.selected ? 1 : 0);
    return n;
}

namespace {

// The text document as rich text, deflated with prediction whatever the tiles use.
qint64 writePackedWideString(BaseReadWrite& stream, const QString& text)
{
    const std::shared_ptr<Codecs::BaseCodec> kept = stream.GetCodec();
    stream.SetCodec(std::make_shared<Codecs::OrvexZipPredCodec>(&stream));
    const qint64 start = stream.GetPos();
    // The prefix counts bytes, while EncodeU16s takes UTF-16 units: a text of 10 units stores 20
    // here.
    stream.WriteU32(quint32(text.size()) * 2);
    stream.EncodeU16s(reinterpret_cast<const quint16*>(text.utf16()), text.size());
    const qint64 n = stream.GetPos() - start;
    stream.SetCodec(kept);
    return n;
}

qint64 writeFont(BaseReadWrite& s, const QFont& font)
{
    qint64 n = WriteWideString(s, font.family());
    n += s.WriteFloat(float(font.pointSizeF()));
    n += s.WriteU32(quint32(qint32(font.weight())));
    n += s.WriteU8(quint8(font.capitalization()));
    // One bit for each attribute: 1 for any slant, italic or oblique, 2 for underline, 4 for
    // strike-out and 8 for preferred antialiasing. An underlined italic font thus stores 3.
    quint8 flags = 0;
    if (font.style() != QFont::StyleNormal)
        flags |= 1;
    if (font.underline())
        flags |= 2;
    if (font.strikeOut())
        flags |= 4;
    if (font.styleStrategy() & QFont::PreferAntialias)
        flags |= 8;
    return n + s.WriteU8(flags);
}

// Fixed fields that follow the layer header directly: two doubles, a float, ten doubles and a
// byte, 101 bytes in all. The order of the names in the loop is the order in the file.
qint64 writeTextFields(BaseReadWrite& s, const TextLayer::sDataHolder& t)
{
    qint64 n = s.WriteDouble(t.boxWidth);
    n += s.WriteDouble(t.boxHeight);
    n += s.WriteFloat(t.angle);
    for (double v : {t.scaleX, t.scaleY, t.shearX, t.shearY, t.perspectiveX, t.perspectiveY, t.positionX,
                     t.positionY, t.resolutionX, t.resolutionY})
        n += s.WriteDouble(v);
    return n + s.WriteU8(t.antialiased ? 1 : 0);
}

}  // namespace

// Adds the text blocks to the caller's directory instead of opening one of its own, so they become
// siblings of the layer's mask and effects blocks. The warp block is present only for an active
// warp. The result is the growth of the directory's payload.
qint64 OrvexWriter::writeTextBlocks(const TextLayer::sDataHolder& t, DirectoryWriter& dir)
{
    const qint64 before = dir.payload;
    if (t.document) {
        dir.Add(OrvexTag::TextFont, writeFont(m_stream, t.document->defaultFont()));
        dir.Add(OrvexTag::TextHtml, writePackedWideString(m_stream, t.document->toHtml()));
    }
    if (t.warp.IsActive()) {
        qint64 n = m_stream.WriteU32(quint32(t.warp.bend));
        n += m_stream.WriteU32(quint32(t.warp.horizontalDistortion));
        n += m_stream.WriteU32(quint32(t.warp.verticalDistortion));
        n += m_stream.WriteU8(quint8(t.warp.style));
        n += m_stream.WriteU8(t.warp.orientation ? 1 : 0);
        dir.Add(OrvexTag::TextWarp, n);
    }
    return dir.payload - before;
}

// A gradient fill's stops (31) and settings (32); other fills keep only their colour.
qint64 OrvexWriter::writeGradientBlocks(const sFillParams& fill, DirectoryWriter& dir)
{
    if (fill.mode != 2)
        return 0;
    const qint64 before = dir.payload;
    dir.Add(OrvexTag::Gradient, WriteGradient(m_stream, fill.gradient));
    dir.Add(OrvexTag::GradientSettings, WriteFillStyleRecord(m_stream, fill.gradientParams));
    return dir.payload - before;
}

// The first byte tells which of two layouts follows: the embedded source with its length, or the
// path, size and time of a linked file. The transform fields after them are the same for both.
qint64 OrvexWriter::writeSmartFields(const SmartObjectLayer& so)
{
    const bool embedded = !so.embeddedSource.isEmpty();
    qint64 n = m_stream.WriteU8(embedded ? 1 : 0);
    if (embedded) {
        const QByteArray bytes = so.embeddedSource.toUtf8();
        // The length is taken from the UTF-8 bytes, not from the string, since a character outside
        // ASCII takes more than one byte. An invalid link time in the other branch is stored as 0.
        n += m_stream.WriteU64(quint64(bytes.size()));
        n += m_stream.WriteBytes(bytes.constData(), bytes.size());
    } else {
        n += WriteWideString(m_stream, so.linkPath);
        n += m_stream.WriteU64(quint64(so.linkSize));
        n += m_stream.WriteU64(quint64(so.linkTime.isValid() ? so.linkTime.toMSecsSinceEpoch() : 0));
    }
    n += m_stream.WriteFloat(so.angle);
    for (double v : {so.scaleX, so.scaleY, so.shearX, so.shearY, so.perspectiveX, so.perspectiveY, so.originX,
                     so.originY, so.GetSourcePosition().x, so.GetSourcePosition().y})
        n += m_stream.WriteDouble(v);
    return n + m_stream.WriteU8((so.GetSmartFlags() & SmartObjectLayer::FiltersOff) ? 1 : 0);
}

qint64 OrvexWriter::writeSmartFilters(const SmartObjectLayer& so)
{
    DirectoryWriter list;
    for (const SmartObjectLayer::sSmartFilter& f : so.Filters()) {
        qint64 n = m_stream.WriteU8(f.disabled ? 1 : 0);
        n += WriteWideString(m_stream, f.className);
        n += WriteWideString(m_stream, f.label);
        n += m_stream.WriteU64(quint64(f.settings.size()));
        n += m_stream.WriteBytes(f.settings.constData(), f.settings.size());
        const LayerCombiner* c = f.blend.get();
        // A filter without a combiner is stored with mode 2 and full opacity, so these fields are
        // present for each filter.
        n += m_stream.WriteU32(quint32(c ? c->GetMode() : 2));
        n += m_stream.WriteFloat(c ? c->GetOpacity() : 1.0f);
        DirectoryWriter sub;
        // The mask must be in the stream before sub.Write runs in the next statement. The filter's
        // entry then covers its fields, the mask and this inner directory.
        sub.Add(OrvexTag::Selection, WriteSelection(f.mask));
        list.Add(OrvexTag::SmartFilter, n + sub.Write(m_stream));
    }
    return list.Write(m_stream);
}

qint64 OrvexWriter::writeEffects(const std::vector<LayerEffect::ptr_t>& effects)
{
    DirectoryWriter list;
    for (const LayerEffect::ptr_t& e : effects) {
        const OrvexEffectPayload* payload = e ? FindOrvexEffect(e->GetEffectType()) : nullptr;
        const quint32 tag = e ? EffectTag(e->GetEffectType()) : 0;
        // All reasons to skip an effect are tested before its disabled byte is written. A byte
        // written for an effect that then gets no entry would lie in the stream uncounted.
        if (!payload || !payload->write || tag == 0)
            continue;
        const qint64 n = m_stream.WriteU8(e->IsDisabled() ? 1 : 0);
        list.Add(tag, n + payload->write(m_stream, *e));
    }
    return list.entries.empty() ? 0 : list.Write(m_stream);
}

// Writes a layer as header, fields of its kind, tagged blocks, child layers and finally the
// directory. The returned length covers all descendants, so the parent can enter the layer as a
// single block. The fields of a kind carry no tag of their own: the layer's tag, stored in the
// parent's directory, tells which ones to expect.
qint64 OrvexWriter::WriteLayer(const OrvexLayerStruct& r, int depth)
{
    qint64 n = writeLayerHeader(r);
    const Adjustment* adjustment = r.adjustment.get();
    const OrvexAdjustmentPayload* adjustPayload = adjustment ? FindOrvexAdjustment(adjustment->GetAdjustmentType()) : nullptr;
    if (r.tag == OrvexTag::Adjust) {
        // An adjustment the format cannot store leaves an adjustment layer without one.
        const quint32 code = adjustPayload ? AdjustmentCode(adjustment->GetAdjustmentType()) : 0;
        n += m_stream.WriteU32(code);
        // Clearing the pointer also suppresses the parameter block further down, so that no
        // parameters are stored under code 0.
        if (code == 0)
            adjustPayload = nullptr;
    } else if (r.tag == OrvexTag::Text && r.text) {
        n += writeTextFields(m_stream, *r.text);
    } else if (r.tag == OrvexTag::SmartObject && r.smartObject) {
        n += writeSmartFields(*r.smartObject);
    } else if (r.tag == OrvexTag::Shapes) {
        // A record without shape data writes the fill and stroke of a default holder, which keeps
        // these untagged fields in place for whatever follows. Text on a path does the same below.
        const ShapesLayer::sDataHolder empty;
        const ShapesLayer::sDataHolder& d = r.shapes ? *r.shapes : empty;
        n += WriteFillRecord(m_stream, d.fill);
        n += WriteStrokeRecord(m_stream, d.stroke);
    } else if (r.tag == OrvexTag::TextOnPath) {
        const TextOnPathLayer::sDataHolder empty;
        n += WriteTextOnPathFields(m_stream, r.textOnPath ? *r.textOnPath : empty);
    }
    DirectoryWriter dir;
    if (r.mask) {
        dir.Add(OrvexTag::Mask, m_tiles.WriteChannel(*r.mask));
        // Only off the origin, so that files of masks at the origin stay as they were.
        if (r.maskX != 0 || r.maskY != 0) {
            // The two writes are separate statements on purpose: C++ does not fix the order in
            // which the operands of a plus are evaluated, so within one expression y could reach
            // the stream before x.
            const qint64 x = m_stream.WriteU32(quint32(r.maskX));
            dir.Add(OrvexTag::MaskOffset, x + m_stream.WriteU32(quint32(r.maskY)));
        }
    }
    if (r.vectorMask)
        dir.Add(OrvexTag::VectorMask, WriteDocPath(m_stream, *r.vectorMask));
    if (!r.effects.empty())
        dir.Add(OrvexTag::Effects, writeEffects(r.effects));
    // Pixels owned by the record take precedence over the borrowed pointer set by the visitor. A
    // plane without channels counts as no pixels.
    const PixelPlane* pixels = r.ownPixels ? r.ownPixels.get() : r.pixels;
    if (pixels && pixels->channelCount() > 0) {
        dir.Add(OrvexTag::LayerPlane, m_tiles.WritePlane(*pixels));
    } else if (r.tag == OrvexTag::Raster) {
        // A raster layer without pixels still needs its plane block: readers require one.
        const unsigned set = (r.channelSet & 0x7FFFFFFEu & ~0x4000u) ? (r.channelSet & 0x3FFFEu) : 0x1Cu;
        // The empty plane keeps bits 1 to 17 of the layer's channel set, unless bits 0, 14 and 31
        // are the only ones that can be set; then 0x1C is used. A set of 0x4001 therefore gives
        // 0x1C, while 0x201C stays as it is.
        dir.Add(OrvexTag::LayerPlane, m_tiles.WritePlane(PixelPlane(set, ChannelU8, ISize(0, 0))));
    }
    if (r.tag == OrvexTag::Text && r.text)
        writeTextBlocks(*r.text, dir);
    if (r.tag == OrvexTag::SmartObject && r.smartObject) {
        const SmartObjectLayer& so = *r.smartObject;
        // Up to three planes are stored, and comparing pointers avoids writing a shared one twice.
        // Without separate content the source plane takes its place, so SmartTransformed is left
        // out; if the shown plane is that same one, LayerPlane is left out too.
        const PixelPlane* content = so.GetContent() ? so.GetContent().get() : so.GetSourcePlane().get();
        const PixelPlane* source = so.GetSourcePlane().get();
        const PixelPlane* shown = so.GetPlane().get();
        const PixelPlane empty(0x201Cu, ChannelU8, ISize(0, 0));
        // The content is required: a smart object without any plane stores an empty one.
        dir.Add(OrvexTag::SmartSource, m_tiles.WritePlane(content && content->channelCount() > 0 ? *content : empty));
        if (source && source != content && source->channelCount() > 0)
            dir.Add(OrvexTag::SmartTransformed, m_tiles.WritePlane(*source));
        if (shown && shown != (source ? source : content) && shown->channelCount() > 0)
            dir.Add(OrvexTag::LayerPlane, m_tiles.WritePlane(*shown));
        if (!so.Filters().empty())
            dir.Add(OrvexTag::SmartFilters, writeSmartFilters(so));
    }
    if (r.tag == OrvexTag::Shapes && r.shapes) {
        // Only the gradient's details go into blocks; the fill record itself is already among the
        // fields after the header.
        writeGradientBlocks(r.shapes->fill, dir);
        dir.Add(OrvexTag::ShapeGeometry, WriteShapeGeometry(m_stream, *r.shapes));
    }
    if (r.tag == OrvexTag::TextOnPath && r.textOnPath) {
        const TextOnPathLayer::sDataHolder& t = *r.textOnPath;
        writeGradientBlocks(t.fill, dir);
        dir.Add(OrvexTag::TextOnPathText, WriteWideString(m_stream, t.text));
        if (t.path)
            dir.Add(OrvexTag::DocPath, WriteDocPath(m_stream, *t.path));
    }
    if (adjustPayload) {
        // Entered even when empty: the reader then keeps the adjustment with its defaults.
        const qint64 length = adjustPayload->write ? adjustPayload->write(m_stream, *adjustment) : 0;
        // The entry is made by hand, so the payload total has to be raised by hand as well; the
        // two must stay in step for the directory to describe the stream correctly.
        dir.entries.emplace_back(OrvexTag::AdjustParams, quint64(length));
        dir.payload += length;
    }
    // Each child is entered under its own tag, in the order of the list, which preserves the
    // stacking order. Groups recurse here until the whole tree is written.
    for (const OrvexLayerStruct::ptr_t& child : r.children)
        if (child)
            dir.Add(child->tag, WriteLayer(*child, depth + 1));
    return n + dir.Write(m_stream);
}

// Writes the document's fixed fields, then metadata, profile, layer tree, selections and paths,
// and closes with the directory of these blocks. The two flags only leave data out: keepExif is
// passed on to the metadata filter, and keepProfile decides whether the profile is written at all.
qint64 OrvexWriter::WriteDocument(const OrvexDocumentStruct& d, bool keepExif, bool keepProfile)
{
    qint64 n = WriteWideString(m_stream, d.name);
    n += m_stream.WriteU32(quint32(d.width));
    n += m_stream.WriteU32(quint32(d.height));
    n += m_stream.WriteU32(d.channelSet & 0x7FFFFFFFu);
    n += m_stream.WriteU8(quint8(d.sampleType));
    n += m_stream.WriteU32(d.activeSelection);
    n += m_stream.WriteU32(d.activePath);
    DirectoryWriter dir;
    dir.Add(OrvexTag::DocumentMeta, WriteMetadata(d.metadata, keepExif));
    if (keepProfile)
        dir.Add(OrvexTag::IccProfile, WriteProfile(d.profile));
    if (d.root)
        dir.Add(OrvexTag::Group, WriteLayer(*d.root));
    for (const Selection::ptr_t& s : d.selections)
        dir.Add(OrvexTag::Selection, WriteSelection(s));
    // Path 1 is the work path (tag 40): readers give it id 1 and the others ids from 2 on.
    for (const DocPath::ptr_t& p : d.paths)
        if (p)
            dir.Add(p->GetId() == 1 ? OrvexTag::WorkPath : OrvexTag::DocPath, WriteDocPath(m_stream, *p));
    return n + dir.Write(m_stream);
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
