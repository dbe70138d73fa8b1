// The retouching filter's settings: defaults of an empty store, the stored forms of the algorithm,
// clamping of the stroke opacity, engine values kept as stored, the round trip of every entry's
// option values, and what a save removes.

#include "filter_test_support.h"

#include "foundation/SettingsGroup.h"
#include "foundation/SettingsMap.h"
#include "gui/widgets/OrvexParam.h"
#include "gui/widgets/PowerParam.h"
#include "restore/engines/core_ai/PentimoreCore_ai.h"
#include "restore/engines/core_v3/PentimoreCore_v3.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <limits>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QSpinBox>

using namespace FilterTest;

namespace {

class RetouchSettings : public ::testing::Test
{
protected:
    void SetUp() override { ensureApp(); }
    void load(Pentimore& f) { f.LoadSettings(SettingsGroupRO(&store, QString()), false); }
    void save(Pentimore& f)
    {
        SettingsGroupRW g(&store, QString());
        f.SaveSettings(g, false);
    }
    SettingsMap store;
};

} // namespace

TEST_F(RetouchSettings, EmptyStoreGivesTheDefaults)
{
    Pentimore::ptr_t f(new Pentimore);
    load(*f);
    EXPECT_EQ(f->algorithm(), AlgorithmGeneralProcessing);
    ASSERT_TRUE(f->currentToolEntry());
    EXPECT_EQ(f->currentToolEntry()->id, 1);
    EXPECT_EQ(f->taskKind(), eTaskStrokePen);
    EXPECT_EQ(f->strokeValue(), kStrokeSelection);
    EXPECT_DOUBLE_EQ(f->GetOption(4).toDouble(), 0.6);
    EXPECT_EQ(f->GetOption(3).toBool(), true);
    EXPECT_EQ(f->engineContext().params.sRegion, 100);
    EXPECT_TRUE(f->engineContext().coarsening);
    EXPECT_FALSE(f->GetOption(2).isValid());
}

TEST_F(RetouchSettings, StoredAlgorithmForms)
{
    struct Case
    {
        QVariant stored;
        int algorithm;
    } cases[] = {{true, AlgorithmSmallDetails}, {false, AlgorithmGeneralProcessing}, {0, AlgorithmContentAware},
                 {2, AlgorithmSmallDetails}};
    for (const Case& c : cases) {
        store.clear();
        store.setValue(QStringLiteral("UseOldAlg"), c.stored);
        Pentimore::ptr_t f(new Pentimore);
        load(*f);
        EXPECT_EQ(f->algorithm(), c.algorithm) << c.stored.toString().toStdString();
        EXPECT_EQ(f->form().grpNewStyle->isVisibleTo(f->CreatePanel()), c.algorithm == AlgorithmGeneralProcessing);
        EXPECT_EQ(f->toolEntryById(2)->action->isEnabled(), c.algorithm == AlgorithmGeneralProcessing);
    }
}

TEST_F(RetouchSettings, StrokeOpacityIsClampedOnReadingOnly)
{
    for (double stored : {1.5, 0.1, 0.45}) {
        store.clear();
        store.setValue(QStringLiteral("Tools/PenAlpha"), stored);
        Pentimore::ptr_t f(new Pentimore);
        load(*f);
        EXPECT_DOUBLE_EQ(f->GetOption(4).toDouble(), std::clamp(stored, 0.2, 1.0));
    }
    Pentimore::ptr_t f(new Pentimore);
    EXPECT_TRUE(f->SetOption(4, 0.1));
    EXPECT_DOUBLE_EQ(f->GetOption(4).toDouble(), 0.1);
    EXPECT_FALSE(f->SetOption(3, 1)); // needs a boolean
    EXPECT_TRUE(f->GetOption(3).toBool());
    EXPECT_FALSE(f->SetOption(7, true));
}

TEST_F(RetouchSettings, EngineValuesAreKeptAsStored)
{
    store.setValue(QStringLiteral("Filter/SRegion"), 500);
    store.setValue(QStringLiteral("Filter_v3/Search"), 33);
    Pentimore::ptr_t f(new Pentimore);
    load(*f);
    EXPECT_EQ(f->engineContext().params.sRegion, 500);
    EXPECT_EQ(f->form().ns_SRegion->value(), 250); // the widget shows its range
    EXPECT_EQ(PentimoreCoreV3Params::current().search, 33);
    PentimoreCoreV3Params::setCurrent(PentimoreCoreV3Params());
}

// Numbers stored as doubles that are no ints (a document's filter settings carry any): NaN and
// the infinities give the defaults, giants the int's ends (kept as stored, as smaller ones are);
// a stroke opacity that is no finite number keeps the default. toInt's conversion was undefined.
TEST_F(RetouchSettings, StoredNumbersThatAreNoIntsGiveTheDefaultsOrTheIntsEnds)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Field
    {
        const char* key;
        std::function<double(Pentimore&)> get;
        double fallback, high, low; // for NaN or an infinity, +1e300, -1e300
    };
    const Field fields[] = {
        {"UseOldAlg", [](Pentimore& f) { return f.algorithm(); }, AlgorithmGeneralProcessing, INT_MAX, INT_MIN},
        {"Filter/SRegion", [](Pentimore& f) { return f.engineContext().params.sRegion; }, 100, INT_MAX, INT_MIN},
        {"Filter/PatchSize", [](Pentimore& f) { return f.engineContext().params.patchSize; }, 3, INT_MAX,
         INT_MIN},
        {"Filter_v3/Variance", [](Pentimore&) { return PentimoreCoreV3Params::current().variance; }, 7, INT_MAX,
         INT_MIN},
        {"Filter_ai/TypeScale", [](Pentimore&) { return PentimoreCoreAiParams::current().typeScale; }, -1,
         INT_MAX, INT_MIN},
        {"Tools/PenAlpha", [](Pentimore& f) { return f.GetOption(4).toDouble(); }, 0.6, 1.0, 0.2},
    };
    for (const Field& f : fields)
        for (const auto& [stored, want] : {std::pair<double, double>{nan, f.fallback}, {inf, f.fallback},
                                          {-inf, f.fallback}, {1e300, f.high}, {-1e300, f.low}}) {
            SCOPED_TRACE(std::string(f.key) + " = " + QString::number(stored).toStdString());
            store.clear();
            store.setValue(QLatin1String(f.key), stored);
            Pentimore::ptr_t p(new Pentimore);
            load(*p);
            EXPECT_EQ(f.get(*p), want);
            PentimoreCoreV3Params::setCurrent(PentimoreCoreV3Params());
            PentimoreCoreAiParams::setCurrent(PentimoreCoreAiParams());
        }
    Pentimore::ptr_t p(new Pentimore);
    EXPECT_FALSE(p->SetOption(4, nan));
    EXPECT_DOUBLE_EQ(p->GetOption(4).toDouble(), 0.6);
}

TEST_F(RetouchSettings, EntriesRoundTripAndSavingDropsForeignKeys)
{
    store.setValue(QStringLiteral("Filter/Foreign"), 1);
    store.setValue(QStringLiteral("Filter_ai/Foreign"), 1);
    store.setValue(QStringLiteral("Tools/Foreign/x"), 1);
    {
        Pentimore::ptr_t f(new Pentimore);
        load(*f);
        ToolEntry* spot = f->toolEntryById(9);
        spot->action->setChecked(true);
        f->OnToolPaletteTriggered(spot->action);
        f->form().toolsSpotSize->setValue(44);
        emit f->form().toolsSpotSize->valueChanged(44);
        save(*f);
    }
    EXPECT_FALSE(store.contains(QStringLiteral("Filter/Foreign")));
    EXPECT_TRUE(store.contains(QStringLiteral("Filter_ai/Foreign")));
    EXPECT_FALSE(store.contains(QStringLiteral("Tools/Foreign/x")));
    EXPECT_EQ(store.value(QStringLiteral("Tools/Spot Remover/toolsSpotSize")).toInt(), 44);
    EXPECT_TRUE(store.value(QStringLiteral("Tools/Spot Remover/isCurrent")).toBool());
    EXPECT_FALSE(store.contains(QStringLiteral("Tools/Selection Brush/isCurrent")));
    EXPECT_EQ(store.value(QStringLiteral("Tools/Selection Brush/toolsPenSize")).toInt(), 50);

    Pentimore::ptr_t g(new Pentimore);
    load(*g);
    ASSERT_EQ(g->currentToolEntry()->id, 9);
    EXPECT_EQ(g->taskKind(), eTaskSpot);
    EXPECT_EQ(g->form().toolsSpotSize->value(), 44);
    EXPECT_EQ(g->patchTool.size, 44);
}

TEST_F(RetouchSettings, ContentAwareWhileExclusionToolIsCurrentFallsBack)
{
    Pentimore::ptr_t f(new Pentimore);
    load(*f);
    ToolEntry* exclusion = f->toolEntryById(2);
    exclusion->action->setChecked(true);
    f->OnToolPaletteTriggered(exclusion->action);
    EXPECT_EQ(f->strokeValue(), kStrokeExclusion);
    f->form().comboStyleMode->setCurrentIndex(AlgorithmContentAware);
    EXPECT_EQ(f->algorithm(), AlgorithmContentAware);
    EXPECT_EQ(f->currentToolEntry()->id, 1);
    EXPECT_FALSE(exclusion->action->isEnabled());
    f->form().comboStyleMode->setCurrentIndex(AlgorithmGeneralProcessing);
    EXPECT_TRUE(exclusion->action->isEnabled());
}

TEST_F(RetouchSettings, ExpressModeHidesEntriesAndFallsBack)
{
    Pentimore::ptr_t f(new Pentimore);
    load(*f);
    ToolEntry* line = f->toolEntryById(6);
    line->action->setChecked(true);
    f->OnToolPaletteTriggered(line->action);
    ASSERT_TRUE(f->SetOption(1, true));
    EXPECT_FALSE(line->action->isVisible());
    EXPECT_TRUE(f->toolEntryById(1)->action->isVisible());
    EXPECT_EQ(f->currentToolEntry()->id, 1);
    EXPECT_FALSE(f->SetOption(1, 1));
}

// The Crop entry hands over to the crop editor; with no strokes at all it asks nothing.
TEST_F(RetouchSettings, CropEntryWithoutStrokesAsksNothing)
{
    Bench b(makePhoto(64, 48));
    int clicked = 0;
    QObject::connect(b.filter.get(), &Pentimore::CropToolClicked, [&] { ++clicked; });
    b.filter->cropAction()->setChecked(true);
    b.filter->OnToolPaletteTriggered(b.filter->cropAction());
    EXPECT_EQ(clicked, 1);
    // Connecting again while Crop is checked goes back to the Selection Brush.
    b.ws->SetFilter(nullptr);
    b.ws->SetFilter(WorkSpaceFilter::ptr_t(b.filter.get()));
    EXPECT_EQ(b.filter->currentToolEntry()->id, 1);
    EXPECT_FALSE(b.filter->cropAction()->isChecked());
}

// The brush-shape options carry their "Brushes" texts after set-up and after a language change;
// parameter captions stop before the last comma.
TEST_F(RetouchSettings, BrushShapeOptionsTakeTheirBrushTexts)
{
    Pentimore::ptr_t f(new Pentimore);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        Ui::PentimoreUIClass& form = f->form();
        EXPECT_EQ(form.toolsAspect->text(), QStringLiteral("Aspect"));
        EXPECT_EQ(form.toolsAspect->toolTip(), QStringLiteral("All_HINT_Aspect"));
        EXPECT_EQ(form.toolsRotate->text(), QStringLiteral("Angle"));
        EXPECT_EQ(form.toolsRotate->toolTip(), QStringLiteral("All_HINT_Angle"));
        for (QCheckBox* box : {form.toolsEllipse, form.toolsSpotEllipse}) {
            EXPECT_EQ(box->text(), QStringLiteral("Is Ellipse"));
            EXPECT_EQ(box->toolTip(), QStringLiteral("All_HINT_Ellipse"));
        }
        f->Retranslate();
    }
}

// The History Brush's strength and the stamps' opacity and scaling name their controls: the
// caption (which the tool-options pop-up copies) reads the tool's word, cut before the comma,
// and the spin box shows the number without the word. Going from the Clone Stamp to the History
// Brush renames the same control, and a language change keeps the names.
TEST_F(RetouchSettings, StrengthOpacityAndScalingNameTheirControls)
{
    Bench b(makePhoto(64, 48));
    Ui::PentimoreUIClass& form = b.filter->form();
    const struct
    {
        int id;
        const char* opacity; // caption of "toolsOpacity", null: not this tool's to name
        const char* scaling; // caption of "toolsPenScale"
    } tools[] = {{11, "Opacity", "Scaling"}, {10, "Strength", nullptr}, {12, nullptr, "Scaling"}};
    for (const auto& t : tools) {
        SCOPED_TRACE(t.id);
        ToolEntry* e = b.filter->toolEntryById(t.id);
        ASSERT_TRUE(e);
        e->action->setChecked(true);
        b.filter->OnToolPaletteTriggered(e->action);
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass == 0 ? "chosen" : "after a language change");
            const std::pair<GUI::OrvexParam*, const char*> named[] = {{form.toolsOpacity, t.opacity},
                                                                 {form.toolsPenScale, t.scaling}};
            for (const auto& [param, caption] : named) {
                if (!caption)
                    continue;
                EXPECT_EQ(param->text(), QLatin1String(caption)) << param->objectName().toStdString();
                EXPECT_FALSE(param->spinBox()->suffix().contains(QLatin1String(caption)))
                    << param->spinBox()->suffix().toStdString();
            }
            b.filter->Retranslate();
        }
    }
}

// The plug-in build's filter has no crop tool: its palette holds one action fewer, none of them
// leads to cropping, and a triggered tool never asks for the crop editor.
TEST_F(RetouchSettings, WithoutTheCropToolThePaletteHoldsOnlyTheToolTable)
{
    Pentimore::ptr_t standalone(new Pentimore());
    Pentimore::ptr_t plugin(new Pentimore(false));
    const QList<QAction*> all = standalone->GetToolPalette()->actions();
    const QList<QAction*> some = plugin->GetToolPalette()->actions();
    EXPECT_EQ(some.size(), all.size() - 1);
    EXPECT_EQ(plugin->cropAction(), nullptr);
    EXPECT_TRUE(all.contains(standalone->cropAction()));
    int clicked = 0;
    QObject::connect(plugin.get(), &Pentimore::CropToolClicked, [&] { ++clicked; });
    for (QAction* a : some) {
        EXPECT_NE(a->toolTip(), QStringLiteral("Crop Tool"));
        if (a->isCheckable() && a->isEnabled()) {
            a->setChecked(true);
            plugin->OnToolPaletteTriggered(a);
        }
    }
    EXPECT_EQ(clicked, 0);
}

// A stored tool value outside its control's range: the control shows its nearest end, and the
// tool and the jobs take that same value, not the stored one (the outline would promise a size
// the job does not use).
TEST_F(RetouchSettings, StoredToolValuesOutsideTheRangeTakeTheControlsEnd)
{
    struct Case
    {
        int entry;
        const char* key;
        int stored, shown;
        std::function<double(Pentimore&)> used;
        double want;
    } cases[] = {
        {9, "Tools/Spot Remover/toolsSpotSize", 500, 100, [](Pentimore& f) { return f.patchTool.size; }, 100},
        {9, "Tools/Spot Remover/toolsSpotSize", 2, 7, [](Pentimore& f) { return f.patchTool.size; }, 7},
        {8, "Tools/Patch Tool/toolsPatchSize", 1000, 300, [](Pentimore& f) { return f.patchTool.size; }, 601},
        {11, "Tools/Clone Stamp Tool/toolsPenScale", 1000, 200, [](Pentimore& f) { return f.cloneScale; }, 2.0},
        {11, "Tools/Clone Stamp Tool/toolsOpacity", 0, 1, [](Pentimore& f) { return f.strength; }, 0.01},
        {10, "Tools/History Brush/toolsHardness", 500, 100, [](Pentimore& f) { return f.penHardness; }, 1.0},
        {1, "Tools/Selection Brush/toolsPenSize", 0, 1, [](Pentimore& f) { return f.penSize; }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + std::to_string(c.stored));
        store.clear();
        const QString key = QLatin1String(c.key);
        store.setValue(key.left(key.lastIndexOf(QLatin1Char('/'))) + QStringLiteral("/isCurrent"), true);
        store.setValue(key, c.stored);
        Pentimore::ptr_t f(new Pentimore);
        load(*f);
        ASSERT_EQ(f->currentToolEntry()->id, c.entry);
        const ToolOption* o = f->currentToolEntry()->option(key.mid(key.lastIndexOf(QLatin1Char('/')) + 1));
        ASSERT_TRUE(o);
        EXPECT_EQ(readWidgetValue(o->widget).toInt(), c.shown);
        EXPECT_EQ(o->currentValue.toInt(), c.shown);
        EXPECT_NEAR(c.used(*f), c.want, 1e-6);
        save(*f);
        EXPECT_EQ(store.value(key).toInt(), c.shown);
    }
}

// A stored erase mode that names no item of its list: the list shows the entry's default item and
// the eraser acts as that item says, not as an empty list with an erase of every mark.
TEST_F(RetouchSettings, StoredEraseModeNamingNoItemTakesTheDefault)
{
    const QString key = QStringLiteral("Tools/Eraser/comboEraseMode");
    for (const QVariant& stored : {QVariant(7), QVariant(-1), QVariant(3), QVariant(QStringLiteral("x"))}) {
        SCOPED_TRACE(stored.toString().toStdString());
        store.clear();
        store.setValue(QStringLiteral("UseOldAlg"), false);
        store.setValue(QStringLiteral("Tools/Eraser/isCurrent"), true);
        store.setValue(key, stored);
        Pentimore::ptr_t f(new Pentimore);
        f->CreatePanel();
        load(*f);
        ASSERT_EQ(f->currentToolEntry()->id, 3);
        EXPECT_EQ(f->form().comboEraseMode->currentIndex(), 0);
        EXPECT_FALSE(f->protectRed);
        EXPECT_FALSE(f->protectBlue);
        save(*f);
        EXPECT_EQ(store.value(key).toInt(), 0);
    }
    // A stored item that exists is kept.
    store.clear();
    store.setValue(QStringLiteral("UseOldAlg"), false);
    store.setValue(QStringLiteral("Tools/Eraser/isCurrent"), true);
    store.setValue(key, 2);
    Pentimore::ptr_t f(new Pentimore);
    f->CreatePanel();
    load(*f);
    EXPECT_EQ(f->form().comboEraseMode->currentIndex(), 2);
    EXPECT_TRUE(f->protectRed);
}

// A tool value stored as a double that is no int (a document's filter settings carry any): no
// finite number gives the entry's default, a giant the control's end, as the control shows it.
TEST_F(RetouchSettings, StoredToolValuesThatAreNoIntsGiveTheDefaultOrTheControlsEnd)
{
    struct Case
    {
        const char* key;
        double stored;
        int shown; // by the control, and saved again
    };
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"Tools/Selection Brush/toolsPenSize", nan, 50},   {"Tools/Selection Brush/toolsPenSize", inf, 50},
        {"Tools/Selection Brush/toolsPenSize", 1e300, 1000}, {"Tools/Selection Brush/toolsPenSize", -1e300, 1},
        {"Tools/Spot Remover/toolsSpotSize", -inf, 30},     {"Tools/Spot Remover/toolsSpotSize", 1e300, 100},
        {"Tools/Magic Wand/toolsWandRange", nan, 10},      {"Tools/Magic Wand/toolsWandRange", 1e300, 100},
        {"Tools/Eraser/comboEraseMode", 1e300, 0},         {"Tools/Eraser/comboEraseMode", nan, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + QString::number(c.stored).toStdString());
        store.clear();
        const QString key = QLatin1String(c.key);
        store.setValue(key.left(key.lastIndexOf(QLatin1Char('/'))) + QStringLiteral("/isCurrent"), true);
        store.setValue(key, c.stored);
        Pentimore::ptr_t f(new Pentimore);
        f->CreatePanel();
        load(*f);
        const ToolOption* o = f->currentToolEntry()->option(key.mid(key.lastIndexOf(QLatin1Char('/')) + 1));
        ASSERT_TRUE(o);
        EXPECT_EQ(readWidgetValue(o->widget).toInt(), c.shown);
        save(*f);
        EXPECT_EQ(store.value(key).toInt(), c.shown);
    }
}

// Engine values stored beyond the panel's ranges show clamped; a Local Run click takes what the
// panel shows, not the stored values (a sample size of 99 would search far wider than shown).
TEST_F(RetouchSettings, LocalRunTakesTheEngineValuesThePanelShows)
{
    store.setValue(QStringLiteral("UseOldAlg"), false);
    store.setValue(QStringLiteral("Filter/SRegion"), 5000);
    store.setValue(QStringLiteral("Filter/PatchSize"), 99);
    store.setValue(QStringLiteral("Tools/Local Run/isCurrent"), true);
    Bench b(makePhoto(64, 48));
    load(*b.filter);
    ASSERT_EQ(b.filter->currentToolEntry()->id, 7);
    ASSERT_EQ(b.filter->engineContext().params.sRegion, 5000);
    DataStorage::DataChannel marks(ISize(64, 48), DataStorage::ChannelU8);
    const uint8_t one = kStrokeSelection;
    marks.fillRect(IRect(20, 20, 26, 26), &one);
    ASSERT_TRUE(b.filter->setStrokeMap(marks));
    ASSERT_TRUE(waitIdle(*b.filter));
    b.filter->my_PointSelected(QPoint(22, 22), true);
    ASSERT_TRUE(waitIdle(*b.filter));
    EXPECT_EQ(b.filter->engineContext().params.sRegion, b.filter->form().ns_SRegion->value());
    EXPECT_EQ(b.filter->engineContext().params.patchSize, b.filter->form().ns_PatchSize->value());
    EXPECT_LT(b.filter->engineContext().params.patchSize, 99);
}
