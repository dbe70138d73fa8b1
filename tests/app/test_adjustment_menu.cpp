// The Adjustments menu stacks each new layer over the adjustments made before it and under the
// post-corrections: black and white first, then a photo filter, gives a tinted grey (the filter
// acts on the black and white result); put under the black and white, the tint would be lost in
// the grey.

#include "main_window_fixture.h"

#include "app/AdjustmentLayerDialog.h"
#include "app/PostCorrection.h"
#include "document/layers/AdjustLayer.h"
#include "document/layers/LayerGroup.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

using namespace Orvex;

namespace {

class AdjustmentMenu : public OrvexTest::MainWindowTest
{
protected:
    QImage photo() const override
    {
        QImage img(64, 48, QImage::Format_RGB32);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                img.setPixel(x, y, qRgb(40 + x * 3, 200 - y * 3, 60 + (x + y) * 2));
        return img;
    }

    // The menu entry run, and its layer kept with the panel's defaults.
    void addWithDefaults(const char* action)
    {
        QAction* entry = window->findChild<QAction*>(QLatin1String(action));
        ASSERT_TRUE(entry) << action;
        bool accepted = false;
        QTimer ok;
        ok.setInterval(20);
        QObject::connect(&ok, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<AdjustmentLayerDialog*>(w); d && d->isVisible() && !accepted) {
                    accepted = true;
                    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("ok")), Qt::LeftButton);
                }
        });
        ok.start();
        entry->trigger();
        ok.stop();
        EXPECT_TRUE(accepted) << action;
    }
};

} // namespace

TEST_F(AdjustmentMenu, ANewLayerActsOnTheAdjustmentsMadeBefore)
{
    openFile(photoPath);
    addWithDefaults("actionBlackAndWhite");
    addWithDefaults("actionPhotoFilter");

    // The post-corrections stay the four layers on top (children run from the top down).
    const auto& children = window->workSpace().GetDocument()->GetRoot().children();
    ASSERT_EQ(children.size(), 7u);
    const PostCorrection& post = window->postCorrection();
    const uint32_t corrections[] = {post.blackAndWhiteLayerId, post.brightnessContrastLayerId,
                                    post.hueSaturationLayerId, post.vignetteLayerId};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NE(std::find(std::begin(corrections), std::end(corrections), children[i]->GetId()), std::end(corrections))
            << i;

    const QString saved = dir.filePath(QStringLiteral("saved.png"));
    ASSERT_TRUE(window->saveImageAs(saved));
    waitFiles();
    const QImage back = QImage(saved).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(back.size(), photo().size());
    // A warming filter over grey: red above blue everywhere.
    int tinted = 0;
    for (int y = 0; y < back.height(); ++y)
        for (int x = 0; x < back.width(); ++x)
            tinted += qRed(back.pixel(x, y)) > qBlue(back.pixel(x, y)) + 8;
    EXPECT_EQ(tinted, back.width() * back.height());
}
