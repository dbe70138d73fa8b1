// The native format keeps what a document holds beyond raster layers: text layers (text, font,
// box, placement, warp, rendered pixels), adjustment layers and effects through their registered
// payloads, smart objects (embedded or linked content, their planes, placement and filters),
// document paths and vector masks with their path sets, and guides. Each kind is saved and loaded
// back equal; damaged blocks of these kinds are refused with a message, never a crash.
#include "format_env.h"
#include "format_test_support.h"
#include "formats/text_content_cases.h"
#include "orvex_test_support.h"

#include "document/compositing/LayerCombiner.h"
#include "document/data/DocumentData.h"
#include "document/data/Guides.h"
#include "document/layers/AdjustLayer.h"
#include "document/layers/RasterLayer.h"
#include "document/layers/SmartObjectLayer.h"
#include "document/layers/TextLayer.h"
#include "formats/native/OrvexPayloads.h"

#include <QColor>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextCursor>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace orvextest;

namespace {

// The initialiser runs during static initialisation, so the environment is installed before main
// starts and therefore before RUN_ALL_TESTS. The pointer itself is not used again in this file.
formattest::Environment* const g_env = formattest::Environment::Install();

// ---- An effect and two adjustments with their payloads, as their classes would register them.

class Shadow : public LayerEffect
{
public:
    // The copy constructor carries every field over, formRead included, so a clone of a loaded
    // effect still tells which form it was read from.
    Shadow* Clone() const override { return new Shadow(*this); }
    int GetEffectKind() const override { return 0; }
    int GetEffectType() const override { return TypeDropShadow; }
    LayerCombiner::ptr_t GetCombiner() const override { return combiner; }
    LayerCombiner::ptr_t* GetCombinerRef() override { return &combiner; }
    // Scaling leaves the parameters alone, so the distances and sizes a test sets are the ones it
    // can expect back.
    void ScaleParams(float) override {}

    // Each new Shadow starts with a combiner of its own. The payload reader and writer dereference
    // it without a check, so it must never be null.
    LayerCombiner::ptr_t combiner{new LayerCombiner()};
    QColor colour = Qt::black;
    quint32 distance = 5, angle = 120, spread = 0, size = 5;
    // Stored as the last byte of the block and read in form 2 only; any other form leaves it at
    // false.
    bool knocks = false;
    // Not part of the stored data: the reader puts the form number it was handed here, so that a
    // test can see which one the format chose. 0 means that the reader never ran.
    int formRead = 0;
};

// One class stands in for several adjustments. The type number given at construction decides which
// registered payload stores it, so the same class serves for a type with a parameter, a type
// without one and a type nobody registered.
class Threshold : public Adjustment
{
public:
    explicit Threshold(int type) : type_(type) {}
    Threshold* Clone() const override { return new Threshold(*this); }
    int GetAdjustmentType() const override { return type_; }
    // Left empty because the tests compare stored parameters, not an adjusted picture.
    void Apply(PixelPlane&, const PixelPlane&, const ChannelRegions&, int, Orvex::DataStorage::ProgressData*,
               PrecalcHolder&) const override
    {
    }
    // The type is compared as well as the level because one class covers several types: a
    // TypeThreshold and a TypeInvert object both start at level 128 and would otherwise count as
    // equal. An adjustment of another class fails the cast and is unequal.
    bool IsEqual(const Adjustment& o) const override
    {
        const auto* t = dynamic_cast<const Threshold*>(&o);
        return t && t->type_ == type_ && t->level == level;
    }
    // Signed, but stored as its 32-bit pattern: -1 is written as 0xFFFFFFFF and the cast in the
    // reader makes it -1 again.
    qint32 level = 128;

private:
    int type_;
};

// The keys the payloads are registered under. GetAdjustmentType must return the same numbers,
// since that is how an adjustment in a document is matched to its payload.
constexpr int TypeThreshold = 7, TypeInvert = 6;

// Must run before a document with these effects or adjustments is saved or loaded. kindsDocument
// calls it each time, as do tests that build their own document, so the same keys are registered
// repeatedly with equivalent functions.
void registerPayloads()
{
    OrvexEffectPayload shadow;
    shadow.create = [] { return new Shadow(); };
    // Reads the fields in exactly the order the writer below puts them; moving one on one side
    // only would shift every value after it. The static_cast holds because create makes a Shadow
    // for this effect type.
    shadow.read = [](BaseReadWrite& v, LayerEffect& e, int form) {
        auto& s = static_cast<Shadow&>(e);
        s.combiner->SetMode(int(v.ReadU32()));
        s.combiner->SetOpacity(v.ReadFloat());
        s.colour = ReadColorRecord(v).toQColor();
        s.distance = v.ReadU32();
        s.angle = v.ReadU32();
        s.spread = v.ReadU32();
        s.size = v.ReadU32();
        // The trailing byte belongs to form 2 alone. Reading it for another form would take a byte
        // that the form does not define.
        if (form == 2)
            s.knocks = v.ReadU8() != 0;
        s.formRead = form;
    };
    // Returns the number of bytes written, summed over all the calls, so a new field must be added
    // to n as well as to the reader.
    shadow.write = [](BaseReadWrite& st, const LayerEffect& e) {
        const auto& s = static_cast<const Shadow&>(e);
        qint64 n = st.WriteU32(quint32(s.combiner->GetMode()));
        n += st.WriteFloat(s.combiner->GetOpacity());
        n += WriteColorRecord(st, s.colour);
        // The order of this list is the order of the four reads above: distance, angle, spread,
        // size.
        for (quint32 v : {s.distance, s.angle, s.spread, s.size})
            n += st.WriteU32(v);
        // The byte is written unconditionally, which makes the block a form 2 block, the form the
        // round trip test expects to be told.
        return n + st.WriteU8(s.knocks ? 1 : 0);
    };
    RegisterOrvexEffect(LayerEffect::TypeDropShadow, shadow);

    OrvexAdjustmentPayload threshold;
    threshold.create = [] { return new Threshold(TypeThreshold); };
    // The whole block is one 32-bit value; create has already fixed the type, so only the level
    // has to be filled in.
    threshold.read = [](BlockFileStruct& v, Adjustment& a) { static_cast<Threshold&>(a).level = qint32(v.ReadU32()); };
    threshold.write = [](BaseReadWrite& st, const Adjustment& a) {
        return st.WriteU32(quint32(static_cast<const Threshold&>(a).level));
    };
    RegisterOrvexAdjustment(TypeThreshold, threshold);

    OrvexAdjustmentPayload invert;  // no parameters: an empty block
    // The type has to be set here, because nothing in the empty block could supply it. No read
    // function is assigned either, so the object made here is already complete.
    invert.create = [] { return new Threshold(TypeInvert); };
    invert.write = [](BaseReadWrite&, const Adjustment&) { return qint64(0); };
    RegisterOrvexAdjustment(TypeInvert, invert);
}

// ---- Building the document

VPath::ptr_t makePath(int op, bool winding, int group, const QByteArray& name, double shift)
{
    // An open run of line, curve and line whose last point repeats the first. Shifting only some
    // of the x values gives each path of a set a different shape as well as a different place.
    VPath::ptr_t p(new VPath());
    p->MoveTo(10 + shift, 10);
    p->LineTo(90 + shift, 12.25);
    p->CurveTo(DPoint(95 + shift, 40), DPoint(60, 80.5), DPoint(20, 70));
    p->LineTo(10 + shift, 10);
    p->SetOperation(op);
    p->SetWindingFill(winding);
    p->group = group;
    // Raw bytes rather than a QString; expectSamePaths compares them byte for byte.
    p->auxBytes = name;
    return p;
}

// The sub-paths differ in each property that is stored. For three paths the operations are 0, 1,
// 2, the winding flags true, false, true, the groups 0, 1, 2 and the shifts 0, 7.5, 15, so a
// swapped order or a mixed-up field shows in the comparison.
DocPath::ptr_t makeDocPath(const QString& name, int paths)
{
    DocPath::ptr_t path(new DocPath());
    path->SetName(name);
    DocPath::sDataHolder& d = *path->GetDataForEdit();
    d.originX = 3.5, d.originY = -2.25, d.angle = 12.5f;
    d.scaleX = 1.5, d.scaleY = 0.75, d.shearX = 0.1, d.shearY = -0.2, d.perspectiveX = 0, d.perspectiveY = 0;
    // A set of its own for every call, so that no two document paths built here share their
    // sub-paths.
    d.paths = VPaths::ptr_t(new VPaths());
    for (int i = 0; i < paths; ++i)
        d.paths->push_back(makePath(i % 3, i % 2 == 0, i, "part" + QByteArray::number(i), i * 7.5));
    return path;
}

// Numbers are compared exactly, without a tolerance, because storing must not change them. An
// ASSERT that fails here leaves only this helper; the calling test goes on.
void expectSamePaths(const DocPath& a, const DocPath& b)
{
    EXPECT_EQ(a.GetName(), b.GetName());
    const DocPath::sDataHolder& x = *a.GetData();
    const DocPath::sDataHolder& y = *b.GetData();
    EXPECT_EQ(x.originX, y.originX);
    EXPECT_EQ(x.originY, y.originY);
    EXPECT_EQ(x.angle, y.angle);
    EXPECT_EQ(x.scaleX, y.scaleX);
    EXPECT_EQ(x.scaleY, y.scaleY);
    EXPECT_EQ(x.shearX, y.shearX);
    EXPECT_EQ(x.shearY, y.shearY);
    EXPECT_EQ(x.perspectiveX, y.perspectiveX);
    EXPECT_EQ(x.perspectiveY, y.perspectiveY);
    // Both must have a set or both must lack one. After this check, testing x.paths alone is
    // enough before either is dereferenced.
    ASSERT_EQ(bool(x.paths), bool(y.paths));
    if (!x.paths)
        return;
    // Has to be an ASSERT: the loop indexes both sets by the size of the first. The point count
    // further down is guarded for the same reason.
    ASSERT_EQ(x.paths->size(), y.paths->size());
    for (size_t i = 0; i < x.paths->size(); ++i) {
        const VPath& p = *(*x.paths)[i];
        const VPath& q = *(*y.paths)[i];
        EXPECT_EQ(p.operation, q.operation);
        EXPECT_EQ(p.isWindingFill(), q.isWindingFill());
        EXPECT_EQ(p.isConvex(), q.isConvex());
        EXPECT_EQ(p.group, q.group);
        EXPECT_EQ(p.auxBytes, q.auxBytes);
        ASSERT_EQ(p.points.size(), q.points.size());
        for (size_t k = 0; k < p.points.size(); ++k) {
            EXPECT_EQ(p.points[k].x, q.points[k].x);
            EXPECT_EQ(p.points[k].y, q.points[k].y);
            EXPECT_EQ(p.points[k].kind, q.points[k].kind);
        }
        // The painter path is rebuilt from the points read.
        EXPECT_EQ(p.GetBounds().left, q.GetBounds().left);
        EXPECT_EQ(p.GetBounds().bottom, q.GetBounds().bottom);
    }
}

// Builds the layer data in full, renders it, and only then gives it to the layer. The rendering
// has to come after font, text, box and warp are set, as its pixels are what the loaded layer is
// compared with.
TextLayer* addText(DocumentData& doc)
{
    TextLayer* text = addLayer(doc, new TextLayer(), QStringLiteral("Caption"));
    TextLayer::sDataHolder::ptr_t data(new TextLayer::sDataHolder());
    TextLayer::sDataHolder& t = *data;
    // Takes the family the system itself reports instead of a fixed name, so the test does not
    // need a certain font to be installed.
    QFont font(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    font.setPointSizeF(21.5);
    font.setWeight(QFont::Bold);
    font.setItalic(true);
    // The strategies are bit flags and their combination is no named enumerator, hence the cast
    // back to the enum type.
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::PreferQuality));
    t.document->setDefaultFont(font);
    // Holds plain, italic and coloured runs and a letter outside ASCII, so that both the styles
    // and the character encoding are put to the test.
    t.document->setHtml(QStringLiteral("<p>Hello <i>wide</i> <span style=\"color:#ff0000;\">Wörld</span></p>"));
    t.boxWidth = 160, t.boxHeight = 60;
    // Makes the lines wrap at the box width of 160; the loaded document must report the same text
    // width.
    t.document->setTextWidth(t.boxWidth);
    t.angle = 7.5f;
    t.scaleX = 1.25, t.scaleY = 0.9, t.shearX = 0.05;
    t.positionX = 12.5, t.positionY = 20.25;
    t.warp.style = 1;  // arc
    t.warp.bend = 30;
    t.warp.horizontalDistortion = -10;
    t.warp.orientation = 1;
    // Called after the warp fields are set, and before the rendering and the warped origin that
    // follow.
    t.UpdateWarpBounds();
    // Starts at 0 x 0 and gets its real size from RenderText; only the channel layout and depth
    // are chosen here.
    t.plane = PixelPlane::ptr_t(new PixelPlane(0x201Cu, ChannelU8, ISize(0, 0)));
    t.RenderText({}, QAbstractTextDocumentLayout::PaintContext(), nullptr);
    const DPoint origin = t.GetWarpedOrigin();
    // The layer position is taken from the warped text and not from positionX and positionY, so it
    // must be asked for after the warp is complete.
    text->SetPosition(origin.x, origin.y);
    text->SetDataHolder(data);
    return text;
}

// The two variants cover opposite cases. The embedded one has a separate rendered plane, filters
// and the filters switched off; the linked one has link data, no filters, and uses its source
// plane as the layer plane.
SmartObjectLayer* addSmartObject(DocumentData& doc, bool embedded)
{
    SmartObjectLayer* so = addLayer(doc, new SmartObjectLayer(), embedded ? QStringLiteral("Placed") : QStringLiteral("Linked"));
    // The content is 40 x 30 and the source plane 60 x 45, which is the content at scale 1.5 (40 *
    // 1.5 = 60, 30 * 1.5 = 45). The damaged placement test relies on this ratio.
    const PixelPlane::ptr_t content = patternPlane(40, 30, ChannelU8, 11);
    const PixelPlane::ptr_t source = patternPlane(60, 45, ChannelU8, 12);
    const PixelPlane::ptr_t rendered = patternPlane(60, 45, ChannelU8, 13);
    so->SetContent(content);
    so->SetSource(source, DPoint(4.5, 6.25), IRect(0, 0, 60, 45));
    if (embedded) {
        so->embeddedSource = QStringLiteral("photo.tif");
        so->SetRenderedPlane(rendered);
        so->SetPlane(rendered);
    } else {
        so->linkPath = QStringLiteral("/pictures/linked photo.png");
        so->linkSize = 123456789;
        // The time ends in 123 milliseconds, so storing it in whole seconds would fail the
        // comparison.
        so->linkTime = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
        // The very same plane object as the source, not a copy. The round trip test checks that
        // this sharing is still there after loading.
        so->SetPlane(source);
    }
    so->angle = 15.0f;
    so->scaleX = 1.5, so->scaleY = 1.5, so->shearX = 0.25, so->perspectiveY = 0.0005;
    // The same point as the source position set above, so a sound placement and the source plane
    // start from one place.
    so->originX = 4.5, so->originY = 6.25;
    so->SetPixelOffset(4, 6);
    // On for one variant and off for the other, so a flag that always loads with the same value is
    // noticed.
    so->SetFiltersOff(embedded);
    if (embedded) {
        SmartObjectLayer::sSmartFilter f;
        f.className = QStringLiteral("GaussianBlur");
        f.label = QStringLiteral("{FN}Gaussian Blur…");
        // The explicit length is needed: 17 characters, a zero byte and 6 more make 24. Without it
        // the array would end at the zero byte, and nothing would show whether binary settings
        // survive.
        f.settings = QByteArray("radius=4.5;mode=1\0binary", 24);
        f.disabled = 1;
        // A filter mask is optional; the second filter below goes without one, so both cases are
        // stored.
        f.mask = Selection::ptr_t(new Selection());
        DataChannel::ptr_t m(new DataChannel(ISize(60, 45), ChannelU8));
        const quint8 v = 200;
        m->fillRect(IRect(5, 5, 30, 40), &v);
        f.mask->SetMask(m);
        f.blend = LayerCombiner::ptr_t(new LayerCombiner());
        f.blend->SetMode(ModeMultiply);
        f.blend->SetOpacity(0.25f);
        so->FiltersForEdit().push_back(f);
        SmartObjectLayer::sSmartFilter plain;
        // Only a class name and a blend. Label, settings and mask stay empty, to show that empty
        // fields load as empty and do not disturb the filter before them. The blend is set because
        // the comparison requires one for each filter.
        plain.className = QStringLiteral("Sharpen");
        plain.blend = LayerCombiner::ptr_t(new LayerCombiner());
        so->FiltersForEdit().push_back(plain);
    }
    return so;
}

// Every kind this file adds, in one document.
DocumentData::ptr_t kindsDocument()
{
    // First, because the effects and adjustments below can be stored only once their payloads are
    // known.
    registerPayloads();
    DocumentData::ptr_t doc = newDocument();
    RasterLayer* raster = addLayer(*doc, new RasterLayer(), QStringLiteral("Base"));
    raster->SetPlane(patternPlane(200, 100, ChannelU8, 3));
    raster->SetVectorMask(makeDocPath(QStringLiteral("mask path"), 2));
    Shadow* shadow = new Shadow();
    shadow->combiner->SetMode(ModeMultiply);
    shadow->combiner->SetOpacity(0.75f);
    shadow->colour = QColor::fromRgbF(0.25, 0.5, 0.75, 0.5);
    shadow->distance = 12, shadow->angle = 135, shadow->spread = 3, shadow->size = 9, shadow->knocks = true;
    // The index -1 appends: the tests expect this effect at position 0 and the disabled one,
    // inserted next, at position 1.
    raster->InsertEffect(LayerEffect::ptr_t(shadow), -1);
    // Keeps the default values and differs by being disabled, so the flag is seen to be stored per
    // effect.
    Shadow* second = new Shadow();
    second->SetDisabled(true);
    raster->InsertEffect(LayerEffect::ptr_t(second), -1);

    addText(*doc);
    AdjustLayer* threshold = addLayer(*doc, new AdjustLayer(), QStringLiteral("Threshold"));
    Threshold* t = new Threshold(TypeThreshold);
    // Differs from the default of 128, so a load that creates the adjustment but never reads its
    // block is caught.
    t->level = 77;
    threshold->SetAdjustment(Adjustment::ptr_t(t));
    AdjustLayer* invert = addLayer(*doc, new AdjustLayer(), QStringLiteral("Invert"));
    invert->SetAdjustment(Adjustment::ptr_t(new Threshold(TypeInvert)));
    // An adjustment layer with no adjustment at all is valid and must come back the same way, not
    // be refused or left out.
    addLayer(*doc, new AdjustLayer(), QStringLiteral("Empty adjustment"));
    addSmartObject(*doc, true);
    addSmartObject(*doc, false);

    DocPath::ptr_t work = makeDocPath(QStringLiteral("Work Path"), 1);
    // This path goes in first because the next AddPath call passes its id.
    doc->AddPath(work, 0, 0, false);
    DocPath::ptr_t saved = makeDocPath(QStringLiteral("Outline"), 3);
    doc->AddPath(saved, work->GetId(), 0, true);
    // The second path is made active, not the first, so that a loader falling back to the first
    // one would be noticed.
    doc->SetActivePath(int32_t(saved->GetId()));

    MetaData::ptr_t meta(new MetaData());
    // Guides are not a field of the document: they travel as text in its metadata, and the test
    // parses that text after loading.
    meta->GetSectionForEdit("/ORVEX")->SetValue("Guidelines", GuidesText({{10, 20, 0}, {55.5, 0, 90}, {0, 0, -45}}));
    doc->SetMetaData(meta);
    return doc;
}

// Saves to memory and loads the bytes into a new list. A failed load is recorded with EXPECT,
// since ASSERT cannot be used in a function that returns a value; the result is then null when the
// list stayed empty, and callers must check it. The bytes are handed out before loading, so they
// are available either way.
DocumentData::ptr_t roundTrip(const DocumentData::ptr_t& doc, QByteArray* file = nullptr)
{
    DocumentList list;
    list.entries.push_back({doc, QStringLiteral("kinds")});
    const QByteArray bytes = saveList(list, *patternPlane(200, 100, ChannelU8, 9));
    if (file)
        *file = bytes;
    DocumentList back;
    QString error;
    EXPECT_TRUE(loadBytes(bytes, back, &error)) << error.toStdString();
    return back.entries.empty() ? DocumentData::ptr_t() : back.entries[0].document;
}

// Looks at the direct children of the root only, not inside groups, and returns the first match or
// null. The pointer is borrowed, so the document must outlive it.
const Layer* byName(const DocumentData& doc, const QString& name)
{
    for (const Layer::ptr_t& l : doc.GetRoot().children())
        if (l->GetName() == name)
            return l.get();
    return nullptr;
}

// Of the flags only the lowest eight bits must survive; higher bits may differ between the built
// and the loaded layer.
void expectCommon(const Layer& a, const Layer& b)
{
    EXPECT_EQ(a.GetId(), b.GetId());
    EXPECT_EQ(a.GetLayerType(), b.GetLayerType());
    EXPECT_EQ(a.GetFlags() & 0xFF, b.GetFlags() & 0xFF);
    EXPECT_EQ(a.GetChannels(), b.GetChannels());
}

}  // namespace

TEST(OrvexLayerKinds, TextLayersComeBackWithTextFontBoxPlacementWarpAndPixels)
{
    const DocumentData::ptr_t doc = kindsDocument();
    const DocumentData::ptr_t back = roundTrip(doc);
    ASSERT_TRUE(back);
    const auto* a = static_cast<const TextLayer*>(byName(*doc, QStringLiteral("Caption")));
    // The original may be cast statically because addText made it. The loaded layer is cast
    // dynamically, so a layer that came back as another kind gives null and stops the test.
    const auto* b = dynamic_cast<const TextLayer*>(byName(*back, QStringLiteral("Caption")));
    ASSERT_TRUE(b);
    expectCommon(*a, *b);
    const TextLayer::sDataHolder& x = *a->GetData();
    const TextLayer::sDataHolder& y = *b->GetData();
    EXPECT_EQ(x.document->toHtml(), y.document->toHtml());
    EXPECT_EQ(x.document->defaultFont().family(), y.document->defaultFont().family());
    EXPECT_EQ(x.document->defaultFont().pointSizeF(), y.document->defaultFont().pointSizeF());
    EXPECT_EQ(x.document->defaultFont().weight(), y.document->defaultFont().weight());
    // A literal expectation, like the width below: comparing the two documents alone would also
    // pass if the sample had never been italic.
    EXPECT_TRUE(y.document->defaultFont().italic());
    EXPECT_EQ(y.document->textWidth(), 160.0);
    EXPECT_TRUE(y.document->isUndoRedoEnabled());
    // The first pair fixes the element type and the braces after it convert to it, so only members
    // of that same type can join this list; angle is compared separately.
    for (auto [p, q] : {std::pair{x.boxWidth, y.boxWidth}, {x.boxHeight, y.boxHeight}, {x.scaleX, y.scaleX},
                        {x.scaleY, y.scaleY}, {x.shearX, y.shearX}, {x.shearY, y.shearY},
                        {x.perspectiveX, y.perspectiveX}, {x.positionX, y.positionX}, {x.positionY, y.positionY},
                        {x.resolutionX, y.resolutionX}, {x.resolutionY, y.resolutionY}})
        EXPECT_EQ(p, q);
    EXPECT_EQ(x.angle, y.angle);
    EXPECT_EQ(x.antialiased, y.antialiased);
    EXPECT_TRUE(x.warp == y.warp);
    EXPECT_EQ(a->GetPosition().x, b->GetPosition().x);
    EXPECT_EQ(a->GetPosition().y, b->GetPosition().y);
    // The text is rendered again on loading: the same pixels, bit for bit.
    ASSERT_TRUE(y.plane);
    // Guards the pixel comparison: two empty planes would be equal too.
    EXPECT_GT(y.plane->width(), 0);
    EXPECT_EQ(x.plane->size(), y.plane->size());
    // EXPECT_TRUE around the comparison instead of EXPECT_EQ, so a failure does not print both
    // pixel buffers.
    EXPECT_TRUE(bytesOf(*x.plane) == bytesOf(*y.plane));
}

// The characters of a text and the colour, size and family of each style run come back as set.
TEST(OrvexLayerKinds, TextCharactersAndStyleRunsComeBack)
{
    const std::vector<formattest::TextContentCase> cases = formattest::textContentCases();
    for (const formattest::TextContentCase& c : cases) {
        SCOPED_TRACE(c.what);
        const DocumentData::ptr_t doc = kindsDocument();
        // byName returns a const layer; casting that away is fine here, as the document was built
        // by this test and is not const itself.
        auto* layer = const_cast<TextLayer*>(static_cast<const TextLayer*>(byName(*doc, QStringLiteral("Caption"))));
        TextLayer::sDataHolder& t = *layer->GetDataForEdit();
        // Only the text is replaced. Box, warp and placement stay as addText set them.
        t.document->clear();
        QTextCharFormat first, second;
        first.setForeground(QColor(200, 10, 30));
        first.setFontPointSize(14.5);
        first.setFontFamily(QStringLiteral("DejaVu Serif"));
        second.setForeground(QColor(20, 40, 220));
        second.setFontPointSize(22);
        second.setFontFamily(QStringLiteral("DejaVu Sans Mono"));
        QTextCursor cursor(t.document.get());
        // split counts UTF-16 units, as QString does: with a split of 5, units 0 to 4 get the
        // first style and everything from 5 on the second.
        cursor.insertText(c.text.left(c.split), first);
        cursor.insertText(c.text.mid(c.split), second);
        // The expected text is taken from the document and not from the case, because Qt turns
        // line feeds into paragraph separators when text is inserted.
        const QString want = t.document->toRawText();

        const DocumentData::ptr_t back = roundTrip(doc);
        ASSERT_TRUE(back);
        const auto* b = dynamic_cast<const TextLayer*>(byName(*back, QStringLiteral("Caption")));
        ASSERT_TRUE(b);
        QTextDocument& got = *b->GetData()->document;
        // The sizes are asserted first: the loop walks the loaded text by the length of the
        // expected one, and a size mismatch gives a short message.
        ASSERT_EQ(got.toRawText().size(), want.size());
        EXPECT_TRUE(got.toRawText() == want);
        for (int i = 0; i < want.size(); ++i) {
            // U+2029 separates paragraphs and is not a styled character, so no style is expected
            // of it.
            if (want[i] == QChar(0x2029))
                continue;
            QTextCursor at(&got);
            // charFormat reports the character before the cursor, so unit i is read from position
            // i + 1; position 0 would have no character before it.
            at.setPosition(i + 1);
            const QTextCharFormat f = at.charFormat();
            const QTextCharFormat& w = i < c.split ? first : second;
            if (f.foreground().color().rgb() != w.foreground().color().rgb() || f.fontPointSize() != w.fontPointSize()
                || f.fontFamily() != w.fontFamily()) {
                ADD_FAILURE() << "style differs from UTF-16 position " << i;
                // One report per text is enough; a lost style would otherwise fail again for each
                // remaining character.
                break;
            }
        }
    }
}

TEST(OrvexLayerKinds, EffectsAndAdjustmentsThroughTheirPayloads)
{
    const DocumentData::ptr_t doc = kindsDocument();
    const DocumentData::ptr_t back = roundTrip(doc);
    ASSERT_TRUE(back);
    const Layer* base = byName(*back, QStringLiteral("Base"));
    ASSERT_TRUE(base);
    // Both effects must be there before they are indexed below; the disabled one counts too.
    ASSERT_EQ(base->GetEffects().size(), 2u);
    const auto* s = dynamic_cast<const Shadow*>(base->GetEffects()[0].get());
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->IsDisabled());
    EXPECT_EQ(s->formRead, 2) << "the current form of a drop shadow";
    EXPECT_EQ(s->combiner->GetMode(), ModeMultiply);
    EXPECT_EQ(s->combiner->GetOpacity(), 0.75f);
    EXPECT_EQ(s->colour, QColor::fromRgbF(0.25, 0.5, 0.75, 0.5));
    EXPECT_EQ(s->distance, 12u);
    EXPECT_EQ(s->angle, 135u);
    EXPECT_EQ(s->spread, 3u);
    EXPECT_EQ(s->size, 9u);
    EXPECT_TRUE(s->knocks);
    EXPECT_TRUE(base->GetEffects()[1]->IsDisabled());

    const auto* threshold = dynamic_cast<const AdjustLayer*>(byName(*back, QStringLiteral("Threshold")));
    ASSERT_TRUE(threshold);
    ASSERT_TRUE(threshold->GetAdjustment());
    // IsEqual compares type and level, so this covers the 77 set when the document was built.
    EXPECT_TRUE(threshold->GetAdjustment()->IsEqual(
        *static_cast<const AdjustLayer*>(byName(*doc, QStringLiteral("Threshold")))->GetAdjustment()));
    const auto* invert = dynamic_cast<const AdjustLayer*>(byName(*back, QStringLiteral("Invert")));
    ASSERT_TRUE(invert && invert->GetAdjustment());
    EXPECT_EQ(invert->GetAdjustment()->GetAdjustmentType(), TypeInvert);
    const auto* empty = dynamic_cast<const AdjustLayer*>(byName(*back, QStringLiteral("Empty adjustment")));
    ASSERT_TRUE(empty);
    // The layer exists but holds nothing: loading must not invent a default adjustment for it.
    EXPECT_FALSE(empty->GetAdjustment());
}

// An adjustment whose stored layout nobody registered cannot be written: the save warns instead of
// dropping it without a word.
TEST(OrvexLayerKinds, AnAdjustmentTheFormatCannotStoreIsReportedLost)
{
    registerPayloads();
    DocumentData::ptr_t doc = newDocument();
    RasterLayer* raster = addLayer(*doc, new RasterLayer(), QStringLiteral("Base"));
    raster->SetPlane(patternPlane(40, 30, ChannelU8, 3));
    AdjustLayer* stored = addLayer(*doc, new AdjustLayer(), QStringLiteral("Threshold"));
    stored->SetAdjustment(Adjustment::ptr_t(new Threshold(TypeThreshold)));
    DocumentList list;
    list.entries.push_back({doc, QString()});
    FileFormatOrvex format;
    int used = 0, lost = 0;
    format.GetDocumentFeatures(list, *patternPlane(40, 30, ChannelU8, 1), &used, &lost);
    // Being an adjustment layer is not enough to be counted as lost; this one has a registered
    // payload.
    EXPECT_FALSE(lost & Lost::NonRasterLayers);

    // Any number that registerPayloads does not use would do. Registering a payload for 15 in this
    // program would make the test fail.
    constexpr int Unregistered = 15;
    AdjustLayer* unknown = addLayer(*doc, new AdjustLayer(), QStringLiteral("Unknown"));
    unknown->SetAdjustment(Adjustment::ptr_t(new Threshold(Unregistered)));
    // Cleared so that the second result cannot be mistaken for bits left over from the first call.
    used = lost = 0;
    format.GetDocumentFeatures(list, *patternPlane(40, 30, ChannelU8, 1), &used, &lost);
    EXPECT_TRUE(lost & Lost::NonRasterLayers);
}

TEST(OrvexLayerKinds, SmartObjectsKeepContentPlanesPlacementLinkAndFilters)
{
    const DocumentData::ptr_t doc = kindsDocument();
    const DocumentData::ptr_t back = roundTrip(doc);
    ASSERT_TRUE(back);
    // Both variants go through the same checks; fields one of them does not use must be equal as
    // well, which means still empty.
    for (const QString& name : {QStringLiteral("Placed"), QStringLiteral("Linked")}) {
        SCOPED_TRACE(name.toStdString());
        const auto* a = static_cast<const SmartObjectLayer*>(byName(*doc, name));
        const auto* b = dynamic_cast<const SmartObjectLayer*>(byName(*back, name));
        ASSERT_TRUE(b);
        expectCommon(*a, *b);
        EXPECT_EQ(a->GetPixelOffset(), b->GetPixelOffset());
        EXPECT_EQ(a->embeddedSource, b->embeddedSource);
        EXPECT_EQ(a->linkPath, b->linkPath);
        EXPECT_EQ(a->linkSize, b->linkSize);
        EXPECT_EQ(a->linkTime, b->linkTime);
        EXPECT_EQ(a->angle, b->angle);
        for (auto [p, q] : {std::pair{a->scaleX, b->scaleX}, {a->scaleY, b->scaleY}, {a->shearX, b->shearX},
                            {a->shearY, b->shearY}, {a->perspectiveX, b->perspectiveX},
                            {a->perspectiveY, b->perspectiveY}, {a->originX, b->originX}, {a->originY, b->originY}})
            EXPECT_EQ(p, q);
        EXPECT_EQ(a->GetSourcePosition().x, b->GetSourcePosition().x);
        EXPECT_EQ(a->GetSourcePosition().y, b->GetSourcePosition().y);
        // Only the FiltersOff bit is compared; other smart flags are free to differ.
        EXPECT_EQ(a->GetSmartFlags() & SmartObjectLayer::FiltersOff, b->GetSmartFlags() & SmartObjectLayer::FiltersOff);
        ASSERT_TRUE(b->GetContent() && b->GetSourcePlane() && b->GetPlane());
        EXPECT_TRUE(bytesOf(*a->GetContent()) == bytesOf(*b->GetContent()));
        EXPECT_TRUE(bytesOf(*a->GetSourcePlane()) == bytesOf(*b->GetSourcePlane()));
        EXPECT_TRUE(bytesOf(*a->GetPlane()) == bytesOf(*b->GetPlane()));
        // Compares identity, not pixels. For Linked both sides must be true, as one plane serves
        // as source and layer plane; for Placed both must be false.
        EXPECT_EQ(a->GetPlane() == a->GetSourcePlane(), b->GetPlane() == b->GetSourcePlane());
        ASSERT_EQ(a->Filters().size(), b->Filters().size());
        for (size_t i = 0; i < a->Filters().size(); ++i) {
            const SmartObjectLayer::sSmartFilter& f = a->Filters()[i];
            const SmartObjectLayer::sSmartFilter& g = b->Filters()[i];
            EXPECT_EQ(f.disabled, g.disabled);
            EXPECT_EQ(f.className, g.className);
            EXPECT_EQ(f.label, g.label);
            EXPECT_EQ(f.settings, g.settings);
            // A mask must be present on both sides or on neither before its pixels are touched;
            // the second filter is the case without one.
            ASSERT_EQ(bool(f.mask), bool(g.mask));
            if (f.mask) {
                EXPECT_TRUE(bytesOf(*f.mask->GetMask()) == bytesOf(*g.mask->GetMask()));
            }
            ASSERT_TRUE(f.blend && g.blend);
            EXPECT_EQ(f.blend->GetMode(), g.blend->GetMode());
            EXPECT_EQ(f.blend->GetOpacity(), g.blend->GetOpacity());
        }
    }
}

// A damaged file may give a smart object's placement as not-a-number or infinity: it loads with the
// placement that lays the content (40 x 30) onto the stored source plane (60 x 45) at its source
// position, so that it can be drawn and transformed again. A sound placement comes back as saved.
TEST(OrvexLayerKinds, DamagedSmartObjectPlacementsBecomeTheSourcePlanesBox)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each case damages a good layer in one field and names the outcome. When sound is false, the
    // stored placement must have been replaced as a whole, not only in the damaged field.
    struct Case
    {
        const char* what;
        std::function<void(SmartObjectLayer&)> damage;
        DPoint position;  // of the source plane after loading
        bool sound;
    };
    // In the last case only x of the source position is not a number: it becomes 0 while the valid
    // y of 2 is kept, hence the expected (0, 2).
    const Case cases[] = {
        {"sound placement", [](SmartObjectLayer&) {}, DPoint(4.5, 6.25), true},
        {"scale not a number", [&](SmartObjectLayer& s) { s.scaleX = nan; }, DPoint(4.5, 6.25), false},
        {"infinite angle", [&](SmartObjectLayer& s) { s.angle = float(inf); }, DPoint(4.5, 6.25), false},
        {"perspective not a number", [&](SmartObjectLayer& s) { s.perspectiveY = nan; }, DPoint(4.5, 6.25), false},
        {"origin at minus infinity", [&](SmartObjectLayer& s) { s.originY = -inf; }, DPoint(4.5, 6.25), false},
        {"source position not a number",
         [&](SmartObjectLayer& s) { s.SetSource(s.GetSourcePlane(), DPoint(nan, 2), IRect(0, 0, 60, 45)); },
         DPoint(0, 2), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        registerPayloads();
        DocumentData::ptr_t doc = newDocument();
        // The damage is done to the layer in memory and then saved, so the bad number reaches the
        // loader through an otherwise intact file.
        c.damage(*addSmartObject(*doc, true));
        const DocumentData::ptr_t back = roundTrip(doc);
        ASSERT_TRUE(back);
        auto* so = dynamic_cast<SmartObjectLayer*>(const_cast<Layer*>(byName(*back, QStringLiteral("Placed"))));
        ASSERT_TRUE(so);
        // The counter-check: a loader that replaced every placement would pass all the other cases
        // but fail here.
        if (c.sound) {
            EXPECT_EQ(so->angle, 15.0f);
            EXPECT_EQ(so->scaleX, 1.5);
            EXPECT_EQ(so->perspectiveY, 0.0005);
            continue;
        }
        EXPECT_EQ(so->GetSourcePosition().x, c.position.x);
        EXPECT_EQ(so->GetSourcePosition().y, c.position.y);
        const XFormUtils::XFormParams x = so->GetXForm();
        const DPoint corners[4] = {DPoint(0, 0), DPoint(40, 0), DPoint(40, 30), DPoint(0, 30)};
        // The placement maps content coordinates to the document. For a source position of (4.5,
        // 6.25) the corner (40, 30) must land on (4.5 + 60, 6.25 + 45) = (64.5, 51.25). All four
        // corners are tried, so leftover rotation, shear or perspective shows up.
        for (const DPoint& q : corners) {
            const DPoint got = x.Map(q);
            EXPECT_NEAR(got.x, c.position.x + q.x * 1.5, 1e-9) << "corner " << q.x << "," << q.y;
            EXPECT_NEAR(got.y, c.position.y + q.y * 1.5, 1e-9) << "corner " << q.x << "," << q.y;
        }
        // And it turns again: a quarter turn of the 60 x 45 placed box about its centre stands 45
        // wide and 60 high, on whole pixels outward.
        SmartObjectLayer::ptr_t turned(so->Clone());
        XFormUtils::XFormParams t;
        t.SetBox(c.position, DPoint(60, 45));
        t.angle = 90;
        // Comes after the box and the angle are set, and before the parameters are handed to
        // Transform.
        t.Update();
        turned->Transform(*so, t, ISize(200, 100), nullptr, 0x1, nullptr);
        // Exactly the quarter turn: the replaced placement must have had an angle of 0, not the 15
        // degrees that were saved.
        EXPECT_FLOAT_EQ(turned->angle, 90.0f);
        ASSERT_TRUE(turned->GetSourcePlane());
        // With the position (4.5, 6.25) the centre is (34.5, 28.75). The width runs from 12 to 57,
        // which is 45; the height from -1.25 to 58.75, widened to -2 and 59, which is 61. With (0,
        // 2) the centre is (30, 24.5) and the size 46 x 61.
        const double cx = c.position.x + 30, cy = c.position.y + 22.5;
        const ISize turnedSize(int(std::ceil(cx + 22.5) - std::floor(cx - 22.5)),
                               int(std::ceil(cy + 30) - std::floor(cy - 30)));
        EXPECT_EQ(turned->GetSourcePlane()->size(), turnedSize);
    }
}

TEST(OrvexLayerKinds, DocumentPathsVectorMasksAndGuides)
{
    const DocumentData::ptr_t doc = kindsDocument();
    const DocumentData::ptr_t back = roundTrip(doc);
    ASSERT_TRUE(back);
    // The count is fixed at two here, so the loop may index both lists.
    ASSERT_EQ(back->Paths().size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(doc->Paths()[i]->GetId(), back->Paths()[i]->GetId());
        expectSamePaths(*doc->Paths()[i], *back->Paths()[i]);
    }
    EXPECT_EQ(back->GetActiveLayers().activePathId, doc->GetActiveLayers().activePathId);
    // The coverage raster is drawn again from the paths read, as the path draws it itself.
    DocPath::ptr_t original = doc->Paths()[1];
    // The original was built point by point and has not been rendered yet, so it is drawn here.
    // The loaded path gets no such call, so its bounds have to come from loading.
    DocPath::ptr_t::Detach(original)->GetDataForEdit()->Render(nullptr);
    DocPath::ptr_t loaded = back->Paths()[1];
    EXPECT_EQ(DocPath::ptr_t::Detach(loaded)->GetBounds(), DocPath::ptr_t::Detach(original)->GetBounds());
    const Layer* base = byName(*back, QStringLiteral("Base"));
    ASSERT_TRUE(base && base->GetVectorMask());
    expectSamePaths(*byName(*doc, QStringLiteral("Base"))->GetVectorMask(), *base->GetVectorMask());

    std::vector<sGuide> guides;
    ParseGuides(back->GetMetaData()->GetSection("/ORVEX")->GetValue("Guidelines").toString(), guides);
    // The parentheses around the vector are needed: the preprocessor would otherwise split the
    // macro's arguments at the commas inside the braces.
    EXPECT_EQ(guides, (std::vector<sGuide>{{10, 20, 0}, {55.5, 0, 90}, {0, 0, -45}}));
}

TEST(OrvexLayerKinds, GuidesOfOlderFilesBecomeGuidelines)
{
    struct Case
    {
        // Semicolon-separated positions as the old keys held them; a null pointer means that the
        // key is not set at all.
        const char* horizontal;
        const char* vertical;
        const char* expected;
    };
    // An empty item and one that is no number are skipped, so "10;;20.5;x" gives two guides. Each
    // result is x:y:angle: a horizontal position becomes y with angle 0, a vertical one becomes x
    // with angle 90, and the horizontal guides come first.
    for (const Case& c : {Case{"10;;20.5;x", nullptr, "100:10:0;100:20.5:0;"}, Case{nullptr, "30", "30:50:90;"},
                          Case{"5", "7;8", "100:5:0;7:50:90;8:50:90;"}}) {
        DocumentData::ptr_t doc = newDocument();
        MetaData::ptr_t meta(new MetaData());
        MetaDataSection::ptr_t& own = meta->GetSectionForEdit("/ORVEX");
        // An unrelated value in the same section, to show that the conversion removes the old keys
        // and nothing else.
        own->SetValue("Other", 1);
        if (c.horizontal)
            own->SetValue("GuidelinesHorz", QString::fromLatin1(c.horizontal));
        if (c.vertical)
            own->SetValue("GuidelinesVert", QString::fromLatin1(c.vertical));
        doc->SetMetaData(meta);
        const DocumentData::ptr_t back = roundTrip(doc);
        ASSERT_TRUE(back);
        const MetaDataSection::ptr_t& got = back->GetMetaData()->GetSection("/ORVEX");
        EXPECT_EQ(got->GetValue("Guidelines").toString(), QString::fromLatin1(c.expected));
        EXPECT_FALSE(got->HasValue("GuidelinesHorz"));
        EXPECT_FALSE(got->HasValue("GuidelinesVert"));
        EXPECT_EQ(got->GetValue("Other").toInt(), 1);
    }
}

TEST(OrvexLayerKinds, DamagedBlocksOfEveryKindAreRefusedCleanly)
{
    QByteArray good;
    // Loading the undamaged bytes first proves that the file is good, so later refusals come from
    // the damage.
    ASSERT_TRUE(roundTrip(kindsDocument(), &good));
    // The fuzz target's seed of these kinds is this file (ORVEX_SEED_OUT names where to put it).
    writeSeedIfAsked(good);
    // Cut short or bit-flipped anywhere: refused with a message or loaded, never a crash.
    expectDamageRefused(good, 300, 800, 0x41);
}

namespace {

// A vector mask of one path declaring `count` points, holding one.
void writeOnePointPath(OrvexFileStruct& f, DirectoryWriter& d, quint32 count)
{
    // Remembered so that the directory entry gets the real length of the block. Only the point
    // count can then be wrong, and the reader gets as far as that count.
    const qint64 start = f.GetPos();
    WriteWideString(f, QStringLiteral("p"));
    // The placement comes as two doubles, a float and six doubles, all zero here; the reader goes
    // by position, so number and width of these writes must stay as they are.
    for (int i = 0; i < 2; ++i)
        f.WriteDouble(0);
    f.WriteFloat(0);
    for (int i = 0; i < 6; ++i)
        f.WriteDouble(0);
    f.WriteU32(1);  // one path
    f.WriteU32(0);
    f.WriteU32(0);
    f.WriteDouble(0.5);
    f.WriteDouble(0.5);
    f.WriteU8(0);
    f.WriteU8(0);
    f.WriteU8(0);
    // Whatever is declared here, exactly one point of 17 bytes follows: two doubles and a byte.
    // With a count of 1 the block is valid, with a billion it ends long before the points do.
    f.WriteU32(count);
    f.WriteDouble(1.5);
    f.WriteDouble(2.5);
    f.WriteU8(0);
    f.WriteU8(0);  // the name
    d.Add(OrvexTag::VectorMask, f.GetPos() - start);
}

}  // namespace

TEST(OrvexLayerKinds, HostileCountsAndMissingRequiredBlocks)
{
    registerPayloads();
    // Adapts the cases to fileWithOneLayer by leaving out the tile writer, which none of them
    // needs.
    const auto fileWith = [](quint32 tag, const std::function<void(OrvexFileStruct&, DirectoryWriter&)>& body) {
        return fileWithOneLayer(tag, 10, 10, [&](OrvexFileStruct& f, DirectoryWriter& d, TileWriter&) { body(f, d); });
    };
    struct Case
    {
        const char* what;
        quint32 tag;
        std::function<void(OrvexFileStruct&, DirectoryWriter&)> body;
    };
    // The bodies are written by hand, field by field, because the regular writer could not be made
    // to produce such blocks.
    const Case cases[] = {
        {"smart object without its content plane", OrvexTag::SmartObject,
         [](OrvexFileStruct& f, DirectoryWriter&) {
             // All the plain fields are present and only the content plane's block is never added,
             // so a refusal comes from that and not from a block that is too short.
             f.WriteU8(0);
             WriteWideString(f, QString());
             f.WriteU64(0);
             f.WriteU64(0);
             f.WriteFloat(0);
             for (int i = 0; i < 10; ++i)
                 f.WriteDouble(0);
             f.WriteU8(0);
         }},
        {"smart object embedding more bytes than its block holds", OrvexTag::SmartObject,
         [](OrvexFileStruct& f, DirectoryWriter&) {
             // Announces embedded content of 2^40 bytes and then ends. The length has to be
             // checked against the block before memory is set aside for it.
             f.WriteU8(1);
             f.WriteU64(quint64(1) << 40);
         }},
        {"vector mask declaring a billion points", OrvexTag::Group,
         [](OrvexFileStruct& f, DirectoryWriter& d) { writeOnePointPath(f, d, 1000000000u); }},
        {"control: the same vector mask with its one point", OrvexTag::Group,
         [](OrvexFileStruct& f, DirectoryWriter& d) { writeOnePointPath(f, d, 1); }},
        {"text whose packed string claims 4 GiB", OrvexTag::Text,
         [](OrvexFileStruct& f, DirectoryWriter& d) {
             for (int i = 0; i < 2; ++i)
                 f.WriteDouble(0);
             f.WriteFloat(0);
             for (int i = 0; i < 10; ++i)
                 f.WriteDouble(i < 2 ? 1 : 0);
             f.WriteU8(1);
             const qint64 start = f.GetPos();
             // Claims 4294967294 bytes while the whole block is 8 bytes long.
             f.WriteU32(0xFFFFFFFEu);
             f.WriteU32(0);
             d.Add(OrvexTag::TextHtml, f.GetPos() - start);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DocumentList back;
        QString error;
        const QByteArray bytes = fileWith(c.tag, c.body);
        // The branch is picked by the start of the label, so a renamed control case would be
        // expected to fail. The control shows that the handwritten layout is right and that only
        // the count makes its neighbour unreadable.
        if (QByteArray(c.what).startsWith("control")) {
            ASSERT_TRUE(loadBytes(bytes, back, &error)) << error.toStdString();
            const Layer& group = *back.entries[0].document->GetRoot().children()[0];
            ASSERT_TRUE(group.GetVectorMask());
            const VPaths& set = *group.GetVectorMask()->GetData()->paths;
            ASSERT_EQ(set.size(), 1u);
            ASSERT_EQ(set[0]->points.size(), 1u);
            EXPECT_EQ(set[0]->points[0].y, 2.5);
        } else if (c.tag == OrvexTag::Text) {
            // A text that cannot be unpacked is dropped; the layer still loads.
            ASSERT_TRUE(loadBytes(bytes, back, &error)) << error.toStdString();
            // The document must still have its one layer, of the right kind and with an empty
            // text, instead of losing it with the string.
            ASSERT_EQ(back.entries[0].document->GetRoot().childCount(), 1);
            const auto* t = dynamic_cast<const TextLayer*>(back.entries[0].document->GetRoot().children()[0].get());
            ASSERT_TRUE(t);
            EXPECT_TRUE(t->GetData()->document->isEmpty());
        } else {
            EXPECT_FALSE(loadBytes(bytes, back, &error));
            // The exact message is compared, so a refusal for some other reason does not pass.
            EXPECT_EQ(error, "Damaged file!");
        }
    }
}

// Tiles are coded on the job pool; the file must not depend on how many workers it has. The
// test runs itself again with one worker (ORVEX_SAVE_TO makes a run only save and stop).
TEST(OrvexLayerKinds, TheSameBytesWhateverTheThreadCount)
{
    QByteArray here;
    ASSERT_TRUE(roundTrip(kindsDocument(), &here));
    // The child run ends here. Checked before the process is started, or each child would start
    // another one without end.
    if (!qEnvironmentVariableIsEmpty("ORVEX_SAVE_TO")) {
        QFile out(qEnvironmentVariable("ORVEX_SAVE_TO"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(here);
        return;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("one-worker.orvex"));
    QProcess child;
    // Begins with the current environment, so the child finds its libraries and settings as this
    // run did, and adds only the two variables.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORVEX_OVERRIDE_THREADS"), QStringLiteral("1"));
    env.insert(QStringLiteral("ORVEX_SAVE_TO"), path);
    child.setProcessEnvironment(env);
    // On Linux this link names the running program, whatever it is called and wherever it was
    // started. The filter repeats this test's own name: after a rename the child would match no
    // test and save nothing.
    child.start(QStringLiteral("/proc/self/exe"),
                {QStringLiteral("--gtest_filter=OrvexLayerKinds.TheSameBytesWhateverTheThreadCount")});
    ASSERT_TRUE(child.waitForFinished(120000));
    // A failed check in the child gives a non-zero exit code; its output is then shown here.
    ASSERT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
    const QByteArray there = formattest::readFile(path);
    // An exit code of 0 is no proof that a file was written, since a filter matching no test ends
    // that way too.
    ASSERT_FALSE(there.isEmpty());
    EXPECT_TRUE(here == there) << "sizes " << here.size() << " and " << there.size();
}

// This program needs a main of its own because fonts and text layout require a QGuiApplication
// that exists before the first test and lives until the last one is done.
int main(int argc, char** argv)
{
    // Text layers lay out and render through Qt's font system.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks its platform plugin while this object is built, so the variable above must be set
    // before it. The offscreen platform needs no display.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
