/*
 * Builds the effects descriptor of a layer from describers registered per effect type.
 * BuildLayerEffectsDescriptor groups the layer's effects by type, asks the matching describer for
 * each descriptor, collects the results in Entries and writes them under one root object. The
 * registry is shared state behind a mutex, and a type without a describer at the time of writing
 * is left out. The colour, contour and blend mode helpers produce values in the units
 * PsdEffectsReader.cpp reads.
 */
#include "formats/psd/detail/PsdEffectsWriter.h"

#include "cmm/manager/ColorExchange.h"
#include "document/layers/Layer.h"
#include "document/layers/LayerEffect.h"
#include "formats/psd/detail/PsdNumbers.h"

#include <cmath>
#include <map>
#include <mutex>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

// A function-local static is built on the first call, so effects can register during static
// initialisation, whatever the order of the source files. The registry map below relies on the
// same rule.
std::mutex& registryLock()
{
    static std::mutex m;
    return m;
}

std::map<int, PsdEffectDescriber>& registry()
{
    static std::map<int, PsdEffectDescriber> r;
    return r;
}

// Returns a copy, so the lock is released before the describer runs and a describer may itself use
// the registry. An unknown type gives an empty describer, which the caller has to test.
PsdEffectDescriber describerOf(int type)
{
    std::lock_guard<std::mutex> lock(registryLock());
    const auto it = registry().find(type);
    return it == registry().end() ? PsdEffectDescriber() : it->second;
}

// Entry keys: one effect, several effects.
std::pair<const char*, const char*> entryKeys(int type)
{
    // The second key is null for types that have no list form, so it may be used only for types
    // that isMultiInstanceEffectType accepts. Bevel, emboss and scarf all end in the default and
    // share "ebbl".
    switch (type) {
    case LayerEffect::TypeColorOverlay: return {"SoFi", "solidFillMulti"};
    case LayerEffect::TypeDropShadow: return {"DrSh", "dropShadowMulti"};
    case LayerEffect::TypeInnerShadow: return {"IrSh", "innerShadowMulti"};
    case LayerEffect::TypeSatin: return {"ChFX", nullptr};
    case LayerEffect::TypeOuterGlow: return {"OrGl", nullptr};
    case LayerEffect::TypeInnerGlow: return {"IrGl", nullptr};
    case LayerEffect::TypeColorStroke: return {"FrFX", "frameFXMulti"};
    default: return {"ebbl", nullptr};
    }
}

// The root's items in order, entries replacing an earlier one of the same key.
struct Entries
{
    std::vector<std::pair<QByteArray, PsdDescriptor>> objects;
    std::vector<std::pair<QByteArray, std::vector<PsdDescriptor>>> lists;
    std::vector<std::pair<QByteArray, bool>> order;  // key, is a list

    void Add(const QByteArray& key, const PsdDescriptor& d)
    {
        // Dropping first and appending after means that a replaced entry moves to the end instead
        // of keeping its old place.
        drop(key);
        objects.emplace_back(key, d);
        order.emplace_back(key, false);
    }
    void Add(const QByteArray& key, const std::vector<PsdDescriptor>& l)
    {
        drop(key);
        lists.emplace_back(key, l);
        order.emplace_back(key, true);
    }

private:
    void drop(const QByteArray& key)
    {
        for (size_t i = 0; i < order.size(); ++i)
            if (order[i].first == key) {
                order.erase(order.begin() + long(i));
                break;
            }
        for (size_t i = 0; i < objects.size(); ++i)
            if (objects[i].first == key) {
                objects.erase(objects.begin() + long(i));
                break;
            }
    }
};

}  // namespace

// A second registration for the same type replaces the first.
void RegisterPsdEffect(int type, const PsdEffectDescriber& describe)
{
    std::lock_guard<std::mutex> lock(registryLock());
    registry()[type] = describe;
}

// Mode 2 is not in the table and comes out as "Nrml" through the fallback, as does any number not
// listed. Each word used here must also be in the table of BlendModeFromKey, or the mode would
// read back as normal.
QByteArray BlendModeToDescriptorName(int mode)
{
    static const std::pair<int, const char*> words[] = {
        {3, "Dslv"},         {10, "Drkn"},        {11, "Mltp"},     {12, "CBrn"},        {13, "LBrn"},
        {14, "dkCl"},        {20, "Lghn"},        {21, "Scrn"},     {22, "CDdg"},        {23, "linearDodge"},
        {24, "lighterColor"}, {30, "Ovrl"},       {31, "SftL"},     {32, "HrdL"},        {33, "linearLight"},
        {34, "vividLight"},  {35, "pinLight"},    {36, "hardMix"},  {40, "Dfrn"},        {41, "Xclu"},
        {42, "blendSubtraction"}, {43, "blendDivid"}, {51, "H   "}, {52, "Strt"},        {53, "Clr "},
        {54, "Lmns"},        {61, "linearHeight"}, {62, "Hght"}};
    for (const auto& [id, word] : words)
        if (id == mode)
            return QByteArray(word);
    return QByteArray("Nrml");
}

// Inverse of the scaling in ReadDescriptorColor: a grey of 0.25 becomes 75 percent ink, and a Lab
// component of 128 / 255 becomes 0. Alpha is not written, and an unknown model gives an object
// with a blank class and no components.
PsdDescriptor MakeColorDescriptor(const DataStorage::ColorExchange& c)
{
    const auto v = [&](int k) { return double(c.component(k)); };
    switch (c.colorModel()) {
    // Grey is written as ink, as readers take it (100 is black).
    case 1: return PsdDescriptor("Grsc").Double("Gry ", (1.0 - v(0)) * 100.0);
    case 2: return PsdDescriptor("RGBC").Double("Rd  ", v(0) * 255.0).Double("Grn ", v(1) * 255.0).Double("Bl  ", v(2) * 255.0);
    case 3:
        return PsdDescriptor("CMYC")
            .Double("Cyn ", v(0) * 100.0)
            .Double("Mgnt", v(1) * 100.0)
            .Double("Ylw ", v(2) * 100.0)
            .Double("Blck", v(3) * 100.0);
    case 4:
        return PsdDescriptor("LbCl")
            .Double("Lmnc", v(0) * 100.0)
            .Double("A   ", v(1) * 255.0 - 128.0)
            .Double("B   ", v(2) * 255.0 - 128.0);
    default: return PsdDescriptor("    ");
    }
}

PsdDescriptor& MakeNamedColorDescriptor(PsdDescriptor& into, const QByteArray& key, const DataStorage::ColorExchange& c)
{
    return into.Object(key, MakeColorDescriptor(c));
}

PsdDescriptor BuildContourDescriptor(const QString& name, const std::vector<std::pair<float, float>>& points,
                                     const std::vector<unsigned char>& smooth, bool withCorners)
{
    std::vector<PsdDescriptor> curve;
    for (size_t i = 0; i < points.size(); ++i) {
        PsdDescriptor p("CrPt");
        p.Double("Hrzn", double(RoundToInt(points[i].first * 255.0f)));
        p.Double("Vrtc", double(RoundToInt(points[i].second * 255.0f)));
        // A point beyond the end of the smooth list is written as a corner. Without withCorners
        // the key is left out, which ReadDescriptorContour takes as smooth.
        if (withCorners)
            p.Bool("Cnty", i < smooth.size() && smooth[i] != 0);
        curve.push_back(p);
    }
    PsdDescriptor shape("ShpC");
    shape.Text("Nm  ", name);
    shape.List("Crv ", curve);
    return shape;
}

void BuildLayerEffectsDescriptor(QByteArray& out, const Layer& layer)
{
    // Cleared first, so a layer without effects gives an empty array rather than a descriptor with
    // no entries.
    out.clear();
    const std::vector<LayerEffect::ptr_t>& effects = layer.GetEffects();
    if (effects.empty())
        return;
    // Groups in the order of each type's first effect.
    std::vector<std::vector<const LayerEffect*>> groups;
    std::vector<int> seen;
    for (const LayerEffect::ptr_t& e : effects) {
        if (!e || e->GetEffectType() < 0 || e->GetEffectType() > 9)
            continue;
        const int type = e->GetEffectType();
        // seen and groups grow together, so the position of a type in one is the index of its
        // group in the other.
        const auto at = std::find(seen.begin(), seen.end(), type);
        if (at == seen.end()) {
            seen.push_back(type);
            // The first effect of a type opens its group. Further ones are added only for types
            // that allow several instances, and for the others they are dropped.
            groups.push_back({e.get()});
        } else if (isMultiInstanceEffectType(type)) {
            groups[size_t(at - seen.begin())].push_back(e.get());
        }
    }
    Entries entries;
    int count = 0;
    bool bevelWritten = false;
    for (const auto& group : groups) {
        const int type = group.front()->GetEffectType();
        const PsdEffectDescriber describe = describerOf(type);
        if (!describe)
            continue;
        const auto keys = entryKeys(type);
        // A single effect uses the plain key even if its type allows several; the list form needs
        // at least two.
        if (isMultiInstanceEffectType(type) && group.size() > 1) {
            std::vector<PsdDescriptor> list;
            // Counts down without i ever going below zero, which a size_t could not show: for
            // three effects it visits 2, 1, 0.
            for (size_t i = group.size(); i-- > 0;)
                list.push_back(describe(*group[i]));
            entries.Add(keys.second, list);
            count += int(group.size());
            continue;
        }
        // The family has one "ebbl" entry to share. A bevel or emboss already written blocks a
        // later emboss or scarf, while a bevel replaces whatever was there.
        if (type == LayerEffect::TypeEmboss || type == LayerEffect::TypeScarf) {
            if (bevelWritten)
                continue;
            if (type == LayerEffect::TypeEmboss)
                bevelWritten = true;
        } else if (type == LayerEffect::TypeBevel) {
            bevelWritten = true;
        }
        entries.Add(keys.first, describe(*group.front()));
        ++count;
    }
    PsdDescriptor root("null");
    root.Bool("masterFXSwitch", !(layer.GetFlags() & Layer::FlagEffectsOff));
    root.Long("numModifyingFX", count);
    root.UnitFloat("Scl ", "#Prc", 100.0);
    // One cursor per container: order tells which one to advance, so objects and lists must each
    // hold their items in the same relative sequence as order does.
    size_t o = 0, l = 0;
    for (const auto& [key, isList] : entries.order) {
        if (isList)
            root.List(key, entries.lists[l++].second);
        else
            root.Object(key, entries.objects[o++].second);
    }
    out = root.WriteDescriptor();
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
