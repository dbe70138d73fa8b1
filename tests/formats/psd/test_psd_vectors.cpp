// Vector data in PSD files we write: the document's paths (image resources), layers' vector
// masks, shape layers' outline, fill and stroke, and the selected layers, read back by psd-tools
// and by our reader; the selection a file names, as our reader applies it.
#include "formats/format_env.h"
#include "formats/format_test_support.h"
#include "formats/psd/psd_oracle_lines.h"
#include "formats/psd/psd_save_helper.h"

#include "document/compositing/LayerCombiner.h"
#include "document/data/DocumentData.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"
#include "document/layers/ShapesLayer.h"
#include "document/layers/XFormParams.h"
#include "document/workspace/DocumentCompositor.h"
#include "formats/psd/FileFormatPSD.h"
#include "formats/psd/FileSaveOptionsPSD.h"
#include "formats/psd/detail/PsdFileStruct.h"
#include "formats/psd/detail/PsdPathReader.h"
#include "formats/psd/detail/PsdPathWriter.h"
#include "storage/ChannelId.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <gtest/gtest.h>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

// This initialiser runs Install while static objects are set up, before main starts the tests. The
// tests below work without naming the pointer; the call itself is what counts.
formattest::Environment* const g_env = formattest::Environment::Install();

// Per file: "PATH <resource id> <name> | <subpaths>" for the path resources and
// "VMSK <layer> <not linked><disabled> | <subpaths>" for every vector mask; a subpath is "C" or
// "O" (closed, open) and its anchors as x,y fractions of the document.
const char* const kPathsOracle = R"(
import sys
from psd_tools import PSDImage
from psd_tools.psd.vector import Path, Subpath
def subpaths(items):
    out = []
    for sp in items:
        if isinstance(sp, Subpath):
            knots = list(sp)
            # A closing knot on the first anchor is no point of the outline.
            if sp.is_closed() and len(knots) > 1 and all(abs(a - b) < 1e-6 for a, b in zip(knots[0].anchor, knots[-1].anchor)):
                knots.pop()
            out.append(('C' if sp.is_closed() else 'O') + ' ' + ' '.join('%.6f,%.6f' % (k.anchor[1], k.anchor[0]) for k in knots))
    return ' / '.join(out)
for path in sys.argv[1:]:
    try:
        psd = PSDImage.open(path)
        lines = []
        for k, r in psd.image_resources.items():
            kv = int(k.value if hasattr(k, 'value') else k)
            if kv == 1025 or 2000 <= kv <= 2997:
                lines.append('PATH %d %s | %s' % (kv, r.name, subpaths(Path.frombytes(r.data))))
        for l in psd.descendants():
            vm = l.vector_mask
            if vm is not None:
                lines.append('VMSK %s %d%d | %s' % (l.name, vm.not_linked, vm.disabled, subpaths(vm.paths)))
        print('FILE ' + path)
        for x in lines: print(x)
    except Exception as e:
        print('FAIL ' + path)
        sys.stderr.write('%s: %r\n' % (path, e))
)";

// Per file: the names of the layers its resources select (1069 by "lyid", else 1024 by record
// index), bottom first, and the target index.
const char* const kSelectionOracle = R"(
import sys
from psd_tools import PSDImage
from psd_tools.constants import Resource, Tag
for path in sys.argv[1:]:
    try:
        psd = PSDImage.open(path)
        info = psd._record.layer_and_mask_information.layer_info
        records = list(info.layer_records) if info is not None and info.layer_records is not None else []
        ids = psd.image_resources.get_data(Resource.LAYER_SELECTION_IDS) or []
        target = psd.image_resources.get_data(Resource.LAYER_STATE_INFO)
        target = 0 if target is None else target
        if target >= 32768: target -= 65536
        names = []
        for i, r in enumerate(records):
            lyid = r.tagged_blocks.get_data(Tag.LAYER_ID) if r.tagged_blocks is not None else None
            if (lyid in ids) if ids else i == target:
                uni = r.tagged_blocks.get_data(Tag.UNICODE_LAYER_NAME) if r.tagged_blocks is not None else None
                names.append(uni.rstrip('\x00') if uni is not None else r.name)
        print('FILE ' + path)
        print('TARGET %d' % target)
        print('SELECTED ' + '|'.join(names))
    except Exception as e:
        print('FAIL ' + path)
        sys.stderr.write('%s: %r\n' % (path, e))
)";

// Sets bit 0x4 on top of the default option flags instead of replacing them.
// ShapeLayersCarryOutlineFillAndStroke shows its effect: with the bit its shape layers are written
// as kind "shape" with fill and outline, and a plain FileFormatPSD writes the same document as
// kind "pixel" without vector data.
std::unique_ptr<FileFormatPSD> shapesFormat()
{
    auto format = std::make_unique<FileFormatPSD>();
    format->SetOptionFlags(format->GetOptionFlags() | 0x4);
    return format;
}

// Hands back the first document of the file. False means the file did not open, LoadData failed,
// the list came back empty or its first entry holds no document; out is untouched in the first
// three cases and null in the last. Callers print the format's GetLastError, so they keep the
// format alive after the call.
bool load(FileFormatPSD& format, const QString& path, DocumentData::ptr_t& out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    DocumentList list;
    // The test for an empty list has to come before front() below, which is undefined on an empty
    // container.
    if (!format.LoadData(&file, list, nullptr) || list.entries.empty())
        return false;
    out = list.entries.front().document;
    return bool(out);
}

// The tests here save through this one call, with the same feature argument and program name, so
// two saves differ in nothing but the document, the path and the format's option flags.
bool save(FileFormatPSD& format, const DocumentData::ptr_t& doc, const QString& path)
{
    return psdtest::saveLayered(format, doc, path, Feature::Paths, QStringLiteral("PsdVectorTest"));
}

// An empty 8-bit document. Its channel set 0x201C has bits 2, 3, 4 and 13 set, and addRaster makes
// its planes with the same value; the two have to change together.
DocumentData::ptr_t newDocument(int width, int height)
{
    DocumentData::ptr_t doc(new DocumentData());
    doc->SetChannelSet(0x201Cu);
    doc->SetSampleType(ChannelU8);
    doc->SetSize(width, height);
    doc->SetColorInfo(GetDefaultProfile(2));
    return doc;
}

// Adds an 8 x 8 layer at (4, 4) with the value 128 in its colour channels and in alpha, and
// returns the id AddLayer gave it. SavedSelectionIsWhatPsdToolsReads passes a group's id as
// parent; the default 0 puts the layer at the top level.
uint32_t addRaster(DocumentData& doc, const QString& name, uint32_t parent = 0)
{
    PixelPlane::ptr_t plane(new PixelPlane(0x201Cu, ChannelU8, ISize(8, 8)));
    // The fill value is passed by address as one byte, which matches the ChannelU8 plane above. A
    // deeper plane would need a value of its own sample type here.
    const quint8 grey = 128;
    for (ChannelId id : {ChannelId(2), ChannelId(3), ChannelId(4), ChannelIds::Alpha})
        plane->channelForOverwrite(id)->fillRect(IRect(0, 0, 8, 8), &grey);
    auto* raster = new RasterLayer();
    // The smart pointer takes the new layer at once, and raster stays as a typed view of the same
    // object for the setters below, so it is never deleted by hand.
    Layer::ptr_t layer(raster);
    raster->SetPlane(plane);
    raster->SetPixelOffset(4, 4);
    raster->SetName(name);
    raster->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
    return doc.AddLayer(layer, parent, 0, 1);
}

// Needs at least one point, because points[0] is read unchecked. Closing is no flag but a line
// back to the start, so a closed triangle holds four points with the first repeated.
// WriteSubpathRecords is expected to drop that repeat: PathRecordLayout counts three knots for it.
VPath::ptr_t polygon(const std::vector<DPoint>& points, bool closed)
{
    VPath::ptr_t p(new VPath());
    p->MoveTo(points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i)
        p->LineTo(points[i].x, points[i].y);
    if (closed)
        p->LineTo(points[0].x, points[0].y);
    return p;
}

// A path placed at its bounds' corner, as our reader and the path tools keep them.
DocPath::ptr_t docPath(const QString& name, const std::vector<VPath::ptr_t>& parts)
{
    DocPath::ptr_t path(new DocPath());
    path->SetName(name);
    DocPath::sDataHolder& d = *path->GetDataForEdit();
    VPaths::ptr_t set(new VPaths());
    for (const VPath::ptr_t& p : parts)
        set->push_back(p);
    d.paths = set;
    // The corner is read before Translate, since afterwards the bounds would start at zero and the
    // place would be lost. The triangle (20,10) (180,10) (100,90) becomes (0,0) (160,0) (80,80)
    // with the origin (20, 10); d.paths points to the same set, so it sees the move.
    const DRect b = set->GetBounds(true);
    set->Translate(DPoint(-b.left, -b.top));
    d.originX = b.left;
    d.originY = b.top;
    return path;
}

// Builds the text that kPathsOracle prints for one subpath, so expected and read lines compare as
// plain strings. Both sides use six decimals, x before y: the point (20, 10) in a 200 x 100
// document gives "0.100000,0.100000". For a closed figure the points are given without repeating
// the first, as the script drops a closing knot that lies on it.
QString anchors(const std::vector<DPoint>& points, double w, double h, bool closed)
{
    QStringList out;
    for (const DPoint& p : points)
        out << QString::asprintf("%.6f,%.6f", p.x / w, p.y / h);
    return (closed ? QStringLiteral("C ") : QStringLiteral("O ")) + out.join(QLatin1Char(' '));
}

}  // namespace

// The suite's paths and vector masks as our reader keeps them, saved again: psd-tools reads the
// same resources, names, subpaths and anchors in our file as in the original.
TEST(PsdVectors, SuitePathsAndVectorMasksKeepTheirAnchors)
{
    // The names mix two folders, but the saved copies go into one temporary folder under their
    // bare file names. A new entry therefore needs a file name of its own, or its copy would
    // overwrite an earlier one.
    const char* const files[] = {
        "layers/curves-with-vectormask.psd", "mask-density-vectormask.psd", "vector-mask2.psd",
        "passthrough_vector_mask.psd",       "unicode_pathname.psd",        "layers/shape-layer.psd",
        "clipping-mask.psd",                 "300dpi.psd",                  "mask-disabled.psd",
        "layer_comps.psd",
    };
    const QString root = formattest::testdata(QStringLiteral("psd/psd-tools/"));
    QTemporaryDir dir;
    QStringList originals, ours;
    for (const char* f : files) {
        SCOPED_TRACE(f);
        auto format = shapesFormat();
        DocumentData::ptr_t doc;
        const QString from = root + QString::fromLatin1(f);
        ASSERT_TRUE(load(*format, from, doc)) << format->GetLastError().toStdString();
        const QString to = dir.filePath(QFileInfo(from).fileName());
        ASSERT_TRUE(save(*format, doc, to)) << format->GetLastError().toStdString();
        originals << from;
        ours << to;
    }
    // Both maps are keyed by the path given to the script, so want is looked up with the
    // original's path and got with our copy's; the two lists run in step and share the index i.
    const QMap<QString, QStringList> want = psdtest::oracleLines(kPathsOracle, originals);
    const QMap<QString, QStringList> got = psdtest::oracleLines(kPathsOracle, ours);
    // Fill layers become shapes covering the document: our file gives them that outline where the
    // original has an empty vector mask or none.
    const QString page = QStringLiteral(" 00 | C 0.000000,0.000000 1.000000,0.000000 1.000000,1.000000 0.000000,1.000000");
    int compared = 0;
    for (int i = 0; i < originals.size(); ++i) {
        SCOPED_TRACE(originals[i].toStdString());
        ASSERT_TRUE(want.contains(originals[i]));
        QStringList mine = got.value(ours[i]), theirs = want.value(originals[i]);
        // Checked before the comparison because two unreadable files would both give the single
        // line FAIL and compare as equal.
        ASSERT_NE(mine, QStringList{QStringLiteral("FAIL")});
        // Runs from the end because removeAt shifts the lines behind k, and a forward loop would
        // skip the one after each removal.
        for (int k = mine.size() - 1; k >= 0; --k)
            if (mine[k].endsWith(page)) {
                // What stays is "VMSK" and the layer's name. For a layer named Fill, our line with
                // the whole-page outline is dropped, and so is the original's "VMSK Fill 00 | "
                // with nothing after the bar. If the original has no vector mask there, removeAll
                // finds nothing and changes nothing.
                const QString head = mine[k].left(mine[k].size() - page.size());
                theirs.removeAll(head + QStringLiteral(" 00 | "));
                mine.removeAt(k);
            }
        EXPECT_EQ(mine, theirs);
        compared += theirs.size();
    }
    // Two empty lists are equal too, so this lower bound makes sure that real path and mask lines
    // were compared. The count is taken after the page outlines are removed.
    EXPECT_GE(compared, 30);
}

// Paths made here: psd-tools reads the work path, the names (their field padded to an even size)
// and the anchors as fractions of the document.
TEST(PsdVectors, DocumentPathsArePlacedAndNamed)
{
    const double W = 200, H = 100;
    DocumentData::ptr_t doc = newDocument(int(W), int(H));
    addRaster(*doc, QStringLiteral("Layer"));
    const std::vector<DPoint> triangle{{20, 10}, {180, 10}, {100, 90}};
    const std::vector<DPoint> line{{0, 0}, {W, H}};
    DocPath::ptr_t work = docPath(QString(), {polygon(triangle, true)});
    // The two names take both ways through the padding. Six bytes and their count make 7, so a
    // zero byte follows; "Rüben" is five bytes in Mac Roman, which with the count makes 6 and
    // needs none.
    DocPath::ptr_t six = docPath(QStringLiteral("Abcdef"), {polygon(triangle, true), polygon(line, false)});
    DocPath::ptr_t five = docPath(QStringLiteral("Rüben"), {polygon(line, false)});
    doc->AddPath(work, 0, 0, false);
    uint32_t previous = work->GetId();
    // Each call gets the id of the path added before it, and that chain gives the order work,
    // Abcdef, Rüben expected below both in the file and after the reload.
    for (DocPath::ptr_t* p : {&six, &five})
        previous = doc->AddPath(*p, previous, 0, true);
    // The work path is recognised by the id 1, which PathRecordLayout sets by hand. If the
    // document numbered its first path otherwise, the expectation of resource 1025 below would
    // have no ground, so the test stops here.
    ASSERT_EQ(work->GetId(), 1u);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("paths.psd"));
    FileFormatPSD format;
    ASSERT_TRUE(save(format, doc, path)) << format.GetLastError().toStdString();
    const QStringList got = psdtest::oracleLines(kPathsOracle, {path}).value(path);
    // The work path has an empty name, hence the two spaces after 1025. Named paths count up from
    // 2000 in document order, and the two subpaths of Abcdef are joined by the script's " / ".
    const QStringList want{
        QStringLiteral("PATH 1025  | ") + anchors(triangle, W, H, true),
        QStringLiteral("PATH 2000 Abcdef | ") + anchors(triangle, W, H, true) + " / " + anchors(line, W, H, false),
        QStringLiteral("PATH 2001 Rüben | ") + anchors(line, W, H, false),
    };
    EXPECT_EQ(got, want);

    // Our reload: the same names and the work path first; the shapes where they were drawn.
    DocumentData::ptr_t back;
    ASSERT_TRUE(load(format, path, back));
    ASSERT_EQ(back->Paths().size(), 3u);
    EXPECT_EQ(back->Paths()[0]->GetId(), 1u);
    EXPECT_EQ(back->Paths()[1]->GetName(), QStringLiteral("Abcdef"));
    EXPECT_EQ(back->Paths()[2]->GetName(), QStringLiteral("Rüben"));
    // Points are stored relative to the path's corner, so they have to go through the placement
    // before they can be compared with what was drawn: (0, 0) maps back to (20, 10). The file's
    // steps are 1/16777216 of the document, about 0.00001 pixel over a width of 200, well inside
    // the tolerance.
    const DAffineTransform m = PsdDocPathPlacement(*back->Paths()[1]);
    const VPath& first = *back->Paths()[1]->GetData()->paths->front();
    const DPoint corner = m.map(first.points.front().pos());
    EXPECT_NEAR(corner.x, 20, 1e-4);
    EXPECT_NEAR(corner.y, 10, 1e-4);
}

// Path names as they are stored, byte by byte: a Mac Roman byte above 0x7F and a zero byte that
// ends the name before its count; psd-tools reads the first name the same way.
TEST(PsdVectors, PathResourceNamesAreMacRomanUpToAZeroByte)
{
    // Numbers in a PSD file are big-endian, so the high byte goes first; u32 below is built from
    // two of these in the same order.
    const auto u16 = [](QByteArray& b, quint16 v) { b.append(char(v >> 8)).append(char(v & 0xFF)); };
    const auto u32 = [&](QByteArray& b, quint32 v) {
        u16(b, quint16(v >> 16));
        u16(b, quint16(v & 0xFFFF));
    };
    // One path record of 26 bytes with selector 6 and zeros behind it. No subpath follows, so
    // psd-tools prints nothing after the bar of these paths.
    QByteArray fillRule(26, '\0');
    fillRule[1] = 6;
    QByteArray resources;
    // The literal is split after \x9F because b and e are hex digits and would be read as part of
    // the escape. The second name needs its length of 5 given, as the constructor would otherwise
    // stop at the zero byte inside it.
    const std::pair<quint16, QByteArray> named[] = {{2000, QByteArray("R\x9F" "ben")}, {2001, QByteArray("Ab\0cd", 5)}};
    for (const auto& n : named) {
        resources += "8BIM";
        u16(resources, n.first);
        resources.append(char(n.second.size())).append(n.second);
        // The count byte and the name together must fill an even number of bytes, so a zero byte
        // is added when the name's own length is even. Both names here have 5 bytes, which makes 6
        // with the count.
        if (!(n.second.size() & 1))
            resources.append('\0');
        u32(resources, quint32(fillRule.size()));
        resources += fillRule;
    }
    // The signature, version 1 and six reserved zero bytes. The explicit length keeps the zeros;
    // the channel count, height, width, depth and colour mode appended next bring the header to 26
    // bytes.
    QByteArray file("8BPS\0\1\0\0\0\0\0\0", 12);
    u16(file, 3);
    u32(file, 2);
    u32(file, 2);
    u16(file, 8);
    u16(file, 3);
    u32(file, 0);
    u32(file, quint32(resources.size()));
    file += resources;
    // An empty layer section, then compression 0 for raw data and 12 bytes of pixels, 3 channels
    // of 2 x 2. Our reader stops before this part in the calls below, but psd-tools opens the
    // whole file.
    u32(file, 0);
    u16(file, 0);
    file += QByteArray(3 * 2 * 2, '\x40');

    QBuffer buffer(&file);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    PsdFileStruct psd(&buffer, 1);
    // The three calls follow the order of the sections in the stream; each section starts where
    // the one before it ends, so none can be left out or moved.
    psd.ReadHeader();
    psd.ReadColorModeData();
    psd.ReadImageResources();
    ASSERT_EQ(psd.pathResources.size(), 2u);
    EXPECT_EQ(psd.pathResources[0].name, QStringLiteral("Rüben"));
    EXPECT_EQ(psd.pathResources[1].name, QStringLiteral("Ab"));
    EXPECT_EQ(psd.pathResources[1].records, fillRule);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("names.psd"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(file);
    // Closed before the script starts, so that the buffered bytes are on disk when the other
    // process opens the file.
    out.close();
    EXPECT_TRUE(psdtest::oracleLines(kPathsOracle, {path}).value(path).contains(QStringLiteral("PATH 2000 Rüben | ")));
}

// The record layout of the edge cases: a closed triangle, an open line, the far corner as 1.0,
// an outline of two figures, the name field, and the limit of 998 named paths.
TEST(PsdVectors, PathRecordLayout)
{
    // Both readers go through quint8 because char may be signed: a byte such as 0xFF would
    // otherwise extend its sign over the higher bits. s32 puts the four bytes together unsigned
    // and turns the sum into a signed number at the end.
    const auto u16 = [](const QByteArray& b, int at) { return int(quint8(b[at])) << 8 | quint8(b[at + 1]); };
    const auto s32 = [](const QByteArray& b, int at) {
        return qint32(quint32(quint8(b[at])) << 24 | quint32(quint8(b[at + 1])) << 16 |
                      quint32(quint8(b[at + 2])) << 8 | quint8(b[at + 3]));
    };
    // The expected selector of the length record that opens a subpath, the selector of its knot
    // records and the number of knots. Closed subpaths are expected with 0 and 2, open ones with 3
    // and 5.
    struct Case
    {
        const char* name;
        std::vector<DPoint> points;
        bool closed;
        int selector, knotSelector, knots;
    };
    const Case cases[] = {
        {"closed triangle", {{0, 0}, {50, 0}, {25, 40}}, true, 0, 2, 3},
        {"open line to the far corner", {{0, 0}, {100, 50}}, false, 3, 5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray b = WriteSubpathRecords(*polygon(c.points, c.closed), 100, 50);
        // One length record and one record per knot, 26 bytes each. The closed triangle has four
        // points in memory but three knots, so 26 * 4 = 104 bytes; the open line gives 26 * 3 =
        // 78.
        ASSERT_EQ(b.size(), 26 * (1 + c.knots));
        EXPECT_EQ(u16(b, 0), c.selector);
        EXPECT_EQ(u16(b, 2), c.knots);
        EXPECT_EQ(u16(b, 4), 1);  // union
        for (int k = 0; k < c.knots; ++k) {
            const int at = 26 * (1 + k);
            EXPECT_EQ(u16(b, at), c.knotSelector);
            // A knot record is a 2-byte selector and three points of 8 bytes, each with y before
            // x: the control point before the anchor at 2, the anchor at 10, the control point
            // after it at 18.
            const qint32 y = s32(b, at + 10), x = s32(b, at + 14);
            // Coordinates are fractions of the document with 24 bits behind the point: x = 50 of
            // 100 is 0.5, stored as 8388608, and y = 40 of 50 is 0.8, stored as 13421773 after
            // rounding.
            EXPECT_EQ(x, qint32(std::lround(c.points[size_t(k)].x / 100 * 16777216.0)));
            EXPECT_EQ(y, qint32(std::lround(c.points[size_t(k)].y / 50 * 16777216.0)));
            // Lines: the control points lie on their anchors.
            for (int p : {2, 18})
                EXPECT_EQ(s32(b, at + p) == y && s32(b, at + p + 4) == x, true) << k;
        }
    }
    // Skips the length record and the first knot, then the selector and first control point of the
    // second knot, to reach its anchor's y: 50 of 50 is 1.0, or 1 << 24.
    EXPECT_EQ(s32(WriteSubpathRecords(*polygon({{0, 0}, {100, 50}}, false), 100, 50), 26 + 26 + 10), 1 << 24);
    // Far outside the document (a value 8.24 cannot hold) the point stays at the far end instead
    // of wrapping round to the other side.
    const QByteArray far = WriteSubpathRecords(*polygon({{0, 0}, {-1e6, 1e9}}, false), 100, 50);
    // As fractions the point is y = 1e9 / 50 = 2e7 and x = -1e6 / 100 = -10000, while a signed
    // number with 24 fraction bits ends just below 128 and at -128.
    EXPECT_EQ(s32(far, 26 + 26 + 10), INT32_MAX);
    EXPECT_EQ(s32(far, 26 + 26 + 14), INT32_MIN);

    // An outline of two figures (a frame): two subpaths, the inner one marked as a figure of the
    // first one's shape.
    VPath::ptr_t frame = polygon({{0, 0}, {100, 0}, {100, 50}, {0, 50}}, true);
    const VPath::ptr_t inner = polygon({{25, 10}, {75, 10}, {75, 40}, {25, 40}}, true);
    // The inner figure's points are copied with its starting point first, and that one makes the
    // writer begin a second subpath inside the same VPath. The ten records checked below are two
    // length records with four knots each, so the second length record lies at 26 * 5.
    for (const VPathPoint& p : inner->points)
        frame->points.push_back(p);
    frame->SetOperation(VPath::OpSubtract);
    const QByteArray two = WriteSubpathRecords(*frame, 100, 50);
    ASSERT_EQ(two.size(), 26 * 10);
    EXPECT_EQ(u16(two, 2), 4);
    EXPECT_EQ(u16(two, 4), 2);  // subtract
    EXPECT_EQ(u16(two, 26 * 5), 0);
    EXPECT_EQ(u16(two, 26 * 5 + 2), 4);
    EXPECT_EQ(u16(two, 26 * 5 + 4), 0xFFFF);  // joins the shape before it
    EXPECT_EQ(s32(two, 26 * 6 + 14), 1 << 22);  // the inner figure's first anchor, x = 0.25

    std::vector<DocPath::ptr_t> paths;
    for (int i = 0; i < 1000; ++i)
        paths.push_back(docPath(i == 0 ? QStringLiteral("Sixsix") : i == 1 ? QStringLiteral("Fiver") : QStringLiteral("P"),
                                {polygon({{0, 0}, {10, 0}, {5, 5}}, true)}));
    DocPath::ptr_t work = docPath(QString(), {polygon({{0, 0}, {10, 0}, {5, 5}}, true)});
    work->SetId(1);
    paths.push_back(work);
    const QByteArray all = WritePathResources(paths, 100, 50);
    std::vector<int> ids;
    // Walks from resource to resource: a 4-byte signature, a 2-byte id, the padded name, a 4-byte
    // length and the data. The smallest name field is 2 bytes, so 12 bytes are the least that can
    // still hold a head.
    for (int at = 0; at + 12 <= all.size();) {
        ids.push_back(u16(all, at + 4));
        // The count byte plus the name, rounded up to an even size: 6 gives (6 + 2) & ~1 = 8, 5
        // gives 6, and the one-letter name of the other paths gives 2.
        const int nameBytes = (quint8(all[at + 6]) + 2) & ~1;
        if (ids.size() == 1) {
            EXPECT_EQ(nameBytes, 8);  // 6, the bytes, a zero byte
        }
        if (ids.size() == 2) {
            EXPECT_EQ(nameBytes, 6);  // 5 and the bytes
        }
        const int length = s32(all, at + 6 + nameBytes);
        // Two records ahead of the outline, 52 bytes, then the triangle's length record and three
        // knots: 156 bytes. That is even, so the next resource follows directly.
        EXPECT_EQ(length, 52 + 26 * 4);
        at += 6 + nameBytes + 4 + length;
    }
    // Of the 1000 named paths, 998 are expected, with ids from 2000 to 2997. The work path, last
    // in the list with id 1, adds no entry here.
    ASSERT_EQ(ids.size(), 998u);
    EXPECT_EQ(ids.front(), 2000);
    EXPECT_EQ(ids.back(), 2997);
}

namespace {

// Per shape layer: "<name>|<kind>|<fill>|<stroke>|<outline>": the fill block ("SoCo r g b" or
// "GdFl" with type, angle, scale, stop locations) and the stroke ("-" without a "vstk" block).
const char* const kShapesOracle = R"(
import sys
from psd_tools import PSDImage
from psd_tools.constants import Tag
from psd_tools.psd.vector import Subpath
def num(v):
    return '%g' % float(v)
for path in sys.argv[1:]:
    try:
        psd = PSDImage.open(path)
        print('FILE ' + path)
        for l in psd.descendants():
            b = l._record.tagged_blocks
            fill = '-'
            so = b.get_data(Tag.SOLID_COLOR_SHEET_SETTING)
            gd = b.get_data(Tag.GRADIENT_FILL_SETTING)
            if so is not None:
                c = so[b'Clr ']
                fill = 'SoCo %s %s %s' % (num(c[b'Rd  ']), num(c[b'Grn ']), num(c[b'Bl  ']))
            elif gd is not None:
                g = gd[b'Grad']
                fill = 'GdFl %s ang=%s scl=%s rvrs=%s algn=%s clrs=%s trns=%s' % (
                    gd[b'Type'].enum.decode(), num(gd[b'Angl']) if b'Angl' in gd else '-',
                    num(gd[b'Scl ']) if b'Scl ' in gd else '-', int(bool(gd.get(b'Rvrs', False))),
                    int(bool(gd.get(b'Algn', True))),
                    ','.join(str(int(s[b'Lctn'])) for s in g[b'Clrs']), ','.join(str(int(s[b'Lctn'])) for s in g[b'Trns']))
            s = l.stroke
            stroke = '-'
            if s is not None:
                d = s._data
                dash = d.get(b'strokeStyleLineDashSet')
                stroke = 'on=%d fill=%d w=%s res=%s cap=%s join=%s dash=%s op=%s' % (
                    s.enabled, s.fill_enabled, num(s.line_width), num(d[b'strokeStyleResolution']), s.line_cap_type,
                    s.line_join_type, ','.join(num(v) for v in dash) if dash is not None else '-',
                    num(d[b'strokeStyleOpacity']))
            outline = '-'
            if l.vector_mask is not None:
                outline = ' / '.join(' '.join('%.4f,%.4f' % (k.anchor[1], k.anchor[0]) for k in sp)
                                     for sp in l.vector_mask.paths if isinstance(sp, Subpath))
            print('|'.join([l.name, l.kind, fill, stroke, outline]))
    except Exception as e:
        print('FAIL ' + path)
        sys.stderr.write('%s: %r\n' % (path, e))
)";

// One shape layer and what psd-tools should say about it. The set function changes the red
// rectangle that addShapes starts from; fill and stroke are the expected texts in the form of
// kShapesOracle. The name becomes the layer's name and is used to find the layer again after the
// reload, so it has to be unique and without the bar that separates the fields.
struct ShapeCase
{
    const char* name;
    std::function<void(ShapesLayer::sDataHolder&)> set;
    const char* fill;
    const char* stroke;
};

// Adds a 30 x 40 rectangle at (10, 20), red and without further settings, after the case has
// changed it. The path itself starts at (0, 0); its place is in originX and originY, which are set
// after the case ran and so cannot be moved by it.
void addShapes(DocumentData& doc, const ShapeCase& c, BufferMgr& buffers)
{
    ShapesLayer* shapes = new ShapesLayer();
    Layer::ptr_t layer(shapes);
    shapes->SetName(QString::fromLatin1(c.name));
    shapes->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
    ShapesLayer::DataPtr data(new ShapesLayer::sDataHolder());
    ShapesLayer::sDataHolder& d = *data;
    VPath::ptr_t rect(new VPath());
    rect->SetRect(DRect(0, 0, 30, 40));
    d.paths = VPaths::ptr_t(new VPaths());
    d.paths->push_back(rect);
    d.fill.mode = 1;
    d.fill.color = ColorExchange(QColor(255, 0, 0));
    c.set(d);
    d.originX = 10, d.originY = 20;
    d.plane = PixelPlane(0x201Cu, ChannelU8, ISize(0, 0), doc.GetColorInfo());
    // Render comes after the case's settings and the origin, because the pixels and the outset
    // below depend on them; a setting changed later would leave the plane showing the old shape.
    d.Render(doc.GetSize(), &buffers, nullptr);
    // The stroke reaches outside the outline, so the layer's corner lies the outset a left of and
    // above the origin, at (10 - a, 20 - a). Placing it at the origin itself would shift the drawn
    // outline by a.
    const double a = d.StrokeOutset();
    shapes->SetPosition(d.originX - a, d.originY - a);
    shapes->SetDataHolder(data);
    doc.AddLayer(layer, 0, 0, 1);
}

}  // namespace

// Shape layers written as vector layers: psd-tools reads a shape with the outline placed where it
// is drawn, the fill block and the stroke; a filled shape without a stroke and with the untouched
// stroke settings carries no "vstk", every stroked shape does (a 1-pixel black one included).
// Whether p lies inside the closed polygons under the winding or the even-odd rule, counted
// directly: the crossings of a ray to the right, signed by the edge's direction.
bool insidePolygons(const std::vector<std::vector<DPoint>>& figures, bool winding, const DPoint& p)
{
    int wind = 0, crossings = 0;
    for (const std::vector<DPoint>& f : figures)
        for (size_t i = 0; i < f.size(); ++i) {
            const DPoint a = f[i], b = f[(i + 1) % f.size()];
            // An edge counts when exactly one of its ends has y <= p.y. Horizontal edges drop out,
            // which also keeps the division below from having a zero divisor, and a corner shared
            // by two edges is not counted twice when the outline passes through the ray's height.
            if ((a.y <= p.y) == (b.y <= p.y))
                continue;
            const double x = a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x);
            if (x > p.x) {
                ++crossings;
                wind += b.y > a.y ? 1 : -1;
            }
        }
    // At (50, 25), the frame and the hole drawn the same way give two crossings and a winding of
    // 2: inside by winding, outside by even-odd. With the hole turned, its right edge runs upwards
    // and counts -1, so the winding is 0 and the point is outside.
    return winding ? wind != 0 : (crossings & 1) != 0;
}

TEST(PsdVectors, OutlinesOfSeveralFiguresReadBackAsDrawn)
{
    using Figure = std::vector<DPoint>;
    const Figure left = {{5, 5}, {35, 5}, {35, 35}, {5, 35}}, right = {{60, 10}, {90, 10}, {90, 40}, {60, 40}};
    const Figure frame = {{10, 5}, {90, 5}, {90, 45}, {10, 45}}, hole = {{30, 15}, {70, 15}, {70, 35}, {30, 35}};
    const Figure holeTurned = {{30, 15}, {30, 35}, {70, 35}, {70, 15}};
    // Lies across the frame and its hole, so the even-odd rule alternates: (25, 25) is in the
    // frame and this figure, two crossings, and stays empty, while (50, 25) is in all three and is
    // filled.
    const Figure crossing = {{20, 20}, {80, 20}, {80, 30}, {20, 30}};
    struct Case
    {
        const char* name;
        std::vector<Figure> figures;
        bool winding;
    };
    const Case cases[] = {
        {"two figures side by side, winding", {left, right}, true},
        {"two figures side by side, even-odd", {left, right}, false},
        {"a frame, even-odd", {frame, hole}, false},
        {"a frame drawn the other way round, winding", {frame, holeTurned}, true},
        {"a hole drawn the same way, winding (no hole)", {frame, hole}, true},
        {"three figures, one across a frame", {frame, hole, crossing}, false},
    };
    constexpr quint32 W = 100, H = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VPath::ptr_t outline(new VPath());
        for (const Figure& f : c.figures) {
            outline->MoveTo(f[0].x, f[0].y);
            for (size_t i = 1; i < f.size(); ++i)
                outline->LineTo(f[i].x, f[i].y);
            outline->LineTo(f[0].x, f[0].y);
        }
        outline->SetWindingFill(c.winding);
        VPaths written;
        written.push_back(outline);
        const QByteArray bytes = WritePathRecords(written, DAffineTransform(), W, H);
        DPoint corner;
        // The reader returns the outline relative to its corner and the corner itself by
        // reference. What is compared is the covered area and not the list of points, so the
        // reader is free to hold the figures in another arrangement.
        const VPaths::ptr_t read = ReadPathRecords(bytes, 0, bytes.size(), W, H, corner, false);
        ASSERT_TRUE(read);
        const QPainterPath& shape = read->GetCache().path;
        int wrong = 0;
        for (int y = 0; y < int(H); ++y)
            for (int x = 0; x < int(W); ++x) {
                // The corners of the figures are whole numbers and their edges run along the axes,
                // so a pixel centre never lies on an edge, where the two ways of counting could
                // disagree.
                const DPoint p(x + 0.5, y + 0.5);
                wrong += shape.contains(QPointF(p.x - corner.x, p.y - corner.y)) != insidePolygons(c.figures, c.winding, p);
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(PsdVectors, ShapeLayersCarryOutlineFillAndStroke)
{
    const ShapeCase cases[] = {
        {"filled, no stroke", [](ShapesLayer::sDataHolder&) {}, "SoCo 255 0 0", "-"},
        {"filled, 1 px black stroke",
         [](ShapesLayer::sDataHolder& d) { d.stroke.mode = 1; },
         "SoCo 255 0 0", "on=1 fill=1 w=0.24 res=300 cap=butt join=miter dash=- op=100"},
        {"no fill, 1 px black stroke",
         [](ShapesLayer::sDataHolder& d) {
             // The red colour block is expected even with the fill switched off. The off state
             // travels in the stroke, as fill=0, and the reload has to take the fill mode from
             // there.
             d.fill.mode = 0;
             d.stroke.mode = 1;
         },
         "SoCo 255 0 0", "on=1 fill=0 w=0.24 res=300 cap=butt join=miter dash=- op=100"},
        {"3 px dotted round stroke",
         [](ShapesLayer::sDataHolder& d) {
             d.stroke.mode = 1;
             d.stroke.width = 3;
             // Pen style 3 is expected as the dash list 1,2, cap 0x20 as round and join 0x40 as
             // bevel. The width is written in points: 3 pixels at 300 per inch are 3 * 72 / 300 =
             // 0.72.
             d.stroke.penStyle = 3;
             d.stroke.capStyle = 0x20;
             d.stroke.joinStyle = 0x40;
             d.stroke.opacity = 60;
         },
         "SoCo 255 0 0", "on=1 fill=1 w=0.72 res=300 cap=round join=bevel dash=1,2 op=60"},
        {"custom dashes, no stroke shown",
         [](ShapesLayer::sDataHolder& d) {
             // The stroke's mode is left alone, so the stroke is off, but its changed settings are
             // still expected in the file with on=0. A layer whose stroke settings are untouched,
             // like the first case, gets "-".
             d.stroke.width = 2;
             d.stroke.penStyle = 6;
             d.stroke.capStyle = 0x10;
             // The dash of 0.005 is expected as 0, and the gradient case's angle of 45.004 as 45:
             // fractions this small do not survive the writing.
             d.stroke.dashPattern = {3.0f, 0.005f, 2.0f};
         },
         "SoCo 255 0 0", "on=0 fill=1 w=0.48 res=300 cap=square join=miter dash=3,0,2 op=100"},
        {"reflected gradient",
         [](ShapesLayer::sDataHolder& d) {
             d.fill.mode = 2;
             d.fill.gradientParams.type = 3;
             d.fill.gradientParams.angle = 45.004;
             d.fill.gradientParams.scale = 1.5;
             d.fill.gradientParams.reverse = 1;
             d.fill.alignWithLayer = 0;
             GradientStop mid;
             mid.position = 0.5f;
             // A stop without a colour is expected among the transparency stops alone: 2048 shows
             // up in trns and not in clrs.
             mid.colorEnabled = false;
             mid.opacity = 40;
             d.fill.gradient.stops.insert(1, mid);
             GradientStop twin = mid;
             // Locations are whole steps of 4096, and 0.50001 * 4096 = 2048.04 falls on the same
             // step as its neighbour at 2048. One stop is expected there, not two.
             twin.position = 0.50001f;
             d.fill.gradient.stops.insert(2, twin);
         },
         "GdFl Rflc ang=45 scl=150 rvrs=1 algn=0 clrs=0,4096 trns=0,2048,4096", "-"},
    };
    DocumentData::ptr_t doc = newDocument(100, 80);
    MetaData::ptr_t metadata(new MetaData());
    // The resolution of 300 has to be in the metadata before the save, because the stroke widths
    // in the expected texts come from it: 1 pixel is 72 / 300 = 0.24 points.
    SetStdImageInfo(metadata, 300, 300, 2, 100, 80);
    doc->SetMetaData(metadata);
    BufferMgr buffers;
    for (const ShapeCase& c : cases)
        addShapes(*doc, c, buffers);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shapes.psd"));
    auto format = shapesFormat();
    ASSERT_TRUE(save(*format, doc, path)) << format->GetLastError().toStdString();
    const QStringList got = psdtest::oracleLines(kShapesOracle, {path}).value(path);  // bottom first
    ASSERT_EQ(got.size(), int(std::size(cases)));
    // The rectangle at (10, 20) of 30 x 40 in a 100 x 80 document, clockwise from its corner.
    const QString outline = QStringLiteral("0.1000,0.2500 0.4000,0.2500 0.4000,0.7500 0.1000,0.7500");
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(got[int(i)], QStringList({QString::fromLatin1(cases[i].name), "shape", cases[i].fill,
                                            cases[i].stroke, outline})
                                   .join('|'));
    }

    // Our reload: shapes layers with the outline where it was and the fill kind and colour.
    DocumentData::ptr_t back;
    ASSERT_TRUE(load(*format, path, back));
    ASSERT_EQ(back->GetRoot().childCount(), int(std::size(cases)));
    for (const Layer::ptr_t& layer : back->GetRoot().children()) {
        SCOPED_TRACE(layer->GetName().toStdString());
        ASSERT_EQ(layer->GetLayerType(), Layer::TypeShapes);
        const ShapesLayer::DataPtr& d = static_cast<const ShapesLayer&>(*layer).GetData();
        ASSERT_TRUE(d && d->paths);
        const DRect box = d->paths->GetBounds(false);
        // The box is taken at its own size from (0, 0), as the path's stored position is relative,
        // and the layer's matrix moves it into the document. It has to land on 10..40 by 20..60.
        const DRect placed = XFormUtils::MapBox(d->GetXForm(false).matrix, DRect(0, 0, box.width(), box.height()));
        EXPECT_NEAR(placed.left, 10, 1e-4);
        EXPECT_NEAR(placed.top, 20, 1e-4);
        EXPECT_NEAR(placed.right, 40, 1e-4);
        EXPECT_NEAR(placed.bottom, 60, 1e-4);
        const bool gradient = layer->GetName() == QLatin1String("reflected gradient");
        EXPECT_EQ(d->fill.mode == 2, gradient);
        // The colour is compared where there is a plain fill to show it; the case with the fill
        // off is covered by the comparison of the modes below.
        if (!gradient && d->fill.mode != 0) {
            EXPECT_TRUE(SameColor(d->fill.color, ColorExchange(QColor(255, 0, 0))));
        }
        // The stroke and the fill switch come back as they were drawn.
        for (const Layer::ptr_t& original : doc->GetRoot().children()) {
            // Pairs the layers by name, so the check does not depend on the order of the children.
            if (original->GetName() != layer->GetName())
                continue;
            const ShapesLayer::sDataHolder& o = *static_cast<const ShapesLayer&>(*original).GetData();
            EXPECT_EQ(d->fill.mode, o.fill.mode);
            EXPECT_EQ(d->stroke.mode, o.stroke.mode);
            // Compared exactly, though the file holds points: 3 pixels go out as 0.72 and must
            // come back as 3. The dash pattern is not compared here, since the 0.005 in it is
            // written as 0.
            EXPECT_EQ(d->stroke.width, o.stroke.width);
            EXPECT_EQ(d->stroke.penStyle, o.stroke.penStyle);
            EXPECT_EQ(d->stroke.capStyle, o.stroke.capStyle);
            EXPECT_EQ(d->stroke.joinStyle, o.stroke.joinStyle);
            EXPECT_EQ(d->stroke.opacity, o.stroke.opacity);
        }
    }

    // Without the vector switch the same layers are pixel layers without vector data.
    FileFormatPSD plain;
    ASSERT_TRUE(save(plain, doc, path));
    for (const QString& line : psdtest::oracleLines(kShapesOracle, {path}).value(path))
        EXPECT_TRUE(line.endsWith(QLatin1String("|pixel|-|-|-"))) << line.toStdString();
}

// A layer's vector mask is written with its link and enable state; our reload keeps both and the
// outline.
TEST(PsdVectors, VectorMasksKeepTheirState)
{
    DocumentData::ptr_t doc = newDocument(64, 32);
    struct Case
    {
        const char* name;
        bool linked, enabled;
        const char* flags;
    };
    // The flags are the script's not_linked and disabled digits, so they read the other way round
    // from the two booleans: linked and enabled is "00", unlinked "10", switched off "01".
    const Case cases[] = {{"linked", true, true, "00"}, {"unlinked", false, true, "10"}, {"off", true, false, "01"}};
    const std::vector<DPoint> shape{{8, 4}, {40, 4}, {24, 28}};
    for (const Case& c : cases) {
        const uint32_t id = addRaster(*doc, QString::fromLatin1(c.name));
        Layer& layer = *Layer::ptr_t::Detach(doc->FindLayer(id));
        layer.SetVectorMask(docPath(QString(), {polygon(shape, true)}));
        // The link and the enable bit are each set or cleared explicitly, so the cases do not
        // depend on the state a new layer starts with.
        layer.SetFlags(c.linked ? layer.GetFlags() | Layer::FlagVectorMaskLinked
                                : layer.GetFlags() & ~Layer::FlagVectorMaskLinked);
        layer.SetChannels(c.enabled ? layer.GetChannels() | Layer::ChannelVectorMaskApplied
                                    : layer.GetChannels() & ~Layer::ChannelVectorMaskApplied);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("masks.psd"));
    FileFormatPSD format;
    ASSERT_TRUE(save(format, doc, path)) << format.GetLastError().toStdString();
    const QStringList got = psdtest::oracleLines(kPathsOracle, {path}).value(path);
    QStringList want;
    for (const Case& c : cases)
        want << QStringLiteral("VMSK %1 %2 | %3").arg(QString::fromLatin1(c.name), c.flags, anchors(shape, 64, 32, true));
    EXPECT_EQ(got, want);

    DocumentData::ptr_t back;
    ASSERT_TRUE(load(format, path, back));
    for (const Layer::ptr_t& layer : back->GetRoot().children()) {
        SCOPED_TRACE(layer->GetName().toStdString());
        // The result is used without a check for the end, so the reloaded layers must carry
        // exactly the names from the table.
        const Case& c = *std::find_if(std::begin(cases), std::end(cases),
                                      [&](const Case& k) { return layer->GetName() == QLatin1String(k.name); });
        ASSERT_TRUE(layer->GetVectorMask());
        EXPECT_EQ(bool(layer->GetFlags() & Layer::FlagVectorMaskLinked), c.linked);
        EXPECT_EQ(bool(layer->GetChannels() & Layer::ChannelVectorMaskApplied), c.enabled);
        const DAffineTransform m = PsdDocPathPlacement(*layer->GetVectorMask());
        const std::vector<DPoint> got = layer->GetVectorMask()->GetData()->paths->front()->AnchorPoints();
        // At least the three drawn anchors, and not exactly three: a closed outline may end with
        // its first point repeated, as polygon builds it. The loop below compares the drawn ones.
        ASSERT_GE(got.size(), shape.size());
        for (size_t i = 0; i < shape.size(); ++i) {
            EXPECT_NEAR(m.map(got[i]).x, shape[i].x, 1e-4);
            EXPECT_NEAR(m.map(got[i]).y, shape[i].y, 1e-4);
        }
    }
}

// The selection a file names: with layer ids listed, the layers of those ids (a group's when its
// folder record is met, after its members); without, the target record by its index.
TEST(PsdVectors, SelectionOnLoadFollowsTheResources)
{
    // Stays empty. The layer records are filled in by hand below, and the buffer is there for the
    // constructor's stream argument.
    QBuffer buffer;
    buffer.open(QIODevice::ReadOnly);
    struct Case
    {
        const char* name;
        quint16 target;
        std::set<quint32> ids;
        QStringList selected;
    };
    // Records bottom first: A (lyid 5), a divider (6), B (7), the folder G (8), C (9).
    const Case cases[] = {
        {"target index 2", 2, {}, {"B"}},
        {"target index 3, a folder", 3, {}, {"G"}},
        {"ids 7 and 9, whatever the target", 2, {7, 9}, {"B", "C"}},
        {"ids of a group and its member", 0, {8, 7}, {"B", "G"}},
        {"target -1 (none)", 0xFFFF, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PsdFileStruct psd(&buffer, 1);
        psd.colorKind = 2;
        psd.channelType = ChannelU8;
        psd.targetLayer = c.target;
        psd.selectedLayerIds = c.ids;
        // The second value is the section type: 0 for a plain layer, 3 for the divider that starts
        // a group when read from the bottom, 1 for the folder record that ends it and carries its
        // name. B is thus the one member of G.
        const std::pair<const char*, int> records[] = {{"A", 0}, {"", 3}, {"B", 0}, {"G", 1}, {"C", 0}};
        // Ids count up with the records, so a record's id is its index plus 5. Index 2 and id 7
        // both mean B, which lets the cases tell selection by index from selection by id.
        quint32 lyid = 5;
        for (const auto& [name, section] : records) {
            psd.layers.emplace_back();
            psd.layers.back().name = QString::fromLatin1(name);
            psd.layers.back().sectionType = section;
            psd.layers.back().rect = {0, 0, 4, 4};
            psd.layers.back().id = lyid++;
            psd.layers.back().index = quint32(psd.layers.size() - 1);  // as the reader numbers them
        }
        DocumentData document;
        document.SetChannelSet(PsdFileStruct::ChannelSetOf(2));
        document.SetSampleType(ChannelU8);
        document.SetSize(8, 8);
        std::vector<uint32_t> selected;
        auto it = psd.layers.begin();
        psd.BuildLayerTree(document, it, selected, 0);
        QStringList names;
        for (uint32_t id : selected)
            names << document.FindLayer(id)->GetName();
        EXPECT_EQ(names, c.selected);
    }
}

// The suite's files open with the layers their resources select, as psd-tools reads them.
TEST(PsdVectors, SuiteFilesOpenWithTheirSelectedLayers)
{
    const QStringList files = psdtest::suiteFiles();
    const QMap<QString, QStringList> want = psdtest::oracleLines(kSelectionOracle, files);
    int checked = 0, multiple = 0;
    for (const QString& f : files) {
        const QStringList lines = want.value(f);
        // The script prints two lines per readable file, TARGET and SELECTED. Files it could not
        // read and files that select nothing are passed over.
        if (lines.size() != 2 || lines[1] == QLatin1String("SELECTED "))
            continue;
        SCOPED_TRACE(f.toStdString());
        FileFormatPSD format;
        DocumentData::ptr_t doc;
        if (!load(format, f, doc))
            continue;
        QStringList names;
        for (uint32_t id : doc->GetActiveLayers().layerIds)
            if (const Layer::ptr_t& layer = doc->FindLayer(id))
                names << layer->GetName();
        // Cuts off the nine characters of "SELECTED " and splits the names at the bars the script
        // put between them.
        QStringList expected = lines[1].mid(9).split(QLatin1Char('|'));
        // Our layers are listed as the records are met, groups after their members.
        std::sort(names.begin(), names.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected);
        ++checked;
        multiple += expected.size() > 1;
    }
    // Files that do not load or select nothing are skipped above, so this bound keeps the loop
    // from passing with hardly anything compared; the next line asks for at least one file with
    // several selected layers.
    EXPECT_GE(checked, 80);
    EXPECT_GE(multiple, 1);
}

// The selected layers we save: resource 1069 lists their layer ids (a group's folder record
// included), 1024 the target 0; our reload selects the same layers.
TEST(PsdVectors, SavedSelectionIsWhatPsdToolsReads)
{
    DocumentData::ptr_t doc = newDocument(32, 32);
    addRaster(*doc, QStringLiteral("Bottom"));
    Layer::ptr_t group(new LayerGroup());
    group->SetName(QStringLiteral("Group"));
    group->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
    // The group is added before its member, because Inner needs the group's id as its parent.
    const uint32_t groupId = doc->AddLayer(group, 0, 0, 1);
    const uint32_t inner = addRaster(*doc, QStringLiteral("Inner"), groupId);
    addRaster(*doc, QStringLiteral("Top"));
    doc->ActiveLayersForEdit().layerIds = {inner, groupId};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("selection.psd"));
    FileFormatPSD format;
    ASSERT_TRUE(save(format, doc, path)) << format.GetLastError().toStdString();
    // The script goes through the records from the bottom and meets a group's folder record after
    // its members, so Inner comes before Group. The reload below is expected in the same order and
    // is compared without sorting.
    EXPECT_EQ(psdtest::oracleLines(kSelectionOracle, {path}).value(path),
              (QStringList{"TARGET 0", "SELECTED Inner|Group"}));
    DocumentData::ptr_t back;
    ASSERT_TRUE(load(format, path, back));
    QStringList names;
    for (uint32_t id : back->GetActiveLayers().layerIds)
        names << back->FindLayer(id)->GetName();
    EXPECT_EQ(names, (QStringList{"Inner", "Group"}));
}

// A turned shape's outline is written where the shape is drawn: the 30 x 40 rectangle turned a
// quarter, its placed box kept at the origin (10, 20), spans 10..50 by 20..50, in the layer's own
// pixels and in the file's anchors.
TEST(PsdVectors, TurnedShapeOutlineIsWhereItIsDrawn)
{
    DocumentData::ptr_t doc = newDocument(100, 80);
    BufferMgr buffers;
    // The expected fill and stroke stay empty because addShapes reads just the name and the
    // function of the case.
    addShapes(*doc, {"turned", [](ShapesLayer::sDataHolder& d) { d.angle = 90.0f; }, "", ""}, buffers);
    const Layer& layer = *doc->GetRoot().children().front();
    // The bounds count from the layer's pixel offset, so the offset is added before comparing with
    // document coordinates. One pixel of tolerance leaves room for how the edges of the turned
    // shape are rasterised.
    const IRect drawn = const_cast<Layer&>(layer).GetBounds();
    const IPoint at = layer.GetPixelOffset();
    EXPECT_NEAR(drawn.left + at.x, 10, 1);
    EXPECT_NEAR(drawn.right + at.x, 50, 1);
    EXPECT_NEAR(drawn.top + at.y, 20, 1);
    EXPECT_NEAR(drawn.bottom + at.y, 50, 1);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("turned.psd"));
    auto format = shapesFormat();
    ASSERT_TRUE(save(*format, doc, path)) << format->GetLastError().toStdString();
    const QStringList got = psdtest::oracleLines(kShapesOracle, {path}).value(path);
    ASSERT_EQ(got.size(), 1);
    double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
    // The fifth field of the line is the outline. It holds a single subpath here, so splitting at
    // spaces yields nothing but x,y pairs.
    for (const QString& xy : got.front().section(QLatin1Char('|'), 4).split(QLatin1Char(' '))) {
        const double x = xy.section(QLatin1Char(','), 0, 0).toDouble() * 100;
        const double y = xy.section(QLatin1Char(','), 1, 1).toDouble() * 80;
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
    }
    // The script prints four decimals, which over a width of 100 is an error of up to 0.005 pixel;
    // the tolerance is twice that.
    EXPECT_NEAR(left, 10, 0.01);
    EXPECT_NEAR(right, 50, 0.01);
    EXPECT_NEAR(top, 20, 0.01);
    EXPECT_NEAR(bottom, 50, 0.01);
}
