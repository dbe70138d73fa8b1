/*
 * Sets up a Qt application without a display, builds small documents with predictable pixels, and
 * turns a document into text that can be compared. The application must exist before events are
 * drained or a condition is waited for. Documents are assembled from raster layers over a computed
 * pattern and then handed to a workspace, whose thumbnail thread can be waited out before the
 * state is examined. The text record walks the layer tree, the metadata and the selections and
 * paths, with pixel data reduced to hashes.
 */
#include "document_test_support.h"

#include "storage/ChannelId.h"
#include "storage/TileReader.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThread>

#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>

namespace DocTest {

using namespace Orvex::DataStorage;

void ensureApp()
{
    // An application made elsewhere is left as it is, which also makes repeated calls harmless.
    if (QCoreApplication::instance())
        return;
    // QApplication keeps references to argc and argv for as long as it lives, so they must be
    // static.
    static int argc = 1;
    static char name[] = "test_document";
    static char* argv[] = {name, nullptr};
    // Must be set before the application is constructed, since the platform plugin is chosen
    // there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: from the exit handlers its destructor would touch Qt's per-thread data
    // after it is gone (see tests/filters/filter_test_support.cpp).
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    QLoggingCategory::setFilterRules(QStringLiteral("lib.doc.debug=false"));
}

void drainEvents()
{
    // Several passes let a later one pick up work that handlers in an earlier one queued. Nothing
    // here waits for other threads.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

bool waitUntil(const std::function<bool()>& cond)
{
    // Gives up after 60000 rounds of at least 1 ms each, so about a minute or more. The condition
    // is evaluated once more for the result, so it must stay true once it has become true and must
    // bear repeated calls.
    for (int round = 0; round < 60000 && !cond(); ++round) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    return cond();
}

bool settleThumbnails(WorkSpace& ws, int timeoutMs)
{
    Orvex::Document::Detail::ThumbnailThread* t = ws.GetThumbnailThread();
    if (!t)
        return true;
    // Only the sleeps count towards the timeout, so the real wait can be longer. With 12 ms there
    // are three rounds, at 0, 5 and 10; with 0 a workspace that has a thread gets false without a
    // look.
    for (int waited = 0; waited < timeoutMs; waited += 5) {
        drainEvents();
        if (!t->IsRunning()) {
            // Events handled here may set the thread going again, so it has to be idle both before
            // and after them.
            drainEvents();
            if (!t->IsRunning())
                return true;
        }
        QThread::msleep(5);
    }
    return false;
}

PixelPlane::ptr_t patternPlane(int width, int height, int seed)
{
    PixelPlane::ptr_t plane(new PixelPlane(0x201Cu, ChannelU8, ISize(width, height)));
    const int ids[4] = {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue, ChannelIds::Alpha};
    // Holds a whole channel rather than one row, and is reused for each of the four.
    std::vector<uint8_t> row(size_t(width) * size_t(height));
    for (int c = 0; c < 4; ++c) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t v;
                switch (c) {
                // Values wrap at 256: seed 11 at x 100, y 50 gives 261, stored as 5. Only red and
                // green depend on the seed, so planes with different seeds still share blue and
                // the opaque alpha.
                case 0: v = uint8_t(seed + x + 3 * y); break;
                case 1: v = uint8_t(seed * 7 + y); break;
                case 2: v = uint8_t(x ^ y); break;
                default: v = 255; break;
                }
                row[size_t(y) * size_t(width) + size_t(x)] = v;
            }
        setData(*plane->channelRW(ids[c]), IRect(0, 0, width, height), row.data(), unsigned(width));
    }
    return plane;
}

RasterLayer::ptr_t rasterLayer(const QString& name, int width, int height, int seed)
{
    RasterLayer::ptr_t layer(new RasterLayer());
    layer->SetName(name);
    layer->SetPlane(patternPlane(width, height, seed));
    // Same mask as the one the pattern plane is created with; change both together.
    layer->SetChannels(0x201C);
    return layer;
}

DocumentData::ptr_t makeDocument(int width, int height, int layers)
{
    DocumentData::ptr_t doc(new DocumentData());
    doc->SetSize(width, height);
    doc->SetMetaData(MetaData::ptr_t(new MetaData()));
    for (int i = 0; i < layers; ++i) {
        // Names count from L1 while seeds run 0, 11, 22, so neighbouring layers differ in their
        // pixels.
        Layer::ptr_t l(rasterLayer(QStringLiteral("L%1").arg(i + 1), width, height, i * 11));
        doc->AddLayer(l, 0, 0, 0);
    }
    return doc;
}

void install(WorkSpace& ws, const DocumentData::ptr_t& doc)
{
    sDocumentSnapshots s;
    s.entries.push_back({doc, QString()});
    ws.SetDocument(s, QString(), true);
}

DocPath::ptr_t polygonPath(const std::vector<DPoint>& pts, const DPoint& origin)
{
    DocPath::ptr_t path(new DocPath());
    DocPath::DataPtr& d = path->GetDataForEdit();
    DataStorage::VPath::ptr_t p(new DataStorage::VPath());
    // At least one point is required, as the first is read unconditionally.
    p->MoveTo(pts[0].x, pts[0].y);
    for (size_t i = 1; i < pts.size(); ++i)
        p->LineTo(pts[i].x, pts[i].y);
    // Closes the outline with an explicit line, so a triangle takes three points and gets three
    // lines. Callers shouldn't repeat the first point. The origin is stored beside the points and
    // not added to them.
    p->LineTo(pts[0].x, pts[0].y);
    DataStorage::VPaths::Detach(d->paths)->push_back(p);
    d->originX = origin.x;
    d->originY = origin.y;
    return path;
}

void writeTile(DataChannel& channel, int tx, int ty, uint8_t value)
{
    TileWriter w(&channel);
    w.switchTo(tx, ty);
    // Sets bytes, not samples: 0x80 fills a 16-bit channel with 0x8080, and a float channel with
    // whatever that repeated byte means as a float.
    std::memset(w.data(), value, size_t(TileElements) * size_t(channel.elementSize()));
}

std::vector<uint8_t> channelBytes(const DataChannel& channel)
{
    std::vector<uint8_t> out(size_t(channel.width()) * size_t(channel.height()) * size_t(channel.elementSize()));
    if (!out.empty())
        getData(channel, channel.rect(), out.data(), unsigned(channel.width() * channel.elementSize()));
    return out;
}

bool Turn::quarter() const
{
    // True for 90, 270 and -90, false for 0, 180 and 45. The sign is dropped first because fmod
    // keeps it, and the comparison is exact, so 90.01 doesn't count.
    return std::fmod(std::fabs(angle), 180.0f) == 90.0f;
}

XFormUtils::XFormParams Turn::applied(XFormUtils::XFormParams t) const
{
    // Works on a by-value copy, so the caller's parameters stay untouched. Update comes after the
    // three fields are set.
    t.angle = angle;
    t.scaleX = sx;
    t.scaleY = sy;
    t.Update();
    return t;
}

std::ostream& operator<<(std::ostream& o, const Turn& t)
{
    return o << "angle " << t.angle << " scales " << t.sx << "," << t.sy;
}

namespace {

void describePlane(std::ostringstream& o, const PixelPlane& p)
{
    // The stream stays in hex until told otherwise, so dec has to follow or the later ids and
    // hashes would change their form.
    o << " plane " << p.width() << "x" << p.height() << " mask " << std::hex << p.channelMask(0x7FFFFFFE) << std::dec;
    for (ChannelIdIterator it(p.channelMask(0x7FFFFFFE)); !it.atEnd(); ++it) {
        const std::vector<uint8_t> bytes = channelBytes(*p.channel(*it));
        // A content hash keeps the record short; a change of any sample changes it.
        uint64_t h = 1469598103934665603ull;
        // The position of a byte matters as well as its value, and since the multiplier is odd,
        // changing a single byte always changes the result.
        for (uint8_t b : bytes)
            h = (h ^ b) * 1099511628211ull;
        o << " c" << *it << "=" << h;
    }
}

void describeLayer(std::ostringstream& o, Layer& l, int depth)
{
    // Flag bits 3 to 8 are masked out, so documents that differ only in those give the same text.
    o << std::string(size_t(depth) * 2, ' ') << "layer " << l.GetId() << " '" << l.GetName().toStdString() << "'"
      << " type " << l.GetLayerType() << " flags " << std::hex << (l.GetFlags() & ~0x1F8u) << std::dec << " locks "
      << l.GetLocks() << " pos " << l.GetPosition().x << "," << l.GetPosition().y << " mpos "
      << l.GetMaskPosition().x << "," << l.GetMaskPosition().y << " channels " << l.GetChannels();
    if (const LayerCombiner* c = l.GetCombiner().get())
        o << " combiner " << c->GetMode() << "/" << c->GetOpacity() << "/" << c->GetFillOpacity();
    // The mask enters by its byte count, while a raster plane enters by hashes of its samples.
    if (l.GetMask())
        o << " mask " << channelBytes(*l.GetMask()).size();
    o << " effects " << l.GetEffects().size();
    if (auto* r = qobject_cast<RasterLayer*>(&l); r && r->GetPlane())
        describePlane(o, *r->GetPlane());
    o << "\n";
    // Children follow their group two spaces deeper and in stored order, so moving a layer within
    // or between groups shows in the text.
    if (auto* g = qobject_cast<LayerGroup*>(&l))
        for (const Layer::ptr_t& c : g->children())
            describeLayer(o, *c, depth + 1);
}

void describeSection(std::ostringstream& o, const MetaDataSection& s)
{
    o << "section '" << s.path().toStdString() << "'";
    for (const MetaDataSection::Entry& e : s.entries())
        o << " " << e.name.toStdString() << "=" << e.value.toString().toStdString();
    o << "\n";
    // Depth first: a section's own entries come before those of its subsections.
    for (const MetaDataSection::ptr_t& sub : s.subsections())
        describeSection(o, *sub);
}

} // namespace

std::string describe(const DocumentData& doc)
{
    // Ids are part of the record, so a document rebuilt with the same content but new ids reads as
    // different.
    std::ostringstream o;
    o << "doc " << doc.GetSize().width << "x" << doc.GetSize().height << " channels " << doc.GetChannelSet()
      << " type " << doc.GetSampleType() << "\n";
    const ActiveLayers& a = doc.GetActiveLayers();
    o << "active";
    for (uint32_t id : a.layerIds)
        o << " " << id;
    o << " target " << a.targetKind << " sub " << int(a.subKind) << " sel " << a.activeSelectionId << " path "
      << a.activePathId << "\n";
    describeLayer(o, doc.GetRoot(), 0);
    if (doc.GetMetaData())
        describeSection(o, *doc.GetMetaData()->root());
    for (const Selection::ptr_t& s : doc.Selections())
        o << "selection " << s->GetId() << " '" << s->GetName().toStdString() << "' pos " << s->GetPosition().x << ","
          << s->GetPosition().y << " mask " << (s->GetMask() ? channelBytes(*s->GetMask()).size() : 0) << "\n";
    for (const DocPath::ptr_t& p : doc.Paths())
        o << "path " << p->GetId() << " '" << p->GetName().toStdString() << "' origin " << p->GetData()->originX << ","
          << p->GetData()->originY << "\n";
    return o.str();
}

} // namespace DocTest
