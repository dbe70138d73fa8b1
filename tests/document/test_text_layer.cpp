// Text layers: the shared record's sizes and warp outline, copy-on-write between layer copies,
// and the rendered plane checked against QPainter drawing the same document (DejaVu fonts from
// fonts-dejavu-core), unwarped and through the warp.

#include "document/data/DocumentData.h"
#include "document/layers/TextLayer.h"
#include "cmm/manager/ManagerCMM_Profile.h"
#include "cmm/manager/ProcessingFactory.h"
#include "document/text/TextWarp.h"
#include "foundation/RectRegion.h"
#include "storage/ChannelId.h"
#include "storage/PixelFormat.h"
#include "storage/PlaneTransfer.h"

#include <QApplication>
#include <QFontInfo>
#include <QPainter>
#include <QTextCursor>
#include <QTextCharFormat>
#include <QTransform>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

using namespace Orvex;
using namespace Orvex::Document;
using Record = TextLayer::sDataHolder;

namespace {

// Builds text records in memory, renders them with RenderText and compares the plane's alpha with
// an image QPainter draws from the same document. makeRecord supplies the text, planeAlpha reads
// the coverage back, and painterReference or painterThrough draws the expected image. Where a test
// sets a warp, UpdateWarpBounds runs before RenderText, since the plane is placed by the warped
// bounds. Other tests cover the sharing of one record between layer copies, redraws of parts, and
// the rectangle and scratch image helpers. Sizes here are in pixels, so the glyphs do not depend
// on the screen's resolution.
QFont dejaVu(int pixels)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixels);
    return f;
}

// The colour is stored in the document as a character format, so RenderText and the QPainter
// references both take it from the text itself. The fixed resolution of 72 makes layout sizes
// repeatable.
RefPtr<Record> makeRecord(const QString& text, int pixels, QColor colour = Qt::black)
{
    RefPtr<Record> r(new Record);
    r->SetResolution(72, 72);
    r->document->setDefaultFont(dejaVu(pixels));
    QTextCursor cursor(r->document.get());
    QTextCharFormat format;
    format.setForeground(colour);
    cursor.insertText(text, format);
    return r;
}

// Reads the alpha channel alone into rows packed without padding, so callers index a pixel as y *
// width + x.
std::vector<uint8_t> planeAlpha(const DataStorage::PixelPlane& plane)
{
    std::vector<uint8_t> out(size_t(plane.width()) * plane.height());
    DataStorage::tGetData(plane, plane.rect(), out.data(), plane.width(),
                          DataStorage::PixelFormat(1u << DataStorage::ChannelIds::Alpha, DataStorage::ChannelU8));
    return out;
}

// The oracle: QPainter drawing the record's document into an image of the plane's size.
QImage painterReference(Record& r, int width, int height, double dx, double dy)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // The image gets the layout device's resolution, so that anything measured in points comes out
    // the same size as in the record's layout.
    image.setDotsPerMeterX(r.layoutDevice.dotsPerMeterX());
    image.setDotsPerMeterY(r.layoutDevice.dotsPerMeterY());
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.translate(dx, dy);
    QAbstractTextDocumentLayout::PaintContext ctx;
    r.document->documentLayout()->draw(&p, ctx);
    return image;
}

// The oracle for placed text: QPainter drawing the record's document through a transform.
QImage painterThrough(Record& r, int width, int height, const QTransform& transform)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setTransform(transform);
    r.document->documentLayout()->draw(&p, QAbstractTextDocumentLayout::PaintContext());
    return image;
}

// A pixel counts only when its alpha is above the threshold, so 0 finds every touched pixel and
// 128 just the solid ones. The result is empty if none qualifies. QRect's right and bottom are
// inclusive: a single pixel at x = 5 gives left and right both 5.
QRect alphaBounds(const std::vector<uint8_t>& a, int w, int h, int threshold)
{
    QRect b;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (a[size_t(y) * w + x] > threshold)
                b |= QRect(x, y, 1, 1);
    return b;
}

TEST(TextRecord, DefaultsAndSizes)
{
    RefPtr<Record> r(new Record);
    EXPECT_EQ(r->warp.bend, 50);
    EXPECT_EQ(r->warp.style, warpNone);
    EXPECT_EQ(r->boxWidth, 0.0);
    EXPECT_EQ(r->angle, 0.0f);
    EXPECT_EQ(r->scaleX, 1.0);
    EXPECT_TRUE(r->antialiased);
    EXPECT_EQ(r->GetContentSize(), QSizeF(0, 0));
    EXPECT_EQ(r->document->documentMargin(), 0.0);
    EXPECT_EQ(r->document->indentWidth(), 40.0);

    r = makeRecord(QStringLiteral("Size"), 30);
    const QSizeF laidOut = r->document->size();
    ASSERT_GT(laidOut.width(), 0);
    // Both sides must be set before the box replaces the laid-out size; a height of 0 means the
    // text decides. Each side is then capped on its own, so 1e9 x 40 becomes 16000 x 40.
    r->boxWidth = 100, r->boxHeight = 0;  // not a fixed box
    EXPECT_EQ(r->GetContentSize(), laidOut);
    r->boxHeight = 40;
    EXPECT_EQ(r->GetContentSize(), QSizeF(100, 40));
    r->boxWidth = 1e9;
    EXPECT_EQ(r->GetContentSize(), QSizeF(16000, 40));
}

TEST(TextRecord, ResolutionChangesRelayoutAndDamagedValuesAreRefused)
{
    RefPtr<Record> r = makeRecord(QStringLiteral("Resolution"), 20);
    r->document->setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 20));  // points follow the dpi
    r->SetResolution(72, 72);
    // The font is in points here because a pixel-sized font would not grow with the resolution.
    // Going from 72 to 144 should double the width, with a tenth of the old width allowed for
    // glyph rounding. The device value is 144 * 100 / 2.54 = 5669.29, rounded to 5669.
    const double w72 = r->document->size().width();
    r->SetResolution(144, 144);
    EXPECT_EQ(r->layoutDevice.dotsPerMeterX(), std::lround(144 * 100 / 2.54));
    EXPECT_NEAR(r->document->size().width(), 2 * w72, 0.1 * w72);
    for (double bad : {0.0, -72.0, std::nan(""), double(INFINITY)}) {
        // One bad value refuses the whole call: the horizontal resolution stays at 144 for zero,
        // negative, NaN and infinite input.
        r->SetResolution(bad, 72);
        EXPECT_EQ(r->resolutionX, 144.0);
    }
}

TEST(TextRecord, WarpOutlineFollowsTheSettings)
{
    RefPtr<Record> r = makeRecord(QStringLiteral("Warp"), 40);
    r->boxWidth = 200, r->boxHeight = 80;
    r->warp.style = warpArc;
    r->warp.bend = 50;
    // The return value tells whether the outline changed, so a second call with the same settings
    // gives false.
    EXPECT_TRUE(r->UpdateWarpBounds());
    EXPECT_FALSE(r->UpdateWarpBounds());
    // the outline is the warped box; its bounds are the render size
    QPainterPath box;
    box.addRect(0, 0, 200, 80);
    WarpPath(box, r->warp, QRectF(0, 0, 200, 80));
    EXPECT_EQ(r->warpedOutline.boundingRect(), box.boundingRect());
    EXPECT_NEAR(r->GetContentSize().width(), box.boundingRect().width(), 1e-9);
    EXPECT_NEAR(r->warpedTop, box.boundingRect().top(), 1e-9);
    // style with every percentage 0 is inactive: one change, then none
    r->warp = WarpSettings{warpArcUpper, 0, 0, 0, 0};
    EXPECT_TRUE(r->UpdateWarpBounds());
    EXPECT_TRUE(r->warpedOutline.isEmpty());
    EXPECT_FALSE(r->UpdateWarpBounds());
    // With the warp inactive the size falls back to the plain 200 x 80 box, so nothing of the
    // earlier arc remains.
    EXPECT_EQ(r->GetContentSize(), QSizeF(200, 80));
}

TEST(TextLayerCopies, TranslateDetachesASharedRecord)
{
    TextLayer layer;
    layer.SetDataHolder(makeRecord(QStringLiteral("Copy"), 20));
    layer.SetPosition(5, 6);
    // Clone shares the record between both layers. Translate has to detach it first, or the move
    // would also shift the copy's text.
    std::unique_ptr<TextLayer> copy(layer.Clone());
    EXPECT_EQ(copy->GetData().get(), layer.GetData().get());
    EXPECT_EQ(layer.GetLayerType(), Layer::TypeText);
    layer.Translate(DPoint(10, -2), ISize(100, 100), nullptr);
    EXPECT_NE(copy->GetData().get(), layer.GetData().get());
    EXPECT_EQ(copy->GetData()->positionX, 0.0);
    EXPECT_EQ(copy->GetPosition().x, 5.0);
    // The layer and its record hold separate positions that started at 5 and 0. The move adds 10
    // to both, giving 15 and 10.
    EXPECT_EQ(layer.GetData()->positionX, 10.0);
    EXPECT_EQ(layer.GetPosition().x, 15.0);
    EXPECT_EQ(layer.GetData()->document->toPlainText(), QStringLiteral("Copy"));
    // a unique record is edited in place
    const Record* before = layer.GetData().get();
    layer.Translate(DPoint(1, 1), ISize(100, 100), nullptr);
    EXPECT_EQ(layer.GetData().get(), before);
}

TEST(TextRendering, MatchesQPainterDrawingTheSameText)
{
    // Without this font Qt would silently substitute another one, and the tests would no longer
    // run on the glyphs they were written for.
    ASSERT_TRUE(QFontInfo(dejaVu(20)).family().contains(QStringLiteral("DejaVu"))) << "fonts-dejavu-core missing";
    struct Case
    {
        QString text;
        int pixels;
        double x, y;
    };
    // the long line needs two scratch tiles across
    const Case cases[] = {{QStringLiteral("Pentimore Ag"), 24, 10.25, 3.5},
                          {QStringLiteral("Two\nlines of text"), 17, 0, 0},
                          {QString(150, QChar('W')), 30, 2.75, 0.0}};
    for (const Case& c : cases) {
        RefPtr<Record> r = makeRecord(c.text, c.pixels, QColor(200, 30, 10));
        r->positionX = c.x, r->positionY = c.y;
        std::vector<IRect> changed;
        // An empty list of areas asks for the whole text to be drawn.
        r->RenderText({}, QAbstractTextDocumentLayout::PaintContext(), &changed);
        ASSERT_TRUE(r->plane);
        // The plane starts at a whole document pixel, so only the fraction of the position shifts
        // the glyphs inside it: 10.25 gives 0.25. The fraction also counts towards the size, which
        // is rounded up to the 64 grid. A width of 130.2 plus 0.25 needs 131 pixels and gives a
        // plane 192 wide.
        const double fx = c.x - std::floor(c.x), fy = c.y - std::floor(c.y);
        const QSizeF s = r->document->size();
        EXPECT_EQ(r->plane->width(), (int(std::ceil(fx + s.width())) + 63) / 64 * 64);
        EXPECT_EQ(r->plane->height(), (int(std::ceil(fy + s.height())) + 63) / 64 * 64);
        const int w = r->plane->width(), h = r->plane->height();
        const QImage ref = painterReference(*r, w, h, fx, fy);
        const std::vector<uint8_t> alpha = planeAlpha(*r->plane);
        int worst = 0;
        std::vector<uint8_t> refAlpha(alpha.size());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                refAlpha[size_t(y) * w + x] = uint8_t(qAlpha(ref.pixel(x, y)));
                worst = std::max(worst, std::abs(int(alpha[size_t(y) * w + x]) - qAlpha(ref.pixel(x, y))));
            }
        EXPECT_LE(worst, 1) << c.text.left(12).toStdString();
        EXPECT_EQ(alphaBounds(alpha, w, h, 0), alphaBounds(refAlpha, w, h, 0));
        EXPECT_FALSE(alphaBounds(alpha, w, h, 0).isEmpty());
        // fully covered pixels keep the text colour
        std::vector<uint8_t> rgba(size_t(w) * h * 4);
        DataStorage::tGetData(*r->plane, r->plane->rect(), rgba.data(), w * 4, DataStorage::PixelFormat::bgra8());
        // Only fully covered pixels are compared, since edge pixels are blended. In this byte
        // order red is at index 2 and blue at index 0, matching the colour (200, 30, 10).
        for (size_t i = 0; i < alpha.size(); ++i)
            if (rgba[i * 4 + 3] == 255) {
                ASSERT_EQ(rgba[i * 4 + 2], 200);
                ASSERT_EQ(rgba[i * 4 + 0], 10);
            }
        EXPECT_FALSE(changed.empty());
    }
}

TEST(TextRendering, EmptyDocumentClearsThePlane)
{
    RefPtr<Record> r(new Record);
    r->plane = new DataStorage::PixelPlane(0x1Cu | (1u << DataStorage::ChannelIds::Alpha), DataStorage::ChannelU8,
                                           ISize(100, 50));
    const uint8_t full = 255;
    // The plane is made opaque beforehand, so any part that RenderText fails to clear shows up.
    // The change list must also report the whole 100 x 50 area, although there is no text to draw.
    r->plane->fillRect(r->plane->rect(), &full,
                       DataStorage::PixelFormat(1u << DataStorage::ChannelIds::Alpha, DataStorage::ChannelU8));
    std::vector<IRect> changed;
    r->RenderText({}, QAbstractTextDocumentLayout::PaintContext(), &changed);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0], IRect(0, 0, 100, 50));
    for (uint8_t a : planeAlpha(*r->plane))
        ASSERT_EQ(a, 0);
}

TEST(TextRendering, ShrinkingTextClearsWhatItNoLongerCovers)
{
    RefPtr<Record> r = makeRecord(QString(60, QChar('M')), 30);
    r->RenderText({}, QAbstractTextDocumentLayout::PaintContext(), nullptr);
    const int wideWidth = r->plane->width();
    r->document->setPlainText(QStringLiteral("M"));
    r->RenderText({}, QAbstractTextDocumentLayout::PaintContext(), nullptr);
    const std::vector<uint8_t> alpha = planeAlpha(*r->plane);
    const QRect b = alphaBounds(alpha, r->plane->width(), r->plane->height(), 0);
    // The plane must shrink with the text, and no ink of the long line may remain to the right of
    // the single letter.
    EXPECT_LT(r->plane->width(), wideWidth);
    EXPECT_LE(b.right(), int(std::ceil(r->document->size().width())));
}

TEST(TextRendering, WarpedTextLandsWhereTheWarpMapsItsPixels)
{
    RefPtr<Record> r = makeRecord(QStringLiteral("Flag text"), 36);
    const QSizeF base = r->document->size();
    r->warp = WarpSettings{warpFlag, 0, 40, 0, 0};
    // The warped bounds have to be current before rendering, because the plane's origin and size
    // follow from them.
    ASSERT_TRUE(r->UpdateWarpBounds());
    r->RenderText({}, QAbstractTextDocumentLayout::PaintContext(), nullptr);
    const int w = r->plane->width(), h = r->plane->height();
    const std::vector<uint8_t> alpha = planeAlpha(*r->plane);
    // A threshold of 128 keeps soft edge pixels out of the bounds. The unwarped reference below
    // uses the same limit, so both sides measure solid ink.
    const QRect got = alphaBounds(alpha, w, h, 128);
    ASSERT_FALSE(got.isEmpty());
    // the unwarped coverage, each solid pixel centre moved by the warp map
    const QImage flat = painterReference(*r, int(std::ceil(base.width())) + 2, int(std::ceil(base.height())) + 2, 0, 0);
    const TextWarpMap map(r->warp, QRectF(QPointF(0, 0), base));
    QRectF expected;
    for (int y = 0; y < flat.height(); ++y)
        for (int x = 0; x < flat.width(); ++x)
            if (qAlpha(flat.pixel(x, y)) > 128) {
                // Each solid pixel is mapped by its centre and then shifted by the warped box's
                // left and top, which lie at the plane's origin.
                const QPointF m = map.MapPoint(QPointF(x + 0.5, y + 0.5)) - QPointF(r->warpedLeft, r->warpedTop);
                // The tiny size matters: QRectF treats a rectangle without width and height as
                // null and would drop it when uniting.
                expected |= QRectF(m, QSizeF(0.001, 0.001));
            }
    EXPECT_NEAR(got.left(), expected.left(), 2.0);
    EXPECT_NEAR(got.top(), expected.top(), 2.0);
    EXPECT_NEAR(got.right(), expected.right(), 2.0);
    EXPECT_NEAR(got.bottom(), expected.bottom(), 2.0);
    // every covered pixel lies inside the warped box
    const QPainterPath outline = r->warpedOutline.translated(-r->warpedLeft, -r->warpedTop);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (alpha[size_t(y) * w + x] > 0) {
                // The test square reaches one pixel beyond the covered pixel on each side, so
                // antialiased ink on the outline itself is accepted.
                ASSERT_TRUE(outline.intersects(QRectF(x - 1, y - 1, 3, 3))) << x << "," << y;
            }
}

TEST(TextRendering, ScratchImagesGrowWithinLimitsAndClearRects)
{
    // a fresh thread starts without scratch images
    std::thread([] {
        // A requested width of 10 is raised to 256 and a height of 5000 is limited to 2048. The
        // next request widens the image to 300 but leaves the height at 2048, although it asks for
        // just 10.
        QImage& a = GetScratchImage(10, 5000, true);
        EXPECT_EQ(a.width(), 256);
        EXPECT_EQ(a.height(), 2048);
        EXPECT_EQ(a.format(), QImage::Format_ARGB32_Premultiplied);
        QImage& b = GetScratchImage(300, 10, true);
        EXPECT_EQ(b.width(), 300);
        EXPECT_EQ(b.height(), 2048);  // never shrinks
        EXPECT_EQ(GetScratchImage(1, 1, false).format(), QImage::Format_ARGB32);
    }).join();

    std::vector<uint32_t> buf(8 * 4, 0xFFFFFFFFu);
    // The horizontal start is a byte offset while the width counts pixels: 4 bytes is pixel 1, and
    // 2 pixels are cleared in each of rows 1 and 2. The stride of 32 bytes is one row of 8 pixels.
    ClearPixelRect(reinterpret_cast<uchar*>(buf.data()), 4, 1, 2, 2, 32);  // strided
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(buf[y * 8 + x], (y >= 1 && y < 3 && x >= 1 && x < 3) ? 0u : 0xFFFFFFFFu) << x << "," << y;
    ClearPixelRect(reinterpret_cast<uchar*>(buf.data()), 0, 0, 8, 4, 32);  // one block
    for (uint32_t v : buf)
        EXPECT_EQ(v, 0u);
}

TEST(TextLayerTransform, MovesRotatesAndRefusesEmptyTransforms)
{
    TextLayer layer;
    layer.SetDataHolder(makeRecord(QStringLiteral("Turn"), 28));
    layer.GetData()->RenderText({}, QAbstractTextDocumentLayout::PaintContext(), nullptr);
    layer.SetPosition(40, 30);
    // SetPosition moves the layer alone, so the record's own position is set to the same point
    // before the transforms are tried.
    layer.GetDataForEdit()->positionX = 40, layer.GetDataForEdit()->positionY = 30;
    const QSizeF size = layer.GetData()->GetContentSize();

    // no area: nothing changes
    std::unique_ptr<TextLayer> copy(layer.Clone());
    XFormUtils::XFormParams none = layer.GetXForm();
    // A box without width has no area to map onto. Transform must return before detaching, so the
    // clone still shares its record.
    none.sizeX = 0;
    copy->Transform(layer, none, ISize(500, 500), nullptr, 0, nullptr);
    EXPECT_EQ(copy->GetData().get(), layer.GetData().get());
    EXPECT_EQ(copy->GetPosition().x, 40.0);

    // a move by (12, -5): the placement boxed at the moved origin, read from the old one
    XFormUtils::XFormParams move;
    move.SetBox(DPoint(40 + 12, 30 - 5), DPoint(size.width(), size.height()));
    // The origin names the place the text is read from and the box the place it goes to. The
    // difference is (52 - 40, 25 - 30) = (12, -5), which is added to the layer and record
    // positions.
    move.originX = 40, move.originY = 30;
    copy->Transform(layer, move, ISize(500, 500), nullptr, 0, nullptr);
    EXPECT_NE(copy->GetData().get(), layer.GetData().get());
    EXPECT_NEAR(copy->GetPosition().x, 52, 1e-9);
    EXPECT_NEAR(copy->GetPosition().y, 25, 1e-9);
    EXPECT_NEAR(copy->GetData()->positionX, 52, 1e-9);
    EXPECT_EQ(copy->GetData()->angle, 0.0f);
    EXPECT_EQ(layer.GetPosition().x, 40.0);  // the source keeps its place

    // a rotation about the box centre adds to the angle
    XFormUtils::XFormParams turn;
    turn.SetBox(DPoint(40, 30), DPoint(size.width(), size.height()));
    turn.angle = 90.0f;
    turn.Update();
    // The transform again reads from the untouched layer, not from the copy moved above, so the
    // angle is 0 + 90 and no earlier result leaks in.
    copy->Transform(layer, turn, ISize(500, 500), nullptr, 0, nullptr);
    EXPECT_EQ(copy->GetData()->angle, 90.0f);
    EXPECT_EQ(copy->GetData()->scaleX, 1.0);
}

TEST(TextRendering, RotatedPlacementMatchesQPainterRotatingTheText)
{
    RefPtr<Record> r = makeRecord(QStringLiteral("Rotated"), 26);
    r->positionX = 0.5, r->positionY = 0.25;
    r->angle = 90.0f;
    r->RenderText({}, QAbstractTextDocumentLayout::PaintContext(), nullptr);
    const QSizeF s = r->document->size();
    const int w = r->plane->width(), h = r->plane->height();
    // the rotated text's bounds start at the plane origin plus the fractional offset
    XFormUtils::XFormParams place;
    place.SetBox(DPoint(0, 0), DPoint(s.width(), s.height()));
    place.angle = 90.0f;
    place.Update();
    // Subtracting two mapped points cancels the translation and leaves the direction in which the
    // text's x axis points after the turn.
    const DPoint probe(place.Map(DPoint(1, 0)).x - place.Map(DPoint(0, 0)).x,
                       place.Map(DPoint(1, 0)).y - place.Map(DPoint(0, 0)).y);  // which way 90 degrees turns
    QTransform oracle;
    const DPoint origin = r->GetWarpedOrigin();
    const double ox = origin.x - std::floor(origin.x), oy = origin.y - std::floor(origin.y);
    // Each matrix adds the side that the turn would otherwise push below zero. When x turns
    // downwards, the text's corner (0, 0) lands at (height, 0) and its lower edge at x = 0.
    if (probe.y > 0)
        oracle = QTransform(0, 1, -1, 0, ox + s.height(), oy);  // (x, y) -> (h - y, x)
    else
        oracle = QTransform(0, -1, 1, 0, ox, oy + s.width());  // (x, y) -> (y, w - x)
    const QImage ref = painterThrough(*r, w, h, oracle);
    const std::vector<uint8_t> alpha = planeAlpha(*r->plane);
    std::vector<uint8_t> refAlpha(alpha.size());
    long sumA = 0, sumR = 0;
    int worst = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            refAlpha[size_t(y) * w + x] = uint8_t(qAlpha(ref.pixel(x, y)));
            sumA += alpha[size_t(y) * w + x];
            sumR += qAlpha(ref.pixel(x, y));
            worst = std::max(worst, std::abs(int(alpha[size_t(y) * w + x]) - qAlpha(ref.pixel(x, y))));
        }
    EXPECT_GT(sumR, 0);
    EXPECT_LE(worst, 2);
    // The per-pixel limit of 2 would let a small error in one direction pass everywhere. Comparing
    // the sums to within 0.2 percent catches such an even shift in coverage.
    EXPECT_NEAR(double(sumA), double(sumR), 0.002 * sumR);
    EXPECT_EQ(alphaBounds(alpha, w, h, 8), alphaBounds(refAlpha, w, h, 8));
}

TEST(TextLayerThumbnail, ConvertsThePlaneToTheDocumentFormatInAPrivateRecord)
{
    TextLayer layer;
    layer.SetDataHolder(makeRecord(QStringLiteral("Grey"), 24, QColor(255, 255, 255)));
    layer.GetDataForEdit()->RenderText({}, QAbstractTextDocumentLayout::PaintContext(), nullptr);
    const std::vector<uint8_t> before = planeAlpha(*layer.GetData()->plane);
    // The clone shares the rendered record, so converting the layer's plane in place would change
    // this state as well. The conversion therefore has to work on a private copy.
    std::unique_ptr<TextLayer> undoState(layer.Clone());

    DocumentData doc;
    doc.SetChannelSet(0x2u | (1u << DataStorage::ChannelIds::Alpha));  // grey with transparency
    doc.SetSampleType(DataStorage::ChannelU16);
    // With conversion switched off the record stays shared, which shows that the separation
    // checked below comes from the conversion and not from the thumbnail call itself.
    layer.UpdateThumbnail(doc, 1);  // bit 0: no conversion
    EXPECT_EQ(layer.GetData().get(), undoState->GetData().get());
    layer.UpdateThumbnail(doc, 0);
    ASSERT_NE(layer.GetData().get(), undoState->GetData().get());
    const DataStorage::PixelPlane& now = *layer.GetData()->plane;
    EXPECT_EQ(now.channelMask(DocumentData::DocumentChannelMask), doc.GetChannelSet());
    EXPECT_EQ(now.commonType(), DataStorage::ChannelU16);
    EXPECT_EQ(planeAlpha(now), before);  // the coverage survives the conversion
    // the other version keeps its 8-bit RGB plane
    EXPECT_EQ(undoState->GetData()->plane->commonType(), DataStorage::ChannelU8);
    EXPECT_TRUE(undoState->GetData()->plane->hasChannel(DataStorage::ChannelIds::Red));
}

TEST(TextRendering, RectangleHelpers)
{
    IRect out[4];
    // The first rectangle is cut out of the second, leaving up to four parts that do not overlap:
    // full-width strips above and below, and left and right pieces limited to the cut's rows. The
    // caller's array needs room for all four.
    ASSERT_EQ(SubtractRect(IRect(2, 3, 5, 7), IRect(0, 0, 10, 10), out), 4);
    EXPECT_EQ(out[0], IRect(0, 0, 10, 3));
    EXPECT_EQ(out[1], IRect(0, 3, 2, 7));
    EXPECT_EQ(out[2], IRect(5, 3, 10, 7));
    EXPECT_EQ(out[3], IRect(0, 7, 10, 10));
    // inner touching the top-left corner: only the right and lower parts
    ASSERT_EQ(SubtractRect(IRect(0, 0, 4, 10), IRect(0, 0, 10, 10), out), 1);
    EXPECT_EQ(out[0], IRect(4, 0, 10, 10));
    EXPECT_EQ(SubtractRect(IRect(0, 0, 10, 10), IRect(0, 0, 10, 10), out), 0);

    // With true the rectangle is rounded outwards, with floor for left and top and ceil for right
    // and bottom, so -1.5 gives -2 and 3.2 gives 4. With false it is rounded inwards, to -1 and 3.
    EXPECT_EQ(ToIntRect(DRect(0.5, -1.5, 3.2, 4.0), true), IRect(0, -2, 4, 4));
    EXPECT_EQ(ToIntRect(DRect(0.5, -1.5, 3.2, 4.0), false), IRect(1, -1, 3, 4));
}

TEST(TextRendering, RequestedAreasRedrawOnlyTheirPart)
{
    RefPtr<Record> r = makeRecord(QString(40, QChar('H')), 30);
    r->RenderText({}, QAbstractTextDocumentLayout::PaintContext(), nullptr);
    const std::vector<uint8_t> full = planeAlpha(*r->plane);
    std::vector<IRect> changed;
    // The request covers a small corner of a plane that is already drawn. The change list must
    // stay near it, with one extra pixel allowed, while the plane as a whole must keep its earlier
    // bytes.
    r->RenderText({IRect(0, 0, 20, 10)}, QAbstractTextDocumentLayout::PaintContext(), &changed);
    ASSERT_FALSE(changed.empty());
    // drawn: within the requested area; otherwise only the plane beyond the text, cleared
    const QSizeF s = r->document->size();
    for (const IRect& c : changed)
        EXPECT_TRUE((c.right <= 21 && c.bottom <= 11) || c.left >= int(std::ceil(s.width()))
                    || c.top >= int(std::ceil(s.height())))
            << c.left << "," << c.top << "," << c.right << "," << c.bottom;
    EXPECT_EQ(planeAlpha(*r->plane), full);  // the same text redrawn in part gives the same pixels
}

TEST(TextRendering, PartialRedrawBelowTheFirstLineMatchesTheWholeText)
{
    RefPtr<Record> r = makeRecord(QStringLiteral("Quick gray\njumps gyp\nlazy Qj"), 28);
    r->antialiased = true;
    r->RenderText({}, QAbstractTextDocumentLayout::PaintContext(), nullptr);
    const std::vector<uint8_t> full = planeAlpha(*r->plane);
    const QSizeF s = r->document->size();
    // Areas whose top cuts through the second and third lines: the lines above the tile's top
    // must still be drawn into it.
    for (int top : {int(s.height() * 0.4), int(s.height() * 0.75)}) {
        // The plane still holds the first drawing, so comparing all of it finds both glyph parts
        // missing in the redrawn area and damage outside it.
        r->RenderText({IRect(0, top, int(std::ceil(s.width())), int(std::ceil(s.height())))},
                      QAbstractTextDocumentLayout::PaintContext(), nullptr);
        EXPECT_EQ(planeAlpha(*r->plane), full) << "redrawn from " << top;
    }
}

TEST(TextRendering, DrawnPixelsTakeThePlanesColourModelAndProfile)
{
    // The colour processing is installed first, since both the rendering and the reference copy
    // convert between colour models.
    DataStorage::installColorProcessingFactory();
    const auto gray = DataStorage::cManagerCMM_Profile::instance()->profile(QStringLiteral("*Gray_2.2"));
    ASSERT_TRUE(gray);
    const unsigned grayAlpha = (1u << DataStorage::ChannelIds::Gray) | (1u << DataStorage::ChannelIds::Alpha);
    RefPtr<Record> r = makeRecord(QStringLiteral("MMMM"), 40, Qt::red);
    // A plane set beforehand fixes the channels and the profile that the drawn pixels must take,
    // so the red text has to end up as gray with alpha.
    r->plane = new DataStorage::PixelPlane(grayAlpha, DataStorage::ChannelU8, ISize(64, 64), gray);
    r->RenderText({}, QAbstractTextDocumentLayout::PaintContext(), nullptr);
    ASSERT_EQ(r->plane->channelMask(~0u), grayAlpha);
    // The reference: the same red without a profile copied into a plane of that model.
    DataStorage::PixelPlane red(0x201Cu, DataStorage::ChannelU8, ISize(1, 1));
    const uint8_t rgba[4] = {255, 0, 0, 255};
    DataStorage::tSetData(red, red.rect(), rgba, 4, DataStorage::PixelFormat(0x201Cu, DataStorage::ChannelU8));
    DataStorage::PixelPlane into(grayAlpha, DataStorage::ChannelU8, ISize(1, 1), gray);
    into.copyRect(red, red.rect(), IPoint(0, 0));
    uint8_t expected = 0;
    DataStorage::tGetData(into, into.rect(), &expected, 1,
                          DataStorage::PixelFormat(1u << DataStorage::ChannelIds::Gray, DataStorage::ChannelU8));
    // An expected gray of 0 or 255 could also be matched by pixels that were just cleared or
    // filled, so the reference must lie in between.
    ASSERT_NE(expected, 255);
    ASSERT_NE(expected, 0);
    const std::vector<uint8_t> alpha = planeAlpha(*r->plane);
    std::vector<uint8_t> g(alpha.size());
    DataStorage::tGetData(*r->plane, r->plane->rect(), g.data(), r->plane->width(),
                          DataStorage::PixelFormat(1u << DataStorage::ChannelIds::Gray, DataStorage::ChannelU8));
    int solid = 0;
    for (size_t i = 0; i < g.size(); ++i)
        if (alpha[i] == 255) {
            ++solid;
            ASSERT_NEAR(g[i], expected, 1) << "pixel " << i;
        }
    // The comparison above runs on solid pixels alone. This count makes sure there were enough of
    // them for it to mean something.
    EXPECT_GT(solid, 100);
}

TEST(TextRendering, ClearListMergesAndSkipsCoveredTiles)
{
    struct Case
    {
        std::vector<IRect> list;
        IRect tile;
        std::vector<IRect> expected;
    };
    const Case cases[] = {
        {{}, IRect(0, 0, 10, 10), {IRect(0, 0, 10, 10)}},
        {{IRect(0, 0, 10, 10)}, IRect(10, 0, 20, 10), {IRect(0, 0, 20, 10)}},        // row neighbour
        {{IRect(0, 0, 10, 10)}, IRect(0, 10, 10, 30), {IRect(0, 0, 10, 30)}},        // column neighbour
        {{IRect(0, 0, 20, 20)}, IRect(5, 5, 10, 10), {IRect(0, 0, 20, 20)}},         // covered
        {{IRect(5, 5, 10, 10)}, IRect(0, 0, 20, 20), {IRect(0, 0, 20, 20)}},         // covers
        {{IRect(0, 0, 10, 10)}, IRect(5, 0, 15, 10), {IRect(0, 0, 10, 10), IRect(10, 0, 15, 10)}},
        {{IRect(0, 0, 10, 10), IRect(20, 0, 30, 10)}, IRect(10, 0, 20, 10), {IRect(0, 0, 30, 10)}},
        {{IRect(0, 0, 10, 10)}, IRect(10, 5, 20, 10), {IRect(0, 0, 10, 10), IRect(10, 5, 20, 10)}},  // edges differ
    };
    for (const Case& c : cases) {
        std::vector<IRect> list = c.list;
        // Lists are compared in order. A tile that partly overlaps an entry is cut to its new
        // part: (5, 0, 15, 10) against (0, 0, 10, 10) adds just (10, 0, 15, 10). A tile that fills
        // the gap between two entries joins all three into one, so merging has to continue after
        // the first match.
        AddToClearList(list, c.tile);
        EXPECT_EQ(list, c.expected) << c.tile.left << "," << c.tile.top << "," << c.tile.right << "," << c.tile.bottom;
    }
}

TEST(TextRendering, TextMovedAwayClearsAllOfTheOldPlane)
{
    RefPtr<Record> r = makeRecord(QStringLiteral("MMMM"), 30);
    r->RenderText({}, QAbstractTextDocumentLayout::PaintContext(), nullptr);
    // The rectangle is copied because the second RenderText may replace the plane.
    const IRect old = r->plane->rect();
    // A narrow, tall text: the old plane's right part lies outside the new rectangle.
    r->document->setPlainText(QStringLiteral("M\nM\nM\nM"));
    std::vector<IRect> changed;
    r->RenderText({}, QAbstractTextDocumentLayout::PaintContext(), &changed);
    const std::vector<uint8_t> alpha = planeAlpha(*r->plane);
    const int w = r->plane->width();
    const int textRight = int(std::ceil(r->document->size().width()));
    // Only the area common to both planes can be checked. One column beside the new text is
    // skipped because antialiasing may touch it.
    for (int y = 0; y < std::min(old.bottom, r->plane->height()); ++y)
        for (int x = textRight + 1; x < std::min(old.right, w); ++x)
            ASSERT_EQ(alpha[size_t(y) * size_t(w) + size_t(x)], 0) << x << "," << y;
    RectRegion covered;
    for (const IRect& c : changed)
        covered.add(c);
    // Starts from the part of the old plane that still exists and takes away each reported
    // rectangle. Anything left over would be shown with outdated pixels by a caller that refreshes
    // from the change list.
    RectRegion missing(old.intersected(r->plane->rect()));
    missing.subtract(covered);
    EXPECT_TRUE(missing.isEmpty()) << "every pixel of the old plane is reported changed";
}

}  // namespace

// The tests register themselves during static initialisation, so the ones defined below this
// function also run. The platform is chosen before QApplication is built, as Qt reads it there,
// and the application must exist before any test uses fonts.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// A placement from a damaged file can map the text far beyond the int range (or to no number):
// nothing of it is drawn and no plane of that size is made (the sanitizer build checks the casts).
TEST(TextRendering, PlacementBeyondTheIntRangeDrawsNothing)
{
    const double nan = std::nan("");
    struct Case
    {
        double scaleX, scaleY, positionX;
        float angle;
    };
    // The scales reach far past the int range by different routes: one axis, both axes, a mirrored
    // one and, at 1e12, together with a rotation. The NaN cases cover the scale and the position,
    // with and without an angle.
    const Case cases[] = {
        {1e197, 1, 0, 0}, {1, 1e12, 0, 30}, {1e12, 1e12, -1e12, 45}, {-1e197, 1, 0, 0}, {nan, 1, 0, 0},
        {1, 1, nan, 10}, {1, 1, nan, 0},
    };
    for (const Case& c : cases) {
        RefPtr<Record> r = makeRecord(QStringLiteral("Far"), 20);
        r->scaleX = c.scaleX, r->scaleY = c.scaleY, r->positionX = c.positionX, r->angle = c.angle;
        r->RenderText({}, QAbstractTextDocumentLayout::PaintContext(), nullptr);
        // Having no plane at all is a valid outcome. If one is made, it must be small and fully
        // transparent.
        if (!r->plane)
            continue;
        // The limit is 16000, which is 250 steps of 64, plus one more step of 64.
        EXPECT_LE(r->plane->width(), 16064) << c.scaleX << " " << c.angle;
        EXPECT_LE(r->plane->height(), 16064) << c.scaleX << " " << c.angle;
        for (uint8_t a : planeAlpha(*r->plane))
            ASSERT_EQ(a, 0) << c.scaleX << " " << c.angle;
    }
}

// A large scale within the int range: the plane keeps to the render size's limit of 16000 a side
// (on the 64 grid) instead of growing with the scale, and what it holds is drawn (at the larger
// scales the kept corner lies in the space above the glyphs).
TEST(TextRendering, LargeScaleKeepsThePlaneWithinTheRenderLimit)
{
    const struct
    {
        double scale;
        bool inked;
    } cases[] = {{50.0, true}, {1e3, true}, {1e4, false}, {1e6, false}};
    for (const auto& c : cases) {
        const double s = c.scale;
        RefPtr<Record> r = makeRecord(QStringLiteral("Far"), 20);
        // The size is taken before the scale is set, because the expected sides below multiply it
        // by the scale themselves.
        const QSizeF size = r->GetContentSize();
        r->scaleX = s, r->scaleY = s;
        r->RenderText({}, QAbstractTextDocumentLayout::PaintContext(), nullptr);
        ASSERT_TRUE(r->plane) << s;
        // The scaled side is capped first and then rounded up to the grid: 1500 gives 1536, and
        // anything above 16000 gives 16000. One grid step of tolerance is allowed when comparing.
        const auto expected = [](double side) { return std::ceil(std::min(side, 16000.0) / 64.0) * 64.0; };
        EXPECT_NEAR(r->plane->width(), expected(size.width() * s), 64.0) << s;
        EXPECT_NEAR(r->plane->height(), expected(size.height() * s), 64.0) << s;
        const std::vector<uint8_t> alpha = planeAlpha(*r->plane);
        EXPECT_EQ(std::any_of(alpha.begin(), alpha.end(), [](uint8_t a) { return a == 255; }), c.inked) << s;
    }
}

// A warped box far beyond any page (a damaged file's box): the outline is built and the text
// drawn within the render limit.
TEST(TextRendering, HugeWarpedBoxRendersWithinTheLimit)
{
    for (double side : {1e6, 1e9}) {
        RefPtr<Record> r = makeRecord(QStringLiteral("Box text"), 20);
        r->boxWidth = r->boxHeight = side;
        // The layout is given the same width as the box, so the text is laid out for the huge box
        // too and not just framed by it.
        r->document->setTextWidth(side);
        r->warp.style = 1;
        r->warp.bend = 100;
        r->UpdateWarpBounds();
        // The warped outline must really span the huge box; the limit applies to the plane and not
        // to the outline.
        EXPECT_GT(r->warpedRight - r->warpedLeft, side * 0.5) << side;
        r->RenderText({}, QAbstractTextDocumentLayout::PaintContext(), nullptr);
        ASSERT_TRUE(r->plane) << side;
        EXPECT_LE(r->plane->width(), 16064) << side;
        EXPECT_LE(r->plane->height(), 16064) << side;
    }
}

// Mirrored placements (a negative scale) draw the text QPainter draws through the same mirror
// about the box: the pixels of the one against the other.
TEST(TextRendering, MirroredPlacementMatchesQPainterMirroringTheText)
{
    const struct
    {
        double scaleX, scaleY;
    } cases[] = {{-1, 1}, {1, -1}, {-1, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scaleX << " " << c.scaleY);
        RefPtr<Record> r = makeRecord(QStringLiteral("Mirror gq"), 26);
        r->positionX = 0.5, r->positionY = 0.25;
        r->scaleX = c.scaleX, r->scaleY = c.scaleY;
        r->RenderText({}, QAbstractTextDocumentLayout::PaintContext(), nullptr);
        ASSERT_TRUE(r->plane);
        const QSizeF s = r->document->size();
        const int w = r->plane->width(), h = r->plane->height();
        const DPoint origin = r->GetWarpedOrigin();
        const double ox = origin.x - std::floor(origin.x), oy = origin.y - std::floor(origin.y);
        // A negative scale maps the box from 0..width to -width..0, so the width is added to bring
        // it back. In a box 100 wide, x = 10 goes to -10 and then to 90. The fraction of the
        // origin is added as in the unmirrored case.
        const QTransform oracle(c.scaleX, 0, 0, c.scaleY, ox + (c.scaleX < 0 ? s.width() : 0.0),
                                oy + (c.scaleY < 0 ? s.height() : 0.0));
        const QImage ref = painterThrough(*r, w, h, oracle);
        const std::vector<uint8_t> alpha = planeAlpha(*r->plane);
        long sumA = 0, sumR = 0;
        int worst = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int a = alpha[size_t(y) * w + x], e = qAlpha(ref.pixel(x, y));
                sumA += a, sumR += e;
                worst = std::max(worst, std::abs(a - e));
            }
        EXPECT_GT(sumR, 0);
        EXPECT_LE(worst, 2);
        // The sums are compared as well as the single pixels, so an even loss or gain of coverage
        // within the limit of 2 is still noticed.
        EXPECT_NEAR(double(sumA), double(sumR), 0.002 * sumR);
    }
}

// A first line taller than the scratch images (a huge font) with a redraw of an area below the
// text's top: the redraw ends and leaves the pixels of the whole drawing.
TEST(TextRendering, PartialRedrawOfAHugeFontKeepsTheWholeDrawing)
{
    for (int pixels : {1000, 1800, 3000}) {
        RefPtr<Record> r = makeRecord(QStringLiteral("Tg"), pixels);
        r->RenderText({}, QAbstractTextDocumentLayout::PaintContext(), nullptr);
        ASSERT_TRUE(r->plane) << pixels;
        const std::vector<uint8_t> whole = planeAlpha(*r->plane);
        // The area starts 100 rows down, inside the first line, so the glyphs have to be drawn
        // from a start above it. At 3000 pixels the font alone exceeds the scratch image's height
        // limit of 2048.
        r->RenderText({IRect(0, 100, 500, 300)}, QAbstractTextDocumentLayout::PaintContext(), nullptr);
        EXPECT_TRUE(planeAlpha(*r->plane) == whole) << pixels;
        // Two blank planes would also compare equal, so the whole drawing must contain solid ink.
        EXPECT_TRUE(std::any_of(whole.begin(), whole.end(), [](uint8_t a) { return a == 255; })) << pixels;
    }
}
