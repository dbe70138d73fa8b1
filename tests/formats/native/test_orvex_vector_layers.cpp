// Shapes layers and text-on-path layers in the native format: fill, stroke, gradient, shape
// geometry and paths, the text and its style along its path come back field by field, and the
// pixels rendered again on loading equal those rendered before saving, bit for bit. The older
// text-on-path forms follow a shapes layer's path; damaged and hostile blocks are refused with a
// message, never a crash or a giant allocation. Fonts: DejaVu Sans (fonts-dejavu-core).
#include "format_env.h"
#include "format_test_support.h"
#include "orvex_test_support.h"

#include "document/compositing/LayerCombiner.h"
#include "document/data/DocumentData.h"
#include "document/layers/ShapesLayer.h"
#include "document/layers/TextOnPathLayer.h"
#include "formats/native/OrvexPayloads.h"
#include "formats/native/detail/OrvexVectorRecords.h"

#include <QFile>
#include <QGuiApplication>
#include <gtest/gtest.h>

using namespace orvextest;

namespace {

// Initialized at namespace scope, so the environment is installed before main() hands over to the
// test runner.
formattest::Environment* const g_env = formattest::Environment::Install();

// An empty plane that gives just the kind of pixels; its size comes from the rendering that
// follows.
PixelPlane documentPlane()
{
    return PixelPlane(0x201Cu, ChannelU8, ISize(0, 0));
}

// The two paths differ in what a path can carry: the first is closed, has a curve and auxiliary
// bytes, the second is left open and has another operation. The fractions 5.5 and 65.25 are exact
// in binary.
VPaths::ptr_t starPaths(double shift)
{
    VPath::ptr_t p(new VPath());
    p->MoveTo(shift, 0);
    p->LineTo(60 + shift, 5.5);
    p->CurveTo(DPoint(70 + shift, 30), DPoint(40, 65.25), DPoint(10, 50));
    p->LineTo(shift, 0);
    p->auxBytes = "star";
    VPath::ptr_t q(new VPath());
    q->MoveTo(20, 15);
    q->LineTo(35, 15);
    q->LineTo(30, 35);
    q->SetOperation(1);
    VPaths::ptr_t set(new VPaths());
    set->push_back(p);
    set->push_back(q);
    return set;
}

// The name is also the layer's name, by which the tests find it again, so it has to be unique in
// the document. The function changes a holder that already has its defaults and its paths.
struct ShapeCase
{
    const char* name;
    std::function<void(ShapesLayer::sDataHolder&)> set;
};

// Between them the cases take fill modes 0, 1 and 2. The solid fill must stay first, because a
// later test picks it by index.
const ShapeCase kShapes[] = {
    {"solid fill, dashed round stroke", [](ShapesLayer::sDataHolder& d) {
         d.fill.mode = 1;
         d.fill.color = ColorExchange(QColor(200, 40, 90));
         // The opacity sits among the gradient parameters but holds for a solid fill as well, so
         // it is expected back even when no gradient is stored.
         d.fill.gradientParams.opacity = 70;
         d.stroke.mode = 1;
         d.stroke.width = 3;
         d.stroke.capStyle = 0x20;
         d.stroke.joinStyle = 0x40;
         d.stroke.penStyle = 6;
         d.stroke.dashPattern = {2.5f, 1.0f, 0.5f, 1.0f};
         // The colour's own alpha and the stroke's opacity are separate values, and both are given
         // here so that neither can stand in for the other.
         d.stroke.color = ColorExchange(QColor(10, 20, 250, 128));
         d.stroke.opacity = 80;
     }},
    {"radial gradient, reversed, moved centre, rotated", [](ShapesLayer::sDataHolder& d) {
         d.fill.mode = 2;
         d.fill.color = ColorExchange(QColor(1, 2, 3, 40));
         d.fill.gradient.smooth = 60;
         GradientStop mid;
         mid.position = 0.4f;
         mid.opacity = 35;
         mid.colorEnabled = false;
         mid.color = ColorExchange(QColor(0, 255, 0));
         // The default gradient has two stops, so index 1 puts this one between them, in the order
         // of their positions.
         d.fill.gradient.stops.insert(1, mid);
         // These values are bound by position, so a change in the order of the members would
         // silently give them other meanings.
         d.fill.gradientParams = {1, 90, 2, 1, 0, 0.25, -0.125, 30.0, 1.5};
         d.fill.alignWithLayer = 0;
         d.angle = 22.5f;
         d.scaleX = 1.25, d.scaleY = 0.8, d.shearX = 0.1;
     }},
    {"no fill, miter stroke of dots", [](ShapesLayer::sDataHolder& d) {
         d.fill.mode = 0;
         d.stroke.mode = 1;
         d.stroke.width = 4;
         d.stroke.penStyle = 3;
         d.stroke.capStyle = 0x10;
         d.stroke.color = ColorExchange(QColor(255, 255, 0));
     }},
};

// The order matters: the case's settings and the origin must be in place before Render(), and the
// stroke before its outset is asked for. The plane rendered here is what the loaded layer's pixels
// are compared with later.
ShapesLayer* addShapes(DocumentData& doc, const ShapeCase& c, BufferMgr& buffers)
{
    ShapesLayer* layer = addLayer(doc, new ShapesLayer(), QString::fromLatin1(c.name));
    ShapesLayer::DataPtr data(new ShapesLayer::sDataHolder());
    ShapesLayer::sDataHolder& d = *data;
    d.paths = starPaths(0);
    c.set(d);
    d.originX = 30.25, d.originY = 20.5;
    d.plane = documentPlane();
    d.Render(doc.GetSize(), &buffers, nullptr);
    // The drawing reaches beyond the shape's origin by the stroke's outset on the left and top, so
    // the layer lies that much before the origin: at 30.25 - a and 20.5 - a.
    const double a = d.StrokeOutset();
    layer->SetPosition(d.originX - a, d.originY - a);
    layer->SetDataHolder(data);
    return layer;
}

// One open curve from (10, 100) to (200, 100) that bends towards smaller y, so its first point is
// not at the top of its box.
VPaths::ptr_t arc()
{
    VPath::ptr_t p(new VPath());
    p->MoveTo(10, 100);
    p->CurveTo(DPoint(60, 20), DPoint(150, 20), DPoint(200, 100));
    VPaths::ptr_t set(new VPaths());
    set->push_back(p);
    return set;
}

// The matrix places the path without changing its points, which lets the tests compare points and
// placement separately. The holder is filled and given its path first, then handed to the layer,
// and UpdateContent() comes last because it draws from what the layer holds.
TextOnPathLayer* addTextOnPath(DocumentData& doc, const QString& name, const DAffineTransform& matrix,
                               BufferMgr& buffers)
{
    TextOnPathLayer* layer = addLayer(doc, new TextOnPathLayer(), name);
    TextOnPathLayer::DataPtr data(new TextOnPathLayer::sDataHolder());
    TextOnPathLayer::sDataHolder& t = *data;
    // The letter outside ASCII shows whether the text survives its encoding.
    t.text = QStringLiteral("Wörds on a curve");
    t.fontFamily = QStringLiteral("DejaVu Sans");
    t.fontSize = 14;
    t.fontWeight = 75;
    t.italic = 1;
    t.capitalization = 3;
    t.orientation = 1;
    t.alignment = 1;
    // Offset, shift and spacing get three different values, one of them negative, so that swapped
    // fields or a lost sign are noticed.
    t.offset = 4;
    t.baselineShift = -3;
    t.letterSpacing = 2;
    t.resolutionX = t.resolutionY = 96;
    t.start = 0.05, t.end = 0.95;
    t.fill.mode = 1;
    t.fill.color = ColorExchange(QColor(20, 120, 220));
    t.fill.gradientParams.opacity = 90;
    t.stroke.mode = 1;
    t.stroke.width = 1;
    t.stroke.joinStyle = 0x80;
    t.stroke.color = ColorExchange(QColor(0, 0, 0));
    t.plane = documentPlane();
    t.SetPath(arc(), matrix, buffers);
    layer->SetDataHolder(data);
    layer->UpdateContent(doc.GetSize(), buffers, nullptr);
    return layer;
}

DocumentData::ptr_t vectorDocument()
{
    BufferMgr buffers;
    DocumentData::ptr_t doc = newDocument(240, 160);
    for (const ShapeCase& c : kShapes)
        addShapes(*doc, c, buffers);
    addTextOnPath(*doc, QStringLiteral("text on arc"), DAffineTransform(), buffers);
    addTextOnPath(*doc, QStringLiteral("moved text"), DAffineTransform::translation(5.5, -12), buffers);
    // A pure rotation, as 0.8² + 0.6² = 1, followed by a move of (40, -20). Its angle, about 36.87
    // degrees, has no exact binary form, which is why this layer alone needs tolerances after
    // loading.
    addTextOnPath(*doc, QStringLiteral("turned text"), DAffineTransform(0.8, 0.6, 0, -0.6, 0.8, 0, 40, -20, 1),
                  buffers);
    return doc;
}

QByteArray save(const DocumentData::ptr_t& doc)
{
    DocumentList list;
    list.entries.push_back({doc, QStringLiteral("vector")});
    // The flattened image has the size of the document that vectorDocument() makes, so the two
    // have to change together.
    return saveList(list, *patternPlane(240, 160, ChannelU8, 9));
}

// A failed load is recorded without stopping the test and may give a null pointer, so callers have
// to assert the result before using it.
DocumentData::ptr_t load(const QByteArray& bytes)
{
    DocumentList back;
    QString error;
    EXPECT_TRUE(loadBytes(bytes, back, &error)) << error.toStdString();
    return back.entries.empty() ? DocumentData::ptr_t() : back.entries[0].document;
}

// Looks through the root's direct children, not inside groups. Null means either that no layer has
// the name or that the first one with it is of another type. The pointer belongs to the document,
// which must stay alive while it is used.
template <class L>
const L* byName(const DocumentData& doc, const QString& name)
{
    for (const Layer::ptr_t& l : doc.GetRoot().children())
        if (l->GetName() == name)
            return dynamic_cast<const L*>(l.get());
    return nullptr;
}

// The last argument says whether the file keeps the gradient for this fill. Where it does not, the
// loaded gradient is the default one and comparing it would fail, so the opacity is checked by
// itself.
void expectSameFill(const sFillParams& a, const sFillParams& b, bool gradientStored)
{
    EXPECT_EQ(a.mode, b.mode);
    EXPECT_TRUE(SameColor(a.color, b.color)) << a.color.toQColor().name(QColor::HexArgb).toStdString() << " "
                                             << b.color.toQColor().name(QColor::HexArgb).toStdString();
    EXPECT_EQ(a.gradientParams.opacity, b.gradientParams.opacity);
    EXPECT_EQ(a.alignWithLayer, b.alignWithLayer);
    if (gradientStored) {
        EXPECT_TRUE(a.gradientParams == b.gradientParams);
        EXPECT_TRUE(SameStops(a.gradient, b.gradient));
        EXPECT_EQ(a.gradient.smooth, b.gradient.smooth);
    }
}

void expectSamePlane(const PixelPlane& a, const PixelPlane& b)
{
    // Two empty planes would also be equal, so this makes sure that something was drawn at all.
    EXPECT_GT(a.width(), 0);
    EXPECT_EQ(a.size(), b.size());
    EXPECT_TRUE(bytesOf(a) == bytesOf(b)) << "the pixels rendered on loading differ";
}

void expectSamePaths(const VPaths& a, const VPaths& b)
{
    // A fatal check ends just this helper and not the test that called it; it is here to keep the
    // indexing below within both sets.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i]->operation, b[i]->operation);
        EXPECT_EQ(a[i]->auxBytes, b[i]->auxBytes);
        ASSERT_EQ(a[i]->points.size(), b[i]->points.size());
        for (size_t k = 0; k < a[i]->points.size(); ++k) {
            EXPECT_EQ(a[i]->points[k].x, b[i]->points[k].x);
            EXPECT_EQ(a[i]->points[k].y, b[i]->points[k].y);
            EXPECT_EQ(a[i]->points[k].kind, b[i]->points[k].kind);
        }
    }
}

}  // namespace

TEST(OrvexVectorLayers, ShapesComeBackFieldByFieldAndPixelForPixel)
{
    const DocumentData::ptr_t doc = vectorDocument();
    const DocumentData::ptr_t back = load(save(doc));
    ASSERT_TRUE(back);
    for (const ShapeCase& c : kShapes) {
        SCOPED_TRACE(c.name);
        const auto* a = byName<ShapesLayer>(*doc, QString::fromLatin1(c.name));
        const auto* b = byName<ShapesLayer>(*back, QString::fromLatin1(c.name));
        ASSERT_TRUE(a && b && b->GetData());
        EXPECT_EQ(a->GetId(), b->GetId());
        const ShapesLayer::sDataHolder& x = *a->GetData();
        const ShapesLayer::sDataHolder& y = *b->GetData();
        // The gradient is compared for mode 2 alone, the one case whose fill uses it.
        expectSameFill(x.fill, y.fill, x.fill.mode == 2);
        EXPECT_TRUE(x.stroke == y.stroke);
        EXPECT_EQ(x.angle, y.angle);
        // The first pair settles the type for the whole list, and braces do not allow narrowing,
        // so a member of another type needs a check of its own.
        for (auto [p, q] : {std::pair{x.scaleX, y.scaleX}, {x.scaleY, y.scaleY}, {x.shearX, y.shearX},
                            {x.shearY, y.shearY}, {x.perspectiveX, y.perspectiveX},
                            {x.perspectiveY, y.perspectiveY}, {x.originX, y.originX}, {x.originY, y.originY}})
            EXPECT_EQ(p, q);
        expectSamePaths(*x.paths, *y.paths);
        // The position has the stroke's outset taken off, so it depends on the stroke as well as
        // on the origin.
        EXPECT_EQ(a->GetPosition().x, b->GetPosition().x);
        EXPECT_EQ(a->GetPosition().y, b->GetPosition().y);
        // Vector layers store no pixels, so the second plane was drawn anew from the loaded
        // fields; equality here covers whatever the field checks above leave out.
        expectSamePlane(x.plane, y.plane);
    }
}

TEST(OrvexVectorLayers, TextOnPathComesBackFieldByFieldAndPixelForPixel)
{
    const DocumentData::ptr_t doc = vectorDocument();
    const DocumentData::ptr_t back = load(save(doc));
    ASSERT_TRUE(back);
    for (const char* name : {"text on arc", "moved text", "turned text"}) {
        SCOPED_TRACE(name);
        const auto* a = byName<TextOnPathLayer>(*doc, QString::fromLatin1(name));
        const auto* b = byName<TextOnPathLayer>(*back, QString::fromLatin1(name));
        ASSERT_TRUE(a && b && b->GetData());
        const TextOnPathLayer::sDataHolder& x = *a->GetData();
        const TextOnPathLayer::sDataHolder& y = *b->GetData();
        EXPECT_EQ(x.text, y.text);
        EXPECT_EQ(x.fontFamily, y.fontFamily);
        for (auto [p, q] : {std::pair{x.fontSize, y.fontSize}, {x.fontWeight, y.fontWeight}, {x.italic, y.italic},
                            {x.capitalization, y.capitalization}, {x.verticalAlignment, y.verticalAlignment},
                            {x.orientation, y.orientation}, {x.antialias, y.antialias}, {x.alignment, y.alignment},
                            {x.offset, y.offset}, {x.baselineShift, y.baselineShift},
                            {x.letterSpacing, y.letterSpacing}})
            EXPECT_EQ(p, q);
        // These are listed apart from the numbers above because one braced list holds pairs of a
        // single type.
        for (auto [p, q] : {std::pair{x.resolutionX, y.resolutionX}, {x.resolutionY, y.resolutionY},
                            {x.start, y.start}, {x.end, y.end}})
            EXPECT_EQ(p, q);
        // Passed as not stored, since the text's fill is solid and its gradient does not go into
        // the file.
        expectSameFill(x.fill, y.fill, false);
        EXPECT_TRUE(x.stroke == y.stroke);
        ASSERT_TRUE(y.PathSet());
        // The tolerance is for the turned text, whose placement comes back through a rounded
        // angle; the offset in whole pixels below must still be the same.
        EXPECT_NEAR(x.contentX, y.contentX, 1e-4);
        EXPECT_NEAR(x.contentY, y.contentY, 1e-4);
        EXPECT_EQ(a->GetPixelOffset(), b->GetPixelOffset());
        if (x.PathMatrix().isTranslation()) {
            // A moved path keeps its points: the same path, the same pixels.
            expectSamePaths(*x.PathSet(), *y.PathSet());
            EXPECT_TRUE(y.PathMatrix().isTranslation());
            EXPECT_EQ(x.PathMatrix().m[6], y.PathMatrix().m[6]);
            EXPECT_EQ(x.PathMatrix().m[7], y.PathMatrix().m[7]);
            expectSamePlane(x.plane, y.plane);
        } else {
            // A turned path keeps its points; its placement holds the angle in single precision,
            // which moves the curve by micro-pixels and no pixel by more than one step.
            expectSamePaths(*x.PathSet(), *y.PathSet());
            // The curve's end, (200, 100), lies about 224 pixels from the centre of rotation,
            // where an error in the angle shows most: 1e-7 radians would move it by some 0.00002
            // pixels, within the 0.0001 allowed. The original matrix takes it to (0.8 · 200 - 0.6
            // · 100 + 40, 0.6 · 200 + 0.8 · 100 - 20) = (140, 180).
            const DPoint end(x.PathSet()->front()->points.back().x, x.PathSet()->front()->points.back().y);
            const DPoint p = x.PathMatrix().map(end), q = y.PathMatrix().map(end);
            EXPECT_NEAR(p.x, q.x, 1e-4);
            EXPECT_NEAR(p.y, q.y, 1e-4);
            // Equal sizes are needed before the bytes are compared index by index.
            ASSERT_EQ(x.plane.size(), y.plane.size());
            const QByteArray u = bytesOf(x.plane), v = bytesOf(y.plane);
            int off = 0;
            for (int i = 0; i < u.size(); ++i) {
                // The bytes go through an unsigned type first: where char is signed, 127 and 128
                // would otherwise look 255 steps apart.
                EXPECT_LE(std::abs(int(quint8(u[i])) - int(quint8(v[i]))), 1) << i;
                off += u[i] != v[i];
            }
            // At most one byte in a thousand may differ, rounded down: 40 in a plane of 40,000
            // bytes.
            EXPECT_LE(off, u.size() / 1000);
        }
    }
}

TEST(OrvexVectorLayers, NoLongerReportedLostAndNoGradientBlocksForPlainFills)
{
    const DocumentData::ptr_t doc = vectorDocument();
    DocumentList list;
    list.entries.push_back({doc, QString()});
    FileFormatOrvex format;
    int used = 0, lost = 0;
    format.GetDocumentFeatures(list, *patternPlane(240, 160, ChannelU8, 1), &used, &lost);
    // The result is a set of bits, and just the one for layers that are not raster is of interest
    // here.
    EXPECT_FALSE(lost & Lost::NonRasterLayers);

    // A solid fill keeps only its colour and opacity; after loading, the gradient is the default.
    const DocumentData::ptr_t back = load(save(doc));
    ASSERT_TRUE(back);
    const auto* solid = byName<ShapesLayer>(*back, QString::fromLatin1(kShapes[0].name));
    ASSERT_TRUE(solid);
    EXPECT_EQ(solid->GetData()->fill.gradient.stops.size(), 2);
    // The fill's opacity of 70 must stay a value of its own and not be worked into the colour's
    // alpha.
    EXPECT_EQ(solid->GetData()->fill.color.toQColor().alpha(), 255);
}

namespace {

// A document of a shapes layer (id 12, an older path list) and a text-on-path layer of the tag
// that follows layer `linked`.
QByteArray linkedFile(quint32 tag, quint32 linked)
{
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    OrvexFileStruct f(&out);
    f.WriteBytes(OrvexMagic, 8);
    f.WriteU16(0);
    DirectoryWriter root;
    const qint64 docStart = f.GetPos();
    WriteWideString(f, QStringLiteral("d"));
    f.WriteU32(240);
    f.WriteU32(160);
    f.WriteU32(0x201Cu);
    f.WriteU8(0xFF);
    f.WriteU32(0);
    f.WriteU32(0);
    const quint8 ranges[8] = {0, 0, 255, 255, 0, 0, 255, 255};
    // Shared by the group and both layers. Id 0 marks the group, which gets 0 where the layers
    // give their pixel kind.
    const auto header = [&](quint32 id, qint32 x, qint32 y) {
        f.WriteU32(id);
        WriteWideString(f, QStringLiteral("L%1").arg(id));
        f.WriteU32(1);
        for (quint32 v : {0u, quint32(x), quint32(y), 0u, 0u, id ? 0x201Cu : 0u})
            f.WriteU32(v);
        f.WriteU32(2);
        f.WriteFloat(1);
        f.WriteBytes(ranges, 8);
        f.WriteU8(0);
    };
    DirectoryWriter doc;
    const qint64 groupStart = f.GetPos();
    header(0, 0, 0);
    DirectoryWriter group;
    {
        const qint64 start = f.GetPos();
        header(12, 20, 30);
        // The default stroke draws nothing, so it adds no outset and the shape's origin is simply
        // the layer's position, (20, 30).
        sFillParams fill;
        sStrokeParams stroke;
        WriteFillRecord(f, fill);
        WriteStrokeRecord(f, stroke);
        DirectoryWriter layer;
        const qint64 g = f.GetPos();
        // A placement that changes nothing: no angle, scales of 1 and no shear. This form holds no
        // origin, so the reader has to take it from the header.
        f.WriteFloat(0);
        for (double v : {1.0, 1.0, 0.0, 0.0})
            f.WriteDouble(v);
        // The number of paths; the fields of that single path follow.
        f.WriteU32(1);
        VPaths::ptr_t set = arc();
        // form 3: group, id, two doubles, mode, convex, winding, points
        const VPath& p = *set->front();
        f.WriteU32(0);
        f.WriteU32(0);
        f.WriteDouble(0);
        f.WriteDouble(0);
        f.WriteU8(0);
        f.WriteU8(0);
        f.WriteU8(0);
        f.WriteU32(quint32(p.points.size()));
        for (const VPathPoint& q : p.points) {
            f.WriteDouble(q.x);
            f.WriteDouble(q.y);
            f.WriteU8(quint8(q.kind));
        }
        layer.Add(OrvexTag::ShapePathsV3, f.GetPos() - g);
        layer.Write(f);
        group.Add(OrvexTag::Shapes, f.GetPos() - start);
    }
    {
        const qint64 start = f.GetPos();
        header(13, 0, 0);
        // The id of the layer whose path the text follows. The text layer carries no path of its
        // own in these forms.
        f.WriteU32(linked);
        f.WriteDouble(72);
        f.WriteDouble(72);
        f.WriteDouble(0);
        f.WriteDouble(0);
        WriteWideString(f, QStringLiteral("DejaVu Sans"));
        f.WriteU32(12);
        f.WriteU32(50);
        f.WriteU8(0);
        // The forms differ in where the colour sits: the first has a bare colour record here, in
        // the middle of the fields, the second a full fill and stroke record after them. Both use
        // the same red, so one check serves for the two.
        if (tag == OrvexTag::TextOnPathV1)
            WriteColorRecord(f, QColor(255, 0, 0));
        for (int i = 0; i < 3; ++i)
            f.WriteU32(0);
        f.WriteU8(1);
        for (int i = 0; i < 4; ++i)
            f.WriteU32(0);
        if (tag == OrvexTag::TextOnPathV2) {
            sFillParams fill;
            fill.color = ColorExchange(QColor(255, 0, 0));
            WriteFillRecord(f, fill);
            WriteStrokeRecord(f, sStrokeParams());
        }
        DirectoryWriter layer;
        layer.Add(OrvexTag::TextOnPathText, WriteWideString(f, QStringLiteral("Along")));
        layer.Write(f);
        group.Add(tag, f.GetPos() - start);
    }
    // The group's directory must be written before the group's size is taken, or the size would
    // leave it out.
    group.Write(f);
    doc.Add(OrvexTag::Group, f.GetPos() - groupStart);
    doc.Write(f);
    root.Add(OrvexTag::Document, f.GetPos() - docStart);
    root.Write(f);
    return out.data();
}

}  // namespace

TEST(OrvexVectorLayers, OlderTextOnPathFollowsItsShapesLayerWhichIsHidden)
{
    // A fuzz seed of the older forms (run alone with ORVEX_SEED_OUT).
    writeSeedIfAsked(linkedFile(OrvexTag::TextOnPathV2, 12));
    for (quint32 tag : {OrvexTag::TextOnPathV1, OrvexTag::TextOnPathV2}) {
        SCOPED_TRACE(tag);
        const DocumentData::ptr_t back = load(linkedFile(tag, 12));
        ASSERT_TRUE(back);
        const auto* shapes = dynamic_cast<const ShapesLayer*>(back->FindLayer(12).get());
        const auto* text = dynamic_cast<const TextOnPathLayer*>(back->FindLayer(13).get());
        ASSERT_TRUE(shapes && text);
        // The shapes layer stays in the document as the source of the path, but it is no longer
        // shown.
        EXPECT_FALSE(shapes->IsVisible());
        const TextOnPathLayer::sDataHolder& t = *text->GetData();
        EXPECT_EQ(t.text, QStringLiteral("Along"));
        ASSERT_TRUE(t.PathSet() && !t.PathSet()->empty());
        // The shape's origin is its header position (no stroke): the path's first point lands
        // there plus its own offset from the box corner.
        const VPaths& set = *shapes->GetData()->paths;
        const DRect box = set.GetBounds(false);
        const VPathPoint& own = t.PathSet()->front()->points[0];
        const DPoint first = t.PathMatrix().map(DPoint(own.x, own.y));
        // The curve starts at x = 10, which is also the left of its box, so the point lands at 20
        // + (10 - 10) = 20. In y it starts below the top of the box, so placing the first point
        // itself at the layer's position would fail the next check.
        EXPECT_NEAR(first.x, 20 + (set.front()->points[0].x - box.left), 1e-9);
        EXPECT_NEAR(first.y, 30 + (set.front()->points[0].y - box.top), 1e-9);
        EXPECT_TRUE(SameColor(t.fill.color, ColorExchange(QColor(255, 0, 0))));
        EXPECT_GT(t.plane.width(), 0) << "rendered along the shape's path";
    }
    // Two links that cannot be followed: 14 is the id of no layer, and 13 is the text layer
    // itself.
    for (quint32 missing : {14u, 13u}) {
        SCOPED_TRACE(missing);
        DocumentList back;
        QString error;
        EXPECT_FALSE(loadBytes(linkedFile(OrvexTag::TextOnPathV2, missing), back, &error));
        EXPECT_EQ(error, "Damaged file!");
    }
}

TEST(OrvexVectorLayers, HostileCountsAndPlacementsAreRefusedOrLeftUnrendered)
{
    // Builds a shapes layer whose fixed fields are sound up to the stroke's pen style. The second
    // function writes the pen style and whatever follows it, the first adds the sub-blocks, so a
    // case can damage one place and leave the rest as it should be.
    const auto shapesWith = [](const std::function<void(OrvexFileStruct&, DirectoryWriter&)>& after,
                               const std::function<void(OrvexFileStruct&)>& strokeTail) {
        return fileWithOneLayer(OrvexTag::Shapes, 50, 40, [&](OrvexFileStruct& f, DirectoryWriter& d, TileWriter&) {
            WriteFillRecord(f, sFillParams());
            f.WriteU8(1);  // stroke kind, cap, join, width, colour, opacity
            f.WriteU8(1);
            f.WriteU8(1);
            f.WriteU32(1);
            WriteColorRecord(f, QColor(Qt::black));
            f.WriteU32(100);
            strokeTail(f);
            after(f, d);
        });
    };
    // This pen style has no dash count after it, unlike the 6 in the dash case.
    const auto solid = [](OrvexFileStruct& f) { f.WriteU8(1); };
    // The paths keep their normal size and the scale alone is out of range. At 1e9 the star's
    // 60-pixel edge becomes 6e10 pixels long; at infinity its points at 0 turn into values that
    // are not numbers, for which a plain "too large" comparison is false.
    const auto geometry = [](double scale) {
        return [scale](OrvexFileStruct& f, DirectoryWriter& d) {
            const qint64 start = f.GetPos();
            f.WriteDouble(5);
            f.WriteDouble(5);
            f.WriteFloat(0);
            for (double v : {scale, scale, 0.0, 0.0, 0.0, 0.0})
                f.WriteDouble(v);
            VPaths::ptr_t set = starPaths(0);
            WriteVPaths(f, set.get());
            d.Add(OrvexTag::ShapeGeometry, f.GetPos() - start);
        };
    };
    // The curve's ends stay at (0, 0) and (40, 20) while its control points move out by the reach,
    // so looking at the end points would not reveal how far the curve goes.
    const auto textAlong = [](double reach) {
        return fileWithOneLayer(OrvexTag::TextOnPath, 50, 40, [reach](OrvexFileStruct& f, DirectoryWriter& d, TileWriter&) {
            TextOnPathLayer::sDataHolder t;
            t.text = QStringLiteral("far");
            t.fontFamily = QStringLiteral("DejaVu Sans");
            WriteTextOnPathFields(f, t);
            d.Add(OrvexTag::TextOnPathText, WriteWideString(f, t.text));
            VPath::ptr_t p(new VPath());
            p->MoveTo(0, 0);
            p->CurveTo(DPoint(reach, -reach), DPoint(-reach, reach), DPoint(40, 20));
            DocPath path;
            path.GetDataForEdit()->paths->push_back(p);
            d.Add(OrvexTag::DocPath, WriteDocPath(f, path));
        });
    };
    struct Case
    {
        const char* what;
        QByteArray file;
        // Counts that the data cannot back up refuse the whole file. A placement that is merely
        // absurd still loads, and its layer is left without pixels.
        bool loads;
    };
    const Case cases[] = {
        {"dash pattern of a billion entries",
         shapesWith([](OrvexFileStruct&, DirectoryWriter&) {}, [](OrvexFileStruct& f) {
             // A billion dashes would be 4 GB of floats, with a single one written, so the count
             // has to be held against the bytes that are there before room is made for it.
             f.WriteU8(6);
             f.WriteU32(1000000000u);
             f.WriteFloat(1);
         }),
         false},
        {"gradient of four billion stops", shapesWith([](OrvexFileStruct& f, DirectoryWriter& d) {
             // The same for stops: the largest 32-bit count, with four bytes after it.
             const qint64 start = f.GetPos();
             f.WriteU32(100);
             f.WriteU32(0xFFFFFFFFu);
             f.WriteFloat(0);
             d.Add(OrvexTag::Gradient, f.GetPos() - start);
         }, solid),
         false},
        {"shape scaled a billion times", shapesWith(geometry(1e9), solid), true},
        {"shape of infinite scale", shapesWith(geometry(std::numeric_limits<double>::infinity()), solid), true},
        {"control: the shape at its size", shapesWith(geometry(1), solid), true},
        {"text along a curve a trillion pixels out", textAlong(1e12), true},
        {"control: text along a curve in the document", textAlong(30), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DocumentList back;
        QString error;
        const bool ok = loadBytes(c.file, back, &error);
        ASSERT_EQ(ok, c.loads) << error.toStdString();
        if (!ok) {
            EXPECT_EQ(error, "Damaged file!");
            continue;
        }
        const Layer& layer = *back.entries[0].document->GetRoot().children()[0];
        const PixelPlane& plane = layer.GetPixelPlane();
        // The names decide what is expected, so a control has to keep this prefix. The controls
        // show that the same fixtures do render at a sensible size, without which an empty plane
        // would prove nothing.
        if (QByteArray(c.what).startsWith("control"))
            EXPECT_GT(plane.width(), 0);
        else
            EXPECT_EQ(plane.width(), 0) << "a damaged placement stays unrendered";
    }
}

TEST(OrvexVectorLayers, TruncatedOrBitFlippedFilesAreRefusedCleanly)
{
    const DocumentData::ptr_t doc = vectorDocument();
    const QByteArray good = save(doc);
    // The fuzz target's seed of these kinds: the document with a small flattened image (vector
    // layers store no pixels), written where ORVEX_SEED_OUT names.
    DocumentList list;
    list.entries.push_back({doc, QStringLiteral("vector")});
    // The seed differs from the bytes tested below in its flattened image: 64 pixels in place of
    // 38,400, which leaves most of the file to the vector records.
    writeSeedIfAsked(saveList(list, *patternPlane(8, 8, ChannelU8, 9)));
    expectDamageRefused(good, 250, 600, 0x41);
}

int main(int argc, char** argv)
{
    // Text on a path lays its glyphs out through Qt's font system.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform has to be set by now, as the application reads it while it is constructed; the
    // offscreen one needs no display. The object lives until the tests have run, since they draw
    // text with Qt's fonts.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
