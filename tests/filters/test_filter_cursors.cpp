// The cursor pictures of the retouching tools and the crop frame: every name resolves to a drawn
// picture, the cursors carry their hot spots, and the tools and the frame show them.

#include "filter_test_support.h"

#include "filters/FilterResources.h"
#include "filters/crop/CropTransform.h"
#include "storage/QtImage.h"

#include <gtest/gtest.h>

#include <QBitmap>
#include <QImage>
#include <QPixmap>

using namespace FilterTest;

namespace {

struct NamedCursor
{
    const char* name;
    int hotX, hotY; // -1, -1: the picture's centre
};

// The names and hot spots the tools load.
const NamedCursor kCursors[] = {
    {"paint_bucket_32x32.png", 14, 12}, {"MagicWand_32x32.png", 15, 15}, {"EyeDrop_32x32.png", 0, 16},
    {"move_cursor.png", 6, 5},          {"move_pivot_cursor.png", 6, 5}, {"size_hor_cursor.png", -1, -1},
    {"size_fdiag_cursor.png", -1, -1},  {"size_ver_cursor.png", -1, -1}, {"size_bdiag_cursor.png", -1, -1},
    {"rotate_cursor.png", -1, -1},
};

int darkPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            n += qAlpha(c) > 127 && qGray(c) < 128;
        }
    return n;
}

// The mean position of the dark pixels (pixel centres).
QPointF darkCentroid(const QImage& image)
{
    double sx = 0, sy = 0;
    long n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            if (qAlpha(c) > 127 && qGray(c) < 128) {
                sx += x + 0.5;
                sy += y + 0.5;
                ++n;
            }
        }
    return n ? QPointF(sx / double(n), sy / double(n)) : QPointF(-1, -1);
}

} // namespace

TEST(FilterCursors, EveryNamedPictureResolvesWithItsHotSpot)
{
    ensureApp();
    Orvex::Document::Filters::ensureFilterResources();
    for (const NamedCursor& c : kCursors) {
        SCOPED_TRACE(c.name);
        const QImage picture(QStringLiteral(":/cursors/") + QLatin1String(c.name));
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.size(), QSize(32, 32));
        EXPECT_GT(darkPixels(picture), 20) << "a drawn picture, not an empty one";
        const QCursor cursor = Orvex::DataStorage::loadCursorResource(c.name, c.hotX, c.hotY);
        EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
        const QPoint hot = c.hotX < 0 ? QPoint(16, 16) : QPoint(c.hotX, c.hotY);
        EXPECT_EQ(cursor.hotSpot(), hot);
        // The picture's own reach: an opaque pixel within two pixels of a given hot spot, so that
        // the point that acts is one the user sees.
        if (c.hotX >= 0) {
            bool near = false;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    const QPoint p = hot + QPoint(dx, dy);
                    near = near || (picture.rect().contains(p) && qAlpha(picture.pixel(p)) > 127);
                }
            EXPECT_TRUE(near);
        }
    }
    // Sizing arrows are symmetric about their centre: the dark centroid is the hot spot.
    for (const char* name : {"size_hor_cursor.png", "size_fdiag_cursor.png", "size_ver_cursor.png",
                             "size_bdiag_cursor.png"}) {
        const QPointF m = darkCentroid(QImage(QStringLiteral(":/cursors/") + QLatin1String(name)));
        EXPECT_NEAR(m.x(), 16.0, 0.75) << name;
        EXPECT_NEAR(m.y(), 16.0, 0.75) << name;
    }
}

TEST(FilterCursors, PointEntriesCarryTheirCursors)
{
    ensureApp();
    Bench b(makePhoto(64, 48));
    const Pentimore& f = *b.filter;
    bool bucket = false, wand = false;
    for (const ToolEntry& e : f.toolEntries()) {
        if (e.text == QLatin1String("Selection Bucket")) {
            bucket = true;
            EXPECT_EQ(e.cursor.shape(), Qt::BitmapCursor);
            EXPECT_EQ(e.cursor.hotSpot(), QPoint(14, 12));
            EXPECT_FALSE(e.cursor.pixmap().isNull());
        } else if (e.text == QLatin1String("Magic Wand")) {
            wand = true;
            // Rebuilt in inverted colours: a bitmap of the picture's dark pixels over an empty mask.
            EXPECT_EQ(e.cursor.shape(), Qt::BitmapCursor);
            EXPECT_EQ(e.cursor.hotSpot(), QPoint(15, 15));
            ASSERT_FALSE(e.cursor.bitmap(Qt::ReturnByValue).isNull());
            const QImage bits = e.cursor.bitmap(Qt::ReturnByValue).toImage();
            const QImage picture(QStringLiteral(":/cursors/MagicWand_32x32.png"));
            int set = 0;
            for (int y = 0; y < bits.height(); ++y)
                for (int x = 0; x < bits.width(); ++x)
                    set += bits.pixelIndex(x, y) == 1 || qGray(bits.pixel(x, y)) < 128;
            EXPECT_EQ(set, darkPixels(picture));
            const QImage mask = e.cursor.mask(Qt::ReturnByValue).toImage();
            int masked = 0;
            for (int y = 0; y < mask.height(); ++y)
                for (int x = 0; x < mask.width(); ++x)
                    masked += qGray(mask.pixel(x, y)) < 128;
            EXPECT_EQ(masked, 0);
        } else if (e.text == QLatin1String("Local Run")) {
            EXPECT_EQ(e.cursor.shape(), Qt::CrossCursor);
        }
    }
    EXPECT_TRUE(bucket && wand);
    EXPECT_EQ(f.pointTool.cursor.hotSpot(), QPoint(0, 16));
    EXPECT_FALSE(f.pointTool.cursor.pixmap().isNull());
}

// The frame (without a window, view points are image points) shows the move, pivot, sizing and
// rotate pictures by what lies under the pointer; the rotate picture turns by octant.
TEST(FilterCursors, CropFrameShowsItsPictures)
{
    ensureApp();
    Orvex::Document::Filters::CropTransform f;
    f.resetFromRect(IRect(100, 100, 300, 200)); // pivot (200, 150)
    f.hitTest(QPoint(150, 120)); // inside: move
    EXPECT_EQ(f.state & 0x1f, unsigned(CropTransform::kMove));
    EXPECT_EQ(f.shownCursor().hotSpot(), QPoint(6, 5));
    EXPECT_FALSE(f.shownCursor().pixmap().isNull());
    const QImage move = f.shownCursor().pixmap().toImage();
    f.hitTest(QPoint(200, 150)); // the pivot
    ASSERT_TRUE(f.state & CropTransform::kPivot);
    EXPECT_EQ(f.shownCursor().hotSpot(), QPoint(6, 5));
    EXPECT_NE(f.shownCursor().pixmap().toImage(), move);
    // The right-hand middle handle: the horizontal sizing picture.
    f.hitTest(QPoint(300, 150));
    ASSERT_EQ(f.state & 0x1f, unsigned(CropTransform::kResize));
    EXPECT_EQ(f.shownCursor().pixmap().toImage(),
              QImage(QStringLiteral(":/cursors/size_hor_cursor.png")).convertToFormat(
                  f.shownCursor().pixmap().toImage().format()));
    // Outside the frame: rotate; its picture turns with the pointer's direction from the pivot, the
    // arch facing away from it: east of the pivot the dark mass lies right of where it lies west of
    // it, north of the pivot above where it lies south of it.
    auto rotateAt = [&](const QPoint& p) {
        f.hitTest(p);
        EXPECT_EQ(f.state & 0x1f, unsigned(CropTransform::kRotate));
        const QImage picture = f.shownCursor().pixmap().toImage();
        EXPECT_EQ(f.shownCursor().hotSpot(), QPoint(picture.width() / 2, picture.height() / 2));
        const QPointF c = darkCentroid(picture);
        return QPointF(c.x() - picture.width() / 2.0, c.y() - picture.height() / 2.0);
    };
    const QPointF east = rotateAt(QPoint(340, 150)), west = rotateAt(QPoint(60, 150));
    const QPointF north = rotateAt(QPoint(200, 60)), south = rotateAt(QPoint(200, 240));
    EXPECT_GT(east.x() - west.x(), 2.0);
    EXPECT_NEAR(east.y(), west.y(), 0.5);
    EXPECT_LT(north.y() - south.y(), -2.0);
    EXPECT_NEAR(north.x(), south.x(), 0.5);
    // A diagonal octant gives the picture turned by 45 degrees (a larger square).
    f.hitTest(QPoint(340, 290));
    EXPECT_GT(f.shownCursor().pixmap().width(), 32);
    f.hitTest(QPoint(200, 150));
    f.hitTest(QPoint(150, 120));
    EXPECT_EQ(f.shownCursor().hotSpot(), QPoint(6, 5));
}
