// Long random sequences of the editor's layer commands on a workspace, interleaved with undo and
// redo, each step checked against a model of the history kept here: every version the user could
// reach is recorded (every field, layer and pixel, and the composite) when it is first made, and
// undo, redo and a walk to the bottom and back must install exactly the recorded version. Merges
// and flattening must keep the composite; a crop must crop it. A fixed table of seeds makes any
// failure replayable ("seed S, step N").

#include "document_test_support.h"
#include "../formats/native/orvex_test_support.h"

#include "document/compositing/BlendModes.h"
#include "document/compositing/LayerCombiner.h"
#include "document/workspace/DocumentCompositor.h"
#include "document/workspace/DocumentCrop.h"
#include "document/workspace/LayerCommands.h"
#include "foundation/ProgressData.h"
#include "storage/ChannelId.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <regex>
#include <sstream>

using namespace DocTest;
using namespace Orvex::DataStorage;

namespace {

// One sample of a channel's bytes as a value from 0 to 1 (float channels as they are).
float sampleAt(const std::vector<uint8_t>& bytes, ChannelType type, size_t i)
{
    if (type == ChannelU16) {
        uint16_t v;
        std::memcpy(&v, bytes.data() + 2 * i, 2);
        return float(v) / 65535.0f;
    }
    if (type == ChannelF32) {
        float v;
        std::memcpy(&v, bytes.data() + 4 * i, 4);
        return v;
    }
    return float(bytes[i]) / 255.0f;
}

struct Version
{
    std::string record;
    std::vector<uint8_t> composite;  // R, G, B and alpha planes one after the other, as stored
    // The same as values from 0 to 1, the colour where the alpha is 0 taken as 0: that colour is
    // no part of the picture (a crop leaves a layer without visible pixels where it was).
    std::vector<float> picture;
    bool operator==(const Version& o) const { return record == o.record && composite == o.composite; }
};

Version versionOf(const DocumentData& doc)
{
    Version v{describe(doc), {}, {}};
    PixelPlane out;
    if (!Orvex::Document::Detail::CompositeDocument(doc, out, nullptr))
        return v;
    for (int id : {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue, ChannelIds::Alpha})
        if (const DataChannel* c = out.channel(id)) {
            const std::vector<uint8_t> b = channelBytes(*c);
            v.composite.insert(v.composite.end(), b.begin(), b.end());
            const size_t n = size_t(c->width()) * size_t(c->height());
            for (size_t i = 0; i < n; ++i)
                v.picture.push_back(sampleAt(b, c->type(), i));
        }
    const size_t plane = v.picture.size() / 4;
    for (size_t i = 0; i < plane; ++i)
        if (v.picture[3 * plane + i] == 0)
            v.picture[i] = v.picture[plane + i] = v.picture[2 * plane + i] = 0;
    return v;
}

// The largest difference of two pictures of one size, in 8-bit steps (256 when the sizes differ).
float largestDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return 256;
    float worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::fabs(a[i] - b[i]) * 255.0f);
    return worst;
}

// A picture (four planes, each w x h) cut to r.
std::vector<float> cropPicture(const std::vector<float>& picture, int w, int h, const IRect& r)
{
    std::vector<float> out;
    const size_t plane = size_t(w) * size_t(h);
    for (size_t c = 0; c * plane < picture.size(); ++c)
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                out.push_back(picture[c * plane + size_t(y) * size_t(w) + size_t(x)]);
    return out;
}

// The layer lines of a record, a missing combiner written as the plain one the reader gives
// every layer (pass-through for groups; the reader adds metadata of its own: resolution and
// file hints), the mask position only of layers with a mask (the file keeps it with the mask).
std::string layersOnly(const std::string& record)
{
    std::istringstream in(record);
    std::string out, line;
    const std::string plainCombiner = " combiner " + std::to_string(int(ModeNormal)) + "/1/1";
    const std::string passThrough = " combiner " + std::to_string(int(ModePassThrough)) + "/1/1";
    while (std::getline(in, line)) {
        if (line.rfind("section", 0) == 0)
            continue;
        const size_t channels = line.find(" channels ");
        const bool group = line.find(" type 0 ") != std::string::npos && line.rfind("layer 0 ", 0) != 0;
        if (line.find("layer ") != std::string::npos && line.find(" combiner ") == std::string::npos &&
            (group || line.find(" type 1 ") != std::string::npos) && channels != std::string::npos)
            line.insert(std::min(line.size(), line.find(' ', channels + 10)), group ? passThrough : plainCombiner);
        static const std::regex layerMask(" mask [0-9]+ effects ");
        const bool noMask = !std::regex_search(line, layerMask);
        if (const size_t mpos = line.find(" mpos "); noMask && mpos != std::string::npos)
            line.erase(mpos, line.find(' ', mpos + 6) - mpos);
        out += line + "\n";
    }
    return out;
}

// One 8-bit value as an element of the type.
std::vector<uint8_t> elementOf(uint8_t v, ChannelType type)
{
    std::vector<uint8_t> e(size_t(type == ChannelU16 ? 2 : type == ChannelF32 ? 4 : 1));
    if (type == ChannelU16) {
        const uint16_t w = uint16_t(v * 257);
        std::memcpy(e.data(), &w, 2);
    } else if (type == ChannelF32) {
        const float f = float(v) / 255.0f;
        std::memcpy(e.data(), &f, 4);
    } else {
        e[0] = v;
    }
    return e;
}

// The test pattern layer with samples of the type.
Layer::ptr_t typedLayer(const QString& name, int width, int height, int seed, ChannelType type)
{
    RasterLayer::ptr_t layer = rasterLayer(name, width, height, seed);
    if (type == ChannelU8)
        return Layer::ptr_t(layer);
    const PixelPlane& eight = *layer->GetPlane();
    PixelPlane::ptr_t plane(new PixelPlane(0x201Cu, type, eight.size()));
    for (int id : {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue, ChannelIds::Alpha}) {
        std::vector<uint8_t> out;
        for (uint8_t v : channelBytes(*eight.channel(id))) {
            const std::vector<uint8_t> e = elementOf(v, type);
            out.insert(out.end(), e.begin(), e.end());
        }
        DataChannel& c = *plane->channelRW(id);
        setData(c, c.rect(), out.data(), unsigned(width * c.elementSize()));
    }
    layer->SetPlane(plane);
    return Layer::ptr_t(layer);
}

DocumentData::ptr_t typedDocument(int width, int height, int layers, ChannelType type)
{
    DocumentData::ptr_t doc = makeDocument(width, height, 0);
    doc->SetSampleType(type);
    for (int i = 0; i < layers; ++i) {
        Layer::ptr_t l = typedLayer(QStringLiteral("L%1").arg(i + 1), width, height, i * 11, type);
        doc->AddLayer(l, 0, 0, 0);
    }
    return doc;
}

// The document through the native format and back: every layer, mask and its position, name,
// blend mode, opacity and pixel, and the composite.
void expectSameThroughTheNativeFormat(const DocumentData::ptr_t& doc, const std::string& where)
{
    PixelPlane flat;
    ASSERT_TRUE(Orvex::Document::Detail::CompositeDocument(*doc, flat, nullptr)) << where;
    orvextest::DocumentList list;
    list.entries.push_back({doc, QString()});
    list.metadata = MetaData::ptr_t(new MetaData());
    const QByteArray bytes = orvextest::saveList(list, flat);
    orvextest::DocumentList back;
    QString error;
    ASSERT_TRUE(orvextest::loadBytes(bytes, back, &error)) << where << ": " << error.toStdString();
    ASSERT_EQ(back.entries.size(), 1u) << where;
    const Version loaded = versionOf(*back.entries[0].document);
    const Version saved = versionOf(*doc);
    EXPECT_EQ(layersOnly(loaded.record), layersOnly(saved.record)) << where << ": saved and loaded back";
    EXPECT_TRUE(loaded.composite == saved.composite) << where << ": the composite saved and loaded back";
}

class Sequence
{
public:
    Sequence(unsigned seed, int width, int height, int layers, ChannelType type)
        : rng_(seed), seed_(seed), type_(type)
    {
        ensureApp();
        ws_ = WorkSpace::ptr_t(new WorkSpace(3, 0));
        install(*ws_, typedDocument(width, height, layers, type));
        versions_.push_back(versionOf(*ws_->GetDocument()));
    }

    WorkSpace& ws() { return *ws_; }
    int position() const { return ws_->GetUndoTree().CurrentNode()->active; }
    std::string where() const
    {
        return "seed " + std::to_string(seed_) + ", step " + std::to_string(step_) + " (commands" + trace_ + ")";
    }

    // One random command, then the model follows the history and the version is checked.
    void RandomCommand()
    {
        ++step_;
        const int kind = int(rng_() % 18u);
        trace_ += " " + std::to_string(kind);
        if (kind == 12) {
            RandomUndoRedo();
            return;
        }
        const int before = position();
        const Version old = versions_[size_t(modelPos_)];
        expectation_ = Keep::Nothing;
        run(kind);
        const Version now = versionOf(*ws_->GetDocument());
        if (position() == before + 1) {
            versions_.resize(size_t(modelPos_) + 1);
            versions_.push_back(now);
            ++modelPos_;
        } else {
            ASSERT_EQ(position(), before) << where() << ": command " << kind << " moved the history oddly";
            ASSERT_TRUE(now == old) << where() << ": command " << kind << " changed the document without a step";
        }
        ASSERT_EQ(position(), modelPos_) << where();
        EXPECT_TRUE(ws_->GetActiveLayers().IsValidFor(*ws_->GetDocument()))
            << where() << ": the selection names a layer that is gone, command " << kind << "\n" << now.record;
        if (expectation_ == Keep::Composite) {
            EXPECT_LE(largestDifference(now.picture, old.picture), 1.01f) << where() << ": command " << kind;
        } else if (expectation_ == Keep::CroppedComposite) {
            // Exact: every blend kernel gives a pixel the same value wherever it sits in its tile row.
            EXPECT_EQ(largestDifference(now.picture, cropPicture(old.picture, oldSize_.width, oldSize_.height, cropRect_)),
                      0.0f)
                << where() << ": the crop";
        }
    }

    // A few undos and redos at random, each checked.
    void RandomUndoRedo()
    {
        const int undos = int(rng_() % 4u);
        for (int i = 0; i < undos; ++i)
            Undo();
        const int redos = int(rng_() % 4u);
        for (int i = 0; i < redos; ++i)
            Redo();
    }

    // Undo to the bottom, checking every version on the way, then redo all of it.
    void WalkToTheBottomAndBack()
    {
        const int top = modelPos_;
        while (modelPos_ > 0)
            if (!Undo())
                return;
        int node = 0, index = -1;
        EXPECT_FALSE(ws_->CanUndo(node, index)) << where() << ": undo below the opening";
        while (modelPos_ < top)
            if (!Redo())
                return;
    }

    bool Undo()
    {
        if (modelPos_ == 0)
            return false;
        ws_->Undo();
        --modelPos_;
        return check("undo");
    }
    // The document through the native format and back.
    void SaveAndReload() { expectSameThroughTheNativeFormat(ws_->GetDocument(), where()); }

    bool Redo()
    {
        if (modelPos_ + 1 >= int(versions_.size()))
            return false;
        ws_->Redo();
        ++modelPos_;
        return check("redo");
    }

private:
    enum class Keep { Nothing, Composite, CroppedComposite };

    bool check(const char* what)
    {
        EXPECT_EQ(position(), modelPos_) << where() << " after " << what;
        const Version now = versionOf(*ws_->GetDocument());
        EXPECT_EQ(now.record, versions_[size_t(modelPos_)].record) << where() << " after " << what;
        EXPECT_TRUE(now.composite == versions_[size_t(modelPos_)].composite)
            << where() << ": the composite after " << what;
        return !::testing::Test::HasFailure();
    }

    std::vector<uint32_t> rootIds() const
    {
        std::vector<uint32_t> ids;
        for (const Layer::ptr_t& c : ws_->GetDocument()->GetRoot().children())
            ids.push_back(c->GetId());
        return ids;
    }
    static void collect(const LayerGroup& group, std::vector<uint32_t>& ids, bool groupsOnly)
    {
        for (const Layer::ptr_t& c : group.children()) {
            const auto* g = qobject_cast<const LayerGroup*>(c.get());
            if (g || !groupsOnly)
                ids.push_back(c->GetId());
            if (g)
                collect(*g, ids, groupsOnly);
        }
    }
    // Any layer of the tree, or any group; 0 when there is none.
    uint32_t anyLayer(bool groupsOnly = false)
    {
        std::vector<uint32_t> ids;
        collect(ws_->GetDocument()->GetRoot(), ids, groupsOnly);
        return ids.empty() ? 0u : ids[rng_() % ids.size()];
    }
    bool inside(uint32_t id, uint32_t groupId) const
    {
        std::vector<LayerGroup*> parents;
        ws_->GetDocument()->GetParents(id, parents, true);
        for (const LayerGroup* g : parents)
            if (g->GetId() == groupId)
                return true;
        return false;
    }
    // Shown, no blend options of its own and no mask: a group that passes its layers through.
    static bool passesThrough(const Layer& l)
    {
        return l.IsVisible() && !l.GetMask() && !l.GetCombiner();
    }
    void transaction(const char* label, const std::function<void()>& edit)
    {
        ws_->BeginTransaction(label, "", TransactionSingleCommand);
        edit();
        // As the panels and tools do: the scene graph hears of the change before the commit.
        ws_->NotifyChanges(Changes::Content | Changes::Structure);
        ws_->CommitTransaction();
    }
    static bool plain(const Layer& l)
    {
        const LayerCombiner* c = l.GetCombiner().get();
        return l.IsVisible() && !l.GetMask() && (!c || (c->GetMode() == ModeNormal && c->GetOpacity() == 1.0f));
    }

    void run(int kind)
    {
        const ISize size = ws_->GetDocument()->GetSize();
        const uint32_t id = anyLayer();
        switch (kind) {
        case 0:
            transaction("New Layer", [&] {
                ws_->AddLayer(typedLayer(ws_->NewLayerName(true), size.width, size.height, int(rng_() % 200u), type_), true,
                              0, 0, 0);
            });
            break;
        case 1:
            if (id)
                transaction("Duplicate Layer", [&] {
                    ActiveLayers record;
                    record.SelectLayer(id);
                    std::vector<WorkSpace::sLayerIdMap> map;
                    ws_->InsertLayers(ws_->GetDocument(), record, DPoint(0, 0), map, 1);
                });
            break;
        case 2:
            if (id)
                transaction("Delete Layer", [&] { ws_->DeleteLayer(id, true); });
            break;
        case 3:  // move next to another layer, into its group (never into itself)
            if (const uint32_t other = anyLayer(); id && other != id && !inside(other, id))
                transaction("Move Layer", [&] {
                    DocumentData::ptr_t& holder = ws_->EditDocument();
                    Layer::ptr_t l = static_cast<LayerGroup&>(*ws_->EditLayerParent(holder, id, 2)).RemoveChild(id);
                    ASSERT_TRUE(l);
                    auto& target = static_cast<LayerGroup&>(*ws_->EditLayerParent(holder, other, 2));
                    ASSERT_GE(target.InsertChild(l, other, 1 + int(rng_() % 2u)), 0);
                });
            break;
        case 14: {  // group two neighbours of the root in their place
            const std::vector<uint32_t> ids = rootIds();
            if (ids.size() < 2)
                break;
            const size_t at = rng_() % (ids.size() - 1);
            expectation_ = Keep::Composite;
            transaction("Group Layers", [&] {
                const uint32_t gid = ws_->AddLayer(Layer::ptr_t(new LayerGroup()), true, 0, ids[at], 1);
                DocumentData::ptr_t& holder = ws_->EditDocument();
                for (uint32_t member : {ids[at + 1], ids[at]}) {
                    Layer::ptr_t moved = ws_->EditRootGroup(2).RemoveChild(member);
                    ws_->EditLayerAs<LayerGroup>(holder, gid, 2)->InsertChild(moved, 0, 2);
                }
            });
            break;
        }
        case 17:  // lock or unlock: the commands below work on locked and hidden layers alike
            if (id)
                transaction("Lock", [&] {
                    Layer::ptr_t& l = ws_->EditLayer(id);
                    l->SetLocks(l->GetLocks() ? 0u : 0x10u);
                });
            break;
        case 15:  // ungroup
            if (const uint32_t gid = anyLayer(true)) {
                if (passesThrough(*ws_->GetDocument()->FindLayer(gid)))
                    expectation_ = Keep::Composite;
                transaction("Ungroup Layers", [&] { ws_->DeleteLayer(gid, false); });
            }
            break;
        case 16:  // merge a group
            if (const uint32_t gid = anyLayer(true)) {
                // Merged alone its layers no longer blend with what lies below: the picture stays
                // when nothing does.
                const std::vector<uint32_t> ids = rootIds();
                if (ws_->GetDocument()->FindLayer(gid)->IsVisible() && ids.back() == gid)
                    expectation_ = Keep::Composite;
                MergeLayers(*ws_, {gid}, 1);
            }
            break;
        case 4: {  // merge down
            const std::vector<uint32_t> ids = rootIds();
            if (ids.size() < 2)
                break;
            const size_t at = rng_() % (ids.size() - 1);
            const Layer& lower = *ws_->GetDocument()->FindLayer(ids[at + 1]);
            // The bottom pair composites onto nothing either way: whatever the upper layer's
            // visibility, opacity, mode or mask, merged alone they must look as before.
            if (plain(lower) && at + 2 == ids.size())
                expectation_ = Keep::Composite;
            MergeLayers(*ws_, {ids[at], ids[at + 1]}, 0);
            break;
        }
        case 5:  // flatten: hidden layers go, the picture stays
            if (!rootIds().empty())
                expectation_ = Keep::Composite;
            MergeLayers(*ws_, {}, 16);
            break;
        case 13: {  // merge visible
            if (!rootIds().empty())
                expectation_ = Keep::Composite;
            MergeLayers(*ws_, {}, 8);
            break;
        }
        case 6:
            if (id)
                transaction("Hide", [&] { ws_->EditLayer(id)->SetVisible(!ws_->GetDocument()->FindLayer(id)->IsVisible()); });
            break;
        case 7:
        case 8:
            if (id)
                transaction(kind == 7 ? "Opacity" : "Blend Mode", [&] {
                    Layer::ptr_t& l = ws_->EditLayer(id);
                    LayerCombiner::ptr_t c(l->GetCombiner() ? l->GetCombiner()->Clone() : new LayerCombiner());
                    if (kind == 7)
                        c->SetOpacity(float(rng_() % 5u) / 4.0f);
                    else
                        c->SetMode(std::array<int, 4>{ModeNormal, ModeMultiply, ModeScreen, ModeDarken}[rng_() % 4u]);
                    l->SetCombiner(c);
                });
            break;
        case 9:
            if (id)
                transaction("Mask", [&] {
                    Layer::ptr_t& l = ws_->EditLayer(id);
                    if (l->GetMask()) {
                        l->SetMask(DataChannel::ptr_t());
                        return;
                    }
                    DataChannel::ptr_t mask(new DataChannel(ISize(size.width, size.height), ChannelU8));
                    const uint8_t full = 255;
                    mask->fillRect(mask->rect(), &full);
                    writeTile(*mask, 0, 0, uint8_t(rng_() % 256u));
                    l->SetMask(mask);
                });
            break;
        case 10:
            if (id && qobject_cast<RasterLayer*>(ws_->GetDocument()->FindLayer(id).get()))
                transaction("Brush", [&] {
                    PixelPlane* p = ws_->EditRasterPlane(id);
                    if (!p || p->width() <= 0 || p->height() <= 0)
                        return;
                    const int channel = std::array<int, 4>{ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue,
                                                           ChannelIds::Alpha}[rng_() % 4u];
                    const int tilesX = (p->width() + TileSide - 1) / TileSide;
                    const int tilesY = (p->height() + TileSide - 1) / TileSide;
                    const int tx = int(rng_() % unsigned(tilesX)), ty = int(rng_() % unsigned(tilesY));
                    DataChannel& c = *p->channelRW(channel);
                    const std::vector<uint8_t> value = elementOf(uint8_t(rng_() % 256u), c.type());
                    c.fillRect(IRect(tx * TileSide, ty * TileSide, (tx + 1) * TileSide, (ty + 1) * TileSide).intersected(c.rect()),
                               value.data());
                });
            break;
        case 11: {  // plain crop
            if (size.width < 8 || size.height < 8)
                break;
            const int w = size.width / 2 + int(rng_() % unsigned(size.width / 2));
            const int h = size.height / 2 + int(rng_() % unsigned(size.height / 2));
            const int x = int(rng_() % unsigned(size.width - w + 1));
            const int y = int(rng_() % unsigned(size.height - h + 1));
            cropRect_ = IRect(x, y, x + w, y + h);
            oldSize_ = size;
            ws_->BeginTransaction("Crop", "", TransactionSingleCommand);
            if (const unsigned word = CropDocument(nullptr, *ws_, cropRect_, XFormUtils::XFormParams(), true)) {
                ws_->NotifyChanges(word);
                ws_->CommitTransaction();
                expectation_ = Keep::CroppedComposite;
            } else {
                ws_->EndTransaction(Changes::EndedWithoutStep);
            }
            break;
        }
        default:
            break;
        }
    }

    WorkSpace::ptr_t ws_;
    std::mt19937 rng_;
    unsigned seed_;
    ChannelType type_;
    int step_ = 0;
    std::string trace_;
    std::vector<Version> versions_;  // by history index; versions_[0] the opened document
    int modelPos_ = 0;
    Keep expectation_ = Keep::Nothing;
    IRect cropRect_;
    ISize oldSize_;
};

struct Shape
{
    const char* name;
    int width, height, layers, steps;
    ChannelType type = ChannelU8;
};

class RandomEdits : public ::testing::TestWithParam<std::tuple<Shape, unsigned>>
{
};

TEST_P(RandomEdits, EveryVersionComesBackExactlyByUndoAndRedo)
{
    const Shape& shape = std::get<0>(GetParam());
    Sequence s(std::get<1>(GetParam()), shape.width, shape.height, shape.layers, shape.type);
    for (int i = 0; i < shape.steps && !HasFailure(); ++i) {
        s.RandomCommand();
        if (i % 10 == 9)
            s.WalkToTheBottomAndBack();
        if (i % 15 == 14)
            s.SaveAndReload();
    }
    if (!HasFailure())
        s.WalkToTheBottomAndBack();
}

const Shape kShapes[] = {
    {"small", 70, 50, 3, 60},
    {"tiles", 150, 130, 2, 40},
    {"one_pixel", 1, 1, 2, 40},
    {"empty", 40, 30, 0, 40},
    {"deep16", 90, 70, 3, 50, ChannelU16},
    {"float32", 90, 70, 3, 50, ChannelF32},
};
// Few steps of the large shapes: each version holds a whole composite.
const Shape kLargeShapes[] = {
    {"very_wide", 100000, 2, 2, 20},
    {"many_layers", 70, 50, 200, 20},
};

std::string caseName(const ::testing::TestParamInfo<std::tuple<Shape, unsigned>>& i)
{
    return std::string(std::get<0>(i.param).name) + "_seed" + std::to_string(std::get<1>(i.param));
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomEdits,
                         ::testing::Combine(::testing::ValuesIn(kShapes),
                                            ::testing::Values(1u, 2u, 3u, 10u, 13u, 17u, 25u, 57u, 66u, 4242u)),
                         caseName);
INSTANTIATE_TEST_SUITE_P(LargeSeeds, RandomEdits,
                         ::testing::Combine(::testing::ValuesIn(kLargeShapes), ::testing::Values(1u, 2u, 3u)), caseName);

} // namespace

namespace {

// With a step limit the oldest steps go and the opening stays: undo from the top reaches the
// last `limit` versions in order, then the opened document; redo brings them back.
TEST(HistoryLimit, DropsTheOldestStepsAndKeepsTheRestExact)
{
    struct Case
    {
        int limit, steps;
    };
    for (const Case c : {Case{1, 4}, Case{2, 2}, Case{3, 9}, Case{5, 12}, Case{8, 8}}) {
        SCOPED_TRACE("limit " + std::to_string(c.limit) + ", " + std::to_string(c.steps) + " steps");
        ensureApp();
        WorkSpace::ptr_t ws(new WorkSpace(3, 0));
        install(*ws, makeDocument(130, 70, 2));
        ws->SetUndoLimit(c.limit);
        std::vector<Version> versions{versionOf(*ws->GetDocument())};
        for (int i = 0; i < c.steps; ++i) {
            ws->BeginTransaction(i % 2 ? "Brush" : "Rename", "", TransactionSingleCommand);
            if (i % 2)
                writeTile(*ws->EditRasterPlane(1 + uint32_t(i % 4 / 2))->channelRW(ChannelIds::Red), i % 3, 0,
                          uint8_t(10 + i));
            else
                ws->EditLayer(2)->SetName(QStringLiteral("name %1").arg(i));
            ws->NotifyChanges(Changes::Content);
            ws->CommitTransaction();
            versions.push_back(versionOf(*ws->GetDocument()));
        }
        // The versions undo must reach, top first, and then the opening.
        const int kept = std::min(c.limit, c.steps);
        std::vector<int> expected;
        for (int k = c.steps; k > c.steps - kept; --k)
            expected.push_back(k);
        expected.push_back(0);
        for (size_t i = 1; i < expected.size(); ++i) {
            int node = 0, index = -1;
            ASSERT_TRUE(ws->CanUndo(node, index)) << "undo " << i;
            ws->Undo();
            EXPECT_TRUE(versionOf(*ws->GetDocument()) == versions[size_t(expected[i])]) << "undo " << i;
        }
        int node = 0, index = -1;
        EXPECT_FALSE(ws->CanUndo(node, index)) << "more steps kept than the limit";
        for (size_t i = expected.size() - 1; i-- > 0;) {
            ws->Redo();
            EXPECT_TRUE(versionOf(*ws->GetDocument()) == versions[size_t(expected[i])]) << "redo to " << expected[i];
        }
        EXPECT_FALSE(ws->CanRedo(node, index));
    }
}

} // namespace

namespace {

// Cancels the work at its n-th step (counting every step the work reports).
class CancelAt : public ProgressData
{
public:
    explicit CancelAt(int n) : n_(n) {}
    void step() override { step(1); }
    void step(int n) override
    {
        seen_ += n;
        if (seen_ >= n_)
            Cancel();
        ProgressData::step(n);
    }
    int seen() const { return seen_; }

private:
    int n_;
    std::atomic<int> seen_{0};
};

// Masks moved off the origin by a plain crop (and one set apart from its layer before it) keep
// their place through the native format: the layers, masks and composite come back the same.
TEST(CroppedMasks, KeepTheirPlaceThroughTheNativeFormat)
{
    ensureApp();
    WorkSpace::ptr_t ws(new WorkSpace(3, 0));
    install(*ws, makeDocument(150, 90, 3));
    ws->BeginTransaction("Mask", "", TransactionSingleCommand);
    for (uint32_t id : {1u, 2u}) {
        DataChannel::ptr_t mask(new DataChannel(ISize(150, 90), ChannelU8));
        writeTile(*mask, int(id) - 1, 0, uint8_t(60 * id));
        Layer::ptr_t& l = ws->EditLayer(id);
        l->SetMask(mask);
        if (id == 1)
            l->SetMaskOffset(20, -10);
    }
    ws->NotifyChanges(Changes::Content | Changes::Structure);
    ws->CommitTransaction();
    expectSameThroughTheNativeFormat(ws->GetDocument(), "masked");

    ws->BeginTransaction("Crop", "", TransactionSingleCommand);
    const unsigned word = CropDocument(nullptr, *ws, IRect(64, 40, 150, 90), XFormUtils::XFormParams(), true);
    ASSERT_NE(word, 0u);
    ws->NotifyChanges(word);
    ws->CommitTransaction();
    const DocumentData& doc = *ws->GetDocument();
    for (uint32_t id : {1u, 2u})
        ASSERT_NE(doc.FindLayer(id)->GetMaskPixelOffset(), IPoint(0, 0)) << "layer " << id << ": the crop moves the mask";
    expectSameThroughTheNativeFormat(ws->GetDocument(), "cropped");
}

// A crop cancelled at any step, plain or through a rotated frame, leaves the document, its
// history and what undo gives back exactly as they were.
TEST(CancelledCrop, LeavesTheDocumentAndItsHistoryAsTheyWere)
{
    for (const bool rotated : {false, true}) {
        int cancels = 0;
        for (int at = 1; at <= 12; ++at) {
            SCOPED_TRACE(std::string(rotated ? "rotated" : "plain") + " crop cancelled at step " + std::to_string(at));
            ensureApp();
            WorkSpace::ptr_t ws(new WorkSpace(3, 0));
            install(*ws, makeDocument(150, 90, 3));
            ws->BeginTransaction("Mask", "", TransactionSingleCommand);
            DataChannel::ptr_t mask(new DataChannel(ISize(150, 90), ChannelU8));
            writeTile(*mask, 1, 0, 90);
            ws->EditLayer(2)->SetMask(mask);
            Selection::ptr_t s(new Selection());
            DataChannel::ptr_t sm(new DataChannel(ISize(64, 64), ChannelU8));
            writeTile(*sm, 0, 0, 200);
            s->SetMask(sm);
            ws->EditDocument()->AddSelection(s, 0, 0);
            ws->NotifyChanges(Changes::Content | Changes::Structure);
            ws->CommitTransaction();
            const Version opened = versionOf(*ws->GetUndoTree().Current().root->base);
            const Version before = versionOf(*ws->GetDocument());

            XFormUtils::XFormParams frame;
            if (rotated) {
                frame.SetBox(DPoint(0, 0), DPoint(150, 90));
                frame.angle = 20;
                frame.Update();
            }
            CancelAt progress(at);
            ws->BeginTransaction("Crop", "", TransactionSingleCommand);
            const unsigned word = CropDocument(&progress, *ws, IRect(10, 5, 120, 80), frame, true);
            if (word) {
                // Finished before the step came: nothing left to cancel.
                ws->EndTransaction(Changes::EndedWithoutStep);
                EXPECT_LT(progress.seen(), at);
                continue;
            }
            ws->EndTransaction(Changes::EndedWithoutStep);
            ++cancels;
            EXPECT_TRUE(versionOf(*ws->GetDocument()) == before);
            int node = 0, index = -1;
            EXPECT_FALSE(ws->CanRedo(node, index));
            ws->Undo();
            EXPECT_TRUE(versionOf(*ws->GetDocument()) == opened);
            ws->Redo();
            EXPECT_TRUE(versionOf(*ws->GetDocument()) == before);
        }
        EXPECT_GE(cancels, 3) << (rotated ? "rotated" : "plain");
    }
}

} // namespace

