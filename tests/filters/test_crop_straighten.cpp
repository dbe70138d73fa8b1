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

} // namespace

TEST(CropStraighten, TurnedFrameMatchesImageMagicksRotation)
{
    if (QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    ensureApp();
    QTemporaryDir dir;
    const std::vector<uint8_t> rgb = ramps();
    // Frame box (20, 15)-(60, 45), moved by (dx, dy), turned about the box centre.
    const struct { float angle; int dx, dy; } cases[] = {{30.0f, 0, 0}, {-12.5f, 3, -2}, {90.0f, 0, 0}, {7.25f, -4, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "angle " << c.angle << " moved " << c.dx << "," << c.dy);
        Bench b(makePhotoOf(kW, kH, rgb));
        b.ws->SetFilter(nullptr);
        CropEditor::ptr_t editor(new CropEditor(IRect(20, 15, 60, 45), 0));
        b.ws->SetFilter(WorkSpaceFilter::ptr_t(editor.get()));
        CropTransform& f = *editor->frame();
        f.placement.pivotX += c.dx;
        f.placement.pivotY += c.dy;
        f.placement.angle = c.angle;
        f.placement.Update();
        const DPoint centre = f.placement.Map(DPoint(20, 15));
        editor->OnOk();
        for (int i = 0; i < 1000 && !editor->finished(); ++i) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(2);
        }
        ASSERT_TRUE(editor->finished());
        ASSERT_EQ(b.ws->GetDocument()->GetSize(), ISize(40, 30));
        const QImage want = theirs(dir.path(), imageOf(rgb), centre, c.angle, 40, 30);
        ASSERT_EQ(want.size(), QSize(40, 30));
        const int ids[3] = {DataStorage::ChannelIds::Red, DataStorage::ChannelIds::Green, DataStorage::ChannelIds::Blue};
        int worst = 0;
        std::vector<uint8_t> cropped[3];
        for (int k = 0; k < 3; ++k) {
            cropped[k] = layerChannel(*b.ws, ids[k]);
            ASSERT_EQ(cropped[k].size(), size_t(40 * 30));
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 40; ++x)
                    worst = std::max(worst, std::abs(int(cropped[k][size_t(y * 40 + x)]) - int(want.constScanLine(y)[x * 3 + k])));
        }
        EXPECT_LE(worst, 1);
        b.ws->SetFilter(nullptr);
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
        ASSERT_EQ(b.ws->GetDocument()->GetSize(), ISize(40, 30));
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(layerChannel(*b.ws, ids[k]), cropped[k]);
    }
}
