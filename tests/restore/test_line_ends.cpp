// The end of a scratch that runs along an edge between two grounds, and the Linear Retouch line
// drawn across it there. Within the line's reach the only intact squares lie above and below the
// scratch, each on one ground; past the scratch's end the edge lies intact. The rebuilt pixels
// must keep the edge where it lies, a step from one ground to the other, not a ramp between them.

#include "restore/engines/line/PentimoreLine.h"
#include "restore/shared/RetouchToolOptions.h"
#include "test_line_scene.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace retouch_test;
using Orvex::Document::Filters::PentimoreLine;
using Orvex::Document::Filters::RetouchToolOptions;

namespace {

constexpr int kW = 72, kH = 40;
constexpr double kDark = 0.2, kLight = 0.75;

struct EndCase
{
    const char* name;
    int edge;          // the first row of the light ground
    int top, bottom;   // the scratch's rows
    int end;           // its last column: it runs from the picture's left side to here
    int lineX;         // the column the line is drawn down
    bool gradient;
};

double truth(const EndCase& c, int x, int y, int k)
{
    // A faint slope along the edge keeps the grounds from being flat.
    return (y < c.edge ? kDark : kLight) + 0.0005 * x + 0.02 * k;
}

} // namespace

TEST(LineEnds, AScratchsEndAlongAnEdgeKeepsTheStep)
{
    for (const EndCase& c : {EndCase{"edge in the middle", 20, 18, 21, 34, 31, true},
                             EndCase{"edge near the top", 19, 18, 21, 34, 31, true},
                             EndCase{"wider scratch", 20, 17, 22, 36, 33, true},
                             EndCase{"one pass", 20, 18, 21, 34, 31, false}}) {
        SCOPED_TRACE(c.name);
        Scene s(kW, kH, kRgb, ChannelU8, [&](int x, int y, int k) { return truth(c, x, y, k); },
                [&](int x, int y) { return std::uint8_t(x <= c.end && y >= c.top && y <= c.bottom ? 1 : 0); });
        RetouchToolOptions o;
        o.gradient = c.gradient;
        ASSERT_TRUE(PentimoreLine(s.filter, {IPoint(c.lineX, 8), IPoint(c.lineX, 32)}, o));
        const std::vector<std::uint8_t> rgb = s.rgb();
        const std::vector<std::uint8_t> marks = s.strokeValues();
        double worst = 0;
        int rebuilt = 0;
        for (int y = c.top; y <= c.bottom; ++y)
            for (int x = c.lineX - 3; x <= std::min(c.end, c.lineX + 3); ++x) {
                const std::size_t p = std::size_t(y) * kW + x;
                if (marks[p] == 1)
                    continue;
                ++rebuilt;
                for (int k = 0; k < 3; ++k)
                    worst = std::max(worst, std::fabs(rgb[p * 3 + k] - 255.0 * truth(c, x, y, k)));
            }
        EXPECT_GT(rebuilt, 0);
        EXPECT_LE(worst, 12.0);
    }
}

namespace {

// The pasted squares' log lines of one call.
std::vector<QString>* g_lines = nullptr;

void keepPasteLines(QtMsgType type, const QMessageLogContext& context, const QString& m)
{
    if (g_lines && type == QtDebugMsg && context.category && QString(context.category) == "lib.restore.line")
        g_lines->push_back(m);
}

// Grain far coarser than any source can match, on every side of the scratch alike.
double grain(int x, int y, int k)
{
    unsigned h = unsigned(x) * 73856093u ^ unsigned(y) * 19349663u ^ unsigned(k) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return 0.2 + 0.6 * double(h % 1000u) / 999.0;
}

} // namespace

TEST(LineEnds, ACallNoSourceBeyondHelpsFillsItsLineOnce)
{
    // Every square's best source misses its known pixels by far, and so does every source along
    // the line's sides: the call looks beyond the window, takes nothing from there, and the fill
    // it made first stands. Each attempt starts its forward pass at the line's entry into the
    // scratch: two attempts (the first and the one beyond), not a third that repeats the first.
    Scene s(kW, kH, kRgb, ChannelU8, grain,
            [](int x, int y) { return std::uint8_t(x >= 10 && x < 60 && y >= 18 && y <= 21 ? 1 : 0); });
    std::vector<QString> lines;
    g_lines = &lines;
    QLoggingCategory::setFilterRules("lib.restore.line.debug=true");
    const QtMessageHandler before = qInstallMessageHandler(keepPasteLines);
    const bool ok = PentimoreLine(s.filter, {IPoint(31, 8), IPoint(31, 32)}, RetouchToolOptions());
    qInstallMessageHandler(before);
    QLoggingCategory::setFilterRules("lib.restore.line.debug=false");
    g_lines = nullptr;
    ASSERT_TRUE(ok);
    ASSERT_FALSE(lines.empty());
    const QString entry = lines.front().section(" source", 0, 0);
    ASSERT_TRUE(entry.contains("forward target"));
    const long long attempts =
        std::count_if(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(entry + " source"); });
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const QString& l) { return !l.endsWith("window 2"); }), 0)
        << "a source from beyond the window was taken";
}
