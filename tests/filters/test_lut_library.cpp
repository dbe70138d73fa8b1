// The LUT library and the 3D LUT adjustment: built-in and user folders as two sets of names, a
// file read once and its table shared, refusals of remove and save, names that are not file names;
// the adjustment against a tetrahedral and a trilinear lookup written here from the grid's nodes,
// for every sample type, with its rounding at the ends and its transparency rules.

#include "adjustment_test_support.h"
#include "guarded_pipe.h"

#include "filters/adjustments/Adjustment_LUT3D.h"
#include "filters/adjustments/lut/LutFiles.h"
#include "filters/adjustments/lut/LutLibrary.h"
#include "storage/ChannelRegions.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <random>

using namespace Orvex;
using namespace Orvex::Document;
using namespace AdjustmentTest;
using Orvex::DataStorage::ChannelRegions;
using Orvex::DataStorage::PixelPlane;

namespace {

// A grid of n points whose nodes are a smooth, non-linear function of their indices.
std::shared_ptr<cLUT_1D3_3D> warpedTable(int n)
{
    auto t = std::make_shared<cLUT_1D3_3D>();
    // The resize comes before the pointer is taken, since it sets how many values the grid holds.
    // n must be at least 2, because positions are divided by n - 1.
    t->resize3D(n);
    float* v = t->grid.values().data();
    for (int r = 0; r < n; ++r)
        for (int g = 0; g < n; ++g)
            for (int b = 0; b < n; ++b) {
                const float x = float(r) / float(n - 1), y = float(g) / float(n - 1), z = float(b) / float(n - 1);
                // Red is the slowest index and blue the fastest, with three floats per node. For n
                // = 9, node (1, 2, 3) starts at ((1 * 9 + 2) * 9 + 3) * 3 = 306.
                float* node = v + ((r * n + g) * n + b) * 3;
                node[0] = x * x * 0.8f + 0.1f * z;
                // The products x * z here and x * y in blue are not linear along a cell's
                // diagonal, so the two lookups give different values inside a cell.
                node[1] = std::sqrt(y) * 0.9f + 0.05f * x * z;
                node[2] = 1.0f - 0.7f * z + 0.3f * x * y;
            }
    t->gridActive = true;
    return t;
}

// Text of a .cube file for an identity grid multiplied by scale. Red runs fastest here, as the
// format wants, which is the reverse of the grid's order in memory. With n = 3 and scale 0.5 the
// rows run from 0 0 0 to 0.5 0.5 0.5. n must be at least 2.
QByteArray cubeText(int n, float scale)
{
    QByteArray text = "LUT_3D_SIZE " + QByteArray::number(n) + "\n";
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r)
                text += QByteArray::number(double(r) / (n - 1) * scale) + " " +
                        QByteArray::number(double(g) / (n - 1) * scale) + " " +
                        QByteArray::number(double(b) / (n - 1) * scale) + "\n";
    return text;
}

// Creates the missing parent folders first, so tests can name files in folders that do not exist
// yet. The file is closed when f goes out of scope, so its bytes are complete before a library
// reads it. A failed ASSERT leaves this helper only; the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Reads output c of a grid node by its three indices, in the same red-slowest order that
// warpedTable writes. It holds a reference, so the table must outlive it.
struct Node
{
    const cLUT_1D3_3D& t;
    float at(int r, int g, int b, int c) const
    {
        const int n = t.grid.geometry().size;
        return t.grid.values()[size_t(((r * n + g) * n + b) * 3 + c)];
    }
};

// The cell of an input: lower and upper node per axis (the last node from 1 on) and the fractions.
void cellOf(const cLUT_1D3_3D& t, const float in[3], int lo[3], int hi[3], float fr[3])
{
    const int f = t.grid.geometry().size - 1;
    for (int c = 0; c < 3; ++c) {
        // Negative input is pulled up to 0 here, while input above 1 is handled by the index
        // limits below. With 9 nodes, 0.3 gives s = 2.4: lower node 2, upper node 3, fraction 0.4.
        const float s = float(f) * std::max(in[c], 0.0f);
        const int i = int(s);
        lo[c] = std::min(i, f);
        // From the last node on, both ends are the same node, so the fraction no longer matters: a
        // step between them adds 0. It also keeps the upper index inside the grid.
        hi[c] = i < f ? i + 1 : lo[c];
        fr[c] = s - float(i);
    }
}

// The tetrahedral lookup: the first order of the fractions that holds, and the three steps along
// the path from the lower to the upper corner in that order.
void tetrahedral(const cLUT_1D3_3D& t, const float in[3], float out[3])
{
    int lo[3], hi[3];
    float fr[3];
    cellOf(t, in, lo, hi, fr);
    // Axis numbers, largest fraction first. When fractions are equal more than one order fits, and
    // it does not matter which is taken: steps with the same fraction add up to the same value in
    // either order.
    const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {2, 0, 1}, {1, 0, 2}, {1, 2, 0}, {2, 1, 0}};
    const Node node{t};
    for (const auto& o : orders) {
        if (!(fr[o[0]] >= fr[o[1]] && fr[o[1]] >= fr[o[2]]))
            continue;
        for (int c = 0; c < 3; ++c) {
            // Starts at the cell's lower corner and moves one axis at a time to the upper node,
            // adding each change times that axis's fraction. With fractions 0.6, 0.1, 0.3 the path
            // is red, blue, green, so four of the eight corners are read.
            int p[3] = {lo[0], lo[1], lo[2]};
            float v = node.at(p[0], p[1], p[2], c);
            for (int step = 0; step < 3; ++step) {
                const float before = node.at(p[0], p[1], p[2], c);
                p[o[step]] = hi[o[step]];
                v += (node.at(p[0], p[1], p[2], c) - before) * fr[o[step]];
            }
            out[c] = v;
        }
        return;
    }
}

void trilinear(const cLUT_1D3_3D& t, const float in[3], float out[3])
{
    int lo[3], hi[3];
    float fr[3];
    cellOf(t, in, lo, hi, fr);
    const Node node{t};
    for (int c = 0; c < 3; ++c) {
        double v = 0;
        for (int k = 0; k < 8; ++k) {
            // The bits of k pick the corner: 4 for red, 2 for green, 1 for blue. k = 5 is upper
            // red, lower green, upper blue, with weight fr[0] * (1 - fr[1]) * fr[2]. The eight
            // weights add up to 1.
            const int r = k & 4 ? hi[0] : lo[0], g = k & 2 ? hi[1] : lo[1], b = k & 1 ? hi[2] : lo[2];
            const double w = (k & 4 ? fr[0] : 1 - fr[0]) * (k & 2 ? fr[1] : 1 - fr[1]) * (k & 1 ? fr[2] : 1 - fr[2]);
            v += w * node.at(r, g, b, c);
        }
        out[c] = float(v);
    }
}

// The value expected in a channel for a lookup result v. Floats are clamped to 0..1; integers are
// scaled, rounded with halves away from zero, then clamped. For 8 bits, 0.5 gives 127.5 and is
// stored as 128, and 0.998 gives 254.49 and is stored as 254.
double stored(double v, int type)
{
    if (type == DataStorage::ChannelF32)
        return std::min(1.0, std::max(0.0, v));
    const double top = type == DataStorage::ChannelU8 ? 255 : 65535;
    const double y = v * top;
    return std::min(top, std::max(0.0, std::trunc(y < 0 ? y - 0.5 : y + 0.5)));
}

// The stored value that stands for 1.0; dividing a sample by it gives the lookup's 0..1 input.
double topOf(int type)
{
    return type == DataStorage::ChannelU8 ? 255 : type == DataStorage::ChannelU16 ? 65535 : 1;
}

// Puts the table straight into the params and leaves the name unset, so the adjustment tests need
// no LUT file.
Adjustment_LUT3D adjustmentWith(const std::shared_ptr<cLUT_1D3_3D>& table, bool trilinearLookup)
{
    Adjustment_LUT3D a;
    a.params.table = table;
    a.params.trilinear = trilinearLookup;
    return a;
}

} // namespace

// Compares the adjustment with the reference lookups above, pixel by pixel. The generator has a
// fixed seed, so a failing index can be reproduced.
TEST(LutAdjustment, AppliesTheGridLookupForEverySampleType)
{
    const auto table = warpedTable(9);
    std::mt19937 rng(7);
    for (bool tri : {false, true}) {
        const Adjustment_LUT3D a = adjustmentWith(table, tri);
        for (int type : {DataStorage::ChannelU8, DataStorage::ChannelU16, DataStorage::ChannelF32}) {
            SCOPED_TRACE(testing::Message() << "type " << type << " trilinear " << tri);
            const double top = topOf(type);
            auto px = randomPixels(500, top > 1 ? top + 1 : 1.0, rng);
            // Black and white are added by hand because random pixels may miss them: white falls
            // on the last node, where a cell has no upper neighbour.
            px.push_back({0, 0, 0});
            px.push_back({top, top, top});
            const auto out = applied(a, px, type);
            for (size_t i = 0; i < px.size(); ++i) {
                const float in[3] = {float(px[i].r / top), float(px[i].g / top), float(px[i].b / top)};
                float want[3];
                (tri ? trilinear : tetrahedral)(*table, in, want);
                // Integer types may differ by one step, since a result close to a half can round
                // either way after small float differences.
                const double tol = type == DataStorage::ChannelF32 ? 1e-5 : 1;
                EXPECT_NEAR(out[i].r, stored(want[0], type), tol) << i;
                EXPECT_NEAR(out[i].g, stored(want[1], type), tol) << i;
                EXPECT_NEAR(out[i].b, stored(want[2], type), tol) << i;
            }
        }
    }
}

TEST(LutAdjustment, TetrahedralAndTrilinearDifferInsideACell)
{
    const auto table = warpedTable(5);
    // With 5 nodes this is 1.2, 2.2 and 3.2 in grid units, so the fractions are all about 0.2. The
    // tetrahedral result then lies on the cell's diagonal, while the trilinear one mixes all eight
    // corners; blue alone differs by about 0.003.
    const auto px = std::vector<Rgb>{{0.3, 0.55, 0.8}};
    const auto tet = applied(adjustmentWith(table, false), px, DataStorage::ChannelF32);
    const auto tri = applied(adjustmentWith(table, true), px, DataStorage::ChannelF32);
    EXPECT_GT(std::fabs(tet[0].r - tri[0].r) + std::fabs(tet[0].g - tri[0].g) + std::fabs(tet[0].b - tri[0].b), 1e-4);
    // At a node both give the node.
    const auto node = std::vector<Rgb>{{0.25, 0.5, 0.75}};
    // 0.25, 0.5 and 0.75 times 4 are exactly 1, 2 and 3, so the fractions are 0 and no
    // neighbouring node has any weight.
    const auto a = applied(adjustmentWith(table, false), node, DataStorage::ChannelF32);
    const auto b = applied(adjustmentWith(table, true), node, DataStorage::ChannelF32);
    EXPECT_NEAR(a[0].r, b[0].r, 1e-6);
    EXPECT_NEAR(a[0].g, b[0].g, 1e-6);
    EXPECT_NEAR(a[0].b, b[0].b, 1e-6);
}

// Checks exact results with no tolerance, because the mapped value does not depend on
// interpolation. It covers halves, values just below a step, and values outside 0..1.
TEST(LutAdjustment, EndsRoundAndClampByType)
{
    // A two-point grid whose red output is a constant: every pixel takes it.
    const struct
    {
        float mapped;
        int type;
        double want;
    } cases[] = {{-0.001f, DataStorage::ChannelU8, 0},   {0.998f, DataStorage::ChannelU8, 254},
                 {1.2f, DataStorage::ChannelU8, 255},     {0.5f, DataStorage::ChannelU8, 128},
                 {0.5f, DataStorage::ChannelU16, 32768}, {1.7f, DataStorage::ChannelF32, 1.0},
                 {-0.3f, DataStorage::ChannelF32, 0.0},  {0.25f, DataStorage::ChannelF32, 0.25}};
    for (const auto& c : cases) {
        auto t = std::make_shared<cLUT_1D3_3D>();
        t->resize3D(2);
        // A stride of 3 sets just the red output of each node, which is why red alone is checked
        // below.
        for (size_t i = 0; i < t->grid.values().size(); i += 3)
            t->grid.values()[i] = c.mapped;
        t->gridActive = true;
        const double top = topOf(c.type);
        const auto out = applied(adjustmentWith(t, false), {{0.2 * top, 0.7 * top, 0}}, c.type);
        EXPECT_EQ(out[0].r, c.want) << c.mapped << " type " << c.type;
    }
}

TEST(LutAdjustment, TransparencyAndUnchangedCases)
{
    const auto table = warpedTable(5);
    const Adjustment_LUT3D a = adjustmentWith(table, false);
    // A uniform plane with channels 2, 3, 4 and 13, the bits set in 0x201C. The colours are 40
    // times the channel number (80, 120, 160) and channel 13 holds the transparency.
    const auto makePlane = [](uint8_t alpha) {
        PixelPlane p(0x201Cu, DataStorage::ChannelU8, ISize(4, 3));
        for (int id : {2, 3, 4}) {
            const uint8_t v = uint8_t(40 * id);
            p.channelRW(DataStorage::ChannelId(id))->fillRect(p.rect(), &v);
        }
        p.channelRW(13)->fillRect(p.rect(), &alpha);
        return p;
    };
    // Reads a single pixel at (1, 1); the planes are filled evenly, so one pixel speaks for the
    // whole.
    const auto sample = [](const PixelPlane& p, int id) {
        uint8_t v = 0;
        DataStorage::getData(*p.channel(DataStorage::ChannelId(id)), IRect(1, 1, 2, 2), &v, 1);
        return int(v);
    };
    PrecalcHolder context;
    // Only transparency to update: nothing changes.
    {
        PixelPlane p = makePlane(77);
        ChannelRegions only;
        // 0x2000 is the bit of channel 13 alone, so no colour channel is asked for and 80 must
        // survive.
        only.add(0x2000u, p.rect());
        a.Apply(p, p, only, 0, nullptr, context);
        EXPECT_EQ(sample(p, 2), 80);
        EXPECT_EQ(sample(p, 13), 77);
    }
    // In place: colours change, transparency stays.
    ChannelRegions all;
    all.add(0x201Cu, IRect(0, 0, 4, 3));
    // The same colours makePlane fills in, scaled to 0..1, so want holds the expected result for
    // the blocks below.
    float in[3] = {80 / 255.0f, 120 / 255.0f, 160 / 255.0f}, want[3];
    tetrahedral(*table, in, want);
    {
        PixelPlane p = makePlane(77);
        a.Apply(p, p, all, 0, nullptr, context);
        EXPECT_EQ(sample(p, 2), int(stored(want[0], DataStorage::ChannelU8)));
        EXPECT_EQ(sample(p, 13), 77);
    }
    // Two planes: the source's transparency is carried over.
    {
        const PixelPlane src = makePlane(200);
        // The target starts with transparency 5, so reading 200 afterwards shows that it came from
        // the source.
        PixelPlane dst = makePlane(5);
        a.Apply(dst, src, all, 0, nullptr, context);
        EXPECT_EQ(sample(dst, 4), int(stored(want[2], DataStorage::ChannelU8)));
        EXPECT_EQ(sample(dst, 13), 200);
    }
    // No table: two planes get the source as it is.
    {
        const PixelPlane src = makePlane(200);
        PixelPlane dst = makePlane(5);
        Adjustment_LUT3D none;
        // The name matches no LUT and no table is set, so there is nothing to look up. The target
        // must still be filled from the source, as its transparency going from 5 to 200 shows.
        none.params.name = QStringLiteral("no such LUT.cube");
        none.Apply(dst, src, all, 0, nullptr, context);
        EXPECT_EQ(sample(dst, 2), 80);
        EXPECT_EQ(sample(dst, 13), 200);
    }
}

// Equality depends on the name, the lookup kind and the pending reload, but not on the table or
// title. Each difference is set back before the next, so one field is tested at a time.
TEST(LutAdjustment, EqualityAndWorkingFormat)
{
    Adjustment_LUT3D a, b;
    a.params.name = b.params.name = QStringLiteral("Warm.cube");
    b.params.table = warpedTable(3); // the table is not compared
    b.params.title = QStringLiteral("other");
    EXPECT_TRUE(a.IsEqual(b));
    b.params.trilinear = true;
    EXPECT_FALSE(a.IsEqual(b));
    b.params.trilinear = false;
    b.params.reloadPending = 1;
    EXPECT_FALSE(a.IsEqual(b));
    EXPECT_FALSE(a.IsValidForColorModel(1));
    EXPECT_TRUE(a.IsValidForColorModel(2));

    // Whatever colour bits come in, 0x1C goes out, and the transparency bit 0x2000 is kept if it
    // was set: 0x21E0 becomes 0x201C. The sample type stays as it was.
    const struct
    {
        uint32_t in, out;
    } formats[] = {{0x1Cu, 0x1Cu}, {0x201Cu, 0x201Cu}, {0x1E0u, 0x1Cu}, {0x21E0u, 0x201Cu}, {0xE00u, 0x1Cu}};
    for (const auto& f : formats) {
        uint32_t ch = f.in;
        int type = DataStorage::ChannelU16;
        DataStorage::ProfilePtr profile;
        a.RequestFormat(ch, type, profile);
        EXPECT_EQ(ch, f.out) << f.in;
        EXPECT_EQ(type, DataStorage::ChannelU16);
    }
}

// Built-in names carry a leading dot, so a built-in and a user file both called Warm.cube can
// stand side by side.
TEST(LutLibrary, FoldersNamesAndPaths)
{
    QTemporaryDir dir;
    const QString builtIn = dir.path() + "/builtin", user = dir.path() + "/user";
    writeFile(builtIn + "/Warm.cube", cubeText(2, 1));
    writeFile(builtIn + "/Film.3DL", QByteArray("0 0 0\n0 0 1023\n0 1023 0\n0 1023 1023\n"
                                                "1023 0 0\n1023 0 1023\n1023 1023 0\n1023 1023 1023\n"));
    // Three nodes here against two in the built-in file, so the grid size after loading tells
    // which of the two was read.
    writeFile(user + "/Warm.cube", cubeText(3, 0.5f));
    writeFile(user + "/notes.txt", "not a LUT");
    // Built after the files are written, because the library takes its list of names from the
    // folders when it is constructed.
    LUTLibrary lib(builtIn, user);
    QStringList names;
    for (const auto& [name, entry] : lib.entries())
        names << name;
    EXPECT_EQ(names, QStringList({".Film.3DL", ".Warm.cube", "Warm.cube"}));
    LutParams p;
    p.name = QStringLiteral(".Warm.cube");
    EXPECT_EQ(lib.filePath(p), builtIn + "/Warm.cube");
    p.name = QStringLiteral("Warm.cube");
    EXPECT_EQ(lib.filePath(p), user + "/Warm.cube");
    // Names with a separator of either kind, or made up of dots alone, give an empty path, so a
    // name cannot lead out of the library's folders.
    for (const char* bad : {"", "../Warm.cube", "a/b.cube", "..", ".", "..\\x.cube", "./"}) {
        p.name = QString::fromLatin1(bad);
        EXPECT_EQ(lib.filePath(p), QString()) << bad;
    }

    LutParams user1, builtin1;
    user1.name = QStringLiteral("Warm.cube");
    builtin1.name = QStringLiteral(".Warm.cube");
    ASSERT_TRUE(lib.load(user1));
    ASSERT_TRUE(lib.load(builtin1));
    EXPECT_EQ(user1.table->grid.geometry().size, 3);
    EXPECT_EQ(builtin1.table->grid.geometry().size, 2);
    LutParams film;
    film.name = QStringLiteral(".Film.3DL");
    EXPECT_TRUE(lib.load(film));
}

TEST(LutLibrary, OneReadSharedAndFailuresKept)
{
    QTemporaryDir dir;
    const QString user = dir.path() + "/user";
    writeFile(user + "/Warm.cube", cubeText(2, 1));
    // A grid of size 2 needs eight rows and this has one, so reading it fails.
    writeFile(user + "/Broken.cube", "LUT_3D_SIZE 2\n0 0 0\n");
    LUTLibrary lib(QString(), user);

    LutParams a, b;
    a.name = b.name = QStringLiteral("Warm.cube");
    ASSERT_TRUE(lib.load(a));
    // The file is gone: the second holder still gets the table read once.
    QFile::remove(user + "/Warm.cube");
    ASSERT_TRUE(lib.load(b));
    EXPECT_EQ(a.table.get(), b.table.get());
    // Params that hold a table keep it.
    const cLUT_1D3_3D* held = a.table.get();
    EXPECT_TRUE(lib.load(a));
    EXPECT_EQ(a.table.get(), held);

    LutParams broken;
    broken.name = QStringLiteral("Broken.cube");
    EXPECT_FALSE(lib.load(broken));
    writeFile(user + "/Broken.cube", cubeText(2, 1));
    // Params that already hold a table keep it, so the table is cleared to make load ask the
    // library again.
    broken.table.reset();
    EXPECT_FALSE(lib.load(broken)) << "a failed entry is not read again until registered again";
    const int before = lib.changeCount();
    // Registering the name again drops the remembered failure, so the repaired file is read on the
    // next load. It counts as one change.
    EXPECT_TRUE(lib.addUserFile(broken.name));
    EXPECT_EQ(lib.changeCount(), before + 1);
    broken.table.reset();
    EXPECT_TRUE(lib.load(broken));

    LutParams unknown;
    unknown.name = QStringLiteral("Nothing.cube");
    EXPECT_FALSE(lib.load(unknown));
    unknown.name.clear();
    EXPECT_FALSE(lib.load(unknown));
}

// A pipe under a library name (put there after the folder was read) is not opened: the read
// would wait for a writer with the library locked.
TEST(LutLibrary, APipeUnderALibraryNameIsNotRead)
{
    QTemporaryDir dir;
    const QString user = dir.path() + "/user";
    ASSERT_TRUE(QDir().mkpath(user));
    // The library is built on an empty folder and the pipes are made and registered afterwards, so
    // the load below is the first time it could open them.
    LUTLibrary lib(QString(), user);
    for (const char* name : {"Pipe.cube", "Pipe.3dl"}) {
        const GuardedPipe pipe(user + '/' + name);
        ASSERT_TRUE(pipe.made()) << name;
        ASSERT_TRUE(lib.addUserFile(QString::fromLatin1(name)));
        LutParams params;
        params.name = QString::fromLatin1(name);
        EXPECT_FALSE(lib.load(params)) << name;
        // A false result from load could also mean that the content was rejected, so the pipe
        // itself is asked whether it was opened.
        EXPECT_FALSE(pipe.opened()) << name;
    }
}

TEST(LutLibrary, RemoveSaveAndAdd)
{
    QTemporaryDir dir;
    const QString builtIn = dir.path() + "/builtin", user = dir.path() + "/user";
    writeFile(builtIn + "/Warm.cube", cubeText(2, 1));
    writeFile(user + "/Warm.cube", cubeText(2, 1));
    writeFile(builtIn + "/Cold.cube", cubeText(2, 1));
    writeFile(user + "/Odd.txt", cubeText(2, 1));
    LUTLibrary lib(builtIn, user);

    EXPECT_FALSE(lib.removeUserFile(QStringLiteral(".Warm.cube")));
    EXPECT_TRUE(QFile::exists(builtIn + "/Warm.cube"));
    EXPECT_FALSE(lib.removeUserFile(QStringLiteral("Missing.cube")));
    int count = lib.changeCount();
    // Removes the file from disk as well as the entry, and raises the change count by one. The
    // refused calls before it leave the built-in file in place.
    EXPECT_TRUE(lib.removeUserFile(QStringLiteral("Warm.cube")));
    EXPECT_FALSE(QFile::exists(user + "/Warm.cube"));
    EXPECT_EQ(lib.changeCount(), count + 1);

    LutParams table;
    table.table = warpedTable(3);
    table.name = QStringLiteral("Warm.cube");
    // The user's own Warm.cube was removed above, so the built-in entry is what blocks the name.
    // Cold.cube below never had a user file and is refused for the same reason.
    EXPECT_FALSE(lib.save(table, true)) << "the built-in .Warm.cube holds the name";
    table.name = QStringLiteral("Cold.cube");
    EXPECT_FALSE(lib.save(table, true));
    table.name = QStringLiteral(".Mine.cube");
    EXPECT_FALSE(lib.save(table, false)) << "built-in names cannot be saved";
    table.name = QStringLiteral("../Mine.cube");
    EXPECT_FALSE(lib.save(table, false));
    // This is where ../Mine.cube would land when resolved from the user folder, so the refusal
    // must also leave nothing on disk.
    EXPECT_FALSE(QFile::exists(dir.path() + "/Mine.cube"));
    LutParams empty;
    empty.name = QStringLiteral("Empty.cube");
    EXPECT_FALSE(lib.save(empty, false));

    table.name = QStringLiteral("Mine.cube");
    ASSERT_TRUE(lib.save(table, true));
    EXPECT_TRUE(QFile::exists(user + "/Mine.cube"));
    LutParams back;
    back.name = table.name;
    ASSERT_TRUE(lib.load(back));
    // Saving does not hand the caller's table to the library: load builds a new one from the file,
    // with the same 3 nodes.
    EXPECT_NE(back.table.get(), table.table.get()) << "the saved file is read back";
    EXPECT_EQ(back.table->grid.geometry().size, 3);

    // A name whose file has another suffix never gets a table.
    LutParams odd;
    odd.name = QStringLiteral("Odd.txt");
    // The content is valid cube text and registering succeeds, so it is the suffix that makes load
    // fail.
    EXPECT_TRUE(lib.addUserFile(odd.name));
    EXPECT_FALSE(lib.load(odd));

    // Tables a document brought: added once, shared.
    LutParams carried;
    carried.name = QStringLiteral("Carried.cube");
    carried.table = warpedTable(2);
    count = lib.changeCount();
    // No Carried.cube exists on disk: the entry lives from the table in the params. The second
    // call finds the name taken, returns false and leaves the change count alone, so the two calls
    // together raise it by one.
    EXPECT_TRUE(lib.addIfAbsent(carried));
    EXPECT_FALSE(lib.addIfAbsent(carried));
    EXPECT_EQ(lib.changeCount(), count + 1);
    LutParams user2;
    user2.name = carried.name;
    ASSERT_TRUE(lib.load(user2));
    EXPECT_EQ(user2.table.get(), carried.table.get());
}
