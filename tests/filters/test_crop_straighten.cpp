// A turned frame cropped by the editor against ImageMagick's -distort SRT of the same centre,
// angle and size, on linear ramps (which every interpolation reproduces exactly).

#include "filter_test_support.h"

#include "filters/crop/CropEditor.h"
#include "filters/crop/CropTransform.h"
#include "storage/ChannelId.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>

using namespace FilterTest;

namespace {

constexpr int kW = 80, kH = 60;

// Red 3x, green 4y, blue 2x + y: a one-pixel slip shows as a step of 2 to 4.
std::vector<uint8_t> ramps()
{
    std::vector<uint8_t> rgb;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            rgb.insert(rgb.end(), {uint8_t(3 * x), uint8_t(4 * y), uint8_t((2 * x + y) % 256)});
    return rgb;
}

QImage imageOf(const std::vector<uint8_t>& rgb)
{
    QImage img(kW, kH, QImage::Format_RGB888);
    for (int y = 0; y < kH; ++y)
        std::copy_n(rgb.begin() + y * kW * 3, kW * 3, img.scanLine(y));
    return img;
}

// ImageMagick's picture of the box (w x h) turned by `angle` about the image point c.
QImage theirs(const QString& dir, const QImage& source, const DPoint& c, double angle, int w, int h)
{
    const QString in = dir + QStringLiteral("/in.png"), out = dir + QStringLiteral("/out.png");
    if (!source.save(in))
        return {};
    QProcess convert;
    convert.start(QStringLiteral("convert"),
                  {in, QStringLiteral("-filter"), QStringLiteral("point"), QStringLiteral("-interpolate"),
                   QStringLiteral("bilinear"), QStringLiteral("-define"),
                   QStringLiteral("distort:viewport=%1x%2+0+0").arg(w).arg(h), QStringLiteral("-distort"),
                   QStringLiteral("SRT"),
                   QStringLiteral("%1,%2 1 %3 %4,%5").arg(c.x).arg(c.y).arg(-angle).arg(w / 2.0).arg(h / 2.0),
                   QStringLiteral("-depth"), QStringLiteral("8"), out});
    if (!convert.waitForFinished(60000) || convert.exitCode() != 0)
        return {};
    return QImage(out).convertToFormat(QImage::Format_RGB888);
}

// Crops the bench's document through an editor whose frame (20, 15)-(60, 45) is moved by
// (dx, dy), scaled by (sx, sy) and turned by `angle` about its centre; gives the centre on the image.
DPoint cropTurned(Bench& b, float angle, int dx, int dy, double sx = 1, double sy = 1)
{
    b.ws->SetFilter(nullptr);
    CropEditor::ptr_t editor(new CropEditor(IRect(20, 15, 60, 45), 0));
    b.ws->SetFilter(WorkSpaceFilter::ptr_t(editor.get()));
    CropTransform& f = *editor->frame();
    f.placement.pivotX += dx;
    f.placement.pivotY += dy;
    f.placement.angle = angle;
    f.placement.scaleX = sx;
    f.placement.scaleY = sy;
    f.placement.Update();
    const DPoint centre = f.placement.Map(DPoint(20, 15));
    editor->OnOk();
    EXPECT_TRUE(waitUntil([&] { return editor->finished(); }));
    b.ws->SetFilter(nullptr);
    return centre;
}

} // namespace

TEST(CropStraighten, TurnedFrameMatchesImageMagicksRotation)
{
    if (QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    ensureApp();
    QTemporaryDir dir;
    const std::vector<uint8_t> rgb = ramps();
    // Frame box (20, 15)-(60, 45), moved by (dx, dy), scaled and turned about the box centre. The
    // canvas takes the frame's size; a mirrored frame (a negative scale) gives the mirrored picture.
    const struct { float angle; int dx, dy; double sx, sy; } cases[] = {
        {30.0f, 0, 0, 1, 1},     {-12.5f, 3, -2, 1, 1},  {90.0f, 0, 0, 1, 1},   {7.25f, -4, 5, 1, 1},
        {30.0f, 0, 0, 1.5, 1},   {-12.5f, 3, -2, 0.5, 1.2}, {10.0f, 0, 0, -1, 1}, {-25.0f, 2, 1, 1, -1},
        {40.0f, -1, 0, -0.75, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "angle " << c.angle << " moved " << c.dx << "," << c.dy << " scaled "
                                        << c.sx << "," << c.sy);
        Bench b(makePhotoOf(kW, kH, rgb));
        const DPoint centre = cropTurned(b, c.angle, c.dx, c.dy, c.sx, c.sy);
        const int w = int(std::lround(40 * std::fabs(c.sx))), h = int(std::lround(30 * std::fabs(c.sy)));
        ASSERT_EQ(b.ws->GetDocument()->GetSize(), ISize(w, h));
        const QImage want =
            theirs(dir.path(), imageOf(rgb), centre, c.angle, w, h).mirrored(c.sx < 0, c.sy < 0);
        ASSERT_EQ(want.size(), QSize(w, h));
        const int ids[3] = {DataStorage::ChannelIds::Red, DataStorage::ChannelIds::Green, DataStorage::ChannelIds::Blue};
        int worst = 0;
        std::vector<uint8_t> cropped[3];
        for (int k = 0; k < 3; ++k) {
            cropped[k] = layerChannel(*b.ws, ids[k]);
            ASSERT_EQ(cropped[k].size(), size_t(w * h));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    worst = std::max(worst, std::abs(int(cropped[k][size_t(y * w + x)]) - int(want.constScanLine(y)[x * 3 + k])));
        }
        EXPECT_LE(worst, 1);
        // Undo gives the source back sample for sample; redo the same crop.
        b.ws->Undo();
        ASSERT_EQ(b.ws->GetDocument()->GetSize(), ISize(kW, kH));
        for (int k = 0; k < 3; ++k) {
            const std::vector<uint8_t> back = layerChannel(*b.ws, ids[k]);
            ASSERT_EQ(back.size(), size_t(kW * kH));
            for (size_t i = 0; i < back.size(); ++i)
                ASSERT_EQ(back[i], rgb[i * 3 + size_t(k)]) << "channel " << k << " sample " << i;
        }
        b.ws->Redo();
        ASSERT_EQ(b.ws->GetDocument()->GetSize(), ISize(w, h));
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(layerChannel(*b.ws, ids[k]), cropped[k]);
    }
}

// The layer's mask holds the same ramp as its red channel: after any crop the two still agree
// sample for sample on the new canvas, so the mask went where the pixels went.
TEST(CropStraighten, LayerMaskFollowsThePixels)
{
    ensureApp();
    const std::vector<uint8_t> rgb = ramps();
    const struct { float angle; int dx, dy; } cases[] = {{0.0f, 5, -3}, {30.0f, 0, 0}, {-90.0f, 2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "angle " << c.angle);
        Bench b(makePhotoOf(kW, kH, rgb));
        b.ws->SetFilter(nullptr);
        DataStorage::DataChannel::ptr_t mask(new DataStorage::DataChannel(ISize(kW, kH), DataStorage::ChannelU8));
        for (int x = 0; x < kW; ++x) {
            const uint8_t v = uint8_t(3 * x);
            mask->fillRect(IRect(x, 0, x + 1, kH), &v);
        }
        b.ws->BeginTransaction("Mask", "", TransactionSingleCommand);
        DocumentData::ptr_t& holder = b.ws->EditDocument();
        Layer::ptr_t::Detach(b.ws->EditLayer(holder, 1, 0))->SetMask(mask);
        b.ws->CommitTransaction();

        cropTurned(b, c.angle, c.dx, c.dy);
        ASSERT_EQ(b.ws->GetDocument()->GetSize(), ISize(40, 30));
        const Layer& l = *b.ws->GetDocument()->FindLayer(1);
        ASSERT_TRUE(l.GetMask());
        const DataStorage::DataChannel& m = *l.GetMask();
        const std::vector<uint8_t> red = layerChannel(*b.ws, DataStorage::ChannelIds::Red);
        const std::vector<uint8_t> masked = channelBytes(m);
        const IPoint po = l.GetPixelOffset(), mo = l.GetMaskPixelOffset();
        const int pw = int(red.size()) / std::max(1, int(l.GetPixelPlane().height()));
        int worst = 0, compared = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                const int px = x - po.x, py = y - po.y, mx = x - mo.x, my = y - mo.y;
                ASSERT_TRUE(px >= 0 && py >= 0 && px < pw && py < l.GetPixelPlane().height()) << x << "," << y;
                ASSERT_TRUE(mx >= 0 && my >= 0 && mx < m.width() && my < m.height()) << x << "," << y;
                worst = std::max(worst, std::abs(int(red[size_t(py * pw + px)]) - int(masked[size_t(my * m.width() + mx)])));
                ++compared;
            }
        EXPECT_EQ(compared, 40 * 30);
        EXPECT_LE(worst, 1);
    }
}

