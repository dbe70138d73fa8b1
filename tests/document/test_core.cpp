// Scriptable objects and shared pointers (tags, copies, detach), the command path of the property
// panels, and the placement transform with its decomposition.

#include "document_test_support.h"

#include "document/core/BufferMgr.h"
#include "document_ui/BaseAutomationUI.h"
#include "foundation/SettingsGroup.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cmath>

using namespace DocTest;
using namespace Orvex::Document::XFormUtils;

namespace {

// Checks the basic services that document code builds on, each test with its own local objects.
// Scriptable copies are compared with their source for identity, parent and reference count, and a
// shared pointer's Detach is followed from null through sole to shared ownership. Scratch memory
// is requested in an order that matters, since each request sees the records left by earlier ones.
// The placement tests set the fields of XFormParams, let SetBox or Update turn them into a matrix,
// and compare mapped points instead of matrix entries.
TEST(Core, TagsAndCopies)
{
    QObject parent;
    LayerCombiner a;
    a.setParent(&parent);
    a.setObjectName("blend");
    // QObject itself cannot be copied, so the name and parent found on b are carried over by the
    // class's own copying. Identity is not: b gets a new tag and a reference count of 0, because
    // no shared pointer holds it.
    LayerCombiner b(a);
    EXPECT_NE(a.tag(), b.tag());
    EXPECT_EQ(b.objectName(), "blend");
    EXPECT_EQ(b.parent(), &parent);
    EXPECT_EQ(b.refCount(), 0);
    // A QObject parent deletes the children it still has, and a and b live on the stack, so both
    // leave it before the scope ends.
    a.setParent(nullptr);
    b.setParent(nullptr);
}

TEST(Core, DocumentClassesAreMetaTypesByName)
{
    ensureApp();
    WorkSpace ws(2, 0);  // registers on first construction
    const int id = QMetaType::type("Orvex::Document::RasterLayer");
    ASSERT_NE(id, int(QMetaType::UnknownType));
    RasterLayer::ptr_t source = rasterLayer("source", 8, 8, 1);
    source->SetId(17);
    // create() runs the copy constructor registered for this id and returns void*, so the cast is
    // right only for exactly that type. No shared pointer owns the result; destroy() with the same
    // id has to free it.
    auto* copy = static_cast<RasterLayer*>(QMetaType::create(id, source.get()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetId(), 17u);
    // The copied layer refers to the same plane as its source; copying a layer does not duplicate
    // its pixels.
    EXPECT_EQ(copy->GetPlane(), source->GetPlane());
    QMetaType::destroy(id, copy);
    for (const char* name : {"Orvex::Document::DocumentData", "Orvex::Document::DocumentData::ptr_t",
                             "Orvex::Document::MetaData", "Orvex::Document::LayerCombiner",
                             "Orvex::Document::Selection::ptr_t"})
        EXPECT_NE(QMetaType::type(name), int(QMetaType::UnknownType)) << name;
}

TEST(Core, DetachCopiesOnlySharedObjects)
{
    LayerCombiner::ptr_t none;
    EXPECT_EQ(LayerCombiner::ptr_t::Detach(none), nullptr);
    LayerCombiner::ptr_t one(new LayerCombiner());
    LayerCombiner* object = one.get();
    EXPECT_EQ(LayerCombiner::ptr_t::Detach(one), object);
    LayerCombiner::ptr_t other = one;
    // Set while one and other share the object, so the clone made next has to carry the mode over.
    one->SetMode(ModeScreen);
    LayerCombiner* copy = LayerCombiner::ptr_t::Detach(one);
    EXPECT_NE(copy, object);
    EXPECT_EQ(other.get(), object);
    // A count of 1 shows that one has let go of the original: if it still held it, the count would
    // be 2.
    EXPECT_EQ(other->refCount(), 1);
    EXPECT_EQ(one->refCount(), 1);
    EXPECT_EQ(copy->GetMode(), ModeScreen);
}

// A stand-alone settings source: saves counts how often a panel asks for its values, and the fixed
// 42 can be recognised at the receiving end.
struct Owner : Scriptable
{
    Owner* Clone() const override { return new Owner(*this); }
    void SaveSettings(Orvex::SettingsGroupRW& g) const override
    {
        ++saves;
        g.setValue("v", 42);
    }
    // Mutable because SaveSettings is const and still has to count its calls.
    mutable int saves = 0;
};

// The kernels' scratch blocks: one block per name whatever the element type, grown with its
// contents kept, never shrunk, nothing made without the create flag or for no elements.
TEST(Core, ScratchBuffersAreSharedByNameAndGrowKeepingTheirBytes)
{
    Orvex::Document::tBufferMgr<Orvex::DataStorage::PixelPlane> owner;
    EXPECT_EQ(owner.GetBuffer<unsigned char>(QStringLiteral("Mask_buf"), 100, false), nullptr);
    // Asked twice because a record left behind by the first lookup would show here: as Float_buf
    // demonstrates below, an existing record can be grown without the create flag.
    EXPECT_EQ(owner.GetBuffer<unsigned char>(QStringLiteral("Mask_buf"), 100, false), nullptr)
        << "the first lookup inserted nothing";
    unsigned char* bytes = owner.GetBuffer<unsigned char>(QStringLiteral("Mask_buf"), 100, true);
    ASSERT_NE(bytes, nullptr);
    for (int i = 0; i < 100; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7);
    // 30 floats need 120 bytes, more than the 100 held, so the block grows and may move. From here
    // on the old bytes pointer must not be used; the contents are checked through the new one.
    float* floats = owner.GetBuffer<float>(QStringLiteral("Mask_buf"), 30, true);
    ASSERT_NE(floats, nullptr);
    const auto* again = reinterpret_cast<const unsigned char*>(floats);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(again[i], static_cast<unsigned char>(i * 7)) << i;
    floats[29] = 1.5f;  // the whole 120 bytes are there
    EXPECT_EQ(owner.GetBuffer<unsigned short>(QStringLiteral("Mask_buf"), 10, false),
              reinterpret_cast<unsigned short*>(floats))
        << "a smaller request reuses the block";
    // Zero elements give no memory, but with the create flag the name is still recorded. That
    // record is what lets the next call allocate 4 floats with the flag off.
    EXPECT_EQ(owner.GetBuffer<float>(QStringLiteral("Float_buf"), 0, true), nullptr);
    EXPECT_NE(owner.GetBuffer<float>(QStringLiteral("Float_buf"), 4, false), nullptr)
        << "the empty record was inserted";
    // SIZE_MAX / 2 floats of four bytes need more bytes than size_t can count; the request has to
    // end in null, not in a small block from a wrapped product.
    EXPECT_EQ(owner.GetBuffer<float>(QStringLiteral("Data_buf"), SIZE_MAX / 2, true), nullptr);
}

TEST(Core, PanelCommandsOnlyWithTheFlag)
{
    ensureApp();
    BaseAutomationUI panel;
    Owner owner;
    int value = 0;
    QString group = "unset";
    // WriteCommand is overloaded, so qOverload picks the signature. A lambda connected without a
    // context object runs directly inside the emit, so value and group are set by the time
    // SendCommand returns.
    QObject::connect(&panel, qOverload<const char*, WorkSpace*, Orvex::SettingsGroupRO*>(&BaseAutomationUI::WriteCommand),
                     [&](const char*, WorkSpace*, Orvex::SettingsGroupRO* params) {
                         value = params->value("v").toInt();
                         group = params->name();
                     });
    // Recording is off until switched on. The owner is not even asked for its settings, so saves
    // stays 0 as well.
    panel.SendCommand(&owner, "SetLayerBlendParams", nullptr);
    EXPECT_EQ(owner.saves, 0);
    EXPECT_EQ(value, 0);
    panel.setRecordCommands(true);
    panel.SendCommand(&owner, "SetLayerBlendParams", nullptr);
    EXPECT_EQ(owner.saves, 1);
    EXPECT_EQ(value, 42);
    panel.SendCommand(&owner, nullptr, nullptr);
    EXPECT_EQ(group, "") << "a null tag gives a group of empty name";
}

void expectMaps(const XFormParams& x, DPoint from, DPoint to)
{
    const DPoint p = x.Map(from);
    EXPECT_NEAR(p.x, to.x, 1e-9);
    EXPECT_NEAR(p.y, to.y, 1e-9);
    // The inverse starts from the expected point, not from the computed p, so an error in Map
    // cannot be cancelled by the same error in MapInverse.
    const DPoint q = x.MapInverse(to);
    EXPECT_NEAR(q.x, from.x, 1e-9);
    EXPECT_NEAR(q.y, from.y, 1e-9);
}

TEST(Placement, BoxesRotationAndFixedPoint)
{
    XFormParams x;
    // SetBox takes origin and size. The centre is half the size, (50, 25), and the pivot is where
    // that centre lands, (10 + 50, 20 + 25) = (60, 45).
    x.SetBox(DPoint(10, 20), DPoint(100, 50));
    EXPECT_EQ(x.centreX, 50.0);
    EXPECT_EQ(x.centreY, 25.0);
    EXPECT_EQ(x.pivotX, 60.0);
    EXPECT_EQ(x.pivotY, 45.0);
    expectMaps(x, DPoint(0, 0), DPoint(10, 20));
    EXPECT_TRUE(x.IsTranslationOnly());

    XFormParams r;
    r.angle = 90;
    // Turning about the centre (50, 25) alone would cover (25, -25) to (75, 75). SetBox shifts the
    // turned box so that its bounds start at the given point, hence 0 to 50 by 0 to 100. The angle
    // is set first because no Update() follows.
    r.SetBox(DPoint(0, 0), DPoint(100, 50));
    const DRect b = r.MapRect(DRect(0, 0, 100, 50));
    EXPECT_NEAR(b.left, 0, 1e-9);
    EXPECT_NEAR(b.top, 0, 1e-9);
    EXPECT_NEAR(b.width(), 50, 1e-9);
    EXPECT_NEAR(b.height(), 100, 1e-9);

    XFormParams tiny;
    tiny.angle = 0.0000005f;
    EXPECT_TRUE(tiny.IsTranslationOnly());

    // Moving the fixed point leaves every box point where it was, with and without perspective.
    for (double persp : {0.0, 0.0005}) {
        XFormParams m;
        m.angle = 30;
        m.scaleX = 1.5;
        m.shearX = 0.2;
        m.perspectiveX = persp;
        m.SetBox(DPoint(5, 7), DPoint(80, 40));
        const DPoint pts[] = {{0, 0}, {80, 0}, {80, 40}, {0, 40}, {13, 29}};
        DPoint before[5];
        for (int i = 0; i < 5; ++i)
            before[i] = m.Map(pts[i]);
        // The rest of the placement has to absorb the new centre: with the pivot left as it was,
        // the whole box would shift.
        m.SetCentre(DPoint(10, 5));
        EXPECT_EQ(m.centreX, 10.0);
        for (int i = 0; i < 5; ++i) {
            const DPoint after = m.Map(pts[i]);
            EXPECT_NEAR(after.x, before[i].x, 1e-6) << "perspective " << persp;
            EXPECT_NEAR(after.y, before[i].y, 1e-6);
        }
    }
    const XFormParams rel = XFormParams::Relative(x, r);
    EXPECT_EQ(rel.angle, 90.0f);
    EXPECT_EQ(rel.scaleX, 1.0);
}

TEST(Placement, Decomposition)
{
    auto decompose = [](const DAffineTransform& m, DecomposedXForm& d) { return DecomposeXForm(d, m); };
    DecomposedXForm d;
    ASSERT_TRUE(decompose(DAffineTransform(), d));
    EXPECT_NEAR(d.angle, 0, 1e-9);
    EXPECT_NEAR(d.scaleX, 1, 1e-9);
    DecomposedXForm s;
    // Nine values row by row, with the translation (5, 7) in the last row, so points multiply as
    // row vectors.
    ASSERT_TRUE(decompose(DAffineTransform(2, 0, 0, 0, 3, 0, 5, 7, 1), s));
    EXPECT_NEAR(s.scaleX, 2, 1e-9);
    EXPECT_NEAR(s.scaleY, 3, 1e-9);
    EXPECT_NEAR(s.translationX, 5, 1e-9);
    EXPECT_NEAR(s.translationY, 7, 1e-9);
    const double c = std::cos(M_PI / 6), sn = std::sin(M_PI / 6);
    DecomposedXForm rot;
    // The first row is the image of the x axis, 2 (cos 30, sin 30), and the second that of the y
    // axis, 3 (-sin 30, cos 30).
    ASSERT_TRUE(decompose(DAffineTransform(2 * c, 2 * sn, 0, -3 * sn, 3 * c, 0, 0, 0, 1), rot));
    EXPECT_NEAR(rot.angle, 30, 1e-9);
    EXPECT_NEAR(rot.scaleX, 2, 1e-9);
    EXPECT_NEAR(rot.scaleY, 3, 1e-9);
    DecomposedXForm mirror;
    // The x scale comes out positive, so a flip in x is expressed as a half turn with a negative y
    // scale. The angle may be 180 or -180, hence the fabs.
    ASSERT_TRUE(decompose(DAffineTransform(-1, 0, 0, 0, 1, 0, 0, 0, 1), mirror));
    EXPECT_NEAR(mirror.scaleX, 1, 1e-9);
    EXPECT_NEAR(mirror.scaleY, -1, 1e-9);
    EXPECT_NEAR(std::fabs(mirror.angle), 180, 1e-9);
    DecomposedXForm bad;
    EXPECT_FALSE(decompose(DAffineTransform(1, 0, 0, 0, 1, 0, 0, 0, 0), bad));
    EXPECT_FALSE(decompose(DAffineTransform(1, 1, 0, 1, 1, 0, 0, 0, 1), bad)) << "singular";

    // A placement round-trips through its matrix.
    XFormParams p;
    p.angle = -40;
    p.scaleX = 0.7;
    p.scaleY = 1.3;
    p.shearX = 0.15;
    p.SetBox(DPoint(3, 4), DPoint(60, 30));
    DAffineTransform atCentre = p.matrix;
    // Decomposition reports where the origin goes, while the pivot is where the centre goes.
    // Moving the origin to the centre first makes the two the same, so q's translation can serve
    // as the pivot below.
    atCentre.multiply(DAffineTransform::translation(p.centreX, p.centreY));
    DecomposedXForm q;
    ASSERT_TRUE(DecomposeXForm(q, atCentre));
    XFormParams rebuilt = p;
    rebuilt.angle = float(q.angle);
    rebuilt.scaleX = q.scaleX, rebuilt.scaleY = q.scaleY;
    rebuilt.shearX = q.shearX, rebuilt.shearY = q.shearY;
    rebuilt.pivotX = q.translationX, rebuilt.pivotY = q.translationY;
    // The fields were assigned directly, so the matrix is stale until Update(). Mapped points are
    // compared, and loosely, since the angle passed through a float.
    rebuilt.Update();
    for (DPoint pt : {DPoint(0, 0), DPoint(60, 30), DPoint(10, 25)}) {
        const DPoint a = p.Map(pt), b = rebuilt.Map(pt);
        EXPECT_NEAR(a.x, b.x, 1e-4);
        EXPECT_NEAR(a.y, b.y, 1e-4);
    }
}

} // namespace
