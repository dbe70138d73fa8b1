// Writing the documents of a native file: the layer records made from a layer tree, and the
// document, metadata, profile, selection and layer blocks.
#include "formats/native/OrvexDocument.h"

#include "cmm/engine/Profile.h"
#include "document/compositing/LayerCombiner.h"
#include "document/layers/LayerEffect.h"
#include "document/layers/RasterLayer.h"
#include "formats/native/OrvexZipCodec.h"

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

void OrvexLayerVisitor::FillCommon(OrvexLayerStruct& r, const Layer& layer) const
{
    r.layerId = layer.GetId();
    r.name = layer.GetName();
    r.stateFlags = layer.GetFlags();
    r.locks = layer.GetLocks();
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
        const LayerCombinerFilter::sRange* ranges[2] = {&f->ThisLayer, &f->UnderlyingLayer};
        for (int i = 0; i < 2; ++i) {
            r.blendIf[i * 4 + 0] = ranges[i]->MinBeg;
            r.blendIf[i * 4 + 1] = ranges[i]->MinEnd;
            r.blendIf[i * 4 + 2] = ranges[i]->MaxBeg;
            r.blendIf[i * 4 + 3] = ranges[i]->MaxEnd;
        }
    }
    r.selected = m_selected && std::find(m_selected->begin(), m_selected->end(), r.layerId) != m_selected->end();
    r.mask = layer.GetMask();
}

void OrvexLayerVisitor::EnterGroup(LayerGroup& group)
{
    auto record = std::make_shared<OrvexLayerStruct>();
    record->tag = OrvexTag::Group;
    record->blendMode = 1;
    FillCommon(*record, group);
    if (group.GetId() == 0 || m_stack.empty())
        m_root = record;
    else
        m_stack.back()->push_back(record);
    m_stack.push_back(&record->children);
}

void OrvexLayerVisitor::LeaveGroup(LayerGroup&)
{
    if (!m_stack.empty())
        m_stack.pop_back();
}

void OrvexLayerVisitor::VisitRasterLayer(RasterLayer& layer)
{
    if (m_stack.empty())
        return;
    auto record = std::make_shared<OrvexLayerStruct>();
    record->tag = OrvexTag::Raster;
    FillCommon(*record, layer);
    record->pixels = layer.GetPlane().get();
    m_stack.back()->push_back(record);
}

// ---- Blocks

namespace {

bool sectionHoldsSomething(const MetaDataSection& s)
{
    return !s.entries().empty() || !s.subsections().empty();
}

}  // namespace

qint64 OrvexWriter::WriteMetadata(const MetaData::ptr_t& metadata, bool keepExif)
{
    if (!metadata || !metadata->root())
        return 0;
    std::vector<const MetaDataSection*> kept;
    for (const MetaDataSection::ptr_t& s : metadata->root()->subsections()) {
        if (!s || !sectionHoldsSomething(*s))
            continue;
        const QByteArray& name = s->name();
        if (name == "TMP")
            continue;
        if (!keepExif && (name == "EXIF" || name == "IPTC" || name == "GPS" || name == "XMP"))
            continue;
        kept.push_back(s.get());
    }
    if (kept.empty())
        return 0;
    qint64 n = WriteByteString(m_stream, "/");
    DirectoryWriter dir;
    for (const MetaDataSection* s : kept)
        dir.Add(OrvexTag::MetaContainer, writeSection(*s));
    return n + dir.Write(m_stream);
}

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
    default: return 0;
    }
}

}  // namespace

qint64 OrvexWriter::writeValue(const QByteArray& name, const QVariant& value)
{
    const bool isList = value.userType() == QMetaType::QVariantList;
    const QVariantList list = isList ? value.toList() : QVariantList{value};
    if (list.isEmpty() || list.size() > 0xFFFF)
        return 0;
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
        case 15: {
            const QColor c = v.value<QColor>();
            const qint64 start = m_stream.GetPos();
            m_stream.WriteU8(0);
            float comps[5];
            int count = 0;
            int model = 2;
            if (c.spec() == QColor::Cmyk) {
                model = 3;
                comps[0] = float(c.cyanF()); comps[1] = float(c.magentaF());
                comps[2] = float(c.yellowF()); comps[3] = float(c.blackF());
                count = 4;
            } else {
                comps[0] = float(c.redF()); comps[1] = float(c.greenF()); comps[2] = float(c.blueF());
                count = 3;
            }
            if (c.alphaF() != 1.0)
                comps[count++] = float(c.alphaF());
            m_stream.WriteU8(quint8(model));
            m_stream.WriteFloatArray(comps, count);
            const qint64 len = m_stream.GetPos() - start;
            m_stream.SetPos(start);
            m_stream.WriteU8(quint8(len));
            m_stream.SetPos(start + len);
            n += len;
            break;
        }
        default: break;
        }
    }
    return n;
}

qint64 OrvexWriter::WriteProfile(const ProfilePtr& profile)
{
    if (!profile)
        return 0;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!profile->save(buffer) || buffer.data().isEmpty())
        return 0;
    const std::shared_ptr<Codecs::BaseCodec> kept = m_stream.GetCodec();
    m_stream.SetCodec(std::make_shared<Codecs::OrvexZipPredCodec>(&m_stream));
    const qint64 start = m_stream.GetPos();
    m_stream.WriteU32(quint32(buffer.data().size()));
    m_stream.EncodeBytes(buffer.data().constData(), buffer.data().size());
    const qint64 n = m_stream.GetPos() - start;
    m_stream.SetCodec(kept);
    return n;
}

qint64 OrvexWriter::WriteSelection(const Selection::ptr_t& selection)
{
    if (!selection)
        return 0;
    Selection& s = *Selection::ptr_t::Detach(const_cast<Selection::ptr_t&>(selection));
    qint64 n = WriteWideString(m_stream, s.GetName());
    n += m_stream.WriteU32(s.IsVisible() ? 1u : 0u);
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

qint64 OrvexWriter::WriteLayer(const OrvexLayerStruct& r, int depth)
{
    qint64 n = writeLayerHeader(r);
    DirectoryWriter dir;
    if (r.mask)
        dir.Add(OrvexTag::Mask, m_tiles.WriteChannel(*r.mask));
    const PixelPlane* pixels = r.ownPixels ? r.ownPixels.get() : r.pixels;
    if (pixels && pixels->channelCount() > 0) {
        dir.Add(OrvexTag::LayerPlane, m_tiles.WritePlane(*pixels));
    } else if (r.tag == OrvexTag::Raster) {
        // A raster layer without pixels still needs its plane block: readers require one.
        const unsigned set = (r.channelSet & 0x7FFFFFFEu & ~0x4000u) ? (r.channelSet & 0x3FFFEu) : 0x1Cu;
        dir.Add(OrvexTag::LayerPlane, m_tiles.WritePlane(PixelPlane(set, ChannelU8, ISize(0, 0))));
    }
    for (const OrvexLayerStruct::ptr_t& child : r.children)
        if (child)
            dir.Add(child->tag, WriteLayer(*child, depth + 1));
    return n + dir.Write(m_stream);
}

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
    return n + dir.Write(m_stream);
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
