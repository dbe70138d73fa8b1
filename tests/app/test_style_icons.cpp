// Every icon the palette, the run button, the navigator and the top bar ask for resolves in every
// style, with a checked look that differs from the plain one; the main window's palette actions
// all carry an icon; so does the batch dialog's button for the save format's options.

#include "app_test_support.h"

#include "app/BatchUI.h"
#include "app/NewsWidgets.h"
#include "app/OrvexApplication.h"
#include "app/PluginUI.h"
#include "gui/styles/OrvexStyle.h"
#include "gui/styles/StyleIcons.h"
#include "gui/styles/StyleRegistry.h"
#include "gui/styles/UiScale.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QStyle>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <string>

using namespace Orvex;

namespace {

const char* const kIconNames[] = {
    "tools/smart_brush",  "tools/ns_shield",     "tools/erase",         "tools/paint_bucket",
    "tools/magic_wand",   "tools/ns_linepen",    "tools/ns_locrun",     "tools/ns_patch",
    "tools/spot_remover", "tools/history_brush", "tools/clone_stamp",   "tools/healing_stamp",
    "tools/hand",         "tools/zoom",          "tools/crop",          "tools/run",
    "skin/palette-button-minus", "skin/palette-button-plus", "topbar/notifications",
};

const char* const kTopBarNames[] = {
    "topbar/click_me", "topbar/open", "topbar/save", "topbar/print", "topbar/load_outlines",
    "topbar/save_outlines", "topbar/strokes", "topbar/batch", "topbar/undo", "topbar/redo",
    "topbar/run", "topbar/ok", "topbar/info", "topbar/help", "topbar/settings",
};

QStringList g_failures;

// How far the drawn pixels' lightness lies from the background's, on average (0 to 255).
double contrast(const QImage& image, const QColor& background)
{
    const double bg = qGray(background.rgb());
    double sum = 0, weight = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) < 128)
                continue;
            sum += std::abs(qGray(p) - bg);
            weight += 1;
        }
    return weight > 0 ? sum / weight : 0;
}

void collect(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (text.contains(QLatin1String("is failed")))
        g_failures << text.trimmed();
}

// Opaque pixels that differ between two renderings of one size.
int differingPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

TEST(StyleIcons, EveryNameResolvesInEveryStyleWithACheckedLook)
{
    OrvexTest::testApplication();
    const QString before = QApplication::style()->objectName();
    for (const QString& style : Style::styleNames()) {
        QApplication::setStyle(Style::createStyle(style));
        for (const char* name : kIconNames) {
            g_failures.clear();
            const QtMessageHandler old = qInstallMessageHandler(collect);
            const QIcon icon = Style::loadIconForEngine(QLatin1String(name), QSize(24, 24));
            qInstallMessageHandler(old);
            ASSERT_FALSE(icon.isNull()) << style.toStdString() << " " << name;
            EXPECT_TRUE(g_failures.isEmpty()) << style.toStdString() << " " << name << ": "
                                              << g_failures.join(QLatin1String("; ")).toStdString();
            const QImage plain = icon.pixmap(QSize(24, 24), QIcon::Normal, QIcon::Off).toImage();
            const QImage checked = icon.pixmap(QSize(24, 24), QIcon::Normal, QIcon::On).toImage();
            const QImage disabled = icon.pixmap(QSize(24, 24), QIcon::Disabled, QIcon::Off).toImage();
            int drawn = 0;
            for (int y = 0; y < plain.height(); ++y)
                for (int x = 0; x < plain.width(); ++x)
                    drawn += qAlpha(plain.pixel(x, y)) > 128;
            EXPECT_GT(drawn, 12) << style.toStdString() << " " << name << " draws next to nothing";
            EXPECT_GT(differingPixels(plain, checked), 12) << style.toStdString() << " " << name;
            EXPECT_GT(differingPixels(plain, disabled), 12) << style.toStdString() << " " << name;
        }
    }
    QApplication::setStyle(Style::createStyle(before));
}

// Every style's icons read clearly on its own background: the plain look of each palette and
// top-bar icon stands well apart in lightness from the window colour.
TEST(StyleIcons, IconsReadOnTheirStylesBackground)
{
    OrvexTest::testApplication();
    const QString before = QApplication::style()->objectName();
    for (const QString& style : Style::styleNames()) {
        QStyle* s = Style::createStyle(style);
        QApplication::setStyle(s);
        const QColor window = s->standardPalette().color(QPalette::Active, QPalette::Window);
        QStringList names;
        for (const char* n : kIconNames)
            names << QLatin1String(n);
        for (const char* n : kTopBarNames)
            names << QLatin1String(n);
        for (const QString& name : names) {
            const QIcon icon = Style::loadIconForEngine(name, QSize(24, 24));
            ASSERT_FALSE(icon.isNull()) << style.toStdString() << " " << name.toStdString();
            const QImage plain = icon.pixmap(QSize(24, 24), QIcon::Normal, QIcon::Off).toImage();
            EXPECT_GT(contrast(plain, window), 70.0) << style.toStdString() << " " << name.toStdString();
        }
    }
    QApplication::setStyle(Style::createStyle(before));
}

TEST(StyleIcons, ThePaletteActionsCarryIcons)
{
    OrvexTest::testApplication();
    PluginUI window;
    Document::Filters::Pentimore& f = window.retouchFilter();
    int tools = 0;
    for (int id = 1; id <= 20; ++id) {
        Document::Filters::ToolEntry* tool = f.toolEntryById(id);
        if (!tool || !tool->action)
            continue;
        ++tools;
        EXPECT_FALSE(tool->action->icon().isNull()) << "tool " << id;
        EXPECT_FALSE(tool->action->toolTip().isEmpty()) << "tool " << id;
    }
    EXPECT_EQ(tools, 14);
}

// The batch dialog's button for the save format's options shows its gear in every style, plain
// and disabled (it was an empty square: the icon was asked of the desktop's icon theme).
TEST(StyleIcons, TheBatchOptionsButtonShowsItsIcon)
{
    OrvexTest::testApplication();
    const QString before = QApplication::style()->objectName();
    for (const QString& style : Style::styleNames()) {
        QApplication::setStyle(Style::createStyle(style));
        PtmBatchUI batch;
        const QIcon icon = batch.btSaveOption->icon();
        ASSERT_FALSE(icon.isNull()) << style.toStdString();
        const QSize size = batch.btSaveOption->iconSize();
        const QImage plain = icon.pixmap(size, QIcon::Normal, QIcon::Off).toImage();
        const QImage disabled = icon.pixmap(size, QIcon::Disabled, QIcon::Off).toImage();
        int drawn = 0;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x)
                drawn += qAlpha(plain.pixel(x, y)) > 128;
        EXPECT_GT(drawn, 12) << style.toStdString() << " draws next to nothing";
        EXPECT_GT(differingPixels(plain, disabled), 12) << style.toStdString();
        const QColor window = QApplication::style()->standardPalette().color(QPalette::Active, QPalette::Window);
        EXPECT_GT(contrast(plain, window), 70.0) << style.toStdString();
    }
    QApplication::setStyle(Style::createStyle(before));
}

// The batch dialog's gear grows with the interface scale like the fields beside it: designed at
// 16 pixels for 100 %, drawn from its artwork at the scaled size (not a small picture), and held
// by its button. It stayed at 16 pixels in a 22-pixel button at every scale.
TEST(StyleIcons, TheBatchOptionsGearFollowsTheInterfaceScale)
{
    OrvexTest::testApplication();
    const QString before = QApplication::style()->objectName();
    for (const char* name : {"ModernDarkShadow", "ModernLightShadow", "ModernMidShadow"}) {
        for (const double scale : {1.0, 1.5, 2.0, 3.0}) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(scale));
            // installed at the scale directly: the offscreen screen allows no more than 100 %
            QStyle* style = Style::createStyle(QString::fromLatin1(name));
            qobject_cast<Style::OrvexStyle*>(style)->setScale(scale);
            QApplication::setStyle(style);
            PtmBatchUI batch;
            batch.show();
            QCoreApplication::processEvents();
            const int side = int(16 * scale);
            EXPECT_EQ(batch.btSaveOption->iconSize(), QSize(side, side));
            const QPixmap drawn = batch.btSaveOption->icon().pixmap(batch.btSaveOption->iconSize());
            EXPECT_EQ(drawn.size(), QSize(side, side));
            EXPECT_GE(batch.btSaveOption->height(), side);
            EXPECT_GE(batch.btSaveOption->width(), side);
        }
    }
    QApplication::setStyle(Style::createStyle(before));
}

// The top bar's buttons keep one icon size as the interface scale changes: at 150 % the
// Adjustments menu's and the notifications' icons stayed at their 100 % size beside the others.
TEST(StyleIcons, TheTopBarIconsFollowTheInterfaceScale)
{
    OrvexTest::testApplication();
    PluginUI window;
    window.show();
    auto* batch = window.findChild<QToolButton*>(QStringLiteral("btnBatch"));
    auto* adjustments = window.findChild<QToolButton*>(QStringLiteral("btnAdjustments"));
    auto* news = window.findChild<GUI::NewsButton*>();
    ASSERT_TRUE(batch && adjustments && news);
    const QString style = QApplication::style()->objectName();
    const QSize plain = batch->iconSize();
    for (const double scale : {1.5, 1.0}) {
        Style::setUiScale(Style::createStyle(style), scale);
        QCoreApplication::processEvents();
        if (scale > 1.0) {
            EXPECT_EQ(batch->iconSize(), plain * scale);
        }
        EXPECT_EQ(adjustments->iconSize(), batch->iconSize()) << scale;
        EXPECT_EQ(news->iconSize(), batch->iconSize()) << scale;
    }
    // The offscreen screen allows no more than 100 %, where the scale above stops: the same with
    // the style installed at the scale directly, as the installation would on a larger screen.
    auto installAt = [&](double scale) {
        QStyle* installed = Style::createStyle(style);
        qobject_cast<Style::OrvexStyle*>(installed)->setScale(scale);
        QApplication::setStyle(installed);
        for (QWidget* top : QApplication::topLevelWidgets())
            Style::scaleWidget(top, scale, true);
        QCoreApplication::processEvents();
    };
    installAt(1.0);
    const QSize designed = batch->iconSize();
    for (const double scale : {1.5, 2.0, 1.0}) {
        installAt(scale);
        EXPECT_EQ(batch->iconSize(), designed * scale) << scale;
        EXPECT_EQ(adjustments->iconSize(), batch->iconSize()) << scale;
        EXPECT_EQ(news->iconSize(), batch->iconSize()) << scale;
    }
}

} // namespace
