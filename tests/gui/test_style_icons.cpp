// Style icons by prefix with their state variants, the engine that follows style changes,
// button properties, cursors and the application icon.
#include "gui_test_support.h"

#include "gui/styles/OrvexStyle.h"
#include "gui/styles/StyleIcons.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QToolButton>

using namespace Orvex::Style;

namespace {

// A fatal assertion here leaves just this helper, not the calling test. The file is closed, and so
// flushed, when f goes out of scope, before the caller loads an icon from it.
void writeSvg(const QString& path, const char* colour)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"><rect width=\"8\" "
                       "height=\"8\" fill=\"") + colour + "\"/></svg>");
}

// QImage::save picks the format from the file name's extension, so the path has to end in .png.
void writePng(const QString& path, QColor colour, int size = 8)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(path));
}

// availableSizes reports pictures stored for exactly this mode and state, while QIcon::pixmap
// would substitute one from another state. That makes it the way to prove that a state is missing.
bool hasState(const QIcon& icon, QIcon::Mode mode, QIcon::State state)
{
    return !icon.availableSizes(mode, state).isEmpty();
}

// Samples the middle of an 8 x 8 picture, away from its edges. Because pixmap falls back to other
// states, a colour found here does not prove by itself that the state was registered; hasState
// does that.
QRgb centre(const QIcon& icon, QIcon::Mode mode, QIcon::State state)
{
    return icon.pixmap(QSize(8, 8), mode, state).toImage().pixel(4, 4);
}

// The colour of the first clearly drawn pixel.
QColor inkOf(const QPixmap& pm)
{
    // Antialiased edge pixels are blends and would give a wrong colour, so the scan accepts full
    // opacity alone.
    const QImage image = pm.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255)
                return QColor::fromRgba(image.pixel(x, y));
    // Nothing fully opaque was found; the invalid colour equals none of the expected ones, so the
    // test fails visibly.
    return QColor();
}

// GoogleTest builds a new fixture object for every test, so each has its own temporary folder,
// removed with its files afterwards. Short names such as "a" or "b" therefore cannot collide
// between tests.
class StyleIcons : public ::testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test body. Installing the style again for
    // each test lets a body switch style or scale without restoring it.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        GuiTest::installStyle(QStringLiteral("ModernDarkShadow"));
    }
    QString p(const char* name) const { return dir.filePath(QLatin1String(name)); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(StyleIcons, SvgFamilyWithOnlyTheNormalFile)
{
    writeSvg(p("a-normal.svg"), "#ff0000");
    // The loader gets the prefix without suffix or extension and has to find "a-normal.svg"
    // itself.
    const QIcon icon = iconByPrefixAbs(p("a"), QSize(8, 8), true);
    ASSERT_FALSE(icon.isNull());
    for (auto mode : {QIcon::Normal, QIcon::Active, QIcon::Selected, QIcon::Disabled})
        EXPECT_TRUE(hasState(icon, mode, QIcon::Off)) << mode;
    // Active/On is filled although no checked file exists, while Normal/On stays empty, in
    // contrast to the family with a checked file below.
    EXPECT_TRUE(hasState(icon, QIcon::Active, QIcon::On));
    EXPECT_FALSE(hasState(icon, QIcon::Normal, QIcon::On));
    EXPECT_EQ(centre(icon, QIcon::Active, QIcon::Off), qRgb(255, 0, 0));
    // 255 * 0.25 is 63.75; the tolerance of 1 accepts 63 or 64, so the way the fading rounds does
    // not matter.
    EXPECT_NEAR(qAlpha(centre(icon, QIcon::Disabled, QIcon::Off)), 255 * 0.25, 1.0) << "faded to 0.25";
}

TEST_F(StyleIcons, SvgFamilyWithCheckedStates)
{
    writeSvg(p("b-normal.svg"), "#ff0000");
    writeSvg(p("b-normal-hovered.svg"), "#00ff00");
    writeSvg(p("b-checked.svg"), "#0000ff");
    // Suffixes map to icon states: "normal" to Normal/Off, "normal-hovered" to Active/Off and
    // "checked" to Normal/On. No clicked or disabled files are written, so Selected and Disabled
    // have to be derived.
    const QIcon icon = iconByPrefixAbs(p("b"), QSize(8, 8), true);
    EXPECT_EQ(centre(icon, QIcon::Active, QIcon::Off), qRgb(0, 255, 0));
    EXPECT_EQ(centre(icon, QIcon::Selected, QIcon::Off), qRgb(0, 255, 0)) << "clicked falls back to hovered";
    EXPECT_EQ(centre(icon, QIcon::Normal, QIcon::On), qRgb(0, 0, 255));
    // The checked picture also serves as the clicked one in the On state; the hovered picture
    // belongs to Off.
    EXPECT_EQ(centre(icon, QIcon::Selected, QIcon::On), qRgb(0, 0, 255));
    EXPECT_TRUE(hasState(icon, QIcon::Disabled, QIcon::On));
}

TEST_F(StyleIcons, MalformedCheckedFileStillGivesTheIcon)
{
    writeSvg(p("c-normal.svg"), "#ff0000");
    QFile bad(p("c-checked.svg"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("<svg><broken");
    // bad lives until the end of the test, so without an explicit close its bytes could still sit
    // in the buffer while the icon is loaded.
    bad.close();
    GuiTest::MessageCapture capture;
    const QIcon icon = iconByPrefixAbs(p("c"), QSize(8, 8), true);
    EXPECT_FALSE(icon.isNull());
    // The unreadable checked file must leave the icon as usable as a family that has no checked
    // file, and the log must name the file that failed.
    EXPECT_TRUE(hasState(icon, QIcon::Active, QIcon::On));
    EXPECT_TRUE(capture.contains(QStringLiteral("c-checked.svg")));
}

// Damaged or hostile normal files: those Qt cannot draw give no icon (the caller's fallback),
// never a crash; a declared size beyond 2048 pixels a side is drawn at 2048 along its longer
// side, in its proportions, instead of allocating gigabytes per state.
TEST_F(StyleIcons, DamagedSvgFilesGiveNoIconOrABoundedOne)
{
    const char* const svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" ";
    // The limit applies after scaling: 8 x 6 at 1.5 gives 12 x 9, while 2000 x 1000 is below the
    // limit as written but becomes 3000 x 1500 at 1.5 and so ends at 2048 x 1024. For 40000 x
    // 10000 the shorter side is 10000 * 2048 / 40000 = 512.
    const struct
    {
        const char* what;
        // QByteArray can hold zero bytes. The binary case passes its length of 10 explicitly,
        // since construction from a plain literal would stop at the first zero.
        QByteArray body;
        double scale;
        QSize expected; // invalid: no icon
    } cases[] = {
        {"empty file", "", 1.0, QSize()},
        {"cut short", "<svg", 1.0, QSize()},
        {"binary bytes", QByteArray("\x89PNG\r\n\x1a\n\0\0", 10), 1.0, QSize()},
        {"unclosed root", QByteArray(svg) + "width=\"8\" height=\"8\"><rect width=\"8\" height=\"8\"/>", 1.0, QSize()},
        {"zero size", QByteArray(svg) + "width=\"0\" height=\"0\"/>", 1.0, QSize()},
        {"negative size", QByteArray(svg) + "width=\"-10\" height=\"-10\"/>", 1.0, QSize()},
        {"ordinary", QByteArray(svg) + "width=\"8\" height=\"6\"><rect width=\"8\" height=\"6\"/></svg>", 1.5,
         QSize(12, 9)},
        {"huge square", QByteArray(svg) + "width=\"20000\" height=\"20000\"><rect width=\"8\" height=\"8\"/></svg>",
         1.0, QSize(2048, 2048)},
        {"huge and wide", QByteArray(svg) + "width=\"40000\" height=\"10000\"><rect width=\"8\" height=\"8\"/></svg>",
         1.0, QSize(2048, 512)},
        {"large at a scale", QByteArray(svg) + "width=\"2000\" height=\"1000\"><rect width=\"8\" height=\"8\"/></svg>",
         1.5, QSize(2048, 1024)},
    };
    // Gives every case its own file prefix, so no case can pick up the file of an earlier one.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Has to precede the load, because the expected sizes depend on the interface scale.
        GuiTest::installStyle(QStringLiteral("ModernDarkShadow"), c.scale);
        const QString prefix = dir.filePath(QStringLiteral("hostile%1").arg(n++));
        QFile f(prefix + QStringLiteral("-normal.svg"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.body);
        f.close();
        GuiTest::MessageCapture capture; // Qt's SVG reader and the icon loader say what failed
        // An invalid size asks for the file's own size times the interface scale, which lets the
        // size declared in the file reach the loader.
        const QIcon icon = iconByPrefixAbs(prefix, QSize(-1, -1), true);
        // A default QSize is -1 x -1 and so invalid, which marks the cases without an icon.
        if (!c.expected.isValid()) {
            EXPECT_TRUE(icon.isNull());
            continue;
        }
        ASSERT_FALSE(icon.isNull());
        // The disabled state has a picture of its own, so its size must be bounded too and not
        // just that of the normal one.
        for (auto mode : {QIcon::Normal, QIcon::Disabled})
            EXPECT_EQ(icon.availableSizes(mode, QIcon::Off), QList<QSize>{c.expected}) << mode;
    }
}

TEST_F(StyleIcons, RasterFamilies)
{
    writePng(p("d.png"), Qt::red);
    writeSvg(p("d-normal.svg"), "#0000ff");
    EXPECT_EQ(centre(iconByPrefixAbs(p("d"), QSize(8, 8), true), QIcon::Normal, QIcon::Off), qRgb(0, 0, 255))
        << "the SVG family wins";

    // A single file without "-normal" fills Normal and Active but leaves Disabled empty, unlike an
    // SVG family, which gets a faded disabled picture.
    writePng(p("e.png"), Qt::red);
    const QIcon a = iconByPrefixAbs(p("e"), QSize(8, 8), true);
    EXPECT_TRUE(hasState(a, QIcon::Normal, QIcon::Off));
    EXPECT_TRUE(hasState(a, QIcon::Active, QIcon::Off));
    EXPECT_TRUE(hasState(a, QIcon::Active, QIcon::On));
    EXPECT_FALSE(hasState(a, QIcon::Disabled, QIcon::Off));

    // With "-normal" in the name, PNG files follow the same suffixes as SVG ones. The grey file
    // must be used as it is for Disabled, and the checked one also answers for Selected/On.
    writePng(p("f-normal.png"), Qt::red);
    writePng(p("f-normal-disabled.png"), Qt::gray);
    writePng(p("f-checked.png"), Qt::green);
    const QIcon b = iconByPrefixAbs(p("f"), QSize(8, 8), true);
    EXPECT_EQ(centre(b, QIcon::Disabled, QIcon::Off), QColor(Qt::gray).rgb());
    EXPECT_EQ(centre(b, QIcon::Selected, QIcon::On), QColor(Qt::green).rgb());

    GuiTest::MessageCapture capture;
    EXPECT_TRUE(iconByPrefixAbs(p("missing"), QSize(8, 8), true).isNull());
    EXPECT_TRUE(capture.contains(QStringLiteral("Style::iconByPrefixAbs(")));
    EXPECT_TRUE(iconByPrefixAbs(QString(), QSize(8, 8), true).isNull());
}

TEST_F(StyleIcons, RelatedFoldersAreTried)
{
    // The simple grip picture lies only in the base style's folder.
    GuiTest::MessageCapture capture;
    EXPECT_FALSE(loadIconForEngine(QStringLiteral("skin/toolbar-handle-simple"), QSize()).isNull());
    // Must come before the failing load, which logs a message of its own. A picture found in a
    // related folder is no failure and stays silent.
    EXPECT_TRUE(capture.messages().isEmpty());
    EXPECT_TRUE(loadIconForEngine(QStringLiteral("no/such/icon"), QSize()).isNull());
    EXPECT_TRUE(capture.contains(QStringLiteral("Style::loadIconForEngine('no/such/icon') is failed")));
}

TEST_F(StyleIcons, EngineIconsFollowTheStyle)
{
    const QIcon icon = styleIcon(QStringLiteral("components/add"), QSize(16, 16));
    ASSERT_FALSE(icon.isNull());
    const QColor dark = inkOf(icon.pixmap(QSize(16, 16)));
    EXPECT_EQ(dark, QColor(225, 225, 225)) << "the dark style draws in its window text colour";
    // The icon object is kept across the style changes and never requested again, so a new colour
    // shows that it redraws itself for the current style.
    GuiTest::installStyle(QStringLiteral("ModernLightShadow"));
    const QColor light = inkOf(icon.pixmap(QSize(16, 16)));
    EXPECT_EQ(light, QColor(0, 0, 0));
    GuiTest::installStyle(QStringLiteral("ModernDarkShadow"), 2.0);
    // 64 x 64 is on offer, yet the icon stays at its requested 16 pixels times the scale of 2,
    // which is 32.
    EXPECT_EQ(icon.actualSize(QSize(64, 64)), QSize(32, 32)) << "rebuilt at the new scale";
}

TEST_F(StyleIcons, ButtonProperties)
{
    QToolButton button;
    // Name, shape and size are kept as dynamic properties on the button, and the picture is set at
    // once.
    setShapeAndIcon(&button, "components/save", "ToolType", QSize(16, 16));
    EXPECT_EQ(button.property("orvexShape").toString(), QStringLiteral("ToolType"));
    EXPECT_EQ(button.property("orvexIcon").toString(), QStringLiteral("components/save"));
    EXPECT_EQ(button.property("orvexIconSize").toSize(), QSize(16, 16));
    EXPECT_FALSE(button.icon().isNull());

    QToolButton noSize;
    // An invalid size is not stored, so the property stays absent and does not hold -1 x -1. The
    // icon size checked below is read after the shape has become ToolButton.
    setShapeAndIcon(&noSize, "components/save", "None", QSize(-1, -1));
    EXPECT_FALSE(noSize.property("orvexIconSize").isValid());
    setButtonShape(&noSize, "ToolButton");
    EXPECT_EQ(noSize.iconSize(), QSize(16, 16));

    GuiTest::MessageCapture capture;
    // The cache key changes when a button gets another icon, so an equal key after the failed load
    // proves that the old icon was kept.
    const qint64 before = noSize.icon().cacheKey();
    setOrvexIcon(&noSize, "no/such");
    EXPECT_TRUE(capture.contains(QStringLiteral("setOrvexIcon(): not loaded 'no/such'")));
    EXPECT_EQ(noSize.icon().cacheKey(), before);

    QToolButton std;
    // The returned icon is dropped on purpose: what counts is the side effect of recording the
    // icon's name on the widget passed in.
    QApplication::style()->standardIcon(QStyle::SP_ArrowBack, nullptr, &std);
    EXPECT_EQ(std.property("orvexIcon").toString(), QStringLiteral("std/arrow_back"));
}

TEST_F(StyleIcons, CursorsAndApplicationIcon)
{
    // A hot spot of -1, -1 asks for the middle of the picture, as in QCursor itself; 12, 12 is the
    // middle of a 24 x 24 one.
    const QCursor c = loadCursor("split_hor_cursor.svg", -1, -1);
    EXPECT_EQ(c.shape(), Qt::BitmapCursor);
    EXPECT_EQ(c.hotSpot(), QPoint(12, 12));
    EXPECT_EQ(loadCursor("no_such_cursor.svg").shape(), Qt::ArrowCursor);

    // Each size has its own colour, so a single pixel tells which one was picked. For width 20 the
    // 16 pixel picture is too narrow and the 32 pixel one is scaled down; for 48 the exact size is
    // there.
    QIcon appIcon;
    appIcon.addPixmap([] { QPixmap pm(16, 16); pm.fill(Qt::red); return pm; }());
    appIcon.addPixmap([] { QPixmap pm(32, 32); pm.fill(Qt::green); return pm; }());
    appIcon.addPixmap([] { QPixmap pm(48, 48); pm.fill(Qt::blue); return pm; }());
    QApplication::setWindowIcon(appIcon);
    const QPixmap pm = appIconPixmap(20, false);
    EXPECT_EQ(pm.width(), 20);
    EXPECT_EQ(pm.toImage().pixel(10, 10), QColor(Qt::green).rgb()) << "the first wider size is scaled down";
    EXPECT_EQ(appIconPixmap(48, false).toImage().pixel(1, 1), QColor(Qt::blue).rgb());
    // With nothing wide enough, the 16 pixel picture still has to be brought to the requested 20.
    QIcon small;
    small.addPixmap([] { QPixmap p16(16, 16); p16.fill(Qt::red); return p16; }());
    QApplication::setWindowIcon(small);
    EXPECT_EQ(appIconPixmap(20, false).width(), 20);
    // The window icon belongs to the whole application; clearing it tests the empty case and also
    // leaves nothing behind for later tests.
    QApplication::setWindowIcon(QIcon());
    EXPECT_TRUE(appIconPixmap(20, false).isNull());
}

TEST_F(StyleIcons, PixmapsAtTheInterfaceScale)
{
    writeSvg(p("g.svg"), "#ff0000");
    // Ten pixels at 1.5 give exactly 15, so rounding plays no part; likewise the 8 pixel SVG gives
    // 12.
    writePng(p("h.png"), Qt::red, 10);
    GuiTest::installStyle(QStringLiteral("ModernDarkShadow"), 1.5);
    QPixmap pm;
    ASSERT_TRUE(loadStylePixmap(pm, p("g.svg")));
    EXPECT_EQ(pm.size(), QSize(12, 12));
    // The requested size is already in device pixels: multiplying it again would give 30 x 15.
    ASSERT_TRUE(loadStylePixmap(pm, p("g.svg"), QSize(20, 10)));
    EXPECT_EQ(pm.size(), QSize(20, 10)) << "an explicit size is final";
    ASSERT_TRUE(loadStylePixmap(pm, p("h.png")));
    EXPECT_EQ(pm.size(), QSize(15, 15));
    EXPECT_FALSE(loadStylePixmap(pm, p("none.svg")));
    // Relative names are placed in the resource folder of the installed style, while names that
    // count as absolute come back unchanged. A leading "$" counts as absolute too.
    EXPECT_EQ(stylePath(QStringLiteral("skin/x")), QStringLiteral(":/Styles/ModernDarkShadow/skin/x"));
    EXPECT_EQ(stylePath(QStringLiteral("C:/x")), QStringLiteral("C:/x"));
    EXPECT_TRUE(isAbsoluteIconName(QStringLiteral("$x")));
    EXPECT_FALSE(isAbsoluteIconName(QStringLiteral("topbar/open")));
}
