// Blend options: the mode table and its functions, the opacity limits, settings written and read
// back (damaged values included), the typed scratch planes and the blend-mode combo box.

#include "document_test_support.h"

#include "document/compositing/LayerCombiner.h"
#include "document_ui/BlendModeList.h"
#include "foundation/SettingsGroup.h"
#include "foundation/SettingsMap.h"
#include "storage/ChannelId.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QSignalSpy>

#include <cmath>
#include <iterator>

using namespace DocTest;
using namespace Orvex::DataStorage;

namespace {

// One combiner is taken from its defaults through known and unknown modes to the opacity limits.
// The steps build on each other, so the copy made at the end carries mode -4, opacity 0 and fill
// opacity 0.25.
TEST(BlendOptions, ModesAndFunctions)
{
    LayerCombiner c;
    EXPECT_EQ(c.GetMode(), ModeNormal);
    EXPECT_EQ(c.GetOpacity(), 1.0f);
    EXPECT_EQ(c.GetFillOpacity(), 1.0f);
    EXPECT_EQ(c.GetFunction(), &CmbFn_Normal);
    EXPECT_TRUE(c.Equals(LayerCombiner()));

    EXPECT_EQ(BlendModeTable().size(), 30u);
    // Pass Through is spelled out as nullptr instead of being read from its own row, so a function
    // entered there by mistake would fail here.
    for (const BlendModeEntry& e : BlendModeTable())
        EXPECT_EQ(LayerCombiner::GetCombineFunction(e.id), e.id == ModePassThrough ? nullptr : e.function) << e.name;
    c.SetMode(ModePassThrough);
    EXPECT_EQ(c.GetFunction(), nullptr);
    // 61 and 62 are rows of the table whose function is Normal, while 99 and -4 have no row. The
    // id is kept as given in both cases and only the function falls back to Normal, so a caller
    // cannot tell an unknown mode from GetFunction alone.
    for (int id : {61, 62, 99, -4}) {
        c.SetMode(id);
        EXPECT_EQ(c.GetMode(), id);
        EXPECT_EQ(c.GetFunction(), &CmbFn_Normal);
    }
    EXPECT_EQ(BlendModeName(99), QString());
    EXPECT_EQ(BlendModeName(ModeColorBurn), "Color Burn");
    EXPECT_TRUE(BlendModeHint(ModeDivide).startsWith("<FONT COLOR=\"#18115A\"><b>Divide</b></FONT><br><br>"));
    // The hint contains two zero-width spaces between the words. They are part of the expected
    // text, so tidying the string in the table breaks this match.
    EXPECT_TRUE(BlendModeHint(ModeSubtract).contains(QStringLiteral("values \u200B\u200Bof")));

    // The setter clamps to 0..1: 1.5 becomes 1 and -0.2 becomes 0. Loading from settings does not
    // clamp, as the damaged values below show.
    c.SetOpacity(1.5f);
    EXPECT_EQ(c.GetOpacity(), 1.0f);
    c.SetOpacity(-0.2f);
    EXPECT_EQ(c.GetOpacity(), 0.0f);
    c.SetFillOpacity(0.25f);
    EXPECT_EQ(c.GetFillOpacity(), 0.25f);
    LayerCombiner n;
    // A NaN gets past the clamp and is stored. Equals compares the opacities as floats, so even
    // the same object then differs from itself.
    n.SetOpacity(std::nanf(""));
    EXPECT_FALSE(n.Equals(n)) << "a NaN never compares equal";

    const LayerCombiner::ptr_t copy(c.Clone());
    EXPECT_TRUE(copy->Equals(c));
    EXPECT_EQ(copy->GetFunction(), c.GetFunction());
    // A clone has the same settings but a tag of its own, so Equals must leave the tag out of the
    // comparison.
    EXPECT_NE(copy->tag(), c.tag());
}

// First a plain round trip, then a table of stored values that are absent, misspelt or unreadable,
// and last the saving of an id without a name.
TEST(BlendOptions, SettingsRoundTripAndDamagedValues)
{
    SettingsMap store;
    {
        LayerCombiner c;
        c.SetMode(ModeColorBurn);
        c.SetOpacity(0.5f);
        c.SetFillOpacity(0.75f);
        SettingsGroupRW g(&store, "Layer");
        c.SaveSettings(g);
    }
    // The mode is stored as text, the name without its blank, below the group's own path and the
    // combiner's subgroup. Changing this spelling would make stored settings load as Normal.
    EXPECT_EQ(store.value("Layer/Combiner/Mode").toString(), "ColorBurn");
    LayerCombiner back;
    back.LoadSettings(SettingsGroupRO(&store, "Layer"));
    EXPECT_EQ(back.GetMode(), ModeColorBurn);
    EXPECT_EQ(back.GetFunction(), &CmbFn_ColorBurn);
    EXPECT_FLOAT_EQ(back.GetOpacity(), 0.5f);
    EXPECT_FLOAT_EQ(back.GetFillOpacity(), 0.75f);

    // One set of stored values and what loading must make of them. An invalid QVariant means that
    // the key is not written at all, which is a different case from an empty string.
    struct Case
    {
        QVariant mode, opacity, fill;
        int wantMode;
        float wantOpacity, wantFill;
    };
    // Mode names match exactly, including case, and anything else gives Normal. Finite numbers are
    // taken even outside 0..1, so 2.0 stays 2.0. Text that is no number, nan, inf and a list all
    // give the default 1.0.
    const Case cases[] = {
        {QVariant(), QVariant(), QVariant(), ModeNormal, 1.0f, 1.0f},            // nothing stored
        {"Color Burn", 0.3, 0.4, ModeNormal, 0.3f, 0.4f},                         // written with its blank
        {"colorburn", 2.0, -1.0, ModeNormal, 2.0f, -1.0f},                        // taken as stored
        {"Hue", "garbage", "nan", ModeHue, 1.0f, 1.0f},                           // unreadable numbers
        {"LinearHeight", "inf", QVariant(QVariantList{1, 2}), ModeLinearHeight, 1.0f, 1.0f},
        {"", 0.5, 0.5, ModeNormal, 0.5f, 0.5f},                                   // an unknown id saved
    };
    for (const Case& k : cases) {
        SettingsMap s;
        if (k.mode.isValid())
            s.setValue("Combiner/Mode", k.mode);
        if (k.opacity.isValid())
            s.setValue("Combiner/OpacityCoeff", k.opacity);
        if (k.fill.isValid())
            s.setValue("Combiner/FillOpacity", k.fill);
        LayerCombiner c;
        // Starting from Multiply shows that a missing or unknown mode is reset to Normal; a load
        // that merely left the old mode alone would fail.
        c.SetMode(ModeMultiply);
        c.LoadSettings(SettingsGroupRO(&s, ""));
        EXPECT_EQ(c.GetMode(), k.wantMode) << k.mode.toString().toStdString();
        // The function has to follow the loaded mode. For LinearHeight that is Normal's function
        // although the mode itself is kept.
        EXPECT_EQ(c.GetFunction(), LayerCombiner::GetCombineFunction(k.wantMode));
        EXPECT_FLOAT_EQ(c.GetOpacity(), k.wantOpacity) << k.opacity.toString().toStdString();
        EXPECT_FLOAT_EQ(c.GetFillOpacity(), k.wantFill);
    }
    SettingsMap unknown;
    LayerCombiner odd;
    // An id without a name is saved as empty text. The last row of the table above loads such text
    // as Normal, so the number 99 does not survive a round trip.
    odd.SetMode(99);
    SettingsGroupRW g(&unknown, "");
    odd.SaveSettings(g);
    EXPECT_EQ(unknown.value("Combiner/Mode").toString(), "");
}

// Planes are cached under the caller's name plus a suffix for the channel type. The last argument
// decides whether a cached plane takes the requested size and channels exactly or only grows.
TEST(BlendOptions, TypedScratchPlanes)
{
    ScratchPlaneCache cache;
    const unsigned rgb = 0x1C, cmyk = 0x1E0;
    PixelPlane* p = LayerCombiner::GetTypedPlane(cache, "CmbFn_HSL", ChannelF32, ISize(100, 50), rgb, true);
    ASSERT_EQ(cache.count("CmbFn_HSL_Float"), 1u);
    EXPECT_EQ(p->size(), ISize(100, 50));
    EXPECT_EQ(p->channelMask(0x7FFFFFFE), rgb);
    EXPECT_EQ(p->channelType(2), ChannelF32);
    // With false the same plane comes back, enlarged on each axis where it is too small: 100x50
    // asked for 80x60 becomes 100x60.
    EXPECT_EQ(LayerCombiner::GetTypedPlane(cache, "CmbFn_HSL", ChannelF32, ISize(80, 60), rgb, false), p);
    EXPECT_EQ(p->size(), ISize(100, 60));
    // With true the plane is set to exactly 80x60 and to the new channel mask. The old pointer p
    // sees the change, so the cached object is altered in place and earlier holders are affected
    // too.
    LayerCombiner::GetTypedPlane(cache, "CmbFn_HSL", ChannelF32, ISize(80, 60), cmyk, true);
    EXPECT_EQ(p->size(), ISize(80, 60));
    EXPECT_EQ(p->channelMask(0x7FFFFFFE), cmyk);
    // The same name with two types gives two entries, so a 16-bit plane and an 8-bit one do not
    // replace each other.
    LayerCombiner::GetTypedPlane(cache, "X", ChannelU16, ISize(8, 8), 0x2, true);
    LayerCombiner::GetTypedPlane(cache, "X", ChannelU8, ISize(8, 8), 0x2, true);
    EXPECT_EQ(cache.count("X_16bit"), 1u);
    EXPECT_EQ(cache.count("X_8bit"), 1u);
}

// Mode id of an item, or 0 where the item has no data, as with a separator. 0 can stand for no
// mode because the ids in the table begin at 1.
int modeAt(const QComboBox& box, int i)
{
    const QVariant v = box.itemData(i, Qt::UserRole);
    return v.isValid() ? v.toInt() : 0;
}

// Counts the items Qt marks as separators, which it does through the accessible description role.
// Each comparison adds 0 or 1.
int separators(const QComboBox& box)
{
    int n = 0;
    for (int i = 0; i < box.count(); ++i)
        n += box.itemData(i, Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator");
    return n;
}

// The codes files store and the names users see, written out here rather than taken from the
// table, so that a row moved or renamed in the table shows.
TEST(BlendOptions, StoredCodesNamesAndFunctionsStay)
{
    const struct {
        int id;
        const char* name;
        CombineFunction function;
    } want[] = {
        {1, "Pass Through", nullptr},       {2, "Normal", CmbFn_Normal},
        {3, "Dissolve", CmbFn_Dissolve},     {10, "Darken", CmbFn_Darken},
        {11, "Multiply", CmbFn_Multiply},    {12, "Color Burn", CmbFn_ColorBurn},
        {13, "Linear Burn", CmbFn_LinearBurn}, {14, "Darker Color", CmbFn_DarkerColor},
        {20, "Lighten", CmbFn_Lighten},      {21, "Screen", CmbFn_Screen},
        {22, "Color Dodge", CmbFn_ColorDodge}, {23, "Linear Dodge", CmbFn_LinearDodge},
        {24, "Lighter Color", CmbFn_LighterColor}, {30, "Overlay", CmbFn_Overlay},
        {31, "Soft Light", CmbFn_SoftLight}, {32, "Hard Light", CmbFn_HardLight},
        {33, "Linear Light", CmbFn_LinearLight}, {34, "Vivid Light", CmbFn_VividLight},
        {35, "Pin Light", CmbFn_PinLight},   {36, "Hard Mix", CmbFn_HardMix},
        {40, "Difference", CmbFn_Difference}, {41, "Exclusion", CmbFn_Exclusion},
        {42, "Subtract", CmbFn_Subtract},    {43, "Divide", CmbFn_Divide},
        {51, "Hue", CmbFn_Hue},              {52, "Saturation", CmbFn_Saturation},
        {53, "Color", CmbFn_Color},          {54, "Luminosity", CmbFn_Luminosity},
        {61, "Linear Height", CmbFn_Normal}, {62, "Height", CmbFn_Normal},
    };
    // Equal sizes together with a successful lookup of each distinct id below mean that the table
    // has no additional rows. Row order is not checked here but through the combo box.
    ASSERT_EQ(BlendModeTable().size(), std::size(want));
    for (const auto& w : want) {
        const BlendModeEntry* e = FindBlendMode(w.id);
        ASSERT_NE(e, nullptr) << w.id;
        EXPECT_STREQ(e->name, w.name) << w.id;
        EXPECT_EQ(e->function, w.function) << w.name;
        // The hint key is the name without blanks, as the catalogue has it.
        EXPECT_EQ(QString::fromLatin1(e->hintKey), QString::fromLatin1(w.name).remove(QLatin1Char(' ')) + "_HINT");
        // Pass Through and the two height modes are hidden from the ordinary list, which leaves 27
        // of the 30 modes.
        EXPECT_EQ(w.id == 1 || w.id >= 61, e->box == BoxHidden) << w.name;
    }
    EXPECT_EQ(ModeLinearDodge, 23);
    EXPECT_EQ(ModeHeight, 62);
}

TEST(BlendOptions, ComboBoxIsFilledAndAdaptedInPlace)
{
    // Qt needs an application object before a widget can be created.
    ensureApp();
    QComboBox box;
    FillBlendModeList(&box, false, false, ModeNormal);
    // The 27 modes fall into six groups with a separator between neighbours, hence five separators
    // and 32 items.
    EXPECT_EQ(box.count() - separators(box), 27);
    EXPECT_EQ(separators(box), 5);
    EXPECT_EQ(modeAt(box, box.currentIndex()), ModeNormal);
    EXPECT_EQ(box.property("typeTag").toInt(), 1);
    EXPECT_EQ(box.maxVisibleItems(), box.count());
    std::vector<int> order;
    for (int i = 0; i < box.count(); ++i)
        if (modeAt(box, i))
            order.push_back(modeAt(box, i));
    // The order on show is not quite that of the ids: Vivid Light (34) comes before Linear Light
    // (33).
    const std::vector<int> want = {2,  3,  10, 11, 12, 13, 14, 20, 21, 22, 23, 24, 30, 31,
                                   32, 34, 33, 35, 36, 40, 41, 42, 43, 51, 52, 53, 54};
    EXPECT_EQ(order, want);
    EXPECT_FALSE(box.itemData(0, Qt::UserRole + 1).toString().isEmpty());

    // Filling again with the same flags must keep the items and only move the selection. The spy
    // would count further signals if the current item changed on the way.
    QSignalSpy changed(&box, qOverload<int>(&QComboBox::currentIndexChanged));
    const int count = box.count();
    FillBlendModeList(&box, false, false, ModeMultiply);
    EXPECT_EQ(box.count(), count);
    EXPECT_EQ(modeAt(box, box.currentIndex()), ModeMultiply);
    EXPECT_EQ(changed.count(), 1);

    FillBlendModeList(&box, true, ModeMultiply);
    EXPECT_EQ(modeAt(box, 0), ModePassThrough);
    EXPECT_EQ(box.property("typeTag").toInt(), 3);
    // Pass Through comes with a separator of its own, so the list grows by two, and both go again
    // when it is no longer offered.
    EXPECT_EQ(box.count(), count + 2);
    FillBlendModeList(&box, false, ModeMultiply);
    EXPECT_EQ(modeAt(box, 0), ModeNormal);
    EXPECT_EQ(box.count(), count);

    FillBlendModeList(&box, false, true, ModeMultiply);
    for (int i = 0; i < box.count(); ++i)
        EXPECT_NE(modeAt(box, i), ModeDissolve);
    // Dissolve shares its group with Normal, so removing it takes one item and no separator.
    // Offering it again must put it back directly below Normal.
    EXPECT_EQ(box.count(), count - 1);
    FillBlendModeList(&box, false, false, ModeMultiply);
    EXPECT_EQ(modeAt(box, 1), ModeDissolve);

    FillBlendModeList(&box, false, false, ModeLinearHeight);
    EXPECT_EQ(box.currentIndex(), 0) << "a mode that is not offered selects the first item";
}

} // namespace
