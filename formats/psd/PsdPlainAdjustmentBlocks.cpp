#include "formats/psd/detail/PsdPlainAdjustmentBlocks.h"

#include "document/metadata/MetaInfoTree.h"
#include "formats/psd/detail/PsdDescriptorReader.h"
#include "formats/psd/detail/PsdFileStruct.h"
#include "formats/psd/detail/PsdNodePresence.h"
#include "foundation/SettingsGroup.h"
#include "foundation/SettingsMap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

// The registry's adjustment types.
constexpr int BrightnessContrastType = 2;
constexpr int VibranceType = 3;
constexpr int ThresholdType = 7;
constexpr int PosterizeType = 8;
constexpr int ExposureType = 15;

quint16 u16(const QByteArray& b, int at)
{
    return quint16(quint8(b[at]) << 8 | quint8(b[at + 1]));
}

float f32(const QByteArray& b, int at)
{
    const quint32 v = quint32(u16(b, at)) << 16 | u16(b, at + 2);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

double held(double v, double lo, double hi, double otherwise)
{
    return std::isfinite(v) ? std::clamp(v, lo, hi) : otherwise;
}

const QByteArray* find(const std::map<quint32, QByteArray>& blocks, quint32 key, int least)
{
    const auto it = blocks.find(key);
    return it != blocks.end() && it->second.size() >= least ? &it->second : nullptr;
}

// A whole-number item of a descriptor block's object (the tree's one child, named by its class);
// stored as 32 bits, so negatives come back wrapped.
std::optional<qint32> descriptorLong(const ContainerNode& tree, const char* key)
{
    if (tree.childCount() != 1)
        return std::nullopt;
    const DataNode::ptr_t d = tree.GetChildAt(0)->FindDataNode(key);
    if (!NodePresent(d))
        return std::nullopt;
    return qint32(d->GetValueAt(0).toUInt());
}

void setPair(SettingsMap& map, const char* group, const char* first, double a, const char* second, double b)
{
    SettingsGroupRW g(&map, QLatin1String(group));
    g.setValue(QLatin1String(first), a);
    g.setValue(QLatin1String(second), b);
}

bool brightnessContrast(const std::map<quint32, QByteArray>& blocks, SettingsMap& map)
{
    std::optional<qint32> brightness, contrast;
    if (const QByteArray* b = find(blocks, PsdKey("CgEd"), 5)) {
        const ContainerNode::ptr_t tree =
            PsdDescriptorReader::ReadBlock(*b, PsdDescriptorReader::VersionBytes(PsdKey("CgEd")), "CgEd");
        brightness = descriptorLong(*tree, "Brgh");
        contrast = descriptorLong(*tree, "Cntr");
    }
    if (!brightness && !contrast) {
        if (const QByteArray* b = find(blocks, PsdKey("brit"), 4)) {
            brightness = qint16(u16(*b, 0));
            contrast = qint16(u16(*b, 2));
        }
    }
    if (!brightness && !contrast)
        return false;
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
    const std::optional<qint32> v = descriptorLong(*tree, "vibrance"), s = descriptorLong(*tree, "Strt");
    if (!v && !s)
        return false;
    setPair(map, "VibranceSaturation", "Vibrance", std::clamp(v.value_or(0), -100, 100), "Saturation",
            std::clamp(s.value_or(0), -100, 100));
    return true;
}

void exposure(const QByteArray& b, SettingsMap& map)
{
    SettingsGroupRW g(&map, QStringLiteral("Exposure"));
    g.setValue(QStringLiteral("exposition"), held(f32(b, 2), -20, 20, 0));
    g.setValue(QStringLiteral("offset"), held(f32(b, 6), -1, 1, 0));
    // The exponent 1 / gamma must stay finite.
    g.setValue(QStringLiteral("gamma"), held(f32(b, 10), 0.01, 10, 1));
}

}  // namespace

int WritePsdPlainAdjustment(const std::map<quint32, QByteArray>& blocks, SettingsMap& map)
{
    if (const QByteArray* b = find(blocks, PsdKey("post"), 2)) {
        SettingsGroupRW(&map, QStringLiteral("Posterize")).setValue(QStringLiteral("Levels"),
                                                                    std::clamp(int(u16(*b, 0)), 2, 255));
        return PosterizeType;
    }
    if (const QByteArray* b = find(blocks, PsdKey("thrs"), 2)) {
        const int level = std::clamp(int(u16(*b, 0)), 1, 255);
        SettingsGroupRW(&map, QStringLiteral("Threshold")).setValue(QStringLiteral("Threshold"),
                                                                    int(std::lround(level / 2.55)));
        return ThresholdType;
    }
    if (const QByteArray* b = find(blocks, PsdKey("expA"), 14)) {
        exposure(*b, map);
        return ExposureType;
    }
    if (brightnessContrast(blocks, map))
        return BrightnessContrastType;
    if (vibrance(blocks, map))
        return VibranceType;
    return -1;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
