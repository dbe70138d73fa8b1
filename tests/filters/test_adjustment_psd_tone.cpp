// Levels and curves layers in PSD files: saved, they carry "levl" and "curv" blocks that psd-tools
// reads back as the values we meant (0..255 steps, gamma × 100, points output first), and that our
// reader turns into the same settings and the same composite, in grey, RGB, CMYK and Lab
// documents. The plain-value adjustments (posterize, threshold, exposure, brightness/contrast,
// vibrance) keep their blocks the same way. The host's own files keep their composite through an
// open, save and reopen.

#include "panel_test_support.h"
#include "filter_test_support.h"
#include "psd_save_support.h"

#include "document/data/DocumentData.h"
#include "document/layers/AdjustLayer.h"
#include "document/layers/LayerGroup.h"
#include "document_ui/BaseAutomationUI.h"
#include "filters/adjustments/AdjustmentRegistry.h"
#include "filters/adjustments/panels/AdjustmentPanels.h"
#include "filters/adjustments/Adjustment_BlackAndWhite.h"
#include "filters/adjustments/Adjustment_BrightnessContrast.h"
#include "filters/adjustments/Adjustment_ColorBalance.h"
#include "filters/adjustments/Adjustment_Curves.h"
#include "filters/adjustments/Adjustment_Exposure.h"
#include "filters/adjustments/Adjustment_GradientMapNoise.h"
#include "filters/adjustments/Adjustment_GradientMapSolid.h"
#include "filters/adjustments/Adjustment_Levels.h"
#include "filters/adjustments/Adjustment_PhotoFilter.h"
#include "filters/adjustments/Adjustment_Posterize.h"
#include "filters/adjustments/Adjustment_SelectiveColor.h"
#include "filters/adjustments/Adjustment_Threshold.h"
#include "filters/adjustments/Adjustment_VibranceSaturation.h"
#include "formats/psd/detail/PsdAdjustmentReader.h"
#include "formats/psd/detail/PsdBytes.h"
#include "formats/psd/detail/PsdDescriptorWriter.h"
#include "formats/psd/detail/PsdFileStruct.h"
#include "formats/psd/detail/PsdLayerRecord.h"
#include "foundation/SettingsGroup.h"
#include "foundation/SettingsMap.h"
#include "storage/ChannelId.h"

#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <map>
#include <string>
#include <vector>
#include <gtest/gtest.h>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace Orvex::Document;

namespace {

using namespace DataStorage::ChannelIds;

// A colour model the cases run in. It ties the channels a document is built with to the order the
// file lists them in and to the mode number psd-tools reports, so a single table row can drive the
// save and predict what the script prints.
struct Model
{
    const char* name;
    // A mask with one bit per channel id: 0x1C sets bits 2 to 4, 0x1E0 bits 5 to 8, 0xE00 bits 9
    // to 11. It has to name the same channels as ids.
    uint32_t colours;
    // The position counted from 1 is the record or curve index in the file, so reordering a list
    // changes the expected strings.
    std::vector<int> ids;  // file order
    // The levels script prints the mode first, and levelsExpected starts its string with this
    // number.
    int psdMode;           // the file header's colour mode
};

// The case tables keep pointers to these four models, which is why they are constants at namespace
// scope and not temporaries.
const Model kGrey{"grey", 1u << Gray, {Gray}, 1};
const Model kRgb{"RGB", 0x1Cu, {Red, Green, Blue}, 3};
const Model kCmyk{"CMYK", 0x1E0u, {Cyan, Magenta, Yellow, Black}, 4};
const Model kLab{"Lab", 0xE00u, {L, A, B}, 9};

// The record or curve index psd-tools shows for a key: 0 the composite, i the i-th channel.
int indexOf(const Model& m, int key)
{
    // The composite's key 0 is not a member of ids, so it has to be answered before the search.
    if (key == 0)
        return 0;
    // In RGB, Green stands at offset 1 and gives 2. A key outside the model would give ids.size()
    // + 1 without an error, so a case must use keys of its own model.
    return int(std::find(m.ids.begin(), m.ids.end(), key) - m.ids.begin()) + 1;
}

// Puts the adjustment over the test ramps in the given model. Callers hand over a newly made
// adjustment, do not delete it, and copy beforehand whatever they want to compare later.
DocumentData::ptr_t documentWith(const Model& m, Adjustment* adjustment)
{
    RegisterAdjustmentPayloads();
    // documentOf takes an id variable; its value is of no interest here.
    uint32_t id = 0;
    return PanelTest::documentOf(m.colours, ChannelU8, adjustment, id);
}

std::vector<uint8_t> compositeSamples(const DocumentData::ptr_t& doc)
{
    // The pointer workspaceOf returns lives until the end of this expression, so the workspace is
    // still there while its bytes are gathered; the result is a vector of its own.
    return PanelTest::compositeBytes(*PanelTest::workspaceOf(doc));
}

// The greatest distance between two composites, sample by sample, for cases where rounding in the
// file may shift the result by a step or two.
int largestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    // Two bytes differ by 255 at most, so 256 exceeds every tolerance and composites of unequal
    // size fail the comparison.
    if (a.size() != b.size())
        return 256;
    int d = 0;
    for (size_t i = 0; i < a.size(); ++i)
        d = std::max(d, std::abs(int(a[i]) - int(b[i])));
    return d;
}

// Walks the layer tree depth first in child order, so adjustments inside groups are found too.
// Layers that are neither an adjustment nor a group are passed over.
void collectAdjustments(const LayerGroup& group, std::vector<const Adjustment*>& out)
{
    for (const Layer::ptr_t& layer : group.children()) {
        // An adjustment layer without an adjustment adds a null entry: the length counts layers,
        // and a pointer taken from the list may need a check before use.
        if (const auto* a = qobject_cast<const AdjustLayer*>(layer.get()))
            out.push_back(a->GetAdjustment().get());
        else if (const auto* g = qobject_cast<const LayerGroup*>(layer.get()))
            collectAdjustments(*g, out);
    }
}

// The pointers are borrowed from the document's layers, so the caller has to keep doc alive while
// using them.
std::vector<const Adjustment*> adjustmentsOf(const DocumentData::ptr_t& doc)
{
    std::vector<const Adjustment*> out;
    collectAdjustments(doc->GetRoot(), out);
    return out;
}

// Runs a script on one file and returns what it prints. With -c the script text is itself an
// argument, and the path after it becomes sys.argv[1].
QString python(const char* script, const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QLatin1String(script), path});
    // waitForFinished is also false when the interpreter could not be started. The error text is
    // returned in place of the output, so the caller's comparison fails and shows the Python
    // traceback.
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return QStringLiteral("psd-tools failed: ") + QString::fromUtf8(p.readAllStandardError());
    // Trimming removes the newline print adds, so the expected strings end with their last value.
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// A document under the adjustment, saved and opened again: its composite before the save, the
// blocks as the script prints them and the one adjustment read back (null when it is lost).
struct RoundTrip
{
    std::vector<uint8_t> composite;
    std::string blocks;
    // Owns the document that adjustment points into, so the two have to travel together.
    DocumentData::ptr_t read;
    // Stays null when roundTrip stops early: a failed ASSERT leaves just the helper, not the test
    // that called it. Callers therefore check this pointer first.
    const Adjustment* adjustment = nullptr;
};

// Takes one adjustment through save, psd-tools and our reader, and leaves the results in out. It
// returns void because the ASSERT macros need that. made is the adjustment under test, identity
// one of the same class at its defaults.
void roundTrip(const Model& m, Adjustment* made, Adjustment* identity, const char* script, RoundTrip& out)
{
    const DocumentData::ptr_t saved = documentWith(m, made);
    // Taken from the document in memory before the save, so it shows the settings as made and not
    // as the file rounded them.
    out.composite = compositeSamples(saved);
    // If the adjustment did nothing, the composite would match even after the layer was dropped,
    // and the later comparison would prove nothing. The setting must therefore visibly change the
    // ramps.
    ASSERT_NE(out.composite, compositeSamples(documentWith(m, identity))) << "no effect";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tone.psd"));
    FilterTest::savePsdFile(saved, path, "PsdToneTest");
    // The folder and its file are deleted when dir goes out of scope, so both psd-tools and our
    // reader have to run inside this function.
    out.blocks = python(script, path).toStdString();
    out.read = FilterTest::loadPsdFile(path);
    ASSERT_TRUE(out.read);
    const std::vector<const Adjustment*> adjustments = adjustmentsOf(out.read);
    // Exactly one is expected: none means the layer came back as something else, two that it was
    // read twice.
    ASSERT_EQ(adjustments.size(), 1u) << "the adjustment layer is lost";
    out.adjustment = adjustments.front();
}

// ---- levels ----

struct LevelsEntry
{
    // 0 for the composite, otherwise a channel id of the case's model.
    int key;
    // Levels on the 0..255 scale and gamma in hundredths, as the block counts them: 152 stands for
    // a gamma of 1.52.
    int inLow, inHigh, outLow, outHigh, gamma100;
};

struct LevelsCase
{
    const char* name;
    const Model* model;
    // The order is free, since levelsExpected sorts by record index. An entry must differ from the
    // identity 0, 255, 0, 255, 100, because the script skips such records while the expected
    // string would list it.
    std::vector<LevelsEntry> entries;
};

// Every record that is not the identity: index, input low and high, output low and high, gamma.
const char* const kLevelsRecords = R"(
import sys
from psd_tools import PSDImage
from psd_tools.constants import Tag
psd = PSDImage.open(sys.argv[1])
l = list(psd)[-1]
d = l._record.tagged_blocks.get_data(Tag.LEVELS)
out = [str(int(psd.color_mode)), l.kind, str(d.version), str(len(d))]
for i, r in enumerate(d):
    v = (r.input_floor, r.input_ceiling, r.output_floor, r.output_ceiling, r.gamma)
    if v != (0, 255, 0, 255, 100):
        out.append('%d:%d,%d,%d,%d,%d' % ((i,) + v))
print(' '.join(out))
)";

// Turns the whole numbers of a case into the adjustment's fractions. Every value lies on a step
// the block can hold, which is what lets the test ask for equality after the round trip.
Adjustment_Levels* levelsOf(const LevelsCase& c)
{
    auto* levels = new Adjustment_Levels();
    for (const LevelsEntry& e : c.entries) {
        // Indexing creates the channel, so the map ends up with one entry for each key of the case
        // and nothing for channels left alone.
        Adjustment_Levels::sChannelParams& p = levels->channels[e.key];
        p.SrcDark = float(e.inLow / 255.0);
        p.SrcLight = float(e.inHigh / 255.0);
        p.DstDark = float(e.outLow / 255.0);
        p.DstLight = float(e.outHigh / 255.0);
        p.Gamma = float(e.gamma100 / 100.0);
    }
    return levels;
}

// Builds the line kLevelsRecords should print. The RGB case with Red and Blue gives "3 levels 2 29
// 1:30,255,0,255,10 3:0,200,40,255,999": mode, kind, version, record count, then the changed
// records.
std::string levelsExpected(const LevelsCase& c)
{
    std::vector<std::pair<int, std::string>> records;
    for (const LevelsEntry& e : c.entries)
        records.emplace_back(indexOf(*c.model, e.key), std::to_string(indexOf(*c.model, e.key)) + ":" +
                                                           std::to_string(e.inLow) + "," + std::to_string(e.inHigh) +
                                                           "," + std::to_string(e.outLow) + "," +
                                                           std::to_string(e.outHigh) + "," +
                                                           std::to_string(e.gamma100));
    // The script walks the records by rising index, so the entries are put in that order; the
    // number leads each pair to make the sort numeric.
    std::sort(records.begin(), records.end());
    // Version 2 and 29 records are expected whatever the model and however many channels the case
    // sets.
    std::string s = std::to_string(c.model->psdMode) + " levels 2 29";
    for (const auto& r : records)
        s += " " + r.second;
    return s;
}

TEST(ToneLayersInPsdFiles, LevelsReadBackAsSaved)
{
    // The cases include both ends of the gamma range, 10 and 999, and models in which the same
    // record index stands for different channels: record 1 is Red in RGB but L in Lab.
    const LevelsCase cases[] = {
        {"RGB composite only", &kRgb, {{0, 20, 230, 10, 245, 100}}},
        {"RGB per channel", &kRgb, {{Red, 30, 255, 0, 255, 10}, {Blue, 0, 200, 40, 255, 999}}},
        {"RGB composite and a channel", &kRgb, {{0, 0, 255, 0, 255, 150}, {Green, 51, 204, 0, 255, 100}}},
        {"CMYK composite and black", &kCmyk, {{0, 10, 240, 0, 255, 80}, {Black, 0, 255, 60, 200, 100}}},
        {"CMYK yellow", &kCmyk, {{Yellow, 40, 220, 0, 255, 999}}},
        {"grey", &kGrey, {{Gray, 39, 217, 25, 255, 152}}},
        {"grey strong gamma", &kGrey, {{Gray, 0, 255, 0, 255, 10}}},
        {"Lab lightness and b", &kLab, {{L, 25, 230, 0, 255, 120}, {B, 0, 255, 30, 225, 100}}},
    };
    for (const LevelsCase& c : cases) {
        SCOPED_TRACE(std::string(c.model->name) + ": " + c.name);
        Adjustment_Levels* made = levelsOf(c);
        // Copied before the round trip, because made goes into a document local to roundTrip and
        // must not be read after that.
        const Adjustment_Levels::ChannelMap want = made->channels;
        RoundTrip t;
        roundTrip(*c.model, made, new Adjustment_Levels(), kLevelsRecords, t);
        ASSERT_TRUE(t.adjustment);
        EXPECT_EQ(t.blocks, levelsExpected(c));
        const auto* levels = qobject_cast<const Adjustment_Levels*>(t.adjustment);
        ASSERT_TRUE(levels);
        // Equal sizes show that the reader adds no entries for the records left at the identity;
        // the loop below would not notice extra channels.
        ASSERT_EQ(levels->channels.size(), want.size());
        for (const auto& [key, p] : want) {
            ASSERT_TRUE(levels->channels.count(key)) << key;
            const Adjustment_Levels::sChannelParams& q = levels->channels.at(key);
            // One step of 8 bits is about 0.0039, so 1e-6 allows for float rounding but not for a
            // value on a neighbouring step.
            EXPECT_NEAR(q.SrcDark, p.SrcDark, 1e-6);
            EXPECT_NEAR(q.SrcLight, p.SrcLight, 1e-6);
            EXPECT_NEAR(q.DstDark, p.DstDark, 1e-6);
            EXPECT_NEAR(q.DstLight, p.DstLight, 1e-6);
            EXPECT_NEAR(q.Gamma, p.Gamma, 1e-6);
        }
        // With settings restored to the step, the composite has to match sample for sample,
        // without a tolerance.
        EXPECT_EQ(compositeSamples(t.read), t.composite);
    }
}

// Values the block cannot hold are held at its bounds, where our reader and psd-tools take them.
TEST(ToneLayersInPsdFiles, LevelsOutsideTheBlockAreHeldAtItsBounds)
{
    auto* levels = new Adjustment_Levels();
    // The inputs lie between steps: 0.11 × 255 = 28.05 is stored as 28 and 0.91 × 255 = 232.05 as
    // 232.
    levels->channels[Red] = {0.11f, 0.91f, 0.001f, 0.005f, 1.0f};  // dark, light, gamma, out dark, out light
    // 0.2 and 0.8 fall on steps 51 and 204, so in this channel gamma is the value that has to give
    // way.
    levels->channels[Green] = {0.2f, 0.8f, 9.999f, 0.0f, 1.0f};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("held.psd"));
    FilterTest::savePsdFile(documentWith(kRgb, levels), path, "PsdToneTest");
    // Gamma 0.001 is held at 0.01 and 9.999 at 9.99; 0.005 × 255 rounds to 1.
    EXPECT_EQ(python(kLevelsRecords, path).toStdString(), "3 levels 2 29 1:28,232,1,255,1 2:51,204,0,255,999");
    const DocumentData::ptr_t read = FilterTest::loadPsdFile(path);
    ASSERT_TRUE(read);
    const std::vector<const Adjustment*> adjustments = adjustmentsOf(read);
    ASSERT_EQ(adjustments.size(), 1u);
    const auto* back = qobject_cast<const Adjustment_Levels*>(adjustments.front());
    ASSERT_TRUE(back);
    // The values differ from the saved ones by design, so the check here is that both channels
    // came back.
    EXPECT_EQ(back->channels.size(), 2u);
}

// ---- curves ----

struct CurveEntry
{
    int key;
    // An entry fills either points or values, and curvesOf takes the kind of curve from which of
    // them is empty.
    std::vector<std::pair<int, int>> points;  // input, output in 0..255; empty for a map curve
    std::vector<int> values;                  // the map's values in 0..255
};

struct CurvesCase
{
    const char* name;
    const Model* model;
    std::vector<CurveEntry> entries;
    // Holds for the block as a whole: once one curve needs a map, the others go as maps too, as
    // Red does beside the twenty-point composite.
    bool storedAsMap;
    int tolerance;  // composite; 0 when the settings sit on the block's steps
};

// The map flag, the legacy index mask, whether the legacy list equals the newer one, and each
// curve of the newer list: index, then its points as input,output or its map's values.
const char* const kCurves = R"(
import sys
from psd_tools import PSDImage
from psd_tools.constants import Tag
l = list(PSDImage.open(sys.argv[1]))[-1]
d = l._record.tagged_blocks.get_data(Tag.CURVES)
extra = list(d.extra) if d.extra is not None else []
same = [list(c) for c in d.data] == [list(e.points) for e in extra]
out = [l.kind, str(int(d.is_map)), str(d.version), str(d.count_map), str(same)]
for e in extra:
    if d.is_map:
        out.append('%d:%s' % (e.channel_id, ','.join(map(str, e.points))))
    else:
        out.append('%d:%s' % (e.channel_id, ' '.join('%d,%d' % (x, y) for y, x in e.points)))
print('|'.join(out))
)";

// Builds the adjustment from the 0..255 numbers of a case, with one channel entry per key.
Adjustment_Curves* curvesOf(const CurvesCase& c)
{
    auto* curves = new Adjustment_Curves();
    for (const CurveEntry& e : c.entries) {
        Adjustment_Curves::sCurve& curve = curves->channels[e.key];
        // No map values means a curve through points. The flag decides which of the two lists
        // counts, so it has to agree with the one filled below.
        curve.splineMode = e.values.empty();
        for (const auto& [x, y] : e.points)
            curve.points.push_back({float(x / 255.0), float(y / 255.0)});
        for (int v : e.values)
            curve.values.push_back(float(v / 255.0));
    }
    return curves;
}

// Builds the line kCurves should print. Composite and blue in RGB give "curves|0|1|9|True|0:0,10
// 128,160 255,240|3:0,0 110,167 166,255".
std::string curvesExpected(const CurvesCase& c)
{
    std::vector<std::pair<int, std::string>> curves;
    int mask = 0;
    for (const CurveEntry& e : c.entries) {
        const int index = indexOf(*c.model, e.key);
        // One bit per curve index: the composite (0) and blue (3) make 1 + 8 = 9.
        mask |= 1 << index;
        std::string s = std::to_string(index) + ":";
        // An entry has either points or values, so one of these two loops adds nothing. Points are
        // separated by spaces and map values by commas, as the script joins them.
        for (size_t i = 0; i < e.points.size(); ++i)
            s += (i ? " " : "") + std::to_string(e.points[i].first) + "," + std::to_string(e.points[i].second);
        for (size_t i = 0; i < e.values.size(); ++i)
            s += (i ? "," : "") + std::to_string(e.values[i]);
        curves.emplace_back(index, s);
    }
    std::sort(curves.begin(), curves.end());
    // After the map flag come the block's version 1, the index mask, and True for a legacy list
    // equal to the newer one.
    std::string s = std::string("curves|") + (c.storedAsMap ? "1" : "0") + "|1|" + std::to_string(mask) + "|True";
    for (const auto& curve : curves)
        s += "|" + curve.second;
    return s;
}

// n points spread over the whole input range on a curve that lifts the middle. For n = 4 they are
// (0,0), (85,118), (170,192), (255,255). n must be at least 2, since the step divides by n - 1,
// and at most 256 for the inputs to stay distinct.
std::vector<std::pair<int, int>> risingPoints(int n)
{
    std::vector<std::pair<int, int>> points;
    for (int i = 0; i < n; ++i) {
        const int x = i * 255 / (n - 1);
        points.emplace_back(x, int(std::lround(255.0 * std::pow(x / 255.0, 0.7))));
    }
    return points;
}

// A falling map from 255 down to 128, far from the identity so that it shows in the composite.
// With n = 17 it begins 255, 248. n must be at least 2 here as well.
std::vector<int> mapValues(int n)
{
    std::vector<int> values;
    for (int i = 0; i < n; ++i)
        values.push_back(255 - i * 255 / (n - 1) / 2);
    return values;
}

// The read curve against the saved one: points to the step, maps through their 256-entry tables.
void expectSameCurve(const Adjustment_Curves::sCurve& got, const Adjustment_Curves::sCurve& want, bool storedAsMap)
{
    // The block's form decides what can be compared: points come back one for one, whereas a map
    // has lost the points it was made from and is judged by its shape.
    if (!storedAsMap) {
        EXPECT_TRUE(got.splineMode);
        ASSERT_EQ(got.points.size(), want.points.size());
        for (size_t i = 0; i < want.points.size(); ++i) {
            EXPECT_NEAR(got.points[i].x, want.points[i].x, 1e-6);
            EXPECT_NEAR(got.points[i].y, want.points[i].y, 1e-6);
        }
        return;
    }
    EXPECT_FALSE(got.splineMode);
    // A stored map has 256 entries whatever was saved, so even the 17-value one returns at this
    // length.
    ASSERT_EQ(got.values.size(), 256u);
    // Evaluates the saved curve, be it points or a map of another length, at the same 256 inputs
    // as the one read.
    const std::vector<float> table = Adjustment_Curves::table<float>(want, 256);
    ASSERT_EQ(table.size(), 256u);
    // Rounding to 8 bits moves a value by half a step at most, hence 0.5 / 255; the small extra
    // absorbs float error.
    for (size_t i = 0; i < 256; ++i)
        EXPECT_NEAR(got.values[i], table[i], 0.5 / 255 + 1e-6) << i;
}

TEST(ToneLayersInPsdFiles, CurvesReadBackAsSaved)
{
    const std::vector<std::pair<int, int>> s = {{0, 10}, {128, 160}, {255, 240}};
    // Nineteen points still go as points and twenty as maps, so these two cases hold the limit
    // from both sides. The cases with tolerance 2 are those the writer has to resample.
    const CurvesCase cases[] = {
        {"RGB composite, two points", &kRgb, {{0, {{0, 30}, {255, 220}}, {}}}, false, 0},
        {"RGB composite and blue", &kRgb, {{0, s, {}}, {Blue, {{0, 0}, {110, 167}, {166, 255}}, {}}}, false, 0},
        {"RGB nineteen points", &kRgb, {{Green, risingPoints(19), {}}}, false, 0},
        {"RGB a 256-value map", &kRgb, {{Red, {}, mapValues(256)}}, true, 0},
        {"RGB twenty points go as maps", &kRgb, {{0, risingPoints(20), {}}, {Red, s, {}}}, true, 2},
        {"RGB a short map is resampled", &kRgb, {{Blue, {}, mapValues(17)}}, true, 2},
        {"CMYK composite and cyan", &kCmyk, {{0, s, {}}, {Cyan, risingPoints(5), {}}}, false, 0},
        {"grey", &kGrey, {{Gray, risingPoints(4), {}}}, false, 0},
        {"grey map", &kGrey, {{Gray, {}, mapValues(256)}}, true, 0},
        {"Lab a and b", &kLab, {{A, {{0, 20}, {255, 235}}, {}}, {B, risingPoints(7), {}}}, false, 0},
    };
    for (const CurvesCase& c : cases) {
        SCOPED_TRACE(std::string(c.model->name) + ": " + c.name);
        Adjustment_Curves* made = curvesOf(c);
        const Adjustment_Curves::ChannelMap want = made->channels;
        RoundTrip t;
        roundTrip(*c.model, made, new Adjustment_Curves(), kCurves, t);
        ASSERT_TRUE(t.adjustment);
        // For resampled curves the numbers depend on how the writer evaluates them, so just the
        // kind and the map flag are compared; the shape is checked through expectSameCurve below.
        if (c.tolerance == 0)
            EXPECT_EQ(t.blocks, curvesExpected(c));
        else
            EXPECT_EQ(t.blocks.substr(0, 9), "curves|1|") << t.blocks;
        const auto* curves = qobject_cast<const Adjustment_Curves*>(t.adjustment);
        ASSERT_TRUE(curves);
        ASSERT_EQ(curves->channels.size(), want.size());
        for (const auto& [key, curve] : want) {
            SCOPED_TRACE(key);
            ASSERT_TRUE(curves->channels.count(key));
            expectSameCurve(curves->channels.at(key), curve, c.storedAsMap);
        }
        // A tolerance of 0 demands an identical composite. Otherwise the 8-bit rounding of the map
        // may move a sample by two steps.
        EXPECT_LE(largestDifference(compositeSamples(t.read), t.composite), c.tolerance);
    }
}

// Two inputs one 8-bit step would merge cannot be stored as points (our reader would cut the
// curve there): the block goes as maps, which keep the curve's look.
TEST(ToneLayersInPsdFiles, PointsTheStepsWouldMergeGoAsMaps)
{
    auto* curves = new Adjustment_Curves();
    // The two middle inputs are 127.5 and 127.755 on the 0..255 scale and both round to 128,
    // though their outputs are far apart (0.4 and 0.6).
    curves->channels[Red].points = {{0.0f, 0.0f}, {0.5f, 0.4f}, {0.501f, 0.6f}, {1.0f, 1.0f}};
    const Adjustment_Curves::sCurve want = curves->channels[Red];
    RoundTrip t;
    roundTrip(kRgb, curves, new Adjustment_Curves(), kCurves, t);
    ASSERT_TRUE(t.adjustment);
    // Map flag 1, version 1, mask 2 (the bit of Red's index 1) and the start of True. The map's
    // values are left out because they come from sampling.
    EXPECT_EQ(t.blocks.substr(0, 15), "curves|1|1|2|Tr") << t.blocks;
    const auto* back = qobject_cast<const Adjustment_Curves*>(t.adjustment);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->channels.count(Red), 1u);
    expectSameCurve(back->channels.at(Red), want, true);
    // The curve is steep between the merged points, and rounding its table may cost one step in
    // the composite.
    EXPECT_LE(largestDifference(compositeSamples(t.read), t.composite), 1);
}

// ---- the plain-value adjustments ----

// The top layer's kind and values as psd-tools' adjustment layers give them.
const char* const kPlainValues = R"(
import sys
from psd_tools import PSDImage
psd = PSDImage.open(sys.argv[1])
l = list(psd)[-1]
k = l.kind
if k == 'posterize': v = [l.posterize]
elif k == 'threshold': v = [l.threshold]
elif k == 'exposure': v = ['%.6g' % l.exposure, '%.6g' % l.offset, '%.6g' % l.gamma]
elif k == 'brightnesscontrast': v = [l.brightness, l.contrast, int(l.use_legacy)]
elif k == 'vibrance': v = [l.vibrance, l.saturation]
elif k == 'colorbalance': v = list(l.shadows) + list(l.midtones) + list(l.highlights) + [int(l.luminosity)]
elif k == 'selectivecolor':
    v = [l.method] + [','.join(str(x) for x in r) for r in l.data]
elif k == 'photofilter':
    d = l._data
    v = [d.version, d.color_space] + list(d.color_components) + [d.density, d.luminosity]
elif k == 'gradientmap':
    d = l._data
    v = [d.version, d.is_reversed] + ['%d:%d,%d,%d' % ((c.location,) + tuple(c.color[:3])) for c in d.color_stops]
    v += ['|'] + ['%d:%d' % (t.location, t.opacity) for t in d.transparency_stops]
    v += ['|', d.interpolation, d.mode]
    if d.mode == 1:
        v += [d.random_seed, d.show_transparency, d.roughness, d.color_model, d.is_dithered]
        v += [','.join(str(x) for x in d.minimum_color), ','.join(str(x) for x in d.maximum_color)]
elif k == 'blackandwhite':
    v = [l.red, l.yellow, l.green, l.cyan, l.blue, l.magenta, int(l.use_tint)]
    if l.use_tint:
        t = l.tint_color
        v += ['%.0f' % t[c] for c in (b'Rd  ', b'Grn ', b'Bl  ')]
else: v = []
print(' '.join([k] + [str(x) for x in v]))
)";

// One adjustment with the line kPlainValues prints for it. The adjustments are given as functions
// because each document needs a new object of its own.
struct PlainCase
{
    const char* name;
    std::function<Adjustment*()> make;
    std::function<Adjustment*()> plain;  // one of the same class at its defaults
    const char* blocks;                  // what psd-tools reads
};

// A default adjustment of class T. Returning the base pointer makes fresh<T> fit PlainCase::plain
// directly, without a lambda per class.
template <class T>
Adjustment* fresh()
{
    return new T();
}

Adjustment* posterize(int levels)
{
    auto* a = new Adjustment_Posterize();
    a->levels = levels;
    return a;
}

Adjustment* threshold(int percent)
{
    auto* a = new Adjustment_Threshold();
    a->threshold = percent;
    return a;
}

Adjustment* exposure(float e, float offset, float gamma)
{
    auto* a = new Adjustment_Exposure();
    // The field's name is also the settings key, so OtherWritersBlocksAreRead looks for
    // "Exposure/exposition".
    a->exposition = e;
    a->offset = offset;
    a->gamma = gamma;
    return a;
}

Adjustment* brightnessContrast(double b, double c)
{
    auto* a = new Adjustment_BrightnessContrast();
    a->brightness = b;
    a->contrast = c;
    return a;
}

Adjustment* vibrance(double v, double s)
{
    auto* a = new Adjustment_VibranceSaturation();
    a->vibrance = v;
    a->saturation = s;
    return a;
}

Adjustment* colorBalance(std::array<int, 9> shifts, bool preserve)
{
    auto* a = new Adjustment_ColorBalance();
    // Three triples in the order shadows, midtones, highlights, the order in which the script
    // joins them.
    a->params.shifts = shifts;
    a->params.preserveLuminosity = preserve;
    return a;
}

// Reds take cyan -0.25 and black 0.1, blacks yellow 0.5 (the block's per cents; record 0 unused).
Adjustment* selectiveColor(bool relative)
{
    auto* a = new Adjustment_SelectiveColor();
    // psd-tools shows this as the method: 0 for relative, 1 for absolute.
    a->params.relative = relative;
    // Each record lists cyan, magenta, yellow, black, so the reds print as -25,0,0,10 and the
    // blacks, last in the list, as 0,0,50,0.
    a->params.range(Adjustment_SelectiveColor::Reds)[Adjustment_SelectiveColor::Cyan] = -0.25f;
    a->params.range(Adjustment_SelectiveColor::Reds)[Adjustment_SelectiveColor::Black] = 0.1f;
    a->params.range(Adjustment_SelectiveColor::Blacks)[Adjustment_SelectiveColor::Yellow] = 0.5f;
    return a;
}

// Weights stored red, green, blue, cyan, magenta, yellow.
Adjustment* blackAndWhite(std::array<float, 6> weights, float hue, float saturation)
{
    auto* a = new Adjustment_BlackAndWhite();
    // The file uses another order: red, yellow, green, cyan, blue, magenta. Weights 0.3, 0.5, 0.2,
    // 0.6, 0.8, 0.7 therefore print as 30 70 50 60 20 80.
    std::copy(weights.begin(), weights.end(), a->params.weights);
    a->params.hue = hue;
    // In the cases here a saturation of 0 is stored without a tint and one of 0.4 with it.
    a->params.saturation = saturation;
    return a;
}

// Saved, each is the same adjustment to psd-tools (a threshold of p per cent is the 8-bit level
// p × 2.55 rounded) and reads back with the same settings and composite; before, the layer came
// back as an empty pixel layer.
TEST(PlainAdjustmentLayersInPsdFiles, ReadBackAsSaved)
{
    // The values sit on the steps of their blocks, which exact equality needs, apart from the
    // threshold: 37 × 2.55 = 94.35 is stored as 94 and has to come back as 37. Brightness/contrast
    // is expected with the legacy flag 1.
    const PlainCase cases[] = {
        {"posterize", [] { return posterize(5); }, fresh<Adjustment_Posterize>, "posterize 5"},
        {"posterize most levels", [] { return posterize(255); }, fresh<Adjustment_Posterize>, "posterize 255"},
        {"threshold", [] { return threshold(37); }, fresh<Adjustment_Threshold>, "threshold 94"},
        {"threshold at the top", [] { return threshold(100); }, fresh<Adjustment_Threshold>, "threshold 255"},
        {"exposure", [] { return exposure(1.25f, -0.0625f, 0.8f); },
         fresh<Adjustment_Exposure>, "exposure 1.25 -0.0625 0.8"},
        {"exposure darker", [] { return exposure(-2.5f, 0.125f, 2.2f); },
         fresh<Adjustment_Exposure>, "exposure -2.5 0.125 2.2"},
        {"brightness and contrast", [] { return brightnessContrast(-35, 60); },
         fresh<Adjustment_BrightnessContrast>, "brightnesscontrast -35 60 1"},
        {"brightness only", [] { return brightnessContrast(100, 0); },
         fresh<Adjustment_BrightnessContrast>, "brightnesscontrast 100 0 1"},
        {"vibrance", [] { return vibrance(45, -20); }, fresh<Adjustment_VibranceSaturation>, "vibrance 45 -20"},
        {"black and white", [] { return blackAndWhite({0.3f, 0.5f, 0.2f, 0.6f, 0.8f, 0.7f}, 0, 0); },
         fresh<Adjustment_BlackAndWhite>, "blackandwhite 30 70 50 60 20 80 0"},
        {"black and white past the middle", [] { return blackAndWhite({-2.0f, 3.0f, 1.25f, 0, 1, 0.5f}, 0, 0); },
         fresh<Adjustment_BlackAndWhite>, "blackandwhite -200 50 300 0 125 100 0"},
        {"colour balance", [] { return colorBalance({10, -20, 30, -40, 50, -60, 70, -80, 100}, true); },
         fresh<Adjustment_ColorBalance>, "colorbalance 10 -20 30 -40 50 -60 70 -80 100 1"},
        {"colour balance, luminosity free", [] { return colorBalance({0, 0, -100, 0, 25, 0, 0, 0, 0}, false); },
         fresh<Adjustment_ColorBalance>, "colorbalance 0 0 -100 0 25 0 0 0 0 0"},
        {"selective colour relative", [] { return selectiveColor(true); }, fresh<Adjustment_SelectiveColor>,
         "selectivecolor 0 0,0,0,0 -25,0,0,10 0,0,0,0 0,0,0,0 0,0,0,0 0,0,0,0 0,0,0,0 0,0,0,0 0,0,0,0 0,0,50,0"},
        {"selective colour absolute", [] { return selectiveColor(false); }, fresh<Adjustment_SelectiveColor>,
         "selectivecolor 1 0,0,0,0 -25,0,0,10 0,0,0,0 0,0,0,0 0,0,0,0 0,0,0,0 0,0,0,0 0,0,0,0 0,0,0,0 0,0,50,0"},
    };
    for (const PlainCase& c : cases) {
        SCOPED_TRACE(c.name);
        Adjustment* made = c.make();
        // The clone belongs to the test and outlasts roundTrip, which hands made to a document of
        // its own.
        const Adjustment::ptr_t want(made->Clone());
        RoundTrip t;
        roundTrip(kRgb, made, c.plain(), kPlainValues, t);
        ASSERT_TRUE(t.adjustment);
        EXPECT_EQ(t.blocks, c.blocks);
        // The type is compared as well as the settings, so a layer read as another class is
        // reported plainly.
        EXPECT_EQ(t.adjustment->GetAdjustmentType(), want->GetAdjustmentType());
        EXPECT_TRUE(t.adjustment->IsEqual(*want));
        EXPECT_EQ(compositeSamples(t.read), t.composite);
    }
}

// A tint is stored as the colour of its hue and saturation at half lightness, 8-bit steps: hue
// 0.1 and saturation 0.4 are (178.5, 137.7, 76.5).
TEST(PlainAdjustmentLayersInPsdFiles, BlackAndWhiteTintKeepsItsHueAndSaturation)
{
    RoundTrip t;
    roundTrip(kRgb, blackAndWhite({0.4f, 0.4f, 0.2f, 0.6f, 0.8f, 0.6f}, 0.1f, 0.4f), new Adjustment_BlackAndWhite(),
              kPlainValues, t);
    ASSERT_TRUE(t.adjustment);
    // The three components 178.5, 137.7 and 76.5 are rounded to 179, 138 and 77; the 1 before them
    // says that a tint is in use.
    EXPECT_EQ(t.blocks, "blackandwhite 40 60 40 60 20 80 1 179 138 77");
    const auto* back = qobject_cast<const Adjustment_BlackAndWhite*>(t.adjustment);
    ASSERT_TRUE(back);
    // The hue is recovered from rounded components: (138 - 77) / (179 - 77) / 6 is about 0.0997,
    // hence a tolerance wider than for plain values.
    EXPECT_NEAR(back->params.hue, 0.1, 1e-3);
    EXPECT_NEAR(back->params.saturation, 0.4, 1e-3);
    // The weight of cyan is a whole per cent and does not pass through the tint's colour, so it
    // has to return exactly.
    EXPECT_EQ(back->params.weights[3], 0.6f);
}

// The host's one-layer files of each kind open as that adjustment (they held an empty pixel layer
// before), and its panel opens on the values read and cancels to the same composite; the
// black-and-white file holds the host's default weights, the photo filter a preset.
TEST(PlainAdjustmentLayersInPsdFiles, HostFilesOpenAsTheirAdjustments)
{
    RegisterAdjustmentPayloads();
    // The panels are widgets, and Qt needs its application object before the first widget is
    // built.
    FilterTest::ensureApp();
    PanelTest::isolateUserFolders();
    RegisterAdjustmentPanels();
    const std::pair<const char*, int> files[] = {
        {"posterize", 8},     {"threshold", 7},     {"exposure", 15},        {"brightness-contrast", 2},
        {"vibrance", 3},      {"color-balance", 5}, {"selective-color", 13}, {"black-and-white", 9},
        {"photo-filter", 10}, {"gradient-map", 11}, {"gradient-map-v3-classic", 11},
    };
    for (const auto& [name, type] : files) {
        SCOPED_TRACE(name);
        const DocumentData::ptr_t doc = FilterTest::loadPsdFile(
            QStringLiteral(ORVEX_TESTDATA_DIR "/psd/psd-tools/layers/") + QLatin1String(name) + ".psd");
        ASSERT_TRUE(doc);
        const std::vector<const Adjustment*> adjustments = adjustmentsOf(doc);
        ASSERT_EQ(adjustments.size(), 1u);
        EXPECT_EQ(adjustments.front()->GetAdjustmentType(), type);
        // The casts pick out the files that have more to check; for every other class they give
        // null and the block is skipped.
        if (const auto* bw = qobject_cast<const Adjustment_BlackAndWhite*>(adjustments.front())) {
            const float want[6] = {0.4f, 0.4f, 0.2f, 0.6f, 0.8f, 0.6f};  // red, green, blue, cyan, magenta, yellow
            for (int i = 0; i < 6; ++i)
                EXPECT_FLOAT_EQ(bw->params.weights[i], want[i]) << i;
            EXPECT_EQ(bw->params.saturation, 0.0f);
        }
        // Its colour is L*a*b* (67.06, 32, 120): the warming preset.
        if (const auto* filter = qobject_cast<const Adjustment_PhotoFilter*>(adjustments.front())) {
            EXPECT_TRUE(filter->params.isFilter);
            EXPECT_EQ(filter->params.filterType, 0);
            EXPECT_EQ(filter->params.density, 25);
        }
        const WorkSpace::ptr_t ws = PanelTest::workspaceOf(doc);
        // adjustmentsOf hands out const adjustments, while the panel needs the layer itself.
        // Unlike that search, this one stays at the top level, so the file's adjustment layer must
        // not be inside a group.
        AdjustLayer* layer = nullptr;
        for (const Layer::ptr_t& l : doc->GetRoot().children())
            if (auto* a = qobject_cast<AdjustLayer*>(l.get()))
                layer = a;
        ASSERT_TRUE(layer);
        // Taken before the panel exists, so that anything opening or cancelling it leaves behind
        // in the document shows up at the end.
        const std::vector<uint8_t> before = PanelTest::compositeBytes(*ws);
        // Declared after doc and ws and so destroyed before them at the end of each round, while
        // the layer it edits still exists.
        std::unique_ptr<BaseAutomationUI> panel(layer->GetAdjustment()->CreatePropertiesUI(layer, nullptr));
        ASSERT_TRUE(panel);
        // Called by name through the meta-object. The argument type has to be spelled as the
        // method declares it; otherwise invokeMethod returns false and the assertion stops the
        // test.
        ASSERT_TRUE(QMetaObject::invokeMethod(panel.get(), "start", Q_ARG(Orvex::Document::WorkSpace*, ws.get())));
        panel->show();
        // Lets the events queued by show() run, so the panel has really opened before it is
        // closed.
        QCoreApplication::processEvents();
        // The false argument makes this the cancelling path, after which the composite must be
        // what it was.
        ASSERT_TRUE(QMetaObject::invokeMethod(panel.get(), "accept", Q_ARG(bool, false)));
        EXPECT_EQ(PanelTest::compositeBytes(*ws), before);
    }
}

// A preset goes as the table's colour (L*a*b* hundredths or 16-bit sRGB) and comes back as the
// preset; any other colour comes back as itself.
TEST(PlainAdjustmentLayersInPsdFiles, PhotoFilterKeepsItsPresetOrItsColour)
{
    struct Case
    {
        const char* name;
        bool isFilter;
        int filterType;
        // For the presets this grey is a decoy: it must not appear in the block, which has to
        // carry the preset's own colour.
        QColor color;
        // Version, colour space, four components, density, luminosity. An 8-bit component is
        // widened by 257: 10, 200, 90 become 2570, 51400, 23130.
        const char* blocks;
    } cases[] = {
        {"L*a*b* preset", true, 0, QColor(128, 128, 128), "photofilter 2 7 6700 3200 12000 0 30 1"},
        {"sRGB preset", true, 6, QColor(128, 128, 128), "photofilter 2 0 60138 6682 6682 0 30 1"},
        {"own colour", false, 0, QColor(10, 200, 90), "photofilter 2 0 2570 51400 23130 0 30 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* made = new Adjustment_PhotoFilter();
        made->params.isFilter = c.isFilter;
        made->params.filterType = c.filterType;
        made->params.color = c.color;
        made->params.density = 30;
        made->params.preserveLuminosity = true;
        RoundTrip t;
        roundTrip(kRgb, made, new Adjustment_PhotoFilter(), kPlainValues, t);
        ASSERT_TRUE(t.adjustment);
        EXPECT_EQ(t.blocks, c.blocks);
        const auto* back = qobject_cast<const Adjustment_PhotoFilter*>(t.adjustment);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->params.isFilter, c.isFilter);
        EXPECT_EQ(back->params.filterType, c.filterType);
        // With a preset the filter type identifies the colour, so nothing is asked of the colour
        // field there.
        if (!c.isFilter)
            EXPECT_EQ(back->params.color, c.color);
        EXPECT_EQ(back->params.density, 30);
        EXPECT_TRUE(back->params.preserveLuminosity);
        EXPECT_EQ(compositeSamples(t.read), t.composite);
    }
}

// Builds one gradient stop with the position in 0..1 and the opacity in per cent. The two flags
// say whether the stop counts for colour, for opacity or for both, and so which of the file's
// lists it joins.
DataStorage::GradientStop stop(float position, QColor colour, int opacity, bool colourSet, bool opacitySet)
{
    DataStorage::GradientStop s;
    s.position = position;
    s.color = DataStorage::ColorExchange(colour);
    s.opacity = opacity;
    s.colorEnabled = colourSet;
    s.opacityEnabled = opacitySet;
    return s;
}

// Colour and opacity stops go to their own lists (locations in 4096ths, opacity 0..255), the
// smoothness as 0..4096; read back, the stops and the composite are the same.
TEST(PlainAdjustmentLayersInPsdFiles, GradientMapKeepsItsStops)
{
    auto* made = new Adjustment_GradientMapSolid();
    // The smoothness is held in the parameters and in the gradient, and both are set alike. 75 per
    // cent of 4096 is the 3072 in the block.
    made->params.smoothness = 75;
    made->params.gradient.smooth = 75;
    // The second stop sets just opacity and the third just colour, so four stops become three in
    // each list: 0.25 is opacity stop 1024 with 40 × 2.55 = 102, and 0.5 is colour stop 2048.
    made->params.gradient.stops = {stop(0, QColor(255, 0, 0), 100, true, true),
                                   stop(0.25f, QColor(0, 0, 0), 40, false, true),
                                   stop(0.5f, QColor(0, 255, 0), 100, true, false),
                                   stop(1, QColor(0, 0, 255), 100, true, true)};
    // Called once the list is complete and before want is copied, so both hold the gradient in the
    // same state.
    made->params.gradient.updateStops();
    const GradientMapSolidParams want = made->params;
    RoundTrip t;
    roundTrip(kRgb, made, new Adjustment_GradientMapSolid(), kPlainValues, t);
    ASSERT_TRUE(t.adjustment);
    EXPECT_EQ(t.blocks, "gradientmap 1 0 0:65535,0,0 2048:0,65535,0 4096:0,0,65535 | 0:255 1024:102 4096:255 | 3072 0");
    const auto* back = qobject_cast<const Adjustment_GradientMapSolid*>(t.adjustment);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->params.smoothness, 75.0f);
    // The stops set for one purpose must return with their flags, not merged or filled in;
    // comparing composites alone might not tell the difference.
    EXPECT_TRUE(DataStorage::GradientData::sameStops(back->params.gradient.stops, want.gradient.stops));
    EXPECT_EQ(compositeSamples(t.read), t.composite);
}

// A noise gradient keeps its seed, roughness (0..4096), colour model (the host's 3, 4, 6) and
// component bounds (0..32768) beside the host's black-to-white list.
TEST(PlainAdjustmentLayersInPsdFiles, NoiseGradientMapKeepsItsParameters)
{
    struct Case
    {
        // Our number for the colour model; the blocks show 0 stored as 3 and 2 as 6.
        int model;
        const char* blocks;
    } cases[] = {
        {0, "gradientmap 1 0 0:0,0,0 4096:65535,65535,65535 | 0:255 4096:255 | 4096 1 417 1 3072 3 1 "
            "8192,0,16384,0 32768,24576,32768,32768"},
        {2, "gradientmap 1 0 0:0,0,0 4096:65535,65535,65535 | 0:255 4096:255 | 4096 1 417 1 3072 6 1 "
            "8192,0,16384,0 32768,24576,32768,32768"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        auto* made = new Adjustment_GradientMapNoise();
        made->params.colorModel = c.model;
        made->params.seed = 417;
        // 75 per cent of 4096 gives the 3072 in the block.
        made->params.roughness = 75;
        made->params.useTransparency = true;
        made->params.dithering = true;
        // Bounds are scaled by 32768: 0.25 is 8192, 0.5 is 16384 and 0.75 is 24576. Components not
        // set here keep their defaults and print as 0 and 32768.
        made->params.minimum[0] = 0.25f;
        made->params.minimum[2] = 0.5f;
        made->params.maximum[1] = 0.75f;
        const GradientMapNoiseParams want = made->params;
        RoundTrip t;
        roundTrip(kRgb, made, new Adjustment_GradientMapNoise(), kPlainValues, t);
        ASSERT_TRUE(t.adjustment);
        EXPECT_EQ(t.blocks, c.blocks);
        const auto* back = qobject_cast<const Adjustment_GradientMapNoise*>(t.adjustment);
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->params == want);
        EXPECT_EQ(compositeSamples(t.read), t.composite);
    }
}

// A host gradient whose end stops stand inside the ends, reversed: the list gains end stops that
// set both colour and opacity, and its order turns.
TEST(PlainAdjustmentLayersInPsdFiles, GradientMapFromTheHostGainsItsEnds)
{
    RegisterAdjustmentPayloads();
    // The block is put together byte by byte because our own writer gives a gradient its ends, and
    // this test needs one without them.
    QByteArray b;
    FileFormat::AppendU16(b, 1);
    b.append(char(1)).append(char(0));  // reversed
    FileFormat::AppendU32(b, 0);        // no name
    FileFormat::AppendU16(b, 2);
    // Black at a quarter and white at three quarters. Each colour stop takes 20 bytes: location,
    // midpoint, colour space, four 16-bit components and two closing bytes.
    for (const auto& [at, grey] : {std::pair<int, int>{1024, 0}, {3072, 65535}}) {
        FileFormat::AppendU32(b, quint32(at));
        FileFormat::AppendU32(b, 50);
        FileFormat::AppendU16(b, 8);  // grey: ten thousandths of ink
        // Ink runs against brightness: 10000 is black and 0 is white.
        FileFormat::AppendU16(b, quint16(grey == 0 ? 10000 : 0));
        b.append(8, char(0));
    }
    // A single opacity stop in the middle, so the opacity at both ends has to be taken from it.
    FileFormat::AppendU16(b, 1);
    FileFormat::AppendU32(b, 2048);
    FileFormat::AppendU32(b, 50);
    FileFormat::AppendU16(b, 51);
    FileFormat::AppendU16(b, 2);
    FileFormat::AppendU16(b, 4096);
    FileFormat::AppendU16(b, 32);
    FileFormat::AppendU16(b, 0);
    b.append(30, char(0));
    // The reader needs no more than the block under its key and the channel order, so a bare
    // record will do.
    FileFormat::PsdLayerRecord record;
    record.blocks[FileFormat::PsdKey("grdm")] = b;
    const Adjustment::ptr_t a = FileFormat::ReadPsdAdjustment(record, kRgb.ids);
    const auto* map = qobject_cast<const Adjustment_GradientMapSolid*>(a.get());
    ASSERT_TRUE(map);
    const QList<DataStorage::GradientStop>& s = map->params.gradient.stops;
    // Two colour stops, one opacity stop and the two ends added.
    ASSERT_EQ(s.size(), 5);
    // Reversing mirrors each position: black moves from 0.25 to 0.75, white from 0.75 to 0.25, and
    // the opacity stop at 0.5 stays where it is. Each added end repeats the colour nearest to it.
    const float positions[5] = {0, 0.25f, 0.5f, 0.75f, 1};
    const int greys[5] = {255, 255, -1, 0, 0};  // white end (reversed), -1: not a colour stop
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(s[i].position, positions[i]);
        if (greys[i] >= 0) {
            EXPECT_TRUE(s[i].colorEnabled);
            EXPECT_EQ(s[i].color.toQColor(), QColor(greys[i], greys[i], greys[i]));
        }
    }
    EXPECT_TRUE(s[0].opacityEnabled && s[4].opacityEnabled);
    EXPECT_EQ(s[0].opacity, 20);  // 51 of 255
    EXPECT_TRUE(s[2].opacityEnabled && !s[2].colorEnabled);
    // Cut inside the stops, the block is no adjustment.
    record.blocks[FileFormat::PsdKey("grdm")] = b.left(30);
    // 30 bytes hold the 10-byte head and the first 20-byte stop, while the head promises two. The
    // reader has to return null and not half a gradient.
    EXPECT_FALSE(FileFormat::ReadPsdAdjustment(record, kRgb.ids));
}

// Blocks as other programs write them, put into a record of our own file: the older "brit" block
// (signed values), a "CgEd" descriptor that wins over it, and values past what the adjustments take.
TEST(PlainAdjustmentLayersInPsdFiles, OtherWritersBlocksAreRead)
{
    RegisterAdjustmentPayloads();
    // Two bytes, big end first. The cast keeps the bit pattern of a negative number: -40 becomes
    // 0xFFD8, which the reader has to take as signed.
    const auto u16 = [](int v) {
        QByteArray b;
        FileFormat::AppendU16(b, quint16(v));
        return b;
    };
    const auto f32 = [](float f) {
        QByteArray b;
        FileFormat::AppendFloat(b, f);
        return b;
    };
    const auto cgEd = [](int brightness, int contrast) {
        FileFormat::PsdDescriptor d("null");
        d.Long("Vrsn", 1).Long("Brgh", brightness).Long("Cntr", contrast).Bool("useLegacy", false);
        // The length is given because the text starts with zero bytes and would otherwise count as
        // empty. These four bytes are the version number 16 that stands before the descriptor.
        return QByteArray("\0\0\0\x10", 4) + d.WriteDescriptor();
    };
    struct Case
    {
        const char* name;
        // A map, since a layer may carry several blocks at once: with both brightness blocks
        // present, 10 and 10 must lose to the descriptor.
        std::map<quint32, QByteArray> blocks;
        int type;
        // Settings keys with the values expected after reading. -150 is held at -100, level 128 is
        // 50 per cent (128 / 2.55 = 50.2), one posterize level becomes 2, an exposure that is not
        // a number becomes 0, and gamma 0 becomes 0.01.
        std::vector<std::pair<const char*, double>> values;
    } cases[] = {
        {"old brightness block", {{FileFormat::PsdKey("brit"), u16(-40) + u16(25) + u16(127) + QByteArray(2, 0)}}, 2,
         {{"BrightnessContrast/Brightness", -40}, {"BrightnessContrast/Contrast", 25}}},
        {"descriptor wins", {{FileFormat::PsdKey("brit"), u16(10) + u16(10) + u16(127) + QByteArray(2, 0)},
                             {FileFormat::PsdKey("CgEd"), cgEd(-150, 90)}}, 2,
         {{"BrightnessContrast/Brightness", -100}, {"BrightnessContrast/Contrast", 90}}},
        {"threshold level", {{FileFormat::PsdKey("thrs"), u16(128) + u16(0)}}, 7, {{"Threshold/Threshold", 50}}},
        {"posterize below two", {{FileFormat::PsdKey("post"), u16(1) + u16(0)}}, 8, {{"Posterize/Levels", 2}}},
        {"exposure not a number",
         {{FileFormat::PsdKey("expA"), u16(1) + f32(std::nanf("")) + f32(0.25f) + f32(0.0f)}}, 15,
         {{"Exposure/exposition", 0}, {"Exposure/offset", 0.25}, {"Exposure/gamma", 0.01}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileFormat::PsdLayerRecord record;
        record.blocks = c.blocks;
        const Adjustment::ptr_t a = FileFormat::ReadPsdAdjustment(record, kRgb.ids);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->GetAdjustmentType(), c.type);
        // Saving into a settings map lets one loop check every kind of adjustment by key, with no
        // cast to its class.
        Orvex::SettingsMap map;
        Orvex::SettingsGroupRW root(&map, QString());
        a->SaveSettings(root);
        for (const auto& [key, value] : c.values)
            EXPECT_NEAR(map.value(QLatin1String(key)).toDouble(), value, 1e-6) << key;
    }
    // Cut short, a block is no adjustment.
    FileFormat::PsdLayerRecord record;
    // The version and one float make 6 bytes where the full block above has 14, so offset and
    // gamma are lacking.
    record.blocks[FileFormat::PsdKey("expA")] = u16(1) + f32(1.0f);
    EXPECT_FALSE(FileFormat::ReadPsdAdjustment(record, kRgb.ids));
}

// ---- the host's files ----

// Opened, saved and opened again, each file keeps its adjustment layers and its composite.
TEST(ToneLayersInPsdFiles, HostFilesKeepTheirCompositeThroughASave)
{
    RegisterAdjustmentPayloads();
    for (const char* name : {"levels_rgb", "curves_rgb", "levels_grayscale", "curves_grayscale"}) {
        SCOPED_TRACE(name);
        const DocumentData::ptr_t host =
            FilterTest::loadPsdFile(QStringLiteral(ORVEX_TESTDATA_DIR "/psd/psd-tools/adjustments/") + name + ".psd");
        ASSERT_TRUE(host);
        // The reference is our own composite of the file as opened; this test asks whether saving
        // changes it, not whether it matches the host's rendering.
        const std::vector<uint8_t> want = compositeSamples(host);
        const size_t layers = adjustmentsOf(host).size();
        // Checked before the save, because losing every layer on both reads would otherwise pass
        // as equal counts.
        ASSERT_EQ(layers, 4u);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("again.psd"));
        FilterTest::savePsdFile(host, path, "PsdToneTest");
        const DocumentData::ptr_t read = FilterTest::loadPsdFile(path);
        ASSERT_TRUE(read);
        EXPECT_EQ(adjustmentsOf(read).size(), layers);
        // No tolerance: the values came from such blocks, so writing them again must not round
        // them a second time.
        EXPECT_EQ(compositeSamples(read), want);
    }
}

}  // namespace
