/*
 * Turns the tagged blocks of an adjustment layer into the settings of the matching adjustment and
 * returns which adjustment that was. WritePsdPlainAdjustment tries the block kinds in a fixed
 * order, and the first one that can be read wins, so at most one adjustment is written per call.
 * Some blocks have a fixed layout and are read at byte offsets, which the minimum length passed to
 * find must cover. The others are parsed into a descriptor tree whose items are looked up by key
 * and may be missing. Percentages and levels are clamped before they reach the map.
 */
#include "formats/psd/detail/PsdPlainAdjustmentBlocks.h"

#include "document/metadata/MetaInfoTree.h"
#include "formats/psd/detail/PsdAdjustmentTypes.h"
#include "formats/psd/detail/PsdBytes.h"
#include "formats/psd/detail/PsdDescriptorReader.h"
#include "formats/psd/detail/PsdFileStruct.h"
#include "formats/psd/detail/PsdNodePresence.h"
#include "foundation/SettingsArray.h"
#include "foundation/SettingsGroup.h"
#include "foundation/SettingsMap.h"

#include <QColor>

#include <algorithm>
#include <cmath>
#include <optional>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

using namespace PsdAdjustmentType;

// The finite test has to come first, because std::clamp would hand a NaN straight back. With
// limits -20 and 20 and a fallback of 0, 35 gives 20 and NaN gives 0.
double held(double v, double lo, double hi, double otherwise)
{
    return std::isfinite(v) ? std::clamp(v, lo, hi) : otherwise;
}

// Gives null both for a missing block and for one shorter than least, so callers can read up to
// least bytes without further checks. The pointer refers to the entry inside the map and lasts
// only as long as that entry.
const QByteArray* find(const std::map<quint32, QByteArray>& blocks, quint32 key, int least)
{
    const auto it = blocks.find(key);
    return it != blocks.end() && it->second.size() >= least ? &it->second : nullptr;
}

// A whole-number item of a descriptor block's object (the tree's one child, named by its class);
// stored as 32 bits, so negatives come back wrapped.
std::optional<qint32> descriptorLong(const ContainerNode& tree, const char* key)
{
    // Must precede GetChildAt(0); a tree without exactly one object counts as having no items.
    if (tree.childCount() != 1)
        return std::nullopt;
    const DataNode::ptr_t d = tree.GetChildAt(0)->FindDataNode(key);
    if (!NodePresent(d))
        return std::nullopt;
    // For example, -20 is stored as 4294967276 and the cast turns it back into -20.
    return qint32(d->GetValueAt(0).toUInt());
}

// Integer arguments are widened here, so both settings are handed over as doubles.
void setPair(SettingsMap& map, const char* group, const char* first, double a, const char* second, double b)
{
    SettingsGroupRW g(&map, QLatin1String(group));
    g.setValue(QLatin1String(first), a);
    g.setValue(QLatin1String(second), b);
}

bool brightnessContrast(const std::map<quint32, QByteArray>& blocks, SettingsMap& map)
{
    std::optional<qint32> brightness, contrast;
    // The descriptor block is asked first; its values take precedence over those of the plain
    // block.
    if (const QByteArray* b = find(blocks, PsdKey("CgEd"), 5)) {
        const ContainerNode::ptr_t tree =
            PsdDescriptorReader::ReadBlock(*b, PsdDescriptorReader::VersionBytes(PsdKey("CgEd")), "CgEd");
        brightness = descriptorLong(*tree, "Brgh");
        contrast = descriptorLong(*tree, "Cntr");
    }
    // The plain block is read only if the descriptor gave neither value. If it gave just one, the
    // other becomes 0 below rather than being mixed in from the plain block.
    if (!brightness && !contrast) {
        if (const QByteArray* b = find(blocks, PsdKey("brit"), 4)) {
            // Both words are signed: 0xFFEC reads as 65516 and becomes -20 through the cast.
            brightness = qint16(PsdU16At(*b, 0));
            contrast = qint16(PsdU16At(*b, 2));
        }
    }
    if (!brightness && !contrast)
        return false;
    // A descriptor with a brightness of 150 and no contrast is stored as 100 and 0.
    setPair(map, "BrightnessContrast", "Brightness", std::clamp(brightness.value_or(0), -100, 100), "Contrast",
            std::clamp(contrast.value_or(0), -100, 100));
    return true;
}

bool vibrance(const std::map<quint32, QByteArray>& blocks, SettingsMap& map)
{
    const QByteArray* b = find(blocks, PsdKey("vibA"), 5);
    if (!b)
        return false;
    const ContainerNode::ptr_t tree =
        PsdDescriptorReader::ReadBlock(*b, PsdDescriptorReader::VersionBytes(PsdKey("vibA")), "vibA");
    // Items at their defaults may be left out: an empty descriptor is a vibrance of 0.
    if (tree->childCount() != 1)
        return false;
    // Each item falls back on its own, so a block that holds only one of the two still sets both.
    const std::optional<qint32> v = descriptorLong(*tree, "vibrance"), s = descriptorLong(*tree, "Strt");
    setPair(map, "VibranceSaturation", "Vibrance", std::clamp(v.value_or(0), -100, 100), "Saturation",
            std::clamp(s.value_or(0), -100, 100));
    return true;
}

// The three floats lie at offsets 2, 6 and 10, so the caller must have checked for at least 14
// bytes.
void exposure(const QByteArray& b, SettingsMap& map)
{
    SettingsGroupRW g(&map, QStringLiteral("Exposure"));
    g.setValue(QStringLiteral("exposition"), held(PsdFloatAt(b, 2), -20, 20, 0));
    g.setValue(QStringLiteral("offset"), held(PsdFloatAt(b, 6), -1, 1, 0));
    // The exponent 1 / gamma must stay finite.
    g.setValue(QStringLiteral("gamma"), held(PsdFloatAt(b, 10), 0.01, 10, 1));
}

// Takes the object node itself, unlike descriptorLong, which takes the tree around it. A value
// that is not finite is treated as missing.
std::optional<double> descriptorDouble(const ContainerNode& node, const char* key)
{
    const DataNode::ptr_t d = node.FindDataNode(key);
    if (!NodePresent(d))
        return std::nullopt;
    const double v = d->GetValueAt(0).toDouble();
    return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

// The weights go by hue in the block (red, yellow, green, cyan, blue, magenta); ours are stored
// red, green, blue, cyan, magenta, yellow. The tint colour gives its hue and saturation.
bool blackAndWhite(const std::map<quint32, QByteArray>& blocks, SettingsMap& map)
{
    const QByteArray* b = find(blocks, PsdKey("blwh"), 5);
    if (!b)
        return false;
    const ContainerNode::ptr_t tree =
        PsdDescriptorReader::ReadBlock(*b, PsdDescriptorReader::VersionBytes(PsdKey("blwh")), "blwh");
    static const char* const keys[6] = {"Rd  ", "Grn ", "Bl  ", "Cyn ", "Mgnt", "Yllw"};
    // In percent and in the order of keys; used for weights that the descriptor leaves out.
    static const qint32 defaults[6] = {40, 40, 20, 60, 80, 60};
    if (tree->childCount() != 1)
        return false;
    std::optional<qint32> weights[6];
    for (int i = 0; i < 6; ++i)
        weights[i] = descriptorLong(*tree, keys[i]);
    SettingsGroupRW g(&map, QStringLiteral("BlackAndWhite"));
    SettingsArrayRW mixer(g, QStringLiteral("MixerParams"), -1);
    for (int i = 0; i < 6; ++i) {
        mixer.setIndex(i);
        // Percent becomes a factor after clamping: a missing red gives 40 and so 0.4, and a stored
        // 350 gives 3.0.
        mixer.setValue(QStringLiteral("V"), std::clamp(weights[i].value_or(defaults[i]), -200, 300) / 100.0);
    }
    const ContainerNode& object = *tree->GetChildAt(0);
    const DataNode::ptr_t useTint = object.FindDataNode("useTint");
    // An object item holds its object under the object's class.
    const ContainerNode::ptr_t item = object.FindChild("tintColor");
    // The tests run from left to right, so item is dereferenced only once it is known to be
    // present. If one fails, Hue and Saturation are not written, while the mixer weights stay.
    if (NodePresent(useTint) && useTint->GetValueAt(0).toBool() && NodePresent(item) && item->childCount() == 1) {
        const ContainerNode& colour = *item->GetChildAt(0);
        const auto r = descriptorDouble(colour, "Rd  "), gr = descriptorDouble(colour, "Grn "),
                   bl = descriptorDouble(colour, "Bl  ");
        // Components run from 0 to 255 in the block; 127.5 becomes 0.5 and a missing one becomes
        // 0.
        const auto unit = [](std::optional<double> v) { return std::clamp(v.value_or(0) / 255.0, 0.0, 1.0); };
        const QColor tint = QColor::fromRgbF(unit(r), unit(gr), unit(bl));
        // QColor reports a hue of -1 for greys, which is stored as 0.
        g.setValue(QStringLiteral("Hue"), std::max(0.0, tint.hslHueF()));
        g.setValue(QStringLiteral("Saturation"), tint.hslSaturationF());
    }
    return true;
}

void colorBalance(const QByteArray& b, SettingsMap& map)
{
    // The order follows the block: word i, at offset 2 * i, belongs to keys[i]. Nine words make up
    // the 18 bytes the caller asks for.
    static const char* const keys[9] = {
        "Shadows_Cyan_Red",    "Shadows_Magenta_Green",    "Shadows_Yellow_Blue",
        "Midtones_Cyan_Red",   "Midtones_Magenta_Green",   "Midtones_Yellow_Blue",
        "Highlights_Cyan_Red", "Highlights_Magenta_Green", "Highlights_Yellow_Blue"};
    SettingsGroupRW g(&map, QStringLiteral("ColorBalance"));
    for (int i = 0; i < 9; ++i)
        g.setValue(QLatin1String(keys[i]), std::clamp(int(qint16(PsdU16At(b, 2 * i))), -100, 100));
    // This byte lies past the required 18, so its presence is tested here; a shorter block gives
    // false.
    g.setValue(QStringLiteral("Preserve_Luminocity"), b.size() > 18 && b[18] != 0);
}

// Record 0 of the block is unused; records 1..9 are reds .. blacks.
void selectiveColor(const QByteArray& b, SettingsMap& map)
{
    static const char* const ranges[9] = {"Reds",     "Yellows", "Greens",   "Cyans", "Blues",
                                          "Magentas", "Whites",  "Neutrals", "Blacks"};
    static const char* const inks[4] = {"Cyan", "Magenta", "Yellow", "Black"};
    SettingsGroupRW g(&map, QStringLiteral("SelectiveColor"));
    // A zero in the word at offset 2 stores true, any other value false.
    g.setValue(QStringLiteral("Realtive"), PsdU16At(b, 2) == 0);
    for (int r = 0; r < 9; ++r) {
        SettingsGroupRW range(g, QLatin1String(ranges[r]));
        for (int k = 0; k < 4; ++k) {
            // Four bytes precede the records and each record takes eight, so Reds start at 4 + 8 =
            // 12. The last word read is at 4 + 72 + 6 = 82, which is why the caller requires 84
            // bytes.
            const int percent = qint16(PsdU16At(b, 4 + 8 * (r + 1) + 2 * k));
            range.setValue(QLatin1String(inks[k]), std::clamp(percent, -100, 100) / 100.0);
        }
    }
}

}  // namespace

int WritePsdPlainAdjustment(const std::map<quint32, QByteArray>& blocks, SettingsMap& map)
{
    if (const QByteArray* b = find(blocks, PsdKey("post"), 2)) {
        SettingsGroupRW(&map, QStringLiteral("Posterize")).setValue(QStringLiteral("Levels"),
                                                                    std::clamp(int(PsdU16At(*b, 0)), 2, 255));
        return Posterize;
    }
    if (const QByteArray* b = find(blocks, PsdKey("thrs"), 2)) {
        // The level becomes a percentage: 128 / 2.55 is about 50.2 and is stored as 50, 1 is
        // stored as 0 and 255 as 100.
        const int level = std::clamp(int(PsdU16At(*b, 0)), 1, 255);
        SettingsGroupRW(&map, QStringLiteral("Threshold")).setValue(QStringLiteral("Threshold"),
                                                                    int(std::lround(level / 2.55)));
        return Threshold;
    }
    if (const QByteArray* b = find(blocks, PsdKey("expA"), 14)) {
        exposure(*b, map);
        return Exposure;
    }
    if (brightnessContrast(blocks, map))
        return BrightnessContrast;
    if (vibrance(blocks, map))
        return Vibrance;
    if (blackAndWhite(blocks, map))
        return BlackAndWhite;
    if (const QByteArray* b = find(blocks, PsdKey("blnc"), 18)) {
        colorBalance(*b, map);
        return ColorBalance;
    }
    if (const QByteArray* b = find(blocks, PsdKey("selc"), 84)) {
        selectiveColor(*b, map);
        return SelectiveColor;
    }
    // Nothing has been written to the map when this is reached, since the helpers return false
    // before they touch it.
    return -1;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
