// Fill descriptors of PSD fill and shape layers into a shapes layer's fill settings.
#include "formats/psd/detail/PsdFillReader.h"

#include "formats/psd/detail/PsdDescriptorReader.h"
#include "formats/psd/detail/PsdEffectsReader.h"
#include "formats/psd/detail/PsdFileStruct.h"
#include "formats/psd/detail/PsdNodePresence.h"
#include "formats/psd/detail/PsdLayerRecord.h"
#include "formats/psd/detail/PsdNumbers.h"

#include <QColor>

#include <algorithm>
#include <cmath>
#include <set>

namespace Orvex {
namespace Document {
namespace FileFormat {

using DataStorage::ColorExchange;
using DataStorage::GradientData;
using DataStorage::GradientStop;

namespace {

// The "Lctn" of a stop object as an int, widening the location range; false without one, for one
// that is no finite number, or for a location before the start, which no writer makes and which
// would lead the stop list.
bool stopLocation(const ContainerNode& stop, int& location, int& end)
{
    // The out parameters are written late: on a missing or non-finite value both stay as they
    // were, and a negative location leaves end alone.
    const DataNode::ptr_t at = stop.FindDataNode("Lctn");
    if (!NodePresent(at))
        return false;
    const double v = at->GetValueAt(0).toDouble();
    if (!std::isfinite(v))
        return false;
    location = RoundToInt(v);
    if (location < 0)
        return false;
    // A stop beyond the declared range stretches it: with end at 4096, a stop at 5000 makes end
    // 5000, so positions stay within 0..1.
    end = std::max(end, location);
    return true;
}

// Fewer than two stops of a kind give the two given ends; otherwise the ends copy their nearest.
template <typename T>
void completeEnds(std::map<int, T>& stops, int end, const T& first, const T& last)
{
    if (stops.size() < 2) {
        stops.clear();
        // When end is 0 both calls hit the same key, and the second one leaves last as the single
        // entry.
        stops.insert_or_assign(0, first);
        stops.insert_or_assign(end, last);
        return;
    }
    // Stops at 1024 and 3072 with an end of 4096 gain copies at 0 and 4096. The map is sorted, so
    // its first and last entries are the nearest ones.
    if (!stops.count(0))
        stops.emplace(0, stops.begin()->second);
    if (!stops.count(end))
        stops.emplace(end, stops.rbegin()->second);
}

// A value that is no finite number reads as a missing one, here and in the flags.
double unitValue(const ContainerNode& node, const QByteArray& key, const QByteArray& unit, double fallback)
{
    // Looks for a child object under key and in it a number stored under its unit, such as "#Prc"
    // for a percentage.
    const ContainerNode::ptr_t c = node.FindChild(key);
    const DataNode::ptr_t d = NodePresent(c) ? c->FindDataNode(unit) : DataNode::ptr_t();
    const double v = NodePresent(d) ? d->GetValueAt(0).toDouble() : fallback;
    return std::isfinite(v) ? v : fallback;
}

// Leaves flag untouched when the value is missing or not finite, so the caller must set the
// default beforehand.
void readFlag(const ContainerNode& node, const QByteArray& key, uint8_t& flag)
{
    const DataNode::ptr_t d = node.FindDataNode(key);
    const double v = NodePresent(d) ? d->GetValueAt(0).toDouble() : 0.0;
    if (NodePresent(d) && std::isfinite(v))
        flag = v != 0.0 ? 1 : 0;
}

// The index in the table is the type number: "Lnr " gives 0 and "Dmnd" gives 4. The trailing
// spaces belong to the words.
uint32_t gradientType(const QByteArray& word, uint32_t fallback)
{
    static const char* const words[] = {"Lnr ", "Rdl ", "Angl", "Rflc", "Dmnd"};
    for (uint32_t i = 0; i < 5; ++i)
        if (word == words[i])
            return i;
    return fallback;
}

}  // namespace

// Colour stops and opacity stops come as two separate lists with their own locations; they are
// gathered in two maps and merged into one list of stops. Without a gradient object the old stops
// are still cleared and the list stays empty.
void ReadDescriptorGradient(GradientData& gradient, const ContainerNode& node)
{
    gradient.stops.clear();
    const ContainerNode::ptr_t grad = node.FindPath("Grad/Grdn");
    if (!NodePresent(grad))
        return;
    const DataNode::ptr_t range = grad->FindDataNode("Intr");
    const double range0 = NodePresent(range) ? range->GetValueAt(0).toDouble() : 0.0;
    // Clamped before the cast, because converting a double beyond the range of int is undefined.
    int end = std::isfinite(range0) ? int(std::clamp(range0, 0.0, 1e9)) : 0;
    std::map<int, ColorExchange> colours;
    std::map<int, double> opacities;
    if (const ContainerNode::ptr_t list = grad->FindChild("Clrs"))
        for (int i = 0; i < list->childCount(); ++i) {
            // A stop without a usable location or colour is skipped, though a valid location has
            // widened end by then. Of two colours at the same location the later one wins.
            const ContainerNode::ptr_t stop = list->GetChildAt(i)->FindChild("Clrt");
            int at = 0;
            if (!NodePresent(stop) || !stopLocation(*stop, at, end))
                continue;
            const ContainerNode::ptr_t colour = stop->FindChild("Clr ");
            if (NodePresent(colour))
                colours.insert_or_assign(at, ReadDescriptorColor(*colour));
        }
    if (const ContainerNode::ptr_t list = grad->FindChild("Trns"))
        for (int i = 0; i < list->childCount(); ++i) {
            const ContainerNode::ptr_t stop = list->GetChildAt(i)->FindChild("TrnS");
            int at = 0;
            if (!NodePresent(stop) || !stopLocation(*stop, at, end))
                continue;
            const ContainerNode::ptr_t opacity = stop->FindChild("Opct");
            const DataNode::ptr_t percent = NodePresent(opacity) ? opacity->FindDataNode("#Prc") : DataNode::ptr_t();
            const double v = NodePresent(percent) ? percent->GetValueAt(0).toDouble() : 0.0;
            // A stop without a readable percentage is left out instead of counting as opacity 0.
            if (NodePresent(percent) && std::isfinite(v))
                opacities.insert_or_assign(at, v);
        }
    // Both lists must be read before this point, since either can still widen end, and the two
    // maps have to close at the same one.
    completeEnds(colours, end, ColorExchange(QColor(Qt::white)), ColorExchange(QColor(Qt::black)));
    completeEnds(opacities, end, 100.0, 100.0);
    // The set sorts and joins the locations. Colours at 0 and 4096 with opacities at 0, 2048 and
    // 4096 give three stops at 0, 0.5 and 1.
    std::set<int> locations;
    for (const auto& c : colours)
        locations.insert(c.first);
    for (const auto& o : opacities)
        locations.insert(o.first);
    for (const int at : locations) {
        GradientStop s;
        // A range that ends at 0 holds one location: it becomes the start.
        s.position = end > 0 ? float(double(at) / double(end)) : 0.0f;
        const auto c = colours.find(at);
        // A stop that comes from the opacity list alone has its colour disabled and black as a
        // filler; a colour without an opacity gets 100 in the same way.
        s.colorEnabled = c != colours.end();
        s.color = s.colorEnabled ? c->second : ColorExchange(QColor(Qt::black));
        const auto o = opacities.find(at);
        s.opacityEnabled = o != opacities.end();
        // a percentage: beyond 0..100 no opacity (and beyond an int no defined one)
        s.opacity = s.opacityEnabled ? int(std::clamp(o->second, 0.0, 100.0)) : 100;
        gradient.stops.append(s);
    }
    // A gradient value needs a last stop at 1: a single location is held over the whole range.
    if (gradient.stops.size() == 1) {
        GradientStop s = gradient.stops.front();
        s.position = 1.0f;
        gradient.stops.append(s);
    }
    gradient.updateStops();
}

// Returns false without touching fill when the descriptor has no object. Otherwise it returns
// true, even if the gradient itself is missing and the stops end up empty.
bool ReadGradientFill(sFillParams& fill, const ContainerNode& node)
{
    const ContainerNode::ptr_t object = node.FindChild("null");
    if (!NodePresent(object))
        return false;
    const ContainerNode& o = *object;
    fill.mode = 2;
    sGradientParams& p = fill.gradientParams;
    // The parameters get their defaults first, so nothing from an earlier fill remains where the
    // descriptor lacks a key.
    p.type = 0;
    p.reverse = 0;
    p.dither = 0;
    p.offsetX = p.offsetY = 0.0;
    p.angle = 0.0;
    p.scale = 1.0;
    fill.alignWithLayer = 1;
    readFlag(o, "Algn", fill.alignWithLayer);
    readFlag(o, "Dthr", p.dither);
    readFlag(o, "Rvrs", p.reverse);
    p.angle = unitValue(o, "Angl", "#Ang", p.angle);
    if (const ContainerNode::ptr_t type = o.FindChild("Type"))
        if (const DataNode::ptr_t word = type->FindDataNode("GrdT"))
            p.type = gradientType(word->GetValueAt(0).toByteArray(), p.type);
    // The file holds a percentage and the parameter a factor: 150 becomes 1.5. The default is
    // multiplied by 100 first so that the division brings back 1.0.
    p.scale = unitValue(o, "Scl ", "#Prc", p.scale * 100.0) / 100.0;
    if (const ContainerNode::ptr_t offset = o.FindPath("Ofst/Pnt ")) {
        // Offsets are percentages too and become fractions: 25 gives 0.25.
        p.offsetX = unitValue(*offset, "Hrzn", "#Prc", 0.0) / 100.0;
        p.offsetY = unitValue(*offset, "Vrtc", "#Prc", 0.0) / 100.0;
    }
    ReadDescriptorGradient(fill.gradient, o);
    return true;
}

// Sets the colour and leaves fill.mode as the caller had it.
bool ReadSolidColorFill(sFillParams& fill, const ContainerNode& node)
{
    const ContainerNode::ptr_t colour = node.FindPath("null/Clr ");
    if (!NodePresent(colour))
        return false;
    fill.color = ReadDescriptorColor(*colour);
    return true;
}

// The result tells whether a block of a known fill kind was found; painted, which may be null,
// tells whether a colour or gradient object could be read from it. A block with an empty
// descriptor therefore gives true with painted false.
bool ReadPsdRecordFill(const PsdLayerRecord& record, sFillParams& fill, bool* painted)
{
    bool any = false, paint = false;
    const auto read = [&](quint32 key, const QByteArray& bytes, int skip) {
        const ContainerNode::ptr_t tree = PsdDescriptorReader::ReadBlock(bytes, skip, "fill");
        if (key == PsdKey("SoCo"))
            paint |= ReadSolidColorFill(fill, *tree);
        else if (key == PsdKey("GdFl"))
            paint |= ReadGradientFill(fill, *tree);
        else
            return;
        any = true;
    };
    const auto finish = [&] {
        if (painted)
            *painted = paint;
        return any;
    };
    // A shape's content block names its fill kind before the version and the descriptor.
    const auto content = record.blocks.find(PsdKey("vscg"));
    if (content != record.blocks.end() && content->second.size() >= 4) {
        const QByteArray& b = content->second;
        // Packs the first four bytes with the first one highest, so that "SoCo" becomes 0x536F436F
        // and can be compared with the key.
        const quint32 key = quint32(quint8(b[0])) << 24 | quint32(quint8(b[1])) << 16 | quint32(quint8(b[2])) << 8 |
                            quint32(quint8(b[3]));
        read(key, b, PsdDescriptorReader::VersionBytes(PsdKey("vscg")));
        // A content block decides alone: the separate fill blocks are not looked at, even if its
        // kind is unknown and the result is false.
        return finish();
    }
    // With both blocks present the gradient is read last and sets the mode, while the colour from
    // "SoCo" stays in fill.color.
    for (const quint32 key : {PsdKey("SoCo"), PsdKey("GdFl")}) {
        const auto it = record.blocks.find(key);
        if (it != record.blocks.end())
            read(key, it->second, PsdDescriptorReader::VersionBytes(key));
    }
    return finish();
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
