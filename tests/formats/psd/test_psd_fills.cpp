// Fill and shape layers of PSD files: the solid-colour and gradient fill descriptors of every suite
// layer read into the shapes layer's fill against psd-tools' parse of the same blocks; hand-made
// gradient descriptors for the completion of the stop lists and the fill defaults.
#include "formats/format_env.h"
#include "formats/format_test_support.h"
#include "formats/psd/psd_file_bytes.h"
#include "formats/psd/psd_oracle_lines.h"
#include "formats/psd/psd_shapes_helper.h"

#include "document/data/DocumentData.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/ShapesLayer.h"
#include "document/workspace/DocumentCompositor.h"
#include "formats/psd/FileFormatPSD.h"
#include "formats/psd/detail/PsdDescriptorReader.h"
#include "formats/psd/detail/PsdEffectsReader.h"
#include "formats/psd/detail/PsdEffectsWriter.h"
#include "cmm/manager/ColorModels.h"
#include "formats/psd/detail/PsdFillReader.h"
#include "formats/psd/detail/PsdFillWriter.h"
#include "algorithms/gradient/GradientFill.h"
#include "storage/ChannelId.h"

#include <QBuffer>
#include <QFile>
#include <QMap>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

using namespace Orvex;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

using psdtest::collectShapes;
using psdtest::rgbOf;

namespace {

// Initialised at namespace scope, so Install() has run before main starts the tests.
formattest::Environment* const g_env = formattest::Environment::Install();

// Per file "FILE <path>", then per fill of a layer (bottom first): name | SoCo or GdFl | the solid
// colour r,g,b | the gradient type word | angle | scale % | reverse | colour stops "fraction:r,g,b"
// | opacity stops "fraction:percent" (fractions of the location range, 4 decimals).
const char* const kOracle = R"(
import sys, logging, warnings
warnings.simplefilter('ignore'); logging.disable(logging.CRITICAL)
from psd_tools import PSDImage
from psd_tools.constants import Tag
def rgb(c):
    if c is None or c.classID != b'RGBC': return '-'
    return ','.join(str(int(round(float(c[k])))) for k in (b'Rd  ', b'Grn ', b'Bl  '))
def unit(d, k, default):
    return float(d[k].value) if k in d else default
def grad(d):
    g = d.get(b'Grad')
    if g is None or b'Clrs' not in g: return '', ''
    end = max([int(g.get(b'Intr', 0))] + [int(s[b'Lctn']) for s in g[b'Clrs']] + [int(s[b'Lctn']) for s in g.get(b'Trns', [])])
    cs = ' '.join('%.4f:%s' % (int(s[b'Lctn']) / end, rgb(s.get(b'Clr '))) for s in g[b'Clrs'])
    ts = ' '.join('%.4f:%d' % (int(s[b'Lctn']) / end, int(float(s[b'Opct'].value))) for s in g.get(b'Trns', []))
    return cs, ts
sys.stdout.reconfigure(encoding='utf-8', errors='replace')
for path in sys.argv[1:]:
    try:
        psd = PSDImage.open(path)
        print('FILE ' + path)
        for l in psd.descendants():
            tb = l._record.tagged_blocks
            if Tag.CONTENT_GENERATOR_EXTRA_DATA in tb: pass
            for tag, name in ((Tag.SOLID_COLOR_SHEET_SETTING, 'SoCo'), (Tag.GRADIENT_FILL_SETTING, 'GdFl'),
                              (Tag.VECTOR_STROKE_CONTENT_DATA, 'vscg')):
                d = tb.get_data(tag)
                if d is None: continue
                if name == 'vscg':
                    name = d.key.decode('latin1') if hasattr(d, 'key') else ('GdFl' if b'Grad' in d else 'SoCo')
                if name == 'SoCo':
                    print('|'.join([l.name, 'SoCo', rgb(d.get(b'Clr ')), '', '', '', '', '', '']))
                elif name == 'GdFl':
                    t = d[b'Type'].enum.decode('latin1') if b'Type' in d else ''
                    cs, ts = grad(d)
                    print('|'.join([l.name, 'GdFl', '', t, '%.2f' % unit(d, b'Angl', 0.0), '%.2f' % unit(d, b'Scl ', 100.0),
                                    str(int(bool(d.get(b'Rvrs', False)))), cs, ts]))
    except Exception as e:
        print('FAIL ' + path)
)";

// A file's layers (the file stays open for more reads) and its shapes layers by name.
struct LoadedShapes
{
    // Left open after load(), so a test can rewind it and read the merged image from the same
    // device, as the tiny gradient test does.
    QFile file;
    FileFormatPSD format;
    DocumentList list;
    // Raw pointers into the layer tree of the document that list holds; they stay usable only
    // while list keeps that document. A map has one entry per key, so layers that share a name
    // share one entry.
    QMap<QString, const ShapesLayer*> shapes;

    // Only keeps the path. Opening and parsing wait for load(), because the ASSERT macros return
    // from the function they stand in and therefore need one that returns void, which a
    // constructor is not.
    explicit LoadedShapes(const QString& path) : file(path) {}
    // A failed ASSERT leaves only this function, not the test that called it. Callers wrap the
    // call in ASSERT_NO_FATAL_FAILURE; without that they would go on to front() of a list that may
    // be empty.
    void load()
    {
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ASSERT_TRUE(format.LoadData(&file, list, nullptr)) << format.GetLastError().toStdString();
        collectShapes(list.entries.front().document->GetRoot(), shapes);
    }
};

// Gives the first stop within 1e-4 of the position, or nullptr. The oracle prints fractions with
// four decimals, so a value can be off by 0.00005. Neighbouring places on a 4096 range lie 1/4096
// = 0.00024 apart, so the tolerance covers the rounding without reaching the next place. The
// pointer goes into g.stops and ends with any change to that list.
const DataStorage::GradientStop* stopAt(const DataStorage::GradientData& g, double position)
{
    for (const auto& s : g.stops)
        if (std::fabs(s.position - position) < 1e-4)
            return &s;
    return nullptr;
}

// What psd-tools parses of each fill block, against the fill of the shapes layer of that name.
void checkFill(const QString& line, const sFillParams& fill)
{
    // Empty fields are kept, so the indices below hold for both kinds of line: a solid colour has
    // six empty fields after its colour. A layer name with a "|" in it would shift everything, and
    // the size check stops the comparison there.
    const QStringList f = line.split(QLatin1Char('|'));
    ASSERT_EQ(f.size(), 9) << line.toStdString();
    SCOPED_TRACE(line.toStdString());
    if (f[1] == QLatin1String("SoCo")) {
        EXPECT_EQ(fill.mode, 1u);
        // The oracle writes "-" for a colour that is not of class RGBC; then only the mode is
        // compared.
        if (f[2] != QLatin1String("-")) {
            EXPECT_EQ(rgbOf(fill.color), f[2]);
        }
        return;
    }
    EXPECT_EQ(fill.mode, 2u);
    // Indexed by gradientParams.type: 0 is "Lnr " and 3 is "Rflc". The min below keeps a type
    // above 4 from reading past the table. An empty type field means that the descriptor had no
    // "Type" item, and nothing is compared.
    static const char* const types[] = {"Lnr ", "Rdl ", "Angl", "Rflc", "Dmnd"};
    if (!f[3].isEmpty()) {
        EXPECT_STREQ(types[std::min<uint32_t>(fill.gradientParams.type, 4)], f[3].toLatin1().constData());
    }
    EXPECT_NEAR(fill.gradientParams.angle, f[4].toDouble(), 0.01);
    // The oracle prints the scale in percent while the fill keeps a factor, so 150.00 is compared
    // with 1.5.
    EXPECT_NEAR(fill.gradientParams.scale, f[5].toDouble() / 100.0, 1e-4);
    EXPECT_EQ(int(fill.gradientParams.reverse), f[6].toInt());
    // A stop reads like "0.5000:0,0,255": the part before the colon is the place, the rest the
    // colour. Stops are looked up by place and not by index, because the reader merges colour and
    // opacity stops into one list and adds stops at the ends, so that list can be longer than
    // either of the file's.
    for (const QString& stop : f[7].split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const DataStorage::GradientStop* s = stopAt(fill.gradient, stop.section(QLatin1Char(':'), 0, 0).toDouble());
        // Has to be an ASSERT: s is dereferenced next, and a missing stop leaves checkFill here.
        ASSERT_NE(s, nullptr) << "colour stop " << stop.toStdString();
        EXPECT_TRUE(s->colorEnabled);
        if (stop.section(QLatin1Char(':'), 1) != QLatin1String("-")) {
            EXPECT_EQ(rgbOf(s->color), stop.section(QLatin1Char(':'), 1));
        }
    }
    // The same search over the same merged list, this time for the opacity half of a stop. A place
    // that has both a colour and an opacity is one stop with both flags set. The oracle cuts the
    // percentage to an int, hence the exact comparison.
    for (const QString& stop : f[8].split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const DataStorage::GradientStop* s = stopAt(fill.gradient, stop.section(QLatin1Char(':'), 0, 0).toDouble());
        ASSERT_NE(s, nullptr) << "opacity stop " << stop.toStdString();
        EXPECT_TRUE(s->opacityEnabled);
        EXPECT_EQ(s->opacity, stop.section(QLatin1Char(':'), 1).toInt());
    }
}

TEST(PsdFills, EverySuiteFillGivesPsdToolsSettings)
{
    const QStringList files = psdtest::suiteFiles();
    const QMap<QString, QStringList> expected = psdtest::oracleLines(kOracle, files);
    ASSERT_EQ(expected.size(), files.size()) << "psd-tools (python3-psd-tools) did not answer for every file";
    int fills = 0, gradients = 0;
    for (const QString& path : files) {
        // An empty list is a file without fill blocks, "FAIL" one that psd-tools could not read.
        // The map is const, so operator[] returns an empty list for an unknown path and inserts
        // nothing.
        if (expected[path].isEmpty() || expected[path] == QStringList{QStringLiteral("FAIL")})
            continue;
        SCOPED_TRACE(path.toStdString());
        LoadedShapes loaded(path);
        ASSERT_NO_FATAL_FAILURE(loaded.load());
        const QMap<QString, const ShapesLayer*>& shapes = loaded.shapes;
        // Lines and layers are joined by the layer's name. A layer with more than one fill block,
        // such as "SoCo" and a stroke content block, has a line for each, and all of them are
        // checked against its one fill.
        for (const QString& line : expected[path]) {
            const ShapesLayer* layer = shapes.value(line.section(QLatin1Char('|'), 0, 0));
            // A shape record with pixels and no vector mask stays a pixel layer.
            if (!layer)
                continue;
            checkFill(line, layer->GetData()->fill);
            ++fills;
            // Adds 1 for a gradient line and 0 for a solid colour.
            gradients += line.section(QLatin1Char('|'), 1, 1) == QLatin1String("GdFl");
        }
    }
    std::printf("fills compared: %d (%d gradients)\n", fills, gradients);
    // Files and lines can be skipped above, so without these floors the test would also pass with
    // nothing compared.
    EXPECT_GE(fills, 20);
    EXPECT_GE(gradients, 3);
}

// Samples of a channel as doubles 0..1.
std::vector<double> unitSamples(const DataStorage::DataChannel& c)
{
    // Reads the whole channel row by row without padding, so sample (x, y) is at y * width + x.
    // The last argument of getData grows with the sample size: width * 4 for floats, width * 2 for
    // 16 bits, width for bytes.
    const size_t n = size_t(c.width()) * size_t(c.height());
    std::vector<double> out(n);
    // Float samples are passed on unscaled and may lie outside 0..1, which is why colourPsnr
    // clamps them. A type that is neither F32 nor U16 is read as bytes.
    if (c.type() == DataStorage::ChannelF32) {
        std::vector<float> v(n);
        DataStorage::getData(c, c.rect(), v.data(), unsigned(c.width() * 4));
        std::copy(v.begin(), v.end(), out.begin());
    } else if (c.type() == DataStorage::ChannelU16) {
        std::vector<quint16> v(n);
        DataStorage::getData(c, c.rect(), v.data(), unsigned(c.width() * 2));
        for (size_t i = 0; i < n; ++i)
            out[i] = v[i] / 65535.0;
    } else {
        std::vector<quint8> v(n);
        DataStorage::getData(c, c.rect(), v.data(), unsigned(c.width()));
        for (size_t i = 0; i < n; ++i)
            out[i] = v[i] / 255.0;
    }
    return out;
}

// PSNR over the colour channels (ids 1-12) that both planes hold.
double colourPsnr(const DataStorage::PixelPlane& a, const DataStorage::PixelPlane& b)
{
    double sum = 0;
    size_t count = 0;
    for (int id = 1; id <= 12; ++id) {
        if (!a.hasChannel(id) || !b.hasChannel(id))
            continue;
        const std::vector<double> x = unitSamples(*a.channel(id)), y = unitSamples(*b.channel(id));
        // Stops at the shorter of the two channels, and count grows with each pair compared, so
        // the mean below is over what was really compared.
        for (size_t i = 0; i < x.size() && i < y.size(); ++i, ++count) {
            const double d = std::clamp(x[i], 0.0, 1.0) - std::clamp(y[i], 0.0, 1.0);
            sum += d * d;
        }
    }
    // With a peak of 1 the PSNR is 10 * log10(1 / mean squared error), and the mean is sum /
    // count: a mean of 0.0001 gives 40 dB. Equal planes have a sum of 0, which would divide by
    // zero, so a mean of up to 1e-12 is reported as 120 dB. Planes without a common colour channel
    // give 0, which fails a lower bound instead of passing it.
    return count == 0 ? 0.0 : sum <= 1e-12 * double(count) ? 120.0 : 10.0 * std::log10(double(count) / sum);
}

// The 4 x 4 colour-mode files hold one reflected gradient fill at 30 degrees over the canvas.
// Their merged images are that gradient with its end point taken down to whole pixels: from the
// centre (2, 2) the end point (4.0, 0.85) becomes (4, 0), so 30 degrees turns into the diagonal.
// Our gradient fill places the end point exactly, which is why those composites stay below the
// bar. Drawn from our reading of the fill with the floored end point, the RGB files' gradient is
// their merged image; in every mode the pixels on the diagonal (t = 0) are the first stop's colour.
struct TinyGradient
{
    const char* name;
    // True where the gradient is also redrawn and compared with the merged image. The grey and
    // duotone files only have their diagonal checked, through the Gray channel.
    bool rgb;
};

TEST(PsdFills, TinyReflectedGradientIsTheMergedImageWithWholePixelEnds)
{
    const TinyGradient files[] = {{"4x4_8bit_rgb", true},        {"4x4_8bit_rgba", true},
                                  {"4x4_16bit_rgb", true},       {"4x4_32bit_rgb", true},
                                  {"4x4_8bit_grayscale", false}, {"4x4_16bit_grayscale", false},
                                  {"4x4_8bit_duotone", false}};
    for (const TinyGradient& f : files) {
        const QString path = formattest::testdata(QStringLiteral("psd/psd-tools/colormodes/%1.psd").arg(QLatin1String(f.name)));
        SCOPED_TRACE(path.toStdString());
        LoadedShapes loaded(path);
        ASSERT_NO_FATAL_FAILURE(loaded.load());
        const QMap<QString, const ShapesLayer*>& shapes = loaded.shapes;
        const DocumentData& doc = *loaded.list.entries.front().document;
        ASSERT_EQ(shapes.size(), 1);
        const sFillParams& fill = shapes.first()->GetData()->fill;
        ASSERT_EQ(fill.gradientParams.type, 3u);
        ASSERT_GE(fill.gradient.stops.size(), 2);
        DataStorage::PixelPlane merged;
        ProfilePtr profile;
        MetaData::ptr_t meta(new MetaData());
        // LoadData has already read from this device, so it goes back to the start before the
        // format reads it a second time.
        ASSERT_TRUE(loaded.file.seek(0));
        ASSERT_TRUE(loaded.format.LoadPlane(&loaded.file, merged, profile, meta, nullptr, nullptr));

        // The diagonal holds the first stop (a grey stop is a percentage of ink).
        const DataStorage::ColorExchange& first = fill.gradient.stops.front().color;
        const DataStorage::ChannelId firstId = f.rgb ? DataStorage::ChannelIds::Red : DataStorage::ChannelIds::Gray;
        // Sample 5 of a 4 x 4 channel is row 1, column 1. Its centre (1.5, 1.5) lies on the line x
        // = y through the centre (2, 2), at right angles to the direction towards (4, 0), so t is
        // 0 there and the pixel has the first stop's colour.
        const double diagonal = unitSamples(*merged.channel(firstId))[5];
        // One step of an 8-bit channel is allowed, with a little more for float rounding.
        EXPECT_NEAR(first.component(0), diagonal, 1.0 / 255 + 1e-6);
        if (!f.rgb)
            continue;

        // Takes over the shape, angle and scale of the fill that was read; the other placement
        // settings keep their defaults. placeGradient then turns them into points on the 4 x 4
        // canvas.
        DataStorage::GradientPlacement layout;
        layout.shape = int(fill.gradientParams.type);
        layout.angle = fill.gradientParams.angle;
        layout.scale = fill.gradientParams.scale;
        DataStorage::GradientParams placed;
        DataStorage::placeGradient(placed, layout, IRect(0, 0, 4, 4));
        // Each call draws into a new plane with the document's own channels, sample type, size and
        // colour information, so that the two results differ only through the end point and can be
        // compared channel by channel with the merged image.
        const auto draw = [&](const DataStorage::GradientParams& p) {
            DataStorage::PixelPlane g(doc.GetChannelSet() & DocumentData::DocumentChannelMask,
                                      DataStorage::ChannelType(doc.GetSampleType()), doc.GetSize(), doc.GetColorInfo());
            DataStorage::drawGradient(g, fill.gradient, p, RectRegion(g.rect()));
            return colourPsnr(g, merged);
        };
        DataStorage::GradientParams whole = placed;
        // The 1e-9 guards the floor: an x that should be 4 but was calculated as 3.9999999999
        // would otherwise drop to 3. For the exact end point (4.0, 0.85) the result is (4, 0).
        whole.end = DPoint(std::floor(placed.end.x + 1e-9), std::floor(placed.end.y + 1e-9));
        EXPECT_EQ(whole.end, DPoint(4, 0));
        const double exact = draw(placed), floored = draw(whole);
        std::printf("%s: %.1f dB with the end point as placed, %.1f dB with it at whole pixels\n", f.name, exact, floored);
        // The two bounds belong together. The upper one holds only while placeGradient keeps the
        // exact end point, and fails if it ever starts to floor it. The lower one shows that the
        // end point alone makes the difference, since everything else is the same in both
        // drawings.
        EXPECT_LT(exact, 20.0);
        EXPECT_GE(floored, 50.0);
    }
}

// A shape record whose outline was deleted (a fill, no vector mask, no pixels of its own) paints
// the whole document in the fill colour psd-tools reads from the file; it had come in as an empty
// pixel layer, and the picture was gone.
TEST(PsdFills, AShapeWithoutOutlineOrPixelsPaintsTheDocument)
{
    const QString path = formattest::testdata(QStringLiteral("psd/psd-tools/unicode_pathname.psd"));
    const QStringList lines = psdtest::oracleLines(kOracle, {path}).value(path);
    ASSERT_EQ(lines.size(), 1) << "psd-tools (python3-psd-tools) did not answer";
    // The third field is the colour as "r,g,b". A "-" for a colour that is not RGB splits into one
    // part, and the size check then stops the test before rgb[1] and rgb[2] are read.
    const QStringList rgb = lines.front().section(QLatin1Char('|'), 2, 2).split(QLatin1Char(','));
    ASSERT_EQ(rgb.size(), 3) << lines.front().toStdString();
    LoadedShapes loaded(path);
    ASSERT_NO_FATAL_FAILURE(loaded.load());
    ASSERT_EQ(loaded.shapes.size(), 1);
    DataStorage::PixelPlane composite;
    ASSERT_TRUE(Orvex::Document::Detail::CompositeDocument(*loaded.list.entries.front().document, composite, nullptr));
    // Alpha is expected at 255 in every sample, which is what shows that the fill covers the whole
    // document and not just some area of it.
    const struct
    {
        DataStorage::ChannelId id;
        int expected;
    } channels[] = {{DataStorage::ChannelIds::Red, rgb[0].toInt()},
                    {DataStorage::ChannelIds::Green, rgb[1].toInt()},
                    {DataStorage::ChannelIds::Blue, rgb[2].toInt()},
                    {DataStorage::ChannelIds::Alpha, 255}};
    for (const auto& c : channels) {
        ASSERT_NE(composite.channel(c.id), nullptr);
        const std::vector<double> samples = unitSamples(*composite.channel(c.id));
        // Samples are rounded to 8-bit values before the comparison, so the check works the same
        // for each sample type that unitSamples reads.
        const auto wrong = std::count_if(samples.begin(), samples.end(),
                                         [&](double v) { return std::lround(v * 255) != c.expected; });
        EXPECT_EQ(wrong, 0) << "channel " << c.id << " of " << samples.size() << " samples, expected " << c.expected;
    }
}

// ---- Hand-made shape records without an outline or pixels of their own.

using psdtest::put16;
using psdtest::put32;

// Appends exactly four bytes of key, so shorter names have to come padded with blanks, as in "Rd
// ".
void putKey(QByteArray& b, const char* key)
{
    put32(b, 0); // a four-character key
    b.append(key, 4);
}
void putDouble(QByteArray& b, double v)
{
    // The bits are copied with memcpy, as reading a double through an integer pointer is
    // undefined. The upper half goes first, as the big-endian file needs: 10.0 is written as
    // 40240000 and then 00000000.
    quint64 bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    put32(b, quint32(bits >> 32));
    put32(b, quint32(bits));
}

// A "SoCo" block's data: version 16, then a "null" descriptor with the RGB colour, or without
// any item.
QByteArray solidColourData(const int* rgb)
{
    QByteArray d;
    put32(d, 16);
    put32(d, 0); // no name
    putKey(d, "null");
    // The number of items in the descriptor. With a null pointer it is 0 and the data ends here: a
    // complete descriptor that names no colour, unlike data that stops after the version.
    put32(d, rgb ? 1 : 0);
    if (!rgb)
        return d;
    // One item: its key, the type "Objc", then the object as a descriptor of its own with an empty
    // name, a class and a count. The count of 3 has to match the loop below, since a reader takes
    // that many items from the bytes that follow.
    putKey(d, "Clr ");
    d.append("Objc");
    put32(d, 0);
    putKey(d, "RGBC");
    put32(d, 3);
    const char* keys[] = {"Rd  ", "Grn ", "Bl  "};
    for (int k = 0; k < 3; ++k) {
        putKey(d, keys[k]);
        d.append("doub");
        putDouble(d, rgb[k]);
    }
    return d;
}

QByteArray taggedBlock(const char* key, QByteArray data)
{
    // The data is padded to an even length before its size is taken, so the written length
    // includes the padding byte. The parameter is a copy, and the caller's array stays as it was.
    if (data.size() % 2)
        data.append('\0');
    QByteArray b("8BIM");
    b.append(key, 4);
    put32(b, quint32(data.size()));
    return b + data;
}

// A side x side RGB file whose one layer record is a "shap" with the given bounds (top, left,
// bottom, right), no vector mask, empty channels and the given "SoCo" data; its merged image
// one grey.
QByteArray shapeRecordFile(quint32 side, const qint32 (&bounds)[4], const QByteArray& soCo)
{
    // The record is put together in the order of the file: bounds, channel list, blend mode, the
    // four bytes of opacity, clipping, flags and filler, then the extra data behind its length.
    QByteArray record;
    for (qint32 v : bounds)
        put32(record, quint32(v));
    put16(record, 4);
    // Channel -1 is the transparency, written as FFFF, and 0 to 2 are red, green and blue. Each
    // length is 2, just the compression word without any rows, so the four channels need the 8
    // zero bytes appended to info below. The two have to change together.
    for (int id = -1; id < 3; ++id) {
        put16(record, quint16(qint16(id)));
        put32(record, 2);
    }
    record += "8BIMnorm";
    record.append(char(255)).append(char(0)).append(char(8)).append(char(0));
    QByteArray extra;
    // Two zero lengths: no layer mask data and no blending ranges. The name after them is a length
    // byte, "s" and two zero bytes, which fills it up to four bytes. Then come the tagged blocks.
    put32(extra, 0);
    put32(extra, 0);
    extra.append(char(1)).append('s').append(2, '\0');
    extra += taggedBlock("lnsr", "shap") + taggedBlock("SoCo", soCo);
    // The length stands before the extra data but covers all of it, so extra has to be complete by
    // now.
    put32(record, quint32(extra.size()));
    record += extra;
    QByteArray info;
    put16(info, 1);
    info += record;
    info += QByteArray(8, '\0'); // four raw channels without rows
    return psdtest::rgbFileWithLayers(side, info, '\x40');
}

// Counts the samples whose rounded 8-bit value is not the given one, so 0 means that the whole
// channel is even. Comparing the count with 0 checks every pixel and tells how many are wrong.
long samplesOtherThan(const DataStorage::DataChannel& c, int byte)
{
    const std::vector<double> v = unitSamples(c);
    return long(std::count_if(v.begin(), v.end(), [&](double x) { return std::lround(x * 255) != byte; }));
}

// A shape record with neither outline nor pixels paints the whole document only in a colour its
// fill names (the one written into it here); a fill that had lost its colour painted it all black.
TEST(PsdFills, AnOutlineLessShapePaintsTheDocumentOnlyWithItsColour)
{
    // Three different components, so that swapped channels would show.
    const int green[] = {10, 200, 30};
    const qint32 none[] = {0, 0, 0, 0};
    // Top and left are the largest int, bottom and right the smallest. Bottom minus top is
    // -4294967295, which does not fit in 32 bits, so the case also covers how the reader deals
    // with a size it cannot calculate in an int. It has to count as empty, just like four zeros.
    const qint32 inverted[] = {std::numeric_limits<qint32>::max(), std::numeric_limits<qint32>::max(),
                               std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::min()};
    // Only the four bytes of the version with no descriptor after them, so the block ends where
    // the reader expects a class.
    QByteArray colourOnly;
    put32(colourOnly, 16);
    const struct
    {
        const char* name;
        const qint32 (&bounds)[4];
        QByteArray soCo;
        bool painted;
    } cases[] = {
        {"colour", none, solidColourData(green), true},
        {"colour, bounds turned inside out", inverted, solidColourData(green), true},
        {"descriptor without a colour", none, solidColourData(nullptr), false},
        {"version alone", none, colourOnly, false},
    };
    const quint32 side = 6;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = shapeRecordFile(side, c.bounds, c.soCo);
        // QBuffer works on the array it is given and does not copy it, so bytes has to live as
        // long as the device.
        QBuffer device(&bytes);
        ASSERT_TRUE(device.open(QIODevice::ReadOnly));
        FileFormatPSD format;
        DocumentList list;
        ASSERT_TRUE(format.LoadData(&device, list, nullptr)) << format.GetLastError().toStdString();
        QMap<QString, const ShapesLayer*> shapes;
        collectShapes(list.entries.front().document->GetRoot(), shapes);
        // A record whose fill names no colour must not become a shapes layer at all. The
        // transparency check below then expects 0 everywhere, and as nothing was painted there are
        // no colours to compare.
        EXPECT_EQ(shapes.size(), c.painted ? 1 : 0);
        DataStorage::PixelPlane composite;
        ASSERT_TRUE(Orvex::Document::Detail::CompositeDocument(*list.entries.front().document, composite, nullptr));
        const DataStorage::DataChannel* alpha = composite.channel(DataStorage::ChannelIds::Alpha);
        ASSERT_NE(alpha, nullptr);
        EXPECT_EQ(samplesOtherThan(*alpha, c.painted ? 255 : 0), 0) << "transparency";
        if (!c.painted)
            continue;
        const DataStorage::ChannelId ids[] = {DataStorage::ChannelIds::Red, DataStorage::ChannelIds::Green,
                                              DataStorage::ChannelIds::Blue};
        for (int k = 0; k < 3; ++k) {
            ASSERT_NE(composite.channel(ids[k]), nullptr);
            EXPECT_EQ(samplesOtherThan(*composite.channel(ids[k]), green[k]), 0) << "channel " << k;
        }
    }
}


// Hand-made descriptor trees: objects as a key node holding a class node, values as data nodes.
ContainerNode::ptr_t node(const QByteArray& name, std::initializer_list<ContainerNode::ptr_t> children = {},
                          std::initializer_list<std::pair<const char*, QVariant>> values = {})
{
    // Puts children and values under one named node, the shape in which the readers get a parsed
    // descriptor. A value with a unit is a child of its own that holds the unit as key, such as
    // node("Scl ", {}, {{"#Prc", 150.0}}), while a plain number or flag is a value directly on the
    // object.
    ContainerNode::ptr_t n = ContainerNode::Create(name);
    for (const auto& c : children)
        n->SetChild(c);
    for (const auto& [k, v] : values)
        n->SetDataNode(DataNode::CreateWithValue(k, v));
    return n;
}

ContainerNode::ptr_t rgb(int r, int g, int b)
{
    return node("Clr ", {node("RGBC", {}, {{"Rd  ", double(r)}, {"Grn ", double(g)}, {"Bl  ", double(b)}})});
}

// An element of the "Clrs" list. The outer name only sets the element apart: the reader takes the
// place from "Lctn", as the blue stop named "1" but located at 2048 in a later test shows.
ContainerNode::ptr_t colourStop(int location, int r, int g, int b)
{
    return node(QByteArray::number(location), {node("Clrt", {rgb(r, g, b)}, {{"Lctn", location}})});
}

// The percentage is a unit value, so it sits one node deeper than the location.
ContainerNode::ptr_t opacityStop(int location, double percent)
{
    return node(QByteArray::number(location),
                {node("TrnS", {node("Opct", {}, {{"#Prc", percent}})}, {{"Lctn", location}})});
}

// The "Grad" object under a fill object: "Intr" unless range is -1, then the stop lists.
ContainerNode::ptr_t gradientFill(int range, std::initializer_list<ContainerNode::ptr_t> colours,
                                  std::initializer_list<ContainerNode::ptr_t> opacities)
{
    ContainerNode::ptr_t grdn = node("Grdn", {node("Clrs", colours)});
    // An empty list leaves out "Trns" altogether, and the reader then has to supply full opacity
    // by itself.
    if (opacities.size())
        grdn->SetChild(node("Trns", opacities));
    // Only -1 stands for no range. Other negative values are written as they are, so that -4096
    // can test how the reader treats a range it cannot use.
    if (range != -1)
        grdn->SetDataNode(DataNode::CreateWithValue("Intr", double(range)));
    return node("null", {node("Grad", {grdn})});
}

// Colour objects: the model of the first known class, components scaled into 0..1.
TEST(PsdFills, DescriptorColoursByModel)
{
    const auto colour = [](const char* cls, std::initializer_list<std::pair<const char*, QVariant>> values) {
        return node(cls, {}, values);
    };
    const struct
    {
        const char* what;
        ContainerNode::ptr_t clr;
        // 1 is grey, 2 RGB, 3 CMYK and 4 Lab, the numbers that colorModel() returns.
        int model;
        // The expected values after scaling: RGB is divided by 255 (51 gives 0.2), ink and
        // lightness by 100, and Lab's a and b are shifted by 128 first, so -128 gives 0 and 127
        // gives 1. Grey is ink and is turned round: 90 % gives 1 - 0.9 = 0.1. Components missing
        // from the descriptor are 0. In the second case the grey object comes first in the tree
        // and RGB still wins, so the reader's own order of classes decides.
        std::vector<float> components;
    } cases[] = {
        {"RGB", node("Clr ", {colour("RGBC", {{"Rd  ", 255.0}, {"Grn ", 51.0}, {"Bl  ", 0.0}})}), 2, {1.0f, 0.2f, 0.0f}},
        {"RGB before grey", node("Clr ", {colour("Grsc", {{"Gry ", 10.0}}), colour("RGBC", {{"Rd  ", 255.0}})}), 2,
         {1.0f, 0.0f, 0.0f}},
        {"Lab", node("Clr ", {colour("LbCl", {{"Lmnc", 50.0}, {"A   ", -128.0}, {"B   ", 127.0}})}), 4, {0.5f, 0.0f, 1.0f}},
        {"CMYK ink", node("Clr ", {colour("CMYC", {{"Cyn ", 100.0}, {"Mgnt", 50.0}, {"Ylw ", 0.0}, {"Blck", 25.0}})}), 3,
         {1.0f, 0.5f, 0.0f, 0.25f}},
        {"grey ink: 90 % is nearly black", node("Clr ", {colour("Grsc", {{"Gry ", 90.0}})}), 1, {0.1f}},
        {"no known class: RGB black", node("Clr ", {colour("HSBC", {{"H   ", 10.0}})}), 2, {0.0f, 0.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DataStorage::ColorExchange x = ReadDescriptorColor(*c.clr);
        EXPECT_EQ(x.colorModel(), c.model);
        for (size_t k = 0; k < c.components.size(); ++k)
            EXPECT_NEAR(x.component(int(k)), c.components[k], 1e-6) << k;
        // Alpha follows the colour components, so its index is their number: 1 for grey, 3 for RGB
        // and Lab, 4 for CMYK.
        EXPECT_EQ(x.component(int(c.components.size())), 1.0f);  // opaque
    }
}

// What the writer puts into a colour descriptor reads back as the same colour in every model:
// grey in particular is ink on both sides.
TEST(PsdFills, DescriptorColoursRoundTrip)
{
    const struct
    {
        int model;
        std::vector<float> components;
    } cases[] = {{1, {0.1f}}, {1, {0.75f}}, {2, {1.0f, 0.2f, 0.0f}}, {3, {1.0f, 0.5f, 0.0f, 0.25f}}, {4, {0.5f, 0.25f, 1.0f}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        std::vector<float> v = c.components;
        // The pixel format below is made with alpha, so the colour needs one more float than the
        // model has components; without this one it would read past the end of v.
        v.push_back(1.0f);
        const DataStorage::ColorExchange colour(
            DataStorage::PixelFormat(CMM::colorModelMask(c.model, true), DataStorage::ChannelF32), nullptr, v.data());
        const ContainerNode::ptr_t root = ContainerNode::Create("Clr ");
        // The colour goes through real descriptor bytes and not just through a tree: it is
        // written, parsed into an empty root and read from there. Grey 0.1 has to become 90 % ink
        // on the way out and 0.1 again on the way back; turning it round on one side only would
        // give 0.9.
        PsdDescriptorReader::Read(MakeColorDescriptor(colour).WriteDescriptor(), 0, root);
        const DataStorage::ColorExchange back = ReadDescriptorColor(*root);
        EXPECT_EQ(back.colorModel(), c.model);
        for (size_t k = 0; k < c.components.size(); ++k)
            EXPECT_NEAR(back.component(int(k)), c.components[k], 1e-5) << k;
    }
}

struct StopsCase
{
    const char* what;
    ContainerNode::ptr_t fill;
    // position, colour ("-" without), opacity (-1 without)
    std::vector<std::tuple<float, const char*, int>> stops;
};

TEST(PsdFills, GradientStopsCompletedAndMerged)
{
    // Places are divided by the range, so 2048 of 4096 is 0.5. If the range is missing or
    // negative, the last stop's location takes its part and 2048 becomes 1. After that the ends
    // are filled from the nearest stop: with opacities 0 at 0.25 and 80 at 0.75, the colour at 0
    // gets 0 and the one at 1 gets 80. Without a usable opacity stop both ends get 100, and stops
    // in between stay without opacity.
    const StopsCase cases[] = {
        {"range 4096, colours at 0 and 2048: the last colour copied to the end",
         gradientFill(4096, {colourStop(0, 255, 0, 0), colourStop(2048, 0, 0, 255)}, {}),
         {{0.0f, "255,0,0", 100}, {0.5f, "0,0,255", -1}, {1.0f, "0,0,255", 100}}},
        {"no range: the last stop ends it",
         gradientFill(-1, {colourStop(0, 255, 0, 0), colourStop(2048, 0, 0, 255)}, {}),
         {{0.0f, "255,0,0", 100}, {1.0f, "0,0,255", 100}}},
        {"one colour stop: white to black",
         gradientFill(4096, {colourStop(1024, 255, 0, 0)}, {}),
         {{0.0f, "255,255,255", 100}, {1.0f, "0,0,0", 100}}},
        {"opacity stops between colours; the first opacity copied to 0",
         gradientFill(4096, {colourStop(0, 255, 0, 0), colourStop(4096, 0, 255, 0)},
                      {opacityStop(1024, 0), opacityStop(3072, 80)}),
         {{0.0f, "255,0,0", 0}, {0.25f, "-", 0}, {0.75f, "-", 80}, {1.0f, "0,255,0", 80}}},
        {"a negative location and range are passed over",
         gradientFill(-4096, {colourStop(-100, 9, 9, 9), colourStop(0, 255, 0, 0), colourStop(2048, 0, 0, 255)},
                      {opacityStop(-5, 50)}),
         {{0.0f, "255,0,0", 100}, {1.0f, "0,0,255", 100}}},
        {"a later stop at one location replaces the earlier",
         gradientFill(4096, {colourStop(0, 255, 0, 0), colourStop(4096, 0, 0, 255), colourStop(4096, 9, 9, 9)}, {}),
         {{0.0f, "255,0,0", 100}, {1.0f, "9,9,9", 100}}},
    };
    for (const StopsCase& c : cases) {
        SCOPED_TRACE(c.what);
        sFillParams fill;
        // The reader takes the block's node and looks for the fill object inside it, hence the
        // "GdFl" node around the case's tree.
        ReadGradientFill(fill, *node("GdFl", {c.fill}));
        // Fatal, because the loop runs over the stops that were read and indexes the expected ones
        // with the same i.
        ASSERT_EQ(fill.gradient.stops.size(), int(c.stops.size()));
        for (int i = 0; i < fill.gradient.stops.size(); ++i) {
            const auto& s = fill.gradient.stops[i];
            const auto& [position, colour, opacity] = c.stops[size_t(i)];
            EXPECT_NEAR(s.position, position, 1e-6) << i;
            EXPECT_EQ(s.colorEnabled, QByteArray(colour) != "-") << i;
            if (s.colorEnabled) {
                EXPECT_EQ(rgbOf(s.color), QLatin1String(colour)) << i;
            }
            EXPECT_EQ(s.opacityEnabled, opacity >= 0) << i;
            if (s.opacityEnabled) {
                EXPECT_EQ(s.opacity, opacity) << i;
            }
        }
    }
    // Without a gradient object the list is empty, and a range ending at 0 still spans 0 to 1.
    DataStorage::GradientData g;
    ReadDescriptorGradient(g, *node("null"));
    EXPECT_TRUE(g.stops.isEmpty());
    // The only location and the range are both 0, so dividing by the range would give no number.
    // The reader still has to return two stops at 0 and 1.
    ReadDescriptorGradient(g, *gradientFill(0, {colourStop(0, 1, 2, 3)}, {}));
    ASSERT_EQ(g.stops.size(), 2);
    EXPECT_EQ(g.stops.front().position, 0.0f);
    EXPECT_EQ(g.stops.back().position, 1.0f);
}

// Numbers in a fill descriptor that are no finite number read as missing ones; huge ones are held
// where a number is made an int (a location saturates, an opacity percentage is held to 0..100,
// a colour component kept finite), and pass as read where doubles are kept (the angle).
TEST(PsdFills, NumbersThatAreNoFiniteIntsReadAsMissingOrHeld)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // Red at 0 and blue at blueAt, with an opacity of firstOpacity at 0 and 50 % at 2048. The
    // arguments are variants so that a double such as NaN can stand where an int location is
    // usual. Without "Intr" the last stop ends the range.
    const auto gradient = [](std::initializer_list<std::pair<const char*, QVariant>> grdnValues,
                             QVariant blueAt, QVariant firstOpacity) {
        ContainerNode::ptr_t blue =
            node("1", {node("Clrt", {rgb(0, 0, 255)}, {{"Lctn", blueAt}})});
        ContainerNode::ptr_t grdn = node("Grdn", {node("Clrs", {colourStop(0, 255, 0, 0), blue})}, grdnValues);
        grdn->SetChild(node("Trns", {node("0", {node("TrnS", {node("Opct", {}, {{"#Prc", firstOpacity}})},
                                                    {{"Lctn", 0}})}),
                                     opacityStop(2048, 50)}));
        return node("null", {node("Grad", {grdn})});
    };
    const auto read = [](const ContainerNode::ptr_t& object) {
        sFillParams fill;
        ReadGradientFill(fill, *node("GdFl", {object}));
        return fill;
    };
    // The fill object with one more unit value or flag.
    const auto withUnit = [&](const char* key, const char* unit, double v) {
        // Starts from an ordinary gradient, so the value put in here is the only unusual one and
        // the result can be traced back to it.
        ContainerNode::ptr_t o = gradient({}, 2048, 50.0);
        o->SetChild(node(key, {}, {{unit, v}}));
        return read(o).gradientParams;
    };
    const auto withFlag = [&](const char* key, double v) {
        ContainerNode::ptr_t o = gradient({}, 2048, 50.0);
        o->SetDataNode(DataNode::CreateWithValue(key, v));
        return read(o).gradientParams;
    };
    using Get = std::function<double(double)>;
    // For "Intr" a value of 1e300 is held at 1e9, which puts the stop at 2048 / 1e9; the others
    // are ignored and the stop itself ends the range at 1. For "Lctn" the blue of the last stop
    // tells whether the blue stop was kept: 1e300 saturates and stays at the end, giving 1. A
    // dropped stop leaves red alone, and one colour reads as white to black, so the last stop has
    // no blue.
    const struct
    {
        const char* field;
        Get get;
        // Non-finite values give the defaults: opacity 100, angle 0, scale 1, no reversal, a
        // colour component of 0. Of the huge ones, the opacity is held to 100 and 0, the angle
        // passes unchanged, the scale is only divided by 100 and becomes 1e298, a flag counts as
        // set when it is not 0, and red is held to a million either way before it is divided by
        // 255.
        double want[5]; // for NaN, inf, -inf, 1e300, -1e300
    } fields[] = {
        {"Intr: the second stop's position",
         [&](double v) { return double(read(gradient({{"Intr", v}}, 2048, 50.0)).gradient.stops[1].position); },
         {1, 1, 1, 2048 / 1e9, 1}},
        {"Lctn: the blue stop at the end, or none",
         [&](double v) { return double(read(gradient({}, v, 50.0)).gradient.stops.back().color.component(2)); },
         {0, 0, 0, 1, 0}},
        {"first opacity",
         [&](double v) { return double(read(gradient({}, 2048, v)).gradient.stops.front().opacity); },
         {100, 100, 100, 100, 0}},
        {"Angl", [&](double v) { return withUnit("Angl", "#Ang", v).angle; }, {0, 0, 0, 1e300, -1e300}},
        {"Scl ", [&](double v) { return withUnit("Scl ", "#Prc", v).scale; }, {1, 1, 1, 1e298, -1e298}},
        {"Rvrs", [&](double v) { return double(withFlag("Rvrs", v).reverse); }, {0, 0, 0, 1, 1}},
        {"solid colour's red",
         [](double v) {
             sFillParams solid;
             ReadSolidColorFill(solid,
                                *node("SoCo", {node("null", {node("Clr ", {node("RGBC", {}, {{"Rd  ", v}})})})}));
             return double(solid.color.component(0));
         },
         {0, 0, 0, 1e6 / 255, -1e6 / 255}},
    };
    // In the same order as the columns of want; the loop pairs them by index.
    const double values[5] = {nan, inf, -inf, 1e300, -1e300};
    for (const auto& f : fields)
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(std::string(f.field) + " = " + QString::number(values[i]).toStdString());
            const double got = f.get(values[i]);
            // The relative part lets a want of 1e300 match within double precision, and the fixed
            // part covers an expected 0, for which the relative part is 0 too.
            EXPECT_NEAR(got, f.want[i], 1e-6 * std::fabs(f.want[i]) + 1e-9);
        }
}

TEST(PsdFills, GradientFillSettingsAndDefaults)
{
    ContainerNode::ptr_t set = gradientFill(4096, {}, {});
    set->SetChild(node("Type", {}, {{"GrdT", QByteArray("Rflc")}}));
    set->SetChild(node("Angl", {}, {{"#Ang", 45.0}}));
    set->SetChild(node("Scl ", {}, {{"#Prc", 150.0}}));
    // The offset is a point object with one percentage for each axis, read as fractions: 10 gives
    // 0.1 and -20 gives -0.2.
    set->SetChild(node("Ofst", {node("Pnt ", {node("Hrzn", {}, {{"#Prc", 10.0}}), node("Vrtc", {}, {{"#Prc", -20.0}})})}));
    set->SetDataNode(DataNode::CreateWithValue("Rvrs", true));
    set->SetDataNode(DataNode::CreateWithValue("Algn", false));
    sFillParams fill;
    ReadGradientFill(fill, *node("GdFl", {set}));
    EXPECT_EQ(fill.mode, 2u);
    EXPECT_EQ(fill.gradientParams.type, 3u);
    EXPECT_DOUBLE_EQ(fill.gradientParams.angle, 45.0);
    EXPECT_DOUBLE_EQ(fill.gradientParams.scale, 1.5);
    EXPECT_DOUBLE_EQ(fill.gradientParams.offsetX, 0.1);
    EXPECT_DOUBLE_EQ(fill.gradientParams.offsetY, -0.2);
    EXPECT_EQ(fill.gradientParams.reverse, 1);
    EXPECT_EQ(fill.alignWithLayer, 0);
    // White to black from a gradient without stops.
    ASSERT_EQ(fill.gradient.stops.size(), 2);

    // Any fill object sets the defaults over what the holder had; none leaves it alone.
    sFillParams plain;
    // Values that differ from the defaults, so that the checks below can tell a reset from a field
    // that was never touched.
    plain.gradientParams.dither = 1;
    plain.gradientParams.scale = 3.0;
    plain.gradientParams.type = 4;
    sFillParams untouched = plain;
    // There is no object inside the block, so nothing may change: the mode keeps the 1 it started
    // with and the type its 4.
    ReadGradientFill(untouched, *node("GdFl"));
    EXPECT_EQ(untouched.mode, 1u);
    EXPECT_EQ(untouched.gradientParams.type, 4u);
    // The object holds nothing but a name. That is enough to make the fill a gradient and to put
    // type, dither, scale and alignment back to their defaults.
    ReadGradientFill(plain, *node("GdFl", {node("null", {}, {{"Nm  ", QString()}})}));
    EXPECT_EQ(plain.mode, 2u);
    EXPECT_EQ(plain.gradientParams.type, 0u);
    EXPECT_EQ(plain.gradientParams.dither, 0);
    EXPECT_DOUBLE_EQ(plain.gradientParams.scale, 1.0);
    EXPECT_EQ(plain.alignWithLayer, 1);

    // A solid fill changes the colour only.
    sFillParams solid;
    // Set to gradient before the read and still gradient after it: ReadSolidColorFill does not set
    // the mode, so a caller that reuses a fill has to see to the mode itself.
    solid.mode = 2;
    ReadSolidColorFill(solid, *node("SoCo", {node("null", {rgb(10, 200, 30)})}));
    EXPECT_EQ(solid.mode, 2u);
    EXPECT_EQ(rgbOf(solid.color), QStringLiteral("10,200,30"));
}

// The "GdFl" descriptor as psd-tools reads it: items left out at their defaults, the angle and
// scale rounded, stops merged by their place on the 4096 range (the later one wins), a stop with
// a colour and an opacity in both lists, and a "SoCo" even for a shape without fill.
TEST(PsdFills, WrittenGradientFillsAreWhatPsdToolsReads)
{
    // The two flags decide which of the written lists the stop appears in. A colour or percentage
    // whose flag is off is not written.
    const auto stop = [](float at, QColor c, bool colour, bool opacity, int percent) {
        DataStorage::GradientStop s;
        s.position = at;
        s.color = DataStorage::ColorExchange(c);
        s.colorEnabled = colour;
        s.opacityEnabled = opacity;
        s.opacity = percent;
        return s;
    };
    // These lines are the same in every case. The range is always written as 4096, and stop places
    // are scaled to it. The lists are compared line by line, so the order of the items counts as
    // well.
    const QStringList grad{"/Grad|Objc|Grdn", "/Grad/Nm  |String|Custom", "/Grad/Intr|Double|4096.0",
                           "/Grad/GrdF|enum|GrdF CstS"};
    // Hides the tree helper of the same name: this one returns the lines expected for the i-th
    // colour stop. i is the index in the written list and not in the fill, since stops without a
    // colour are left out and some are merged.
    const auto colourStop = [](int i, int at, int r, int g, int b) {
        const QString p = QStringLiteral("/Grad/Clrs/%1").arg(i);
        return QStringList{p + "|Objc|Clrt", p + QStringLiteral("/Lctn|Integer|%1").arg(at), p + "/Mdpn|Integer|50",
                           p + "/Clr |Objc|RGBC", p + QStringLiteral("/Clr /Rd  |Double|%1.0").arg(r),
                           p + QStringLiteral("/Clr /Grn |Double|%1.0").arg(g),
                           p + QStringLiteral("/Clr /Bl  |Double|%1.0").arg(b), p + "/Type|enum|Clry UsrS"};
    };
    // The opacity counterpart, which also hides a tree helper. Opacity stops are numbered on their
    // own, so a stop that is second among the colours can be 0 here.
    const auto opacityStop = [](int i, int at, int percent) {
        const QString p = QStringLiteral("/Grad/Trns/%1").arg(i);
        return QStringList{p + "|Objc|TrnS", p + QStringLiteral("/Lctn|Integer|%1").arg(at), p + "/Mdpn|Integer|50",
                           p + QStringLiteral("/Opct|UntF|#Prc %1").arg(percent)};
    };
    struct Case
    {
        const char* what;
        // Applied to a fill with one red, fully opaque stop at 0; it changes just what the case is
        // about.
        std::function<void(sFillParams&)> set;
        QStringList head;  // the items of "null" before "Grad"
        QStringList stops;
    } cases[] = {
        {"defaults: only the type and the gradient",
         [](sFillParams& f) { f.gradientParams.dither = 0; },
         {"|Objc|null", "/Type|enum|GrdT Lnr "},
         QStringList{"/Grad/Clrs|VlLs|1"} + colourStop(0, 0, 255, 0, 0) + QStringList{"/Grad/Trns|VlLs|1"} +
             opacityStop(0, 0, 100)},
        {"switches, rounded angle and scale, offset",
         [](sFillParams& f) {
             // Dither is not set in this case and "Dthr" is expected all the same: a new
             // sFillParams has it on, which is why the other two cases clear it. The angle 45.004
             // is rounded to 45. An offset in x alone still writes both axes, the second as 0.
             f.gradientParams.reverse = 1;
             f.alignWithLayer = 0;
             f.gradientParams.angle = 45.004;
             f.gradientParams.scale = 1.5;
             f.gradientParams.offsetX = 0.25;
             f.gradientParams.type = 3;
         },
         {"|Objc|null", "/Dthr|Bool|True", "/Rvrs|Bool|True", "/Algn|Bool|False", "/Angl|UntF|#Ang 45",
          "/Type|enum|GrdT Rflc", "/Scl |UntF|#Prc 150", "/Ofst|Objc|Pnt ", "/Ofst/Hrzn|UntF|#Prc 25",
          "/Ofst/Vrtc|UntF|#Prc 0"},
         QStringList{"/Grad/Clrs|VlLs|1"} + colourStop(0, 0, 255, 0, 0) + QStringList{"/Grad/Trns|VlLs|1"} +
             opacityStop(0, 0, 100)},
        {"an angle below a hundredth, stops sharing a place",
         [&](sFillParams& f) {
             f.gradientParams.dither = 0;
             // Rounds to 0, which is the default, so no "Angl" item is expected at all.
             f.gradientParams.angle = 0.004;
             // 0.5 * 4096 is 2048 and 0.50001 * 4096 is 2048.04, which is the same place after
             // rounding, so blue replaces red. The last stop has both parts and goes into both
             // lists: second among the colours, first among the opacities. The writer adds no
             // stops at the ends.
             f.gradient.stops = {stop(0.5f, Qt::red, true, false, 0), stop(0.50001f, Qt::blue, true, false, 0),
                                 stop(1.0f, Qt::green, true, true, 40)};
         },
         {"|Objc|null", "/Type|enum|GrdT Lnr "},
         QStringList{"/Grad/Clrs|VlLs|2"} + colourStop(0, 2048, 0, 0, 255) + colourStop(1, 4096, 0, 255, 0) +
             QStringList{"/Grad/Trns|VlLs|1"} + opacityStop(0, 4096, 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sFillParams fill;
        fill.mode = 2;
        fill.gradient.stops = {stop(0.0f, Qt::red, true, true, 100)};
        c.set(fill);
        const QByteArray block = WriteGradientFill(fill);
        // The block starts with version 16 as four big-endian bytes; the descriptor begins after
        // them, which is why the next line skips 4.
        ASSERT_EQ(block.left(4), QByteArray::fromHex("00000010"));
        EXPECT_EQ(psdtest::descriptorLines(block.mid(4)), c.head + grad + c.stops);
    }
    sFillParams none;
    none.mode = 0;
    none.color = DataStorage::ColorExchange(QColor(0, 0, 255));
    // The writer gets only the colour and never sees the mode, so a shape with mode 0 keeps its
    // colour in the file.
    EXPECT_EQ(psdtest::descriptorLines(WriteSolidColorFill(none.color).mid(4)),
              (QStringList{"|Objc|null", "/Clr |Objc|RGBC", "/Clr /Rd  |Double|0.0", "/Clr /Grn |Double|0.0",
                           "/Clr /Bl  |Double|255.0"}));
}

}  // namespace
