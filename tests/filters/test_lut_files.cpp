// The 3D LUT table and its .cube files: a table baked by OpenColorIO read and applied equals
// ocioconvert's output; our written files re-read by OpenColorIO give the same map; the grammar's
// cases; every kind of bad file refused with its line.

#include "engine_test_support.h"
#include "lut_test_tables.h"

#include "filters/adjustments/lut/LutApply.h"
#include "filters/adjustments/lut/LutFiles.h"
#include "filters/adjustments/lut/LutTable.h"
#include "foundation/ProgressData.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

using namespace Orvex;
using namespace Orvex::Document;

namespace {

// Both tools have to be on the PATH, because a test that asks here may go on to start either one.
// A test that calls only ociobakelut therefore skips as well when ocioconvert is absent.
bool haveOcio()
{
    return !QStandardPaths::findExecutable(QStringLiteral("ociobakelut")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("ocioconvert")).isEmpty();
}

// Waits up to 30 seconds for the start and 300 seconds for the end, then asks for a normal exit
// with code 0. The && order matters, since the exit status and code mean something only once the
// process has finished. A program that is not found, a timeout, a crash and an error code all come
// back as the same false.
bool run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(QStandardPaths::findExecutable(program), args);
    return p.waitForStarted(30000) && p.waitForFinished(300000) && p.exitStatus() == QProcess::NormalExit &&
           p.exitCode() == 0;
}

// A file that cannot be opened gives an empty array, just like an empty file, so callers compare
// with bytes or a size that is not empty.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Bundles the outcome, the message and the parameters of one read, so that a check can be a single
// expression such as readCube(text).params.title.
struct Read
{
    bool ok = false;
    QString error;
    LutParams params;
};

// The buffer is handed over unopened, so the reader has to open the device itself. Other tests
// here pass a file that is already open, which means the reader must cope with both states.
Read readCube(const QByteArray& text)
{
    QBuffer buffer;
    buffer.setData(text);
    Read r;
    r.params.name = QStringLiteral("test.cube");
    r.ok = readLUTCube(buffer, r.params, &r.error);
    return r;
}

// The check on the write is an EXPECT because an ASSERT cannot be used in a function that returns
// a value. After a failed write the test is marked as failed but goes on with whatever bytes
// reached the buffer.
QByteArray written(const LutParams& p)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(writeLUTCube(buffer, p));
    return buffer.data();
}

using LutTest::curvedGrid;

} // namespace

// ---- The table

TEST(LutTable, IdentityLookupsAndEnds)
{
    // No values are filled in after the two resizes, so the test depends on resize1D and resize3D
    // leaving an identity. The sizes 33 and 17 put most inputs between nodes, where interpolation
    // has to give the input back.
    cLUT_1D3_3D t;
    t.resize1D(33);
    t.resize3D(17);
    t.curvesActive = t.gridActive = true;
    for (bool trilinear : {true, false})
        for (int v = 0; v < 65536; v += 257) {
            // The channels move differently so that the lookups leave the grey diagonal: the
            // second falls while the first rises and the third climbs at a third of the speed. For
            // v = 257 the 16-bit inputs are 257, 65278 and 85. The step of 257 ends exactly on
            // 65535, so both ends are included.
            const float in[3] = {float(v) / 65535, float(65535 - v) / 65535, float(v / 3) / 65535};
            float out[3];
            t.map(in, out, trilinear);
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(out[c] * 65535, in[c] * 65535, 0.02) << v;
        }
    // Ends: 1.5 gives the last curve value and node, -0.2 the first; a curve of one value is that value.
    const float hi[3] = {1.5f, 1.5f, 1.5f}, lo[3] = {-0.2f, -0.2f, -0.2f};
    float out[3];
    t.map(hi, out, false);
    EXPECT_EQ(out[0], 1.0f);
    t.map(lo, out, true);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(cLUT_1D3_3D::curveValue(1, 0.7f, {0.25f}), 0.25f);
    // Three values span two intervals, so 0.75 lands at position 0.75 * 2 = 1.5, halfway between
    // 0.2 and 1, which is 0.6.
    EXPECT_FLOAT_EQ(cLUT_1D3_3D::curveValue(3, 0.75f, {0, 0.2f, 1}), 0.6f);
    // Trilinear and tetrahedral agree at nodes and differ inside a cell of a curved grid.
    const auto curved = curvedGrid(5);
    // With five nodes the spacing is 0.25, so the first point is exactly node (1, 2, 3). The
    // second lies at 1.2, 2.2 and 2.44 in node units, inside a cell, where the two interpolations
    // weigh the corners differently.
    const float node[3] = {0.25f, 0.5f, 0.75f}, inside[3] = {0.3f, 0.55f, 0.61f};
    float a[3], b[3];
    curved->map(node, a, true);
    curved->map(node, b, false);
    EXPECT_EQ(a[1], b[1]);
    curved->map(inside, a, true);
    curved->map(inside, b, false);
    EXPECT_NE(a[1], b[1]);
}

// ---- Against OpenColorIO

TEST(LutFiles, CubeBakedByOpenColorIoAppliesLikeOcioconvert)
{
    if (!haveOcio() || !EngineTest::haveImageMagick())
        GTEST_SKIP() << "OpenColorIO's tools or ImageMagick are not installed (scripts/install-deps)";
    // The directory and all files in it are removed when the test ends, also when an ASSERT leaves
    // early.
    QTemporaryDir dir;
    const QString cube = dir.filePath(QStringLiteral("cdl.cube")), in = dir.filePath(QStringLiteral("in.ppm")),
                  out = dir.filePath(QStringLiteral("out.ppm"));
    ASSERT_TRUE(run(QStringLiteral("ociobakelut"),
                    {"--slope", "1.2", "0.9", "1.1", "--offset", "0.02", "-0.01", "0", "--power", "0.8", "1.1", "1.3",
                     "--sat", "0.7", "--format", "resolve_cube", "--cubesize", "33", cube}));
    // Every 8-bit level on each channel, in a 64 x 64 image.
    QByteArray ppm("P6\n64 64\n255\n");
    for (int i = 0; i < 64 * 64; ++i) {
        // The first two channels repeat after 256 pixels: 7 is odd, so i * 7 + 31 passes through
        // all 256 levels in that run. The i / 16 term in the third moves it on by 16 levels per
        // run, so the 16 runs give 4096 different colours instead of 256 repeated ones.
        ppm.append(char(i % 256));
        ppm.append(char((i * 7 + 31) % 256));
        ppm.append(char((i / 16 + i * 3) % 256));
    }
    QFile f(in);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ppm);
    // Closing flushes the pixels to disk before the other process opens the file.
    f.close();
    ASSERT_TRUE(run(QStringLiteral("ocioconvert"), {"--lut", cube, in, out}));
    const QByteArray result = fileBytes(out);
    // Equal sizes matter beyond completeness: the header offset taken from the input image further
    // down is used to index the result too, so both files need a header of the same length.
    ASSERT_EQ(result.size(), ppm.size());

    QFile lut(cube);
    LutParams p;
    QString error;
    ASSERT_TRUE(readLUTCube(lut, p, &error)) << error.toStdString();
    ASSERT_TRUE(p.table && p.table->gridActive);
    EXPECT_EQ(p.table->grid.geometry().size, 33);
    // The header is "P6\n", "64 64\n" and "255\n", so the match is at byte 9 and the pixels begin
    // at byte 13. The search finds the header's own text first, whatever the pixel bytes hold.
    const int header = ppm.indexOf("255\n") + 4;
    // Channel ids 2, 3 and 4 select bytes 0, 1 and 2 of a pixel, hence the minus 2. The cast to
    // uchar keeps levels above 127 from turning negative where char is signed.
    const auto sample = [&](const QByteArray& bytes, DataStorage::ChannelId id, int x, int y) {
        return double(uchar(bytes[header + (y * 64 + x) * 3 + int(id) - 2]));
    };
    for (bool trilinear : {true, false}) {
        // The plane is built anew for each interpolation because the table is applied in place,
        // and a second pass over mapped pixels would compare the wrong thing. The mask 0x1C has
        // bits 2, 3 and 4 set, the three channels that are compared below.
        DataStorage::PixelPlane plane = EngineTest::planeOf(0x1Cu, DataStorage::ChannelU8, 64, 64,
                                                            [&](DataStorage::ChannelId id, int x, int y) {
                                                                return sample(ppm, id, x, y);
                                                            });
        applyLutTable(plane, plane, RectRegion(plane.rect()), *p.table, trilinear);
        double worst = 0;
        for (int id = 2; id <= 4; ++id) {
            const auto got = EngineTest::samplesOf(plane, DataStorage::ChannelId(id));
            for (int i = 0; i < 64 * 64; ++i)
                worst = std::max(worst, std::fabs(got[size_t(i)] - sample(result, DataStorage::ChannelId(id), i % 64, i / 64)));
        }
        // Both sides round to 8 bits; the interpolations differ by far less than a step.
        EXPECT_LE(worst, 1.0) << (trilinear ? "trilinear" : "tetrahedral");
    }
}

// The other direction: our writer's file is the input, and ociobakelut bakes it again into a file
// that our reader takes back. Title and comment are set so that the outside parser also has to
// accept our header lines.
TEST(LutFiles, WrittenCubeReadsBackInOpenColorIo)
{
    if (!haveOcio())
        GTEST_SKIP() << "OpenColorIO's tools are not installed (scripts/install-deps)";
    QTemporaryDir dir;
    // The new bake uses the same cube size as ours, so its nodes fall on our nodes and the values
    // can be compared one by one without interpolation between them.
    for (int n : {2, 17, 33}) {
        SCOPED_TRACE(n);
        LutParams p;
        p.title = QStringLiteral("Curved");
        p.comments = QStringList{QStringLiteral("made by the test")};
        p.table = curvedGrid(n);
        const QString ours = dir.filePath(QStringLiteral("ours%1.cube").arg(n)),
                      theirs = dir.filePath(QStringLiteral("theirs%1.cube").arg(n));
        ASSERT_TRUE(writeLUTFile(p, ours));
        ASSERT_TRUE(run(QStringLiteral("ociobakelut"), {"--lut", ours, "--format", "resolve_cube", "--cubesize",
                                                        QString::number(n), theirs}));
        QFile back(theirs);
        LutParams q;
        QString error;
        ASSERT_TRUE(readLUTCube(back, q, &error)) << error.toStdString();
        // The sizes are checked before the loop because it indexes both arrays with the same i.
        ASSERT_EQ(q.table->grid.geometry().size, n);
        const auto& a = p.table->grid.values();
        const auto& b = q.table->grid.values();
        ASSERT_EQ(a.size(), b.size());
        double worst = 0;
        for (size_t i = 0; i < a.size(); ++i)
            worst = std::max(worst, double(std::fabs(a[i] - b[i])));
        EXPECT_LE(worst, 1e-4);
    }
}

// ---- The grammar

TEST(LutFiles, CubeGrammar)
{
    // The last row breaks the identity on purpose, with three different numbers, so that its place
    // and its channel order can both be recognised in the table.
    const QByteArray grid2 = "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n0.5 0.25 0.125\n";
    // Red varies fastest in the file: row 1 is node (1, 0, 0), the last row node (1, 1, 1).
    Read r = readCube("# Title: Warm\n#Copyright: me\n# a plain comment\nLUT_3D_SIZE 2\n" + grid2);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.params.title, QStringLiteral("Warm"));
    EXPECT_EQ(r.params.copyright, QStringLiteral("me"));
    EXPECT_EQ(r.params.comments, QStringList{QStringLiteral(" a plain comment")}); // after the "#" as written
    // In memory blue varies fastest, the reverse of the file, so node (r, g, b) starts at (r * 4 +
    // g * 2 + b) * 3. File row 1 goes to node index 4 and its red is v[12]; file row 4 goes to
    // node index 1 and its blue is v[5]. Copying the rows in file order would put 0 in both
    // places.
    const auto& v = r.params.table->grid.values();
    EXPECT_EQ(v[(1 * 4 + 0 * 2 + 0) * 3 + 0], 1.0f); // (r, g, b) = (1, 0, 0)
    EXPECT_EQ(v[(0 * 4 + 0 * 2 + 1) * 3 + 2], 1.0f); // (0, 0, 1)
    EXPECT_EQ(v[7 * 3 + 1], 0.25f);
    // Kind 3 goes with the LUT_1D/3D_INPUT_RANGE style and kind 2 with the TITLE and DOMAIN style.
    // A file that uses neither, like this one, comes out as 3. In enabledParts 1 stands for the
    // curves, 2 for the grid and 3 for both.
    EXPECT_EQ(r.params.table->kind, 3);
    EXPECT_EQ(r.params.table->enabledParts, 2);
    // A ninth row is ignored; CR LF lines read alike.
    EXPECT_TRUE(readCube("LUT_3D_SIZE 2\n" + grid2 + "1 1 1\n").ok);
    QByteArray crlf = "LUT_3D_SIZE 2\n" + grid2;
    crlf.replace("\n", "\r\n");
    Read c = readCube(crlf);
    ASSERT_TRUE(c.ok) << c.error.toStdString();
    EXPECT_EQ(c.params.table->grid.values(), v);
    // Quoted and unquoted titles, domains, ranges.
    Read q = readCube("TITLE \"My LUT\"\nLUT_3D_SIZE 2\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 2 2 2\n" + grid2);
    ASSERT_TRUE(q.ok);
    EXPECT_EQ(q.params.title, QStringLiteral("My LUT"));
    EXPECT_EQ(q.params.table->kind, 2);
    EXPECT_TRUE(q.params.table->gridRangeActive);
    // A range is kept as scale = 1 / (max - min) and offset = -min * scale, applied as x * scale +
    // offset. For 0 to 2 that gives 0.5 and 0, so an input of 2 reaches the last node.
    EXPECT_EQ(q.params.table->gridScale[1], 0.5f);
    EXPECT_EQ(q.params.table->gridOffset[1], 0.0f);
    // Without quotes the title ends at the first blank; the rest of the line is dropped rather
    // than refused.
    EXPECT_EQ(readCube("TITLE My LUT\nLUT_3D_SIZE 2\n" + grid2).params.title, QStringLiteral("My"));
    // An upper end this close to 1 counts as the plain 0 to 1 range, so the range stays inactive.
    Read near = readCube("LUT_1D_SIZE 2\nLUT_1D_INPUT_RANGE 0 1.0000005\n0 0 0\n1 1 1\n");
    ASSERT_TRUE(near.ok);
    EXPECT_FALSE(near.params.table->curveRangeActive);
    // With both sizes given, the curve rows come first: two rows fill the curves and the next
    // eight the grid.
    Read both = readCube("LUT_1D_SIZE 2\nLUT_3D_SIZE 2\n0 0 0\n1 1 1\n" + grid2);
    ASSERT_TRUE(both.ok);
    EXPECT_EQ(both.params.table->enabledParts, 3);
    // The same data under a TITLE keyword is in the domain style, and there only the curves are
    // enabled. The grid rows that follow must still not make the read fail.
    EXPECT_EQ(readCube("TITLE x\nLUT_1D_SIZE 2\nLUT_3D_SIZE 2\n0 0 0\n1 1 1\n" + grid2).params.table->enabledParts, 1);
    // Comments only: read, nothing active.
    Read none = readCube("# nothing here\n");
    ASSERT_TRUE(none.ok);
    EXPECT_FALSE(none.params.table->curvesActive || none.params.table->gridActive);
    // Header keys as the start of longer words; a key with nothing after it is a plain comment.
    EXPECT_EQ(readCube("#Titles: x\n").params.title, QStringLiteral("s: x"));
    EXPECT_EQ(readCube("# Title:\n").params.comments, QStringList{QStringLiteral(" Title:")});
    // The preset block.
    Read preset = readCube("LUT_3D_SIZE 2\n" + grid2 + "\n#Lustrane_Preset3D: Format = JSON, Lines = 2\n#abc#\n#def\n");
    ASSERT_TRUE(preset.ok);
    // The marks at the start and end of each line are taken off and the pieces joined with nothing
    // between them, so "#abc#" and "#def" become abcdef. A closing mark may be left out, as on the
    // second line.
    EXPECT_EQ(preset.params.presetData, QByteArray("abcdef"));
}

// A size of 0 says the file has no such part, as OpenColorIO reads it: the other part is read.
// Read back by OpenColorIO too when it is installed.
TEST(LutFiles, CubeSizeOfZeroMeansNoSuchPart)
{
    const QByteArray grid2 = "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n0.5 0.25 0.125\n";
    const struct
    {
        const char* what;
        QByteArray text;
        int enabledParts;
    } cases[] = {
        {"no curves, a grid", "LUT_1D_SIZE 0\nLUT_3D_SIZE 2\n" + grid2, 2},
        {"a grid, then no curves", "LUT_3D_SIZE 2\nLUT_1D_SIZE 0\n" + grid2, 2},
        {"no grid, curves", "LUT_3D_SIZE 0\nLUT_1D_SIZE 2\n0 0 0\n0.5 0.5 0.5\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Read r = readCube(c.text);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.params.table->enabledParts, c.enabledParts);
        EXPECT_EQ(r.params.table->gridActive, c.enabledParts == 2);
        EXPECT_EQ(r.params.table->curvesActive, c.enabledParts == 1);
        // This is the white corner despite the variable's name. It falls on the last node or the
        // last curve value, and each text has 0.5 there, so one expected result serves all cases.
        // It also shows that a part of size 0 consumed no rows.
        const float mid[3] = {1, 1, 1};
        float out[3];
        r.params.table->map(mid, out, true);
        EXPECT_FLOAT_EQ(out[0], 0.5f);
        // Only the outside check is left out without the tools; the checks above have already run
        // for this case.
        if (!haveOcio())
            continue;
        QTemporaryDir dir;
        const QString in = dir.filePath(QStringLiteral("in.cube")), out2 = dir.filePath(QStringLiteral("out.cube"));
        QFile f(in);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.text);
        f.close();
        EXPECT_TRUE(run(QStringLiteral("ociobakelut"), {"--lut", in, "--format", "resolve_cube", "--cubesize", "2", out2}));
    }
    // Both sizes 0 is no table: refused at the first of them.
    EXPECT_EQ(readCube("# none\nLUT_1D_SIZE 0\nLUT_3D_SIZE 0\n").error, QStringLiteral("Error parsing file, line: 2"));
}

// Bad files: refused with the line where reading stopped (none when the end shows it), and the
// parameters given stay as they were.
TEST(LutFiles, BadCubeFilesAreRefused)
{
    // Here the last row is "1 1 1\n", six bytes long, so cutting six bytes in the "too few rows"
    // case removes exactly one row and leaves seven of eight.
    const QByteArray grid2 = "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
    const struct
    {
        const char* what;
        QByteArray text;
        const char* error;
    } cases[] = {
        {"empty", "", "Error parsing file"},
        {"size 0", "LUT_3D_SIZE 0\n", "Error parsing file, line: 1"},
        {"size 1", "# one\nLUT_3D_SIZE 1\n0 0 0\n", "Error parsing file, line: 2"},
        {"size 257", "LUT_3D_SIZE 257\n", "Error parsing file, line: 1"},
        {"size beyond memory", "LUT_3D_SIZE 2000000000\n", "Error parsing file, line: 1"},
        {"size beyond int", "LUT_3D_SIZE 99999999999\n", "Error parsing file, line: 1"},
        {"1D size 4097", "LUT_1D_SIZE 4097\n", "Error parsing file, line: 1"},
        {"size without value", "LUT_3D_SIZE\n", "Error parsing file, line: 1"},
        {"too few rows", "LUT_3D_SIZE 2\n" + grid2.left(grid2.size() - 6), "Error parsing file"},
        {"NaN", "LUT_3D_SIZE 2\n0 0 0\nnan 0 0\n" + grid2, "Error parsing file, line: 3"},
        {"infinity", "LUT_3D_SIZE 2\n0 0 0\n1e999 0 0\n" + grid2, "Error parsing file, line: 3"},
        {"beyond the float range", "LUT_3D_SIZE 2\n0 0 0\n0 0 -1e39\n" + grid2, "Error parsing file, line: 3"},
        {"range beyond the float range", "LUT_3D_INPUT_RANGE 0 1e39\nLUT_3D_SIZE 2\n" + grid2,
         "Error parsing file, line: 1"},
        {"missing header", grid2, "Error parsing file, line: 1"},
        {"trailing garbage", "LUT_3D_SIZE 2\n" + grid2 + "garbage\n", "Error parsing file, line: 10"},
        {"two numbers", "LUT_3D_SIZE 2\n0 0\n", "Error parsing file, line: 2"},
        {"keyword after data", "LUT_3D_SIZE 2\n0 0 0\nLUT_3D_SIZE 2\n", "Error parsing file, line: 3"},
        {"domain of no width", "LUT_3D_SIZE 2\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 0 1 1\n" + grid2, "Error parsing file"},
        {"byte-order mark before a comment", "\xEF\xBB\xBF# made by hand\nLUT_3D_SIZE 2\n" + grid2,
         "Error parsing file, line: 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QBuffer buffer;
        buffer.setData(c.text);
        LutParams p;
        // A title set beforehand shows whether the reader changes the caller's parameters before
        // it knows that the whole file is good.
        p.title = QStringLiteral("kept");
        QString error;
        EXPECT_FALSE(readLUTCube(buffer, p, &error));
        EXPECT_EQ(error, QString::fromLatin1(c.error));
        EXPECT_EQ(p.title, QStringLiteral("kept"));
        EXPECT_FALSE(p.table);
    }
}

// ---- Writing

TEST(LutFiles, CubeLayoutAndRoundTrip)
{
    LutParams p;
    p.title = QStringLiteral("  Warm   look ");
    p.comments = QStringList{QString(600, QLatin1Char('x'))};
    p.createdBy = QStringLiteral("test");
    p.presetData = QByteArray(161, 'j');
    p.table = curvedGrid(3);
    p.table->gridRangeActive = true;
    p.table->gridScale = {0.5f, 0.5f, 0.5f};
    p.table->grid.values()[0] = 1.2f;
    p.table->grid.values()[1] = -0.1f;
    const QList<QByteArray> lines = written(p).split('\n');
    // Guards the fixed indexes below, which would run past the end of the list if the writer gave
    // a short file.
    ASSERT_GT(lines.size(), 40);
    EXPECT_EQ(lines[0], QByteArray("#Title: Warm look"));
    // A comment line holds 249 bytes after the mark, so 600 characters become 249 + 249 + 102.
    EXPECT_EQ(lines[1], "#" + QByteArray(249, 'x'));
    EXPECT_EQ(lines[2], "#" + QByteArray(249, 'x'));
    EXPECT_EQ(lines[3], "#" + QByteArray(102, 'x'));
    EXPECT_EQ(lines[4], QByteArray("#Created by: test"));
    EXPECT_EQ(lines[5], QByteArray());
    EXPECT_EQ(lines[6], QByteArray("LUT_3D_SIZE 3"));
    EXPECT_EQ(lines[7], QByteArray("LUT_3D_INPUT_RANGE 0 2"));
    // The writer turns the scale back into a range: 0.5 with an offset of 0 is written as 0 to 1 /
    // 0.5 = 2.
    EXPECT_EQ(lines[9], QByteArray("#3D data section"));
    // Values outside 0 to 1 are kept in a .cube file, whereas the .3dl layout test expects the
    // same two numbers clamped.
    EXPECT_TRUE(lines[10].startsWith("1.200000 -0.100000 ")) << lines[10].toStdString();
    EXPECT_TRUE(lines.contains(QByteArray("#Lustrane_Preset3D: Format = JSON, Lines = 3")));
    // Preset data goes 80 bytes to a line, so 161 bytes need three lines and the last holds a
    // single j. The file ends with a line break, which makes the final list entry empty and puts
    // the last text at size - 2.
    EXPECT_EQ(lines[lines.size() - 2], QByteArray("#j#"));

    // What we write reads back to the same table, texts and preset data.
    Read back = readCube(written(p));
    ASSERT_TRUE(back.ok) << back.error.toStdString();
    EXPECT_EQ(back.params.title, QStringLiteral("Warm look"));
    EXPECT_EQ(back.params.presetData, p.presetData);
    EXPECT_TRUE(back.params.table->gridRangeActive);
    EXPECT_FLOAT_EQ(back.params.table->gridScale[2], 0.5f);
    const auto& a = p.table->grid.values();
    const auto& b = back.params.table->grid.values();
    ASSERT_EQ(a.size(), b.size());
    // Half a unit of the sixth decimal is the most that rounding in the text can change a value.
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR(a[i], b[i], 5e-7) << i;

    // Domain style writes the title keyword and DOMAIN lines; both parts in that style are refused.
    p.table->kind = 2;
    const QByteArray domain = written(p);
    EXPECT_TRUE(domain.contains("TITLE \"Warm look\"\n"));
    EXPECT_TRUE(domain.contains("DOMAIN_MIN 0 0 0\nDOMAIN_MAX 2 2 2\n"));
    // Refusing both parts here matches the reader, which enables only the curves when it meets
    // both in the domain style; a written grid would be lost on reading back.
    p.table->resize1D(16);
    p.table->curvesActive = true;
    p.table->enabledParts = 3;
    QBuffer refused;
    refused.open(QIODevice::WriteOnly);
    EXPECT_FALSE(writeLUTCube(refused, p));
}

// The target holds known text before the write is tried, so truncating it early or writing a part
// of the new file would show as a difference from "old\n".
TEST(LutFiles, AFailedWriteLeavesTheTarget)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kept.cube"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old\n");
    f.close();
    LutParams empty;
    empty.table = std::make_shared<cLUT_1D3_3D>(); // nothing to write
    EXPECT_FALSE(writeLUTFile(empty, path));
    EXPECT_EQ(fileBytes(path), QByteArray("old\n"));
    EXPECT_FALSE(writeLUTFile(empty, dir.filePath(QStringLiteral("other.txt"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("other.txt"))));
}

// Saving goes through a temporary beside the target: a read-only target keeps its bytes, a good
// save leaves nothing but the file, names with odd characters are written as given.
TEST(LutFiles, SavingReplacesOnlyWritableTargetsAndLeavesNoTemporary)
{
    LutParams p;
    p.table = curvedGrid(2);
    // The mode matters only for a target that exists beforehand; the other cases leave it empty
    // and it is never applied.
    const struct
    {
        const char* name;
        const char* file;
        bool existing;
        QFile::Permissions mode;
        bool saved;
    } cases[] = {
        {"new file", "new.cube", false, {}, true},
        {"writable target", "old.3dl", true, QFile::ReadOwner | QFile::WriteOwner, true},
        {"read-only target", "locked.cube", true, QFile::ReadOwner | QFile::ReadGroup, false},
        {"odd characters", "w\xc3\xa4rm #1 (copy);.CUBE", false, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case keeps the listing below free of files from the case
        // before.
        QTemporaryDir dir;
        const QString path = dir.filePath(QString::fromUtf8(c.file));
        if (c.existing) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("old\n");
            f.close();
            // The permissions come last, since the old text could not be written into a file that
            // is already read-only.
            ASSERT_TRUE(QFile::setPermissions(path, c.mode));
        }
        EXPECT_EQ(writeLUTFile(p, path), c.saved);
        // Hidden files are listed too, because a temporary left behind could have a name that
        // begins with a dot. The refused case also expects exactly one entry, the old file.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  c.saved || c.existing ? QStringList{QFileInfo(path).fileName()} : QStringList{});
        // On Unix-like systems a rename can replace a read-only file, because that right belongs
        // to the folder. A writer that goes through a temporary therefore has to look at the
        // target's own permissions to pass this case.
        if (!c.saved) {
            EXPECT_EQ(fileBytes(path), QByteArray("old\n"));
            continue;
        }
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
        LutParams back;
        // The comparison ignores case because one of the names ends in .CUBE, which the writer is
        // expected to treat as .cube.
        const bool cube = path.endsWith(QLatin1String(".cube"), Qt::CaseInsensitive);
        ASSERT_TRUE(cube ? readLUTCube(f, back) : readLUT3dl(f, back));
        EXPECT_TRUE(back.table->gridActive);
    }
}

// The range a .cube file states is the one the table applies: numbers an inactive range carries
// are not written, and a range that no file can hold fails the write instead of giving a file the
// reader refuses. Checked by applying the table and its read-back copy to the same colours.
TEST(LutFiles, CubeRangesAreWrittenAsTheTableAppliesThem)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The scale is 1 / width, so an active scale of 0 has no range that could be written, while
    // the same number in an inactive range has no effect and must not stop the save. In the last
    // two cases the width is 1 / 8388608 = 2^-23 and the lower end is 4194304 / 8388608 = 0.5.
    const struct
    {
        const char* name;
        int kind;
        bool active;
        float scale, offset;
        bool writes;
    } cases[] = {
        {"active 0..2, input-range style", 3, true, 0.5f, 0, true},
        {"active 0..2, domain style", 2, true, 0.5f, 0, true},
        {"inactive with a scale of 2", 3, false, 2, 0, true},
        {"inactive with a scale of 0", 2, false, 0, 0.25f, true},
        {"active with a scale of 0", 3, true, 0, 0.25f, false},
        {"active with a scale of 0, domain style", 2, true, 0, 0, false},
        {"active with a NaN offset", 2, true, 1, nan, false},
        // 0.5 .. 0.5 + 2^-23: six digits would write both ends as 0.5, a range the reader refuses
        {"active, narrower than six digits, input-range style", 3, true, 8388608.0f, -4194304.0f, true},
        {"active, narrower than six digits, domain style", 2, true, 8388608.0f, -4194304.0f, true},
    };
    // The last colour has a channel at exactly 0.5, the lower end of the narrow range: 0.5 *
    // 8388608 - 4194304 = 0, the first node. Its 0.8 and 0.1 fall far outside on either side and
    // take the end nodes.
    const float colours[][3] = {{0, 0, 0}, {0.3f, 0.6f, 0.9f}, {1, 1, 1}, {0.8f, 0.1f, 0.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LutParams p;
        p.table = curvedGrid(3);
        p.table->kind = c.kind;
        p.table->gridRangeActive = c.active;
        p.table->gridScale = {c.scale, c.scale, c.scale};
        p.table->gridOffset = {c.offset, c.offset, c.offset};
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        ASSERT_EQ(writeLUTCube(buffer, p), c.writes);
        if (!c.writes)
            continue;
        const QByteArray text = buffer.data();
        // Both styles are recognised by a word of their range lines. The check works in both
        // directions: an active range must be stated, and an inactive one must leave no trace in
        // the text.
        EXPECT_EQ(c.active, text.contains("RANGE") || text.contains("DOMAIN")) << text.left(200).toStdString();
        Read back = readCube(text);
        ASSERT_TRUE(back.ok) << back.error.toStdString();
        // The mapped colours are compared rather than the scale and offset fields, because the
        // numbers of an inactive range are not written and so need not come back equal.
        for (const auto& in : colours) {
            float want[3], got[3];
            p.table->map(in, want, true);
            back.params.table->map(in, got, true);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(got[k], want[k], 1e-5f) << in[0] << " " << in[1] << " " << in[2];
        }
    }
}

// Stored back as the sample types store: 8-bit halves away from zero and clamped, floats clamped.
TEST(LutFiles, AppliedValuesAreStoredByType)
{
    // The stored integers follow from the full scale of each type: 0.998 * 255 = 254.49 gives 254,
    // and 0.5 * 65535 = 32767.5 goes up to 32768. The float types keep 0.25 as it is and are
    // limited to 0 and 1 at the ends.
    const struct
    {
        float mapped;
        int type;
        double stored;
    } cases[] = {{-0.001f, DataStorage::ChannelU8, 0},     {0.998f, DataStorage::ChannelU8, 254},
                 {1.2f, DataStorage::ChannelU8, 255},       {0.5f, DataStorage::ChannelU16, 32768},
                 {1.7f, DataStorage::ChannelF32, 1.0},      {-3.0f, DataStorage::ChannelF32, 0.0},
                 {0.25f, DataStorage::ChannelF64, 0.25},    {1.7f, DataStorage::ChannelF64, 1.0},
                 {-3.0f, DataStorage::ChannelF64, 0.0}};
    for (const auto& c : cases) {
        cLUT_1D3_3D t;
        t.enabledParts = 1;
        t.resize1D(2);
        // A curve of two equal values is constant, so each pixel maps to the chosen number
        // whatever it held. That lets one expected value stand for the whole plane.
        for (auto& curve : t.curves)
            curve = {c.mapped, c.mapped};
        t.curvesActive = true;
        DataStorage::PixelPlane plane = EngineTest::planeOf(0x1Cu | (1u << 13), c.type, 70, 3,
                                                            [](DataStorage::ChannelId, int x, int) { return x % 2; });
        // Taken before the table is applied, because source and destination are the same plane and
        // the old transparency could not be read afterwards.
        const auto alpha = EngineTest::samplesOf(plane, DataStorage::ChannelId(13));
        applyLutTable(plane, plane, RectRegion(plane.rect()), t, false);
        for (int id = 2; id <= 4; ++id)
            EXPECT_EQ(EngineTest::samplesOf(plane, DataStorage::ChannelId(id)),
                      std::vector<double>(70 * 3, c.stored))
                << c.mapped << " type " << c.type;
        EXPECT_EQ(EngineTest::samplesOf(plane, DataStorage::ChannelId(13)), alpha);
    }
}

// The editor's preview: a table with curves maps red, green and blue and copies transparency; no
// table (or an inactive one) copies the source; a cancelled record reports false.
TEST(LutFiles, PreviewAppliesCopiesAndReportsCancel)
{
    auto half = std::make_shared<cLUT_1D3_3D>();
    half->enabledParts = 1;
    half->resize1D(2);
    for (auto& curve : half->curves)
        curve = {0.5f, 0.5f};
    half->curvesActive = true;
    // Nothing is resized or switched on here, so this table has no active part and must behave
    // like no table at all.
    auto idle = std::make_shared<cLUT_1D3_3D>();
    const unsigned mask = 0x1Cu | (1u << 13);
    // Adding the channel id makes the channels differ, so a copy that mixes them up is noticed.
    // The largest value is 3 * 69 + 13 = 220, which still fits 8 bits.
    const DataStorage::PixelPlane source = EngineTest::planeOf(
        mask, DataStorage::ChannelU8, 70, 3, [](DataStorage::ChannelId id, int x, int) { return 3 * x + int(id); });
    const RectRegion region(IRect(0, 0, 70, 3));
    const std::shared_ptr<const cLUT_1D3_3D> tables[] = {half, idle, nullptr};
    for (const auto& table : tables) {
        // Filling the destination with 7 makes samples that the preview did not write stand out
        // from both the mapped and the copied result.
        DataStorage::PixelPlane destination = EngineTest::planeOf(mask, DataStorage::ChannelU8, 70, 3,
                                                                  [](DataStorage::ChannelId, int, int) { return 7; });
        EXPECT_TRUE(applyLUTPreview(table, false, source, destination, region));
        // The constant curve of 0.5 gives 0.5 * 255 = 127.5, stored as 128.
        for (int id = 2; id <= 4; ++id)
            EXPECT_EQ(EngineTest::samplesOf(destination, DataStorage::ChannelId(id)),
                      table == half ? std::vector<double>(70 * 3, 128) : EngineTest::samplesOf(source, DataStorage::ChannelId(id)))
                << id;
        EXPECT_EQ(EngineTest::samplesOf(destination, DataStorage::ChannelId(13)),
                  EngineTest::samplesOf(source, DataStorage::ChannelId(13)));
    }
    DataStorage::ProgressData cancelled;
    cancelled.Cancel();
    DataStorage::PixelPlane destination = source;
    EXPECT_FALSE(applyLUTPreview(half, false, source, destination, region, &cancelled));
    // An empty region leaves no work that could be cut short, so the call reports success even
    // though the progress is already cancelled.
    EXPECT_TRUE(applyLUTPreview(half, false, source, destination, RectRegion(), &cancelled));
}

// ---- .3dl

namespace {

// Like readCube, this passes an unopened buffer and leaves the opening to the reader.
Read read3dl(const QByteArray& text)
{
    QBuffer buffer;
    buffer.setData(text);
    Read r;
    r.ok = readLUT3dl(buffer, r.params, &r.error);
    return r;
}

QByteArray written3dl(const LutParams& p)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(writeLUT3dl(buffer, p));
    return buffer.data();
}

// n^3 rows of three values of the given top, blue fastest: node (r, g, b) -> (r, g, b) scaled.
QByteArray identityRows(int n, int top, int rows = -1)
{
    // The divisions are whole-number ones and cut off the fraction: with n = 17 and a top of 4095,
    // node 1 is 4095 / 16 = 255. The last node still reaches the top exactly. n must be at least
    // 2, or n - 1 would be zero. A negative row count means all rows; otherwise the text stops
    // after that many.
    QByteArray out;
    int k = 0;
    for (int r = 0; r < n; ++r)
        for (int g = 0; g < n; ++g)
            for (int b = 0; b < n; ++b, ++k)
                if (rows < 0 || k < rows)
                    out += QByteArray::number(r * top / (n - 1)) + ' ' + QByteArray::number(g * top / (n - 1)) + ' ' +
                           QByteArray::number(b * top / (n - 1)) + '\n';
    return out;
}

} // namespace

// The same colour transform is baked into both formats, and the .cube table serves as the
// reference for the .3dl reader.
TEST(LutFiles, ThreeDlBakedByOpenColorIoMatchesItsCube)
{
    if (!haveOcio())
        GTEST_SKIP() << "OpenColorIO's tools are not installed (scripts/install-deps)";
    QTemporaryDir dir;
    const QStringList cdl = {"--slope", "1.1", "0.95", "1.05", "--power", "0.9", "1.2", "1.1", "--sat", "0.8"};
    const QString cube = dir.filePath(QStringLiteral("cdl.cube")), dl = dir.filePath(QStringLiteral("cdl.3dl"));
    ASSERT_TRUE(run(QStringLiteral("ociobakelut"), cdl + QStringList{"--format", "resolve_cube", "--cubesize", "17", cube}));
    ASSERT_TRUE(run(QStringLiteral("ociobakelut"), cdl + QStringList{"--format", "flame", "--cubesize", "17", dl}));
    QFile a(cube), b(dl);
    LutParams pc, pd;
    QString error;
    ASSERT_TRUE(readLUTCube(a, pc, &error)) << error.toStdString();
    ASSERT_TRUE(readLUT3dl(b, pd, &error)) << error.toStdString();
    ASSERT_EQ(pd.table->grid.geometry().size, 17);
    EXPECT_FALSE(pd.table->curvesActive) << "an evenly spaced shaper row";
    const auto& x = pc.table->grid.values();
    const auto& y = pd.table->grid.values();
    ASSERT_EQ(x.size(), y.size());
    // A .3dl file holds whole numbers from 0 up, so the reference values are limited to 0 to 1
    // before comparing. The tolerance is half a 12-bit step, plus a little for the decimals of the
    // .cube text.
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(y[i], std::min(1.0f, std::max(0.0f, x[i])), 0.5 / 4095 + 1e-6) << i;
}

// The result is read back as a .cube file, so our .3dl writer is tested without relying on our
// .3dl reader.
TEST(LutFiles, Written3dlReadsBackInOpenColorIo)
{
    if (!haveOcio())
        GTEST_SKIP() << "OpenColorIO's tools are not installed (scripts/install-deps)";
    QTemporaryDir dir;
    for (int n : {2, 17, 33}) {
        SCOPED_TRACE(n);
        LutParams p;
        p.table = curvedGrid(n);
        const QString ours = dir.filePath(QStringLiteral("ours%1.3dl").arg(n)),
                      theirs = dir.filePath(QStringLiteral("theirs%1.cube").arg(n));
        ASSERT_TRUE(writeLUTFile(p, ours));
        ASSERT_TRUE(run(QStringLiteral("ociobakelut"), {"--lut", ours, "--format", "resolve_cube", "--cubesize",
                                                        QString::number(n), theirs}));
        QFile back(theirs);
        LutParams q;
        QString error;
        ASSERT_TRUE(readLUTCube(back, q, &error)) << error.toStdString();
        const auto& a = p.table->grid.values();
        const auto& b = q.table->grid.values();
        ASSERT_EQ(a.size(), b.size());
        double worst = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            // The file holds 12-bit integers: the map as written.
            const double stored = std::floor(std::min(1.0f, std::max(0.0f, a[i])) * 4095 + 0.5) / 4095;
            // The reference is rounded as in the file because half a 12-bit step, about 1.2e-4, is
            // more than the tolerance below. For example 0.25 * 4095 = 1023.75 is stored as 1024,
            // which reads as 0.25006.
            worst = std::max(worst, std::fabs(stored - b[i]));
        }
        EXPECT_LE(worst, 1e-4);
    }
}

TEST(LutFiles, ThreeDlGrammarAndRefusals)
{
    // Builds 0 64 128 up to 960 and then 1023, since 1024 does not fit 10 bits. The last step is
    // one short of the others, yet the row must still count as evenly spaced and leave the curves
    // inactive.
    QByteArray shaper;
    for (int i = 0; i < 17; ++i)
        shaper += QByteArray::number(i * 64 - (i == 16 ? 1 : 0)) + (i < 16 ? " " : "\n");
    Read r = read3dl("# Warm look\n3DMESH\nMesh 4 12\n" + shaper + identityRows(17, 4095));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.params.title, QStringLiteral("Warm look")); // the first line's comment
    EXPECT_EQ(r.params.table->grid.geometry().size, 17);
    EXPECT_FALSE(r.params.table->curvesActive);
    EXPECT_TRUE(r.params.table->gridActive);
    // 4095 / 16 is a whole-number division on purpose, giving the 255 that identityRows wrote.
    // Blue varies fastest both in this file and in memory, so node (1, 0, 0) comes after 17 * 17
    // others.
    EXPECT_EQ(r.params.table->grid.values()[(1 * 17 * 17) * 3], 4095 / 16 / 4095.0f); // node (1, 0, 0)
    // The title comes only from a comment on the very first line; a blank line ahead of it is
    // enough to leave the title empty.
    EXPECT_EQ(read3dl("\n# Warm look\n" + identityRows(2, 4095)).params.title, QString());
    // A shaper row away from even spacing makes the curves active, alike on all three.
    Read bent = read3dl("0 100 900 1023\n" + identityRows(2, 1023));
    ASSERT_TRUE(bent.ok);
    EXPECT_TRUE(bent.params.table->curvesActive);
    // The row's largest value, 1023, sets the scale, so the second value is 100 / 1023. Channel 2
    // is checked because the single row has to reach the other curves as well.
    EXPECT_EQ(bent.params.table->curves[2][1], 100 / 1023.0f);
    // Bit depth by the largest value: 10000 is 16-bit, never 14.
    Read deep = read3dl(identityRows(2, 10000));
    ASSERT_TRUE(deep.ok);
    EXPECT_EQ(deep.params.table->grid.values().back(), 10000 / 65535.0f);
    // A depth accepts maxima up to just below twice its number of levels: 511 is 2 * 256 - 1 and
    // still 8 bits, while 512 is already 10. In the same way 8191 is the last for 12 bits. The -1
    // pair is the answer for no maximum at all.
    for (const auto& [m, d] : {std::pair<int, int>{511, 8}, {512, 10}, {2047, 10}, {8191, 12}, {8192, 16}, {-1, -1}})
        EXPECT_EQ(bitDepthForMaximum(m), d) << m;

    // The incomplete cube has 4912 rows, one fewer than 17 * 17 * 17. That fault and the maxima
    // that are too small, 100 and 127, depend on all of the data, so they carry no line number; a
    // malformed row is named at once.
    const struct
    {
        const char* what;
        QByteArray text;
        const char* error;
    } bad[] = {
        {"empty", "", "Error parsing file"},
        {"not a cube", identityRows(17, 4095, 4912), "Error parsing file"},
        {"decimal fractions", "0.0 0.5 1.0\n", "Error parsing file, line: 1"},
        {"one number", "# x\n12\n", "Error parsing file, line: 2"},
        {"two shaper rows", shaper + shaper, "Error parsing file, line: 2"},
        {"shaper too small", "0 10 20 100\n" + identityRows(2, 4095), "Error parsing file"},
        {"grid too small", identityRows(2, 127), "Error parsing file"},
        {"comments only", "# nothing\n", "Error parsing file"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.what);
        QBuffer buffer;
        buffer.setData(c.text);
        LutParams p;
        QString error;
        EXPECT_FALSE(readLUT3dl(buffer, p, &error));
        EXPECT_EQ(error, QString::fromLatin1(c.error));
        EXPECT_FALSE(p.table);
    }
}

TEST(LutFiles, ThreeDlLayout)
{
    LutParams p;
    p.table = curvedGrid(17);
    QList<QByteArray> lines = written3dl(p).split('\n');
    // The values are i * 1023 / 16, rounded: the eighth step is 511.5 and becomes 512, the ninth
    // is 575.4 and becomes 575. A 17-node grid gets 17 of them.
    EXPECT_EQ(lines[0], QByteArray("0 64 128 192 256 320 384 448 512 575 639 703 767 831 895 959 1023"));
    EXPECT_EQ(lines[1], QByteArray());
    // The shaper and a blank line, then 17 * 17 * 17 = 4913 rows, then the empty piece after the
    // final line break.
    EXPECT_EQ(lines.size(), 2 + 4913 + 1);
    p.table = curvedGrid(3);
    p.table->grid.values()[0] = 1.2f;
    p.table->grid.values()[1] = -0.1f;
    lines = written3dl(p).split('\n');
    // A grid of three nodes gets a shaper of five values, not three. A line of three numbers is
    // what a grid row looks like, so the shaper has to differ in length.
    EXPECT_EQ(lines[0], QByteArray("0 256 512 767 1023"));
    EXPECT_TRUE(lines[2].startsWith("4095 0 ")) << lines[2].toStdString();
    // Curves only: the shaper, then the corners of an identity grid of two points.
    LutParams curves;
    // Only the first curve is bent. The format has one shaper row for all channels, and the check
    // at entry 512 shows that it is taken from this curve.
    curves.table = std::make_shared<cLUT_1D3_3D>();
    curves.table->enabledParts = 1;
    curves.table->resize1D(1024);
    for (float& v : curves.table->curves[0])
        v = v * v;
    curves.table->curvesActive = true;
    curves.title = QStringLiteral("Square");
    lines = written3dl(curves).split('\n');
    EXPECT_EQ(lines[0], QByteArray("#Title: Square"));
    EXPECT_EQ(lines[1], QByteArray());
    EXPECT_EQ(lines[2].split(' ').size(), 1024);
    // Entry 512 is 512 * 512 / 1023 = 256.25, which rounds to 256; an identity would have 512
    // there.
    EXPECT_EQ(lines[2].split(' ')[512], QByteArray::number(int(1023 * (512 / 1023.0f) * (512 / 1023.0f) + 0.5f)));
    EXPECT_EQ(lines[4], QByteArray("0 0 0"));
    EXPECT_EQ(lines[5], QByteArray("0 0 4095"));
    EXPECT_EQ(lines[11], QByteArray("4095 4095 4095"));
    Read back = read3dl(written3dl(curves));
    ASSERT_TRUE(back.ok) << back.error.toStdString();
    EXPECT_TRUE(back.params.table->curvesActive);
    // The written table had curves only, but the file carries the identity grid as real rows, so
    // the grid is active after reading.
    EXPECT_TRUE(back.params.table->gridActive);
    EXPECT_EQ(back.params.title, QStringLiteral("Square"));
}

// Header texts too long for one line once written as UTF-8 (a Latin-1 title read as UTF-8 grows
// threefold) are cut on a character boundary, so that what either writer writes reads back.
TEST(LutFiles, LongHeaderTextsStillReadBack)
{
    // The fuzz finding: a .cube title of Latin-1 bytes, read, written, read again; uncut, the
    // written line would break where its end " 0 0 0" begins and that read as a grid row.
    const QByteArray latin1Title = "# Title: xx" + QByteArray(679, '\xe9') + " 0 0 0\nLUT_3D_SIZE 2\n";
    // Red comes from the lowest bit of i and blue from the highest, which is the .cube order with
    // red fastest.
    QByteArray rows;
    for (int i = 0; i < 8; ++i)
        rows += QByteArray::number(i & 1) + ' ' + QByteArray::number((i >> 1) & 1) + ' ' + QByteArray::number(i >> 2) + '\n';
    const Read found = readCube(latin1Title + rows);
    ASSERT_TRUE(found.ok) << found.error.toStdString();
    // Each Latin-1 byte that is not valid UTF-8 counts as one character, so the title has 2 + 679
    // + 6 of them. Written again at three bytes each, "#Title: xx" and the 679 characters take 10
    // + 2037 = 2047 bytes, and the digits at the end would start right after that.
    EXPECT_EQ(found.params.title.size(), 2 + 679 + 6);
    const Read again = readCube(written(found.params));
    ASSERT_TRUE(again.ok) << again.error.toStdString();
    EXPECT_TRUE(found.params.title.startsWith(again.params.title));
    // Being a prefix alone would also hold for an empty title; the length shows that the cut keeps
    // nearly all that fits.
    EXPECT_GT(again.params.title.size(), 600);

    // 7000 characters make 21000 bytes, which is over the line limit of both formats, so the text
    // has to be cut in every combination below.
    const QString wide(7000, QChar(0x20AC)); // three bytes each
    const struct
    {
        const char* name;
        // A pointer to the member lets the same checks set and read back each of the three texts.
        QString LutParams::*field;
    } fields[] = {{"title", &LutParams::title}, {"copyright", &LutParams::copyright}, {"creator", &LutParams::createdBy}};
    for (const auto& f : fields) {
        for (const int kind : {2, 3, 0}) { // .cube in both flavours, then .3dl
            SCOPED_TRACE(std::string(f.name) + " kind " + std::to_string(kind));
            LutParams p;
            p.table = curvedGrid(3);
            // Kind 0 is only this loop's mark for the .3dl format; the table itself gets an
            // ordinary kind.
            p.table->kind = kind == 0 ? 3 : kind;
            p.*(f.field) = wide;
            const QByteArray file = kind == 0 ? written3dl(p) : written(p);
            // The longest line each format may have, without its line break. The loop checks all
            // lines, as one that is too long would be split on reading and its tail taken for
            // data.
            const int limit = kind == 0 ? 20479 : 2047;
            for (const QByteArray& line : file.split('\n'))
                ASSERT_LE(line.size(), limit);
            const Read back = kind == 0 ? read3dl(file) : readCube(file);
            ASSERT_TRUE(back.ok) << back.error.toStdString();
            const QString text = back.params.*(f.field);
            EXPECT_TRUE(wide.startsWith(text));
            // At three bytes a character the limits leave room for 682 and 6826 characters. The 20
            // taken off allows for the key in front of the text, such as "#Created by: ".
            EXPECT_GT(text.size(), limit / 3 - 20);
        }
    }
    // A comment without blanks is cut between characters, never inside one.
    LutParams p;
    p.table = curvedGrid(3);
    p.comments = QStringList{QString(200, QChar(0x20AC))};
    const Read back = readCube(written(p));
    ASSERT_TRUE(back.ok);
    // The comment's 600 bytes do not fit one line of 249, so it comes back as several entries.
    // Joined with nothing between them they must equal the original, which shows that no character
    // was lost, split or added at the cuts.
    EXPECT_EQ(back.params.comments.join(QString()), p.comments.front());
}
