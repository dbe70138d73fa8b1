// The "vstk" stroke descriptor of PSD shape and fill layers into a shapes layer's stroke.
#include "formats/psd/detail/PsdStrokeReader.h"

#include "formats/psd/detail/PsdDescriptorReader.h"
#include "formats/psd/detail/PsdEffectsReader.h"
#include "formats/psd/detail/PsdFileStruct.h"
#include "formats/psd/detail/PsdLayerRecord.h"

#include <algorithm>
#include <cmath>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

constexpr double DashTolerance = 0.01;
constexpr double SmallestDash = 0.001, LargestDash = 1e6;
constexpr int32_t MinWidth = 1, MaxWidth = 1000;
constexpr double WidthSlack = 1e-6;

bool present(const DataNode::ptr_t& d)
{
    return d && d->valueCount() > 0;
}
// A missing child is an empty node, not null.
bool present(const ContainerNode::ptr_t& n)
{
    return n && (n->childCount() > 0 || n->dataNodeCount() > 0);
}

// The value of the data node `unit` inside the container `key`; false when absent.
bool unitValue(const ContainerNode& node, const QByteArray& key, const QByteArray& unit, double& value)
{
    const ContainerNode::ptr_t c = node.FindChild(key);
    const DataNode::ptr_t d = present(c) ? c->FindDataNode(unit) : DataNode::ptr_t();
    if (!present(d))
        return false;
    value = d->GetValueAt(0).toDouble();
    return std::isfinite(value);
}

bool readBool(const ContainerNode& node, const QByteArray& key, bool& flag)
{
    const DataNode::ptr_t d = node.FindDataNode(key);
    if (!present(d))
        return false;
    flag = d->GetValueAt(0).toBool();
    return true;
}

// The enumeration word of the container `key` (its data node is named by the type, `key` too).
QByteArray enumWord(const ContainerNode& node, const QByteArray& key)
{
    const ContainerNode::ptr_t c = node.FindChild(key);
    const DataNode::ptr_t d = present(c) ? c->FindDataNode(key) : DataNode::ptr_t();
    return present(d) ? d->GetValueAt(0).toByteArray() : QByteArray();
}

// Truncated into the range; a hostile value must neither overflow nor size a giant plane.
int32_t truncated(double v, int32_t low, int32_t high)
{
    return int32_t(std::clamp(v, double(low), double(high)));
}

// Width in points (scaled by the stroke's resolution) or, as newer writers store it, in pixels;
// within the editor's stroke widths (a thinner one is drawn one pixel wide all the same). A
// whole width written as points comes back a hair below itself (19 px at 150 ppi gives
// 18.999999999999996): the slack keeps truncation from taking a pixel off.
void readWidth(const ContainerNode& s, double resolution, sStrokeParams& stroke)
{
    double v = 0.0;
    if (unitValue(s, "strokeStyleLineWidth", "#Pnt", v))
        stroke.width = truncated(v * resolution / 72.0 + WidthSlack, MinWidth, MaxWidth);
    else if (unitValue(s, "strokeStyleLineWidth", "#Pxl", v))
        stroke.width = truncated(v, MinWidth, MaxWidth);
}

bool same(const std::vector<float>& d, std::initializer_list<double> pattern)
{
    if (d.size() != pattern.size())
        return false;
    size_t i = 0;
    for (const double p : pattern)
        if (std::fabs(double(d[i++]) - p) > DashTolerance)
            return false;
    return true;
}

void readDashes(const ContainerNode& s, sStrokeParams& stroke)
{
    const ContainerNode::ptr_t list = s.FindChild("strokeStyleLineDashSet");
    if (!present(list))
        return;
    std::vector<float> dashes;
    for (int i = 0; i < list->childCount(); ++i) {
        const ContainerNode::ptr_t item = list->GetChildAt(i);
        const DataNode::ptr_t d = present(item) ? item->FindDataNode("#Nne") : DataNode::ptr_t();
        if (!present(d))
            continue;
        const double v = d->GetValueAt(0).toDouble();
        dashes.push_back(std::isfinite(v) ? float(std::clamp(v, SmallestDash, LargestDash)) : float(SmallestDash));
    }
    if (dashes.empty())
        return;
    if (same(dashes, {4, 2}))
        stroke.penStyle = 2;
    else if (same(dashes, {1, 2}))
        stroke.penStyle = 3;
    else if (same(dashes, {4, 2, 1, 2}))
        stroke.penStyle = 4;
    else if (same(dashes, {4, 2, 1, 2, 1, 2}))
        stroke.penStyle = 5;
    else {
        stroke.penStyle = 6;
        stroke.dashPattern = dashes;
    }
}

}  // namespace

void ReadVectorStrokeContent(const ContainerNode& tree, sStrokeParams& stroke, PsdShapeSwitches& switches)
{
    const ContainerNode::ptr_t object = tree.FindChild("strokeStyle");
    if (!present(object))
        return;
    const ContainerNode& s = *object;
    stroke.width = 1;
    stroke.penStyle = 1;
    stroke.capStyle = 0;
    stroke.joinStyle = 0;
    stroke.opacity = 100;
    stroke.dashPattern.clear();
    double resolution = 72.0;
    if (const DataNode::ptr_t d = s.FindDataNode("strokeStyleResolution"); present(d)) {
        const double r = d->GetValueAt(0).toDouble();
        if (std::isfinite(r))
            resolution = r;
    }
    readBool(s, "strokeEnabled", switches.strokeEnabled);
    readBool(s, "fillEnabled", switches.fillEnabled);
    readWidth(s, resolution, stroke);
    const QByteArray cap = enumWord(s, "strokeStyleLineCapType");
    stroke.capStyle = cap == "strokeStyleSquareCap" ? 16 : cap == "strokeStyleRoundCap" ? 32 : 0;
    const QByteArray join = enumWord(s, "strokeStyleLineJoinType");
    stroke.joinStyle = join == "strokeStyleBevelJoin" ? 64 : join == "strokeStyleRoundJoin" ? 128 : 0;
    double opacity = 0.0;
    if (unitValue(s, "strokeStyleOpacity", "#Prc", opacity))
        stroke.opacity = truncated(opacity, 0, 100);
    if (const ContainerNode::ptr_t colour = s.FindPath("strokeStyleContent/solidColorLayer/Clr "); present(colour))
        stroke.color = ReadDescriptorColor(*colour);
    readDashes(s, stroke);
}

PsdShapeSwitches ReadPsdRecordStroke(const PsdLayerRecord& record, sStrokeParams& stroke)
{
    PsdShapeSwitches switches;
    const auto block = record.blocks.find(PsdKey("vstk"));
    if (block == record.blocks.end())
        return switches;
    const ContainerNode::ptr_t tree =
        PsdDescriptorReader::ReadBlock(block->second, PsdDescriptorReader::VersionBytes(PsdKey("vstk")), "stroke");
    ReadVectorStrokeContent(*tree, stroke, switches);
    return switches;
}

void ApplyShapeSwitches(const PsdShapeSwitches& switches, sFillParams& fill, sStrokeParams& stroke)
{
    if (!switches.fillEnabled)
        fill.mode = 0;
    if (switches.strokeEnabled && stroke.mode == 0)
        stroke.mode = 1;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
