// The PNG save choices: defaults and the stored level clamped, and the page: the compression
// control is the system's parameter control, edited with the keyboard, and the keep boxes drive
// their lost bits and warnings.
#include "format_env.h"
#include "format_test_support.h"

#include "formats/framework/SaveOptionsBaseWidget.h"
#include "formats/png/FileFormatPNG.h"
#include "formats/png/FileSaveOptionsPNG.h"
#include "formats/png/SaveOptionsPNG.h"
#include "gui/widgets/Param.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace Orvex::Document::FileFormat;
using Orvex::ISize;

namespace {

// Both tests clear formatSettings first, since options start from the stored choices and the
// result would otherwise depend on what ran before.
formattest::Environment* const g_env = formattest::Environment::Install();

// The page class is registered before the options are created, and page decides whether they come
// with a widget. used holds the features the document has.
SaveOptionsPtr pngOptions(FileFormatPNG& format, int used, bool page)
{
    format.SetSaveOptionsPage(SaveOptionsPageOf<SaveOptionsPNG, FileSaveOptionsPNG>());
    return page ? format.CreateSaveOptionsPage(2, -1, ISize(4, 4), used, 0, QString())
                : format.CreateSaveOptions(2, -1, ISize(4, 4), used, 0, QString());
}

TEST(PngSaveOptions, DefaultsAndTheStoredLevelInItsRange)
{
    g_env->formatSettings.clear();
    FileFormatPNG format;
    {
        // The block releases these options before the loop below starts to store levels of its
        // own.
        SaveOptionsPtr options = pngOptions(format, Feature::Transparency | Feature::Profile, false);
        auto* png = OptionsAs<FileSaveOptionsPNG>(options);
        ASSERT_TRUE(png);
        EXPECT_TRUE(png->choices & Feature::Transparency);
        EXPECT_TRUE(png->choices & Feature::Profile);
        EXPECT_FALSE(png->interlaced);
        EXPECT_TRUE(png->resolution);
        EXPECT_EQ(png->compressionLevel, 6);
    }
    // Out-of-range levels go to the nearest end, 12 to 9 and -3 to 0, while 4 passes unchanged.
    for (const auto& [stored, level] : {std::pair{12, 9}, {-3, 0}, {4, 4}}) {
        g_env->formatSettings.setValue("FileOptions/PNG/Compression", stored);
        SaveOptionsPtr options = pngOptions(format, 0, false);
        EXPECT_EQ(OptionsAs<FileSaveOptionsPNG>(options)->compressionLevel, level) << stored;
    }
}

TEST(PngSaveOptions, ThePageEditsTheLevelAndWarnsOfLosses)
{
    // Qt needs an application object before any widget is made.
    formattest::ensureApplication();
    g_env->formatSettings.clear();
    // 7 differs from the default of 6, so finding it in the control proves that the stored value
    // was read.
    g_env->formatSettings.setValue("FileOptions/PNG/Compression", 7);
    FileFormatPNG format;
    SaveOptionsPtr options = pngOptions(format, Feature::Profile, true);
    auto* png = OptionsAs<FileSaveOptionsPNG>(options);
    ASSERT_TRUE(png && png->page);
    QWidget* page = png->page.data();
    // The controls are found by object name, so renaming one in the page breaks these lookups.
    auto* alpha = page->findChild<QCheckBox*>(QStringLiteral("chAlpha"));
    auto* profile = page->findChild<QCheckBox*>(QStringLiteral("chProfile"));
    auto* compression = page->findChild<Orvex::GUI::Param*>(QStringLiteral("Compression"));
    ASSERT_TRUE(alpha && profile);
    ASSERT_TRUE(compression) << "the compression control is a parameter control";
    EXPECT_EQ(compression->text(), "Compression");
    EXPECT_EQ(compression->minimum(), 0);
    EXPECT_EQ(compression->maximum(), 9);
    EXPECT_EQ(compression->value(), 7);

    // typed into the control's field, as a user does
    page->show();
    auto* field = compression->findChild<QAbstractSpinBox*>();
    ASSERT_TRUE(field);
    field->setFocus();
    // Selecting the whole text first makes the typed 3 replace the 7 instead of joining it; Return
    // commits the entry.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, "3");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(png->compressionLevel, 3);

    // the document has no transparency: its box is off and shows no warning
    EXPECT_FALSE(alpha->isEnabled());
    EXPECT_FALSE(alpha->isChecked());
    EXPECT_TRUE(alpha->icon().isNull());
    // dropping the profile warns and says so
    QSignalSpy attention(page, SIGNAL(Attention(int)));
    QTest::mouseClick(profile, Qt::LeftButton, Qt::NoModifier, QPoint(6, profile->height() / 2));  // on its box
    ASSERT_EQ(attention.count(), 1);
    // The argument is a set of bits, so only the profile bit is tested.
    EXPECT_TRUE(attention.at(0).at(0).toInt() & Lost::Profile);
    EXPECT_FALSE(profile->icon().isNull());
    EXPECT_FALSE(png->Kept() & Feature::Profile);

    static_cast<SaveOptionsBaseWidget*>(page)->SetProfileName(QStringLiteral("Display P3"));
    EXPECT_EQ(profile->text(), "Profile: 'Display P3'");
    page->hide();
    // Releasing the options comes before the stored values are read: the edited level and the
    // dropped profile must be in the settings by then.
    options.reset();
    EXPECT_EQ(g_env->formatSettings.value("FileOptions/PNG/Compression").toInt(), 3);
    EXPECT_FALSE(g_env->formatSettings.value("FileOptions/PNG/UsedProfile").toBool());
}

}  // namespace
