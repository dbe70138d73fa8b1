// Thumbnails: fitting objects to their document, the validation rules of UpdateThumbnail, the
// picture keys, the worker's drawing, and the workspace's road from a request to a stored and
// announced picture that later undo versions share.

#include "document_test_support.h"

#include "document/layers/TextOnPathLayer.h"
#include "document/layers/ThumbnailFitting.h"
#include "document/layers/ThumbnailKeys.h"
#include "storage/ChannelId.h"

#include <gtest/gtest.h>

#include <QMetaObject>
#include <QSignalSpy>

using namespace DocTest;
using namespace Orvex::DataStorage;
using Orvex::Document::Detail::ThumbnailThread;

namespace {

TEST(Thumbnails, FitToDocument)
{
    struct Case
    {
        ISize size;
        IRect bounds;
        IPoint position;
        bool live;
        bool changed;
        IRect target;
        IPoint offset;
        IRect newBounds;
    };
    const ISize doc(200, 200);
    const Case cases[] = {
        // Content partly left of the document: the plane grows to a tile-aligned origin.
        {ISize(100, 100), IRect(0, 0, 100, 100), IPoint(-10, 5), false, true, IRect(-64, 0, 200, 200), IPoint(54, 5),
         IRect(54, 5, 154, 105)},
        // Live: exactly the document, the content outside cut away.
        {ISize(100, 100), IRect(0, 0, 100, 100), IPoint(-10, 5), true, true, IRect(0, 0, 200, 200), IPoint(-10, 5),
         IRect(0, 5, 90, 105)},
        // Already fitting.
        {ISize(264, 200), IRect(54, 5, 154, 105), IPoint(-64, 0), false, false, IRect(-64, 0, 200, 200),
         IPoint(54, 5), IRect(54, 5, 154, 105)},
        // Empty bounds stand for the whole object; content beyond the right edge is kept.
        {ISize(50, 20), IRect(), IPoint(180, 190), false, true, IRect(0, 0, 230, 210), IPoint(180, 190),
         IRect(180, 190, 230, 210)},
        {ISize(10, 10), IRect(0, 0, 10, 10), IPoint(-65, -1), false, true, IRect(-128, -64, 200, 200),
         IPoint(63, 63), IRect(63, 63, 73, 73)},
    };
    for (const Case& c : cases) {
        const sDocumentFit f = FitToDocument(c.size, c.bounds, c.position, c.live, doc);
        SCOPED_TRACE(testing::Message() << c.position.x << "," << c.position.y << " live " << c.live);
        EXPECT_EQ(f.changed, c.changed);
        EXPECT_EQ(f.target, c.target);
        EXPECT_EQ(f.contentOffset, c.offset);
        EXPECT_EQ(f.bounds, c.newBounds);
    }
}

TEST(Thumbnails, RasterContentRefittedWithItsPixels)
{
    for (bool live : {false, true}) {
        SCOPED_TRACE(live ? "live" : "kept");
        DocumentData::ptr_t doc = makeDocument(200, 200, 0);
        RasterLayer::ptr_t layer = rasterLayer("l", 100, 100, 4);
        layer->SetPosition(-10, 5);
        if (live)
            layer->SetFlags(layer->GetFlags() | Layer::FlagLiveTransform);
        const std::vector<uint8_t> before = channelBytes(*layer->GetPlane()->channel(ChannelIds::Green));
        layer->UpdateThumbnail(*doc, 0);

        const PixelPlane& p = *layer->GetPlane();
        const IPoint origin = live ? IPoint(0, 0) : IPoint(-64, 0);
        EXPECT_EQ(p.size(), live ? ISize(200, 200) : ISize(264, 200));
        EXPECT_EQ(layer->GetPosition(), DPoint(origin.x, origin.y));
        EXPECT_EQ(layer->GetCachedBounds(), live ? IRect(0, 5, 90, 105) : IRect(54, 5, 154, 105));
        EXPECT_FALSE(layer->GetFlags() & Layer::FlagLiveTransform) << "the validation ends a live transform";
        // Every source pixel that stays sits at its old document place.
        const std::vector<uint8_t> after = channelBytes(*p.channel(ChannelIds::Green));
        int wrong = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) {
                const int dx = x - 10 - origin.x, dy = y + 5 - origin.y;
                if (dx < 0 || dy < 0 || dx >= p.width() || dy >= p.height())
                    continue;
                wrong += after[size_t(dy) * size_t(p.width()) + size_t(dx)] != before[size_t(y) * 100 + size_t(x)];
            }
        EXPECT_EQ(wrong, 0);

        const PixelPlane* fitted = layer->GetPlane().get();
        layer->SetFlags(layer->GetFlags() | Layer::FlagThumbnailStale);
        layer->UpdateThumbnail(*doc, 0);
        EXPECT_EQ(layer->GetPlane().get(), fitted) << "a second validation changes nothing";
    }
}

TEST(Thumbnails, ChannelSetRepairAndKeys)
{
    struct Case
    {
        uint32_t document, layer;
        bool mask;
        uint32_t expected;
    };
    for (const Case& c : {Case{0x2002, 0x201C, false, 0x2002}, Case{0x201C, 0x6000, false, 0x2000},
                          Case{0x201C, 0x6000, true, 0x6000}, Case{0x201C, 0x221C, false, 0x201C},
                          Case{0x2002, 0x4000, true, 0x6000}}) {
        DocumentData::ptr_t doc = makeDocument(64, 64, 0);
        doc->SetChannelSet(c.document);
        LayerGroup g;
        g.SetChannels(c.layer);
        if (c.mask)
            g.SetMask(DataChannel::ptr_t(new DataChannel(ISize(64, 64), ChannelU8)));
        g.UpdateThumbnail(*doc, 0);
        EXPECT_EQ(g.GetChannels(), c.expected) << std::hex << c.document << " " << c.layer;
    }

    DocumentData::ptr_t doc = makeDocument(64, 64, 0);
    RasterLayer::ptr_t layer = rasterLayer("l", 64, 64, 1);
    layer->SetThumbnail(QImage(8, 8, QImage::Format_ARGB32), false, QString());
    layer->SetFlags(layer->GetFlags() & ~Layer::FlagMaskToValidate);
    layer->UpdateThumbnail(*doc, 1);
    EXPECT_TRUE(layer->GetThumbnailKey(false).isEmpty()) << "only-if-marked on an unmarked layer does nothing";
    layer->UpdateThumbnail(*doc, 0);
    const QString key = layer->GetThumbnailKey(false);
    EXPECT_TRUE(key.startsWith("Thumbnail_")) << key.toStdString();
    layer->UpdateThumbnail(*doc, 0);
    EXPECT_EQ(layer->GetThumbnailKey(false), key) << "a keyed picture keeps its key";
    layer->UpdateThumbnail(*doc, 2);
    EXPECT_GT(ThumbnailKeyCounter(layer->GetThumbnailKey(false)), ThumbnailKeyCounter(key)) << "re-key";

    EXPECT_EQ(ThumbnailKeyCounter("Thumbnail_1:2:3@17"), 17);
    EXPECT_EQ(ThumbnailKeyCounter("a@b@5"), 5);
    EXPECT_EQ(ThumbnailKeyCounter(""), 0);
    EXPECT_EQ(ThumbnailKeyCounter("Thumbnail_1:2:3"), 0);
}

TEST(Thumbnails, WorkerDrawsThePlaneClippedToTheDocument)
{
    ensureApp();
    DocumentData::ptr_t doc = makeDocument(100, 50, 0);
    RasterLayer::ptr_t owner = rasterLayer("l", 100, 50, 0);
    ThumbnailThread::sJob job;
    job.document = doc.get();
    job.owner = owner.get();
    // Red 255 everywhere, placed half outside on the left: the left half of the picture shows it.
    PixelPlane plane(0x201Cu, ChannelU8, ISize(100, 50));
    const uint8_t full = 255, none = 0;
    for (int id : {ChannelIds::Red, ChannelIds::Alpha})
        plane.channelRW(id)->fillRect(plane.rect(), &full);
    for (int id : {ChannelIds::Green, ChannelIds::Blue})
        plane.channelRW(id)->fillRect(plane.rect(), &none);
    job.plane = plane;
    job.position = IPoint(-50, 0);
    const QImage image = ThumbnailThread::Render(job).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(100, 50)) << "the document's size, below the longer side's limit";
    EXPECT_EQ(image.pixel(10, 25), qRgba(255, 0, 0, 255));
    EXPECT_EQ(qAlpha(image.pixel(80, 25)), 0);

    for (int kind : {0, 1}) {
        ThumbnailThread::sJob outside = job;
        outside.kind = kind;
        outside.position = IPoint(300, 0);
        const QImage blank = ThumbnailThread::Render(outside).convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(blank.size(), QSize(256, 256));
        EXPECT_EQ(blank.pixel(3, 3), kind == 0 ? 0x00FFFFFFu : 0xFF000000u);
    }
}

// What the worker reported of each job it drew.
class ThumbnailReports : public QObject
{
    Q_OBJECT

public:
    struct Seen
    {
        QString stamp;
        IPoint position;
        QImage image;
    };
    std::vector<Seen> seen;

public slots:
    void SignalFromThumbnailThread(int, const void* item)
    {
        const auto* j = static_cast<const ThumbnailThread::sJob*>(item);
        seen.push_back({j->stamp, j->position, j->image.convertToFormat(QImage::Format_ARGB32)});
    }
};

// One colour over a plane of the size, opaque.
PixelPlane colourPlane(const ISize& size, uint8_t r, uint8_t g, uint8_t b)
{
    PixelPlane plane(0x201Cu, ChannelU8, size);
    const std::pair<int, uint8_t> values[] = {
        {ChannelIds::Red, r}, {ChannelIds::Green, g}, {ChannelIds::Blue, b}, {ChannelIds::Alpha, 255}};
    for (const auto& [id, v] : values)
        plane.channelRW(id)->fillRect(plane.rect(), &v);
    return plane;
}

// Requests for the same document, kind and owner while an earlier one is still to be drawn: the
// earlier job takes the newer request over as a whole (pixels, place and key), so the picture
// drawn is the newer request's own, drawn once. The oracle is the worker's drawing of the newer
// request by itself.
TEST(Thumbnails, AWaitingJobTakesTheNewerRequestOver)
{
    ensureApp();
    struct Case
    {
        const char* name;
        IPoint firstAt, secondAt;
    };
    const Case cases[] = {{"the plane moves into the document's corner", {40, 20}, {0, 0}},
                          {"the plane moves out of the corner", {0, 0}, {30, 10}},
                          {"same place", {12, 6}, {12, 6}}};
    for (const Case& c : cases) {
        DocumentData::ptr_t doc = makeDocument(100, 50, 0);
        RasterLayer::ptr_t owner = rasterLayer("l", 60, 30, 0);
        ThumbnailThread::sJob first;
        first.document = doc.get();
        first.owner = owner.get();
        first.plane = colourPlane(ISize(60, 30), 255, 0, 0);
        first.position = c.firstAt;
        first.stamp = QStringLiteral("first");
        ThumbnailThread::sJob second = first;
        second.plane = colourPlane(ISize(40, 40), 0, 0, 255);
        second.position = c.secondAt;
        second.stamp = QStringLiteral("second");
        ThumbnailThread::sJob expected = second;
        const QImage oracle = ThumbnailThread::Render(expected).convertToFormat(QImage::Format_ARGB32);

        ThumbnailReports reports;
        ThumbnailThread t;
        t.pauseMs = 0;
        t.ConnectThread(&reports, SLOT(SignalFromThumbnailThread(int, const void*)), false);
        t.RunSynchronously(&first);
        t.RunSynchronously(&second);
        t.Stop(true);
        ASSERT_TRUE(waitUntil([&] { return !reports.seen.empty() && !t.IsRunning(); })) << c.name;
        drainEvents();
        ASSERT_EQ(reports.seen.size(), 1u) << c.name << ": drawn once";
        EXPECT_EQ(reports.seen[0].stamp, "second") << c.name;
        EXPECT_EQ(reports.seen[0].position, c.secondAt) << c.name;
        EXPECT_EQ(reports.seen[0].image, oracle) << c.name;
        t.StopThread();
    }
}

// A request that arrives while the job of the same owner is being drawn is not folded into that
// job (whose plane the worker lets go once drawn): it is drawn in its own turn.
TEST(Thumbnails, ARequestDuringTheDrawingWaitsForItsOwnTurn)
{
    DocumentData::ptr_t doc = makeDocument(100, 50, 0);
    RasterLayer::ptr_t owner = rasterLayer("l", 60, 30, 0);
    ThumbnailThread t;
    ThumbnailThread::sJob request;
    request.document = doc.get();
    request.owner = owner.get();
    request.plane = colourPlane(ISize(60, 30), 255, 0, 0);
    t.Queue(request);
    ASSERT_TRUE(t.TakeJob());
    request.plane = colourPlane(ISize(60, 30), 0, 255, 0);
    t.Queue(request);  // as the GUI thread would, while the first one is drawn
    t.RunJob();
    EXPECT_TRUE(t.TakeJob()) << "the newer request still waits";
    t.RunJob();
    EXPECT_FALSE(t.TakeJob()) << "and is drawn once";
}

class WorkspaceThumbnails : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureApp();
        ws = WorkSpace::ptr_t(new WorkSpace(3, 1));
        install(*ws, makeDocument(130, 70, 2));
        ASSERT_TRUE(settleThumbnails(*ws));
    }
    void rename(uint32_t id, const QString& name)
    {
        ws->BeginTransaction("Rename", "", TransactionSingleCommand);
        ws->EditLayer(id)->SetName(name);
        ws->CommitTransaction();
    }

    WorkSpace::ptr_t ws;
};

TEST_F(WorkspaceThumbnails, EditedLayerGetsAPictureAnnounced)
{
    ASSERT_TRUE(ws->ThumbnailsEnabled());
    QSignalSpy ready(ws.get(), &WorkSpace::ThumbnailReady);
    ws->BeginTransaction("Paint", "", TransactionSingleCommand);
    writeTile(*ws->EditRasterPlane(1)->channelRW(ChannelIds::Red), 0, 0, 9);
    ws->CommitTransaction();
    ASSERT_TRUE(settleThumbnails(*ws));
    bool layer = false, document = false;
    for (const QList<QVariant>& args : ready) {
        layer |= args[0].toInt() == 0 && args[1].toInt() == 1;
        document |= args[0].toInt() == 0 && args[1].toInt() == 0;
    }
    EXPECT_TRUE(layer);
    EXPECT_TRUE(document);
    EXPECT_FALSE(ws->GetDeferredOverlays() & 0x10u);
    QImage image;
    ws->GetThumbnail(0, 1, image, -1);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(130, 70));
    EXPECT_FALSE(image.text(kThumbnailText).isEmpty());
    // The painted tile (red 9) shows in the picture's top-left corner.
    EXPECT_EQ(qRed(image.convertToFormat(QImage::Format_ARGB32).pixel(2, 2)), 9);
    ws->GetThumbnail(0, 1, image, 32);
    EXPECT_EQ(std::max(image.width(), image.height()), 32);

    ws->EnableThumbnails(false);
    EXPECT_FALSE(ws->ThumbnailsEnabled());
    ws->EnableThumbnails(false);
    ws->EnableThumbnails(true);
    EXPECT_TRUE(ws->ThumbnailsEnabled());
}

TEST_F(WorkspaceThumbnails, FinishedPictureReachesLaterVersionsUntilANewerOne)
{
    ws->EnableThumbnails(false);
    rename(1, "a");
    const DocumentData::ptr_t v1 = ws->GetDocument();
    rename(1, "b");
    const DocumentData::ptr_t v2 = ws->GetDocument();
    rename(1, "c");
    const DocumentData::ptr_t v3 = ws->GetDocument();
    ASSERT_NE(v1->FindLayer(1).get(), v2->FindLayer(1).get());

    ThumbnailThread::sJob job;
    job.kind = 0;
    job.id = 1;
    job.document = v1.get();
    job.owner = v1->FindLayer(1).get();
    job.stamp = MakeThumbnailKey(*v1, *v1->FindLayer(1), 1);
    job.image = QImage(4, 4, QImage::Format_ARGB32);
    job.image.fill(Qt::green);
    // v3 already holds a newer picture: the walk stops there.
    const QString newer = MakeThumbnailKey(*v3, *v3->FindLayer(1), 1);
    v3->FindLayer(1)->SetThumbnail(QImage(2, 2, QImage::Format_ARGB32), false, newer);

    QSignalSpy ready(ws.get(), &WorkSpace::ThumbnailReady);
    ASSERT_TRUE(QMetaObject::invokeMethod(ws.get(), "SignalFromThumbnailThread", Q_ARG(int, 0),
                                          Q_ARG(const void*, &job)));
    EXPECT_EQ(v1->FindLayer(1)->GetThumbnailKey(false), job.stamp);
    EXPECT_EQ(v2->FindLayer(1)->GetThumbnailKey(false), job.stamp);
    EXPECT_EQ(v3->FindLayer(1)->GetThumbnailKey(false), newer);
    ASSERT_EQ(ready.count(), 1);
    EXPECT_EQ(ready[0][0].toInt(), 0);
    EXPECT_EQ(ready[0][1].toInt(), 1);

    // A job whose object has gone is dropped without a report.
    ThumbnailThread::sJob orphan = job;
    orphan.owner.clear();
    QMetaObject::invokeMethod(ws.get(), "SignalFromThumbnailThread", Q_ARG(int, 0), Q_ARG(const void*, &orphan));
    EXPECT_EQ(ready.count(), 1);
}

TEST_F(WorkspaceThumbnails, EmptyObjectsGiveKeyedEmptyPictures)
{
    QImage image;
    ws->GetThumbnail(1, 1, image, -1);  // layer 1 has no mask
    ASSERT_EQ(image.size(), QSize(1, 1));
    EXPECT_TRUE(image.text(kThumbnailText).startsWith("Thumbnail_"));

    ws->GetThumbnail(0, 99, image, -1);
    EXPECT_TRUE(image.isNull()) << "a missing layer has nothing to show";

    // A selection whose mask has no pixels is announced at once with an empty picture.
    ws->BeginTransaction("Select", "", TransactionSingleCommand);
    DocumentData::ptr_t& holder = ws->EditDocument();
    Selection::ptr_t s(new Selection());
    s->SetMask(DataChannel::ptr_t(new DataChannel(ISize(0, 0), ChannelU8)));
    const int32_t id = int32_t(holder->AddSelection(s, 0, 0));
    ws->CommitTransaction();
    QSignalSpy ready(ws.get(), &WorkSpace::ThumbnailReady);
    ws->GetSceneGraph()->RequestThumbnail(3, ws->GetDocument().get(), uint32_t(id));
    ASSERT_FALSE(ws->GetSceneGraph()->ThumbnailQueue().empty()) << id;
    ws->DispatchThumbnailRequests(ws->GetDocument().get());
    bool announced = false;
    for (const QList<QVariant>& args : ready)
        announced |= args[0].toInt() == 3 && args[1].toInt() == id;
    EXPECT_TRUE(announced);
}

TEST_F(WorkspaceThumbnails, RequestsForKindsWithoutPicturesAreDropped)
{
    ws->BeginTransaction("Group", "", TransactionSingleCommand);
    const uint32_t gid = ws->AddLayer(Layer::ptr_t(new LayerGroup()), false, 0, 0, 1);
    ws->CommitTransaction();
    ASSERT_TRUE(settleThumbnails(*ws));
    ws->GetSceneGraph()->ThumbnailQueue().clear();
    ws->GetSceneGraph()->ThumbnailQueue().push_back({0, ws->GetDocument().get(), gid});
    ws->DispatchThumbnailRequests(ws->GetDocument().get());
    EXPECT_TRUE(ws->GetSceneGraph()->ThumbnailQueue().empty());
    EXPECT_FALSE(ws->GetThumbnailThread()->IsRunning());
}

// A text-on-path layer's content picture is the picture of the path it follows (its own vector
// mask plays no part); without a path there is nothing to draw and the request is dropped.
TEST_F(WorkspaceThumbnails, ATextOnPathLayerShowsItsPath)
{
    DocPath::ptr_t path(new DocPath());
    {
        DocPath::sDataHolder& d = *path->GetDataForEdit();
        VPath::ptr_t p(new VPath());
        p->MoveTo(0, 0);
        p->LineTo(40, 0);
        p->LineTo(40, 20);
        p->LineTo(0, 20);
        p->LineTo(0, 0);
        VPaths::Detach(d.paths)->push_back(p);
        d.originX = 10;
        d.originY = 5;
        d.Render(nullptr);
    }
    uint32_t ids[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        TextOnPathLayer::DataPtr rec(new TextOnPathLayer::sDataHolder);
        if (k == 0)
            rec->path = path;
        SharedPtr<TextOnPathLayer> layer(new TextOnPathLayer);
        layer->SetDataHolder(rec);
        ws->BeginTransaction("Add", "", TransactionSingleCommand);
        ids[k] = ws->AddLayer(Layer::ptr_t(layer.get()), false, 0, 0, 1);
        ws->CommitTransaction();
    }
    ASSERT_TRUE(settleThumbnails(*ws));
    for (int k = 0; k < 2; ++k) {
        ws->GetSceneGraph()->ThumbnailQueue().clear();
        ws->GetSceneGraph()->ThumbnailQueue().push_back({0, ws->GetDocument().get(), ids[k]});
        ws->DispatchThumbnailRequests(ws->GetDocument().get());
        ASSERT_TRUE(settleThumbnails(*ws));
    }
    const auto* text = qobject_cast<const TextOnPathLayer*>(ws->GetDocument()->FindLayer(ids[0]).get());
    ASSERT_NE(text, nullptr);
    ASSERT_FALSE(text->GetVectorMask());
    ASSERT_FALSE(text->GetData()->path->Thumbnails().empty()) << "the path holds the picture";
    QImage image;
    ws->GetThumbnail(5, ids[0], image, -1);
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(image.width(), 1);
    EXPECT_FALSE(image.text(kThumbnailText).isEmpty());
    ws->GetThumbnail(5, ids[1], image, -1);
    EXPECT_TRUE(image.isNull() || image.size() == QSize(1, 1)) << "no path, no picture";
}

} // namespace

namespace {

// A document as a reader hands it over: two layers (one with a mask, one with a picture of its
// own), a selection and a path, none of them with a picture otherwise. Once installed and the
// scene graph's requests served, every object shows a picture; the one the reader gave is kept.
TEST(Thumbnails, AnInstalledDocumentGetsItsMissingPictures)
{
    ensureApp();
    WorkSpace::ptr_t ws(new WorkSpace(3, 1));
    DocumentData::ptr_t doc = makeDocument(130, 70, 2);
    DataChannel::ptr_t half(new DataChannel(ISize(130, 70), ChannelU8));
    const uint8_t full = 255;
    half->fillRect(IRect(0, 0, 60, 70), &full);
    doc->FindLayer(1)->SetMask(half);
    QImage given(20, 10, QImage::Format_ARGB32);
    given.fill(qRgba(1, 2, 3, 255));
    doc->SetThumbnail(0, 2, given, QString());
    Selection::ptr_t s(new Selection());
    s->SetMask(DataChannel::ptr_t(new DataChannel(*half)));
    const uint32_t sid = doc->AddSelection(s, 0, 0);
    DocPath::ptr_t p = polygonPath({DPoint(5, 5), DPoint(100, 5), DPoint(100, 60)});
    p->GetDataForEdit()->Render(nullptr);  // a path as read carries its drawn raster
    const uint32_t pid = doc->AddPath(p, 0, 0, false);
    // The worker's own drawing of layer 1's pixels is the oracle of its picture.
    ThumbnailThread::sJob layer1;
    layer1.document = doc.get();
    layer1.plane = doc->FindLayer(1)->GetPixelPlane();
    const QImage layer1Picture = ThumbnailThread::Render(layer1).convertToFormat(QImage::Format_ARGB32);

    install(*ws, doc);
    ws->DispatchThumbnailRequests(ws->GetDocument().get());  // as the scene graph's validation does
    ASSERT_TRUE(settleThumbnails(*ws));
    drainEvents();

    struct Case
    {
        const char* name;
        int kind;
        uint32_t id;
    };
    const Case cases[] = {{"the document", 0, 0},     {"layer content", 0, 1}, {"the picture the reader gave", 0, 2},
                          {"layer mask", 1, 1},       {"selection", 3, sid},   {"path", 4, pid}};
    for (const Case& c : cases) {
        QImage image;
        ws->GetThumbnail(c.kind, c.id, image, -1);
        EXPECT_GT(image.width(), 1) << c.name;
        EXPECT_TRUE(image.text(kThumbnailText).startsWith("Thumbnail_")) << c.name;
    }
    QImage image;
    ws->GetThumbnail(0, 1, image, -1);
    EXPECT_EQ(image.convertToFormat(QImage::Format_ARGB32), layer1Picture);
    ws->GetThumbnail(0, 2, image, -1);
    EXPECT_EQ(image.convertToFormat(QImage::Format_ARGB32), given) << "not drawn again";
}

} // namespace

#include "test_thumbnails.moc"
