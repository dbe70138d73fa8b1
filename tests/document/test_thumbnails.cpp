// The thumbnail worker: where a layer's pixels land in its thumbnail (clipped to the document,
// its own plane when it lies inside), the blank images, and the order of the worker's reports:
// newest first, a newer request replacing the pixels of a waiting one, requests of owners that
// went away dropped, and nothing left behind when the worker goes with requests pending.

#include "document_test_support.h"

#include "document/scenegraph/ThumbnailThread.h"
#include "storage/ChannelId.h"

#include <gtest/gtest.h>

#include <QTest>

#include <functional>

using namespace DocTest;
using namespace Orvex::DataStorage;
using Orvex::Document::Detail::ThumbnailThread;

namespace {

class Receiver : public QObject
{
    Q_OBJECT

public:
    struct Seen
    {
        uint32_t id;
        QString stamp;
        QSize size;
    };
    std::vector<Seen> seen;
    std::function<void()> during;

public slots:
    void report(int tag, const void* data)
    {
        ASSERT_EQ(tag, 0);
        const auto* j = static_cast<const ThumbnailThread::sJob*>(data);
        seen.push_back({j->id, j->stamp, j->image.size()});
        if (during) {
            auto f = std::move(during);
            during = nullptr;
            f();
        }
    }
};

ThumbnailThread::sJob request(const DocumentData::ptr_t& doc, QObject* owner, uint32_t id, int w, int h,
                              const QString& stamp)
{
    ThumbnailThread::sJob j;
    j.document = doc.get();
    j.owner = owner;
    j.id = id;
    j.plane = *patternPlane(w, h, int(id));
    j.stamp = stamp;
    return j;
}

} // namespace

TEST(Thumbnails, PlacementClippingAndBlankImages)
{
    ensureApp();
    const PixelPlane layer = *patternPlane(100, 100, 3);
    struct Case
    {
        IPoint at;
        ISize doc;
        QSize image;
        IPoint firstPixelFrom;  // layer pixel shown at image (0, 0); x < 0: the plane's initial value
    };
    const Case cases[] = {
        {IPoint(-10, -10), ISize(50, 50), QSize(50, 50), IPoint(10, 10)},
        {IPoint(0, 0), ISize(400, 300), QSize(100, 100), IPoint(0, 0)},    // its own plane
        {IPoint(20, 0), ISize(400, 300), QSize(256, 192), IPoint(-1, -1)}, // document-sized
    };
    for (const Case& c : cases) {
        const QImage img = ThumbnailThread::Render(0, layer, c.at, c.doc);
        EXPECT_EQ(img.size(), c.image) << c.at.x;
        if (c.firstPixelFrom.x >= 0) {
            const QRgb p = img.pixel(0, 0);
            const int x = c.firstPixelFrom.x, y = c.firstPixelFrom.y;
            EXPECT_EQ(qRed(p), (3 + x + 3 * y) & 0xff);
            EXPECT_EQ(qGreen(p), (21 + y) & 0xff);
            EXPECT_EQ(qBlue(p), (x ^ y) & 0xff);
        }
    }
    // Wholly outside the document, or empty: the blank images.
    for (int kind : {0, 1}) {
        const QImage outside = ThumbnailThread::Render(kind, layer, IPoint(500, 0), ISize(400, 300));
        ASSERT_EQ(outside.size(), QSize(256, 256));
        EXPECT_EQ(outside.pixel(10, 10), kind == 0 ? 0x00ffffffu : 0xff000000u);
        EXPECT_EQ(ThumbnailThread::Render(kind, PixelPlane(), IPoint(0, 0), ISize(400, 300)).size(), QSize(256, 256));
    }
}

TEST(Thumbnails, NewestFirstMergedAndDropped)
{
    ensureApp();
    DocumentData::ptr_t doc = makeDocument(300, 200, 1);
    Receiver r;
    QObject a, b, c;
    auto* gone = new QObject();
    {
        ThumbnailThread t(&r, SLOT(report(int, const void*)));
        // Queued before the worker takes work: all stay (two for a), and the newest comes first.
        t.Submit(request(doc, &a, 1, 50, 50, "a1"));
        t.Submit(request(doc, &b, 2, 50, 50, "b"));
        t.Submit(request(doc, gone, 9, 50, 50, "gone"));
        t.Submit(request(doc, &a, 1, 60, 60, "a2"));
        t.Submit(request(doc, &c, 3, 50, 50, "c"));
        EXPECT_EQ(t.PendingCount(), 5);
        delete gone;
        // While the first report is handled, a newer request for b (still waiting in the work
        // list) only replaces its pixels.
        r.during = [&] {
            t.Submit(request(doc, &b, 2, 80, 40, "b-new"));
            EXPECT_EQ(t.PendingCount(), 0);
        };
        t.Start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return r.seen.size() >= 4; }, 20000));
        QTest::qWait(300);
        ASSERT_EQ(r.seen.size(), 4u);
        EXPECT_EQ(r.seen[0].stamp, "c");
        EXPECT_EQ(r.seen[1].stamp, "a2");
        EXPECT_EQ(r.seen[1].size, QSize(60, 60));
        EXPECT_EQ(r.seen[2].stamp, "b");
        EXPECT_EQ(r.seen[2].size, QSize(80, 40)) << "the waiting job kept its old pixels";
        EXPECT_EQ(r.seen[3].stamp, "a1");
        for (const auto& s : r.seen)
            EXPECT_NE(s.id, 9u) << "a request of a deleted owner was rendered";

        // Requests left pending when the worker goes are freed with it (checked by the sanitizers).
        t.Suspend();
        t.Submit(request(doc, &a, 1, 50, 50, "left"));
        t.Submit(request(doc, &c, 3, 50, 50, "left"));
    }
    EXPECT_EQ(r.seen.size(), 4u);
}

#include "test_thumbnails.moc"
