#include "formats/psd/detail/PsdAdjustmentReader.h"

#include "formats/native/OrvexPayloads.h"
#include "formats/psd/detail/PsdAdjustmentBlocks.h"
#include "formats/psd/detail/PsdAdjustmentTypes.h"
#include "formats/psd/detail/PsdBytes.h"
#include "formats/psd/detail/PsdFileStruct.h"
#include "formats/psd/detail/PsdPlainAdjustmentBlocks.h"
#include "formats/psd/detail/PsdToneBlocks.h"
#include "foundation/SettingsArray.h"
#include "foundation/SettingsGroup.h"
#include "foundation/SettingsMap.h"

#include <array>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

constexpr double Radian = 0.017453292;
constexpr int Hue2Bytes = 100;

qint16 s16(const QByteArray& b, int at)
{
    return qint16(PsdU16At(b, at));
}

Adjustment::ptr_t make(int type, SettingsMap& map)
{
    const OrvexAdjustmentPayload* payload = FindOrvexAdjustment(type);
    if (!payload || !payload->create)
        return Adjustment::ptr_t();
    Adjustment::ptr_t adjustment(payload->create());
    adjustment->LoadSettings(SettingsGroupRO(&map, QString()));
    return adjustment;
}

// A range's four edges in degrees, each 0..359 as stored, so a range that crosses 0 has an edge
// below the one before it. They are unwound into a rising run (the adjustment weighs a hue in
// that run, or 360 degrees up); the reds' last two edges are kept a turn lower, as the
// adjustment takes them a turn up.
std::array<int, 4> rangeEdges(const QByteArray& b, int at, bool reds)
{
    std::array<int, 4> edges{};
    for (int e = 0; e < 4; ++e) {
        edges[size_t(e)] = s16(b, at + 2 * e);
        while (e > 0 && edges[size_t(e)] < edges[size_t(e - 1)])
            edges[size_t(e)] += 360;
    }
    if (reds) {
        edges[2] -= 360;
        edges[3] -= 360;
    }
    return edges;
}

// Colorized: one hue, saturation and lightness for the whole image. Otherwise the master range,
// then six ranges of four edge angles (degrees from 0..360, kept as hue - 180) and their shifts.
// The array writes its element count when it goes, at the end of this function.
void writeHueSaturation(const QByteArray& b, SettingsMap& map)
{
    SettingsGroupRW group(&map, QStringLiteral("HueSaturation"));
    SettingsArrayRW params(group, QStringLiteral("Params"), -1);
    const bool colorize = b[2] != 0;
    params.setValue(QStringLiteral("Colorize"), colorize);
    if (colorize) {
        // Hundreds of degrees, fractions of saturation and lightness.
        params.setValue(QStringLiteral("HueColorize"), s16(b, 4) / 100.0);
        params.setValue(QStringLiteral("SaturationColorize"), s16(b, 6) / 100.0);
        params.setValue(QStringLiteral("LightnessColorize"), s16(b, 8) / 100.0);
    }
    params.setIndex(0);
    params.setValue(QStringLiteral("Model"), 0);
    params.setValue(QStringLiteral("Hue"), s16(b, 10) * Radian);
    params.setValue(QStringLiteral("Saturation"), s16(b, 12) / 100.0);
    params.setValue(QStringLiteral("Lightness"), s16(b, 14) / 100.0);
    for (int r = 0; r < 6; ++r) {
        const int at = 16 + r * 14;
        params.setIndex(r + 1);
        params.setValue(QStringLiteral("Model"), r + 1);
        const std::array<int, 4> edges = rangeEdges(b, at, r == 0);
        for (int e = 0; e < 4; ++e)
            params.setValue(QStringLiteral("pH%1").arg(e), (edges[size_t(e)] - 180) * Radian);
        params.setValue(QStringLiteral("Hue"), s16(b, at + 8) * Radian);
        params.setValue(QStringLiteral("Saturation"), s16(b, at + 10) / 100.0);
        params.setValue(QStringLiteral("Lightness"), s16(b, at + 12) / 100.0);
    }
}

Adjustment::ptr_t ReadHueSaturationBlock(const QByteArray& b)
{
    if (b.size() < Hue2Bytes)
        return Adjustment::ptr_t();
    SettingsMap map;
    writeHueSaturation(b, map);
    return make(PsdAdjustmentType::HueSaturation, map);
}

Adjustment::ptr_t ReadToneBlock(const QByteArray& b, const std::vector<int>& channels, int type)
{
    SettingsMap map;
    if (!(type == PsdAdjustmentType::Levels ? WritePsdLevels(b, channels, map) : WritePsdCurves(b, channels, map)))
        return Adjustment::ptr_t();
    return make(type, map);
}

}  // namespace

Adjustment::ptr_t ReadPsdAdjustment(const PsdLayerRecord& record, const std::vector<int>& channels)
{
    const auto hue = record.blocks.find(PsdKey("hue2"));
    if (hue != record.blocks.end())
        return ReadHueSaturationBlock(hue->second);
    if (record.blocks.count(PsdKey("nvrt"))) {
        SettingsMap none;
        return make(PsdAdjustmentType::Invert, none);
    }
    const auto levels = record.blocks.find(PsdKey("levl"));
    if (levels != record.blocks.end())
        return ReadToneBlock(levels->second, channels, PsdAdjustmentType::Levels);
    const auto curves = record.blocks.find(PsdKey("curv"));
    if (curves != record.blocks.end())
        return ReadToneBlock(curves->second, channels, PsdAdjustmentType::Curves);
    SettingsMap map;
    const int type = WritePsdPlainAdjustment(record.blocks, map);
    return type < 0 ? ReadRegisteredPsdAdjustment(record.blocks) : make(type, map);
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
