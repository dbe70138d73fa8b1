// Retouching a layer with transparency: an opaque disc on a transparent layer, a fill marked
// across its edge (by a run, a spot of any size, a patch dragged from a square that straddles the
// edge, a line drawn out of the disc across it). The engines rebuild colour only, so the disc
// keeps its true edge; and the colours the transparency hides (black or white here, found nowhere
// in the disc) never reach the disc's inside, nor does the run change them.

#include "filter_test_support.h"

#include "restore/shared/RetouchToolOptions.h"
#include "storage/ChannelId.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace FilterTest;
using namespace Orvex::DataStorage;

namespace {

constexpr int kW = 96, kH = 96, kCx = 48, kCy = 48, kR = 24;
const int kColours[3] = {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue};

bool inDisc(int x, int y) { return (x - kCx) * (x - kCx) + (y - kCy) * (y - kCy) <= kR * kR; }

// The disc in the smooth background colours, opaque; elsewhere the hidden colour, transparent.
DocumentData::ptr_t discDocument(uint8_t hidden)
{
    std::vector<uint8_t> rgb, alpha;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            for (int c = 0; c < 3; ++c)
                rgb.push_back(inDisc(x, y) ? background(x, y, c) : hidden);
            alpha.push_back(inDisc(x, y) ? 255 : 0);
        }
    return makePhotoOf(kW, kH, rgb, alpha);
}

PenEvent click(int x, int y)
{
    PenEvent e;
    e.point = DPoint(x, y);
    return e;
}

} // namespace

TEST(RetouchTransparency, AFillAcrossAShapesEdgeKeepsTheEdgeAndTheHiddenColours)
{
    ensureApp();
    enum Run { Local, Area, Spot, Patch, Line };
    struct Case
    {
        const char* name;
        Run run;
        uint8_t hidden;
        int spotSize = 14; // below the least the tool takes, it takes the least
    } cases[] = {
        {"local run, black hidden", Local, 0},  {"local run, white hidden", Local, 255},
        {"area run, black hidden", Area, 0},    {"area run, white hidden", Area, 255},
        {"spot, black hidden", Spot, 0},        {"spot, white hidden", Spot, 255},
        {"patch, black hidden", Patch, 0},      {"patch, white hidden", Patch, 255},
        {"spot of size 0, black hidden", Spot, 0, 0},
        {"line, black hidden", Line, 0},        {"line, white hidden", Line, 255},
    };
    // A band across the disc's right edge (x = 72): two thirds inside, one outside.
    const IRect mark(64, 40, 82, 56);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b(discDocument(c.hidden));
        Pentimore& f = *b.filter;
        const std::vector<uint8_t> alphaBefore = layerChannel(*b.ws, ChannelIds::Alpha);
        std::vector<uint8_t> before[3];
        for (int k = 0; k < 3; ++k)
            before[k] = layerChannel(*b.ws, kColours[k]);
        if (c.run == Spot) {
            RetouchToolOptions opt;
            opt.spotSize = c.spotSize;
            opt.spotEllipse = true;
            f.toolOptions = opt;
            f.setTaskKind(eTaskSpot);
            f.PostJob(click(72, 48));
        } else {
            DataChannel marks(ISize(kW, kH), ChannelU8);
            const uint8_t one = kStrokeSelection;
            marks.fillRect(mark, &one);
            ASSERT_TRUE(f.setStrokeMap(marks));
            if (c.run == Local) {
                f.setTaskKind(eTaskLocalRun);
                f.PostJob(click(72, 48));
            } else if (c.run == Patch) {
                // from a square half in the disc, half out, onto the band
                RetouchToolOptions opt;
                opt.patchSize = 8;
                f.toolOptions = opt;
                f.setTaskKind(eTaskPatch);
                PenEvent e = click(72, 48);
                e.data = QPoint(62, 30);
                f.PostJob(e);
            } else if (c.run == Line) {
                // from inside the disc across the band out into the transparency
                RetouchToolOptions opt;
                opt.zone = 4;
                f.toolOptions = opt;
                f.setTaskKind(eTaskLine);
                f.lineVertices = {IPoint(56, 48), IPoint(90, 48)};
                f.PostJob(click(90, 48));
            } else {
                f.OnCalcResult();
            }
        }
        ASSERT_TRUE(waitIdle(f));
        ASSERT_EQ(f.lastError(), QString());

        EXPECT_EQ(layerChannel(*b.ws, ChannelIds::Alpha), alphaBefore) << "the disc's edge moved";
        const std::vector<uint8_t> alpha = layerChannel(*b.ws, ChannelIds::Alpha);
        int offEdge = 0; // against the disc's formula: no hole punched in, nothing grown out
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                offEdge += alpha[size_t(y) * kW + size_t(x)] != (inDisc(x, y) ? 255 : 0);
        EXPECT_EQ(offEdge, 0);
        int changed = 0, hiddenChanged = 0, foreign = 0;
        for (int k = 0; k < 3; ++k) {
            const std::vector<uint8_t> after = layerChannel(*b.ws, kColours[k]);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    const size_t i = size_t(y) * kW + size_t(x);
                    changed += after[i] != before[k][i];
                    if (!inDisc(x, y))
                        hiddenChanged += after[i] != before[k][i];
                    // the disc spans 8 levels of red, 6 of green and 16 of blue
                    else if (std::abs(int(after[i]) - int(background(x, y, k))) > 12)
                        ++foreign;
                }
        }
        EXPECT_GT(changed, 0) << "nothing was rebuilt";
        EXPECT_EQ(hiddenChanged, 0);
        EXPECT_EQ(foreign, 0) << "samples inside the disc far from its colours";
    }
}
