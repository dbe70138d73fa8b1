// Every adjustment panel, once started, carries the object name of its form, which is also the
// translation context of its captions.

#include "panel_test_support.h"

#include "filters/adjustments/panels/Adj_BlackAndWhiteUI.h"
#include "filters/adjustments/panels/Adj_BrightnessContrastUI.h"
#include "filters/adjustments/panels/Adj_ColorBalanceUI.h"
#include "filters/adjustments/panels/Adj_CurvesUI.h"
#include "filters/adjustments/panels/Adj_ExposureUI.h"
#include "filters/adjustments/panels/Adj_HueSaturationUI.h"
#include "filters/adjustments/panels/Adj_LUT3D_UI.h"
#include "filters/adjustments/panels/Adj_LevelsUI.h"
#include "filters/adjustments/panels/Adj_PhotoFilterUI.h"
#include "filters/adjustments/panels/Adj_ThresholdUI.h"
#include "filters/adjustments/panels/GradientMapNoiseUI.h"
#include "filters/adjustments/panels/GradientMapSolidUI.h"
#include "filters/adjustments/panels/SelectiveColorUI.h"

#include <gtest/gtest.h>

using namespace PanelTest;

namespace {

// Opens one panel on an 8-bit layer, reads its name and cancels it. Having no arguments, each
// instance has the same plain function type, which lets panels of unrelated classes share one
// table.
template <class Panel, class AdjustmentT>
QString formName()
{
    Opened<Panel, AdjustmentT> o(0x1Cu, DataStorage::ChannelU8);
    // The name is kept as a value, so it outlives the panel, which is gone when the function
    // returns.
    const QString name = o.panel->objectName();
    o.panel->accept(false);
    return name;
}

} // namespace

// Runs through the table, opening one panel at a time.
TEST(PanelForms, EachPanelCarriesItsFormName)
{
    // The table holds functions, so building it opens no panel. The names follow no single
    // pattern: some are the class name with Class added, while PhotoFilterUI has PhotoFilter. They
    // must be copied from the form and not derived from the class. A changed name would leave the
    // captions untranslated, since Qt looks up translations by context.
    const struct
    {
        QString (*open)();
        const char* form;
    } cases[] = {
        {&formName<Adj_BrightnessContrastUI, Adjustment_BrightnessContrast>, "Adj_BrightnessContrastUIClass"},
        {&formName<Adj_VibranceSaturationUI, Adjustment_VibranceSaturation>, "Adj_VibranceSaturationUIClass"},
        {&formName<Adj_HueSaturationUI, Adjustment_HueSaturation>, "Adj_HueSaturationUIClass"},
        {&formName<Adj_BlackAndWhiteUI, Adjustment_BlackAndWhite>, "Adj_BlackAndWhiteUIClass"},
        {&formName<Adj_LevelsUI, Adjustment_Levels>, "Adj_LevelsUIClass"},
        {&formName<Adj_CurvesUI, Adjustment_Curves>, "Adj_CurvesUIClass"},
        {&formName<Adj_ThresholdUI, Adjustment_Threshold>, "Adj_ThresholdUIClass"},
        {&formName<Adj_PosterizeUI, Adjustment_Posterize>, "Adj_PosterizeUIClass"},
        {&formName<PhotoFilterUI, Adjustment_PhotoFilter>, "PhotoFilter"},
        {&formName<ColorBalanceUI, Adjustment_ColorBalance>, "ColorBalance"},
        {&formName<GradientMapNoiseUI, Adjustment_GradientMapNoise>, "GradientMapNoise"},
        {&formName<GradientMapSolidUI, Adjustment_GradientMapSolid>, "GradientMapSolid"},
        {&formName<SelectiveColorUI, Adjustment_SelectiveColor>, "SelectiveColorUIClass"},
        {&formName<Adj_LUT3D_UI, Adjustment_LUT3D>, "Adj_LUT3D_UIClass"},
        {&formName<ExposureUI, Adjustment_Exposure>, "Adj_ExposureUIClass"},
    };
    // Each panel is closed before the next one opens. An EXPECT lets the loop go on, and a failure
    // prints both names, which shows the panel concerned.
    for (const auto& c : cases)
        EXPECT_EQ(c.open(), QLatin1String(c.form));
}
