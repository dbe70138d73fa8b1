// The TGA save choices: defaults on a first save, remembered choices, and the page's transparency
// box that governs the lost-transparency bit, its warning and the packing box.
#include "formats/format_env.h"
#include "formats/format_test_support.h"

#include "formats/framework/FileFormatBase.h"
#include "formats/tga/FileFormatTGA.h"
#include "formats/tga/FileSaveOptionsTGA.h"
#include "formats/tga/SaveOptionsTGA.h"
#include "formats/framework/SaveOptionsBaseWidget.h"

#include <QCheckBox>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace Orvex::Document::FileFormat;
using Orvex::ISize;

namespace {

// Both tests share this environment's formatSettings, where saved choices are written and read
// back, so each test clears it first; a choice left by one would otherwise show up as a default in
// the other.
formattest::Environment* const g_env = formattest::Environment::Install();

TEST(TgaSaveOptions, AFirstSaveKeepsTransparencyUncompressedFromTheBottom)
{
    g_env->formatSettings.clear();
    FileFormatTGA format;
    format.SetSaveOptionsPage(SaveOptionsPageOf<SaveOptionsTGA, FileSaveOptionsTGA>());
    SaveOptionsPtr options = format.CreateSaveOptions(2, -1, ISize(4, 4), Feature::Transparency, 0, QString());
    auto* tga = OptionsAs<FileSaveOptionsTGA>(options);
    ASSERT_TRUE(tga);
    EXPECT_TRUE(tga->Kept() & Feature::Transparency);
    EXPECT_FALSE(tga->compress);
    EXPECT_FALSE(tga->flipped);
    EXPECT_FALSE(tga->packed);
    tga->compress = true;
    // Releasing the options is what carries the changed field into the settings, as the next check
    // expects. The raw pointer tga must not be used from here on.
    options = SaveOptionsPtr();
    EXPECT_TRUE(g_env->formatSettings.value("FileOptions/TGA/Compress").toBool());
    // A fresh options object has to pick up compress from the settings, here even with no
    // transparency feature passed in.
    SaveOptionsPtr next = format.CreateSaveOptions(2, -1, ISize(4, 4), 0, 0, QString());
    EXPECT_TRUE(OptionsAs<FileSaveOptionsTGA>(next)->compress);
}

TEST(TgaSaveOptions, TheTransparencyBoxDrivesTheLostBitAndPacking)
{
    formattest::ensureApplication();
    g_env->formatSettings.clear();
    // Set before the page is built, so that the packing box starts out checked.
    g_env->formatSettings.setValue("FileOptions/TGA/Packed", true);
    FileFormatTGA format;
    format.SetSaveOptionsPage(SaveOptionsPageOf<SaveOptionsTGA, FileSaveOptionsTGA>());
    SaveOptionsPtr options = format.CreateSaveOptionsPage(2, -1, ISize(4, 4), Feature::Transparency, 0, QString());
    auto* tga = OptionsAs<FileSaveOptionsTGA>(options);
    ASSERT_TRUE(tga && tga->page);
    // The boxes are found by object name, and findChild gives null when no child has that name,
    // hence the assert before their use.
    auto* alpha = tga->page->findChild<QCheckBox*>(QStringLiteral("chAlpha"));
    auto* packed = tga->page->findChild<QCheckBox*>(QStringLiteral("chPacked"));
    ASSERT_TRUE(alpha && packed);
    EXPECT_TRUE(alpha->isChecked());
    EXPECT_TRUE(packed->isEnabled()) << "RGB starts with packing offered";
    EXPECT_TRUE(packed->isChecked());
    // The spy starts after the page is built, so entry 0 belongs to the first click and entry 1 to
    // the second.
    QSignalSpy attention(tga->page.data(), SIGNAL(Attention(int)));
    alpha->click();
    ASSERT_EQ(attention.count(), 1);
    EXPECT_TRUE(attention.at(0).at(0).toInt() & Lost::Transparency);
    EXPECT_FALSE(alpha->icon().isNull());
    EXPECT_TRUE(packed->isEnabled());
    EXPECT_TRUE(packed->isChecked());
    alpha->click();
    EXPECT_FALSE(attention.at(1).at(0).toInt() & Lost::Transparency);
    EXPECT_TRUE(alpha->icon().isNull());
    // With the transparency box checked again packing is disabled, unlike the RGB page's starting
    // state, where both boxes are checked and enabled.
    EXPECT_FALSE(packed->isEnabled());
    EXPECT_TRUE(tga->packed) << "the stored choice stays";
    // Deleting the page also deletes its child boxes, so alpha and packed dangle after this.
    delete tga->page.data();

    // Grey: packing starts disabled, and unchecking the transparency offers it.
    SaveOptionsPtr grey = format.CreateSaveOptionsPage(1, -1, ISize(4, 4), Feature::Transparency, 0, QString());
    auto* g = OptionsAs<FileSaveOptionsTGA>(grey);
    ASSERT_TRUE(g && g->page);
    auto* greyPacked = g->page->findChild<QCheckBox*>(QStringLiteral("chPacked"));
    EXPECT_FALSE(greyPacked->isEnabled());
    g->page->findChild<QCheckBox*>(QStringLiteral("chAlpha"))->click();
    EXPECT_TRUE(greyPacked->isEnabled());
    delete g->page.data();
}

}  // namespace
