// The property panels of shapes, text-on-path and smart-object layers, driven through their
// widgets (offscreen, QTest input): one edit is one transaction, confirming without a difference
// or cancelling leaves no undo step, and undo gives back the layer's record and pixels exactly.

#include "document/layers/ShapesLayer.h"
#include "document/layers/SmartObjectLayer.h"
#include "document/layers/TextOnPathLayer.h"
#include "document/workspace/UserCommands.h"
#include "document_test_support.h"
#include "document_ui/DocumentPanels.h"
#include "document_ui/panels/ShapesFillUI.h"
#include "document_ui/panels/ShapesLayerUI.h"
#include "document_ui/panels/ShapesStrokeUI.h"
#include "document_ui/panels/SmartObjectLayerUI.h"
#include "document_ui/panels/TextOnPathLayerUI.h"
#include "foundation/SettingsMap.h"
#include "gui/colour/ColorPalette.h"
#include "gui/colour/RecentColors.h"
#include "gui/widgets/ApplicationServices.h"
#include "gui/widgets/Param.h"
#include "storage/ChannelId.h"
#include "storage/PixelFormat.h"
#include "storage/PlaneTransfer.h"

#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

using namespace Orvex;
using namespace Orvex::Document;
using namespace DocTest;
using Orvex::DataStorage::VPath;
using Orvex::DataStorage::VPaths;

namespace {

// The panels keep their recent colours in the application's settings: an in-memory store here.
// The layers find their panels through the registry the panel library fills.
class PanelEnvironment : public ::testing::Environment
{
public:
    // The store is handed over by address and is a member of this environment, so it is withdrawn
    // in TearDown, before the environment is destroyed.
    void SetUp() override
    {
        GUI::setApplicationSettingsStore(&store);
        RegisterDocumentPanels();
    }
    void TearDown() override { GUI::setApplicationSettingsStore(nullptr); }
    SettingsMap store;
};
// Environments have to be added before the tests are run, and initialising a static does that
// without a main of its own. Google Test takes ownership of the object. The comma expression only
// supplies a value to initialise with.
const bool registered = (::testing::AddGlobalTestEnvironment(new PanelEnvironment), true);

VPath::ptr_t rectPath(double w, double h)
{
    // The outline starts at (0, 0) in the path's own coordinates and is closed by a last line back
    // to the start. Its place in the document comes from the layer.
    VPath::ptr_t p(new VPath);
    p->MoveTo(0, 0);
    p->LineTo(w, 0);
    p->LineTo(w, h);
    p->LineTo(0, h);
    p->LineTo(0, 0);
    return p;
}

std::vector<uint8_t> bytesOf(const DataStorage::PixelPlane& plane, int id)
{
    // One byte per pixel, rows packed at the plane's width. An empty plane gives an empty vector
    // and is not read at all. The id is used as a bit number to select a single channel, so it
    // must be below 32.
    std::vector<uint8_t> out(size_t(plane.width()) * size_t(plane.height()));
    if (!out.empty())
        DataStorage::tGetData(plane, plane.rect(), out.data(), plane.width(),
                              DataStorage::PixelFormat(1u << id, DataStorage::ChannelU8));
    return out;
}

// Everything of a vector layer that an edit could change: placement, settings and pixels.
template <class L>
std::string record(const L& layer)
{
    const auto& d = *layer.GetData();
    std::ostringstream o;
    o << layer.GetPosition().x << "," << layer.GetPosition().y << " fill " << d.fill.mode << " "
      << d.fill.gradientParams.opacity << " " << d.fill.color.toQColor().name().toStdString() << " stroke "
      << d.stroke.mode << " " << d.stroke.width << " " << d.stroke.color.toQColor().name().toStdString() << " plane "
      << d.plane.width() << "x" << d.plane.height();
    for (int id : {DataStorage::ChannelIds::Red, DataStorage::ChannelIds::Green, DataStorage::ChannelIds::Blue,
                   DataStorage::ChannelIds::Alpha}) {
        // The hash starts afresh for each channel and takes the bytes in row order, so a change
        // shows in its own channel's number and moved pixels count as well as altered ones. Plane
        // sizes are written separately above, since the bytes alone do not tell 2 x 3 from 3 x 2.
        uint64_t h = 1469598103934665603ull;
        for (uint8_t b : bytesOf(d.plane, id))
            h = (h ^ b) * 1099511628211ull;
        o << " " << h;
    }
    return o.str();
}

class Panels : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Qt allows no widget before the application object exists, so this comes ahead of
        // everything the tests open.
        ensureApp();
        ws = WorkSpace::ptr_t(new WorkSpace(3, 1));
        DocumentData::ptr_t doc = makeDocument(200, 120, 1);
        // A shapes layer: a 60 x 40 rectangle at (30, 20), solid black.
        SharedPtr<ShapesLayer> shapes(new ShapesLayer);
        ShapesLayer::DataPtr d(new ShapesLayer::sDataHolder);
        d->paths->push_back(rectPath(60, 40));
        d->originX = 30, d->originY = 20;
        // The plane starts with no pixels; the Render call below draws the rectangle into it
        // before the layer joins the document.
        d->plane = DataStorage::PixelPlane(0x201C, DataStorage::ChannelU8, ISize(0, 0));
        shapes->SetDataHolder(d);
        shapes->SetChannels(0x201C);
        shapes->SetPosition(30, 20);
        d->Render(ISize(200, 120), nullptr, nullptr);
        Layer::ptr_t l(shapes);
        doc->AddLayer(l, 0, 0, 0);
        // Tests keep the id and not the pointer, and look the layer up in the workspace's document
        // each time, so they see the layer of the present document after an undo or a cancel.
        shapesId = l->GetId();
        install(*ws, doc);
    }
    // Counts the steps of the root node only, the opening step included. Tests therefore compare
    // with a count taken beforehand instead of a fixed number.
    int steps() const { return int(ws->GetUndoTree().Current().root->steps.size()); }
    ShapesLayer& current() const
    {
        // The layer must exist and be a shapes layer, as the result is dereferenced directly. The
        // reference should not be held across undo, redo or the end of an edit.
        return *qobject_cast<ShapesLayer*>(ws->GetDocument()->FindLayer(shapesId).get());
    }
    std::unique_ptr<ShapesLayerUI> open()
    {
        std::unique_ptr<ShapesLayerUI> panel(
            qobject_cast<ShapesLayerUI*>(current().CreatePropertiesUI(nullptr, nullptr)));
        // start() opens the transaction that the panel's edits belong to; accept(true) or
        // accept(false) closes it. The panel has no parent, so the returned pointer is its sole
        // owner.
        panel->start(ws.get());
        panel->show();
        return panel;
    }
    uint8_t alphaAt(int x, int y) const
    {
        ShapesLayer& l = current();
        // Turns document coordinates into an index in the plane. With an offset of (30, 20) and a
        // width of 60, the point (50, 40) is row 20, column 20, index 1220. The point must lie
        // inside the plane.
        const IPoint o = l.GetPixelOffset();
        const auto a = bytesOf(l.GetPixelPlane(), DataStorage::ChannelIds::Alpha);
        return a[size_t(y - o.y) * size_t(l.GetPixelPlane().width()) + size_t(x - o.x)];
    }

    WorkSpace::ptr_t ws;
    uint32_t shapesId = 0;
};

} // namespace

TEST_F(Panels, ConfirmingWithoutADifferenceLeavesNoStep)
{
    const std::string before = record(current());
    const int n = steps();
    {
        auto panel = open();
        EXPECT_TRUE(ws->InTransaction());
        panel->accept(true);
    }
    EXPECT_FALSE(ws->InTransaction());
    EXPECT_EQ(steps(), n);
    // 100 -> 50 -> 100 ends where it began: still no step.
    {
        auto panel = open();
        GUI::Param* opacity = panel->fillPage()->form().vSolidlOpacity;
        opacity->setValue(50);
        // The edit reaches the layer's data and pixels at once, before the panel is confirmed.
        // Half of 255 is 127.5, so the tolerance of 1 allows for either rounding.
        EXPECT_EQ(current().GetData()->fill.gradientParams.opacity, 50);
        EXPECT_NEAR(alphaAt(50, 40), 128, 1);
        opacity->setValue(100);
        panel->accept(true);
    }
    EXPECT_EQ(steps(), n);
    // The step count alone would not notice a layer left altered without a step, so the whole
    // record is compared too.
    EXPECT_EQ(record(current()), before);
}

TEST_F(Panels, AnEditIsOneStepAndUndoRestoresItExactly)
{
    const std::string before = record(current());
    const int n = steps();
    {
        auto panel = open();
        QLineEdit* hex = panel->fillPage()->form().solidEditHex;
        hex->setFocus();
        // Selecting the old text makes the typed digits replace it; otherwise they would be
        // inserted into the existing value.
        hex->selectAll();
        QTest::keyClicks(hex, QStringLiteral("FF0000"));
        // Checked before accept: the colour is already stored in the layer while the edit is still
        // open.
        EXPECT_TRUE(SameColor(current().GetData()->fill.color, DataStorage::ColorExchange(QColor(255, 0, 0))));
        panel->accept(true);
    }
    EXPECT_EQ(steps(), n + 1);
    const std::string after = record(current());
    EXPECT_NE(after, before);
    const ShapesLayer& l = current();
    const IPoint o = l.GetPixelOffset();
    // The pixel at document position (50, 40), well inside the 60 x 40 rectangle at (30, 20), is
    // read from the red channel. It proves that the fill was rendered and not just stored.
    EXPECT_EQ(bytesOf(l.GetPixelPlane(), DataStorage::ChannelIds::Red)[size_t(40 - o.y) * size_t(l.GetPixelPlane().width()) + size_t(50 - o.x)], 255);
    ws->Undo();
    // Undo and redo are compared by full record, so placement and pixels have to return along with
    // the colour.
    EXPECT_EQ(record(current()), before);
    ws->Redo();
    EXPECT_EQ(record(current()), after);
}

TEST_F(Panels, CancelPutsTheLayerBack)
{
    const std::string before = record(current());
    const int n = steps();
    {
        auto panel = open();
        QTest::mouseClick(panel->strokePage()->form().rbStrokeSolidColor, Qt::LeftButton);
        panel->strokePage()->form().vStrokeWidth->setValue(6);
        // The stroke is already in the layer's data here, so the cancel below has a real change to
        // take back.
        EXPECT_EQ(current().GetData()->stroke.mode, 1u);
        panel->accept(false);
    }
    EXPECT_EQ(steps(), n);
    EXPECT_EQ(record(current()), before);
}

TEST_F(Panels, PickingWhatNeedsPaintSwitchesTheModeOn)
{
    auto panel = open();
    const ShapesFillUIClass& fill = panel->fillPage()->form();
    QTest::mouseClick(fill.rbFillNone, Qt::LeftButton);
    EXPECT_EQ(current().GetData()->fill.mode, 0u);
    EXPECT_EQ(alphaAt(50, 40), 0);
    // Only the opacity is touched, yet the fill switches from none to solid. The expected alpha is
    // 0.40 x 255 = 102.
    fill.vSolidlOpacity->setValue(40);
    EXPECT_EQ(current().GetData()->fill.mode, 1u);
    EXPECT_TRUE(fill.rbFillSolidColor->isChecked());
    EXPECT_NEAR(alphaAt(50, 40), 102, 1);
    // The palette's live pick previews only; its finish stores, renders and is remembered.
    const DataStorage::ColorExchange blue(QColor(0, 0, 255));
    // The palette's signals are emitted directly, which separates the two stages of a pick. After
    // the live one the hex field shows blue while the layer still holds black.
    emit fill.solidColorPalette->colorSelected(blue);
    EXPECT_EQ(fill.solidEditHex->text(), QStringLiteral("0000FF"));
    EXPECT_TRUE(SameColor(current().GetData()->fill.color, DataStorage::ColorExchange(QColor(Qt::black))));
    emit fill.solidColorPalette->colorFinished(blue);
    EXPECT_TRUE(SameColor(current().GetData()->fill.color, blue));
    EXPECT_TRUE(fill.solidRecentColors->isModified());
    // Picking the stored colour with the fill off switches it on without rendering.
    QTest::mouseClick(fill.rbFillNone, Qt::LeftButton);
    emit fill.solidColorPalette->colorFinished(blue);
    EXPECT_TRUE(fill.rbFillSolidColor->isChecked());
    // The button and the layer differ on purpose of this check: solid colour is selected in the
    // panel, but the layer's mode and pixels stay as they were without a fill.
    EXPECT_EQ(current().GetData()->fill.mode, 0u);
    EXPECT_EQ(alphaAt(50, 40), 0);
    // Gradient mode shows the gradient page, solid colour the solid page.
    QTest::mouseClick(fill.rbFillGradient, Qt::LeftButton);
    EXPECT_EQ(fill.swFillMode->currentIndex(), 1);
    QTest::mouseClick(fill.rbFillSolidColor, Qt::LeftButton);
    EXPECT_EQ(fill.swFillMode->currentIndex(), 0);
    // Scale is clamped to 10..150 percent.
    QMetaObject::invokeMethod(panel->fillPage(), "OnGrScale", Q_ARG(int, 5));
    // The slot takes whole percent and the scale is kept as a fraction: 5 is raised to 10, stored
    // as 0.10, and 200 is lowered to 150, stored as 1.50. Called by name on the same thread, the
    // slot has finished before this line reads its result.
    EXPECT_DOUBLE_EQ(panel->workingFill().gradientParams.scale, 0.10);
    QMetaObject::invokeMethod(panel->fillPage(), "OnGrScale", Q_ARG(int, 200));
    EXPECT_DOUBLE_EQ(panel->workingFill().gradientParams.scale, 1.50);

    // A stroke width on a layer without stroke turns it on and re-places the layer by the new
    // outset (5 with a miter join reaches 10 outside).
    const ShapesStrokeUIClass& stroke = panel->strokePage()->form();
    stroke.vStrokeWidth->setValue(5);
    EXPECT_EQ(current().GetData()->stroke.mode, 1u);
    // The layer started at (30, 20); an outset of 10 to the left and top moves it to (20, 10).
    EXPECT_EQ(current().GetPosition(), DPoint(20, 10));
    EXPECT_GT(alphaAt(30, 20), 200);  // the corner lies under the stroke
    QTest::mouseClick(stroke.bnDefaultsStroke, Qt::LeftButton);
    // The defaults button resets every stroke setting that takes part in the comparison, not only
    // the width.
    EXPECT_EQ(current().GetData()->stroke, sStrokeParams());
    panel->accept(false);
}

TEST(TextOnPathPanel, StrokeChangeRendersAndCancelRestores)
{
    ensureApp();
    WorkSpace::ptr_t ws(new WorkSpace(3, 1));
    DocumentData::ptr_t doc = makeDocument(300, 150, 1);
    SharedPtr<TextOnPathLayer> text(new TextOnPathLayer);
    TextOnPathLayer::DataPtr d(new TextOnPathLayer::sDataHolder);
    d->text = QStringLiteral("Path");
    d->fontFamily = QStringLiteral("DejaVu Sans");
    d->fontSize = 30;
    d->plane = DataStorage::PixelPlane(0x201C, DataStorage::ChannelU8, ISize(0, 0));
    text->SetDataHolder(d);
    text->SetChannels(0x201C);
    BufferMgr buffers;
    VPath::ptr_t line(new VPath);
    // The path is a straight horizontal line from x = 20 to x = 280 at y = 100, inside the 300 x
    // 150 document.
    line->MoveTo(20, 100);
    line->LineTo(280, 100);
    VPaths::ptr_t set(new VPaths);
    set->push_back(line);
    d->SetPath(set, DAffineTransform(), buffers);
    // The content is built after the path has been set and before the layer joins the document, so
    // the record taken below describes finished text.
    text->UpdateContent(ISize(300, 150), buffers, nullptr);
    Layer::ptr_t l(text);
    doc->AddLayer(l, 0, 0, 0);
    const uint32_t id = l->GetId();
    install(*ws, doc);
    // Looks the layer up anew on every call, so the checks after a cancel read the layer that is
    // in the document then.
    const auto layer = [&] { return qobject_cast<TextOnPathLayer*>(ws->GetDocument()->FindLayer(id).get()); };
    const std::string before = record(*layer());
    const DPoint position = layer()->GetPosition();
    const int n = int(ws->GetUndoTree().Current().root->steps.size());

    std::unique_ptr<TextOnPathLayerUI> panel(qobject_cast<TextOnPathLayerUI*>(layer()->CreatePropertiesUI(nullptr, nullptr)));
    ASSERT_TRUE(panel);
    panel->start(ws.get());
    panel->show();
    panel->accept(true);  // nothing changed: no step
    EXPECT_EQ(int(ws->GetUndoTree().Current().root->steps.size()), n);

    // The new panel is created before reset() destroys the old one, so both exist for a moment.
    // The old one's edit was already closed by accept(true), and the new one starts only after the
    // old is gone.
    panel.reset(qobject_cast<TextOnPathLayerUI*>(layer()->CreatePropertiesUI(nullptr, nullptr)));
    panel->start(ws.get());
    panel->show();
    const ShapesStrokeUIClass& stroke = panel->strokePage()->form();
    QTest::mouseClick(stroke.rbStrokeSolidColor, Qt::LeftButton);
    stroke.vStrokeWidth->setValue(4);  // miter: 8 outside
    EXPECT_EQ(layer()->GetData()->stroke.width, 4);
    // With the miter join the outset is twice the stroke width, as in the shapes test where 5
    // reaches 10. Here 4 moves the layer 8 to the left and 8 up.
    EXPECT_EQ(layer()->GetPosition(), DPoint(position.x - 8, position.y - 8));
    EXPECT_NE(record(*layer()), before);
    panel->accept(false);
    EXPECT_EQ(int(ws->GetUndoTree().Current().root->steps.size()), n);
    // Cancelling must also restore the position and the plane size that the stroke changed, which
    // the record covers.
    EXPECT_EQ(record(*layer()), before);
}

TEST(SmartObjectPanel, LinkStateChoosesTheButtonsAndTheyNameTheirCommands)
{
    ensureApp();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("content.png"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Leaving the block closes the file and writes it out, so the size (5 bytes) and the time
        // read from it later are final.
        f.write("12345");
    }
    // The lists hold object names. A "hidden" widget must be missing from the panel altogether,
    // not merely invisible, while a "disabled" one must be present but not enabled.
    struct Case { QString path; bool exists; bool embedded; uint32_t locks;
                  std::vector<const char*> shown; std::vector<const char*> hidden; std::vector<const char*> disabled; };
    // In order: a link to an existing file, a link whose file is gone, embedded content without a
    // link, and the first case again with a lock set. The lock changes no button's presence, only
    // whether it can be used.
    const Case cases[] = {
        {file, true, false, 0, {"sLinkedRef", "bnRelink", "bnEditContents1", "bnLinkedToEmbed", "bnConvertToLayers1"},
         {"sWarning", "bnRefresh", "gbEmbed"}, {}},
        {dir.filePath(QStringLiteral("gone.png")), false, false, 0, {"sWarning", "bnRelink"}, {"bnRefresh", "gbEmbed"},
         {"bnLinkedToEmbed", "bnConvertToLayers1"}},
        {QString(), false, true, 0, {"bnEditContents2", "bnEmbedToLinked", "bnConvertToLayers2"},
         {"bnRefresh2", "gbLinked"}, {}},
        {file, true, false, 0x10, {"bnRelink", "bnEditContents1"}, {"gbEmbed"}, {"bnRelink", "bnEditContents1"}},
    };
    for (const Case& k : cases) {
        WorkSpace::ptr_t ws(new WorkSpace(3, 1));
        DocumentData::ptr_t doc = makeDocument(64, 64, 1);
        SharedPtr<SmartObjectLayer> so(new SmartObjectLayer);
        so->SetPlane(patternPlane(64, 64, 3));
        so->SetChannels(0x201C);
        so->linkPath = k.path;
        // Recording the file's present size and time makes the link match its file, so the first
        // case expects neither a warning nor bnRefresh.
        if (k.exists) {
            so->linkSize = QFileInfo(k.path).size();
            so->linkTime = QFileInfo(k.path).lastModified();
        }
        if (k.embedded)
            so->embeddedSource = QStringLiteral("embedded");
        so->SetLocks(k.locks);
        Layer::ptr_t l(so);
        doc->AddLayer(l, 0, 0, 0);
        install(*ws, doc);
        ws->ActiveLayersForEdit().layerIds = {l->GetId()};
        QWidget host;
        auto* panel = qobject_cast<SmartObjectLayerUI*>(so->CreatePropertiesUI(nullptr, nullptr));
        ASSERT_TRUE(panel);
        // The host becomes the panel's owner and deletes it at the end of each round. It also
        // stands in for the window whose visibility is checked below.
        panel->setParent(&host);
        panel->start(ws.get());
        for (const char* name : k.shown)
            EXPECT_TRUE(panel->findChild<QWidget*>(QString::fromLatin1(name))) << name << " " << k.path.toStdString();
        for (const char* name : k.hidden)
            EXPECT_FALSE(panel->findChild<QWidget*>(QString::fromLatin1(name))) << name;
        for (const char* name : k.disabled)
            EXPECT_FALSE(panel->findChild<QWidget*>(QString::fromLatin1(name))->isEnabled()) << name;
        // Only the first case gets here: the second and third have no existing file and the fourth
        // is locked.
        if (k.exists && !k.locks) {
            EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("sLinkedRef"))->text(), k.path);
            std::vector<std::string> sent;
            // Each command name is copied into a string as it arrives, in order, so the
            // comparisons below are by content and not by pointer.
            QObject::connect(panel, &SmartObjectLayerUI::PlaySimpleCommand, [&sent](const char* name) { sent.push_back(name); });
            host.show();
            QTest::mouseClick(panel->findChild<QToolButton*>(QStringLiteral("bnRelink")), Qt::LeftButton);
            EXPECT_TRUE(host.isVisible());
            // Closing the window is deferred to the event loop, so visibility right after the
            // click proves nothing by itself; events have to run before the second check counts.
            drainEvents();
            EXPECT_TRUE(host.isVisible());  // relinking keeps the window
            QTest::mouseClick(panel->findChild<QToolButton*>(QStringLiteral("bnEditContents1")), Qt::LeftButton);
            // Both names have arrived without events being run after the second click: the command
            // is sent during the click, and only the hiding waits.
            ASSERT_EQ(sent.size(), 2u);
            EXPECT_EQ(sent[0], "SO_RelinkToFile");
            EXPECT_EQ(sent[1], "SO_EditContents");
            EXPECT_TRUE(host.isVisible());  // hidden on the next turn of the event loop
            drainEvents();
            EXPECT_FALSE(host.isVisible());
        }
    }
}
