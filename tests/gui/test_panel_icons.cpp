// The icons of the crop, print and guide panels and those naming the history's steps show a
// picture in every style: the crop panel's rotate button was an empty square, its icon in no
// style folder.
#include "gui_test_support.h"

#include "gui/styles/StyleIcons.h"
#include "gui/styles/StyleRegistry.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QRect>

using namespace Orvex::Style;

namespace {

const QSize kSize(24, 24);

// The box around the clearly drawn pixels (empty when nothing is drawn).
QRect inkBox(const QImage& image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128)
                box |= QRect(x, y, 1, 1);
    return box;
}

int inkPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, y)) > 128;
    return n;
}

int differingPixels(const QImage& a, const QImage& b)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

QImage look(const QIcon& icon, QIcon::Mode mode, QIcon::State state)
{
    return icon.pixmap(kSize, mode, state).toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// Every name draws something, and its disabled look differs from the plain one; the names with a
// checked look (the rotate button is a tool button) draw it apart too.
TEST(PanelIcons, EveryNameDrawsInEveryStyle)
{
    const struct {
        const char* name;
        bool checkedLook;
    } cases[] = {
        {"tools/rotate_crop", true}, {"components/Print/print_portrait", true},
        {"components/checkpoint", false}, {"other/guide_x", false},
        {"other/guide_y", false}, {"other/guide_a", false},
        {"png/arrow_1", false}, {"png/arrow_5", false},
        {"png/arrow_9", false}, {"adjustment/BlackAndWhite", false},
        {"adjustment/BrightnessContrast", false}, {"adjustment/ColorBalance", false},
        {"adjustment/Curves", false}, {"adjustment/Exposure", false},
        {"adjustment/GradientMapNoise", false}, {"adjustment/GradientMapSolid", false},
        {"adjustment/HueSaturation", false}, {"adjustment/Invert", false},
        {"adjustment/LUT3D", false}, {"adjustment/Levels", false},
        {"adjustment/PhotoFilter", false}, {"adjustment/Posterize", false},
        {"adjustment/SelectiveColor", false}, {"adjustment/Threshold", false},
        {"adjustment/VibranceSaturation", false},
    };
    for (const QString& style : styleNames()) {
        GuiTest::installStyle(style);
        for (const auto& c : cases) {
            const QIcon icon = loadIconForEngine(QLatin1String(c.name), kSize);
            ASSERT_FALSE(icon.isNull()) << qPrintable(style) << " " << c.name;
            const QImage plain = look(icon, QIcon::Normal, QIcon::Off);
            EXPECT_GT(inkPixels(plain), 8) << qPrintable(style) << " " << c.name << " draws next to nothing";
            EXPECT_GT(differingPixels(plain, look(icon, QIcon::Disabled, QIcon::Off)), 8)
                << qPrintable(style) << " " << c.name;
            if (c.checkedLook) {
                EXPECT_GT(differingPixels(plain, look(icon, QIcon::Normal, QIcon::On)), 8)
                    << qPrintable(style) << " " << c.name;
            }
        }
    }
}

// The retouching filter names its history steps by an absolute icon, the same in every style.
TEST(PanelIcons, TheRetouchFiltersIconDraws)
{
    const QIcon icon = iconByPrefixAbs(QStringLiteral(":/filter/pentimore"), kSize, true);
    ASSERT_FALSE(icon.isNull());
    const QImage plain = look(icon, QIcon::Normal, QIcon::Off);
    EXPECT_GT(inkPixels(plain), 8);
    EXPECT_GT(differingPixels(plain, look(icon, QIcon::Disabled, QIcon::Off)), 8);
}

// The print dialog's orientation indicator is disabled and shows landscape by its checked state:
// the page stands upright unchecked and lies checked, in both looks.
TEST(PanelIcons, TheOrientationIndicatorTurnsThePage)
{
    for (const QString& style : styleNames()) {
        GuiTest::installStyle(style);
        const QIcon icon = loadIconForEngine(QStringLiteral("components/Print/print_portrait"), kSize);
        ASSERT_FALSE(icon.isNull()) << qPrintable(style);
        for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
            const QRect portrait = inkBox(look(icon, mode, QIcon::Off));
            const QRect landscape = inkBox(look(icon, mode, QIcon::On));
            EXPECT_GT(portrait.height(), portrait.width()) << qPrintable(style) << " mode " << mode;
            EXPECT_GT(landscape.width(), landscape.height()) << qPrintable(style) << " mode " << mode;
        }
    }
}

// The nine position arrows of the print dialog point from the centre towards their cell of a
// 3 x 3 grid, row by row; the fifth is the centre itself.
TEST(PanelIcons, ThePrintArrowsPointToTheirCell)
{
    GuiTest::installStyle(QStringLiteral("OrvexStyle"));
    for (int i = 1; i <= 9; ++i) {
        const QIcon icon = loadIconForEngine(QStringLiteral("png/arrow_%1").arg(i), kSize);
        ASSERT_FALSE(icon.isNull()) << i;
        const QImage image = look(icon, QIcon::Normal, QIcon::Off);
        // the ink's centre of mass leans towards where the arrow points (its head holds more ink)
        double sx = 0, sy = 0, n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 128) {
                    sx += x + 0.5;
                    sy += y + 0.5;
                    n += 1;
                }
        ASSERT_GT(n, 0) << i;
        const double half = kSize.width() / 2.0;
        const double dx = sx / n - half, dy = sy / n - half;
        const int wantX = (i - 1) % 3 - 1, wantY = (i - 1) / 3 - 1;
        const auto sign = [](double v) { return v > 0.5 ? 1 : (v < -0.5 ? -1 : 0); };
        EXPECT_EQ(sign(dx), wantX) << "arrow " << i << " dx " << dx;
        EXPECT_EQ(sign(dy), wantY) << "arrow " << i << " dy " << dy;
    }
}
