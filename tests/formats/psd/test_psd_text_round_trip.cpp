// Text layers through save and reopen: the text stays where the editor showed it, however often
// the file is saved again. Made texts of every placement kind are compared after one and after
// three round trips, by their position and by the composited pixels; psd-tools reads the saved
// "Transform" and finds the first line's baseline origin; the suite's type layers keep the
// position of their first load.
#include "formats/format_env.h"
#include "formats/format_test_support.h"
#include "formats/text_content_cases.h"
#include "formats/psd/psd_oracle_lines.h"
#include "formats/psd/psd_save_helper.h"

#include "document/data/DocumentData.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/TextLayer.h"
#include "document/workspace/DocumentCompositor.h"
#include "formats/psd/FileFormatPSD.h"

#include <QFile>
#include <QFontDatabase>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <array>
#include <cmath>
#include <limits>
#include <gtest/gtest.h>

using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

formattest::Environment* const g_env = formattest::Environment::Install();

constexpr unsigned kRgb = 0x1Cu;
constexpr double kX = 31.3, kY = 42.7;

struct TextCase
{
    const char* what;
    bool box;
    Qt::Alignment align;
    float angle;
    int warpStyle, bend;
};

const TextCase kCases[] = {
    {"point text", false, Qt::AlignLeft, 0, 0, 0},   {"box text", true, Qt::AlignLeft, 0, 0, 0},
    {"centred", false, Qt::AlignHCenter, 0, 0, 0},   {"right-aligned", false, Qt::AlignRight, 0, 0, 0},
    {"rotated", false, Qt::AlignLeft, 30, 0, 0},     {"rotated box", true, Qt::AlignLeft, -20, 0, 0},
    {"warped", false, Qt::AlignLeft, 0, 1, 40},      {"warped centred", false, Qt::AlignHCenter, 0, 2, -30},
    {"warped box", true, Qt::AlignLeft, 0, 1, 40},   {"warped rotated box", true, Qt::AlignLeft, 15, 1, 40},
};

void placeLayer(TextLayer& layer, TextLayer::sDataHolder& t)
{
    if (t.IsWarped()) {
        t.UpdateWarpBounds();
        const DPoint o = t.GetWarpedOrigin();
        layer.SetPosition(o.x, o.y);
    } else {
        layer.SetPosition(t.positionX, t.positionY);
    }
}

DocumentData::ptr_t makeTextDocument(const TextCase& c)
{
    DocumentData::ptr_t doc(new DocumentData());
    doc->SetChannelSet(kRgb | 0x2000u);
    doc->SetSampleType(ChannelU8);
    doc->SetSize(200, 120);
    doc->SetColorInfo(GetDefaultProfile(ColorModelOfChannels(kRgb)));
    auto* layer = new TextLayer();
    Layer::ptr_t owned(layer);
    TextLayer::sDataHolder::ptr_t data(new TextLayer::sDataHolder());
    TextLayer::sDataHolder& t = *data;
    t.SetResolution(72, 72);
    QFont font(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    font.setPointSizeF(18);
    t.document->setDefaultFont(font);
    t.document->setPlainText(QStringLiteral("Type here\nSecond"));
    if (c.box) {
        t.boxWidth = 110, t.boxHeight = 60;
        t.document->setTextWidth(t.boxWidth);
    }
    QTextCursor cursor(t.document.get());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat block;
    block.setAlignment(c.align);
    cursor.mergeBlockFormat(block);
    t.angle = c.angle;
    t.warp.style = c.warpStyle;
    t.warp.bend = c.bend;
    t.positionX = kX, t.positionY = kY;
    placeLayer(*layer, t);
    t.plane = PixelPlane::ptr_t(new PixelPlane(kRgb | 0x2000u, ChannelU8, ISize(0, 0)));
    t.RenderText({}, QAbstractTextDocumentLayout::PaintContext(), nullptr);
    layer->SetDataHolder(data);
    layer->SetName(QStringLiteral("Caption"));
    layer->SetChannels(kRgb | 0x2000u);
    doc->AddLayer(owned, 0, 0, 1);
    return doc;
}

bool saveDocument(const DocumentData::ptr_t& doc, const QString& path)
{
    FileFormatPSD format;
    format.SetOptionFlags(0x2);
    return psdtest::saveLayered(format, doc, path, 0, QStringLiteral("PsdTextRoundTrip"));
}

DocumentData::ptr_t loadDocument(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    FileFormatPSD format;
    format.SetOptionFlags(0x2);
    DocumentList list;
    if (!format.LoadData(&file, list, nullptr) || list.entries.empty())
        return {};
    return list.entries.front().document;
}

void collectText(const LayerGroup& group, std::vector<const TextLayer*>& out)
{
    for (const Layer::ptr_t& child : group.children()) {
        if (auto* t = dynamic_cast<const TextLayer*>(child.get()))
            out.push_back(t);
        else if (auto* sub = dynamic_cast<const LayerGroup*>(child.get()))
            collectText(*sub, out);
    }
}

std::vector<const TextLayer*> textLayers(const DocumentData& doc)
{
    std::vector<const TextLayer*> out;
    collectText(doc.GetRoot(), out);
    return out;
}

// Saves and reopens n times; the document of the last reopening.
DocumentData::ptr_t roundTrip(DocumentData::ptr_t doc, const QString& prefix, int n)
{
    for (int i = 0; i < n && doc; ++i) {
        const QString path = prefix + QStringLiteral("-%1.psd").arg(i);
        if (!saveDocument(doc, path))
            return {};
        doc = loadDocument(path);
    }
    return doc;
}

// The text of the document's one text layer after a save and reopen, which must read as want
// (back keeps the reopened document alive); null, with a failure, when there is no such layer.
const QTextDocument* reopenedText(const DocumentData::ptr_t& doc, const QString& prefix, const QString& want,
                                  DocumentData::ptr_t& back)
{
    back = roundTrip(doc, prefix, 1);
    const std::vector<const TextLayer*> layers = back ? textLayers(*back) : std::vector<const TextLayer*>();
    if (layers.size() != 1) {
        ADD_FAILURE() << "reopened: " << (back ? int(layers.size()) : -1) << " text layers";
        return nullptr;
    }
    const QTextDocument* got = layers.front()->GetData()->document.get();
    if (got->toPlainText() != want) {
        ADD_FAILURE() << "reopened text of " << got->toPlainText().size() << " characters, not " << want.size();
        return nullptr;
    }
    return got;
}

struct Placement
{
    double x, y, layerX, layerY, angle, boxWidth, boxHeight;
};

Placement placementOf(const TextLayer& t)
{
    const TextLayer::sDataHolder& d = *t.GetData();
    return {d.positionX, d.positionY, t.GetPosition().x, t.GetPosition().y, d.angle, d.boxWidth, d.boxHeight};
}

void expectSamePlacement(const Placement& want, const Placement& got, double tolerance)
{
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.layerX, want.layerX, tolerance);
    EXPECT_NEAR(got.layerY, want.layerY, tolerance);
    EXPECT_NEAR(got.angle, want.angle, 1e-4);
    EXPECT_NEAR(got.boxWidth, want.boxWidth, 1e-4);
    EXPECT_NEAR(got.boxHeight, want.boxHeight, 1e-4);
}

// Bytes of one channel of a document's composite, row by row.
QByteArray compositeChannel(const DocumentData& doc, ChannelId id)
{
    PixelPlane plane;
    EXPECT_TRUE(Orvex::Document::Detail::CompositeDocument(doc, plane, nullptr));
    const DataChannel* c = plane.channel(id);
    if (!c)
        return {};
    QByteArray bytes(c->width() * c->height(), '\0');
    getData(*c, c->rect(), bytes.data(), unsigned(c->width()));
    return bytes;
}

// Largest difference of any sample of the two documents' composites (256 when they differ in size).
int largestCompositeDifference(const DocumentData& a, const DocumentData& b)
{
    int worst = 0;
    for (int id : {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue, ChannelIds::Alpha}) {
        const QByteArray ca = compositeChannel(a, ChannelId(id)), cb = compositeChannel(b, ChannelId(id));
        if (ca.isEmpty() || ca.size() != cb.size())
            return 256;
        for (int i = 0; i < ca.size(); ++i)
            worst = std::max(worst, std::abs(int(quint8(ca[i])) - int(quint8(cb[i]))));
    }
    return worst;
}

TEST(PsdTextRoundTrip, MadeTextsStayWhereTheyWere)
{
    formattest::ensureApplication();
    for (const TextCase& c : kCases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const DocumentData::ptr_t made = makeTextDocument(c);
        const Placement first = placementOf(*textLayers(*made).front());
        const DocumentData::ptr_t once = roundTrip(made, dir.filePath("a"), 1);
        ASSERT_TRUE(once);
        std::vector<const TextLayer*> layers = textLayers(*once);
        ASSERT_EQ(layers.size(), 1u);
        ASSERT_TRUE(layers.front()->IsVisible());
        // The origin goes through single precision once.
        expectSamePlacement(first, placementOf(*layers.front()), 1e-4);
        EXPECT_LE(largestCompositeDifference(*made, *once), 8);

        const DocumentData::ptr_t thrice = roundTrip(once, dir.filePath("b"), 3);
        ASSERT_TRUE(thrice);
        layers = textLayers(*thrice);
        ASSERT_EQ(layers.size(), 1u);
        expectSamePlacement(placementOf(*textLayers(*once).front()), placementOf(*layers.front()), 1e-9);
        EXPECT_LE(largestCompositeDifference(*made, *thrice), 8);
    }
}


// Each type layer's "Transform" and the baseline shift of its first style run as psd-tools reads
// them: "XFORM <six numbers> <shift>" per layer.
const char* const kTransformOracle = R"(
import sys
from psd_tools import PSDImage
for path in sys.argv[1:]:
    print('FILE ' + path)
    for layer in PSDImage.open(path).descendants():
        if layer.kind == 'type':
            run = layer.engine_dict['StyleRun']['RunArray'][0]['StyleSheet']['StyleSheetData']
            shift = float(run['BaselineShift']) if 'BaselineShift' in run else 0.0
            print('XFORM ' + ' '.join(repr(float(v)) for v in layer.transform) + ' %r' % shift)
)";

// The six values of "Transform" and the baseline shift, per type layer.
std::vector<std::array<double, 7>> peerTransforms(const QString& path)
{
    std::vector<std::array<double, 7>> out;
    for (const QString& line : psdtest::oracleLines(kTransformOracle, {path}).value(path)) {
        const QStringList v = line.section(' ', 1).split(' ');
        if (!line.startsWith(QLatin1String("XFORM ")) || v.size() != 7)
            continue;
        std::array<double, 7> t{};
        for (int i = 0; i < 7; ++i)
            t[size_t(i)] = v[i].toDouble();
        out.push_back(t);
    }
    return out;
}

// The anchor of the first line in document coordinates, as the layout placed the line: its left
// end, middle or right end by the alignment, at ascent plus leading below the line's top (the
// measure our reader takes the anchor at, so the font's leading, often negative, is included).
QPointF firstLineAnchor(const TextLayer::sDataHolder& t, Qt::Alignment align)
{
    const QTextLine line = t.document->begin().layout()->lineAt(0);
    const double along = align == Qt::AlignRight ? 1.0 : align == Qt::AlignHCenter ? 0.5 : 0.0;
    return {t.positionX + line.x() + along * line.naturalTextWidth(),
            t.positionY + line.y() + line.ascent() + line.leading()};
}

// Another reader places point text by the translation of "Transform": the first line's anchor
// where the editor drew it; box text starts at the box's left side.
TEST(PsdTextRoundTrip, PeerFindsTheTextWhereTheEditorDrewIt)
{
    formattest::ensureApplication();
    for (const TextCase& c : kCases) {
        if (c.angle != 0 || c.warpStyle != 0)
            continue;
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const DocumentData::ptr_t made = makeTextDocument(c);
        const QString path = dir.filePath("peer.psd");
        ASSERT_TRUE(saveDocument(made, path));
        const std::vector<std::array<double, 7>> t = peerTransforms(path);
        ASSERT_EQ(t.size(), 1u);
        const TextLayer::sDataHolder& holder = *textLayers(*made).front()->GetData();
        EXPECT_NEAR(t[0][0], 1, 1e-9);
        EXPECT_NEAR(t[0][3], 1, 1e-9);
        if (c.box) {
            EXPECT_NEAR(t[0][4], kX, 1e-4);
        } else {
            const QPointF anchor = firstLineAnchor(holder, c.align);
            EXPECT_NEAR(t[0][4], anchor.x(), 0.05);
            EXPECT_NEAR(t[0][5], anchor.y(), 0.05);
        }
    }
}

// The suite's type layers: after one and after three round trips each keeps the placement of its
// first load, and psd-tools reads the transform the host wrote; only the baseline shift, which
// our reader folds into the position and our writer leaves 0, moves into the translation.
TEST(PsdTextRoundTrip, SuiteTypeLayersKeepTheirFirstPlacement)
{
    formattest::ensureApplication();
    const char* const files[] = {"psd/psd-tools/text.psd", "psd/psd-tools/layers/type-layer.psd",
                                 "psd/psd-tools/layers-minimal/type-layer.psd"};
    for (const char* file : files) {
        SCOPED_TRACE(file);
        const QString source = formattest::testdata(QString::fromLatin1(file));
        QTemporaryDir dir;
        const DocumentData::ptr_t first = loadDocument(source);
        ASSERT_TRUE(first);
        const std::vector<const TextLayer*> want = textLayers(*first);
        ASSERT_FALSE(want.empty());
        const DocumentData::ptr_t once = roundTrip(first, dir.filePath("a"), 1);
        const DocumentData::ptr_t thrice = roundTrip(first, dir.filePath("b"), 3);
        ASSERT_TRUE(once && thrice);
        for (const DocumentData::ptr_t& doc : {once, thrice}) {
            const std::vector<const TextLayer*> got = textLayers(*doc);
            ASSERT_EQ(got.size(), want.size());
            for (size_t i = 0; i < want.size(); ++i) {
                SCOPED_TRACE(want[i]->GetName().toStdString());
                EXPECT_EQ(got[i]->GetName(), want[i]->GetName());
                expectSamePlacement(placementOf(*want[i]), placementOf(*got[i]), 1e-4);
            }
        }
        const std::vector<std::array<double, 7>> host = peerTransforms(source);
        const std::vector<std::array<double, 7>> ours = peerTransforms(dir.filePath("a-0.psd"));
        ASSERT_EQ(ours.size(), host.size());
        for (size_t i = 0; i < host.size(); ++i) {
            for (size_t k = 0; k < 5; ++k)
                EXPECT_NEAR(ours[i][k], host[i][k], 1e-4) << "layer " << i << " value " << k;
            // A shift raises the text: the drawn baseline is the translation minus the shift.
            EXPECT_NEAR(ours[i][5] - ours[i][6], host[i][5] - host[i][6], 1e-4) << "layer " << i;
        }
    }
}

}  // namespace

// Text content through a save and reopen: the characters, and the colour, size and family of each
// style run (a family installed here: one that is not has no PostScript name to save).
TEST(PsdTextRoundTrip, TextAndStyleRunsComeBack)
{
    formattest::ensureApplication();
    const std::vector<formattest::TextContentCase> cases = formattest::textContentCases();
    for (const formattest::TextContentCase& c : cases) {
        SCOPED_TRACE(c.what);
        DocumentData::ptr_t doc = makeTextDocument(kCases[0]);
        auto* layer = const_cast<TextLayer*>(textLayers(*doc).front());
        TextLayer::sDataHolder& t = *layer->GetDataForEdit();
        t.document->clear();
        t.document->setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 12));
        QTextCursor cursor(t.document.get());
        QTextCharFormat first, second;
        first.setForeground(QColor(200, 10, 30));
        first.setFontPointSize(14);
        second.setForeground(QColor(20, 40, 220));
        second.setFontPointSize(22);
        cursor.insertText(c.text.left(c.split), first);
        cursor.insertText(c.text.mid(c.split), second);
        t.RenderText({}, QAbstractTextDocumentLayout::PaintContext(), nullptr);
        const QString want = t.document->toPlainText();
        QTemporaryDir dir;
        DocumentData::ptr_t back;
        const QTextDocument* reopened = reopenedText(doc, dir.filePath("t"), want, back);
        ASSERT_TRUE(reopened);
        const QTextDocument& got = *reopened;
        for (int i = 0; i < want.size(); ++i) {
            if (want[i] == QLatin1Char('\n'))
                continue;
            QTextCursor at(const_cast<QTextDocument*>(&got));
            at.setPosition(i + 1);
            const QTextCharFormat f = at.charFormat();
            const QTextCharFormat& w = i < c.split ? first : second;
            const bool same = f.foreground().color().rgb() == w.foreground().color().rgb()
                              && std::fabs(f.font().pointSizeF() - w.fontPointSize()) <= 0.01
                              && f.font().family() == t.document->defaultFont().family();
            if (!same) {
                ADD_FAILURE() << "style differs from UTF-16 position " << i << ": " << f.font().family().toStdString()
                              << " " << f.font().pointSizeF() << " " << f.foreground().color().name().toStdString();
                break;
            }
        }
    }
}

// The first paragraph's indents, space before and the first style's leading and tracking as
// psd-tools reads them: "PARA <five numbers>" per type layer.
const char* const kParagraphOracle = R"(
import sys
from psd_tools import PSDImage
for path in sys.argv[1:]:
    print('FILE ' + path)
    for layer in PSDImage.open(path).descendants():
        if layer.kind == 'type':
            e = layer.engine_dict
            p = e['ParagraphRun']['RunArray'][0]['ParagraphSheet']['Properties']
            s = e['StyleRun']['RunArray'][0]['StyleSheet']['StyleSheetData']
            print('PARA ' + ' '.join(repr(float(v)) for v in
                  (p['FirstLineIndent'], p['StartIndent'], p['SpaceBefore'], s['Leading'], s['Tracking'])))
)";

// Paragraph and character values no sound text has (not a number, infinite, beyond any page):
// the text is saved in a form its reader takes, and comes back with finite values.
TEST(PsdTextRoundTrip, HostileParagraphAndStyleValuesStillSaveTheText)
{
    formattest::ensureApplication();
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    struct Case
    {
        const char* what;
        double value;
        int field;  // 0 first-line indent, 1 left margin, 2 space before, 3 line height, 4 letter spacing
    };
    const Case cases[] = {
        {"indent nan", nan, 0},        {"indent inf", inf, 0},          {"indent huge", 1e300, 0},
        {"margin -inf", -inf, 1},      {"space before nan", nan, 2},    {"line height inf", inf, 3},
        {"line height nan", nan, 3},   {"line height huge", 1e300, 3},  {"letter spacing huge", 3e7, 4},
        {"letter spacing -huge", -3e7, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DocumentData::ptr_t doc = makeTextDocument(kCases[0]);
        auto* layer = const_cast<TextLayer*>(textLayers(*doc).front());
        TextLayer::sDataHolder& t = *layer->GetDataForEdit();
        QTextCursor cursor(t.document.get());
        cursor.select(QTextCursor::Document);
        QTextBlockFormat b;
        QTextCharFormat f;
        switch (c.field) {
        case 0: b.setTextIndent(c.value); break;
        case 1: b.setLeftMargin(c.value); break;
        case 2: b.setTopMargin(c.value); break;
        case 3: b.setLineHeight(c.value, QTextBlockFormat::FixedHeight); break;
        default:
            f.setFontPointSize(0.25);
            f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
            f.setFontLetterSpacing(c.value);
            cursor.mergeCharFormat(f);
        }
        if (c.field < 4)
            cursor.mergeBlockFormat(b);
        QTemporaryDir dir;
        DocumentData::ptr_t back;
        const QTextDocument* got = reopenedText(doc, dir.filePath("h"), t.document->toPlainText(), back);
        ASSERT_TRUE(got);
        const QTextBlockFormat g = got->begin().blockFormat();
        for (double v : {g.textIndent(), g.leftMargin(), g.topMargin(), g.lineHeight()})
            EXPECT_TRUE(std::isfinite(v)) << v;
        const QString path = dir.filePath("h-0.psd");
        const QStringList lines = psdtest::oracleLines(kParagraphOracle, {path}).value(path);
        ASSERT_EQ(lines.size(), 1) << lines.join(' ').toStdString();
        const QStringList values = lines.front().section(' ', 1).split(' ');
        ASSERT_EQ(values.size(), 5) << lines.front().toStdString();
        for (const QString& v : values)
            EXPECT_TRUE(std::isfinite(v.toDouble())) << lines.front().toStdString();
        // tracking in thousandths of an em, within the type tools' range
        EXPECT_GE(values[4].toDouble(), -1000.0);
        EXPECT_LE(values[4].toDouble(), 10000.0);
    }
}
