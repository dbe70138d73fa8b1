// What the main window saves is what its view shows in every state the user can leave it in:
// editing a layer's content, editing its layer mask, or with the transparency shown alone. The
// document holds an inverting adjustment layer, a layer with a colour overlay effect, a vector
// mask and a layer mask; the saved file is checked against the view's composite and, where only
// the photo and the inversion meet, against 255 - v.

#include "main_window_fixture.h"

#include "document/compositing/LayerCombiner.h"
#include "document/layers/AdjustLayer.h"
#include "document/layers/DocPath.h"
#include "document/layers/RasterLayer.h"
#include "document/scenegraph/SceneGraph.h"
#include "document/workspace/WorkSpace.h"
#include "filters/adjustments/Adjustment_Invert.h"
#include "filters/effects/Effect_ColorOverlay.h"
#include "storage/ChannelId.h"

#include <QColor>

using namespace Orvex;
using namespace Orvex::Document;
using Orvex::DataStorage::PixelPlane;

namespace {

constexpr int W = 96, H = 64;

QImage pattern()
{
    QImage img(W, H, QImage::Format_RGB32);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            img.setPixel(x, y, qRgb((x * 5 + y) % 256, (y * 7 + 40) % 256, (x * 3 + y * 2) % 256));
    return img;
}

PixelPlane::ptr_t flatPlane(int w, int h, const QColor& c)
{
    PixelPlane::ptr_t p(new PixelPlane(0x201Cu, DataStorage::ChannelU8, ISize(w, h)));
    const uint8_t rgb[3] = {uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue())};
    const DataStorage::ChannelId ids[3] = {DataStorage::ChannelIds::Red, DataStorage::ChannelIds::Green,
                                           DataStorage::ChannelIds::Blue};
    for (int k = 0; k < 3; ++k)
        p->channelRW(ids[k])->fillRect(p->rect(), &rgb[k]);
    p->channelRW(DataStorage::ChannelIds::Alpha)->fillRectMax(p->rect());
    return p;
}

// A rectangle vector mask placed at (x, y).
DocPath::ptr_t rectangleMask(double x, double y, double w, double h)
{
    DocPath::ptr_t path(new DocPath());
    DocPath::DataPtr& d = path->GetDataForEdit();
    DataStorage::VPath::ptr_t p(new DataStorage::VPath());
    p->MoveTo(0, 0);
    p->LineTo(w, 0);
    p->LineTo(w, h);
    p->LineTo(0, h);
    p->LineTo(0, 0);
    DataStorage::VPaths::Detach(d->paths)->push_back(p);
    d->originX = x;
    d->originY = y;
    d->Render(nullptr);
    return path;
}

// Over the opened photo: an inverting adjustment over the left half (its layer mask), and above
// it a grey square with a red overlay, cut by a vector mask and faded by a layer mask.
uint32_t dress(WorkSpace& ws)
{
    DocumentData::ptr_t doc(ws.GetDocument()->Clone());
    Layer::ptr_t invert(new AdjustLayer());
    static_cast<AdjustLayer*>(invert.get())->SetAdjustment(Adjustment::ptr_t(new Adjustment_Invert()));
    invert->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
    invert->SetChannels(0x201Cu);
    doc->AddLayer(invert, 0, 0, 0);

    RasterLayer::ptr_t square(new RasterLayer());
    square->SetPlane(flatPlane(40, 30, QColor(128, 128, 128)));
    square->SetChannels(0x201Cu | Layer::ChannelMaskApplied | Layer::ChannelVectorMaskApplied);
    square->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
    square->SetPixelOffset(8, 6);
    auto* overlay = new ColorOverlay();
    overlay->params.combiner = LayerCombiner::ptr_t(new LayerCombiner());
    overlay->params.combiner->SetOpacity(0.6f);
    overlay->params.colour = DataStorage::ColorExchange(QColor(255, 0, 0));
    square->InsertEffect(LayerEffect::ptr_t(overlay), -1);
    square->SetVectorMask(rectangleMask(8, 6, 25, 30));
    DataStorage::DataChannel::ptr_t fade(new DataStorage::DataChannel(ISize(40, 30), DataStorage::ChannelU8));
    const uint8_t some = 160;
    fade->fillRect(fade->rect(), &some);
    square->SetMask(fade);
    square->SetMaskPosition(8, 6);
    square->UpdateMaskBounds(nullptr);
    square->CalcBounds(nullptr);
    Layer::ptr_t top(square);
    doc->AddLayer(top, 0, 0, 0);
    const uint32_t id = top->GetId();

    sDocumentSnapshots s;
    s.entries.push_back({doc, QString()});
    ws.SetDocument(s, QString(), true);
    return id;
}

class SavedComposite : public OrvexTest::MainWindowTest
{
protected:
    QImage photo() const override { return pattern(); }

    // The view's composite in the content state, as an image.
    QImage shown()
    {
        WorkSpace& ws = window->workSpace();
        QImage img;
        EXPECT_TRUE(PixelPlane::makeQImage(img, nullptr, ws.GetSceneGraph()->CompositePlane(2), true));
        return img.convertToFormat(QImage::Format_RGB32);
    }
    QImage saved(const char* name)
    {
        const QString path = dir.filePath(QLatin1String(name));
        EXPECT_TRUE(window->saveImageAs(path));
        waitFiles();
        return QImage(path).convertToFormat(QImage::Format_RGB32);
    }
};

enum class State { Content, LayerMask, TransparencyAlone };
struct StateCase
{
    const char* name;
    State state;
    int overlayState;  // the scene graph's working kind in that state
};
const StateCase kStates[] = {
    {"content.png", State::Content, 1},
    {"layer-mask.png", State::LayerMask, 2},
    {"transparency.png", State::TransparencyAlone, 2},
};

} // namespace

TEST_F(SavedComposite, TheSavedImageIsTheViewsInEveryState)
{
    openFile(photoPath);
    WorkSpace& ws = window->workSpace();
    const uint32_t square = dress(ws);
    const QImage view = shown();
    ASSERT_EQ(view.size(), QSize(W, H));
    // Only the photo and the inversion at the lower right.
    const QImage photo = pattern();
    for (const QPoint p : {QPoint(80, 50), QPoint(60, 40), QPoint(90, 10)}) {
        const QRgb a = photo.pixel(p), b = view.pixel(p);
        EXPECT_EQ(qRed(b), 255 - qRed(a));
        EXPECT_EQ(qGreen(b), 255 - qGreen(a));
        EXPECT_EQ(qBlue(b), 255 - qBlue(a));
    }
    // The square shows inside its vector mask only (reddened by its overlay).
    const QRgb inside = view.pixel(20, 20), beside = view.pixel(40, 20);
    EXPECT_NE(inside, qRgb(255 - qRed(photo.pixel(20, 20)), 255 - qGreen(photo.pixel(20, 20)),
                           255 - qBlue(photo.pixel(20, 20))));
    EXPECT_GT(qRed(inside), qGreen(inside));
    EXPECT_EQ(beside, qRgb(255 - qRed(photo.pixel(40, 20)), 255 - qGreen(photo.pixel(40, 20)),
                           255 - qBlue(photo.pixel(40, 20))));
    for (const StateCase& c : kStates) {
        SCOPED_TRACE(c.name);
        ActiveLayers record = ws.GetActiveLayers();
        record.layerIds = {square};
        record.targetKind = c.state == State::LayerMask ? 1 : 0;
        ws.SelectLayers(record);
        if (c.state == State::TransparencyAlone)
            ws.GetSceneGraph()->SetChannels(1u << DataStorage::ChannelIds::Alpha);
        ASSERT_EQ(ws.GetSceneGraph()->OverlayState(), c.overlayState);
        const QImage file = saved(c.name);
        EXPECT_EQ(OrvexTest::changedPixels(file, view), 0);
        ws.GetSceneGraph()->SetChannels(ws.GetDocument()->GetChannelSet());
    }
}
