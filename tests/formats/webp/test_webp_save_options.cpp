// The WebP save choices: defaults, the stored quality clamped, and the page's boxes: lossless
// disables the quality, the EXIF and ICC boxes drive their lost bits and warnings.
#include "formats/format_env.h"
#include "formats/format_test_support.h"

#include "formats/framework/FileFormatBase.h"
#include "formats/webp/FileFormatWebp.h"
#include "formats/webp/FileSaveOptionsWebp.h"
#include "formats/webp/SaveOptionsWebp.h"
#include "gui/widgets/Param.h"
#include "formats/framework/SaveOptionsBaseWidget.h"

#include <QCheckBox>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace Orvex::Document::FileFormat;
using Orvex::ISize;

namespace {

// Set up during static initialization, before any test body runs. Both tests share its
// formatSettings, so each clears them first; otherwise values left by one would pass for defaults
// in the other.
formattest::Environment* const g_env = formattest::Environment::Install();

TEST(WebpSaveOptions, DefaultsAndTheStoredQualityAtMost100)
{
    g_env->formatSettings.clear();
    FileFormatWebp format;
    format.SetSaveOptionsPage(SaveOptionsPageOf<SaveOptionsWebp, FileSaveOptionsWebp>());
    const int used = Feature::Profile | Feature::Exif;
    {
        // The inner block ends this pointer's life before the settings are read below, so the
        // changed lossless choice is expected in the store by then.
        SaveOptionsPtr options = format.CreateSaveOptions(2, -1, ISize(4, 4), used, 0, QString());
        auto* webp = OptionsAs<FileSaveOptionsWebp>(options);
        ASSERT_TRUE(webp);
        EXPECT_EQ(webp->quality, 75u);
        EXPECT_FALSE(webp->lossless);
        EXPECT_EQ(webp->Kept(), used);
        // Transparency is chosen by default but is not in used, so Kept() above leaves it out and
        // still equals used.
        EXPECT_TRUE(webp->choices & Feature::Transparency);
        webp->lossless = true;
    }
    EXPECT_TRUE(g_env->formatSettings.value("FileOptions/Webp/Lostless").toBool());
    // 250 lies past the top of the range: the next options must read it as 100, while lossless
    // still comes from the first options.
    g_env->formatSettings.setValue("FileOptions/Webp/Quality", 250);
    SaveOptionsPtr next = format.CreateSaveOptions(2, -1, ISize(4, 4), used, 0, QString());
    EXPECT_EQ(OptionsAs<FileSaveOptionsWebp>(next)->quality, 100u);
    EXPECT_TRUE(OptionsAs<FileSaveOptionsWebp>(next)->lossless);
}

TEST(WebpSaveOptions, ThePageKeepsItsChoicesAndWarnsOfLosses)
{
    formattest::ensureApplication();
    g_env->formatSettings.clear();
    FileFormatWebp format;
    format.SetSaveOptionsPage(SaveOptionsPageOf<SaveOptionsWebp, FileSaveOptionsWebp>());
    SaveOptionsPtr options = format.CreateSaveOptionsPage(2, -1, ISize(4, 4), Feature::Exif, 0, QString());
    auto* webp = OptionsAs<FileSaveOptionsWebp>(options);
    ASSERT_TRUE(webp && webp->page);
    // findChild matches both type and object name and gives null when either differs, hence the
    // check before any use.
    auto* exif = webp->page->findChild<QCheckBox*>(QStringLiteral("cbExif"));
    auto* icc = webp->page->findChild<QCheckBox*>(QStringLiteral("cbIcc"));
    auto* lossless = webp->page->findChild<QCheckBox*>(QStringLiteral("cbLossless"));
    auto* quality = webp->page->findChild<Orvex::GUI::Param*>(QStringLiteral("Quality"));
    ASSERT_TRUE(exif && icc && lossless && quality);
    // No profile in the document: the box is off, the stored choice stands.
    EXPECT_FALSE(icc->isEnabled());
    EXPECT_FALSE(icc->isChecked());
    EXPECT_TRUE(webp->choices & Feature::Profile);
    // The spy records only what is emitted after its creation, so it must precede the first click.
    QSignalSpy attention(webp->page.data(), SIGNAL(Attention(int)));
    exif->click();
    ASSERT_EQ(attention.count(), 1);
    EXPECT_TRUE(attention.at(0).at(0).toInt() & Lost::Exif);
    EXPECT_FALSE(exif->icon().isNull());
    exif->click();
    // The second emission carries the mask after the box is ticked again, with the Exif bit gone.
    EXPECT_FALSE(attention.at(1).at(0).toInt() & Lost::Exif);
    EXPECT_TRUE(exif->icon().isNull());
    // Set before lossless is toggled, to show that 40 survives the time the control is disabled.
    quality->setValue(40);
    lossless->click();
    EXPECT_TRUE(webp->lossless);
    EXPECT_FALSE(quality->isEnabled());
    lossless->click();
    EXPECT_TRUE(quality->isEnabled());
    EXPECT_EQ(webp->quality, 40u);
    // Deleting the page also destroys its child widgets, so this comes after their last use.
    delete webp->page.data();
}

}  // namespace
